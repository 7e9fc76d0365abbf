/*
 * Edits one user account in a tabbed window: sign-in data, rights per function, roles, companies
 * and two-factor sign-in. LoadUser copies the record into FUser and into working copies such as
 * FPermissions, FRoleIds and FCompanyIds; plain fields are bound through FFields, while the grids
 * change the working copies and are redrawn from them. User() gathers both into a new record,
 * which Validate checks and Save writes. FUpdating is true while code fills controls, so that
 * their signals are not taken for the user's edits. The two-factor requirement is stored
 * separately, after the user.
 */
#include "uUserForm.h"

#include "uUserPermissionForm.h"

#include "access/uPasswordHash.h"
#include "access/uUserRepository.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "ui/uAppCheckList.h"
#include "ui/uAppDialog.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

constexpr int ClientWidth = 860;
constexpr int ClientHeight = 600;
constexpr int PermissionButtonWidth = 150;
constexpr int PermissionColumnWidth = 80;
constexpr int RolesGridHeight = 220;
constexpr int CompaniesGridHeight = 150;
constexpr int CompanyRolesGridHeight = 130;
constexpr int CompanyAccessButtonWidth = 150;
constexpr int DisableButtonWidth = 230;
const QString WindowTitle = QStringLiteral("Użytkownik programu");
const QString NewUserTitle = QStringLiteral("(nowy użytkownik)");
const QString InactiveRoleSuffix = QStringLiteral(" (nieaktywna - nie daje uprawnień)");

QString DateTimeOrNever(const QDateTime& AValue, const QString& AEmpty)
{
    // An invalid QDateTime stands for "not yet", and the caller chooses the words for it: a dash
    // for the record's dates, "nigdy" for the last sign-in.
    return AValue.isValid() ? AValue.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : AEmpty;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// List models

TUserRightsListModel::TUserRightsListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    AddColumn(ListColumn(QStringLiteral("Grupa"), vtString, 140));
    AddColumn(ListColumn(QStringLiteral("Funkcja programu"), vtString, 220));
    // One tick column for each permission, in the order of the enum's values, between the two text
    // columns and the roles column. Value() turns a column back into a permission by subtracting
    // pcFirstRight, so the column constants must follow this layout.
    for (int index = 0; index < UserPermissionCount; ++index)
        AddColumn(ListColumn(PermissionCaption(TUserPermission(index)), vtBoolean, PermissionColumnWidth));
    AddColumn(ListColumn(QStringLiteral("Z ról"), vtString, 200));
}

TAppCell TUserRightsListModel::Value(const TUserRightsRow& ARow, int AColumn) const
{
    switch (AColumn) {
    case TfrmUser::pcGroup:
        return ARow.Function.Group;
    case TfrmUser::pcFunction:
        return ARow.Function.Caption;
    case TfrmUser::pcRolePermissions:
        // A function that gets nothing from roles shows an empty cell, not the text of an empty
        // set.
        return ARow.FromRoles.IsEmpty() ? QString() : PermissionsText(ARow.FromRoles);
    }
    const auto permission = TUserPermission(AColumn - TfrmUser::pcFirstRight);
    // Column pcFirstRight + 1 is permission 1, and the cast value is used only once the column is
    // known to be in range. A right the function does not offer gives an empty cell, which differs
    // from false: offered but not granted.
    if (AColumn < TfrmUser::pcFirstRight || AColumn >= TfrmUser::pcRolePermissions ||
        !ARow.Function.Available.Contains(permission))
        return {};
    return ARow.Granted.Contains(permission);
}

TUserCompanyListModel::TUserCompanyListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // The order has to match the cc constants that Value() switches on. The Id column is how
    // FocusedCompanyId and FocusCompany find a company, so it must stay even though the user does
    // not need it.
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Dostęp"), vtBoolean, 60),
                ListColumn(QStringLiteral("Firma"), vtString, 180),
                ListColumn(QStringLiteral("NIP / e-mail"), vtString, 140),
                ListColumn(QStringLiteral("Role w firmie"), vtString, 220)});
}

