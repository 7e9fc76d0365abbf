#pragma once
// Read-only list grids: a table view over a model of our own whose columns are addressed by the
// position in which they were created, whatever the user does to their order or sorting, and
// whose records keep the order in which the window filled them.

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <vector>

enum TAppValueType
{
    vtString,
    vtInteger,
    vtFloat,
    vtMoney, // a Currency (or its count of 1/10000)
    vtBoolean,
    vtDate,
    vtDateTime
};

struct TAppListColumn
{
    QString Caption;
    TAppValueType ValueType = vtString;
    int Width = 0; // at 100 %; 0: an even share
    bool Hidden = false;
    QString DisplayFormat; // number pattern (",0.00"); empty: the type's own
    bool WordWrap = false;
};

class TAppListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int AddColumn(const TAppListColumn& AColumn);
    const TAppListColumn& Column(int AColumn) const { return FColumns.at(size_t(AColumn)); }
    TAppListColumn& Column(int AColumn) { return FColumns.at(size_t(AColumn)); }
    int ColumnCount() const { return int(FColumns.size()); }

    void SetRecordCount(int ACount);
    int RecordCount() const { return int(FRows.size()); }
    void SetValue(int ARecord, int AColumn, const QVariant& AValue);
    QVariant Value(int ARecord, int AColumn) const;
    // The text a cell shows.
    QString DisplayText(int ARecord, int AColumn) const;

    // Cell changes are announced together once the filling code is done.
    void Flush();

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;

    static bool IsNumeric(TAppValueType AType);

private:
    void MarkDirty(int ARecord);

    std::vector<TAppListColumn> FColumns;
    std::vector<std::vector<QVariant>> FRows;
    int FDirtyFirst = -1;
    int FDirtyLast = -1;
    bool FFlushQueued = false;
};

// Sorts by the cells' values: texts in Polish order ignoring case, empty cells first.
class TAppListSortModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const override;
};

class TAppListView : public QTableView
{
    Q_OBJECT
public:
    explicit TAppListView(QWidget* AParent = nullptr);

    TAppListModel* ListModel() const { return FModel; }
    TAppListSortModel* SortModel() const { return FSort; }

    QString EmptyText() const { return FEmptyText; }
    void SetEmptyText(const QString& AText);
    // Columns share the width by their widths at 100 % (fills the view).
    void SetColumnAutoWidth(bool AAutoWidth);
    bool ColumnAutoWidth() const { return FAutoWidth; }
    void SetMultiSelect(bool AMultiSelect);
    void SetRowsFitContent(bool AFit);

    // The record of a view index, -1 for none; the view index of a record's cell.
    int RecordOf(const QModelIndex& AIndex) const;
    QModelIndex IndexOf(int ARecord, int AColumn) const;
    int FirstVisibleColumn() const;

    // Lays the columns out again after columns were added or hidden.
    void FitColumns();

Q_SIGNALS:
    // Enter or a double click on a record.
    void RecordActivated(int ARecord);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    void ColumnResizedByUser(int AColumn, int AOldSize, int ANewSize);

    TAppListModel* FModel;
    TAppListSortModel* FSort;
    QString FEmptyText;
    bool FAutoWidth = true;
    bool FFitting = false;
};

// The list operations of windows. Columns are positions in creation order; records are indexes
// in the order the window filled them.
void ConfigureListView(TAppListView* AView);
int AddListColumn(TAppListView* AView, const QString& ACaption, TAppValueType AValueType, int AWidth = 0,
                  bool AHidden = false);
void SetListColumnFormat(TAppListView* AView, int AColumn, const QString& ADisplayFormat);
int AddListDateColumn(TAppListView* AView, const QString& ACaption, int AWidth = 0);
int AddListDateTimeColumn(TAppListView* AView, const QString& ACaption, int AWidth = 0);
void SetListRecordCount(TAppListView* AView, int ACount);
int ListRecordCount(const TAppListView* AView);
void SetListValue(TAppListView* AView, int ARecord, int AColumn, const QVariant& AValue);
// A null date stores an empty cell.
void SetListDate(TAppListView* AView, int ARecord, int AColumn, const QDateTime& ADate);
void SetListDate(TAppListView* AView, int ARecord, int AColumn, const QDate& ADate);
QVariant GetListValue(const TAppListView* AView, int ARecord, int AColumn);
// The focused record, -1 when none.
int ListFocusedIndex(const TAppListView* AView);
// The focused record's value as an integer; 0 when nothing is focused or the cell is empty.
int ListFocusedInteger(const TAppListView* AView, int AColumn);
// Focuses and selects the first record whose column holds AValue; false (nothing changed) when
// there is none.
bool LocateListInteger(TAppListView* AView, qint64 AValue, int AColumn);
void AddKindDescriptionColumns(TAppListView* AView, int AKindWidth);
void FillKindDescriptions(TAppListView* AView, const QStringList& AKinds, const QStringList& ADescriptions);
