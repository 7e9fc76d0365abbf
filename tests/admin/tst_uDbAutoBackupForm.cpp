/*
 * Drives the automatic backup window and the functions round it that decide when a copy is made at
 * closing or after a reminder. Most cases put a fake runner in the window or a hook in place of
 * the whole run, so results, progress texts and timing are under the test's control;
 * backupAtCloseRunsWhenDue first makes a real copy in a real folder. Runner and hook are global to
 * the program, so cleanup takes them out after each test. Where a window has to be seen while
 * busy, the runner loops on an atomic flag that the test sets when it has looked enough. Modal
 * questions are answered by a script that has to be filled before the call that opens them.
 */
#include "uTestSupport.h"

#include "admin/uDbAutoBackupForm.h"
#include "admindata/uDbFileBackup.h"
#include "foundation/uAppLog.h"
#include "uBackupTestSupport.h"
#include "uModalScript.h"
#include "uParametersDatabase.h"
#include "uTestScreenshots.h"

#include "ui/uAppFormState.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <atomic>

using namespace BackupTest;

namespace {

// A database with the program parameters, its backups beside it in "Kopie".
class TBackupDatabase : public TParametersDatabase
{
public:
    // QFile does not create folders, so "Kopie" has to exist before Touch can open a file in it.
    TBackupDatabase() { QDir().mkpath(Backups()); }
    QString Backups() const { return Folder() + QStringLiteral("/Kopie"); }
    // Leaves a one-byte file that is no real archive: the tests using it depend on its name and
    // its presence, not on its content.
    void Touch(const QString& AName) const
    {
        QFile file(Backups() + QLatin1Char('/') + AName);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
};

// Reads the whole log as it is now. When the file cannot be opened the result is an empty text, so
// a check for a message fails instead of crashing.
QString Log()
{
    QFile file(LogFileName());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Builds the result of a copy that worked. The message names only the file; the deleted count and
// the warning travel in their own fields, and the window joins all three into its status line, as
// the rows of finishedStates show.
TDbAutoBackupResult Succeeded(const QString& AFile, int ADeleted = 0, const QString& AWarning = QString())
{
    TDbAutoBackupResult result;
    result.Success = true;
    result.FileName = AFile;
    result.Message = QStringLiteral("Wykonano kopię bazy danych: ") + AFile + QStringLiteral(".");
    result.DeletedCount = ADeleted;
    result.Warning = AWarning;
    return result;
}

} // namespace

class TestDbAutoBackupForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Log checks search the whole file, so a message left by an earlier test would let a later
        // one pass.
        QFile::remove(LogFileName());
        // With 20 ms a window that closes by itself is gone well within the 5 seconds that the
        // QTRY macros wait by default.
        TfrmDbAutoBackup::SetAutoCloseDelay(20);
    }

    void cleanup()
    {
        // The lambdas set by the tests capture local variables by reference. Those are gone when
        // the test function returns, so neither may stay installed; cleanup also runs after a test
        // that failed half way.
        TfrmDbAutoBackup::SetRunner({});
        TDbAutoBackupUI::SetRunBackupHook({});
    }

