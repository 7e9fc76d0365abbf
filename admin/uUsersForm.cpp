/*
 * Lists the user accounts and leads an administrator to the editors for users, roles and sessions.
 * The constructor only builds the controls; Initialize must follow with the repository and the
 * signed-in user, and does the first load. LoadUsers gathers users, roles and two-step login
 * states and gives them to the model together, while company names arrive separately through
 * SetCompanies. The editors and the delete question are replaceable functions, and an empty one
 * makes its command do nothing. Buttons follow CanManage, which reads a local copy of the user;
 * before a deletion MayWrite compares that copy with the store.
 */
#include "uUsersForm.h"

#include "uUserForm.h"
#include "uUserRolesForm.h"

#include "access/uUserRepository.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppDialog.h"
#include "ui/uAppGridSearch.h"
#include "ui/uAppUi.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 860;
constexpr int ClientHeight = 520;
constexpr int RowButtonWidth = 110;
// Makes the sessions button 110 + 20 = 130 wide, while the other buttons of the row get 110.
constexpr int SessionsButtonExtra = 20;
constexpr int SearchWidth = 200;
const QString WindowTitle = QStringLiteral("Użytkownicy programu");
const QString OnlyAdministratorText =
    QStringLiteral("Zarządzanie użytkownikami jest dostępne tylko dla administratora.");

} // namespace

TUserListModel::TUserListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // The order must match TColumn, because Value casts the column number to it and
    // SetListColumnVisible is given its constants.
    SetColumns({ListColumn(QStringLiteral("Login"), vtString, 140),
                ListColumn(QStringLiteral("Imię i nazwisko"), vtString, 200),
                ListColumn(QStringLiteral("E-mail"), vtString, 180),
                ListColumn(QStringLiteral("Administrator"), vtBoolean, 90),
                ListColumn(QStringLiteral("Aktywny"), vtBoolean, 70),
                ListColumn(QStringLiteral("Ostatnie logowanie"), vtDateTime, 130),
                ListColumn(QStringLiteral("Role"), vtString, 180),
                ListColumn(QStringLiteral("Firmy"), vtString, 180, true),
                ListColumn(QStringLiteral("Logowanie dwuetapowe"), vtString, 150, true)});
    // This changes a column that SetColumns has just created, so it cannot come earlier. An
    // account without a last login then shows "nigdy" instead of a blank.
    Column(colLastLogin).NullText = QStringLiteral("nigdy");
}

void TUserListModel::SetUsers(const TUserArray& AUsers, const TUserRoleArray& ARoles,
                              const QHash<int, QString>& ATwoFactorTexts)
{
    // The lookups are stored before the records, because Value turns role ids and user ids into
    // texts from them whenever a cell is read.
    FRoles = ARoles;
    FTwoFactorTexts = ATwoFactorTexts;
    SetRecords(AUsers);
}

void TUserListModel::SetCompanies(const TUserCompanyInfoArray& ACompanies)
{
    FCompanies = ACompanies;
    // The users do not change here; setting them again makes the list take up the new company
    // names. The copy keeps them independent of the model's own storage while SetRecords replaces
    // it.
    const TUserArray users = Records();
    SetRecords(users);
}

TAppCell TUserListModel::Value(const TUser& AUser, int AColumn) const
{
    switch (TColumn(AColumn)) {
    case colLogin:
        return AUser.Login;
    case colFullName:
        return AUser.FullName;
    case colEmail:
        return AUser.Email;
    case colAdmin:
        return AUser.IsAdmin;
    case colActive:
        return AUser.IsActive;
    case colLastLogin:
        return AUser.LastLoginAt;
    case colRoles:
        return RoleNamesText(FRoles, AUser.RoleIds);
    case colCompanies:
        // An administrator's own company list is not shown, even when it has entries; the cell
        // says that all companies apply.
        return AUser.IsAdmin ? QStringLiteral("wszystkie (administrator)")
                             : CompanyNamesText(FCompanies, AUser.CompanyIds);
    case colTwoFactor:
        return FTwoFactorTexts.value(AUser.Id);
    }
    return {};
}

