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

// The number pattern of a column's sums when none is given: its own money pattern, two decimals
// for money, up to four for floats, none for the rest.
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
    bool GroupFooters() const { return FGroupFooters; }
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
    struct TAccumulator
    {
        qint64 Units = 0; // money in 1/10000, integers as they are
        double Real = 0;
        int Count = 0;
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
    QVariant Raw(int ASourceRow, int AColumn) const;
    void BuildLevel(const std::vector<int>& ARows, int ALevel, const QString& AKeyPrefix);
    std::vector<QVariant> Summaries(const QList<TAppGridSummaryItem>& AItems,
                                    const std::vector<int>& ARows) const;
    QString SummaryText(const TAppGridSummaryItem& AItem, const QVariant& AValue) const;
    static QVariant AddValues(const QVariant& ALeft, const QVariant& ARight);
    void Rebuild();
    void ComputeFooter();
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
