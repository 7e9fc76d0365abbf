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
// Commands reach the login, password, company and connections windows through function values
// set to the program's own at creation (tests replace them). The windows later parts of the
// program bring (project list, task board, billings, users, backup, program settings, messages,
// questions) are plugged in through SetOpeners; until a command has its window, its ribbon item
// stays disabled.
//
// Once the window is open it watches the session lock every 2000 ms: when another sign-in of the
// same user takes the session over, or an administrator logs the user out, it closes every window
// without asking, releases the lock, logs it, says so and closes the program.

#include "uLoginForm.h"
#include "uOrvelaApp.h"
#include "uOrvelaRibbon.h"

#include "admin/uDbAutoBackupForm.h"
#include "ui/uAppExitGuard.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class TAppImage;
class TAppRibbon;
class TAppRibbonGroup;
class TAppRibbonTab;
class TMenuPermissions;

// The windows of later parts of the program, as the main window opens them. An empty entry
// leaves its command disabled.
struct TOrvelaMainOpeners
{
    // Child windows, made with no owner; the main window docks them as tabs under their keys.
    std::function<QWidget*()> Projects;                // "PROJECTS"
    std::function<QWidget*(int AProjectId)> TaskBoard; // "PROJECT_TASKS"; 0: all current projects
    // Shows another project on the open task board.
    std::function<void(QWidget* ABoard, int AProjectId)> SwitchTaskBoard;
    std::function<QWidget*()> Billings; // "PROJECT_BILLING"
    std::function<QWidget*()> Users;    // "Uzytkownicy"
    // The backup and restore window for the connection in use. It calls AReleaseDatabase before a
    // restore and ARestart after one.
    std::function<void(const TDbConnectionParams& AParams, const QString& AUserLogin,
                       std::function<bool()> AReleaseDatabase, std::function<void()> ARestart)>
        Backup;
    std::function<void(TProgramParameters* AParameters, const TDbConnectionParams& AParams,
                       bool ACanEditBackup)>
        ProgramSettings;
    std::function<void()> Messages;
    std::function<void()> Questions;
};

class TfrmOrvelaMain : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int TakeoverPollIntervalMs = 2000;
    static const QString ChildKeyProjects;  // "PROJECTS"
    static const QString ChildKeyTaskBoard; // "PROJECT_TASKS"
    static const QString ChildKeyBillings;  // "PROJECT_BILLING"
    static const QString ChildKeyUsers;     // "Uzytkownicy"

    explicit TfrmOrvelaMain(QWidget* AParent = nullptr);
    ~TfrmOrvelaMain() override;

    // Called once by the program body after creation: the window borrows the session (never
    // frees what it holds) and starts watching the session lock.
    void Initialize(TOrvelaSession& ASession);
    TOrvelaSession& Session() const { return *FSession; }

    // Refreshes every text that depends on the user, the company and the database, and the
    // ribbon items the user may see.
    void UpdateUserInfo();
    // "Firma: <short name> (NIP <number>)", "Firma: <short name> (osoba prywatna, <e-mail>)" or
    // "Nie wybrano firmy".
    QString CompanyText() const;
    QString AboutText() const;
    QString StatusPanelText(int AIndex) const;

    // ---- Commands ----
    void ShowProjects();
    void ShowTaskBoard(int AProjectId);
    void ShowBillings();
    void ShowUsers();
    bool ChangeCompany();
    void SwitchUser();
    void ChangePassword();
    // Before a restore: closes every window and releases the connections; false when a window
    // refused to close.
    bool ReleaseDatabase();
    void ShowBackup();
    void EditConnections();
    void ShowProgramSettings();
    void ShowAbout();

    // Guards of the commands: each shows why it refuses.
    bool RequireProjectsContext(const QString& ATitle);
    // Asks every window first and frees them only when all agree; otherwise says
    // "Zamknij otwarte okna programu (zakładki) i spróbuj ponownie." under ATitle.
    bool CloseAllWindows(const QString& ATitle);
    // The signed-in user is an active administrator, also as the user store has him now.
    bool RequireAdministrator(const QString& ATitle);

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

    // The provider of the exit question's extra button is made from this when the window is
    // created and again when it changes.
    void SetCloseOptionFactory(TCloseOptionFactory AFactory);
    // Whether the extra button may be offered now: an administrator is signed in and no backup at
    // closing has run.
    bool CloseOptionAllowed() const;

    const TOrvelaMainOpeners& Openers() const { return FOpeners; }
    void SetOpeners(const TOrvelaMainOpeners& AOpeners);

    // ---- Controls ----
    TAppRibbon* Ribbon() const { return FRibbon; }
    QMdiArea* Area() const { return FArea; }
    QWidget* Welcome() const { return FWelcome; }
    bool IsWelcomeShown() const;
    TAppImage* Logo() const { return FLogo; }
    QLabel* WelcomeLabel() const { return FWelcomeLabel; }
    QLabel* UserLabel() const { return FUserLabel; }
    QLabel* DatabaseLabel() const { return FDatabaseLabel; }
    QLabel* HintLabel() const { return FHintLabel; }
    TMenuPermissions* MenuPermissions() const { return FMenuPermissions; }
    TAppRibbonTab* HomeTab() const { return FItems.HomeTab; }
    TAppRibbonTab* AdminTab() const { return FItems.AdminTab; }
    TAppRibbonTab* HelpTab() const { return FItems.HelpTab; }
    // The ribbon's items are found by their names: Ribbon()->FindItem("btnProjects").

protected:
    // The exit question has been answered (or the close is forced): the open windows are asked,
    // the automatic backup runs at the first close, and the windows are freed.
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void BuildRibbon();
    void BuildStatusBar();
    void BuildWelcome();
    void BindPermissions();
    void UpdateWelcome();
    void UpdateCommandStates();
    void ApplyThemeColors();
    void InstallCloseOption();
    // The one way of every forced close: the modal windows are cancelled, the last shown first;
    // once no modal window is left the tabs are freed, AMessage (if any) is shown and the window
    // closes without the question. Runs once.
    void ForceClose(const QString& AMessage);

    TOrvelaSession FNoSession;
    TOrvelaSession* FSession = &FNoSession;
    TOrvelaMainOpeners FOpeners;
    TCloseOptionFactory FCloseOptionFactory;
    TMenuPermissions* FMenuPermissions = nullptr;
    TAppRibbon* FRibbon = nullptr;
    QMdiArea* FArea = nullptr;
    QWidget* FWelcome = nullptr;
    TAppImage* FLogo = nullptr;
    QLabel* FWelcomeLabel = nullptr;
    QLabel* FUserLabel = nullptr;
    QLabel* FDatabaseLabel = nullptr;
    QLabel* FHintLabel = nullptr;
    TOrvelaRibbonItems FItems; // the ribbon's commands, tabs and groups
    QTimer FTakeoverTimer;
    bool FTakenOver = false;
    bool FForceClosing = false;
    bool FReadyToClose = false;
    bool FAutoBackupDone = false;
};

// The program body's part once start-up succeeded: creates the main window with the session,
// shows it maximised, runs the message loop until it closes, and frees it.
void RunMainWindow(TOrvelaSession& ASession);
