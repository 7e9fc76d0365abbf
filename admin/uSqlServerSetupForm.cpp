/*
 * Runs one window with two uses: it installs the local SQL Server instance, or signs in to one
 * already there, and hands the caller connection parameters and a message. Confirm checks the
 * input, copies it into FOptions and starts a background job for either route; success closes a
 * visible window, failure stays on the status line. FInstalled, FInstalling, FConnecting and
 * FCanCancel hold the state, and UpdateControls derives from them what is enabled and shown. Code
 * that changes one of these flags therefore has to reach UpdateControls afterwards.
 */
#include "uSqlServerSetupForm.h"

#include "foundation/uAppBackgroundJob.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDatabase.h"
#include "ui/uAppClipboard.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

// Shared by every set-up window of the process and atomic, so it can be read without a lock.
// StartInstall raises it and the job's OnSettled lowers it.
std::atomic<int> TfrmSqlServerSetup::GActiveInstallations{0};

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 680;
constexpr int ClientHeight = 560;
constexpr int MinimumWidth = 600;
constexpr int MinimumHeight = 520;
constexpr int NameEditWidth = 260;
constexpr int PasswordEditWidth = 190;

const QString CancellingText = QStringLiteral("Przerywanie pobierania...");
const QString StillInstallingText =
    QStringLiteral("Trwa instalacja SQL Server - poczekaj na jej zakończenie.");

// One step of the installation as the job reports it.
struct TSetupStep
{
    QString Text;
    // A negative value means the length of the step is unknown; ShowProgress then turns the bar
    // into a busy indicator.
    int Percent = -1;
    bool CanCancel = false;
};

} // namespace

TfrmSqlServerSetup::TfrmSqlServerSetup(QWidget* AOwner)
    : TAppCodeForm(AOwner, QStringLiteral("Instalacja SQL Server 2022 Express"),
                   QStringLiteral("Serwer bazy danych programu"))
{
    setObjectName(QStringLiteral("frmSqlServerSetup"));
    setWindowTitle(QStringLiteral("Instalacja SQL Server"));
    resize(ClientWidth, ClientHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);
    FOptions = DefaultSetupOptions();
    BuildControls();
    // The editable fields take their start values from FOptions here. Afterwards the controls
    // lead, and ValidateInput copies them back once they have passed.
    edWindowsAdmin->setText(FOptions.SysAdminAccount);
    edSetupFile->setText(FOptions.SetupFile);
    cbFirewall->setChecked(FOptions.OpenFirewall);
    RefreshState();
    // Said at once rather than after the user has chosen a password.
    QString message;
    // Only a warning at this point: the button stays usable, and ValidateInput makes the same
    // check again as a condition of installing.
    if (!FInstalled && !CheckSystemRequirements(message))
        SetStatus(message, sskWarning);
}

// A job still running when the window goes reads itself cancelled, and its late progress and
// result are dropped: the window is their owner.
TfrmSqlServerSetup::~TfrmSqlServerSetup() = default;