TfrmUsers::TfrmUsers(QWidget* AOwner) : TUserAdminForm(AOwner, WindowTitle, QStringLiteral(" "))
{
    InitializeAppUi();
    setObjectName(QStringLiteral("frmUsers"));
    SubtitleText()->clear();
    resize(ClientWidth, ClientHeight);
    setMinimumSize(700, 400);
    FEditor = [this](TUser& AUser) { return DefaultEditor(AUser); };
    FConfirm = [](const QString& AQuestion) { return ::Confirm(AQuestion, QString(), false); };
    // The repository and the user are read when the function runs, so it can be set here although
    // Initialize supplies them later.
    FRolesEditor = [this] { TfrmUserRoles::Execute(FRepository, FCurrentUser); };

    TAppLayoutGroup* list = AddGroup(Body(), QStringLiteral("Lista użytkowników"), ldVertical);
    grpButtons = AddPanel(list, ldHorizontal);
    btnAdd = AddButton(
        grpButtons, "btnAdd", QStringLiteral("Dodaj"), aiAdd, [this] { RunCommand([this] { AddUser(); }); },
        RowButtonWidth);
    btnEdit = AddButton(
        grpButtons, QStringLiteral("Edytuj"), aiSearch, [this] { RunCommand([this] { EditUser(); }); },
        RowButtonWidth);
    btnDelete = AddButton(
        grpButtons, QStringLiteral("Usuń"), aiDelete, [this] { RunCommand([this] { DeleteUser(); }); },
        RowButtonWidth);
    FRolesButton = AddButton(
        grpButtons, QStringLiteral("Role..."), aiSettings, [this] { RunCommand([this] { EditRoles(); }); },
        RowButtonWidth);
    FRolesButton->setToolTip(QStringLiteral("Role - nazwane zestawy uprawnień przypisywane użytkownikom"));
    FSessionsButton = AddButton(
        grpButtons, QStringLiteral("Zalogowani..."), aiUsers,
        [this] {
            // Both conditions are tested at the click, since the sessions function is set from
            // outside and may be absent.
            RunCommand([this] {
                if (CanManage() && FSessionsEditor)
                    FSessionsEditor();
            });
        },
        RowButtonWidth + SessionsButtonExtra);
    FSessionsButton->setToolTip(
        QStringLiteral("Kto pracuje w programie, na którym komputerze - z możliwością wylogowania"));
    // The button stays hidden until SetSessionsEditor receives a function. Execute does not set
    // one, so a window opened that way has no sessions button.
    SetControlVisible(FSessionsButton, false);

    tvUsers = AddGrid(list, 0);
    tvUsers->SetGroupingAllowed(false);
    StretchParents(tvUsers);
    tvUsers->SetEmptyText(QStringLiteral("Brak użytkowników."));
    FModel = new TUserListModel(this);
    tvUsers->SetSourceModel(FModel);
    FGridSearch = new TAppGridSearch(this, grpButtons, {tvUsers}, SearchWidth);
    connect(tvUsers, &TAppListView::RecordActivated, this, [this] { RunCommand([this] { EditUser(); }); });
    // Made after SetSourceModel, so that it is tied to the selection model the view uses with this
    // source.
    connect(tvUsers->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateButtons(); });

    QPushButton* close = AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrClose);
    SetCancelButton(close);
    UpdateButtons();
}

void TfrmUsers::Execute(TUserRepository* ARepository, const TUser& ACurrentUser)
{
    InitializeAppUi();
    TfrmUsers form(nullptr);
    form.Initialize(ARepository, ACurrentUser);
    form.exec();
}

void TfrmUsers::Initialize(TUserRepository* ARepository, const TUser& ACurrentUser)
{
    FRepository = ARepository;
    // Repository and user must both be set before LoadUsers, which starts by asking CanManage.
    FCurrentUser = ACurrentUser;
    SubtitleText()->setText(QStringLiteral("Zalogowany: ") + FCurrentUser.DisplayName());
    LoadUsers(0);
}

bool TfrmUsers::CanManage() const
{
    return FRepository && FCurrentUser.IsAdmin && FCurrentUser.IsActive;
}

