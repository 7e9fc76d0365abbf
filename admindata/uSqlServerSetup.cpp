/*
 * Installs a SQL Server 2022 Express instance and turns the outcome into a result with a message.
 * RunSqlServerSetup wraps RunSetup, which checks the input, finds or downloads the package,
 * verifies its signature, writes a script and a configuration, and starts one elevated command
 * that copies, checks and runs them. The script's log carries the step codes back. Calls that
 * depend on the system go through one replaceable set of functions, held for the whole process by
 * SystemSide. Work files are removed when RunSetup ends, after an exception too.
 */
#include "uSqlServerSetup.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDeploymentSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

namespace {

// The limit is inclusive: a name of 16 characters passes ValidateInstanceName and one of 17 is
// refused.
constexpr int MaxInstanceNameLength = 16;
constexpr int MinSaPasswordLength = 8;
// The lowest build CheckSystemRequirements accepts; its message names the same limit as Windows 10
// (1607) and Windows Server 2016.
constexpr int MinWindowsBuild = 14393;
// A transfer that receives nothing for this long fails; a stalled one is still cancelled at once.
constexpr int TransferTimeoutMs = 60000;
// How often a download asks about a cancel when no data arrives, so a cancel is noticed after
// about 0.2 s instead of after the transfer timeout.
constexpr int CancelPollMs = 200;
// The wait between two questions to the keep-going callback in RunProcessAndWait; it also sets how
// often the size of a running package download is reported.
constexpr int ProcessPollMs = 500;
constexpr double BytesPerMegabyte = 1048576.0;
// A process ended by a signal has no exit code of its own.
constexpr quint32 CrashedExitCode = 0xFFFFFFFF;

const QString DefaultInstanceName = QStringLiteral("VARNO");
const QString DefaultCollation = QStringLiteral("Polish_CI_AS");
// The script names Configuration.ini and install.log literally, so these constants and the text in
// InstallScriptText must change together.
const QString ConfigurationFileName = QStringLiteral("Configuration.ini");
const QString ScriptFileName = QStringLiteral("install.cmd");
const QString LogFileName = QStringLiteral("install.log");
const QString CrLf = QStringLiteral("\r\n");

// Empty until SetSqlServerSetupFunc is called.
TSqlServerSetupFunc GSetupFunc;

// Paths are kept with "/" and shown in the system's own form.
QString JoinPath(const QString& AFolder, const QString& AName)
{
    // An empty folder gives the bare name, not "/name", which would point at the root of the
    // drive.
    if (AFolder.isEmpty())
        return AName;
    QString folder = QDir::fromNativeSeparators(AFolder);
    // A separator is added only when missing, so C:/Temp and C:/Temp/ both give
    // C:/Temp/install.cmd.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + AName;
}

QString Native(const QString& APath)
{
    return QDir::toNativeSeparators(APath);
}

// Takes the first variable that is not blank, then the default. AFallbackName may be null when
// there is no second variable to try.
QString EnvironmentFolder(const char* AName, const char* AFallbackName, const QString& ADefault)
{
    QString value = TrimText(qEnvironmentVariable(AName));
    if (value.isEmpty() && AFallbackName)
        value = TrimText(qEnvironmentVariable(AFallbackName));
    return QDir::fromNativeSeparators(value.isEmpty() ? ADefault : value);
}

QString ProgramFilesFolder()
{
    // ProgramW6432 comes first because a 32-bit process on 64-bit Windows sees the (x86) folder in
    // ProgramFiles, while the install script also builds its firewall path from ProgramW6432.
    return EnvironmentFolder("ProgramW6432", "ProgramFiles", QStringLiteral("C:/Program Files"));
}

bool SameFolder(const QString& A, const QString& B)
{
    // Both paths are made absolute and cleaned before the comparison, so C:/Temp/x/.. and c:/temp
    // count as the same folder. Symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(A).absoluteFilePath())
               .compare(QDir::cleanPath(QFileInfo(B).absoluteFilePath()), Qt::CaseInsensitive) == 0;
}

QByteArray Sha256Hex(const QByteArray& AData)
{
    return QCryptographicHash::hash(AData, QCryptographicHash::Sha256).toHex();
}

// Empty when the file cannot be read.
QByteArray FileSha256Hex(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The file is read through the hash in pieces, so a package of hundreds of megabytes is not
    // held in memory. A read error in the middle gives an empty result too, not the digest of a
    // part.
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

// The system's side: the defaults, or what a test put in.
TSqlServerSetupSystem& SystemSide()
{
    // Built at the first call and returned by reference, which lets SetSqlServerSetupSystem
    // exchange the whole set in place.
    static TSqlServerSetupSystem system = DefaultSqlServerSetupSystem();
    return system;
}

void Report(const TSqlServerSetupProgress& AProgress, const QString& AText, int APercent, bool ACanCancel)
{
    // The callback is optional. A percent of -1 stands for a step whose progress cannot be
    // measured.
    if (AProgress)
        AProgress(AText, APercent, ACanCancel);
}

// Deletes the work files of a run however the run ends: the configuration holds the password.
class TWorkFilesCleanup
{
public:
    explicit TWorkFilesCleanup(const QString& AWorkFolder) : FWorkFolder(AWorkFolder) {}
    // The destructor covers the early returns of RunSetup as well as exceptions. Removing a file
    // that was not written yet just fails quietly, so the object can be created before the files.
    ~TWorkFilesCleanup()
    {
        QFile::remove(JoinPath(FWorkFolder, ConfigurationFileName));
        QFile::remove(JoinPath(FWorkFolder, ScriptFileName));
        QFile::remove(JoinPath(FWorkFolder, LogFileName));
    }
    // A copy would delete the files a second time, perhaps while the run still needs them.
    TWorkFilesCleanup(const TWorkFilesCleanup&) = delete;
    TWorkFilesCleanup& operator=(const TWorkFilesCleanup&) = delete;

private:
    QString FWorkFolder;
};

QString FirstPackageIn(const QStringList& AFolders)
{
    // The order of the folders is the order of preference. An empty folder is skipped, since
    // JoinPath would then give a bare name that is looked up in the current directory.
    for (const QString& folder : AFolders) {
        const QString file = JoinPath(folder, SetupPackageName);
        if (!folder.isEmpty() && QFileInfo(file).isFile())
            return Native(file);
    }
    return QString();
}

QString WebInstallerAddressSettingValue()
{
    // A setting that cannot be read is only logged: the default address still allows an
    // installation, so DefaultSetupOptions does not fail because of it.
    try {
        const QString address = TrimText(TDeploymentSettings::Value(WebInstallerAddressSetting));
        if (!address.isEmpty())
            return address;
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Adres instalatora SQL Server z ustawień wdrożenia: ") + ExceptionText(e));
    }
    return DefaultWebInstallerAddress;
}

// Adds up the files in the folder and below it, hidden ones included. DownloadSetupPackage shows
// this as the downloaded amount, because the web installer runs quietly and gives no progress of
// its own.
qint64 FolderSize(const QString& AFolder)
{
    qint64 size = 0;
    QDirIterator files(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        size += files.fileInfo().size();
    }
    return size;
}

// The first file of that name (ignoring case) in the folder or below it; empty when none.
QString FindFileBelow(const QString& AFolder, const QString& AName)
{
    QDirIterator files(AFolder, {AName}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// Writes a work file exclusively and owner-only, after removing a leftover of an earlier run.
void WriteWorkFile(const QString& AFileName, const QByteArray& AData)
{
    // The file is created as a new one below, so a leftover with the same name would make the
    // write fail.
    QFile::remove(AFileName);
    QString error;
    if (!WriteNewOwnerOnlyFile(AFileName, AData, &error))
        throw EAppException(
            Format(QStringLiteral("Nie można zapisać pliku %s: %s"), {Native(AFileName), error}));
}

// Expected failures return with a text in AResult.Message and Success unset; unexpected ones throw
// and RunSqlServerSetup turns them into a message. The steps go from cheap checks to costly ones,
// and nothing is written before the input has passed.
void RunSetup(const TSqlServerSetupOptions& AOptions, const TSqlServerSetupProgress& AProgress,
              const TSqlServerSetupCancelled& ACancelled, TSqlServerSetupResult& AResult)
{
    QString message;
    // The checks stop at the first failure, so message holds the reason of that one alone.
    if (!CheckSystemRequirements(message) || !ValidateInstanceName(AOptions.InstanceName, message) ||
        !ValidateSaPassword(AOptions.SaPassword, message)) {
        AResult.Message = message;
        return;
    }
    const QString account = TrimText(AOptions.SysAdminAccount);
    if (account.isEmpty()) {
        AResult.Message = QStringLiteral("Nie ustalono konta Windows administratora serwera.");
        return;
    }
    // An existing instance counts as success and ends the run before any file is written or
    // downloaded. AlreadyInstalled tells the caller that the given sa password was not set on that
    // server.
    if (IsInstanceInstalled(AOptions.InstanceName)) {
        AResult.Success = true;
        AResult.AlreadyInstalled = true;
        AResult.Message = Format(QStringLiteral("Instancja SQL Server %s jest już zainstalowana."),
                                 {AOptions.InstanceName});
        return;
    }

    const QString work = QDir::cleanPath(QDir::fromNativeSeparators(AOptions.WorkDirectory));
    // A blank folder name is refused before anything is created, because the joined paths would
    // otherwise end up in the current directory.
    if (TrimText(AOptions.WorkDirectory).isEmpty() || !CreateOwnerOnlyFolder(work)) {
        AResult.Message = Format(QStringLiteral("Nie można utworzyć katalogu roboczego %s."),
                                 {Native(AOptions.WorkDirectory)});
        return;
    }
    // Declared before the first work file is written, so every later way out of this method
    // removes the files.
    const TWorkFilesCleanup cleanup(work);

    // The package is looked for in three places: the file named in the options, then a package
    // left in the work folder, and only then the download. A failed run leaves its package in the
    // work folder, so the next one can skip the download.
    QString package = TrimText(AOptions.SetupFile);
    if (package.isEmpty() || !QFileInfo(package).isFile()) {
        package = JoinPath(work, SetupPackageName);
        if (!QFileInfo(package).isFile()) {
            package = DownloadSetupPackage(AOptions, AProgress, ACancelled, message);
            if (package.isEmpty()) {
                AResult.Message = message;
                return;
            }
        }
    }
    package = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(package)).absoluteFilePath());
    // Remembers whether the package lies directly in the work folder. Only such a package is
    // deleted after a success; a file the user keeps elsewhere stays.
    const bool packageInWork = SameFolder(QFileInfo(package).absolutePath(), work);

    Report(AProgress, QStringLiteral("Sprawdzanie podpisu cyfrowego instalatora..."), -1, true);
    // The signature is checked wherever the package came from, also when it was found in the work
    // folder from an earlier run.
    if (!VerifySetupSignature(Native(package), message)) {
        AResult.Message = message;
        return;
    }
    // The last point where a cancel is honoured. The installation step below reports that it
    // cannot be cancelled and gets an empty keep-going callback.
    if (ACancelled && ACancelled()) {
        AResult.Message = QStringLiteral("Instalację przerwano.");
        return;
    }

    TElevatedSetupFiles files;
    files.SystemFolder = SystemProgramsFolder();
    files.WorkFolder = work;
    files.ProtectedFolder = ProtectedSetupFolder();
    files.Package = package;
    files.ReaderAccount = account;
    files.OpenFirewall = AOptions.OpenFirewall;
    // The paths and the account go inside quotes on the cmd command line, and the account and the
    // collation into quoted values of the configuration. A quote would end such a text early and
    // cmd would expand a percent sign. The instance name needs no check here, as
    // ValidateInstanceName has limited its characters.
    for (const QString& text : {Native(files.SystemFolder), Native(work), Native(files.ProtectedFolder),
                                Native(package), account, AOptions.Collation}) {
        if (!IsCommandLineSafe(text)) {
            AResult.Message =
                Format(QStringLiteral("Tekstu %s nie można przekazać instalatorowi SQL Server - "
                                      "zawiera cudzysłów, znak %% albo znak sterujący."),
                       {text});
            return;
        }
    }

    // The digests bind the elevated step to exactly these bytes: the package as it was
    // verified, the script and the configuration as they were written.
    files.PackageSha256 = FileSha256Hex(package);
    if (files.PackageSha256.isEmpty())
        throw EAppException(Format(QStringLiteral("Nie można odczytać pliku %s."), {Native(package)}));
    // Latin-1 loses nothing here: the script's own text is ASCII and the validated instance name
    // is too. The digest and the file are made from the same byte array, so they cannot differ by
    // encoding.
    const QByteArray script = InstallScriptText(AOptions.InstanceName).toLatin1();
    files.ScriptSha256 = Sha256Hex(script);
    WriteWorkFile(JoinPath(work, ScriptFileName), script);
    {
        // The copy carries the trimmed account, so the configuration names the same account that
        // gets read access to the protected folder.
        TSqlServerSetupOptions written = AOptions;
        written.SysAdminAccount = account;
        QByteArray configuration = ConfigurationIniBytes(written);
        WipeText(written.SaPassword);
        // The configuration bytes hold the sa password. This block ends their life before the long
        // elevated step starts.
        const TWipeOnExit wipe(configuration);
        files.ConfigurationSha256 = Sha256Hex(configuration);
        WriteWorkFile(JoinPath(work, ConfigurationFileName), configuration);
    }

    Report(
        AProgress,
        QStringLiteral("Instalacja SQL Server 2022 Express (kilka-kilkanaście minut) - potwierdź uprawnienia "
                       "administratora..."),
        -1, false);
    quint32 exitCode = 0;
    // This single elevated command does the copying, the digest checks and the installation, so
    // the user confirms the rights once. The full path to cmd.exe keeps the search path out of the
    // choice of program. When the call returns false there is no exit code to interpret, for
    // example after a refused start.
    if (!RunAndWait(Native(JoinPath(files.SystemFolder, QStringLiteral("cmd.exe"))),
                    ElevatedSetupParameters(files), QStringLiteral("runas"), AOptions.ParentWindow, psHidden,
                    TProcessKeepGoing(), exitCode, message)) {
        AResult.Message = message;
        return;
    }

    TSetupLog log;
    // With this code the script did not run, so a log file found there would say nothing about
    // this run. In other cases an unreadable log leaves the fields empty and the exit code of the
    // process is used below.
    if (exitCode != SetupFilesChangedExitCode) {
        QFile logFile(JoinPath(files.ProtectedFolder, LogFileName));
        if (logFile.open(QIODevice::ReadOnly))
            log = ParseSetupLog(QString::fromLatin1(logFile.readAll()));
    }
    // A failed extraction is handled first because the script then exits with the extraction's
    // code, which would otherwise be explained as a code of the SQL Server setup. For example
    // extract=2 is written when unpacking reported 0 but SETUP.EXE is not there.
    if (log.Extract && *log.Extract != 0) {
        AResult.ExitCode = quint32(*log.Extract);
        AResult.Message = Format(QStringLiteral("Nie można rozpakować pakietu %s (kod %d) - plik może być "
                                                "uszkodzony lub brakuje miejsca na dysku."),
                                 {QFileInfo(package).fileName(), qint64(*log.Extract)});
        return;
    }
    // The logged setup code goes before the exit code of the process. cmd writes codes as signed
    // numbers, and the cast restores the unsigned form: setup=-2068119551 becomes 2226847745,
    // shown as 0x84BB0001.
    AResult.ExitCode = log.Setup ? quint32(*log.Setup) : exitCode;
    AResult.RebootRequired = AResult.ExitCode == RebootExitCode;
    // An accepted exit code is not enough: the instance must also be registered afterwards. This
    // keeps a setup that ended with 0 but left no instance from being reported as a success.
    AResult.Success =
        (AResult.ExitCode == 0 || AResult.RebootRequired) && IsInstanceInstalled(AOptions.InstanceName);
    // A missing firewall line counts as not configured. That is the normal state when no rules
    // were requested, so the warning below also looks at OpenFirewall.
    AResult.FirewallConfigured = log.Firewall && *log.Firewall == 0;
    // The general text is set first and stays for a required reboot and for error codes. The two
    // branches below replace it when the code is 0, once for a registered instance and once for a
    // missing one.
    AResult.Message = SetupExitCodeText(AResult.ExitCode, AResult.LogFolder);
    if (AResult.Success && AResult.ExitCode == 0)
        AResult.Message =
            Format(QStringLiteral("SQL Server 2022 Express (instancja %s) został zainstalowany."),
                   {AOptions.InstanceName});
    else if (!AResult.Success && AResult.ExitCode == 0)
        AResult.Message = QStringLiteral("Instalator zakończył pracę, ale instancja SQL Server nie została "
                                         "zarejestrowana. Szczegóły w dzienniku: ") +
                          Native(JoinPath(AResult.LogFolder, QStringLiteral("Summary.txt")));
    // Failed firewall rules add a warning but leave Success set, since the server works on this
    // computer without them.
    if (AResult.Success && AOptions.OpenFirewall && !AResult.FirewallConfigured)
        AResult.Message += QStringLiteral(" Nie udało się dodać reguł zapory Windows - połączenia z innych "
                                          "komputerów mogą być blokowane.");
    // After a failure the package is kept for the next attempt.
    if (AResult.Success && packageInWork)
        QFile::remove(package);
}

} // namespace

// ---- Installation ----

TSqlServerSetupOptions DefaultSetupOptions()
{
    // Fills in what can be found out without the user. The sa password is not set here, so the
    // caller has to supply one before the options pass ValidateSaPassword.
    TSqlServerSetupOptions options;
    options.InstanceName = DefaultInstanceName;
    options.Collation = DefaultCollation;
    const QString user = WindowsUserName();
    const QString domain = UserDomain();
    options.SysAdminAccount = domain.isEmpty() ? user : domain + QLatin1Char('\\') + user;
    // The user's own temporary files: a per-user folder, as the temporary folder of Windows is.
    options.WorkDirectory =
        Native(JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
                        QStringLiteral("Varno-SqlServer2022")));
    const QString exeFolder = ExeDirectory();
    // A package beside the program wins over one in its SQLServer subfolder, and both over one
    // left in the work folder. With no known program folder the first two entries are empty and
    // skipped. An empty result makes RunSetup look further or download.
    options.SetupFile = FirstPackageIn(
        {exeFolder, exeFolder.isEmpty() ? QString() : JoinPath(exeFolder, QStringLiteral("SQLServer")),
         options.WorkDirectory});
    options.OpenFirewall = true;
    options.WebInstallerAddress = WebInstallerAddressSettingValue();
    return options;
}

