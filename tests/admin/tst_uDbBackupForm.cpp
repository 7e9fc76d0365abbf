/*
 * Exercises the window for backup and restore by hand, mostly on real SQLite files in a temporary
 * folder and once against a scripted SQL Server. Open loads a database and shows the window, whose
 * work runs as a job in the background; a test waits for Operation to return to boNone before it
 * looks at the outcome. Before each test init builds the folder and the database afresh, and
 * cleanup waits until no job is left, so that no job loses its files while it runs. The last
 * groups check how the program reacts after the window has closed, and take the pictures.
 */
#include "uTestSupport.h"

#include "admin/uDbBackupForm.h"
#include "admindata/uDbFileBackup.h"
#include "foundation/uAppLog.h"
#include "uBackupTestSupport.h"
#include "uModalScript.h"
#include "uScriptedSqlServer.h"
#include "uTestScreenshots.h"

#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace BackupTest;

class TestDbBackupForm : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    // The database under test, made anew by init with the text "stara" and the number 20. A
    // restore that worked is recognised by other content, a refused one by unchanged bytes.
    QString FDb;

    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // A window showing the database, its first list read.
    std::unique_ptr<TfrmDbBackup> Open(const TDbConnectionParams& AParams)
    {
        // Loading starts the job that reads the list of copies, so the window may still be busy
        // when it is returned. The caller owns it and can destroy it in the middle of a job, as
        // aLateResultIsDropped does.
        auto form = std::make_unique<TfrmDbBackup>();
        form->LoadDatabase(AParams);
        form->show();
        return form;
    }

    static QStringList ListedFiles(const TfrmDbBackup& AForm)
    {
        QStringList names;
        for (int i = 0; i < ListRecordCount(AForm.grdHistory); ++i)
            names << QFileInfo(GetListValue(AForm.grdHistory, i, 1).toString()).fileName();
        return names;
    }

