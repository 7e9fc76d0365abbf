#include "uTestSupport.h"

#include "uTestControls.h"

#include "foundation/uAppRegistry.h"

#include "ui/uAppControls.h"
#include "ui/uAppGridGrouping.h"
#include "ui/uAppUi.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <limits>

namespace {

struct TOrderRow
{
    qint64 Id = 0;
    QString Client;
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
        ocNet,
        ocTasks,
        ocRate,
        ocYear
    };
    explicit TOrderListModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                    ListColumn(QStringLiteral("Klient"), vtString, 160),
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

// Shows each order's net doubled: a figure a list computes, which overflows for the largest nets.
class TDoubledNetModel : public TOrderListModel
{
public:
    using TOrderListModel::TOrderListModel;

protected:
    TAppCell Value(const TOrderRow& ARow, int AColumn) const override
    {
        if (AColumn == ocNet)
            return ARow.Net + ARow.Net;
        return TOrderListModel::Value(ARow, AColumn);
    }
};

TOrderRow Order(qint64 AId, const QString& AClient, qint64 ANetRaw, qint64 ATasks)
{
    return {AId, AClient, Currency::FromRaw(ANetRaw), ATasks, Currency::FromInt(150), 2026};
}

// A window with one grid of orders: Wanda 1 000,25 + 234,50 (3 + 4 tasks), Adam 0,01 (10 tasks).
struct TOrderWindow
{
    QWidget Window;
    TAppListView* View;
    TOrderListModel* Model;

    explicit TOrderWindow(bool ADoubledNet = false)
    {
        auto* layout = new QVBoxLayout(&Window);
        View = new TAppListView(&Window);
        ConfigureListView(View);
        Model = ADoubledNet ? new TDoubledNetModel(View) : new TOrderListModel(View);
        View->SetSourceModel(Model);
        layout->addWidget(View);
        Model->SetRecords({Order(1, QStringLiteral("Wanda"), 10002500, 3),
                           Order(2, QStringLiteral("Adam"), 100, 10),
                           Order(3, QStringLiteral("Wanda"), 2345000, 4)});
        Window.resize(700, 400);
    }

    void Show()
    {
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
    }

    TAppGridGroupModel* Groups() const { return View->GroupModel(); }
    TAppGridGroupBox* Box() const { return View->findChild<TAppGridGroupBox*>(); }
    TAppGridFooterBar* Footer() const { return View->findChild<TAppGridFooterBar*>(); }

    // Each shown row as "kind|text of the client column|net|tasks".
    QStringList Rows() const
    {
        QStringList rows;
        for (int row = 0; row < Groups()->rowCount(); ++row) {
            const QModelIndex client = Groups()->index(row, TOrderListModel::ocClient);
            const QString kind =
                QStringList{QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("F")}.at(
                    client.data(AppGridRowKindRole).toInt());
            rows << kind + QLatin1Char('|') + client.data().toString() + QLatin1Char('|') +
                        Groups()->index(row, TOrderListModel::ocNet).data().toString() + QLatin1Char('|') +
                        Groups()->index(row, TOrderListModel::ocTasks).data().toString();
        }
        return rows;
    }

    // Drags a column's header into the group box, as the user does.
    void DragHeaderToBox(int AColumn)
    {
        QHeaderView* header = View->horizontalHeader();
        QWidget* area = header->viewport();
        const QPoint from(header->sectionViewportPosition(AColumn) + header->sectionSize(AColumn) / 2,
                          area->height() / 2);
        const QPoint to = area->mapFromGlobal(Box()->mapToGlobal(Box()->rect().center()));
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        QTest::mouseMove(area, QPoint(from.x(), from.y() - 4));
        QTest::mouseMove(area, to);
        QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    }
};

struct THoursRow
{
    double Hours = 0;
    Currency Net;
};

// The same hours under a column with a display format and under one without, and money under a
// format of its own.
class THoursListModel : public TAppRecordListModel<THoursRow>
{
public:
    enum TColumn
    {
        hcHours,
        hcPlain,
        hcNet
    };

    explicit THoursListModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Godz. rzecz."), vtFloat, 75),
                    ListColumn(QStringLiteral("Godziny"), vtFloat, 75),
                    ListColumn(QStringLiteral("Netto"), vtMoney, 90)});
        Column(hcHours).DisplayFormat = QStringLiteral(",0.00");
        Column(hcNet).DisplayFormat = QStringLiteral(",0.0000");
    }

