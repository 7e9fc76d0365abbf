#include "uTestSupport.h"

#include "uTestControls.h"
#include "uTestCurrency.h"

#include "ui/uAppFieldTable.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

enum TSampleKind
{
    skOrder,
    skResearch,
    skGrant
};

enum TSampleField
{
    sfNone,
    sfName,
    sfBudget,
    sfRate,
    sfNotes
};

struct TSample
{
    QString Name;
    QString Notes;
    bool Active = false;
    Currency Budget;
    Currency Rate;
    QDate Start;
    TSampleKind Kind = skOrder;
};

// An editor of two tabs whose fields are all in one table; the rate is guarded by a right the
// test switches, the notes are enabled only while the sample is active.
class TfrmSample : public TAppCodeForm
{
public:
    TfrmSample() : TAppCodeForm(nullptr, QStringLiteral("Próbka"))
    {
        FTabs = AddGroup(Body(), "grpTabs", QString(), ldTabbed);
        TAppLayoutGroup* data = AddGroup(FTabs, "tabData", QStringLiteral("Dane"), ldVertical);
        FFields
            .Text(
                AddText(data, {"edName", QStringLiteral("Nazwa z dokumentów")}, QStringLiteral("Nazwa:"), 50),
                &TSample::Name)
            .Error(sfName);
        FFields.Index(AddCombo(data, "cbKind", QStringLiteral("Rodzaj:"),
                               {QStringLiteral("Zlecenie"), QStringLiteral("B+R"), QStringLiteral("Grant")}),
                      &TSample::Kind, std::optional(skGrant));
        QCheckBox* active = AddCheck(data, "chActive", QStringLiteral("Aktywna"));
        FFields.Check(active, &TSample::Active);
        FFields.Date(AddDate(data, "deStart", QStringLiteral("Początek:")), &TSample::Start);
        FFields.Memo(AddMemo(data, "memNotes", QStringLiteral("Uwagi:"), 60), &TSample::Notes)
            .Error(sfNotes)
            .EnabledWhen([active] { return active->isChecked(); });
        FMoney = AddGroup(FTabs, "tabMoney", QStringLiteral("Kwoty"), ldVertical);
        FFields.Money(AddNumber(FMoney, "neBudget", QStringLiteral("Budżet:"), 2, 120), &TSample::Budget)
            .Error(sfBudget);
        // The rate error points to the rate while it may be changed, to the name otherwise.
        FFields.Money(AddNumber(FMoney, "neRate", QStringLiteral("Stawka:"), 2, 120), &TSample::Rate)
            .Error(sfRate, [this] { return RateRight; })
            .Guard([this] { return RateRight; });
        FFields
            .Add(
                FindControl<QLineEdit>(this, "edName"), [](const TSample&) {}, [](TSample&) {})
            .Error(sfRate);
        AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, nullptr, mrOk);
    }

    TAppFieldTable<TSample, TSampleField> FFields;
    TAppLayoutGroup* FTabs = nullptr;
    TAppLayoutGroup* FMoney = nullptr;
    bool RateRight = true;
};

TSample Stored()
{
    TSample sample;
    sample.Name = QStringLiteral("Strona firmowa");
    sample.Notes = QStringLiteral("Pilne");
    sample.Active = true;
    sample.Budget = Currency::FromRaw(12500000);
    sample.Rate = Currency::FromRaw(1500000);
    sample.Start = QDate(2024, 3, 1);
    sample.Kind = skResearch;
    return sample;
}

} // namespace

class TestAppFieldTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    // Each builder gives its control the name tests and saved settings find it by, and the tool tip.
    void buildersNameTheirControls()
    {
        TfrmSample form;
        QCOMPARE(FindControl<QLineEdit>(&form, "edName")->toolTip(), QStringLiteral("Nazwa z dokumentów"));
        QVERIFY(FindControl<QComboBox>(&form, "cbKind")->toolTip().isEmpty());
        FindControl<QCheckBox>(&form, "chActive");
        FindControl<TAppDateEdit>(&form, "deStart");
        FindControl<QPlainTextEdit>(&form, "memNotes");
        FindControl<TAppMoneyEdit>(&form, "neBudget");
        FindControl<TAppLayoutGroup>(&form, "tabMoney");
        QCOMPARE(FindControl<QPushButton>(&form, "btnSave")->text(), QStringLiteral("Zapisz"));
    }

    void showThenReadGivesTheRecordBack()
    {
        TfrmSample form;
        const TSample stored = Stored();
        form.FFields.Show(stored);
        QCOMPARE(FindControl<QLineEdit>(&form, "edName")->text(), stored.Name);
        QCOMPARE(FindControl<QComboBox>(&form, "cbKind")->currentIndex(), 1);
        QCOMPARE(FindControl<TAppDateEdit>(&form, "deStart")->Date(), stored.Start);

        TSample read;
        form.FFields.Read(read);
        QCOMPARE(read.Name, stored.Name);
        QCOMPARE(read.Notes, stored.Notes);
        QCOMPARE(read.Active, true);
        QCOMPARE(read.Budget, stored.Budget);
        QCOMPARE(read.Rate, stored.Rate);
        QCOMPARE(read.Start, stored.Start);
        QCOMPARE(read.Kind, skResearch);

        // An empty date shows empty; a combo with nothing chosen gives the fallback.
        TSample empty;
        form.FFields.Show(empty);
        QVERIFY(FindControl<TAppDateEdit>(&form, "deStart")->IsEmpty());
        FindControl<QComboBox>(&form, "cbKind")->setCurrentIndex(-1);
        form.FFields.Read(read);
        QVERIFY(!read.Start.isValid());
        QCOMPARE(read.Kind, skGrant);
    }

    // What the user may not change stays as stored, whatever its control shows, and is disabled.
    void guardedFieldKeepsTheRecordsValue()
    {
        TfrmSample form;
        form.RateRight = false;
        form.FFields.Show(Stored());
        form.FFields.SetEditable(&form, true);
        auto* rate = FindControl<TAppMoneyEdit>(&form, "neRate");
        QVERIFY(!rate->isEnabled());
        QVERIFY(FindControl<TAppMoneyEdit>(&form, "neBudget")->isEnabled());
        rate->SetValue(Currency::FromRaw(990000));
        TSample read = Stored();
        read.Rate = Currency::FromRaw(1);
        form.FFields.Read(read);
        QCOMPARE(read.Rate, Currency::FromRaw(1));

        form.RateRight = true;
        form.FFields.UpdateEnabled(&form);
        QVERIFY(rate->isEnabled());
        form.FFields.Read(read);
        QCOMPARE(read.Rate, Currency::FromRaw(990000));
    }

    void readOnlyAndConditionalFields()
    {
        TfrmSample form;
        form.FFields.Show(Stored());
        form.FFields.SetEditable(&form, true);
        auto* notes = FindControl<QPlainTextEdit>(&form, "memNotes");
        auto* active = FindControl<QCheckBox>(&form, "chActive");
        QVERIFY(notes->isEnabled());
        active->setChecked(false);
        form.FFields.UpdateEnabled(&form);
        QVERIFY(!notes->isEnabled());
        // Read nonetheless: the condition only enables.
        notes->setPlainText(QStringLiteral("Zmienione"));
        TSample read;
        form.FFields.Read(read);
        QCOMPARE(read.Notes, QStringLiteral("Zmienione"));

        active->setChecked(true);
        form.FFields.SetEditable(&form, false);
        for (const char* name : {"edName", "cbKind", "chActive", "memNotes", "neBudget", "neRate"})
            QVERIFY2(!FindControl<QWidget>(&form, name)->isEnabled(), name);
        // Controls that are no fields are the window's to enable.
        QVERIFY(FindControl<QPushButton>(&form, "btnSave")->isEnabled());
    }

    // An error brings up the tab of its field and focuses it; a field on a tab the user does not
    // see is only reported.
    void errorFocusShowsTheFieldsTab()
    {
        TfrmSample form;
        form.FFields.Show(Stored());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTabWidget* tabs = form.FTabs->Tabs();
        QCOMPARE(tabs->currentIndex(), 0);

        QVERIFY(form.FFields.FocusError(&form, sfBudget));
        QCOMPARE(tabs->currentIndex(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), FindControl<QWidget>(&form, "neBudget"));

        QVERIFY(form.FFields.FocusError(&form, sfName));
        QCOMPARE(tabs->currentIndex(), 0);
        QTRY_COMPARE(QApplication::focusWidget(), FindControl<QWidget>(&form, "edName"));

        // A condition that does not hold passes the error on to the next entry of the field.
        QCOMPARE(form.FFields.ControlOf(sfRate), FindControl<QWidget>(&form, "neRate"));
        form.RateRight = false;
        QCOMPARE(form.FFields.ControlOf(sfRate), FindControl<QWidget>(&form, "edName"));
        QVERIFY(!form.FFields.ControlOf(sfNone));
        QVERIFY(!form.FFields.FocusError(&form, sfNone));

        tabs->setTabVisible(1, false);
        tabs->setCurrentIndex(0);
        QVERIFY(!form.FFields.FocusError(&form, sfBudget));
        QCOMPARE(tabs->currentIndex(), 0);
        form.close();
    }
};

ORVELA_TEST_MAIN(TestAppFieldTable)
#include "tst_uAppFieldTable.moc"
