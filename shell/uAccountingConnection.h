#pragma once
// Where the maker's accounting program keeps its connections, so a first start can offer to
// share its database: its connections file beside a copy of it in this program's folder, in its
// program-data folder, or in the folders its set-up recorded. On this platform no set-up records
// folders (InnoSetupInstallFolders finds none), so only the first two places are looked at.

#include "foundation/uDbConnectionParams.h"

#include <QString>
#include <QStringList>

extern const QString AccountingProgramExe;  // "Tallemo.exe"
extern const QString AccountingProgramName; // "Tallemo": also the name its connection gets here
extern const QString AccountingSetupAppId;  // the application id of its set-up

// "Tallemo_Polaczenia.dat".
QString AccountingConnectionFileName();

// The candidate files that exist, in order, each once (full paths compared ignoring case). With
// AFolder only that folder's file is a candidate.
QStringList AccountingConnectionFiles(const QString& AFolder = QString());
// Appends the file when it is not empty, exists and is not in the list yet.
void AddAccountingCandidate(QStringList& AList, const QString& AFileName);

// The default connection of the first candidate that names one; unreadable files are logged as
// warnings and skipped. False with empty AParams and AFileName when none does.
bool FindAccountingDefault(TDbConnectionParams& AParams, QString& AFileName,
                           const QString& AFolder = QString());
