/*
 * Keeps the question threads downloaded from the service in local tables, separately for each
 * product, and answers the queries of lists, the thread view and the unread count. Apply is the
 * way in: one transaction stores threads with their entries, the state row and the removal of
 * expired threads, so the saved revision moves together with its data. Reading goes through
 * QueryThreads, which adds the user's read revision and, for a user who is not an administrator,
 * limits the result to his own questions. MarkRead stores the revision that UnreadAnswers later
 * compares. The schema must be registered with a migrator, which creates the tables and the
 * database identifier before the store can use them.
 */
#include "uAppQuestionRepository.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

// Used both to register the schema and by the store's constructor, so the two name the same
// module.
const QString QuestionSchemaModule = QStringLiteral("Pytania");

namespace {

// A limit read back from the store: the period has no column.
constexpr int StoredLimitDays = 7;
// The retention the service applies until it names its own.
constexpr int DefaultRetentionDays = 90;

// A GUID without braces: 32 hexadecimal digits and 4 hyphens.
constexpr int DatabaseIdLength = 36;
// Room for the longest status the check constraint allows, 'odpowiedziano' with 13 characters.
constexpr int StatusLength = 20;
constexpr int SenderLength = 10;

const QString Subject = QStringLiteral("Pytania do Varno");
// The SQL statements below spell these table names out again, so a changed name must be changed
// there too.
const QString DatabaseIdTableName = QStringLiteral("pytanie_baza");
const QString ThreadTableName = QStringLiteral("pytanie");
const QString EntryTableName = QStringLiteral("pytanie_wpis");
const QString ReadTableName = QStringLiteral("pytanie_przeczytane");
const QString StateTableName = QStringLiteral("pytanie_stan");
const QString PrivacyTableName = QStringLiteral("pytanie_informacja");

// Handed as a callback to the shared service code, so that errors it reports through it arrive as
// EAppQuestionError with an empty code.
void Raise(const QString& AMessage)
{
    throw EAppQuestionError(AMessage);
}

// The key is the identifier itself, so the table alone would accept several rows. DatabaseId keeps
// it at one by deleting before it inserts, and reads with MIN so that one value comes back in any
// case.
TDbTable DatabaseIdTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, DatabaseIdTableName).Text("id_bazy", DatabaseIdLength, DbPrimaryKey());
}

// The service's number is unique only together with the product, and that pair is how the
// statements find a thread. The author and the deletion date may be null. The check constraints
// repeat the database texts of statuses and senders, so a new enumeration value needs a schema
// change as well. No foreign keys link the tables, which is why DeleteThread clears each one
// itself.
TDbTable ThreadTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, ThreadTableName)
        .IdentityKey()
        .Text("produkt", MaxServiceProductLength, DbNotNull())
        .Integer("id_pytania", DbNotNull())
        .BigInt("rewizja", DbNotNull())
        .Text("temat", MaxQuestionSubject, DbNotNull())
        .Text("obszar", MaxQuestionArea, DbNotNull())
        .Text("status", StatusLength, DbNotNull())
        .Integer("autor_id")
        .Text("autor_nazwa", MaxQuestionAuthor)
        .DateTime("utworzono", DbNotNull())
        .DateTime("ostatni_wpis", DbNotNull())
        .Text("ostatni_od", SenderLength, DbNotNull())
        .DateTime("usuniecie")
        .DateTime("pobrano", DbNotNull())
        .Unique("uq_pytanie_produkt", "produkt, id_pytania")
        .Check("ck_pytanie_status", "status IN ('nowe', 'w_toku', 'odpowiedziano', 'zamkniete')")
        .Check("ck_pytanie_ostatni_od", "ostatni_od IN ('klient', 'varno')");
}

// The unique key leaves out the question number: entry 40 stored under question 7 cannot be stored
// under question 8 of the same product as well.
TDbTable EntryTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, EntryTableName)
        .IdentityKey()
        .Text("produkt", MaxServiceProductLength, DbNotNull())
        .Integer("id_pytania", DbNotNull())
        .Integer("id_wpisu", DbNotNull())
        .Text("od", SenderLength, DbNotNull())
        .Text("autor", MaxQuestionAuthor)
        .LongText("tresc", DbNotNull())
        .DateTime("utworzono", DbNotNull())
        .Unique("uq_pytanie_wpis_produkt", "produkt, id_wpisu")
        .Check("ck_pytanie_wpis_od", "od IN ('klient', 'varno')");
}

