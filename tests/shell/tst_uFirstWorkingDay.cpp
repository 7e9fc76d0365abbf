#include "uTestSupport.h"

#include "uTestControls.h"

#include "../screens/uPdfTools.h"
#include "uShellTestSupport.h"
#include "uTestCurrency.h"

#include "screens/uPrintPreviewForm.h"
#include "screens/uProjectBillingForm.h"
#include "screens/uProjectBillingsForm.h"
#include "screens/uProjectForm.h"
#include "screens/uProjectsForm.h"
#include "screens/uTaskBoardForm.h"
#include "screens/uTaskForm.h"
#include "shell/uAppMdi.h"
#include "shell/uCompanyForm.h"
#include "shell/uCompanySelectForm.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"
#include "shell/uOrvelaMainForm.h"
#include "ui/uAppTaskbarBadge.h"
#include "ui/uAppUi.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppRegistry.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

namespace {

const QString NewPassword = QStringLiteral("Nowe#Haslo2024");

} // namespace

// The first working day of a new user, in the running program on a computer where it has never
// run: the local database, the administrator's sign-in with its one-time password, a company, a
// project for a client, two tasks on the board moved to done, their billing and its statement
// exported as PDF. Every step goes through the program's own windows.
class TTestFirstWorkingDay : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> FFolder;
    QByteArray FSavedDataFolder;
    TOrvelaSession FSession;
    std::unique_ptr<TfrmOrvelaMain> FWindow;

