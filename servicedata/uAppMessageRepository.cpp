/*
 * Stores the messages of one product, each user's read marks and the revision reached, in three
 * tables. Apply writes a download and its revision in one transaction. List and Find build a
 * condition and share Read, which adds the user's read flag; UnreadImportant narrows the result of
 * List. The table definitions, MessageMap and the SQL texts name the same columns, so a change to
 * one has to be carried through the others.
 */
#include "uAppMessageRepository.h"

#include "uAppServiceRequest.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

const QString MessageSchemaModule = QStringLiteral("Wiadomosci");

namespace {

const QString Subject = QStringLiteral("Wiadomości");
const QString MessageTableName = QStringLiteral("wiadomosc");
const QString MarkTableName = QStringLiteral("wiadomosc_przeczytana");
const QString StateTable = QStringLiteral("wiadomosc_stan");

// Passed as a function to the shared store and schema helpers, so that their failures reach
// callers as EAppMessageError.
void Raise(const QString& AMessage)
{
    throw EAppMessageError(AMessage);
}

// The unique key spans product and message number, so two products can hold the same number.
// Statements on this table therefore need both.
TDbTable MessageTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, MessageTableName)
        .IdentityKey()
        .Text("produkt", MaxServiceProductLength, DbNotNull())
        .Integer("id_wiadomosci", DbNotNull())
        .BigInt("rewizja", DbNotNull())
        .Text("tytul", TAppMessage::MaxTitleLength, DbNotNull())
        .Text("kategoria", TAppMessage::MaxCategoryLength, DbNotNull())
        .SmallInt("wazna", DbNotNull())
        .DateTime("opublikowano", DbNotNull())
        .LongText("tresc", DbNotNull())
        .LongText("szukaj", DbNotNull())
        .DateTime("pobrano", DbNotNull())
        .Unique("uq_wiadomosc_produkt", "produkt, id_wiadomosci")
        .Check("ck_wiadomosc_wazna", "wazna BETWEEN 0 AND 1");
}

// A row here means read and no row means unread. Nothing in this table ties a mark to its message,
// so Apply deletes the marks itself.
TDbTable MarkTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, MarkTableName)
        .IdentityKey()
        .Text("produkt", MaxServiceProductLength, DbNotNull())
        .Integer("id_wiadomosci", DbNotNull())
        .Integer("id_uzytkownik", DbNotNull())
        .DateTime("przeczytano", DbNotNull())
        .Unique("uq_wiadomosc_przeczytana", "produkt, id_wiadomosci, id_uzytkownik");
}

// One row for each product; the check time may be null, the revision may not.
TDbTable MessageStateTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, StateTable)
        .Text("produkt", MaxServiceProductLength, DbPrimaryKey())
        .BigInt("rewizja", DbNotNull())
        .DateTime("sprawdzono");
}

// A message's own columns; the store adds its product, the time of the download, and reads the
// user's read mark beside them.
const TDbRecordMap<TAppMessage>& MessageMap()
{
    // The message number is written on insert alone because it is part of the key that finds the
    // row. The search form has no field to be read into and is computed at each write, so it
    // follows title, category and content.
    static const auto map =
        TDbRecordMap<TAppMessage>()
            .Int("id_wiadomosci", &TAppMessage::Id, dbwOnInsert)
            .Int64("rewizja", &TAppMessage::Revision)
            .Text("tytul", &TAppMessage::Title)
            .Text("kategoria", &TAppMessage::Category)
            .Flag("wazna", &TAppMessage::Important)
            .DateTime("opublikowano", &TAppMessage::PublishedAt)
            .Text("tresc", &TAppMessage::Content)
            .Field("szukaj", nullptr, [](const TAppMessage& A) { return QVariant(MessageSearchText(A)); });
    return map;
}

// ---- Every statement of the store ----

const QString ContentColumn = QStringLiteral("tresc");
// Starts with a comma and ends with AND, so it fits only between a column list and a condition
// that is not empty. The unique key of the marks keeps the count at 0 or 1.
const QString ReadFlagSql =
    QStringLiteral(", (SELECT COUNT(*) FROM wiadomosc_przeczytana p WHERE p.produkt = w.produkt AND "
                   "p.id_wiadomosci = w.id_wiadomosci AND p.id_uzytkownik = :uzytkownik) AS przeczytana "
                   "FROM wiadomosc w WHERE w.produkt = :produkt AND ");
// The user has another parameter name here than in ReadFlagSql, although both stand in one
// statement, so List binds the same id a second time.
const QString UnreadConditionSql =
    QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM wiadomosc_przeczytana r WHERE r.produkt = w.produkt AND "
                   "r.id_wiadomosci = w.id_wiadomosci AND r.id_uzytkownik = :czytelnik)");
// Newest first; the number settles the order of messages published at the same moment.
const QString ListOrderSql = QStringLiteral(" ORDER BY w.opublikowano DESC, w.id_wiadomosci DESC");
const QString FindConditionSql = QStringLiteral("w.id_wiadomosci = :id");