TAppCell TUserCompanyListModel::Value(const TUserCompanyRow& ARow, int AColumn) const
{
    switch (AColumn) {
    case TfrmUser::ccId:
        return ARow.Id;
    case TfrmUser::ccAccess:
        return ARow.Access;
    case TfrmUser::ccName:
        return ARow.Name;
    case TfrmUser::ccIdentity:
        return ARow.Identity;
    case TfrmUser::ccRoles:
        return ARow.Roles;
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// The editor

TfrmUser::TfrmUser(QWidget* AOwner) : TUserAdminForm(AOwner, NewUserTitle, QStringLiteral(" "))
{
    // The record gets its starting values before anything is built, as the constructor ends by
    // loading this same FUser.
    InitUser(FUser);
    InitializeAppUi();
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(WindowTitle);
    SubtitleText()->clear();
    resize(ClientWidth, ClientHeight);
    setMinimumSize(780, 560);

    grpTabs = AddGroup(Body(), "grpTabs", QString(), ldTabbed);
    grpTabs->OwnItem()->SetAlignVert(avClient);
    BuildUserTab();
    BuildPermissionsTab();
    CreateRolesTab();
    CreateCompaniesTab();
    CreateTwoFactorTab();

    AddEditorFooter([this] { return Save(); });
    // Comes after every tab is built, because loading writes to controls on each of them.
    LoadUser(FUser);
}

TfrmUser::~TfrmUser()
{
    // Despite its name FHashedPassword holds the typed password itself, kept for comparison, so it
    // must not outlive the window.
    WipeText(FHashedPassword);
}

void TfrmUser::BuildUserTab()
{
    grpTabUser = AddGroup(grpTabs, "tabUser", QStringLiteral("Dane użytkownika"), ldHorizontal);
    TAppLayoutGroup* left = AddPanel(grpTabUser, ldVertical);
    TAppLayoutGroup* right = AddPanel(grpTabUser, ldVertical);

    TAppLayoutGroup* login = AddGroup(left, QStringLiteral("Logowanie"), ldVertical);
    // The login takes the column's width as the fields under it do: a field of its own width
    // would fix the least width of the tab, which at 150 % leaves no room on a laptop screen.
    edLogin = AddText(login, "edLogin", QStringLiteral("Login:"), MaxLoginLength);
    // A binding ties a control to a member of TUser and to an error field: Show fills the control,
    // Read collects it, and a validation error with that field leads the focus back to it.
    FFields.Text(edLogin, &TUser::Login).Error(ufLogin);
    edPassword = AddText(login, "edPassword", QStringLiteral("Hasło:"), 50);
    edPassword->setEchoMode(QLineEdit::Password);
    // The password is never shown; a typed one is stored as its hash. No typed password leaves a
    // new user without a hash, which validation refuses: an account is never stored with the
    // empty password.
    FFields
        .Add(
            edPassword, [this](const TUser&) { edPassword->clear(); },
            [this](TUser& AUser) {
                // The case in neither branch is an empty field on an account that already has a
                // valid hash: PasswordHash then keeps the value copied from FUser, so the password
                // does not change.
                if (!edPassword->text().isEmpty())
                    AUser.PasswordHash = HashedPassword(edPassword->text());
                else if (NeedsPassword())
                    AUser.PasswordHash.clear();
            })
        .Error(ufPassword);
    edPasswordConfirm = AddText(login, "edPasswordConfirm", QStringLiteral("Powtórz hasło:"), 50);
    edPasswordConfirm->setEchoMode(QLineEdit::Password);
    // The repeated password writes nothing to the record. It is bound so that Show clears it and
    // ufPasswordConfirm can find its field.
    FFields
        .Add(
            edPasswordConfirm, [this](const TUser&) { edPasswordConfirm->clear(); }, [](TUser&) {})
        .Error(ufPasswordConfirm);
    lblPasswordHint = AddLabel(login, "lblPasswordHint", QString(), true);
    TAppLayoutGroup* personal = AddGroup(left, QStringLiteral("Dane osobowe"), ldVertical);
    edFullName = AddText(personal, "edFullName", QStringLiteral("Imię i nazwisko:"), MaxFullNameLength);
    FFields.Text(edFullName, &TUser::FullName).Error(ufFullName);
    QLineEdit* email = AddText(personal, "edEmail", QStringLiteral("E-mail:"), MaxEmailLength);
    FFields.Text(email, &TUser::Email).Error(ufEmail);
    // The two groups read as one form: their fields start at one edge.
    TAppLayoutGroup::ShareCaptionColumn({login, personal});

    TAppLayoutGroup* status = AddGroup(right, QStringLiteral("Status konta"), ldVertical);
    chkActive = AddCheck(status, "chkActive", QStringLiteral("Konto aktywne"));
    FFields.Check(chkActive, &TUser::IsActive);
    chkAdmin = AddCheck(status, "chkAdmin",
                        QStringLiteral("Administrator (wszystkie uprawnienia, zarządzanie użytkownikami)"));
    FFields.Check(chkAdmin, &TUser::IsAdmin);
    QCheckBox* mustChangePassword =
        AddCheck(status, "chkMustChangePassword", QStringLiteral("Zmiana hasła przy następnym logowaniu"));
    FFields.Check(mustChangePassword, &TUser::MustChangePassword);
    TAppLayoutGroup* info = AddGroup(right, QStringLiteral("Informacje"), ldVertical);
    lblCreated = AddLabel(info, "lblCreated", QString(), false);
    lblModified = AddLabel(info, "lblModified", QString(), false);
    lblLastLogin = AddLabel(info, "lblLastLogin", QString(), false);
    TAppLayoutGroup* notes = AddGroup(right, QStringLiteral("Uwagi"), ldVertical);
    // Three lines at least: with more, the tab would be taller than a 768 px laptop screen leaves
    // it at 150 %, and the page would scroll down and, for the scroll bar's width, sideways.
    mmNotes = AddMemo(notes, "mmNotes", QString(), 60);
    // The notes take the height the right column leaves, right under their caption: a memo of a
    // fixed height would leave the rest of the group to its caption, which then sits halfway down.
    mmNotes->setMaximumHeight(QWIDGETSIZE_MAX);
    FFields.Memo(mmNotes, &TUser::Notes).Error(ufNotes);
    StretchParents(mmNotes);

    // Every field reports through EditorChange, which keeps the heading current and removes an old
    // error while the user types.
    for (QLineEdit* edit : {edLogin, edPassword, edPasswordConfirm, edFullName, email})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditorChange(edit); });
    for (QCheckBox* check : {chkActive, chkAdmin, mustChangePassword})
        connect(check, &QCheckBox::toggled, this, [this, check] { EditorChange(check); });
    connect(mmNotes, &QPlainTextEdit::textChanged, this, [this] {
        // The memo has no length limit of its own.
        if (mmNotes->toPlainText().size() > MaxUserNotesLength) {
            // setPlainText fires textChanged again from inside this handler. With FUpdating true
            // the inner call leaves EditorChange at once, and as the text now fits the limit it is
            // not cut a second time. The former value is put back because the memo may be filled
            // while FUpdating is already true.
            const bool updating = FUpdating;
            FUpdating = true;
            mmNotes->setPlainText(mmNotes->toPlainText().left(MaxUserNotesLength));
            // Replacing the text sends the cursor to the start, so typing at the limit would
            // otherwise go on at the top of the notes.
            mmNotes->moveCursor(QTextCursor::End);
            FUpdating = updating;
        }
        EditorChange(mmNotes);
    });
}

void TfrmUser::BuildPermissionsTab()
{
    grpTabPermissions = AddGroup(grpTabs, "tabPermissions", QStringLiteral("Uprawnienia"), ldVertical);
    TAppLayoutGroup* buttons = AddPanel(grpTabPermissions, ldHorizontal);
    buttons->OwnItem()->SetAlignHorz(ahLeft);
    // The empty code tells EditPermission to take the focused row. RunCommand wraps it so that a
    // refusal shows on the status line.
    btnPermissionEdit = AddButton(
        buttons, "btnPermissionEdit", QStringLiteral("Edytuj"), aiEdit,
        [this] { RunCommand([this] { EditPermission(QString()); }); }, PermissionButtonWidth);
    btnGrantAll = AddButton(
        buttons, "btnGrantAll", QStringLiteral("Wszystkie"), aiAdd, [this] { GrantAll(); },
        PermissionButtonWidth);
    btnGrantView = AddButton(
        buttons, "btnGrantView", QStringLiteral("Tylko podgląd"), aiSearch, [this] { GrantViewOnly(); },
        PermissionButtonWidth);
    btnClearPermissions = AddButton(
        buttons, "btnClearPermissions", QStringLiteral("Wyczyść"), aiDelete, [this] { ClearPermissions(); },
        PermissionButtonWidth);
    tvPermissions = AddGrid(grpTabPermissions, 0);
    // One row per function of the program, in the program's order: not grouped.
    tvPermissions->SetGroupingAllowed(false);
    // Nor sorted: the rights read in the program's order. Its headers then keep no room for a
    // sort arrow, so the narrow columns are as wide as their captions and the width they leave
    // goes to the functions' names, which are cut at 150 % otherwise.
    tvPermissions->setSortingEnabled(false);
    StretchParents(tvPermissions);
    tvPermissions->SetEmptyText(QStringLiteral("Brak funkcji programu do nadania uprawnień."));
    FRightsModel = new TUserRightsListModel(this);
    tvPermissions->SetSourceModel(FRightsModel);
    connect(tvPermissions, &TAppListView::RecordActivated, this,
            [this] { RunCommand([this] { EditPermission(QString()); }); });
    // The selection model belongs to the view's model, so this connection is made after
    // SetSourceModel.
    connect(tvPermissions->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdatePermissionButtons(); });
    lblPermissionsHint = AddLabel(grpTabPermissions, "lblPermissionsHint", QString(), true);
    // The rights the window holds are the record's; the grid shows them (FillPermissions).
    FFields
        .Add(
            tvPermissions, [](const TUser&) {}, [this](TUser& AUser) { AUser.Permissions = FPermissions; })
        .Error(ufPermissions);
}

