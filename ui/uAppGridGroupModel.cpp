/*
 * Presents a flat source model as one list in which records are gathered under group rows, with
 * optional footer rows per group and sums over the whole list. Rebuild is the centre: it maps
 * source rows to list rows, reads the cells in one pass into a TPass that grows a tree of groups
 * with their sums, and flattens that tree into FRows, from which the row count, data and index
 * mappings are answered. Without grouping, rows pass through one to one and just the footer sums
 * are calculated. Changes of the grouping, and source changes while grouped, run between
 * BeginLayoutChange and EndLayoutChange, which carry persistent indexes over to the rebuilt rows.
 * Collapsed groups are remembered by key, because row and group numbers do not survive a rebuild.
 */
#include "uAppGridGroupModel.h"

#include "uAppControls.h"

#include <QHashFunctions>
#include <QSortFilterProxyModel>
#include <QtNumeric>
#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace {

// Separates the values of the levels in a group's key; it cannot occur in a shown text.
constexpr QChar KeySeparator(0x1F);

// The texts of a list's groups are short: they are hashed and compared four characters at a time,
// in place. The hash is seeded per process; two texts of one hash only cost a comparison.
quint64 Chunk(const QChar* AText)
{
    // Copied rather than read through a cast pointer: the characters are aligned for 16 bits only,
    // and the cast would break the aliasing rules. The caller must have at least four characters
    // left.
    quint64 chunk;
    std::memcpy(&chunk, AText, sizeof(chunk));
    return chunk;
}

// The last one to three characters (fewer than a chunk), in the low bits.
quint64 Tail(const QChar* AText, qsizetype ACount)
{
    // The first character takes the lowest 16 bits: "ab" gives 0x00620061. A count of zero gives
    // 0, so SameText needs no special case for texts whose length is a multiple of four.
    quint64 tail = 0;
    for (qsizetype i = 0; i < ACount; ++i)
        tail |= quint64(AText[i].unicode()) << (16 * i);
    return tail;
}

// 8 bytes over 2 bytes per character: four characters to a chunk.
constexpr qsizetype ChunkChars = sizeof(quint64) / sizeof(QChar);

// The caller passes the parent group's number as the seed, so the same text under two parents
// usually starts at different slots. The length goes into the hash because Tail pads with zeros. A
// text of six characters is mixed as one chunk and a tail of two.
size_t TextHash(const QString& AText, size_t ASeed)
{
    const QChar* text = AText.constData();
    qsizetype left = AText.size();
    quint64 hash = (ASeed ^ QHashSeed::globalSeed()) + quint64(left) * 0x9E3779B97F4A7C15ULL;
    for (; left >= ChunkChars; text += ChunkChars, left -= ChunkChars)
        hash = std::rotl((hash ^ Chunk(text)) * 0xFF51AFD7ED558CCDULL, 29);
    if (left > 0)
        hash = std::rotl((hash ^ Tail(text, left)) * 0xFF51AFD7ED558CCDULL, 29);
    // Every character reaches the low bits, which pick the slot.
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 33;
    return size_t(hash);
}

bool SameText(const QString& A, const QString& B)
{
    // Equal lengths are checked first because the loop and the tail below count on one length for
    // both texts.
    if (A.size() != B.size())
        return false;
    const QChar* left = A.constData();
    const QChar* right = B.constData();
    qsizetype count = A.size();
    for (; count >= ChunkChars; left += ChunkChars, right += ChunkChars, count -= ChunkChars)
        if (Chunk(left) != Chunk(right))
            return false;
    return Tail(left, count) == Tail(right, count);
}

} // namespace

// SummaryText asks for this format only when the summary item has none of its own.
QString AutoSummaryFormat(const TAppListColumn& AColumn)
{
    // A sum reads as the cells above it: a column with a display format of its own ("1,50")
    // sums in that format, not as a bare number ("1,5").
    if (!AColumn.DisplayFormat.isEmpty())
        return AColumn.DisplayFormat;
    if (AColumn.ValueType == vtMoney)
        return QStringLiteral(",0.00");
    if (AColumn.ValueType == vtFloat)
        return QStringLiteral(",0.####");
    return QStringLiteral(",0");
}

