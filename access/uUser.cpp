/*
 * Decides what a user may do in each program function, and cleans and validates users and roles.
 * Functions are entered in a process-wide register that says which rights each one offers.
 * TUser::ApplyRoles merges the active roles that apply in a company into RolePermissions;
 * EffectivePermissions then joins these with the user's own rights and cuts the sum down to what
 * the register offers. ApplyRoles must therefore run again after the company, the role assignments
 * or the roles change. The normalising functions bring codes, ids and rights to one form, and the
 * validators work on normalised copies.
 */
#include "uUser.h"

#include "uPasswordHash.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppInputText.h"
#include "foundation/uAppText.h"

namespace {

// The process-wide register, in the order of first registration. Built on first use, so nothing
// runs before main(); filled only by explicit calls.
TAppFunctionArray& FunctionRegister()
{
    // Initialisation happens once, on the first call, but the list has no lock: registering or
    // clearing must not overlap with use from another thread.
    static TAppFunctionArray functions;
    return functions;
}

// Only the second code is normalised here; the caller normalises the first once, before its loop.
bool SameFunctionCode(const QString& ANormalized, const QString& ACode)
{
    return SameTextAscii(ANormalized, NormalizeFunctionCode(ACode));
}

// Inserts AValue before the first element greater than it (keeping equal ones in input order).
template <typename T, typename Less> void InsertOrdered(QList<T>& AList, const T& AValue, Less ALess)
{
    // The list must already be ordered by ALess. The walk passes smaller and equal elements, so 2
    // goes into {1, 3} at index 1.
    qsizetype i = 0;
    while (i < AList.size() && !ALess(AValue, AList.at(i)))
        ++i;
    AList.insert(i, AValue);
}

} // namespace

// ---- Rights and texts ----

QString PermissionCaption(TUserPermission APermission)
{
    // A value outside the listed rights falls through to an empty text; a new right needs a case
    // here and in PermissionColumn.
    switch (APermission) {
    case upView:
        return QStringLiteral("Podgląd");
    case upAdd:
        return QStringLiteral("Dodawanie");
    case upEdit:
        return QStringLiteral("Edycja");
    case upDelete:
        return QStringLiteral("Kasowanie");
    case upPrint:
        return QStringLiteral("Wydruk");
    case upSend:
        return QStringLiteral("Wysyłka");
    case upReceive:
        return QStringLiteral("Pobieranie");
    }
    return QString();
}

// These names can't be derived from the captions by dropping accents: upSend is "Wysyłka" there
// and "wysylanie" here.
QString PermissionColumn(TUserPermission APermission)
{
    switch (APermission) {
    case upView:
        return QStringLiteral("podglad");
    case upAdd:
        return QStringLiteral("dodawanie");
    case upEdit:
        return QStringLiteral("edycja");
    case upDelete:
        return QStringLiteral("kasowanie");
    case upPrint:
        return QStringLiteral("wydruk");
    case upSend:
        return QStringLiteral("wysylanie");
    case upReceive:
        return QStringLiteral("pobieranie");
    }
    return QString();
}

TUserPermissions NormalizePermissions(TUserPermissions ASet)
{
    // Any right brings viewing with it: {upEdit} becomes {upView, upEdit}. An empty set stays
    // empty, so "no rights" does not turn into viewing.
    if (!ASet.IsEmpty())
        ASet.Include(upView);
    return ASet;
}

QString PermissionsText(TUserPermissions ASet)
{
    if (ASet.IsEmpty())
        return QStringLiteral("brak");
    QStringList captions;
    // Captions follow the numeric order of the rights, which must run from 0 to
    // UserPermissionCount - 1 without gaps.
    for (int i = 0; i < UserPermissionCount; ++i)
        if (ASet.Contains(TUserPermission(i)))
            captions.append(LowerLocale(PermissionCaption(TUserPermission(i))));
    return captions.join(QStringLiteral(", "));
}

QString NormalizeFunctionCode(const QString& ACode)
{
    return UpperAscii(TrimText(ACode));
}

bool ContainsWhitespace(const QString& AText)
{
    for (QChar c : AText)
        if (IsWhitespaceOrControl(c))
            return true;
    return false;
}

// AHigh is the last valid index, so for an empty list the message shows the range 0..-1.
ERangeError IndexRangeError(int AIndex, int AHigh, const QString& AArrayWord)
{
    return ERangeError(
        Format(QStringLiteral("Indeks %d poza zakresem tablicy %s (0..%d)."), {AIndex, AArrayWord, AHigh}));
}