// One row per product, question and user; a user without a row counts as having read revision 0.
TDbTable ReadTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, ReadTableName)
        .IdentityKey()
        .Text("produkt", MaxServiceProductLength, DbNotNull())
        .Integer("id_pytania", DbNotNull())
        .Integer("id_uzytkownik", DbNotNull())
        .BigInt("rewizja", DbNotNull())
        .Unique("uq_pytanie_przeczytane", "produkt, id_pytania, id_uzytkownik");
}

// One row per product. Everything but the revision may be null because SaveState writes just the
// parts it knows; a null limit_max means that no limit is known, a null usuwanie_dni that the
// default retention applies.
TDbTable QuestionStateTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, StateTableName)
        .Text("produkt", MaxServiceProductLength, DbPrimaryKey())
        .BigInt("rewizja", DbNotNull())
        .DateTime("sprawdzono")
        .Integer("limit_max")
        .Integer("limit_uzyte")
        .DateTime("limit_nastepne")
        .Integer("usuwanie_dni");
}

// Keyed by the user alone, without a product, so one showing counts for all products in this
// database.
TDbTable PrivacyTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, PrivacyTableName)
        .Integer("id_uzytkownik", DbPrimaryKey())
        .DateTime("pokazano", DbNotNull());
}

// A text cut to its column, as it stands otherwise (empty stays empty).
template <class T> auto CutTo(QString T::*AField, int ALength)
{
    // The field pointer and the length are captured by value because the function lives on in a
    // static map after CutTo has returned. A subject of 160 characters is stored as at most 150,
    // fewer when the cut would split a surrogate pair or leaves blanks at the end.
    return [AField, ALength](const T& A) { return QVariant(CutQuestionText(A.*AField, ALength)); };
}

void ReadText(QString& AField, const TDbRow& ARow, const QString& AColumn)
{
    AField = ARow.Text(AColumn);
}

// A thread's own columns; the store adds its product and the time of the download, and reads
// the user's read revision beside them.
const TDbRecordMap<TAppQuestionThread>& ThreadMap()
{
    using T = TAppQuestionThread;
    // Built on the first call and shared from then on. The question number is written on insert
    // only; an update finds its row by that number and does not change it.
    static const auto map =
        TDbRecordMap<T>()
            .Int("id_pytania", &T::Id, dbwOnInsert)
            .Int64("rewizja", &T::Revision)
            .Field(
                "temat",
                [](T& A, const TDbRow& ARow, const QString& AName) { ReadText(A.Subject, ARow, AName); },
                CutTo(&T::Subject, MaxQuestionSubject))
            .Field(
                "obszar",
                [](T& A, const TDbRow& ARow, const QString& AName) { ReadText(A.Area, ARow, AName); },
                CutTo(&T::Area, MaxQuestionArea))
            .Field(
                "status",
                [](T& A, const TDbRow& ARow, const QString& AName) {
                    // The result is ignored on purpose of the default: a text that matches no
                    // status reads as aqsNew, and in the same way an unknown sender below reads as
                    // aqfClient, so one odd row does not stop a whole list.
                    TryQuestionStatusFromDb(ARow.Text(AName), A.Status);
                },
                [](const T& A) { return QVariant(QuestionStatusToDb(A.Status)); })
            .Id("autor_id", &T::AuthorId)
            .Field(
                "autor_nazwa",
                [](T& A, const TDbRow& ARow, const QString& AName) { ReadText(A.AuthorName, ARow, AName); },
                CutTo(&T::AuthorName, MaxQuestionAuthor))
            .DateTime("utworzono", &T::CreatedAt)
            .DateTime("ostatni_wpis", &T::LastEntryAt)
            .Field(
                "ostatni_od",
                [](T& A, const TDbRow& ARow, const QString& AName) {
                    TryQuestionSenderFromDb(ARow.Text(AName), A.LastFrom);
                },
                [](const T& A) { return QVariant(QuestionSenderToDb(A.LastFrom)); })
            .DateTime("usuniecie", &T::DeleteAt);
    return map;
}

