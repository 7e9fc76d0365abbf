#pragma once
// The models of the list grids (TAppListView). Every list model of the program derives from
// TAppListModelBase: it holds the columns (caption, value type, width at 100 %, hidden) in the
// order of their positions, and every model answers the same roles the same way, so the grid, its
// sort proxy and whatever is built over a list (grouping proxies, footer sums, copying) need
// nothing of the kind of records it shows:
//
//   Qt::DisplayRole   The cell's text, made from its raw value by the column's type through the
//                     one formatting of lists (ListValueText): dates "15.01.2024", money
//                     "1 234,57", an empty text for an empty cell.
//   AppListRawRole    The cell's value: vtString a QString, vtInteger a qint64, vtFloat a double,
//                     vtMoney a Currency (exact, never a double: sums add Currency values),
//                     vtBoolean a bool, vtDate a QDate, vtDateTime a QDateTime. An empty cell is
//                     an invalid QVariant. The same column always answers the same type.
//   AppListSortRole   What the column sorts by (TAppListSortModel): the raw value, texts in
//                     Polish order ignoring case, other values by their order, empty cells first.
//   AppListIdRole     The record's id (qint64), the same in every column of a row; 0 for lists
//                     whose records have none (the cell grid).
//
// Two kinds of models:
//   TAppRecordListModel<TRecord>  the typed list of one kind of record (a list window's model):
//                     the records in the order the window gave them, a column enum of the derived
//                     model, each cell's raw value read from its record.
//   TAppListModel     cells filled by position (SetValue): the check lists (ui/uAppCheckList.h),
//                     whose rows the user ticks; a list of records has a record model.
//
//   class TCompanyListModel : public TAppRecordListModel<TCompany>
//   {
//   public:
//       enum TColumn { ccShortName, ccIdentity };
//       TCompanyListModel(QObject* AParent) : TAppRecordListModel(AParent)
//       {
//           SetColumns({ListColumn("Firma", vtString, 160), ListColumn("NIP / e-mail", vtString, 140)});
//       }
//   protected:
//       TAppCell Value(const TCompany& ACompany, int AColumn) const override;
//   };

#include "foundation/uCurrency.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariant>
#include <concepts>
#include <initializer_list>
#include <type_traits>
#include <variant>
#include <vector>

enum TAppValueType
{
    vtString,
    vtInteger,
    vtFloat,
    vtMoney,
    vtBoolean,
    vtDate,
    vtDateTime
};

enum TAppListRole
{
    AppListRawRole = Qt::UserRole,
    AppListSortRole,
    AppListIdRole
};

struct TAppListColumn
{
    QString Caption;
    TAppValueType ValueType = vtString;
    int Width = 0; // at 100 %; 0: an even share
    bool Hidden = false;
    QString DisplayFormat; // number pattern (",0.00"); empty: the type's own
    bool WordWrap = false;
    bool SummaryExcluded = false; // never summed automatically, whatever its caption and type
    // Exactly Width wide, neither resized by the user nor by the list filling its width.
    bool FixedWidth = false;
    QString HeaderHint; // the header's tool tip
    QString NullText;   // what an empty cell shows ("nigdy" for a date that never was)
};

TAppListColumn ListColumn(const QString& ACaption, TAppValueType AValueType, int AWidth = 0,
                          bool AHidden = false);

// The text of a raw value (AppListRawRole) in a column of the type: what every list shows.
QString ListValueText(const TAppListColumn& AColumn, const QVariant& AValue);
// What a number cell or a sum shows whose value does not fit its type: the text stands in the
// cell in place of the number, so nothing wrong is shown or added up.
extern const QString ValueOutOfRangeText;
// The order of lists (AppListSortRole values): texts in Polish order ignoring case, other values
// by their order, empty values first.
bool ListValueLess(const QVariant& ALeft, const QVariant& ARight);

