#pragma once
// What the stores of the service channel share. Each keeps the rows of one of the maker's
// programs (its product code) in the program's own database, and a state row per product in a
// table of its own: the revision the last applied download reached (the since of the next one,
// column rewizja) and the time of the last check (sprawdzono). The stores of messages, of the
// list of questions and answers and of questions to the maker derive from it.
//
// A store borrows its connection, keeps no cache and runs on the main thread only. Its writes
// run in RunInTransaction: their own transaction, or the caller's open one, joined.

#include "foundation/uDbStore.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The width of the product code column of every table of the channel.
inline constexpr int MaxServiceProductLength = 50;

// The columns of a downloaded row that the store writes beside its record: the row's key, the
// product and the time of the download.
inline QStringList DownloadedRowColumns()
{
    return {QStringLiteral("id"), QStringLiteral("produkt"), QStringLiteral("pobrano")};
}

class TAppServiceStore : public TDbStore
{
public:
    // Raises the store's own exception with the Polish text.
    using TRaise = std::function<void(const QString& AMessage)>;

    const QString& Product() const { return FProduct; }

    // Runs the missing steps of the store's schema module; raises the store's own exception with
    // the migrator's text.
    void CreateSchema();

    qint64 Revision();     // 0 before the first download
    QDateTime LastCheck(); // null before the first check
    // The state row with the stored revision and the check time now.
    void MarkChecked();

protected:
    // ASubject names the store's data in its messages ("Wiadomości"). Raises
    // EArgumentNilException without a connection ("<subject> wymagają połączenia z bazą
    // danych."), ARaise for a provider other than SQL Server and SQLite (RequireServiceProvider),
    // EArgumentException for a blank product ("<subject> wymagają kodu programu."). The product is
    // kept trimmed and in upper case. Touches no table.
    TAppServiceStore(TDbConnection* AConnection, const QString& AProduct, const QString& ASubject,
                     const QString& AModule, const QString& AStateTable, TRaise ARaise);
    // Writes the product's state row, inserting it the first time: rewizja and what AState sets
    // besides (sprawdzono, or a column of the store's own state). The caller's transaction.
    void WriteState(qint64 ARevision, const TDbRecord& AState);

private:
    QString FProduct;
    QString FModule;
    QString FStateTable; // a fixed name of the store's declaration, never input
    TRaise FRaise;
};

// A schema step's check before its first statement: ARaise with "<ASubject> są obsługiwane w
// bazach SQL Server i SQLite (wybrano: <provider>)." for any other provider.
void RequireServiceProvider(const TDbConnection& AConnection, const QString& ASubject,
                            const TAppServiceStore::TRaise& ARaise);
