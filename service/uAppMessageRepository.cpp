/*
 * Stores the messages of one program in the database, together with each user's read marks and one
 * state row holding the last revision and check time. The queries and writes carry the product
 * code, so several programs can share the tables. Apply writes a batch and its new revision in one
 * transaction; List and Find build a condition and leave the rest of the SELECT to Read. The
 * tables come from a migration step, which RegisterMessageSchema must add to the global migrator
 * before CreateSchema runs it.
 */
#include "uAppMessageRepository.h"

#include "uAppServiceRequest.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

// RegisterMessageSchema and CreateSchema both refer to the module by this name, so it has to stay
// the same in both.
const QString MessageSchemaModule = QStringLiteral("Wiadomosci");

namespace {

// The widths of the columns tytul and kategoria: longer texts of the service are cut to them.
constexpr int TitleLength = 200;
// MessageTablesSql writes the same 200 and 50 into the column types as plain numbers, so these
// constants and the table definition must agree.
constexpr int CategoryLength = 50;

// ---- Every statement of the store ----

const QString SelectColumnsSql =
    QStringLiteral("SELECT w.id_wiadomosci, w.rewizja, w.tytul, w.kategoria, w.wazna, w.opublikowano");
// Added only when the text is wanted, so that listing messages does not fetch each one's full
// content.
const QString ContentColumnSql = QStringLiteral(", w.tresc");
// The unique key on the marks table makes the count 0 or 1. The fragment ends in AND, so a
// condition has to follow it; List uses "1 = 1" when it has nothing to filter by.
const QString ReadFlagSql =
    QStringLiteral(", (SELECT COUNT(*) FROM wiadomosc_przeczytana p WHERE p.produkt = w.produkt AND "
                   "p.id_wiadomosci = w.id_wiadomosci AND p.id_uzytkownik = :uzytkownik) AS przeczytana "
                   "FROM wiadomosc w WHERE w.produkt = :produkt AND ");
// The user is named :czytelnik here and :uzytkownik in the read flag. Both get the same id, and
// each placeholder occurs once in the joined statement.
const QString UnreadConditionSql =
    QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM wiadomosc_przeczytana r WHERE r.produkt = w.produkt AND "
                   "r.id_wiadomosci = w.id_wiadomosci AND r.id_uzytkownik = :czytelnik)");
// The id settles the order of messages published at the same moment, so the list does not change
// between reads.
const QString ListOrderSql = QStringLiteral(" ORDER BY w.opublikowano DESC, w.id_wiadomosci DESC");
const QString FindConditionSql = QStringLiteral("w.id_wiadomosci = :id");

const QString UnreadCountSql = QStringLiteral(
    "SELECT COUNT(*) FROM wiadomosc w WHERE w.produkt = :produkt AND NOT EXISTS (SELECT 1 FROM "
    "wiadomosc_przeczytana r WHERE r.produkt = w.produkt AND r.id_wiadomosci = w.id_wiadomosci AND "
    "r.id_uzytkownik = :uzytkownik)");
const QString CountSql = QStringLiteral("SELECT COUNT(*) FROM wiadomosc WHERE produkt = :produkt");
const QString RevisionSql = QStringLiteral("SELECT rewizja FROM wiadomosc_stan WHERE produkt = :produkt");
const QString LastCheckSql = QStringLiteral("SELECT sprawdzono FROM wiadomosc_stan WHERE produkt = :produkt");
const QString StateCountSql = QStringLiteral("SELECT COUNT(*) FROM wiadomosc_stan WHERE produkt = :produkt");
const QString InsertStateSql = QStringLiteral(
    "INSERT INTO wiadomosc_stan (produkt, rewizja, sprawdzono) VALUES (:produkt, :rewizja, :sprawdzono)");
const QString UpdateStateSql = QStringLiteral(
    "UPDATE wiadomosc_stan SET rewizja = :rewizja, sprawdzono = :sprawdzono WHERE produkt = :produkt");

