#pragma once
// The user store: the only access path to users, their rights, named roles and company access
// (the tables of the schema module "Uzytkownicy"), and the sign-in operations built on them:
// password sign-in, remembered logins bound to a workstation, password and window-scale
// changes, and the default administrator of a database without users.
//
// The store borrows one connection and keeps no cached data: every call reads the database
// afresh. A write that issues several statements runs them in one transaction, joining the
// caller's open transaction instead of nesting one. Checks that can be made from the data run
// before anything is written and raise EUserError with a Polish message. The store writes no
// log lines: its callers log sign-ins, failures and the creation of the default administrator.

#include "uUser.h"

#include "foundation/uDbStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class TDbConnection;

// Answers the empty text when the user may be deleted, otherwise the reason why not (rows of
// another module still pointing at the user).
using TUserUsageCheck = std::function<QString(TDbConnection& AConnection, int AUserId)>;

struct TUserUsageCheckItem
{
    QString Name;
    TUserUsageCheck Check;
};

// The outcome of a sign-in.
enum TLoginResult : int
{
    lrSuccess,
    lrUnknownUser,
    lrWrongPassword,
    lrInactive,
    lrRememberExpired
};

// "Zalogowano.", and one text for an unknown login and a wrong password, so the sign-in window
// never tells which of the two failed; empty for a value outside the enumeration.
QString LoginResultText(TLoginResult AResult);

// A remembered login is valid this many days after its issue or its latest use.
constexpr int RememberTokenDays = 30;

// Every time the store writes and compares comes from its clock (TDbStore::SetClock).
class TUserRepository : public TDbStore
{
public:
    // Keeps the connection (borrowed); raises EArgumentNilException without one. Touches
    // neither the connection nor the schema.
    explicit TUserRepository(TDbConnection* AConnection);

    // ---- Usage checks (process-wide, registered by explicit calls at start-up) ----

    // Appends the check, or replaces in place the one whose name equals AName ignoring the case
    // of A to Z.
    static void RegisterUsageCheck(const QString& AName, TUserUsageCheck ACheck);
    static void UnregisterUsageCheck(const QString& AName);
    static QList<TUserUsageCheckItem> UsageChecks();
    // Empties the list (the end of the program, and tests).
    static void ClearUsageChecks();
    // The non-empty answers of all checks, in list order, joined by "; ". A check that raises
    // stops the walk and its exception reaches the caller.
    QString UsageDescription(int AUserId);

    // ---- Schema ----

    bool SchemaExists();
    // Brings the module "Uzytkownicy" up to date (RegisterUserSchemaSteps must have run);
    // raises EUserError with the migrator's message on failure.
    void CreateSchema();

    // ---- Users ----

    // Every user, or the active ones, with rights, roles and companies; RolePermissions hold
    // the rights of global roles (PermissionsCompanyId 0). Sorted by login, ignoring case.
    TUserArray GetUsers(bool AActiveOnly);
    // False and a cleared record when there is none.
    bool FindById(int AId, TUser& AUser);
    // Trimmed logins compared ignoring case (Polish locale).
    bool FindByLogin(const QString& ALogin, TUser& AUser);
    bool LoginExists(const QString& ALogin, int AExceptId);
    // The user is, as stored now, an active administrator: what an administrators' window asks
    // before each write, since another administrator may have taken the flag away meanwhile.
    bool IsActiveAdministrator(int AUserId);
    int UserCount();
    // Normalises, validates and writes one user with rights, roles and companies; AUser becomes
    // the stored state (new id, dates, normalised lists). A new password hash or an inactive
    // account ends the user's remembered logins and trusted computers in the same transaction.
    void Save(TUser& AUser);
    // Deletes the user and every row of the user store that belongs to them; nothing when there
    // is no such user. Refused for the only active administrator and while a usage check answers.
    void Delete(int AId);
    // The user's remembered logins and trusted computers, on every workstation.
    void DeleteRememberTokens(int AUserId);

    // ---- Roles ----

    // Every role, or the active ones, with rights; sorted by name, ignoring case.
    TUserRoleArray GetRoles(bool AActiveOnly);
    bool FindRole(int AId, TUserRole& ARole);
    void SaveRole(TUserRole& ARole);
    // Refused while any user holds the role, globally or in a company.
    void DeleteRole(int AId);
    // The display names of the users holding the role, sorted by login, joined by ", ".
    QString RoleUserNames(int ARoleId);
    // RolePermissions become the rights of the user's roles valid in the company; nothing is
    // written.
    void ApplyCompany(TUser& AUser, int ACompanyId);

    // ---- Sign-in ----

    // Sign-in by login and password. On success AUser is the complete user with the new sign-in
    // times, and a hash in an older form is replaced; on failure AUser is cleared and nothing is
    // written. An unknown login costs as much time as a wrong password.
    TLoginResult Authenticate(const QString& ALogin, const QString& APassword, TUser& AUser);
    // Sign-in by a remembered login presented on the workstation AStation (the shell passes
    // ComputerName(); an empty name stands for it). A token that fails any test is deleted at
    // once; a successful use renews it for 30 days.
    TLoginResult AuthenticateToken(const QString& ASelector, const QString& ASecret, const QString& AStation,
                                   TUser& AUser);
    // Issues a remembered login for the workstation: a selector of 32 and a secret of 64
    // lower-case hexadecimal characters; the database keeps only the secret's SHA-256 digest.
    void CreateRememberToken(int AUserId, const QString& AStation, QString& ASelector, QString& ASecret);
    void DeleteRememberToken(const QString& ASelector);
    // Expired rows included.
    int RememberTokenCount(int AUserId);
    // Stores a new hash, clears the must-change flag and ends every remembered login and
    // trusted computer of the user, in one transaction.
    void ChangePassword(int AId, const QString& ANewPassword);
    // 100, 125 or 150; anything else stores 0 (not chosen).
    void SetWindowScale(int AId, int AScale);
    // On a database without users creates the administrator "Admin" (must change the password)
    // and answers true. Its password is the deployment's InitialAdminPassword; when none is
    // configured a random one is generated and handed back in AGeneratedPassword, the only
    // place it exists in the clear: the caller shows it once and wipes it. AGeneratedPassword
    // is empty otherwise.
    bool EnsureDefaultAdmin(QString& AGeneratedPassword);

protected:
    // A duplicate no check explained (two administrators adding at the same moment may take the
    // same next id): a refusal in the store's own words.
    void RaiseDuplicate(const EDatabaseError& AError) override;

private:
    int FindIdByLogin(const QString& ALogin);
    int NextUserId();
    int NextRoleId();
    int CountOtherActiveAdmins(int AId);
    TFunctionPermissionArray LoadPermissions(const QString& ATable, const QString& AKeyColumn, int AOwnerId);
    void SavePermissions(const QString& ATable, const QString& AKeyColumn, int AOwnerId,
                         const TFunctionPermissionArray& APermissions);
    void LoadUserDetails(TUser& AUser, const TUserRoleArray& ARoles);
    void SaveUserDetails(const TUser& AUser);
    void DeleteUserRows(int AUserId);
    void RecordLogin(TUser& AUser);
};

// A random password for a first administrator when the deployment configures none: 16
// characters from letters and digits that are not easily confused when read off a screen.
QString GenerateInitialPassword();

// The tables of this store's records and the columns its record maps name (the schema test
// holds them against the tables the schema steps create).
QList<TDbMappedTable> UserMappedTables();
