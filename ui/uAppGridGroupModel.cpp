#include "uAppGridGroupModel.h"

#include "uAppControls.h"

#include <QHash>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <numeric>

namespace {

// Separates the values of the levels in a group's key; it cannot occur in a shown text.
constexpr QChar KeySeparator(0x1F);

} // namespace

QString AutoSummaryFormat(const TAppListColumn& AColumn)
{
    if (AColumn.ValueType == vtMoney)
        return AColumn.DisplayFormat.isEmpty() ? QStringLiteral(",0.00") : AColumn.DisplayFormat;
    if (AColumn.ValueType == vtFloat)
        return QStringLiteral(",0.####");
    return QStringLiteral(",0");
}

TAppGridGroupModel::TAppGridGroupModel(QObject* AParent) : QAbstractProxyModel(AParent) {}

void TAppGridGroupModel::setSourceModel(QAbstractItemModel* ASource)
{
    beginResetModel();
    for (const QMetaObject::Connection& connection : std::as_const(FConnections))
        disconnect(connection);
    FConnections.clear();
    QAbstractProxyModel::setSourceModel(ASource);
    if (ASource) {
        using M = QAbstractItemModel;
        auto on = [this, ASource](auto ASignal, auto ASlot) {
            FConnections << connect(ASource, ASignal, this, ASlot);
        };
        on(&M::rowsAboutToBeInserted, [this](const QModelIndex&, int AFirst, int ALast) {
            if (IsGrouped())
                BeginLayoutChange();
            else
                beginInsertRows(QModelIndex(), AFirst, ALast);
        });
        on(&M::rowsInserted, [this] {
            if (IsGrouped()) {
                EndLayoutChange();
            } else {
                endInsertRows();
                Rebuild();
            }
        });
        on(&M::rowsAboutToBeRemoved, [this](const QModelIndex&, int AFirst, int ALast) {
            if (IsGrouped())
                BeginLayoutChange();
            else
                beginRemoveRows(QModelIndex(), AFirst, ALast);
        });
        on(&M::rowsRemoved, [this] {
            if (IsGrouped()) {
                EndLayoutChange();
            } else {
                endRemoveRows();
                Rebuild();
            }
        });
        on(&M::rowsAboutToBeMoved, [this] { BeginLayoutChange(); });
        on(&M::rowsMoved, [this] { EndLayoutChange(); });
        on(&M::layoutAboutToBeChanged, [this] { BeginLayoutChange(); });
        on(&M::layoutChanged, [this] { EndLayoutChange(); });
        on(&M::modelAboutToBeReset, [this] { beginResetModel(); });
        on(&M::modelReset, [this] {
            Rebuild();
            endResetModel();
        });
        on(&M::dataChanged, [this](const QModelIndex& ATopLeft, const QModelIndex& ABottomRight) {
            SourceDataChanged(ATopLeft, ABottomRight);
        });
        on(&M::headerDataChanged, [this](Qt::Orientation AOrientation, int AFirst, int ALast) {
            Q_EMIT headerDataChanged(AOrientation, AFirst, ALast);
        });
        on(&M::columnsAboutToBeInserted, [this](const QModelIndex&, int AFirst, int ALast) {
            beginInsertColumns(QModelIndex(), AFirst, ALast);
        });
        on(&M::columnsInserted, [this] { endInsertColumns(); });
        // Lists only ever add columns; a list that loses some starts over without grouping.
        on(&M::columnsAboutToBeRemoved, [this] { beginResetModel(); });
        on(&M::columnsRemoved, [this] {
            FGroupColumns.clear();
            FFooterItems.clear();
            FGroupItems.clear();
            Rebuild();
            endResetModel();
        });
    }
    Rebuild();
    endResetModel();
}

void TAppGridGroupModel::SetGroupColumns(const QList<int>& AColumns)
{
    if (AColumns == FGroupColumns)
        return;
    BeginLayoutChange();
    FGroupColumns = AColumns;
    EndLayoutChange();
}

const QList<TAppGridSummaryItem>& TAppGridGroupModel::SummaryItems(TAppSummaryList AList) const
{
    return AList == slFooter ? FFooterItems : FGroupItems;
}