const QString MessageExistsSql =
    QStringLiteral("SELECT COUNT(*) FROM wiadomosc WHERE produkt = :produkt AND id_wiadomosci = :id");
const QString UpdateMessageSql = QStringLiteral(
    "UPDATE wiadomosc SET rewizja = :rewizja, tytul = :tytul, kategoria = :kategoria, wazna = :wazna, "
    "opublikowano = :opublikowano, tresc = :tresc, szukaj = :szukaj, pobrano = :pobrano "
    "WHERE produkt = :produkt AND id_wiadomosci = :id");
const QString InsertMessageSql = QStringLiteral(
    "INSERT INTO wiadomosc (produkt, id_wiadomosci, rewizja, tytul, kategoria, wazna, opublikowano, tresc, "
    "szukaj, pobrano) VALUES (:produkt, :id, :rewizja, :tytul, :kategoria, :wazna, :opublikowano, :tresc, "
    ":szukaj, :pobrano)");
const QString DeleteMessageSql =
    QStringLiteral("DELETE FROM wiadomosc WHERE produkt = :produkt AND id_wiadomosci = :id");
const QString DeleteMarksSql =
    QStringLiteral("DELETE FROM wiadomosc_przeczytana WHERE produkt = :produkt AND id_wiadomosci = :id");
// Removes the mark of a single user, whereas DeleteMarksSql removes the marks of all users for a
// message.
const QString DeleteMarkSql =
    QStringLiteral("DELETE FROM wiadomosc_przeczytana WHERE produkt = :produkt AND id_wiadomosci = :id AND "
                   "id_uzytkownik = :uzytkownik");
const QString InsertMarkSql =
    QStringLiteral("INSERT INTO wiadomosc_przeczytana (produkt, id_wiadomosci, id_uzytkownik, przeczytano) "
                   "VALUES (:produkt, :id, :uzytkownik, :przeczytano)");

// ---- Schema ----

QString ProviderText(const QString& AProvider)
{
    return Format(QStringLiteral("Wiadomości są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
                  {AProvider});
}

// The check is made here as well as in the constructor, because a migration can run without a
// repository having been created. It comes before the first statement, so an unsupported database
// gets none of the tables.
void CreateMessageTablesV1(TDbConnection& AConnection)
{
    if (!TAppMessageRepository::IsSupportedProvider(AConnection.ProviderName()))
        throw EAppMessageError(ProviderText(AConnection.ProviderName()));
    for (const QString& statement : MessageTablesSql(AConnection))
        AConnection.ExecuteDirect(statement);
}

TAppMessage ReadMessage(const TDbRow& ARow, bool AWithContent)
{
    TAppMessage m;
    m.Id = ARow.Int(QStringLiteral("id_wiadomosci"));
    m.Revision = ARow.Int64(QStringLiteral("rewizja"));
    m.Title = ARow.Text(QStringLiteral("tytul"));
    m.Category = ARow.Text(QStringLiteral("kategoria"));
    m.Important = ARow.Int(QStringLiteral("wazna")) == 1;
    m.PublishedAt = ARow.DateTime(QStringLiteral("opublikowano"));
    // The column is in the result only if Read was asked for the content, so it must not be read
    // otherwise; Content then keeps its default.
    if (AWithContent)
        m.Content = ARow.Text(QStringLiteral("tresc"));
    m.Read = ARow.Int(QStringLiteral("przeczytana")) > 0;
    return m;
}

} // namespace

