#pragma once
// The schema module "Uzytkownicy": eight versioned steps that create and upgrade the tables of
// the user store (users and their rights, roles, company access, remembered logins, two-factor
// data and per-user settings). Column types come from the portable type functions, so one set
// of steps serves SQL Server, SQL Server Compact and SQLite.

#include <QString>
#include <QStringList>

class TDbConnection;
class TDbMigrator;

extern const QString UserSchemaModule; // "Uzytkownicy"
constexpr int UserSchemaVersionCount = 8;

// Registers the eight steps, in version order, under "Uzytkownicy"; a second call for the same
// register does nothing. Called explicitly from the program's start (and by tests).
void RegisterUserSchemaSteps(TDbMigrator& AMigrator);
void RegisterUserSchemaSteps();

// The description and the statements of one step for a connection's database, in the order the
// step issues them (1 to 8; an empty list for any other version). Step 1 issues each of its two
// CREATE TABLE statements only when that table is missing, so an older database that already
// holds them is taken over.
QString UserSchemaStepDescription(int AVersion);
QStringList UserSchemaStepStatements(const TDbConnection& AConnection, int AVersion);