void TfrmSqlServerSetup::BuildControls()
{
    Logo()->SetIcon(aiServer);
    Logo()->setFixedSize(48, 48);

    TAppLayoutGroup* server = AddGroup(Body(), "grpServer", QStringLiteral("Serwer"), ldVertical);
    TAppLayoutGroup* names = AddPanel(server, ldHorizontal);
    names->SetSpacing(10, 0);
    edInstance = AddText(names, "edInstance", QStringLiteral("Instancja:"), 0, NameEditWidth);
    edInstance->setReadOnly(true);
    edServerName = AddText(names, "edServerName", QStringLiteral("Nazwa serwera:"), 0, NameEditWidth);
    edServerName->setReadOnly(true);
    // Shown for reading (and copying), not a stop of the keyboard.
    edInstance->setFocusPolicy(Qt::ClickFocus);
    edServerName->setFocusPolicy(Qt::ClickFocus);
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setTextFormat(Qt::PlainText);
    AddItem(server, lblState, QStringLiteral("Stan:"), ahClient);

    TAppLayoutGroup* admins =
        AddGroup(Body(), "grpAdmins", QStringLiteral("Administratorzy serwera"), ldVertical);
    edWindowsAdmin = AddText(admins, "edWindowsAdmin", QStringLiteral("Konto Windows:"), 0);
    edWindowsAdmin->setReadOnly(true);
    edWindowsAdmin->setFocusPolicy(Qt::ClickFocus);
    TAppLayoutGroup* passwords = AddPanel(admins, ldHorizontal);
    passwords->SetSpacing(10, 0);
    edPassword = AddText(passwords, "edPassword", QStringLiteral("Hasło konta sa:"), MaxSaPasswordLength,
                         PasswordEditWidth);
    edPassword->setEchoMode(QLineEdit::Password);
    edPasswordConfirm = AddText(passwords, "edPasswordConfirm", QStringLiteral("Powtórz hasło:"),
                                MaxSaPasswordLength, PasswordEditWidth);
    edPasswordConfirm->setEchoMode(QLineEdit::Password);
    cbShowPassword = AddCheck(passwords, "cbShowPassword", QStringLiteral("Pokaż hasło"));
    // Both password fields switch together, so the two texts can be compared by eye.
    connect(cbShowPassword, &QCheckBox::toggled, this, [this](bool AChecked) {
        const QLineEdit::EchoMode mode = AChecked ? QLineEdit::Normal : QLineEdit::Password;
        edPassword->setEchoMode(mode);
        edPasswordConfirm->setEchoMode(mode);
    });
    lblPasswordHint =
        AddLabel(admins, "lblPasswordHint",
                 QStringLiteral("Co najmniej 8 znaków z 3 grup: wielkie litery, małe litery, cyfry, "
                                "znaki specjalne."),
                 true);

    grpInstaller = AddGroup(Body(), "grpInstaller", QStringLiteral("Instalator"), ldVertical);
    edSetupFile = AddText(grpInstaller, "edSetupFile", QStringLiteral("Plik instalacyjny:"), 0);
    // The handler writes to lblSourceHint, which is created further down, so no text may be set in
    // this field before that label exists.
    connect(edSetupFile, &QLineEdit::textChanged, this, [this] { UpdateSourceHint(); });
    btnBrowseSetup = new QPushButton(this);
    btnBrowseSetup->setObjectName(QStringLiteral("btnBrowseSetup"));
    // A push button in a dialog can take over Enter while it has the focus; this one leaves Enter
    // to btnInstall, the default button.
    btnBrowseSetup->setAutoDefault(false);
    btnBrowseSetup->setToolTip(QStringLiteral("Wskaż plik ") + SetupPackageName);
    LoadIconGlyph(btnBrowseSetup, aiFolder, 16);
    btnBrowseSetup->setFixedSize(32, 28);
    connect(btnBrowseSetup, &QPushButton::clicked, this, [this] { BrowseSetupFile(); });
    TAppLayoutGroup::FindItem(edSetupFile)->AddCompanion(btnBrowseSetup);
    lblSourceHint = AddLabel(grpInstaller, "lblSourceHint", QString(), true);
    cbFirewall = AddCheck(grpInstaller, "cbFirewall",
                          QStringLiteral("Zezwól na połączenia z innych komputerów (zapora Windows)"));

    // The window's messages are long (paths, the server's reasons): they wrap here rather than
    // being cut on the footer's one line.
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblSetupStatus"));
    // Messages can carry text from the server or from an exception. As plain text, a "<" in them
    // is shown and not read as markup.
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for two lines is kept from the start, so a message that wraps once does not push the
    // layout about.
    lblStatus->setMinimumHeight(2 * lblStatus->fontMetrics().lineSpacing());
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AddItem(Body(), lblStatus, QString(), ahClient);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setTextVisible(false);
    AddItem(Body(), pbProgress, QString(), ahClient);
    SetControlVisible(pbProgress, false);

    btnInstall = AddFooterButton("btnInstall", QStringLiteral("Instaluj"), aiServer, [this] { Confirm(); });
    btnInstall->setFixedWidth(140);
    btnInstall->setDefault(true);
    btnClose = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiCancel, [this] { CloseClicked(); });
    SetCancelButton(btnClose);
}

bool TfrmSqlServerSetup::Execute(TDbConnectionParams& AParams, QString& AMessage)
{
    InitializeAppUi();
    // Over the window it was opened from (the connections window), which it keeps above.
    TfrmSqlServerSetup form(QApplication::activeWindow());
    // exec() runs the window's own event loop, in which the job callbacks arrive, and returns the
    // code given to done().
    const bool installed = form.exec() == mrOk;
    // Both outputs are overwritten whatever the outcome. A caller that needs its old parameters
    // after a false must keep a copy.
    AParams = form.FConnectionParams;
    AMessage = form.FResultMessage;
    return installed;
}

void TfrmSqlServerSetup::SetInstanceName(const QString& AName)
{
    FOptions.InstanceName = AName;
    RefreshState();
}

