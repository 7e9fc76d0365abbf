#pragma once
// Installing the program's local SQL Server 2022 Express instance, unattended: the rules of the
// user's choices, the package (found, or downloaded through Microsoft's web installer), its
// signer check, the configuration file and the installation script, the elevated run and the
// reading of its log. Also the connection of the installed instance, and what the connections
// window needs of all this.
//
// The installer is a Windows program. On any other system CheckSystemRequirements refuses with
// the program's message, so RunSqlServerSetup ends before it touches a file; the texts, the
// rules, the download and the process runner are the same everywhere.
//
// Nothing the user can write is run with administrator rights. The elevated step is the
// system's own command processor with a command line the program writes (fixed once the user
// confirms the elevation): it copies the script, the configuration and the package into a
// folder under the program-files folder that only administrators can write (the installing
// account may read it, for the log), checks the SHA-256 digest of every copy against the digest
// the program took of what it wrote and of the package it verified, and runs only those copies.
// The configuration file holds the "sa" password: it is created exclusively, owner-only, and
// deleted on every way out of a run; the protected copy is deleted by the script.
//
// Every operation here is a plain function without state between calls; RunSqlServerSetup,
// DownloadFile, DownloadSetupPackage and RunAndWait block the calling (background) thread.

#include "foundation/uDbConnectionParams.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

struct TSqlServerSetupOptions
{
    QString InstanceName;
    QString SaPassword;
    QString Collation;
    QString SysAdminAccount; // domain\user made a server administrator
    QString SetupFile;       // the package "SQLEXPR_x64_ENU.exe", or empty to obtain it
    QString WorkDirectory;
    bool OpenFirewall = true;
    quint64 ParentWindow = 0; // owner of the elevation prompt and of started processes
    // Where Microsoft's web installer is downloaded from (deployment setting
    // "SqlServerInstallerAddress", else Microsoft's published link).
    QString WebInstallerAddress;
};

struct TSqlServerSetupResult
{
    bool Success = false;
    bool AlreadyInstalled = false;
    bool RebootRequired = false;
    bool FirewallConfigured = false;
    quint32 ExitCode = 0;
    QString Message;
    QString LogFolder; // the installer's own logs; always filled
};

// Told each step: its text, the percent done (0..100, or -1 when no share can be given) and
// whether the step may still be cancelled. Called on the thread of the run.
using TSqlServerSetupProgress = std::function<void(const QString& AText, int APercent, bool ACanCancel)>;
// True when the user cancelled (or the window waiting for the run is gone).
using TSqlServerSetupCancelled = std::function<bool()>;
// Asked every 500 ms while a started process runs: false stops it.
using TProcessKeepGoing = std::function<bool()>;

enum TProcessShow
{
    psHidden,
    psNormal
};

inline const QString SetupPackageName = QStringLiteral("SQLEXPR_x64_ENU.exe");
inline const QString WebInstallerName = QStringLiteral("SQL2022-SSEI-Expr.exe");
inline const QString DefaultWebInstallerAddress =
    QStringLiteral("https://go.microsoft.com/fwlink/p/?linkid=2216019&clcid=0x409&culture=en-us&country=us");
inline const QString WebInstallerAddressSetting = QStringLiteral("SqlServerInstallerAddress");

// The exit code a stopped process is given, and the one of a refused elevation.
constexpr quint32 CancelledExitCode = 1223;
constexpr quint32 RebootExitCode = 3010;
// The elevated step found a copy that differs from what the program wrote and checked, or could
// not prepare the protected folder; it ran nothing.
constexpr quint32 SetupFilesChangedExitCode = 0x80096010;

// ---- Installation ----

TSqlServerSetupOptions DefaultSetupOptions();
bool CheckSystemRequirements(QString& AMessage);
bool ValidateInstanceName(const QString& AName, QString& AMessage);
// The longest sa password the set-up takes: the rule below and the window's field.
inline constexpr int MaxSaPasswordLength = 128;
bool ValidateSaPassword(const QString& APassword, QString& AMessage);
bool IsInstanceInstalled(const QString& AName);
// This computer's name, "\" and the instance ("." for a computer without a name).
QString SqlServerName(const QString& AInstanceName);
// Never raises; every failure ends in Message with Success false.
TSqlServerSetupResult RunSqlServerSetup(const TSqlServerSetupOptions& AOptions,
                                        const TSqlServerSetupProgress& AProgress = {},
                                        const TSqlServerSetupCancelled& ACancelled = {});
// The connection of the installed instance: SQL Server, this computer's instance, login "sa".
TDbConnectionParams InstalledServerParams(const TSqlServerSetupOptions& AOptions,
                                          const QString& AConnectionName);
// The option lines with "SQL Server.Provider=prDirect" appended when neither
// "SQL Server.Provider" nor "Provider" is set (names ignoring case); trimmed.
QString EnsureDirectProvider(const QString& AOptions);

// ---- Package download, signer check and process run ----

// Downloads AAddress into AFileName through "<AFileName>.part", reporting every block received.
bool DownloadFile(const QString& AAddress, const QString& AFileName, const TSqlServerSetupProgress& AProgress,
                  const TSqlServerSetupCancelled& ACancelled, QString& AMessage);