const QString UnreadCountSql = QStringLiteral(
    "SELECT COUNT(*) FROM wiadomosc w WHERE w.produkt = :produkt AND NOT EXISTS (SELECT 1 FROM "
    "wiadomosc_przeczytana r WHERE r.produkt = w.produkt AND r.id_wiadomosci = w.id_wiadomosci AND "
    "r.id_uzytkownik = :uzytkownik)");
const QString CountSql = QStringLiteral("SELECT COUNT(*) FROM wiadomosc WHERE produkt = :produkt");
// Update receives no parameters besides the row, so these placeholders bear the row's column
// names, unlike the :id of the statements below.
const QString MessageKeySql = QStringLiteral("produkt = :produkt AND id_wiadomosci = :id_wiadomosci");

const QString MessageExistsSql =
    QStringLiteral("SELECT COUNT(*) FROM wiadomosc WHERE produkt = :produkt AND id_wiadomosci = :id");
const QString DeleteMessageSql =
    QStringLiteral("DELETE FROM wiadomosc WHERE produkt = :produkt AND id_wiadomosci = :id");
const QString DeleteMarksSql =
    QStringLiteral("DELETE FROM wiadomosc_przeczytana WHERE produkt = :produkt AND id_wiadomosci = :id");
const QString DeleteMarkSql =
    QStringLiteral("DELETE FROM wiadomosc_przeczytana WHERE produkt = :produkt AND id_wiadomosci = :id AND "
                   "id_uzytkownik = :uzytkownik");
// ---- Schema ----

void CreateMessageTablesV1(TDbConnection& AConnection)
{
    // The provider is checked before the first table is created, so an unsuitable connection gets
    // no part of the schema.
    RequireServiceProvider(AConnection, Subject, Raise);
    ExecuteStatements(AConnection, MessageTablesSql(AConnection));
}

} // namespace

QStringList MessageTablesSql(const TDbConnection& AConnection)
{
    // The index follows the table it is built on. Its columns match the product filter and the
    // date range and order of List.
    return {MessageTable(AConnection).CreateSql(),
            CreateIndexSql(QStringLiteral("ix_wiadomosc_opublikowano"), MessageTableName,
                           QStringLiteral("produkt, opublikowano")),
            MarkTable(AConnection).CreateSql(), MessageStateTable(AConnection).CreateSql()};
}

void RegisterMessageSchema(TDbMigrator& AMigrator)
{
    AMigrator.AddProc(MessageSchemaModule, 1,
                      QStringLiteral("Wiadomości z serwera Varno (poradniki, komunikaty)"),
                      &CreateMessageTablesV1);
}

void RegisterMessageSchema()
{
    RegisterMessageSchema(TDbMigrator::Global());
}

// ---------------------------------------------------------------------------------------------

TAppMessageRepository::TAppMessageRepository(TDbConnection* AConnection, const QString& AProduct)
    : TAppServiceStore(AConnection, AProduct, Subject, MessageSchemaModule, StateTable, Raise)
{
}

TAppMessageApplyResult TAppMessageRepository::Apply(const TAppMessages& AMessages, qint64 ARevision)
{
    TAppMessageApplyResult result;
    // Rows and revision share the transaction: a message without a title raises and undoes the
    // whole download, so the stored revision cannot run ahead of the rows.
    RunInTransaction([&] {
        for (const TAppMessage& m : AMessages) {
            const TDbParams key = {DbParam("produkt", Product()), DbParam("id", m.Id)};
            // Looked up for each message inside the loop, so a number that occurs twice is
            // inserted and then updated: the later one wins and the counts show one added, one
            // updated.
            const bool stored = ScalarInteger(MessageExistsSql, key) > 0;
            if (m.Withdrawn) {
                // A withdrawn message that was not stored is no change and is not counted.
                if (!stored)
                    continue;
                Connection().Execute(DeleteMessageSql, key);
                // Marks left behind would make a message that later returns under the same number
                // appear as already read.
                Connection().Execute(DeleteMarksSql, key);
                ++result.Removed;
                continue;
            }
            // SQLite would keep a longer text whole and SQL Server refuse it: both get what fits.
            TAppMessage message = m;
            // Trimmed before cutting, so leading blanks do not use up the width. The title is
            // tested afterwards, which also catches one made of blanks.
            message.Title = CutText(TrimText(m.Title), TAppMessage::MaxTitleLength);
            message.Category = CutText(TrimText(m.Category), TAppMessage::MaxCategoryLength);
            if (message.Title.isEmpty())
                throw EAppMessageError(
                    Format(QStringLiteral("Wiadomość %d z serwera nie ma tytułu."), {m.Id}));
            // Written from the shortened copy, so the search form covers the title and category as
            // stored, not as received.
            TDbRecord row = MessageMap().Write(message);
            row.OnInsert("produkt", Product()).Set("pobrano", Now());
            // An update leaves the read marks alone: a message the user has read stays read when
            // its text changes.
            if (stored)
                Update(MessageTableName, row, MessageKeySql);
            else
                InsertRow(MessageTableName, row);
            ++(stored ? result.Updated : result.Added);
        }
        // Runs for an empty list too, so a download without changes still records its revision and
        // the time of the check.
        WriteState(ARevision, TDbRecord().Set("sprawdzono", Now()));
    });
    return result;
}

