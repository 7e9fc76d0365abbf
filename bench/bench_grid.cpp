// grid.group_sum.10000: 10 000 records given to a list grid grouped by one column (40 clients),
// with the automatic sums of its money and count columns in its footer and in every group footer:
// the grouping proxy builds the groups, the group and footer sums and the rows the grid shows.
//
// Baseline: the same records given to the same kind of grid, neither grouped nor summed (the rows
// pass the sort and grouping proxies one to one), which is what filling any list costs.

#include "uBenchSupport.h"

#include "ui/uAppGridGrouping.h"
#include "ui/uAppUi.h"

#include <QApplication>

namespace {

constexpr int RecordCount = 10000;
constexpr int ClientCount = 40;

struct TOrderRow
{
    qint64 Id = 0;
    QString Client;
    QString Name;
    Currency Net;
    qint64 Tasks = 0;
    Currency Rate;
    qint64 Year = 0;
};

class TOrderListModel : public TAppRecordListModel<TOrderRow>
{
public:
    enum TColumn
    {
        ocId,
        ocClient,
        ocName,
        ocNet,
        ocTasks,
        ocRate,
        ocYear
    };
    explicit TOrderListModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                    ListColumn(QStringLiteral("Klient"), vtString, 160),
                    ListColumn(QStringLiteral("Nazwa"), vtString, 200),
                    ListColumn(QStringLiteral("Kwota netto"), vtMoney, 100),
                    ListColumn(QStringLiteral("Liczba zadań"), vtInteger, 80),
                    ListColumn(QStringLiteral("Stawka"), vtMoney, 80),
                    ListColumn(QStringLiteral("Rok"), vtInteger, 60)});
    }

protected:
    TAppCell Value(const TOrderRow& ARow, int AColumn) const override
    {
        switch (AColumn) {
        case ocId:
            return ARow.Id;
        case ocClient:
            return ARow.Client;
        case ocName:
            return ARow.Name;
        case ocNet:
            return ARow.Net;
        case ocTasks:
            return ARow.Tasks;
        case ocRate:
            return ARow.Rate;
        case ocYear:
            return ARow.Year;
        }
        return {};
    }
};

QList<TOrderRow> Orders()
{
    QList<TOrderRow> orders;
    orders.reserve(RecordCount);
    for (int i = 0; i < RecordCount; ++i) {
        TOrderRow row;
        row.Id = i + 1;
        // Clients spread over the list, so that every group gathers rows from all of it.
        row.Client = QStringLiteral("Klient %1").arg((i * 7) % ClientCount + 1);
        row.Name = QStringLiteral("Zlecenie %1").arg(i + 1);
        row.Net = Currency::FromRaw(qint64(1234567) * (1 + i % 97));
        row.Tasks = 1 + i % 13;
        row.Rate = Currency::FromInt(150);
        row.Year = 2020 + i % 7;
        orders << row;
    }
    return orders;
}

struct TGrid
{
    TAppListView View;
    TOrderListModel* Model;

    explicit TGrid(bool AGroupedAndSummed)
    {
        ConfigureListView(&View);
        Model = new TOrderListModel(&View);
        View.SetSourceModel(Model);
        View.resize(900, 600);
        if (AGroupedAndSummed) {
            // What the show pipeline and the user's drag of the header do.
            EnableGrouping(&View);
            RefreshAutoSummaries(&View);
            SetGridGrouping(&View, {TOrderListModel::ocClient});
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitializeAppUi();
    const QList<TOrderRow> orders = Orders();
    TGrid plain(false);
    TGrid grouped(true);
    // One run each first, and a check that the grouped grid shows what it should: every record,
    // a group row and a group footer for each client, and the sums.
    plain.Model->SetRecords(orders);
    grouped.Model->SetRecords(orders);
    const TAppGridGroupModel* groups = grouped.View.GroupModel();
    if (plain.View.model()->rowCount() != RecordCount ||
        groups->rowCount() != RecordCount + 2 * ClientCount ||
        groups->FooterText(TOrderListModel::ocNet).isEmpty() ||
        groups->FooterText(TOrderListModel::ocTasks).isEmpty() ||
        !groups->FooterText(TOrderListModel::ocRate).isEmpty())
        return 1;
    const double baseline = bench::MedianMs(
        9, [&] { plain.Model->SetRecords(orders); }, [&] { plain.Model->SetRecords({}); });
    const double value = bench::MedianMs(
        9, [&] { grouped.Model->SetRecords(orders); }, [&] { grouped.Model->SetRecords({}); });
    bench::Report("grid.group_sum.10000", value, "ms", baseline);
    return 0;
}