TSetupSystemInfo CurrentSystemInfo()
{
    TSetupSystemInfo info;
    info.IsWindows = QSysInfo::kernelType() == QStringLiteral("winnt");
    info.Architecture = QSysInfo::currentCpuArchitecture();
    // The kernel version of Windows has the form major.minor.build, so 10.0.19045 gives major 10
    // and build 19045. A missing or non-numeric part gives 0.
    const QStringList version = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    info.MajorVersion = version.value(0).toInt();
    info.BuildNumber = version.value(2).toInt();
    // Windows by its name and build ("Windows 10 Version 1511 (10.0.10586)"), others by name.
    info.VersionText = info.IsWindows ? QSysInfo::prettyProductName() + QStringLiteral(" (") +
                                            QSysInfo::kernelVersion() + QLatin1Char(')')
                                      : QSysInfo::prettyProductName();
    return info;
}

bool CheckSystemRequirements(const TSetupSystemInfo& ASystem, QString& AMessage)
{
    // The validating functions share one convention: the message is cleared first, at most one
    // reason is set, and an empty message means success.
    AMessage.clear();
    if (!ASystem.IsWindows)
        AMessage =
            Format(QStringLiteral("Instalacja SQL Server 2022 Express jest możliwa tylko w systemie Windows "
                                  "(ten komputer: %s). Zainstaluj SQL Server dla systemu Linux (usługa "
                                  "mssql-server) albo wskaż działający serwer w połączeniu."),
                   {ASystem.VersionText});
    else if (ASystem.Architecture != QStringLiteral("x86_64"))
        AMessage = QStringLiteral("SQL Server 2022 wymaga 64-bitowego systemu Windows (x64).");
    else if (ASystem.MajorVersion < 10 || ASystem.BuildNumber < MinWindowsBuild)
        AMessage =
            Format(QStringLiteral("SQL Server 2022 wymaga systemu Windows 10 (1607) / Windows Server 2016 "
                                  "lub nowszego (ten komputer: %s)."),
                   {ASystem.VersionText});
    return AMessage.isEmpty();
}

