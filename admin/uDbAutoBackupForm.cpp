/*
 * Makes a database backup in a small modal window and decides when such a backup is due, offered
 * or suggested. Showing the window starts the job by itself; progress, errors and the final result
 * come back through callbacks that change the busy and finished flags, and the texts and the close
 * button follow from those flags. The second half works without the window's state: it reads the
 * settings, compares them with the time of the last backup, runs the window or a replacement
 * function and writes the outcome to the log. The replaceable functions and the closing delay are
 * shared by the whole process.
 */
#include "uDbAutoBackupForm.h"

#include "foundation/uAppBackgroundJob.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uProgramParameters.h"
#include "ui/uAppDialog.h"
#include "ui/uAppFormFit.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QLabel>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString Title = QStringLiteral("Kopia bazy danych");
const QString AutomaticOperation = QStringLiteral("Automatyczna kopia bazy danych");

struct THooks
{
    // Guards the two replaceable functions below. Readers copy a function out under the lock and
    // call the copy after releasing it, so a long backup never holds the lock and a hook may
    // itself set a new hook without deadlock.
    QMutex Lock;
    TDbAutoBackupProc Runner;
    TDbAutoBackupRunFunc RunBackup;
    // Milliseconds the window stays open after a backup without warnings: 1500 is one and a half
    // seconds.
    int AutoCloseDelay = 1500;
};

// The object is built on the first call, so a hook can be set before any window exists and
// regardless of the order in which static objects are initialised.
THooks& Hooks()
{
    static THooks hooks;
    return hooks;
}

TDbAutoBackupProc Runner()
{
    QMutexLocker locker(&Hooks().Lock);
    return Hooks().Runner;
}

// The leading space is part of the result because callers append it straight to a message: 3 gives
// " Usunięto najstarsze kopie automatyczne: 3.", while 0 gives an empty string and leaves the
// message unchanged.
QString DeletedText(int ACount)
{
    return ACount > 0 ? Format(QStringLiteral(" Usunięto najstarsze kopie automatyczne: %d."), {ACount})
                      : QString();
}

