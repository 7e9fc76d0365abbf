#pragma once
// What every list grid of the program does without its window asking: it can be grouped by
// dragging a column header into the group box above it (a group button dragged out of the box
// ungroups), its columns can be moved, and its money and count columns are summed in a footer
// under the rows and in the footer of each group. The show pipeline prepares the grids of every
// window when it is shown (TAppGridGrouping::Initialize); a grid added later gets the same at the
// window's next show.
//
// Automatic sums: every column IsSummable accepts gets a sum in the footer and one in the group
// footers, tagged AutoSummaryTag. A window that adds summary items of its own (AddGridSummary)
// keeps them as they are, and a column it sums itself gets no automatic sum in that list. A list
// with a text column "Pozycja" gets no automatic sums at all: its numbers are positions of a
// document, which add up to nothing.

#include "uAppListView.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The box above a grid's header that shows what the grid is grouped by.
class TAppGridGroupBox : public QFrame
{
    Q_OBJECT
public:
    explicit TAppGridGroupBox(TAppListView* AView);

    static QString EmptyText();
    // One button per group column, outermost first.
    const QList<QPushButton*>& Buttons() const { return FButtons; }
    // Shows the grid's group columns.
    void Refresh();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    bool HeaderMouse(QEvent* AEvent);
    bool ButtonMouse(QPushButton* AButton, QEvent* AEvent);
    bool UnderMouse(const QPointF& AGlobal) const;

    TAppListView* FView;
    const QObject* FHeaderViewport;
    QHBoxLayout* FLayout;
    QLabel* FEmpty;
    QList<QPushButton*> FButtons;
    int FPressedSection = -1;
    QPoint FPressedAt;
};

// The footer under a grid's rows: each footer summary under its column, following the columns'
// widths, order and horizontal scrolling.
class TAppGridFooterBar : public QWidget
{
    Q_OBJECT
public:
    explicit TAppGridFooterBar(TAppListView* AView);

    // The cell of a column in the bar; empty for a hidden column.
    QRect CellRect(int AColumn) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TAppListView* FView;
};

class TAppGridGrouping
{
public:
    // Makes the show pipeline prepare the grids of every window it shows (PrepareGrids).
    static void Initialize();
};

// Prepares every grid in the control's tree; returns how many it prepared. Repeatable: a second
// run on unchanged grids changes nothing.
int PrepareGrids(QWidget* AControl);
// The group box and column moving; nothing for a list that does not allow grouping.
void EnableGrouping(TAppListView* AView);
// Gives the control's layout item and every group above it the whole height they can get;
// true when one of them had another vertical alignment.
bool StretchParents(QWidget* AControl);
// Brings the automatic sums up to the grid's columns and shows the footer and the group footers
// exactly when they have something to show.
void RefreshAutoSummaries(TAppListView* AView);
bool IsSummable(const TAppListColumn& AColumn);
// The column gets no automatic sums from now on.
void ExcludeFromSummaries(TAppListView* AView, int AColumn);
// A summary item of the window's own, in the footer or the group footers.
void AddGridSummary(TAppListView* AView, TAppSummaryList AList, int AColumn, TAppSummaryKind AKind,
                    const QString& AFormat = QString());
// Groups the grid by the columns (outermost first); an empty list ungroups it. Grouped columns
// are hidden from the rows while the grid is grouped by them.
void SetGridGrouping(TAppListView* AView, const QList<int>& AColumns);
// Where the user has moved the column created at APosition (its visual index); APosition itself
// when there is no such column.
int GridColumnIndex(const TAppListView* AView, int APosition);
// The focused record; -1 when none is focused or the focus is on a group row.
int GridFocusedRecordIndex(const TAppListView* AView);
