#include "uTestSupport.h"

#include "ui/uAppListModel.h"
#include "ui/uAppListView.h"
#include "ui/uAppUi.h"

namespace {

struct TSampleProject
{
    int Id = 0;
    QString Name;
    Currency Budget;
    QDate End;
    QString Code; // hidden column
};

class TSampleProjectModel : public TAppRecordListModel<TSampleProject>
{
public:
    enum TColumn
    {
        pcName,
        pcBudget,
        pcEnd,
        pcCode
    };

    explicit TSampleProjectModel(QObject* AParent = nullptr) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Nazwa"), vtString, 200),
                    ListColumn(QStringLiteral("Budżet"), vtMoney),
                    ListColumn(QStringLiteral("Koniec"), vtDate),
                    ListColumn(QStringLiteral("Kod"), vtString, 0, true)});
    }

protected:
    TAppCell Value(const TSampleProject& AProject, int AColumn) const override
    {
        switch (TColumn(AColumn)) {
        case pcName:
            return AProject.Name;
        case pcBudget:
            return AProject.Budget;
        case pcEnd:
            return AProject.End;
        case pcCode:
            return AProject.Code;
        }
        return {};
    }
};

// Records with no id of their own: a row shows its place in the list.
class TSampleNameModel : public TAppRecordListModel<QString>
{
public:
    enum TColumn
    {
        ncPlace,
        ncName
    };

    explicit TSampleNameModel(QObject* AParent = nullptr) : TAppRecordListModel(AParent)
    {
        SetColumns(
            {ListColumn(QStringLiteral("Nr"), vtInteger), ListColumn(QStringLiteral("Nazwa"), vtString)});
    }

protected:
    TAppCell Value(const QString& AName, int AColumn) const override
    {
        return AColumn == ncPlace ? TAppCell(RowOf(AName) + 1) : TAppCell(AName);
    }
};

// Keeps the cells a row read gives.
class TCellsRead : public TAppCellReader
{
public:
    void Cell(size_t, const TAppCell& AValue) override { Values << AValue.ToVariant(); }
    QVariantList Values;
};

QList<TSampleProject> Projects()
{
    return {
        {11, QStringLiteral("Mosty"), Currency::Parse(QStringLiteral("0,10")), QDate(2024, 3, 31),
         QStringLiteral("M")},
        {12, QStringLiteral("łąki"), Currency::Parse(QStringLiteral("-5")), QDate(), QStringLiteral("Ł")},
        {13, QStringLiteral("Lasy"), Currency::Parse(QStringLiteral("1234,567")), QDate(2024, 1, 15),
         QString()},
        {14, QString(), Currency::Parse(QStringLiteral("0,20")), QDate(2023, 12, 1), QStringLiteral("X")}};
}

// The ids of the rows as the grid shows them, top to bottom.
QList<qint64> ShownIds(const TAppListView& AView)
{
    QList<qint64> ids;
    for (int row = 0; row < AView.model()->rowCount(); ++row)
        ids << AView.model()->index(row, 0).data(AppListIdRole).toLongLong();
    return ids;
}

} // namespace

class TTestAppListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    // Every cell answers its text through the lists' formatting, its raw value in the column's
    // type (money exact, so sums of the raw values are exact) and the record's id.
    void cellsAnswerTheirRoles()
    {
        TSampleProjectModel model;
        model.SetRecords(Projects());
        const auto cell = [&](int ARow, int AColumn, int ARole) {
            return model.index(ARow, AColumn).data(ARole);
        };
        QCOMPARE(cell(2, TSampleProjectModel::pcBudget, Qt::DisplayRole).toString(),
                 QStringLiteral("1 234,57"));
        QCOMPARE(cell(2, TSampleProjectModel::pcEnd, Qt::DisplayRole).toString(),
                 QStringLiteral("15.01.2024"));
        QCOMPARE(cell(1, TSampleProjectModel::pcEnd, Qt::DisplayRole).toString(), QString());
        QVERIFY(!cell(1, TSampleProjectModel::pcEnd, AppListRawRole).isValid());
        QCOMPARE(cell(1, TSampleProjectModel::pcBudget, Qt::DisplayRole).toString(), QStringLiteral("-5,00"));
        QCOMPARE(cell(0, TSampleProjectModel::pcBudget, Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                 int(Qt::AlignRight));

        Currency sum;
        for (int row = 0; row < model.RecordCount(); ++row) {
            const QVariant raw = cell(row, TSampleProjectModel::pcBudget, AppListRawRole);
            QCOMPARE(raw.typeId(), qMetaTypeId<Currency>());
            sum += raw.value<Currency>();
        }
        QCOMPARE(sum, Currency::Parse(QStringLiteral("1229,867")));
        for (int column = 0; column < model.ColumnCount(); ++column)
            QCOMPARE(cell(3, column, AppListIdRole).toLongLong(), qint64(14));
        QCOMPARE(model.RowOfId(13), 2);
        QCOMPARE(model.RowOfId(99), -1);
        QVERIFY(!model.index(9, 0).data(AppListRawRole).isValid());
    }

    // The grid sorts a typed list by the sort role: texts in Polish order ignoring case, money by
    // its value, empty cells first; the records keep their own order underneath.
    void theGridSortsByTheSortRole_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("name") << int(TSampleProjectModel::pcName) << QList<qint64>{14, 13, 12, 11};
        QTest::newRow("budget") << int(TSampleProjectModel::pcBudget) << QList<qint64>{12, 11, 14, 13};
        QTest::newRow("end") << int(TSampleProjectModel::pcEnd) << QList<qint64>{12, 14, 13, 11};
    }

    void theGridSortsByTheSortRole()
    {
        QFETCH(int, column);
        QFETCH(QList<qint64>, ids);
        TAppListView view;
        ConfigureListView(&view);
        auto* model = new TSampleProjectModel(&view);
        view.SetSourceModel(model);
        model->SetRecords(Projects());
        QVERIFY(view.isColumnHidden(TSampleProjectModel::pcCode));
        QCOMPARE(ShownIds(view), (QList<qint64>{11, 12, 13, 14}));
        view.sortByColumn(column, Qt::AscendingOrder);
        QCOMPARE(ShownIds(view), ids);
        QCOMPARE(model->Record(0).Id, 11);
    }

    // A window reads the chosen record by its id, also in a sorted grid and after a reload.
    void theFocusedRecordIsFoundByItsId()
    {
        TAppListView view;
        ConfigureListView(&view);
        auto* model = new TSampleProjectModel(&view);
        view.SetSourceModel(model);
        model->SetRecords(Projects());
        view.sortByColumn(TSampleProjectModel::pcName, Qt::AscendingOrder);
        QCOMPARE(ListFocusedId(&view), qint64(0));
        QVERIFY(LocateListId(&view, 12));
        QCOMPARE(ListFocusedId(&view), qint64(12));
        QCOMPARE(ListFocusedIndex(&view), 1);
        QCOMPARE(GetListValue(&view, 1, TSampleProjectModel::pcName).toString(), QStringLiteral("łąki"));
        QVERIFY(!LocateListId(&view, 99));
        QCOMPARE(ListFocusedId(&view), qint64(12));

        model->SetRecords(Projects().mid(2));
        QCOMPARE(ListRecordCount(&view), 2);
        QVERIFY(view.isColumnHidden(TSampleProjectModel::pcCode));
        QVERIFY(LocateListId(&view, 13));
        QCOMPARE(ListFocusedIndex(&view), 0);
    }

    // One record replaced in place shows its new values where it stands: the focused row stays
    // focused, which a new list of records would lose. A row outside the list changes nothing.
    void aRecordReplacedInPlaceKeepsTheFocus()
    {
        TAppListView view;
        ConfigureListView(&view);
        auto* model = new TSampleProjectModel(&view);
        view.SetSourceModel(model);
        model->SetRecords(Projects());
        view.sortByColumn(TSampleProjectModel::pcName, Qt::AscendingOrder);
        QVERIFY(LocateListId(&view, 12));
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        TSampleProject project = model->Record(1);
        project.Name = QStringLiteral("Łąki nad rzeką");
        model->SetRecord(1, project);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("Łąki nad rzeką"));
        QCOMPARE(ListFocusedId(&view), qint64(12));
        QCOMPARE(ListRecordCount(&view), 4);

        model->SetRecord(4, project);
        model->SetRecord(-1, project);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ListRecordCount(&view), 4);
    }

    // Records without an id answer 0 as the rows' id; a cell may show the record's place, the
    // same read one cell at a time and a whole row at once (grouping, sums).
    void recordsWithoutAnIdShowTheirPlace()
    {
        TSampleNameModel model;
        model.SetRecords({QStringLiteral("Anna"), QStringLiteral("Bogdan"), QStringLiteral("Celina")});
        QCOMPARE(model.index(2, TSampleNameModel::ncPlace).data(AppListRawRole), QVariant(qint64(3)));
        QCOMPARE(model.index(1, TSampleNameModel::ncName).data(AppListIdRole), QVariant(qint64(0)));
        TCellsRead read;
        model.ReadCells(1, {TSampleNameModel::ncPlace, TSampleNameModel::ncName}, read);
        QCOMPARE(read.Values, (QVariantList{qint64(2), QStringLiteral("Bogdan")}));
    }

    // The grid's own cells answer the same roles: money as a Currency, sorted by its value.
    void cellsOfTheGridAnswerTheSameRoles()
    {
        TAppListView view;
        ConfigureListView(&view);
        TAppListModel* cells = view.ListModel();
        const int budget = cells->AddColumn(ListColumn(QStringLiteral("Budżet"), vtMoney));
        cells->SetRecordCount(3);
        cells->SetValue(0, budget, QVariant::fromValue(Currency::Parse(QStringLiteral("10"))));
        cells->SetValue(1, budget, -2.5);
        cells->Flush();
        QCOMPARE(GetListValue(&view, 1, budget).value<Currency>(), Currency::Parse(QStringLiteral("-2,5")));
        QVERIFY(!GetListValue(&view, 2, budget).isValid());
        view.sortByColumn(budget, Qt::AscendingOrder);
        QCOMPARE(view.RecordOf(view.model()->index(0, budget)), 2);
        QCOMPARE(view.RecordOf(view.model()->index(1, budget)), 1);
        QCOMPARE(view.model()->index(2, budget).data().toString(), QStringLiteral("10,00"));
    }

    // A plain number for a money cell is an amount in złote; what is no number, or no amount,
    // is refused and leaves the cell as it was.
    void plainNumbersInMoneyCellsAreZlote_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("double") << QVariant(1234.5) << QStringLiteral("1 234,50");
        QTest::newRow("int") << QVariant(12) << QStringLiteral("12,00");
        QTest::newRow("negative qint64") << QVariant(qint64(-3)) << QStringLiteral("-3,00");
        QTest::newRow("grosze of a double") << QVariant(0.1 + 0.2) << QStringLiteral("0,30");
        QTest::newRow("Currency") << QVariant::fromValue(Currency::FromRaw(12345)) << QStringLiteral("1,23");
        QTest::newRow("too large") << QVariant(qint64(1) << 62) << QString();
        QTest::newRow("text") << QVariant(QStringLiteral("12")) << QString();
    }
    void plainNumbersInMoneyCellsAreZlote()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        TAppListView view;
        ConfigureListView(&view);
        TAppListModel* cells = view.ListModel();
        const int budget = cells->AddColumn(ListColumn(QStringLiteral("Budżet"), vtMoney));
        cells->SetRecordCount(1);
        cells->SetValue(0, budget, QVariant::fromValue(Currency::FromInt(7)));
        if (shown.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(EAppException, cells->SetValue(0, budget, value));
            shown = QStringLiteral("7,00");
        } else {
            cells->SetValue(0, budget, value);
        }
        cells->Flush();
        QCOMPARE(view.model()->index(0, budget).data().toString(), shown);
    }
};

ORVELA_TEST_MAIN(TTestAppListModel)
#include "tst_uAppListModel.moc"
