/*
 * Checks the list of named database connections from its INI text to the file on disk: what is
 * written, what a load accepts, and how names, the default and damaged files are treated. A case
 * builds a TDbConnectionConfig, mostly with records from Params, sends it through a save or a load
 * and compares the list with what went in. Refusals are compared as exact message texts, which
 * Error takes from the thrown exception. The files lie in temporary folders: one shared by the
 * class, and a fresh one for each row of the kept-aside cases.
 */
#include "foundation/uAppLog.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uFileEncryption.h"
#include "uTestSupport.h"

#include <QDir>
#include <QFile>

namespace {

// Fills the fields a SQL Server entry needs and leaves SpecificOptions and WindowsAuthentication
// at their own defaults, so a test sets only what it is about.
TDbConnectionParams Params(const QString& AName, const QString& AProvider = QStringLiteral("SQL Server"))
{
    TDbConnectionParams p;
    p.Name = AName;
    p.Provider = AProvider;
    p.Server = QStringLiteral("SERWER\\SQLEXPRESS");
    p.Port = 1433;
    p.Database = QStringLiteral("Orvela");
    p.UserName = QStringLiteral("sa");
    p.Password = QStringLiteral("tajne");
    return p;
}

// Turns a refusal into its message so that it can be compared in one line. An empty result stands
// for an action that threw nothing; exceptions outside EAppException pass through uncaught.
QString Error(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EAppException& e) {
        return e.Message();
    }
    return QString();
}

// Must stay void, because QVERIFY returns from the function it stands in. For the same reason a
// failed open ends this helper alone and the calling test runs on. The bytes are flushed when f
// goes out of scope.
void WriteFile(const QString& AName, const QByteArray& ABytes)
{
    QFile f(AName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ABytes);
}

} // namespace

class TestDbConnectionConfig : public QObject
{
    Q_OBJECT
private:
    // One folder serves the whole class until the test object goes, so each test needs file names
    // that no other test uses.
    QTemporaryDir FDir;
    QString File(const QString& AName) const { return FDir.filePath(AName); }

private Q_SLOTS:
    void saveAndLoadRoundTrip()
    {
        TDbConnectionConfig config;
        TDbConnectionParams a = Params(QStringLiteral("Biuro"));
        // The middle line has no option name before the equals sign. It is left out of the saved
        // text, so three lines go in and two come back.
        a.SpecificOptions = QStringLiteral("SQL Server.Encrypt=True\n=bez nazwy\nLoginTimeout=15\n");
        TDbConnectionParams b = Params(QStringLiteral("Lokalna"), QStringLiteral("SQLite"));
        b.Database = QStringLiteral("/dane/Orvela.db");
        b.Password = QStringLiteral("  hasło ze spacjami  "); // must come back exactly
        config.AddOrUpdate(a);
        config.AddOrUpdate(b);
        // The name is matched without regard to case, and the default takes the spelling of the
        // stored entry.
        config.SetDefaultName(QStringLiteral("lokalna"));
        QCOMPARE(config.DefaultName(), QStringLiteral("Lokalna"));
        // Neither "sub" nor "dir" exists yet, so the save has to create the folders itself.
        const QString fileName = File(QStringLiteral("sub/dir/Orvela_Polaczenia.dat"));
        config.SaveToFile(fileName);

        QFile raw(fileName);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY(bytes.startsWith("VRNE"));
        QVERIFY(!bytes.contains("tajne"));
        QVERIFY(!QFile::exists(fileName + QStringLiteral(".tmp")));
        // The file holds passwords, so the read bits of group and others must both be clear.
        QCOMPARE(QFileInfo(fileName).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());

        // Deciphering the raw bytes checks the text itself. A round trip alone would miss a
        // mistake that writer and reader share.
        const QString text = QString::fromUtf8(TDeploymentSettings::Decrypt(bytes));
        QVERIFY(text.startsWith(QStringLiteral("[General]\r\nDefault=Lokalna\r\n")));
        QVERIFY(text.contains(
            QStringLiteral("[Connection:Biuro]\r\nProvider=SQL Server\r\nServer=SERWER\\SQLEXPRESS\r\n"
                           "Port=1433\r\nDatabase=Orvela\r\nUserName=sa\r\nPassword=tajne\r\n"
                           "WindowsAuthentication=0\r\nOption.SQL Server.Encrypt=True\r\n"
                           "Option.LoginTimeout=15\r\n\r\n")));

        TDbConnectionConfig loaded;
        loaded.LoadFromFile(fileName);
        QCOMPARE(loaded.Count(), 2);
        QCOMPARE(loaded.GetNames(), (QStringList{QStringLiteral("Biuro"), QStringLiteral("Lokalna")}));
        QCOMPARE(loaded.DefaultName(), QStringLiteral("Lokalna"));
        // The loaded entry differs from the saved one only by the nameless option, so the rest of
        // the record is still compared field for field.
        TDbConnectionParams expectedA = a;
        expectedA.SpecificOptions = QStringLiteral("SQL Server.Encrypt=True\nLoginTimeout=15\n");
        QCOMPARE(loaded.GetItem(0), expectedA);
        QCOMPARE(loaded.GetItem(1), b);
        // Two entries have the indexes 0 and 1, so 2 is the first one out of range.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, loaded.GetItem(2));
    }