TAppGridGroupModel::TAppGridGroupModel(QObject* AParent) : QAbstractProxyModel(AParent) {}

// The whole change of source is one reset: views drop their indexes first and read again after the
// closing Rebuild. A null source takes the same way and leaves the model empty.
void TAppGridGroupModel::setSourceModel(QAbstractItemModel* ASource)
{
    beginResetModel();
    for (const QMetaObject::Connection& connection : std::as_const(FConnections))
        disconnect(connection);
    FConnections.clear();
    QAbstractProxyModel::setSourceModel(ASource);
    if (ASource) {
        using M = QAbstractItemModel;
        // Each connection is kept in FConnections, so the next change of source can cut exactly
        // these and no signal of the old source reaches this model afterwards.
        auto on = [this, ASource](auto ASignal, auto ASlot) {
            FConnections << connect(ASource, ASignal, this, ASlot);
        };
        // Ungrouped, proxy rows equal source rows and the range is passed on as it is. Grouped,
        // the new rows can land in several groups or create groups, so there is no single range to
        // announce and the change is reported as a new layout. The about-to signal is the moment
        // to save indexes, while the old rows still map.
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
                // The insertion is closed before Rebuild, so whoever handles SummariesChanged
                // meets a model whose row count is settled.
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
        // Moves and layout changes go this way without grouping too: the saved source indexes are
        // persistent, so they follow the source's own reordering and are mapped back afterwards.
        on(&M::rowsAboutToBeMoved, [this] { BeginLayoutChange(); });
        on(&M::rowsMoved, [this] { EndLayoutChange(); });
        on(&M::layoutAboutToBeChanged, [this] { BeginLayoutChange(); });
        on(&M::layoutChanged, [this] { EndLayoutChange(); });
        on(&M::modelAboutToBeReset, [this] { beginResetModel(); });
        on(&M::modelReset, [this] {
            // FRows must be current before endResetModel, since views start reading when that
            // signal arrives.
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
            // These lists hold column positions, which may name other columns once some have been
            // removed.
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
    // Must come before the columns are assigned: saving the indexes reads RowKind and FRows, which
    // have to agree with the old grouping.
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
    // Equal items leave early and spare a pass over the whole list. The four-iterator std::equal
    // also answers false for lists of different length.
    if (same(AFooter, FFooterItems) && same(AGroup, FGroupItems))
        return;
    // Grouped, the items decide the values stored in each group and whether group footer rows
    // exist, so rows may shift and a layout change is needed. Ungrouped, just the footer values
    // change and Rebuild alone is enough.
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
    // Several items may sit on one column; their texts are joined by a space in the order of
    // FFooterItems.
    QStringList texts;
    for (int item = 0; item < FFooterItems.size(); ++item)
        if (FFooterItems.at(item).Column == AColumn)
            texts << FooterValueText(item);
    return texts.join(QLatin1Char(' '));
}

QString TAppGridGroupModel::FooterValueText(int AItem) const
{
    // Checked against both lists because FFooterValues is sized by Rebuild and can differ in
    // length from FFooterItems until that has run.
    if (AItem < 0 || AItem >= FFooterItems.size() || size_t(AItem) >= FFooterValues.size())
        return {};
    return SummaryText(FFooterItems.at(AItem), FFooterValues[size_t(AItem)]);
}

TAppGridRowKind TAppGridGroupModel::RowKind(int ARow) const
{
    // A row outside the list answers as a record. Callers rely on the reverse: any other kind
    // proves that the row is a valid position in FRows, which they then index without a check.
    if (!IsGrouped() || ARow < 0 || size_t(ARow) >= FRows.size())
        return grkRecord;
    return FRows[size_t(ARow)].Kind;
}

bool TAppGridGroupModel::IsExpanded(int ARow) const
{
    // The Source of a group row is a position in FGroups, while that of a record is a row of the
    // source model, so the kind is tested first. A group absent from FCollapsed is open, so groups
    // met for the first time start expanded.
    return RowKind(ARow) == grkGroup && !FCollapsed.contains(FGroups[size_t(FRows[size_t(ARow)].Source)].Key);
}

void TAppGridGroupModel::SetExpanded(int ARow, bool AExpanded)
{
    if (RowKind(ARow) != grkGroup || IsExpanded(ARow) == AExpanded)
        return;
    // The state is stored under the key, since EndLayoutChange rebuilds FRows and FGroups and
    // leaves their numbers meaningless. Rebuild then emits or leaves out the rows below the group.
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
    // Group rows and group footers have no source row and give an invalid index, so callers must
    // be ready for one from a visible row.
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
    // A record in a collapsed group holds -1 here and has no proxy index. The size check covers
    // the time when FSourceToRow is empty, as it is while the bottom model is no
    // TAppListModelBase.
    if (size_t(ASource.row()) >= FSourceToRow.size() || FSourceToRow[size_t(ASource.row())] < 0)
        return {};
    return index(FSourceToRow[size_t(ASource.row())], ASource.column());
}

QModelIndex TAppGridGroupModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
    // Groups are ordinary rows of a flat list, told apart by their kind and level; nothing has a
    // parent, so a valid AParent has no children.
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
        // Records lie one level below the innermost group: with two group columns the groups have
        // levels 0 and 1 and the records level 2.
        if (ARole == AppGridLevelRole)
            return int(FGroupColumns.size());
        return sourceModel()->data(mapToSource(AIndex), ARole);
    }
    // Group and group footer rows both hold a position in FGroups, so one lookup serves the two
    // kinds.
    const TGroup& group = FGroups[size_t(FRows[size_t(AIndex.row())].Source)];
    switch (ARole) {
    case AppGridLevelRole:
        return group.Level;
    case AppGridExpandedRole:
        return kind == grkGroup ? QVariant(IsExpanded(AIndex.row())) : QVariant();
    case Qt::DisplayRole:
        // A group row gives its text in whichever column is asked for, while a footer row gives
        // just the summaries that belong to that column.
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
    // Walks down through the proxies to the list at the bottom and uses AColumn there unchanged.
    // This holds as long as no proxy in between reorders or hides columns. Null when the bottom
    // model is no TAppListModelBase or the column does not exist.
    const QAbstractItemModel* model = sourceModel();
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    auto* list = qobject_cast<const TAppListModelBase*>(model);
    if (!list || AColumn < 0 || AColumn >= list->ColumnCount())
        return nullptr;
    return &list->Column(AColumn);
}

// Fills FListRow so that the pass can read cells straight from the bottom list, not through each
// proxy. The position is the source row and the value the list row: if a sort puts list row 7
// first, FListRow[0] is 7. FList stays null when the bottom model is of another type, and Rebuild
// then makes no groups or sums.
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
        // The proxies were collected from the top down, and each one can map only an index of its
        // own model, so they must be applied in this order.
        for (const QAbstractProxyModel* proxy : proxies)
            index = proxy->mapToSource(index);
        FListRow[size_t(row)] = index.row();
    }
}