QColor StatusColor(TAutoBackupStatusKind AKind)
{
    switch (AKind) {
    case abkSuccess:
        return ThemeSuccessColor();
    case abkWarning:
        return ThemeWarningColor();
    case abkError:
        return ThemeErrorColor();
    // Leaves the switch for the common return, which also serves a value outside the enum.
    case abkInfo:
        break;
    }
    return ThemeInfoTextColor();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TfrmDbAutoBackup::TfrmDbAutoBackup(QWidget* AOwner)
    : TAppCodeForm(AOwner, Title, QStringLiteral(" ")), FSettings(TDbAutoBackup::Defaults())
{
    setObjectName(QStringLiteral("frmDbAutoBackup"));
    // Only the close box: nothing to maximise or minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Logo()->SetIcon(aiDatabase);
    lblInfo = AddLabel(Body(), QString(), true);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    pbProgress = new QProgressBar(this);
    // An empty range makes QProgressBar show a moving busy indicator; the job reports texts, not a
    // percentage.
    pbProgress->setRange(0, 0);
    pbProgress->setTextVisible(false);
    pbProgress->setFixedHeight(12);
    AddItem(Body(), pbProgress, QString(), ahClient);
    lblStatus = AddLabel(Body(), QString(), true);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    btnClose = AddFooterButton(QStringLiteral("Zamknij"), aiOk, nullptr, mrOk);
    btnClose->setDefault(true);
    SetCancelButton(btnClose);
    tmrClose = new QTimer(this);
    tmrClose->setSingleShot(true);
    connect(tmrClose, &QTimer::timeout, this, [this] { done(mrOk); });
    resize(520, 250);
    SetStatus(QString(), abkInfo);
    ShowState();
}

TfrmDbAutoBackup::~TfrmDbAutoBackup() = default;

// An empty function brings back TDbAutoBackup::Run. Start takes its own copy, so a change made
// while a backup is running affects only later windows.
void TfrmDbAutoBackup::SetRunner(TDbAutoBackupProc ARunner)
{
    QMutexLocker locker(&Hooks().Lock);
    Hooks().Runner = std::move(ARunner);
}

void TfrmDbAutoBackup::SetAutoCloseDelay(int AMilliseconds)
{
    Hooks().AutoCloseDelay = AMilliseconds;
}

// Prepare must come before exec, because showing the window already starts the backup with the
// stored parameters. The call returns only after the window closes, and done refuses to close it
// while the job runs, so the result read here is the final one.
TDbAutoBackupResult TfrmDbAutoBackup::Execute(const TDbConnectionParams& AParams,
                                              const TDbAutoBackupSettings& ASettings)
{
    InitializeAppUi();
    TfrmDbAutoBackup form;
    form.Prepare(AParams, ASettings);
    form.exec();
    return form.Result();
}

void TfrmDbAutoBackup::Prepare(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings)
{
    FParams = AParams;
    FSettings = ASettings;
    SetTitle(Title, FParams.Server.isEmpty() ? QStringLiteral("Baza ") + FParams.Database
                                             : Format(QStringLiteral("Baza %s na serwerze %s"),
                                                      {FParams.Database, FParams.Server}));
}

void TfrmDbAutoBackup::Start()
{
    // One window makes one backup: FFinished is never cleared, so showing the window again or
    // calling Start twice does nothing.
    if (FBusy || FFinished)
        return;
    // Set before ShowState, which derives the text, the progress bar and the button from this
    // flag.
    FBusy = true;
    FResult = TDbAutoBackupResult();
    ShowState();
    SetStatus(QStringLiteral("Rozpoczęto kopię bazy danych..."), abkInfo);
    // The job receives copies of the parameters, settings and runner, so its work does not read
    // the form's members.
    const TDbConnectionParams params = FParams;
    const TDbAutoBackupSettings settings = FSettings;
    const TDbAutoBackupProc runner = Runner();
    TAppJobOptions<> options;
    options.OnProgress = [this](const QString& AText) { SetStatus(AText, abkInfo); };
    // An error that ends the job is turned into a result carrying only the message; Success keeps
    // its default value, and Finish handles it on the same path as a backup that reports its own
    // failure.
    options.OnError = [this](const QString& AError) {
        TDbAutoBackupResult result;
        result.Message = AError;
        Finish(result);
    };
    RunBackgroundJob(
        this,
        [params, settings, runner](const TAppJobContext<>& AJob) {
            const TDbMaintenanceProgress progress = [&AJob](const QString& AText) { AJob.Progress(AText); };
            return runner ? runner(params, settings, progress)
                          : TDbAutoBackup::Run(params, settings, progress);
        },
        [this](const TDbAutoBackupResult& AResult) { Finish(AResult); }, std::move(options));
}

// Both the normal end and the error callback arrive here. The flags and the result are stored
// before ShowState, since ApplyState reads all three.
void TfrmDbAutoBackup::Finish(const TDbAutoBackupResult& AResult)
{
    FBusy = false;
    FFinished = true;
    FResult = AResult;
    ShowState();
    if (!AResult.Success) {
        SetStatus(AResult.Message, abkError);
        return;
    }
    // A backup with a warning counts as successful, but the window stays open until the user
    // closes it, so the warning can be read.
    if (!AResult.Warning.isEmpty()) {
        SetStatus(AResult.Message + QLatin1Char(' ') + AResult.Warning, abkWarning);
        return;
    }
    SetStatus(AResult.Message + DeletedText(AResult.DeletedCount), abkSuccess);
    // The timer runs only in a window shown modally, as exec does; a form that is hidden or shown
    // in another way is left for its owner to close.
    if (isVisible() && isModal())
        tmrClose->start(Hooks().AutoCloseDelay);
}

void TfrmDbAutoBackup::ShowState()
{
    // Opened centred, the window stays so as its texts and the progress bar come and go.
    KeepWindowCentre(this, [this] { ApplyState(); });
}

// Before Start neither flag is set and the neutral text remains. FBusy is tested first, then the
// finished state is split by Success, so a result with a warning also reads as completed.
void TfrmDbAutoBackup::ApplyState()
{
    QString text = QStringLiteral("Kopia bazy danych.");
    if (FBusy)
        text =
            QStringLiteral("Trwa kopia bazy danych. Nie wyłączaj komputera - po zakończeniu okno zamknie się "
                           "samo.");
    else if (FFinished && FResult.Success)
        text = QStringLiteral("Kopia bazy danych zakończona.");
    else if (FFinished)
        text =
            QStringLiteral("Nie wykonano kopii bazy danych. Sprawdź komunikat poniżej i ustawienia kopii w "
                           "parametrach programu.");
    lblInfo->setText(text);
    SetControlVisible(pbProgress, FBusy);
    SetControlEnabled(btnClose, !FBusy);
}

void TfrmDbAutoBackup::SetStatus(const QString& AText, TAutoBackupStatusKind AKind)
{
    // Remembered so that ThemeChanged can colour the same text again.
    FStatusKind = AKind;
    KeepWindowCentre(this, [this, &AText] { lblStatus->setText(AText); });
    lblStatus->setToolTip(AText);
    SetTextColor(lblStatus, StatusColor(AKind));
}

void TfrmDbAutoBackup::showEvent(QShowEvent* AEvent)
{
    TAppCodeForm::showEvent(AEvent);
    if (!FBusy && !FFinished)
        Start();
}

void TfrmDbAutoBackup::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The label holds a colour computed from the previous theme; sending the same text and kind
    // through SetStatus picks it anew.
    SetStatus(lblStatus->text(), FStatusKind);
}

