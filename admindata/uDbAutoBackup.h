#pragma once
// The automatic backup: its settings (six program parameters), when a backup at closing is due
// and when an administrator is to be reminded, the time of the newest copy, one run of the backup
// and the deletion of automatic copies beyond the number kept. It opens no window and keeps no
// state; a run happens on a worker thread behind the automatic backup window.
//
// Three kinds of copy, by provider and settings: a SQLite database gives a ZIP archive of the
// database file; a SQL Server database a ".bak" that the server writes into a folder of its own
// computer, or, with a server on this computer, a ZIP archive the program packs from it (asked
// for, or forced by a folder on a network file system, which the server cannot reach).
//
// Dates and times are local. The schedule compares calendar dates and wall-clock times, so a
// change of daylight-saving time neither skips a backup nor makes one twice: a weekly copy made
// on Monday at 18:00 is due again next Monday at 18:00, whether the week had 167, 168 or 169
// hours.

#include "foundation/uDbConnectionParams.h"
#include "foundation/uDbMaintenance.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TProgramParameters;

enum TDbBackupFrequency
{
    bfEveryClose = 0,
    bfDaily = 1,
    bfWeekly = 2
};

struct TDbAutoBackupSettings
{
    bool Enabled = false;
    TDbBackupFrequency Frequency = bfEveryClose;
    QString Directory;    // empty: the default folder of the kind of copy
    int KeepCount = 0;    // automatic copies kept; 0: none deleted
    int ReminderDays = 0; // 0: no reminder
    bool Zip = false;     // SQL Server: pack into ZIP on this computer
};

struct TDbAutoBackupResult
{
    bool Success = false;
    QString FileName; // set once the name is chosen, also when the backup then fails
    int DeletedCount = 0;
    QString Message;
    QString Warning; // a problem that did not stop the backup
};

struct TDbZipMode
{
    bool Active = false;
    QString Directory;
    QString Warning;
};

// Told each stage of a run, on the running thread.
using TDbAutoBackupProgress = std::function<void(const QString& AText)>;

class TDbAutoBackup
{
public:
    static constexpr int MaxDirectoryLength = 260;
    static constexpr int MaxKeepCount = 365;
    static constexpr int MaxReminderDays = 365;

    // Backup on, daily, kept 14, reminder after 7 days, no ZIP.
    static void Defaults(TDbAutoBackupSettings& ASettings);
    static TDbAutoBackupSettings Defaults();
    static bool IsSupported(const QString& AProvider);
    static QString FrequencyText(TDbBackupFrequency AFrequency);

    // Raises what the parameter store raises.
    static TDbAutoBackupSettings Load(TProgramParameters* AParameters);
    // Validates, then writes the six keys; EProgramParameterError with the message when invalid.
    static void Save(TProgramParameters* AParameters, const TDbAutoBackupSettings& ASettings);
    // A folder is a full path: an absolute path of this computer ("/home/firma/Kopie") or, for a
    // SQL Server on a Windows computer, "C:\Kopie" or "\\serwer\kopie".
    static bool Validate(const TDbAutoBackupSettings& ASettings, QString& AMessage);

    static bool IsDue(const TDbAutoBackupSettings& ASettings, const QDateTime& ALast, const QDateTime& ANow);
    static bool IsReminderDue(const TDbAutoBackupSettings& ASettings, const QDateTime& ALast,
                              const QDateTime& ANow);
    // "Ostatnia kopia bazy danych: 2026-11-27 15:13 (1 dzień temu)." or "Nie wykonano jeszcze
    // żadnej kopii bazy danych."
    static QString LastBackupText(const QDateTime& ALast, const QDateTime& ANow);
    // The time of the newest copy of the database (a null time when there is none).
    static bool LastBackupTime(const TDbConnectionParams& AParams, QDateTime& ATime, QString& AMessage,
                               const QString& ADirectory);
    // Of AFiles, the automatic copies of ABaseName and AExtension beyond the AKeepCount newest.
    static QStringList FilesToDelete(const QStringList& AFiles, const QString& ABaseName, int AKeepCount,
                                     const QString& AExtension);
    // One automatic backup; never raises.
    static TDbAutoBackupResult Run(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings,
                                   const TDbAutoBackupProgress& AProgress = {});

    // Whether a SQL Server backup of this connection is packed into ZIP on this computer.
    static TDbZipMode ZipMode(const TDbConnectionParams& AParams);
    static QString NetworkDirectoryHint(const QString& ADirectory, const QString& AComputer);
    // The settings stored in the database of AParams (a SQL Server), read on a connection of its own.
    static bool LoadForConnection(const TDbConnectionParams& AParams, TDbAutoBackupSettings& ASettings,
                                  QString& AMessage);

    // Wall-clock comparison of two local times: ANow is at or after ALast moved on by ADays
    // calendar days at the same time of day.
    static bool DaysPassed(const QDateTime& ALast, const QDateTime& ANow, int ADays);

    TDbAutoBackup() = delete;
};
