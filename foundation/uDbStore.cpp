/*
 * Turns a list of column values into INSERT and UPDATE statements and runs them over a borrowed
 * connection. A TDbRecord gathers column texts and bound values side by side; the store's Insert,
 * InsertRow and Update take both from it, so statement and parameters stay in step. Providers
 * differ here in how a new id is obtained. RunInTransaction wraps several such writes and sorts
 * database errors into busy, duplicate and the rest, with virtual hooks that a store can override.
 */
#include "uDbStore.h"

#include "uAppLog.h"

// ---------------------------------------------------------------------------------------------
// Records

TDbRecord& TDbRecord::Add(const QString& AColumn, const QString& AInsert, const QString& AUpdate)
{
    FColumns.append({AColumn, AInsert, AUpdate});
    return *this;
}

TDbRecord& TDbRecord::Set(const QString& AColumn, const QVariant& AValue)
{
    // The colon belongs to the SQL text alone: for "tresc" the statements hold ":tresc" while the
    // parameter is listed as "tresc". One bound value serves both statements.
    const QString parameter = QLatin1Char(':') + AColumn;
    FParams.append({AColumn, AValue});
    return Add(AColumn, parameter, parameter);
}

TDbRecord& TDbRecord::TextOrNull(const QString& AColumn, const QString& AText)
{
    return Set(AColumn, DbTextOrNull(AText));
}

TDbRecord& TDbRecord::IdOrNull(const QString& AColumn, qint64 AId)
{
    return Set(AColumn, DbIdOrNull(AId));
}

TDbRecord& TDbRecord::Flag(const QString& AColumn, bool AValue)
{
    return Set(AColumn, AValue ? 1 : 0);
}

TDbRecord& TDbRecord::Money(const QString& AColumn, Currency AValue)
{
    return Set(AColumn, DbMoney(AValue));
}

TDbRecord& TDbRecord::Day(const QString& AColumn, const QDate& ADay)
{
    return Set(AColumn, DbDay(ADay));
}

TDbRecord& TDbRecord::OnInsert(const QString& AColumn, const QVariant& AValue)
{
    FParams.append({AColumn, AValue});
    // The empty update text keeps the column out of SET, yet its value stays in Params(), which
    // Update passes as well.
    return Add(AColumn, QLatin1Char(':') + AColumn, QString());
}

TDbRecord& TDbRecord::Sql(const QString& AColumn, const QString& AInsert, const QString& AUpdate)
{
    return Add(AColumn, AInsert, AUpdate);
}

TDbRecord& TDbRecord::Param(const QString& AName, const QVariant& AValue)
{
    FParams.append({AName, AValue});
    return *this;
}

QString TDbRecord::InsertSql(const QString& ATable, bool AReturnId) const
{
    QStringList columns;
    QStringList values;
    for (const TColumn& column : FColumns)
        if (!column.InsertValue.isEmpty()) {
            columns << column.Name;
            values << column.InsertValue;
        }
    return QStringLiteral("INSERT INTO ") + ATable + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) + QLatin1Char(')') +
           (AReturnId ? QStringLiteral(" OUTPUT INSERTED.id") : QString()) + QStringLiteral(" VALUES (") +
           values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// ACondition goes in as written, so its parameters must come from Param or from a column of the
// record. At least one column needs an update text, or SET has nothing to list. Example:
// Sql("wersja", "0", "wersja + 1") with "id = :id" gives "SET wersja = wersja + 1 WHERE id = :id".
QString TDbRecord::UpdateSql(const QString& ATable, const QString& ACondition) const
{
    QStringList sets;
    for (const TColumn& column : FColumns)
        if (!column.UpdateValue.isEmpty())
            sets << column.Name + QStringLiteral(" = ") + column.UpdateValue;
    return QStringLiteral("UPDATE ") + ATable + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE ") + ACondition;
}

QVariant DbMoney(Currency AValue)
{
    return DbDecimal(AValue.Raw(), 2);
}

Currency DbMoneyField(const TDbRow& ARow, const QString& AColumn)
{
    return Currency::FromRaw(ARow.Decimal(AColumn));
}

QVariant DbDay(const QDate& ADay)
{
    // An invalid day becomes a null date-time inside the QVariant, so the value keeps its type
    // while being null.
    return QVariant(ADay.isValid() ? ADay.startOfDay() : QDateTime());
}

// ---------------------------------------------------------------------------------------------
// The store

bool TDbStore::IsSupportedProvider(const QString& AProvider)
{
    return IsSqlServerOrCompact(AProvider) || IsSQLiteProvider(AProvider);
}

TDbStore::TDbStore(TDbConnection* AConnection, const QString& AMissingConnection) : FConnection(AConnection)
{
    // The other methods use FConnection without checking it, and rely on this refusal.
    if (!AConnection)
        throw EArgumentNilException(AMissingConnection);
}

QDateTime TDbStore::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

bool IsSupportedConnection(const TDbConnection& AConnection)
{
    return IsSqlServerOrCompact(AConnection) || AConnection.IsSQLite();
}

int TDbStore::Insert(const QString& ATable, const TDbRecord& ARecord)
{
    // The INSERT itself returns the id here, so the table's key column must be named id.
    if (IsSqlServerOrCompact(*FConnection))
        return FConnection->Value(ARecord.InsertSql(ATable, true), ARecord.Params()).toInt();
    FConnection->Execute(ARecord.InsertSql(ATable), ARecord.Params());
    // Must directly follow the INSERT on the same connection, since another insert in between
    // would change the answer.
    return FConnection->Value(QStringLiteral("SELECT last_insert_rowid()")).toInt();
}

void TDbStore::InsertRow(const QString& ATable, const TDbRecord& ARecord)
{
    FConnection->Execute(ARecord.InsertSql(ATable), ARecord.Params());
}

int TDbStore::Update(const QString& ATable, const TDbRecord& ARecord, const QString& ACondition)
{
    // With a version in the condition, 0 rows means that no row has that id and version any more.
    return FConnection->Execute(ARecord.UpdateSql(ATable, ACondition), ARecord.Params());
}

int TDbStore::ScalarInteger(const QString& ASql, const TDbParams& AParams)
{
    return FConnection->Value(ASql, AParams).toInt(); // no row and NULL both read as 0
}

void TDbStore::RunInTransaction(const std::function<void()>& AWork, const std::function<void()>& ADuplicate)
{
    // Read before the guard exists, because afterwards a transaction would be open in either case.
    const bool own = !FConnection->InTransaction();
    try {
        TDbTransaction transaction(*FConnection);
        AWork();
        // Commit stays inside the try, so a busy or duplicate error it raises is sorted like one
        // from AWork.
        transaction.Commit();
    } catch (const EDatabaseError& e) {
        // The guard has rolled its own transaction back by now; a transaction of the caller is
        // the caller's to end.
        if (own && IsDatabaseBusy(e))
            RaiseBusy(e);
        if (e.IsDuplicate()) {
            // Logged first, since the calls below normally leave by an exception and the driver's
            // text would be lost.
            LogWarningFmt(QStringLiteral("Zapis odrzucony jako powtórzenie danych: %s (kod %s)."),
                          {e.DriverText(), e.NativeCode()});
            if (ADuplicate)
                ADuplicate();
            RaiseDuplicate(e);
        }
        // Reached for other errors and when a hook returns normally; the original exception
        // continues unchanged.
        throw;
    }
}

void TDbStore::RaiseBusy(const EDatabaseError&) {}

void TDbStore::RaiseDuplicate(const EDatabaseError&)
{
    throw EDatabaseError(DuplicateDataText(), QString());
}
