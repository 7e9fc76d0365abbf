/*
 * Answers a list view's questions about cells from typed raw values, turning them into text, check
 * marks, alignment and sort order by each column's type. The base model checks the position, asks
 * the derived model for the raw value through CellValue, and hands it to ListValueText for
 * display; the sort proxy reads the same value through its own role and compares it with
 * ListValueLess. In the model filled by position, columns are normally added first, then the row
 * count, then values. Each write only widens a range of changed rows, which a zero-delay timer
 * announces later. Changing the row count flushes that range first, and clearing drops it, so no
 * stale rows are announced.
 */
#include "uAppListModel.h"

#include "uAppControls.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppText.h"

#include <QTimer>
#include <QtNumeric>

namespace {

// A plain number given for a money cell is an amount in złote, as a window means it: 1234.5 is
// 1 234,50 (never 1234.5 ten-thousandths). Anything but a number is a fault of the caller.
Currency MoneyOfPlainNumber(const QVariant& AValue)
{
    switch (AValue.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Currency::FromInt(AValue.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Currency::FromDouble(AValue.toDouble());
    default:
        // The caller's SetValue is left before the cell is written or its row marked as changed,
        // so the old value stays.
        throw EArgumentException(
            Format(QStringLiteral("Kolumna kwot przyjmuje tylko liczby (podano wartość typu %s)."),
                   {QString::fromLatin1(AValue.typeName())}));
    }
}

// Only money has a pattern of its own. An empty result makes ListValueText write integers and
// floats without a pattern.
QString DefaultFormat(TAppValueType AType)
{
    return AType == vtMoney ? QStringLiteral(",0.00") : QString();
}

QString FloatText(double AValue)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0,3" rather than a long
    // tail. From 1e15 upwards this format switches to an exponent.
    QString text = QString::number(AValue, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// An empty string counts as empty here, so in sorting it ranks equal to a missing value.
bool IsEmptyValue(const QVariant& AValue)
{
    return !AValue.isValid() || AValue.isNull() ||
           (AValue.typeId() == QMetaType::QString && AValue.toString().isEmpty());
}

} // namespace

TAppListColumn ListColumn(const QString& ACaption, TAppValueType AValueType, int AWidth, bool AHidden)
{
    TAppListColumn column;
    column.Caption = ACaption;
    column.ValueType = AValueType;
    // A negative width becomes 0, which means an even share of the list's width.
    column.Width = qMax(AWidth, 0);
    column.Hidden = AHidden;
    return column;
}

const QString ValueOutOfRangeText = QStringLiteral("poza zakresem");

// Expects the value to match the column's type, with one exception: a text in a numeric column is
// passed through unchanged. NullText stands in only for a missing value; an empty string in a text
// column stays an empty text.
QString ListValueText(const TAppListColumn& AColumn, const QVariant& AValue)
{
    if (AValue.isNull() || !AValue.isValid())
        return AColumn.NullText;
    if (AValue.typeId() == QMetaType::QString && TAppListModelBase::IsNumeric(AColumn.ValueType))
        return AValue.toString(); // a number that did not fit
    const QString format =
        AColumn.DisplayFormat.isEmpty() ? DefaultFormat(AColumn.ValueType) : AColumn.DisplayFormat;
    switch (AColumn.ValueType) {
    case vtString:
        return AValue.toString();
    case vtInteger: {
        // The pattern takes ten-thousandths; a number too large for them is shown in digits.
        qint64 units = 0;
        // With 10000 units to one, 5 becomes 50000 before formatting. Above 922337203685477 the
        // product no longer fits 64 bits, and the plain digits are returned instead of a wrapped
        // number.
        if (format.isEmpty() || qMulOverflow(AValue.toLongLong(), MoneyUnitsPerOne, &units))
            return QString::number(AValue.toLongLong());
        return FormatDisplayNumber(format, units);
    }
    case vtFloat:
        return format.isEmpty() ? FloatText(AValue.toDouble())
                                : FormatDisplayNumber(format, AValue.toDouble());
    case vtMoney:
        return FormatDisplayNumber(format, AValue.value<Currency>().Raw());
    case vtBoolean:
        // The state is shown by the check box that data() answers for Qt::CheckStateRole, so there
        // is no text beside it.
        return {};
    case vtDate:
        // A date column may hold either a date or a date with time; each goes to its own overload.
        return AValue.typeId() == QMetaType::QDate ? DateText(AValue.toDate())
                                                   : DateText(AValue.toDateTime());
    case vtDateTime:
        return DateTimeText(AValue.toDateTime());
    }
    return AValue.toString();
}

// A strict order, as sorting requires: two empty values are equal, so neither is less. The tests
// run from empty, through text, to money and the rest, and each one narrows what the next has to
// handle.
bool ListValueLess(const QVariant& ALeft, const QVariant& ARight)
{
    const bool leftEmpty = IsEmptyValue(ALeft);
    const bool rightEmpty = IsEmptyValue(ARight);
    if (leftEmpty || rightEmpty)
        return leftEmpty && !rightEmpty;
    const bool leftText = ALeft.typeId() == QMetaType::QString;
    const bool rightText = ARight.typeId() == QMetaType::QString;
    if (leftText && rightText)
        return CompareTextLocale(ALeft.toString(), ARight.toString()) < 0;
    // A text among other values (a number out of range) goes after them: sorting needs an order.
    if (leftText != rightText)
        return rightText;
    // Money is compared as Currency itself, so no precision is lost through a double.
    if (ALeft.typeId() == qMetaTypeId<Currency>() && ARight.typeId() == qMetaTypeId<Currency>())
        return ALeft.value<Currency>() < ARight.value<Currency>();
    // Values that cannot be ordered against each other come back as unordered, which counts as not
    // less.
    return QVariant::compare(ALeft, ARight) == QPartialOrdering::Less;
}

// ---- TAppListModelBase ----

int TAppListModelBase::AddColumn(const TAppListColumn& AColumn)
{
    const int position = int(FColumns.size());
    // Views must hear of the column before and after it appears, with the position it will take.
    // Rows already present are not widened here; TAppListModel does that when a cell is written.
    beginInsertColumns(QModelIndex(), position, position);
    FColumns.push_back(AColumn);
    endInsertColumns();
    return position;
}

void TAppListModelBase::RemoveColumns()
{
    // Sends no signals itself, so views learn of the loss only from the reset around the call.
    FColumns.clear();
}

void TAppListModelBase::SetColumns(std::initializer_list<TAppListColumn> AColumns)
{
    for (const TAppListColumn& column : AColumns)
        AddColumn(column);
}

bool TAppListModelBase::IsNumeric(TAppValueType AType)
{
    return AType == vtInteger || AType == vtFloat || AType == vtMoney;
}

bool TAppListModelBase::Contains(int ARow, int AColumn) const
{
    return ARow >= 0 && ARow < rowCount() && AColumn >= 0 && AColumn < ColumnCount();
}

QVariant TAppCell::ToVariant() const
{
    // Currency is not a type QVariant can be constructed from directly, so it goes through
    // fromValue. A cell that already holds a QVariant yields a copy of it, not a variant inside a
    // variant.
    return std::visit(
        [](const auto& AValue) -> QVariant {
            using TValue = std::decay_t<decltype(AValue)>;
            if constexpr (std::is_same_v<TValue, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<TValue, Currency>)
                return QVariant::fromValue(AValue);
            else
                return QVariant(AValue);
        },
        FValue);
}

QVariant TAppListModelBase::RawValue(int ARow, int AColumn) const
{
    // The bounds are checked here because CellValue may assume a cell inside the list.
    return Contains(ARow, AColumn) ? CellValue(ARow, AColumn) : QVariant();
}

QString TAppListModelBase::DisplayText(int ARow, int AColumn) const
{
    return Contains(ARow, AColumn) ? ListValueText(Column(AColumn), CellValue(ARow, AColumn)) : QString();
}

int TAppListModelBase::RowOfId(qint64 AId) const
{
    // A linear search that returns the first match. Where records have no id every row answers 0,
    // so asking for 0 then finds row 0.
    for (int row = 0; row < rowCount(); ++row)
        if (RowId(row) == AId)
            return row;
    return -1;
}

void TAppListModelBase::ReadCells(int ARow, const std::vector<int>& AColumns, TAppCellReader& AReader) const
{
    // The row and columns are not checked. Each cell is a temporary that ends with its call, so a
    // reader must copy whatever it wants to keep. The index passed is the place in AColumns, not
    // the column number: for columns {4, 1}, column 1 arrives as index 1 and column 4 as index 0.
    for (size_t i = 0; i < AColumns.size(); ++i)
        AReader.Cell(i, TAppCell(CellValue(ARow, AColumns[i])));
}

int TAppListModelBase::columnCount(const QModelIndex& AParent) const
{
    // A table's cells have no children, so a valid parent has no columns.
    return AParent.isValid() ? 0 : ColumnCount();
}

QVariant TAppListModelBase::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || !Contains(AIndex.row(), AIndex.column()))
        return {};
    const TAppListColumn& column = Column(AIndex.column());
    switch (ARole) {
    case Qt::DisplayRole:
        return DisplayText(AIndex.row(), AIndex.column());
    case Qt::ToolTipRole:
        // A wrapped text may still be cut at the row's height.
        return column.WordWrap ? QVariant(DisplayText(AIndex.row(), AIndex.column())) : QVariant();
    case AppListRawRole:
    case AppListSortRole:
        // Sorting works on the typed value, not its text: as text, "10" would come before "9".
        return CellValue(AIndex.row(), AIndex.column());
    case AppListIdRole:
        return RowId(AIndex.row());
    case Qt::TextAlignmentRole:
        return int((IsNumeric(column.ValueType) ? Qt::AlignRight : Qt::AlignLeft) |
                   (column.WordWrap ? Qt::AlignTop : Qt::AlignVCenter));
    case Qt::CheckStateRole:
        if (column.ValueType == vtBoolean) {
            // An empty cell has no box at all: a choice that does not exist, not an unticked one.
            const QVariant value = CellValue(AIndex.row(), AIndex.column());
            if (!value.isValid())
                return {};
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    default:
        return {};
    }
}

QVariant TAppListModelBase::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= ColumnCount())
        return {};
    if (ARole == Qt::DisplayRole)
        return Column(ASection).Caption;
    if (ARole == Qt::ToolTipRole && !Column(ASection).HeaderHint.isEmpty())
        return Column(ASection).HeaderHint;
    if (ARole == Qt::TextAlignmentRole)
        return int((IsNumeric(Column(ASection).ValueType) ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return {};
}

// ---- TAppListModel ----

void TAppListModel::SetRecordCount(int ACount)
{
    // The pending range refers to the old rows, so it is announced while they still exist. The
    // timer already queued finds nothing to do, or flushes newer changes.
    Flush();
    // Rows go and come rather than the model being reset: a reset makes the header lose the
    // place of hidden columns.
    if (!FRows.empty()) {
        // The last row is taken before the records are cleared, since the count is 0 afterwards.
        beginRemoveRows(QModelIndex(), 0, RecordCount() - 1);
        FRows.clear();
        endRemoveRows();
    }
    if (ACount > 0) {
        beginInsertRows(QModelIndex(), 0, ACount - 1);
        // Every cell starts as an invalid variant, that is, empty; nothing is carried over from
        // the previous records. A count of 0 or less leaves the list empty.
        FRows.assign(size_t(ACount), std::vector<QVariant>(size_t(ColumnCount())));
        endInsertRows();
    }
}

void TAppListModel::Clear()
{
    beginResetModel();
    FRows.clear();
    // A flush still queued from earlier writes then returns without announcing rows that are gone.
    FDirtyFirst = FDirtyLast = -1;
    RemoveColumns();
    endResetModel();
}

// Outside the list nothing happens. For a money column, 1234.5 is stored as 12345000 and CellValue
// turns it back into a Currency; an invalid or null value is stored as given, so the cell stays
// empty.
void TAppListModel::SetValue(int ARecord, int AColumn, const QVariant& AValue)
{
    if (!Contains(ARecord, AColumn))
        return;
    std::vector<QVariant>& row = FRows[size_t(ARecord)];
    // Columns added after the rows.
    if (row.size() < size_t(ColumnCount()))
        row.resize(size_t(ColumnCount()));
    // Money is kept as its count of 1/10000, so it sorts and formats like the other numbers.
    if (AValue.typeId() == qMetaTypeId<Currency>())
        row[size_t(AColumn)] = QVariant(AValue.value<Currency>().Raw());
    else if (Column(AColumn).ValueType == vtMoney && AValue.isValid() && !AValue.isNull())
        row[size_t(AColumn)] = QVariant(MoneyOfPlainNumber(AValue).Raw());
    else
        row[size_t(AColumn)] = AValue;
    MarkDirty(ARecord);
}

QVariant TAppListModel::Value(int ARecord, int AColumn) const
{
    if (!Contains(ARecord, AColumn))
        return {};
    const std::vector<QVariant>& row = FRows[size_t(ARecord)];
    // A row filled before a column was added may be shorter than the column list; the missing cell
    // reads as empty.
    return size_t(AColumn) < row.size() ? row[size_t(AColumn)] : QVariant();
}

QVariant TAppListModel::CellValue(int ARow, int AColumn) const
{
    const QVariant value = Value(ARow, AColumn);
    if (Column(AColumn).ValueType == vtMoney && value.isValid() && !value.isNull())
        return QVariant::fromValue(Currency::FromRaw(value.toLongLong()));
    return value;
}

int TAppListModel::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : int(FRows.size());
}

