#pragma once
// What follows the signed-in user from one workstation to another: the ribbon tab he chose last
// and his pinned windows (uAppMdiPins). The main window attaches its ribbon and menu permissions
// once, binds the user whenever the signed-in user or the session changes, and detaches before
// it goes (or before the database is released for a restore).
//
// The values are kept in the database (uzytkownik_ustawienie) while the session has a connection,
// in the user's settings file otherwise (foundation/uAppUserSettings); the tab under
// "<product>\Zakladka wstazki" as its caption.

#include <QString>

class TAppRibbon;
class TDbConnection;
class TMenuPermissions;
struct TUser;

void AttachWorkspace(TAppRibbon* ARibbon, TMenuPermissions* AMenuPermissions, const QString& AProductKey);
// AConnection: the session's main connection, or none.
void BindWorkspaceUser(TDbConnection* AConnection, const TUser& AUser);
void DetachWorkspace();
QString WorkspaceTabSection();