void TfrmSqlServerSetup::RefreshState()
{
    // Asked afresh on each call, and everything below is derived from it. After a successful
    // installation it turns true, so the button changes from "Instaluj" to "Użyj instancji" and
    // the repeated password, the hint and the installer group disappear.
    FInstalled = IsInstanceInstalled(FOptions.InstanceName);
    edInstance->setText(FOptions.InstanceName);
    edServerName->setText(SqlServerName(FOptions.InstanceName));
    SubtitleText()->setText(
        Format(QStringLiteral("Serwer bazy danych programu - instancja %s na tym komputerze"),
               {FOptions.InstanceName}));
    lblState->setText(FInstalled ? QStringLiteral("zainstalowana - podaj hasło konta sa, aby jej użyć")
                                 : QStringLiteral("nie zainstalowano"));
    SetTextColor(lblState, FInstalled ? ThemeSuccessColor() : ThemeInfoTextColor());
    btnInstall->setText(FInstalled ? QStringLiteral("Użyj instancji") : QStringLiteral("Instaluj"));
    SetControlVisible(edPasswordConfirm, !FInstalled);
    SetControlVisible(lblPasswordHint, !FInstalled);
    SetControlVisible(grpInstaller, !FInstalled);
    UpdateSourceHint();
    UpdateControls();
}

void TfrmSqlServerSetup::UpdateControls()
{
    // The input is locked while either job runs, because the job works on a copy of the options
    // taken at its start and later edits would not reach it.
    for (QWidget* control :
         std::initializer_list<QWidget*>{edPassword, edPasswordConfirm, cbShowPassword, edSetupFile,
                                         btnBrowseSetup, cbFirewall, btnInstall})
        SetControlEnabled(control, !FInstalling && !FConnecting);
    // Closed to the user only during an installation step that cannot stop. With FInstalling true
    // and FCanCancel false it is disabled; while merely connecting it stays enabled, and
    // CloseClicked then closes the window.
    SetControlEnabled(btnClose, !FInstalling || FCanCancel);
    btnClose->setText(FInstalling ? QStringLiteral("Przerwij") : QStringLiteral("Zamknij"));
    SetControlVisible(pbProgress, FInstalling);
}

void TfrmSqlServerSetup::UpdateSourceHint()
{
    const QString file = TrimText(edSetupFile->text());
    // The same three cases as in ValidateInput: an empty field means a download, an existing file
    // is used as it is, and any other path is refused on confirming.
    lblSourceHint->setText(
        file.isEmpty()
            ? QStringLiteral("Brak pliku - instalator zostanie pobrany z serwera Microsoft (ok. 250 MB).")
        : QFileInfo(file).isFile() ? QStringLiteral("Instalacja z pliku lokalnego - bez pobierania.")
                                   : QStringLiteral("Nie znaleziono wskazanego pliku."));
}

// Checks run in order and the first failure is reported, with the focus on its field where there
// is one. FOptions is written only after the checks of the chosen route have passed, so a refused
// attempt leaves the earlier options as they were.
bool TfrmSqlServerSetup::ValidateInput()
{
    QString message;
    if (!ValidateInstanceName(FOptions.InstanceName, message)) {
        Fail(message);
        return false;
    }
    const QString password = edPassword->text();
    if (password.isEmpty()) {
        Fail(QStringLiteral("Podaj hasło konta sa."), edPassword);
        return false;
    }
    // The password of an existing instance was set earlier, so neither the strength rules nor the
    // repetition apply; the server itself decides when ConnectToInstance tries it.
    if (FInstalled) {
        FOptions.SaPassword = password;
        return true;
    }
    if (!ValidateSaPassword(password, message)) {
        Fail(message, edPassword);
        return false;
    }
    if (edPasswordConfirm->text() != password) {
        Fail(QStringLiteral("Powtórzone hasło różni się od hasła sa."), edPasswordConfirm);
        return false;
    }
    const QString file = TrimText(edSetupFile->text());
    // isFile() is false for a folder too, so a path to a directory is refused just like a missing
    // file.
    if (!file.isEmpty() && !QFileInfo(file).isFile()) {
        Fail(Format(QStringLiteral("Nie znaleziono pliku %s."), {file}), edSetupFile);
        return false;
    }
    if (!CheckSystemRequirements(message)) {
        Fail(message);
        return false;
    }
    FOptions.SetupFile = file;
    FOptions.OpenFirewall = cbFirewall->isChecked();
    FOptions.SaPassword = password;
    return true;
}

void TfrmSqlServerSetup::Fail(const QString& AMessage, QWidget* AField)
{
    SetStatus(AMessage, sskError);
    FocusControl(AField);
}

void TfrmSqlServerSetup::Confirm()
{
    // Confirm is public and can be called while the button is disabled, so a second start is
    // refused here as well.
    if (FInstalling || FConnecting || !ValidateInput())
        return;
    if (!FInstalled)
        StartInstall();
    else
        ConnectToInstance();
}

