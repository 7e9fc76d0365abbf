#pragma once
// The schema module "Projekty": projects, board columns, tasks with their checklists and history,
// client billings with their task lines and re-invoiced costs, in seven steps. The statement
// builders take the connection only for its kind of database (column types), so their text can be
// checked for SQL Server without a server.
//
// The foreign keys to firma and uzytkownik need the modules "Firmy" and "Uzytkownicy" to have run
// before step 1; the program's start registers them first.

#include <QString>
#include <QStringList>
#include <functional>

class TDbConnection;
class TDbMigrator;

inline constexpr char ProjectsModuleName[] = "Projekty";

// The statements of steps 1, 2, 3, 5, 6 and 7, in the order they run.
QStringList ProjectTablesV1Sql(const TDbConnection& AConnection);
QStringList ProjectBillingV2Sql(const TDbConnection& AConnection);
QStringList ProjectCostsV3Sql(const TDbConnection& AConnection);
QStringList InternalProjectFlagV5Sql(const TDbConnection& AConnection);
QStringList TaskCommentIndexV6Sql(const TDbConnection& AConnection);
QStringList ProjectSumsIndexV7Sql(const TDbConnection& AConnection);

// The steps as the migrator runs them. Step 1 refuses a provider other than SQL Server and SQLite
// (EProjectError) before any statement.
void CreateProjectTablesV1(TDbConnection& AConnection);
void CreateProjectBillingV2(TDbConnection& AConnection);
void CreateProjectCostsV3(TDbConnection& AConnection);
void AddInternalProjectFlagV5(TDbConnection& AConnection);
void AddTaskCommentIndexV6(TDbConnection& AConnection);
void AddProjectSumsIndexV7(TDbConnection& AConnection);

// Older databases kept the dates of due-date history entries as day.month.year: "31.12.2025"
// becomes "2025-12-31"; any other text is returned unchanged (digits are not checked against the
// calendar).
QString ConvertLegacyDueDateText(const QString& AText);
// Rewrites every such value of the due-date entries; answers the number of values rewritten.
int ConvertLegacyDueDateEvents(TDbConnection& AConnection);

// Registers the seven steps with the migrator; an explicit call from the program's start, after
// the modules "Firmy" and "Uzytkownicy".
void RegisterProjectSchema(TDbMigrator& AMigrator);
void RegisterProjectSchema();

// Asked by the user store before a user is deleted: the reason the user must stay (assignee or
// reporter of tasks), or empty. Uses the connection it is given; empty while there is no task
// table.
QString ProjectsUserUsage(TDbConnection& AConnection, int AUserId);
// Hands the check to the user store's register under the name "Projekty":
//     RegisterProjectsUserUsage(&TUserRepository::RegisterUsageCheck);
using TUserUsageCheckRegistrar =
    std::function<void(const QString& AName, std::function<QString(TDbConnection&, int)> ACheck)>;
void RegisterProjectsUserUsage(const TUserUsageCheckRegistrar& ARegister);