void TfrmUser::CreateRolesTab()
{
    FRolesTab = AddGroup(grpTabs, "tabRoles", QStringLiteral("Role"), ldVertical);
    FRolesView = AddGrid(FRolesTab, RolesGridHeight);
    TAppCheckList::Configure(FRolesView, QStringLiteral("Rola"));
    // The callback also runs for ticks, so RolesViewChange leaves out those that FillRoles makes
    // under FUpdating.
    TAppCheckList::SetOnChange(FRolesView,
                               [this](int ARow, bool AChecked) { RolesViewChange(ARow, AChecked); });
    FRolesHint = AddLabel(FRolesTab, "lblRolesHint", QString(), true);
    FFields.Add(
        FRolesView, [](const TUser&) {},
        [this](TUser& AUser) {
            AUser.RoleIds = FRoleIds;
            // Derived from the ticked roles on each read and not edited by hand. Validate needs it
            // to see that a user without rights of his own still gets some from a role.
            AUser.RolePermissions = MergeRolePermissions(FRoles, FRoleIds);
        });
}

void TfrmUser::CreateCompaniesTab()
{
    FCompaniesTab = AddGroup(grpTabs, "tabCompanies", QStringLiteral("Firmy"), ldVertical);
    FAllCompaniesCheck = AddCheck(FCompaniesTab, "chkAllCompanies",
                                  QStringLiteral("Dostęp do wszystkich firm (także dodanych później)"));
    connect(FAllCompaniesCheck, &QCheckBox::toggled, this, [this](bool AChecked) {
        // FillCompanies sets this box too. Without the check its setChecked could call
        // SetAllCompanies, which calls FillCompanies again.
        if (!FUpdating)
            SetAllCompanies(AChecked);
    });
    FCompaniesView = AddGrid(FCompaniesTab, CompaniesGridHeight);
    FCompaniesModel = new TUserCompanyListModel(this);
    FCompaniesView->SetSourceModel(FCompaniesModel);
    connect(FCompaniesView, &TAppListView::RecordActivated, this, [this] { ToggleFocusedCompany(); });
    connect(FCompaniesView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // While the list is being refilled the focus moves about; FillCompanies shows the roles
        // once itself when it has finished.
        if (!FUpdating)
            ShowCompanyRoles();
    });
    // Lets eventFilter see the list's keys before the list handles them.
    FCompaniesView->installEventFilter(this);
    // The button and the caption of the roles below share one row (wrapped when narrow): one
    // row less keeps the tab within a 768 px laptop screen at 150 %.
    TAppLayoutGroup* accessRow = AddPanel(FCompaniesTab, ldHorizontal);
    FCompanyAccessButton = AddButton(
        accessRow, "btnCompanyAccess", QStringLiteral("Dostęp tak / nie"), aiEdit,
        [this] { ToggleFocusedCompany(); }, CompanyAccessButtonWidth);
    FCompanyRolesLabel = AddLabel(accessRow, "lblCompanyRoles", QString(), false);
    TAppLayoutGroup::FindItem(FCompanyRolesLabel)->SetAlignVert(avCenter);
    FCompanyRolesView = AddGrid(FCompaniesTab, CompanyRolesGridHeight);
    TAppCheckList::Configure(FCompanyRolesView, QStringLiteral("Rola w firmie"));
    TAppCheckList::SetOnChange(FCompanyRolesView, [this](int ARow, bool AChecked) {
        // Rows follow FRoles because ShowCompanyRoles fills the list in that order, so the row
        // number serves as the index.
        if (!FUpdating && ARow >= 0 && ARow < FRoles.size())
            SetCompanyRole(FocusedCompanyId(), FRoles.at(ARow).Id, AChecked);
    });
    FCompaniesHint = AddLabel(FCompaniesTab, "lblCompaniesHint", QString(), true);
    FFields
        .Add(
            FCompaniesView, [](const TUser&) {},
            [this](TUser& AUser) {
                // An empty list in the record means access to all companies. With FAllCompanies
                // true and FCompanyIds holding 3 and 5, the record gets an empty list, while the
                // window keeps 3 and 5 and shows them again if the box is cleared before the
                // window is loaded anew.
                AUser.CompanyIds = FAllCompanies ? TUserRoleIds() : FCompanyIds;
                AUser.CompanyRoles = FCompanyRoles;
            })
        .Error(ufCompanies);
}

void TfrmUser::CreateTwoFactorTab()
{
    FTwoFactorGroup = AddGroup(grpTabs, "tabTwoFactor", QStringLiteral("Logowanie dwuetapowe"), ldVertical);
    AddLabel(
        FTwoFactorGroup,
        Format(QStringLiteral("Po haśle program prosi o kod z aplikacji Google Authenticator na telefonie - "
                              "najwyżej raz na %d dni na komputerze. Użytkownik włącza logowanie dwuetapowe "
                              "sam (przycisk „Logowanie dwuetapowe” za „Zmień hasło”); administrator może je "
                              "wymagać dla tego konta i wyłączyć je, np. po utracie telefonu."),
               {TUserTwoFactor::TrustedDays}),
        true);
    FRequireTwoFactorCheck = AddCheck(
        FTwoFactorGroup,
        {"chkRequireTwoFactor",
         Format(
             QStringLiteral("Przy następnym logowaniu użytkownik włączy logowanie dwuetapowe (kod QR w "
                            "aplikacji Google Authenticator), potem po haśle poda kod z aplikacji - najwyżej "
                            "raz na %d dni na komputerze"),
             {TUserTwoFactor::TrustedDays})},
        QStringLiteral("Wymagaj logowania dwuetapowego"));
    FTwoFactorStateLabel = AddLabel(FTwoFactorGroup, "lblTwoFactorState", QString(), true);
    FDisableTwoFactorButton = AddButton(
        FTwoFactorGroup,
        {"btnDisableTwoFactor",
         QStringLiteral("Np. po utracie telefonu: kod z aplikacji, kody zapasowe i zaufane "
                        "komputery użytkownika zostaną usunięte od razu")},
        QStringLiteral("Wyłącz logowanie dwuetapowe"), aiNo,
        [this] { RunCommand([this] { DisableTwoFactor(); }); }, DisableButtonWidth);
    TAppLayoutGroup::FindItem(FDisableTwoFactorButton)->SetAlignHorz(ahLeft);
    // Hidden until LoadTwoFactor has found that the database supports it.
    FTwoFactorGroup->OwnItem()->SetVisible(false);
}

