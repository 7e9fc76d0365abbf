#pragma once
// A fresh database with the user schema for the tests of the user windows: an active
// administrator who is the signed-in user, and helpers to add users, roles and functions.

#include "access/uPasswordHash.h"
#include "access/uUserRepository.h"
#include "access/uUserSchema.h"
#include "foundation/uDbMigrator.h"
#include "uTestDatabase.h"

#include <QCoreApplication>

// Hashes at a low count keep the tests quick; the windows' own hashes use the full count.
inline QString QuickHash(const QString& APassword)
{
    return HashPasswordWith(APassword, QByteArray("0123456789abcdef"), 1000);
}

class TUserAdminDatabase : public TTestDatabase
{
public:
    TUserAdminDatabase() : FUsers(&Connection())
    {
        RegisterUserSchemaSteps();
        FUsers.CreateSchema();
        Admin = AddUser(QStringLiteral("admin"), QStringLiteral("Anna Admin"), true);
    }
    TUserRepository& Users() { return FUsers; }

    TUser AddUser(const QString& ALogin, const QString& AFullName = QString(), bool AAdmin = false,
                  const TUserRoleIds& ARoleIds = {}, const TUserCompanyRoleArray& ACompanyRoles = {})
    {
        TUser user;
        InitUser(user);
        user.Login = ALogin;
        user.FullName = AFullName;
        user.IsAdmin = AAdmin;
        user.RoleIds = ARoleIds;
        user.CompanyRoles = ACompanyRoles;
        user.PasswordHash = QuickHash(QStringLiteral("Haslo#123"));
        FUsers.Save(user);
        return user;
    }
    int AddRole(const QString& AName, const TFunctionPermissionArray& APermissions = {}, bool AActive = true)
    {
        TUserRole role;
        InitRole(role);
        role.Name = AName;
        role.IsActive = AActive;
        role.Permissions = APermissions;
        FUsers.SaveRole(role);
        return role.Id;
    }
    // Another administrator takes the flag away from the signed-in one, behind the windows' back.
    void RevokeAdmin(int AUserId)
    {
        Connection().Execute(QStringLiteral("UPDATE uzytkownik SET administrator = 0 WHERE id = :id"),
                             {{QStringLiteral("id"), AUserId}});
    }

    TUser Admin;

private:
    TUserRepository FUsers;
};

// The functions of the rights grids: two of the projects kind, one that also sends and receives.
inline void RegisterTestFunctions(bool ASendReceive)
{
    ClearAppFunctions();
    RegisterAppFunction(QStringLiteral("PROJECTS"), QStringLiteral("Projekty"), QStringLiteral("Projekty"),
                        DefaultAvailablePermissions);
    RegisterAppFunction(QStringLiteral("PROJECT_TASKS"), QStringLiteral("Zadania"),
                        QStringLiteral("Projekty"), TUserPermissions{upView, upAdd, upEdit});
    if (ASendReceive)
        RegisterAppFunction(QStringLiteral("KSEF"), QStringLiteral("KSeF"), QStringLiteral("Faktury"),
                            TUserPermissions{upView, upSend, upReceive});
}