// Gives the statements in the order they must run, since the index needs its table. The marks
// table has no foreign key to the messages, which is why Apply deletes the marks itself.
QStringList MessageTablesSql(const TDbConnection& AConnection)
{
    const QString id = SqlIdentityPrimaryKey(AConnection);
    const QString integer = SqlIntegerType(AConnection) + QStringLiteral(" NOT NULL");
    const QString product = SqlTextType(AConnection, 50) + QStringLiteral(" NOT NULL");
    // Unlike the types around it, this one carries no NOT NULL. The columns add it where needed,
    // and sprawdzono in the state table is left nullable.
    const QString dateTime = SqlDateTimeType(AConnection);
    const QString longText = SqlLongTextType(AConnection) + QStringLiteral(" NOT NULL");
    // The pair of product and message id is unique and serves as the key in the statements above;
    // the id column is only the table's own row number. In the first statement %7 and %8 are each
    // used twice, and arg fills in both places.
    return {
        QStringLiteral(
            "CREATE TABLE wiadomosc (id %1, produkt %2, id_wiadomosci %3, rewizja BIGINT NOT NULL, "
            "tytul %4 NOT NULL, kategoria %5 NOT NULL, wazna %6 NOT NULL, opublikowano %7 NOT NULL, "
            "tresc %8, szukaj %8, pobrano %7 NOT NULL, "
            "CONSTRAINT uq_wiadomosc_produkt UNIQUE (produkt, id_wiadomosci), "
            "CONSTRAINT ck_wiadomosc_wazna CHECK (wazna BETWEEN 0 AND 1))")
            .arg(id, product, integer, SqlTextType(AConnection, 200), SqlTextType(AConnection, 50),
                 SqlSmallIntType(AConnection), dateTime, longText),
        QStringLiteral("CREATE INDEX ix_wiadomosc_opublikowano ON wiadomosc (produkt, opublikowano)"),
        QStringLiteral("CREATE TABLE wiadomosc_przeczytana (id %1, produkt %2, id_wiadomosci %3, "
                       "id_uzytkownik %3, przeczytano %4 NOT NULL, CONSTRAINT uq_wiadomosc_przeczytana "
                       "UNIQUE (produkt, id_wiadomosci, id_uzytkownik))")
            .arg(id, product, integer, dateTime),
        QStringLiteral("CREATE TABLE wiadomosc_stan (produkt %1 PRIMARY KEY, rewizja BIGINT NOT NULL, "
                       "sprawdzono %2)")
            .arg(product, dateTime),
    };
}

void RegisterMessageSchema(TDbMigrator& AMigrator)
{
    AMigrator.AddProc(MessageSchemaModule, 1,
                      QStringLiteral("Wiadomości z serwera Varno (poradniki, komunikaty)"),
                      &CreateMessageTablesV1);
}

// CreateSchema works with this same global migrator, so the registration has to be done before it
// is called.
void RegisterMessageSchema()
{
    RegisterMessageSchema(TDbMigrator::Global());
}

// ---------------------------------------------------------------------------------------------

bool TAppMessageRepository::IsSupportedProvider(const QString& AProvider)
{
    return SameTextAscii(AProvider, QStringLiteral("SQL Server")) ||
           SameTextAscii(AProvider, QStringLiteral("SQLite"));
}

// The code is trimmed and put in upper case, so " abc " and "ABC" lead to the same rows. The
// initialisers only copy the connection pointer, so the null check still comes before its first
// use. The connection is borrowed and must outlive the repository.
TAppMessageRepository::TAppMessageRepository(TDbConnection* AConnection, const QString& AProduct)
    : FConnection(AConnection), FProduct(UpperLocale(TrimText(AProduct)))
{
    if (!AConnection)
        throw EArgumentNilException(QStringLiteral("Wiadomości wymagają połączenia z bazą danych."));
    if (!IsSupportedProvider(AConnection->ProviderName()))
        throw EAppMessageError(ProviderText(AConnection->ProviderName()));
    if (FProduct.isEmpty())
        throw EArgumentException(QStringLiteral("Wiadomości wymagają kodu programu."));
}

void TAppMessageRepository::SetClock(TClock AClock)
{
    FClock = std::move(AClock);
}

// The check, download and reading times all come from here, so a clock set through SetClock
// governs each of them. Without one, the local system time is used.
QDateTime TAppMessageRepository::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

// The migrator reports failure through a return value and a text; here that becomes an exception,
// so a caller cannot go on without noticing.
void TAppMessageRepository::CreateSchema()
{
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, MessageSchemaModule, error))
        throw EAppMessageError(error);
}

