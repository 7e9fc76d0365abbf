#include "uAdminCommands.h"

#include "uDbBackupForm.h"

void InstallAdminCommands(TOrvelaCommands& ACommands)
{
    // The users window and the program settings come with the administration; until then their
    // rows have no opener.
    ACommands.AddWindow(QStringLiteral("btnUsers"), QStringLiteral("Uzytkownicy"),
                        TOrvelaRight::Administrator(), cnNothing, QStringLiteral("Użytkownicy"));
    // The backup and restore window for the connection in use (ACall.Session.ConnectionParams,
    // the user's login); a restore calls ACall.ReleaseDatabase before and ACall.Restart after.
    ACommands.AddAction(QStringLiteral("btnBackup"), TOrvelaRight::Administrator(), cnConnection,
                        QStringLiteral("Kopia bazy danych"), [](const TOrvelaCommandCall& ACall) {
                            const auto authorize = ACall.RequireAdministrator;
                            TfrmDbBackup::ExecuteForProgram(
                                ACall.Session.ConnectionParams, ACall.Session.User.Login, ACall.ReleaseDatabase,
                                ACall.Restart, {},
                                [authorize] { return authorize(QStringLiteral("Kopia bazy danych")); });
                        });
    // The program settings (ACall.Session.Parameters, ConnectionParams); the backup settings may
    // be changed by an active administrator only.
    ACommands.AddAction(QStringLiteral("btnProgramSettings"), TOrvelaRight::Administrator(), cnNothing,
                        QStringLiteral("Parametry programu"));
    ACommands.AddAction(QStringLiteral("btnSettings"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Parametry programu"));
}
