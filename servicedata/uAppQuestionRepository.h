#pragma once
// The questions to the maker in the program's own database: the threads the service sends
// down with their entries, what each user has read, the service's limit of new questions and its
// retention period, the identifier under which the service files this database's questions, and
// which users have been shown the privacy notice. Tables of the schema module "Pytania":
// - pytanie_baza: the one database identifier (shared by every product and workstation);
// - pytanie: one row per product and question number;
// - pytanie_wpis: one row per product and entry number;
// - pytanie_przeczytane: the revision of a thread each user last read;
// - pytanie_stan: per product the revision reached, the last check, the limit and retention;
// - pytanie_informacja: users who have been shown the privacy notice.
//
// Visibility: an administrator sees every thread of the product, any other user only the threads
// he asked. Read state is per user, administrators included: an administrator reading a user's
// thread does not mark it read for its author.
//
// The store is a service store (uAppServiceStore.h): CreateSchema runs its schema module;
// Revision, LastCheck and MarkChecked work on the state row; it holds no open statement between calls. Apply
// writes a whole download in one transaction (or inside the caller's open one, without committing it); a
// failure leaves nothing of it.

#include "uAppQuestion.h"
#include "uAppServiceStore.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TDbMigrator;

struct TAppQuestionApplyResult
{
    int Added = 0;
    int Updated = 0;
    int Removed = 0;
    bool Changed() const { return Added + Updated + Removed > 0; }
};

struct TAppQuestionFilter
{
    QDate DateFrom; // null: no bound
    QDate DateTo;   // null: no bound; the whole day is included
};

class TAppQuestionRepository : public TAppServiceStore
{
public:
    // Raises EArgumentNilException without a connection, EAppQuestionError for another provider,
    // EArgumentException for a blank product. Touches no table. The clock (SetClock) gives the
    // time written as pobrano, sprawdzono and pokazano and the "now" of Apply's clean-up.
    TAppQuestionRepository(TDbConnection* AConnection, const QString& AProduct);

    // The identifier the service files this database's questions under; a missing or damaged
    // stored one is replaced by a new one. Read once per store object.
    QString DatabaseId();

    TAppQuestionLimit Limit(); // empty until a limit was received; Days is always 7
    int RetentionDays();       // 90 until the service sent one

    // One download: threads added or updated with all their entries, deleted ones removed with
    // their entries and read rows, then the state (revision, check time, a known limit, a
    // retention of 0 or more) and the clean-up of expired threads. All or nothing; a thread
    // numbered below 1 or without subject raises EAppQuestionError.
    TAppQuestionApplyResult Apply(const TAppQuestionThreads& AThreads, qint64 ARevision,
                                  const TAppQuestionLimit& ALimit, int ARetentionDays);
    // A known limit from a send; an unknown one changes nothing.
    void SaveLimit(const TAppQuestionLimit& ALimit);
    // Deletes the threads whose deletion time is before ANow; answers how many.
    int RemoveExpired(const QDateTime& ANow);

    // The visible threads without entries, last entry first.
    TAppQuestionThreads List(const TAppQuestionFilter& AFilter, int AUserId, bool AIsAdmin);
    // One visible thread with its entries; false and an empty record otherwise.
    bool Find(int AId, int AUserId, bool AIsAdmin, TAppQuestionThread& AThread);
    // Visible threads whose last entry is the maker's and newer than the user read.
    int UnreadAnswers(int AUserId, bool AIsAdmin);
    // The user has read the thread in its stored revision; nothing when it is not stored.
    void MarkRead(int AId, int AUserId);
    // Some thread of the product, of any user, waits for the maker (new or in progress).
    bool HasWaiting();
    int Count();
    bool PrivacyShown(int AUserId);
    void SetPrivacyShown(int AUserId);

private:
    // The state row: the check time when AChecked, the limit when known, the retention when 0 or
    // more.
    void SaveState(qint64 ARevision, bool AChecked, const TAppQuestionLimit& ALimit, int ARetentionDays);
    void SaveThread(const TAppQuestionThread& AThread, bool AExists);
    void SaveEntries(const TAppQuestionThread& AThread);
    void DeleteThread(int AId);
    TAppQuestionThreads QueryThreads(const QString& AWhere, const TDbParams& AParams, int AUserId,
                                     bool AIsAdmin);
    TAppQuestionEntries ReadEntries(int AId);

    QString FDatabaseId;
};

// The schema module "Pytania", version 1: the statements of its step in order, for a
// connection's database (the identifier's row is inserted between the first two).
extern const QString QuestionSchemaModule; // "Pytania"
QStringList QuestionTablesSql(const TDbConnection& AConnection);
// An explicit call from the program's start (and from tests).
void RegisterQuestionSchema(TDbMigrator& AMigrator);
void RegisterQuestionSchema();

// The tables of this store's records and the columns its record maps name (the schema test
// holds them against the tables the schema steps create).
QList<TDbMappedTable> QuestionMappedTables();
