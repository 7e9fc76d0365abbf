#pragma once
// Grouping and summaries of a list grid, as a proxy between the grid's sort model and the grid.
//
// Without group columns the proxy passes the rows through one to one. With group columns it shows
// the records as a tree laid flat: a group row for each distinct value of the first group column
// (in the list's order of values, empty values first), within it the groups of the next group
// column or, at the last level, the group's records in the order of the sort model, and after them
// a group-footer row with the group's summaries when group footers are on. A collapsed group shows
// its group row only; groups are expanded until the user collapses them, and stay so while their
// value is there.
//
// Summaries are computed from the raw values of the list (AppListRawRole): money adds exact
// Currency values, integers add as integers, floats as doubles. Two lists of summary items: the
// footer's (the whole list) and the groups' (each group, shown in its footer row). An item carries
// a tag: the automatic sums of the grid carry AutoSummaryTag, a window's own items any other.

#include "uAppListModel.h"

#include <QAbstractProxyModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <span>
#include <vector>

enum TAppGridRowKind
{
    grkRecord,
    grkGroup,
    grkGroupFooter
};

// Roles the proxy answers for every row besides those of the list models.
enum TAppGridRole
{
    AppGridRowKindRole = Qt::UserRole + 32, // TAppGridRowKind
    AppGridLevelRole,                       // the group level of a group or group-footer row (0 = outermost)
    AppGridExpandedRole                     // a group row: whether its group is expanded
};

enum TAppSummaryKind
{
    skSum,
    skCount
};

enum TAppSummaryList
{
    slFooter,
    slGroup
};

// The tag of the summary items the grid adds by itself.
constexpr int AutoSummaryTag = 0x53554D;

struct TAppGridSummaryItem
{
    int Column = -1; // position of the column in the list model
    TAppSummaryKind Kind = skSum;
    QString Format; // number pattern (",0.00"); empty: ",0"
    int Tag = 0;

    bool IsAutomatic() const { return Tag == AutoSummaryTag; }
};

// The number pattern of a column's sums when none is given: the column's own display pattern,
// else two decimals for money, up to four for floats, none for the rest.
QString AutoSummaryFormat(const TAppListColumn& AColumn);

class TAppGridGroupModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit TAppGridGroupModel(QObject* AParent = nullptr);

    // The source must be a list model or a proxy over one (it answers AppListRawRole).
    void setSourceModel(QAbstractItemModel* ASource) override;

    bool IsGrouped() const { return !FGroupColumns.isEmpty(); }
    const QList<int>& GroupColumns() const { return FGroupColumns; }
    void SetGroupColumns(const QList<int>& AColumns);

    const QList<TAppGridSummaryItem>& SummaryItems(TAppSummaryList AList) const;
    // Replaces the items of both lists at once (the summaries are computed once).
    void SetSummaryItems(const QList<TAppGridSummaryItem>& AFooter, const QList<TAppGridSummaryItem>& AGroup);
    void SetGroupFooters(bool AVisible);

    // The footer's text under a column: its footer items' values joined; empty without one.
    QString FooterText(int AColumn) const;
    // The text of a summary item's value over the whole list.
    QString FooterValueText(int AItem) const;

    TAppGridRowKind RowKind(int ARow) const;
    bool IsExpanded(int ARow) const;
    // Expands or collapses the group of a group row; nothing for other rows.
    void SetExpanded(int ARow, bool AExpanded);

    QModelIndex mapToSource(const QModelIndex& AProxy) const override;
    QModelIndex mapFromSource(const QModelIndex& ASource) const override;
    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& AChild) const override;
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    // A flat list: only the root has rows (the tree of groups is laid out in them).
    bool hasChildren(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

Q_SIGNALS:
    // The footer's values or items changed.
    void SummariesChanged();

private:
    struct TRow
    {
        TAppGridRowKind Kind;
        int Source; // grkRecord: the source row; otherwise the group
    };
    struct TGroup
    {
        int Level = 0;
        QString Key; // the texts of the group's values from the outermost level, for its state
        QString Text;
        QVariant Value;
        std::vector<QVariant> Sums; // per group summary item
    };
    struct TAccumulator;
    // Adds to a sum of whole units; a sum that no longer fits stays marked, never wrapped.
    static void AddUnits(TAccumulator& ATotal, qint64 AUnits);
    struct TAccumulator
    {
        qint64 Units = 0; // money in 1/10000, integers as they are
        double Real = 0;
        int Count = 0;
        bool OutOfRange = false; // Units left the 64-bit range: the sum is not shown as a number
    };
    // A group while the groups are built: every group of the list, shown or inside a collapsed one.
    struct TNode
    {
        int Level = -1; // -1: the whole list, whose sums are the footer's
        int Parent = -1;
        QString Text;
        QVariant Value;
        std::vector<int> Children; // in the order their values were first met
    };
    // One pass over the rows: the cells of the group columns and the summed columns are read once
    // from each row, the row is put in its groups and its values added to their sums and the
    // footer's.
    class TPass : public TAppCellReader
    {
    public:
        struct TUse
        {
            int Level = -1; // the group level the column's cell sorts the row into
            int Sum = -1;   // the summed column it adds to
        };
        std::vector<int> Columns; // the list columns read from every row: the group columns first
        std::vector<TUse> Uses;   // per column read
        std::vector<const TAppListColumn*> LevelColumns; // per group level; none outside the list
        std::vector<TAppValueType> SumTypes;             // per summed column
        std::vector<int> GroupItemSum;                   // per group item: its summed column, -1 for none
        std::vector<int> FooterItemSum;                  // per footer item: its summed column, -1 for none
        std::vector<TNode> Nodes;                        // [0] is the whole list

        // Sizes what the pass keeps per row.
        void Start(size_t ARowCount);
        void Cell(size_t AIndex, const TAppCell& AValue) override;
        void EndRow();
        // Adds the sums of every group to those of the group (or list) it lies in, and gathers the
        // rows of each group of the last level.
        void Finish();
        const TAccumulator& Sum(int ANode, int ASum) const
        {
            return FSums[size_t(ANode) * SumTypes.size() + size_t(ASum)];
        }
        // The source rows of a group of the last level, in their order.
        std::span<const int> Rows(int ANode) const
        {
            return {FGroupRows.data() + FRowStart[size_t(ANode)],
                    FGroupRows.data() + FRowStart[size_t(ANode) + 1]};
        }

    private:
        struct TNumber
        {
            bool Valid = false; // kept until the row's innermost group is known
            qint64 Units = 0;
            double Real = 0;
            bool OutOfRange = false;
        };
        struct TSlot
        {
            size_t Hash = 0;
            int Node = -1;
            int Parent = -1;
        };
        static void Add(TAccumulator& ATotal, const TNumber& ANumber)
        {
            ++ATotal.Count;
            AddUnits(ATotal, ANumber.Units);
            ATotal.OutOfRange |= ANumber.OutOfRange;
            ATotal.Real += ANumber.Real;
        }
        void Descend(int ALevel, const QString& AText, const TAppCell& AValue);
        void CatchUp(int ALevel);
        void Grow();
        TAccumulator* SumsOf(int ANode) { return FSums.data() + size_t(ANode) * SumTypes.size(); }

        std::vector<int> FPath;        // the row's groups, the whole list first
        int FDepth = 0;                // the levels of the row done
        std::vector<TNumber> FNumbers; // values of the row waiting for its innermost group
        // The groups by their parent and text: open addressing, at most half full.
        std::vector<TSlot> FSlots;
        std::vector<TAccumulator> FSums; // per group, per summed column
        std::vector<int> FRowGroup;      // per row read: its innermost group
        std::vector<int> FRowStart;  // per group: where its rows start in FGroupRows (one more at the end)
        std::vector<int> FGroupRows; // the rows read, by their innermost group
    };
    struct TSaved
    {
        QPersistentModelIndex Source;
        QString GroupKey;
        TAppGridRowKind Kind;
        int Column;
    };

    const TAppListColumn* ListColumnAt(int AColumn) const;
    // Finds the list model under the source and the list row of every source row.
    void MapRows();
    // Reads every row once: the groups it falls into and the sums of all groups and the footer.
    void ReadRows(TPass& APass) const;
    void EmitGroups(const TPass& APass, int ANode, const QString& AKeyPrefix);
    static QVariant SumValue(const TAppGridSummaryItem& AItem, TAppValueType AType, const TAccumulator& ASum);
    QString SummaryText(const TAppGridSummaryItem& AItem, const QVariant& AValue) const;
    void Rebuild();
    void BeginLayoutChange();
    void EndLayoutChange();
    void SourceDataChanged(const QModelIndex& ATopLeft, const QModelIndex& ABottomRight);
    bool TouchesSummaries(int AFirstColumn, int ALastColumn) const;

    QList<int> FGroupColumns;
    QList<TAppGridSummaryItem> FFooterItems;
    QList<TAppGridSummaryItem> FGroupItems;
    bool FGroupFooters = false;
    std::vector<TRow> FRows;
    std::vector<TGroup> FGroups;
    std::vector<int> FSourceToRow;
    const TAppListModelBase* FList = nullptr;
    std::vector<int> FListRow;
    std::vector<QVariant> FFooterValues;
    QSet<QString> FCollapsed;
    QModelIndexList FSavedProxy;
    std::vector<TSaved> FSaved;
    int FLayoutDepth = 0;
    QList<QMetaObject::Connection> FConnections;
};