TAppMessages TAppMessageRepository::Read(const QString& ACondition, const TDbParams& AParams, int AUserId,
                                         bool AWithContent)
{
    // Product and user are added here because ReadFlagSql refers to them; callers pass just the
    // parameters of their own condition, which must not be empty.
    TDbParams params = AParams;
    params << DbParam("produkt", Product()) << DbParam("uzytkownik", AUserId);
    const QString sql = QStringLiteral("SELECT ") +
                        MessageMap().SelectList(QStringLiteral("w"),
                                                AWithContent ? QStringList() : QStringList{ContentColumn}) +
                        ReadFlagSql + ACondition;
    TAppMessages messages;
    for (const TDbRow& row : Connection().Query(sql, params)) {
        TAppMessage message = MessageMap().Read(row);
        message.Read = row.Int(QStringLiteral("przeczytana")) > 0;
        messages.append(message);
    }
    return messages;
}

TAppMessages TAppMessageRepository::List(const TAppMessageFilter& AFilter, int AUserId)
{
    // Always true, so that each filter below can begin with AND and the condition is not empty
    // when no filter is set.
    QString condition = QStringLiteral("1 = 1");
    TDbParams params;
    const QStringList words = SearchWords(AFilter.Query);
    // Each word gets its own parameter and all must match, in any order: "zolw woda" binds s0 to
    // "%zolw%" and s1 to "%woda%".
    for (int i = 0; i < words.size(); ++i) {
        const QString name = QStringLiteral("s%1").arg(i);
        condition += QStringLiteral(" AND w.szukaj LIKE :") + name;
        params << TDbParam{name, QLatin1Char('%') + words[i] + QLatin1Char('%')};
    }
    if (AFilter.DateFrom.isValid()) {
        condition += QStringLiteral(" AND w.opublikowano >= :od");
        params << DbParam("od", AFilter.DateFrom.startOfDay());
    }
    if (AFilter.DateTo.isValid()) {
        condition += QStringLiteral(" AND w.opublikowano < :do");
        // The end is the start of the following day, excluded: DateTo 31 March gives < 1 April
        // 00:00, which keeps everything published during 31 March.
        params << DbParam("do", AFilter.DateTo.addDays(1).startOfDay());
    }
    if (AFilter.UnreadOnly) {
        condition += UnreadConditionSql;
        params << DbParam("czytelnik", AUserId);
    }
    return Read(condition + ListOrderSql, params, AUserId, false);
}

bool TAppMessageRepository::Find(int AId, int AUserId, TAppMessage& AMessage)
{
    // Cleared first, so a false result does not leave the caller with an earlier message.
    AMessage = TAppMessage();
    const TAppMessages found = Read(FindConditionSql, {DbParam("id", AId)}, AUserId, true);
    if (found.isEmpty())
        return false;
    AMessage = found.first();
    return true;
}

TAppMessages TAppMessageRepository::UnreadImportant(int AUserId)
{
    TAppMessageFilter filter;
    filter.UnreadOnly = true;
    const TAppMessages unread = List(filter, AUserId);
    TAppMessages important;
    // List gives the newest first, so walking backwards returns the oldest first. List also leaves
    // out the content; the text of a message has to come from Find.
    for (auto it = unread.crbegin(); it != unread.crend(); ++it)
        if (it->Important)
            important.append(*it);
    return important;
}

int TAppMessageRepository::UnreadCount(int AUserId)
{
    return ScalarInteger(UnreadCountSql, {DbParam("produkt", Product()), DbParam("uzytkownik", AUserId)});
}

int TAppMessageRepository::Count()
{
    return ScalarInteger(CountSql, {DbParam("produkt", Product())});
}

void TAppMessageRepository::SetRead(int AId, int AUserId, bool ARead)
{
    const TDbParams key = {DbParam("produkt", Product()), DbParam("id", AId), DbParam("uzytkownik", AUserId)};
    RunInTransaction([&] {
        // Deleting first lets a message be marked twice without breaking the unique key; the
        // second mark renews the time. For unread the deletion is all that is needed, and it does
        // no harm when there was no mark.
        Connection().Execute(DeleteMarkSql, key);
        if (ARead)
            InsertRow(MarkTableName, TDbRecord()
                                         .Set("produkt", Product())
                                         .Set("id_wiadomosci", AId)
                                         .Set("id_uzytkownik", AUserId)
                                         .Set("przeczytano", Now()));
    });
}

QList<TDbMappedTable> MessageMappedTables()
{
    // Lists the message table alone, the one table here written through a record map; the second
    // column set holds those the store adds outside the map.
    return {{MessageTableName, MessageMap().Columns(), DownloadedRowColumns()}};
}