// Downloads and checks the web installer, lets it download the package and moves the package
// into the work folder; its full name, or empty with AMessage.
QString DownloadSetupPackage(const TSqlServerSetupOptions& AOptions, const TSqlServerSetupProgress& AProgress,
                             const TSqlServerSetupCancelled& ACancelled, QString& AMessage);
// True only for an existing file with a valid signature of "Microsoft Corporation".
bool VerifySetupSignature(const QString& AFileName, QString& AMessage);
// Starts a program (AVerb "runas": with administrator rights) and waits for its end; true when
// it ran to its end, whatever its exit code. AKeepGoing answering false stops it with exit
// code 1223 and "Przerwano.".
bool RunAndWait(const QString& AProgram, const QString& AParameters, const QString& AVerb,
                quint64 AOwnerWindow, TProcessShow AShow, const TProcessKeepGoing& AKeepGoing,
                quint32& AExitCode, QString& AMessage);

// ---- The pieces, open for tests ----

// What CheckSystemRequirements judges.
struct TSetupSystemInfo
{
    bool IsWindows = false;
    QString Architecture; // of the operating system: "x86_64", "i386", "arm64" ...
    int MajorVersion = 0;
    int BuildNumber = 0;
    QString VersionText; // as the messages show the system
};
TSetupSystemInfo CurrentSystemInfo();
bool CheckSystemRequirements(const TSetupSystemInfo& ASystem, QString& AMessage);

// "Configuration.ini" as text, and as it is written (UTF-16 little-endian with byte-order mark,
// CR LF); both hold the password: wipe them after use.
QString ConfigurationIniText(const TSqlServerSetupOptions& AOptions);
QByteArray ConfigurationIniBytes(const TSqlServerSetupOptions& AOptions);
// "install.cmd" (ASCII, CR LF lines).
QString InstallScriptText(const QString& AInstanceName);

// What the elevated step gets to work with.
struct TElevatedSetupFiles
{
    QString SystemFolder;    // the system's own programs (cmd, icacls, certutil, netsh)
    QString WorkFolder;      // the user's work folder with the script and the configuration
    QString ProtectedFolder; // the administrators' folder the copies are run from
    QString Package;
    QString ReaderAccount; // may read the protected folder (the installing account)
    bool OpenFirewall = true;
    QByteArray ScriptSha256; // hexadecimal
    QByteArray ConfigurationSha256;
    QByteArray PackageSha256;
};
// The command line of the system's command processor run elevated.
QString ElevatedSetupParameters(const TElevatedSetupFiles& AFiles);
// Texts that go into the command line or the configuration: no double quote, percent sign or
// control character (the command processor would read them as its own syntax).
bool IsCommandLineSafe(const QString& AText);

// "install.log": the last integer value of each of "extract", "setup" and "firewall".
struct TSetupLog
{
    std::optional<qint64> Extract;
    std::optional<qint64> Setup;
    std::optional<qint64> Firewall;
};
TSetupLog ParseSetupLog(const QString& AText);
QString SetupExitCodeText(quint32 AExitCode, const QString& ALogFolder);

// <program files>\Microsoft SQL Server\160\Setup Bootstrap\Log
QString SqlServerLogFolder();
// <program files>\Varno Software\SqlServer2022
QString ProtectedSetupFolder();
// <SystemRoot>\System32
QString SystemProgramsFolder();

// The operating system's side of the installation, replaceable for tests. The defaults are this
// system's own: the requirements of CurrentSystemInfo, no register of named instances (a local
// SQL Server here is the default instance of the service mssql-server), no Authenticode signer
// check, and a process runner without elevation.
struct TSqlServerSetupSystem
{
    std::function<bool(QString& AMessage)> CheckSystem;
    std::function<bool(const QString& AInstanceName)> IsInstanceRegistered;
    // The signer check of a file that exists: true when Microsoft signed it.
    std::function<bool(const QString& AFileName, QString& AMessage)> VerifySigner;
    std::function<bool(const QString& AProgram, const QString& AParameters, const QString& AVerb,
                       quint64 AOwnerWindow, TProcessShow AShow, const TProcessKeepGoing& AKeepGoing,
                       quint32& AExitCode, QString& AMessage)>
        RunAndWait;
};
TSqlServerSetupSystem DefaultSqlServerSetupSystem();
// Replaces the system's side (members left empty keep the defaults); answers the previous one.
TSqlServerSetupSystem SetSqlServerSetupSystem(TSqlServerSetupSystem ASystem);
// This system's process runner (QProcess); AVerb "runas" is refused: there is no elevation here.
bool RunProcessAndWait(const QString& AProgram, const QString& AParameters, const QString& AVerb,
                       quint64 AOwnerWindow, TProcessShow AShow, const TProcessKeepGoing& AKeepGoing,
                       quint32& AExitCode, QString& AMessage);

// ---- The connections window's entry ----

// Installs or picks a local instance; true with its connection (provider, server, port, user,
// password) and a message for the user; false, possibly with a message, when it did not.
// Empty until the set-up window is registered (InstallSqlServerSetupForm).
using TSqlServerSetupFunc = std::function<bool(TDbConnectionParams& AParams, QString& AMessage)>;
void SetSqlServerSetupFunc(TSqlServerSetupFunc AFunc);
const TSqlServerSetupFunc& SqlServerSetupFunc();
