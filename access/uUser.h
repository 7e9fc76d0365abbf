#pragma once
// Users, roles and rights: the records every layer passes by value, the seven rights and their
// texts, the process-wide register of program functions, the effective-rights rule, and the
// normalisation, validation and list routines of users and roles. Pure logic: no database, no
// window. Uniqueness of logins and role names is the user store's business, not this module's.
//
// Lists are QLists: their count is size(), appending is append(); the routines below are the
// ones with a rule of their own.

#include "foundation/uAppException.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <initializer_list>

// The exception of the user module and the user store.
ORVELA_EXCEPTION(EUserError, EAppException);

// The rights, in this order: the order fixes the bit layout of a set, the order of
// PermissionsText and the order of the permission tables' columns.
enum TUserPermission : int
{
    upView,
    upAdd,
    upEdit,
    upDelete,
    upPrint,
    upSend,
    upReceive
};

constexpr int UserPermissionCount = 7;

// A set of rights in one byte, bit n standing for the right of ordinal n. A set is in normal
// form when it is empty or holds upView: a right without the right to see does not exist.
class TUserPermissions
{
public:
    constexpr TUserPermissions() = default;
    constexpr TUserPermissions(std::initializer_list<TUserPermission> APermissions)
    {
        for (TUserPermission permission : APermissions)
            FBits |= Bit(permission);
    }
    static constexpr TUserPermissions FromBits(quint8 ABits)
    {
        TUserPermissions result;
        result.FBits = ABits & AllBits;
        return result;
    }

    constexpr quint8 Bits() const { return FBits; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    // False for a value outside the enumeration.
    constexpr bool Contains(TUserPermission APermission) const { return (FBits & Bit(APermission)) != 0; }
    constexpr void Include(TUserPermission APermission) { FBits |= Bit(APermission); }

    friend constexpr bool operator==(TUserPermissions A, TUserPermissions B) = default;
    friend constexpr TUserPermissions operator+(TUserPermissions A, TUserPermissions B) // union
    {
        return FromBits(A.FBits | B.FBits);
    }
    friend constexpr TUserPermissions operator*(TUserPermissions A, TUserPermissions B) // intersection
    {
        return FromBits(A.FBits & B.FBits);
    }
    friend constexpr TUserPermissions operator-(TUserPermissions A, TUserPermissions B) // difference
    {
        return FromBits(A.FBits & quint8(~B.FBits));
    }

private:
    static constexpr quint8 AllBits = (1u << UserPermissionCount) - 1;
    static constexpr quint8 Bit(TUserPermission APermission)
    {
        return APermission >= 0 && APermission < UserPermissionCount ? quint8(1u << APermission) : quint8(0);
    }
    quint8 FBits = 0;
};

// The rights a function offers when nobody registered it: no send, no receive.
inline constexpr TUserPermissions DefaultAvailablePermissions{upView, upAdd, upEdit, upDelete, upPrint};

// One registered program function.
struct TAppFunction
{
    QString Code;               // upper case, trimmed, 1 to 50 characters, no white space
    QString Caption;            // shown in the right windows; the code when none was given
    QString Group;              // the right windows list the function under this group
    TUserPermissions Available; // in normal form
};
using TAppFunctionArray = QList<TAppFunction>;

// The rights granted in one function.
struct TFunctionPermission
{
    QString FunctionCode;
    TUserPermissions Permissions;
};
// In normal form (NormalizeFunctionPermissions) every code is normalised and occurs once, and
// every set is non-empty and in normal form.
using TFunctionPermissionArray = QList<TFunctionPermission>;

// Role ids, and company ids alike. In normal form: positive ids, each once, ascending.
using TUserRoleIds = QList<int>;

// A role held in one company only.
struct TUserCompanyRole
{
    int CompanyId = 0;
    int RoleId = 0;
    friend bool operator==(const TUserCompanyRole&, const TUserCompanyRole&) = default;
};
using TUserCompanyRoleArray = QList<TUserCompanyRole>;

// A company as the user editor lists it.
struct TUserCompanyInfo
{
    int Id = 0;
    QString Name;     // the company's short name
    QString Identity; // shown beside the name: tax number, e-mail address ...
};
using TUserCompanyInfoArray = QList<TUserCompanyInfo>;

// A named set of rights.
struct TUserRole
{
    int Id = 0; // 0 = not stored yet
    QString Name;
    QString Description;
    bool IsActive = false; // an inactive role grants nothing but stays assigned
    TFunctionPermissionArray Permissions;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;
};
using TUserRoleArray = QList<TUserRole>;

// A program user. A default-constructed record is cleared (inactive); InitUser makes it ready for
// a new user.
struct TUser
{
    int Id = 0; // 0 = not stored yet
    QString Login;
    QString FullName;
    QString Email;
    QString PasswordHash;  // the stored hash text
    bool IsAdmin = false;  // every right every function offers, every company
    bool IsActive = false; // an inactive user has no rights at all
    bool MustChangePassword = false;
    QString Notes;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;
    QDateTime LastLoginAt;                // null = never
    QDateTime PreviousLoginAt;            // null = none
    int WindowScale = 0;                  // 100, 125 or 150; 0 = not chosen
    TFunctionPermissionArray Permissions; // granted directly
    TUserRoleIds RoleIds;                 // roles held in every company
    // Merged rights of the effective roles for PermissionsCompanyId; computed by ApplyRoles,
    // never stored.
    TFunctionPermissionArray RolePermissions;
    TUserRoleIds CompanyIds; // companies the user may work in; empty = all
    TUserCompanyRoleArray CompanyRoles;
    int PermissionsCompanyId = 0; // company RolePermissions was computed for; 0 = global roles only