bool TfrmUsers::MayWrite()
{
    if (StoredUserIsAdministrator(FRepository, FCurrentUser.Id, QStringLiteral("Użytkownicy")))
        return true;
    // The flag was taken away meanwhile: the window becomes what it is for anybody else.
    FCurrentUser.IsAdmin = false;
    // No message is needed here: with the flag cleared, LoadUsers empties the list and shows the
    // administrator-only text itself.
    LoadUsers(0);
    return false;
}

void TfrmUsers::SetCompanies(const TUserCompanyInfoArray& ACompanies)
{
    FCompanies = ACompanies;
    // With no companies given the column would say nothing useful about ordinary users, so it is
    // hidden and comes back once a list with entries is set.
    SetListColumnVisible(tvUsers, TUserListModel::colCompanies, !FCompanies.isEmpty());
    FModel->SetCompanies(FCompanies);
    UpdateButtons();
}

void TfrmUsers::SetSessionsEditor(std::function<void()> AEditor)
{
    FSessionsEditor = std::move(AEditor);
    // The member is tested, not the parameter, whose content has just been moved away. Passing an
    // empty function hides the button again.
    SetControlVisible(FSessionsButton, bool(FSessionsEditor));
    UpdateButtons();
}

void TfrmUsers::LoadUsers(int ASelectId)
{
    if (!CanManage()) {
        // Rows loaded earlier are removed as well, so a user who loses the right while the window
        // is open no longer sees the accounts.
        FModel->SetUsers({}, {}, {});
        UpdateButtons();
        ShowStatus(OnlyAdministratorText, uskError);
        return;
    }
    const TUserArray users = FRepository->GetUsers(false);
    FModel->SetUsers(users, FRepository->GetRoles(false), TwoFactorTexts(users));
    UpdateButtons();
    // Here 0 means that no particular user is sought, unlike in the roles window, where 0 looks up
    // the focused row itself. An id that is not found is not reported.
    if (ASelectId != 0)
        SelectUser(ASelectId);
    UpdateButtons();
}

// Reads the state of each user and, as a side effect, shows or hides the two-step login column. It
// uses FRepository without a test, so the caller must have checked CanManage first, as LoadUsers
// does.
QHash<int, QString> TfrmUsers::TwoFactorTexts(const TUserArray& AUsers)
{
    QHash<int, QString> texts;
    bool available = false;
    try {
        TUserTwoFactor twoFactor(&FRepository->Connection());
        // Without the schema no state is asked for; the hash stays empty and the column is hidden.
        available = twoFactor.SchemaExists();
        if (available)
            for (const TUser& user : AUsers)
                texts.insert(user.Id, TwoFactorText(twoFactor.State(user.Id)));
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie odczytano stanu logowania dwuetapowego użytkowników: ") +
                   ExceptionText(e));
        // The result is all or nothing: if the third of five users fails, the two texts already
        // read are dropped and the column is hidden. The exception ends here, so the user list
        // itself still loads.
        available = false;
        texts.clear();
    }
    SetListColumnVisible(tvUsers, TUserListModel::colTwoFactor, available);
    return texts;
}

QString TfrmUsers::TwoFactorText(const TTwoFactorState& AState)
{
    // The combined case must come first, or the plain "włączone" would hide that the login is also
    // required. Required but not enabled gives "wymagane - do włączenia", and neither gives
    // "wyłączone".
    if (AState.Enabled && AState.Required)
        return QStringLiteral("włączone (wymagane)");
    if (AState.Enabled)
        return QStringLiteral("włączone");
    if (AState.Required)
        return QStringLiteral("wymagane - do włączenia");
    return QStringLiteral("wyłączone");
}

TUser TfrmUsers::SelectedUser() const
{
    const int index = ListFocusedIndex(tvUsers);
    // Without a valid row an empty TUser is returned, and callers recognise it by the id 0.
    // Otherwise the result is a copy that survives a reload of the list.
    return index >= 0 && index < FModel->RecordCount() ? FModel->Record(index) : TUser();
}

int TfrmUsers::SelectedUserId() const
{
    return SelectedUser().Id;
}