    // While the backup runs the window cannot be closed; a failure keeps it open with the reason.
    void closingWaitsForTheBackup()
    {
        // Read by the runner and set by the test. The runner sleeps in a loop while the test goes
        // on checking the window, so the two are on different threads and the flag must be atomic.
        std::atomic<bool> go{false};
        TfrmDbAutoBackup::SetRunner([&](const TDbConnectionParams&, const TDbAutoBackupSettings&,
                                        const TDbAutoBackupProgress& AProgress) {
            AProgress(QStringLiteral("Kopia bazy danych do pliku /k/a.zip..."));
            while (!go)
                QThread::msleep(1);
            TDbAutoBackupResult result;
            // Success is left at its default here and only the reason is filled in; the window is
            // then expected to end as abkError with this text as its status.
            result.Message = QStringLiteral("Nie znaleziono pliku bazy danych /d/Orvela.db.");
            return result;
        });
        TfrmDbAutoBackup form;
        form.Prepare(Params(QStringLiteral("/d/Orvela.db")), TDbAutoBackup::Defaults());
        QCOMPARE(form.SubtitleText()->text(), QStringLiteral("Baza /d/Orvela.db"));
        form.show();
        // Nothing has called Start: showing a prepared window is what begins the run. That is why
        // Prepare has to come before show.
        QVERIFY(form.Busy());
        QVERIFY(!form.btnClose->isEnabled());
        QVERIFY(form.pbProgress->isVisible());
        QCOMPARE(form.lblInfo->text(), QStringLiteral("Trwa kopia bazy danych. Nie wyłączaj komputera - po "
                                                      "zakończeniu okno zamknie się samo."));
        // The text comes from the runner's thread and reaches the label through the event loop, so
        // it is waited for and not compared at once.
        QTRY_COMPARE(form.lblStatus->text(), QStringLiteral("Kopia bazy danych do pliku /k/a.zip..."));
        // Two ways out of a dialog are tried, close as from the title bar and reject as from
        // Escape. Both must leave the window open and replace the progress text with the request
        // to wait.
        form.close();
        form.reject();
        QVERIFY(form.isVisible());
        QCOMPARE(form.lblStatus->text(),
                 QStringLiteral("Trwa kopia bazy danych - poczekaj na jej zakończenie."));
        QCOMPARE(form.StatusKind(), abkWarning);

        // Lets the runner leave its loop and return the failure.
        go = true;
        QTRY_VERIFY(form.Finished());
        QCOMPARE(form.StatusKind(), abkError);
        QCOMPARE(form.lblStatus->text(), QStringLiteral("Nie znaleziono pliku bazy danych /d/Orvela.db."));
        QCOMPARE(form.lblInfo->text(),
                 QStringLiteral("Nie wykonano kopii bazy danych. Sprawdź komunikat poniżej i "
                                "ustawienia kopii w parametrach programu."));
        QVERIFY(form.btnClose->isEnabled());
        QVERIFY(!form.pbProgress->isVisible());
        form.Start(); // once finished, it does not run again
        QVERIFY(!form.Busy());
        form.close();
        QVERIFY(!form.isVisible());
    }