qint64 TAppMessageRepository::Revision()
{
    return FConnection->Value(RevisionSql, {DbParam("produkt", FProduct)}).toLongLong();
}

QDateTime TAppMessageRepository::LastCheck()
{
    return DbDateTime(FConnection->Value(LastCheckSql, {DbParam("produkt", FProduct)}));
}

// Updates the product's state row or inserts it the first time. The look and the write are two
// statements, so both callers open a transaction around this call.
void TAppMessageRepository::WriteState(qint64 ARevision)
{
    const bool exists = FConnection->Value(StateCountSql, {DbParam("produkt", FProduct)}).toInt() > 0;
    FConnection->Execute(
        exists ? UpdateStateSql : InsertStateSql,
        {DbParam("produkt", FProduct), DbParam("rewizja", ARevision), DbParam("sprawdzono", Now())});
}

// Writes the stored revision back unchanged, so only the time of the check moves. Use it when the
// server had nothing new.
void TAppMessageRepository::MarkChecked()
{
    TDbTransaction transaction(*FConnection);
    WriteState(Revision());
    transaction.Commit();
}

// Takes over a batch as a whole: Commit comes last, so an exception on any message leaves the
// earlier ones and the revision uncommitted. Otherwise a revision could be recorded whose messages
// were not all stored.
TAppMessageApplyResult TAppMessageRepository::Apply(const TAppMessages& AMessages, qint64 ARevision)
{
    TAppMessageApplyResult result;
    TDbTransaction transaction(*FConnection);
    for (const TAppMessage& m : AMessages) {
        const TDbParams key = {DbParam("produkt", FProduct), DbParam("id", m.Id)};
        // Asked for each message inside the transaction, so an id that occurs twice in a batch is
        // inserted the first time and updated the second, counting once as added and once as
        // updated.
        const bool stored = FConnection->Value(MessageExistsSql, key).toInt() > 0;
        if (m.Withdrawn) {
            // A withdrawn message that was never stored needs no work and is not counted as
            // removed.
            if (!stored)
                continue;
            FConnection->Execute(DeleteMessageSql, key);
            // If the marks stayed, a message that later returned under the same id would appear as
            // already read.
            FConnection->Execute(DeleteMarksSql, key);
            ++result.Removed;
            continue;
        }
        // SQLite would keep a longer text whole and SQL Server refuse it: both get what fits.
        TAppMessage message = m;
        // Trimming comes before cutting, so blanks at the start do not use up the width. A title
        // of 3 blanks and 200 characters is kept whole, while one of 230 characters loses its last
        // 30.
        message.Title = CutText(TrimText(m.Title), TitleLength);
        message.Category = CutText(TrimText(m.Category), CategoryLength);
        // Tested after trimming, so a title made only of blanks is refused too. The exception ends
        // the whole batch, not just this message.
        if (message.Title.isEmpty())
            throw EAppMessageError(Format(QStringLiteral("Wiadomość %d z serwera nie ma tytułu."), {m.Id}));
        // The two key values and the eight added here are the ten names used by both the UPDATE
        // and the INSERT, so one list serves either. The search text is made from the shortened
        // title and category, as they are stored.
        TDbParams values = key;
        values << DbParam("rewizja", message.Revision) << DbParam("tytul", message.Title)
               << DbParam("kategoria", message.Category) << DbParam("wazna", message.Important ? 1 : 0)
               << DbParam("opublikowano", message.PublishedAt) << DbParam("tresc", message.Content)
               << DbParam("szukaj", MessageSearchText(message)) << DbParam("pobrano", Now());
        // An update does not touch the read marks, so a changed message stays read for those who
        // have read it.
        FConnection->Execute(stored ? UpdateMessageSql : InsertMessageSql, values);
        ++(stored ? result.Updated : result.Added);
    }
    // Also reached with an empty batch, so the revision and the check time are recorded even when
    // no message came.
    WriteState(ARevision);
    transaction.Commit();
    return result;
}

