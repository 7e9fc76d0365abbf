#pragma once
// The window "Kopia i odtworzenie bazy danych": a backup of one database now, the backups that
// exist, and a restore from one of them. It serves SQLite databases (ZIP backups of the file) and
// SQL Server databases (".bak" files the server writes, or ZIP archives packed on this computer).
//
// Reading the list, a backup and a restore each run as one background job (foundation/uAppBackgroundJob.h)
// owned by the window: the window shows their progress, refuses to close while one runs (also a
// forced close of the program waits for it) and drops what arrives after it has gone.
//
// The main window opens it through ExecuteForProgram for the program's own connection: before a
// restore the window asks it to release the database (close its windows and connections), and
// the program starts again afterwards. Backups and restores are for an active administrator: the
// window asks AAuthorize before each of them, when given.

#include "admindata/uDbAutoBackup.h"

#include "foundation/uDbConnectionParams.h"
#include "foundation/uDbMaintenance.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppListModel.h"

#include <QString>
#include <atomic>
#include <functional>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

enum TBackupStatusKind
{
    bskInfo,
    bskSuccess,
    bskWarning,
    bskError
};

enum TBackupOperation
{
    boNone,
    boLoad,
    boBackup,
    boRestore
};

// Asked before a restore to close the program's use of the database; false keeps it.
using TDbReleaseFunc = std::function<bool()>;
// Asked before a backup or a restore: the signed-in user is (still) an active administrator.
using TDbAuthorizeFunc = std::function<bool()>;
// The window's entry, replaceable (tests, another window).
using TDbBackupExecuteFunc = std::function<bool(
    const TDbConnectionParams& AParams, TDbReleaseFunc AReleaseDatabase, TDbAuthorizeFunc AAuthorize)>;

// What a job hands back to the window.
struct TDbBackupJobResult
{
    TBackupStatusKind Kind = bskError;
    QString Text;
    QString Folder; // the default folder to offer
    TDbBackupInfoList History;
    bool HistoryRead = false;
    bool HasZipMode = false; // a load of a SQL Server database computed ZipMode
    TDbZipMode ZipMode;
};

// The backups of the database as the window lists them: when each was finished, its file and its
// size.
class TDbBackupListModel : public TAppRecordListModel<TDbBackupInfo>
{
public:
    enum TColumn
    {
        hcFinishedAt,
        hcFile,
        hcSize
    };

    explicit TDbBackupListModel(QObject* AParent = nullptr);

    // The file column names where the files are: on the server, or where this computer reads them.
    void SetFilesOnServer(bool AOnServer);

protected:
    TAppCell Value(const TDbBackupInfo& AInfo, int AColumn) const override;
};

class TfrmDbBackup : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmDbBackup(QWidget* AOwner = nullptr);
    ~TfrmDbBackup() override;

    // Shows the window for the connection modally; true when a restore succeeded in it.
    static bool Execute(const TDbConnectionParams& AParams, TDbReleaseFunc AReleaseDatabase = {},
                        TDbAuthorizeFunc AAuthorize = {});
    // The main window's command: the window (through AExecute when given); after a restore, or a
    // release that ended without one, says what happens and calls ARestart. True then.
    static bool ExecuteForProgram(const TDbConnectionParams& AParams, const QString& AUser,
                                  TDbReleaseFunc AReleaseDatabase, std::function<void()> ARestart,
                                  TDbBackupExecuteFunc AExecute = {}, TDbAuthorizeFunc AAuthorize = {});
    // Jobs of all backup windows not yet settled.
    static int ActiveOperations();

    void LoadDatabase(const TDbConnectionParams& AParams);
    bool StartBackup();
    bool StartRestore();
    void RefreshHistory();
    void SelectHistory(int AIndex);
    void SetStatus(const QString& AText, TBackupStatusKind AKind);

    void SetReleaseDatabase(TDbReleaseFunc AReleaseDatabase)
    {
        FReleaseDatabase = std::move(AReleaseDatabase);
    }
    void SetAuthorize(TDbAuthorizeFunc AAuthorize) { FAuthorize = std::move(AAuthorize); }

    TBackupOperation Operation() const { return FOperation; }
    bool Restored() const { return FRestored; }
    TBackupStatusKind StatusKind() const { return FStatusKind; }
    const TDbBackupInfoList& History() const { return FHistory->Records(); }

    // "512 KB", "1,0 MB", "1,5 GB".
    static QString SizeText(qint64 ABytes);

    // Controls, for tests.
    QLineEdit* edBackupDirectory = nullptr;
    QPushButton* btnBackup = nullptr;
    QLabel* lblBackupHint = nullptr;
    TAppListView* grdHistory = nullptr;
    QLineEdit* edRestoreFile = nullptr;
    QCheckBox* chkConfirmRestore = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnRefresh = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnClose = nullptr;

    bool CloseQuery() override;
    void done(int AResult) override;

protected:
    void ThemeChanged() override;
    QWidget* InitialFocusControl() override;

private:
    using TJobWork = std::function<QPair<TBackupStatusKind, QString>(const TDbMaintenanceProgress&)>;
    bool IsUsable() const;
    bool IsSqlite() const;
    void UpdateControls();
    void ApplyZipTexts();
    bool Authorized();
    void RunInBackground(TBackupOperation AOperation, const QString& AStartText, TJobWork AWork);
    void FinishOperation(TBackupOperation AOperation, const TDbBackupJobResult& AResult);

    TDbConnectionParams FParams;
    TDbBackupListModel* FHistory = nullptr;
    TBackupOperation FOperation = boNone;
    bool FRestored = false;
    TBackupStatusKind FStatusKind = bskInfo;
    TDbReleaseFunc FReleaseDatabase;
    TDbAuthorizeFunc FAuthorize;
    TDbZipMode FZip;

    static std::atomic<int> FActiveOperations;
};