// An entry's own columns; the store adds its product and thread.
const TDbRecordMap<TAppQuestionEntry>& EntryMap()
{
    using T = TAppQuestionEntry;
    // The entry number is written without the insert-only mark of the thread map, since entries
    // are deleted and inserted again, not updated. The content is not cut: its column is a long
    // text.
    static const auto map =
        TDbRecordMap<T>()
            .Int("id_wpisu", &T::Id)
            .Field(
                "od",
                [](T& A, const TDbRow& ARow, const QString& AName) {
                    TryQuestionSenderFromDb(ARow.Text(AName), A.From);
                },
                [](const T& A) { return QVariant(QuestionSenderToDb(A.From)); })
            .Field(
                "autor",
                [](T& A, const TDbRow& ARow, const QString& AName) { ReadText(A.Author, ARow, AName); },
                CutTo(&T::Author, MaxQuestionAuthor))
            .Text("tresc", &T::Content)
            .DateTime("utworzono", &T::CreatedAt);
    return map;
}

// ---- Every statement of the store ----

const QString SelectDatabaseIdSql = QStringLiteral("SELECT MIN(id_bazy) FROM pytanie_baza");
const QString DeleteDatabaseIdsSql = QStringLiteral("DELETE FROM pytanie_baza");

// Serves both Limit and RetentionDays, which each look at their own columns of the one row.
const QString SelectStateSql = QStringLiteral("SELECT limit_max, limit_uzyte, limit_nastepne, usuwanie_dni "
                                              "FROM pytanie_stan WHERE produkt = :produkt");
const QString ThreadExistsSql =
    QStringLiteral("SELECT COUNT(*) FROM pytanie WHERE produkt = :produkt AND id_pytania = :id");
// The second parameter is called :id_pytania, not :id as in the other statements, because Update
// is given no parameter list: both values have to come from the record, under its column names.
const QString ThreadKeySql = QStringLiteral("produkt = :produkt AND id_pytania = :id_pytania");
const QString DeleteEntriesSql =
    QStringLiteral("DELETE FROM pytanie_wpis WHERE produkt = :produkt AND id_pytania = :id");
const QString DeleteReadRowsSql =
    QStringLiteral("DELETE FROM pytanie_przeczytane WHERE produkt = :produkt AND id_pytania = :id");
const QString DeleteThreadSql =
    QStringLiteral("DELETE FROM pytanie WHERE produkt = :produkt AND id_pytania = :id");
// A thread without a deletion date does not expire, and one whose date equals :teraz exactly stays
// until a later run.
const QString ExpiredSql = QStringLiteral("SELECT id_pytania FROM pytanie WHERE produkt = :produkt AND "
                                          "usuniecie IS NOT NULL AND usuniecie < :teraz");

// The read revision of the thread for the user: his one row, 0 without it.
const QString ReadRevisionSql = QStringLiteral(
    "COALESCE((SELECT MAX(r.rewizja) FROM pytanie_przeczytane r WHERE r.produkt = p.produkt AND "
    "r.id_pytania = p.id_pytania AND r.id_uzytkownik = :czytelnik), 0)");
// Starts with a comma because it follows the column list of ThreadMap; %1 takes ReadRevisionSql,
// which relies on the alias p set here.
const QString SelectThreadsSql =
    QStringLiteral(", %1 AS przeczytana FROM pytanie p WHERE p.produkt = :produkt");
// Added for users who are not administrators. A thread whose author is null matches no user, so
// only an administrator sees it.
const QString AuthorConditionSql = QStringLiteral(" AND p.autor_id = :autor");
// The question number settles the order of threads with the same time of the last entry, so a list
// does not change its order between two readings.
const QString ListOrderSql = QStringLiteral(" ORDER BY p.ostatni_wpis DESC, p.id_pytania DESC");
// The order gives the ascending entry numbers that TAppQuestionThread promises.
const QString EntriesSql =
    QStringLiteral(" FROM pytanie_wpis WHERE produkt = :produkt AND id_pytania = :id ORDER BY id_wpisu");
// Compares the thread's revision with what the user has read: revision 12 against a read revision
// of 9 counts, and after MarkRead 12 > 12 no longer does. Without a read row the comparison is
// with 0.
const QString UnreadAnswersSql = QStringLiteral("SELECT COUNT(*) FROM pytanie p WHERE p.produkt = :produkt "
                                                "AND p.ostatni_od = 'varno' AND p.rewizja > %1");

const QString ThreadRevisionSql =
    QStringLiteral("SELECT rewizja FROM pytanie WHERE produkt = :produkt AND id_pytania = :id");