// ---- The register ----

void RegisterAppFunction(const QString& ACode, const QString& ACaption, const QString& AGroup,
                         TUserPermissions AAvailable)
{
    // Every check comes before the register is touched, so a refused function leaves it unchanged.
    const QString code = NormalizeFunctionCode(ACode);
    if (code.isEmpty())
        throw EArgumentException(QStringLiteral("Kod funkcji programu nie może być pusty."));
    if (code.size() > MaxFunctionCodeLength)
        throw EArgumentException(
            Format(QStringLiteral("Kod funkcji programu \"%s\" jest dłuższy niż %d znaków."),
                   {code, MaxFunctionCodeLength}));
    if (ContainsWhitespace(code))
        throw EArgumentException(
            Format(QStringLiteral("Kod funkcji programu \"%s\" nie może zawierać spacji."), {code}));
    TAppFunction entry;
    entry.Code = code;
    entry.Caption = TrimText(ACaption);
    // A function without a caption is shown by its normalised code.
    if (entry.Caption.isEmpty())
        entry.Caption = code;
    entry.Group = TrimText(AGroup);
    entry.Available = NormalizePermissions(AAvailable);
    TAppFunctionArray& functions = FunctionRegister();
    // Registering a known code again replaces its entry in place, so it keeps its position and the
    // register holds each code once.
    const int i = IndexOfAppFunction(functions, code);
    if (i >= 0)
        functions[i] = entry;
    else
        functions.append(entry);
}

// Returned by value: later registrations do not change the list a caller holds.
TAppFunctionArray RegisteredAppFunctions()
{
    return FunctionRegister();
}

bool FindAppFunction(const QString& ACode, TAppFunction& AFunction)
{
    const TAppFunctionArray& functions = FunctionRegister();
    const int i = IndexOfAppFunction(functions, ACode);
    // On a miss the output is reset to a default entry, so nothing from an earlier search remains
    // in it.
    AFunction = i >= 0 ? functions.at(i) : TAppFunction();
    return i >= 0;
}

bool IsAppFunctionRegistered(const QString& ACode)
{
    return IndexOfAppFunction(FunctionRegister(), ACode) >= 0;
}

TUserPermissions AvailablePermissions(const QString& ACode)
{
    const TAppFunctionArray& functions = FunctionRegister();
    const int i = IndexOfAppFunction(functions, ACode);
    // An unregistered code gets the default rights rather than none; through EffectivePermissions
    // an active administrator holds these for it too.
    return i >= 0 ? functions.at(i).Available : DefaultAvailablePermissions;
}

// Once cleared, AvailablePermissions answers with the default rights for every code until
// functions are registered again.
void ClearAppFunctions()
{
    FunctionRegister().clear();
}

int IndexOfAppFunction(const TAppFunctionArray& AFunctions, const QString& ACode)
{
    const QString code = NormalizeFunctionCode(ACode);
    for (int i = 0; i < AFunctions.size(); ++i)
        if (SameTextAscii(AFunctions.at(i).Code, code))
            return i;
    return -1;
}

// ---- Lists of function rights ----

void DeleteFunctionPermission(TFunctionPermissionArray& APermissions, int AIndex)
{
    if (AIndex < 0 || AIndex >= APermissions.size())
        throw IndexRangeError(AIndex, int(APermissions.size()) - 1, QStringLiteral("uprawnień"));
    APermissions.removeAt(AIndex);
}

// Stored codes are normalised during the comparison, so the search also works on lists that have
// not been through NormalizeFunctionPermissions. With duplicates the first entry wins.
int IndexOfFunctionPermission(const TFunctionPermissionArray& APermissions, const QString& ACode)
{
    const QString code = NormalizeFunctionCode(ACode);
    for (int i = 0; i < APermissions.size(); ++i)
        if (SameFunctionCode(code, APermissions.at(i).FunctionCode))
            return i;
    return -1;
}

TUserPermissions PermissionsOf(const TFunctionPermissionArray& APermissions, const QString& ACode)
{
    const int i = IndexOfFunctionPermission(APermissions, ACode);
    return i >= 0 ? APermissions.at(i).Permissions : TUserPermissions();
}

