/*
 * Decides when a backup is due, makes it and thins out the old automatic copies. Run validates the
 * settings and takes one of two ways: RunZipKind for a SQLite file or a server on this computer,
 * RunPlainKind for a file the server writes itself. Both choose the file name, make the copy and,
 * once it has succeeded, let FilesToDelete pick what goes. A failed copy ends in the result's
 * message; trouble with old copies ends in its warning and leaves the success standing. Load and
 * Save carry the settings to and from the program parameters.
 */
#include "uDbAutoBackup.h"

#include "uDbFileBackup.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDatabase.h"
#include "foundation/uProgramParameters.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <unistd.h>

namespace {

// Load and Save must share these keys: under a renamed key the value already stored would no
// longer be found.
const QString KeyEnabled = QStringLiteral("kopia_automatyczna");
const QString KeyFrequency = QStringLiteral("kopia_czestotliwosc");
const QString KeyDirectory = QStringLiteral("kopia_katalog");
const QString KeyKeepCount = QStringLiteral("kopia_liczba_zachowanych");
const QString KeyReminderDays = QStringLiteral("kopia_przypomnienie_dni");
const QString KeyZip = QStringLiteral("kopia_zip");
// Goes into the names of new copies and into the pattern of FilesToDelete, so copies without this
// mark are not picked for deletion.
const QString AutoSuffix = QStringLiteral("auto");
const QString PruneWarning = QStringLiteral("Nie usunięto starych kopii: ");

// Accepts both separators, as a SQL Server folder may be a Windows path. With no separator both
// searches give -1, so mid(0) returns the whole text; "C:\Kopie\a.bak" gives "a.bak".
QString NamePart(const QString& APath)
{
    return APath.mid(qMax(APath.lastIndexOf(QLatin1Char('/')), APath.lastIndexOf(QLatin1Char('\\'))) + 1);
}

bool IsFullPath(const QString& APath)
{
    // The size is tested before the characters are read, so a short text such as "C:" is not read
    // past its end.
    return TDbFileBackup::IsLocalFullPath(APath) || APath.startsWith(QStringLiteral("\\\\")) ||
           (APath.size() >= 3 && IsAsciiLetter(APath.at(0)) && APath.at(1) == QLatin1Char(':') &&
            APath.at(2) == QLatin1Char('\\'));
}

// The same date and time of day as a value free of any daylight-saving shift.
QDateTime WallClock(const QDateTime& ATime)
{
    return QDateTime(ATime.date(), ATime.time(), Qt::UTC);
}

void Tell(const TDbAutoBackupProgress& AProgress, const QString& AText)
{
    // Calling an empty std::function raises, and Run may be given no listener.
    if (AProgress)
        AProgress(AText);
}

// Runs after the new copy is complete, so errors are caught here and become a warning. If one got
// out, Run would report the whole backup as failed although the file exists.
void Prune(const QString& AFolder, const QString& ADatabase, int AKeepCount, TDbAutoBackupResult& AResult,
           const TDbAutoBackupProgress& AProgress)
{
    if (AKeepCount <= 0)
        return;
    Tell(AProgress, QStringLiteral("Usuwanie najstarszych kopii automatycznych..."));
    QStringList files;
    try {
        for (const TDbBackupInfo& info : TDbFileBackup::GetBackupHistory(AFolder, ADatabase))
            files << info.FileName;
    } catch (const std::exception& e) {
        AResult.Warning = PruneWarning + ExceptionText(e);
        return;
    }
    // Must be the same base name that the copies' file names start with, or the pattern finds
    // nothing to delete.
    const QString base = TDbFileBackup::BackupBaseName(ADatabase);
    for (const QString& file :
         TDbAutoBackup::FilesToDelete(files, base, AKeepCount, QStringLiteral(".zip"))) {
        // Each file has a try of its own: one that cannot be deleted does not keep the others from
        // going. The first failure alone is reported.
        try {
            TDbFileBackup::DeleteIfExists(file);
            ++AResult.DeletedCount;
        } catch (const std::exception& e) {
            if (AResult.Warning.isEmpty())
                AResult.Warning = PruneWarning + ExceptionText(e);
        }
    }
}

// A copy packed into ZIP on this computer: the SQLite kind, or a SQL Server on this computer.
void RunZipKind(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings, bool ASqlite,
                TDbAutoBackupResult& AResult, const TDbAutoBackupProgress& AProgress)
{
    // Settled once and used for both the new file and the pruning, so copies are counted in the
    // folder they are written to.
    const QString folder = ASqlite ? TDbFileBackup::BackupDirectory(ASettings.Directory, AParams.Database)
                                   : TDbFileBackup::ZipDirectory(ASettings.Directory);
    AResult.FileName =
        TDbFileBackup::BackupFileName(folder, AParams.Database, QDateTime::currentDateTime(), AutoSuffix);
    Tell(AProgress, QStringLiteral("Kopia bazy danych do pliku ") + AResult.FileName + QStringLiteral("..."));
    QString message;
    const bool done = ASqlite
                          ? TDbFileBackup::BackupSqlite(AParams, AResult.FileName, message, AProgress)
                          : TDbFileBackup::BackupSqlServerZip(AParams, AResult.FileName, message, AProgress);
    // Leaves before Prune: when no new copy was made, the old ones all stay.
    if (!done) {
        AResult.Message = message;
        return;
    }
    AResult.Success = true;
    AResult.Message = QStringLiteral("Wykonano kopię bazy danych: ") + AResult.FileName + QStringLiteral(".");
    Prune(folder, AParams.Database, ASettings.KeepCount, AResult, AProgress);
}

// A ".bak" that the server writes on its own computer.
void RunPlainKind(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings,
                  TDbAutoBackupResult& AResult, const TDbAutoBackupProgress& AProgress)
{
    QString folder = TrimText(ASettings.Directory);
    if (folder.isEmpty()) {
        Tell(AProgress, QStringLiteral("Odczyt katalogu kopii serwera..."));
        // Success is still false here, so returning is enough to report a failure; the message
        // parameter is there to take the reason.
        if (!TDbMaintenance::DefaultBackupDirectory(AParams, folder, AResult.Message))
            return;
    }
    AResult.FileName =
        TDbMaintenance::BackupFileName(folder, AParams.Database, QDateTime::currentDateTime(), AutoSuffix);
    Tell(AProgress, QStringLiteral("Kopia bazy danych do pliku ") + AResult.FileName + QStringLiteral("..."));
    if (!TDbMaintenance::Backup(AParams, AResult.FileName, AResult.Message, true))
        return;
    AResult.Success = true;
    AResult.Message = QStringLiteral("Wykonano kopię bazy danych: ") + AResult.FileName + QStringLiteral(".");
    if (ASettings.KeepCount <= 0)
        return;
    Tell(AProgress, QStringLiteral("Usuwanie najstarszych kopii automatycznych..."));
    QStringList files;
    QString error;
    // The folder belongs to the server's computer, so listing and deleting go through the server
    // and not through local file calls. The copy is already made, so from here on errors touch
    // Warning and not Success.
    if (!TDbMaintenance::ListBackupFiles(AParams, folder, files, error)) {
        AResult.Warning = PruneWarning + error;
        return;
    }
    // The listed names are joined to the folder, which may or may not end with a separator:
    // "C:\Kopie" becomes "C:\Kopie\", while "D:\" stays as it is.
    const QString prefix = folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))
                               ? folder
                               : folder + QLatin1Char('\\');
    for (const QString& file :
         TDbAutoBackup::FilesToDelete(files, AParams.Database, ASettings.KeepCount, QStringLiteral(".bak"))) {
        // A failed deletion does not end the loop; Warning keeps the first reason.
        if (TDbMaintenance::DeleteBackupFile(AParams, prefix + file, error))
            ++AResult.DeletedCount;
        else if (AResult.Warning.isEmpty())
            AResult.Warning = PruneWarning + error;
    }
}

} // namespace