void TAppGridGroupModel::SetSummaryItems(const QList<TAppGridSummaryItem>& AFooter,
                                         const QList<TAppGridSummaryItem>& AGroup)
{
    auto same = [](const QList<TAppGridSummaryItem>& A, const QList<TAppGridSummaryItem>& B) {
        return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const auto& L, const auto& R) {
            return L.Column == R.Column && L.Kind == R.Kind && L.Format == R.Format && L.Tag == R.Tag;
        });
    };
    if (same(AFooter, FFooterItems) && same(AGroup, FGroupItems))
        return;
    if (IsGrouped())
        BeginLayoutChange();
    FFooterItems = AFooter;
    FGroupItems = AGroup;
    if (IsGrouped())
        EndLayoutChange();
    else
        Rebuild();
}

void TAppGridGroupModel::SetGroupFooters(bool AVisible)
{
    if (AVisible == FGroupFooters)
        return;
    BeginLayoutChange();
    FGroupFooters = AVisible;
    EndLayoutChange();
}

QString TAppGridGroupModel::FooterText(int AColumn) const
{
    QStringList texts;
    for (int item = 0; item < FFooterItems.size(); ++item)
        if (FFooterItems.at(item).Column == AColumn)
            texts << FooterValueText(item);
    return texts.join(QLatin1Char(' '));
}

QString TAppGridGroupModel::FooterValueText(int AItem) const
{
    if (AItem < 0 || AItem >= FFooterItems.size() || size_t(AItem) >= FFooterValues.size())
        return {};
    return SummaryText(FFooterItems.at(AItem), FFooterValues[size_t(AItem)]);
}

TAppGridRowKind TAppGridGroupModel::RowKind(int ARow) const
{
    if (!IsGrouped() || ARow < 0 || size_t(ARow) >= FRows.size())
        return grkRecord;
    return FRows[size_t(ARow)].Kind;
}

bool TAppGridGroupModel::IsExpanded(int ARow) const
{
    return RowKind(ARow) == grkGroup && !FCollapsed.contains(FGroups[size_t(FRows[size_t(ARow)].Source)].Key);
}

void TAppGridGroupModel::SetExpanded(int ARow, bool AExpanded)
{
    if (RowKind(ARow) != grkGroup || IsExpanded(ARow) == AExpanded)
        return;
    const QString key = FGroups[size_t(FRows[size_t(ARow)].Source)].Key;
    BeginLayoutChange();
    if (AExpanded)
        FCollapsed.remove(key);
    else
        FCollapsed.insert(key);
    EndLayoutChange();
}

QModelIndex TAppGridGroupModel::mapToSource(const QModelIndex& AProxy) const
{
    if (!sourceModel() || !AProxy.isValid() || AProxy.model() != this)
        return {};
    if (!IsGrouped())
        return sourceModel()->index(AProxy.row(), AProxy.column());
    if (size_t(AProxy.row()) >= FRows.size() || FRows[size_t(AProxy.row())].Kind != grkRecord)
        return {};
    return sourceModel()->index(FRows[size_t(AProxy.row())].Source, AProxy.column());
}

QModelIndex TAppGridGroupModel::mapFromSource(const QModelIndex& ASource) const
{
    if (!sourceModel() || !ASource.isValid() || ASource.model() != sourceModel())
        return {};
    if (!IsGrouped())
        return index(ASource.row(), ASource.column());
    if (size_t(ASource.row()) >= FSourceToRow.size() || FSourceToRow[size_t(ASource.row())] < 0)
        return {};
    return index(FSourceToRow[size_t(ASource.row())], ASource.column());
}

QModelIndex TAppGridGroupModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
    if (AParent.isValid() || ARow < 0 || AColumn < 0 || ARow >= rowCount() || AColumn >= columnCount())
        return {};
    return createIndex(ARow, AColumn);
}

QModelIndex TAppGridGroupModel::parent(const QModelIndex&) const
{
    return {};
}

int TAppGridGroupModel::rowCount(const QModelIndex& AParent) const
{
    if (AParent.isValid() || !sourceModel())
        return 0;
    return IsGrouped() ? int(FRows.size()) : sourceModel()->rowCount();
}

bool TAppGridGroupModel::hasChildren(const QModelIndex& AParent) const
{
    return !AParent.isValid() && rowCount() > 0;
}