const QString DeleteUserReadSql = QStringLiteral(
    "DELETE FROM pytanie_przeczytane WHERE produkt = :produkt AND id_pytania = :id AND id_uzytkownik = "
    ":uzytkownik");

// Answered and closed threads do not count as waiting.
const QString WaitingSql =
    QStringLiteral("SELECT COUNT(*) FROM pytanie WHERE produkt = :produkt AND status IN ('nowe', 'w_toku')");
const QString CountSql = QStringLiteral("SELECT COUNT(*) FROM pytanie WHERE produkt = :produkt");
const QString PrivacyCountSql =
    QStringLiteral("SELECT COUNT(*) FROM pytanie_informacja WHERE id_uzytkownik = :uzytkownik");

// ---- Schema ----

void CreateQuestionTables(TDbConnection& AConnection)
{
    RequireServiceProvider(AConnection, Subject, Raise);
    // The first statement must create pytanie_baza, since the identifier is inserted straight
    // after it. The loop then starts at 1 because statement 0 has already run.
    const QStringList statements = QuestionTablesSql(AConnection);
    AConnection.ExecuteDirect(statements.first());
    AConnection.Execute(QStringLiteral("INSERT INTO pytanie_baza (id_bazy) VALUES (:id_bazy)"),
                        {DbParam("id_bazy", NewQuestionDatabaseId())});
    for (qsizetype i = 1; i < statements.size(); ++i)
        AConnection.ExecuteDirect(statements[i]);
}

} // namespace

// The order is part of the contract: CreateQuestionTables runs the first statement on its own and
// fills that table, and an index can be created only after its table. The index on produkt and
// utworzono fits the date range of List; the one on entries fits reading and deleting by question,
// which the unique key on id_wpisu does not cover.
QStringList QuestionTablesSql(const TDbConnection& AConnection)
{
    return {DatabaseIdTable(AConnection).CreateSql(),
            ThreadTable(AConnection).CreateSql(),
            CreateIndexSql(QStringLiteral("ix_pytanie_utworzono"), ThreadTableName,
                           QStringLiteral("produkt, utworzono")),
            EntryTable(AConnection).CreateSql(),
            CreateIndexSql(QStringLiteral("ix_pytanie_wpis_pytanie"), EntryTableName,
                           QStringLiteral("produkt, id_pytania")),
            ReadTable(AConnection).CreateSql(),
            QuestionStateTable(AConnection).CreateSql(),
            PrivacyTable(AConnection).CreateSql()};
}

// Registers a procedure instead of fixed statements because the step also inserts a freshly
// generated identifier. Nothing is created here; the migrator gets the function to call.
void RegisterQuestionSchema(TDbMigrator& AMigrator)
{
    AMigrator.AddProc(QuestionSchemaModule, 1,
                      QStringLiteral("Pytania do Varno (wątki, wpisy, identyfikator bazy)"),
                      &CreateQuestionTables);
}

// The same registration for the program's global migrator; the other overload takes any migrator.
void RegisterQuestionSchema()
{
    RegisterQuestionSchema(TDbMigrator::Global());
}

// ---------------------------------------------------------------------------------------------

TAppQuestionRepository::TAppQuestionRepository(TDbConnection* AConnection, const QString& AProduct)
    : TAppServiceStore(AConnection, AProduct, Subject, QuestionSchemaModule, StateTableName, Raise)
{
}

// Reads the identifier once and keeps it in FDatabaseId, so this object does not notice a later
// change in the table. A missing or malformed identifier is replaced, which means the first call
// may write.
QString TAppQuestionRepository::DatabaseId()
{
    if (!FDatabaseId.isEmpty())
        return FDatabaseId;
    // MIN over an empty table gives NULL, which becomes an empty text and fails the check below.
    // Trimming and lower case let a padded or upper-case identifier pass instead of being
    // replaced, which would give the database a new identity.
    QString id = LowerAscii(TrimText(Connection().Value(SelectDatabaseIdSql).toString()));
    if (!IsQuestionDatabaseId(id)) {
        // One row with a new identifier in place of whatever was there, in one go: another
        // workstation never sees the table empty.
        RunInTransaction([&] {
            Connection().Execute(DeleteDatabaseIdsSql);
            InsertRow(DatabaseIdTableName, TDbRecord().Set("id_bazy", NewQuestionDatabaseId()));
        });
        // Two workstations mending at once: both keep the one row that stayed.
        id = LowerAscii(TrimText(Connection().Value(SelectDatabaseIdSql).toString()));
    }
    FDatabaseId = id;
    return FDatabaseId;
}