bool TfrmUsers::SelectUser(int AId)
{
    const bool found = AId != 0 && LocateListId(tvUsers, AId);
    UpdateButtons();
    return found;
}

void TfrmUsers::UpdateButtons()
{
    const int selected = SelectedUserId();
    SetControlEnabled(btnAdd, CanManage());
    SetControlEnabled(btnEdit, CanManage() && selected != 0);
    // The own account can be edited but not deleted: with user 3 signed in and row 3 focused, only
    // the edit button is enabled of the two.
    SetControlEnabled(btnDelete, CanManage() && selected != 0 && selected != FCurrentUser.Id);
    SetControlEnabled(FRolesButton, CanManage());
    SetControlEnabled(FSessionsButton, CanManage());
}

bool TfrmUsers::DefaultEditor(TUser& AUser)
{
    // The id and the companies are copied into locals and captured by value, so the callback that
    // prepares the user form does not depend on this window.
    const int currentUserId = FCurrentUser.Id;
    const TUserCompanyInfoArray companies = FCompanies;
    return TfrmUser::Execute(AUser, FRepository, [currentUserId, companies](TfrmUser* AForm) {
        AForm->SetCurrentUserId(currentUserId);
        AForm->SetCompanies(companies);
    });
}

bool TfrmUsers::AddUser()
{
    if (!CanManage() || !FEditor)
        return false;
    TUser user;
    InitUser(user);
    // Set after InitUser, so that the defaults filled in there cannot overwrite it, and before the
    // editor, which therefore starts with it switched on.
    user.MustChangePassword = true;
    if (!FEditor(user))
        return false;
    LogInfoFmt(QStringLiteral("Administrator %s dodał użytkownika %s."), {FCurrentUser.Login, user.Login});
    LoadUsers(user.Id);
    ShowStatus(Format(QStringLiteral("Dodano użytkownika %s."), {user.Login}), uskSuccess);
    return true;
}

bool TfrmUsers::EditUser()
{
    TUser user = SelectedUser();
    if (!CanManage() || user.Id == 0 || !FEditor)
        return false;
    if (!FEditor(user))
        return false;
    LogInfoFmt(QStringLiteral("Administrator %s zmienił konto użytkownika %s."),
               {FCurrentUser.Login, user.Login});
    // Selecting by id finds the account again even if the edit changed its place in the list.
    LoadUsers(user.Id);
    ShowStatus(Format(QStringLiteral("Zapisano użytkownika %s."), {user.Login}), uskSuccess);
    return true;
}

bool TfrmUsers::DeleteUser()
{
    const TUser user = SelectedUser();
    if (!CanManage() || user.Id == 0)
        return false;
    // Repeats the rule of the delete button, so that a direct call cannot remove the signed-in
    // user's account either.
    if (user.Id == FCurrentUser.Id) {
        ShowStatus(QStringLiteral("Nie możesz usunąć własnego konta."), uskError);
        return false;
    }
    if (!FConfirm || !FConfirm(Format(QStringLiteral("Usunąć użytkownika %s wraz z jego uprawnieniami?"),
                                      {user.DisplayName()})))
        return false;
    // Asked after the question and directly before the deletion, so the time the question stayed
    // open is covered by the check.
    if (!MayWrite())
        return false;
    // A deletion that did not go through ends here, before the log entry and the success message.
    if (!RunCommand([&] { FRepository->Delete(user.Id); }))
        return false;
    LogInfoFmt(QStringLiteral("Administrator %s usunął użytkownika %s."), {FCurrentUser.Login, user.Login});
    LoadUsers(0);
    ShowStatus(Format(QStringLiteral("Usunięto użytkownika %s."), {user.Login}), uskSuccess);
    return true;
}

bool TfrmUsers::EditRoles()
{
    if (!CanManage() || !FRolesEditor)
        return false;
    // The id is taken before the roles window opens and used for the reload after it, which brings
    // in changed role names and returns to the same user. True says only that the window was
    // shown, as the function reports no result.
    const int selected = SelectedUserId();
    FRolesEditor();
    LoadUsers(selected);
    return true;
}