private Q_SLOTS:
    void initTestCase() { RegisterProgramModules(); }

    void init()
    {
        // Removes the folder itself with everything in it, so the next line has to create it again
        // together with "Kopie". Copies made by an earlier test would otherwise appear in the
        // list.
        QDir(FDir.path()).removeRecursively();
        QDir().mkpath(FDir.path() + QStringLiteral("/Kopie"));
        FDb = Path(QStringLiteral("Orvela.db"));
        MakeDatabase(FDb, QStringLiteral("stara"), 20);
    }

    // The count of jobs is shared by all windows and outlives them. Without this wait init could
    // delete the database while a job still reads it.
    void cleanup() { QTRY_COMPARE(TfrmDbBackup::ActiveOperations(), 0); }

    // Units go by 1024 and the decimal sign is a comma: 1047552 is 1023 × 1024 and stays in KB,
    // 1048576 is exactly 1 MB, and 1610612736 is 1.5 × 1024 × 1024 × 1024.
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0 KB";
        QTest::newRow("just under a megabyte") << qint64(1047552) << "1023 KB";
        QTest::newRow("a megabyte") << qint64(1048576) << "1,0 MB";
        QTest::newRow("a gigabyte and a half") << qint64(1610612736) << "1,5 GB";
    }

    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(TfrmDbBackup::SizeText(bytes), text);
    }

    // The folder beside the database is offered and its backups listed, newest first; a backup
    // made now lands there under the database's name and the time, checked.
    void sqliteBackupNow()
    {
        // The dates in the names give the expected order: the copy of 1 March must be listed above
        // the one of 1 January, though it is created second and is an automatic one.
        MakeZip(Path(QStringLiteral("Kopie/Orvela_20250101_100000.zip")), {{"Orvela.db", ReadFile(FDb)}});
        MakeZip(Path(QStringLiteral("Kopie/Orvela_20250301_100000_auto.zip")),
                {{"Orvela.db", ReadFile(FDb)}});
        const auto form = Open(Params(FDb));
        QTRY_COMPARE(form->Operation(), boNone);
        QCOMPARE(form->SubtitleText()->text(), QStringLiteral("Baza ") + FDb);
        QCOMPARE(form->edBackupDirectory->text(), Path(QStringLiteral("Kopie")));
        QCOMPARE(ListedFiles(*form),
                 QStringList({"Orvela_20250301_100000_auto.zip", "Orvela_20250101_100000.zip"}));
        QCOMPARE(form->StatusText(),
                 QStringLiteral("Utwórz kopię albo wybierz kopię z listy, aby odtworzyć bazę."));
        // Nothing has been confirmed yet, so a restore cannot be started from the button.
        QVERIFY(!form->btnRestore->isEnabled());

        form->btnBackup->click();
        // The click returns while the job is still under way. The checks up to the warning run
        // without waiting, so they see the window in its busy state.
        QCOMPARE(form->Operation(), boBackup);
        QVERIFY(!form->btnClose->isEnabled());
        QVERIFY(!form->btnBackup->isEnabled());
        QVERIFY(form->pbProgress->isVisible());
        // A close from the title bar, and the forced close of the program, wait for the job.
        form->close();
        form->reject();
        QVERIFY(form->isVisible());
        QCOMPARE(form->StatusText(),
                 QStringLiteral("Trwa operacja na bazie danych - poczekaj na jej zakończenie."));
        QCOMPARE(form->StatusKind(), bskWarning);

        QTRY_COMPARE(form->Operation(), boNone);
        QCOMPARE(form->StatusKind(), bskSuccess);
        // The time in the name is not known beforehand, so eight and six digits are matched
        // instead. The folder is escaped because a path may contain characters with a meaning in a
        // pattern. The group captures the whole path for the checks below.
        const QRegularExpression done(QStringLiteral("^Utworzono i sprawdzono kopię: (") +
                                      QRegularExpression::escape(Path(QStringLiteral("Kopie/"))) +
                                      QStringLiteral("Orvela_\\d{8}_\\d{6}\\.zip)$"));
        const QRegularExpressionMatch match = done.match(form->StatusText());
        QVERIFY2(match.hasMatch(), qPrintable(form->StatusText()));
        QCOMPARE(ZipNames(match.captured(1)), QStringList({"Orvela.db"}));
        QCOMPARE(ListedFiles(*form).first(), QFileInfo(match.captured(1)).fileName());
        // The restore field names the copy just made, the newest one.
        QCOMPARE(form->edRestoreFile->text(), match.captured(1));
        QVERIFY(form->btnClose->isEnabled());
        QVERIFY(!form->pbProgress->isVisible());
        // Restored stays false after a mere backup; it is set only by a restore that succeeded.
        QVERIFY(!form->Restored());
    }

    // Each row breaks one condition and keeps the others, so the message shows which check
    // refused. The file "kopia.zip" is never created: all these refusals come before the archive
    // is opened.
    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("release");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("kind");
        // A single space stands for the empty field, so the check must ignore white space.
        QTest::newRow("no file") << " " << true << true << true
                                 << "Wybierz kopię z listy albo wpisz ścieżkę pliku kopii." << int(bskError);
        QTest::newRow("not confirmed")
            << "kopia.zip" << false << true << true
            << "Zaznacz potwierdzenie - odtworzenie zastąpi bieżące dane." << int(bskError);
        QTest::newRow("no longer an administrator")
            << "kopia.zip" << true << true << false
            << "Tę funkcję może uruchomić tylko administrator programu." << int(bskError);
        QTest::newRow("the program kept its connections")
            << "kopia.zip" << true << false << true
            << "Odtworzenie anulowane - program nie zamknął połączeń z bazą." << int(bskWarning);
    }

    void restoreRefusals()
    {
        QFETCH(QString, file);
        QFETCH(bool, confirm);
        QFETCH(bool, release);
        QFETCH(bool, admin);
        QFETCH(QString, status);
        QFETCH(int, kind);
        const auto form = Open(Params(FDb));
        int releases = 0;
        // Counts how often the window asks the program to give up its connections, and answers as
        // the row says.
        form->SetReleaseDatabase([&] {
            ++releases;
            return release;
        });
        form->SetAuthorize([admin] { return admin; });
        QTRY_COMPARE(form->Operation(), boNone);
        // The blank name is passed on as it is; joined with the folder it would become a path and
        // no longer test the empty field.
        form->edRestoreFile->setText(file.trimmed().isEmpty() ? file : Path(file));
        form->chkConfirmRestore->setChecked(confirm);
        const QByteArray before = ReadFile(FDb);
        // Called directly and not through the button, which may be disabled, so that the checks
        // inside StartRestore itself are reached.
        QVERIFY(!form->StartRestore());
        QCOMPARE(form->StatusText(), status);
        QCOMPARE(int(form->StatusKind()), kind);
        QCOMPARE(form->Operation(), boNone);
        // Closing the connections disturbs the whole program, so it is asked for last. Only the
        // row in which file, confirmation and rights are all in order gets that far and counts 1;
        // the other three count 0.
        QCOMPARE(releases, admin && confirm && !file.trimmed().isEmpty() ? 1 : 0);
        QCOMPARE(ReadFile(FDb), before);
    }

    // A ZIP without a database: the message, and nothing changes.
    void restoreFromAnArchiveWithoutADatabase()
    {
        const QString zip = Path(QStringLiteral("kopia.zip"));
        // A valid archive whose only entry is a text file, so the failure comes from the content
        // and not from a damaged ZIP.
        MakeZip(zip, {{"czytaj.txt", "tekst"}});
        const auto form = Open(Params(FDb));
        QTRY_COMPARE(form->Operation(), boNone);
        form->edRestoreFile->setText(zip);
        form->chkConfirmRestore->setChecked(true);
        const QByteArray before = ReadFile(FDb);
        QVERIFY(form->btnRestore->isEnabled());
        form->btnRestore->click();
        QTRY_COMPARE(form->Operation(), boNone);
        QCOMPARE(form->StatusText(), QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite."));
        QCOMPARE(form->StatusKind(), bskError);
        QCOMPARE(ReadFile(FDb), before);
        QVERIFY(!form->Restored());
        // The tick stays after a failure, so the user can choose another file and try again; a
        // successful restore clears it.
        QVERIFY(form->chkConfirmRestore->isChecked());
    }

    void restoreFromTheList()
    {
        const QString source = Path(QStringLiteral("nowa.db"));
        // Text and number both differ from those init used, so "nowa:4" at the end can only come
        // from the copy.
        MakeDatabase(source, QStringLiteral("nowa"), 4);
        MakeZip(Path(QStringLiteral("Kopie/Orvela_20250101_100000.zip")), {{"Orvela.db", ReadFile(source)}});
        const auto form = Open(Params(FDb));
        QTRY_COMPARE(form->Operation(), boNone);
        // Choosing a row puts its full path into the restore field, which is where StartRestore
        // takes the file from.
        form->SelectHistory(0);
        QCOMPARE(form->edRestoreFile->text(), Path(QStringLiteral("Kopie/Orvela_20250101_100000.zip")));
        form->chkConfirmRestore->setChecked(true);
        // Neither the release nor the authorize function was set on this window, and the restore
        // goes ahead without them.
        QVERIFY(form->StartRestore());
        QTRY_COMPARE(form->Operation(), boNone);
        QCOMPARE(form->StatusKind(), bskSuccess);
        QVERIFY(form->StatusText().startsWith(QStringLiteral("Odtworzono bazę danych z kopii ")));
        QVERIFY(form->Restored());
        // A new restore needs a new confirmation, so one tick cannot replace the data twice.
        QVERIFY(!form->chkConfirmRestore->isChecked());
        QCOMPARE(Content(FDb), QStringLiteral("nowa:4"));
        // The list is read again: the safety copy is on it.
        QCOMPARE(ListRecordCount(form->grdHistory), 2);
        // Before the data were replaced the old database was saved under this ending. Being the
        // newest file, it stands first, above the copy restored from.
        QVERIFY(ListedFiles(*form).first().endsWith(QStringLiteral("_przed_odtworzeniem.zip")));
    }

    void otherProviderStartsNothing()
    {
        TDbConnectionParams params = Params(FDb);
        params.Provider = QStringLiteral("PostgreSQL");
        params.Server = QStringLiteral("baza.firma.pl");
        const auto form = Open(params);
        // Compared at once, without waiting: for this provider loading must not start a job at
        // all.
        QCOMPARE(form->Operation(), boNone);
        QCOMPARE(TfrmDbBackup::ActiveOperations(), 0);
        QCOMPARE(
            form->StatusText(),
            QStringLiteral(
                "Kopia i odtworzenie są dostępne tylko dla bazy SQL Server i SQLite (wybrano: PostgreSQL)."));
        for (QWidget* control : std::initializer_list<QWidget*>{
                 form->edBackupDirectory, form->btnBackup, form->btnRefresh, form->grdHistory,
                 form->edRestoreFile, form->chkConfirmRestore, form->btnRestore})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(form->btnClose->isEnabled());
        // The button is disabled, but StartBackup must also refuse by itself when called from
        // code.
        QVERIFY(!form->StartBackup());
        QCOMPARE(form->StatusText(),
                 QStringLiteral("Kopia jest dostępna tylko dla wybranej bazy SQL Server lub SQLite."));
    }

    // A SQL Server database: the server's history and its default folder.
    void sqlServerDatabase()
    {
        TScriptedServer server;
        // Two answers are prepared: the server's default folder, which fills the directory field,
        // and a history of one backup. Its size, 1572864, is 1.5 × 1024 × 1024 and must appear as
        // "1,5 MB".
        server.Answer(QStringLiteral("InstanceDefaultBackupPath"),
                      Rows({QString()}, {{QStringLiteral("D:\\Kopie")}}));
        server.Answer(QStringLiteral("msdb.dbo.backupset"),
                      Rows({QStringLiteral("physical_device_name"), QStringLiteral("database_name"),
                            QStringLiteral("backup_finish_date"), QStringLiteral("backup_size"),
                            QStringLiteral("name")},
                           {{QStringLiteral("D:\\Kopie\\Firma_20250101_100000.bak"), QStringLiteral("Firma"),
                             QDateTime(QDate(2025, 1, 1), QTime(10, 0)), 1572864.0, QString()}}));
        TDbConnectionParams params;
        params.Provider = QStringLiteral("SQL Server");
        params.Server = QStringLiteral("127.0.0.1");
        params.Port = 1; // the settings of the database cannot be read: no ZIP
        params.Database = QStringLiteral("Firma");
        const auto form = Open(params);
        // The limit is 20 seconds instead of the usual 5, which leaves time for the connection to
        // port 1 to fail.
        QTRY_COMPARE_WITH_TIMEOUT(form->Operation(), boNone, 20000);
        QCOMPARE(form->SubtitleText()->text(), QStringLiteral("Baza Firma na serwerze 127.0.0.1"));
        QCOMPARE(form->edBackupDirectory->text(), QStringLiteral("D:\\Kopie"));
        QCOMPARE(form->grdHistory->SourceModel()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Plik kopii (na serwerze)"));
        QCOMPARE(ListedFiles(*form).size(), 1);
        QCOMPARE(GetListValue(form->grdHistory, 0, 2).toString(), QStringLiteral("1,5 MB"));
        QVERIFY(form->lblBackupHint->text().startsWith(QStringLiteral("Katalog na komputerze z SQL Server")));
        // With the field empty the refusal must use the wording for a file on the server, which
        // differs from the one for SQLite.
        form->edRestoreFile->clear();
        QVERIFY(!form->StartRestore());
        QCOMPARE(form->StatusText(),
                 QStringLiteral("Wybierz kopię z listy albo wpisz ścieżkę pliku kopii na serwerze."));
    }

    // A window that has gone drops what its job sends later.
    void aLateResultIsDropped()
    {
        auto form = Open(Params(FDb));
        QTRY_COMPARE(form->Operation(), boNone);
        QVERIFY(form->StartBackup());
        // Destroys the window while its backup runs. The job must still finish and lower the
        // count, without touching the window that is gone.
        form.reset();
        QTRY_COMPARE(TfrmDbBackup::ActiveOperations(), 0);
    }

    // The restart depends on whether the connections were closed, not only on success: once
    // released they are gone, so a failed restore also restarts the program, with another message.
    // If neither happened, the program simply goes on.
    void theProgramsEntry_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("released");
        QTest::addColumn<QString>("message"); // empty: no message, no restart
        QTest::newRow("restored")
            << true << true
            << "Odtworzono bazę danych z kopii. Program uruchomi się ponownie i połączy się z "
               "odtworzoną bazą.";
        QTest::newRow("released, then failed") << false << true
                                               << "Nie odtworzono bazy danych - połączenia z bazą zostały "
                                                  "zamknięte. Program uruchomi się ponownie i "
                                                  "połączy się z bieżącą bazą.";
        QTest::newRow("nothing happened") << false << false << "";
    }

    void theProgramsEntry()
    {
        QFETCH(bool, restored);
        QFETCH(bool, released);
        QFETCH(QString, message);
        QFile::remove(LogFileName());
        int restarts = 0;
        TModalScript script;
        // A dialog is scripted only where one is expected; any other would be recorded in
        // Unexpected and fail the test.
        if (!message.isEmpty())
            script.ThenDialog(dbOk);
        // The last function takes the place of the window: it calls the release function if the
        // row says so and reports whether the restore worked. The one before it counts restarts
        // instead of restarting.
        const bool result = TfrmDbBackup::ExecuteForProgram(
            Params(FDb), QStringLiteral("jan"), [] { return true; }, [&] { ++restarts; },
            [&](const TDbConnectionParams&, TDbReleaseFunc ARelease, TDbAuthorizeFunc) {
                if (released)
                    ARelease();
                return restored;
            });
        QCOMPARE(result, !message.isEmpty());
        QCOMPARE(restarts, message.isEmpty() ? 0 : 1);
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(script.Dialogs.at(0).Message, message);
        QFile log(LogFileName());
        log.open(QIODevice::ReadOnly);
        // The log names the user only when data were really replaced; a failed attempt must not
        // leave this line.
        QCOMPARE(QString::fromUtf8(log.readAll())
                     .contains(QStringLiteral("Użytkownik jan odtworzył bazę danych z kopii.")),
                 restored);
    }

    void screenshots_data() { AddThemeScaleRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        MakeZip(Path(QStringLiteral("Kopie/Orvela_20250101_100000.zip")), {{"Orvela.db", ReadFile(FDb)}});
        MakeZip(Path(QStringLiteral("Kopie/Orvela_20250301_100000_auto.zip")),
                {{"Orvela.db", ReadFile(FDb)}});
        const auto form = Open(Params(FDb));
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_COMPARE(form->Operation(), boNone);
        // Fills the restore field, so the picture shows the window with a copy chosen.
        form->SelectHistory(0);
        // As on a monitor large enough for the window (the test's screen is 800 x 600).
        form->resize(form->size().expandedTo(form->sizeHint()));
        QCoreApplication::processEvents();
        SaveScreenshot(form.get(), ScreenshotName(QStringLiteral("db-backup"), dark, scale));
        form->btnBackup->click();
        // Events are handled just once, to paint the busy state; waiting longer could let the job
        // end before the picture is taken.
        QCoreApplication::processEvents();
        SaveScreenshot(form.get(), ScreenshotName(QStringLiteral("db-backup-running"), dark, scale));
        // Lets the backup end while the window still exists, before the pointer that owns it goes
        // out of scope.
        QTRY_COMPARE(form->Operation(), boNone);
    }
};

ORVELA_TEST_MAIN(TestDbBackupForm)
#include "tst_uDbBackupForm.moc"
