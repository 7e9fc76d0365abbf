#include "uOrvelaMainForm.h"

#include "uAppMdi.h"
#include "uAppNotices.h"
#include "uAppRibbonSettings.h"
#include "uAppStartup.h"
#include "uAppStatusBar.h"
#include "uDbConnectionForm.h"
#include "uOrvelaRibbon.h"
#include "uTwoFactorForms.h"
#include "uUserWorkspace.h"
#include "ui/uAppCommand.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "service/uAppMessagesNotifier.h"
#include "service/uAppQuestionsNotifier.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppDialog.h"
#include "ui/uAppIcons.h"
#include "ui/uAppModalWindows.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppScale.h"
#include "ui/uAppTaskbarBadge.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"
#include "ui/uMenuPermissions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString CrLf = QStringLiteral("\r\n");

enum TStatusPanelIndex
{
    spUser = 0,
    spDatabase = 1,
    spVersion = 2,
    spCompany = 3
};

QString RoleText(const TUser& AUser)
{
    return AUser.IsAdmin ? QStringLiteral("administrator") : QStringLiteral("użytkownik");
}

} // namespace

TfrmOrvelaMain::TfrmOrvelaMain(QWidget* AParent) : QMainWindow(AParent)
{
    InitializeAppUi();
    // The exit guard, the tab registry and the message dialogs need to know the main window.
    SetAppMainWindow(this);
    TAppStartup::SetMainWindow(this);
    AddThemeListener(this, [this] { ApplyThemeColors(); });
    setObjectName(QStringLiteral("frmOrvelaMain"));
    setWindowTitle(TOrvelaApp::ProgramTitle);
    setWindowIcon(QIcon(QPixmap::fromImage(LoadLogoImage())));
    TAppTaskbarBadge::SetWindow(this);
    resize(1100, 680);
    setMinimumSize(800, 480);

    FMenuPermissions = new TMenuPermissions(this);

    // A change of user signs in through the same window as the start, with the session lock's
    // check, but starts no start-up watch: this window watches the lock itself.
    ExecuteLogin = [this](TUser& AUser) {
        return TAppStartup::LoginDialog(FSession->Users.get(), FSession->Database.get(),
                                        TOrvelaApp::ProgramTitle, FSession->UserLock.get(),
                                        TFirstStartSignIn(), AUser);
    };
    ExecuteChangePassword = [this](const TUser& AUser) {
        return TfrmLogin::ExecuteChangePassword(FSession->Users.get(), AUser, TOrvelaApp::ProgramTitle);
    };
    ExecuteSelectCompany = [](TOrvelaSession& ASession) { return TOrvelaApp::SelectCompany(ASession, true); };
    ExecuteConnections = [](const QString& AFileName) { return TfrmDbConnection::Execute(AFileName); };
    BackupAtClose = [](TOrvelaSession& ASession) { TOrvelaApp::BackupAtClose(ASession); };
    MessageSettings = [](TOrvelaSession& ASession) { return TOrvelaApp::MessageSettings(ASession); };
    // Leaves the message loop without closing windows: the program body frees this window next.
    TerminateProgram = [] { QCoreApplication::exit(0); };
    RestartProgram = [this] {
        TOrvelaApp::SetRestartRequested(true);
        TAppExitGuard::CloseWithoutQuestion(this);
    };

    AddOwnCommands();
    BuildRibbon();
    BuildStatusBar();
    BuildWelcome();
    for (QObject* container :
         std::initializer_list<QObject*>{FItems.ProjectsBar, FItems.HomeTab, FItems.UsersBar,
                                         FItems.ProgramBar, FItems.DatabaseBar, FItems.AdminTab})
        FMenuPermissions->AddContainer(container);
    BindCommands();

    const QString version = TOrvelaApp::ProgramVersion();
    StatusPanel(statusBar(), spVersion)
        ->SetText(QStringLiteral("Wersja ") + (version.isEmpty() ? QStringLiteral("-") : version));
    UpdateUserInfo();

    SetCloseOptionFactory(&TDbAutoBackupUI::CloseOption);

    TAppMdi::Initialize(this, FArea);
    TAppMdi::SetOnChanged([this] { UpdateWelcome(); });
    UpdateWelcome();
    AttachWorkspace(FRibbon, FMenuPermissions, TOrvelaApp::ProgramTitle);

    FTakeoverTimer.setInterval(TakeoverPollIntervalMs);
    connect(&FTakeoverTimer, &QTimer::timeout, this, [this] { RunCommand([this] { CheckTakeover(); }); });

    ApplyScale(this);
}