// ACondition is put into the statement as text and may end with an ORDER BY, as in List. Values
// from outside belong in AParams, never in that text.
TAppMessages TAppMessageRepository::Read(const QString& ACondition, const TDbParams& AParams, int AUserId,
                                         bool AWithContent)
{
    TDbParams params = AParams;
    // Product and user are added here for the fixed part of the statement, so callers must not
    // pass them again.
    params << DbParam("produkt", FProduct) << DbParam("uzytkownik", AUserId);
    const QString sql =
        SelectColumnsSql + (AWithContent ? ContentColumnSql : QString()) + ReadFlagSql + ACondition;
    TAppMessages messages;
    for (const TDbRow& row : FConnection->Query(sql, params))
        messages.append(ReadMessage(row, AWithContent));
    return messages;
}

TAppMessages TAppMessageRepository::List(const TAppMessageFilter& AFilter, int AUserId)
{
    // A condition that is always true lets each filter below simply add its own " AND ..." and
    // keeps the statement valid when no filter is set.
    QString condition = QStringLiteral("1 = 1");
    TDbParams params;
    const QStringList words = SearchWords(AFilter.Query);
    for (int i = 0; i < words.size(); ++i) {
        // Every word gets its own parameter, and all of them must occur: two words, "druk" and
        // "faktura", give :s0 with "%druk%" and :s1 with "%faktura%", in any order within the
        // text.
        const QString name = QStringLiteral("s%1").arg(i);
        condition += QStringLiteral(" AND w.szukaj LIKE :") + name;
        params << TDbParam{name, QLatin1Char('%') + words[i] + QLatin1Char('%')};
    }
    if (AFilter.DateFrom.isValid()) {
        condition += QStringLiteral(" AND w.opublikowano >= :od");
        params << DbParam("od", AFilter.DateFrom.startOfDay());
    }
    if (AFilter.DateTo.isValid()) {
        // The end day is included by comparing with the start of the next one. For a DateTo of 5
        // March the limit is 6 March 00:00, so a message from 23:59 on the 5th is still listed.
        condition += QStringLiteral(" AND w.opublikowano < :do");
        params << DbParam("do", AFilter.DateTo.addDays(1).startOfDay());
    }
    if (AFilter.UnreadOnly) {
        condition += UnreadConditionSql;
        params << DbParam("czytelnik", AUserId);
    }
    // The messages come back without their content; Find reads it for a single one.
    return Read(condition + ListOrderSql, params, AUserId, false);
}

bool TAppMessageRepository::Find(int AId, int AUserId, TAppMessage& AMessage)
{
    // Reset first, so a caller who ignores the false result does not go on with an earlier
    // message.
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
    // List gives the newest first, and walking it backwards returns the important ones oldest
    // first. Messages published on 1, 2 and 3 May are listed as 3, 2, 1 and come out as 1, 2, 3.
    for (auto it = unread.crbegin(); it != unread.crend(); ++it)
        if (it->Important)
            important.append(*it);
    return important;
}

int TAppMessageRepository::UnreadCount(int AUserId)
{
    // Counts in the database with the same test that List applies for UnreadOnly, so the number
    // agrees with an unread list that has no other filter.
    return FConnection->Value(UnreadCountSql, {DbParam("produkt", FProduct), DbParam("uzytkownik", AUserId)})
        .toInt();
}

int TAppMessageRepository::Count()
{
    return FConnection->Value(CountSql, {DbParam("produkt", FProduct)}).toInt();
}

// Any old mark is deleted before a new one is written, so marking a message as read twice does not
// break the unique key and leaves the later time. For unread, the deletion alone is enough. The
// transaction keeps the mark from being lost between the two steps.
void TAppMessageRepository::SetRead(int AId, int AUserId, bool ARead)
{
    const TDbParams key = {DbParam("produkt", FProduct), DbParam("id", AId), DbParam("uzytkownik", AUserId)};
    TDbTransaction transaction(*FConnection);
    FConnection->Execute(DeleteMarkSql, key);
    if (ARead)
        FConnection->Execute(InsertMarkSql, TDbParams(key) << DbParam("przeczytano", Now()));
    transaction.Commit();
}
