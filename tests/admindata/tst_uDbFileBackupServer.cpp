/*
 * Exercises packing SQL Server backups into ZIP archives and restoring from them, with a scripted
 * server standing in for a real one. ScriptLocalServer supplies canned answers and writes a fixed
 * byte pattern to the file a BACKUP DATABASE statement names, so the tested code has a real file
 * to pack and delete. The tests then compare the archive's content, what is left in the ZIP and
 * work folders, and the message text. init() empties those folders before each test function and
 * data row, which is why exact folder listings can be expected. Polish messages are compared
 * literally, so rewording one in the tested code means changing it here too.
 */
#include "uTestSupport.h"

#include "admindata/uDbFileBackup.h"
#include "admindata/uDbZipBackup.h"
#include "foundation/uAppEnvironment.h"
#include "uBackupTestSupport.h"
#include "uScriptedSqlServer.h"
#include "uTestDatabase.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <pwd.h>
#include <sys/xattr.h>
#include <zlib.h>

using namespace BackupTest;

namespace {

TDbConnectionParams Server()
{
    TDbConnectionParams params;
    params.Name = QStringLiteral("firma");
    params.Provider = QStringLiteral("SQL Server");
    params.Server = QStringLiteral("localhost");
    params.Database = QStringLiteral("Firma");
    return params;
}

// The fixed seed makes each call return the same 300000 bytes, so a test can call this again to
// get the expected content instead of keeping a copy. One byte in 17 is pseudo-random and the
// others cycle through A to E.
QByteArray BakData()
{
    QByteArray data(300000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i % 17 == 0 ? generator.bounded(256) : 'A' + i % 5);
    return data;
}

// Replaces an existing file but does not create its folder, so callers make the folder first. The
// result is false when the file cannot be opened or takes fewer bytes than given.
bool WriteFile(const QString& AFileName, const QByteArray& AData)
{
    QFile file(AFileName);
    return file.open(QIODevice::WriteOnly) && file.write(AData) == AData.size();
}

// What the archive holds under its one entry.
QByteArray Unpacked(const QString& AZipFile)
{
    TDbBackupArchive archive(AZipFile);
    // The entry is unpacked next to the archive and removed again before returning, so a later
    // listing of that folder shows just the archive.
    const QString target = AZipFile + QStringLiteral(".out");
    archive.Extract(0, target);
    const QByteArray data = ReadFile(target);
    QFile::remove(target);
    return data;
}

} // namespace

