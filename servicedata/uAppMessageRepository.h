#pragma once
// The maker's messages in the program's own database, per product: read offline, searched and
// marked read per user. Three tables of the schema module "Wiadomosci":
// - wiadomosc: one row per product and message number, with its search text (uAppMessage.h);
// - wiadomosc_przeczytana: one read mark per product, message number and user;
// - wiadomosc_stan: one row per product, the revision stored (the since of the next download)
//   and the time of the last successful check.
//
// Read marks carry the product like the messages: several of the maker's programs may share one
// database, and their message numbers are their own, so a mark of one program's message 5 must
// not mark another program's message 5 read, nor be deleted when the other withdraws its 5.
//
// The store is a service store (uAppServiceStore.h): CreateSchema runs its schema module;
// Revision, LastCheck and MarkChecked work on the state row. Apply writes a whole download in
// one transaction (or inside the caller's, without committing it); when two workstations insert
// the same new message at once, the unique key fails the second apply as a whole.

#include "uAppMessage.h"
#include "uAppServiceStore.h"

#include <QDate>
#include <QString>
#include <QStringList>

class TDbMigrator;

struct TAppMessageFilter
{
    QString Query;  // as the user typed it
    QDate DateFrom; // null: no bound
    QDate DateTo;   // null: no bound; the whole day is included
    bool UnreadOnly = false;
};

class TAppMessageRepository : public TAppServiceStore
{
public:
    // Raises EArgumentNilException without a connection, EAppMessageError for another provider,
    // EArgumentException for a blank product. The product is kept trimmed and in upper case.
    // The clock (SetClock) gives the time written as pobrano, sprawdzono and przeczytano.
    TAppMessageRepository(TDbConnection* AConnection, const QString& AProduct);

    // One download: new messages inserted, known ones updated (read marks stay), withdrawn ones
    // deleted with their read marks; then the state row with ARevision. All or nothing; a
    // message without a title raises EAppMessageError "Wiadomość %d z serwera nie ma tytułu.".
    TAppMessageApplyResult Apply(const TAppMessages& AMessages, qint64 ARevision);

    // Without bodies, with Read for the user, newest first; every word of the query must occur.
    TAppMessages List(const TAppMessageFilter& AFilter, int AUserId);
    // With its body; false and an empty record when the product has no such message.
    bool Find(int AId, int AUserId, TAppMessage& AMessage);
    // Important messages the user has not read, oldest first, without bodies.
    TAppMessages UnreadImportant(int AUserId);
    int UnreadCount(int AUserId);
    int Count();
    void SetRead(int AId, int AUserId, bool ARead);

private:
    TAppMessages Read(const QString& ACondition, const TDbParams& AParams, int AUserId, bool AWithContent);
};

// The schema module "Wiadomosci", version 1: the three tables and the index, in the order the
// step creates them, for a connection's database.
extern const QString MessageSchemaModule; // "Wiadomosci"
QStringList MessageTablesSql(const TDbConnection& AConnection);
// An explicit call from the program's start (and from tests).
void RegisterMessageSchema(TDbMigrator& AMigrator);
void RegisterMessageSchema();

// The tables of this store's records and the columns its record maps name (the schema test
// holds them against the tables the schema steps create).
QList<TDbMappedTable> MessageMappedTables();