// Without a state row or a stored maximum the default record comes back, whose Known() is false.
// The days come from a constant because the table does not hold them.
TAppQuestionLimit TAppQuestionRepository::Limit()
{
    TAppQuestionLimit limit;
    const TDbRows rows = Connection().Query(SelectStateSql, {DbParam("produkt", Product())});
    if (rows.IsEmpty() || rows.First().IsNull(QStringLiteral("limit_max")))
        return limit;
    const TDbRow& row = rows.First();
    limit.Max = row.Int(QStringLiteral("limit_max"));
    limit.Days = StoredLimitDays;
    limit.Used = row.Int(QStringLiteral("limit_uzyte"));
    limit.NextAt = row.DateTime(QStringLiteral("limit_nastepne"));
    return limit;
}

// The default of 90 stands in only for a missing row or a null; a stored 0 is returned as 0.
int TAppQuestionRepository::RetentionDays()
{
    const TDbRows rows = Connection().Query(SelectStateSql, {DbParam("produkt", Product())});
    if (rows.IsEmpty() || rows.First().IsNull(QStringLiteral("usuwanie_dni")))
        return DefaultRetentionDays;
    return rows.First().Int(QStringLiteral("usuwanie_dni"));
}

void TAppQuestionRepository::SaveState(qint64 ARevision, bool AChecked, const TAppQuestionLimit& ALimit,
                                       int ARetentionDays)
{
    // Only what the call knows is written: a send's limit keeps the check time, a download without
    // a limit keeps the last one known.
    TDbRecord state;
    if (AChecked)
        state.Set("sprawdzono", Now());
    // The three columns are written together, so a used count does not end up beside the maximum
    // of another answer.
    if (ALimit.Known())
        state.Set("limit_max", ALimit.Max)
            .Set("limit_uzyte", ALimit.Used)
            .Set("limit_nastepne", ALimit.NextAt);
    // A negative number means that the caller has no retention to report; 0 is a real value and is
    // written.
    if (ARetentionDays >= 0)
        state.Set("usuwanie_dni", ARetentionDays);
    RunInTransaction([&] { WriteState(ARevision, state); });
}

// Passes the current revision back, so the position of the downloads stays where it is, and false
// and -1, so the check time and the retention stay as well. An unknown limit writes nothing.
void TAppQuestionRepository::SaveLimit(const TAppQuestionLimit& ALimit)
{
    if (ALimit.Known())
        SaveState(Revision(), false, ALimit, -1);
}

// AExists must match the table at this moment, so the caller looks it up in the same transaction.
// The product is set on insert only, while the download time is renewed on each save.
void TAppQuestionRepository::SaveThread(const TAppQuestionThread& AThread, bool AExists)
{
    TDbRecord row = ThreadMap().Write(AThread);
    row.OnInsert("produkt", Product()).Set("pobrano", Now());
    if (AExists)
        Update(ThreadTableName, row, ThreadKeySql);
    else
        InsertRow(ThreadTableName, row);
}

// Replaces the stored entries with those of the thread, so AThread must carry the complete
// conversation: one with an empty list loses the entries it had. Runs inside the caller's
// transaction, which keeps the gap between delete and insert from being saved on its own.
void TAppQuestionRepository::SaveEntries(const TAppQuestionThread& AThread)
{
    // Deleting comes first because the unique key would refuse an entry number that is still
    // stored.
    Connection().Execute(DeleteEntriesSql, {DbParam("produkt", Product()), DbParam("id", AThread.Id)});
    for (const TAppQuestionEntry& e : AThread.Entries) {
        TDbRecord row = EntryMap().Write(e);
        InsertRow(EntryTableName, row.Set("produkt", Product()).Set("id_pytania", AThread.Id));
    }
}

// Has no transaction of its own; Apply and RemoveExpired provide it. The read rows go too, or a
// thread that came back under the same number would start with the old read revision.
void TAppQuestionRepository::DeleteThread(int AId)
{
    const TDbParams key = {DbParam("produkt", Product()), DbParam("id", AId)};
    Connection().Execute(DeleteEntriesSql, key);
    Connection().Execute(DeleteReadRowsSql, key);
    Connection().Execute(DeleteThreadSql, key);
}

