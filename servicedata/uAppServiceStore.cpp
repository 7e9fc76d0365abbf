/*
 * Keeps one state row per product in a table named by the derived store, and reports failures
 * through that store's own raising callback. The constructor settles the provider and the product
 * code without querying; CreateSchema must have made the table before the revision or the check
 * time can be read or written. Both values live in the same row, so each write has to carry the
 * revision along.
 */
#include "uAppServiceStore.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbMigrator.h"

void RequireServiceProvider(const TDbConnection& AConnection, const QString& ASubject,
                            const TAppServiceStore::TRaise& ARaise)
{
    if (!IsSupportedConnection(AConnection))
        ARaise(Format(QStringLiteral("%s są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
                      {ASubject, AConnection.ProviderName()}));
}

TAppServiceStore::TAppServiceStore(TDbConnection* AConnection, const QString& AProduct,
                                   const QString& ASubject, const QString& AModule,
                                   const QString& AStateTable, TRaise ARaise)
    : TDbStore(AConnection, ASubject + QStringLiteral(" wymagają połączenia z bazą danych.")),
      FProduct(UpperLocale(TrimText(AProduct))), FModule(AModule), FStateTable(AStateTable),
      FRaise(std::move(ARaise))
{
    // The base constructor runs first and refuses a missing connection, so this dereference does
    // not meet null.
    RequireServiceProvider(*AConnection, ASubject, FRaise);
    if (FProduct.isEmpty())
        throw EArgumentException(ASubject + QStringLiteral(" wymagają kodu programu."));
}

void TAppServiceStore::CreateSchema()
{
    QString error;
    if (!TDbMigrator::Global().MigrateModule(&Connection(), FModule, error))
        FRaise(error);
}

qint64 TAppServiceStore::Revision()
{
    return Connection()
        .Value(QStringLiteral("SELECT rewizja FROM ") + FStateTable +
                   QStringLiteral(" WHERE produkt = :produkt"),
               {DbParam("produkt", FProduct)})
        .toLongLong();
}

QDateTime TAppServiceStore::LastCheck()
{
    return DbDateTime(Connection().Value(QStringLiteral("SELECT sprawdzono FROM ") + FStateTable +
                                             QStringLiteral(" WHERE produkt = :produkt"),
                                         {DbParam("produkt", FProduct)}));
}

void TAppServiceStore::WriteState(qint64 ARevision, const TDbRecord& AState)
{
    TDbRecord update = AState;
    update.Set("rewizja", ARevision).Param("produkt", FProduct);
    // The insert follows only when the update hit no row, so the pair needs the caller's
    // transaction to act as one step. Columns that AState leaves out keep their stored values on
    // an update.
    if (Update(FStateTable, update, QStringLiteral("produkt = :produkt")) > 0)
        return;
    TDbRecord insert = AState;
    InsertRow(FStateTable, insert.Set("produkt", FProduct).Set("rewizja", ARevision));
}

void TAppServiceStore::MarkChecked()
{
    // The revision is read inside the same transaction that writes it back, so only sprawdzono
    // changes.
    RunInTransaction([&] { WriteState(Revision(), TDbRecord().Set("sprawdzono", Now())); });
}
