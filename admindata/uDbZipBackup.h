#pragma once
// The backups the backup window lists for a SQL Server database whose backups are packed into ZIP
// on this computer (or whose folder is a network folder): the ZIP backups of the folder together
// with the server's own history of full backups.

#include "foundation/uDbConnectionParams.h"
#include "foundation/uDbMaintenance.h"

#include <QString>

class TDbZipBackup
{
public:
    // The ZIP backups of TDbFileBackup::ZipDirectory(ADirectory) and the server's history without
    // its entries in that folder and in the work folder (those files are packed or gone), newest
    // first. False with AMessage when the folder cannot be read (AList empty) or the server's
    // history cannot be read (AList then holds the ZIP backups).
    static bool GetBackupHistory(const TDbConnectionParams& AParams, const QString& ADirectory,
                                 TDbBackupInfoList& AList, QString& AMessage);

    TDbZipBackup() = delete;
};