bool TfrmUser::Execute(TUser& AUser, TUserRepository* ARepository,
                       const std::function<void(TfrmUser*)>& AConfigure)
{
    InitializeAppUi();
    TfrmUser form(nullptr);
    form.SetRepository(ARepository);
    // The caller sets up the window before the record is loaded, so what it supplies, such as the
    // signed-in user, is in place when LoadUser fills the tabs.
    if (AConfigure)
        AConfigure(&form);
    form.LoadUser(AUser);
    if (form.exec() != mrOk)
        return false;
    // After a save the password field is empty and FUser holds the new hash, so User() returns the
    // stored state. On any other ending AUser is left untouched.
    AUser = form.User();
    return true;
}

// The order matters: the working copies come first, as the fill methods draw from them; the roles
// are read before FillRoles; and ShowUser sets the administrator box before FillCompanies reads it
// for its hint.
void TfrmUser::LoadUser(const TUser& AUser)
{
    FUser = NormalizeUser(AUser);
    FPermissions = FUser.Permissions;
    FRoleIds = FUser.RoleIds;
    // Must agree with how the companies binding writes: an empty list is read back as "all
    // companies", not as "none".
    FAllCompanies = FUser.CompanyIds.isEmpty();
    FCompanyIds = FUser.CompanyIds;
    FCompanyRoles = FUser.CompanyRoles;
    // The remembered password and its hash belong to the record edited before and must not be
    // reused for this one.
    WipeText(FHashedPassword);
    FPasswordHash.clear();
    FFunctions = RegisteredAppFunctions();
    // Without a repository the roles stay those given through SetRoles.
    if (FRepository)
        FRoles = FRepository->GetRoles(false);
    FillRoles();
    ShowUser();
    FillCompanies();
    LoadTwoFactor();
    ShowStatus(QString(), uskInfo);
}

void TfrmUser::ShowUser()
{
    // Show changes bound controls, whose signals would otherwise run EditorChange halfway through,
    // with some fields still from the previous record. The heading, grid and dates are therefore
    // brought up to date once, below.
    FUpdating = true;
    FFields.Show(FUser);
    lblPasswordHint->setText(
        NeedsPassword()
            ? Format(QStringLiteral("Hasło nowego użytkownika (co najmniej %d znaków). Program zapisuje "
                                    "tylko jego skrót (PBKDF2 z solą)."),
                     {MinPasswordLength()})
            : QStringLiteral("Pozostaw puste, aby nie zmieniać hasła."));
    FUpdating = false;
    FillPermissions();
    UpdateHeader();
    ShowDates();
    ApplyOwnAccountLock();
}

bool TfrmUser::NeedsPassword() const
{
    // Decided by the hash and not by whether the account is new, so a stored account without a
    // valid hash must be given a password too.
    return !FUser.HasValidPasswordHash();
}

void TfrmUser::UpdateHeader()
{
    // Read from the controls and not from FUser, so the heading follows the typing before anything
    // is saved. An empty login shows the new-user title; an inactive administrator without a full
    // name gets "administrator · konto nieaktywne" below it.
    const QString login = edLogin->text().trimmed();
    QStringList parts;
    if (!edFullName->text().trimmed().isEmpty())
        parts << NormalizeSpaces(edFullName->text());
    if (chkAdmin->isChecked())
        parts << QStringLiteral("administrator");
    if (!chkActive->isChecked())
        parts << QStringLiteral("konto nieaktywne");
    TitleText()->setText(login.isEmpty() ? NewUserTitle : login);
    SubtitleText()->setText(parts.join(QStringLiteral(" · ")));
}

void TfrmUser::ShowDates()
{
    lblCreated->setText(QStringLiteral("Utworzono: ") +
                        DateTimeOrNever(FUser.CreatedAt, QStringLiteral("-")));
    lblModified->setText(QStringLiteral("Zmieniono: ") +
                         DateTimeOrNever(FUser.ModifiedAt, QStringLiteral("-")));
    lblLastLogin->setText(QStringLiteral("Ostatnie logowanie: ") +
                          DateTimeOrNever(FUser.LastLoginAt, QStringLiteral("nigdy")));
}

void TfrmUser::SetCurrentUserId(int AId)
{
    FCurrentUserId = AId;
    // Applied again at once, as the id may be given before or after the record is loaded.
    ApplyOwnAccountLock();
}

void TfrmUser::ApplyOwnAccountLock()
{
    // Zero means that no signed-in user was given, so it does not match even a record whose Id is
    // 0. With both at 7 the two boxes lock, which keeps an administrator from shutting himself
    // out.
    const bool own = FCurrentUserId != 0 && FCurrentUserId == FUser.Id;
    const QString hint =
        own ? QStringLiteral("Nie możesz wyłączyć własnego konta ani odebrać sobie uprawnień administratora.")
            : QString();
    for (QCheckBox* check : {chkActive, chkAdmin}) {
        check->setEnabled(!own);
        check->setToolTip(hint);
    }
}

void TfrmUser::EditorChange(QObject* ASender)
{
    if (FUpdating)
        return;
    // The administrator flag changes what both grids mean: all rights are shown as granted and
    // cannot be edited, and the hints change, so they are filled again.
    if (ASender == chkAdmin) {
        FillPermissions();
        FillCompanies();
    }
    UpdateHeader();
    ClearErrorStatus();
}

void TfrmUser::ClearErrorStatus()
{
    // Only an error goes away on the next edit; a notice or a success message stays until
    // something replaces it.
    if (StatusIsError())
        ShowStatus(QString(), uskInfo);
}

// Keeps the last hash, because User() runs more than once in a save, in Validate and again in
// Save. A salted hash comes out different each time it is made and is slow by design; with the
// cache both calls yield the same one. An empty FPasswordHash means nothing is cached.
QString TfrmUser::HashedPassword(const QString& APassword)
{
    if (FPasswordHash.isEmpty() || FHashedPassword != APassword) {
        FPasswordHash = HashPassword(APassword);
        // The earlier password is wiped before the assignment lets go of its text.
        WipeText(FHashedPassword);
        FHashedPassword = APassword;
    }
    return FPasswordHash;
}

