#include "uAdminCommands.h"

#include "uDbBackupForm.h"
#include "uProgramSettingsForm.h"
#include "uUserSessionsForm.h"
#include "uUsersForm.h"

#include <memory>

namespace {

// The settings stand twice: on the tab "Administracja" and on the application menu.
TOrvelaRibbonItem SettingsItem(TOrvelaRibbonGroup AGroup, TOrvelaMenuSection AMenu)
{
    return {.Caption = QStringLiteral("Parametry programu"),
            .Hint = QStringLiteral("Parametry programu: wygląd i wielkość okien 100 / 125 / 150%, kopie bazy "
                                   "danych (zmienia administrator)"),
            .Icon = aiSettings,
            .Group = AGroup,
            .Menu = AMenu};
}

} // namespace

void InstallAdminCommands(TOrvelaCommands& ACommands)
{
    // The users window over the session's user store, with the database's companies and, when the
    // session holds the one-session lock, the list of signed-in users. Each write of these windows
    // asks the user store again whether the signed-in user is still an active administrator.
    ACommands.AddWindow(QStringLiteral("btnUsers"), QStringLiteral("Uzytkownicy"),
                        TOrvelaRight::Administrator(), cnConnection, QStringLiteral("Użytkownicy"),
                        {.Caption = QStringLiteral("Użytkownicy"),
                         .Hint = QStringLiteral("Użytkownicy, role i uprawnienia; zalogowani użytkownicy"),
                         .Icon = aiUsers,
                         .Group = rgUsers},
                        [](const TOrvelaCommandCall& ACall) -> QWidget* {
                            TOrvelaSession& session = ACall.Session;
                            auto form = std::make_unique<TfrmUsers>();
                            form->Initialize(session.Users.get(), session.User);
                            if (session.Companies)
                                form->SetCompanies(session.Companies->UserCompanyInfos());
                            if (TUserSessionLock* lock = session.UserLock.get()) {
                                TUserRepository* users = session.Users.get();
                                const TUser user = session.User;
                                form->SetSessionsEditor(
                                    [lock, user, users] { TfrmUserSessions::Execute(lock, user, users); });
                            }
                            return form.release();
                        });
    // The backup and restore window for the connection in use (ACall.Session.ConnectionParams,
    // the user's login); a restore calls ACall.ReleaseDatabase before and ACall.Restart after.
    ACommands.AddAction(
        QStringLiteral("btnBackup"), TOrvelaRight::Administrator(), cnConnection,
        QStringLiteral("Kopia bazy danych"),
        {.Caption = QStringLiteral("Kopia bazy"),
         .Hint = QStringLiteral("Kopia bazy danych i odtworzenie bazy z kopii (po odtworzeniu "
                                "program uruchamia się ponownie)"),
         .Icon = aiSave,
         .Group = rgDatabase},
        [](const TOrvelaCommandCall& ACall) {
            const auto authorize = ACall.RequireAdministrator;
            TfrmDbBackup::ExecuteForProgram(
                ACall.Session.ConnectionParams, ACall.Session.User.Login, ACall.ReleaseDatabase,
                ACall.Restart, {}, [authorize] { return authorize(QStringLiteral("Kopia bazy danych")); });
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
                        QStringLiteral("Parametry programu"), SettingsItem(rgProgram, msNone), settings);
    ACommands.AddAction(QStringLiteral("btnSettings"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Parametry programu"), SettingsItem(rgNone, msSettings), settings);
}
