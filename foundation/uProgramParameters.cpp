/*
 * Keeps each parameter as one text row keyed by its name, with the typed methods as thin layers
 * over the text ones. Reads go through Read, which tells a missing row from a stored value, and
 * the typed getters then fall back to the caller's default for text they cannot interpret. Writes
 * end in SetString, which updates first and inserts only when no row was there. The name and value
 * limits serve both the checks and the column widths of the table, so they have to change together
 * with the schema.
 */
#include "uProgramParameters.h"

#include "uAppFormat.h"
#include "uAppText.h"
#include "uDbConnection.h"
#include "uDbMigrator.h"
#include "uDbSchema.h"

#include <limits>

namespace {

// A LIKE pattern matching the text literally: "\" escapes the wildcards of both databases
// ("%", "_", and SQL Server's "[").
QString LikePrefixPattern(const QString& APrefix)
{
    // "a_b" becomes "a\_b%", so the underscore matches only itself. An empty prefix gives "%",
    // which matches each name. The escape character must be the one named in the ESCAPE clause of
    // Names.
    QString pattern;
    pattern.reserve(APrefix.size() + 1);
    for (const QChar c : APrefix) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

// The parameters' own error for a missing connection, raised before the base takes it.
TDbConnection* RequireConnection(TDbConnection* AConnection)
{
    if (!AConnection)
        throw EProgramParameterError(QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    return AConnection;
}

} // namespace

TProgramParameters::TProgramParameters(TDbConnection* AConnection)
    : TDbStore(RequireConnection(AConnection), QString())
{
}

void TProgramParameters::CheckName(const QString& AName)
{
    if (TrimText(AName).isEmpty())
        throw EProgramParameterError(QStringLiteral("Parametry programu: podaj nazwę parametru."));
    // The length is that of the name as given, not trimmed: 100 characters pass and 101 raise.
    if (AName.size() > MaxNameLength)
        throw EProgramParameterError(Format(
            QStringLiteral("Parametry programu: nazwa parametru dłuższa niż %d znaków."), {MaxNameLength}));
}

bool TProgramParameters::ParseInteger(const QString& AText, int& AValue)
{
    // AValue is assigned only on success, so on False the caller's variable keeps what it held.
    const QString text = TrimText(AText);
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // Catches both an empty text and a lone sign, which the digit loop would let through because
    // it has nothing to test.
    if (i == text.size())
        return false;
    // Only the ASCII digits count, so "1e3", "0x10" and "1 000" are refused.
    for (qsizetype d = i; d < text.size(); ++d)
        if (text[d] < QLatin1Char('0') || text[d] > QLatin1Char('9'))
            return false;
    // Parsed as 64 bits and then compared with the int range: 2147483647 passes, while 2147483648
    // is refused instead of wrapping to a negative number. A text too long even for 64 bits clears
    // ok.
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    AValue = int(value);
    return true;
}

bool TProgramParameters::Read(const QString& AName, QString& AValue)
{
    CheckName(AName);
    const TDbRows rows =
        Connection().Query(QStringLiteral("SELECT wartosc FROM parametr_programu WHERE nazwa = :nazwa"),
                           {{QStringLiteral("nazwa"), AName}});
    // Absence is reported by the result, not by an empty text, so GetString returns a stored empty
    // value as it is and not the default.
    if (rows.IsEmpty())
        return false;
    AValue = rows.First().Text(QStringLiteral("wartosc"));
    return true;
}

bool TProgramParameters::Exists(const QString& AName)
{
    QString value;
    return Read(AName, value);
}

QString TProgramParameters::GetString(const QString& AName, const QString& ADefault)
{
    QString value;
    return Read(AName, value) ? value : ADefault;
}

int TProgramParameters::GetInteger(const QString& AName, int ADefault)
{
    QString text;
    int value = 0;
    // The && binds before the ?:, so the default covers both a missing row and a text that is no
    // integer.
    return Read(AName, text) && ParseInteger(text, value) ? value : ADefault;
}

bool TProgramParameters::GetBoolean(const QString& AName, bool ADefault)
{
    QString text;
    if (!Read(AName, text))
        return ADefault;
    // Only "1" and "0" are recognised; "true" or "2" gives the default, not an error.
    text = TrimText(text);
    if (text == QStringLiteral("1"))
        return true;
    if (text == QStringLiteral("0"))
        return false;
    return ADefault;
}

void TProgramParameters::SetString(const QString& AName, const QString& AValue)
{
    CheckName(AName);
    // Checked before any statement runs, so a value that is too long leaves the stored one
    // untouched.
    if (AValue.size() > MaxValueLength)
        throw EProgramParameterError(
            Format(QStringLiteral("Parametr %s: wartość dłuższa niż %d znaków."), {AName, MaxValueLength}));
    // The name is marked for insertion only: an update changes the value and the time but never
    // the key.
    const TDbRecord record =
        TDbRecord().OnInsert("nazwa", AName).Set("wartosc", AValue).Set("data_modyfikacji", Now());
    // A count of 0 from the update means that no row has this name yet, so the same record is
    // inserted.
    if (Update(QStringLiteral("parametr_programu"), record, QStringLiteral("nazwa = :nazwa")) == 0)
        InsertRow(QStringLiteral("parametr_programu"), record);
}

void TProgramParameters::SetInteger(const QString& AName, int AValue)
{
    SetString(AName, QString::number(AValue));
}

void TProgramParameters::SetBoolean(const QString& AName, bool AValue)
{
    SetString(AName, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TProgramParameters::Delete(const QString& AName)
{
    CheckName(AName);
    Connection().Execute(QStringLiteral("DELETE FROM parametr_programu WHERE nazwa = :nazwa"),
                         {{QStringLiteral("nazwa"), AName}});
}

QStringList TProgramParameters::Names(const QString& APrefix)
{
    // LIKE narrows the rows; the exact, case-sensitive test decides (LIKE ignores case on
    // SQLite and on a case-insensitive SQL Server collation).
    const TDbRows rows = Connection().Query(
        QStringLiteral(
            "SELECT nazwa FROM parametr_programu WHERE nazwa LIKE :prefiks ESCAPE '\\' ORDER BY nazwa"),
        {{QStringLiteral("prefiks"), LikePrefixPattern(APrefix)}});
    // With the prefix "poczta." LIKE may also return "Poczta.1.port"; the loop drops it, so
    // callers can cut off the prefix by its length.
    QStringList names;
    for (const TDbRow& row : rows) {
        const QString name = row.Text(QStringLiteral("nazwa"));
        if (name.startsWith(APrefix, Qt::CaseSensitive))
            names << name;
    }
    return names;
}

QString ProgramParametersTableSql(const TDbConnection& AConnection)
{
    // The name is the primary key, which holds each parameter to one row and lets Read take the
    // first row without looking further.
    return TDbTable(AConnection, "parametr_programu")
        .Text("nazwa", TProgramParameters::MaxNameLength, DbNotNull())
        .Text("wartosc", TProgramParameters::MaxValueLength)
        .DateTime("data_modyfikacji")
        .PrimaryKey("pk_parametr_programu", "nazwa")
        .CreateSql();
}

void RegisterProgramParametersSchema(TDbMigrator& AMigrator)
{
    // The table is created inside the callback, on the connection the migrator passes in;
    // registering alone runs no SQL.
    AMigrator.AddProc(QStringLiteral("ParametryProgramu"), 1, QStringLiteral("Tabela parametrów programu"),
                      [](TDbConnection& AConnection) {
                          AConnection.ExecuteDirect(ProgramParametersTableSql(AConnection));
                      });
}

void RegisterProgramParametersSchema()
{
    RegisterProgramParametersSchema(TDbMigrator::Global());
}
