/*
 * Keeps users, roles, their rights and remembered logins in the database and decides whether a
 * sign-in succeeds. Records travel through two column maps, which supply the SELECT lists, the
 * readers and the values of inserts and updates, while rights, role lists and company lists live
 * in side tables that are deleted and rewritten on each save. Writes that depend on a check, such
 * as a free login or a remaining administrator, make that check inside the same transaction. Each
 * loaded user gets its global role rights at once; ApplyCompany recomputes them for one company.
 * The register of usage checks is shared by the whole process, and Delete asks it before removing
 * a user.
 */
#include "uUserRepository.h"

#include "uAccessSecrets.h"
#include "uPasswordHash.h"
#include "uUserSchema.h"

#include "foundation/uAppEnvironment.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "foundation/uDbStore.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uFileEncryption.h"

#include <algorithm>

namespace {

// The two pairs of rights table and owner column; the only names ever spliced into SQL.
const QString UserPermissionTable = QStringLiteral("uzytkownik_uprawnienie");
const QString UserKeyColumn = QStringLiteral("id_uzytkownik");
const QString RolePermissionTable = QStringLiteral("rola_uprawnienie");
const QString RoleKeyColumn = QStringLiteral("id_rola");

const QString DefaultAdminLogin = QStringLiteral("Admin");
constexpr int MaxStationLength = 100;
constexpr int InitialPasswordLength = 16;

// The static lives inside the function, so it is built on first use and a check can be registered
// before main without depending on the order of initialisation. Callers get the list itself, not a
// copy.
QList<TUserUsageCheckItem>& UsageCheckList()
{
    static QList<TUserUsageCheckItem> checks;
    return checks;
}

// Returns -1 when no check has the name. Registration and removal both search through here, so
// they agree on which names count as the same.
qsizetype IndexOfUsageCheck(const QString& AName)
{
    const QList<TUserUsageCheckItem>& checks = UsageCheckList();
    for (qsizetype i = 0; i < checks.size(); ++i)
        if (SameTextAscii(checks.at(i).Name, AName))
            return i;
    return -1;
}

// The prefix goes before every name: an empty one gives "podglad, dodawanie, ...", a colon gives
// ":podglad, :dodawanie, ...". Both follow the enumeration order, which keeps the column half and
// the value half of an INSERT aligned.
QString PermissionColumnList(const QString& APrefix)
{
    QStringList columns;
    for (int i = 0; i < UserPermissionCount; ++i)
        columns << APrefix + PermissionColumn(TUserPermission(i));
    return columns.join(QStringLiteral(", "));
}

// How a user and a role are stored, texts as they are in the record: the id (the store gives it),
// the creation and the last sign-in written only when the row is inserted.
const TDbRecordMap<TUser>& UserMap()
{
    using T = TUser;
    // Built once and then shared. Because the last sign-in is written on insert only, saving a
    // user from an editor that was opened earlier cannot put an old sign-in time over a newer one.
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwOnInsert)
                                .Text("login", &T::Login)
                                .Text("imie_nazwisko", &T::FullName)
                                .Text("email", &T::Email)
                                .Text("skrot_hasla", &T::PasswordHash)
                                .Flag("administrator", &T::IsAdmin)
                                .Flag("aktywny", &T::IsActive)
                                .Flag("wymagana_zmiana_hasla", &T::MustChangePassword)
                                .Text("uwagi", &T::Notes)
                                .DateTime("data_utworzenia", &T::CreatedAt, dbwOnInsert)
                                .DateTime("data_modyfikacji", &T::ModifiedAt)
                                .DateTime("data_ostatniego_logowania", &T::LastLoginAt, dbwOnInsert)
                                .Field(
                                    "skala_okien",
                                    [](T& A, const TDbRow& ARow, const QString& AName) {
                                        // A stored scale outside the permitted values counts as
                                        // not chosen: 125 is read as 125, 110 as 0.
                                        const int scale = ARow.Int(AName);
                                        A.WindowScale = IsValidWindowScale(scale) ? scale : 0;
                                    },
                                    [](const T& A) { return QVariant(A.WindowScale); });
    return map;
}

const TDbRecordMap<TUserRole>& RoleMap()
{
    using T = TUserRole;
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwOnInsert)
                                .Text("nazwa", &T::Name)
                                .Text("opis", &T::Description)
                                .Flag("aktywny", &T::IsActive)
                                .DateTime("data_utworzenia", &T::CreatedAt, dbwOnInsert)
                                .DateTime("data_modyfikacji", &T::ModifiedAt);
    return map;
}

// The column list comes from the map that ReadUser reads with, so a field added to the map is
// selected and read together. Callers append their own WHERE.
QString UserSelect()
{
    return QStringLiteral("SELECT ") + UserMap().SelectList() + QStringLiteral(" FROM uzytkownik");
}

QString RoleSelect()
{
    return QStringLiteral("SELECT ") + RoleMap().SelectList() + QStringLiteral(" FROM rola");
}

TUser ReadUser(const TDbRow& ARow)
{
    return UserMap().Read(ARow);
}

TUserRole ReadRole(const TDbRow& ARow)
{
    return RoleMap().Read(ARow);
}

// The :id here takes its value from the record's own id, as Update receives nothing but the map's
// values and this condition.
const QString ById = QStringLiteral("id = :id");

// Sorted here rather than by ORDER BY, so that the order follows the program's locale comparison
// whatever collation the database has. Equal logins keep the order in which they were read.
void SortByLogin(TUserArray& AUsers)
{
    std::stable_sort(AUsers.begin(), AUsers.end(),
                     [](const TUser& A, const TUser& B) { return CompareTextLocale(A.Login, B.Login) < 0; });
}

// The workstation a remembered login is bound to: the name the caller gives, or this computer's
// name when it gives none, so that no token is ever bound to an empty name.
QString StationName(const QString& AStation)
{
    // The cut to 100 characters applies both when a token is created and when it is checked, so a
    // station name of 120 characters is stored and compared by the same first 100.
    const QString station = TrimText(AStation);
    return (station.isEmpty() ? ComputerName() : station).left(MaxStationLength);
}

} // namespace

