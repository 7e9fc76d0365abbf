#pragma once
// Where the program keeps its files (connections file, log, local database, deployment
// settings). An installed program keeps them under the machine's data root, in
// "Varno Software/<executable base name>"; a portable copy keeps them beside its executable.
//
// On this platform an executable under /usr or /opt counts as installed, like one under the
// program-files folders named by "ProgramFiles", "ProgramW6432" and "ProgramFiles(x86)".
// The environment variable ORVELA_DATA_DIR, when set, overrides the data folder of the
// running program (the override folder). Every function taking AExeFileName works for the
// running program when it is empty and for another program when it holds that program's path.

#include <QString>
#include <QStringList>

QString ExeDirectory(const QString& AExeFileName = QString());
QString ExeBaseName(const QString& AExeFileName = QString());
// The maker's folder under the machine-wide data root: "ProgramData" when set, otherwise
// /var/lib when the user can write there, otherwise the user's XDG data folder.
QString CommonDataRoot();
QString ProgramDataDirectory(const QString& AExeFileName = QString());
bool IsUnderProgramFiles(const QString& AFolder);
bool IsFolderWritable(const QString& AFolder);
bool IsInstalledFolder(const QString& AFolder);
bool IsInstalledProgram(const QString& AExeFileName, const QString& AFolder);
QString AppDataDirectory(const QString& AExeFileName = QString());
QString DataFilePath(const QString& AFileName, const QString& AExeFileName = QString());
QString LocateDataFile(const QString& AFileName, const QString& AExeFileName = QString());

// Installer records live in the Windows registry; here they are never found.
QString InnoSetupUninstallKey(const QString& AAppId);
QStringList InnoSetupInstallFolders(const QString& AAppId);
void AddUniqueFolder(QStringList& AList, const QString& AFolder);

// The override folder of the running program (ORVELA_DATA_DIR), empty when not set.
QString DataFolderOverride();
// Creates the running program's data folder when missing, owner-only; its path.
QString EnsureAppDataDirectory();