    void plainIniFileIsReadAndSavedEnciphered()
    {
        const QString fileName = File(QStringLiteral("plain.dat"));
        // The text opens with a UTF-8 byte order mark, a comment and a key outside any section;
        // none of them may disturb what follows. Section and key names vary in case, and "Serwer"
        // occurs twice in different spellings.
        WriteFile(fileName,
                  "\xEF\xBB\xBF; komentarz\r\nignored=before section\r\n"
                  "[general]\r\ndefault = nieznane\r\n\r\n"
                  "[Connection:Serwer]\r\nProvider=SQL Server\r\nPort=0x599\r\nUserName=\r\n\r\n"
                  "[CONNECTION:serwer]\r\nProvider=SQLite\r\n\r\n"
                  "[Connection:Z loginem]\r\nprovider=sql server\r\nUserName=jan\r\nPort=abc\r\n"
                  "[Connection:Plik]\r\nProvider=SQLite\r\n"
                  "[Connection:Jawne]\r\nProvider=SQL Server\r\nWindowsAuthentication=2\r\nUserName=x\r\n"
                  "[Connection:Cytat]\r\nPassword=\"  a  \"\r\n");
        TDbConnectionConfig config;
        config.LoadFromFile(fileName);
        QCOMPARE(config.GetNames(),
                 (QStringList{QStringLiteral("Serwer"), QStringLiteral("Z loginem"), QStringLiteral("Plik"),
                              QStringLiteral("Jawne"), QStringLiteral("Cytat")}));
        // "Default" naming nothing: the first connection.
        QCOMPARE(config.DefaultName(), QStringLiteral("Serwer"));
        TDbConnectionParams p;
        QVERIFY(config.Find(QStringLiteral("SERWER"), p));
        QCOMPARE(p.Provider, QStringLiteral("SQL Server")); // the duplicate section was dropped
        // The port may be written in hexadecimal: 0x599 is 1433.
        QCOMPARE(p.Port, 0x599);
        // With no WindowsAuthentication key, a SQL Server entry with an empty user name is taken
        // to use Windows authentication. "Z loginem" has a user name and "Plik" is SQLite, so both
        // come out false.
        QVERIFY(p.WindowsAuthentication);
        QVERIFY(config.Find(QStringLiteral("Z loginem"), p));
        QVERIFY(!p.WindowsAuthentication);
        QCOMPARE(p.Port, 0); // not a number
        QVERIFY(config.Find(QStringLiteral("Plik"), p));
        QVERIFY(!p.WindowsAuthentication);
        QVERIFY(config.Find(QStringLiteral("Jawne"), p));
        // A number other than 0 or 1 still counts as true, and the key outweighs the user name
        // given beside it.
        QVERIFY(p.WindowsAuthentication);
        // Files written before the quoting existed are read as they always were.
        QVERIFY(config.Find(QStringLiteral("Cytat"), p));
        QCOMPARE(p.Password, QStringLiteral("\"  a  \""));

        // Saving over the plain file replaces it with an enciphered one, so a plain file lasts
        // only until the next save.
        config.SaveToFile(fileName);
        QFile raw(fileName);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(TFileEncryption::IsEncrypted(raw.readAll()));
        TDbConnectionConfig again;
        again.LoadFromFile(fileName);
        QVERIFY(again.Find(QStringLiteral("Cytat"), p));
        // Here the quotes belong to the password. After a save and a load they must not be taken
        // off as if the writer had added them.
        QCOMPARE(p.Password, QStringLiteral("\"  a  \""));
    }

