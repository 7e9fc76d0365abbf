/*
 * Checks how the SQL Server Compact libraries are looked for, how connection options that ask for
 * them are recognised, and how their absence is reported. No real library is needed: empty files
 * with the expected names, placed in temporary folders, play the runtime. The last test expects a
 * system where SQL Server Compact is neither installed nor supported, so it would fail on a
 * machine that has it.
 */
#include "uTestSupport.h"

#include "foundation/uDatabase.h"
#include "foundation/uDbConnection.h"
#include "foundation/uSqlCompact.h"

#include <QDir>
#include <QFile>

namespace {

// The files stay empty, so a folder made here can pass only by its file names. A failed QVERIFY
// returns from this helper alone; the calling test carries on with the failure recorded.
void MakeRuntimeFolder(const QString& AFolder, bool AWithManifest = true)
{
    QVERIFY(QDir().mkpath(AFolder));
    QStringList files{QStringLiteral("sqlceoledb40.dll")};
    if (AWithManifest)
        files << QStringLiteral("Varno.SqlCompact40.manifest");
    for (const QString& name : files) {
        QFile file(QDir(AFolder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

} // namespace

class TestSqlCompact : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runtimeFolderNeedsManifestAndLibrary()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("rt"));
        // The library alone is not enough. The second call reopens the same file and adds the
        // manifest, which completes the folder.
        MakeRuntimeFolder(folder, false);
        QVERIFY(!IsSqlCompactRuntimeFolder(folder));
        MakeRuntimeFolder(folder, true);
        QVERIFY(IsSqlCompactRuntimeFolder(folder));
        QVERIFY(!IsSqlCompactRuntimeFolder(QString()));
    }

    void runtimeFolderSearch()
    {
        QTemporaryDir root;
        // exe folder nine levels down: root/a1/.../a9/bin
        QString exeFolder = root.path();
        // Counting upwards from bin, a9 is the first ancestor and a1 the ninth.
        for (int i = 1; i <= 9; ++i)
            exeFolder += QStringLiteral("/a%1").arg(i);
        exeFolder += QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(exeFolder));
        QCOMPARE(SqlCompactRuntimeFolder(exeFolder), QString());

        // Under the ninth ancestor (root/a1): beyond the search.
        MakeRuntimeFolder(root.filePath(QStringLiteral("a1/Base/SQLCompact/amd64")));
        QCOMPARE(SqlCompactRuntimeFolder(exeFolder), QString());

        // Under the third ancestor: found.
        const QString third = QDir(exeFolder + QStringLiteral("/../../..")).canonicalPath();
        MakeRuntimeFolder(third + QStringLiteral("/Base/SQLCompact/amd64"));
        QCOMPARE(SqlCompactRuntimeFolder(exeFolder), third + QStringLiteral("/Base/SQLCompact/amd64"));

        // Beside the executable: first.
        MakeRuntimeFolder(exeFolder + QStringLiteral("/SQLCompact/amd64"));
        // The folder under a7 is still there, so this result proves the order of the search and
        // not just that the nearer folder is found.
        QCOMPARE(SqlCompactRuntimeFolder(exeFolder), exeFolder + QStringLiteral("/SQLCompact/amd64"));
    }

    void compactOptions_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("compact");
        QTest::newRow("prefixed") << QStringList{"SQL Server.Provider=prCompact"} << true;
        // The key also counts without its "SQL Server." prefix, and the value is compared without
        // regard to case or surrounding blanks.
        QTest::newRow("bare, blanks and case") << QStringList{"Provider=  prcompact  "} << true;
        QTest::newRow("other provider") << QStringList{"SQL Server.Provider=prNativeClient"} << false;
        QTest::newRow("none") << QStringList{"UseUnicode=True"} << false;
    }
    void compactOptions()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, compact);
        QCOMPARE(IsCompactOptions(lines), compact);
    }

    void runtimeIsNeverUsableHere()
    {
        const QString missing =
            QStringLiteral("Brak bibliotek SQL Server Compact 4.0 (katalog SQLCompact/amd64 obok "
                           "programu) i SQL Server Compact nie jest zainstalowany.");
        // The same variable serves every call below, so each one must replace the text left by the
        // call before it.
        QString error;
        QVERIFY(!IsSqlCompactInstalled());
        QVERIFY(!IsSqlCompactUsable());
        QVERIFY(!EnsureSqlCompactActivated(error));
        QCOMPARE(error, missing);
        QVERIFY(!TdmDatabase::IsProviderAvailable(QStringLiteral("SQL Server Compact")));

        // The folder need not exist: the refusal is about the system, and the message names the
        // manifest path built from the folder.
        QVERIFY(!CreateSqlCompactActCtx(QStringLiteral("/opt/rt"), error));
        QCOMPARE(error,
                 QStringLiteral("Nie można przygotować bibliotek SQL Server Compact "
                                "(/opt/rt/Varno.SqlCompact40.manifest): ten system nie obsługuje bibliotek "
                                "SQL Server Compact."));

        QTemporaryDir root;
        const QString existing = root.filePath(QStringLiteral("a.sdf"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
        file.close();
        QVERIFY(!CreateSqlCompactDatabase(existing, error));
        QCOMPARE(error, QStringLiteral("Plik bazy danych ") + existing + QStringLiteral(" już istnieje."));
        // The four bytes of "data" must still be there: refusing an existing file must not empty
        // it.
        QCOMPARE(file.size(), 4);
        QVERIFY(!CreateSqlCompactDatabase(QStringLiteral("  "), error));
        QCOMPARE(error, QStringLiteral("Podaj plik bazy danych SQL Server Compact."));
        // A new file name gets past the checks on the name and on an existing file, so the missing
        // libraries are reported at last. The two refusals above come before that check, otherwise
        // they would give this same message.
        QVERIFY(!CreateSqlCompactDatabase(root.filePath(QStringLiteral("new/b.sdf")), error));
        QCOMPARE(error, missing);
    }
};

ORVELA_TEST_MAIN(TestSqlCompact)
#include "tst_uSqlCompact.moc"
