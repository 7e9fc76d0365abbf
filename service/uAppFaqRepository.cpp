/*
 * Keeps a local copy of a product's questions and answers in the database and searches it. Apply
 * writes a batch of entries together with the revision it brings the copy to, and MarkChecked
 * records a check that changed nothing. List and Suggest match words against the folded text that
 * Apply stored in szukaj, so search words and stored text must be folded the same way. Statements
 * on the entries and on the state row are limited to FProduct, which lets several products share
 * the two tables. The tables must exist first, through RegisterFaqSchema and then CreateSchema.
 */
#include "uAppFaqRepository.h"

#include "uAppServiceRequest.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

#include <QSet>

#include <algorithm>

const QString FaqSchemaModule = QStringLiteral("PytaniaOdpowiedzi");

namespace {

// The first two limits serve both as column widths in FaqTablesSql and as the cut in Apply, so a
// stored text fits its column. The schema step only creates tables, so raising a limit here does
// not widen a column that already exists.
constexpr int QuestionLength = 200;
constexpr int CategoryLength = 50;
constexpr int MaxSuggestWords = 12;

// ---- Every statement of the store ----

const QString SelectColumnsSql =
    QStringLiteral("SELECT f.id_wiadomosci, f.rewizja, f.pytanie, f.kategoria, f.opublikowano");
const QString ContentColumnSql = QStringLiteral(", f.tresc");
const QString FromSql = QStringLiteral(" FROM pytanie_odpowiedz f WHERE f.produkt = :produkt");
const QString FindConditionSql = QStringLiteral("f.id_wiadomosci = :id");
// The bracket opened at the end is closed in Suggest. It holds the OR conditions together; without
// it, AND would bind tighter and a match on the second word would bring in entries of other
// products.
const QString SuggestSql =
    QStringLiteral("SELECT f.id_wiadomosci, f.rewizja, f.pytanie, f.kategoria, f.opublikowano, f.szukaj "
                   "FROM pytanie_odpowiedz f WHERE f.produkt = :produkt AND (");

const QString CountSql = QStringLiteral("SELECT COUNT(*) FROM pytanie_odpowiedz WHERE produkt = :produkt");
const QString RevisionSql =
    QStringLiteral("SELECT rewizja FROM pytanie_odpowiedz_stan WHERE produkt = :produkt");
const QString LastCheckSql =
    QStringLiteral("SELECT sprawdzono FROM pytanie_odpowiedz_stan WHERE produkt = :produkt");
const QString StateCountSql =
    QStringLiteral("SELECT COUNT(*) FROM pytanie_odpowiedz_stan WHERE produkt = :produkt");
const QString InsertStateSql =
    QStringLiteral("INSERT INTO pytanie_odpowiedz_stan (produkt, rewizja, sprawdzono) "
                   "VALUES (:produkt, :rewizja, :sprawdzono)");
// Takes the same named parameters as InsertStateSql, so WriteState can pass one list to either
// statement.
const QString UpdateStateSql = QStringLiteral("UPDATE pytanie_odpowiedz_stan SET rewizja = :rewizja, "
                                              "sprawdzono = :sprawdzono WHERE produkt = :produkt");

const QString EntryExistsSql =
    QStringLiteral("SELECT COUNT(*) FROM pytanie_odpowiedz WHERE produkt = :produkt AND id_wiadomosci = :id");
const QString UpdateEntrySql = QStringLiteral(
    "UPDATE pytanie_odpowiedz SET rewizja = :rewizja, pytanie = :pytanie, kategoria = :kategoria, "
    "opublikowano = :opublikowano, tresc = :tresc, szukaj = :szukaj, pobrano = :pobrano "
    "WHERE produkt = :produkt AND id_wiadomosci = :id");
const QString InsertEntrySql = QStringLiteral(
    "INSERT INTO pytanie_odpowiedz (produkt, id_wiadomosci, rewizja, pytanie, kategoria, opublikowano, "
    "tresc, szukaj, pobrano) VALUES (:produkt, :id, :rewizja, :pytanie, :kategoria, :opublikowano, "
    ":tresc, :szukaj, :pobrano)");
const QString DeleteEntrySql =
    QStringLiteral("DELETE FROM pytanie_odpowiedz WHERE produkt = :produkt AND id_wiadomosci = :id");

// ---- Suggestions ----

// Words too common in questions to tell one entry from another, in search form.
const QSet<QString> StopWords = {
    QStringLiteral("jak"),   QStringLiteral("czy"),   QStringLiteral("sie"),   QStringLiteral("nie"),
    QStringLiteral("dla"),   QStringLiteral("oraz"),  QStringLiteral("albo"),  QStringLiteral("lub"),
    QStringLiteral("ale"),   QStringLiteral("jest"),  QStringLiteral("tak"),   QStringLiteral("gdy"),
    QStringLiteral("jaki"),  QStringLiteral("jaka"),  QStringLiteral("jakie"), QStringLiteral("jakiej"),
    QStringLiteral("jakim"), QStringLiteral("ktory"), QStringLiteral("ktora"), QStringLiteral("ktore"),
    QStringLiteral("kiedy"), QStringLiteral("gdzie"), QStringLiteral("jesli"), QStringLiteral("jezeli"),
    QStringLiteral("czym"),  QStringLiteral("jako"),  QStringLiteral("aby"),   QStringLiteral("zeby"),
    QStringLiteral("przy"),  QStringLiteral("bez"),   QStringLiteral("pod"),   QStringLiteral("nad"),
    QStringLiteral("mam"),   QStringLiteral("moge"),
};

// Punctuation that clings to words of a sentence, Polish quotation marks included.
bool IsWordEdgePunctuation(QChar AChar)
{
    static const QString Marks = QStringLiteral(".,;:!?()\"'-/\u201E\u201D\u00AB\u00BB");
    return Marks.contains(AChar);
}

QString TrimPunctuation(const QString& AWord)
{
    // Cuts from both ends only, so "(e-mail)," becomes "e-mail" with its inner hyphen kept. A word
    // made of punctuation alone ends with first equal to last and gives an empty string, which
    // SuggestWords then drops as too short.
    qsizetype first = 0;
    qsizetype last = AWord.size();
    while (first < last && IsWordEdgePunctuation(AWord.at(first)))
        ++first;
    while (last > first && IsWordEdgePunctuation(AWord.at(last - 1)))
        --last;
    return AWord.mid(first, last - first);
}

// A crude cut of Polish endings, so that "fakturę" and "faktury" meet in "faktu".
QString Stem(const QString& AWord)
{
    // The longer limit has to be tested first. Seven letters or more lose two, five or six lose
    // one, and shorter words stay whole: "program" gives "progr", "konto" gives "kont", and "kont"
    // is unchanged, so the last two still meet.
    if (AWord.size() >= 7)
        return AWord.left(AWord.size() - 2);
    if (AWord.size() >= 5)
        return AWord.left(AWord.size() - 1);
    return AWord;
}

int CountHits(const QString& AText, const QStringList& AStems)
{
    // Each stem counts once however often it occurs, and it may match inside a word. The
    // comparison is exact, so AText must already be in search form, like the stems.
    int hits = 0;
    for (const QString& stem : AStems)
        if (AText.contains(stem))
            ++hits;
    return hits;
}

// ---- Schema ----

QString ProviderText(const QString& AProvider)
{
    return Format(
        QStringLiteral("Pytania i odpowiedzi są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
        {AProvider});
}

void CreateFaqTablesV1(TDbConnection& AConnection)
{
    // The migrator can run this step without any repository having been constructed, so the
    // provider is checked here as well as in the constructor.
    if (!TAppFaqRepository::IsSupportedProvider(AConnection.ProviderName()))
        throw EAppMessageError(ProviderText(AConnection.ProviderName()));
    for (const QString& statement : FaqTablesSql(AConnection))
        AConnection.ExecuteDirect(statement);
}

TAppMessage ReadEntry(const TDbRow& ARow, bool AWithContent)
{
    TAppMessage m;
    m.Id = ARow.Int(QStringLiteral("id_wiadomosci"));
    m.Revision = ARow.Int64(QStringLiteral("rewizja"));
    m.Title = ARow.Text(QStringLiteral("pytanie"));
    m.Category = ARow.Text(QStringLiteral("kategoria"));
    m.PublishedAt = ARow.DateTime(QStringLiteral("opublikowano"));
    // The column tresc is in the result only when the query asked for it; otherwise Content stays
    // empty.
    if (AWithContent)
        m.Content = ARow.Text(QStringLiteral("tresc"));
    return m;
}

// "f.szukaj LIKE :s0", ":s1" ... joined by AJoin, each word between two "%".
QString WordConditions(const QStringList& AWords, const QString& AJoin, TDbParams& AParams)
{
    // The words go in as parameters and only the generated names enter the SQL. For two words and
    // " AND " the result is "f.szukaj LIKE :s0 AND f.szukaj LIKE :s1", with both values appended
    // to AParams. No words give an empty string, which Read takes as no condition.
    QStringList conditions;
    for (int i = 0; i < AWords.size(); ++i) {
        const QString name = QStringLiteral("s%1").arg(i);
        conditions << QStringLiteral("f.szukaj LIKE :") + name;
        AParams << TDbParam{name, QLatin1Char('%') + AWords[i] + QLatin1Char('%')};
    }
    return conditions.join(AJoin);
}

} // namespace

QStringList FaqTablesSql(const TDbConnection& AConnection)
{
    // This type already carries NOT NULL, so the statements below do not repeat it after the
    // product column. The date type does not carry it, which leaves sprawdzono nullable while
    // opublikowano and pobrano add it themselves.
    const QString product = SqlTextType(AConnection, 50) + QStringLiteral(" NOT NULL");
    const QString dateTime = SqlDateTimeType(AConnection);
    const QString longText = SqlLongTextType(AConnection) + QStringLiteral(" NOT NULL");
    // The multi-argument arg fills the markers in one pass, so %5 and %6 can each appear twice.
    // The unique pair of product and message id is what lets Apply and Find treat that pair as the
    // key of one entry.
    return {
        QStringLiteral("CREATE TABLE pytanie_odpowiedz (id %1, produkt %2, id_wiadomosci INTEGER NOT NULL, "
                       "rewizja BIGINT NOT NULL, pytanie %3 NOT NULL, kategoria %4 NOT NULL, "
                       "opublikowano %5 NOT NULL, tresc %6, szukaj %6, pobrano %5 NOT NULL, "
                       "CONSTRAINT uq_pytanie_odpowiedz_produkt UNIQUE (produkt, id_wiadomosci))")
            .arg(SqlIdentityPrimaryKey(AConnection), product, SqlTextType(AConnection, QuestionLength),
                 SqlTextType(AConnection, CategoryLength), dateTime, longText),
        QStringLiteral(
            "CREATE INDEX ix_pytanie_odpowiedz_kategoria ON pytanie_odpowiedz (produkt, kategoria)"),
        QStringLiteral(
            "CREATE TABLE pytanie_odpowiedz_stan (produkt %1 PRIMARY KEY, rewizja BIGINT NOT NULL, "
            "sprawdzono %2)")
            .arg(product, dateTime),
    };
}

void RegisterFaqSchema(TDbMigrator& AMigrator)
{
    AMigrator.AddProc(FaqSchemaModule, 1, QStringLiteral("Pytania i odpowiedzi z serwera Varno (FAQ)"),
                      &CreateFaqTablesV1);
}

void RegisterFaqSchema()
{
    RegisterFaqSchema(TDbMigrator::Global());
}

// ---------------------------------------------------------------------------------------------

bool TAppFaqRepository::IsSupportedProvider(const QString& AProvider)
{
    return SameTextAscii(AProvider, QStringLiteral("SQL Server")) ||
           SameTextAscii(AProvider, QStringLiteral("SQLite"));
}

// The product code is trimmed and put in upper case once, so " abc " and "ABC" address the same
// rows. The null check has to come before the provider check, which dereferences the connection.
TAppFaqRepository::TAppFaqRepository(TDbConnection* AConnection, const QString& AProduct)
    : FConnection(AConnection), FProduct(UpperLocale(TrimText(AProduct)))
{
    if (!AConnection)
        throw EArgumentNilException(
            QStringLiteral("Pytania i odpowiedzi wymagają połączenia z bazą danych."));
    if (!IsSupportedProvider(AConnection->ProviderName()))
        throw EAppMessageError(ProviderText(AConnection->ProviderName()));
    if (FProduct.isEmpty())
        throw EArgumentException(QStringLiteral("Pytania i odpowiedzi wymagają kodu programu."));
}

void TAppFaqRepository::SetClock(TClock AClock)
{
    FClock = std::move(AClock);
}

QDateTime TAppFaqRepository::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

void TAppFaqRepository::CreateSchema()
{
    QString error;
    // Runs on the global migrator, so the module must have been registered there by the
    // RegisterFaqSchema without arguments. A failed migration becomes an exception carrying the
    // migrator's message.
    if (!TDbMigrator::Global().MigrateModule(FConnection, FaqSchemaModule, error))
        throw EAppMessageError(error);
}

qint64 TAppFaqRepository::Revision()
{
    return FConnection->Value(RevisionSql, {DbParam("produkt", FProduct)}).toLongLong();
}

QDateTime TAppFaqRepository::LastCheck()
{
    return DbDateTime(FConnection->Value(LastCheckSql, {DbParam("produkt", FProduct)}));
}

void TAppFaqRepository::WriteState(qint64 ARevision)
{
    // Updates the product's state row, or inserts it the first time. The look and the write are
    // two statements, and both callers wrap them in a transaction.
    const bool exists = FConnection->Value(StateCountSql, {DbParam("produkt", FProduct)}).toInt() > 0;
    FConnection->Execute(
        exists ? UpdateStateSql : InsertStateSql,
        {DbParam("produkt", FProduct), DbParam("rewizja", ARevision), DbParam("sprawdzono", Now())});
}

void TAppFaqRepository::MarkChecked()
{
    TDbTransaction transaction(*FConnection);
    // Writes back the revision just read, so only the time of the check moves.
    WriteState(Revision());
    transaction.Commit();
}

// Entries and revision are committed together. An exception on the way leaves before Commit, so
// the new revision is not recorded for a batch that was only partly written.
TAppMessageApplyResult TAppFaqRepository::Apply(const TAppMessages& AItems, qint64 ARevision)
{
    TAppMessageApplyResult result;
    TDbTransaction transaction(*FConnection);
    for (const TAppMessage& item : AItems) {
        const TDbParams key = {DbParam("produkt", FProduct), DbParam("id", item.Id)};
        // Looked up for each item in turn, so an id that comes twice in one batch is added the
        // first time and updated the second.
        const bool stored = FConnection->Value(EntryExistsSql, key).toInt() > 0;
        if (item.Withdrawn) {
            // Withdrawing an entry that was never stored is no error and is not counted. This
            // branch comes before the title check, so a withdrawn item needs no question text.
            if (!stored)
                continue;
            FConnection->Execute(DeleteEntrySql, key);
            ++result.Removed;
            continue;
        }
        TAppMessage entry = item;
        // Trimming comes before cutting, so leading spaces do not use up the length, and a title
        // of spaces alone is caught as empty below.
        entry.Title = CutText(TrimText(item.Title), QuestionLength);
        entry.Category = CutText(TrimText(item.Category), CategoryLength);
        if (entry.Title.isEmpty())
            throw EAppMessageError(Format(QStringLiteral("Wpis %d z serwera nie ma pytania."), {item.Id}));
        TDbParams values = key;
        // The search text is built from the trimmed and cut entry, not from the item as received,
        // so it agrees with the title and category stored beside it.
        values << DbParam("rewizja", entry.Revision) << DbParam("pytanie", entry.Title)
               << DbParam("kategoria", entry.Category) << DbParam("opublikowano", entry.PublishedAt)
               << DbParam("tresc", entry.Content) << DbParam("szukaj", MessageSearchText(entry))
               << DbParam("pobrano", Now());
        FConnection->Execute(stored ? UpdateEntrySql : InsertEntrySql, values);
        ++(stored ? result.Updated : result.Added);
    }
    // Also runs for an empty batch, which then only stores the revision and the time. ARevision is
    // written as given, without comparing it with the stored one.
    WriteState(ARevision);
    transaction.Commit();
    return result;
}

TAppMessages TAppFaqRepository::Read(const QString& ACondition, const TDbParams& AParams, bool AWithContent)
{
    // The product parameter is added here, since FromSql always needs it; callers pass only those
    // of their own condition. ACondition follows an AND without brackets, so a condition
    // containing OR must bring its own.
    TDbParams params = AParams;
    params << DbParam("produkt", FProduct);
    QString sql = SelectColumnsSql + (AWithContent ? ContentColumnSql : QString()) + FromSql;
    if (!ACondition.isEmpty())
        sql += QStringLiteral(" AND ") + ACondition;
    TAppMessages items;
    for (const TDbRow& row : FConnection->Query(sql, params))
        items.append(ReadEntry(row, AWithContent));
    return items;
}

TAppMessages TAppFaqRepository::List(const QString& AQuery)
{
    TDbParams params;
    // An entry must contain all the words, in any order. A query without words lists every entry
    // of the product. Content is not loaded here; Find fetches it for one entry.
    const QString condition = WordConditions(SearchWords(AQuery), QStringLiteral(" AND "), params);
    TAppMessages items = Read(condition, params, false);
    SortByCategory(items);
    return items;
}

bool TAppFaqRepository::Find(int AId, TAppMessage& AItem)
{
    // Cleared first, so after a false result the caller does not keep an earlier entry.
    AItem = TAppMessage();
    const TAppMessages found = Read(FindConditionSql, {DbParam("id", AId)}, true);
    if (found.isEmpty())
        return false;
    AItem = found.first();
    return true;
}

int TAppFaqRepository::Count()
{
    return FConnection->Value(CountSql, {DbParam("produkt", FProduct)}).toInt();
}

QStringList TAppFaqRepository::SuggestWords(const QString& AText)
{
    QStringList stems;
    // Stop words are tested before stemming because the set holds whole words, and repeats after
    // it, because different forms may share a stem. From "jak", "faktury" and "fakture" only
    // "faktu" remains. The limit counts the stems kept, not the words read, and bounds the number
    // of LIKE conditions in Suggest.
    for (const QString& word : SearchWords(AText)) {
        const QString trimmed = TrimPunctuation(word);
        if (trimmed.size() < 3 || StopWords.contains(trimmed))
            continue;
        const QString stem = Stem(trimmed);
        if (stems.contains(stem))
            continue;
        stems << stem;
        if (stems.size() >= MaxSuggestWords)
            break;
    }
    return stems;
}

TAppMessages TAppFaqRepository::Suggest(const QString& AText, int AMax)
{
    const QStringList stems = SuggestWords(AText);
    if (AMax <= 0 || stems.isEmpty())
        return {};
    TDbParams params = {DbParam("produkt", FProduct)};
    // One matching stem is enough to become a candidate; the ranking below decides which are worth
    // returning.
    const QString sql = SuggestSql + WordConditions(stems, QStringLiteral(" OR "), params) + QLatin1Char(')');

    struct TCandidate
    {
        TAppMessage Item;
        int Hits = 0;
        int TitleHits = 0;
    };
    std::vector<TCandidate> candidates;
    for (const TDbRow& row : FConnection->Query(sql, params)) {
        TCandidate candidate;
        candidate.Item = ReadEntry(row, false);
        candidate.Hits = CountHits(row.Text(QStringLiteral("szukaj")), stems);
        // The stored title keeps its original spelling, so it is folded before it is compared with
        // the stems.
        candidate.TitleHits = CountHits(FoldForSearch(candidate.Item.Title), stems);
        candidates.push_back(std::move(candidate));
    }
    // More matched stems come first, then more of them in the title, then the newer entry. With
    // three stems, an entry matching two anywhere beats one matching a single stem in its title.
    // The id settles what is left, so equal candidates keep the same order from call to call.
    std::sort(candidates.begin(), candidates.end(), [](const TCandidate& A, const TCandidate& B) {
        if (A.Hits != B.Hits)
            return A.Hits > B.Hits;
        if (A.TitleHits != B.TitleHits)
            return A.TitleHits > B.TitleHits;
        if (A.Item.PublishedAt != B.Item.PublishedAt)
            return A.Item.PublishedAt > B.Item.PublishedAt;
        return A.Item.Id < B.Item.Id;
    });
    TAppMessages result;
    for (const TCandidate& candidate : candidates) {
        // The limit applies after sorting, because the query has no order of its own and cutting
        // earlier could lose the best matches.
        if (result.size() >= AMax)
            break;
        result.append(candidate.Item);
    }
    return result;
}

void TAppFaqRepository::SortByCategory(TAppMessages& AItems)
{
    // Read returns rows in no set order, so the list is ordered here: by category, then title,
    // both compared by locale, then id for entries with equal texts.
    std::stable_sort(AItems.begin(), AItems.end(), [](const TAppMessage& A, const TAppMessage& B) {
        if (const int byCategory = CompareTextLocale(A.Category, B.Category))
            return byCategory < 0;
        if (const int byTitle = CompareTextLocale(A.Title, B.Title))
            return byTitle < 0;
        return A.Id < B.Id;
    });
}