// An unknown login and a wrong password share one text, so the answer does not tell whether the
// login exists. A value outside the cases gives an empty text.
QString LoginResultText(TLoginResult AResult)
{
    switch (AResult) {
    case lrSuccess:
        return QStringLiteral("Zalogowano.");
    case lrUnknownUser:
    case lrWrongPassword:
        return QStringLiteral("Nieprawidłowy login lub hasło.");
    case lrInactive:
        return QStringLiteral("Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem.");
    case lrRememberExpired:
        return QStringLiteral(
            "Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się loginem i hasłem.");
    }
    return QString();
}

// Draws random bytes and maps each usable one to a letter or digit until 16 characters are there.
QString GenerateInitialPassword()
{
    // No 0/O, 1/l/I: the password is read off the screen and typed in.
    static const QString Alphabet =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    const int size = int(Alphabet.size());
    // The alphabet has 57 characters, 256 % 57 is 28, so the limit is 228 and each character
    // answers to exactly 4 byte values. Byte 60 gives index 3, the letter D; byte 230 is skipped.
    const int limit = 256 - 256 % size; // bytes at or above it would favour the first letters
    QString password;
    password.reserve(InitialPasswordLength); // no stray copies of a half-built password
    // A round draws 32 bytes for 16 characters, so one round is normally enough; the loop covers
    // the rare case in which more than half of them are skipped.
    while (password.size() < InitialPasswordLength) {
        QByteArray bytes = TFileEncryption::RandomBytes(InitialPasswordLength * 2);
        for (char byte : bytes)
            if (int(quint8(byte)) < limit && password.size() < InitialPasswordLength)
                password += Alphabet.at(int(quint8(byte)) % size);
        // The password can be worked out from these bytes, so they are wiped as soon as the round
        // is over.
        WipeBytes(bytes);
    }
    return password;
}

// ---- The store ----

TUserRepository::TUserRepository(TDbConnection* AConnection)
    : TDbStore(AConnection, QStringLiteral("Repozytorium użytkowników wymaga połączenia z bazą danych."))
{
}

// ---- Usage checks ----

void TUserRepository::RegisterUsageCheck(const QString& AName, TUserUsageCheck ACheck)
{
    // An existing name is replaced in its place: registering twice neither runs the check twice
    // nor moves its answer within the description.
    const qsizetype i = IndexOfUsageCheck(AName);
    if (i >= 0)
        UsageCheckList()[i] = {AName, std::move(ACheck)};
    else
        UsageCheckList().append({AName, std::move(ACheck)});
}

void TUserRepository::UnregisterUsageCheck(const QString& AName)
{
    // Removing a name that is not registered does nothing.
    const qsizetype i = IndexOfUsageCheck(AName);
    if (i >= 0)
        UsageCheckList().removeAt(i);
}

QList<TUserUsageCheckItem> TUserRepository::UsageChecks()
{
    return UsageCheckList();
}

void TUserRepository::ClearUsageChecks()
{
    UsageCheckList().clear();
}

// Runs the checks in the order of registration and joins their non-empty answers with "; ", so "3
// faktury" and "1 umowa" become "3 faktury; 1 umowa". An empty result means that no check objects,
// and Delete relies on that.
QString TUserRepository::UsageDescription(int AUserId)
{
    // A copy: a check may not change the list under the walk.
    const QList<TUserUsageCheckItem> checks = UsageCheckList();
    QString result;
    for (const TUserUsageCheckItem& item : checks) {
        if (!item.Check)
            continue;
        // The check gets this store's connection, so when Delete is the caller it reads inside the
        // delete's transaction.
        const QString answer = item.Check(Connection(), AUserId);
        if (answer.isEmpty())
            continue;
        if (!result.isEmpty())
            result += QStringLiteral("; ");
        result += answer;
    }
    return result;
}

// ---- Schema ----

bool TUserRepository::SchemaExists()
{
    // Only these two tables are looked for. The later, optional tables do not count, and
    // DeleteUserRows and DeleteRememberTokens test for them on their own.
    return TableExists(&Connection(), QStringLiteral("uzytkownik")) &&
           TableExists(&Connection(), QStringLiteral("uzytkownik_uprawnienie"));
}

void TUserRepository::CreateSchema()
{
    // The migrator reports failure by its result and a text; callers of the store expect an
    // exception, so the text is raised as EUserError.
    QString error;
    if (!TDbMigrator::Global().MigrateModule(&Connection(), UserSchemaModule, error))
        throw EUserError(error);
}

// ---- Rights rows ----

TFunctionPermissionArray TUserRepository::LoadPermissions(const QString& ATable, const QString& AKeyColumn,
                                                          int AOwnerId)
{
    // The owner's column name serves as the parameter name too, so one statement fits users and
    // roles. Table and column must come from the constants at the top, because they are joined
    // into the SQL as text.
    const TDbRows rows =
        Connection().Query(QStringLiteral("SELECT kod_funkcji, ") + PermissionColumnList(QString()) +
                               QStringLiteral(" FROM ") + ATable + QStringLiteral(" WHERE ") + AKeyColumn +
                               QStringLiteral(" = :") + AKeyColumn + QStringLiteral(" ORDER BY kod_funkcji"),
                           {{AKeyColumn, AOwnerId}});
    TFunctionPermissionArray result;
    for (const TDbRow& row : rows) {
        TFunctionPermission entry;
        entry.FunctionCode = row.Text(QStringLiteral("kod_funkcji"));
        // Any value other than 0 counts as granted. The set is returned as stored, without adding
        // upView; normalising happens when rights are saved.
        for (int i = 0; i < UserPermissionCount; ++i)
            if (row.Int(PermissionColumn(TUserPermission(i))) != 0)
                entry.Permissions.Include(TUserPermission(i));
        // A row with all seven columns at 0 grants nothing and is dropped, in keeping with the
        // rule that a list holds no empty sets.
        if (!entry.Permissions.IsEmpty())
            result.append(entry);
    }
    return result;
}

