#pragma once
// The program's main window: the ribbon with the program's commands, the status bar saying who
// works in which company on which database, the welcome page shown while no window is open, and
// every working window as a tab (TAppMdi). It borrows the program body's session for its whole
// life and wires the framework's process-wide hooks to itself while it exists: the status line
// of docked windows, the company name in subtitles, the exit question with its extra button, and
// the window scale stored with the signed-in user.
//
//   if (TOrvelaApp::StartSession(session))
//       RunMainWindow(session);    // the window, shown until it closes
//
// Every ribbon item runs a row of the window's command table (session/uOrvelaCommands.h), which
// also says what the item looks like and where it stands. The window adds its own commands at
// creation: the change of password, the two-factor page, the change of user and company, the
// connections, "O programie" and the end; they reach the login, password, company and
// connections windows through function values set to the program's own (tests replace them).
// The program body installs the commands of the other areas (TOrvelaApp::InstallCommands), whose
// items the ribbon places then; until a command has its window, its ribbon item stays disabled.
//
// Once the window is open it watches the session lock every 2000 ms: when another sign-in of the
// same user takes the session over, or an administrator logs the user out, it closes every window
// without asking, releases the lock, logs it, says so and closes the program.

#include "uLoginForm.h"
#include "uOrvelaApp.h"
#include "uOrvelaRibbon.h"

#include "admin/uDbAutoBackupForm.h"
#include "session/uOrvelaCommands.h"
#include "ui/uAppExitGuard.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>

class QLabel;
class QMdiArea;
class TAppMessagesNotifier;
class TAppRibbon;
class TTwoFactorButton;
class TMenuPermissions;

class TfrmOrvelaMain : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int TakeoverPollIntervalMs = 2000;

    explicit TfrmOrvelaMain(QWidget* AParent = nullptr);
    ~TfrmOrvelaMain() override;

    // Called once by the program body after creation: the window borrows the session (never
    // frees what it holds) and starts watching the session lock.
    void Initialize(TOrvelaSession& ASession);

    // Refreshes every text that depends on the user, the company and the database, and the
    // ribbon items the user may see.
    void UpdateUserInfo();
    // "Firma: <short name> (NIP <number>)", "Firma: <short name> (osoba prywatna, <e-mail>)" or
    // "Nie wybrano firmy".
    QString CompanyText() const;
    QString StatusPanelText(int AIndex) const;

    // ---- Commands ----

    // Runs AInstall on the command table, which holds the window's own commands already, places
    // the items of the new rows on the ribbon and binds the ribbon to the table: each row's item
    // is shown to the users with its right and enabled when the row has an opener; an item
    // without a row is disabled. A row that carries no item of its own and names none the ribbon
    // has raises EArgumentException. The first call also attaches the service channel's
    // notifiers to their items.
    void InstallCommands(const std::function<void(TOrvelaCommands& ACommands)>& AInstall);
    // The rows of the window's own commands with their ribbon items, without what they run (the
    // window plugs that in; a test's sample ribbon shows the rows as they are).
    static void DeclareOwnCommands(TOrvelaCommands& ACommands);
    // Runs the command of the ribbon item as a click does, with AArgument for its window (the
    // project of the task board): what the session holds and the user's right are checked first
    // (each refusal is shown), then the command's window is opened or activated, or the command
    // runs. False when nothing ran.
    bool ExecuteCommand(const QString& AItem, const QVariant& AArgument = QVariant());

    bool ChangeCompany();
    void SwitchUser();
    // Before a restore: closes every window and releases the connections; false when a window
    // refused to close.
    bool ReleaseDatabase();

    // One look at the session lock; true when the session was taken over and the program is
    // being closed.
    bool CheckTakeover();
    QTimer* TakeoverTimer() { return &FTakeoverTimer; }
    bool TakenOver() const { return FTakenOver; }

    // ---- Function values ----
    using TLoginFunc = std::function<TLoginOutcome(TUser& AUser)>;
    using TPasswordFunc = std::function<TLoginOutcome(const TUser& AUser)>;
    using TCompanyFunc = std::function<bool(TOrvelaSession& ASession)>;
    using TConnectionsFunc = std::function<bool(const QString& AFileName)>;
    using TCloseOptionFactory = std::function<TExitCloseOptionProvider(TDbCloseBackupContextFunc AContext)>;
    // The login window for a change of user.
    TLoginFunc ExecuteLogin;
    // The change-password window.
    TPasswordFunc ExecuteChangePassword;
    // The company choice for a change of company.
    TCompanyFunc ExecuteSelectCompany;
    // The connections editor; true when it saved a change.
    TConnectionsFunc ExecuteConnections;
    // The automatic backup at the first close.
    std::function<void(TOrvelaSession& ASession)> BackupAtClose;
    // Ends the program: leaves the message loop (also once the window has closed).
    std::function<void()> TerminateProgram;
    // Asks for a new start and closes the window without the question (after a restore).
    std::function<void()> RestartProgram;
    // What the service channel gets of the session signed in.
    std::function<TAppMessageSettings(TOrvelaSession& ASession)> MessageSettings;

    // The provider of the exit question's extra button is made from this when the window is
    // created and again when it changes.
    void SetCloseOptionFactory(TCloseOptionFactory AFactory);
    // Whether the extra button may be offered now: an administrator is signed in and no backup at
    // closing has run.
    bool CloseOptionAllowed() const;

    // ---- Controls ----
    TAppRibbon* Ribbon() const { return FRibbon; }
    // The unread messages on the ribbon and the taskbar badge; none before the commands are
    // installed.
    TAppMessagesNotifier* MessagesNotifier() const { return FMessagesNotifier; }
    bool IsWelcomeShown() const;
    QLabel* HintLabel() const { return FHintLabel; }
    // The ribbon's items are found by their names: Ribbon()->FindItem("btnProjects").