void TAppListModel::MarkDirty(int ARecord)
{
    // The range starts at -1 for "nothing changed". Writes to rows 7 and then 2 give 2 to 7, so
    // one signal covers them, along with the untouched rows between.
    FDirtyFirst = FDirtyFirst < 0 ? ARecord : qMin(FDirtyFirst, ARecord);
    FDirtyLast = qMax(FDirtyLast, ARecord);
    if (!FFlushQueued) {
        FFlushQueued = true;
        // The zero delay runs the flush once control returns to the event loop, so a loop filling
        // thousands of cells queues just one.
        QTimer::singleShot(0, this, &TAppListModel::Flush);
    }
}

void TAppListModel::Flush()
{
    FFlushQueued = false;
    if (FDirtyFirst < 0)
        return;
    const int first = FDirtyFirst;
    const int last = qMin(FDirtyLast, RecordCount() - 1);
    // Reset before the signal goes out, so that a slot which writes cells starts a new range
    // instead of having it wiped.
    FDirtyFirst = FDirtyLast = -1;
    if (first <= last && ColumnCount() > 0)
        Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount() - 1));
}

QList<QPair<int, int>> FindTextPlaces(const QString& AText, const QString& AFind)
{
    QList<QPair<int, int>> places;
    // An empty text matches at every position and would never move the search forward, so the loop
    // would not end.
    if (AFind.isEmpty())
        return places;
    // Each search resumes after the previous match: "aa" in "aaaa" gives places 0 and 2, not 1.
    for (qsizetype at = AText.indexOf(AFind, 0, Qt::CaseInsensitive); at >= 0;
         at = AText.indexOf(AFind, at + AFind.size(), Qt::CaseInsensitive))
        places.append({int(at), int(AFind.size())});
    return places;
}

// ---- TAppListSortModel ----

TAppListSortModel::TAppListSortModel(QObject* AParent) : QSortFilterProxyModel(AParent)
{
    setSortRole(AppListSortRole);
}

bool TAppListSortModel::lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const
{
    return ListValueLess(ALeft.data(sortRole()), ARight.data(sortRole()));
}

void TAppListSortModel::SetFind(const QString& AText, const QList<int>& AColumns)
{
    if (AText == FFindText && AColumns == FFindColumns)
        return;
    FFindText = AText;
    FFindColumns = AColumns;
    // Filters the rows again while leaving the columns alone.
    invalidateRowsFilter();
}

bool TAppListSortModel::filterAcceptsRow(int ASourceRow, const QModelIndex& ASourceParent) const
{
    // With a find text but no find columns, no row passes.
    if (FFindText.isEmpty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    // Qt's case folding covers every letter, so "ŁÓDŹ" finds "łódź".
    for (const int column : FFindColumns)
        if (source->index(ASourceRow, column, ASourceParent)
                .data(Qt::DisplayRole)
                .toString()
                .contains(FFindText, Qt::CaseInsensitive))
            return true;
    return false;
}