// Node 0 is the root and stands for the whole list, so its sums become the footer's. SumTypes and
// LevelColumns must be filled before this call, because the buffers take their sizes from them.
void TAppGridGroupModel::TPass::Start(size_t ARowCount)
{
    Nodes.assign(1, TNode());
    FSums.assign(SumTypes.size(), TAccumulator());
    // One entry more than there are levels: entry 0 is the root, entry l + 1 the row's group at
    // level l. FDepth says how many levels are known for the current row; deeper entries are left
    // over from the row before.
    FPath.assign(LevelColumns.size() + 1, 0);
    FNumbers.assign(SumTypes.size(), TNumber());
    FDepth = 0;
    // The number of slots must stay a power of two, because Descend and Grow find positions with
    // size - 1 as a bit mask.
    FSlots.assign(64, TSlot());
    FRowGroup.clear();
    if (!LevelColumns.empty())
        FRowGroup.reserve(ARowCount);
}

// AIndex picks the entry of Uses, which ReadRows fills in step with Columns. One cell can serve
// twice, as the text of a group level and as a number to sum.
void TAppGridGroupModel::TPass::Cell(size_t AIndex, const TAppCell& AValue)
{
    // The types record models answer are read in place, anything else through the conversions of
    // QVariant.
    const TUse& use = Uses[AIndex];
    if (use.Level >= 0) {
        // Groups gather the rows that show the same text.
        if (FDepth < use.Level)
            CatchUp(use.Level);
        const TAppListColumn& column = *LevelColumns[size_t(use.Level)];
        const QString* text = AValue.If<QString>();
        if (column.ValueType == vtString && text)
            Descend(use.Level, *text, AValue);
        else if (column.ValueType == vtString)
            Descend(use.Level, AValue.ToVariant().toString(), AValue);
        else
            Descend(use.Level, ListValueText(column, AValue.ToVariant()), AValue);
    }
    // An empty cell leaves before it reaches the sums, so it counts for nothing in them, not even
    // in a count of the column.
    if (use.Sum < 0 || AValue.IsEmpty())
        return;
    TNumber number;
    // A column answers one type of value (an empty cell none), so the type is the column's.
    const TAppValueType type = SumTypes[size_t(use.Sum)];
    // Money is added as whole units of a ten-thousandth, so 1,50 adds 15000 and the sums stay
    // exact. Floats add up in Real, and whole numbers in Units as they are.
    switch (type) {
    case vtMoney:
        if (const Currency* money = AValue.If<Currency>())
            number.Units = money->Raw();
        else
            number.Units = AValue.ToVariant().value<Currency>().Raw();
        break;
    case vtFloat:
        if (const double* real = AValue.If<double>())
            number.Real = *real;
        else
            number.Real = AValue.ToVariant().toDouble();
        break;
    default:
        if (const qint64* whole = AValue.If<qint64>())
            number.Units = *whole;
        else
            number.Units = AValue.ToVariant().toLongLong();
        break;
    }
    // A text in a number column stands for a value out of range, and so do the sums it is in.
    if (AValue.If<QString>() && TAppListModelBase::IsNumeric(type))
        number.OutOfRange = true;
    // The group columns come first, so the row's innermost group is known unless this column is
    // one of them.
    if (FDepth == int(LevelColumns.size())) {
        // Without grouping there are no levels, FPath holds just the root and each number lands
        // here directly.
        Add(SumsOf(FPath.back())[use.Sum], number);
    } else {
        // The number waits for EndRow. With two group columns of which the first is also summed,
        // its cell arrives when only level 0 is known, and the innermost group depends on the next
        // cell.
        number.Valid = true;
        FNumbers[size_t(use.Sum)] = number;
    }
}