TUser TfrmUser::User()
{
    // Starts from a copy of FUser, so that members without a control, such as the Id and the
    // dates, pass through unchanged.
    TUser user = FUser;
    FFields.Read(user);
    return NormalizeUser(user);
}

TAppLayoutGroup* TfrmUser::ActiveTab() const
{
    QWidget* current = grpTabs->Tabs()->currentWidget();
    // A tab's page may be the group itself or the widget hosting it, so both are compared; with no
    // match the answer is null.
    for (TAppLayoutGroup* tab : {grpTabUser, grpTabPermissions, FRolesTab, FCompaniesTab, FTwoFactorGroup})
        if (tab->OwnItem()->Host() == current || tab == current)
            return tab;
    return nullptr;
}

void TfrmUser::ShowValidationError(const TUserValidationResult& AResult)
{
    ShowStatus(AResult.Message, uskError);
    // An error whose field has a control takes the user to it; one without a control at least
    // brings up the first tab.
    if (FFields.ControlOf(AResult.Field))
        FFields.FocusError(this, AResult.Field);
    else
        grpTabs->Tabs()->setCurrentWidget(grpTabUser->OwnItem()->Host());
}

// Runs the checks in a fixed order and shows only the first error, as each step is skipped once
// there is one. It changes nothing but the status line and the focus, so it can be called without
// saving.
bool TfrmUser::Validate()
{
    const TUser user = User();
    TUserValidationResult result = ValidateLogin(user.Login);
    // The store is asked only for a login that is well formed. The user's own Id goes along so
    // that keeping his login is not reported as a duplicate.
    if (!result.HasError() && FRepository && FRepository->LoginExists(user.Login, user.Id))
        result = UserValidationError(
            ufLogin, Format(QStringLiteral("Login \"%s\" ma już inny użytkownik."), {TrimText(user.Login)}));
    // Checked when a password is required or when either field holds text, so a repetition typed
    // without a password is not silently ignored.
    if (!result.HasError() &&
        (NeedsPassword() || !edPassword->text().isEmpty() || !edPasswordConfirm->text().isEmpty()))
        result = ValidatePasswordConfirm(edPassword->text(), edPasswordConfirm->text());
    if (!result.HasError())
        result = ValidateUser(user);
    // Saving this state would write an empty company list, which means access to all companies:
    // the opposite of what the tab shows. It has to be refused here, since the record alone can no
    // longer tell the two apart.
    if (!result.HasError() && !FAllCompanies && FCompanyIds.isEmpty())
        result = UserValidationError(ufCompanies,
                                     QStringLiteral("Zaznacz firmy, do których użytkownik ma dostęp, "
                                                    "albo „Dostęp do wszystkich firm” (zakładka „Firmy”)."));
    if (result.HasError()) {
        ShowValidationError(result);
        return false;
    }
    // A notice and not a refusal: the result is still true. Administrators are left out because
    // they have every right without any being listed, and inactive accounts because they are not
    // in use.
    if (user.IsActive && !user.IsAdmin && user.Permissions.isEmpty() && user.RolePermissions.isEmpty())
        ShowStatus(QStringLiteral(
                       "Użytkownik nie ma żadnych uprawnień - po zalogowaniu nie zobaczy funkcji programu."),
                   uskWarning);
    else
        ShowStatus(QString(), uskInfo);
    return true;
}

bool TfrmUser::MayWrite()
{
    // The store is asked at the moment of writing, so rights withdrawn while the window was open
    // count at once.
    if (StoredUserIsAdministrator(FRepository, FCurrentUserId, WindowTitle))
        return true;
    ShowStatus(QStringLiteral("Zarządzanie użytkownikami jest dostępne tylko dla administratora."), uskError);
    return false;
}

// Checks the input, then the right to write, then writes; the window's own state changes only
// after the store has accepted the record. A refusal at any of these points leaves the typed data,
// password included, for another try.
bool TfrmUser::Save()
{
    if (!Validate())
        return false;
    TUser user = User();
    // Without a repository nothing is stored: the record ends in FUser, and Execute hands it to
    // its caller.
    if (FRepository) {
        if (!MayWrite())
            return false;
        // The record is captured by reference, so whatever the repository may change in it also
        // reaches FUser below.
        if (!RunCommand([&] { FRepository->Save(user); }))
            return false;
    }
    FUser = user;
    // Takes over the normalised rights, so that the grid's working copy equals what was saved.
    FPermissions = user.Permissions;
    // Clearing the fields fires textChanged; the flag keeps that from being treated as an edit.
    FUpdating = true;
    edPassword->clear();
    edPasswordConfirm->clear();
    FUpdating = false;
    // Once saved, neither the typed password nor its hash is needed, and the next read must take
    // the hash from FUser.
    WipeText(FHashedPassword);
    FPasswordHash.clear();
    ShowDates();
    ShowStatus(QStringLiteral("Zapisano użytkownika."), uskSuccess);
    // Comes last because it needs the Id of the saved user. A false here means that the user has
    // been stored but the requirement has not.
    return SaveTwoFactorRequired();
}

// ---- Rights ----

TUserPermissions TfrmUser::GridPermissions(const QString& AFunctionCode) const
{
    const int index = IndexOfAppFunction(FFunctions, AFunctionCode);
    if (index < 0)
        return {};
    const TAppFunction& function = FFunctions.at(index);
    // An administrator is shown everything the function offers, while FPermissions stays as it
    // was; clearing the box brings his own rights back into the grid.
    if (chkAdmin->isChecked())
        return function.Available;
    // Limited to what the function offers: stored view and send on a function offering only view
    // count as view.
    return PermissionsOf(FPermissions, function.Code) * function.Available;
}

TUserPermissions TfrmUser::RolePermissions(const QString& AFunctionCode) const
{
    // Worked out from all ticked roles on each call, so it follows a tick at once, and limited to
    // the offered rights as the user's own are.
    return PermissionsOf(MergeRolePermissions(FRoles, FRoleIds), AFunctionCode) *
           AvailablePermissions(AFunctionCode);
}

QString TfrmUser::FocusedFunctionCode() const
{
    const int row = ListFocusedIndex(tvPermissions);
    // Grid rows match FFunctions one to one, as the grid is neither sorted nor grouped; allowing
    // either would call for another way from row to function.
    return row >= 0 && row < FFunctions.size() ? FFunctions.at(row).Code : QString();
}

TUserRightsRow TfrmUser::RightsRow(int ARow) const
{
    const TAppFunction& function = FFunctions.at(ARow);
    return {ARow + 1, function, GridPermissions(function.Code), RolePermissions(function.Code)};
}

