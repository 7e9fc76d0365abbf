#pragma once
// The steps the SQLite and the SQL Server backups of TDbFileBackup share (not for other modules).

#include "uDbBackupArchive.h"

#include "foundation/uDbConnectionParams.h"
#include "foundation/uDbMaintenance.h"

#include <QString>
#include <memory>

namespace DbBackupSteps {
// Step (declared with the archive, whose cleaning reports a step too) tells the step observer
// (tests) that a step is done.
void Tell(const TDbMaintenanceProgress& AProgress, const QString& AText);
// The backup archive the user chose, or null with "Plik kopii nie jest poprawnym archiwum ZIP: "
// and the reason in AMessage.
std::unique_ptr<TDbBackupArchive> OpenBackupArchive(const QString& AZipFile, QString& AMessage);
// Creates the folder with its parents, owner-only; raises "nie można założyć katalogu (%s)".
void MakeFolder(const QString& AFolder);
// Packs the files into an archive built and checked (every entry read back whole) in
// AWorkFolder, then renames it to AZipFile; raises.
void PackChecked(const QList<TDbBackupArchive::TEntry>& AEntries, const QString& AZipFile,
                 const QString& AWorkFolder, const TDbMaintenanceProgress& AProgress);
// A consistent image of the database file packed into the checked archive AZipFile, through the
// private work folder "<AZipFile>.tmp"; with ACheckpoint the database's write-ahead log is also
// emptied into the file. Raises.
void MakeSqliteCopy(const TDbConnectionParams& AParams, const QString& ADatabaseFile, const QString& AZipFile,
                    const TDbMaintenanceProgress& AProgress, bool ACheckpoint);
// The database file as it lies, with its write-ahead log and rollback journal when there are
// any, packed into the checked archive AZipFile: only for a database nobody has open, which the
// engine cannot read whole (a damaged one). Raises.
void MakeRawCopy(const QString& ADatabaseFile, const QString& AZipFile,
                 const TDbMaintenanceProgress& AProgress);
} // namespace DbBackupSteps