// Finds the child of the current group that has this text, or makes it, and steps into it. The
// levels must come in order, since the parent is read from FPath.
void TAppGridGroupModel::TPass::Descend(int ALevel, const QString& AText, const TAppCell& AValue)
{
    const int parent = FPath[size_t(ALevel)];
    const size_t hash = TextHash(AText, size_t(parent));
    const size_t mask = FSlots.size() - 1;
    size_t at = hash & mask;
    // Linear probing over an open table. It ends at the match or at the first free slot, and a
    // free slot is certain because the table is kept at most half full. Hash and parent are
    // compared first, so texts are compared only for likely matches.
    for (; FSlots[at].Node >= 0; at = (at + 1) & mask) {
        const TSlot& slot = FSlots[at];
        if (slot.Hash == hash && slot.Parent == parent && SameText(Nodes[size_t(slot.Node)].Text, AText))
            break;
    }
    int child = FSlots[at].Node;
    if (child < 0) {
        child = int(Nodes.size());
        FSlots[at] = {hash, child, parent};
        // Nodes refer to each other by number, because the push_back below may move the vector. A
        // new node gets a higher number than its parent, which Finish relies on.
        Nodes[size_t(parent)].Children.push_back(child);
        TNode added;
        added.Level = ALevel;
        added.Parent = parent;
        added.Text = AText;
        added.Value = AValue.ToVariant(); // the value of the group's first row, which orders the groups
        Nodes.push_back(std::move(added));
        // FSums is one flat block with SumTypes.size() entries per node, in node order, so it must
        // grow with each new node.
        FSums.resize(FSums.size() + SumTypes.size());
        // The root counts as well: the first table of 64 slots doubles when the 33rd node is
        // added, that is with the 32nd group.
        if (Nodes.size() * 2 > FSlots.size())
            Grow();
    }
    FPath[size_t(ALevel) + 1] = child;
    FDepth = ALevel + 1;
}