void TfrmUser::FillPermissionRow(int ARow)
{
    FRightsModel->SetRecord(ARow, RightsRow(ARow));
}

void TfrmUser::FillPermissions()
{
    // The send and receive columns appear only if some function offers that right; otherwise they
    // would be empty from top to bottom.
    const TUserPermissions offered = OfferedSendReceive(FFunctions);
    SetListColumnVisible(tvPermissions, pcFirstRight + int(upSend), offered.Contains(upSend));
    SetListColumnVisible(tvPermissions, pcFirstRight + int(upReceive), offered.Contains(upReceive));
    // Restored to its former value rather than to false, since callers may already be filling
    // controls; the other fill methods do the same.
    const bool updating = FUpdating;
    FUpdating = true;
    QList<TUserRightsRow> rows;
    for (int row = 0; row < FFunctions.size(); ++row)
        rows.append(RightsRow(row));
    FRightsModel->SetRecords(rows);
    if (!FFunctions.isEmpty() && ListFocusedIndex(tvPermissions) < 0)
        tvPermissions->FocusRecord(0);
    FUpdating = updating;
    // Called directly because the focused row may not have changed, and then currentChanged does
    // not fire although the administrator box may have been switched.
    UpdatePermissionButtons();
    if (FFunctions.isEmpty())
        lblPermissionsHint->setText(
            QStringLiteral("Program nie zarejestrował funkcji, do których można nadawać uprawnienia."));
    else if (chkAdmin->isChecked())
        lblPermissionsHint->setText(
            QStringLiteral("Administrator ma wszystkie uprawnienia do wszystkich funkcji "
                           "programu i zarządza użytkownikami."));
    else
        lblPermissionsHint->setText(
            QStringLiteral("Podgląd udostępnia funkcję w menu. Uprawnienia funkcji zmienisz "
                           "przyciskiem „Edytuj”, dwuklikiem lub klawiszem Enter na wierszu."));
}

void TfrmUser::UpdatePermissionButtons()
{
    // With the administrator box ticked the rights follow from the flag, so there is nothing to
    // edit and all four buttons are off.
    const bool editable = !chkAdmin->isChecked();
    SetControlEnabled(btnPermissionEdit, editable && !FocusedFunctionCode().isEmpty());
    for (QPushButton* button : {btnGrantAll, btnGrantView, btnClearPermissions})
        SetControlEnabled(button, editable && !FFunctions.isEmpty());
}

bool TfrmUser::EditPermission(const QString& AFunctionCode)
{
    const int row = AFunctionCode.isEmpty() ? ListFocusedIndex(tvPermissions)
                                            : IndexOfAppFunction(FFunctions, AFunctionCode);
    // Also reached by a double click or Enter on a row, which the disabled buttons do not stop.
    if (row < 0 || row >= FFunctions.size() || chkAdmin->isChecked())
        return false;
    // A copy and not a reference, so it stays valid whatever happens to FFunctions while the
    // dialog is open.
    const TAppFunction function = FFunctions.at(row);
    TUserPermissions set = GridPermissions(function.Code);
    // A function set in FPermissionEditor takes the place of the dialog; it gets the same data and
    // must answer the same way, changing the set and returning true to accept it.
    const bool confirmed = FPermissionEditor
                               ? FPermissionEditor(function, set, edLogin->text().trimmed())
                               : TfrmUserPermission::Execute(function, set, edLogin->text().trimmed(), false);
    if (!confirmed)
        return false;
    // Put in order first and limited to the offered rights last, so that normalising cannot leave
    // a right which the function does not have.
    SetPermissionsOf(FPermissions, function.Code, NormalizePermissions(set) * function.Available);
    FillPermissionRow(row);
    tvPermissions->FocusRecord(row);
    ClearErrorStatus();
    return true;
}

void TfrmUser::SetPermission(const QString& AFunctionCode, TUserPermission APermission, bool AChecked)
{
    const int row = IndexOfAppFunction(FFunctions, AFunctionCode);
    // An unknown function, an administrator or a right that the function does not offer makes the
    // call do nothing.
    if (row < 0 || chkAdmin->isChecked() || !FFunctions.at(row).Available.Contains(APermission))
        return;
    const TAppFunction& function = FFunctions.at(row);
    const TUserPermissions set = TickPermission(
        PermissionsOf(FPermissions, function.Code) * function.Available, APermission, AChecked);
    // Limited once more, because ticking one right may bring others with it.
    SetPermissionsOf(FPermissions, function.Code, set * function.Available);
    FillPermissionRow(row);
}

void TfrmUser::BulkPermissions(TBulkRights AKind)
{
    // The rights of an administrator are not edited, so his working copy stays intact for when the
    // flag is taken away.
    if (chkAdmin->isChecked())
        return;
    SetBulkRights(FPermissions, FFunctions, AKind);
    FillPermissions();
}

void TfrmUser::GrantAll()
{
    BulkPermissions(brAll);
}

void TfrmUser::GrantViewOnly()
{
    BulkPermissions(brViewOnly);
}

void TfrmUser::ClearPermissions()
{
    BulkPermissions(brNone);
}

// ---- Roles ----

void TfrmUser::SetRoles(const TUserRoleArray& ARoles)
{
    // New roles show in three places: the roles list, the roles column of the rights grid and the
    // role names beside each company.
    FRoles = ARoles;
    FillRoles();
    FillPermissions();
    FillCompanies();
}

void TfrmUser::FillRoles()
{
    const bool updating = FUpdating;
    FUpdating = true;
    QStringList texts;
    for (const TUserRole& role : FRoles) {
        // The text is the name, then the note for an inactive role, then the description after a
        // dash. An inactive role stays in the list, so an assignment to it can be seen and
        // removed.
        QString text = role.Name;
        if (!role.IsActive)
            text += InactiveRoleSuffix;
        if (!role.Description.isEmpty())
            text += QStringLiteral(" - ") + role.Description;
        texts << text;
    }
    TAppCheckList::SetItems(FRolesView, texts);
    // Runs after SetItems, which sets up the rows; row numbers equal indexes in FRoles, on which
    // RolesViewChange relies.
    for (int row = 0; row < FRoles.size(); ++row)
        TAppCheckList::SetChecked(FRolesView, row, ContainsId(FRoleIds, FRoles.at(row).Id));
    FUpdating = updating;
    FRolesHint->setText(
        !FRoles.isEmpty()
            ? QStringLiteral(
                  "Uprawnienia z zaznaczonych ról sumują się z uprawnieniami z zakładki „Uprawnienia” "
                  "(kolumna „Z ról”). Role tworzy i zmienia administrator przyciskiem „Role...” na "
                  "liście użytkowników.")
            : QStringLiteral("Brak ról. Role (nazwane zestawy uprawnień) utworzy administrator przyciskiem "
                             "„Role...” na liście użytkowników."));
}