class TestDbFileBackupServer : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // A server on this computer that writes the ".bak" files it is asked for.
    void ScriptLocalServer(TScriptedServer& AServer, const QString& AComputer = ComputerName())
    {
        // Scripting the same server a second time with another computer name makes the newer name
        // count; restoreRefusals() relies on this to turn a remote server into a local one.
        AServer.Databases = {QStringLiteral("Firma")};
        AServer.Answer(QStringLiteral("ComputerNamePhysicalNetBIOS"),
                       Rows({QString(), QString(), QString(), QString()},
                            {{AComputer, 3, QStringLiteral("Enterprise"), QStringLiteral("16.0.1000.6")}}));
        AServer.Answer(QStringLiteral("sys.dm_server_services"),
                       Rows({QString()}, {{QStringLiteral("nobody")}}));
        // Statements other than BACKUP DATABASE have no effect on disk. The target comes from the
        // statement's own "plik" parameter, so the file appears exactly where the tested code
        // asked for it.
        AServer.OnExecute = [](const TServerStatement& AStatement) {
            if (AStatement.Sql.startsWith(QStringLiteral("BACKUP DATABASE")))
                WriteFile(AStatement.Param(QStringLiteral("plik")), BakData());
        };
    }

    // Hidden files are included so that a forgotten temporary file shows up too. A folder that
    // does not exist gives an empty list, so comparing with an empty list also passes when the
    // folder was never created.
    QStringList FilesIn(const QString& AFolder) const
    {
        return QDir(AFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private Q_SLOTS:
    void init()
    {
        // The temporary folder keeps its path for the whole run, so it is deleted and made again
        // under the same name. The default ZIP folder lies outside it and has to be cleared
        // separately; the work folder is inside the default one and goes with it. Anything else
        // kept in that default folder is deleted as well.
        QDir(FDir.path()).removeRecursively();
        QDir().mkpath(FDir.path());
        QDir(TDbFileBackup::DefaultZipDirectory()).removeRecursively();
    }

    void folderRules()
    {
        // Surrounding spaces and a closing separator are dropped, except where the separator is
        // what makes the path a root: "D:\" and "/" stay whole, and a bare "D:" gains its
        // backslash, since on Windows "D:" alone means the current folder of that drive.
        QCOMPARE(TDbFileBackup::ZipDirectory(QStringLiteral("  D:\\Kopie\\ ")), QStringLiteral("D:\\Kopie"));
        QCOMPARE(TDbFileBackup::ZipDirectory(QStringLiteral("D:")), QStringLiteral("D:\\"));
        QCOMPARE(TDbFileBackup::ZipDirectory(QStringLiteral("D:\\")), QStringLiteral("D:\\"));
        QCOMPARE(TDbFileBackup::ZipDirectory(QStringLiteral("/srv/kopie/")), QStringLiteral("/srv/kopie"));
        QCOMPARE(TDbFileBackup::ZipDirectory(QStringLiteral("/")), QStringLiteral("/"));
        QCOMPARE(TDbFileBackup::ZipDirectory(QString()), TDbFileBackup::DefaultZipDirectory());
        QCOMPARE(TDbFileBackup::WorkDirectory(),
                 TDbFileBackup::DefaultZipDirectory() + QStringLiteral("/Robocze"));

        QVERIFY(TDbFileBackup::IsNetworkPath(QStringLiteral("\\\\serwer\\kopie")));
        QVERIFY(TDbFileBackup::IsNetworkPath(QStringLiteral("\\\\?\\UNC\\serwer\\kopie")));
        QVERIFY(!TDbFileBackup::IsNetworkPath(QStringLiteral("\\\\?\\C:\\Kopie")));
        QVERIFY(!TDbFileBackup::IsNetworkPath(QStringLiteral("C:\\Kopie")));
        // A folder that does not exist yet, below a local one, still has to be judged local.
        QVERIFY(!TDbFileBackup::IsNetworkPath(FDir.path() + QStringLiteral("/nie/ma")));

        // Paths in Windows form are compared without regard to case, while paths with forward
        // slashes keep it, as the last check here shows.
        QVERIFY(TDbFileBackup::SameDirectory(QStringLiteral("C:\\Kopie"), QStringLiteral(" c:\\kopie\\")));
        QVERIFY(TDbFileBackup::SameDirectory(QStringLiteral("/srv/kopie/"), QStringLiteral("/srv/kopie")));
        QVERIFY(!TDbFileBackup::SameDirectory(QStringLiteral("/srv/Kopie"), QStringLiteral("/srv/kopie")));
    }

    void backupPacksTheServersFileAndRemovesIt()
    {
        TScriptedServer server;
        ScriptLocalServer(server);
        // The "zip" subfolder does not exist at this point, so the backup has to create it, and
        // the 0700 check below looks at the rights it was given.
        const QString zip = Path(QStringLiteral("zip/Firma_20260105_101500.zip"));
        QString message;
        QVERIFY2(TDbFileBackup::BackupSqlServerZip(Server(), zip, message), qPrintable(message));
        QVERIFY(message.isEmpty());

        const QString work = TDbFileBackup::WorkDirectory();
        // The server writes into the work folder, not next to the ZIP, and the work file takes the
        // archive's base name with ".bak".
        QCOMPARE(server.Find(QStringLiteral("BACKUP DATABASE")).Param(QStringLiteral("plik")),
                 work + QStringLiteral("/Firma_20260105_101500.bak"));
        QCOMPARE(ZipNames(zip), QStringList({"Firma_20260105_101500.bak"}));
        QCOMPARE(Unpacked(zip), BakData());
        QCOMPARE(FilesIn(work), QStringList()); // the ".bak" is gone
        QCOMPARE(FilesIn(Path(QStringLiteral("zip"))), QStringList({"Firma_20260105_101500.zip"}));
        QCOMPARE(Mode(zip), 0600);
        QCOMPARE(Mode(Path(QStringLiteral("zip"))), 0700);
        // The masks leave just the bits for others: 0077 & ~0070 is 0007, so a mode of 0770 passes
        // and 0771 fails.
        QCOMPARE(Mode(work) & 0077 & ~0070,
                 0); // nothing for other users (the group bits show the list's mask)
    }

    void refusalsWriteNothing_data()
    {
        // An empty "computer" stands for this computer and an empty "failing" for a server that
        // fails nothing. A "zip" starting with @ is used as written after the @; otherwise it is
        // placed below the temporary folder.
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("message");
        QTest::newRow("server elsewhere")
            << "INNY"
            << ""
            << "zip/k.zip"
            << "Kopia bazy danych: kopia w pliku ZIP wymaga SQL Server na tym komputerze (serwer działa na "
               "komputerze "
               "INNY) - wykonaj ją na komputerze z serwerem albo wyłącz kopię ZIP w parametrach programu.";
        QTest::newRow("server's backup fails") << ""
                                               << "BACKUP DATABASE"
                                               << "zip/k.zip"
                                               << "Kopia bazy danych: brak miejsca na dysku";
        // Verification needs a written backup, so the scripted server has already left a ".bak" by
        // then, and the empty work folder expected later shows that a failed check removes it.
        QTest::newRow("server's check fails") << ""
                                              << "RESTORE VERIFYONLY"
                                              << "zip/k.zip"
                                              << "Kopia bazy danych: brak miejsca na dysku";
        QTest::newRow("folder in a server's form")
            << ""
            << ""
            << "@D:\\Kopie\\k.zip"
            << "Kopia bazy danych: podaj pełną ścieżkę katalogu kopii ZIP na "
               "tym komputerze (np. /home/firma/Kopie).";
    }

    void refusalsWriteNothing()
    {
        QFETCH(QString, computer);
        QFETCH(QString, failing);
        QFETCH(QString, zip);
        QFETCH(QString, message);
        TScriptedServer server;
        ScriptLocalServer(server, computer.isEmpty() ? ComputerName() : computer);
        if (!failing.isEmpty())
            server.Fail(failing, QStringLiteral("brak miejsca na dysku"));
        // "@D:\Kopie\k.zip" becomes "D:\Kopie\k.zip". Passing it through Path() would put it below
        // the temporary folder and make it a full local path, which would not be refused.
        const QString target = zip.startsWith('@') ? zip.mid(1) : Path(zip);
        QString text;
        QVERIFY(!TDbFileBackup::BackupSqlServerZip(Server(), target, text));
        QCOMPARE(text, message);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(FilesIn(Path(QStringLiteral("zip"))), QStringList());
        QCOMPARE(FilesIn(TDbFileBackup::WorkDirectory()), QStringList());
    }

    void archiveCheck_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason"); // empty: the archive passes
        QTest::newRow("sound") << ""
                               << "";
        QTest::newRow("other entry") << "name"
                                     << "w archiwum nie ma pliku kopii";
        QTest::newRow("other size") << "size"
                                    << "rozmiar kopii w archiwum jest inny niż rozmiar pliku kopii";
        QTest::newRow("changed data") << "data"
                                      << "suma kontrolna kopii w archiwum się nie zgadza";
    }

    // VerifyZipEntry reports a mismatch by throwing, so the exception's text is compared with the
    // expected reason, and an empty text means the archive passed. Each damaged row changes one
    // thing only, so that one check alone can explain the message.
    void archiveCheck()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        const QString bak = Path(QStringLiteral("Firma.bak"));
        QVERIFY(WriteFile(bak, BakData()));
        const QString zip = Path(QStringLiteral("Firma.zip"));
        TDbBackupArchive::Create(zip, {{bak, QStringLiteral("Firma.bak")}});
        if (damage == QStringLiteral("data")) {
            // The data of the entry stored with another CRC: a stored entry whose bytes changed.
            QByteArray data = BakData();
            // Flips one bit without changing the length: byte 1000 is 'A' (0x41) and becomes '@'
            // (0x40). The size check still passes and only the checksum can tell.
            data[1000] = char(data[1000] ^ 0x01);
            QVERIFY(MakeZip(zip, {{"Firma.bak", data}}));
            QFile archive(zip);
            QVERIFY(archive.open(QIODevice::ReadWrite));
            QByteArray bytes = archive.readAll();
            const qsizetype crc = 14; // the CRC-32 of the local header, repeated in the central directory
            // The first local header starts at the beginning of the file, so this offset in the
            // header is also the offset in the file. The value read here is the CRC of the changed
            // data, as MakeZip stored it.
            const QByteArray wrong = bytes.mid(crc, 4);
            const QByteArray right = [&] {
                const uLong value =
                    crc32(0L, reinterpret_cast<const Bytef*>(BakData().constData()), uInt(BakData().size()));
                // ZIP stores numbers with the lowest byte first, so a CRC of 0x11223344 is written
                // as 44 33 22 11.
                QByteArray b(4, 0);
                for (int i = 0; i < 4; ++i)
                    b[i] = char((value >> (8 * i)) & 0xFF);
                return b;
            }();
            // Replaces both the local and the central copy, so the two headers agree with each
            // other and disagree only with the data. The replacement is as long as the original,
            // so offsets in the archive stay valid.
            bytes.replace(wrong, right);
            // readAll() left the position at the end, and writing from there would append a second
            // copy. The file is closed at the end of this block, before the check opens the
            // archive.
            archive.seek(0);
            archive.write(bytes);
        }
        // For the "name" and "size" rows the archive itself is intact; the expectation is what
        // differs, asking for an entry that is not there or for 300001 bytes instead of 300000.
        const QString name =
            damage == QStringLiteral("name") ? QStringLiteral("Inna.bak") : QStringLiteral("Firma.bak");
        const qint64 size = BakData().size() + (damage == QStringLiteral("size") ? 1 : 0);
        const QString error = ExceptionMessage([&] { TDbFileBackup::VerifyZipEntry(zip, name, size); });
        QCOMPARE(error, reason);
    }

    void bakEntryOfAnArchive_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("chosen"); // empty: refused
        QTest::newRow("one file of any name") << QStringList{"kopia.dat"} << "kopia.dat";
        // The extension is matched regardless of case, and the ".bak" is chosen although it is not
        // the first entry.
        QTest::newRow("the .bak of several") << QStringList{"readme.txt", "baza.BAK"} << "baza.BAK";
        QTest::newRow("several, no .bak") << QStringList{"a.txt", "b.dat"} << "";
    }

    void bakEntryOfAnArchive()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, chosen);
        QList<QPair<QString, QByteArray>> entries;
        // Each entry contains its own name, so the content of the unpacked file tells which entry
        // was taken.
        for (const QString& name : names)
            entries << QPair<QString, QByteArray>(name, name.toUtf8());
        const QString zip = Path(QStringLiteral("k.zip"));
        QVERIFY(MakeZip(zip, entries));
        const QString target = Path(QStringLiteral("wynik.bak"));
        QString message;
        QCOMPARE(TDbFileBackup::ExtractBakFromZip(zip, target, message), !chosen.isEmpty());
        if (chosen.isEmpty())
            QCOMPARE(message, QStringLiteral("W archiwum nie ma pliku kopii bazy SQL Server (.bak)."));
        else
            QCOMPARE(ReadFile(target), chosen.toUtf8());
    }

    // The server restores from the unpacked work file; its safety copy ends up packed in the ZIP
    // folder, and the message names the files the user knows.
    void restoreFromAnArchive()
    {
        TScriptedServer server;
        ScriptLocalServer(server);
        // The backup's major version and the server's are both 16. SQL Server cannot restore a
        // backup made by a newer version, so the two answers have to fit together for the restore
        // to go ahead.
        server.Answer(
            QStringLiteral("RESTORE HEADERONLY"),
            Rows({QStringLiteral("BackupName"), QStringLiteral("SoftwareVersionMajor")}, {{QString(), 16}}));
        server.Answer(QStringLiteral("ProductMajorVersion"), Rows({QString()}, {{16}}));
        const QString zip = Path(QStringLiteral("Firma_20260101_120000.zip"));
        const QString bak = Path(QStringLiteral("Firma_20260101_120000.bak"));
        QVERIFY(WriteFile(bak, BakData()));
        TDbFileBackup::ZipBackupFile(bak, zip);
        const QString folder = Path(QStringLiteral("zip"));

        const TDbRestoreResult result = TDbFileBackup::RestoreSqlServer(Server(), zip, folder);
        QVERIFY2(result.Success, qPrintable(result.Message));
        const QString work = TDbFileBackup::WorkDirectory();
        // The work file's name carries ".odtwarzana" after the archive's base name, which keeps it
        // apart from the safety copy's files.
        QCOMPARE(server.Find(QStringLiteral("RESTORE DATABASE")).Param(QStringLiteral("plik")),
                 work + QStringLiteral("/Firma_20260101_120000.odtwarzana.bak"));
        // The time stamp is taken during the run, so only its shape can be checked. The folder is
        // escaped because a temporary path may contain characters with a meaning in a regular
        // expression.
        QVERIFY2(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(folder) +
                                    QStringLiteral("/Firma_\\d{8}_\\d{6}_przed_odtworzeniem\\.zip$"))
                     .match(result.SafetyBackupFile)
                     .hasMatch(),
                 qPrintable(result.SafetyBackupFile));
        // The scripted server writes the same bytes for any BACKUP DATABASE, so this proves that
        // the safety copy was made and packed.
        QCOMPARE(Unpacked(result.SafetyBackupFile), BakData());
        QCOMPARE(result.Message,
                 QStringLiteral("Odtworzono bazę Firma z kopii %1. Kopia bazy sprzed odtworzenia: %2.")
                     .arg(zip, result.SafetyBackupFile));
        QCOMPARE(FilesIn(work), QStringList());
    }

    void restoreRefusals()
    {
        TScriptedServer server;
        ScriptLocalServer(server, QStringLiteral("INNY"));
        // No "k.zip" exists yet, and still the message is about the computer: where the server
        // runs is checked before the archive is looked at.
        TDbRestoreResult result =
            TDbFileBackup::RestoreSqlServer(Server(), Path(QStringLiteral("k.zip")), QString());
        QVERIFY(!result.Success);
        QVERIFY2(result.Message.startsWith(
                     QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. "
                                    "Odtworzenie bazy danych: kopia w pliku ZIP wymaga SQL "
                                    "Server na tym komputerze (serwer działa na komputerze INNY)")),
                 qPrintable(result.Message));
        ScriptLocalServer(server);
        QVERIFY(WriteFile(Path(QStringLiteral("k.zip")), "to nie archiwum"));
        result = TDbFileBackup::RestoreSqlServer(Server(), Path(QStringLiteral("k.zip")), QString());
        QVERIFY2(result.Message.startsWith(
                     QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. Plik "
                                    "kopii nie jest poprawnym archiwum ZIP: ")),
                 qPrintable(result.Message));
        // Both refused calls used this one server, so this covers them together: neither got as
        // far as sending a RESTORE statement.
        QCOMPARE(server.IndexOf(QStringLiteral("RESTORE")), -1);
        QCOMPARE(FilesIn(TDbFileBackup::WorkDirectory()), QStringList());
    }

    // Two ZIP backups and three server backups of which one went into the work folder: four entries.
    void historyMergesTheServersList()
    {
        TScriptedServer server;
        const QString folder = Path(QStringLiteral("zip"));
        QDir().mkpath(folder);
        // The content is not a real archive, so the listing cannot depend on opening it. Both
        // files are written moments apart, so their places in the list have to come from the time
        // stamps in their names.
        QVERIFY(WriteFile(folder + QStringLiteral("/Firma_20260103_100000.zip"), "a"));
        QVERIFY(WriteFile(folder + QStringLiteral("/Firma_20260101_100000_auto.zip"), "b"));
        const auto at = [](int ADay) { return QDateTime(QDate(2026, 1, ADay), QTime(12, 0)); };
        // The middle row lies in the work folder and is the one left out, because such a ".bak" is
        // only a step on the way to a ZIP.
        server.Answer(
            QStringLiteral("msdb.dbo.backupset"),
            Rows({QStringLiteral("physical_device_name"), QStringLiteral("database_name"),
                  QStringLiteral("backup_finish_date"), QStringLiteral("backup_size"),
                  QStringLiteral("name")},
                 {{QStringLiteral("D:\\Kopie\\Firma_a.bak"), QStringLiteral("Firma"), at(4), 10.0, QString()},
                  {TDbFileBackup::WorkDirectory() + QStringLiteral("/Firma_b.bak"), QStringLiteral("Firma"),
                   at(3), 10.0, QString()},
                  {QStringLiteral("D:\\Kopie\\Firma_c.bak"), QStringLiteral("Firma"), at(2), 10.0,
                   QString()}}));
        TDbBackupInfoList list;
        QString message;
        QVERIFY2(TDbZipBackup::GetBackupHistory(Server(), folder, list, message), qPrintable(message));
        QStringList names;
        // The list mixes Windows and local paths, so the name is cut after the last separator of
        // either kind; "D:\Kopie\Firma_a.bak" gives "Firma_a.bak". Without a separator, -1 + 1 is
        // 0 and the whole name is kept.
        for (const TDbBackupInfo& info : list)
            names << info.FileName.mid(
                info.FileName.lastIndexOf(QRegularExpression(QStringLiteral("[/\\\\]"))) + 1);
        // Newest first across both sources: 4 January from the server, 3 January ZIP, 2 January
        // from the server, 1 January ZIP.
        QCOMPARE(names, QStringList({"Firma_a.bak", "Firma_20260103_100000.zip", "Firma_c.bak",
                                     "Firma_20260101_100000_auto.zip"}));
    }

    // The work folder admits the server's account and nobody else.
    void workFolderAdmitsTheServersAccount()
    {
        const passwd* account = ::getpwnam("nobody");
        if (!account)
            QSKIP("Brak konta nobody na tym komputerze.");
        const QString folder = Path(QStringLiteral("Kopie/Robocze"));
        TDbFileBackup::PrepareFolder(folder, QString());
        // An error from the grant ends the test as skipped, with its text as the reason, since not
        // every file system supports access lists.
        const QString error =
            ExceptionMessage([&] { TDbFileBackup::GrantFolderAccess(folder, QStringLiteral("nobody")); });
        if (!error.isEmpty())
            QSKIP(qPrintable(QStringLiteral("System plików bez list dostępu: ") + error));
        const QByteArray path = QFile::encodeName(folder);
        QByteArray acl(1024, 0);
        // Reads the default list, the one that new files in the folder inherit, so it governs the
        // backups the server will create there. On failure the size is -1, which the next check
        // catches along with a list that holds only the version.
        const ssize_t size =
            ::getxattr(path.constData(), "system.posix_acl_default", acl.data(), size_t(acl.size()));
        QVERIFY(size > 4);
        acl.truncate(size);
        // Entries of 8 bytes after the version: tag, permissions, id.
        QStringList entries;
        for (qsizetype i = 4; i + 8 <= acl.size(); i += 8) {
            // The values are stored lowest byte first. The cast to uchar keeps bytes above 127
            // from turning negative before they are combined.
            const auto u16 = [&](qsizetype AAt) {
                return uint(uchar(acl[AAt])) | uint(uchar(acl[AAt + 1])) << 8;
            };
            // The id is put together from two 16-bit halves. Entries that name no particular
            // account hold 0xFFFFFFFF, shown as -1 so that the expected texts below stay readable.
            const uint id = u16(i + 4) | u16(i + 6) << 16;
            entries << QStringLiteral("%1:%2:%3")
                           .arg(u16(i))
                           .arg(u16(i + 2))
                           .arg(id == 0xFFFFFFFF ? -1 : qint64(id));
        }
        // Tag 2 is a named user and 7 is read, write and execute, so the server's account can
        // create and read files here. The joined list is printed on failure to show what was
        // actually set.
        QVERIFY2(entries.contains(QStringLiteral("2:7:%1").arg(account->pw_uid)),
                 qPrintable(entries.join(' ')));
        QVERIFY2(entries.contains(QStringLiteral("32:0:-1")),
                 qPrintable(entries.join(' '))); // others: nothing
        QVERIFY2(entries.contains(QStringLiteral("4:0:-1")), qPrintable(entries.join(' '))); // group: nothing
        // The entries above concern what new files inherit; this checks the folder's own rights
        // for others.
        QCOMPARE(Mode(folder) & 0007, 0);
    }
};

// The class with Q_OBJECT is defined in a source file, not a header, so its generated moc code has
// to be included after it.
ORVELA_TEST_MAIN(TestDbFileBackupServer)
#include "tst_uDbFileBackupServer.moc"