// Replaces all rights of the owner: rows missing from APermissions are gone afterwards. Between
// the DELETE and the last INSERT the owner has only part of its rights, so callers must run this
// in a transaction, as Save and SaveRole do.
void TUserRepository::SavePermissions(const QString& ATable, const QString& AKeyColumn, int AOwnerId,
                                      const TFunctionPermissionArray& APermissions)
{
    Connection().Execute(QStringLiteral("DELETE FROM ") + ATable + QStringLiteral(" WHERE ") + AKeyColumn +
                             QStringLiteral(" = :") + AKeyColumn,
                         {{AKeyColumn, AOwnerId}});
    const QString insert = QStringLiteral("INSERT INTO ") + ATable + QStringLiteral(" (") + AKeyColumn +
                           QStringLiteral(", kod_funkcji, ") + PermissionColumnList(QString()) +
                           QStringLiteral(") VALUES (:") + AKeyColumn + QStringLiteral(", :kod_funkcji, ") +
                           PermissionColumnList(QStringLiteral(":")) + QLatin1Char(')');
    // Normalising first leaves one entry per function code and no empty sets, so a code cannot be
    // inserted twice for one owner.
    for (const TFunctionPermission& entry : NormalizeFunctionPermissions(APermissions)) {
        TDbParams params{{AKeyColumn, AOwnerId}, {QStringLiteral("kod_funkcji"), entry.FunctionCode}};
        // Every column is written, with 0 for a right not granted. An entry holding only upAdd
        // arrives here with upView added and writes 1 to podglad and dodawanie and 0 to the other
        // five.
        for (int i = 0; i < UserPermissionCount; ++i)
            params.append({PermissionColumn(TUserPermission(i)),
                           entry.Permissions.Contains(TUserPermission(i)) ? 1 : 0});
        Connection().Execute(insert, params);
    }
}

// ---- Users ----

void TUserRepository::LoadUserDetails(TUser& AUser, const TUserRoleArray& ARoles)
{
    // AUser.Id must be set already. The user's direct rights are not loaded here; GetUsers and
    // FindById do that before the call.
    const TDbParams params{{QStringLiteral("id_uzytkownik"), AUser.Id}};
    AUser.RoleIds.clear();
    for (const TDbRow& row : Connection().Query(
             QStringLiteral(
                 "SELECT id_rola FROM uzytkownik_rola WHERE id_uzytkownik = :id_uzytkownik ORDER BY id_rola"),
             params))
        AUser.RoleIds.append(row.Int(QStringLiteral("id_rola")));
    AUser.CompanyIds.clear();
    for (const TDbRow& row : Connection().Query(QStringLiteral(R"(SELECT id_firma
            FROM uzytkownik_firma
            WHERE id_uzytkownik = :id_uzytkownik
            ORDER BY id_firma)"),
                                                params))
        AUser.CompanyIds.append(row.Int(QStringLiteral("id_firma")));
    AUser.CompanyRoles.clear();
    for (const TDbRow& row : Connection().Query(QStringLiteral(R"(SELECT id_firma, id_rola
            FROM uzytkownik_rola_firma
            WHERE id_uzytkownik = :id_uzytkownik
            ORDER BY id_firma, id_rola)"),
                                                params))
        AUser.CompanyRoles.append({row.Int(QStringLiteral("id_firma")), row.Int(QStringLiteral("id_rola"))});
    // Company 0 means that only roles held everywhere count at this point, although CompanyRoles
    // is filled. ARoles must include inactive roles, since ApplyRoles expects the full list and
    // sorts out the active ones itself.
    AUser.ApplyRoles(0, ARoles);
}

// Rewrites the four side tables of one user from the record. The row in uzytkownik must exist
// first because the side rows refer to it, and the caller supplies the transaction that keeps the
// deletes and inserts together.
void TUserRepository::SaveUserDetails(const TUser& AUser)
{
    SavePermissions(UserPermissionTable, UserKeyColumn, AUser.Id, AUser.Permissions);
    const int id = AUser.Id;
    const TDbParams owner{{QStringLiteral("id_uzytkownik"), id}};
    Connection().Execute(QStringLiteral("DELETE FROM uzytkownik_rola WHERE id_uzytkownik = :id_uzytkownik"),
                         owner);
    for (int roleId : NormalizeIds(AUser.RoleIds))
        Connection().Execute(
            QStringLiteral(
                "INSERT INTO uzytkownik_rola (id_uzytkownik, id_rola) VALUES (:id_uzytkownik, :id_rola)"),
            {{QStringLiteral("id_uzytkownik"), id}, {QStringLiteral("id_rola"), roleId}});
    Connection().Execute(QStringLiteral("DELETE FROM uzytkownik_firma WHERE id_uzytkownik = :id_uzytkownik"),
                         owner);
    // No rows at all is a meaningful state here: an empty company list lets the user work in every
    // company.
    for (int companyId : NormalizeIds(AUser.CompanyIds))
        Connection().Execute(
            QStringLiteral(
                "INSERT INTO uzytkownik_firma (id_uzytkownik, id_firma) VALUES (:id_uzytkownik, :id_firma)"),
            {{QStringLiteral("id_uzytkownik"), id}, {QStringLiteral("id_firma"), companyId}});
    Connection().Execute(
        QStringLiteral("DELETE FROM uzytkownik_rola_firma WHERE id_uzytkownik = :id_uzytkownik"), owner);
    for (const TUserCompanyRole& pair : NormalizeCompanyRoles(AUser.CompanyRoles))
        Connection().Execute(
            QStringLiteral(R"(INSERT INTO uzytkownik_rola_firma (id_uzytkownik, id_rola, id_firma)
                    VALUES (:id_uzytkownik, :id_rola, :id_firma))"),
            {{QStringLiteral("id_uzytkownik"), id},
             {QStringLiteral("id_rola"), pair.RoleId},
             {QStringLiteral("id_firma"), pair.CompanyId}});
}