int TAppGridGroupModel::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QVariant TAppGridGroupModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.model() != this)
        return {};
    const TAppGridRowKind kind = RowKind(AIndex.row());
    if (ARole == AppGridRowKindRole)
        return int(kind);
    if (kind == grkRecord) {
        if (ARole == AppGridLevelRole)
            return int(FGroupColumns.size());
        return sourceModel()->data(mapToSource(AIndex), ARole);
    }
    const TGroup& group = FGroups[size_t(FRows[size_t(AIndex.row())].Source)];
    switch (ARole) {
    case AppGridLevelRole:
        return group.Level;
    case AppGridExpandedRole:
        return kind == grkGroup ? QVariant(IsExpanded(AIndex.row())) : QVariant();
    case Qt::DisplayRole:
        if (kind == grkGroup)
            return group.Text;
        else {
            QStringList texts;
            for (int item = 0; item < FGroupItems.size(); ++item)
                if (FGroupItems.at(item).Column == AIndex.column())
                    texts << SummaryText(FGroupItems.at(item), group.Sums[size_t(item)]);
            return texts.join(QLatin1Char(' '));
        }
    case Qt::TextAlignmentRole:
        if (kind == grkGroupFooter) {
            const TAppListColumn* column = ListColumnAt(AIndex.column());
            const bool right = column && TAppListModelBase::IsNumeric(column->ValueType);
            return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TAppGridGroupModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (!sourceModel() || AOrientation != Qt::Horizontal)
        return {};
    return sourceModel()->headerData(ASection, AOrientation, ARole);
}

Qt::ItemFlags TAppGridGroupModel::flags(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    switch (RowKind(AIndex.row())) {
    case grkRecord:
        return sourceModel()->flags(mapToSource(AIndex));
    case grkGroup:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case grkGroupFooter:
        return Qt::ItemIsEnabled;
    }
    return Qt::NoItemFlags;
}

const TAppListColumn* TAppGridGroupModel::ListColumnAt(int AColumn) const
{
    const QAbstractItemModel* model = sourceModel();
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    auto* list = qobject_cast<const TAppListModelBase*>(model);
    if (!list || AColumn < 0 || AColumn >= list->ColumnCount())
        return nullptr;
    return &list->Column(AColumn);
}

void TAppGridGroupModel::MapRows()
{
    const QAbstractItemModel* model = sourceModel();
    std::vector<const QAbstractProxyModel*> proxies;
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
        proxies.push_back(proxy);
        model = proxy->sourceModel();
    }
    FList = qobject_cast<const TAppListModelBase*>(model);
    FListRow.clear();
    if (!FList || !sourceModel())
        return;
    const int count = sourceModel()->rowCount();
    FListRow.resize(size_t(count));
    // A sort proxy that neither sorts nor leaves out a row keeps the list's own order.
    auto* sort = proxies.size() == 1 ? qobject_cast<const QSortFilterProxyModel*>(proxies.front()) : nullptr;
    if (proxies.empty() || (sort && sort->sortColumn() < 0 && count == FList->rowCount())) {
        std::iota(FListRow.begin(), FListRow.end(), 0);
        return;
    }
    for (int row = 0; row < count; ++row) {
        QModelIndex index = sourceModel()->index(row, 0);
        for (const QAbstractProxyModel* proxy : proxies)
            index = proxy->mapToSource(index);
        FListRow[size_t(row)] = index.row();
    }
}

QVariant TAppGridGroupModel::Raw(int ASourceRow, int AColumn) const
{
    return FList->RawValue(FListRow[size_t(ASourceRow)], AColumn);
}

std::vector<QVariant> TAppGridGroupModel::Summaries(const QList<TAppGridSummaryItem>& AItems,
                                                    const std::vector<int>& ARows) const
{
    std::vector<QVariant> values;
    values.reserve(size_t(AItems.size()));
    for (const TAppGridSummaryItem& item : AItems) {
        const TAppListColumn* column = FList ? ListColumnAt(item.Column) : nullptr;
        if (!column) {
            values.emplace_back();
            continue;
        }
        // A column answers one type of value (an empty cell none), so the type is the column's.
        TAccumulator sum;
        const TAppValueType type = column->ValueType;
        for (const int row : ARows) {
            const QVariant value = Raw(row, item.Column);
            if (!value.isValid())
                continue;
            ++sum.Count;
            if (item.Kind == skCount)
                continue;
            if (type == vtMoney)
                sum.Units += value.value<Currency>().Raw();
            else if (type == vtFloat)
                sum.Real += value.toDouble();
            else
                sum.Units += value.toLongLong();
        }
        if (item.Kind == skCount)
            values.emplace_back(qint64(sum.Count));
        else if (column->ValueType == vtMoney)
            values.emplace_back(QVariant::fromValue(Currency::FromRaw(sum.Units)));
        else if (column->ValueType == vtFloat)
            values.emplace_back(sum.Real);
        else
            values.emplace_back(sum.Units);
    }
    return values;
}