    void namesAndDefaults()
    {
        TDbConnectionConfig config;
        QCOMPARE(
            Error([&] { config.AddOrUpdate(Params(QStringLiteral("  "))); }),
            QStringLiteral(
                "Nieprawidłowa nazwa połączenia \"  \". Nazwa nie może być pusta ani zawierać znaków [ ]."));
        // A name becomes part of a section header such as [Connection:Biuro], where a bracket
        // would end or confuse the header.
        QCOMPARE(Error([&] { config.AddOrUpdate(Params(QStringLiteral("a[b]"))); }),
                 QStringLiteral("Nieprawidłowa nazwa połączenia \"a[b]\". Nazwa nie może być pusta ani "
                                "zawierać znaków [ ]."));
        // The first entry of an empty list becomes the default without a call to SetDefaultName.
        config.AddOrUpdate(Params(QStringLiteral("Pierwsze")));
        QCOMPARE(config.DefaultName(), QStringLiteral("Pierwsze"));
        config.AddOrUpdate(Params(QStringLiteral("Drugie")));
        // Differs from the first entry only by case, so it replaces that entry at index 0: the
        // count stays 2 and the default follows the new spelling.
        TDbConnectionParams renamed = Params(QStringLiteral("PIERWSZE"));
        renamed.Server = QStringLiteral("inny");
        config.AddOrUpdate(renamed);
        QCOMPARE(config.Count(), 2);
        QCOMPARE(config.GetItem(0).Name, QStringLiteral("PIERWSZE"));
        QCOMPARE(config.DefaultName(), QStringLiteral("PIERWSZE"));
        QCOMPARE(Error([&] { config.SetDefaultName(QStringLiteral("Brak")); }),
                 QStringLiteral("Połączenie \"Brak\" nie istnieje."));
        // Removing the default passes it to the entry that remains. Removing an unknown name
        // changes nothing, and an empty list has an empty default.
        config.Delete(QStringLiteral("pierwsze"));
        QCOMPARE(config.DefaultName(), QStringLiteral("Drugie"));
        config.Delete(QStringLiteral("nieznane"));
        QCOMPARE(config.Count(), 1);
        config.Delete(QStringLiteral("Drugie"));
        QCOMPARE(config.DefaultName(), QString());
        // Filled beforehand, so that the comparison below proves a failed Find resets the record
        // instead of leaving old values in it.
        TDbConnectionParams p = Params(QStringLiteral("x"));
        QVERIFY(!config.Find(QStringLiteral("x"), p));
        QCOMPARE(p, TDbConnectionParams());
        config.AddOrUpdate(Params(QStringLiteral("x")));
        // An empty name is accepted and clears the default even though the list has an entry.
        config.SetDefaultName(QString());
        QCOMPARE(config.DefaultName(), QString());
    }

    void trailingBlanksOfNamesAreLostOnReading()
    {
        TDbConnectionConfig config;
        config.AddOrUpdate(Params(QStringLiteral("Nazwa  ")));
        // Goes through the text alone, with no file or cipher, so the loss can only come from
        // writing or reading the section header.
        config.LoadFromIniText(config.ToIniText());
        QCOMPARE(config.GetItem(0).Name, QStringLiteral("Nazwa"));
    }