void SetPermissionsOf(TFunctionPermissionArray& APermissions, const QString& ACode, TUserPermissions ASet)
{
    const TUserPermissions set = NormalizePermissions(ASet);
    const int i = IndexOfFunctionPermission(APermissions, ACode);
    // An empty set removes the entry instead of storing it, so "no entry" and "no rights" mean the
    // same. A known code is replaced in place and a new one goes to the end.
    if (!set.IsEmpty()) {
        const TFunctionPermission entry{NormalizeFunctionCode(ACode), set};
        if (i >= 0)
            APermissions[i] = entry;
        else
            APermissions.append(entry);
    } else if (i >= 0) {
        APermissions.removeAt(i);
    }
}

// Folds entries with the same code into one at the place of the first, adding up their rights:
// "ABC" with upView and "abc" with upEdit become one "ABC" with both. Entries with a blank code or
// no rights disappear.
TFunctionPermissionArray NormalizeFunctionPermissions(const TFunctionPermissionArray& APermissions)
{
    TFunctionPermissionArray result;
    for (const TFunctionPermission& entry : APermissions) {
        if (NormalizeFunctionCode(entry.FunctionCode).isEmpty())
            continue;
        SetPermissionsOf(result, entry.FunctionCode,
                         PermissionsOf(result, entry.FunctionCode) + entry.Permissions);
    }
    return result;
}

// ---- Lists of ids ----

void DeleteIdAt(TUserRoleIds& AIds, int AIndex)
{
    if (AIndex < 0 || AIndex >= AIds.size())
        throw IndexRangeError(AIndex, int(AIds.size()) - 1, QStringLiteral("ról"));
    AIds.removeAt(AIndex);
}

bool ContainsId(const TUserRoleIds& AIds, int AId)
{
    return AIds.contains(AId);
}

// Keeps positive ids, once each, in ascending order: {3, 0, 1, 3} becomes {1, 3}. The duplicate
// test runs on the result, so the input may come in any order.
TUserRoleIds NormalizeIds(const TUserRoleIds& AIds)
{
    TUserRoleIds result;
    for (int id : AIds)
        if (id > 0 && !result.contains(id))
            InsertOrdered(result, id, [](int A, int B) { return A < B; });
    return result;
}

// ---- Company roles ----

bool HasCompanyRole(const TUserCompanyRoleArray& ARoles, int ACompanyId, int ARoleId)
{
    // Looks for this exact pair alone; a role the user holds through TUser::RoleIds is not seen
    // here.
    return ARoles.contains(TUserCompanyRole{ACompanyId, ARoleId});
}

TUserRoleIds CompanyRoleIds(const TUserCompanyRoleArray& ARoles, int ACompanyId)
{
    TUserRoleIds ids;
    for (const TUserCompanyRole& pair : ARoles)
        if (pair.CompanyId == ACompanyId)
            ids.append(pair.RoleId);
    return NormalizeIds(ids);
}

void SetCompanyRole(TUserCompanyRoleArray& ARoles, int ACompanyId, int ARoleId, bool AGranted)
{
    const TUserCompanyRole pair{ACompanyId, ARoleId};
    // Granting skips ids of zero or below and pairs already present. Revoking has no such test and
    // removes every copy, so it also clears pairs a grant would refuse.
    if (AGranted) {
        if (ACompanyId > 0 && ARoleId > 0 && !ARoles.contains(pair))
            ARoles.append(pair);
    } else {
        ARoles.removeAll(pair);
    }
}

// Sorts by company, then by role: (2,1), (1,5), (1,3) becomes (1,3), (1,5), (2,1).
TUserCompanyRoleArray NormalizeCompanyRoles(const TUserCompanyRoleArray& ARoles)
{
    TUserCompanyRoleArray result;
    for (const TUserCompanyRole& pair : ARoles)
        if (pair.CompanyId > 0 && pair.RoleId > 0 && !result.contains(pair))
            InsertOrdered(result, pair, [](const TUserCompanyRole& A, const TUserCompanyRole& B) {
                return A.CompanyId != B.CompanyId ? A.CompanyId < B.CompanyId : A.RoleId < B.RoleId;
            });
    return result;
}

// Rights from several roles add up, so one role can't take away what another gives. Inactive roles
// contribute nothing, and an id with no matching role in ARoles is passed over silently.
TFunctionPermissionArray MergeRolePermissions(const TUserRoleArray& ARoles, const TUserRoleIds& ARoleIds)
{
    TFunctionPermissionArray result;
    for (const TUserRole& role : ARoles) {
        if (!role.IsActive || !ARoleIds.contains(role.Id))
            continue;
        for (const TFunctionPermission& entry : role.Permissions)
            SetPermissionsOf(result, entry.FunctionCode,
                             PermissionsOf(result, entry.FunctionCode) + entry.Permissions);
    }
    return result;
}