// These differ from the initial values of the structure, where the backup is off and no copy is
// deleted. A new settings object has to pass through here or through Load to get a working set.
void TDbAutoBackup::Defaults(TDbAutoBackupSettings& ASettings)
{
    ASettings.Enabled = true;
    ASettings.Frequency = bfDaily;
    ASettings.Directory.clear();
    ASettings.KeepCount = 14;
    ASettings.ReminderDays = 7;
    ASettings.Zip = false;
}

TDbAutoBackupSettings TDbAutoBackup::Defaults()
{
    TDbAutoBackupSettings settings;
    Defaults(settings);
    return settings;
}

bool TDbAutoBackup::IsSupported(const QString& AProvider)
{
    return IsSqlServerOrCompact(AProvider) || TDbFileBackup::IsSqlite(AProvider);
}

QString TDbAutoBackup::FrequencyText(TDbBackupFrequency AFrequency)
{
    switch (AFrequency) {
    case bfEveryClose:
        return QStringLiteral("Przy każdym zamknięciu programu");
    case bfDaily:
        return QStringLiteral("Raz dziennie (przy zamknięciu programu)");
    case bfWeekly:
        return QStringLiteral("Raz w tygodniu (przy zamknięciu programu)");
    }
    // Reached by a number outside the enumeration; it gets no text.
    return QString();
}