bool CheckSystemRequirements(QString& AMessage)
{
    // The other overload judges a given system; this one asks the replaceable system side, so a
    // test can choose the answer.
    return SystemSide().CheckSystem(AMessage);
}

// The name goes unescaped into the batch script, the configuration and the names of firewall
// rules, so the allowed characters must stay harmless in each of them.
bool ValidateInstanceName(const QString& AName, QString& AMessage)
{
    AMessage.clear();
    // The empty name has to be caught first, because front() below needs at least one character.
    if (AName.isEmpty())
        AMessage = QStringLiteral("Podaj nazwę instancji SQL Server.");
    else if (AName.size() > MaxInstanceNameLength)
        AMessage =
            Format(QStringLiteral("Nazwa instancji może mieć najwyżej %d znaków."), {MaxInstanceNameLength});
    else if (!IsAsciiLetter(AName.front()))
        AMessage = QStringLiteral("Nazwa instancji musi zaczynać się literą (A-Z).");
    else if (std::any_of(AName.begin(), AName.end(), [](QChar c) {
                 // The ASCII tests refuse Polish letters as well, which the Latin-1 script could
                 // not carry in full.
                 return !IsAsciiLetter(c) && !IsAsciiDigit(c) && c != QLatin1Char('_');
             }))
        AMessage = QStringLiteral("Nazwa instancji może zawierać tylko litery A-Z, cyfry i znak _.");
    else if (SameTextAscii(AName, QStringLiteral("MSSQLSERVER")) ||
             SameTextAscii(AName, QStringLiteral("DEFAULT")))
        AMessage = Format(QStringLiteral("Nazwa instancji \"%s\" jest zastrzeżona."), {AName});
    return AMessage.isEmpty();
}