QWidget* TfrmDbAutoBackup::InitialFocusControl()
{
    return btnClose;
}

bool TfrmDbAutoBackup::CloseQuery()
{
    if (!FBusy)
        return true;
    // The refusal is shown in the status line, where the job's next progress text replaces it.
    SetStatus(QStringLiteral("Trwa kopia bazy danych - poczekaj na jej zakończenie."), abkWarning);
    return false;
}

// QDialog's accept and reject both end in done, so this one check also covers closing without the
// button. Stopping the timer keeps it from firing for a window the user closed before the delay
// ran out.
void TfrmDbAutoBackup::done(int AResult)
{
    if (!CloseQuery())
        return;
    tmrClose->stop();
    TAppCodeForm::done(AResult);
}

// ---------------------------------------------------------------------------------------------

void TDbAutoBackupUI::SetRunBackupHook(TDbAutoBackupRunFunc AHook)
{
    QMutexLocker locker(&Hooks().Lock);
    Hooks().RunBackup = std::move(AHook);
}

// The return value says whether the settings could be read, ADue whether a backup is needed now.
// Switched-off automatic backups therefore give true with ADue false, while an unsupported
// provider, missing parameters or a failed load give false.
bool TDbAutoBackupUI::LoadSettings(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                                   TDbAutoBackupSettings& ASettings, bool& ADue)
{
    ASettings = TDbAutoBackupSettings();
    ADue = false;
    if (!TDbAutoBackup::IsSupported(AParams.Provider) || !AParameters)
        return false;
    try {
        ASettings = TDbAutoBackup::Load(AParameters);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Automatyczna kopia bazy danych: nie można odczytać ustawień: ") +
                 ExceptionText(e));
        return false;
    }
    if (!ASettings.Enabled)
        return true;
    QDateTime last;
    QString message;
    if (!TDbAutoBackup::LastBackupTime(AParams, last, message, ASettings.Directory)) {
        LogWarning(QStringLiteral("Automatyczna kopia bazy danych: ") + message);
        // A failed lookup does not stop the check: IsDue receives a null date instead of whatever
        // the call may have left in the variable.
        last = QDateTime();
    }
    ADue = TDbAutoBackup::IsDue(ASettings, last, QDateTime::currentDateTime());
    return true;
}

TDbAutoBackupResult TDbAutoBackupUI::RunBackup(const TDbConnectionParams& AParams,
                                               const TDbAutoBackupSettings& ASettings)
{
    TDbAutoBackupRunFunc hook;
    {
        QMutexLocker locker(&Hooks().Lock);
        hook = Hooks().RunBackup;
    }
    return hook ? hook(AParams, ASettings) : TfrmDbAutoBackup::Execute(AParams, ASettings);
}

// A failure writes one error entry; a success writes the message with the number of deleted
// copies, and its warning as a separate entry.
void TDbAutoBackupUI::LogResult(const TDbAutoBackupResult& AResult, const QString& AOperation)
{
    if (!AResult.Success) {
        LogError(AOperation + QStringLiteral(" nieudana: ") + AResult.Message);
        return;
    }
    LogInfo(AResult.Message + DeletedText(AResult.DeletedCount));
    if (!AResult.Warning.isEmpty())
        LogWarning(AResult.Warning);
}