    void missingAndDamagedFiles()
    {
        TDbConnectionConfig config;
        // The entry is there to be lost: a missing file raises no error but must still empty the
        // list.
        config.AddOrUpdate(Params(QStringLiteral("x")));
        config.LoadFromFile(File(QStringLiteral("missing.dat")));
        QCOMPARE(config.Count(), 0);

        const QString damaged = File(QStringLiteral("damaged.dat"));
        config.AddOrUpdate(Params(QStringLiteral("x")));
        config.SaveToFile(damaged);
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // Flips the lowest bit of the last byte. Length and beginning stay as they were, so the
        // file is still taken for an envelope and fails only when it is deciphered.
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 1);
        // Reading left the position at the end; without the seek the changed bytes would be
        // appended to the old ones.
        f.seek(0);
        f.write(bytes);
        f.close();
        QCOMPARE(Error([&] { config.LoadFromFile(damaged); }),
                 QStringLiteral("Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany "
                                "lub klucz jest nieprawidłowy."));
        QCOMPARE(config.Count(), 0);
    }

    // Not an envelope and not INI text: reported as damaged, never read as an empty list (which
    // start-up would take for a first start), and kept aside before a new file is written.
    void unreadableFilesAreKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the content has zero bytes: 4 + 5 + 3 = 12. The literal is
        // split because "a", "b" and "c" are hexadecimal digits and would otherwise join the last
        // escape.
        QTest::newRow("envelope cut short") << QByteArray("VRNE\x01\x10\x27\x00\x00"
                                                          "abc",
                                                          12);
        QTest::newRow("random bytes") << TFileEncryption::RandomBytes(200);
        QTest::newRow("text without a section") << QByteArray("Provider=SQLite\r\nDatabase=x.db\r\n");
        // The section header is sound, yet bytes that are not valid UTF-8 condemn the whole file.
        QTest::newRow("not UTF-8") << QByteArray("[Connection:x]\r\nServer=\xff\xfe\xfa\r\n");
    }

    void unreadableFilesAreKeptAside()
    {
        QFETCH(QByteArray, content);
        // A folder for each row keeps the count of files set aside free of what earlier rows left
        // behind.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Orvela_Polaczenia.dat"));
        WriteFile(file, content);
        TDbConnectionConfig config;
        QCOMPARE(Error([&] { config.LoadFromFile(file); }),
                 QStringLiteral("Plik \"") + file +
                     QStringLiteral(
                         "\" jest uszkodzony: Dane nie są zaszyfrowane lub mają nieprawidłowy format."));
        QCOMPARE(config.Count(), 0);

        // The failed load left the list empty and usable. It is this save that moves the
        // unreadable file aside before writing.
        config.AddOrUpdate(Params(QStringLiteral("nowe")));
        config.SaveToFile(file);
        const QStringList kept =
            QDir(dir.path()).entryList({QStringLiteral("Orvela_Polaczenia.dat.uszkodzony-*")});
        QCOMPARE(kept.size(), 1);
        QFile old(dir.filePath(kept.first()));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), content);
        TDbConnectionConfig reread;
        reread.LoadFromFile(file);
        QCOMPARE(reread.GetNames(), QStringList{QStringLiteral("nowe")});
        QFile log(LogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral(
                                  "[OSTRZEŻENIE] Uszkodzony plik połączeń z bazą danych odłożono jako ") +
                              dir.filePath(kept.first())));
        // A readable file is written over as before, nothing kept aside.
        config.SaveToFile(file);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("Orvela_Polaczenia.dat.uszkodzony-*")}).size(),
                 1);
    }

    void failedReplaceKeepsTheOldFile()
    {
        // A folder where the file should be: the rename over it fails.
        const QString target = File(QStringLiteral("blocked.dat"));
        QDir().mkpath(target + QStringLiteral("/inside"));
        TDbConnectionConfig config;
        config.AddOrUpdate(Params(QStringLiteral("x")));
        // The text after the file name is not fixed here, so only the beginning is compared.
        const QString error = Error([&] { config.SaveToFile(target); });
        QVERIFY2(
            error.startsWith(QStringLiteral("Nie można zapisać pliku \"") + target + QStringLiteral("\": ")),
            qPrintable(error));
        QVERIFY(!QFile::exists(target + QStringLiteral(".tmp")));
        QVERIFY(QFileInfo(target).isDir());
    }

    void fileNames()
    {
        // Takes a program path and gives a bare file name; the folder is dropped.
        QCOMPARE(TDbConnectionConfig::FileNameOf(QStringLiteral("/opt/x/Orvela")),
                 QStringLiteral("Orvela_Polaczenia.dat"));
        QVERIFY(TDbConnectionConfig::DefaultFileName().endsWith(QStringLiteral("_Polaczenia.dat")));
        const QString other = File(QStringLiteral("Tallemo/Tallemo_Polaczenia.dat"));
        // The file does not exist yet and comes back unchanged, as it does below once it has been
        // written.
        QCOMPARE(TDbConnectionConfig::LocateFile(other), other);
        QCOMPARE(TDbConnectionConfig::LocateFile(QStringLiteral("short.dat")), QStringLiteral("short.dat"));
        QDir().mkpath(File(QStringLiteral("Tallemo")));
        WriteFile(other, "[General]\r\n");
        QCOMPARE(TDbConnectionConfig::LocateFile(other), other);
    }
};

ORVELA_TEST_MAIN(TestDbConnectionConfig)
#include "tst_uDbConnectionConfig.moc"