void TfrmSqlServerSetup::ConnectToInstance()
{
    // Held by value and captured as a copy by both the job and its answer. The job thus reads no
    // member of the window from its own thread, and the parameters stored on success are exactly
    // those that were tried.
    const TDbConnectionParams params = InstalledServerParams(FOptions, QString());
    SetStatus(Format(QStringLiteral("Łączenie z serwerem %s..."), {params.Server}), sskInfo);
    // Set before the start, so that the window already refuses another Confirm when the job
    // begins.
    FConnecting = true;
    UpdateControls();
    // Serves both ways to fail: the job ending in an exception, through OnError, and an answer
    // that came back with Connected false. Either way the flag must drop first, or the controls
    // would stay locked.
    const auto fail = [this](const QString& AError) {
        FConnecting = false;
        UpdateControls();
        const QString message = QStringLiteral("Nie można połączyć się z serwerem jako sa: ") + AError;
        LogWarning(message);
        Fail(message, edPassword);
    };
    TAppJobOptions<> options;
    options.OnError = fail;
    FConnect.Start(
        this, [params] { return TryConnection(params); },
        [this, params, fail](const TDbConnectionTry& AAnswer) {
            if (!AAnswer.Connected) {
                fail(AAnswer.Error);
                return;
            }
            FConnecting = false;
            UpdateControls();
            // Stored only now, so Execute hands out parameters of a connection that has been
            // proved to work.
            FConnectionParams = params;
            FResultMessage = Format(
                QStringLiteral("Połączenie z instancją %s (%s) działa - wybierz lub utwórz bazę danych."),
                {FOptions.InstanceName, params.Server});
            SetStatus(FResultMessage, sskSuccess);
            done(mrOk);
        },
        std::move(options));
}

void TfrmSqlServerSetup::StartInstall()
{
    // Each installation has a cancel of its own: a stopped attempt must not stop the next.
    FStop = NewJobCancel();
    FInstalling = true;
    FCanCancel = true;
    // winId() belongs to the GUI thread, so the handle is read here and passed to the job as a
    // plain number.
    FOptions.ParentWindow = quint64(winId());
    UpdateControls();
    // An equal minimum and maximum makes QProgressBar show a busy indicator; it stays so until a
    // step reports a percentage.
    pbProgress->setRange(0, 0);
    SetStatus(QStringLiteral("Przygotowanie instalacji..."), sskInfo);

    // The job gets its own copy, so later changes to FOptions cannot reach a running installation.
    const TSqlServerSetupOptions options = FOptions;
    TAppJobOptions<TSetupStep> job;
    job.Cancel = FStop;
    job.OnProgress = [this](const TSetupStep& AStep) {
        ShowProgress(AStep.Text, AStep.Percent, AStep.CanCancel);
    };
    // An exception is turned into an ordinary result, so that every ending goes through
    // ApplyResult and resets the same flags. This depends on a fresh TSqlServerSetupResult not
    // counting as a success.
    job.OnError = [this](const QString& AError) {
        TSqlServerSetupResult result;
        result.Message = QStringLiteral("Instalacja SQL Server nie powiodła się: ") + AError;
        ApplyResult(result);
    };
    // Captures nothing of the window and touches only the static counter, so it does not depend on
    // the window still being there.
    job.OnSettled = [] { --GActiveInstallations; };
    // Raised before the job starts; a job that settles at once would otherwise lower the counter
    // before it had been raised.
    ++GActiveInstallations;
    RunBackgroundJob(
        this,
        [options](const TAppJobContext<TSetupStep>& AJob) {
            // Both callbacks hold AJob by reference, so RunSqlServerSetup may use them only until
            // it returns.
            return RunSqlServerSetup(
                options,
                [&AJob](const QString& AText, int APercent, bool ACanCancel) {
                    AJob.Progress({AText, APercent, ACanCancel});
                },
                [&AJob] { return AJob.Cancelled(); });
        },
        [this](const TSqlServerSetupResult& AResult) { ApplyResult(AResult); }, std::move(job));
}

void TfrmSqlServerSetup::ShowProgress(const QString& AText, int APercent, bool ACanCancel)
{
    // Progress that arrives after ApplyResult has ended the installation is dropped; it would
    // otherwise overwrite the final message.
    if (!FInstalling)
        return;
    FCanCancel = ACanCancel;
    // A step with -1 shows the busy bar; a step with 40 first restores the range 0 to 100 and then
    // sets 40, since the range may still be 0 to 0 from the step before.
    if (APercent < 0) {
        pbProgress->setRange(0, 0);
    } else {
        pbProgress->setRange(0, 100);
        pbProgress->setValue(APercent);
    }
    // After a cancel, "Przerywanie pobierania..." stays until the job ends.
    if (!FStop->Stopped())
        SetStatus(AText, sskInfo);
    UpdateControls();
}