// ---- The rights of one user ----

TUserPermissions TUser::EffectivePermissions(const QString& AFunctionCode) const
{
    // This test comes before the administrator one, so a deactivated administrator has no rights
    // either.
    if (!IsActive)
        return {};
    const TUserPermissions available = AvailablePermissions(AFunctionCode);
    // Administrators need no grants, but they still get no more than the function offers.
    if (IsAdmin)
        return available;
    // Own and role rights are joined, and any right adds upView. If {upEdit} is granted and the
    // function offers {upView, upPrint}, the result is {upView}. A function that doesn't offer
    // upView gives nothing, whatever was granted.
    const TUserPermissions granted = NormalizePermissions(PermissionsOf(Permissions, AFunctionCode) +
                                                          PermissionsOf(RolePermissions, AFunctionCode));
    if (granted.Contains(upView) && available.Contains(upView))
        return granted * available;
    return {};
}

bool TUser::HasPermission(const QString& AFunctionCode, TUserPermission APermission) const
{
    return EffectivePermissions(AFunctionCode).Contains(APermission);
}

bool TUser::CanView(const QString& AFunctionCode) const
{
    return HasPermission(AFunctionCode, upView);
}

bool TUser::CanAccessCompany(int ACompanyId) const
{
    // An empty CompanyIds means no restriction, not no access, so removing the last id from the
    // list opens all companies. Company 0 is accepted for everyone.
    return IsAdmin || ACompanyId == 0 || CompanyIds.isEmpty() || CompanyIds.contains(ACompanyId);
}

TUserRoleIds TUser::EffectiveRoleIds(int ACompanyId) const
{
    // RoleIds apply in every company; the pairs in CompanyRoles are added for the given company
    // alone. With company 0 just the general roles count, and a role held both ways appears once.
    TUserRoleIds ids = RoleIds;
    if (ACompanyId != 0)
        ids += CompanyRoleIds(CompanyRoles, ACompanyId);
    return NormalizeIds(ids);
}

void TUser::ApplyRoles(int ACompanyId, const TUserRoleArray& ARoles)
{
    // RolePermissions is replaced, not extended, so rights from a previously applied company don't
    // linger. It is a snapshot, and PermissionsCompanyId records the company it was made for.
    RolePermissions = MergeRolePermissions(ARoles, EffectiveRoleIds(ACompanyId));
    PermissionsCompanyId = ACompanyId;
}

// With both parts the text reads "name (login)"; with one of them it is that one alone, and with
// neither it is empty.
QString TUser::DisplayName() const
{
    const QString name = NormalizeSpaces(FullName);
    const QString login = TrimText(Login);
    if (!name.isEmpty() && !login.isEmpty())
        return Format(QStringLiteral("%s (%s)"), {name, login});
    return name.isEmpty() ? login : name;
}

bool TUser::HasValidPasswordHash() const
{
    return IsPasswordHashValid(PasswordHash);
}

void TUser::SetPassword(const QString& APassword)
{
    QString message;
    // The policy is checked before anything is assigned, so after the exception the previous hash
    // is still in place.
    if (!ValidatePassword(APassword, message))
        throw EArgumentException(message);
    PasswordHash = HashPassword(APassword);
}

// The method is const and leaves the stored hash as it is, even one in the older form; replacing
// that is up to the caller.
bool TUser::CheckPassword(const QString& APassword) const
{
    return VerifyPassword(APassword, PasswordHash);
}

// ---- Clearing and normalisation ----

void InitUser(TUser& AUser)
{
    // The whole object is replaced, so a reused TUser carries no rights, ids or hash over from its
    // previous content. A scale of 0 stands for "not set".
    AUser = TUser();
    AUser.IsActive = true;
    AUser.WindowScale = 0;
}

TUser NormalizeUser(const TUser& AUser)
{
    // Starts from a full copy, so fields not named below pass through unchanged. Nothing is
    // rejected or shortened here for length; ValidateUser reports that.
    TUser user = AUser;
    user.Login = SingleLineText(AUser.Login);
    user.Email = SingleLineText(AUser.Email);
    user.PasswordHash = TrimText(AUser.PasswordHash);
    user.Notes = TrimText(AUser.Notes);
    user.FullName = OneLineText(AUser.FullName);
    // An unsupported scale falls back to "not set" instead of the nearest value: 110 becomes 0,
    // not 100.
    if (!IsValidWindowScale(user.WindowScale))
        user.WindowScale = 0;
    user.Permissions = NormalizeFunctionPermissions(AUser.Permissions);
    user.RolePermissions = NormalizeFunctionPermissions(AUser.RolePermissions);
    user.RoleIds = NormalizeIds(AUser.RoleIds);
    user.CompanyIds = NormalizeIds(AUser.CompanyIds);
    user.CompanyRoles = NormalizeCompanyRoles(AUser.CompanyRoles);
    return user;
}

