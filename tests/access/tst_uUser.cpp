/*
 * Covers users, roles and the rights they grant for named program functions. Functions sit in a
 * registry shared by the tests, along with the rights each one offers; init resets it to two
 * entries before each test and data row. Rights set on a user directly and rights collected by
 * ApplyRoles for one company are joined, then cut down to what the registry offers. Normalising
 * and validating of users, roles and id lists are tested too, as are password rules and stored
 * hash forms. Small helpers build a user, a role or a hash text, which the rows then vary.
 */
#include "access/uPasswordHash.h"
#include "access/uUser.h"
#include "foundation/uAppText.h"
#include "uTestSupport.h"

// Lets QVariant hold the set, which is how addColumn and QFETCH carry it from a data row to its
// test.
Q_DECLARE_METATYPE(TUserPermissions)

// Failed comparisons show the rights by name.
char* toString(const TUserPermissions& ASet)
{
    // Qt Test frees the returned text with delete[], so it must be a copy from qstrdup; the
    // temporary UTF-8 array is gone once this statement ends.
    return qstrdup(PermissionsText(ASet).toUtf8().constData());
}

namespace {

// Written in the normalised form, upper case without blanks around, so it can be compared directly
// with the codes that come back.
const QString Projects = QStringLiteral("PROJECTS");
// upSend and upReceive are left out on purpose: a row below grants upSend and expects it to be
// ignored.
const TUserPermissions ProjectRights{upView, upAdd, upEdit, upDelete, upPrint};

// InitUser makes the user active. Tests that need an administrator, rights or a password hash add
// them to the returned copy.
TUser ActiveUser()
{
    TUser user;
    InitUser(user);
    user.Id = 7;
    user.Login = QStringLiteral("jan");
    return user;
}

// The code is stored as given, not normalised, so a test can pass "projects" and see whether it is
// matched with PROJECTS.
TUserRole Role(int AId, bool AActive, const QString& ACode, TUserPermissions ASet)
{
    TUserRole role;
    InitRole(role);
    role.Id = AId;
    role.Name = QStringLiteral("Rola %1").arg(AId);
    role.IsActive = AActive;
    role.Permissions = {{ACode, ASet}};
    return role;
}

// Puts the text together without deriving anything: the key is filler, so the result has a valid
// form but is not made from a password. With the defaults the tag starts at 0, the count at 14,
// the salt at 21 and the key at 46, and rows below cut into the text by these offsets.
QString CurrentHash(int ASaltBytes = 16, int AKeyBytes = 32,
                    const QString& AIterations = QStringLiteral("600000"))
{
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(AIterations, QString::fromLatin1(QByteArray(ASaltBytes, 's').toBase64()),
             QString::fromLatin1(QByteArray(AKeyBytes, 'k').toBase64()));
}

} // namespace