TUserArray TUserRepository::GetUsers(bool AActiveOnly)
{
    const TDbRows rows =
        Connection().Query(UserSelect() + (AActiveOnly ? QStringLiteral(" WHERE aktywny = 1") : QString()));
    // The roles are read once for the whole list. Each user then costs four more queries, so 10
    // users and 3 roles take 1 + 4 + 40 = 45.
    const TUserRoleArray roles = GetRoles(false);
    TUserArray users;
    users.reserve(rows.Count());
    for (const TDbRow& row : rows) {
        TUser user = ReadUser(row);
        user.Permissions = LoadPermissions(UserPermissionTable, UserKeyColumn, user.Id);
        LoadUserDetails(user, roles);
        users.append(user);
    }
    SortByLogin(users);
    return users;
}

bool TUserRepository::FindById(int AId, TUser& AUser)
{
    // The result is cleared first and filled only at the end, so the caller has either a complete
    // user or an empty record. Reading goes into a local for the same reason.
    AUser = TUser();
    TUser user;
    if (!ReadFirst(UserSelect() + QStringLiteral(" WHERE id = :id"), {DbParam("id", AId)}, user, ReadUser))
        return false;
    user.Permissions = LoadPermissions(UserPermissionTable, UserKeyColumn, user.Id);
    LoadUserDetails(user, GetRoles(false));
    AUser = user;
    return true;
}

// Returns 0 when nothing matches, which is never the id of a stored user. A blank login ends the
// search before the query, so it cannot match a row whose login is blank.
int TUserRepository::FindIdByLogin(const QString& ALogin)
{
    const QString login = TrimText(ALogin);
    if (login.isEmpty())
        return 0;
    // Logins are unique ignoring case by the Polish locale, which no database collation promises:
    // the store compares them itself.
    for (const TDbRow& row : Connection().Query(QStringLiteral("SELECT id, login FROM uzytkownik")))
        if (SameTextLocale(TrimText(row.Text(QStringLiteral("login"))), login))
            return row.Int(QStringLiteral("id"));
    return 0;
}

bool TUserRepository::FindByLogin(const QString& ALogin, TUser& AUser)
{
    // The search yields only the id; the full record is then read by FindById, so both ways of
    // finding a user load the same details.
    const int id = FindIdByLogin(ALogin);
    if (id == 0) {
        AUser = TUser();
        return false;
    }
    return FindById(id, AUser);
}

// AExceptId is the user being saved, who may keep the present login. With 0, as for a new user,
// nobody is excepted.
bool TUserRepository::LoginExists(const QString& ALogin, int AExceptId)
{
    const int id = FindIdByLogin(ALogin);
    return id != 0 && id != AExceptId;
}

// Asks the database instead of a loaded record, so a change saved meanwhile by someone else is
// seen. Ids of 0 and below belong to no stored user and are answered without a query.
bool TUserRepository::IsActiveAdministrator(int AUserId)
{
    if (AUserId <= 0)
        return false;
    return ScalarInteger(
               QStringLiteral(
                   "SELECT COUNT(*) FROM uzytkownik WHERE id = :id AND administrator = 1 AND aktywny = 1"),
               {{QStringLiteral("id"), AUserId}}) > 0;
}

int TUserRepository::UserCount()
{
    return ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM uzytkownik"));
}

// The highest id plus 1: after 1, 2 and 7 comes 8, but once user 7 is deleted the next is 3. Call
// it in the transaction that inserts the row, otherwise two callers could be given the same
// number.
int TUserRepository::NextUserId()
{
    return ScalarInteger(QStringLiteral("SELECT MAX(id) FROM uzytkownik")) + 1;
}

// Role ids are reused in the same way, which is why DeleteRole has to remove the rights rows along
// with the role.
int TUserRepository::NextRoleId()
{
    return ScalarInteger(QStringLiteral("SELECT MAX(id) FROM rola")) + 1;
}

// A result of 0 means that nobody but AId could still administer the program. Save and Delete
// refuse on it, after making sure that AId is itself an active administrator.
int TUserRepository::CountOtherActiveAdmins(int AId)
{
    return ScalarInteger(
        QStringLiteral(
            "SELECT COUNT(*) FROM uzytkownik WHERE administrator = 1 AND aktywny = 1 AND id <> :id"),
        {{QStringLiteral("id"), AId}});
}