void InitRole(TUserRole& ARole)
{
    ARole = TUserRole();
    ARole.IsActive = true;
}

// Cleans texts and rights in the same way as NormalizeUser; the id and the active flag pass
// through as they are.
TUserRole NormalizeRole(const TUserRole& ARole)
{
    TUserRole role = ARole;
    role.Name = OneLineText(ARole.Name);
    role.Description = TrimText(ARole.Description);
    role.Permissions = NormalizeFunctionPermissions(ARole.Permissions);
    return role;
}

bool IsValidWindowScale(int AScale)
{
    // 0 fails this test although NormalizeUser stores it, so code that reads a scale has to handle
    // "not set" itself.
    return AScale == 100 || AScale == 125 || AScale == 150;
}

// ---- Lists ----

int IndexOfUser(const TUserArray& AUsers, int AId)
{
    for (int i = 0; i < AUsers.size(); ++i)
        if (AUsers.at(i).Id == AId)
            return i;
    return -1;
}

int IndexOfRole(const TUserRoleArray& ARoles, int AId)
{
    for (int i = 0; i < ARoles.size(); ++i)
        if (ARoles.at(i).Id == AId)
            return i;
    return -1;
}

// Both names go through NormalizeSpaces, so extra spacing doesn't make two names differ. Inactive
// roles are searched too, and the first match is returned.
int IndexOfRoleName(const TUserRoleArray& ARoles, const QString& AName)
{
    const QString name = NormalizeSpaces(AName);
    for (int i = 0; i < ARoles.size(); ++i)
        if (SameTextLocale(NormalizeSpaces(ARoles.at(i).Name), name))
            return i;
    return -1;
}

// Names follow the order of ARoles, not of the ids, and ids without a role in the list are left
// out.
QString RoleNamesText(const TUserRoleArray& ARoles, const TUserRoleIds& ARoleIds)
{
    QStringList names;
    for (const TUserRole& role : ARoles)
        if (ARoleIds.contains(role.Id))
            names.append(role.IsActive ? role.Name : role.Name + QStringLiteral(" (nieaktywna)"));
    return names.join(QStringLiteral(", "));
}

int IndexOfCompanyInfo(const TUserCompanyInfoArray& ACompanies, int AId)
{
    for (int i = 0; i < ACompanies.size(); ++i)
        if (ACompanies.at(i).Id == AId)
            return i;
    return -1;
}

QString CompanyNamesText(const TUserCompanyInfoArray& ACompanies, const TUserRoleIds& ACompanyIds)
{
    // This matches CanAccessCompany, where an empty list admits every company. A list whose ids
    // are all unknown gives an empty text instead, so the two cases stay apart.
    if (ACompanyIds.isEmpty())
        return QStringLiteral("wszystkie");
    QStringList names;
    for (const TUserCompanyInfo& company : ACompanies)
        if (ACompanyIds.contains(company.Id))
            names.append(company.Name);
    return names.join(QStringLiteral(", "));
}

// ---- Validation ----

TUserValidationResult UserValidationError(TUserField AField, const QString& AMessage)
{
    return TUserValidationResult{AField, AMessage};
}

TUserValidationResult ValidateLogin(const QString& ALogin)
{
    // Surrounding spaces are dropped before the checks, so they neither count towards the length
    // nor trigger the message about spaces inside the login. Whether the login is already taken is
    // not checked here.
    const QString login = TrimText(ALogin);
    if (login.isEmpty())
        return UserValidationError(ufLogin, QStringLiteral("Podaj login użytkownika."));
    if (login.size() > MaxLoginLength)
        return UserValidationError(
            ufLogin, Format(QStringLiteral("Login może mieć najwyżej %d znaków."), {MaxLoginLength}));
    if (ContainsWhitespace(login))
        return UserValidationError(ufLogin, QStringLiteral("Login nie może zawierać spacji."));
    // A default result means no error; callers test it with HasError().
    return {};
}

