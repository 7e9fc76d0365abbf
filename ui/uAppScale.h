#pragma once
// Window scale and the show pipeline.
//
// The user chooses how large every window is drawn: 100, 125 or 150 %. Windows are built at
// 100 %; each window remembers the 100 % value of every size it scales (fonts, minimum and
// maximum sizes, layout margins and spacing, icon sizes, header sections, its own size) and a
// new scale is always computed from those values, never from the current ones, so changing the
// scale back and forth never drifts and a scaling that failed half-way is not applied twice.
//
// One application-wide event filter prepares every top-level window once per show, whoever
// shows it: move to the test monitor, the before-show step, the scale, the after-show step.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QScreen;
class QWidget;

constexpr int AppScales[] = {100, 125, 150};
constexpr int ScaleCount = 3;

// Per window: the scale it is drawn at and whether it has been prepared for its current show.
// A child object of the window named "AppScaleMarker"; created the first time it is scaled.
class TAppScaleMarker : public QObject
{
    Q_OBJECT
public:
    static TAppScaleMarker* Find(const QWidget* AForm);
    static TAppScaleMarker* Ensure(QWidget* AForm);

    int Percent() const { return FPercent; }
    bool Shown() const { return FShown; }
    bool Scaling() const { return FScaling; }
    void SetShown(bool AShown) { FShown = AShown; }

    // How many objects of the window have remembered 100 % values (for tests and diagnostics).

Q_SIGNALS:
    // The window's sizes were brought to APercent (its own layout may need a new pass).
    void Rescaled(int APercent);

private:
    explicit TAppScaleMarker(QWidget* AForm);
    friend class TAppScaler;
    friend void ApplyScale(QWidget* AForm);
    friend void SetScaledIconSize(QWidget* AWidget, int APixelsAt100);
    friend void SetScaledMinimumSize(QWidget* AWidget, const QSize& ASize);

    struct TSlot
    {
        bool Present = false;
        double Base = 0;
        double Applied = 0;
    };
    struct TRecord
    {
        QPointer<QObject> Object;
        std::vector<TSlot> Slots;
        // The window's own font: its 100 % size; a control's own font: its size relative to
        // the font of its parent, so a control that only made its font bold follows the window.
        TSlot Font;
    };

    // The record of one object of the window: a fresh one (no slot present) for an object seen
    // for the first time, or whose address now belongs to another object.
    TRecord& RecordOf(QObject* AObject);

    // The window's own size, apart: it is scaled last, within the minimum of its layout.
    TSlot FWindowWidth;
    TSlot FWindowHeight;
    int FPercent = 100;
    bool FShown = false;
    bool FScaling = false;
    QHash<const QObject*, TRecord> FRecords;
};

// The console flag: a console host (a test runner) may read the test monitor; the windowed
// program reads the stored scale and theme instead.
void SetConsoleProgram(bool AConsole);
bool IsConsoleProgram();

// Installs the show pipeline (once) and, at its first call in the windowed program, reads the
// stored scale or picks one from the primary monitor.
void InstallScaling();
bool ScalingInstalled();
int CurrentScale();
// Changes the scale of every window; with APersist writes "SkalaOkien" (raises
// ERegistryException when it cannot) and tells ScalePersistHook.
void SetScale(int APercent, bool APersist);
// Brings one window to the current scale.
void ApplyScale(QWidget* AForm);
// The percent the widget's window is drawn at; 100 for a window never scaled.
int FormScalePercent(const QWidget* AWidget);
// ANumber * ANumerator / ADenominator rounded half away from zero (0 for a zero denominator): the
// one rule by which sizes move between scales.
int MulDiv(int ANumber, int ANumerator, int ADenominator);
// A pixel count given at 100 % at the scale of the widget's window (rounded half away from zero).
int ScaledPixels(const QWidget* AWidget, int APixelsAt100);
// Gives a button or an item view icons of APixelsAt100 at the scale of its window and records
// that 100 % value with the window, so a later change of scale starts from it even when the
// control was created or its icon set after the window was scaled.
void SetScaledIconSize(QWidget* AWidget, int APixelsAt100);
// Gives a control or a window a minimum size computed at its current scale (from ScaledPixels,
// the screen, its content) and records it as such: a later scaling of the window starts from it
// instead of taking it for a 100 % value the code chose and scaling it once more.
void SetScaledMinimumSize(QWidget* AWidget, const QSize& ASize);

bool IsSupportedScale(int APercent);
int IndexOfScale(int APercent);
int NormalizeScale(int APercent);
QString ScaleCaption(int APercent);
QStringList ScaleItems();
void FillScaleItems(QComboBox* AItems);

// The scale for a monitor of AWidth x AHeight pixels at ADpi dots per inch.
int DetectScale(int AWidth, int AHeight, int ADpi);
int DetectScale(const QScreen* AScreen);
// "SkalaOkien" normalised; nothing when the value is not stored.
std::optional<int> ReadStoredScale();

// Listeners told after every change of scale.
void AddScaleListener(const QObject* AOwner, std::function<void()> AListener);
void RemoveScaleListener(const QObject* AOwner);

// Replaceable steps of the pipeline. A step set later calls the one it replaces when the earlier
// behaviour must survive.
using TFormHook = std::function<void(QWidget*)>;
using TScalePersistHook = std::function<void(int)>;
void SetFormShowingHook(TFormHook AHook);
const TFormHook& FormShowingHook();
void SetFormShownHook(TFormHook AHook);
const TFormHook& FormShownHook();
void SetScalePersistHook(TScalePersistHook AHook);
const TScalePersistHook& ScalePersistHook();

// The window the pipeline prepares: a top-level window or dialog, not a popup or a tool tip.
bool IsPipelineWindow(const QWidget* AWidget);

// The display every window is moved onto (a console host's "VARNO_TEST_MONITOR"); empty in the
// windowed program.
QString TestMonitorName();
bool MoveToTestMonitor(QWidget* AWindow);

namespace AppScaleTesting {
// Called for every object before its sizes are changed; a test throws from it to break a
// scaling half-way.
void SetStepHook(std::function<void(QObject*)> AHook);
// Forgets that the scale was initialised, so the next InstallScaling reads it again.
void ResetInitialisation();
} // namespace AppScaleTesting