// A cell's raw value as a record model reads it from its record: the values of AppListRawRole
// held as they are (a text, a whole number, a real number, money, a yes/no, a date, a date and
// time) rather than in a QVariant, so that work over a whole list (grouping, sums) reads every
// row's cells without building and destroying a variant for each. The model's roles answer
// ToVariant(). An empty cell holds nothing; so do a date and a date and time that are not valid.
class TAppCell
{
public:
    TAppCell() = default;
    TAppCell(const QString& AText) : FValue(AText) {}
    TAppCell(QString&& AText) : FValue(std::move(AText)) {}
    template <std::integral TNumber>
    requires(!std::is_same_v<TNumber, bool>) TAppCell(TNumber AValue) : FValue(qint64(AValue)) {}
    TAppCell(double AValue) : FValue(AValue) {}
    TAppCell(Currency AValue) : FValue(AValue) {}
    TAppCell(bool AValue) : FValue(AValue) {}
    TAppCell(const QDate& ADate)
    {
        if (ADate.isValid())
            FValue = ADate;
    }
    TAppCell(const QDateTime& AMoment)
    {
        if (AMoment.isValid())
            FValue = AMoment;
    }
    // Kept as it is; an invalid variant is an empty cell.
    TAppCell(const QVariant& AValue)
    {
        if (AValue.isValid())
            FValue = AValue;
    }
    // A pointer would become a yes/no: a literal text must be made a QString.
    TAppCell(const char*) = delete;

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(FValue); }
    // The value when the cell holds one of that type (a QVariant for a value given as one), else
    // nullptr.
    template <typename TValue> const TValue* If() const { return std::get_if<TValue>(&FValue); }
    QVariant ToVariant() const;

private:
    std::variant<std::monostate, QString, qint64, double, Currency, bool, QDate, QDateTime, QVariant> FValue;
};

// Takes the raw values of the cells read from a row (TAppListModelBase::ReadCells), each while it
// lasts: work over a whole list (grouping, sums) keeps what it needs of a value, not the value.
class TAppCellReader
{
public:
    virtual ~TAppCellReader() = default;
    // AIndex: the place of the cell's column among the columns read.
    virtual void Cell(size_t AIndex, const TAppCell& AValue) = 0;
};

class TAppListModelBase : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int AddColumn(const TAppListColumn& AColumn);
    // The columns of a model whose column enum starts at 0 and has no gaps, in its order.
    void SetColumns(std::initializer_list<TAppListColumn> AColumns);
    const TAppListColumn& Column(int AColumn) const { return FColumns.at(size_t(AColumn)); }
    TAppListColumn& Column(int AColumn) { return FColumns.at(size_t(AColumn)); }
    int ColumnCount() const { return int(FColumns.size()); }
    static bool IsNumeric(TAppValueType AType);

    int RecordCount() const { return rowCount(); }
    // The raw value (AppListRawRole) and the text of a cell; an invalid value and an empty text
    // outside the list.
    QVariant RawValue(int ARow, int AColumn) const;
    QString DisplayText(int ARow, int AColumn) const;
    // The row of the record with the id, -1 when none.
    int RowOfId(qint64 AId) const;
    // The raw values of the columns in one row inside the list, given to the reader in the
    // columns' order: what grouping and sums read from every row, one call a row rather than a
    // checked lookup per cell.
    virtual void ReadCells(int ARow, const std::vector<int>& AColumns, TAppCellReader& AReader) const;

    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;

protected:
    // Only inside a reset of the model.
    void RemoveColumns();
    // Asked only for cells inside the list.
    virtual QVariant CellValue(int ARow, int AColumn) const = 0;
    virtual qint64 RowId(int ARow) const { return 0; }
    bool Contains(int ARow, int AColumn) const;

private:
    std::vector<TAppListColumn> FColumns;
};