TUserValidationResult ValidatePasswordConfirm(const QString& APassword, const QString& AConfirm)
{
    QString message;
    // The policy comes first, so a password that is too short is reported at its own field even
    // when the confirmation differs as well. The comparison below is exact, with no trimming or
    // case folding.
    if (!ValidatePassword(APassword, message))
        return UserValidationError(ufPassword, message);
    if (AConfirm != APassword)
        return UserValidationError(ufPasswordConfirm, QStringLiteral("Powtórzone hasło różni się od hasła."));
    return {};
}

namespace {

// Only the first "@" counts: something before it, something after it, and no white space.
bool IsAcceptableEmail(const QString& AEmail)
{
    const qsizetype at = AEmail.indexOf(QLatin1Char('@'));
    // In "a@b" the sign is at 1, below the last index 2, so it passes. "a@" fails because 1 is the
    // last index, "@b" because the sign is at 0, and a text without the sign because indexOf gives
    // -1.
    return at > 0 && at < AEmail.size() - 1 && !ContainsWhitespace(AEmail);
}

// The first function code longer than the limit, or empty.
QString FirstLongFunctionCode(const TFunctionPermissionArray& APermissions)
{
    for (const TFunctionPermission& entry : APermissions) {
        // The length is measured on the normalised code, so surrounding spaces don't push a code
        // over the limit.
        const QString code = NormalizeFunctionCode(entry.FunctionCode);
        if (code.size() > MaxFunctionCodeLength)
            return code;
    }
    return QString();
}

QString LongFunctionCodeMessage(const QString& ACode)
{
    return Format(QStringLiteral("Kod funkcji \"%s\" jest dłuższy niż %d znaków."),
                  {ACode, MaxFunctionCodeLength});
}

} // namespace

TUserValidationResult ValidateUser(const TUser& AUser)
{
    // The checks see a cleaned copy while AUser stays as it was; a caller that stores the user has
    // to normalise it itself, or it may save texts in a form that was not checked. The first error
    // found is returned, so later fields may still be wrong.
    const TUser user = NormalizeUser(AUser);
    const TUserValidationResult login = ValidateLogin(user.Login);
    if (login.HasError())
        return login;
    // This tests the form of the stored hash, not the strength of the password, which can no
    // longer be seen at this point.
    if (!user.HasValidPasswordHash())
        return UserValidationError(ufPassword, QStringLiteral("Ustaw hasło użytkownika."));
    if (user.FullName.size() > MaxFullNameLength)
        return UserValidationError(
            ufFullName,
            Format(QStringLiteral("Imię i nazwisko może mieć najwyżej %d znaków."), {MaxFullNameLength}));
    if (user.Email.size() > MaxEmailLength)
        return UserValidationError(
            ufEmail, Format(QStringLiteral("Adres e-mail może mieć najwyżej %d znaków."), {MaxEmailLength}));
    // The address is optional: an empty one skips the check of its form.
    if (!user.Email.isEmpty() && !IsAcceptableEmail(user.Email))
        return UserValidationError(ufEmail, QStringLiteral("Nieprawidłowy adres e-mail."));
    if (user.Notes.size() > MaxUserNotesLength)
        return UserValidationError(
            ufNotes, Format(QStringLiteral("Uwagi mogą mieć najwyżej %d znaków."), {MaxUserNotesLength}));
    // Only the user's own rights are checked here; the codes that come from roles are covered by
    // ValidateRole.
    const QString longCode = FirstLongFunctionCode(user.Permissions);
    if (!longCode.isEmpty())
        return UserValidationError(ufPermissions, LongFunctionCodeMessage(longCode));
    return {};
}

// Returns the message itself, and an empty text means the role is valid. As in ValidateUser, the
// limits apply to a normalised copy and the argument is left untouched. A name already used by
// another role is not detected here; IndexOfRoleName can find it.
QString ValidateRole(const TUserRole& ARole)
{
    const TUserRole role = NormalizeRole(ARole);
    if (role.Name.isEmpty())
        return QStringLiteral("Podaj nazwę roli.");
    if (role.Name.size() > MaxRoleNameLength)
        return Format(QStringLiteral("Nazwa roli może mieć najwyżej %d znaków."), {MaxRoleNameLength});
    if (role.Description.size() > MaxRoleDescriptionLength)
        return Format(QStringLiteral("Opis roli może mieć najwyżej %d znaków."), {MaxRoleDescriptionLength});
    const QString longCode = FirstLongFunctionCode(role.Permissions);
    if (!longCode.isEmpty())
        return LongFunctionCodeMessage(longCode);
    return QString();
}
