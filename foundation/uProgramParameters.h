#pragma once
// Program-wide named settings every workstation sees alike (mail accounts, automatic backup,
// the program settings), kept as text in the table parametr_programu of the shared database:
// typed reads with a default for a missing or unreadable value, writes that create or replace.
//
// The store starts no transaction: a write joins whatever transaction the caller has open on
// the connection, and otherwise commits at once.

#include "uAppException.h"
#include "uDbStore.h"

#include <QString>
#include <QStringList>

class TDbMigrator;

ORVELA_EXCEPTION(EProgramParameterError, EAppException);

class TProgramParameters : public TDbStore
{
public:
    static constexpr int MaxNameLength = 100;
    static constexpr int MaxValueLength = 4000;

    // Raises EProgramParameterError for a null connection.
    explicit TProgramParameters(TDbConnection* AConnection);

    // Every operation but Names first checks the name: not blank, at most 100 characters
    // (blanks included); names are used exactly as given.
    bool Exists(const QString& AName);
    // The stored text; ADefault when there is no row (a NULL value reads as "").
    QString GetString(const QString& AName, const QString& ADefault = QString());
    // The trimmed text as a 32-bit integer (optional sign, decimal digits); else ADefault.
    int GetInteger(const QString& AName, int ADefault = 0);
    // Trimmed "1": true, "0": false; anything else ADefault.
    bool GetBoolean(const QString& AName, bool ADefault = false);
    // Creates or replaces the value (at most 4000 characters) and its modification time (the
    // store's clock).
    void SetString(const QString& AName, const QString& AValue);
    void SetInteger(const QString& AName, int AValue);
    void SetBoolean(const QString& AName, bool AValue);
    // Removes the row; nothing when there is none.
    void Delete(const QString& AName);
    // The names beginning with APrefix exactly (case-sensitive), in the database's order.
    QStringList Names(const QString& APrefix);

    // The value as GetInteger and GetBoolean read it, open for tests.
    static bool ParseInteger(const QString& AText, int& AValue);
    static void CheckName(const QString& AName);

private:
    // The stored value; false when there is no row.
    bool Read(const QString& AName, QString& AValue);
};

// The schema module "ParametryProgramu", version 1: the table parametr_programu.
QString ProgramParametersTableSql(const TDbConnection& AConnection);
void RegisterProgramParametersSchema(TDbMigrator& AMigrator);
void RegisterProgramParametersSchema();
