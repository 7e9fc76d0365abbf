/*
 * Searches for a private SQL Server Compact runtime folder and answers each attempt to use it with
 * a message. EnsureSqlCompactActivated prefers a folder found by SqlCompactRuntimeFolder over an
 * installed provider. On this platform both routes end in False, so CreateSqlCompactDatabase
 * checks its file name and then passes on the reason.
 */
#include "uSqlCompact.h"

#include "uAppDataFolder.h"
#include "uAppFormat.h"
#include "uAppText.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString ManifestName = QStringLiteral("Varno.SqlCompact40.manifest");
const QString ProviderLibraryName = QStringLiteral("sqlceoledb40.dll");

} // namespace

bool IsSqlCompactRegistered(bool AView64)
{
    Q_UNUSED(AView64);
    return false;
}

bool IsSqlCompactInstalled()
{
    return IsSqlCompactRegistered(true);
}

bool IsSqlCompactRuntimeFolder(const QString& AFolder)
{
    // QDir takes an empty path as the current directory, so without this test the answer would
    // depend on where the program was started.
    if (AFolder.isEmpty())
        return false;
    const QDir folder(AFolder);
    return QFileInfo::exists(folder.filePath(ManifestName)) &&
           QFileInfo::exists(folder.filePath(ProviderLibraryName));
}

QString SqlCompactRuntimeFolder(const QString& AExeFolder)
{
    // Cleaned first, so that ".." parts are resolved before cdUp climbs from the folder.
    const QString exeFolder = QDir::cleanPath(AExeFolder.isEmpty() ? ExeDirectory() : AExeFolder);
    if (exeFolder.isEmpty())
        return QString();
    const QString besideExe = QDir(exeFolder).filePath(QStringLiteral("SQLCompact/amd64"));
    if (IsSqlCompactRuntimeFolder(besideExe))
        return besideExe;
    QDir folder(exeFolder);
    // Level 0 is the executable's folder itself and levels 1 to 7 its ancestors. From "/a/b/c" the
    // search tries "/a/b/c", "/a/b", "/a" and "/", then stops at the root. The nearest match wins.
    for (int level = 0; level < 8; ++level) {
        const QString candidate = folder.filePath(QStringLiteral("Base/SQLCompact/amd64"));
        if (IsSqlCompactRuntimeFolder(candidate))
            return candidate;
        if (folder.isRoot() || !folder.cdUp())
            break;
    }
    return QString();
}

bool IsSqlCompactUsable()
{
    // Looks only for files and registration; nothing is activated here.
    return !SqlCompactRuntimeFolder().isEmpty() || IsSqlCompactInstalled();
}

bool CreateSqlCompactActCtx(const QString& AFolder, QString& AError)
{
    AError = Format(QStringLiteral("Nie można przygotować bibliotek SQL Server Compact (%s): %s"),
                    {QDir(AFolder).filePath(ManifestName),
                     QStringLiteral("ten system nie obsługuje bibliotek SQL Server Compact.")});
    return false;
}

bool EnsureSqlCompactActivated(QString& AError)
{
    AError.clear();
    const QString folder = SqlCompactRuntimeFolder();
    // A folder that is found decides the result: its failure is returned with its own message,
    // with no second try through an installed provider.
    if (!folder.isEmpty())
        return CreateSqlCompactActCtx(folder, AError);
    if (IsSqlCompactInstalled())
        return true;
    AError =
        Format(QStringLiteral("Brak bibliotek SQL Server Compact 4.0 (katalog %s obok programu) i SQL Server "
                              "Compact nie jest zainstalowany."),
               {QString(QStringLiteral("SQLCompact") + QDir::separator() + QStringLiteral("amd64"))});
    return false;
}

bool CreateSqlCompactDatabase(const QString& AFileName, QString& AError, int ALcid)
{
    Q_UNUSED(ALcid);
    AError.clear();
    if (TrimText(AFileName).isEmpty()) {
        AError = QStringLiteral("Podaj plik bazy danych SQL Server Compact.");
        return false;
    }
    // Tested before activation, so the user learns of the name clash first and an existing file is
    // never touched.
    if (QFileInfo::exists(AFileName)) {
        AError = Format(QStringLiteral("Plik bazy danych %s już istnieje."), {AFileName});
        return false;
    }
    // The runtime can never be activated here, so the provider is never reached.
    EnsureSqlCompactActivated(AError);
    return false;
}