TfrmOrvelaMain::~TfrmOrvelaMain()
{
    FTakeoverTimer.stop();
    SetExitCloseOptionProvider(nullptr);
    DetachWorkspace();
    TAppTaskbarBadge::SetWindow(nullptr);
    TAppMdi::SetOnChanged(nullptr);
    TAppMdi::FreeAll();
    TAppMdi::Finalize();
    RemoveThemeListener(this);
    SetSubtitleCompanyName(QString());
    if (FSession->User.Id != 0)
        LogInfoFmt(QStringLiteral("Zamknięto program (użytkownik %s)."), {FSession->User.Login});
    if (AppMainWindow() == this)
        SetAppMainWindow(nullptr);
    TAppStartup::SetMainWindow(nullptr);
}

void TfrmOrvelaMain::Initialize(TOrvelaSession& ASession)
{
    FSession = &ASession;
    UpdateUserInfo();
    // From here on this window watches the session lock; the start-up's watch has done its part.
    TAppStartup::StopTakeoverWatch();
    FTakeoverTimer.start();
    StartNotifiers();
}

void TfrmOrvelaMain::StartNotifiers()
{
    if (FMessagesNotifier && FSession->User.Id != 0 && MessageSettings)
        FMessagesNotifier->Start(MessageSettings(*FSession));
    if (TAppQuestionsNotifier* questions = TAppQuestionsNotifier::Find(FRibbon))
        questions->Start(TOrvelaApp::QuestionSettings(*FSession));
}

// ---- Building ----

void TfrmOrvelaMain::BuildRibbon()
{
    FRibbon = new TAppRibbon(this);
    setMenuWidget(FRibbon);
    FItems = BuildOrvelaRibbon(FRibbon, FCommands, RibbonClick());
    // The user's own two-factor page, next to the change of the password.
    FTwoFactorButton = TTwoFactorButton::Attach(
        FRibbon->FindItem(QStringLiteral("btnChangePassword")), [this] { return FSession->User; },
        [this] { return FSession->Users.get(); });
    FTwoFactorButton->SetOnClick(
        [this] { RunCommand([this] { ExecuteCommand(QStringLiteral("btnTwoFactor")); }); });
    TAppRibbonSettings* appearance = TAppRibbonSettings::Attach(FRibbon, FItems.HelpTab);
    // Changes of the window size are logged where the scale is stored with the user.
    appearance->SetOnChanged([](const QString& AChange) {
        if (AChange.startsWith(QStringLiteral("Wygląd")))
            LogInfoFmt(QStringLiteral("Zmieniono wygląd programu (%s)."), {AChange});
    });
}

TOrvelaRibbonClick TfrmOrvelaMain::RibbonClick()
{
    // Commands run behind the command boundary: an error is shown, never carried into Qt's loop.
    return [this](const QString& AName) { RunCommand([&] { ExecuteCommand(AName); }); };
}

void TfrmOrvelaMain::AttachNotifiers()
{
    // The notifiers take over the items of the service channel's rows, once these are placed.
    FMessagesNotifier = TAppMessagesNotifier::Attach(FRibbon, FItems.HelpBar);
    // New answers of the maker on the item "Pytania i odpowiedzi" and on the taskbar badge.
    TAppQuestionsNotifier::Attach(FRibbon, FItems.HelpBar);
}

void TfrmOrvelaMain::BuildStatusBar()
{
    SetupStatusPanels(statusBar());
    TAppNoticePanel::Attach(statusBar());
}