void TUserRepository::DeleteUserRows(int AUserId)
{
    // Ids are reused (the highest plus 1), so nothing of a deleted user may stay behind for the
    // next user to inherit: every table is cleared here, whether or not the database enforces
    // the cascades of its foreign keys. The two-factor and settings tables may be missing from
    // databases made before they existed.
    static const QStringList Tables{
        QStringLiteral("uzytkownik_uprawnienie"), QStringLiteral("uzytkownik_rola"),
        QStringLiteral("uzytkownik_rola_firma"), QStringLiteral("uzytkownik_firma"),
        QStringLiteral("uzytkownik_zapamietanie")};
    static const QStringList OptionalTables{
        QStringLiteral("uzytkownik_totp_kod"), QStringLiteral("uzytkownik_totp_zaufane"),
        QStringLiteral("uzytkownik_totp"), QStringLiteral("uzytkownik_ustawienie")};
    // The row in uzytkownik is left alone: Delete removes it after this call, and Save calls this
    // before inserting a new one.
    const TDbParams params{{QStringLiteral("id"), AUserId}};
    for (const QString& table : Tables)
        Connection().Execute(
            QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id_uzytkownik = :id"), params);
    for (const QString& table : OptionalTables)
        if (TableExists(&Connection(), table))
            Connection().Execute(QStringLiteral("DELETE FROM ") + table +
                                     QStringLiteral(" WHERE id_uzytkownik = :id"),
                                 params);
}

// Works on a normalised copy and assigns it back only after the transaction has succeeded. When an
// exception is thrown the caller's record is unchanged, so a new user still has Id 0 and can be
// saved again.
void TUserRepository::Save(TUser& AUser)
{
    TUser user = NormalizeUser(AUser);
    const TUserValidationResult validation = ValidateUser(user);
    if (validation.HasError())
        throw EUserError(validation.Message);
    // Taken before the transaction, which changes user.Id. For a new user it stays 0, so
    // checkLogin still compares against every stored user even after a number has been given out.
    const int id = user.Id;
    auto checkLogin = [&] {
        if (LoginExists(user.Login, id))
            throw EUserError(Format(QStringLiteral("Login \"%s\" ma już inny użytkownik."), {user.Login}));
    };

    // The login, the last administrator and the roles are checked inside the write's
    // transaction: what another administrator saved a moment ago counts.
    TUserRoleArray roles;
    RunInTransaction(
        [&] {
            checkLogin();
            // FindById clears this record when the user is missing. The save then goes on with
            // empty dates until the update matches no row and raises the error, which undoes
            // nothing because nothing was written.
            TUser stored;
            bool found = false;
            if (user.Id != 0) {
                found = FindById(user.Id, stored);
                // Refuses only a change that takes away the last one: the stored user is an active
                // administrator, the new state is not, and no other is left. Editing the name of
                // the sole administrator passes.
                if (found && stored.IsAdmin && stored.IsActive && (!user.IsAdmin || !user.IsActive) &&
                    CountOtherActiveAdmins(user.Id) == 0)
                    throw EUserError(
                        QStringLiteral("To jedyny aktywny administrator - nie można go wyłączyć ani odebrać "
                                       "mu uprawnień administratora."));
                // An update does not write these two columns, so the stored values are copied to
                // make the returned record agree with the row, whatever the caller had in them.
                user.CreatedAt = stored.CreatedAt;
                user.LastLoginAt = stored.LastLoginAt;
            }

            // Inactive roles are included, because a role stays assigned while it is inactive and
            // must not be reported as missing.
            roles = GetRoles(false);
            // Roles held in every company and roles held in one company are tested together. An id
            // occurring in both is looked up twice, which does no harm.
            TUserRoleIds referenced = user.RoleIds;
            for (const TUserCompanyRole& pair : user.CompanyRoles)
                referenced.append(pair.RoleId);
            for (int roleId : referenced)
                if (IndexOfRole(roles, roleId) < 0)
                    throw EUserError(Format(
                        QStringLiteral("Rola o identyfikatorze %d nie istnieje - mogła zostać usunięta."),
                        {roleId}));

            // One reading of the clock serves both dates, so a new user has equal creation and
            // modification times.
            const QDateTime now = Now();
            if (user.CreatedAt.isNull())
                user.CreatedAt = now;
            user.ModifiedAt = now;
            // Remembered logins end when the password hash differs from the stored one or the
            // account is saved as inactive. For a new user it stays false; DeleteUserRows has
            // already cleared anything under that id.
            const bool revoke = found && (stored.PasswordHash != user.PasswordHash || !user.IsActive);

            if (user.Id == 0) {
                // The number must be known before anything else is written, as the clean-up, the
                // row and the side tables all use it.
                user.Id = NextUserId();
                DeleteUserRows(user.Id); // leftovers of an earlier user under this id, if any
                InsertRow(QStringLiteral("uzytkownik"), UserMap().Write(user)); // the store gives the id
            } else if (Update(QStringLiteral("uzytkownik"), UserMap().Write(user), ById) == 0) {
                throw EUserError(Format(
                    QStringLiteral("Użytkownik o identyfikatorze %d nie istnieje - mógł zostać usunięty."),
                    {user.Id}));
            }
            // Follows the insert or update so that the side rows have their user row. A failure
            // here rolls back the row as well.
            SaveUserDetails(user);
            if (revoke)
                DeleteRememberTokens(user.Id);
        },
        checkLogin);

    // The rights from roles are recomputed from the list read inside the transaction, for the
    // company the record carries, so the caller does not keep rights of roles just taken away.
    user.ApplyRoles(user.PermissionsCompanyId, roles);
    AUser = user;
}

// The database's own message is dropped; callers get the program's text in the exception type they
// already handle.
void TUserRepository::RaiseDuplicate(const EDatabaseError&)
{
    throw EUserError(DuplicateDataText());
}

// An id that does not exist is no error: the return leaves the lambda and the empty transaction
// ends normally. The refusals come before the first DELETE.
void TUserRepository::Delete(int AId)
{
    RunInTransaction([&] {
        TUser stored;
        if (!FindById(AId, stored))
            return;
        if (stored.IsAdmin && stored.IsActive && CountOtherActiveAdmins(AId) == 0)
            throw EUserError(QStringLiteral("Nie można usunąć jedynego aktywnego administratora."));
        const QString usage = UsageDescription(AId);
        if (!usage.isEmpty())
            throw EUserError(
                Format(QStringLiteral("Nie można usunąć użytkownika %s: %s. Oznacz konto jako nieaktywne."),
                       {stored.DisplayName(), usage}));
        // Side rows go before the user row they refer to.
        DeleteUserRows(AId);
        Connection().Execute(QStringLiteral("DELETE FROM uzytkownik WHERE id = :id"), {DbParam("id", AId)});
    });
}

// Ends every way of signing in that was remembered for the user, on all workstations. Save and
// ChangePassword call it in their own transactions, so the old logins end together with the change
// that caused it.
void TUserRepository::DeleteRememberTokens(int AUserId)
{
    const TDbParams params{{QStringLiteral("id_uzytkownik"), AUserId}};
    Connection().Execute(
        QStringLiteral("DELETE FROM uzytkownik_zapamietanie WHERE id_uzytkownik = :id_uzytkownik"), params);
    if (TableExists(&Connection(), QStringLiteral("uzytkownik_totp_zaufane")))
        Connection().Execute(
            QStringLiteral("DELETE FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :id_uzytkownik"),
            params);
}

// ---- Roles ----

TUserRoleArray TUserRepository::GetRoles(bool AActiveOnly)
{
    const TDbRows rows =
        Connection().Query(RoleSelect() + (AActiveOnly ? QStringLiteral(" WHERE aktywny = 1") : QString()));
    // Each role takes one more query for its rights.
    TUserRoleArray roles;
    roles.reserve(rows.Count());
    for (const TDbRow& row : rows) {
        TUserRole role = ReadRole(row);
        role.Permissions = LoadPermissions(RolePermissionTable, RoleKeyColumn, role.Id);
        roles.append(role);
    }
    // The same locale order as for logins. RoleNamesText keeps the order of the list it is given,
    // so texts built from this one are sorted too.
    std::stable_sort(roles.begin(), roles.end(), [](const TUserRole& A, const TUserRole& B) {
        return CompareTextLocale(A.Name, B.Name) < 0;
    });
    return roles;
}

bool TUserRepository::FindRole(int AId, TUserRole& ARole)
{
    // Reads straight into ARole, unlike FindById, so the caller should use the record only after a
    // true result.
    if (!ReadFirst(RoleSelect() + QStringLiteral(" WHERE id = :id"), {DbParam("id", AId)}, ARole, ReadRole))
        return false;
    ARole.Permissions = LoadPermissions(RolePermissionTable, RoleKeyColumn, ARole.Id);
    return true;
}

// Follows the pattern of Save: a normalised copy is checked and written, and ARole receives the
// new id and dates only when the transaction has succeeded.
void TUserRepository::SaveRole(TUserRole& ARole)
{
    TUserRole role = NormalizeRole(ARole);
    const QString message = ValidateRole(role);
    if (!message.isEmpty())
        throw EUserError(message);
    // Kept apart from role.Id, which changes once a new role is numbered. With 0 any role of the
    // same name is a clash; with 5 a match on role 5 itself is allowed, so a role can be saved
    // under its present name.
    const int id = role.Id;
    auto checkName = [&](const TUserRoleArray& ARoles) {
        const int sameName = IndexOfRoleName(ARoles, role.Name);
        if (sameName >= 0 && ARoles.at(sameName).Id != id)
            throw EUserError(Format(QStringLiteral("Rola \"%s\" już istnieje."), {role.Name}));
    };

    // The name is checked inside the write's transaction: a role another administrator added a
    // moment ago counts.
    RunInTransaction(
        [&] {
            // One list answers three questions: whether the name is free, whether the role still
            // exists, and when it was created.
            const TUserRoleArray roles = GetRoles(false);
            checkName(roles);
            if (role.Id != 0) {
                const int index = IndexOfRole(roles, role.Id);
                if (index < 0)
                    throw EUserError(Format(
                        QStringLiteral("Rola o identyfikatorze %d nie istnieje - mogła zostać usunięta."),
                        {role.Id}));
                role.CreatedAt = roles.at(index).CreatedAt;
            }
            const QDateTime now = Now();
            if (role.CreatedAt.isNull())
                role.CreatedAt = now;
            role.ModifiedAt = now;

            if (role.Id == 0) {
                role.Id = NextRoleId();
                InsertRow(QStringLiteral("rola"), RoleMap().Write(role));
            } else {
                // The row count is not needed here, since the role was found in the list read
                // earlier in this transaction.
                Update(QStringLiteral("rola"), RoleMap().Write(role), ById);
            }
            // Comes after the insert because the rights rows refer to the role by its id.
            SavePermissions(RolePermissionTable, RoleKeyColumn, role.Id, role.Permissions);
        },
        [&] { checkName(GetRoles(false)); });
    ARole = role;
}

void TUserRepository::DeleteRole(int AId)
{
    // The holders are looked up inside the delete's transaction: a user given the role a moment
    // ago keeps it.
    RunInTransaction([&] {
        TUserRole role;
        // A role that is already gone counts as deleted and raises nothing.
        if (!FindRole(AId, role))
            return;
        const QString holders = RoleUserNames(AId);
        if (!holders.isEmpty())
            throw EUserError(
                Format(QStringLiteral("Rolę \"%s\" mają użytkownicy: %s. Odbierz ją użytkownikom albo "
                                      "oznacz rolę jako nieaktywną."),
                       {role.Name, holders}));
        // Rights rows go first, as they refer to the role. There are no rows of holders to remove,
        // because any holder has stopped the deletion above.
        Connection().Execute(QStringLiteral("DELETE FROM rola_uprawnienie WHERE id_rola = :id_rola"),
                             {DbParam("id_rola", AId)});
        Connection().Execute(QStringLiteral("DELETE FROM rola WHERE id = :id"), {DbParam("id", AId)});
    });
}

// Lists everyone who holds the role, everywhere or in a single company, inactive users included.
// An empty text means no holders, and DeleteRole takes it as permission to go on.
QString TUserRepository::RoleUserNames(int ARoleId)
{
    // Two IN conditions joined by OR, rather than joins, give one row per user, so someone holding
    // the role in all companies and in two particular ones is still named once.
    const TDbRows rows = Connection().Query(
        QStringLiteral(R"(SELECT u.login, u.imie_nazwisko
                FROM uzytkownik u
                WHERE u.id IN (SELECT r.id_uzytkownik
                FROM uzytkownik_rola r
                WHERE r.id_rola = :id_rola) OR u.id IN (SELECT f.id_uzytkownik
                FROM uzytkownik_rola_firma f
                WHERE f.id_rola = :id_rola_firma))"),
        {{QStringLiteral("id_rola"), ARoleId}, {QStringLiteral("id_rola_firma"), ARoleId}});
    TUserArray users;
    for (const TDbRow& row : rows) {
        // Only login and full name are filled, which is all that sorting and DisplayName need;
        // these records must not leave the method.
        TUser user;
        user.Login = row.Text(QStringLiteral("login"));
        user.FullName = row.Text(QStringLiteral("imie_nazwisko"));
        users.append(user);
    }
    SortByLogin(users);
    QStringList names;
    for (const TUser& user : std::as_const(users))
        names << user.DisplayName();
    return names.join(QStringLiteral(", "));
}

// Changes only the record in memory. The roles are read again, so rights altered since the user
// was loaded take effect. Whether the user may work in that company is not asked here.
void TUserRepository::ApplyCompany(TUser& AUser, int ACompanyId)
{
    AUser.ApplyRoles(ACompanyId, GetRoles(false));
}

// ---- Sign-in ----

TLoginResult TUserRepository::Authenticate(const QString& ALogin, const QString& APassword, TUser& AUser)
{
    // The record stays cleared for every result but lrSuccess, so no details of a refused user
    // reach the caller.
    AUser = TUser();
    TUser user;
    if (!FindByLogin(ALogin, user)) {
        // As long as a wrong password takes, so the time of the answer does not tell which failed.
        DummyPasswordDerivation(APassword);
        return lrUnknownUser;
    }
    // A hash of an older form is checked in a fraction of that time; top it up for the same reason.
    if (PasswordNeedsRehash(user.PasswordHash))
        DummyPasswordDerivation(APassword);
    if (!user.CheckPassword(APassword))
        return lrWrongPassword;
    // Asked only after the password has matched, so that the state of an account is told only to
    // someone who knows its password.
    if (!user.IsActive)
        return lrInactive;

    // The earlier time is not a mapped column, so it exists only in the record handed out by this
    // sign-in. It must be copied before LastLoginAt is overwritten.
    user.PreviousLoginAt = user.LastLoginAt;
    user.LastLoginAt = Now();
    // Sign-in is a moment when the plain password is at hand, so a hash of an older form is
    // replaced now, without the user noticing.
    if (PasswordNeedsRehash(user.PasswordHash))
        user.PasswordHash = HashPassword(APassword);
    // Writes the time and the hash in one statement, the hash even when it has not changed. The
    // modification date is left alone, because signing in is not an edit.
    Connection().Execute(QStringLiteral(R"(UPDATE uzytkownik
            SET data_ostatniego_logowania = :data_ostatniego_logowania,
                skrot_hasla = :skrot_hasla
            WHERE id = :id)"),
                         {{QStringLiteral("data_ostatniego_logowania"), user.LastLoginAt},
                          {QStringLiteral("skrot_hasla"), user.PasswordHash},
                          {QStringLiteral("id"), user.Id}});
    AUser = user;
    return lrSuccess;
}

// The sign-in without a password, so the hash is not written. The record is updated along with the
// row, and AuthenticateToken takes the new expiry from LastLoginAt.
void TUserRepository::RecordLogin(TUser& AUser)
{
    AUser.PreviousLoginAt = AUser.LastLoginAt;
    AUser.LastLoginAt = Now();
    Connection().Execute(
        QStringLiteral(
            "UPDATE uzytkownik SET data_ostatniego_logowania = :data_ostatniego_logowania WHERE id = :id"),
        {{QStringLiteral("data_ostatniego_logowania"), AUser.LastLoginAt}, {QStringLiteral("id"), AUser.Id}});
}

// Signs in with a selector, which finds the row, and a secret, which proves the right to it.
// Blank, unknown, expired and mismatched tokens all give lrRememberExpired, so the caller cannot
// tell them apart.
TLoginResult TUserRepository::AuthenticateToken(const QString& ASelector, const QString& ASecret,
                                                const QString& AStation, TUser& AUser)
{
    AUser = TUser();
    if (TrimText(ASelector).isEmpty() || TrimText(ASecret).isEmpty())
        return lrRememberExpired;
    const TDbRows rows =
        Connection().Query(QStringLiteral(R"(SELECT id_uzytkownik, skrot_klucza, stanowisko, wazny_do
                FROM uzytkownik_zapamietanie
                WHERE selektor = :selektor)"),
                           {{QStringLiteral("selektor"), ASelector}});
    if (rows.IsEmpty())
        return lrRememberExpired;
    const TDbRow& row = rows.First();
    const QDateTime validTo = row.DateTime(QStringLiteral("wazny_do"));
    // Filled by the last of the tests below. They stop at the first failure, so the user is read
    // only for a token that is in date, on its own workstation and with the right secret.
    TUser user;
    // A token that fails any test is ended at once: whoever presents a wrong secret, or the
    // right one on another workstation, gets no second try with it.
    const bool refused =
        validTo.isNull() || Now() > validTo ||
        !SameTextAscii(TrimText(row.Text(QStringLiteral("stanowisko"))), StationName(AStation)) ||
        !SameDigest(Sha256Hex(ASecret), row.Text(QStringLiteral("skrot_klucza"))) ||
        !FindById(row.Int(QStringLiteral("id_uzytkownik")), user);
    if (refused) {
        DeleteRememberToken(ASelector);
        return lrRememberExpired;
    }
    // The token is not deleted in this case, unlike after a failed test.
    if (!user.IsActive)
        return lrInactive;

    // Each use moves the expiry to RememberTokenDays from now: were that 30, a token used on day
    // 20 would last until day 50. The sign-in time and the new expiry are saved together or not at
    // all. Selector and secret stay the same.
    RunInTransaction([&] {
        RecordLogin(user);
        Connection().Execute(QStringLiteral(R"(UPDATE uzytkownik_zapamietanie
                SET wazny_do = :wazny_do, ostatnie_uzycie = :ostatnie_uzycie
                WHERE selektor = :selektor)"),
                             {{QStringLiteral("wazny_do"), user.LastLoginAt.addDays(RememberTokenDays)},
                              {QStringLiteral("ostatnie_uzycie"), user.LastLoginAt},
                              {QStringLiteral("selektor"), ASelector}});
    });
    AUser = user;
    return lrSuccess;
}

// The table receives only the SHA-256 digest of the secret, so the secret itself is available just
// this once, through ASecret, and cannot be read back later.
void TUserRepository::CreateRememberToken(int AUserId, const QString& AStation, QString& ASelector,
                                          QString& ASecret)
{
    const QString selector = RandomHex(16);
    const QString secret = RandomHex(32);
    const QDateTime now = Now();
    Connection().Execute(
        QStringLiteral(R"(INSERT INTO uzytkownik_zapamietanie (id_uzytkownik, selektor, skrot_klucza,
                    stanowisko, utworzono, wazny_do, ostatnie_uzycie)
                VALUES (:id_uzytkownik, :selektor, :skrot_klucza, :stanowisko, :utworzono,
                    :wazny_do, :ostatnie_uzycie))"),
        {{QStringLiteral("id_uzytkownik"), AUserId},
         {QStringLiteral("selektor"), selector},
         {QStringLiteral("skrot_klucza"), Sha256Hex(secret)},
         {QStringLiteral("stanowisko"), StationName(AStation)},
         {QStringLiteral("utworzono"), now},
         {QStringLiteral("wazny_do"), now.addDays(RememberTokenDays)},
         {QStringLiteral("ostatnie_uzycie"), now}});
    // Set after the insert, so a failed insert leaves the caller's texts as they were and no token
    // without a row is handed out.
    ASelector = selector;
    ASecret = secret;
}