class TestUser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test and each data row. The registry outlives a single test,
    // so without the clearing a function added by one test would change the counts of 2 and 3 that
    // others expect.
    void init()
    {
        ClearAppFunctions();
        RegisterAppFunction(Projects, QStringLiteral("Projekty"), QStringLiteral("Projekty"), ProjectRights);
        // Offers no right at all, not even viewing; the empty set must stay empty and not gain
        // upView on registration.
        RegisterAppFunction(QStringLiteral("NO_VIEW"), QString(), QString(), TUserPermissions());
    }

    void permissionTexts()
    {
        QCOMPARE(PermissionCaption(upSend), QStringLiteral("Wysyłka"));
        QCOMPARE(PermissionColumn(upSend), QStringLiteral("wysylanie"));
        // 7 and -1 lie outside the enumeration. Such casts give an empty text instead of reading
        // past a table or raising an error.
        QCOMPARE(PermissionCaption(TUserPermission(7)), QString());
        QCOMPARE(PermissionColumn(TUserPermission(-1)), QString());
        QCOMPARE(PermissionsText({}), QStringLiteral("brak"));
        // The text follows the order of the rights, not the order in which they were listed.
        QCOMPARE(PermissionsText({upEdit, upView}), QStringLiteral("podgląd, edycja"));
        // Any other right is useless without viewing, so upView is added to a set that is not
        // empty.
        QCOMPARE(NormalizePermissions({upPrint}), (TUserPermissions{upView, upPrint}));
        QCOMPARE(NormalizePermissions({}), TUserPermissions());
        // 0x41 is 64 + 1: one bit for each of the two rights, with the whole set held in a single
        // byte.
        QCOMPARE(TUserPermissions({upView, upReceive}).Bits(), quint8(0x41));
    }

    void effectiveRights_data()
    {
        QTest::addColumn<TUser>("user");
        QTest::addColumn<QString>("code");
        QTest::addColumn<TUserPermissions>("expected");

        TUser admin = ActiveUser();
        admin.IsAdmin = true;
        // An administrator needs no entries of his own, but still gets no more than the function
        // offers.
        QTest::newRow("administrator: what the function offers") << admin << Projects << ProjectRights;
        // A code missing from the registry falls back to the default set instead of giving
        // nothing.
        QTest::newRow("administrator: unregistered code")
            << admin << QStringLiteral("OTHER") << DefaultAvailablePermissions;
        // Being inactive outweighs being an administrator, so the same account loses all rights.
        TUser inactiveAdmin = admin;
        inactiveAdmin.IsActive = false;
        QTest::newRow("inactive administrator") << inactiveAdmin << Projects << TUserPermissions();

        TUser editor = ActiveUser();
        editor.Permissions = {{Projects, {upEdit}}};
        QTest::newRow("edit alone gains view") << editor << Projects << TUserPermissions{upView, upEdit};

        TUser sender = ActiveUser();
        // The function does not offer upSend, so the granted set is cut from view and send to view
        // alone.
        sender.Permissions = {{Projects, {upView, upSend}}};
        QTest::newRow("right not offered is ignored") << sender << Projects << TUserPermissions{upView};

        TUser spaced = ActiveUser();
        // Both the stored code and the one asked for are normalised before they are compared; here
        // neither is in upper case.
        spaced.Permissions = {{QStringLiteral("  projects "), {upView, upDelete}}};
        QTest::newRow("code ignoring case and blanks")
            << spaced << QStringLiteral("Projects") << TUserPermissions{upView, upDelete};

        TUser noView = ActiveUser();
        // The grant names view and edit, but the registry offers an empty set for this function,
        // so nothing is left.
        noView.Permissions = {{QStringLiteral("NO_VIEW"), {upView, upEdit}}};
        QTest::newRow("function without view right")
            << noView << QStringLiteral("NO_VIEW") << TUserPermissions();

        TUser nothing = ActiveUser();
        nothing.Permissions = {{QStringLiteral("OTHER"), {upView}}};
        QTest::newRow("no entry for the function") << nothing << Projects << TUserPermissions();

        TUser direct = ActiveUser();
        direct.Permissions = {{Projects, {upAdd}}};
        // Add comes from the user and print from a role. The two are joined first, and the missing
        // upView is then supplied as for a single set.
        direct.RolePermissions = {{Projects, {upPrint}}};
        QTest::newRow("direct and role rights add up")
            << direct << Projects << TUserPermissions{upView, upAdd, upPrint};
    }
    void effectiveRights()
    {
        QFETCH(TUser, user);
        QFETCH(QString, code);
        QFETCH(TUserPermissions, expected);
        QCOMPARE(user.EffectivePermissions(code), expected);
        // CanView and HasPermission must agree with the full set, since callers use them in place
        // of EffectivePermissions.
        QCOMPARE(user.CanView(code), expected.Contains(upView));
        QCOMPARE(user.HasPermission(code, upEdit), expected.Contains(upEdit));
        // A number outside the enumeration is denied in all rows, the administrator's included.
        QVERIFY(!user.HasPermission(code, TUserPermission(9)));
    }

    void rolesCountOnlyWhereApplied()
    {
        // Role 3 spells the code in lower case and role 2 is inactive, so merging and skipping are
        // both put to the test.
        const TUserRoleArray roles = {Role(1, true, Projects, {upView}), Role(2, false, Projects, {upEdit}),
                                      Role(3, true, QStringLiteral("projects"), {upAdd}),
                                      Role(4, true, Projects, {upDelete})};
        TUser user = ActiveUser();
        user.RoleIds = {1, 2};                                             // 2 is inactive
        user.CompanyRoles = {{10, 3}, {20, 4}};                            // 3 in company 10, 4 in company 20
        // Filling RoleIds and CompanyRoles grants nothing by itself; the rights are worked out
        // when ApplyRoles runs, so it has to be called again after the roles or the company
        // change.
        QCOMPARE(user.EffectivePermissions(Projects), TUserPermissions()); // never applied

        // Company 0 stands for no company: just the general roles 1 and 2 count, and 2 is
        // inactive, which leaves view.
        user.ApplyRoles(0, roles);
        QCOMPARE(user.PermissionsCompanyId, 0);
        QCOMPARE(user.EffectivePermissions(Projects), TUserPermissions{upView});

        user.ApplyRoles(10, roles);
        // The list of ids still contains the inactive role 2. Inactive roles are left out when
        // rights are collected, not when ids are listed.
        QCOMPARE(user.EffectiveRoleIds(10), (TUserRoleIds{1, 2, 3}));
        QCOMPARE(user.EffectivePermissions(Projects), (TUserPermissions{upView, upAdd}));
        QCOMPARE(user.RolePermissions.size(), 1); // both roles' codes merged into one entry
        QCOMPARE(user.RolePermissions.first().FunctionCode, Projects);

        // Each call starts afresh. Role 1 still gives view and role 4 gives delete, while the add
        // right gained from role 3 in company 10 is gone.
        user.ApplyRoles(20, roles);
        QCOMPARE(user.EffectivePermissions(Projects), (TUserPermissions{upView, upDelete}));
    }

    void companyAccess()
    {
        TUser user = ActiveUser();
        QVERIFY(user.CanAccessCompany(5)); // empty list: all companies
        user.CompanyIds = {3};
        QVERIFY(user.CanAccessCompany(3));
        QVERIFY(!user.CanAccessCompany(5));
        // 0 means no company is chosen and passes even when the list names others.
        QVERIFY(user.CanAccessCompany(0));
        user.IsAdmin = true;
        // Company access does not look at IsActive for an administrator, unlike
        // EffectivePermissions, which gives an inactive one nothing. A caller must not take this
        // answer as proof of an active account.
        user.IsActive = false;
        QVERIFY(user.CanAccessCompany(5));
    }

    void setPermissionsOfAndNormalisation()
    {
        TFunctionPermissionArray list;
        // The code is trimmed and put in upper case and the set gains upView on the way in, so the
        // list stays normalised.
        SetPermissionsOf(list, QStringLiteral(" tasks "), {upPrint});
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).FunctionCode, QStringLiteral("TASKS"));
        QCOMPARE(list.at(0).Permissions, (TUserPermissions{upView, upPrint}));
        SetPermissionsOf(list, Projects, {upView});
        SetPermissionsOf(list, QStringLiteral("Tasks"), {upEdit}); // replaced in place
        QCOMPARE(list.at(0).Permissions, (TUserPermissions{upView, upEdit}));
        QCOMPARE(list.at(1).FunctionCode, Projects);
        // An empty set removes the entry instead of storing one without rights; Projects then
        // moves up to index 0.
        SetPermissionsOf(list, QStringLiteral("tasks"), {});
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).FunctionCode, Projects);
        SetPermissionsOf(list, QStringLiteral("ABSENT"), {}); // nothing to remove
        QCOMPARE(list.size(), 1);

        // Of the four entries, the blank code and the one without rights drop out, and "b" and "
        // B" are the same code. One entry is left, with add and print joined and view supplied.
        const TFunctionPermissionArray raw = {{QStringLiteral("b"), {upAdd}},
                                              {QStringLiteral("  "), {upView}},
                                              {QStringLiteral("a"), {}},
                                              {QStringLiteral(" B"), {upPrint}}};
        const TFunctionPermissionArray normal = NormalizeFunctionPermissions(raw);
        QCOMPARE(normal.size(), 1);
        QCOMPARE(normal.at(0).FunctionCode, QStringLiteral("B"));
        QCOMPARE(normal.at(0).Permissions, (TUserPermissions{upView, upAdd, upPrint}));
        // Reading does not repair the list: the first "b" gives add alone, without view and
        // without the print right of the later entry.
        QCOMPARE(PermissionsOf(raw, QStringLiteral("b")), TUserPermissions{upAdd}); // as stored
    }

    void idListsAndCompanyRoles()
    {
        // Ids below 1 and repeats go and the rest is sorted: of 3, -1, 2, 3, 0 just 2 and 3
        // remain.
        QCOMPARE(NormalizeIds({3, -1, 2, 3, 0}), (TUserRoleIds{2, 3}));
        // Pairs are company first, role second, and are sorted in that order. The repeated 2/5 is
        // kept once and the pair for company 0 is dropped.
        QCOMPARE(NormalizeCompanyRoles({{2, 5}, {1, 7}, {2, 5}, {0, 3}, {2, 1}}),
                 (TUserCompanyRoleArray{{1, 7}, {2, 1}, {2, 5}}));
        TUserCompanyRoleArray roles;
        // Setting the same pair twice adds it once and company 0 is ignored. New pairs go to the
        // end, so company 2 stays ahead of company 1 until the list is normalised.
        SetCompanyRole(roles, 2, 5, true);
        SetCompanyRole(roles, 2, 5, true);
        SetCompanyRole(roles, 0, 5, true);
        SetCompanyRole(roles, 1, 9, true);
        QCOMPARE(roles, (TUserCompanyRoleArray{{2, 5}, {1, 9}}));
        QVERIFY(HasCompanyRole(roles, 1, 9));
        // Company 2 has roles 5 and 1 in stored order; the ids come back sorted.
        QCOMPARE(CompanyRoleIds(roles + TUserCompanyRoleArray{{2, 1}}, 2), (TUserRoleIds{1, 5}));
        SetCompanyRole(roles, 2, 5, false);
        QCOMPARE(roles, (TUserCompanyRoleArray{{1, 9}}));
    }

    void deletingOutsideAListRaisesTheRangeError()
    {
        TUserRoleIds ids = {4, 5};
        try {
            // With two ids the last valid index is 1, so 2 is the first one refused. The list must
            // be unchanged afterwards.
            DeleteIdAt(ids, 2);
            QFAIL("no error");
        } catch (const ERangeError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Indeks 2 poza zakresem tablicy ról (0..1)."));
        }
        QCOMPARE(ids.size(), 2);
        TFunctionPermissionArray empty;
        try {
            // An empty list has no valid index, which the message shows as the range 0..-1.
            DeleteFunctionPermission(empty, 0);
            QFAIL("no error");
        } catch (const ERangeError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Indeks 0 poza zakresem tablicy uprawnień (0..-1)."));
        }
        DeleteIdAt(ids, 0);
        QCOMPARE(ids, TUserRoleIds{5});
    }

    void registerNormalisesAndReplacesInPlace()
    {
        // A blank caption is replaced by the normalised code, so a function has something to show
        // in lists.
        RegisterAppFunction(QStringLiteral(" tasks "), QStringLiteral("  "), QStringLiteral(" Grupa "),
                            {upEdit});
        TAppFunction function;
        QVERIFY(FindAppFunction(QStringLiteral("Tasks"), function));
        QCOMPARE(function.Code, QStringLiteral("TASKS"));
        QCOMPARE(function.Caption, QStringLiteral("TASKS"));
        QCOMPARE(function.Group, QStringLiteral("Grupa"));
        QCOMPARE(function.Available, (TUserPermissions{upView, upEdit}));

        // The code matches the first entry from init, so that entry is overwritten where it stands
        // and the count stays at 3: PROJECTS, NO_VIEW and TASKS.
        RegisterAppFunction(QStringLiteral("projects"), QStringLiteral("Nowa"), QString(), {upSend});
        const TAppFunctionArray functions = RegisteredAppFunctions();
        QCOMPARE(functions.size(), 3);
        QCOMPARE(functions.at(0).Code, Projects); // kept its place
        QCOMPARE(functions.at(0).Caption, QStringLiteral("Nowa"));
        // The offered rights are replaced as a whole. The earlier add, edit, delete and print do
        // not survive.
        QCOMPARE(AvailablePermissions(Projects), (TUserPermissions{upView, upSend}));
        QCOMPARE(AvailablePermissions(QStringLiteral("UNKNOWN")), DefaultAvailablePermissions);
        // The variable still holds TASKS from the first search; a failed search must clear it so
        // that old data cannot be taken for a result.
        QVERIFY(!FindAppFunction(QStringLiteral("UNKNOWN"), function));
        QVERIFY(function.Code.isEmpty());
        QVERIFY(!IsAppFunctionRegistered(QStringLiteral("UNKNOWN")));
    }

    void registerRefusesBadCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QStringLiteral("  ")
                               << QStringLiteral("Kod funkcji programu nie może być pusty.");
        // The message quotes the code after normalising, hence the capital letters for input in
        // lower case.
        QTest::newRow("51 letters") << QString(51, QLatin1Char('a'))
                                    << QStringLiteral(
                                           "Kod funkcji programu \"%1\" jest dłuższy niż 50 znaków.")
                                           .arg(QString(51, QLatin1Char('A')));
        QTest::newRow("blank inside")
            << QStringLiteral("ab c")
            << QStringLiteral("Kod funkcji programu \"AB C\" nie może zawierać spacji.");
        QTest::newRow("tab inside") << QStringLiteral("ab\tc")
                                    << QStringLiteral(
                                           "Kod funkcji programu \"AB\tC\" nie może zawierać spacji.");
    }
    void registerRefusesBadCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        try {
            RegisterAppFunction(code, QString(), QString(), {upView});
            QFAIL("no error");
        } catch (const EArgumentException& e) {
            QCOMPARE(e.Message(), message);
        }
        // A refused code leaves the registry as it was, with the two entries from init.
        QCOMPARE(RegisteredAppFunctions().size(), 2);
        // 50 letters are the longest code allowed, one fewer than in the refused row.
        RegisterAppFunction(QString(50, QLatin1Char('a')), QString(), QString(), {upView});
        QCOMPARE(RegisteredAppFunctions().size(), 3);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("expected");
        // Both parts are cleaned before they are joined, so inner runs of blanks shrink to one and
        // the brackets hold no stray blanks.
        QTest::newRow("both") << QStringLiteral("  Jan   Kowalski ") << QStringLiteral(" jank ")
                              << QStringLiteral("Jan Kowalski (jank)");
        QTest::newRow("no login") << QStringLiteral("Jan") << QString() << QStringLiteral("Jan");
        // A name of nothing but blanks counts as missing, so the login stands alone without
        // brackets.
        QTest::newRow("no name") << QStringLiteral(" \t") << QStringLiteral("jank") << QStringLiteral("jank");
        QTest::newRow("neither") << QString() << QString() << QString();
    }
    void displayName()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, login);
        QFETCH(QString, expected);
        TUser user;
        user.FullName = fullName;
        user.Login = login;
        QCOMPARE(user.DisplayName(), expected);
    }

    void spacesAndWhitespace()
    {
        QCOMPARE(NormalizeSpaces(QStringLiteral("\t a \r\n\u00A0 b\u0001c  ")), QStringLiteral("a b c"));
        QCOMPARE(NormalizeSpaces(QStringLiteral(" \n ")), QString());
        QVERIFY(ContainsWhitespace(QStringLiteral("a\u00A0b")));
        // U+0085 is the next-line control character, which has to be caught outside the ASCII
        // range.
        QVERIFY(ContainsWhitespace(QStringLiteral("a\u0085b")));
        QVERIFY(!ContainsWhitespace(QStringLiteral("żółć_1")));
    }

    void storedPasswordHashForms_data()
    {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<bool>("valid");
        QTest::newRow("current, 90 characters") << CurrentHash() << true;
        QTest::newRow("current with line end around") << QStringLiteral(" %1\r\n").arg(CurrentHash()) << true;
        QTest::newRow("1000 iterations") << CurrentHash(16, 32, QStringLiteral("1000")) << true;
        QTest::newRow("999 iterations") << CurrentHash(16, 32, QStringLiteral("999")) << false;
        QTest::newRow("10000001 iterations") << CurrentHash(16, 32, QStringLiteral("10000001")) << false;
        // The number itself is in range, but the count may consist of digits only.
        QTest::newRow("signed count") << CurrentHash(16, 32, QStringLiteral("+600000")) << false;
        QTest::newRow("8-byte salt") << CurrentHash(8) << true;
        QTest::newRow("7-byte salt") << CurrentHash(7) << false;
        QTest::newRow("31-byte key") << CurrentHash(16, 31) << false;
        QTest::newRow("33-byte key") << CurrentHash(16, 33) << false;
        QTest::newRow("tag in upper case")
            << CurrentHash().replace(0, 13, QStringLiteral("PBKDF2-SHA256")) << false;
        QTest::newRow("fifth field") << CurrentHash() + QStringLiteral("$x") << false;
        // The salt starts at offset 21. One of its first four characters becomes a star while the
        // length stays 90, so a check of length alone would miss it.
        QTest::newRow("salt not Base64") << CurrentHash().replace(21, 4, QStringLiteral("c2*z")) << false;
        // The 24 salt characters end at offset 44, so 43 and 44 are the two padding signs.
        QTest::newRow("salt without padding") << CurrentHash().remove(43, 2) << false;
        QTest::newRow("legacy lower case") << QStringLiteral("20223f5918cb8766a6c3d72500643d21") << true;
        QTest::newRow("legacy upper case with blanks")
            << QStringLiteral(" 207023CCB44FEB4D7DADCA005CE29A64 ") << true;
        QTest::newRow("legacy with a non-hex digit")
            << QStringLiteral("207023ccb44feb4d7dadca005ce29a6g") << false;
        QTest::newRow("31 hex digits") << QStringLiteral("207023ccb44feb4d7dadca005ce29a6") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void storedPasswordHashForms()
    {
        QFETCH(QString, hash);
        QFETCH(bool, valid);
        QCOMPARE(IsPasswordHashValid(hash), valid);
        TUser user;
        user.PasswordHash = hash;
        // The method of the user has to give the same verdict as the free function for each form.
        QCOMPARE(user.HasValidPasswordHash(), valid);
    }

    void parsedHashParts()
    {
        TPasswordHashParts parts;
        QCOMPARE(CurrentHash().size(), 90);
        QVERIFY(ParsePasswordHash(CurrentHash(), parts));
        QCOMPARE(parts.Iterations, 600000u);
        QCOMPARE(parts.Salt, QByteArray(16, 's'));
        QCOMPARE(parts.Key, QByteArray(32, 'k'));
        // The parts still hold the values of the successful call above; a failed parse must empty
        // them.
        QVERIFY(!ParsePasswordHash(QStringLiteral("garbage"), parts));
        QVERIFY(parts.Salt.isEmpty());
    }

    // Every place that sets a password asks this one rule.
    void passwordPolicy_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("7") << QStringLiteral("Hasło#7") << false;
        QTest::newRow("8") << QStringLiteral("Hasło#78") << true;
        // Passwords are not trimmed, so eight blanks are eight characters.
        QTest::newRow("blanks count") << QStringLiteral("        ") << true;
        // Four letters outside the basic plane are eight UTF-16 units but four characters.
        QTest::newRow("surrogate pairs")
            << QString::fromUcs4(U"\U0001F600\U0001F600\U0001F600\U0001F600") << false;
    }
    void passwordPolicy()
    {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        const QString refusal = QStringLiteral("Hasło musi mieć co najmniej 8 znaków.");
        // Starts out filled to show that an accepted password clears the message.
        QString message = QStringLiteral("x");
        QCOMPARE(ValidatePassword(password, message), accepted);
        QCOMPARE(message, accepted ? QString() : refusal);

        TUser user;
        // Gives SetPassword something to lose: after a refusal this hash must still be there.
        user.PasswordHash = CurrentHash();
        if (accepted) {
            user.SetPassword(password);
            QVERIFY(user.CheckPassword(password));
        } else {
            QVERIFY_THROWS_EXCEPTION(EArgumentException, user.SetPassword(password));
            QCOMPARE(user.PasswordHash, CurrentHash());
        }
        // The policy is checked here as well. Two equal but short passwords are reported on the
        // password field, not on the confirmation.
        const TUserValidationResult confirm = ValidatePasswordConfirm(password, password);
        QCOMPARE(confirm.Message, accepted ? QString() : refusal);
        QCOMPARE(int(confirm.Field), accepted ? int(ufNone) : int(ufPassword));
    }

    // A hash made before the policy still checks its password, the empty one too.
    void shortPasswordsStillVerify()
    {
        // Neither hashing with given parameters nor verifying asks the policy; if verifying did,
        // owners of older short passwords could no longer log in.
        for (const QString& password : {QString(), QStringLiteral("abc")})
            QVERIFY(VerifyPassword(password, HashPasswordWith(password, QByteArray(16, 's'), 1000)));
    }

    void validateLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("message");
        // The login is trimmed before it is checked, so blanks at its ends are not an error while
        // one inside is.
        QTest::newRow("blanks around") << QStringLiteral("  jan  ") << QString();
        QTest::newRow("empty") << QStringLiteral("   ") << QStringLiteral("Podaj login użytkownika.");
        QTest::newRow("50") << QString(50, QLatin1Char('x')) << QString();
        QTest::newRow("51") << QString(51, QLatin1Char('x'))
                            << QStringLiteral("Login może mieć najwyżej 50 znaków.");
        QTest::newRow("blank inside")
            << QStringLiteral("jan k") << QStringLiteral("Login nie może zawierać spacji.");
        QTest::newRow("tab inside") << QStringLiteral("jan\tk")
                                    << QStringLiteral("Login nie może zawierać spacji.");
    }
    void validateLogin()
    {
        QFETCH(QString, login);
        QFETCH(QString, message);
        const TUserValidationResult result = ValidateLogin(login);
        QCOMPARE(result.Message, message);
        QCOMPARE(result.Field, message.isEmpty() ? ufNone : ufLogin);
        QCOMPARE(result.HasError(), !message.isEmpty());
    }

    void validateUser_data()
    {
        QTest::addColumn<TUser>("user");
        // Kept as int so that the column does not need the enumeration registered as a meta type.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");

        TUser good = ActiveUser();
        good.PasswordHash = QStringLiteral("20223f5918cb8766a6c3d72500643d21");
        QTest::newRow("valid with legacy hash") << good << int(ufNone) << QString();

        TUser first = good;
        // Both the login and the password hash are missing, but the result carries one message, so
        // the login has to be checked first.
        first.Login.clear();
        first.PasswordHash.clear();
        QTest::newRow("only the first failure")
            << first << int(ufLogin) << QStringLiteral("Podaj login użytkownika.");

        TUser noHash = good;
        noHash.PasswordHash.clear();
        QTest::newRow("no hash") << noHash << int(ufPassword) << QStringLiteral("Ustaw hasło użytkownika.");

        TUser longName = good;
        // 104 characters as typed and 100 after normalising, which is the limit; the length is
        // measured on the cleaned name.
        longName.FullName = QStringLiteral("  ") + QString(100, QLatin1Char('n')) + QStringLiteral("  ");
        QTest::newRow("100 after normalising") << longName << int(ufNone) << QString();
        longName.FullName += QStringLiteral("x");
        QTest::newRow("101") << longName << int(ufFullName)
                             << QStringLiteral("Imię i nazwisko może mieć najwyżej 100 znaków.");

        // Each call starts from a fresh copy of the valid user, so a row can fail on nothing but
        // its e-mail address.
        auto withEmail = [&good](const QString& AEmail) {
            TUser user = good;
            user.Email = AEmail;
            return user;
        };
        const QString badEmail = QStringLiteral("Nieprawidłowy adres e-mail.");
        QTest::newRow("e-mail empty") << withEmail(QString()) << int(ufNone) << QString();
        QTest::newRow("e-mail with blanks around")
            << withEmail(QStringLiteral(" a@b ")) << int(ufNone) << QString();
        // The form check is loose by design of its rules: an at-sign must exist, must not be first
        // or last, and no blank may stand inside. A second at-sign passes.
        QTest::newRow("e-mail second at-sign")
            << withEmail(QStringLiteral("a@b@c")) << int(ufNone) << QString();
        QTest::newRow("e-mail without at-sign")
            << withEmail(QStringLiteral("ab")) << int(ufEmail) << badEmail;
        QTest::newRow("e-mail starting with at-sign")
            << withEmail(QStringLiteral("@b")) << int(ufEmail) << badEmail;
        QTest::newRow("e-mail ending with at-sign")
            << withEmail(QStringLiteral("a@")) << int(ufEmail) << badEmail;
        QTest::newRow("e-mail with blank inside")
            << withEmail(QStringLiteral("a @b")) << int(ufEmail) << badEmail;
        // 99 letters plus "@b" make 101 characters. The form is fine, so just the length can cause
        // the refusal.
        QTest::newRow("e-mail too long")
            << withEmail(QString(99, QLatin1Char('a')) + QStringLiteral("@b")) << int(ufEmail)
            << QStringLiteral("Adres e-mail może mieć najwyżej 100 znaków.");

        TUser notes = good;
        notes.Notes = QString(1001, QLatin1Char('u'));
        QTest::newRow("notes") << notes << int(ufNotes)
                               << QStringLiteral("Uwagi mogą mieć najwyżej 1000 znaków.");

        TUser code = good;
        // The first code is valid once trimmed, so the check has to go on to the second entry to
        // find the fault.
        code.Permissions = {{QStringLiteral(" ok "), {upView}}, {QString(51, QLatin1Char('c')), {upView}}};
        QTest::newRow("function code") << code << int(ufPermissions)
                                       << QStringLiteral("Kod funkcji \"%1\" jest dłuższy niż 50 znaków.")
                                              .arg(QString(51, QLatin1Char('C')));
    }
    void validateUser()
    {
        QFETCH(TUser, user);
        QFETCH(int, field);
        QFETCH(QString, message);
        const TUserValidationResult result = ValidateUser(user);
        QCOMPARE(result.Message, message);
        QCOMPARE(int(result.Field), field);
    }

    void passwordConfirmation()
    {
        QVERIFY(
            !ValidatePasswordConfirm(QStringLiteral("Haslo#2024"), QStringLiteral("Haslo#2024")).HasError());
        const TUserValidationResult result =
            ValidatePasswordConfirm(QStringLiteral("Haslo#2024"), QStringLiteral("haslo#2024"));
        QCOMPARE(result.Field, ufPasswordConfirm);
        QCOMPARE(result.Message, QStringLiteral("Powtórzone hasło różni się od hasła."));
        // The comparison is exact: letter case counts above, and a trailing blank counts here.
        QCOMPARE(ValidatePasswordConfirm(QStringLiteral("Haslo#2024 "), QStringLiteral("Haslo#2024")).Field,
                 ufPasswordConfirm);
    }

    void normaliseUserAndRole()
    {
        TUser user;
        InitUser(user);
        QVERIFY(user.IsActive);
        user.Login = QStringLiteral(" jan\t");
        user.FullName = QStringLiteral(" Jan  Nowak ");
        // 110 is not kept and falls back to 0, while 125 further down stays as it is.
        user.WindowScale = 110;
        user.RoleIds = {3, 3, -2, 1};
        user.CompanyIds = {0, 2};
        // The result is a separate copy. The source keeps its raw values, which is why it can be
        // changed and normalised again below.
        const TUser normal = NormalizeUser(user);
        QCOMPARE(normal.Login, QStringLiteral("jan"));
        QCOMPARE(normal.FullName, QStringLiteral("Jan Nowak"));
        QCOMPARE(normal.WindowScale, 0);
        QCOMPARE(normal.RoleIds, (TUserRoleIds{1, 3}));
        QCOMPARE(normal.CompanyIds, TUserRoleIds{2});
        user.WindowScale = 125;
        QCOMPARE(NormalizeUser(user).WindowScale, 125);
        // Pasted line breaks and direction marks go: they would reorder or split what is shown and
        // logged beside the name.
        user.Login = QStringLiteral("ja\u202En\r\n");
        user.FullName = QStringLiteral("Jan\u2066 Nowak\u200F");
        user.Email = QStringLiteral("jan@firma.pl\u202E");
        QCOMPARE(NormalizeUser(user).Login, QStringLiteral("jan"));
        QCOMPARE(NormalizeUser(user).FullName, QStringLiteral("Jan Nowak"));
        QCOMPARE(NormalizeUser(user).Email, QStringLiteral("jan@firma.pl"));

        TUserRole role;
        InitRole(role);
        QVERIFY(role.IsActive);
        // Taking out the direction mark leaves three blanks in a row. It must go before blanks are
        // collapsed, or two would remain on either side of where it stood.
        role.Name = QStringLiteral("  Kierownik \u202E  projektu ");
        role.Description = QStringLiteral(" opis \n");
        QCOMPARE(NormalizeRole(role).Name, QStringLiteral("Kierownik projektu"));
        QCOMPARE(NormalizeRole(role).Description, QStringLiteral("opis"));
    }

    void validateRole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // An empty description is accepted; the name is the part that must be filled in.
        QTest::newRow("valid") << QStringLiteral("Kierownik") << QString() << Projects << QString();
        QTest::newRow("blank name") << QStringLiteral(" \t ") << QString() << Projects
                                    << QStringLiteral("Podaj nazwę roli.");
        QTest::newRow("long name") << QString(101, QLatin1Char('r')) << QString() << Projects
                                   << QStringLiteral("Nazwa roli może mieć najwyżej 100 znaków.");
        QTest::newRow("long description") << QStringLiteral("R") << QString(501, QLatin1Char('d')) << Projects
                                          << QStringLiteral("Opis roli może mieć najwyżej 500 znaków.");
        // The role itself is in order here, so the message must come from checking the codes in
        // its permission list.
        QTest::newRow("long code") << QStringLiteral("R") << QString() << QString(51, QLatin1Char('C'))
                                   << QStringLiteral("Kod funkcji \"%1\" jest dłuższy niż 50 znaków.")
                                          .arg(QString(51, QLatin1Char('C')));
    }
    void validateRole()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // Starts from an active role with one permission; name and description are then replaced
        // by those of the row.
        TUserRole role = Role(1, true, code, {upView});
        role.Name = name;
        role.Description = description;
        QCOMPARE(ValidateRole(role), message);
    }

    void listsOfUsersRolesAndCompanies()
    {
        TUserRoleArray roles = {Role(1, true, Projects, {upView}), Role(2, false, Projects, {upView})};
        // Two blanks inside the stored name, which the search must see as one and the text of
        // names must leave alone.
        roles[0].Name = QStringLiteral("Kierownik  Projektu");
        roles[1].Name = QStringLiteral("Księgowa");
        QCOMPARE(IndexOfRoleName(roles, QStringLiteral(" kierownik projektu")), 0);
        // Case is ignored for Polish letters too, but Ę and e remain different letters, as the
        // next check shows.
        QCOMPARE(IndexOfRoleName(roles, QStringLiteral("KSIĘGOWA")), 1);
        QCOMPARE(IndexOfRoleName(roles, QStringLiteral("Ksiegowa")), -1);
        QCOMPARE(IndexOfRole(roles, 2), 1);
        QCOMPARE(IndexOfRole(roles, 3), -1);
        // Names come in the order of the role list, not of the ids asked for. The unknown id 9 is
        // skipped and the inactive role is marked.
        QCOMPARE(RoleNamesText(roles, {2, 9, 1}),
                 QStringLiteral("Kierownik  Projektu, Księgowa (nieaktywna)"));
        QCOMPARE(RoleNamesText(roles, {9}), QString());

        const TUserCompanyInfoArray companies = {{4, QStringLiteral("Alfa"), QString()},
                                                 {2, QStringLiteral("Beta"), QString()}};
        // An empty id list means all companies, the same rule as in CanAccessCompany.
        QCOMPARE(CompanyNamesText({}, {}), QStringLiteral("wszystkie"));
        QCOMPARE(CompanyNamesText(companies, {2, 4}), QStringLiteral("Alfa, Beta"));
        // An id that is not found gives an empty text. Showing "wszystkie" here would claim access
        // to all companies for a user limited to one.
        QCOMPARE(CompanyNamesText(companies, {7}), QString());
        QCOMPARE(IndexOfCompanyInfo(companies, 2), 1);

        const TUserArray users = {ActiveUser()};
        QCOMPARE(IndexOfUser(users, 7), 0);
        QCOMPARE(IndexOfUser(users, 8), -1);
    }
};

ORVELA_TEST_MAIN(TestUser)
#include "tst_uUser.moc"
