/*
 * Checks where a program's data files live for a given executable path: beside a portable copy, or
 * in a common data folder for an installed one. The first slot points the environment into a
 * temporary tree, so later slots can lay out fake installed and portable folders there and ask
 * about them. They share that tree, so each makes folders under names of its own. The last slots
 * cover the override for the running program and the helpers that deal with installer records.
 */
#include "foundation/uAppDataFolder.h"
#include "uTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

// Replaces whatever the file held, because WriteOnly truncates; the test that writes "new" over
// "old" relies on this. QVERIFY returns only from this helper, so after a failed open the test is
// marked failed but its caller runs on.
void Touch(const QString& AFileName, const QByteArray& AContent = QByteArray("x"))
{
    // QFile::open does not create missing parent folders.
    QDir().mkpath(QFileInfo(AFileName).absolutePath());
    QFile f(AFileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(AContent);
}

} // namespace

class TestAppDataFolder : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir FTree;
    QString Path(const QString& ARelative) const { return FTree.filePath(ARelative); }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to be set before a slot asks for a folder, since the expected paths below lie in the
        // tree.
        qputenv("ProgramData", QFile::encodeName(Path(QStringLiteral("ProgramData"))));
        qputenv("ProgramFiles", QFile::encodeName(Path(QStringLiteral("Program Files"))));
        // An inherited value of these two could bring a real folder from outside the tree into the
        // tests.
        qunsetenv("ProgramW6432");
        qunsetenv("ProgramFiles(x86)");
    }

    void exeNames()
    {
        const QString exe = Path(QStringLiteral("app/Orvela.exe"));
        QCOMPARE(ExeDirectory(exe), Path(QStringLiteral("app")));
        QCOMPARE(ExeBaseName(exe), QStringLiteral("Orvela"));
        // The last folder is the base name of the executable, not the folder it stands in:
        // app/Orvela.exe gives Orvela, not app. None of these files has been created, so the path
        // text alone is enough.
        QCOMPARE(ProgramDataDirectory(exe), Path(QStringLiteral("ProgramData/Varno Software/Orvela")));
        QCOMPARE(CommonDataRoot(), Path(QStringLiteral("ProgramData/Varno Software")));
    }

    void portableCopyKeepsDataBesideItself()
    {
        const QString exe = Path(QStringLiteral("portable/Orvela"));
        Touch(exe);
        // The folder is writable, outside Program Files and without an uninstaller, so no sign of
        // an installation applies.
        QVERIFY(!IsInstalledFolder(ExeDirectory(exe)));
        QCOMPARE(AppDataDirectory(exe), Path(QStringLiteral("portable")));
        QCOMPARE(DataFilePath(QStringLiteral("Orvela.log"), exe),
                 Path(QStringLiteral("portable/Orvela.log")));
    }

    void installedFolders()
    {
        const QString underProgramFiles = Path(QStringLiteral("Program Files/Varno/Orvela"));
        QDir().mkpath(underProgramFiles);
        QVERIFY(IsUnderProgramFiles(underProgramFiles));
        // Letter case must not matter; the upper-case folder itself is never created.
        QVERIFY(IsUnderProgramFiles(underProgramFiles.toUpper()));
        QVERIFY(IsInstalledFolder(underProgramFiles));
        QCOMPARE(AppDataDirectory(underProgramFiles + QStringLiteral("/Orvela.exe")),
                 Path(QStringLiteral("ProgramData/Varno Software/Orvela")));
        QVERIFY(IsUnderProgramFiles(QStringLiteral("/usr/bin")));
        QVERIFY(IsUnderProgramFiles(QStringLiteral("/opt/orvela")));
        // A root matches only as a whole folder name: /usrlocal starts with /usr but is not inside
        // it.
        QVERIFY(!IsUnderProgramFiles(QStringLiteral("/usrlocal")));
        QVERIFY(!IsUnderProgramFiles(QStringLiteral("  ")));

        const QString withUninstaller = Path(QStringLiteral("inno"));
        // This folder is writable and outside Program Files, so the uninstaller is the one thing
        // that marks it as installed.
        Touch(withUninstaller + QStringLiteral("/unins000.exe"));
        QVERIFY(IsInstalledFolder(withUninstaller));
    }

    void readOnlyFolderCountsAsInstalled()
    {
        if (::geteuid() == 0)
            QSKIP("root can write to any folder");
        const QString folder = Path(QStringLiteral("readonly"));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!IsFolderWritable(folder));
        QVERIFY(IsInstalledFolder(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void writeProbeLeavesNothing()
    {
        const QString folder = Path(QStringLiteral("probe"));
        QDir().mkpath(folder);
        QVERIFY(IsFolderWritable(folder));
        // Hidden files are listed too, or a leftover probe file with a leading dot would go
        // unnoticed.
        QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(!IsFolderWritable(Path(QStringLiteral("missing"))));
        QVERIFY(!IsFolderWritable(QString()));
    }

    // The file is in fact copied: the one beside the executable stays, and a copy already in the
    // data folder is not overwritten.
    void dataFileMovesOnceFromBesideInstalledExe()
    {
        const QString folder = Path(QStringLiteral("Program Files/Orvela2"));
        const QString exe = folder + QStringLiteral("/Orvela2.exe");
        Touch(folder + QStringLiteral("/Orvela2_Polaczenia.dat"), "old");
        const QString target =
            Path(QStringLiteral("ProgramData/Varno Software/Orvela2/Orvela2_Polaczenia.dat"));
        QCOMPARE(DataFilePath(QStringLiteral("Orvela2_Polaczenia.dat"), exe), target);
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Orvela2_Polaczenia.dat"))); // left in place
        // Different content makes a second copy visible, as the target would then read "old"
        // again.
        Touch(target, "new");
        QCOMPARE(DataFilePath(QStringLiteral("Orvela2_Polaczenia.dat"), exe), target);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new")); // not copied again
        // A file that exists nowhere: located nowhere, but its path is the data folder's.
        QCOMPARE(LocateDataFile(QStringLiteral("none.dat"), exe), QString());
        QCOMPARE(DataFilePath(QStringLiteral("none.dat"), exe),
                 Path(QStringLiteral("ProgramData/Varno Software/Orvela2/none.dat")));
        // Both places hold the file now, and the one in the data folder wins.
        QCOMPARE(LocateDataFile(QStringLiteral("Orvela2_Polaczenia.dat"), exe), target);
    }

    void overrideFolderForTheRunningProgram()
    {
        // Nothing in this class sets the variable, so it must be in place before the tests start.
        // Calls without an executable path ask about the running program.
        const QString over = qEnvironmentVariable("ORVELA_DATA_DIR");
        QVERIFY(!over.isEmpty());
        QCOMPARE(AppDataDirectory(), over);
        QCOMPARE(DataFilePath(QStringLiteral("a.txt")), QDir(over).filePath(QStringLiteral("a.txt")));
        QCOMPARE(EnsureAppDataDirectory(), over);
    }

    void installerRecords()
    {
        // The id is trimmed, and braces are added only where they are absent: " ABC-1 " becomes
        // {ABC-1}, while {X} stays as it is.
        QCOMPARE(InnoSetupUninstallKey(QStringLiteral(" ABC-1 ")),
                 QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{ABC-1}_is1"));
        QCOMPARE(InnoSetupUninstallKey(QStringLiteral("{X}")),
                 QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{X}_is1"));
        QVERIFY(InnoSetupInstallFolders(QStringLiteral("X")).isEmpty());
        QStringList folders;
        AddUniqueFolder(folders, QStringLiteral("/opt/Tallemo/"));
        // Differs from the first entry only in letter case and the final slash, so it is a
        // duplicate. The first spelling is kept, without its slash, and a blank name is ignored.
        AddUniqueFolder(folders, QStringLiteral("/OPT/tallemo"));
        AddUniqueFolder(folders, QStringLiteral("  "));
        QCOMPARE(folders, QStringList{QStringLiteral("/opt/Tallemo")});
    }
};

ORVELA_TEST_MAIN(TestAppDataFolder)
#include "tst_uAppDataFolder.moc"
