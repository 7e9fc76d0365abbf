#pragma once
// Grid layouts and the column header menu. Every list grid of every window keeps the layout the
// user gave it (which columns show, their order, their shares of the width, the sorting) from one
// run to the next, per program, window class and set of columns; every column header offers a
// small menu to hide and show columns, fit the widths and go back to the layout the window was
// built with. No window asks for this: the show pipeline calls InitGridLayouts before a window
// is shown, and closing the window stores the layouts.
//
// A layout's name carries a hash of the grid's columns (their captions and which show by
// default), so a window whose columns change starts from its new default layout instead of
// applying a layout made for other columns.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QMenu;
class QWidget;
class TAppListView;

// One registered grid of a window.
struct TAppGridLayoutEntry
{
    QPointer<TAppListView> View;
    QString Key;
    QString Name;
    QString Columns;
    std::vector<int> Offered;
    QString Default;

    // Takes the grid's column set and its layout as built; Name gets the column-set hash.
    void Capture();
    // A layout is stored only under the name of the column set it belongs to.
    bool SaveAllowed() const;
};

// The grids of one window; stores their layouts when the window is closed.
class TAppGridLayoutSaver : public QObject
{
    Q_OBJECT
public:
    static TAppGridLayoutSaver* Find(const QWidget* AWindow);
    static TAppGridLayoutSaver* Ensure(QWidget* AWindow);
    TAppGridLayoutEntry* EntryOf(const TAppListView* AView) const;
    TAppGridLayoutEntry* Add(TAppListView* AView);
    void SaveAll();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    explicit TAppGridLayoutSaver(QWidget* AWindow);
    std::vector<std::unique_ptr<TAppGridLayoutEntry>> FEntries;
};

class TAppGridLayout
{
public:
    // Back to the layout the window built, and the stored layout deleted; false without an entry
    // or when the columns changed since.
    static bool Reset(TAppListView* AView);
    static TAppGridLayoutEntry* FindEntry(const TAppListView* AView);
};

// The menu of a grid's column headers (right click on a header).
class TAppGridHeaderMenu : public QObject
{
    Q_OBJECT
public:
    static TAppGridHeaderMenu* Find(const TAppListView* AView);
    static TAppGridHeaderMenu* Attach(TAppListView* AView);
    // Fills the menu for a column (its creation position).
    QMenu* Build(int AColumn);
    QMenu* Menu() const { return FMenu; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    explicit TAppGridHeaderMenu(TAppListView* AView);
    TAppListView* FView;
    QMenu* FMenu;
};

// Registers, captures and restores every list grid of the window and gives their headers the
// menu; the before-show step of the show pipeline.
void InitGridLayouts(QWidget* AWindow);
// Chains InitGridLayouts onto the pipeline's before-show step; once.
void InstallGridLayouts();

// "2|Nazwa|Kwota": the number of columns and their captions in creation order.
QString ColumnsText(const TAppListView* AView);
// Shows or hides a column (creation position); false when nothing changed: the column is
// missing, not offered to the user, already so, or the last one shown.
bool SetColumnVisible(TAppListView* AView, int AColumn, bool AVisible);
// How many columns offered to the user are shown.
int CustomizableVisibleCount(const TAppListView* AView);
// Every column's share of the width from what its header and cells need.
void BestFitColumns(TAppListView* AView);