void TfrmSqlServerSetup::ApplyResult(const TSqlServerSetupResult& AResult)
{
    // The flags drop before RefreshState, because UpdateControls, called from there, reads them to
    // unlock the fields and hide the bar.
    FInstalling = false;
    FCanCancel = false;
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    FResultMessage = AResult.Message;
    RefreshState();
    if (!AResult.Success) {
        SetStatus(AResult.Message, sskError);
        return;
    }
    FConnectionParams = InstalledServerParams(FOptions, QString());
    // A success still needs the user's eye when a restart is due or when the requested firewall
    // rule was not made. With OpenFirewall true, FirewallConfigured false and AlreadyInstalled
    // false it is a warning; with AlreadyInstalled true the firewall is left out of account.
    const bool warn = AResult.RebootRequired ||
                      (FOptions.OpenFirewall && !AResult.FirewallConfigured && !AResult.AlreadyInstalled);
    SetStatus(AResult.Message, warn ? sskWarning : sskSuccess);
    // A window that is not shown has no modal loop to end; it keeps the result in its members for
    // the caller to read.
    if (isVisible())
        done(mrOk);
}

void TfrmSqlServerSetup::CloseClicked()
{
    if (!FInstalling) {
        done(mrCancel);
        return;
    }
    if (FCanCancel) {
        // Stop() only asks. FInstalling stays true and the window open until the job ends and
        // ApplyResult runs.
        FStop->Stop();
        SetStatus(CancellingText, sskWarning);
    }
}

bool TfrmSqlServerSetup::CloseQuery()
{
    // A running installation keeps the window open in both cases below, even when its cancel has
    // just been requested; the user closes it again after the job has ended.
    if (!FInstalling)
        return true;
    if (FCanCancel) {
        FStop->Stop();
        SetStatus(CancellingText, sskWarning);
    } else {
        SetStatus(StillInstallingText, sskWarning);
    }
    return false;
}

void TfrmSqlServerSetup::reject()
{
    // QDialog turns Escape into reject(), so the key passes the same question as the other ways of
    // closing.
    if (CloseQuery())
        TAppCodeForm::reject();
}

void TfrmSqlServerSetup::BrowseSetupFile()
{
    // The filter is a list of name and pattern pairs separated by "|", with the expected package
    // first and other programs second.
    const QString chosen = PickFile(
        QStringLiteral("Wskaż pakiet SQL Server 2022 Express"), TrimText(edSetupFile->text()),
        Format(QStringLiteral("Pakiet SQL Server 2022 Express|%s|Programy|*.exe"), {SetupPackageName}));
    // A cancelled choice comes back empty and leaves the typed path alone. Setting the text also
    // renews the source hint through textChanged.
    if (!chosen.isEmpty())
        edSetupFile->setText(QDir::toNativeSeparators(chosen));
}

void TfrmSqlServerSetup::SetStatus(const QString& AText, TSetupStatusKind AKind)
{
    // Remembered so that ThemeChanged can colour the same text again without knowing where it came
    // from.
    FStatusKind = AKind;
    lblStatus->setText(AText);
    lblStatus->setToolTip(AText);
    ApplyStatusColor();
}

QString TfrmSqlServerSetup::StatusText() const
{
    return lblStatus->text();
}

void TfrmSqlServerSetup::ApplyStatusColor()
{
    switch (FStatusKind) {
    case sskInfo:
        SetTextColor(lblStatus, ThemeInfoTextColor());
        break;
    case sskSuccess:
        SetTextColor(lblStatus, ThemeSuccessColor());
        break;
    case sskWarning:
        SetTextColor(lblStatus, ThemeWarningColor());
        break;
    case sskError:
        SetTextColor(lblStatus, ThemeErrorColor());
        break;
    }
}

void TfrmSqlServerSetup::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    ApplyStatusColor();
    // The colour of lblState is set only in RefreshState, so it has to run for the new theme; it
    // also looks up the instance again.
    RefreshState();
}

QWidget* TfrmSqlServerSetup::InitialFocusControl()
{
    return edPassword;
}

void InstallSqlServerSetupForm()
{
    // Execute is static, so it fits the function type without an object, and each call builds a
    // window of its own.
    SetSqlServerSetupFunc(&TfrmSqlServerSetup::Execute);
}
