#pragma once
// The window in which an administrator of the computer installs the program's local SQL Server
// 2022 Express instance, or, when that instance is already installed, enters its "sa" password
// to use it. The connections window opens it through SqlServerSetupFunc and takes the
// connection of the instance from it.
//
// The installation runs as a background job of the window (foundation/uAppBackgroundJob.h) that touches
// no control: its progress and its result come back to the window while it exists. The window
// stops the job's cancel to end a step that may still stop (the downloads and the signer check);
// once the window has gone, late calls do nothing. While a job runs the window does not close.

#include "admindata/uSqlServerSetup.h"

#include "foundation/uAppBackgroundJob.h"
#include "ui/uAppCodeForm.h"

#include <atomic>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

enum TSetupStatusKind
{
    sskInfo,
    sskSuccess,
    sskWarning,
    sskError
};

class TfrmSqlServerSetup : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmSqlServerSetup(QWidget* AOwner = nullptr);
    ~TfrmSqlServerSetup() override;

    // Shows the window modally; true when it closed with an installed or working instance, whose
    // connection is then in AParams. AMessage is the last result's text either way.
    static bool Execute(TDbConnectionParams& AParams, QString& AMessage);
    // Installations started by set-up windows of this process whose result is not yet back.
    static int ActiveInstallations() { return GActiveInstallations.load(); }

    // The program itself always uses the default instance.
    void SetInstanceName(const QString& AName);
    void RefreshState();
    bool ValidateInput();
    // "Instaluj" or "Użyj instancji".
    void Confirm();
    void StartInstall();
    // The status line, in the colour of its kind.
    void SetStatus(const QString& AText, TSetupStatusKind AKind);
    QString StatusText() const;

    const TSqlServerSetupOptions& Options() const { return FOptions; }
    const TDbConnectionParams& ConnectionParams() const { return FConnectionParams; }
    const QString& ResultMessage() const { return FResultMessage; }
    TSetupStatusKind StatusKind() const { return FStatusKind; }
    bool IsInstalling() const { return FInstalling; }
    bool CanCancel() const { return FCanCancel; }

    bool CloseQuery() override;
    void reject() override;

    QLineEdit* edInstance = nullptr;
    QLineEdit* edServerName = nullptr;
    QLabel* lblState = nullptr;
    QLineEdit* edWindowsAdmin = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edPasswordConfirm = nullptr;
    QCheckBox* cbShowPassword = nullptr;
    QLabel* lblPasswordHint = nullptr;
    TAppLayoutGroup* grpInstaller = nullptr;
    QLineEdit* edSetupFile = nullptr;
    QPushButton* btnBrowseSetup = nullptr;
    QLabel* lblSourceHint = nullptr;
    QCheckBox* cbFirewall = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnInstall = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void ThemeChanged() override;
    QWidget* InitialFocusControl() override;

private:
    void BuildControls();
    void UpdateControls();
    void UpdateSourceHint();
    void ApplyStatusColor();
    void Fail(const QString& AMessage, QWidget* AField = nullptr);
    // Tries the installed instance as sa in the background; on success the window closes with
    // mrOk, otherwise the status says why and the window stays.
    void ConnectToInstance();
    void ShowProgress(const QString& AText, int APercent, bool ACanCancel);
    void ApplyResult(const TSqlServerSetupResult& AResult);
    void CloseClicked();
    void BrowseSetupFile();

    TSqlServerSetupOptions FOptions;
    bool FInstalled = false;
    bool FInstalling = false;
    bool FConnecting = false;
    TAppJobRequest FConnect; // a closed window drops the answer on its way
    bool FCanCancel = false;
    TAppJobCancelPtr FStop = NewJobCancel();
    TDbConnectionParams FConnectionParams;
    QString FResultMessage;
    TSetupStatusKind FStatusKind = sskInfo;

    static std::atomic<int> GActiveInstallations;
};

// Makes the set-up window what the connections window opens for "Zainstaluj...".
void InstallSqlServerSetupForm();