private Q_SLOTS:
    void initTestCase()
    {
        TOrvelaApp::RegisterModules();
        InitializeAppUi();
        FSavedDataFolder = qgetenv("ORVELA_DATA_DIR");
    }

    void init()
    {
        FFolder = std::make_unique<QTemporaryDir>();
        qputenv("ORVELA_DATA_DIR", QFile::encodeName(FFolder->filePath(QStringLiteral("dane programu"))));
        const auto registry = OpenUserRegistry();
        registry->remove(QStringLiteral("Okna"));
        registry->remove(QStringLiteral("Listy"));
        registry->sync();
    }

    void cleanup()
    {
        FWindow.reset();
        TAppTaskbarBadge::Clear();
        TOrvelaApp::EndSession(FSession);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        qputenv("ORVELA_DATA_DIR", FSavedDataFolder);
    }

    void fromTheFirstStartToTheStatement()
    {
        // ---- First start: the local database, the sign-in, the company ----
        TModalScript script;
        script.ThenDialog(dbYes);
        script.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) {
            const QString oneTime = FindControl<QLineEdit>(AForm, "edOneTimePassword")->text();
            SignIn(AForm, QStringLiteral("Admin"), oneTime);
            QCOMPARE(AForm->Stage(), lsChangePassword);
            FindControl<QLineEdit>(AForm, "edNewPassword")->setText(NewPassword);
            FindControl<QLineEdit>(AForm, "edConfirmPassword")->setText(NewPassword);
            FindControl<QPushButton>(AForm, "btnLogin")->click();
        });
        script.ThenWindow<TfrmCompanySelect>([](TfrmCompanySelect* AForm) {
            FindControl<QPushButton>(AForm, "btnAdd")->click();
            QCOMPARE(AForm->StatusText(), QStringLiteral("Dodano firmę Varno."));
            FindControl<QPushButton>(AForm, "btnChoose")->click();
        });
        script.ThenWindow<TfrmCompany>([](TfrmCompany* AForm) {
            FindControl<QLineEdit>(AForm, "edShortName")->setText(QStringLiteral("Varno"));
            FindControl<QLineEdit>(AForm, "edName")->setText(QStringLiteral("Varno sp. z o.o."));
            FindControl<QLineEdit>(AForm, "edNip")->setText(QStringLiteral("5260250274"));
            FindControl<QPushButton>(AForm, "btnSave")->click();
        });
        // The administrator's reminder of a backup: later.
        script.ThenDialog(dbNo);
        QVERIFY(TOrvelaApp::StartSession(FSession));
        QVERIFY2(script.Unexpected.isEmpty(), qPrintable(script.Unexpected.join(QLatin1Char(','))));
        QVERIFY(script.Done());
        QCOMPARE(FSession.Company.ShortName, QStringLiteral("Varno"));
        QVERIFY(
            script.Dialogs.last().Message.startsWith(QStringLiteral("Nie wykonano jeszcze żadnej kopii")));

        // The main window as the program body shows it.
        FWindow = std::make_unique<TfrmOrvelaMain>();
        FWindow->InstallCommands(&TOrvelaApp::InstallCommands);
        FWindow->Initialize(FSession);
        FWindow->resize(1280, 800);
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        QCOMPARE(FWindow->windowTitle(), QStringLiteral("Orvela - Varno - Administrator (Admin)"));

        // ---- A project for the client ACME: "Projekty", "Nowy projekt" ----
        QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnProjects")));
        auto* projects = qobject_cast<TfrmProjects*>(TAppMdi::Find(QStringLiteral("PROJECTS")));
        QVERIFY(projects);
        script.ThenWindow<TfrmProject>([](TfrmProject* AForm) {
            QTest::keyClicks(FindControl<QLineEdit>(AForm, "edCode"), QStringLiteral("WWW"));
            QTest::keyClicks(FindControl<QLineEdit>(AForm, "edName"), QStringLiteral("Strona firmowa"));
            QTest::keyClicks(FindControl<QLineEdit>(AForm, "edClientName"), QStringLiteral("ACME"));
            FindControl<TAppMoneyEdit>(AForm, "neClientRate")->SetValue(C("125"));
            FindControl<QPushButton>(AForm, "btnSave")->click();
        });
        projects->AddProjectButton()->click();
        QTRY_VERIFY(script.Done());
        QCOMPARE(projects->StatusText(), QStringLiteral("Dodano projekt WWW - Strona firmowa."));
        QCOMPARE(projects->Items().size(), 1);
        const TProject project = projects->Items().at(projects->SelectedIndex());
        QCOMPARE(project.Code, QStringLiteral("WWW"));

        // ---- The board of the project, from the list: two tasks added and moved to done ----
        projects->BoardButton()->click();
        auto* board = qobject_cast<TfrmTaskBoard*>(TAppMdi::Find(QStringLiteral("PROJECT_TASKS")));
        QVERIFY(board);
        board->SetAutoRefresh(false);
        QCOMPARE(board->ProjectId(), project.Id);
        for (const QString& title :
             {QStringLiteral("Strona główna"), QStringLiteral("Formularz kontaktowy")}) {
            script.ThenWindow<TfrmTask>([title](TfrmTask* AForm) {
                // Typed as a keyboard with Polish letters types it.
                FindControl<QLineEdit>(AForm, "edTitle")->insert(title);
                FindControl<TAppMoneyEdit>(AForm, "neActualHours")->SetValue(C("0.5"));
                FindControl<QPushButton>(AForm, "btnSave")->click();
            });
            board->AddTaskButton()->click();
            QTRY_VERIFY(script.Done());
        }
        QCOMPARE(board->StatusText(), QStringLiteral("Dodano zadanie WWW-2."));
        const int done = board->Lanes().size() - 2; // the lanes: to do, in progress, review, done, cancelled
        QCOMPARE(board->Lanes().at(done).Group->Caption(), QStringLiteral("Zrobione (0)"));

        // The first by the keyboard, lane by lane.
        for (int lane = 0; lane < done; ++lane) {
            TBoardLaneView* view = board->Lanes().at(lane).View;
            view->setFocus();
            view->FocusRecord(0);
            QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        }
        QCOMPARE(board->StatusText(), QStringLiteral("Przeniesiono WWW-1 do kolumny „Zrobione”."));
        // The second through the popup menu's "Przenieś do".
        QVERIFY(board->SelectTask(board->Board()->Lanes().at(0).Tasks.at(0).Id));
        board->PreparePopup();
        QAction* target = nullptr;
        for (QAction* action : FindControl<QMenu>(board, "pmMove")->actions())
            if (action->text().startsWith(QStringLiteral("Zrobione")))
                target = action;
        QVERIFY(target && target->isEnabled());
        target->trigger();
        QCOMPARE(board->StatusText(), QStringLiteral("Przeniesiono WWW-2 do kolumny „Zrobione”."));
        QCOMPARE(board->Lanes().at(done).Group->Caption(), QStringLiteral("Zrobione (2)"));

        // ---- The billing of the finished work ----
        QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnBillings")));
        auto* billings = qobject_cast<TfrmProjectBillings*>(TAppMdi::Find(QStringLiteral("PROJECT_BILLING")));
        QVERIFY(billings);
        QVERIFY(billings->SummaryText().startsWith(QStringLiteral("Brak rozliczeń")));
        QString client, totals;
        script.ThenWindow<TfrmProjectBilling>([&](TfrmProjectBilling* AForm) {
            client = FindControl<QComboBox>(AForm, "cbClient")->currentText();
            totals = FindControl<QLabel>(AForm, "lblTotals")->text();
            FindControl<QPushButton>(AForm, "btnSave")->click();
        });
        billings->AddBillingButton()->click();
        QTRY_VERIFY(script.Done());
        QCOMPARE(client, QStringLiteral("ACME"));
        QVERIFY(totals.startsWith(
            QStringLiteral("Zaznaczono zadań: 2 z 2, roboczogodzin: 1,00\u00A0h. Netto 125,00\u00A0zł")));
        const QString number = Format(QStringLiteral("1/%d"), {QDate::currentDate().year()});
        QCOMPARE(billings->StatusText(),
                 QStringLiteral("Zapisano rozliczenie ") + number + QStringLiteral("."));
        QCOMPARE(billings->SummaryText(),
                 QStringLiteral("Rozliczeń: 1 (bez faktury: 1). Netto 125,00\u00A0zł, koszt "
                                "rzeczywisty 0,00\u00A0zł, wynik 125,00\u00A0zł (100,0%)."));

        // ---- The statement for the client, exported from the preview as PDF ----
        // The save dialog offers the statement's title as the file name in the documents folder;
        // the user takes it.
        QString pdf, status;
        script.ThenWindow<TfrmPrintPreview>([&](TfrmPrintPreview* AForm) {
            FindControl<QToolButton>(AForm, "btnExport")->click();
            status = AForm->StatusText();
            AForm->reject();
        });
        script.ThenWindow<QFileDialog>([&](QFileDialog* ADialog) {
            pdf = ADialog->selectedFiles().value(0);
            // As the dialog's own button does: the file dialog checks the name and closes.
            static_cast<QDialog*>(ADialog)->accept();
        });
        billings->PrintButton()->click();
        QTRY_VERIFY(script.Done());
        QVERIFY2(script.Unexpected.isEmpty(), qPrintable(script.Unexpected.join(QLatin1Char(','))));
        QCOMPARE(QFileInfo(pdf).fileName(), QStringLiteral("Zestawienie prac - rozliczenie ") +
                                                QString(number).replace(QLatin1Char('/'), QLatin1Char('_')) +
                                                QStringLiteral(".pdf"));
        QCOMPARE(status,
                 QStringLiteral("Zapisano plik ") + QDir::toNativeSeparators(pdf) + QStringLiteral("."));
        QVERIFY(QFile::exists(pdf));
        const QString text = PdfText(pdf);
        for (const QString& expected :
             {QStringLiteral("Zestawienie wykonanych prac"), QStringLiteral("ACME"), QStringLiteral("Varno"),
              QStringLiteral("Strona główna"), QStringLiteral("Formularz kontaktowy"), number,
              QStringLiteral("125,00")})
            QVERIFY2(text.contains(expected), qPrintable(expected));
        // Work done, not the firm's own costs: the client's statement has no profitability.
        QVERIFY(!text.contains(QStringLiteral("Wynik")));
    }
};

ORVELA_TEST_MAIN(TTestFirstWorkingDay)
#include "tst_uFirstWorkingDay.moc"
