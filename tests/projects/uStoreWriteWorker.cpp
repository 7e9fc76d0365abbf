// One user of the store-write race test (tst_uStoreWriteRace): a process with its own connection
// to an existing SQLite file that runs the writes it is sent on its standard input, one line
// each:
//
//     projects_store_write_worker <database file>
//
//     projekt <company id> <code>        a new project
//     rozliczenie <company id> <task id> a new billing of that one task, dated 2026-03-02
//     login <login>                      a new user
//     rola <name>                        a new role
//     firma <NIP>                        a new business
//     zadanie <project id> <column id>   a new task
//     usun-projekt <id>                  the project deleted
//     usun-zadanie <id>                  the task deleted
//     usun-role <id>                     the role deleted
//     login-z-rola <role id> <login>     a new user holding the role
//
// It prints "ready" once its connection is open, "czeka" each time a statement finds the file
// held by another connection and starts waiting for it, and one line per write: "ok", "odmowa
// <the store's refusal>" or "blad <class>: <message>" for anything else. An empty line or the
// end of the input ends it.

#include "access/uCompanyRepository.h"
#include "access/uPasswordHash.h"
#include "access/uUserRepository.h"
#include "foundation/uDatabase.h"
#include "projects/uProjectBilling.h"
#include "projects/uProjectRepository.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <sqlite3.h>

namespace {

// SQLite's own waiting (a millisecond at a time, ten seconds at most), announced when it starts:
// the test holding the file learns that this worker has come up against its lock.
int AnnouncedBusyWait(void*, int ACount)
{
    if (ACount == 0) {
        std::fputs("czeka\n", stdout);
        std::fflush(stdout);
    }
    if (ACount >= 10000)
        return 0;
    sqlite3_sleep(1);
    return 1;
}

void Run(const QString& AKind, const QString& AArgs, TDbConnection& AConnection,
         TProjectRepository& AProjects, TUserRepository& AUsers, const QString& AHash)
{
    if (AKind == QLatin1String("projekt")) {
        TProject project;
        InitProject(project, AArgs.section(QLatin1Char(' '), 0, 0).toInt());
        project.Code = AArgs.section(QLatin1Char(' '), 1);
        project.Name = QStringLiteral("Projekt ") + project.Code;
        AProjects.Board().SaveProject(project, QStringLiteral("Drugi"));
    } else if (AKind == QLatin1String("rozliczenie")) {
        TProjectBilling billing;
        InitBilling(billing, AArgs.section(QLatin1Char(' '), 0, 0).toInt(), QDate(2026, 3, 2), bbActual);
        TProjectBillingLine line;
        line.TaskId = AArgs.section(QLatin1Char(' '), 1).toInt();
        billing.Lines.append(line);
        AProjects.Billings().SaveBilling(billing, QStringLiteral("Drugi"));
    } else if (AKind == QLatin1String("login")) {
        TUser user;
        InitUser(user);
        user.Login = AArgs;
        user.PasswordHash = AHash;
        AUsers.Save(user);
    } else if (AKind == QLatin1String("rola")) {
        TUserRole role;
        InitRole(role);
        role.Name = AArgs;
        AUsers.SaveRole(role);
    } else if (AKind == QLatin1String("firma")) {
        TCompany company;
        InitCompany(company, ckBusiness);
        company.Nip = AArgs;
        company.ShortName = QStringLiteral("Firma ") + AArgs;
        company.Name = company.ShortName;
        TCompanyRepository(&AConnection).Save(company);
    } else if (AKind == QLatin1String("zadanie")) {
        TTask task;
        InitTask(task, AArgs.section(QLatin1Char(' '), 0, 0).toInt(),
                 AArgs.section(QLatin1Char(' '), 1).toInt());
        task.Title = QStringLiteral("Zadanie");
        AProjects.Tasks().SaveTask(task, QStringLiteral("Drugi"), false);
    } else if (AKind == QLatin1String("usun-projekt")) {
        AProjects.Board().DeleteProject(AArgs.toInt());
    } else if (AKind == QLatin1String("usun-zadanie")) {
        AProjects.Tasks().DeleteTask(AArgs.toInt());
    } else if (AKind == QLatin1String("usun-role")) {
        AUsers.DeleteRole(AArgs.toInt());
    } else if (AKind == QLatin1String("login-z-rola")) {
        TUser user;
        InitUser(user);
        user.Login = AArgs.section(QLatin1Char(' '), 1);
        user.PasswordHash = AHash;
        user.RoleIds.append(AArgs.section(QLatin1Char(' '), 0, 0).toInt());
        AUsers.Save(user);
    } else {
        throw EAppException(QStringLiteral("unknown write ") + AKind);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: " << args.value(0) << " <database file>\n";
        return 2;
    }
    try {
        TDbConnectionParams params;
        params.Name = QStringLiteral("race");
        params.Provider = QStringLiteral("SQLite");
        params.Database = args[1];
        const std::unique_ptr<TDbConnection> connection = TdmDatabase::NewConnection(params);
        sqlite3_busy_handler(static_cast<sqlite3*>(connection->SQLiteHandle()), AnnouncedBusyWait, nullptr);
        TProjectRepository projects(connection.get());
        TUserRepository users(connection.get());
        // A low count keeps the test quick; a hash is all the user store needs.
        const QString hash =
            HashPasswordWith(QStringLiteral("Haslo#123"), QByteArray("0123456789abcdef"), 1000);
        out << "ready\n";
        out.flush();
        for (QString line = in.readLine(); !line.isEmpty(); line = in.readLine()) {
            try {
                Run(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1), *connection,
                    projects, users, hash);
                out << "ok\n";
            } catch (const EDatabaseError& e) {
                out << "blad " << e.ClassName() << ": " << e.Message() << '\n';
            } catch (const EAppException& e) {
                out << "odmowa " << e.Message() << '\n';
            }
            out.flush();
        }
        return 0;
    } catch (const EAppException& e) {
        err << e.Message() << '\n';
        return 1;
    }
}