void TAppGridGroupModel::TPass::Grow()
{
    // The entries are all different, so they are placed by their stored hash without comparing
    // texts. Positions change with the mask, so a plain copy would lose entries.
    std::vector<TSlot> slots(FSlots.size() * 2);
    const size_t mask = slots.size() - 1;
    for (const TSlot& slot : FSlots) {
        if (slot.Node < 0)
            continue;
        size_t at = slot.Hash & mask;
        while (slots[at].Node >= 0)
            at = (at + 1) & mask;
        slots[at] = slot;
    }
    FSlots.swap(slots);
}

void TAppGridGroupModel::TPass::CatchUp(int ALevel)
{
    // Levels whose column is not in the list have no cell: all their rows share an empty value.
    while (FDepth < ALevel)
        Descend(FDepth, QString(), TAppCell());
}

void TAppGridGroupModel::TPass::EndRow()
{
    const int levels = int(LevelColumns.size());
    if (FDepth < levels)
        CatchUp(levels);
    // The row adds to its innermost group only; Finish carries the sums outwards.
    const int group = FPath.back();
    // Called once per row in row order, so the position in FRowGroup is the source row.
    if (levels > 0)
        FRowGroup.push_back(group);
    TAccumulator* sums = SumsOf(group);
    for (size_t sum = 0; sum < FNumbers.size(); ++sum) {
        if (FNumbers[sum].Valid) {
            Add(sums[sum], FNumbers[sum]);
            // Cleared for the next row: an empty cell there does not touch FNumbers, and this
            // row's number would be added a second time.
            FNumbers[sum].Valid = false;
        }
    }
    FDepth = 0;
}

void TAppGridGroupModel::TPass::Finish()
{
    // A group's parent was made before it, so walking backwards finishes every group before its
    // parent takes its sums.
    const size_t count = SumTypes.size();
    // Stops before the root, which has no parent. Start always makes the root, so size() - 1
    // cannot wrap around.
    for (size_t node = Nodes.size() - 1; node > 0; --node) {
        const TAccumulator* group = SumsOf(int(node));
        TAccumulator* parent = SumsOf(Nodes[node].Parent);
        for (size_t sum = 0; sum < count; ++sum) {
            parent[sum].Count += group[sum].Count;
            AddUnits(parent[sum], group[sum].Units);
            parent[sum].OutOfRange |= group[sum].OutOfRange;
            parent[sum].Real += group[sum].Real;
        }
    }
    // The rows of each innermost group, in their order: counted, then placed.
    FRowStart.assign(Nodes.size() + 1, 0);
    // A counting sort, shifted by one so the running totals become starts. Rows in groups 1, 2, 1
    // with three nodes count to 0, 0, 2, 1 and add up to 0, 0, 2, 3: group 1 owns places 0 and 1,
    // group 2 place 2, and FGroupRows becomes 0, 2, 1.
    for (const int group : FRowGroup)
        ++FRowStart[size_t(group) + 1];
    std::partial_sum(FRowStart.begin(), FRowStart.end(), FRowStart.begin());
    FGroupRows.resize(FRowGroup.size());
    // The placing below advances a copy, so FRowStart keeps the bounds of each group.
    std::vector<int> next(FRowStart.begin(), FRowStart.end() - 1);
    for (size_t row = 0; row < FRowGroup.size(); ++row)
        FGroupRows[size_t(next[size_t(FRowGroup[row])]++)] = int(row);
}