// Starts from the defaults and hands each one to the store as the fallback for its key.
TDbAutoBackupSettings TDbAutoBackup::Load(TProgramParameters* AParameters)
{
    TDbAutoBackupSettings settings = Defaults();
    settings.Enabled = AParameters->GetBoolean(KeyEnabled, settings.Enabled);
    const int frequency = AParameters->GetInteger(KeyFrequency, settings.Frequency);
    // Checked before the cast, which relies on the enumeration running from 0 to 2 without gaps. A
    // stored 5 is ignored and the daily schedule stays.
    if (frequency >= bfEveryClose && frequency <= bfWeekly)
        settings.Frequency = TDbBackupFrequency(frequency);
    // Trimmed but not checked: a folder that is no full path loads as it stands and is refused by
    // Validate when Run starts.
    settings.Directory = TrimText(AParameters->GetString(KeyDirectory, settings.Directory));
    settings.KeepCount = AParameters->GetInteger(KeyKeepCount, settings.KeepCount);
    settings.ReminderDays = AParameters->GetInteger(KeyReminderDays, settings.ReminderDays);
    settings.Zip = AParameters->GetBoolean(KeyZip, settings.Zip);
    // A number out of range goes back to the default, not to the nearest limit: 400 becomes 14,
    // not 365. Zero is in range and keeps its meaning of deleting nothing.
    if (settings.KeepCount < 0 || settings.KeepCount > MaxKeepCount)
        settings.KeepCount = 14;
    if (settings.ReminderDays < 0 || settings.ReminderDays > MaxReminderDays)
        settings.ReminderDays = 7;
    return settings;
}

void TDbAutoBackup::Save(TProgramParameters* AParameters, const TDbAutoBackupSettings& ASettings)
{
    QString message;
    // The whole set is checked before the first write, so invalid settings leave the six stored
    // values untouched.
    if (!Validate(ASettings, message))
        throw EProgramParameterError(message);
    AParameters->SetBoolean(KeyEnabled, ASettings.Enabled);
    AParameters->SetInteger(KeyFrequency, int(ASettings.Frequency));
    AParameters->SetString(KeyDirectory, TrimText(ASettings.Directory));
    AParameters->SetInteger(KeyKeepCount, ASettings.KeepCount);
    AParameters->SetInteger(KeyReminderDays, ASettings.ReminderDays);
    AParameters->SetBoolean(KeyZip, ASettings.Zip);
}

