#pragma once
// The steps the SQLite and the SQL Server backups of TDbFileBackup share (not for other modules).

#include "uDbBackupArchive.h"

#include "foundation/uDbConnectionParams.h"
#include "foundation/uDbMaintenance.h"

#include <QString>
#include <memory>

namespace DbBackupSteps {
// Tells the step observer (tests) that AStep is done.
void Step(const QString& AStep);
void Tell(const TDbMaintenanceProgress& AProgress, const QString& AText);
// The backup archive the user chose, or null with "Plik kopii nie jest poprawnym archiwum ZIP: "
// and the reason in AMessage.
std::unique_ptr<TDbBackupArchive> OpenBackupArchive(const QString& AZipFile, QString& AMessage);
// Creates the folder with its parents, owner-only; raises "nie można założyć katalogu (%s)".
void MakeFolder(const QString& AFolder);
// Packs ASourceFile as the entry AEntryName into an archive built and checked in AWorkFolder,
// then renames it to AZipFile; raises.
void PackChecked(const QString& ASourceFile, const QString& AEntryName, const QString& AZipFile,
                 const QString& AWorkFolder, const TDbMaintenanceProgress& AProgress);
// A consistent image of the database file packed into the checked archive AZipFile, through the
// private work folder "<AZipFile>.tmp"; with ACheckpoint the database's write-ahead log is also
// emptied into the file. Raises.
void MakeSqliteCopy(const TDbConnectionParams& AParams, const QString& ADatabaseFile, const QString& AZipFile,
                    const TDbMaintenanceProgress& AProgress, bool ACheckpoint);
} // namespace DbBackupSteps
