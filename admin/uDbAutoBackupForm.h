#pragma once
// The automatic backup in front of the user.
//
// TfrmDbAutoBackup runs one backup (TDbAutoBackup::Run) as a background job behind a small
// progress window, refuses to close while it runs, and closes itself 1500 ms after a clean
// success. The program settings window opens it for its "Wykonaj kopię teraz".
//
// TDbAutoBackupUI is what the session calls at three moments, for an administrator only:
// - after sign-in (RemindBackup): when the newest copy is older than the reminder's days, offers
//   a backup now;
// - when the main window is created (CloseOption): the exit question's extra button "Utwórz
//   kopię bazy i zamknij", offered while the automatic backup is not due anyway;
// - at the first close (BackupAtClose): the automatic backup when it is switched on and due.

#include "admindata/uDbAutoBackup.h"

#include "foundation/uDbConnectionParams.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppExitGuard.h"

#include <QTimer>
#include <functional>

class QLabel;
class QProgressBar;
class TProgramParameters;

enum TAutoBackupStatusKind
{
    abkInfo,
    abkSuccess,
    abkWarning,
    abkError
};

// Replaces TDbAutoBackup::Run on the window's thread (tests).
using TDbAutoBackupProc = std::function<TDbAutoBackupResult(const TDbConnectionParams& AParams,
                                                            const TDbAutoBackupSettings& ASettings,
                                                            const TDbAutoBackupProgress& AProgress)>;
// Replaces the window in TDbAutoBackupUI::RunBackup (tests).
using TDbAutoBackupRunFunc = std::function<TDbAutoBackupResult(const TDbConnectionParams& AParams,
                                                               const TDbAutoBackupSettings& ASettings)>;

// Whether the exit question's extra button may be offered now, with the program's connection and
// program parameters (the main window: an administrator, and no backup at closing has run yet).
using TDbCloseBackupContextFunc =
    std::function<bool(TDbConnectionParams& AParams, TProgramParameters*& AParameters)>;

class TfrmDbAutoBackup : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmDbAutoBackup(QWidget* AOwner = nullptr);
    ~TfrmDbAutoBackup() override;

    // Shows the window modally; the backup starts as it shows. A copy of the result.
    static TDbAutoBackupResult Execute(const TDbConnectionParams& AParams,
                                       const TDbAutoBackupSettings& ASettings);

    void Prepare(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings);
    // Starts the backup; nothing while one runs or once it has finished.
    void Start();
    void SetStatus(const QString& AText, TAutoBackupStatusKind AKind);

    bool Busy() const { return FBusy; }
    bool Finished() const { return FFinished; }
    const TDbAutoBackupResult& Result() const { return FResult; }
    TAutoBackupStatusKind StatusKind() const { return FStatusKind; }

    // The runner used instead of TDbAutoBackup::Run; empty: the real one. The delay of the close
    // after a clean success (1500 ms).
    static void SetRunner(TDbAutoBackupProc ARunner);
    static void SetAutoCloseDelay(int AMilliseconds);

    QLabel* lblInfo = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* tmrClose = nullptr;

    bool CloseQuery() override;
    void done(int AResult) override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void ThemeChanged() override;
    QWidget* InitialFocusControl() override;

private:
    void ShowState();
    void ApplyState();
    void Finish(const TDbAutoBackupResult& AResult);

    TDbConnectionParams FParams;
    TDbAutoBackupSettings FSettings;
    TDbAutoBackupResult FResult;
    bool FBusy = false;
    bool FFinished = false;
    TAutoBackupStatusKind FStatusKind = abkInfo;
};

class TDbAutoBackupUI
{
public:
    // The settings and whether a backup is due now; false when the provider has no automatic
    // backup, there are no program parameters or the settings cannot be read (logged).
    static bool LoadSettings(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                             TDbAutoBackupSettings& ASettings, bool& ADue);
    // The window, or the hook when set.
    static TDbAutoBackupResult RunBackup(const TDbConnectionParams& AParams,
                                         const TDbAutoBackupSettings& ASettings);
    static void LogResult(const TDbAutoBackupResult& AResult, const QString& AOperation);

    // At the first close of an administrator: the backup when switched on and due; true when a
    // copy was made. Never stops the closing.
    static bool BackupAtClose(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                              bool AIsAdmin);
    // The provider of the exit question's extra button, asking AContext each time.
    static TExitCloseOptionProvider CloseOption(TDbCloseBackupContextFunc AContext);
    // The action of the extra button: true when the program may close.
    static bool BackupBeforeClose(const TDbConnectionParams& AParams, TProgramParameters* AParameters);
    // After sign-in, for an administrator: true when the reminder was shown.
    static bool RemindBackup(const TDbConnectionParams& AParams, TProgramParameters* AParameters);

    // Replaces the window in RunBackup (tests); empty: the window.
    static void SetRunBackupHook(TDbAutoBackupRunFunc AHook);

    TDbAutoBackupUI() = delete;
};