// The checks form one chain, so AMessage names the first broken rule, and an empty message is what
// makes the result true. An empty folder passes, as it stands for the default one.
bool TDbAutoBackup::Validate(const TDbAutoBackupSettings& ASettings, QString& AMessage)
{
    AMessage.clear();
    const QString directory = TrimText(ASettings.Directory);
    if (directory.size() > MaxDirectoryLength)
        AMessage = Format(QStringLiteral("Katalog kopii: najwyżej %d znaków."), {MaxDirectoryLength});
    else if (!directory.isEmpty() && !IsFullPath(directory))
        AMessage =
            QStringLiteral("Katalog kopii: podaj pełną ścieżkę, np. /home/firma/Kopie (baza SQL Server - "
                           "na komputerze z serwerem, np. C:\\Kopie lub \\\\serwer\\kopie).");
    else if (ASettings.KeepCount < 0 || ASettings.KeepCount > MaxKeepCount)
        AMessage =
            Format(QStringLiteral("Liczba zachowanych kopii: od 0 do %d (0 - bez usuwania starych kopii)."),
                   {MaxKeepCount});
    else if (ASettings.ReminderDays < 0 || ASettings.ReminderDays > MaxReminderDays)
        AMessage = Format(QStringLiteral("Przypomnienie o kopii: od 0 do %d dni (0 - bez przypomnienia)."),
                          {MaxReminderDays});
    return AMessage.isEmpty();
}

bool TDbAutoBackup::DaysPassed(const QDateTime& ALast, const QDateTime& ANow, int ADays)
{
    // The time of day counts to the fraction of a second: with ADays 7, a copy of 2 March at
    // 18:00:30 has not passed on 9 March at 18:00:29, and has one second later.
    return WallClock(ANow) >= WallClock(ALast).addDays(ADays);
}

bool TDbAutoBackup::IsDue(const TDbAutoBackupSettings& ASettings, const QDateTime& ALast,
                          const QDateTime& ANow)
{
    if (!ASettings.Enabled)
        return false;
    // A null time means no copy is known, which makes a backup due whatever the frequency.
    if (!ALast.isValid())
        return true;
    switch (ASettings.Frequency) {
    case bfEveryClose:
        return true;
    case bfDaily:
        // A calendar day: a copy made at 23:59 makes the next close after midnight due.
        return ANow.date() > ALast.date();
    case bfWeekly:
        // Unlike the daily case, the hour matters: after a copy on Friday at 16:30, closing at
        // 16:00 a week later is still too early.
        return DaysPassed(ALast, ANow, 7);
    }
    // An unknown frequency leads to a backup and not to silence.
    return true;
}

// Does not look at Enabled, so the reminder also works with the automatic backup turned off. Zero
// days silences it even when no copy was ever made.
bool TDbAutoBackup::IsReminderDue(const TDbAutoBackupSettings& ASettings, const QDateTime& ALast,
                                  const QDateTime& ANow)
{
    return ASettings.ReminderDays > 0 &&
           (!ALast.isValid() || DaysPassed(ALast, ANow, ASettings.ReminderDays));
}

QString TDbAutoBackup::LastBackupText(const QDateTime& ALast, const QDateTime& ANow)
{
    if (!ALast.isValid())
        return QStringLiteral("Nie wykonano jeszcze żadnej kopii bazy danych.");
    // Counts midnights, not spans of 24 hours: a copy of 23:50 read at 00:10 is one day old, and
    // one made earlier today is 0 days old.
    const qint64 days = ALast.date().daysTo(ANow.date());
    return Format(QStringLiteral("Ostatnia kopia bazy danych: %s (%d %s temu)."),
                  {QLocale::c().toString(ALast, QStringLiteral("yyyy-MM-dd HH:mm")), days,
                   days == 1 ? QStringLiteral("dzień") : QStringLiteral("dni")});
}

