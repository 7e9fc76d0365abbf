#pragma once
// Read-only list grids: a table view over a list model (ui/uAppListModel.h) whose columns are
// addressed by the position in which they were created, whatever the user does to their order or
// sorting, and whose records keep the order the model has them in. Sorting by a column goes
// through a proxy by the models' sort role.
//
// A grid shows its own cell model (TAppListModel, which the check lists fill) until a window
// gives it a typed model of its records (SetSourceModel); the read functions (record count,
// values, the focused record and its id, locating a record) work on either.
//
// Between the sort proxy and the grid sits the grouping proxy (ui/uAppGridGroupModel.h): one to
// one until the grid is grouped, then the records as a tree laid flat, with group rows (drawn
// across the whole row, with a button that expands or collapses the group) and group-footer rows.
// The grid keeps room above its header for a group panel and below its rows for a footer panel,
// which the grid behaviours (ui/uAppGridGrouping.h) give it.

#include "uAppGridGroupModel.h"
#include "uAppListModel.h"

#include <QHeaderView>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <vector>

class TAppListView;

// The header of the list grids. A caption wider than its column is cut at its end with "…",
// whatever its alignment (a right-aligned caption would otherwise lose its first letters, which
// reads as another word), and the whole caption shows as the column's tool tip.
class TAppListHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TAppListHeader(QWidget* AParent = nullptr);

    // The caption as the section shows it: whole, or cut at its end with "…".
    QString ShownCaption(int ALogical) const;
    // Where the section's caption is drawn, in the header's viewport.
    QRect CaptionRect(int ALogical) const;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* AOption, int ALogical) const override;
    bool viewportEvent(QEvent* AEvent) override;

private:
    QString Caption(int ALogical) const;
};

// A window's reaction to the focused record of a list: the records (source model rows) focused
// before and now, -1 for none.
using TAppFocusedRecordHandler = std::function<void(TAppListView* AView, int APrevious, int ACurrent)>;

class TAppListView : public QTableView
{
    Q_OBJECT
public:
    explicit TAppListView(QWidget* AParent = nullptr);

    // The grid's own cells, filled by position.
    TAppListModel* ListModel() const { return FCells; }
    // The model the grid shows: its own cells unless SetSourceModel gave it another.
    TAppListModelBase* SourceModel() const { return FModel; }
    // Shows AModel (the caller owns it: give it a parent) in place of the current one; its
    // hidden columns are hidden.
    void SetSourceModel(TAppListModelBase* AModel);
    // The grouping proxy: the model the grid shows.
    TAppGridGroupModel* GroupModel() const { return FGroups; }
    // Widgets of the grid placed above its header and below its rows across its width, at the
    // height they ask for; hidden ones take no room. The grid does not own them: give them the
    // grid as their parent.
    void SetGroupPanel(QWidget* APanel);
    void SetFooterPanel(QWidget* APanel);
    QWidget* GroupPanel() const { return FGroupPanel; }
    QWidget* FooterPanel() const { return FFooterPanel; }
    // Places the panels again at once (a panel's content changed its height).
    void PanelsChanged();

    QString EmptyText() const { return FEmptyText; }
    void SetEmptyText(const QString& AText);
    // Columns share the width by their widths at 100 % (fills the view).
    void SetColumnAutoWidth(bool AAutoWidth);
    void SetMultiSelect(bool AMultiSelect);
    // A list whose window wants it plain: no group box, no grouping by columns, no moving them.
    void SetGroupingAllowed(bool AAllowed) { FGroupingAllowed = AAllowed; }
    bool GroupingAllowed() const { return FGroupingAllowed; }
    void SetRowsFitContent(bool AFit);

    // The record (the source model's row) of a view index, -1 for none; the view index of a
    // record's cell.
    int RecordOf(const QModelIndex& AIndex) const;
    QModelIndex IndexOf(int ARecord, int AColumn) const;
    int FirstVisibleColumn() const;
    // Focuses and selects the record and scrolls to it.
    void FocusRecord(int ARecord);

