/*
 * Merges the ZIP backups of a folder with the server's own history into one list, newest first.
 * The ZIP list is read first and a failure there ends the call; a failed server read only makes
 * the result false.
 */
#include "uDbZipBackup.h"

#include "uDbFileBackup.h"

#include "foundation/uAppException.h"

#include <algorithm>

namespace {

QString FolderOf(const QString& APath)
{
    // Either slash may come last: D:\Kopie/a.bak gives D:\Kopie, and a name without slashes gives
    // an empty folder.
    const qsizetype delimiter =
        qMax(APath.lastIndexOf(QLatin1Char('/')), APath.lastIndexOf(QLatin1Char('\\')));
    return delimiter >= 0 ? APath.left(delimiter) : QString();
}

} // namespace

bool TDbZipBackup::GetBackupHistory(const TDbConnectionParams& AParams, const QString& ADirectory,
                                    TDbBackupInfoList& AList, QString& AMessage)
{
    AList.clear();
    AMessage.clear();
    const QString folder = TDbFileBackup::ZipDirectory(ADirectory);
    TDbBackupInfoList list;
    try {
        list = TDbFileBackup::GetBackupHistory(folder, AParams.Database);
    } catch (const std::exception& e) {
        AMessage = QStringLiteral("Nie można odczytać listy kopii ZIP: ") + ExceptionText(e);
        return false;
    }
    TDbBackupInfoList server;
    const bool result = TDbMaintenance::GetBackupHistory(AParams, server, AMessage);
    const QString work = TDbFileBackup::WorkDirectory();
    for (const TDbBackupInfo& info : server) {
        const QString entryFolder = FolderOf(info.FileName);
        if (!TDbFileBackup::SameDirectory(entryFolder, folder) &&
            !TDbFileBackup::SameDirectory(entryFolder, work))
            list.append(info);
    }
    // The stable sort leaves ZIP backups ahead of server entries that finished at the same moment.
    std::stable_sort(list.begin(), list.end(), [](const TDbBackupInfo& A, const TDbBackupInfo& B) {
        return A.FinishedAt > B.FinishedAt;
    });
    AList = list;
    return result;
}