bool ValidateSaPassword(const QString& APassword, QString& AMessage)
{
    // The password is written between quotes on one line of the configuration without escaping,
    // which is why a quote and control characters, line breaks among them, are refused.
    AMessage.clear();
    if (APassword.size() < MinSaPasswordLength)
        AMessage = Format(QStringLiteral("Hasło sa musi mieć co najmniej %d znaków."), {MinSaPasswordLength});
    else if (APassword.size() > MaxSaPasswordLength)
        AMessage = Format(QStringLiteral("Hasło sa może mieć najwyżej %d znaków."), {MaxSaPasswordLength});
    else if (APassword.contains(QLatin1Char('"')))
        AMessage = QStringLiteral("Hasło sa nie może zawierać cudzysłowu (\").");
    else if (std::any_of(APassword.begin(), APassword.end(),
                         [](QChar c) { return c.category() == QChar::Other_Control; }))
        AMessage = QStringLiteral("Hasło sa nie może zawierać znaków sterujących.");
    else {
        bool upper = false, lower = false, digit = false, other = false;
        for (const QChar c : APassword) {
            // Only letters with a case count as letters here; a letter without one falls into the
            // fourth group together with punctuation and spaces.
            switch (c.category()) {
            case QChar::Letter_Uppercase:
                upper = true;
                break;
            case QChar::Letter_Lowercase:
                lower = true;
                break;
            case QChar::Number_DecimalDigit:
                digit = true;
                break;
            default:
                other = true;
            }
        }
        // Counts the groups present, not the characters. Abcdefg1 has three groups and passes,
        // while abcdefg1 has two and is refused although its length is enough.
        if (int(upper) + int(lower) + int(digit) + int(other) < 3)
            AMessage =
                QStringLiteral("Hasło sa musi zawierać znaki z co najmniej 3 grup: wielkie litery, małe "
                               "litery, cyfry, znaki specjalne.");
    }
    return AMessage.isEmpty();
}

bool IsInstanceInstalled(const QString& AName)
{
    return SystemSide().IsInstanceRegistered(AName);
}

// Gives the computer\instance form that a connection uses. Without a computer name the dot stands
// for the local machine, as in .\NAME.
QString SqlServerName(const QString& AInstanceName)
{
    QString computer = TrimText(ComputerName());
    if (computer.isEmpty())
        computer = QStringLiteral(".");
    return computer + QLatin1Char('\\') + AInstanceName;
}

TSqlServerSetupResult RunSqlServerSetup(const TSqlServerSetupOptions& AOptions,
                                        const TSqlServerSetupProgress& AProgress,
                                        const TSqlServerSetupCancelled& ACancelled)
{
    TSqlServerSetupResult result;
    // Set before the run because RunSetup puts this folder into its messages.
    result.LogFolder = SqlServerLogFolder();
    try {
        // Nothing thrown in RunSetup leaves this method, so the caller has just the result to look
        // at.
        RunSetup(AOptions, AProgress, ACancelled, result);
    } catch (...) {
        // The run may have filled in part of the result before it threw. Starting again from an
        // empty one keeps an earlier Success or exit code from standing beside an error message.
        result = TSqlServerSetupResult{};
        result.LogFolder = SqlServerLogFolder();
        result.Message = QStringLiteral("Instalacja SQL Server nie powiodła się: ") +
                         ExceptionText(std::current_exception());
    }
    if (result.Success)
        LogInfo(QStringLiteral("Instalacja SQL Server: ") + result.Message);
    else
        LogWarning(QStringLiteral("Instalacja SQL Server: ") + result.Message);
    return result;
}

// Builds the connection for the instance just installed: the sa login works because the
// configuration turns on SQL Server authentication and sets this same password.
TDbConnectionParams InstalledServerParams(const TSqlServerSetupOptions& AOptions,
                                          const QString& AConnectionName)
{
    TDbConnectionParams params;
    params.Name = AConnectionName;
    params.Provider = QStringLiteral("SQL Server");
    params.Server = SqlServerName(AOptions.InstanceName);
    params.UserName = QStringLiteral("sa");
    params.Password = AOptions.SaPassword;
    params.SpecificOptions = EnsureDirectProvider(QString());
    return params;
}

// Adds a provider line only when the options have none. An empty text becomes "SQL
// Server.Provider=prDirect", and "A=1" gets that line after it; a text that already names a
// provider is returned trimmed, whatever its value.
QString EnsureDirectProvider(const QString& AOptions)
{
    QString options = TrimText(AOptions);
    for (const QString& line : SplitLines(options)) {
        // The name is the part before the first equals sign, so further equals signs in the value
        // do not matter, and a line without one is compared whole.
        const QString name = TrimText(line.section(QLatin1Char('='), 0, 0));
        if (SameTextAscii(name, QStringLiteral("SQL Server.Provider")) ||
            SameTextAscii(name, QStringLiteral("Provider")))
            return options;
    }
    if (!options.isEmpty())
        options += CrLf;
    return TrimText(options + QStringLiteral("SQL Server.Provider=prDirect"));
}

// ---- Texts ----