void TfrmOrvelaMain::BuildWelcome()
{
    // The welcome page lies over the tab area, which stays on screen beneath it: the area then
    // activates the tabs docked into it as it should.
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* stack = new QGridLayout(central);
    stack->setContentsMargins(0, 0, 0, 0);
    FArea = new QMdiArea(central);
    FArea->setObjectName(QStringLiteral("mdiArea"));
    stack->addWidget(FArea, 0, 0);

    FWelcome = new QWidget(central);
    FWelcome->setObjectName(QStringLiteral("pnlWelcome"));
    FWelcome->setAutoFillBackground(true);
    stack->addWidget(FWelcome, 0, 0);
    auto* outer = new QVBoxLayout(FWelcome);
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    row->addStretch(1);

    auto* logo = new TAppImage(FWelcome);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->SetLogo();
    logo->setFixedSize(96, 96);
    row->addWidget(logo, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Names, logins and database paths can be longer than the window is wide: they end in "…".
    FWelcomeLabel = new TAppElidedLabel(FWelcome);
    FWelcomeLabel->setObjectName(QStringLiteral("lblWelcome"));
    QFont big = FWelcomeLabel->font();
    big.setPointSizeF(20);
    big.setBold(true);
    FWelcomeLabel->setFont(big);
    FUserLabel = new TAppElidedLabel(FWelcome);
    FUserLabel->setObjectName(QStringLiteral("lblUser"));
    FDatabaseLabel = new TAppElidedLabel(FWelcome);
    FDatabaseLabel->setObjectName(QStringLiteral("lblDatabase"));
    FHintLabel = new QLabel(QStringLiteral("Wybierz funkcję programu na wstążce u góry okna."), FWelcome);
    FHintLabel->setObjectName(QStringLiteral("lblHint"));
    for (QLabel* label : {FWelcomeLabel, FUserLabel, FDatabaseLabel, FHintLabel}) {
        // Names, logins and connection names are typed by people: never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(label, 0, Qt::AlignLeft);
    }
    TAppNoticeLabel::Attach(this, texts);
    row->addLayout(texts);
    row->setAlignment(texts, Qt::AlignVCenter);
    row->addStretch(1);

    FWelcome->raise();
    ApplyThemeColors();
}

void TfrmOrvelaMain::DeclareOwnCommands(TOrvelaCommands& ACommands)
{
    const TOrvelaRight anyone = TOrvelaRight::Anyone();
    ACommands.AddAction(QStringLiteral("btnChangePassword"), anyone, cnNothing, QStringLiteral("Zmień hasło"),
                        {.Caption = QStringLiteral("Zmień hasło"),
                         .Hint = QStringLiteral("Zmiana hasła zalogowanego użytkownika"),
                         .Icon = aiPassword,
                         .Menu = msAccount});
    ACommands.AddAction(
        QStringLiteral("btnLogout"), anyone, cnNothing, QStringLiteral("Zmiana użytkownika"),
        {.Caption = QStringLiteral("Zmień użytkownika"),
         .Hint = QStringLiteral("Wylogowanie i logowanie innego użytkownika (zamyka otwarte okna)"),
         .Icon = aiLogout,
         .Menu = msAccount,
         .QuickAccess = true});
    ACommands.AddAction(QStringLiteral("btnCompany"), anyone, cnNothing, QStringLiteral("Zmiana firmy"),
                        {.Caption = QStringLiteral("Zmień firmę"),
                         .Hint = QStringLiteral("Zmiana firmy (zamyka otwarte okna)"),
                         .Icon = aiFolder,
                         .Menu = msAccount,
                         .QuickAccess = true});
    ACommands.AddAction(QStringLiteral("btnExit"), anyone, cnNothing, QStringLiteral("Zakończ"),
                        {.Caption = QStringLiteral("Zakończ"),
                         .Hint = QStringLiteral("Zamknięcie programu"),
                         .Icon = aiExit,
                         .Menu = msEnd});
    ACommands.AddAction(QStringLiteral("btnAbout"), anyone, cnNothing, QStringLiteral("O programie"),
                        {.Caption = QStringLiteral("O programie"),
                         .Hint = QStringLiteral("Wersja programu, użytkownik, baza danych"),
                         .Icon = aiInfo,
                         .Group = rgHelp,
                         .Secondary = true,
                         .Menu = msAbout});
    // The two-factor item follows "Zmień hasło" wherever that stands (TTwoFactorButton).
    ACommands.AddAction(QStringLiteral("btnTwoFactor"), anyone, cnConnection,
                        QStringLiteral("Logowanie dwuetapowe"));
    ACommands.AddAction(
        QStringLiteral("btnDbConnections"), TOrvelaRight::Administrator(), cnNothing,
        QStringLiteral("Połączenia z bazą danych"),
        {.Caption = QStringLiteral("Połączenia z bazą"),
         .Hint = QStringLiteral("Ustawienia połączenia z bazą danych (od następnego uruchomienia)"),
         .Icon = aiDatabase,
         .Group = rgDatabase});
}

void TfrmOrvelaMain::AddOwnCommands()
{
    DeclareOwnCommands(FCommands);
    const auto run = [this](void (TfrmOrvelaMain::*ACommand)()) {
        return [this, ACommand](const TOrvelaCommandCall&) { (this->*ACommand)(); };
    };
    FCommands.At(QStringLiteral("btnChangePassword")).Run = run(&TfrmOrvelaMain::ChangePassword);
    FCommands.At(QStringLiteral("btnLogout")).Run = run(&TfrmOrvelaMain::SwitchUser);
    FCommands.At(QStringLiteral("btnCompany")).Run = [this](const TOrvelaCommandCall&) { ChangeCompany(); };
    FCommands.At(QStringLiteral("btnExit")).Run = [this](const TOrvelaCommandCall&) { close(); };
    FCommands.At(QStringLiteral("btnAbout")).Run = run(&TfrmOrvelaMain::ShowAbout);
    FCommands.At(QStringLiteral("btnTwoFactor")).Run = [this](const TOrvelaCommandCall&) {
        FTwoFactorButton->Click();
    };
    FCommands.At(QStringLiteral("btnDbConnections")).Run = run(&TfrmOrvelaMain::EditConnections);
}

void TfrmOrvelaMain::InstallCommands(const std::function<void(TOrvelaCommands& ACommands)>& AInstall)
{
    if (AInstall)
        AInstall(FCommands);
    PlaceOrvelaRibbonItems(FRibbon, FItems, FCommands, RibbonClick());
    if (!FMessagesNotifier)
        AttachNotifiers();
    BindCommands();
    FMenuPermissions->Apply(FSession->User);
}

void TfrmOrvelaMain::BindCommands()
{
    for (const TOrvelaCommand& command : FCommands.Rows())
        if (!FRibbon->FindItem(command.Item))
            throw EArgumentException(
                Format(QStringLiteral("Wstążka nie ma pozycji \"%s\" z tabeli poleceń."), {command.Item}));
    for (QAction* item : FRibbon->Items()) {
        if (item->property(RibbonSelfRunProperty).toBool())
            continue;
        const TOrvelaCommand* command = FCommands.Find(item->objectName());
        // A command whose window does not exist yet stays on the ribbon, disabled: no click leads
        // nowhere.
        item->setEnabled(command && command->HasOpener());
        if (!command)
            continue;
        switch (command->Right.Kind) {
        case orAnyone:
            FMenuPermissions->Unbind(item);
            break;
        case orView:
            FMenuPermissions->Bind(item, command->Right.FunctionCode, upView);
            break;
        case orAdministrator:
            FMenuPermissions->BindAdminOnly(item);
            break;
        }
    }
}

void TfrmOrvelaMain::ApplyThemeColors()
{
    if (FHintLabel)
        SetTextColor(FHintLabel, ThemeInfoTextColor());
}

// ---- Texts ----

void TfrmOrvelaMain::UpdateUserInfo()
{
    const TOrvelaSession& session = *FSession;
    const TUser& user = session.User;
    const bool signedIn = user.Id != 0;
    const bool hasCompany = TOrvelaApp::HasCompany(session);

    StatusPanel(statusBar(), spUser)
        ->SetText(signedIn
                      ? Format(QStringLiteral("Użytkownik: %s (%s)"), {user.DisplayName(), RoleText(user)})
                      : QStringLiteral("Nie zalogowano"));
    StatusPanel(statusBar(), spDatabase)
        ->SetText(!session.ConnectionInfo.isEmpty()
                      ? Format(QStringLiteral("Baza danych: %s"), {session.ConnectionInfo})
                      : QStringLiteral("Brak połączenia z bazą danych"));
    StatusPanel(statusBar(), spCompany)->SetText(CompanyText());
    // A panel too narrow for its text still tells it in full under the mouse.
    for (int index : {spUser, spDatabase, spCompany})
        SetStatusPanelHint(StatusPanel(statusBar(), index), StatusPanelText(index));
    SetSubtitleCompanyName(hasCompany && !session.Company.Nip.isEmpty()
                               ? session.Company.ShortName + QStringLiteral(" (NIP ") +
                                     session.Company.FormattedNip() + QStringLiteral(")")
                               : QString());

    FWelcomeLabel->setText(signedIn ? Format(QStringLiteral("Witaj, %s"), {user.DisplayName()})
                                    : QStringLiteral("Witaj"));
    FUserLabel->setText(signedIn
                            ? Format(QStringLiteral("Zalogowano jako %s (%s)."), {user.Login, RoleText(user)})
                            : QString());
    FDatabaseLabel->setText(
        !session.ConnectionName.isEmpty()
            ? Format(QStringLiteral("Baza danych: %s - %s"), {session.ConnectionName, session.ConnectionInfo})
            : QString());
    FUserLabel->setVisible(!FUserLabel->text().isEmpty());
    FDatabaseLabel->setVisible(!FDatabaseLabel->text().isEmpty());

    QString title = TOrvelaApp::ProgramTitle;
    if (hasCompany)
        title += QStringLiteral(" - ") + session.Company.ShortName;
    setWindowTitle(signedIn ? Format(QStringLiteral("%s - %s"), {title, user.DisplayName()}) : title);

    // The outgoing user's ribbon tab is saved and the new user's chosen before the rights show
    // the tabs he may see; his pinned windows open once the command is over.
    BindWorkspaceUser(session.Database ? &session.Database->UniConnection() : nullptr, user);
    FMenuPermissions->Apply(user);
}

QString TfrmOrvelaMain::CompanyText() const
{
    const TCompany& company = FSession->Company;
    if (!TOrvelaApp::HasCompany(*FSession))
        return QStringLiteral("Nie wybrano firmy");
    QString identity;
    if (!company.Nip.isEmpty())
        identity = QStringLiteral(" (NIP ") + company.FormattedNip() + QStringLiteral(")");
    else if (!company.Email.isEmpty())
        identity = QStringLiteral(" (osoba prywatna, ") + company.Email + QStringLiteral(")");
    return QStringLiteral("Firma: ") + company.ShortName + identity;
}

QString TfrmOrvelaMain::AboutText() const
{
    const QString version = TOrvelaApp::ProgramVersion();
    const TOrvelaSession& session = *FSession;
    return QStringLiteral("Orvela - projekty, zadania i rozliczenia z klientami") + CrLf +
           QStringLiteral("Wersja: ") + (version.isEmpty() ? QStringLiteral("-") : version) + CrLf + CrLf +
           QStringLiteral("Użytkownik: ") + session.User.DisplayName() + CrLf + QStringLiteral("Firma: ") +
           (TOrvelaApp::HasCompany(session) ? session.Company.Name : QStringLiteral("-")) + CrLf +
           QStringLiteral("Baza danych: ") +
           (session.ConnectionInfo.isEmpty() ? QStringLiteral("-") : session.ConnectionInfo);
}

QString TfrmOrvelaMain::StatusPanelText(int AIndex) const
{
    const TAppStatusPanel* panel = StatusPanel(statusBar(), AIndex);
    return panel ? panel->Text() : QString();
}

bool TfrmOrvelaMain::IsWelcomeShown() const
{
    return !FWelcome->isHidden();
}

void TfrmOrvelaMain::UpdateWelcome()
{
    // The welcome page stands in for the tabs while there are none.
    FWelcome->setVisible(TAppMdi::DockedCount() == 0);
}

// ---- Guards ----

bool TfrmOrvelaMain::RequireProjectsContext(const QString& ATitle)
{
    if (TOrvelaApp::IsConnected(*FSession) && TOrvelaApp::HasCompany(*FSession) && FSession->Projects)
        return true;
    ShowError(TOrvelaApp::HasCompany(*FSession)
                  ? QStringLiteral("Brak połączenia z bazą danych projektów.")
                  : QStringLiteral("Wybierz firmę - projekty i zadania dotyczą wybranej firmy."),
              ATitle);
    return false;
}

bool TfrmOrvelaMain::CloseAllWindows(const QString& ATitle)
{
    if (TAppMdi::CloseAll())
        return true;
    ShowInfo(AppMdiCloseRefusedText, ATitle);
    return false;
}

bool TfrmOrvelaMain::RequireViewRight(const QString& AFunctionCode, const QString& ATitle)
{
    const TUser& user = FSession->User;
    if (user.Id != 0 && user.CanView(AFunctionCode))
        return true;
    LogWarningFmt(QStringLiteral("Odmowa dostępu do funkcji „%s” - użytkownik %s nie ma uprawnienia do jej "
                                 "przeglądania."),
                  {ATitle, user.Login});
    ShowError(Format(QStringLiteral("Brak uprawnienia do funkcji „%s”."), {ATitle}), ATitle);
    return false;
}

bool TfrmOrvelaMain::RequireAdministrator(const QString& ATitle)
{
    const TUser& user = FSession->User;
    // The buttons were hidden for the user as he signed in; another administrator may have taken
    // the role away since, so the store has the last word while it can be asked.
    if (TOrvelaApp::IsActiveAdministrator(*FSession))
        return true;
    LogWarningFmt(QStringLiteral("Odmowa dostępu do funkcji „%s” - użytkownik %s nie jest aktywnym "
                                 "administratorem."),
                  {ATitle, user.Login});
    ShowError(QStringLiteral("Tę funkcję może uruchomić tylko administrator programu."), ATitle);
    return false;
}

bool TfrmOrvelaMain::MayRun(const TOrvelaCommand& ACommand)
{
    switch (ACommand.Needs) {
    case cnNothing:
        break;
    case cnConnection:
        if (!TOrvelaApp::IsConnected(*FSession)) {
            ShowError(QStringLiteral("Brak połączenia z bazą danych."), ACommand.Title);
            return false;
        }
        break;
    case cnProjects:
        if (!RequireProjectsContext(ACommand.Title))
            return false;
        break;
    }
    switch (ACommand.Right.Kind) {
    case orAnyone:
        return true;
    case orView:
        return RequireViewRight(ACommand.Right.FunctionCode, ACommand.Title);
    case orAdministrator:
        return RequireAdministrator(ACommand.Title);
    }
    return false;
}

// ---- Commands ----

bool TfrmOrvelaMain::ExecuteCommand(const QString& AItem, const QVariant& AArgument)
{
    const TOrvelaCommand* row = FCommands.Find(AItem);
    if (!row || !row->HasOpener())
        return false;
    // The command runs on a copy of its row: nothing it does to the table pulls the row away.
    const TOrvelaCommand command = *row;
    if (!MayRun(command))
        return false;
    const TOrvelaCommandCall call{
        *FSession,
        this,
        AArgument,
        [this] { return ReleaseDatabase(); },
        [this] {
            FAutoBackupDone = true;
            if (RestartProgram)
                RestartProgram();
        },
        [this](const QString& ATitle) { return RequireAdministrator(ATitle); },
        [this](const QString& AItem, const QVariant& AArgument) { return ExecuteCommand(AItem, AArgument); }};
    if (command.ChildKey.isEmpty()) {
        command.Run(call);
        return true;
    }
    if (QWidget* open = TAppMdi::Find(command.ChildKey)) {
        TAppMdi::ShowOrActivate(command.ChildKey, nullptr);
        if (AArgument.isValid() && command.Reuse)
            command.Reuse(open, call);
        return true;
    }
    TAppMdi::ShowOrActivate(command.ChildKey, [&] { return command.OpenChild(call); });
    return true;
}

bool TfrmOrvelaMain::ChangeCompany()
{
    if (!CloseAllWindows(QStringLiteral("Zmiana firmy")))
        return false;
    const int previous = FSession->Company.Id;
    const bool changed =
        ExecuteSelectCompany && ExecuteSelectCompany(*FSession) && FSession->Company.Id != previous;
    if (changed)
        LogInfoFmt(QStringLiteral("Użytkownik %s zmienił firmę na %s."),
                   {FSession->User.Login, FSession->Company.ShortName});
    UpdateUserInfo();
    return changed;
}

void TfrmOrvelaMain::SwitchUser()
{
    if (!CloseAllWindows(QStringLiteral("Zmiana użytkownika")))
        return;
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();
    struct TShowAgain
    {
        TfrmOrvelaMain* Form;
        bool WasVisible;
        ~TShowAgain()
        {
            if (WasVisible && Form->FSession->User.Id != 0)
                Form->show();
        }
    } showAgain{this, wasVisible};

    const QString oldLogin = FSession->User.Login;
    LogInfoFmt(QStringLiteral("Wylogowano użytkownika %s."), {oldLogin});
    FSession->User = TUser();
    if (FSession->UserLock) {
        try {
            FSession->UserLock->Release();
        } catch (const std::exception&) {
            LogErrorFmt(QStringLiteral("Nie udało się zwolnić blokady użytkownika %s: %s"),
                        {oldLogin, ExceptionText(std::current_exception())});
        }
    }
    // Nobody is signed in: the window scale is stored for nobody.
    TOrvelaApp::BindWindowScale(*FSession);

    TUser newUser;
    TLoginOutcome outcome = ExecuteLogin ? ExecuteLogin(newUser) : loCancelled;
    if (outcome == loSuccess) {
        FSession->User = newUser;
        TOrvelaApp::BindWindowScale(*FSession);
        if (TOrvelaApp::HasCompany(*FSession) && !newUser.CanAccessCompany(FSession->Company.Id)) {
            LogInfoFmt(QStringLiteral("Użytkownik %s nie ma dostępu do firmy %s - wybór innej firmy."),
                       {newUser.Login, FSession->Company.ShortName});
            if (!ChangeCompany()) {
                LogInfoFmt(QStringLiteral(
                               "Program zamknięty - użytkownik %s nie wybrał firmy, do której ma dostęp."),
                           {newUser.Login});
                FSession->User = TUser();
                outcome = loCancelled;
            }
        } else {
            TOrvelaApp::ApplyCompany(*FSession);
        }
    }
    UpdateUserInfo();
    if (outcome == loSuccess) {
        StartNotifiers();
        return;
    }
    if (outcome == loLocked)
        LogInfo(QStringLiteral("Program zamknięty po przekroczeniu dopuszczalnej liczby prób logowania."));
    else
        LogInfo(QStringLiteral("Program zamknięty - logowanie anulowane."));
    if (TerminateProgram)
        TerminateProgram();
}

void TfrmOrvelaMain::ChangePassword()
{
    if (!ExecuteChangePassword)
        return;
    if (ExecuteChangePassword(FSession->User) != loLocked)
        return;
    LogErrorFmt(
        QStringLiteral("Program zamknięty - przekroczono liczbę prób podania hasła przy zmianie hasła (%s)."),
        {FSession->User.Login});
    if (TerminateProgram)
        TerminateProgram();
}

bool TfrmOrvelaMain::ReleaseDatabase()
{
    if (!CloseAllWindows(QStringLiteral("Odtworzenie bazy danych")))
        return false;
    FTakeoverTimer.stop();
    DetachWorkspace();
    TOrvelaApp::ReleaseConnections(*FSession);
    FAutoBackupDone = true;
    return true;
}

void TfrmOrvelaMain::EditConnections()
{
    if (!ExecuteConnections)
        return;
    if (ExecuteConnections(FSession->ConfigFileName))
        ShowSuccess(QStringLiteral("Zapisano ustawienia połączenia z bazą danych. Zmiana zacznie działać po "
                                   "ponownym uruchomieniu programu."),
                    QStringLiteral("Zapisano ustawienia połączenia"));
}

void TfrmOrvelaMain::ShowAbout()
{
    ShowInfo(AboutText(), QStringLiteral("O programie"));
}

// ---- Closing ----

void TfrmOrvelaMain::SetCloseOptionFactory(TCloseOptionFactory AFactory)
{
    FCloseOptionFactory = std::move(AFactory);
    InstallCloseOption();
}

bool TfrmOrvelaMain::CloseOptionAllowed() const
{
    const TUser& user = FSession->User;
    return !FAutoBackupDone && TOrvelaApp::IsLoggedIn(*FSession) && user.IsAdmin && user.IsActive;
}

void TfrmOrvelaMain::InstallCloseOption()
{
    if (!FCloseOptionFactory) {
        SetExitCloseOptionProvider(nullptr);
        return;
    }
    QPointer<TfrmOrvelaMain> self(this);
    SetExitCloseOptionProvider(
        FCloseOptionFactory([self](TDbConnectionParams& AParams, TProgramParameters*& AParameters) {
            if (!self || !self->CloseOptionAllowed())
                return false;
            AParams = self->FSession->ConnectionParams;
            AParameters = self->FSession->Parameters.get();
            return true;
        }));
}

void TfrmOrvelaMain::closeEvent(QCloseEvent* AEvent)
{
    const TAppExitGuard* guard = TAppExitGuard::GuardOf(this);
    const bool ending = guard && guard->Ending();
    // A forced close (idle time, a request of another program, a restart, a takeover) and the end
    // of the desktop session ask nobody: the countdown said that unsaved changes are lost.
    const bool forced = FTakenOver || FForceClosing || ending || (guard && guard->Forced());
    // A modal window may hold a command of a tab on the stack: the forced close ends the modal
    // windows first and closes once their loops have returned. At the end of the desktop session
    // the session manager has closed them already and waits for the answer now.
    if (forced && !FReadyToClose && !ending && (FForceClosing || !ModalWindows().isEmpty())) {
        AEvent->ignore();
        ForceClose(QString());
        return;
    }
    if (!forced && !TAppMdi::MayCloseAll()) {
        AEvent->ignore();
        return;
    }
    if (!FAutoBackupDone) {
        // Once a run: the close goes on from here, and a restore has set the flag before.
        FAutoBackupDone = true;
        if (BackupAtClose)
            RunCommand([this] { BackupAtClose(*FSession); });
    }
    FTakeoverTimer.stop();
    // A forced close may come while a loop below still runs a command of a tab (the session
    // manager's close, a loop that is only unwinding): the tabs go through the event loop then.
    if (forced)
        TAppMdi::FreeAllLater();
    else
        TAppMdi::FreeAll();
    AEvent->accept();
    // The program ends with its main window, whatever other window is still shown.
    if (TerminateProgram)
        TerminateProgram();
}

void TfrmOrvelaMain::ForceClose(const QString& AMessage)
{
    if (FForceClosing)
        return;
    FForceClosing = true;
    FTakeoverTimer.stop();
    CancelModalWindows();
    WhenNoModalWindows(this, [this, AMessage] {
        // The tabs go before the message, so nothing of the ended session stays on screen.
        TAppMdi::FreeAllLater();
        if (!AMessage.isEmpty())
            ShowInfo(AMessage, QStringLiteral("Sesja zakończona"));
        FReadyToClose = true;
        TAppExitGuard::CloseWithoutQuestion(this);
    });
}

// ---- Takeover of the session ----

bool TfrmOrvelaMain::CheckTakeover()
{
    TUserSessionLock* lock = FSession->UserLock.get();
    TUserSessionInfo info;
    if (FTakenOver || FForceClosing || !TAppStartup::TakeoverRequested(lock, info))
        return false;
    FTakenOver = true;
    FTakeoverTimer.stop();
    // The session now belongs to the other sign-in: no automatic backup, no questions.
    FAutoBackupDone = true;
    const QString userName = FSession->User.DisplayName();
    ForceClose(TAppStartup::EndTakenOverSession(
        lock, userName, info,
        TAppStartup::TakeoverLogText(userName, info, QStringLiteral("Sesja zakończona"))));
    return true;
}

void RunMainWindow(TOrvelaSession& ASession, const std::function<void(TOrvelaCommands& ACommands)>& AInstall)
{
    // Only the main window ends the program: the login window shown while it is hidden for a
    // change of user is no last window.
    QApplication::setQuitOnLastWindowClosed(false);
    // The window borrows the session, so it goes before the program body ends the session.
    TfrmOrvelaMain window;
    window.InstallCommands(AInstall);
    window.Initialize(ASession);
    window.showMaximized();
    QApplication::exec();
}