// An unknown selector matches no row and is not an error, so ending a token twice is harmless.
void TUserRepository::DeleteRememberToken(const QString& ASelector)
{
    Connection().Execute(QStringLiteral("DELETE FROM uzytkownik_zapamietanie WHERE selektor = :selektor"),
                         {{QStringLiteral("selektor"), ASelector}});
}

// Counts rows without looking at the expiry date, so tokens that have run out but were not
// presented again are included.
int TUserRepository::RememberTokenCount(int AUserId)
{
    return ScalarInteger(
        QStringLiteral("SELECT COUNT(*) FROM uzytkownik_zapamietanie WHERE id_uzytkownik = :id_uzytkownik"),
        {{QStringLiteral("id_uzytkownik"), AUserId}});
}

void TUserRepository::ChangePassword(int AId, const QString& ANewPassword)
{
    QString message;
    if (!ValidatePassword(ANewPassword, message))
        throw EUserError(message);
    // Computed before the transaction opens, so the deliberately slow derivation does not hold it
    // open.
    const QString hash = HashPassword(ANewPassword);
    // One transaction: a new password never stands while the old remembered logins still work.
    RunInTransaction([&] {
        // The flag demanding a new password is cleared in the same statement. No row changed means
        // no such user, and the exception then ends the transaction.
        if (Connection().Execute(QStringLiteral(R"(UPDATE uzytkownik
                SET skrot_hasla = :skrot_hasla, wymagana_zmiana_hasla = 0,
                    data_modyfikacji = :data_modyfikacji
                WHERE id = :id)"),
                                 {{QStringLiteral("skrot_hasla"), hash},
                                  {QStringLiteral("data_modyfikacji"), Now()},
                                  {QStringLiteral("id"), AId}}) == 0)
            throw EUserError(Format(QStringLiteral("Użytkownik o identyfikatorze %d nie istnieje."), {AId}));
        DeleteRememberTokens(AId);
    });
}

