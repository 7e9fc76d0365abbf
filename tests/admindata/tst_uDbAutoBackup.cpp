/*
 * Checks the automatic database backup from its stored settings to the copies it leaves behind.
 * The schedule, reminder, validation and pruning rules are tested as plain calls with fixed dates
 * and file names, so they do not depend on the current time. The later tests call
 * TDbAutoBackup::Run, first on a SQLite file in a temporary folder and then against a scripted SQL
 * Server, and look at the result, the warning and the files removed. The time zone set in
 * initTestCase applies to the whole run, and the date expectations around the clock changes rest
 * on it.
 */
#include "uTestSupport.h"

#include "admindata/uDbAutoBackup.h"
#include "admindata/uDbFileBackup.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uProgramParameters.h"
#include "uBackupTestSupport.h"
#include "uScriptedSqlServer.h"
#include "uTestDatabase.h"

#include <QDir>
#include <ctime>

using namespace BackupTest;

namespace {

// The text is read as local time, so the zone set in initTestCase applies. An empty text gives an
// invalid QDateTime, which the tests pass as "no copy yet".
QDateTime At(const QString& AText)
{
    return QDateTime::fromString(AText, QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Starts from the defaults and changes two fields, so a test states just the values it depends on.
TDbAutoBackupSettings Settings(TDbBackupFrequency AFrequency, int AReminderDays = 7)
{
    TDbAutoBackupSettings settings = TDbAutoBackup::Defaults();
    settings.Frequency = AFrequency;
    settings.ReminderDays = AReminderDays;
    return settings;
}

void Touch(const QString& AFileName)
{
    QFile file(AFileName);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

} // namespace

// Qt Test calls initTestCase before the other slots and runs a test once for each row of the
// function with the same name and "_data" added.
class TestDbAutoBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A zone with daylight-saving time: the schedule must follow the wall clock across it.
        qputenv("TZ", "Europe/Warsaw");
        // Makes the C library take over the changed TZ variable; without it local times could
        // still be worked out in the machine's own zone.
        tzset();
    }

    void loadCorrectsStoredValues()
    {
        TTestDatabase db;
        TDbMigrator migrator;
        // The parameters table has to exist before anything is loaded, so its schema step is
        // registered and migrated first.
        RegisterProgramParametersSchema(migrator);
        QString error;
        QVERIFY2(migrator.Migrate(&db.Connection(), error), qPrintable(error));
        TProgramParameters parameters(&db.Connection());

        // Nothing is stored yet, so these are the values a new installation starts with.
        TDbAutoBackupSettings settings = TDbAutoBackup::Load(&parameters);
        QVERIFY(settings.Enabled);
        QCOMPARE(settings.Frequency, bfDaily);
        QCOMPARE(settings.KeepCount, 14);
        QCOMPARE(settings.ReminderDays, 7);
        QVERIFY(!settings.Zip);
        QVERIFY(settings.Directory.isEmpty());

        // Each value is out of range, and loading puts the default in its place instead of the
        // nearest limit: 400 kept copies become 14, not 365, and -1 reminder days become 7, not 0.
        parameters.SetString(QStringLiteral("kopia_czestotliwosc"), QStringLiteral("5"));
        parameters.SetString(QStringLiteral("kopia_liczba_zachowanych"), QStringLiteral("400"));
        parameters.SetString(QStringLiteral("kopia_przypomnienie_dni"), QStringLiteral("-1"));
        // Blanks around the folder are cut on loading.
        parameters.SetString(QStringLiteral("kopia_katalog"), QStringLiteral("  /srv/kopie "));
        settings = TDbAutoBackup::Load(&parameters);
        QCOMPARE(settings.Frequency, bfDaily);
        QCOMPARE(settings.KeepCount, 14);
        QCOMPARE(settings.ReminderDays, 7);
        QCOMPARE(settings.Directory, QStringLiteral("/srv/kopie"));

        settings = Settings(bfWeekly, 3);
        // Zero is a valid setting that turns pruning off, so it must come back as 0 and not be
        // taken for a missing value and replaced by 14.
        settings.KeepCount = 0;
        settings.Zip = true;
        settings.Enabled = false;
        TDbAutoBackup::Save(&parameters, settings);
        const TDbAutoBackupSettings read = TDbAutoBackup::Load(&parameters);
        QCOMPARE(read.Frequency, bfWeekly);
        // The frequency is stored as its number, so the numeric values of TDbBackupFrequency are
        // part of the data format and must not be renumbered.
        QCOMPARE(parameters.GetString(QStringLiteral("kopia_czestotliwosc")), QStringLiteral("2"));
        QCOMPARE(read.KeepCount, 0);
        QCOMPARE(read.ReminderDays, 3);
        QVERIFY(read.Zip && !read.Enabled);

        settings.Directory = QStringLiteral("Kopie");
        QCOMPARE(
            ExceptionMessage([&] { TDbAutoBackup::Save(&parameters, settings); }),
            QStringLiteral("Katalog kopii: podaj pełną ścieżkę, np. /home/firma/Kopie (baza SQL Server - na "
                           "komputerze z serwerem, np. C:\\Kopie lub \\\\serwer\\kopie)."));
        QCOMPARE(TDbAutoBackup::Load(&parameters).Frequency, bfWeekly); // nothing written
    }

    void validate_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("reminder");
        QTest::addColumn<QString>("message");
        const QString path =
            QStringLiteral("Katalog kopii: podaj pełną ścieżkę, np. /home/firma/Kopie (baza SQL "
                           "Server - na komputerze z serwerem, np. C:\\Kopie lub \\\\serwer\\kopie).");
        // An empty folder is valid; runBacksUpAndPrunes shows where a SQLite copy goes then.
        QTest::newRow("empty") << "" << 14 << 7 << "";
        QTest::newRow("local folder") << "/home/firma/Kopie" << 14 << 7 << "";
        QTest::newRow("small drive letter") << "d:\\kopie" << 14 << 7 << "";
        // Zero for both numbers is the lower limit and is accepted, as is a network path.
        QTest::newRow("unc") << "\\\\serwer\\kopie" << 0 << 0 << "";
        QTest::newRow("relative") << "Kopie" << 14 << 7 << path;
        // A drive letter counts as a full path when a backslash follows the colon. "C:" and
        // "C:Kopie" would depend on the drive's current folder, and a forward slash is refused as
        // well.
        QTest::newRow("bare drive") << "C:" << 14 << 7 << path;
        QTest::newRow("drive without delimiter") << "C:Kopie" << 14 << 7 << path;
        QTest::newRow("forward slashes on a drive") << "C:/Kopie" << 14 << 7 << path;
        // The slash and 260 letters make 261 characters, one over the limit.
        QTest::newRow("too long") << "/" + QString(260, 'k') << 14 << 7
                                  << "Katalog kopii: najwyżej 260 znaków.";
        // 366 is one above the upper limit and -1 in the next row is one below the lower one.
        QTest::newRow("keep") << "" << 366 << 7
                              << "Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii).";
        QTest::newRow("reminder") << "" << 14 << -1
                                  << "Przypomnienie o kopii: od 0 do 365 dni (0 - bez przypomnienia).";
    }

