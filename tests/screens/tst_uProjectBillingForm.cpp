/*
 * Tests the editor in which a client's finished tasks and reinvoiced costs are ticked and saved as
 * a billing. Each test fills its own TBillingDatabase, opens the form on it through
 * TEditorFixture, works its controls or methods, and compares the grid, the totals line, the
 * status line and the stored billing. The data must be in place before the fixture is made, as the
 * form gathers its candidates when it opens. A tick is read both from the grid and from the form,
 * since the two have to agree.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "screens/uProjectBillingForm.h"
#include "uBillingFixture.h"
#include "uTestScreenshots.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

// Task grid columns the tests read.
constexpr int TickColumn = 1;
// These are positions in the grid's model, so a column put in before them moves them all.
constexpr int HoursColumn = 8;
constexpr int RateColumn = 9;
constexpr int NetColumn = 10;
// Cost grid columns.
constexpr int CostNetColumn = 8;

// An unsaved billing on actual hours, dated BillingToday. Tests begun for a project may see the
// basis replaced by that project's own.
TProjectBilling NewBilling(TBillingDatabase& ADb)
{
    TProjectBilling billing;
    InitBilling(billing, ADb.CompanyId, BillingToday, bbActual);
    return billing;
}

// The editor over its own store, shown offscreen.
class TEditorFixture
{
public:
    // A project id of 0 begins the billing without a project. The form gets a bare pointer to the
    // store, so the database has to be declared before the fixture and destroyed after it.
    TEditorFixture(TBillingDatabase& ADb, const TProjectBilling& ABilling, int AProjectId = 0,
                   const TProjectAccess& AAccess = BillingAccess(AllBillingRights))
        : Form(nullptr, ADb.Store.get(), ADb.Company, ABilling, AAccess, nullptr, AProjectId)
    {
        Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
    }

    // Titles in the form's own order. The tests compare the whole list, so the order of the
    // candidates is checked along with their presence.
    QStringList CandidateTitles() const
    {
        QStringList titles;
        for (const TTask& task : Form.Candidates())
            titles << task.Title;
        return titles;
    }
    // Takes a row as ticked if either the grid or the form says so, reading grid row i as
    // candidate i. Asking only one of them would hide a grid that wasn't refreshed after a change
    // of ticks.
    QStringList TickedTitles() const
    {
        QStringList titles;
        for (int i = 0; i < Form.Candidates().size(); ++i)
            if (GetListValue(FindControl<TAppListView>(&Form, "grdTasks"), i, TickColumn).toBool() ||
                Form.IsSelected(Form.Candidates().at(i).Id))
                // A row whose shown tick and stored tick disagree fails every comparison.
                titles << Form.Candidates().at(i).Title +
                              (GetListValue(FindControl<TAppListView>(&Form, "grdTasks"), i, TickColumn)
                                           .toBool() == Form.IsSelected(Form.Candidates().at(i).Id)
                                   ? QString()
                                   : QStringLiteral(" (grid and ticks disagree)"));
        return titles;
    }
    // Reads the text from the source model, so the row is the model's row and the text is
    // formatted as the user sees it, with a decimal comma.
    QString Cell(int ARow, int AColumn) const
    {
        return FindControl<TAppListView>(&Form, "grdTasks")->SourceModel()->DisplayText(ARow, AColumn);
    }

    TfrmProjectBilling Form;
};

} // namespace

class TestProjectBillingForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }
    // Stored window settings are cleared before each case, so that a saved size or column layout
    // can't change what the grid shows.
    void init() { ClearWindowSettings(); }
    void cleanup()
    {
        // pictures changes both for the whole application, and the next case expects the light
        // theme at 100 %.
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    // Nothing to bill: no client, empty grids, the text that says where billable work comes
    // from, and a save that asks for ticks.
    void nothingToBill()
    {
        TBillingDatabase db;
        TEditorFixture f(db, NewBilling(db));
        QCOMPARE(f.Form.windowTitle(), QStringLiteral("Nowe rozliczenie z klientem"));
        QCOMPARE(FindControl<QComboBox>(&f.Form, "cbClient")->count(), 0);
        QCOMPARE(ListRecordCount(FindControl<TAppListView>(&f.Form, "grdTasks")), 0);
        QVERIFY(!f.Form.IsCostsTabShown());
        QCOMPARE(FindControl<QLabel>(&f.Form, "lblTotals")->text(),
                 QStringLiteral(
                     "Brak zakończonych zadań ani kosztów do rozliczenia z tym klientem (zadania oznaczone "
                     "do rozliczenia, w kolumnie „zakończone”; koszty z dokumentów przypisanych do "
                     "projektów)."));
        QVERIFY(!FindControl<QPushButton>(&f.Form, "btnToggle")->isEnabled());
        // Asks whether the button was hidden on purpose. A test for not being visible would also
        // pass for a button whose parent isn't shown.
        QVERIFY(FindControl<QPushButton>(&f.Form, "btnSaveAndInvoice")->isHidden());
        QCOMPARE(FindControl<QPushButton>(&f.Form, "btnClose")->text(), QStringLiteral("Anuluj"));
        // The save stays available with nothing to tick. It has to refuse by itself, keep the
        // window open and leave the table empty, which the count at the end confirms.
        FindControl<QPushButton>(&f.Form, "btnSave")->click();
        QVERIFY(f.Form.isVisible());
        QCOMPARE(f.Form.StatusText(), QStringLiteral("Zaznacz zadania lub koszty do rozliczenia."));
        QVERIFY(f.Form.StatusIsError());
        QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie")), 0);
    }

    // Begun for a project: its client and basis, every task of that client listed (from all its
    // projects) but only the project's own ticked; another client ticks nothing, since the ticks
    // still follow the project. Tasks of projects without a client are never offered.
    void begunForAProject()
    {
        TBillingDatabase db;
        // This project bills planned hours, while NewBilling starts on actual hours. The basis
        // shown further down can therefore only come from the project.
        const TProject app =
            db.ClientProject(QStringLiteral("APP"), QStringLiteral("ACME"), C("100"), bbPlanned);
        const TProject shop =
            db.ClientProject(QStringLiteral("SKLEP"), QStringLiteral("Kwiaciarnia"), C("90"));
        // An empty client name makes a project without a client. Its two finished tasks are left
        // out of both clients' lists and appear only as the (2) in the status line.
        const TProject own = db.ClientProject(QStringLiteral("WEW"), QString(), C("0"));
        db.DoneTask(db.Www, QStringLiteral("Strona"), C("1"));
        // The first number is the actual hours, the second the planned ones. On the planned basis
        // this task counts 3 hours at 100,00, so 300,00 net.
        db.DoneTask(app, QStringLiteral("Ekran logowania"), C("2"), C("3"));
        db.DoneTask(shop, QStringLiteral("Koszyk"), C("1"));
        db.DoneTask(own, QStringLiteral("Porządki"), C("1"));
        db.DoneTask(own, QStringLiteral("Kopie"), C("1"));

        TEditorFixture f(db, NewBilling(db), app.Id);
        QCOMPARE(FindControl<QComboBox>(&f.Form, "cbClient")->currentText(), QStringLiteral("ACME"));
        // Two clients for four projects: two of the projects share ACME, and the one without a
        // client adds none.
        QCOMPARE(FindControl<QComboBox>(&f.Form, "cbClient")->count(), 2);
        QCOMPARE(FindControl<QComboBox>(&f.Form, "cbBasis")->currentText(),
                 QStringLiteral("Roboczogodziny planowane"));
        QCOMPARE(f.CandidateTitles(),
                 (QStringList{QStringLiteral("Ekran logowania"), QStringLiteral("Strona")}));
        // Both ACME tasks are listed, but Strona belongs to another project and starts without a
        // tick.
        QCOMPARE(f.TickedTitles(), QStringList{QStringLiteral("Ekran logowania")});
        QCOMPARE(f.Form.StatusText(),
                 QStringLiteral("Zadania i koszty projektów bez klienta (2) nie trafią do "
                                "rozliczenia - uzupełnij klienta w danych projektu."));
        QVERIFY(!f.Form.StatusIsError());
        QCOMPARE(
            FindControl<QLabel>(&f.Form, "lblTotals")->text(),
            QStringLiteral(
                "Zaznaczono zadań: 1 z 2, roboczogodzin: 3,00\u00A0h. Netto 300,00\u00A0zł; koszt planowany "
                "0,00\u00A0zł, rzeczywisty 0,00\u00A0zł; wynik 300,00\u00A0zł (100,0% przychodu)."));

        // The client is chosen by its place in the list, from 0. With two clients, 1 is the last
        // valid place and 2 is refused with false.
        QVERIFY(f.Form.SelectClient(1));
        QCOMPARE(f.CandidateTitles(), QStringList{QStringLiteral("Koszyk")});
        QVERIFY(f.TickedTitles().isEmpty());
        QVERIFY(!f.Form.SelectClient(2));
    }

    // Begun without a project, every task of the first client is ticked. The basis recomputes
    // every row and keeps the ticks; the ticks follow the commands, the keys and the double click.
    void ticksAndBasis()
    {
        TBillingDatabase db;
        db.DoneTask(db.Www, QStringLiteral("Strona"), C("1"), C("2"));
        // 0.1 actual hours is below the quarter-hour minimum, so this task shows the rounding up;
        // its planned hour shows the other basis.
        db.DoneTask(db.Www, QStringLiteral("Formularz"), C("0.1"), C("1"));
        TEditorFixture f(db, NewBilling(db));
        QCOMPARE(FindControl<QComboBox>(&f.Form, "cbClient")->currentText(), QStringLiteral("ACME"));
        QCOMPARE(FindControl<QComboBox>(&f.Form, "cbBasis")->currentText(),
                 QStringLiteral("Roboczogodziny rzeczywiste"));
        QCOMPARE(f.TickedTitles(), (QStringList{QStringLiteral("Strona"), QStringLiteral("Formularz")}));
        // At least a quarter of an hour for finished work.
        QCOMPARE(f.Cell(1, HoursColumn), QStringLiteral("0,25"));
        // 0.25 hours at 125,00 make 31,25. Billed as 0.1 hours it would be 12,50.
        QCOMPARE(f.Cell(1, NetColumn), QStringLiteral("31,25"));
        QCOMPARE(f.Cell(0, RateColumn), QStringLiteral("125,00"));

        // One tick is taken away before the basis changes. With both still set, a form that ticked
        // everything again while recomputing would pass unnoticed.
        f.Form.SetSelected(f.Form.Candidates().at(1).Id, false);
        // Place 0 is the planned basis. Strona goes from 1 to 2 hours and Formularz from 0.25 to
        // 1, which makes 250,00 and 125,00.
        FindControl<QComboBox>(&f.Form, "cbBasis")->setCurrentIndex(0);
        QCOMPARE(f.Cell(0, HoursColumn), QStringLiteral("2,00"));
        QCOMPARE(f.Cell(1, NetColumn), QStringLiteral("125,00"));
        QCOMPARE(f.TickedTitles(), QStringList{QStringLiteral("Strona")});
        QCOMPARE(f.Form.EditedBilling().Basis, bbPlanned);
        // The total counts ticked tasks only: the 250,00 of Strona, without the 125,00 that the
        // other row still shows.
        QCOMPARE(f.Form.EditedBilling().TotalNet(), C("250"));

        // Space and Enter in the grid, and a double click, tick and untick the focused row.
        TAppListView* view = FindControl<TAppListView>(&f.Form, "grdTasks");
        // Keys go to the widget with the focus and act on the focused record, so both are set
        // before the first key.
        view->setFocus();
        view->FocusRecord(1);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(f.TickedTitles().size(), 2);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(f.TickedTitles(), QStringList{QStringLiteral("Strona")});
        // Enter must be used up by the grid. If it reached the dialog, it could press a default
        // button and close the window.
        QVERIFY(f.Form.isVisible());
        // Column 2 lies beside the tick column, so the single click only moves the focus and the
        // count stays at 1. The double click on the same cell then sets the tick.
        const QRect cell = view->visualRect(view->IndexOf(1, 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(f.TickedTitles().size(), 1);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(f.TickedTitles().size(), 2);
        FindControl<QPushButton>(&f.Form, "btnSelectNone")->click();
        QVERIFY(f.TickedTitles().isEmpty());
        // With nothing ticked the net is zero, and the share of the result in it is given as 0,0%
        // instead of being divided by zero.
        QCOMPARE(
            FindControl<QLabel>(&f.Form, "lblTotals")->text(),
            QStringLiteral(
                "Zaznaczono zadań: 0 z 2, roboczogodzin: 0,00\u00A0h. Netto 0,00\u00A0zł; koszt planowany "
                "0,00\u00A0zł, rzeczywisty 0,00\u00A0zł; wynik 0,00\u00A0zł (0,0% przychodu)."));
        FindControl<QPushButton>(&f.Form, "btnSelectAll")->click();
        QCOMPARE(f.TickedTitles().size(), 2);
    }

    // A stored prepared billing shows its own tasks ticked among the client's other unbilled
    // ones, with amounts from the tasks as they are now; saving stores the new choice.
    void storedPreparedBilling()
    {
        TBillingDatabase db;
        const int page = db.DoneTask(db.Www, QStringLiteral("Strona"), C("1"));
        const int form = db.DoneTask(db.Www, QStringLiteral("Formularz"), C("1"));
        // Saved with the first two tasks only. Stopka is added afterwards, so it is an unbilled
        // task of the same client and has to be listed without a tick.
        const TProjectBilling billing = db.SaveBilling({page, form});
        db.DoneTask(db.Www, QStringLiteral("Stopka"), C("2"));
        // The hours of a billed task are kept by the store's writes; a direct change stands for an
        // older billing whose tasks were corrected before their billing line was made again.
        db.Connection().Execute(QStringLiteral("UPDATE zadanie SET godziny_rzeczywiste = 3 WHERE id = :id"),
                                {{QStringLiteral("id"), form}});
        TEditorFixture f(db, billing);
        QCOMPARE(f.Form.windowTitle(), QStringLiteral("Rozliczenie 1/2026"));
        QCOMPARE(f.CandidateTitles(), (QStringList{QStringLiteral("Stopka"), QStringLiteral("Strona"),
                                                   QStringLiteral("Formularz")}));
        QCOMPARE(f.TickedTitles(), (QStringList{QStringLiteral("Strona"), QStringLiteral("Formularz")}));
        // Three corrected hours at 125,00 make 375,00, although the billing was stored with one
        // hour for this task.
        QCOMPARE(f.Cell(2, NetColumn), QStringLiteral("375,00"));

        // SetSelected takes the id of a task, not its row, so the call holds even if the order of
        // the candidates changes.
        f.Form.SetSelected(page, false);
        FindControl<QPlainTextEdit>(&f.Form, "memNotes")->setPlainText(QStringLiteral("Etap 1"));
        FindControl<QPushButton>(&f.Form, "btnSave")->click();
        QVERIFY(f.Form.WasSaved());
        QCOMPARE(f.Form.StatusText(),
                 QStringLiteral("Zapisano rozliczenie 1/2026: zadań 1, kosztów 0, netto 375,00\u00A0zł."));
        // Read back from the database, because the form's own copy would show the new choice even
        // if nothing had been written.
        const TProjectBilling stored = db.Stored(billing.Id);
        QCOMPARE(stored.TaskIds(), TTaskIds{form});
        QCOMPARE(stored.Notes, QStringLiteral("Etap 1"));
        // The form has to take over the version its save produced, as a second save from the same
        // window would otherwise start from an old one.
        QCOMPARE(f.Form.Billing().Version, stored.Version);
    }

    // Read-only cases: an invoiced billing shows its stored lines and names its invoice; a user
    // without the add right sees a prepared billing with lines from the current tasks. Neither
    // can tick, choose or save.
    void readOnly_data()
    {
        QTest::addColumn<bool>("invoiced");
        QTest::newRow("invoiced") << true;
        QTest::newRow("without the add right") << false;
    }
    void readOnly()
    {
        QFETCH(bool, invoiced);
        {
            TBillingDatabase db;
            const int task = db.DoneTask(db.Www, QStringLiteral("Strona"), C("1"));
            // A second unbilled task of the same client, which a read-only form must not offer:
            // only the billing's own task is listed below.
            db.DoneTask(db.Www, QStringLiteral("Inne"), C("1"));
            TProjectBilling billing = db.SaveBilling({task});
            if (invoiced) {
                db.Store->Billings().SetBillingInvoice(billing.Id, -1, 0, QStringLiteral("FV 9/2026"),
                                                       QStringLiteral("Tester"));
                // Read again after the invoice was set, so that the form opens on the invoiced
                // state and the version compared at the end is the current one.
                billing = db.Stored(billing.Id);
            }
            // Doubling the hours behind the billing's back tells the two sources apart: a stored
            // line stays at 125,00, a line made from the current task gives 250,00.
            db.Connection().Execute(
                QStringLiteral("UPDATE zadanie SET godziny_rzeczywiste = 2 WHERE id = :id"),
                {{QStringLiteral("id"), task}});
            TEditorFixture f(db, billing, 0,
                             BillingAccess(invoiced ? AllBillingRights : TUserPermissions{upView, upEdit}));
            QVERIFY(!f.Form.CanEdit());
            QCOMPARE(f.Form.StatusText(),
                     invoiced ? QStringLiteral(
                                    "Rozliczenie zafakturowane (faktura FV 9/2026) - podgląd. Zmiana dopiero "
                                    "po odłączeniu faktury na liście rozliczeń.")
                              : QStringLiteral("Tylko podgląd - brak uprawnienia do rozliczeń z klientami."));
            QCOMPARE(FindControl<QPushButton>(&f.Form, "btnClose")->text(), QStringLiteral("Zamknij"));
            QCOMPARE(f.CandidateTitles(), QStringList{QStringLiteral("Strona")});
            QCOMPARE(f.Cell(0, NetColumn), invoiced ? QStringLiteral("125,00") : QStringLiteral("250,00"));
            // The totals count the billing as stored.
            QVERIFY(FindControl<QLabel>(&f.Form, "lblTotals")
                        ->text()
                        .contains(QStringLiteral("Netto 125,00\u00A0zł")));
            for (QWidget* control : std::initializer_list<QWidget*>{
                     FindControl<QComboBox>(&f.Form, "cbClient"), FindControl<QComboBox>(&f.Form, "cbBasis"),
                     FindControl<QPushButton>(&f.Form, "btnSave"),
                     FindControl<QPushButton>(&f.Form, "btnToggle")})
                QVERIFY(!control->isEnabled());
            // The controls are disabled, but the methods can still be called directly and have to
            // refuse on their own. The unchanged tick and the unchanged version show that neither
            // the form nor the database was touched.
            QVERIFY(!f.Form.ToggleFocused());
            f.Form.SelectAll(false);
            QCOMPARE(f.TickedTitles(), QStringList{QStringLiteral("Strona")});
            QVERIFY(!f.Form.Save());
            QCOMPARE(f.Form.StatusText(), QStringLiteral("Tylko podgląd - rozliczenia nie można zmienić."));
            QCOMPARE(db.Stored(billing.Id).Version, billing.Version);
        }
    }

    // Without the view right of billings: no rates, amounts or results, and the short totals.
    void noAmountsWithoutTheViewRight()
    {
        TBillingDatabase db;
        db.DoneTask(db.Www, QStringLiteral("Strona"), C("1.5"));
        // Adding without viewing: this user may make a billing but not see what it is worth.
        TEditorFixture f(db, NewBilling(db), 0, BillingAccess({upAdd}));
        for (int column = RateColumn; column <= 12; ++column) {
            QVERIFY(FindControl<TAppListView>(&f.Form, "grdTasks")->isColumnHidden(column));
            // Hiding a column isn't enough, as its values could still be read through the list.
            // The value itself has to be invalid, in the rate column and the ones after it up to
            // 12.
            QVERIFY(!GetListValue(FindControl<TAppListView>(&f.Form, "grdTasks"), 0, column).isValid());
        }
        QCOMPARE(FindControl<QLabel>(&f.Form, "lblTotals")->text(),
                 QStringLiteral("Zaznaczono zadań: 1 z 1, roboczogodzin: 1,50\u00A0h."));
        // The missing view right hides the amounts but must not stop the save.
        QVERIFY(f.Form.Save());
    }

    // A task billed by another user meanwhile: the store's refusal, the window open with the ticks.
    void taskBilledMeanwhile()
    {
        TBillingDatabase db;
        const int task = db.DoneTask(db.Www, QStringLiteral("Strona"), C("1"));
        TEditorFixture f(db, NewBilling(db));
        // The form was opened before this save and still offers the task, as it would if another
        // user had been quicker. Only the store can notice, at the moment of saving.
        db.SaveBilling({task});
        FindControl<QPushButton>(&f.Form, "btnSave")->click();
        QVERIFY(f.Form.isVisible());
        QVERIFY(!f.Form.WasSaved());
        QVERIFY(f.Form.StatusIsError());
        QVERIFY(!f.Form.StatusText().isEmpty());
        QCOMPARE(f.TickedTitles(), QStringList{QStringLiteral("Strona")});
        // The one billing is that of the other user: the refused save left no billing without
        // lines behind.
        QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie")), 1);
    }

    // With a cost source: the costs of the client on their own tab, ticked by the same buttons
    // while that tab is active, in the totals with their markup, and stored with the billing.
    void reinvoicedCosts()
    {
        TBillingDatabase db;
        auto costs = std::make_shared<TFakeCosts>();
        // Two costs of the same project. Only the first gets a markup, so 100 with 10 percent
        // becomes 110,00 while the second has none to add.
        costs->Costs = {HostCost(db.Www.Id, 10, 1, QDate(2026, 3, 1), QStringLiteral("FZ/1"), C("100")),
                        HostCost(db.Www.Id, 11, 1, QDate(2026, 3, 2), QStringLiteral("FZ/2"), C("40"))};
        costs->Costs[0].HasMarkup = true;
        costs->Costs[0].MarkupPercent = C("10");
        // The store has to know its cost source before the form opens, or the costs tab wouldn't
        // be shown.
        db.Store->SetCosts(costs);
        db.DoneTask(db.Www, QStringLiteral("Strona"), C("1"));
        TEditorFixture f(db, NewBilling(db));
        QVERIFY(f.Form.IsCostsTabShown());
        QCOMPARE(f.Form.CostCandidates().size(), 2);
        QCOMPARE(FindControl<TAppListView>(&f.Form, "grdCosts")->SourceModel()->DisplayText(0, CostNetColumn),
                 QStringLiteral("110,00"));
        QVERIFY(f.Form.IsCostSelected(0) && f.Form.IsCostSelected(1));

        // The shared buttons act on the active tab, so the costs tab has to be in front before
        // Toggle and Select none are clicked.
        FindControl<TAppLayoutGroup>(&f.Form, "grpTabs")
            ->Tabs()
            ->setCurrentWidget(FindControl<TAppLayoutGroup>(&f.Form, "tabCosts"));
        FindControl<TAppListView>(&f.Form, "grdCosts")->FocusRecord(1);
        FindControl<QPushButton>(&f.Form, "btnToggle")->click();
        QVERIFY(!f.Form.IsCostSelected(1));
        // The task keeps its tick, which shows that the button worked on the costs alone.
        QVERIFY(f.Form.IsSelected(f.Form.Candidates().at(0).Id));
        // The task gives 125,00 and the cost with its markup 110,00, together 235,00. Less the
        // cost of 100,00 the result is 135,00, and 135 of 235 is 57,4%. The unticked cost of 40 is
        // in none of these sums.
        QCOMPARE(FindControl<QLabel>(&f.Form, "lblTotals")->text(),
                 QStringLiteral("Zaznaczono zadań: 1 z 1, roboczogodzin: 1,00\u00A0h; kosztów do "
                                "refaktury: 1 z 2 (koszt 100,00\u00A0zł, narzut 10,00\u00A0zł). Netto "
                                "235,00\u00A0zł; koszt planowany 100,00\u00A0zł, rzeczywisty 100,00\u00A0zł; "
                                "wynik 135,00\u00A0zł (57,4% przychodu)."));
        FindControl<QPushButton>(&f.Form, "btnSelectNone")->click();
        QVERIFY(!f.Form.IsCostSelected(0));
        QVERIFY(f.Form.IsSelected(f.Form.Candidates().at(0).Id));
        // The cost is ticked again from code, so exactly one of the two costs is stored, with its
        // markup included in the 110 read back.
        f.Form.SetCostSelected(0, true);
        QVERIFY(f.Form.Save());
        QCOMPARE(db.Stored(f.Form.Billing().Id).Costs.size(), 1);
        QCOMPARE(db.Stored(f.Form.Billing().Id).CostsNet(), C("110"));
    }

    // One run for each pair of theme and scale.
    void pictures_data() { AddThemeScaleRows(); }
    void pictures()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        // Both are set before the form is built, so that it opens in them. The case compares
        // nothing: it only saves a picture for each run.
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TBillingDatabase db;
        const TProject app = db.ClientProject(QStringLiteral("APP"), QStringLiteral("ACME"), C("140"));
        db.DoneTask(db.Www, QStringLiteral("Strona główna w dwóch wersjach językowych"), C("6.5"), C("6"));
        db.DoneTask(db.Www, QStringLiteral("Formularz kontaktowy"), C("1.1"), C("1"));
        db.DoneTask(app, QStringLiteral("Ekran logowania"), C("3"), C("4"));
        // Begun for the second project, so the picture shows ticked and unticked rows together:
        // its own task ticked, the two of the other project not.
        TEditorFixture f(db, NewBilling(db), app.Id);
        SaveScreenshot(&f.Form, ScreenshotName(QStringLiteral("billing"), dark, scale));
    }
};

// The moc output is included after the class because Q_OBJECT is used here in a source file and
// not in a header.
ORVELA_TEST_MAIN(TestProjectBillingForm)
#include "tst_uProjectBillingForm.moc"
