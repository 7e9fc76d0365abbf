#include "uAdminCommands.h"

#include "uDbBackupForm.h"
#include "uProgramSettingsForm.h"

void InstallAdminCommands(TOrvelaCommands& ACommands)
{
    // The users window comes with the administration; until then its row has no opener.
    ACommands.AddWindow(QStringLiteral("btnUsers"), QStringLiteral("Uzytkownicy"),
                        TOrvelaRight::Administrator(), cnNothing, QStringLiteral("Użytkownicy"));
    // The backup and restore window for the connection in use (ACall.Session.ConnectionParams,
    // the user's login); a restore calls ACall.ReleaseDatabase before and ACall.Restart after.
    ACommands.AddAction(QStringLiteral("btnBackup"), TOrvelaRight::Administrator(), cnConnection,
                        QStringLiteral("Kopia bazy danych"), [](const TOrvelaCommandCall& ACall) {
                            const auto authorize = ACall.RequireAdministrator;
                            TfrmDbBackup::ExecuteForProgram(
                                ACall.Session.ConnectionParams, ACall.Session.User.Login,
                                ACall.ReleaseDatabase, ACall.Restart, {},
                                [authorize] { return authorize(QStringLiteral("Kopia bazy danych")); });
                        });
    // The program settings: the appearance for everyone; the backup and the mail account for an
    // administrator, asked again of the user store before anything shared is written.
    const TOrvelaCommandRun settings = [](const TOrvelaCommandCall& ACall) {
        const TUser& user = ACall.Session.User;
        TProgramSettingsOptions options;
        options.Parameters = ACall.Session.Parameters.get();
        options.ConnectionParams = ACall.Session.ConnectionParams;
        options.CanEditBackup = user.IsAdmin && user.IsActive;
        options.IsAdmin = user.IsAdmin;
        const auto authorize = ACall.RequireAdministrator;
        options.Authorize = [authorize] { return authorize(QStringLiteral("Parametry programu")); };
        TfrmProgramSettings::Execute(options);
    };
    ACommands.AddAction(QStringLiteral("btnProgramSettings"), TOrvelaRight::Administrator(), cnNothing,
                        QStringLiteral("Parametry programu"), settings);
    ACommands.AddAction(QStringLiteral("btnSettings"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Parametry programu"), settings);
}