QString ConfigurationIniText(const TSqlServerSetupOptions& AOptions)
{
    // The values are put in without escaping and rely on the checks RunSetup has made before.
    // SECURITYMODE enables the sa login that InstalledServerParams uses, and TCPENABLED allows
    // connections over the network. SQL Server Browser starts automatically because clients ask it
    // for the port of a named instance, and the script opens that service's port in the firewall.
    const QStringList lines{
        QStringLiteral("; SQL Server 2022 Express - instalacja instancji programu (Varno Software)"),
        QStringLiteral("; Plik tymczasowy - zawiera hasło sa, usuwany po instalacji"),
        QStringLiteral("[OPTIONS]"),
        QStringLiteral("ACTION=\"Install\""),
        QStringLiteral("QUIETSIMPLE=\"True\""),
        QStringLiteral("IACCEPTSQLSERVERLICENSETERMS=\"True\""),
        QStringLiteral("SUPPRESSPRIVACYSTATEMENTNOTICE=\"True\""),
        QStringLiteral("ENU=\"True\""),
        QStringLiteral("UPDATEENABLED=\"False\""),
        QStringLiteral("FEATURES=SQLENGINE"),
        QStringLiteral("INSTANCENAME=\"%1\"").arg(AOptions.InstanceName),
        QStringLiteral("INSTANCEID=\"%1\"").arg(AOptions.InstanceName),
        QStringLiteral("SQLCOLLATION=\"%1\"").arg(AOptions.Collation),
        QStringLiteral("SECURITYMODE=\"SQL\""),
        QStringLiteral("SAPWD=\"") + AOptions.SaPassword + QLatin1Char('"'),
        QStringLiteral("SQLSYSADMINACCOUNTS=\"%1\"").arg(AOptions.SysAdminAccount),
        QStringLiteral("SQLSVCSTARTUPTYPE=\"Automatic\""),
        QStringLiteral("BROWSERSVCSTARTUPTYPE=\"Automatic\""),
        QStringLiteral("TCPENABLED=\"1\""),
        QStringLiteral("NPENABLED=\"0\""),
    };
    return lines.join(CrLf) + CrLf;
}