protected:
    // The exit question has been answered (or the close is forced): the open windows are asked,
    // the automatic backup runs at the first close, and the windows are freed.
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void BuildRibbon();
    TOrvelaRibbonClick RibbonClick();
    void AttachNotifiers();
    void BuildStatusBar();
    void BuildWelcome();
    void AddOwnCommands();
    void BindCommands();
    void UpdateWelcome();
    void ApplyThemeColors();
    void InstallCloseOption();
    // The notifiers of the service channel start over with the user signed in.
    void StartNotifiers();
    // The one way of every forced close: the modal windows are cancelled, the last shown first;
    // once no modal window is left the tabs are freed, AMessage (if any) is shown and the window
    // closes without the question. Runs once.
    void ForceClose(const QString& AMessage);

    // The window's own commands.
    void ChangePassword();
    void EditConnections();
    void ShowAbout();
    QString AboutText() const;
    // The checks before a command runs; each shows why it refuses under ATitle.
    bool MayRun(const TOrvelaCommand& ACommand);
    bool RequireProjectsContext(const QString& ATitle);
    // The user has the view right of the function.
    bool RequireViewRight(const QString& AFunctionCode, const QString& ATitle);
    // The signed-in user is an active administrator, also as the user store has him now.
    bool RequireAdministrator(const QString& ATitle);
    // Asks every window first and frees them only when all agree; otherwise says
    // "Zamknij otwarte okna programu (zakładki) i spróbuj ponownie." under ATitle.
    bool CloseAllWindows(const QString& ATitle);

    TOrvelaSession FNoSession;
    TOrvelaSession* FSession = &FNoSession;
    TOrvelaCommands FCommands;
    TCloseOptionFactory FCloseOptionFactory;
    TMenuPermissions* FMenuPermissions = nullptr;
    TAppRibbon* FRibbon = nullptr;
    TAppMessagesNotifier* FMessagesNotifier = nullptr;
    TTwoFactorButton* FTwoFactorButton = nullptr; // owned by the ribbon
    QMdiArea* FArea = nullptr;
    QWidget* FWelcome = nullptr;
    QLabel* FWelcomeLabel = nullptr;
    QLabel* FUserLabel = nullptr;
    QLabel* FDatabaseLabel = nullptr;
    QLabel* FHintLabel = nullptr;
    TOrvelaRibbonItems FItems; // the ribbon's tabs, groups and menu sections
    QTimer FTakeoverTimer;
    bool FTakenOver = false;
    bool FForceClosing = false;
    bool FReadyToClose = false;
    bool FAutoBackupDone = false;
};

// The program body's part once start-up succeeded: creates the main window, installs the
// commands of the program's areas (AInstall: TOrvelaApp::InstallCommands) and the session, shows
// it maximised, runs the message loop until it closes, and frees it.
void RunMainWindow(TOrvelaSession& ASession, const std::function<void(TOrvelaCommands& ACommands)>& AInstall);
