#pragma once
// A fresh SQLite database with the program parameters table and its store, for the tests of the
// settings kept there.

#include "foundation/uDbMigrator.h"
#include "foundation/uProgramParameters.h"
#include "uTestDatabase.h"

#include <QStringList>
#include <memory>

class TParametersDatabase : public TTestDatabase
{
public:
    explicit TParametersDatabase(const QString& AFileName = QStringLiteral("Orvela.db"))
        : TTestDatabase(AFileName)
    {
        TDbMigrator migrator;
        RegisterProgramParametersSchema(migrator);
        QString error;
        if (!migrator.Migrate(&Connection(), error))
            qFatal("%s", qPrintable(error));
        Parameters = std::make_unique<TProgramParameters>(&Connection());
    }
    // name=value of every row whose name starts with APrefix, by name.
    QStringList Rows(const QString& APrefix = QString())
    {
        QStringList rows;
        for (const QString& name : Parameters->Names(APrefix))
            rows << name + QLatin1Char('=') + Parameters->GetString(name);
        rows.sort();
        return rows;
    }
    std::unique_ptr<TProgramParameters> Parameters;
};