QByteArray ConfigurationIniBytes(const TSqlServerSetupOptions& AOptions)
{
    QString text = ConfigurationIniText(AOptions);
    // The text holds the sa password in the clear, so it must not outlive this method.
    const TWipeOnExit wipeText(text);
    // Writes UTF-16 little-endian with its byte order mark, so letters outside ASCII in the
    // password or the account survive. The explicit length tells the constructor to take exactly
    // these two bytes.
    QByteArray bytes("\xFF\xFE", 2);
    // Reserves the exact final size, two bytes for the mark and two for each unit. Without it the
    // array would move while growing and leave pieces of the password in freed memory.
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // The low byte goes first whatever the byte order of the machine: the letter ł, U+0142,
        // becomes 42 01. Surrogate pairs pass through as two units.
        bytes.append(char(unit & 0xFF));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

// The script finds its files through %~dp0, its own folder, so it works on the protected copies
// and not on those in the work folder. Each finished step adds a name=code line to install.log,
// which ParseSetupLog reads back; a step that was skipped leaves no line.
QString InstallScriptText(const QString& AInstanceName)
{
    // The instance name is part of the rule name, so replacing the rule of one instance leaves the
    // rules of others alone.
    const QString rule = QStringLiteral("SQL Server (%1)").arg(AInstanceName);
    // The redirection stands before echo on purpose: in "echo setup=0>>file" cmd would take the 0
    // for a handle number and drop it from the text. Old firewall rules are deleted before adding,
    // because netsh would otherwise pile up duplicates. FW keeps the first failure: 0 and then 1
    // gives firewall=1. Every way to the end passes :cleanup, which deletes the configuration with
    // the password and still exits with RC.
    const QStringList lines{
        QStringLiteral("@echo off"),
        QStringLiteral("rem Instalacja SQL Server 2022 Express - Varno Software (plik tymczasowy)"),
        QStringLiteral("rem %1 = pakiet SQLEXPR_x64_ENU.exe, %2 = firewall - reguly zapory Windows"),
        QStringLiteral("setlocal"),
        QStringLiteral("set \"WORK=%~dp0\""),
        QStringLiteral("set \"LOG=%WORK%install.log\""),
        QStringLiteral("del /q \"%LOG%\" 2>nul"),
        QStringLiteral("rd /s /q \"%WORK%Setup\" 2>nul"),
        QStringLiteral("\"%~1\" /Q /X:\"%WORK%Setup\""),
        QStringLiteral("set RC=%ERRORLEVEL%"),
        QStringLiteral("if \"%RC%\"==\"0\" if not exist \"%WORK%Setup\\SETUP.EXE\" set RC=2"),
        QStringLiteral(">>\"%LOG%\" echo extract=%RC%"),
        QStringLiteral("if not \"%RC%\"==\"0\" goto cleanup"),
        QStringLiteral("\"%WORK%Setup\\SETUP.EXE\" /CONFIGURATIONFILE=\"%WORK%Configuration.ini\""),
        QStringLiteral("set RC=%ERRORLEVEL%"),
        QStringLiteral(">>\"%LOG%\" echo setup=%RC%"),
        QStringLiteral("if /i not \"%~2\"==\"firewall\" goto cleanup"),
        QStringLiteral("if not \"%RC%\"==\"0\" if not \"%RC%\"==\"3010\" goto cleanup"),
        QStringLiteral("netsh advfirewall firewall delete rule name=\"") + rule +
            QStringLiteral("\" >nul 2>&1"),
        QStringLiteral("netsh advfirewall firewall add rule name=\"") + rule +
            QStringLiteral("\" dir=in action=allow enable=yes program=\"%ProgramW6432%\\Microsoft SQL "
                           "Server\\MSSQL16.") +
            AInstanceName + QStringLiteral("\\MSSQL\\Binn\\sqlservr.exe\" >nul"),
        QStringLiteral("set FW=%ERRORLEVEL%"),
        QStringLiteral("netsh advfirewall firewall delete rule name=\"SQL Server Browser\" >nul 2>&1"),
        QStringLiteral("netsh advfirewall firewall add rule name=\"SQL Server Browser\" dir=in action=allow "
                       "enable=yes protocol=UDP localport=1434 >nul"),
        QStringLiteral("if \"%FW%\"==\"0\" set FW=%ERRORLEVEL%"),
        QStringLiteral(">>\"%LOG%\" echo firewall=%FW%"),
        QStringLiteral(":cleanup"),
        QStringLiteral("del /q \"%WORK%Configuration.ini\" 2>nul"),
        QStringLiteral("rd /s /q \"%WORK%Setup\" 2>nul"),
        // The copy of the package the elevated step made beside this script.
        QStringLiteral("del /q \"%WORK%SQLEXPR_x64_ENU.exe\" 2>nul"),
        QStringLiteral("exit /b %RC%"),
    };
    return lines.join(CrLf) + CrLf;
}

// A percent sign is refused because cmd expands variables even inside quotes. Signs such as & are
// allowed, since the callers put the text between quotes, where cmd takes them literally. An empty
// text passes.
bool IsCommandLineSafe(const QString& AText)
{
    return std::none_of(AText.begin(), AText.end(), [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('%') || c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
}

QString ElevatedSetupParameters(const TElevatedSetupFiles& AFiles)
{
    // The quotes are added without escaping, so the texts must have passed IsCommandLineSafe
    // first.
    const auto quoted = [](const QString& APath) {
        return QLatin1Char('"') + Native(APath) + QLatin1Char('"');
    };
    const QString protectedFolder = quoted(AFiles.ProtectedFolder);
    const QString script = quoted(JoinPath(AFiles.ProtectedFolder, ScriptFileName));
    const QString configuration = quoted(JoinPath(AFiles.ProtectedFolder, ConfigurationFileName));
    // The copy gets the standard package name, whatever the chosen file was called.
    const QString package = quoted(JoinPath(AFiles.ProtectedFolder, SetupPackageName));
    // certutil prints the digest on a line of its own. findstr succeeds only when a whole line
    // equals the expected digest, ignoring case, so a differing digest fails the chain just as a
    // command error does.
    const auto checkDigest = [](const QString& AFile, const QByteArray& ADigest) {
        return QStringLiteral("certutil -hashfile ") + AFile +
               QStringLiteral(" SHA256 | findstr /x /i /c:\"") + QString::fromLatin1(ADigest) +
               QStringLiteral("\" >nul");
    };
    // The system folder is the current one, so every program named below is the system's own.
    // The protected folder is made anew, writable by administrators and the system only; the
    // installing account may read it (the log). A failure of any step before the script runs
    // removes the folder and ends with SetupFilesChangedExitCode.
    const QStringList steps{
        QStringLiteral("cd /d ") + quoted(AFiles.SystemFolder),
        QStringLiteral("(rd /s /q ") + protectedFolder + QStringLiteral(" 2>nul & md ") + protectedFolder +
            QLatin1Char(')'),
        QStringLiteral("icacls ") + protectedFolder +
            QStringLiteral(
                " /inheritance:r /grant:r \"*S-1-5-32-544:(OI)(CI)F\" \"*S-1-5-18:(OI)(CI)F\" \"") +
            AFiles.ReaderAccount + QStringLiteral(":(OI)(CI)RX\" >nul"),
        QStringLiteral("copy /y /b ") + quoted(JoinPath(AFiles.WorkFolder, ScriptFileName)) +
            QLatin1Char(' ') + script + QStringLiteral(" >nul"),
        QStringLiteral("copy /y /b ") + quoted(JoinPath(AFiles.WorkFolder, ConfigurationFileName)) +
            QLatin1Char(' ') + configuration + QStringLiteral(" >nul"),
        QStringLiteral("copy /y /b ") + quoted(AFiles.Package) + QLatin1Char(' ') + package +
            QStringLiteral(" >nul"),
        checkDigest(script, AFiles.ScriptSha256),
        checkDigest(configuration, AFiles.ConfigurationSha256),
        checkDigest(package, AFiles.PackageSha256),
    };
    // The && chain stops at the first failing step and || then runs the bracket, whose plain exit
    // ends cmd before the call is reached. When every step succeeds the bracket is skipped and the
    // script starts. /s makes cmd strip just the outer pair of quotes, and /d skips AutoRun
    // commands. The code is written as a signed number, which comes back as the same 32 bits.
    return QStringLiteral("/d /s /c \"") + steps.join(QStringLiteral(" && ")) +
           QStringLiteral(" || (rd /s /q ") + protectedFolder + QStringLiteral(" 2>nul & exit ") +
           QString::number(qint32(SetupFilesChangedExitCode)) + QStringLiteral(") & call ") + script +
           QLatin1Char(' ') + package + QLatin1Char(' ') +
           (AFiles.OpenFirewall ? QStringLiteral("firewall") : QStringLiteral("nofirewall")) +
           QLatin1Char('"');
}

TSetupLog ParseSetupLog(const QString& AText)
{
    // The fields start empty, which separates a step that was not reached from one that ended with
    // 0. The lines extract=0 and setup=3010 give these two values and leave Firewall empty.
    TSetupLog log;
    for (const QString& line : SplitLines(AText)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without an equals sign or without a whole number after it are skipped, so a log
        // cut off in the middle still gives its complete lines. If a name comes twice, the later
        // value stays.
        if (eq < 0)
            continue;
        const QString name = TrimText(line.left(eq));
        bool ok = false;
        const qint64 value = TrimText(line.mid(eq + 1)).toLongLong(&ok);
        if (!ok)
            continue;
        if (SameTextAscii(name, QStringLiteral("extract")))
            log.Extract = value;
        else if (SameTextAscii(name, QStringLiteral("setup")))
            log.Setup = value;
        else if (SameTextAscii(name, QStringLiteral("firewall")))
            log.Firewall = value;
    }
    return log;
}

QString SetupExitCodeText(quint32 AExitCode, const QString& ALogFolder)
{
    // Only codes with a meaning of their own get a fixed text; the rest share the general error
    // below.
    switch (AExitCode) {
    case 0:
        return QStringLiteral("Instalacja SQL Server zakończona powodzeniem.");
    case CancelledExitCode:
        return QStringLiteral("Instalację SQL Server przerwano.");
    case RebootExitCode:
        return QStringLiteral(
            "Instalacja SQL Server zakończona - uruchom ponownie komputer, aby ją dokończyć.");
    case SetupFilesChangedExitCode:
        return QStringLiteral(
            "Nie udało się przygotować plików instalacji w katalogu chronionym albo zmieniły "
            "się one po sprawdzeniu - instalację przerwano, nic nie zainstalowano.");
    default:
        break;
    }
    // The code is shown as eight hexadecimal digits, the form in which SQL Server setup errors are
    // usually listed: 5 appears as 0x00000005.
    QString text =
        Format(QStringLiteral("Instalator SQL Server zakończył się błędem (kod 0x%.8X)."), {AExitCode});
    if (!ALogFolder.isEmpty())
        text += QStringLiteral(" Szczegóły w dzienniku: ") +
                Native(JoinPath(ALogFolder, QStringLiteral("Summary.txt")));
    return text;
}

QString SqlServerLogFolder()
{
    return Native(
        JoinPath(ProgramFilesFolder(), QStringLiteral("Microsoft SQL Server/160/Setup Bootstrap/Log")));
}

QString ProtectedSetupFolder()
{
    // Lies under Program Files, where ordinary accounts cannot write by default. The elevated
    // command makes this folder anew, and RunSetup reads the log from it afterwards.
    return Native(JoinPath(ProgramFilesFolder(), QStringLiteral("Varno Software/SqlServer2022")));
}

QString SystemProgramsFolder()
{
    // Used both for the path of cmd.exe and as the current folder of the elevated command, so the
    // two agree on where the system's programs are.
    return Native(JoinPath(EnvironmentFolder("SystemRoot", nullptr, QStringLiteral("C:/Windows")),
                           QStringLiteral("System32")));
}

// ---- The system's side ----

TSqlServerSetupSystem DefaultSqlServerSetupSystem()
{
    TSqlServerSetupSystem system;
    system.CheckSystem = [](QString& AMessage) {
        return CheckSystemRequirements(CurrentSystemInfo(), AMessage);
    };
    // Without knowledge of installed instances the answer is no, so RunSetup does not stop early
    // with "already installed".
    system.IsInstanceRegistered = [](const QString&) { return false; };
    // Refuses instead of letting the file through: where a signature cannot be checked, neither
    // the web installer nor the package is started.
    system.VerifySigner = [](const QString& AFileName, QString& AMessage) {
        AMessage = Format(QStringLiteral("Podpisu cyfrowego pliku %s nie można sprawdzić w tym systemie - "
                                         "instalator SQL Server nie zostanie uruchomiony."),
                          {QFileInfo(AFileName).fileName()});
        return false;
    };
    system.RunAndWait = &RunProcessAndWait;
    return system;
}

// Returns the previous set, so a test can put it back afterwards.
TSqlServerSetupSystem SetSqlServerSetupSystem(TSqlServerSetupSystem ASystem)
{
    // Empty members get their defaults, because calling an empty std::function would throw. A test
    // can therefore replace a single function and leave the rest out.
    const TSqlServerSetupSystem defaults = DefaultSqlServerSetupSystem();
    if (!ASystem.CheckSystem)
        ASystem.CheckSystem = defaults.CheckSystem;
    if (!ASystem.IsInstanceRegistered)
        ASystem.IsInstanceRegistered = defaults.IsInstanceRegistered;
    if (!ASystem.VerifySigner)
        ASystem.VerifySigner = defaults.VerifySigner;
    if (!ASystem.RunAndWait)
        ASystem.RunAndWait = defaults.RunAndWait;
    return std::exchange(SystemSide(), std::move(ASystem));
}

bool VerifySetupSignature(const QString& AFileName, QString& AMessage)
{
    AMessage.clear();
    // A missing file gets its own message here, so the signer check is asked only about a file
    // that exists.
    if (!QFileInfo(AFileName).isFile()) {
        AMessage = Format(QStringLiteral("Nie znaleziono pliku %s."), {AFileName});
        return false;
    }
    return SystemSide().VerifySigner(AFileName, AMessage);
}

bool RunAndWait(const QString& AProgram, const QString& AParameters, const QString& AVerb,
                quint64 AOwnerWindow, TProcessShow AShow, const TProcessKeepGoing& AKeepGoing,
                quint32& AExitCode, QString& AMessage)
{
    // The process start goes through the replaceable side too, so a test can follow a whole
    // installation without starting a program.
    return SystemSide().RunAndWait(AProgram, AParameters, AVerb, AOwnerWindow, AShow, AKeepGoing, AExitCode,
                                   AMessage);
}

// ---- Package download and process run ----

bool DownloadFile(const QString& AAddress, const QString& AFileName, const TSqlServerSetupProgress& AProgress,
                  const TSqlServerSetupCancelled& ACancelled, QString& AMessage)
{
    AMessage.clear();
    // The data goes to a side file that is renamed only after the whole answer has arrived.
    // AFileName is therefore not replaced by a partial download, and an existing file stays until
    // then.
    const QString part = AFileName + QStringLiteral(".part");
    bool cancelled = false;
    // Once a cancel is seen it stays, even if the callback later answers otherwise. The end of the
    // method can then tell a cancel from the network error that abort() leaves behind.
    const auto isCancelled = [&] {
        if (!cancelled && ACancelled && ACancelled())
            cancelled = true;
        return cancelled;
    };
    bool downloaded = false;
    try {
        QFile::remove(part);
        QFile out(part);
        // NewOnly makes the open fail when a leftover part file could not be removed above.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw EAppException(out.errorString());
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(AAddress)};
        // Redirects are followed, except those from https to plain http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(TransferTimeoutMs);
        // Declared after the manager and so destroyed before it, which keeps the manager from
        // deleting the reply a second time as its parent.
        const std::unique_ptr<QNetworkReply> reply(manager.get(request));
        qint64 received = 0;
        QString writeError;
        const auto takeBlock = [&] {
            const QByteArray block = reply->readAll();
            if (isCancelled()) {
                reply->abort();
                return;
            }
            // Only the body of the answer that carries the file is kept (not an error page).
            if (block.isEmpty() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                return;
            // A short write, for example on a full disk, ends the transfer. The text is saved
            // before abort(), because the reply's own error would then only say that the operation
            // was cancelled.
            if (out.write(block) != block.size()) {
                writeError = out.errorString();
                reply->abort();
                return;
            }
            received += block.size();
            if (AProgress) {
                // The length is 0 when the server does not send it, and the percent is then -1.
                // With 4194304 bytes in all and 1048576 received the result is 25; the bounds hold
                // it within 0-100 if more arrives than announced.
                const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
                const int percent =
                    total > 0 ? int(qBound(qint64(0), qRound64(received * 100.0 / total), qint64(100))) : -1;
                AProgress(Format(QStringLiteral("Pobieranie instalatora SQL Server: %.1f MB..."),
                                 {received / BytesPerMegabyte}),
                          percent, true);
            }
        };
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, takeBlock);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A server that stops sending gives no block to notice a cancel by.
        QTimer poll;
        poll.setInterval(CancelPollMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (isCancelled())
                reply->abort();
        });
        poll.start();
        // For a reply that has already finished the signal would not come again, and the loop
        // would wait for ever.
        if (!reply->isFinished())
            loop.exec();
        poll.stop();
        // Takes the data that arrived after the last readyRead. This call can still notice a
        // cancel or a failed write, so the result is judged only after it.
        if (!cancelled && writeError.isEmpty() && reply->error() == QNetworkReply::NoError)
            takeBlock();
        // Closed before the rename, since Windows does not rename a file that is held open this
        // way.
        out.close();

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The order picks the real cause. A cancel and a failed write both end in abort(), which
        // also sets a network error, so they come first; the HTTP status comes before the network
        // error because Qt reports an error for a 404 as well. The old file is removed before the
        // rename, as QFile::rename does not overwrite.
        if (cancelled)
            AMessage = QStringLiteral("Pobieranie przerwano.");
        else if (!writeError.isEmpty())
            AMessage = QStringLiteral("Nie można pobrać instalatora SQL Server: ") + writeError;
        else if (status.isValid() && status.toInt() != 200)
            AMessage =
                Format(QStringLiteral("Nie można pobrać instalatora SQL Server (HTTP %d %s)."),
                       {status.toInt(),
                        QString::fromLatin1(
                            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())});
        else if (reply->error() != QNetworkReply::NoError)
            // A connection lost in the middle of the file ends here too, never as a short file.
            AMessage = QStringLiteral("Nie można pobrać instalatora SQL Server: ") + reply->errorString();
        else if (!status.isValid())
            AMessage = QStringLiteral(
                "Nie można pobrać instalatora SQL Server: adres nie odpowiada jak serwer HTTP.");
        else if (QFile::exists(AFileName) && !QFile::remove(AFileName))
            AMessage = Format(
                QStringLiteral("Nie można pobrać instalatora SQL Server: nie można zastąpić pliku %s."),
                {AFileName});
        else if (!QFile::rename(part, AFileName))
            AMessage =
                Format(QStringLiteral("Nie można pobrać instalatora SQL Server: nie można zapisać pliku %s."),
                       {AFileName});
        else
            downloaded = true;
    } catch (...) {
        AMessage = cancelled ? QStringLiteral("Pobieranie przerwano.")
                             : QStringLiteral("Nie można pobrać instalatora SQL Server: ") +
                                   ExceptionText(std::current_exception());
    }
    // The file object belongs to the try block and is closed by now, so the part file can be
    // deleted after an exception too.
    if (!downloaded)
        QFile::remove(part);
    return downloaded;
}

// Works in two stages: a small web installer is downloaded, and that program then downloads the
// package. Returns the path of the package in the work folder, or an empty text with the reason in
// AMessage.
QString DownloadSetupPackage(const TSqlServerSetupOptions& AOptions, const TSqlServerSetupProgress& AProgress,
                             const TSqlServerSetupCancelled& ACancelled, QString& AMessage)
{
    AMessage.clear();
    const QString work = QDir::fromNativeSeparators(AOptions.WorkDirectory);
    const QString installer = JoinPath(work, WebInstallerName);
    // The web installer must pass the signature check before it is run. The package it brings is
    // checked separately by RunSetup.
    if (!DownloadFile(AOptions.WebInstallerAddress, Native(installer), AProgress, ACancelled, AMessage) ||
        !VerifySetupSignature(Native(installer), AMessage))
        return QString();
    const QString media = JoinPath(work, QStringLiteral("Download"));
    // The path goes between quotes into the installer's parameters, so it must not contain a quote
    // or a percent sign.
    if (!IsCommandLineSafe(Native(media)) || !QDir().mkpath(media)) {
        AMessage = Format(QStringLiteral("Nie można utworzyć katalogu %s."), {Native(media)});
        return QString();
    }
    Report(AProgress, QStringLiteral("Pobieranie SQL Server 2022 Express (ok. 250 MB)..."), -1, true);
    // RunAndWait returns false for a cancel as well as for a failed start; this flag tells them
    // apart, so the message can speak of a cancel.
    bool stopped = false;
    // Called repeatedly while the installer runs: it reports the size of the folder so far and
    // answers false to stop the program.
    const TProcessKeepGoing keepGoing = [&] {
        Report(AProgress,
               Format(QStringLiteral("Pobieranie SQL Server 2022 Express: %.0f MB..."),
                      {FolderSize(media) / BytesPerMegabyte}),
               -1, true);
        stopped = ACancelled && ACancelled();
        return !stopped;
    };
    quint32 exitCode = 0;
    // The empty verb starts the installer without asking for administrator rights, which the
    // download does not need.
    if (!RunAndWait(Native(installer),
                    Format(QStringLiteral(
                               "/ACTION=Download /MEDIAPATH=\"%s\" /MEDIATYPE=Core /LANGUAGE=en-US /QUIET"),
                           {Native(media)}),
                    QString(), AOptions.ParentWindow, psHidden, keepGoing, exitCode, AMessage)) {
        if (stopped)
            AMessage = QStringLiteral("Pobieranie przerwano.");
        return QString();
    }
    // The presence of the package decides, not the exit code, which only goes into the message.
    // The search covers subfolders, so it does not matter where below the media folder the
    // installer put the file.
    const QString found = FindFileBelow(media, SetupPackageName);
    if (found.isEmpty()) {
        AMessage = Format(QStringLiteral("Instalator internetowy nie pobrał pakietu %s (kod 0x%.8X). Sprawdź "
                                         "połączenie z internetem lub umieść plik %s obok programu."),
                          {SetupPackageName, exitCode, SetupPackageName});
        return QString();
    }
    const QString package = JoinPath(work, SetupPackageName);
    // An older package must go first, as the rename does not overwrite. The new one is placed
    // where RunSetup looks for a package on a later run.
    QFile::remove(package);
    if (!QFile::rename(found, package)) {
        AMessage = Format(QStringLiteral("Nie można przenieść pliku %s do katalogu %s."),
                          {Native(found), Native(work)});
        return QString();
    }
    // The media folder and the web installer are removed only now, when the package has left them.
    QDir(media).removeRecursively();
    QFile::remove(installer);
    return Native(package);
}

// The owner window and the show mode are accepted to fit the common signature but not used. True
// means the program ran to its end, whatever its exit code; false means it did not start or was
// stopped.
bool RunProcessAndWait(const QString& AProgram, const QString& AParameters, const QString& AVerb, quint64,
                       TProcessShow, const TProcessKeepGoing& AKeepGoing, quint32& AExitCode,
                       QString& AMessage)
{
    AExitCode = 0;
    AMessage.clear();
    const QString name = QFileInfo(AProgram).fileName();
    // An elevated start is refused outright instead of running the program with ordinary rights,
    // under which the installation could fail halfway.
    if (SameTextAscii(TrimText(AVerb), QStringLiteral("runas"))) {
        AMessage =
            Format(QStringLiteral("Nie można uruchomić %s z uprawnieniami administratora - w tym systemie "
                                  "program o nie nie prosi."),
                   {name});
        return false;
    }
    QProcess process;
    process.setProgram(AProgram);
    // Splits at spaces and honours double quotes, so /MEDIAPATH="C:/My files" becomes one argument
    // without the quotes.
    process.setArguments(QProcess::splitCommand(AParameters));
    // Nobody reads what it writes: a full pipe must not stop it.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        AMessage = Format(QStringLiteral("Nie można uruchomić %s: %s"), {name, process.errorString()});
        return false;
    }
    // waitForFinished also returns false when the process has already ended, so the state is
    // checked too; otherwise the loop could go on after the end.
    while (!process.waitForFinished(ProcessPollMs) && process.state() != QProcess::NotRunning) {
        // An empty callback means waiting until the program ends by itself.
        if (AKeepGoing && !AKeepGoing()) {
            process.kill();
            // Waits for the killed process to be gone, so its files are released and the QProcess
            // is not destroyed while it still runs.
            process.waitForFinished(-1);
            AExitCode = CancelledExitCode;
            AMessage = QStringLiteral("Przerwano.");
            return false;
        }
    }
    AExitCode = process.exitStatus() == QProcess::NormalExit ? quint32(process.exitCode()) : CrashedExitCode;
    return true;
}

// ---- The connections window's entry ----

void SetSqlServerSetupFunc(TSqlServerSetupFunc AFunc)
{
    // Replaces the earlier function; passing an empty one takes the entry away again.
    GSetupFunc = std::move(AFunc);
}

const TSqlServerSetupFunc& SqlServerSetupFunc()
{
    // Returns a reference to the shared function, so a later SetSqlServerSetupFunc changes what
    // the caller sees. It may be empty and has to be tested before it is called.
    return GSetupFunc;
}