// True with a null ATime means that there is no copy; false means that the question could not be
// answered. The caller must tell them apart before passing the time to IsDue, which takes a null
// time as due.
bool TDbAutoBackup::LastBackupTime(const TDbConnectionParams& AParams, QDateTime& ATime, QString& AMessage,
                                   const QString& ADirectory)
{
    ATime = QDateTime();
    AMessage.clear();
    if (TDbFileBackup::IsSqlite(AParams.Provider)) {
        const QString database = TrimText(AParams.Database);
        if (database.isEmpty()) {
            AMessage = QStringLiteral("Nie podano pliku bazy danych.");
            return false;
        }
        try {
            ATime = TDbFileBackup::NewestBackupTime(TDbFileBackup::BackupDirectory(ADirectory, database),
                                                    database);
        } catch (const std::exception& e) {
            AMessage = QStringLiteral("Nie można odczytać listy kopii bazy danych: ") + ExceptionText(e);
            return false;
        }
        return true;
    }
    // For a SQL Server the times come from the server's backup history, so ADirectory plays no
    // part.
    TDbBackupInfoList list;
    if (!TDbMaintenance::GetBackupHistory(AParams, list, AMessage))
        return false;
    // Takes the latest finish time without relying on the order of the list; entries with no valid
    // time are passed over.
    for (const TDbBackupInfo& info : list)
        if (info.FinishedAt.isValid() && (!ATime.isValid() || info.FinishedAt > ATime))
            ATime = info.FinishedAt;
    return true;
}

