#pragma once
// Window placement and grid layouts in the user's settings ("Software\Varno Software").
//
// TAppFormState holds the primitives: typed values below the root, the placement of one window
// and the layout of one list grid. TAppWindowState puts every resizable top-level window back
// where and how large the user left it: the first show of a window restores (after the fit of
// the show pipeline), every hide saves. No window asks for either.
//
// A placement is kept as its centre, its size at 100 % and in pixels, the scale it was saved at
// and whether it was maximised, so a window saved at one scale opens at another in proportion.
// The values of one window (or one grid layout) are always written together in one replacement
// of the settings file: a failed or interrupted save leaves the earlier values whole.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QSplitter;
class QWidget;
class TAppListView;

// The program's file name without its extension: the keys of its windows and lists begin with it.
QString ProgramName();

// One monitor: its whole area and the part windows may use.
struct TMonitorArea
{
    QRect Bounds;
    QRect WorkArea;
};
// The monitors now connected.
std::vector<TMonitorArea> ConnectedMonitors();

// A window's placement as stored. Sizes "at 100 %" are pixel counts divided by the scale.
struct TFormPlacement
{
    int SrodekX = 0;
    int SrodekY = 0;
    int Szerokosc = 0;
    int Wysokosc = 0;
    int SzerokoscPx = 0;
    int WysokoscPx = 0;
    int Skala = 0;
    bool Zmaksymalizowane = false;
};

// The placement of a window whose normal rectangle is ANormal, drawn at APercent.
TFormPlacement PlacementOfRect(const QRect& ANormal, int APercent, bool AMaximised);
// Where a stored placement puts a window drawn at APercent: its size at that scale, cut to the
// work area, centred on the stored centre and kept inside the work area. A centre on no monitor
// now connected (one removed, a resolution lowered) is taken to the nearest one. Nothing when
// the stored size is below 100 at 100 % or there is no monitor.
std::optional<QRect> PlacementRect(const TFormPlacement& APlacement,
                                   const std::vector<TMonitorArea>& AMonitors, int APercent);
// The monitor holding APoint, else the nearest one; -1 without monitors.
int NearestMonitor(const std::vector<TMonitorArea>& AMonitors, const QPoint& APoint);
// ASize centred on ACentre, moved into AArea (left and top edges win when it does not fit).
QRect CentredInArea(const QPoint& ACentre, const QSize& ASize, const QRect& AArea);
// The centre of a rectangle as a placement keeps it: (left + right) div 2, right exclusive.
QPoint PlacementCentre(const QRect& ARect);

class TAppFormState
{
public:
    // The full key path of a sub-key ("Software\Varno Software\" + sub-key).
    static QString KeyPath(const QString& ASubKey);
    // Writes one value; false when the settings refused it (nothing written).
    static bool WriteInteger(const QString& AKey, const QString& AName, int AValue);
    static bool WriteString(const QString& AKey, const QString& AName, const QString& AValue);
    // Writes all values of a key in one replacement of the settings file; with AReplaceKey the
    // key is emptied first. False when refused: then nothing of them is stored.
    static bool WriteValues(const QString& AKey, const std::vector<std::pair<QString, QVariant>>& AValues,
                            bool AReplaceKey = false);
    // The stored value, or the default when the key, the value or the settings are missing.
    static int ReadInteger(const QString& AKey, const QString& AName, int ADefault);
    static QString ReadString(const QString& AKey, const QString& AName, const QString& ADefault);
    static bool KeyExists(const QString& AKey);
    // Deletes the key with everything below it; failure is ignored.
    static void DeleteKey(const QString& AKey);

    // The placement, and with it in the same write any further values of the window (its
    // splitters).
    static bool SaveFormPlacement(const QWidget* AWindow, const QString& AKey,
                                  const std::vector<std::pair<QString, QVariant>>& AExtra = {});
    static std::optional<TFormPlacement> ReadFormPlacement(const QString& AKey);
    static bool LoadFormPlacement(const QWidget* AWindow, const QString& AKey, QRect& ARect,
                                  bool& AMaximised);

    // The key of a grid layout: AKey + "\Listy1\" + AName.
    static QString GridKey(const QString& AKey, const QString& AName);
    // Stores the grid's layout (columns by creation position: shown or hidden, order, share of
    // the width; the sorting) and the density it was stored at, replacing an older layout.
    static bool StoreGrid(const TAppListView* AView, const QString& AKey, const QString& AName);
    // Restores a stored layout; a layout stored at another density is deleted. False when
    // nothing was restored.
    static bool RestoreGrid(TAppListView* AView, const QString& AKey, const QString& AName);
    // The pixel density a grid is drawn at: the screen's, times its window's scale.
    static int ViewDpi(const TAppListView* AView);
    // Whether a layout stored at ASourceDpi came from a display of the grid's density (at any
    // of the window scales).
    static bool SourceDpiMatches(const TAppListView* AView, int ASourceDpi);
    static bool SourceDpiMatches(int AViewDpi, int AWindowPercent, int ASourceDpi);

    // The layout text of a grid and its restoring (also the default layout of the header menu).
    static QString GridLayoutText(const TAppListView* AView);
    static bool ApplyGridLayoutText(TAppListView* AView, const QString& AText);
};

// One divider of a splitter: the side whose size is kept (the one that does not stretch) and the
// side that takes the rest.
struct TSplitterHandle
{
    QSplitter* Splitter = nullptr;
    int Sized = -1;
    int Other = -1;
};

class TAppWindowState
{
public:
    // Chains the restore onto the show pipeline's after-show step and watches hides; once.
    static void Initialize();
    // "Okna\<program>\<window class>".
    static QString FormKey(const QWidget* AWindow);
    static bool CanRestore(const QWidget* AWindow);
    static void RestoreOnce(QWidget* AWindow);
    static bool Restore(QWidget* AWindow);
    static void Save(QWidget* AWindow);
    // The dividers of the window's splitters, depth first; each is numbered from 1 in this
    // order and kept as "Rozdzielacz<n>": the size of its fixed side at 100 %.
    static std::vector<TSplitterHandle> CollectSplitters(QWidget* AWindow);
    static void RestoreSplitters(QWidget* AWindow);
    static std::vector<std::pair<QString, QVariant>> SplitterValues(QWidget* AWindow);
    // Whether Ctrl and Shift are held down: the window opens with its fitted placement.
    static bool FittedPlacementRequested();
};