void TfrmUser::RolesViewChange(int ARow, bool AChecked)
{
    if (FUpdating || ARow < 0 || ARow >= FRoles.size())
        return;
    SetRoleAssigned(FRoles.at(ARow).Id, AChecked);
}

void TfrmUser::SetRoleAssigned(int ARoleId, bool AAssigned)
{
    const int row = IndexOfRole(FRoles, ARoleId);
    // An id that is not among the known roles is ignored, whether it is to be added or removed.
    if (row < 0)
        return;
    if (AAssigned) {
        // Keeps each id in the list once, so that assigning a role twice changes nothing.
        if (!ContainsId(FRoleIds, ARoleId))
            FRoleIds.append(ARoleId);
    } else {
        FRoleIds.removeAll(ARoleId);
    }
    // Needed when the call comes from code and not from a click. Comparing first stops a loop: if
    // setting the tick reports back here, the id is already in place and the box already right.
    if (TAppCheckList::IsChecked(FRolesView, row) != AAssigned)
        TAppCheckList::SetChecked(FRolesView, row, AAssigned);
    // The "Z ról" column depends on the ticked roles, so the whole grid is filled again.
    FillPermissions();
    ClearErrorStatus();
}

// ---- Companies ----

void TfrmUser::SetCompanies(const TUserCompanyInfoArray& ACompanies)
{
    FCompanies = ACompanies;
    FillCompanies();
}

bool TfrmUser::HasCompanyAccess(int ACompanyId) const
{
    // The box for all companies outweighs the list, which may hold ids from before it was ticked.
    return FAllCompanies || ContainsId(FCompanyIds, ACompanyId);
}

int TfrmUser::FocusedCompanyId() const
{
    return ListFocusedInteger(FCompaniesView, ccId);
}

void TfrmUser::FocusCompany(int ACompanyId)
{
    LocateListInteger(FCompaniesView, ACompanyId, ccId);
    // Called directly, since the focus may already be on that company and then no change is
    // signalled.
    ShowCompanyRoles();
}

void TfrmUser::FillCompanies()
{
    // Without companies there is nothing to choose, so the tab is not offered at all.
    FCompaniesTab->OwnItem()->SetVisible(!FCompanies.isEmpty());
    // Remembered by Id, because the row number may mean another company after the refill.
    int focused = FocusedCompanyId();
    const bool updating = FUpdating;
    FUpdating = true;
    FAllCompaniesCheck->setChecked(FAllCompanies);
    QList<TUserCompanyRow> rows;
    for (const TUserCompanyInfo& company : std::as_const(FCompanies))
        rows.append({company.Id, HasCompanyAccess(company.Id), company.Name, company.Identity,
                     RoleNamesText(FRoles, CompanyRoleIds(FCompanyRoles, company.Id))});
    FCompaniesModel->SetRecords(rows);
    // If the company is no longer in the list the focus goes to the first one, so the roles below
    // have a company to refer to.
    if (IndexOfCompanyInfo(FCompanies, focused) < 0 && !FCompanies.isEmpty())
        focused = FCompanies.first().Id;
    LocateListInteger(FCompaniesView, focused, ccId);
    FUpdating = updating;
    // Focus changes during the refill were ignored because of FUpdating, so the lower list is
    // brought in line here.
    ShowCompanyRoles();
    if (chkAdmin->isChecked())
        FCompaniesHint->setText(
            QStringLiteral("Administrator ma dostęp do wszystkich firm i wszystkie uprawnienia - "
                           "firmy i role w firmach mają znaczenie po odebraniu mu uprawnień "
                           "administratora."));
    else if (FAllCompanies)
        FCompaniesHint->setText(
            QStringLiteral("Użytkownik wybiera dowolną firmę. Role w firmie z fokusem sumują się "
                           "w niej z rolami z zakładki „Role”."));
    else
        FCompaniesHint->setText(
            QStringLiteral("Użytkownik wybiera tylko firmy z dostępem (przycisk „Dostęp tak / "
                           "nie”, dwuklik, Enter). Role w firmie z fokusem sumują się w niej z "
                           "rolami z zakładki „Role”."));
}

void TfrmUser::ShowCompanyRoles()
{
    const int index = IndexOfCompanyInfo(FCompanies, FocusedCompanyId());
    // Zero stands for no focused company; the index is tested before any use of the id that
    // matters.
    const int companyId = index >= 0 ? FCompanies.at(index).Id : 0;
    const bool updating = FUpdating;
    FUpdating = true;
    QStringList texts;
    for (const TUserRole& role : FRoles)
        texts << (role.IsActive ? role.Name : role.Name + InactiveRoleSuffix);
    TAppCheckList::SetItems(FCompanyRolesView, texts);
    for (int row = 0; row < FRoles.size(); ++row)
        TAppCheckList::SetChecked(FCompanyRolesView, row,
                                  index >= 0 && HasCompanyRole(FCompanyRoles, companyId, FRoles.at(row).Id));
    FUpdating = updating;
    // Roles can be ticked only in a company the user may enter. Roles given earlier stay in
    // FCompanyRoles and still show as ticked.
    TAppCheckList::SetEnabled(FCompanyRolesView, index >= 0 && HasCompanyAccess(companyId));
    FCompanyRolesLabel->setText(
        index < 0 ? QStringLiteral("Role w firmie:")
                  : Format(QStringLiteral("Role w firmie %s (oprócz ról z zakładki „Role”):"),
                           {FCompanies.at(index).Name}));
    // Access to a single company has no meaning while all are allowed, so the button is off then.
    SetControlEnabled(FCompanyAccessButton, index >= 0 && !FAllCompanies);
}

void TfrmUser::SetAllCompanies(bool AValue)
{
    // FCompanyIds is left alone, so clearing the box again restores the earlier choice.
    FAllCompanies = AValue;
    FillCompanies();
    ClearErrorStatus();
}

void TfrmUser::SetCompanyAccess(int ACompanyId, bool AAccess)
{
    // While all companies are allowed the list is not written to the record, so a change to it
    // would have no visible effect; unknown ids are ignored too.
    if (FAllCompanies || IndexOfCompanyInfo(FCompanies, ACompanyId) < 0)
        return;
    if (AAccess) {
        if (!ContainsId(FCompanyIds, ACompanyId))
            FCompanyIds.append(ACompanyId);
    } else {
        FCompanyIds.removeAll(ACompanyId);
    }
    FillCompanies();
    ClearErrorStatus();
}

