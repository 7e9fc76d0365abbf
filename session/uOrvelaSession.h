#pragma once
// The application session: the one record of a run. The program body owns it from start to end,
// the start-up sequence (TOrvelaApp::StartSession) fills it, and EndSession frees everything it
// holds and clears it. The record owns the main connection, the stores over it (the service
// channel's among them), the session lock with its second connection, and holds the signed-in user
// and the chosen company as values.
// Windows borrow the record (a reference to the program body's one, as the main window's commands
// hand it to the windows they open) and never free what it holds.
//
// A session passes through: empty; connected (Database, ConnectionParams, ConnectionName,
// ConnectionInfo); prepared (schema current, Users, Parameters, Companies, Projects,
// ServiceStores); locked (UserLock, on SQL Server over StationDatabase; empty when the lock could
// not be prepared); signed in (User, the window scale bound to the user); company chosen (Company,
// the user's roles of that company). Only the last reaches the main window. EndSession returns
// any of them to empty. Main thread only.

#include "access/uCompany.h"
#include "access/uCompanyRepository.h"
#include "access/uUser.h"
#include "access/uUserRepository.h"
#include "access/uUserSessionLock.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbConnectionParams.h"
#include "foundation/uProgramParameters.h"
#include "projects/uProjectRepository.h"
#include "servicedata/uOrvelaServiceStores.h"

#include <QString>
#include <memory>

struct TOrvelaSession
{
    std::unique_ptr<TdmDatabase> Database;          // the main connection
    std::unique_ptr<TUserRepository> Users;         // over the main connection
    std::unique_ptr<TProgramParameters> Parameters; // over the main connection
    TDbConnectionParams ConnectionParams;           // the connection in use
    std::unique_ptr<TProjectRepository> Projects;   // over the main connection
    std::unique_ptr<TdmDatabase> StationDatabase;   // the session lock's own connection (SQL Server)
    std::unique_ptr<TUserSessionLock> UserLock;     // empty when preparing it failed
    std::unique_ptr<TCompanyRepository> Companies;  // over the main connection
    TCompany Company;                               // Id 0 while none is chosen
    TUser User;                                     // Id 0 while nobody is signed in
    QString ConfigFileName;                         // empty: the program's own connections file
    QString ConnectionName;
    QString ConnectionInfo; // TAppStartup::ConnectionDescription of the connection in use
    // The service channel's stores (the maker's messages, the list of questions and answers, the
    // questions to the maker), opened by the start-up sequence (OpenServiceStores). Over the main
    // connection; declared after it, so freed before it even without EndSession.
    TOrvelaServiceStoresPtr ServiceStores;

    // The default administrator was created by this start, or (AdminPasswordReissued) it had
    // not set a password of its own yet and the deployment's initial password applies to it. When the
    // deployment configures no initial password, InitialAdminPassword holds the generated one: the sign-in
    // shows it once and start-up wipes it (WipeText) when the login window is gone. It is never
    // logged or stored.
    bool AdminCreated = false;
    bool AdminPasswordReissued = false;
    QString InitialAdminPassword;
};
