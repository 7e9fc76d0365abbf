#include "uAdminCommands.h"

void InstallAdminCommands(TOrvelaCommands& ACommands)
{
    // The windows come with the administration; until then the rows have no opener.
    ACommands.AddWindow(QStringLiteral("btnUsers"), QStringLiteral("Uzytkownicy"),
                        TOrvelaRight::Administrator(), cnNothing, QStringLiteral("Użytkownicy"));
    // The backup and restore window for the connection in use (ACall.Session.ConnectionParams,
    // the user's login); a restore calls ACall.ReleaseDatabase before and ACall.Restart after.
    ACommands.AddAction(QStringLiteral("btnBackup"), TOrvelaRight::Administrator(), cnConnection,
                        QStringLiteral("Kopia bazy danych"));
    // The program settings (ACall.Session.Parameters, ConnectionParams); the backup settings may
    // be changed by an active administrator only.
    ACommands.AddAction(QStringLiteral("btnProgramSettings"), TOrvelaRight::Administrator(), cnNothing,
                        QStringLiteral("Parametry programu"));
    ACommands.AddAction(QStringLiteral("btnSettings"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Parametry programu"));
}