bool TfrmUser::ToggleFocusedCompany()
{
    // Enter, a double click and Space still arrive here when the button is off, so the reason is
    // shown instead of nothing happening.
    if (FAllCompanies) {
        ShowStatus(QStringLiteral("Odznacz „Dostęp do wszystkich firm”, aby wybrać firmy użytkownika."),
                   uskInfo);
        return false;
    }
    const int id = FocusedCompanyId();
    if (IndexOfCompanyInfo(FCompanies, id) < 0)
        return false;
    SetCompanyAccess(id, !HasCompanyAccess(id));
    return true;
}

void TfrmUser::SetCompanyRole(int ACompanyId, int ARoleId, bool AAssigned)
{
    if (IndexOfCompanyInfo(FCompanies, ACompanyId) < 0 || IndexOfRole(FRoles, ARoleId) < 0)
        return;
    // The role may belong to a company other than the focused one, so the focus is noted before
    // the refill of the role names and put back after it.
    const int focused = FocusedCompanyId();
    ::SetCompanyRole(FCompanyRoles, ACompanyId, ARoleId, AAssigned);
    FillCompanies();
    FocusCompany(focused);
}

bool TfrmUser::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Space on the companies list switches the focused company's access, as Enter does.
    if (AWatched == FCompaniesView && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        // Only Space without Shift, Ctrl or Alt counts. Returning true ends the event here, so the
        // list does not also act on the key.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            ToggleFocusedCompany();
            return true;
        }
    }
    return TUserAdminForm::eventFilter(AWatched, AEvent);
}

// ---- Two-factor sign-in ----

void TfrmUser::LoadTwoFactor()
{
    // Cleared first, so that a window without a store, or one whose reading fails, does not show
    // the state of the user loaded before.
    FTwoFactorAvailable = false;
    FTwoFactorState = TTwoFactorState();
    if (FRepository) {
        try {
            TUserTwoFactor twoFactor(&FRepository->Connection());
            FTwoFactorAvailable = twoFactor.SchemaExists();
            // A user not yet saved has no Id to look up and keeps the empty state.
            if (FTwoFactorAvailable && FUser.Id > 0)
                FTwoFactorState = twoFactor.State(FUser.Id);
        } catch (const std::exception& e) {
            // A failure here does not stop the editing of the user: it is logged, and the tab is
            // hidden as if the database did not support it.
            LogWarning(QStringLiteral("Nie odczytano logowania dwuetapowego użytkownika: ") +
                       ExceptionText(e));
            FTwoFactorAvailable = false;
            FTwoFactorState = TTwoFactorState();
        }
    }
    FTwoFactorGroup->OwnItem()->SetVisible(FTwoFactorAvailable);
    FRequireTwoFactorCheck->setChecked(FTwoFactorState.Required);
    FTwoFactorStateLabel->setText(QStringLiteral("Stan: ") + TwoFactorStateText(FTwoFactorState) +
                                  QStringLiteral("."));
    SetControlEnabled(FDisableTwoFactorButton, FTwoFactorState.Enabled);
}

bool TfrmUser::SaveTwoFactorRequired()
{
    const bool required = FRequireTwoFactorCheck->isChecked();
    // Nothing to store counts as success. The first condition also covers a missing repository,
    // since LoadTwoFactor makes the feature available only with one, so the pointer can be used
    // below.
    if (!FTwoFactorAvailable || FUser.Id == 0 || required == FTwoFactorState.Required)
        return true;
    try {
        TUserTwoFactor twoFactor(&FRepository->Connection());
        twoFactor.SetRequired(FUser.Id, required);
    } catch (const std::exception& e) {
        // The user himself has been written by now, so the message says which half succeeded.
        ShowStatus(
            QStringLiteral("Zapisano użytkownika, ale nie zapisano wymagania logowania dwuetapowego: ") +
                ExceptionText(e),
            uskError);
        return false;
    }
    LogInfoFmt(QStringLiteral("Logowanie dwuetapowe użytkownika %s: %s (zmiana w oknie użytkownika)."),
               {FUser.Login, required ? QStringLiteral("wymagane") : QStringLiteral("niewymagane")});
    // Reads the state back, so that the label is right and another save without a change finds no
    // difference to write.
    LoadTwoFactor();
    return true;
}

bool TfrmUser::DisableTwoFactor()
{
    if (!FTwoFactorAvailable || !FTwoFactorState.Enabled)
        return false;
    // The question tells what comes next. If the requirement is stored or merely ticked, the user
    // will have to set two-factor sign-in up again; otherwise the password alone will do.
    const QString tail =
        FTwoFactorState.Required || FRequireTwoFactorCheck->isChecked()
            ? QStringLiteral(
                  " Pole „Wymagaj logowania dwuetapowego” jest zaznaczone - przy następnym logowaniu "
                  "użytkownik włączy je ponownie (nowy kod QR).")
            : QStringLiteral(" Użytkownik zaloguje się samym hasłem.");
    const QString question =
        Format(QStringLiteral(
                   "Wyłączyć logowanie dwuetapowe użytkownika %s?%sNp. po utracie telefonu: kod z aplikacji, "
                   "kody zapasowe i zaufane komputery zostaną usunięte od razu.%s"),
               {FUser.Login, QStringLiteral("\r\n\r\n"), tail});
    // A function set in FTwoFactorConfirm answers in place of the message box.
    const bool yes = FTwoFactorConfirm ? FTwoFactorConfirm(question)
                                       : ::Confirm(question, QStringLiteral("Logowanie dwuetapowe"), false,
                                                   QStringLiteral("Wyłącz"));
    if (!yes)
        return false;
    // Asked after the confirmation and directly before the write, as the question may have stood
    // open for a long time.
    if (!MayWrite())
        return false;
    try {
        TUserTwoFactor twoFactor(&FRepository->Connection());
        twoFactor.Disable(FUser.Id);
    } catch (const std::exception& e) {
        ShowStatus(QStringLiteral("Nie wyłączono logowania dwuetapowego: ") + ExceptionText(e), uskError);
        return false;
    }
    LogInfo(
        Format(QStringLiteral("Administrator wyłączył logowanie dwuetapowe użytkownika %s."), {FUser.Login}));
    // LoadTwoFactor sets the box to the stored value. If the requirement was ticked but not yet
    // saved, that tick would be lost, so it is noted before and put back after; Save can then
    // still write it.
    const bool required = FRequireTwoFactorCheck->isChecked();
    LoadTwoFactor();
    FRequireTwoFactorCheck->setChecked(required);
    ShowStatus(Format(QStringLiteral("Wyłączono logowanie dwuetapowe użytkownika %s."), {FUser.Login}),
               uskSuccess);
    return true;
}