// Stores one download as a whole. An exception on any thread leaves the transaction before the new
// revision is saved. The result counts threads, not entries: one new, one known and one deleted
// thread that was stored give Added 1, Updated 1 and Removed 1, plus whatever expired.
TAppQuestionApplyResult TAppQuestionRepository::Apply(const TAppQuestionThreads& AThreads, qint64 ARevision,
                                                      const TAppQuestionLimit& ALimit, int ARetentionDays)
{
    TAppQuestionApplyResult result;
    RunInTransaction([&] {
        for (const TAppQuestionThread& thread : AThreads) {
            if (thread.Id < 1)
                throw EAppQuestionError(QStringLiteral("Nieprawidłowy numer pytania z serwera."));
            const bool exists =
                ScalarInteger(ThreadExistsSql, {DbParam("produkt", Product()), DbParam("id", thread.Id)}) > 0;
            if (thread.Deleted) {
                // A deletion of a thread that was not stored here is no error and is not counted.
                if (exists) {
                    DeleteThread(thread.Id);
                    ++result.Removed;
                }
                continue;
            }
            // Checked after the deleted branch because a deleted thread carries no subject and
            // would be refused here.
            if (TrimText(thread.Subject).isEmpty())
                throw EAppQuestionError(
                    Format(QStringLiteral("Pytanie %d z serwera nie ma tematu."), {thread.Id}));
            SaveThread(thread, exists);
            SaveEntries(thread);
            // The conditional yields the counter itself, not a copy, so the increment reaches the
            // result.
            ++(exists ? result.Updated : result.Added);
        }
        SaveState(ARevision, true, ALimit, ARetentionDays);
        // Comes after the saving so that threads of this very download are covered: one that
        // arrives past its deletion date counts once in Added or Updated and once in Removed. This
        // call and SaveState enter RunInTransaction again inside the outer one.
        result.Removed += RemoveExpired(Now());
    });
    return result;
}

// Collects the numbers before it deletes, so no rows are removed while the query is being read.
// With nothing expired it returns 0 without starting a transaction.
int TAppQuestionRepository::RemoveExpired(const QDateTime& ANow)
{
    QList<int> ids;
    for (const TDbRow& row :
         Connection().Query(ExpiredSql, {DbParam("produkt", Product()), DbParam("teraz", ANow)}))
        ids << row.Int(QStringLiteral("id_pytania"));
    if (ids.isEmpty())
        return 0;
    RunInTransaction([&] {
        for (int id : ids)
            DeleteThread(id);
    });
    return int(ids.size());
}

// AWhere is appended to an existing WHERE, so it has to begin with AND or ORDER BY and use the
// alias p; its parameters must not reuse the names produkt, czytelnik or autor. AUserId is the
// reader for an administrator too, who therefore sees his own read revisions. The threads come
// back without entries.
TAppQuestionThreads TAppQuestionRepository::QueryThreads(const QString& AWhere, const TDbParams& AParams,
                                                         int AUserId, bool AIsAdmin)
{
    TDbParams params = AParams;
    params << DbParam("produkt", Product()) << DbParam("czytelnik", AUserId);
    QString sql = QStringLiteral("SELECT ") + ThreadMap().SelectList(QStringLiteral("p")) +
                  SelectThreadsSql.arg(ReadRevisionSql);
    // Goes in before AWhere, which may end with the ORDER BY of a list.
    if (!AIsAdmin) {
        sql += AuthorConditionSql;
        params << DbParam("autor", AUserId);
    }
    TAppQuestionThreads threads;
    for (const TDbRow& row : Connection().Query(sql + AWhere, params)) {
        TAppQuestionThread thread = ThreadMap().Read(row);
        thread.ReadRevision = row.Int64(QStringLiteral("przeczytana"));
        threads.append(thread);
    }
    return threads;
}

// Both dates are optional and inclusive; an invalid one leaves its side open.
TAppQuestionThreads TAppQuestionRepository::List(const TAppQuestionFilter& AFilter, int AUserId,
                                                 bool AIsAdmin)
{
    QString where;
    TDbParams params;
    if (AFilter.DateFrom.isValid()) {
        where += QStringLiteral(" AND p.utworzono >= :od");
        params << DbParam("od", AFilter.DateFrom.startOfDay());
    }
    if (AFilter.DateTo.isValid()) {
        where += QStringLiteral(" AND p.utworzono < :do");
        // The bound is the start of the following day, excluded: a filter to the 3rd takes
        // everything before the 4th at 00:00, so a question asked on the 3rd at 23:59:59.999 is
        // still found.
        params << DbParam("do", AFilter.DateTo.addDays(1).startOfDay());
    }
    return QueryThreads(where + ListOrderSql, params, AUserId, AIsAdmin);
}

