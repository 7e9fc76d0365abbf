/*
 * Checks how the program finds the accounting program's default database connection by writing
 * real connection files where the search looks and comparing what it returns. init() works out the
 * two usual paths and removes both files before each test, and cleanup() removes them after it, so
 * a test starts with neither file and writes just what it needs through the Write... helpers.
 * Tests of another folder or of path spellings use a QTemporaryDir of their own.
 */
#include "uTestSupport.h"

#include "uShellTestSupport.h"

#include "shell/uAccountingConnection.h"
#include "shell/uOrvelaApp.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uAppLog.h"
#include "foundation/uDbConnectionConfig.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Saves a file that holds one connection, AName, and names ADefault as the default; the two must
// be equal for the default to lead to that connection.
void WriteAccountingFile(const QString& AFile, const QString& AName, const QString& ADefault)
{
    // The accounting program's data folder need not exist on the test machine; mkpath() makes it
    // and succeeds when it is already there.
    QDir().mkpath(QFileInfo(AFile).absolutePath());
    TDbConnectionConfig config;
    TDbConnectionParams params;
    params.Name = AName;
    params.Provider = QStringLiteral("SQL Server");
    params.Server = QStringLiteral("KSIEGOWOSC");
    params.Database = QStringLiteral("Tallemo");
    config.AddOrUpdate(params);
    config.SetDefaultName(ADefault);
    config.SaveToFile(AFile);
}

// A readable file that names no connection, so no default either.
void WriteEmpty(const QString& AFile)
{
    QDir().mkpath(QFileInfo(AFile).absolutePath());
    TDbConnectionConfig().SaveToFile(AFile);
}

// Writes 304 bytes that are no valid connection file, over any file already there. A failed
// QVERIFY here returns from this helper only: the calling test is marked as failed but runs on.
void WriteDamaged(const QString& AFile)
{
    QDir().mkpath(QFileInfo(AFile).absolutePath());
    QFile file(AFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("VRNE") + QByteArray(300, '\x11'));
}

} // namespace

// The accounting program's connections: where they are looked for and which default wins.
class TTestAccountingConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The two places looked at here: beside a copy of the accounting program in this
        // program's folder, and the accounting program's own data folder.
        FBeside = QDir(ExeDirectory()).filePath(AccountingConnectionFileName());
        FDataFolder =
            QDir(ProgramDataDirectory(AccountingProgramExe)).filePath(AccountingConnectionFileName());
        // A file left by an interrupted run would change which default is found.
        QFile::remove(FBeside);
        QFile::remove(FDataFolder);
    }

    void cleanup()
    {
        QFile::remove(FBeside);
        QFile::remove(FDataFolder);
    }

    void nothingFoundWithoutTheProgram()
    {
        QCOMPARE(AccountingConnectionFileName(), QStringLiteral("Tallemo_Polaczenia.dat"));
        QVERIFY(AccountingConnectionFiles().isEmpty());
        TDbConnectionParams params;
        QString file;
        // A search that finds nothing returns false and leaves both results empty.
        QVERIFY(!FindAccountingDefault(params, file));
        QVERIFY(file.isEmpty() && params.Name.isEmpty());
    }

    // The first file that names a default wins; a file without a default and a damaged file (a
    // warning in the log) are passed over.
    void theFirstDefaultWins()
    {
        WriteEmpty(FBeside);
        WriteAccountingFile(FDataFolder, QStringLiteral("Firma"), QStringLiteral("Firma"));
        QCOMPARE(AccountingConnectionFiles(), (QStringList{FBeside, FDataFolder}));
        TDbConnectionParams params;
        QString file;
        QVERIFY(FindAccountingDefault(params, file));
        QCOMPARE(file, FDataFolder);
        QCOMPARE(params.Name, QStringLiteral("Firma"));

        // params and file still hold the earlier find, so the new name also shows that a search
        // overwrites them.
        WriteAccountingFile(FBeside, QStringLiteral("Pierwsza"), QStringLiteral("Pierwsza"));
        QVERIFY(FindAccountingDefault(params, file));
        QCOMPARE(params.Name, QStringLiteral("Pierwsza"));

        WriteDamaged(FBeside);
        // The damaged file replaced "Pierwsza", so the search moves on to the data folder and
        // returns to "Firma".
        QVERIFY(FindAccountingDefault(params, file));
        QCOMPARE(params.Name, QStringLiteral("Firma"));
        QVERIFY(ReadLog().contains(QStringLiteral("[OSTRZEŻENIE] Nie można odczytać połączeń Tallemo (") +
                                   FBeside + QStringLiteral("): ")));

        // The session takes only the connection.
        TDbConnectionParams only;
        QVERIFY(TOrvelaApp::FindAccountingConnection(only));
        QCOMPARE(only, params);
    }

    void aGivenFolderIsTheOnlyPlace()
    {
        WriteAccountingFile(FDataFolder, QStringLiteral("Firma"), QStringLiteral("Firma"));
        QTemporaryDir folder;
        // The data folder holds a file with a default, yet the list is empty: a given folder
        // replaces the usual places and is not added to them.
        QVERIFY(AccountingConnectionFiles(folder.path()).isEmpty());
        const QString there = QDir(folder.path()).filePath(AccountingConnectionFileName());
        WriteAccountingFile(there, QStringLiteral("Oddział"), QStringLiteral("Oddział"));
        QCOMPARE(AccountingConnectionFiles(folder.path()), QStringList{there});
        TDbConnectionParams params;
        QString file;
        QVERIFY(FindAccountingDefault(params, file, folder.path()));
        QCOMPARE(params.Name, QStringLiteral("Oddział"));
    }

    // Two spellings of one file are one candidate.
    void candidatesAreDistinct()
    {
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("Tallemo_Polaczenia.dat"));
        WriteAccountingFile(file, QStringLiteral("A"), QStringLiteral("A"));
        QStringList list;
        AddAccountingCandidate(list, file);
        AddAccountingCandidate(list, folder.path() + QStringLiteral("/./Tallemo_Polaczenia.dat"));
        AddAccountingCandidate(list, folder.path() + QStringLiteral("//Tallemo_Polaczenia.dat"));
        AddAccountingCandidate(list, file.toUpper());
        // Neither an empty path nor the folder itself counts as a file, so six calls leave the one
        // entry.
        AddAccountingCandidate(list, QString());
        AddAccountingCandidate(list, folder.path());
        QCOMPARE(list, QStringList{file});
    }

private:
    // Full paths, set again by init() for each test; the search takes FBeside before FDataFolder.
    QString FBeside;
    QString FDataFolder;
};

ORVELA_TEST_MAIN(TTestAccountingConnection)
#include "tst_uAccountingConnection.moc"