// True means that a backup was made and succeeded. False covers a failed backup as well as one
// that was not due or not allowed, so it is no sign of an error.
bool TDbAutoBackupUI::BackupAtClose(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                                    bool AIsAdmin)
{
    if (!AIsAdmin)
        return false;
    TDbAutoBackupSettings settings;
    bool due = false;
    if (!LoadSettings(AParams, AParameters, settings, due) || !due)
        return false;
    const TDbAutoBackupResult result = RunBackup(AParams, settings);
    LogResult(result, AutomaticOperation);
    return result.Success;
}

TExitCloseOptionProvider TDbAutoBackupUI::CloseOption(TDbCloseBackupContextFunc AContext)
{
    return [AContext](QString& ACaption, TExitCloseAction& AAction) {
        ACaption = QStringLiteral("Utwórz kopię bazy i zamknij");
        // Cleared first, so each refusal below returns with no action set.
        AAction = nullptr;
        TDbConnectionParams params;
        TProgramParameters* parameters = nullptr;
        if (!AContext || !AContext(params, parameters))
            return false;
        TDbAutoBackupSettings settings;
        bool due = false;
        // When the backup is due, the ordinary close makes it anyway.
        if (!LoadSettings(params, parameters, settings, due) || due)
            return false;
        // The action keeps its own copy of the connection parameters but only the pointer to the
        // program parameters, so that object must still exist when the action runs.
        AAction = [params, parameters] { return BackupBeforeClose(params, parameters); };
        return true;
    };
}

// The result answers whether the program may close: true after a successful backup, otherwise the
// user's answer to the question. The due flag is ignored, because the user asked for this backup.
bool TDbAutoBackupUI::BackupBeforeClose(const TDbConnectionParams& AParams, TProgramParameters* AParameters)
{
    TDbAutoBackupSettings settings;
    bool due = false;
    if (!LoadSettings(AParams, AParameters, settings, due)) {
        // Enabled and the frequency play no part in one run.
        settings = TDbAutoBackup::Defaults();
        settings.Enabled = false;
    }
    const TDbAutoBackupResult result = RunBackup(AParams, settings);
    LogResult(result, QStringLiteral("Kopia bazy danych przy zamykaniu programu"));
    if (result.Success)
        return true;
    return Confirm(result.Message + QStringLiteral("\n\nZamknąć program bez kopii bazy?"), Title, false,
                   QStringLiteral("Zamknij bez kopii"));
}

// True means the reminder was shown, whatever the user chose. Unlike LoadSettings, an unknown time
// of the last backup ends the check here, with only a log entry.
bool TDbAutoBackupUI::RemindBackup(const TDbConnectionParams& AParams, TProgramParameters* AParameters)
{
    if (!TDbAutoBackup::IsSupported(AParams.Provider) || !AParameters)
        return false;
    TDbAutoBackupSettings settings;
    try {
        settings = TDbAutoBackup::Load(AParameters);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Przypomnienie o kopii bazy danych: nie można odczytać ustawień: ") +
                 ExceptionText(e));
        return false;
    }
    QDateTime last;
    QString message;
    if (!TDbAutoBackup::LastBackupTime(AParams, last, message, settings.Directory)) {
        LogWarning(QStringLiteral("Przypomnienie o kopii bazy danych: ") + message);
        return false;
    }
    // One moment serves both the decision and the text, so the age shown matches the one that
    // triggered the reminder.
    const QDateTime now = QDateTime::currentDateTime();
    if (!TDbAutoBackup::IsReminderDue(settings, last, now))
        return false;
    TAppDialogOptions options;
    InitDialogOptions(
        options, dkWarning,
        TDbAutoBackup::LastBackupText(last, now) +
            QStringLiteral("\n\nRegularna kopia chroni dane przed utratą (awaria dysku, błąd, wirus). "
                           "Czy wykonać kopię teraz?"),
        Title);
    options.Buttons = {dbYes, dbNo};
    options.DefaultButton = dbYes;
    options.Captions[dbYes] = QStringLiteral("Wykonaj kopię teraz");
    options.Captions[dbNo] = QStringLiteral("Później");
    // Opens the window directly instead of going through RunBackup, so the function set by
    // SetRunBackupHook is not used here, while one set by SetRunner still is. Any answer other
    // than yes counts as postponed.
    if (ShowAppDialog(options) == mrYes)
        LogResult(TfrmDbAutoBackup::Execute(AParams, settings), AutomaticOperation);
    else
        LogInfo(QStringLiteral("Przypomnienie o kopii bazy danych - kopia odłożona."));
    return true;
}