// The typed list of one kind of record (its Id, where it has one, is the row's id). The derived
// model declares its column enum, sets the columns in that order and reads each cell's raw value
// from the record (Value).
template <typename TRecord> class TAppRecordListModel : public TAppListModelBase
{
public:
    using TAppListModelBase::TAppListModelBase;

    // Replaces the records, in this order. The rows go and come rather than the model being
    // reset: a reset makes the grid's header lose the place of hidden columns.
    void SetRecords(const QList<TRecord>& ARecords)
    {
        if (!FRecords.isEmpty()) {
            beginRemoveRows(QModelIndex(), 0, int(FRecords.size()) - 1);
            FRecords.clear();
            endRemoveRows();
        }
        if (!ARecords.isEmpty()) {
            beginInsertRows(QModelIndex(), 0, int(ARecords.size()) - 1);
            FRecords = ARecords;
            endInsertRows();
        }
    }
    const QList<TRecord>& Records() const { return FRecords; }
    const TRecord& Record(int ARow) const { return FRecords.at(ARow); }
    // Replaces the record of one row in place (nothing outside the list): the row keeps its
    // place, focus and selection, which a new list of records would lose.
    void SetRecord(int ARow, const TRecord& ARecord)
    {
        if (ARow < 0 || ARow >= FRecords.size())
            return;
        FRecords[ARow] = ARecord;
        if (ColumnCount() > 0)
            Q_EMIT dataChanged(index(ARow, 0), index(ARow, ColumnCount() - 1));
    }

    void ReadCells(int ARow, const std::vector<int>& AColumns, TAppCellReader& AReader) const final
    {
        const TRecord& record = FRecords.at(ARow);
        for (size_t i = 0; i < AColumns.size(); ++i)
            AReader.Cell(i, CheckedValue(record, AColumns[i]));
    }

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override
    {
        return AParent.isValid() ? 0 : int(FRecords.size());
    }

protected:
    virtual TAppCell Value(const TRecord& ARecord, int AColumn) const = 0;
    // The record's id (AppListIdRole): its Id; 0 for records that have none, unless the model
    // says what identifies them.
    virtual qint64 RecordId(const TRecord& ARecord) const
    {
        if constexpr (requires { ARecord.Id; })
            return qint64(ARecord.Id);
        else
            return 0;
    }
    // The row of a record the model holds, as Value and RecordId are given it: for a cell that
    // shows the record's place in the list.
    int RowOf(const TRecord& ARecord) const
    {
        const qsizetype row = &ARecord - FRecords.constData();
        Q_ASSERT(row >= 0 && row < FRecords.size());
        return int(row);
    }

private:
    // A figure computed for the list that leaves the range of money shows as such: a cell is
    // asked for while painting, where nothing may be thrown, and must never show a wrong number.
    TAppCell CheckedValue(const TRecord& ARecord, int AColumn) const
    {
        try {
            return Value(ARecord, AColumn);
        } catch (const ECurrencyOverflow&) {
            return ValueOutOfRangeText;
        }
    }
    QVariant CellValue(int ARow, int AColumn) const final
    {
        return CheckedValue(FRecords.at(ARow), AColumn).ToVariant();
    }
    qint64 RowId(int ARow) const final { return RecordId(FRecords.at(ARow)); }

    QList<TRecord> FRecords;
};

// Cells filled by position: SetRecordCount, then SetValue for each cell (money as a Currency, or
// a plain number taken as złote). Records keep the order in which the window filled them.
class TAppListModel : public TAppListModelBase
{
    Q_OBJECT
public:
    using TAppListModelBase::TAppListModelBase;

    void SetRecordCount(int ACount);
    // Removes every record and every column.
    void Clear();
    void SetValue(int ARecord, int AColumn, const QVariant& AValue);
    // As stored: money as its count of 1/10000.
    QVariant Value(int ARecord, int AColumn) const;

    // Cell changes are announced together once the filling code is done.
    void Flush();

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;

protected:
    QVariant CellValue(int ARow, int AColumn) const override;

private:
    void MarkDirty(int ARecord);

    std::vector<std::vector<QVariant>> FRows;
    int FDirtyFirst = -1;
    int FDirtyLast = -1;
    bool FFlushQueued = false;
};

// Where AFind stands in AText, ignoring case: the start and length of each place, in order, not
// overlapping; none for an empty AFind.
QList<QPair<int, int>> FindTextPlaces(const QString& AText, const QString& AFind);

// Sorts a list by AppListSortRole: texts in Polish order ignoring case, other values by their
// order, empty cells first. It also finds: with a find text it keeps only the rows whose shown
// text in one of the find columns contains it, ignoring case (Polish letters too).
class TAppListSortModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TAppListSortModel(QObject* AParent = nullptr);

    // An empty text keeps every row. Nothing is filtered again when neither changed.
    void SetFind(const QString& AText, const QList<int>& AColumns);
    QString FindText() const { return FFindText; }
    bool IsFindColumn(int AColumn) const { return !FFindText.isEmpty() && FFindColumns.contains(AColumn); }

protected:
    bool lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const override;
    bool filterAcceptsRow(int ASourceRow, const QModelIndex& ASourceParent) const override;

private:
    QString FFindText;
    QList<int> FFindColumns;
};