QVariant TAppGridGroupModel::AddValues(const QVariant& ALeft, const QVariant& ARight)
{
    if (!ALeft.isValid())
        return ARight;
    if (ALeft.typeId() == qMetaTypeId<Currency>())
        return QVariant::fromValue(ALeft.value<Currency>() + ARight.value<Currency>());
    if (ALeft.typeId() == QMetaType::Double)
        return ALeft.toDouble() + ARight.toDouble();
    return ALeft.toLongLong() + ARight.toLongLong();
}

QString TAppGridGroupModel::SummaryText(const TAppGridSummaryItem& AItem, const QVariant& AValue) const
{
    if (!AValue.isValid())
        return {};
    const TAppListColumn* column = ListColumnAt(AItem.Column);
    const QString pattern = !AItem.Format.isEmpty() ? AItem.Format
                            : column                ? AutoSummaryFormat(*column)
                                                    : QStringLiteral(",0");
    if (AValue.typeId() == qMetaTypeId<Currency>())
        return FormatDisplayNumber(pattern, AValue.value<Currency>().Raw());
    if (AValue.typeId() == QMetaType::Double)
        return FormatDisplayNumber(pattern, AValue.toDouble());
    return FormatDisplayNumber(pattern, AValue.toLongLong() * MoneyUnitsPerOne);
}

void TAppGridGroupModel::BuildLevel(const std::vector<int>& ARows, int ALevel, const QString& AKeyPrefix)
{
    struct TBucket
    {
        QString Text;
        QVariant Value;
        std::vector<int> Rows;
    };
    const int column = FGroupColumns.at(ALevel);
    const TAppListColumn* listColumn = ListColumnAt(column);
    std::vector<TBucket> buckets;
    QHash<QString, size_t> bucketOf;
    const bool texts = listColumn && listColumn->ValueType == vtString;
    for (const int row : ARows) {
        const QVariant value = Raw(row, column);
        const QString text = texts        ? value.toString()
                             : listColumn ? ListValueText(*listColumn, value)
                                          : QString();
        auto found = bucketOf.constFind(text);
        if (found == bucketOf.constEnd()) {
            found = bucketOf.insert(text, buckets.size());
            buckets.push_back({text, value, {}});
        }
        buckets[found.value()].Rows.push_back(row);
    }
    std::stable_sort(buckets.begin(), buckets.end(),
                     [](const TBucket& A, const TBucket& B) { return ListValueLess(A.Value, B.Value); });
    const bool last = ALevel + 1 >= FGroupColumns.size();
    const QString caption = listColumn ? listColumn->Caption : QString();
    for (TBucket& bucket : buckets) {
        TGroup group;
        group.Level = ALevel;
        group.Key = AKeyPrefix + KeySeparator + bucket.Text;
        group.Text = caption + QStringLiteral(": ") + bucket.Text;
        group.Value = bucket.Value;
        group.Sums = Summaries(FGroupItems, bucket.Rows);
        const int groupIndex = int(FGroups.size());
        const bool expanded = !FCollapsed.contains(group.Key);
        const QString key = group.Key;
        FGroups.push_back(std::move(group));
        FRows.push_back({grkGroup, groupIndex});
        if (!expanded)
            continue;
        if (!last) {
            BuildLevel(bucket.Rows, ALevel + 1, key);
        } else {
            for (const int row : bucket.Rows) {
                FSourceToRow[size_t(row)] = int(FRows.size());
                FRows.push_back({grkRecord, row});
            }
        }
        if (FGroupFooters && !FGroupItems.isEmpty())
            FRows.push_back({grkGroupFooter, groupIndex});
    }
}

void TAppGridGroupModel::Rebuild()
{
    FRows.clear();
    FGroups.clear();
    FSourceToRow.clear();
    FList = nullptr;
    FListRow.clear();
    if (sourceModel() && (IsGrouped() || !FFooterItems.isEmpty()))
        MapRows();
    if (IsGrouped() && FList) {
        FSourceToRow.assign(FListRow.size(), -1);
        std::vector<int> rows(FListRow.size());
        std::iota(rows.begin(), rows.end(), 0);
        BuildLevel(rows, 0, QString());
    }
    ComputeFooter();
}