    // The effective-rights rule: nothing for an inactive user; everything the function offers for
    // an administrator; otherwise the user's own and role rights within what the function offers,
    // and nothing at all without the view right.
    TUserPermissions EffectivePermissions(const QString& AFunctionCode) const;
    bool HasPermission(const QString& AFunctionCode, TUserPermission APermission) const;
    bool CanView(const QString& AFunctionCode) const;
    // Administrators, company 0 and an empty company list pass; IsActive is not looked at.
    bool CanAccessCompany(int ACompanyId) const;
    // RoleIds, plus the company's own roles when ACompanyId is not 0, normalised.
    TUserRoleIds EffectiveRoleIds(int ACompanyId) const;
    // Recomputes RolePermissions for a company from the list of all roles (active or not).
    void ApplyRoles(int ACompanyId, const TUserRoleArray& ARoles);
    // "Full Name (login)", or whichever of the two is present.
    QString DisplayName() const;
    // The stored hash is one of the two forms the program reads.
    bool HasValidPasswordHash() const;
    // Asks the password policy, then stores a new hash; raises EArgumentException with the
    // policy's message when it refuses (the hash is then unchanged).
    void SetPassword(const QString& APassword);
    bool CheckPassword(const QString& APassword) const;
};
using TUserArray = QList<TUser>;

// ---- Rights and texts ----

// "Podgląd", "Dodawanie", ...; empty for a value outside the enumeration.
QString PermissionCaption(TUserPermission APermission);
// The column of the permission tables: "podglad", "dodawanie", ...; empty outside the enumeration.
QString PermissionColumn(TUserPermission APermission);
// The empty set stays empty; any other set gains upView.
TUserPermissions NormalizePermissions(TUserPermissions ASet);
// The lower-cased captions in enumeration order joined by ", "; "brak" for the empty set.
QString PermissionsText(TUserPermissions ASet);
// Trimmed, then a-z upper-cased.
QString NormalizeFunctionCode(const QString& ACode);
bool ContainsWhitespace(const QString& AText);
// Builds (does not raise) the error of an index outside a list:
// "Indeks %d poza zakresem tablicy %s (0..%d)."
ERangeError IndexRangeError(int AIndex, int AHigh, const QString& AArrayWord);

// ---- The register of program functions ----
// Filled by explicit calls at start-up (RegisterProjectFunctions and the like), read afterwards;
// main thread only.

// Adds the function, or replaces the entry of the same code in place. Raises EArgumentException
// for an empty code, one longer than 50 characters or one holding white space.
void RegisterAppFunction(const QString& ACode, const QString& ACaption, const QString& AGroup,
                         TUserPermissions AAvailable);
TAppFunctionArray RegisteredAppFunctions();
bool FindAppFunction(const QString& ACode, TAppFunction& AFunction);
bool IsAppFunctionRegistered(const QString& ACode);
// Available of the registered function; DefaultAvailablePermissions for an unknown code.
TUserPermissions AvailablePermissions(const QString& ACode);
// Empties the register (the end of the program, and tests).
void ClearAppFunctions();
int IndexOfAppFunction(const TAppFunctionArray& AFunctions, const QString& ACode);

// ---- Lists of function rights ----

// Raises the IndexRangeError of "uprawnień" for an index outside the list.
void DeleteFunctionPermission(TFunctionPermissionArray& APermissions, int AIndex);
int IndexOfFunctionPermission(const TFunctionPermissionArray& APermissions, const QString& ACode);
// The set stored for the code, as stored; empty when there is no entry.
TUserPermissions PermissionsOf(const TFunctionPermissionArray& APermissions, const QString& ACode);
// Replaces the entry in place, appends it, or removes it when the normalised set is empty.
void SetPermissionsOf(TFunctionPermissionArray& APermissions, const QString& ACode, TUserPermissions ASet);
TFunctionPermissionArray NormalizeFunctionPermissions(const TFunctionPermissionArray& APermissions);

// ---- Lists of ids (roles or companies) ----

// Raises the IndexRangeError of "ról" for an index outside the list.
void DeleteIdAt(TUserRoleIds& AIds, int AIndex);
bool ContainsId(const TUserRoleIds& AIds, int AId);
TUserRoleIds NormalizeIds(const TUserRoleIds& AIds);

// ---- Company roles ----

bool HasCompanyRole(const TUserCompanyRoleArray& ARoles, int ACompanyId, int ARoleId);
TUserRoleIds CompanyRoleIds(const TUserCompanyRoleArray& ARoles, int ACompanyId);
void SetCompanyRole(TUserCompanyRoleArray& ARoles, int ACompanyId, int ARoleId, bool AGranted);
TUserCompanyRoleArray NormalizeCompanyRoles(const TUserCompanyRoleArray& ARoles);

// The union of the rights of the active roles whose id is in ARoleIds.
TFunctionPermissionArray MergeRolePermissions(const TUserRoleArray& ARoles, const TUserRoleIds& ARoleIds);

// ---- Clearing and normalisation ----

void InitUser(TUser& AUser);
TUser NormalizeUser(const TUser& AUser);
void InitRole(TUserRole& ARole);
TUserRole NormalizeRole(const TUserRole& ARole);
bool IsValidWindowScale(int AScale);

// ---- Lists of users, roles and companies ----

int IndexOfUser(const TUserArray& AUsers, int AId);
int IndexOfRole(const TUserRoleArray& ARoles, int AId);
// Names compared after NormalizeSpaces, ignoring case by the Polish locale.
int IndexOfRoleName(const TUserRoleArray& ARoles, const QString& AName);
// "Admin, Księgowa (nieaktywna)": the roles of ARoles whose id is listed, in the order of ARoles.
QString RoleNamesText(const TUserRoleArray& ARoles, const TUserRoleIds& ARoleIds);
int IndexOfCompanyInfo(const TUserCompanyInfoArray& ACompanies, int AId);
// "wszystkie" for an empty id list, else the listed companies' names joined by ", ".
QString CompanyNamesText(const TUserCompanyInfoArray& ACompanies, const TUserRoleIds& ACompanyIds);

// ---- Validation ----

// The field a validation message belongs to, so that an editor can put the focus there.
enum TUserField : int
{
    ufNone,
    ufLogin,
    ufPassword,
    ufPasswordConfirm,
    ufFullName,
    ufEmail,
    ufNotes,
    ufPermissions,
    ufCompanies
};

struct TUserValidationResult
{
    TUserField Field = ufNone;
    QString Message; // empty = valid
    bool HasError() const { return !Message.isEmpty(); }
};

constexpr int MaxLoginLength = 50;
constexpr int MaxFullNameLength = 100;
constexpr int MaxEmailLength = 100;
constexpr int MaxUserNotesLength = 1000;
constexpr int MaxFunctionCodeLength = 50;
constexpr int MaxRoleNameLength = 100;
constexpr int MaxRoleDescriptionLength = 500;

TUserValidationResult UserValidationError(TUserField AField, const QString& AMessage);
TUserValidationResult ValidateLogin(const QString& ALogin);
TUserValidationResult ValidatePasswordConfirm(const QString& APassword, const QString& AConfirm);
// Checks NormalizeUser(AUser); the first failing rule decides.
TUserValidationResult ValidateUser(const TUser& AUser);
// Checks NormalizeRole(ARole); the first message, or empty.
QString ValidateRole(const TUserRole& ARole);