void TAppGridGroupModel::ReadRows(TPass& APass) const
{
    // The group columns are read in the order of their levels, each summed column once, from the
    // cell of a group column when it is one.
    const int levels = int(FGroupColumns.size());
    for (int level = 0; level < levels; ++level) {
        const int column = FGroupColumns.at(level);
        const TAppListColumn* listColumn = ListColumnAt(column);
        // A missing column is stored as null so that positions still match the levels. It gets no
        // entry in Columns, and CatchUp fills its level with an empty text.
        APass.LevelColumns.push_back(listColumn);
        if (listColumn) {
            APass.Columns.push_back(column);
            APass.Uses.push_back({level, -1});
        }
    }
    std::vector<int> sumColumns;
    // Answers the number of the sum for an item, or -1 when its column is not in the list. Items
    // on one column share a sum whatever their kind, so a count and a total in group and footer
    // cost one reading of the cell.
    auto sumOf = [&](const TAppGridSummaryItem& AItem) {
        const TAppListColumn* column = ListColumnAt(AItem.Column);
        if (!column)
            return -1;
        const auto known = std::find(sumColumns.begin(), sumColumns.end(), AItem.Column);
        if (known != sumColumns.end())
            return int(known - sumColumns.begin());
        const int sum = int(sumColumns.size());
        sumColumns.push_back(AItem.Column);
        APass.SumTypes.push_back(column->ValueType);
        const auto read = std::find(APass.Columns.begin(), APass.Columns.end(), AItem.Column);
        if (read != APass.Columns.end()) {
            APass.Uses[size_t(read - APass.Columns.begin())].Sum = sum;
        } else {
            APass.Columns.push_back(AItem.Column);
            APass.Uses.push_back({-1, sum});
        }
        return sum;
    };
    if (levels > 0)
        for (const TAppGridSummaryItem& item : FGroupItems)
            APass.GroupItemSum.push_back(sumOf(item));
    for (const TAppGridSummaryItem& item : FFooterItems)
        APass.FooterItemSum.push_back(sumOf(item));
    APass.Start(FListRow.size());
    // With neither groups nor sums the rows need not be read; the root made by Start is enough for
    // the callers.
    if (levels == 0 && sumColumns.empty())
        return;
    for (const int row : FListRow) {
        FList->ReadCells(row, APass.Columns, APass);
        APass.EndRow();
    }
    APass.Finish();
}

void TAppGridGroupModel::AddUnits(TAccumulator& ATotal, qint64 AUnits)
{
    // The flag is set and never taken back here, so a total that once left the range stays marked
    // even if later numbers bring it back.
    if (qAddOverflow(ATotal.Units, AUnits, &ATotal.Units))
        ATotal.OutOfRange = true;
}

QVariant TAppGridGroupModel::SumValue(const TAppGridSummaryItem& AItem, TAppValueType AType,
                                      const TAccumulator& ASum)
{
    // The count is answered before the range check because it stays right even when the sum has
    // overflowed.
    if (AItem.Kind == skCount)
        return qint64(ASum.Count);
    if (ASum.OutOfRange)
        return ValueOutOfRangeText;
    if (AType == vtMoney)
        return QVariant::fromValue(Currency::FromRaw(ASum.Units));
    if (AType == vtFloat)
        return ASum.Real;
    return ASum.Units;
}

QString TAppGridGroupModel::SummaryText(const TAppGridSummaryItem& AItem, const QVariant& AValue) const
{
    // An item whose column is not in the list has an invalid value and shows as nothing, not as
    // zero.
    if (!AValue.isValid())
        return {};
    // A count is a number of rows whatever the column holds: five rows of a money column are
    // "5", not "5,00".
    const TAppListColumn* column = AItem.Kind == skCount ? nullptr : ListColumnAt(AItem.Column);
    const QString pattern = !AItem.Format.isEmpty() ? AItem.Format
                            : column                ? AutoSummaryFormat(*column)
                                                    : QStringLiteral(",0");
    if (AValue.typeId() == QMetaType::QString) // a sum out of range says so
        return AValue.toString();
    // Raw money is already in the pattern's ten-thousandths and goes in unmultiplied; a whole
    // number such as 5 must first become 50000, as is done below.
    if (AValue.typeId() == qMetaTypeId<Currency>())
        return FormatDisplayNumber(pattern, AValue.value<Currency>().Raw());
    if (AValue.typeId() == QMetaType::Double)
        return FormatDisplayNumber(pattern, AValue.toDouble());
    // The pattern takes ten-thousandths; a whole number too large for them is shown in digits.
    qint64 units = 0;
    if (qMulOverflow(AValue.toLongLong(), MoneyUnitsPerOne, &units))
        return QString::number(AValue.toLongLong());
    return FormatDisplayNumber(pattern, units);
}