protected:
    TAppCell Value(const THoursRow& ARow, int AColumn) const override
    {
        switch (TColumn(AColumn)) {
        case hcHours:
        case hcPlain:
            return ARow.Hours;
        case hcNet:
            return ARow.Net;
        }
        return {};
    }
};

} // namespace

class TTestAppGridGrouping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }
    // Each case starts from the built layout and placement, not from what the case before left.
    void init()
    {
        const auto registry = OpenUserRegistry();
        registry->remove(QStringLiteral("Okna"));
        registry->remove(QStringLiteral("Listy"));
        registry->sync();
    }

    void summableColumns_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("summed");
        QTest::newRow("money") << "Kwota netto" << int(vtMoney) << true;
        QTest::newRow("price") << "Cena netto" << int(vtMoney) << false;
        QTest::newRow("rate") << "Stawka" << int(vtMoney) << false;
        QTest::newRow("count") << "Liczba zadań" << int(vtInteger) << true;
        QTest::newRow("year") << "Rok" << int(vtInteger) << false;
        QTest::newRow("days") << "Dni" << int(vtInteger) << true;
        QTest::newRow("days in a phrase") << "Dni robocze" << int(vtInteger) << false;
        QTest::newRow("count word in capitals") << "ILOŚĆ" << int(vtInteger) << true;
        QTest::newRow("per cent after a letter") << "Rabat%" << int(vtFloat) << false;
        QTest::newRow("per cent after a blank") << "Rabat %" << int(vtFloat) << false;
        QTest::newRow("per cent after a digit") << "Podatek 23%" << int(vtFloat) << true;
        QTest::newRow("float") << "Godziny" << int(vtFloat) << true;
        QTest::newRow("share") << "Udział w zysku" << int(vtFloat) << false;
        QTest::newRow("running total") << "Wartość narastająco" << int(vtMoney) << false;
        QTest::newRow("text") << "Liczba zadań" << int(vtString) << false;
        QTest::newRow("date") << "Data" << int(vtDate) << false;
    }

    void summableColumns()
    {
        QFETCH(QString, caption);
        QFETCH(int, type);
        QFETCH(bool, summed);
        TAppListColumn column = ListColumn(caption, TAppValueType(type));
        QCOMPARE(IsSummable(column), summed);
        column.Hidden = true;
        QVERIFY(!IsSummable(column));
        column.Hidden = false;
        column.SummaryExcluded = true;
        QVERIFY(!IsSummable(column));
    }

    void shownGridSumsMoneyAndCounts()
    {
        TOrderWindow window;
        QVERIFY(!window.Box());
        window.Show();
        // The show pipeline prepared the grid: group box, footer, column moving.
        QVERIFY(window.Box() && window.Box()->isVisible());
        QCOMPARE(FindControl<QLabel>(window.Box(), "lblEmpty")->text(),
                 QStringLiteral("Przeciągnij tutaj nagłówek kolumny, aby pogrupować według niej"));
        QVERIFY(FindControl<QLabel>(window.Box(), "lblEmpty")->isVisible());
        QVERIFY(window.View->horizontalHeader()->sectionsMovable());
        QVERIFY(window.Footer() && window.Footer()->isVisible());
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("1 234,76"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QStringLiteral("17"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocRate), QString());
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocYear), QString());
        QCOMPARE(window.Groups()->SummaryItems(slFooter).size(), 2);
        QCOMPARE(window.Groups()->SummaryItems(slGroup).size(), 2);
        // The footer sits under the rows and the box above the header.
        QVERIFY(window.Footer()->geometry().top() > window.View->viewport()->geometry().bottom());
        QVERIFY(window.Box()->geometry().bottom() < window.View->horizontalHeader()->geometry().top());

        // Preparing again changes nothing; new records are summed.
        QCOMPARE(PrepareGrids(&window.Window), 1);
        QCOMPARE(window.Groups()->SummaryItems(slFooter).size(), 2);
        window.Model->SetRecords({Order(4, QStringLiteral("Ewa"), 15000000, 1)});
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("1 500,00"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QStringLiteral("1"));
    }

    // On a list narrower than the hint, the hint ends in "…" inside the box.
    void hintEndsInAnEllipsisOnANarrowList()
    {
        TOrderWindow window;
        window.Show();
        window.Window.resize(240, 300);
        QVERIFY(EventLoopSettles({&window.Window}));
        auto* hint = FindControl<TAppElidedLabel>(window.Box(), "lblEmpty");
        QVERIFY(hint->isVisible());
        QVERIFY2(hint->ShownText().endsWith(QChar(0x2026)), qPrintable(hint->ShownText()));
        QVERIFY(hint->geometry().right() < window.Box()->width());
    }

    void headerDraggedIntoTheBoxGroupsTheGrid()
    {
        TOrderWindow window;
        window.Show();
        window.DragHeaderToBox(TOrderListModel::ocClient);
        QCOMPARE(window.Groups()->GroupColumns(), QList<int>{TOrderListModel::ocClient});
        QVERIFY(window.View->isColumnHidden(TOrderListModel::ocClient));
        QCOMPARE(window.Box()->Buttons().size(), 1);
        QCOMPARE(window.Box()->Buttons().at(0)->text(), QStringLiteral("Klient"));
        QVERIFY(FindControl<QLabel>(window.Box(), "lblEmpty")->isHidden());
        // The drag neither moved nor sorted the column.
        QCOMPARE(window.View->horizontalHeader()->visualIndex(TOrderListModel::ocClient),
                 int(TOrderListModel::ocClient));
        QCOMPARE(window.View->horizontalHeader()->sortIndicatorSection(), -1);
        // Groups in the order of their values, each with its footer of sums.
        const QStringList grouped = {
            QStringLiteral("G|Klient: Adam||"),   QStringLiteral("R|Adam|0,01|10"),
            QStringLiteral("F||0,01|10"),         QStringLiteral("G|Klient: Wanda||"),
            QStringLiteral("R|Wanda|1 000,25|3"), QStringLiteral("R|Wanda|234,50|4"),
            QStringLiteral("F||1 234,75|7")};
        // A group row carries its text in every column; only the client column is compared.
        QStringList rows = window.Rows();
        for (QString& row : rows)
            if (row.startsWith(QLatin1Char('G')))
                row = row.section(QLatin1Char('|'), 0, 1) + QStringLiteral("||");
        QCOMPARE(rows, grouped);
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("1 234,76"));

        // Records are still found and focused through the groups; a group row is no record.
        QVERIFY(LocateListId(window.View, 3));
        QCOMPARE(GridFocusedRecordIndex(window.View), 2);
        QCOMPARE(ListFocusedId(window.View), qint64(3));
        window.View->setCurrentIndex(window.Groups()->index(0, TOrderListModel::ocNet));
        QCOMPARE(GridFocusedRecordIndex(window.View), -1);
        QCOMPARE(ListFocusedId(window.View), qint64(0));

        // Collapsing a group leaves its group row only; a new list keeps it collapsed.
        window.View->setCurrentIndex(window.Groups()->index(3, TOrderListModel::ocNet));
        QTest::keyClick(window.View, Qt::Key_Left);
        QCOMPARE(window.Groups()->rowCount(), 4);
        QVERIFY(!window.Groups()->IsExpanded(3));
        window.Model->SetRecords(
            {Order(5, QStringLiteral("Wanda"), 10000, 1), Order(6, QStringLiteral("Bogdan"), 20000, 2)});
        QCOMPARE(window.Rows().size(), 4); // Bogdan: group, record, footer; Wanda: group
        QVERIFY(window.Rows().at(3).startsWith(QStringLiteral("G|Klient: Wanda")));
        window.View->setCurrentIndex(window.Groups()->index(3, TOrderListModel::ocNet));
        QTest::keyClick(window.View, Qt::Key_Right);
        QCOMPARE(window.Rows().size(), 6);

        // A group button dragged out of the box ungroups the grid.
        QPushButton* button = window.Box()->Buttons().at(0);
        const QPoint outside = button->mapFromGlobal(window.View->viewport()->mapToGlobal(QPoint(20, 20)));
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        QTest::mouseMove(button, outside);
        QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
        QVERIFY(!window.Groups()->IsGrouped());
        QVERIFY(!window.View->isColumnHidden(TOrderListModel::ocClient));
        QCOMPARE(window.Groups()->rowCount(), 2);
        QTRY_VERIFY(FindControl<QLabel>(window.Box(), "lblEmpty")->isVisible());
    }

    // Grouped by a summed column and then by another: every level sums the records inside it,
    // also those of a collapsed group, and the footer sums the whole list.
    void nestedGroupsSumEveryLevel()
    {
        TOrderWindow window;
        window.Model->SetRecords(
            {Order(1, QStringLiteral("Wanda"), 10002500, 3), Order(2, QStringLiteral("Adam"), 100, 10),
             Order(3, QStringLiteral("Wanda"), 2345000, 4), Order(4, QStringLiteral("Wanda"), 50000, 3),
             Order(5, QStringLiteral("Adam"), 500000, 3)});
        window.Show();
        SetGridGrouping(window.View, {TOrderListModel::ocTasks, TOrderListModel::ocClient});
        auto rows = [&window] {
            QStringList rows = window.Rows();
            for (QString& row : rows)
                if (row.startsWith(QLatin1Char('G')))
                    row = row.section(QLatin1Char('|'), 0, 1);
            return rows;
        };
        const QStringList grouped = {
            QStringLiteral("G|Liczba zadań: 3"),  QStringLiteral("G|Klient: Adam"),
            QStringLiteral("R|Adam|50,00|3"),     QStringLiteral("F||50,00|3"),
            QStringLiteral("G|Klient: Wanda"),    QStringLiteral("R|Wanda|1 000,25|3"),
            QStringLiteral("R|Wanda|5,00|3"),     QStringLiteral("F||1 005,25|6"),
            QStringLiteral("F||1 055,25|9"),      QStringLiteral("G|Liczba zadań: 4"),
            QStringLiteral("G|Klient: Wanda"),    QStringLiteral("R|Wanda|234,50|4"),
            QStringLiteral("F||234,50|4"),        QStringLiteral("F||234,50|4"),
            QStringLiteral("G|Liczba zadań: 10"), QStringLiteral("G|Klient: Adam"),
            QStringLiteral("R|Adam|0,01|10"),     QStringLiteral("F||0,01|10"),
            QStringLiteral("F||0,01|10")};
        QCOMPARE(rows(), grouped);
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("1 289,76"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QStringLiteral("23"));

        // A collapsed group hides its records and inner groups, not their part of the footer.
        window.Groups()->SetExpanded(0, false);
        QCOMPARE(rows().size(), grouped.size() - 8);
        QCOMPARE(rows().at(1), QStringLiteral("G|Liczba zadań: 4"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("1 289,76"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QStringLiteral("23"));
    }

    // A sum too large for its numbers says so in the footer and in the footer of the group it
    // belongs to, instead of a wrapped-around value; the other group keeps its sums.
    void sumsOutOfRangeAreMarked()
    {
        constexpr qint64 Max = std::numeric_limits<qint64>::max();
        TOrderWindow window;
        window.Model->SetRecords({Order(1, QStringLiteral("Wanda"), Max, 3),
                                  Order(2, QStringLiteral("Adam"), 100, Max),
                                  Order(3, QStringLiteral("Wanda"), 10000, 4)});
        window.Show();
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("poza zakresem"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QStringLiteral("poza zakresem"));

        SetGridGrouping(window.View, {TOrderListModel::ocClient});
        QStringList footers;
        for (const QString& row : window.Rows())
            if (row.startsWith(QLatin1Char('F')))
                footers << row;
        // A count too large for the display pattern is shown in plain digits.
        QCOMPARE(footers, (QStringList{QStringLiteral("F||0,01|9223372036854775807"),
                                       QStringLiteral("F||poza zakresem|7")}));
    }

    // A figure the list computes that overflows shows as out of range, sorts after the numbers
    // and puts the sums it is in out of range, instead of throwing while the grid paints.
    void computedFiguresOutOfRangeAreMarked()
    {
        TOrderWindow window(true);
        window.Model->SetRecords({Order(1, QStringLiteral("Wanda"), std::numeric_limits<qint64>::max(), 3),
                                  Order(2, QStringLiteral("Adam"), 100, 10),
                                  Order(3, QStringLiteral("Wanda"), 10000, 4)});
        window.Show();
        window.View->sortByColumn(TOrderListModel::ocNet, Qt::AscendingOrder);
        QCOMPARE(window.Rows(),
                 (QStringList{QStringLiteral("R|Adam|0,02|10"), QStringLiteral("R|Wanda|2,00|4"),
                              QStringLiteral("R|Wanda|poza zakresem|3")}));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("poza zakresem"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QStringLiteral("17"));

        SetGridGrouping(window.View, {TOrderListModel::ocClient});
        QStringList footers;
        for (const QString& row : window.Rows())
            if (row.startsWith(QLatin1Char('F')))
                footers << row;
        QCOMPARE(footers, (QStringList{QStringLiteral("F||0,02|10"), QStringLiteral("F||poza zakresem|7")}));
    }

    // Group texts are compared four characters at a time: texts that differ in one character, at
    // the end of a block or in the last few characters, or only in length, are different groups,
    // and equal texts gather whatever their length.
    void groupsTellTextsApart_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal, whole blocks")
            << QStringLiteral("Klient 1") << QStringLiteral("Klient 1") << true;
        QTest::newRow("equal, with a tail")
            << QStringLiteral("Łódź Żoliborz") << QStringLiteral("Łódź Żoliborz") << true;
        QTest::newRow("end of a block") << QStringLiteral("Klient 1") << QStringLiteral("Klient 2") << false;
        QTest::newRow("in the tail") << QStringLiteral("Klient 11") << QStringLiteral("Klient 12") << false;
        QTest::newRow("only the length") << QStringLiteral("Ann") << QStringLiteral("Anna") << false;
        QTest::newRow("empty and a text") << QString() << QStringLiteral("A") << false;
        QTest::newRow("letter case") << QStringLiteral("łąka") << QStringLiteral("Łąka") << false;
    }

    void groupsTellTextsApart()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        TOrderWindow window;
        window.Model->SetRecords(
            {Order(1, first, 100, 1), Order(2, second, 200, 2), Order(3, first, 400, 4)});
        window.Show();
        SetGridGrouping(window.View, {TOrderListModel::ocClient});
        QStringList groups;
        for (const QString& row : window.Rows())
            if (row.startsWith(QLatin1Char('G')))
                groups << row.section(QLatin1Char('|'), 1, 1);
        QCOMPARE(groups.size(), same ? 1 : 2);
        QVERIFY(groups.contains(QStringLiteral("Klient: ") + first));
        QVERIFY(groups.contains(QStringLiteral("Klient: ") + second));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QStringLiteral("7"));
    }

    // A list its window wants plain gets neither the group box nor movable columns at its show.
    void aListWithoutGroupingStaysPlain()
    {
        TOrderWindow window;
        window.View->SetGroupingAllowed(false);
        window.Show();
        QVERIFY(!window.Box() || window.Box()->isHidden());
        QVERIFY(!window.View->horizontalHeader()->sectionsMovable());
        // Its sums still show.
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("1 234,76"));
    }

    // A sum reads as the cells above it: in its column's own display format ("1,50" under "0,75"),
    // and as a bare number only where the column has none.
    void sumsTakeTheirColumnsDisplayFormat()
    {
        TAppListView view;
        ConfigureListView(&view);
        auto* model = new THoursListModel(&view);
        const THoursRow row{0.75, Currency::FromRaw(10005)};
        model->SetRecords({row, row});
        view.SetSourceModel(model);
        const int hours = THoursListModel::hcHours;
        const int plain = THoursListModel::hcPlain;
        const int net = THoursListModel::hcNet;
        RefreshAutoSummaries(&view);
        QCOMPARE(view.model()->index(0, hours).data().toString(), QStringLiteral("0,75"));
        QCOMPARE(view.GroupModel()->FooterText(hours), QStringLiteral("1,50"));
        QCOMPARE(view.GroupModel()->FooterText(plain), QStringLiteral("1,5"));
        QCOMPARE(view.GroupModel()->FooterText(net), QStringLiteral("2,0010"));

        // A value changed in its cell changes the sum under it.
        model->SetRecord(1, {2.5, row.Net});
        QCOMPARE(view.GroupModel()->FooterText(hours), QStringLiteral("3,25"));
    }

    void windowsOwnSummariesSuppressAutomaticOnes()
    {
        TOrderWindow window;
        AddGridSummary(window.View, slFooter, TOrderListModel::ocNet, skSum, QStringLiteral(",0.0"));
        AddGridSummary(window.View, slGroup, TOrderListModel::ocTasks, skCount);
        window.Show();
        const QList<TAppGridSummaryItem> footer = window.Groups()->SummaryItems(slFooter);
        QCOMPARE(footer.size(), 2);
        QCOMPARE(footer.at(0).Tag, 0);
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("1 234,8"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QStringLiteral("17"));
        SetGridGrouping(window.View, {TOrderListModel::ocClient});
        // The groups count the tasks' records (the window's item) and sum the money automatically.
        QCOMPARE(window.Rows().at(2), QStringLiteral("F||0,01|1"));
        QCOMPARE(window.Rows().at(6), QStringLiteral("F||1 234,75|2"));

        // A column no longer offered to the user loses its automatic sums at the next refresh.
        window.Model->Column(TOrderListModel::ocNet).Hidden = true;
        RefreshAutoSummaries(window.View);
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("1 234,8"));
        QCOMPARE(window.Rows().at(2), QStringLiteral("F|||1"));
        ExcludeFromSummaries(window.View, TOrderListModel::ocTasks);
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QString());
    }

    // A count of the rows in a money column is a whole number, in the group footers and the
    // list's footer alike; the money sums beside it keep their decimals.
    void aCountInAMoneyColumnIsAWholeNumber()
    {
        TOrderWindow window;
        AddGridSummary(window.View, slFooter, TOrderListModel::ocRate, skCount);
        AddGridSummary(window.View, slGroup, TOrderListModel::ocNet, skCount);
        window.Show();
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocRate), QStringLiteral("3"));
        SetGridGrouping(window.View, {TOrderListModel::ocClient});
        QCOMPARE(window.Rows().at(2), QStringLiteral("F||1|10"));
        QCOMPARE(window.Rows().at(6), QStringLiteral("F||2|7"));
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocNet), QStringLiteral("1 234,76"));
    }

    void positionListGetsNoAutomaticSums()
    {
        TOrderWindow window;
        window.Model->AddColumn(ListColumn(QStringLiteral("POZYCJA"), vtString));
        window.Show();
        QVERIFY(window.Groups()->SummaryItems(slFooter).isEmpty());
        QVERIFY(!window.Footer() || window.Footer()->isHidden());
        SetGridGrouping(window.View, {TOrderListModel::ocClient});
        QCOMPARE(window.Groups()->rowCount(), 5); // two groups and three records: no group footers
        // Sums of the window's own still show.
        AddGridSummary(window.View, slFooter, TOrderListModel::ocTasks, skSum);
        QVERIFY(window.Footer() && window.Footer()->isVisible());
        QCOMPARE(window.Groups()->FooterText(TOrderListModel::ocTasks), QStringLiteral("17"));
    }

    void footerFollowsTheColumns()
    {
        TOrderWindow window;
        window.View->SetColumnAutoWidth(false);
        window.View->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        window.Show();
        QHeaderView* header = window.View->horizontalHeader();
        auto aligned = [&](int AColumn) {
            const QRect cell = window.Footer()->CellRect(AColumn);
            const QPoint headerLeft =
                header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(AColumn), 0));
            return window.Footer()->mapToGlobal(cell.topLeft()).x() == headerLeft.x() &&
                   cell.width() == header->sectionSize(AColumn);
        };
        QVERIFY(aligned(TOrderListModel::ocNet));
        header->resizeSection(TOrderListModel::ocClient, 500);
        header->resizeSection(TOrderListModel::ocNet, 300);
        QVERIFY(aligned(TOrderListModel::ocNet));
        header->moveSection(header->visualIndex(TOrderListModel::ocTasks), 1);
        QVERIFY(aligned(TOrderListModel::ocTasks));
        QVERIFY(aligned(TOrderListModel::ocNet));
        // Columns are still addressed by the position they were created at.
        QCOMPARE(GridColumnIndex(window.View, TOrderListModel::ocTasks), 1);
        QCOMPARE(GetListValue(window.View, 1, TOrderListModel::ocTasks).toLongLong(), qint64(10));
        QTRY_VERIFY(window.View->horizontalScrollBar()->maximum() > 0);
        window.View->horizontalScrollBar()->setValue(window.View->horizontalScrollBar()->maximum());
        QVERIFY(header->offset() > 0);
        QVERIFY(aligned(TOrderListModel::ocNet));
        QVERIFY(aligned(TOrderListModel::ocYear));
    }
};

ORVELA_TEST_MAIN(TTestAppGridGrouping)
#include "tst_uAppGridGrouping.moc"