void TUserRepository::SetWindowScale(int AId, int AScale)
{
    // Scales of 100, 125 and 150 are stored as given; anything else, such as 110, becomes 0,
    // meaning not chosen. The modification date is not touched.
    if (Connection().Execute(
            QStringLiteral("UPDATE uzytkownik SET skala_okien = :skala_okien WHERE id = :id"),
            {{QStringLiteral("skala_okien"), IsValidWindowScale(AScale) ? AScale : 0},
             {QStringLiteral("id"), AId}}) == 0)
        throw EUserError(Format(QStringLiteral("Użytkownik o identyfikatorze %d nie istnieje."), {AId}));
}

// Returns true only when this call made the administrator. AGeneratedPassword is filled only if
// the password was also generated here; with a configured one it stays empty, so the caller knows
// whether there is something to show.
bool TUserRepository::EnsureDefaultAdmin(QString& AGeneratedPassword)
{
    AGeneratedPassword.clear();
    // A quick way out for every start but the first, taken without a lock. It is not the deciding
    // test; the count is repeated under the lock below.
    if (UserCount() != 0)
        return false;
    // No password is built into the program: the deployment configures one, or the first start
    // makes one that only the person starting the program gets to see.
    QString password = TDeploymentSettings::InitialAdminPassword();
    const bool generated = password.isEmpty();
    if (generated)
        password = GenerateInitialPassword();
    QString refused;
    // A generated password passes through the same policy as a configured one.
    if (!ValidatePassword(password, refused)) {
        WipeText(password);
        // Said with the setting's name: at start-up the policy's message alone would not tell
        // the administrator what to change.
        throw EUserError(Format(QStringLiteral("Hasło początkowe administratora (InitialAdminPassword w "
                                               "pliku %s) jest niedozwolone: %s"),
                                {TDeploymentSettings::FileName(), refused}));
    }
    TUser admin;
    InitUser(admin);
    admin.Login = DefaultAdminLogin;
    admin.FullName = QStringLiteral("Administrator");
    admin.IsAdmin = true;
    // The starting password is meant for the first sign-in; ChangePassword clears this flag.
    admin.MustChangePassword = true;
    // Set only after Save returns. The return inside the lambda leaves just the lambda, so this
    // flag is how the outer code learns which way it went.
    bool created = false;
    try {
        admin.SetPassword(password);
        // Two programs starting on a new database at the same moment: the second waits here and
        // then finds the administrator made, so only one password was ever shown.
        RunInTransaction([&] {
            // The lock must come before the count: with the order reversed, two programs could
            // both count 0 and both create an administrator.
            LockForSetup(Connection(), QStringLiteral("uzytkownik"));
            if (UserCount() != 0)
                return;
            // Save runs its own RunInTransaction inside this one, so the lock and the new rows
            // belong to a single piece of work.
            Save(admin);
            created = true;
        });
    } catch (...) {
        // Every way out wipes the plain password, the failing ones included; the exception then
        // goes on unchanged.
        WipeText(password);
        throw;
    }
    // Another program made the administrator first. The password from this run belongs to no
    // account, so it is wiped and not reported.
    if (!created) {
        WipeText(password);
        return false;
    }
    if (generated)
        AGeneratedPassword.swap(password); // handed over, not copied: one buffer holds it
    // After the swap this holds only the cleared text that came from AGeneratedPassword; a
    // configured password is still here and is wiped now.
    WipeText(password);
    return true;
}

// The columns are taken from the maps that read and write the two tables, so this list follows any
// change to a map by itself. The side tables are written by hand-made SQL and are not listed.
QList<TDbMappedTable> UserMappedTables()
{
    return {{QStringLiteral("uzytkownik"), UserMap().Columns(), {}},
            {QStringLiteral("rola"), RoleMap().Columns(), {}}};
}