void TAppGridGroupModel::ComputeFooter()
{
    // A footer item that a group item repeats is the total of the outermost groups' values: every
    // record is in exactly one of them, so the records are not read again.
    FFooterValues.assign(size_t(FFooterItems.size()), QVariant());
    QList<TAppGridSummaryItem> rest;
    std::vector<size_t> restAt;
    for (int item = 0; item < FFooterItems.size(); ++item) {
        const TAppGridSummaryItem& footer = FFooterItems.at(item);
        const auto twin =
            std::find_if(FGroupItems.begin(), FGroupItems.end(), [&](const TAppGridSummaryItem& AItem) {
                return AItem.Column == footer.Column && AItem.Kind == footer.Kind;
            });
        if (FGroups.empty() || twin == FGroupItems.end()) {
            rest << footer;
            restAt.push_back(size_t(item));
            continue;
        }
        const size_t at = size_t(twin - FGroupItems.begin());
        QVariant total;
        for (const TGroup& group : FGroups)
            if (group.Level == 0)
                total = AddValues(total, group.Sums[at]);
        FFooterValues[size_t(item)] = total;
    }
    if (!rest.isEmpty()) {
        std::vector<int> rows(FListRow.size());
        std::iota(rows.begin(), rows.end(), 0);
        const std::vector<QVariant> values = Summaries(rest, rows);
        for (size_t i = 0; i < restAt.size(); ++i)
            FFooterValues[restAt[i]] = values[i];
    }
    Q_EMIT SummariesChanged();
}

void TAppGridGroupModel::BeginLayoutChange()
{
    if (FLayoutDepth++ > 0)
        return;
    Q_EMIT layoutAboutToBeChanged();
    // Taken after the signal: the views make persistent indexes of their own while they handle it.
    FSavedProxy = persistentIndexList();
    FSaved.clear();
    FSaved.reserve(size_t(FSavedProxy.size()));
    for (const QModelIndex& index : std::as_const(FSavedProxy)) {
        TSaved saved{QPersistentModelIndex(), QString(), RowKind(index.row()), index.column()};
        if (saved.Kind == grkRecord)
            saved.Source = QPersistentModelIndex(mapToSource(index));
        else
            saved.GroupKey = FGroups[size_t(FRows[size_t(index.row())].Source)].Key;
        FSaved.push_back(saved);
    }
}

void TAppGridGroupModel::EndLayoutChange()
{
    if (FLayoutDepth == 0 || --FLayoutDepth > 0)
        return;
    Rebuild();
    QModelIndexList moved;
    moved.reserve(FSavedProxy.size());
    for (const TSaved& saved : FSaved) {
        if (saved.Kind == grkRecord) {
            moved << mapFromSource(saved.Source);
            continue;
        }
        QModelIndex found;
        for (size_t row = 0; row < FRows.size() && !found.isValid(); ++row)
            if (FRows[row].Kind == saved.Kind && FGroups[size_t(FRows[row].Source)].Key == saved.GroupKey)
                found = index(int(row), saved.Column);
        moved << found;
    }
    changePersistentIndexList(FSavedProxy, moved);
    FSavedProxy.clear();
    FSaved.clear();
    Q_EMIT layoutChanged();
}

bool TAppGridGroupModel::TouchesSummaries(int AFirstColumn, int ALastColumn) const
{
    auto touches = [&](const QList<TAppGridSummaryItem>& AItems) {
        return std::any_of(AItems.begin(), AItems.end(), [&](const TAppGridSummaryItem& AItem) {
            return AItem.Column >= AFirstColumn && AItem.Column <= ALastColumn;
        });
    };
    return touches(FFooterItems) || (IsGrouped() && touches(FGroupItems));
}

void TAppGridGroupModel::SourceDataChanged(const QModelIndex& ATopLeft, const QModelIndex& ABottomRight)
{
    const int first = ATopLeft.column();
    const int last = ABottomRight.column();
    const bool regroup = std::any_of(FGroupColumns.begin(), FGroupColumns.end(),
                                     [&](int AColumn) { return AColumn >= first && AColumn <= last; });
    if (IsGrouped() && (regroup || TouchesSummaries(first, last))) {
        BeginLayoutChange();
        EndLayoutChange();
        return;
    }
    if (rowCount() > 0) {
        if (IsGrouped())
            Q_EMIT dataChanged(index(0, first), index(rowCount() - 1, last));
        else
            Q_EMIT dataChanged(index(ATopLeft.row(), first), index(ABottomRight.row(), last));
    }
    if (TouchesSummaries(first, last))
        Rebuild();
}
