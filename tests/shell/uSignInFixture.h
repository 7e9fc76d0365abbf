#pragma once
// A session as start-up leaves it just before the sign-in: a prepared SQLite database in a
// temporary folder, its stores and the session lock; users added by the test; the start-up's
// login window shown over it.

#include "uShellTestSupport.h"

#include "shell/uAppStartup.h"
#include "shell/uOrvelaApp.h"

#include <QTemporaryDir>
#include <memory>

class TSignInFixture
{
public:
    // Connects and prepares the database; false with the reason.
    bool Open(QString& AError)
    {
        FFolder = std::make_unique<QTemporaryDir>();
        const TDbConnectionParams params =
            SqliteParams(QStringLiteral("Testowa"), FFolder->filePath(QStringLiteral("orvela.db")));
        Session.Database = std::make_unique<TdmDatabase>();
        if (!Session.Database->Connect(params)) {
            AError = Session.Database->LastError();
            return false;
        }
        TOrvelaApp::SetConnection(Session, params);
        bool created = false;
        if (!TOrvelaApp::PrepareDatabase(Session, created, AError))
            return false;
        TOrvelaApp::OpenUserLock(Session);
        return true;
    }
    void Close() { TOrvelaApp::EndSession(Session); }

    TUser AddUser(const QString& ALogin, const QString& AName, const QString& APassword)
    {
        TUser user;
        InitUser(user);
        user.Login = ALogin;
        user.FullName = AName;
        user.SetPassword(APassword);
        Session.Users->Save(user);
        return user;
    }

    TDbConnection* Connection() { return &Session.Database->UniConnection(); }

    // The login window of start-up (after the first start) over this session.
    TLoginOutcome LoginDialog(TUser& AUser)
    {
        return TAppStartup::LoginDialog(Session.Users.get(), Session.Database.get(), TOrvelaApp::ProgramTitle,
                                        Session.UserLock.get(), TFirstStartSignIn(), AUser);
    }

    TOrvelaSession Session;

private:
    std::unique_ptr<QTemporaryDir> FFolder;
};
