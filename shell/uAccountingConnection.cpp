/*
 * Builds an ordered list of existing connections files and reads them in turn until one yields a
 * default connection. AddAccountingCandidate does the filtering, so the order of its calls in
 * AccountingConnectionFiles decides which file wins.
 */
#include "uAccountingConnection.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnectionConfig.h"

#include <QDir>
#include <QFileInfo>

const QString AccountingProgramExe = QStringLiteral("Tallemo.exe");
const QString AccountingProgramName = QStringLiteral("Tallemo");
const QString AccountingSetupAppId = QStringLiteral("{6F2B8E4C-1D5A-4B7E-9C3F-52A1D0E7B984}");

QString AccountingConnectionFileName()
{
    return TDbConnectionConfig::FileNameOf(AccountingProgramExe);
}

void AddAccountingCandidate(QStringList& AList, const QString& AFileName)
{
    if (TrimText(AFileName).isEmpty())
        return;
    const QFileInfo info(AFileName);
    if (!info.isFile())
        return;
    // cleanPath removes "." and ".." parts from the text, so two spellings of one path compare
    // equal below. Symbolic links are not resolved.
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    for (const QString& known : AList)
        if (known.compare(path, Qt::CaseInsensitive) == 0)
            return;
    AList << path;
}

QStringList AccountingConnectionFiles(const QString& AFolder)
{
    const QString fileName = AccountingConnectionFileName();
    QStringList files;
    // A given folder ends the search here: when its file is missing the result is an empty list,
    // with no fallback to the usual places.
    if (!AFolder.isEmpty()) {
        AddAccountingCandidate(files, QDir(AFolder).filePath(fileName));
        return files;
    }
    AddAccountingCandidate(files,
                           LocateDataFile(fileName, QDir(ExeDirectory()).filePath(AccountingProgramExe)));
    AddAccountingCandidate(files, QDir(ProgramDataDirectory(AccountingProgramExe)).filePath(fileName));
    for (const QString& folder : InnoSetupInstallFolders(AccountingSetupAppId))
        AddAccountingCandidate(files, LocateDataFile(fileName, QDir(folder).filePath(AccountingProgramExe)));
    return files;
}

bool FindAccountingDefault(TDbConnectionParams& AParams, QString& AFileName, const QString& AFolder)
{
    // Emptied before the search, so a false result cannot leave values from an earlier call.
    AParams = TDbConnectionParams();
    AFileName.clear();
    for (const QString& file : AccountingConnectionFiles(AFolder)) {
        TDbConnectionConfig config;
        try {
            config.LoadFromFile(file);
        } catch (const EAppException& e) {
            LogWarningFmt(QStringLiteral("Nie można odczytać połączeń Tallemo (%s): %s"),
                          {file, e.Message()});
            continue;
        }
        TDbConnectionParams params;
        // A file that loads but has no default connection is passed over without a log entry, and
        // the next one is tried.
        if (config.GetDefault(params)) {
            AParams = params;
            AFileName = file;
            return true;
        }
    }
    return false;
}