QStringList TDbAutoBackup::FilesToDelete(const QStringList& AFiles, const QString& ABaseName, int AKeepCount,
                                         const QString& AExtension)
{
    // This guard gives 0 its meaning of keeping everything: without it, mid(0) below would return
    // every automatic copy for deletion.
    if (AKeepCount <= 0 || ABaseName.isEmpty())
        return {};
    // Anchored at both ends, with the base name escaped so that a dot in it matches just a dot.
    // For base "firma" and ".zip" it takes "firma_20260105_181500_auto.zip", but neither
    // "firma_20260105_181500.zip" nor "firma_test_20260105_181500_auto.zip", which may belong to
    // another database.
    const QRegularExpression automatic(QLatin1Char('^') + QRegularExpression::escape(ABaseName) +
                                           QStringLiteral("_[0-9]{8}_[0-9]{6}_") + AutoSuffix +
                                           QRegularExpression::escape(AExtension) + QLatin1Char('$'),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList copies;
    for (const QString& file : AFiles)
        if (automatic.match(NamePart(file)).hasMatch())
            copies << file;
    // The date and time follow the base name: the newest sorts first.
    std::stable_sort(copies.begin(), copies.end(), [](const QString& A, const QString& B) {
        return NamePart(A).compare(NamePart(B), Qt::CaseInsensitive) > 0;
    });
    // Skips the newest copies and returns the rest: of 16 copies with 14 kept, the two oldest.
    // With 14 or fewer the list is empty.
    return copies.mid(AKeepCount);
}

TDbAutoBackupResult TDbAutoBackup::Run(const TDbConnectionParams& AParams,
                                       const TDbAutoBackupSettings& ASettings,
                                       const TDbAutoBackupProgress& AProgress)
{
    TDbAutoBackupResult result;
    try {
        // Needed even for settings that come from Load, which leaves the folder unchecked. Success
        // starts as false, so an early return reads as a failure with its message.
        if (!Validate(ASettings, result.Message))
            return result;
        if (TDbFileBackup::IsSqlite(AParams.Provider)) {
            RunZipKind(AParams, ASettings, true, result, AProgress);
            return result;
        }
        const bool network = TDbFileBackup::IsNetworkPath(ASettings.Directory);
        QString zipWarning;
        QString computer;
        // Where the server runs matters just for these two cases; a plain ".bak" in another folder
        // is made without this extra question.
        if (ASettings.Zip || network) {
            Tell(AProgress, QStringLiteral("Sprawdzanie serwera..."));
            TDbServerInfo info;
            if (!TDbMaintenance::ReadServerInfo(AParams, info, result.Message))
                return result;
            if (TDbMaintenance::IsLocalServer(info.ComputerName)) {
                RunZipKind(AParams, ASettings, false, result, AProgress);
                return result;
            }
            // From here on the server is on another computer and the run falls back to a ".bak";
            // the name is kept for the hint added if that fails.
            computer = info.ComputerName;
            if (ASettings.Zip)
                zipWarning =
                    Format(QStringLiteral("Kopia w pliku ZIP wymaga SQL Server na tym komputerze (serwer "
                                          "działa na komputerze %s) - wykonano kopię .bak na serwerze."),
                           {computer});
        }
        RunPlainKind(AParams, ASettings, result, AProgress);
        // Put in front of a pruning warning so that both are read. After a failure it is left out,
        // because its text says that a ".bak" was made.
        if (result.Success && !zipWarning.isEmpty())
            result.Warning = TrimText(zipWarning + QLatin1Char(' ') + result.Warning);
        // The hint waits for a failure, since the server may be able to reach the network folder
        // after all.
        if (network && !result.Success)
            result.Message = TrimText(result.Message + QLatin1Char(' ') +
                                      NetworkDirectoryHint(ASettings.Directory, computer));
    } catch (const std::exception& e) {
        // Whatever raised, the user reads what failed; the reason follows.
        result.Success = false;
        result.Message = QStringLiteral("Nie można wykonać kopii bazy danych: ") + ExceptionText(e);
    }
    return result;
}

// Follows the same conditions as Run without making a copy. An inactive mode with no warning means
// that ZIP does not come into question or that the settings could not be loaded, as with a SQLite
// database, which LoadForConnection refuses.
TDbZipMode TDbAutoBackup::ZipMode(const TDbConnectionParams& AParams)
{
    TDbZipMode mode;
    TDbAutoBackupSettings settings;
    QString message;
    if (!LoadForConnection(AParams, settings, message))
        return mode;
    if (!settings.Zip && !TDbFileBackup::IsNetworkPath(settings.Directory))
        return mode;
    TDbServerInfo info;
    if (!TDbMaintenance::ReadServerInfo(AParams, info, mode.Warning))
        return mode;
    if (TDbMaintenance::IsLocalServer(info.ComputerName)) {
        mode.Active = true;
        mode.Directory = TDbFileBackup::ZipDirectory(settings.Directory);
        return mode;
    }
    // Either ZIP was asked for or the folder is on the network; when both hold, the ZIP text is
    // given.
    mode.Warning = settings.Zip
                       ? Format(QStringLiteral("Kopia w pliku ZIP (parametry programu) wymaga SQL Server na "
                                               "tym komputerze (serwer działa na komputerze %s) - kopia "
                                               ".bak na serwerze."),
                                {info.ComputerName})
                       : NetworkDirectoryHint(settings.Directory, info.ComputerName);
    return mode;
}

QString TDbAutoBackup::NetworkDirectoryHint(const QString& ADirectory, const QString& AComputer)
{
    const QString computer = TrimText(AComputer);
    // An unknown computer just drops out of the sentence: "SRV1" gives "SQL Server na komputerze
    // SRV1 - podaj", an empty name "SQL Server - podaj".
    return Format(
        QStringLiteral("Katalog kopii %s jest na dysku sieciowym tego komputera, a plik kopii zapisuje SQL "
                       "Server%s - podaj katalog widoczny dla serwera (np. na komputerze z serwerem) albo "
                       "wykonuj kopię na komputerze z SQL Server."),
        {TrimText(ADirectory),
         computer.isEmpty() ? QString() : QStringLiteral(" na komputerze ") + computer});
}

bool TDbAutoBackup::LoadForConnection(const TDbConnectionParams& AParams, TDbAutoBackupSettings& ASettings,
                                      QString& AMessage)
{
    // Set first, so that the caller holds a complete set of defaults even when the result is
    // false.
    ASettings = Defaults();
    AMessage.clear();
    if (!IsSqlServerOrCompact(AParams.Provider) || TrimText(AParams.Database).isEmpty()) {
        AMessage = QStringLiteral("Ustawienia kopii: wybierz bazę SQL Server.");
        return false;
    }
    try {
        // Declared before the parameters that use its pointer, so the connection is destroyed
        // after them.
        const std::unique_ptr<TDbConnection> connection = TdmDatabase::NewConnection(AParams);
        TProgramParameters parameters(connection.get());
        // Assigned once Load has returned: if reading raises halfway, ASettings still holds the
        // defaults and not a mixture.
        ASettings = Load(&parameters);
    } catch (const std::exception& e) {
        AMessage = QStringLiteral("Nie można odczytać ustawień kopii: ") + ExceptionText(e);
        return false;
    }
    return true;
}