    // Each row gives the run's result and the expected window. A deletion count adds a sentence to
    // the status; a warning adds its own text, changes the kind to abkWarning and keeps the window
    // open, so that the warning can be read.
    void finishedStates_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("closesItself");
        QTest::newRow("clean")
            << 2 << ""
            << "Wykonano kopię bazy danych: /k/a.zip. Usunięto najstarsze kopie automatyczne: 2."
            << int(abkSuccess) << true;
        QTest::newRow("with a warning")
            << 0 << "Nie usunięto starych kopii: brak dostępu"
            << "Wykonano kopię bazy danych: /k/a.zip. Nie usunięto starych kopii: brak "
               "dostępu"
            << int(abkWarning) << false;
    }

    void finishedStates()
    {
        QFETCH(int, deleted);
        QFETCH(QString, warning);
        QFETCH(QString, status);
        QFETCH(int, kind);
        QFETCH(bool, closesItself);
        TfrmDbAutoBackup::SetRunner(
            [&](const TDbConnectionParams&, const TDbAutoBackupSettings&, const TDbAutoBackupProgress&) {
                return Succeeded(QStringLiteral("/k/a.zip"), deleted, warning);
            });
        TfrmDbAutoBackup form;
        form.Prepare(Params(QStringLiteral("/d/Orvela.db")), TDbAutoBackup::Defaults());
        // Qt applies a new modality only to a window that is not visible, so it is set before
        // show.
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        QTRY_VERIFY(form.Finished());
        QCOMPARE(form.lblStatus->text(), status);
        QCOMPARE(int(form.StatusKind()), kind);
        QCOMPARE(form.lblInfo->text(), QStringLiteral("Kopia bazy danych zakończona."));
        // A window that should stay cannot be proved by waiting, so the closing timer is checked
        // instead: if it is not running, nothing is about to close the window.
        if (closesItself)
            QTRY_VERIFY(!form.isVisible());
        else
            QVERIFY(!form.tmrClose->isActive());
        QCOMPARE(form.isVisible(), !closesItself);
    }

    // The first close of an administrator with the backup due: a real copy in the window, which
    // closes by itself; with 2 kept the oldest automatic copies go, a hand-made one stays.
    void backupAtCloseRunsWhenDue()
    {
        TBackupDatabase db;
        // With 2 kept, three old automatic copies plus the new one make four, so the two oldest,
        // of 1 and 2 January, must go.
        db.Parameters->SetInteger(QStringLiteral("kopia_liczba_zachowanych"), 2);
        db.Touch(QStringLiteral("Orvela_20250101_100000_auto.zip"));
        db.Touch(QStringLiteral("Orvela_20250102_100000_auto.zip"));
        db.Touch(QStringLiteral("Orvela_20250103_100000_auto.zip"));
        // This name has no "_auto" ending, which marks it as made by hand. It must neither be
        // deleted nor count towards the 2 kept.
        db.Touch(QStringLiteral("Orvela_20250104_100000.zip"));
        const TDbConnectionParams params = db.Params();

        // The copy is due, but with the last argument false nothing may run, and the four files
        // prepared above stay as they are.
        QVERIFY(!TDbAutoBackupUI::BackupAtClose(params, db.Parameters.get(), false));
        QCOMPARE(QDir(db.Backups()).entryList(QDir::Files).size(), 4);

        QVERIFY(TDbAutoBackupUI::BackupAtClose(params, db.Parameters.get(), true));
        const QStringList files = QDir(db.Backups()).entryList(QDir::Files);
        // Four files and one new copy less two deleted leave three: the hand-made one, the
        // automatic one of 3 January and the copy just made.
        QCOMPARE(files.size(), 3);
        QVERIFY(files.contains(QStringLiteral("Orvela_20250104_100000.zip")));
        QVERIFY(files.contains(QStringLiteral("Orvela_20250103_100000_auto.zip")));
        // The new copy's name carries the time of the run and cannot be known beforehand, so it is
        // found as the automatic copy that was not there before.
        QString made;
        for (const QString& file : files)
            if (file.endsWith(QStringLiteral("_auto.zip")) &&
                file != QStringLiteral("Orvela_20250103_100000_auto.zip"))
                made = db.Backups() + QLatin1Char('/') + file;
        QVERIFY(!made.isEmpty());
        QVERIFY2(Log().contains(QStringLiteral("Wykonano kopię bazy danych: %1. Usunięto najstarsze kopie "
                                               "automatyczne: 2.")
                                    .arg(made)),
                 qPrintable(Log()));

        // A copy made today: the daily backup is not due again.
        int runs = 0;
        // From here the hook takes the place of the real run and counts calls. Both later closes,
        // one with today's copy present and one with the automatic backup switched off, must leave
        // the count at 0.
        TDbAutoBackupUI::SetRunBackupHook([&](const TDbConnectionParams&, const TDbAutoBackupSettings&) {
            ++runs;
            return Succeeded(QStringLiteral("/k/b.zip"));
        });
        QVERIFY(!TDbAutoBackupUI::BackupAtClose(params, db.Parameters.get(), true));
        db.Parameters->SetBoolean(QStringLiteral("kopia_automatyczna"), false);
        QVERIFY(!TDbAutoBackupUI::BackupAtClose(params, db.Parameters.get(), true));
        QCOMPARE(runs, 0);
    }

    // The extra button of the exit question: offered while the backup is not due anyway.
    void closeOption()
    {
        TBackupDatabase db;
        bool allowed = true;
        const TExitCloseOptionProvider provider =
            TDbAutoBackupUI::CloseOption([&](TDbConnectionParams& AParams, TProgramParameters*& AParameters) {
                // The provider asks for the database and its parameters each time it is called.
                // The result says whether the button may be offered at all, whatever the state of
                // the backups.
                AParams = db.Params();
                AParameters = db.Parameters.get();
                return allowed;
            });
        QString caption;
        TExitCloseAction action;
        QVERIFY(!provider(caption, action)); // no copy yet: the close makes one anyway
        QVERIFY(!action);
        // With the automatic backup off, closing makes no copy by itself, so the button has a use
        // and both caption and action are filled in.
        db.Parameters->SetBoolean(QStringLiteral("kopia_automatyczna"), false);
        QVERIFY(provider(caption, action));
        QCOMPARE(caption, QStringLiteral("Utwórz kopię bazy i zamknij"));
        QVERIFY(action);
        // The lambda holds this variable by reference, so the same provider sees the change at its
        // next call.
        allowed = false; // not an administrator, or the backup at closing has run
        QVERIFY(!provider(caption, action));

        // A failed copy asks whether to close without one.
        TDbAutoBackupUI::SetRunBackupHook([](const TDbConnectionParams&, const TDbAutoBackupSettings&) {
            TDbAutoBackupResult result;
            result.Message = QStringLiteral("Brak miejsca na dysku.");
            return result;
        });
        TModalScript script;
        // The question is modal and blocks the call that opens it, so the answer is queued first.
        // After dbNo the function returns false, which means the program is not to close.
        script.ThenDialog(dbNo);
        QVERIFY(!TDbAutoBackupUI::BackupBeforeClose(db.Params(), db.Parameters.get()));
        QVERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Message,
                 QStringLiteral("Brak miejsca na dysku.\n\nZamknąć program bez kopii bazy?"));
        QCOMPARE(script.Captions.at(0), QStringList({"Zamknij bez kopii", "Nie"}));
        // The default is No, so pressing Enter without reading does not close the program without
        // a copy.
        QCOMPARE(EffectiveDefaultButton(script.Dialogs.at(0)), dbNo);
        QVERIFY(Log().contains(
            QStringLiteral("Kopia bazy danych przy zamykaniu programu nieudana: Brak miejsca na dysku.")));
    }

    // RemindBackup returns true when the question was asked, whichever answer was given, and false
    // when there was nothing to ask: reminders turned off, or no database file named.
    void reminder()
    {
        TBackupDatabase db;
        int runs = 0;
        // Only the copying is replaced, not the window, so the second part still opens and closes
        // a real TfrmDbAutoBackup.
        TfrmDbAutoBackup::SetRunner(
            [&](const TDbConnectionParams&, const TDbAutoBackupSettings&, const TDbAutoBackupProgress&) {
                ++runs;
                return Succeeded(QStringLiteral("/k/c.zip"));
            });
        TModalScript script;
        script.ThenDialog(dbNo);
        QVERIFY(TDbAutoBackupUI::RemindBackup(db.Params(), db.Parameters.get()));
        QVERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Message,
                 QStringLiteral("Nie wykonano jeszcze żadnej kopii bazy danych.\n\nRegularna "
                                "kopia chroni dane przed utratą (awaria dysku, błąd, wirus). "
                                "Czy wykonać kopię teraz?"));
        QCOMPARE(script.Captions.at(0), QStringList({"Wykonaj kopię teraz", "Później"}));
        // Here the default is Yes, the harmless choice, in contrast to the question about closing
        // without a copy.
        QCOMPARE(EffectiveDefaultButton(script.Dialogs.at(0)), dbYes);
        QVERIFY(Log().contains(QStringLiteral("Przypomnienie o kopii bazy danych - kopia odłożona.")));
        QCOMPARE(runs, 0);

        // The script plays its steps in the order they were added: first the answer to the
        // question, then the window which that answer opens.
        script.ThenDialog(dbYes);
        // The backup window closes by itself after the copy.
        script.ThenWindow<TfrmDbAutoBackup>([](TfrmDbAutoBackup*) {});
        QVERIFY(TDbAutoBackupUI::RemindBackup(db.Params(), db.Parameters.get()));
        QTRY_VERIFY(script.Done());
        QCOMPARE(runs, 1);
        QVERIFY(Log().contains(QStringLiteral("Wykonano kopię bazy danych: /k/c.zip.")));

        // Zero days switches the reminder off. The value is set back to 7 so that the next refusal
        // can only come from the missing file name.
        db.Parameters->SetInteger(QStringLiteral("kopia_przypomnienie_dni"), 0);
        QVERIFY(!TDbAutoBackupUI::RemindBackup(db.Params(), db.Parameters.get()));
        db.Parameters->SetInteger(QStringLiteral("kopia_przypomnienie_dni"), 7);
        TDbConnectionParams noFile = db.Params();
        noFile.Database.clear();
        QVERIFY(!TDbAutoBackupUI::RemindBackup(noFile, db.Parameters.get()));
        QVERIFY(Log().contains(
            QStringLiteral("Przypomnienie o kopii bazy danych: Nie podano pliku bazy danych.")));
        QVERIFY(script.Unexpected.isEmpty());
    }

    // The window opens centred on the screen and stays so while the run brings its progress bar,
    // a status line and then a result over several lines: it grows round its centre, not from
    // its top left corner.
    void staysCentredWhileItsContentGrows_data()
    {
        QTest::addColumn<int>("scale");
        for (const int scale : {100, 125, 150})
            QTest::addRow("%d %%", scale) << scale;
    }

    void staysCentredWhileItsContentGrows()
    {
        QFETCH(int, scale);
        InitializeAppUi();
        SetScale(scale, false);
        // The scale belongs to the whole program. The guard puts it back even when a failed check
        // returns from the middle of the test.
        const auto restoreScale = qScopeGuard([] { SetScale(100, false); });
        std::atomic<bool> go{false};
        TfrmDbAutoBackup::SetRunner([&](const TDbConnectionParams&, const TDbAutoBackupSettings&,
                                        const TDbAutoBackupProgress& AProgress) {
            AProgress(QStringLiteral("Pakowanie kopii do pliku ZIP... 42%"));
            while (!go)
                QThread::msleep(1);
            // The long file name and warning make the result wrap over several lines, and the
            // warning also keeps the window from closing itself before it is measured.
            return Succeeded(QStringLiteral("/home/firma/Dane/Kopie/Orvela_20260105_174502_auto.zip"), 0,
                             QStringLiteral("Nie usunięto starych kopii: Orvela_20250101_100000_auto.zip, "
                                            "Orvela_20250102_100000_auto.zip: brak dostępu do katalogu."));
        });
        TfrmDbAutoBackup form;
        form.Prepare(Params(QStringLiteral("/home/firma/Dane/Orvela.db")), TDbAutoBackup::Defaults());
        // Opened as the first time, not at the size the row before left.
        TAppFormState::DeleteKey(TAppWindowState::FormKey(&form));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect area = form.screen()->availableGeometry();
        // Gives an empty text when the window is centred, otherwise its position and size for the
        // failure message. One pixel is allowed because centres are whole numbers: in an area 800
        // wide with its centre at 399, a window 300 wide placed at 249 has its centre at 398.
        const auto offCentre = [&] {
            const QPoint offset = form.frameGeometry().center() - area.center();
            return qAbs(offset.x()) > 1 || qAbs(offset.y()) > 1 ? QStringLiteral("%1,%2 %3x%4")
                                                                      .arg(form.frameGeometry().x())
                                                                      .arg(form.frameGeometry().y())
                                                                      .arg(form.frameGeometry().width())
                                                                      .arg(form.frameGeometry().height())
                                                                : QString();
        };
        QTRY_COMPARE(form.lblStatus->text(), QStringLiteral("Pakowanie kopii do pliku ZIP... 42%"));
        // A new text can leave layout and resize events waiting; they are handled here, before the
        // window is measured.
        QCoreApplication::processEvents();
        QVERIFY2(offCentre().isEmpty(), qPrintable(QStringLiteral("running: ") + offCentre()));
        const int height = form.height();
        go = true;
        QTRY_VERIFY(form.Finished());
        QCoreApplication::processEvents();
        QVERIFY(form.height() > height); // the result takes more lines than the progress did
        QVERIFY2(offCentre().isEmpty(), qPrintable(QStringLiteral("finished: ") + offCentre()));
        // Growing round the centre must not push an edge off the screen, even at 150 %.
        QVERIFY(area.contains(form.frameGeometry()));
    }

    void screenshots_data() { AddThemeScaleRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        std::atomic<bool> go{false};
        TfrmDbAutoBackup::SetRunner([&](const TDbConnectionParams&, const TDbAutoBackupSettings&,
                                        const TDbAutoBackupProgress& AProgress) {
            AProgress(QStringLiteral("Pakowanie kopii do pliku ZIP... 42%"));
            while (!go)
                QThread::msleep(1);
            // The warning decides the second picture: a clean result would close the window after
            // 20 ms, perhaps before it could be saved.
            return Succeeded(
                QStringLiteral("/home/firma/Dane/Kopie/Orvela_20260105_174502_auto.zip"), 2,
                QStringLiteral("Nie usunięto starych kopii: Orvela_20250101_100000_auto.zip: brak "
                               "dostępu"));
        });
        TfrmDbAutoBackup form;
        form.Prepare(Params(QStringLiteral("/home/firma/Dane/Orvela.db")), TDbAutoBackup::Defaults());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(form.lblStatus->text(), QStringLiteral("Pakowanie kopii do pliku ZIP... 42%"));
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("db-auto-backup-running"), dark, scale));
        go = true;
        QTRY_VERIFY(form.Finished());
        QCoreApplication::processEvents();
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("db-auto-backup-warning"), dark, scale));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below for the
// Q_OBJECT code to be linked.
ORVELA_TEST_MAIN(TestDbAutoBackupForm)
#include "tst_uDbAutoBackupForm.moc"