    void validate()
    {
        QFETCH(QString, directory);
        QFETCH(int, keep);
        QFETCH(int, reminder);
        QFETCH(QString, message);
        TDbAutoBackupSettings settings = TDbAutoBackup::Defaults();
        settings.Directory = directory;
        settings.KeepCount = keep;
        settings.ReminderDays = reminder;
        QString text;
        // The result and the text must agree: true comes with an empty message, false with the
        // exact message for the user.
        QCOMPARE(TDbAutoBackup::Validate(settings, text), message.isEmpty());
        QCOMPARE(text, message);
    }

    void schedule_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("last"); // empty: no copy yet
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("due");
        // Daily goes by the calendar date, not by 24 hours: two minutes across midnight make a
        // copy due, while in the next row almost a full day within one date does not.
        QTest::newRow("daily after midnight") << int(bfDaily) << "2026-05-04 23:59"
                                              << "2026-05-05 00:01" << true;
        QTest::newRow("daily same day") << int(bfDaily) << "2026-05-05 00:01"
                                        << "2026-05-05 23:59" << false;
        // Weekly also looks at the time of day: seven dates later at 17:00 is still too early for
        // a copy made at 18:00.
        QTest::newRow("weekly an hour short") << int(bfWeekly) << "2026-05-04 18:00"
                                              << "2026-05-11 17:00" << false;
        QTest::newRow("weekly exactly") << int(bfWeekly) << "2026-05-04 18:00"
                                        << "2026-05-11 18:00" << true;
        // 168.5 hours have passed, but the wall clock has not reached 18:00 yet.
        QTest::newRow("weekly over the autumn change") << int(bfWeekly) << "2026-10-19 18:00"
                                                       << "2026-10-26 17:30" << false;
        // 167 hours only, and Monday 18:00 is here.
        QTest::newRow("weekly over the spring change") << int(bfWeekly) << "2026-03-23 18:00"
                                                       << "2026-03-30 18:00" << true;
        // With no earlier copy there is nothing to count from, so a copy is due at once.
        QTest::newRow("no copy daily") << int(bfDaily) << ""
                                       << "2026-05-05 10:00" << true;
        QTest::newRow("no copy weekly") << int(bfWeekly) << ""
                                        << "2026-05-05 10:00" << true;
        // One minute after the last copy is enough, as this frequency does not depend on the time
        // passed.
        QTest::newRow("every close") << int(bfEveryClose) << "2026-05-05 09:59"
                                     << "2026-05-05 10:00" << true;
    }

    void schedule()
    {
        QFETCH(int, frequency);
        QFETCH(QString, last);
        QFETCH(QString, now);
        QFETCH(bool, due);
        TDbAutoBackupSettings settings = Settings(TDbBackupFrequency(frequency));
        QCOMPARE(TDbAutoBackup::IsDue(settings, At(last), At(now)), due);
        // Switching the automatic backup off overrides the schedule in every row, even where no
        // copy exists.
        settings.Enabled = false;
        QVERIFY(!TDbAutoBackup::IsDue(settings, At(last), At(now)));
    }

    void reminder()
    {
        const QDateTime last = At(QStringLiteral("2026-03-23 18:00"));
        // Zero days turns the reminder off even when no copy was ever made; with 7 days the same
        // situation reminds at once.
        QVERIFY(!TDbAutoBackup::IsReminderDue(Settings(bfDaily, 0), QDateTime(),
                                              At(QStringLiteral("2026-05-01 10:00"))));
        QVERIFY(TDbAutoBackup::IsReminderDue(Settings(bfDaily, 7), QDateTime(),
                                             At(QStringLiteral("2026-05-01 10:00"))));
        // The clock moves forward on 29 March, so only 167 hours have passed, yet seven days by
        // the wall clock are complete. One minute earlier, at 17:59, the reminder is not due.
        QVERIFY(
            TDbAutoBackup::IsReminderDue(Settings(bfDaily, 7), last, At(QStringLiteral("2026-03-30 18:00"))));
        QVERIFY(!TDbAutoBackup::IsReminderDue(Settings(bfDaily, 7), last,
                                              At(QStringLiteral("2026-03-30 17:59"))));
        TDbAutoBackupSettings off = Settings(bfDaily, 7);
        off.Enabled = false; // the reminder works with the automatic backup off
        QVERIFY(TDbAutoBackup::IsReminderDue(off, QDateTime(), At(QStringLiteral("2026-05-01 10:00"))));

        // The age counts calendar dates: 20 minutes across midnight read as one day, and over two
        // hours within one date as 0. The Polish noun changes with the number, "dzień" for 1 and
        // "dni" for 0.
        QCOMPARE(TDbAutoBackup::LastBackupText(At(QStringLiteral("2026-05-04 23:50")),
                                               At(QStringLiteral("2026-05-05 00:10"))),
                 QStringLiteral("Ostatnia kopia bazy danych: 2026-05-04 23:50 (1 dzień temu)."));
        QCOMPARE(TDbAutoBackup::LastBackupText(At(QStringLiteral("2026-05-05 08:00")),
                                               At(QStringLiteral("2026-05-05 10:10"))),
                 QStringLiteral("Ostatnia kopia bazy danych: 2026-05-05 08:00 (0 dni temu)."));
        QCOMPARE(TDbAutoBackup::LastBackupText(QDateTime(), At(QStringLiteral("2026-05-05 10:10"))),
                 QStringLiteral("Nie wykonano jeszcze żadnej kopii bazy danych."));
    }

    void filesToDelete()
    {
        // Three files count as automatic copies of FIRMA, the third despite its different letter
        // case. Keeping 2 removes the one from 1 January. If the case mattered, only two would
        // count and nothing would go; the hand-made copy and the older one of INNA must neither
        // count nor be removed.
        const QStringList files{"/k/FIRMA_20260101_100000_auto.zip", "/k/FIRMA_20260102_100000_auto.zip",
                                "/k/firma_20260103_100000_AUTO.zip", "/k/FIRMA_20260104_100000.zip",
                                "/k/INNA_20250101_100000_auto.zip"};
        QCOMPARE(TDbAutoBackup::FilesToDelete(files, QStringLiteral("FIRMA"), 2, QStringLiteral(".zip")),
                 QStringList({"/k/FIRMA_20260101_100000_auto.zip"}));
        // Zero means keep everything, not keep none.
        QCOMPARE(TDbAutoBackup::FilesToDelete(files, QStringLiteral("FIRMA"), 0, QStringLiteral(".zip")),
                 QStringList());
        // Keeping more copies than there are must give an empty list.
        QCOMPARE(TDbAutoBackup::FilesToDelete(files, QStringLiteral("FIRMA"), 5, QStringLiteral(".zip")),
                 QStringList());
        // The extension limits the choice, so ZIP copies are left alone when the new copy is a
        // ".bak".
        QCOMPARE(TDbAutoBackup::FilesToDelete(files, QStringLiteral("FIRMA"), 1, QStringLiteral(".bak")),
                 QStringList());
    }

    // An automatic copy of a SQLite database; with 2 kept, the oldest automatic copies go and the
    // hand-made and safety copies stay.
    void runBacksUpAndPrunes_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("deleted");
        // The new copy counts among those kept: three old automatic copies and the new one make
        // four, so keeping 2 deletes two and leaves the new one and that of 3 January.
        QTest::newRow("keep 2") << 2 << 2;
        QTest::newRow("keep 0") << 0 << 0;
    }

    void runBacksUpAndPrunes()
    {
        QFETCH(int, keep);
        QFETCH(int, deleted);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("Orvela.db"));
        MakeDatabase(db, QStringLiteral("dane"), 5);
        // The settings name no folder, and the result below must land in "Kopie" beside the
        // database file.
        const QString folder = dir.filePath(QStringLiteral("Kopie"));
        QDir().mkpath(folder);
        // Three automatic copies, one made by hand and one safety copy. The last two have older
        // dates, so pruning by date alone would take them first.
        const QStringList old{"Orvela_20250101_100000_auto.zip", "Orvela_20250102_100000_auto.zip",
                              "Orvela_20250103_100000_auto.zip", "Orvela_20240101_100000.zip",
                              "Orvela_20240101_100000_przed_odtworzeniem.zip"};
        for (const QString& name : old)
            Touch(QDir(folder).filePath(name));

        TDbAutoBackupSettings settings = TDbAutoBackup::Defaults();
        settings.KeepCount = keep;
        QStringList progress;
        const TDbAutoBackupResult result =
            TDbAutoBackup::Run(Params(db), settings, [&](const QString& AText) { progress << AText; });
        QVERIFY2(result.Success, qPrintable(result.Message));
        QVERIFY(result.FileName.startsWith(folder + QStringLiteral("/Orvela_")));
        QVERIFY(result.FileName.endsWith(QStringLiteral("_auto.zip")));
        QCOMPARE(result.Message, QStringLiteral("Wykonano kopię bazy danych: %1.").arg(result.FileName));
        QCOMPARE(result.DeletedCount, deleted);
        QVERIFY(result.Warning.isEmpty());
        // The pruning step is announced when a limit is set and is left out altogether with 0.
        QCOMPARE(progress.contains(QStringLiteral("Usuwanie najstarszych kopii automatycznych...")),
                 keep > 0);

        const QStringList left = QDir(folder).entryList(QDir::Files);
        QVERIFY(left.contains(QFileInfo(result.FileName).fileName()));
        QCOMPARE(left.contains(QStringLiteral("Orvela_20250103_100000_auto.zip")), true);
        QCOMPARE(left.contains(QStringLiteral("Orvela_20250101_100000_auto.zip")), keep == 0);
        QCOMPARE(left.contains(QStringLiteral("Orvela_20250102_100000_auto.zip")), keep == 0);
        QVERIFY(left.contains(QStringLiteral("Orvela_20240101_100000.zip")));
        QVERIFY(left.contains(QStringLiteral("Orvela_20240101_100000_przed_odtworzeniem.zip")));

        // The copy just made has to be found as the latest one; a minute leaves room for a slow
        // machine.
        QDateTime newest;
        QString message;
        QVERIFY(TDbAutoBackup::LastBackupTime(Params(db), newest, message, QString()));
        QVERIFY(newest.secsTo(QDateTime::currentDateTime()) < 60);
    }

    void runFailureKeepsOldCopies()
    {
        QTemporaryDir dir;
        // This database file is never created, so the backup itself has to fail.
        const QString db = dir.filePath(QStringLiteral("Brak.db"));
        TDbAutoBackupSettings settings = TDbAutoBackup::Defaults();
        settings.Directory = dir.filePath(QStringLiteral("k"));
        QDir().mkpath(settings.Directory);
        // An old automatic copy that must survive: a failed run may not delete copies, or the user
        // could end up with none.
        Touch(settings.Directory + QStringLiteral("/Brak_20250101_100000_auto.zip"));
        const TDbAutoBackupResult result = TDbAutoBackup::Run(Params(db), settings);
        QVERIFY(!result.Success);
        QCOMPARE(result.Message, QStringLiteral("Nie znaleziono pliku bazy danych %1.").arg(db));
        // The name planned for the copy is filled in even on failure, so a file name in the result
        // does not mean that a copy exists.
        QVERIFY(result.FileName.endsWith(QStringLiteral("_auto.zip")));
        QVERIFY(QFileInfo::exists(settings.Directory + QStringLiteral("/Brak_20250101_100000_auto.zip")));

        // The database is still missing, but the message is about the folder, so the settings are
        // checked before the database file is looked for.
        settings.Directory = QStringLiteral("Kopie");
        QVERIFY(TDbAutoBackup::Run(Params(db), settings)
                    .Message.startsWith(QStringLiteral("Katalog kopii: podaj")));
    }

    // ZIP asked for, the server elsewhere: a ".bak" on the server, with the reason as a warning.
    void sqlServerZipWithAServerElsewhere()
    {
        TScriptedServer server;
        server.Databases = {QStringLiteral("Firma")};
        // The answer about the server names the machine SRV, the name that the warning below must
        // repeat.
        server.Answer(
            QStringLiteral("ComputerNamePhysicalNetBIOS"),
            Rows({QString(), QString(), QString(), QString()},
                 {{QStringLiteral("SRV"), 4, QStringLiteral("Express"), QStringLiteral("16.0.1000.6")}}));
        // The folder as the server lists it: name, depth and a mark for a file. Two of the copies
        // are automatic and the newest one is made by hand.
        server.Answer(
            QStringLiteral("xp_dirtree"),
            Rows({QString(), QString(), QString()}, {{QStringLiteral("Firma_20250101_100000_auto.bak"), 1, 1},
                                                     {QStringLiteral("Firma_20250102_100000_auto.bak"), 1, 1},
                                                     {QStringLiteral("Firma_20250103_100000.bak"), 1, 1}}));
        TDbConnectionParams params;
        params.Provider = QStringLiteral("SQL Server");
        params.Server = QStringLiteral("SRV");
        params.Database = QStringLiteral("Firma");
        TDbAutoBackupSettings settings = TDbAutoBackup::Defaults();
        settings.Zip = true;
        settings.KeepCount = 1;
        settings.Directory = QStringLiteral("D:\\Kopie");
        const TDbAutoBackupResult result = TDbAutoBackup::Run(params, settings);
        QVERIFY2(result.Success, qPrintable(result.Message));
        // The path belongs to the server, so the parts are joined with a backslash even when the
        // test runs on another system.
        QVERIFY(result.FileName.startsWith(QStringLiteral("D:\\Kopie\\Firma_")));
        QVERIFY(result.FileName.endsWith(QStringLiteral("_auto.bak")));
        // Falling back to ".bak" still counts as success; the reason goes into Warning and not
        // into Message.
        QCOMPARE(result.Warning,
                 QStringLiteral("Kopia w pliku ZIP wymaga SQL Server na tym komputerze (serwer działa "
                                "na komputerze SRV) - wykonano kopię .bak na serwerze."));
        // The server's list does not hold the new copy yet: keeping one leaves the newest old one.
        QCOMPARE(result.DeletedCount, 1);
        // The file is on the server's disk, so it is deleted by a server procedure that gets the
        // full path. Of the two listed automatic copies the one from 2 January stays and the one
        // from 1 January goes; the hand-made copy is not counted.
        QCOMPARE(server.Find(QStringLiteral("EXEC master.dbo.xp_delete_file")).Param(QStringLiteral("plik")),
                 QStringLiteral("D:\\Kopie\\Firma_20250101_100000_auto.bak"));
    }
};

ORVELA_TEST_MAIN(TestDbAutoBackup)
#include "tst_uDbAutoBackup.moc"
