/*
 * Drives the billing list form over a real store and checks what its commands leave on the status
 * line, in the list and in the database. Two tests answer the real modal windows through a
 * TModalScript; the others use TListFixture, whose hooks take the place of question and printing,
 * and replace the editor or the invoice number prompt where they need to. The list loads when it
 * is built, so a test stores its billings first and creates the form afterwards. Later changes
 * made directly in the store stay unseen until a reload.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "screens/uPrintOutput.h"
#include "screens/uProjectBillingForm.h"
#include "screens/uProjectBillingsForm.h"
#include "uBillingFixture.h"
#include "uModalScript.h"
#include "uTestScreenshots.h"
#include "ui/uAppGridSearch.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

// QtTest keeps the rights as a data column, and addColumn and QFETCH need the type registered as a
// metatype. The macro has to stand at global scope, outside the unnamed namespace, and before the
// first use.
Q_DECLARE_METATYPE(TUserPermissions)

namespace {

// The list over its own store, with hooks that record what the commands ask.
class TListFixture
{
public:
    // ADb is held by reference and has to outlive the fixture. The hooks are set in the body, when
    // the members they write to already exist, although those are declared after List.
    explicit TListFixture(TBillingDatabase& ADb,
                          const TProjectAccess& AAccess = BillingAccess(AllBillingRights))
        : Db(ADb), List(nullptr, ADb.Store.get(), ADb.Company, AAccess, nullptr, BillingToday)
    {
        // Takes the place of the modal question, so a command runs to its end with nobody there to
        // answer. Answer is true unless a test changes it.
        List.SetConfirm([this](const QString& AText) {
            Questions << AText;
            return Answer;
        });
        List.SetPrintProc([this](const TPrintDocument& ADocument) { Printed << ADocument; });
    }

    QString Cell(int ARow, int AColumn) const { return List.Model()->DisplayText(ARow, AColumn); }
    // The order is that of the expected lists in buttonsFollowTheRights_data, which are compared
    // by position; change both together.
    QList<bool> Enabled() const
    {
        return {List.AddBillingButton()->isEnabled(), List.OpenButton()->isEnabled(),
                List.ExternalButton()->isEnabled(),   List.UnlinkButton()->isEnabled(),
                List.DeleteButton()->isEnabled(),     List.PrintButton()->isEnabled(),
                List.PrintCostsButton()->isEnabled()};
    }

    TBillingDatabase& Db;
    TfrmProjectBillings List;
    QStringList Questions;
    bool Answer = true;
    QList<TPrintDocument> Printed;
};

} // namespace

class TestProjectBillingsForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }
    void init() { ClearWindowSettings(); }
    // pictures() changes the theme and scale of the whole application, so both are put back after
    // each test. The wait gives a modal window that is still closing time to go before the next
    // test starts.
    void cleanup()
    {
        SetThemeMode(tmLight, false);
        SetScale(100, false);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // The road of one billing through the real editor, prompt and questions: made, marked as
    // invoiced by a number typed with blanks around it, printed with its invoice, unlinked and
    // deleted, after which its task may be billed again.
    void oneBillingFromStartToEnd()
    {
        TBillingDatabase db;
        // One finished hour gives the net of 125,00 expected below. Both costs are 0,00, so the
        // result is the whole net, hence 100,0%.
        const int task = db.DoneTask(db.Www, QStringLiteral("Strona główna"), C("1"));
        TfrmProjectBillings list(nullptr, db.Store.get(), db.Company, BillingAccess(AllBillingRights),
                                 nullptr, BillingToday);
        list.SetPrintProc([](const TPrintDocument&) {});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.windowTitle(), QStringLiteral("Rozliczenia z klientami"));
        QCOMPARE(list.SubtitleText()->text(), QStringLiteral("Varno (NIP 123-456-32-18)"));
        QCOMPARE(
            list.SummaryText(),
            QStringLiteral("Brak rozliczeń - „Nowe rozliczenie” zbiera zakończone zadania klienta (także z "
                           "kilku projektów) i koszty do refaktury jako pozycje faktury."));
        QVERIFY(list.AddBillingButton()->isEnabled() && list.RefreshButton()->isEnabled());
        for (QPushButton* button : {list.OpenButton(), list.ExternalButton(), list.UnlinkButton(),
                                    list.DeleteButton(), list.PrintButton(), list.PrintCostsButton()})
            QVERIFY2(!button->isEnabled(), qPrintable(button->text()));
        QVERIFY(list.InvoiceButton()->isHidden() && list.ShowInvoiceButton()->isHidden());

        TModalScript script;
        // Filled while the editor is open and compared after it has closed: a failing QCOMPARE
        // inside the lambda would return from the lambda only, and the editor would stay open.
        QString client, totals;
        // The script has to be ready before the button is clicked, because the click does not
        // return until the modal editor is closed.
        script.ThenWindow<TfrmProjectBilling>([&](TfrmProjectBilling* AEditor) {
            client = FindControl<QComboBox>(AEditor, "cbClient")->currentText();
            totals = FindControl<QLabel>(AEditor, "lblTotals")->text();
            FindControl<QPushButton>(AEditor, "btnSave")->click();
        });
        list.AddBillingButton()->click();
        QVERIFY(script.Done());
        QCOMPARE(client, QStringLiteral("ACME"));
        QCOMPARE(
            totals,
            QStringLiteral("Zaznaczono zadań: 1 z 1, roboczogodzin: 1,00\u00A0h. Netto 125,00\u00A0zł; koszt "
                           "planowany 0,00\u00A0zł, rzeczywisty 0,00\u00A0zł; wynik 125,00\u00A0zł (100,0% "
                           "przychodu)."));
        QCOMPARE(list.StatusText(), QStringLiteral("Zapisano rozliczenie 1/2026."));
        QCOMPARE(list.SummaryText(),
                 QStringLiteral("Rozliczeń: 1 (bez faktury: 1). Netto 125,00\u00A0zł, koszt "
                                "rzeczywisty 0,00\u00A0zł, wynik 125,00\u00A0zł (100,0%)."));
        QCOMPARE(list.SelectedIndex(), 0);
        const int id = list.Items().at(0).Id;
        QCOMPARE(list.Model()->DisplayText(0, TBillingListModel::blNumber), QStringLiteral("1/2026"));
        QCOMPARE(list.Model()->DisplayText(0, TBillingListModel::blNet), QStringLiteral("125,00"));
        QCOMPARE(list.Model()->DisplayText(0, TBillingListModel::blMargin), QStringLiteral("100,0"));
        QCOMPARE(list.Model()->DisplayText(0, TBillingListModel::blState), QStringLiteral("Przygotowane"));
        // A prepared billing: an invoice may be recorded, the billing deleted, not unlinked.
        QVERIFY(list.ExternalButton()->isEnabled() && list.DeleteButton()->isEnabled());
        QVERIFY(!list.UnlinkButton()->isEnabled());

        QString caption;
        script.ThenWindow<TAppCodeForm>([&](TAppCodeForm* APrompt) {
            caption = APrompt->windowTitle();
            auto* edit = APrompt->findChild<QLineEdit*>(QStringLiteral("edInvoiceNumber"));
            // The blanks around the number have to be gone once it is stored, which is checked in
            // the database as well as in the list.
            QTest::keyClicks(edit, QStringLiteral(" FV 7/2026 "));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        list.ExternalButton()->click();
        QTRY_VERIFY(script.Done());
        QCOMPARE(caption, QStringLiteral("Faktura spoza programu"));
        QCOMPARE(list.StatusText(),
                 QStringLiteral("Rozliczenie 1/2026 oznaczone jako zafakturowane (faktura FV 7/2026)."));
        QCOMPARE(db.Stored(id).InvoiceNumber, QStringLiteral("FV 7/2026"));
        QCOMPARE(list.Model()->DisplayText(0, TBillingListModel::blInvoice), QStringLiteral("FV 7/2026"));
        QCOMPARE(list.Model()->DisplayText(0, TBillingListModel::blState), QStringLiteral("Zafakturowane"));
        QVERIFY(list.UnlinkButton()->isEnabled());
        QVERIFY(!list.ExternalButton()->isEnabled() && !list.DeleteButton()->isEnabled());

        QList<TPrintDocument> printed;
        // Replaces the hook that did nothing, so the documents can be looked at. Index 0 is
        // printed while the invoice is linked and has to show its number; index 1 is printed after
        // unlinking and must not.
        list.SetPrintProc([&](const TPrintDocument& ADocument) { printed << ADocument; });
        QVERIFY(list.PrintBilling(false));
        QVERIFY(printed.at(0).Text().contains(QStringLiteral("FV 7/2026")));

        // This list has no confirm hook, so the real question opens and the script has to answer
        // it.
        script.ThenDialog(dbYes);
        list.UnlinkButton()->click();
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.last().Message,
                 QStringLiteral(
                     "Odłączyć fakturę FV 7/2026 od rozliczenia 1/2026? Rozliczenie wróci do "
                     "przygotowanych (będzie można je zmienić, usunąć albo wystawić nową fakturę); sama "
                     "faktura się nie zmieni."));
        QCOMPARE(list.StatusText(), QStringLiteral("Odłączono fakturę od rozliczenia 1/2026."));
        QVERIFY(list.Model()->DisplayText(0, TBillingListModel::blInvoice).isEmpty());
        QVERIFY(list.Items().at(0).IsPrepared());
        QVERIFY(list.PrintBilling(false));
        QVERIFY(!printed.at(1).Text().contains(QStringLiteral("FV 7/2026")));

        script.ThenDialog(dbYes);
        list.DeleteButton()->click();
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.last().Message,
                 QStringLiteral(
                     "Usunąć rozliczenie 1/2026 (ACME, zadań: 1, kosztów: 0)? Zadania i koszty wrócą do "
                     "rozliczenia."));
        QCOMPARE(script.Dialogs.last().Title, QStringLiteral("Rozliczenia z klientami"));
        QCOMPARE(list.StatusText(), QStringLiteral("Usunięto rozliczenie 1/2026."));
        QVERIFY(list.Items().isEmpty());
        QCOMPARE(db.Store->Tasks().GetUnbilledTasks(db.CompanyId, 0).size(), 1);
        QCOMPARE(db.Store->Tasks().GetUnbilledTasks(db.CompanyId, 0).at(0).Id, task);
        QVERIFY(script.Unexpected.isEmpty());
    }

    // The questions default to No: Enter on them neither deletes nor unlinks.
    void questionsDefaultToNo()
    {
        TBillingDatabase db;
        const TProjectBilling billing = db.SaveBilling({db.DoneTask(db.Www, QStringLiteral("A"), C("1"))});
        TfrmProjectBillings list(nullptr, db.Store.get(), db.Company, BillingAccess(AllBillingRights),
                                 nullptr, BillingToday);
        TModalScript script;
        // Starts as the wrong answer, so the comparison with dbNo fails if the script did not get
        // to read the dialog.
        TAppDialogButton defaultButton = dbYes;
        script.Then([&](QWidget* AWindow) {
            auto* dialog = qobject_cast<TfrmAppDialog*>(AWindow);
            defaultButton = dialog->Options().DefaultButton;
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        QVERIFY(!list.DeleteBilling());
        QVERIFY(script.Done());
        QCOMPARE(defaultButton, dbNo);
        QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie")), 1);
        QVERIFY(list.StatusText().isEmpty());

        // The invoice is recorded without the form knowing. Without the reload that follows, the
        // form would still hold a prepared billing, which has nothing to unlink.
        db.Store->Billings().SetBillingInvoice(billing.Id, -1, 0, QStringLiteral("FV 1"),
                                               QStringLiteral("Tester"));
        list.LoadBillings(0);
        script.Then([&](QWidget* AWindow) { QTest::keyClick(AWindow, Qt::Key_Return); });
        QVERIFY(!list.UnlinkInvoice());
        QVERIFY(script.Done());
        QCOMPARE(db.Stored(billing.Id).State, blsInvoiced);
        QVERIFY(script.Unexpected.isEmpty());
    }

    // An invoice number the store refuses: its message in the error colour, the billing prepared.
    // A prompt cancelled: nothing happens.
    void invoiceNumberRefusedOrCancelled()
    {
        TBillingDatabase db;
        const TProjectBilling billing = db.SaveBilling({db.DoneTask(db.Www, QStringLiteral("A"), C("1"))});
        TListFixture f(db);
        QString caption;
        // AValue carries the typed number back, and the return value tells a confirmed prompt from
        // a cancelled one. Three blanks are confirmed here, so the command goes on and has to end
        // in an error.
        f.List.SetInvoiceNumberPrompt([&](const QString& ACaption, QString& AValue) {
            caption = ACaption;
            AValue = QStringLiteral("   ");
            return true;
        });
        QVERIFY(!f.List.MarkInvoiced());
        QCOMPARE(caption, QStringLiteral("Numer faktury do rozliczenia 1/2026 (ACME):"));
        QVERIFY(f.List.StatusIsError());
        QVERIFY(!f.List.StatusText().isEmpty());
        QVERIFY(db.Stored(billing.Id).IsPrepared());

        f.List.SetInvoiceNumberPrompt([](const QString&, QString&) { return false; });
        // Wipes the message left by the refused number; otherwise the empty status expected below
        // could not show that cancelling says nothing.
        f.List.SetStatus(QString());
        QVERIFY(!f.List.MarkInvoiced());
        QVERIFY(f.List.StatusText().isEmpty());
        QVERIFY(db.Stored(billing.Id).IsPrepared());
    }

    // The buttons follow the rights of billings; the commands ask them again when they run.
    void buttonsFollowTheRights_data()
    {
        QTest::addColumn<TUserPermissions>("rights");
        QTest::addColumn<QList<bool>>("enabled"); // add, open, external, unlink, delete, print, print costs
        // Unlink is off even with all rights because the billing is still prepared: its state
        // counts as well as the rights.
        QTest::newRow("all") << AllBillingRights << QList<bool>{true, true, true, false, true, true, true};
        QTest::newRow("view") << TUserPermissions{upView}
                              << QList<bool>{false, true, false, false, false, false, false};
        QTest::newRow("print") << TUserPermissions{upView, upPrint}
                               << QList<bool>{false, true, false, false, false, true, true};
        // upEdit is not enough to add a billing or to record an invoice; the row is the same as
        // for upView alone.
        QTest::newRow("edit is no add") << TUserPermissions{upView, upEdit}
                                        << QList<bool>{false, true, false, false, false, false, false};
        QTest::newRow("delete") << TUserPermissions{upView, upDelete}
                                << QList<bool>{false, true, false, false, true, false, false};
    }
    void buttonsFollowTheRights()
    {
        QFETCH(TUserPermissions, rights);
        QFETCH(QList<bool>, enabled);
        TBillingDatabase db;
        db.SaveBilling({db.DoneTask(db.Www, QStringLiteral("A"), C("1"))});
        db.DoneTask(db.Www, QStringLiteral("B"), C("2"));
        TListFixture f(db, BillingAccess(rights));
        int edited = 0;
        // Returns false as a cancelled editor does, so AddBilling gives false with or without the
        // right. The counter tells the cases apart: 1 when the editor was reached, 0 when the
        // command stopped before it.
        f.List.SetEditor([&](TProjectBilling&) {
            ++edited;
            return false;
        });
        f.List.SetInvoiceNumberPrompt([](const QString&, QString& AValue) {
            AValue = QStringLiteral("FV 1");
            return true;
        });
        QCOMPARE(f.Enabled(), enabled);
        QCOMPARE(f.List.AddBilling(0), false);
        QCOMPARE(edited, enabled.at(0) ? 1 : 0);
        QCOMPARE(f.List.MarkInvoiced(), enabled.at(2));
        // The argument true asks for the statement with costs, which has the last button. Index 5
        // will do all the same, because the two print columns are equal in every row.
        QCOMPARE(f.List.PrintBilling(true), enabled.at(5));
        QCOMPARE(f.Printed.size(), enabled.at(5) ? 1 : 0);
        // With all rights MarkInvoiced has just succeeded, and an invoiced billing can't be
        // deleted, so deleting is tried only where marking was refused. The fixture answers yes to
        // the question, which leaves the decision to the right: no billing remains with upDelete,
        // one without it.
        if (!enabled.at(2)) {
            QCOMPARE(f.List.DeleteBilling(), enabled.at(4));
            QCOMPARE(db.Count(QStringLiteral("projekt_rozliczenie")), enabled.at(4) ? 0 : 1);
        }
    }

    // A reload keeps the focused billing; without it, or when it is gone, the newest is focused.
    // A billing with nothing to bill shows no margin, and the summary a zero percentage.
    void reloadFocusAndZeroNet()
    {
        TBillingDatabase db;
        const int older = db.AddBilling(1, 2025);
        const int newer = db.AddBilling(2, 2026);
        TListFixture f(db);
        QCOMPARE(f.List.Items().size(), 2);
        QCOMPARE(f.List.Items().at(f.List.SelectedIndex()).Id, newer);
        QVERIFY(f.List.SelectBilling(older));
        // A load with 0 names no billing to focus, so the focus has to stay on the older one
        // although the newest is in the list too.
        f.List.LoadBillings(0);
        QCOMPARE(f.List.Items().at(f.List.SelectedIndex()).Id, older);
        QVERIFY(!f.List.SelectBilling(12345));
        // Deleted straight in the store, so the row stays in the list until the refresh. The
        // focused id is then no longer found, and the focus falls back to the newest billing.
        db.Store->Billings().DeleteBilling(older);
        f.List.RefreshButton()->click();
        QCOMPARE(f.List.Items().at(f.List.SelectedIndex()).Id, newer);

        // The margin is a share of the net, which is 0 here and can't be divided by: the cell
        // stays empty, while the summary writes 0,0%.
        QVERIFY(f.Cell(0, TBillingListModel::blMargin).isEmpty());
        QCOMPARE(f.Cell(0, TBillingListModel::blNet), QStringLiteral("0,00"));
        QCOMPARE(f.List.SummaryText(),
                 QStringLiteral("Rozliczeń: 1 (bez faktury: 1). Netto 0,00\u00A0zł, koszt "
                                "rzeczywisty 0,00\u00A0zł, wynik 0,00\u00A0zł (0,0%)."));
    }

    // The editor opened from "Otwórz" reloads the list also when cancelled, without a status; a new
    // billing cancelled neither reloads nor says anything.
    void cancelledEditors()
    {
        TBillingDatabase db;
        const TProjectBilling billing = db.SaveBilling({db.DoneTask(db.Www, QStringLiteral("A"), C("1"))});
        TListFixture f(db);
        TTaskIds opened;
        f.List.SetEditor([&](TProjectBilling& ABilling) {
            opened << ABilling.Id;
            return false;
        });
        // The notes change without the form knowing, which makes them a sign of a reload: empty
        // means the old rows, "Zmienione" fresh ones. AddBilling has to be tried before
        // OpenBilling, whose reload would bring the new notes in anyway.
        db.Connection().Execute(QStringLiteral("UPDATE projekt_rozliczenie SET uwagi = 'Zmienione'"));
        // The editor is reached although the only task is already billed, and the new billing
        // arrives there with id 0.
        QVERIFY(!f.List.AddBilling(0));
        QVERIFY(f.List.Items().at(0).Notes.isEmpty());
        QVERIFY(!f.List.OpenBilling());
        QCOMPARE(opened, (TTaskIds{0, billing.Id}));
        QCOMPARE(f.List.Items().at(0).Notes, QStringLiteral("Zmienione"));
        QVERIFY(f.List.StatusText().isEmpty());

        // Enter in the grid opens the focused billing.
        f.List.View()->setFocus();
        QTest::keyClick(f.List.View(), Qt::Key_Return);
        QCOMPARE(opened.size(), 3);
    }

    // A change by another user meanwhile: the store's conflict on the status line, the list as it
    // was until the next reload.
    void staleBillingIsRefused()
    {
        TBillingDatabase db;
        const TProjectBilling billing = db.SaveBilling({db.DoneTask(db.Www, QStringLiteral("A"), C("1"))});
        TListFixture f(db);
        // Marking and then clearing brings the billing back to prepared, so its state gives no
        // reason to refuse. What has moved on is the version, while the form still holds the one
        // it loaded, and that difference has to stop the change.
        db.Store->Billings().SetBillingInvoice(billing.Id, -1, 0, QStringLiteral("FV 2"),
                                               QStringLiteral("Jan"));
        db.Store->Billings().ClearBillingInvoice(billing.Id, -1, QStringLiteral("Jan"));
        f.List.SetInvoiceNumberPrompt([](const QString&, QString& AValue) {
            AValue = QStringLiteral("FV 3");
            return true;
        });
        QVERIFY(!f.List.MarkInvoiced());
        QVERIFY(f.List.StatusIsError());
        // The version is still the one first saved, so the refusal did not reload the list; the
        // next line shows that FV 3 did not mark the billing as invoiced.
        QCOMPARE(f.List.Items().at(0).Version, billing.Version);
        QVERIFY(db.Stored(billing.Id).IsPrepared());
    }

    // A statement that cannot be made: the report's message on the status line.
    void printFailureGoesToTheStatusLine()
    {
        TBillingDatabase db;
        db.SaveBilling({db.DoneTask(db.Www, QStringLiteral("A"), C("1"))});
        TListFixture f(db);
        // The hook throws in place of the report. PrintBilling has to catch the error, return
        // false and show its text unchanged; an exception let through from a button's click would
        // run into Qt's event handling, which does not support that.
        f.List.SetPrintProc([](const TPrintDocument&) {
            throw EPrintReportError(QStringLiteral("Wydruk \"Zestawienie\" przekracza 2000 stron."));
        });
        QVERIFY(!f.List.PrintBilling(false));
        QVERIFY(f.List.StatusIsError());
        QCOMPARE(f.List.StatusText(), QStringLiteral("Wydruk \"Zestawienie\" przekracza 2000 stron."));
    }

    // The list with billings of two clients, one invoiced, for a look; the search box finds by any
    // shown text.
    void pictures_data() { AddThemeScaleRows(); }
    void pictures()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        // Set before the form is built, so it is laid out in the wanted theme and scale from the
        // start.
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TBillingDatabase db;
        const TProject shop =
            db.ClientProject(QStringLiteral("SKLEP"), QStringLiteral("Kwiaciarnia Róża"), C("150"));
        db.SaveBilling({db.DoneTask(db.Www, QStringLiteral("Strona główna"), C("3.5")),
                        db.DoneTask(db.Www, QStringLiteral("Formularz kontaktowy"), C("1.25"))});
        const TProjectBilling invoiced = db.SaveBilling({db.DoneTask(shop, QStringLiteral("Koszyk"), C("8"))},
                                                        QStringLiteral("Kwiaciarnia Róża"));
        // Only the shop's billing gets an invoice, so the picture shows both a prepared and an
        // invoiced row.
        db.Store->Billings().SetBillingInvoice(invoiced.Id, -1, 0, QStringLiteral("FV 12/2026"),
                                               QStringLiteral("Tester"));
        TListFixture f(db);
        f.List.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.List));
        QCOMPARE(f.List.View()->ShownRecordCount(), 2);
        // The lower-case word has to find "Kwiaciarnia Róża", so the search ignores case for
        // Polish letters too, and one of the two rows remains.
        f.List.GridSearch()->SetText(QStringLiteral("róża"));
        QCOMPARE(f.List.View()->ShownRecordCount(), 1);
        // An empty search text lifts the filter, so the picture has both rows.
        f.List.GridSearch()->SetText(QString());
        SaveScreenshot(&f.List, ScreenshotName(QStringLiteral("billings"), dark, scale));
    }
};

ORVELA_TEST_MAIN(TestProjectBillingsForm)
#include "tst_uProjectBillingsForm.moc"