// Does not check who is asking; Find calls it after the thread itself has been found for the user.
TAppQuestionEntries TAppQuestionRepository::ReadEntries(int AId)
{
    TAppQuestionEntries entries;
    for (const TDbRow& row :
         Connection().Query(QStringLiteral("SELECT ") + EntryMap().SelectList() + EntriesSql,
                            {DbParam("produkt", Product()), DbParam("id", AId)}))
        entries.append(EntryMap().Read(row));
    return entries;
}

// Returns false both for an unknown number and for a thread the user may not see, so the caller
// cannot tell them apart. AThread is reset first and holds no old data after a failure.
bool TAppQuestionRepository::Find(int AId, int AUserId, bool AIsAdmin, TAppQuestionThread& AThread)
{
    AThread = TAppQuestionThread();
    const TAppQuestionThreads found =
        QueryThreads(QStringLiteral(" AND p.id_pytania = :id"), {DbParam("id", AId)}, AUserId, AIsAdmin);
    if (found.isEmpty())
        return false;
    AThread = found.first();
    AThread.Entries = ReadEntries(AId);
    return true;
}

// Counts threads, not answers: three new answers in one thread give 1. A user who is not an
// administrator gets the count of his own questions alone, as in QueryThreads.
int TAppQuestionRepository::UnreadAnswers(int AUserId, bool AIsAdmin)
{
    QString sql = UnreadAnswersSql.arg(ReadRevisionSql);
    TDbParams params = {DbParam("produkt", Product()), DbParam("czytelnik", AUserId)};
    if (!AIsAdmin) {
        sql += AuthorConditionSql;
        params << DbParam("autor", AUserId);
    }
    return ScalarInteger(sql, params);
}

// Records the revision the store holds at the time of this call. A number that is not stored is
// passed over silently, so no read row is made for it.
void TAppQuestionRepository::MarkRead(int AId, int AUserId)
{
    const TDbParams key = {DbParam("produkt", Product()), DbParam("id", AId)};
    const QVariant revision = Connection().Value(ThreadRevisionSql, key);
    if (!revision.isValid() || revision.isNull())
        return;
    // Delete and insert together replace the user's row whether or not he had one; the unique key
    // would refuse a second.
    RunInTransaction([&] {
        Connection().Execute(DeleteUserReadSql, TDbParams(key) << DbParam("uzytkownik", AUserId));
        InsertRow(ReadTableName, TDbRecord()
                                     .Set("produkt", Product())
                                     .Set("id_pytania", AId)
                                     .Set("id_uzytkownik", AUserId)
                                     .Set("rewizja", revision.toLongLong()));
    });
}

// Looks at the questions of all users of the product, as Count does, without the author condition
// of the lists.
bool TAppQuestionRepository::HasWaiting()
{
    return ScalarInteger(WaitingSql, {DbParam("produkt", Product())}) > 0;
}

int TAppQuestionRepository::Count()
{
    return ScalarInteger(CountSql, {DbParam("produkt", Product())});
}

bool TAppQuestionRepository::PrivacyShown(int AUserId)
{
    return ScalarInteger(PrivacyCountSql, {DbParam("uzytkownik", AUserId)}) > 0;
}

// The check keeps the time of the first showing and avoids a second row, which the primary key
// would refuse.
void TAppQuestionRepository::SetPrivacyShown(int AUserId)
{
    if (!PrivacyShown(AUserId))
        InsertRow(PrivacyTableName, TDbRecord().Set("id_uzytkownik", AUserId).Set("pokazano", Now()));
}

// Pairs the two tables that have record maps with their mapped columns and with those the maps
// leave out. For entries these are the identity key and the product and question number that
// SaveEntries adds; a new column outside a map belongs in that last list.
QList<TDbMappedTable> QuestionMappedTables()
{
    return {{ThreadTableName, ThreadMap().Columns(), DownloadedRowColumns()},
            {EntryTableName,
             EntryMap().Columns(),
             {QStringLiteral("id"), QStringLiteral("produkt"), QStringLiteral("id_pytania")}}};
}