    // Lays the columns out again after columns were added or hidden. Each column is as wide as its
    // width at the window's scale, and never narrower than the widest text of a number or a date
    // it shows (footer sums included): a number with its first digits cut is a wrong number. Where
    // the columns need less than the grid's width, the rest is shared by their widths; where they
    // need more, the grid scrolls sideways.
    void FitColumns();
    // The narrowest a column may be: the widest value it shows for numbers and dates, else the
    // header's minimum.
    int ColumnMinimumWidth(int AColumn) const;
    // A cell editor is open.
    bool IsEditing() const { return state() == EditingState; }

    // The window's reaction to a change of the focused record. While the user runs through the
    // list (wheel, arrow keys, mouse) it is called once the movement stops (TAppWheelFocusDefer),
    // not at every row.
    void SetOnFocusedRecordChanged(TAppFocusedRecordHandler AHandler)
    {
        FOnFocusedRecordChanged = std::move(AHandler);
    }
    const TAppFocusedRecordHandler& OnFocusedRecordChanged() const { return FOnFocusedRecordChanged; }

    // Shows only the records whose text in a visible column (check-box columns aside) contains
    // AText, ignoring case; an empty text shows every record.
    void SetFindText(const QString& AText);
    QString FindText() const { return FSort->FindText(); }
    // Whether the found text is marked in the column.
    bool IsFindColumn(int AColumn) const { return FSort->IsFindColumn(AColumn); }
    // The records shown (after finding).
    int ShownRecordCount() const { return FSort->rowCount(); }

Q_SIGNALS:
    // Enter or a double click on a record.
    void RecordActivated(int ARecord);

protected:
    void updateGeometries() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) override;

private:
    void ColumnResizedByUser(int AColumn, int AOldSize, int ANewSize);
    void SetPanel(QPointer<QWidget>& AField, QWidget* APanel);
    // The vertical scroll range for the viewport's current height (the base class computed it
    // before the panels took their room).
    void FitVerticalRange();
    // Group rows: the box of the expand button, and toggling a group.
    QRect GroupButtonRect(int ARow) const;
    bool ToggleGroup(int ARow);
    void PaintGroupRows(QPainter& APainter, const QRect& AArea);
    // The values changed: their widths are measured again and the columns laid out once the
    // change is over.
    void ValuesChanged();
    void MeasureValues() const;

    TAppListModel* FCells;
    TAppListModelBase* FModel;
    QMetaObject::Connection FColumnsInserted;
    TAppListSortModel* FSort;
    TAppGridGroupModel* FGroups;
    QPointer<QWidget> FGroupPanel;
    QPointer<QWidget> FFooterPanel;
    bool FPlacingPanels = false;
    QString FEmptyText;
    bool FAutoWidth = true;
    bool FGroupingAllowed = true;
    bool FFitting = false;
    bool FFitPending = false;
    // The widest shown value of each column (numbers and dates), measured when first needed after
    // a change.
    mutable std::vector<int> FValueWidths;
    // The widest shown text of each text column, which it may be narrowed to when the list is
    // short of room.
    mutable std::vector<int> FTextWidths;
    mutable bool FValuesMeasured = false;
    TAppFocusedRecordHandler FOnFocusedRecordChanged;
};

// The list operations of windows. Columns are the model's column positions; records are the
// model's rows, in the order it holds them. Reading, focusing and locating go to the model shown.
void ConfigureListView(TAppListView* AView);
// Shows or hides a column that exists.
void SetListColumnVisible(TAppListView* AView, int AColumn, bool AVisible);
int ListRecordCount(const TAppListView* AView);
// The cell's raw value (AppListRawRole: money as a Currency).
QVariant GetListValue(const TAppListView* AView, int ARecord, int AColumn);
// The focused record, -1 when none.
int ListFocusedIndex(const TAppListView* AView);
// The focused record's value as an integer; 0 when nothing is focused or the cell is empty.
int ListFocusedInteger(const TAppListView* AView, int AColumn);
// Focuses and selects the first record whose column holds AValue; false (nothing changed) when
// there is none.
bool LocateListInteger(TAppListView* AView, qint64 AValue, int AColumn);
// The focused record's id (AppListIdRole); 0 when nothing is focused.
qint64 ListFocusedId(const TAppListView* AView);
// Focuses and selects the record with the id; false (nothing changed) when there is none.
bool LocateListId(TAppListView* AView, qint64 AId);