// Writes the groups below ANode into FRows depth first, calling itself for each level. FGroups,
// FRows and FSourceToRow must have been prepared by Rebuild.
void TAppGridGroupModel::EmitGroups(const TPass& APass, int ANode, const QString& AKeyPrefix)
{
    const TNode& parent = APass.Nodes[size_t(ANode)];
    std::vector<int> children = parent.Children;
    // In the list's order of values; groups of equal values keep the order they were met in.
    std::stable_sort(children.begin(), children.end(), [&APass](int A, int B) {
        return ListValueLess(APass.Nodes[size_t(A)].Value, APass.Nodes[size_t(B)].Value);
    });
    const int level = parent.Level + 1;
    const bool last = level + 1 >= FGroupColumns.size();
    const TAppListColumn* listColumn = APass.LevelColumns[size_t(level)];
    const QString caption = listColumn ? listColumn->Caption : QString();
    for (const int child : children) {
        const TNode& node = APass.Nodes[size_t(child)];
        TGroup group;
        group.Level = level;
        // The key holds the texts of the outer groups too, so "Open" under "A" and "Open" under
        // "B" collapse separately.
        group.Key = AKeyPrefix + KeySeparator + node.Text;
        group.Text = caption + QStringLiteral(": ") + node.Text;
        group.Value = node.Value;
        group.Sums.reserve(size_t(FGroupItems.size()));
        for (int item = 0; item < FGroupItems.size(); ++item) {
            const int sum = APass.GroupItemSum[size_t(item)];
            group.Sums.push_back(
                sum < 0 ? QVariant()
                        : SumValue(FGroupItems.at(item), APass.SumTypes[size_t(sum)], APass.Sum(child, sum)));
        }
        const int groupIndex = int(FGroups.size());
        const bool expanded = !FCollapsed.contains(group.Key);
        // Copied because the group is moved into FGroups on the next line, and the recursion may
        // move the elements of that vector.
        const QString key = group.Key;
        FGroups.push_back(std::move(group));
        FRows.push_back({grkGroup, groupIndex});
        // A collapsed group shows just its own row: inner groups, records and footer are left out,
        // and its records keep the -1 in FSourceToRow.
        if (!expanded)
            continue;
        if (!last) {
            EmitGroups(APass, child, key);
        } else {
            for (const int row : APass.Rows(child)) {
                // The two maps are written together and must stay inverse. With source rows 0 and
                // 2 in the first group and 1 in the second, and no footers, FRows is group, 0, 2,
                // group, 1 and FSourceToRow is 1, 4, 2.
                FSourceToRow[size_t(row)] = int(FRows.size());
                FRows.push_back({grkRecord, row});
            }
        }
        // Follows the group's contents and points to the same entry of FGroups as its heading row.
        if (FGroupFooters && !FGroupItems.isEmpty())
            FRows.push_back({grkGroupFooter, groupIndex});
    }
}

// Replaces the rows without telling the views. When rows can change, the caller must wrap it in a
// reset or a layout change.
void TAppGridGroupModel::Rebuild()
{
    FRows.clear();
    FGroups.clear();
    FSourceToRow.clear();
    FList = nullptr;
    FListRow.clear();
    // Invalid values show as empty texts, so the footer stays blank when the sums cannot be made.
    FFooterValues.assign(size_t(FFooterItems.size()), QVariant());
    if (sourceModel() && (IsGrouped() || !FFooterItems.isEmpty()))
        MapRows();
    if (FList) {
        // One pass over the rows builds the groups and every sum; the footer's are those of the
        // whole list.
        TPass pass;
        ReadRows(pass);
        if (IsGrouped()) {
            FSourceToRow.assign(FListRow.size(), -1);
            EmitGroups(pass, 0, QString());
        }
        for (int item = 0; item < FFooterItems.size(); ++item) {
            const int sum = pass.FooterItemSum[size_t(item)];
            if (sum >= 0)
                FFooterValues[size_t(item)] =
                    SumValue(FFooterItems.at(item), pass.SumTypes[size_t(sum)], pass.Sum(0, sum));
        }
    }
    // Within a layout change or a reset this goes out before the closing signal to the views, so
    // its handlers run while the change is still open.
    Q_EMIT SummariesChanged();
}

void TAppGridGroupModel::BeginLayoutChange()
{
    // Changes may nest; the outermost pair alone saves the indexes, rebuilds and signals.
    if (FLayoutDepth++ > 0)
        return;
    Q_EMIT layoutAboutToBeChanged();
    // Taken after the signal: the views make persistent indexes of their own while they handle it.
    FSavedProxy = persistentIndexList();
    FSaved.clear();
    FSaved.reserve(size_t(FSavedProxy.size()));
    for (const QModelIndex& index : std::as_const(FSavedProxy)) {
        // Records are remembered by a persistent source index, which the source keeps up to date
        // itself, and group rows by their key, which a rebuild forms again from the same texts.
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
    // An end without a beginning is ignored, and the depth cannot fall below zero.
    if (FLayoutDepth == 0 || --FLayoutDepth > 0)
        return;
    Rebuild();
    QModelIndexList moved;
    moved.reserve(FSavedProxy.size());
    for (const TSaved& saved : FSaved) {
        if (saved.Kind == grkRecord) {
            // A record now hidden in a collapsed group, or removed from the source, gives an
            // invalid index, and the views' persistent index becomes invalid with it.
            moved << mapFromSource(saved.Source);
            continue;
        }
        QModelIndex found;
        // The kind is compared as well as the key, because a group row and its footer share one
        // key. A group that no longer exists leaves an invalid index.
        for (size_t row = 0; row < FRows.size() && !found.isValid(); ++row)
            if (FRows[row].Kind == saved.Kind && FGroups[size_t(FRows[row].Source)].Key == saved.GroupKey)
                found = index(int(row), saved.Column);
        moved << found;
    }
    // The two lists must match position by position, which is why the loop above adds an entry for
    // lost rows too.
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
    // Group items count only while grouped, since without groups their values are not calculated.
    return touches(FFooterItems) || (IsGrouped() && touches(FGroupItems));
}

void TAppGridGroupModel::SourceDataChanged(const QModelIndex& ATopLeft, const QModelIndex& ABottomRight)
{
    const int first = ATopLeft.column();
    const int last = ABottomRight.column();
    // A new value in a group column can move its row to another group. With grouping on column 3,
    // a change of columns 2 to 4 regroups, while one of column 1 alone goes on to the checks of
    // the sums.
    const bool regroup = std::any_of(FGroupColumns.begin(), FGroupColumns.end(),
                                     [&](int AColumn) { return AColumn >= first && AColumn <= last; });
    if (IsGrouped() && (regroup || TouchesSummaries(first, last))) {
        BeginLayoutChange();
        EndLayoutChange();
        return;
    }
    // Rows stay where they are, but a changed value changes the sums over it.
    if (!IsGrouped() && TouchesSummaries(first, last))
        Rebuild();
    if (rowCount() > 0) {
        // Neighbouring source rows may lie far apart in the groups, so the changed columns are
        // reported for all rows; ungrouped, the exact range is passed on.
        if (IsGrouped())
            Q_EMIT dataChanged(index(0, first), index(rowCount() - 1, last));
        else
            Q_EMIT dataChanged(index(ATopLeft.row(), first), index(ABottomRight.row(), last));
    }
    if (TouchesSummaries(first, last))
        Rebuild();
}
