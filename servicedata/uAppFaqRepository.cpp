/*
 * Stores one product's downloaded entries and answers lists, lookups and similarity searches from
 * them. EntryMap links the columns to TAppMessage in both directions and writes the folded search
 * text that List and Suggest match with LIKE. Apply changes the entries and the state row in one
 * transaction, so the stored revision always matches the stored entries. List and Find read
 * through Read, while Suggest builds its own statement and ranks the rows in memory. The tables
 * come from a migration step that RegisterFaqSchema has to register first.
 */
#include "uAppFaqRepository.h"

#include "uAppServiceRequest.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

#include <QSet>

#include <algorithm>

// The migration step is registered under this name and the constructor passes the same name to the
// base store, so both must keep using this constant.
const QString FaqSchemaModule = QStringLiteral("PytaniaOdpowiedzi");

namespace {

// Each stem costs Suggest one LIKE condition and one parameter, so this also bounds the size of
// its statement.
constexpr int MaxSuggestWords = 12;

const QString Subject = QStringLiteral("Pytania i odpowiedzi");
const QString EntryTable = QStringLiteral("pytanie_odpowiedz");
const QString StateTable = QStringLiteral("pytanie_odpowiedz_stan");

// Handed as a function to the base store and to the provider check, so that their refusals also
// arrive as EAppMessageError.
void Raise(const QString& AMessage)
{
    throw EAppMessageError(AMessage);
}

TDbTable FaqTable(const TDbConnection& AConnection)
{
    // The unique key lets two products use the same entry number, but gives one product a single
    // row per number; Find and the update in Apply rely on that. Apply cuts the question and the
    // category to the same length constants used here.
    return TDbTable(AConnection, EntryTable)
        .IdentityKey()
        .Text("produkt", MaxServiceProductLength, DbNotNull())
        .Integer("id_wiadomosci", DbNotNull())
        .BigInt("rewizja", DbNotNull())
        .Text("pytanie", TAppMessage::MaxTitleLength, DbNotNull())
        .Text("kategoria", TAppMessage::MaxCategoryLength, DbNotNull())
        .DateTime("opublikowano", DbNotNull())
        .LongText("tresc", DbNotNull())
        .LongText("szukaj", DbNotNull())
        .DateTime("pobrano", DbNotNull())
        .Unique("uq_pytanie_odpowiedz_produkt", "produkt, id_wiadomosci");
}

TDbTable FaqStateTable(const TDbConnection& AConnection)
{
    // Unlike rewizja, sprawdzono is not marked DbNotNull, so a state row can hold a revision
    // without a time of check.
    return TDbTable(AConnection, StateTable)
        .Text("produkt", MaxServiceProductLength, DbPrimaryKey())
        .BigInt("rewizja", DbNotNull())
        .DateTime("sprawdzono");
}

// An entry's own columns; the store adds its product and the time of the download.
const TDbRecordMap<TAppMessage>& EntryMap()
{
    // Built once, on first use. The entry number is written on insert only, since it identifies
    // the row afterwards. The search text has no member to be read into and is computed anew at
    // every write, so it follows each change of the entry.
    static const auto map =
        TDbRecordMap<TAppMessage>()
            .Int("id_wiadomosci", &TAppMessage::Id, dbwOnInsert)
            .Int64("rewizja", &TAppMessage::Revision)
            .Text("pytanie", &TAppMessage::Title)
            .Text("kategoria", &TAppMessage::Category)
            .DateTime("opublikowano", &TAppMessage::PublishedAt)
            .Text("tresc", &TAppMessage::Content)
            .Field("szukaj", nullptr, [](const TAppMessage& A) { return QVariant(MessageSearchText(A)); });
    return map;
}

// ---- Every statement of the store ----

const QString ContentColumn = QStringLiteral("tresc");
// Ends in a WHERE that already limits the rows to one product, so callers add further conditions
// with AND and must bind :produkt.
const QString FromSql = QStringLiteral(" FROM pytanie_odpowiedz f WHERE f.produkt = :produkt");
const QString FindConditionSql = QStringLiteral("f.id_wiadomosci = :id");
// The parameter is named after the column, not :id as in the other statements, because Update is
// given the record row and no separate parameters.
const QString EntryKeySql = QStringLiteral("produkt = :produkt AND id_wiadomosci = :id_wiadomosci");
const QString CountSql = QStringLiteral("SELECT COUNT(*) FROM pytanie_odpowiedz WHERE produkt = :produkt");
const QString EntryExistsSql =
    QStringLiteral("SELECT COUNT(*) FROM pytanie_odpowiedz WHERE produkt = :produkt AND id_wiadomosci = :id");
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

// Cuts at the edges only: "e-mail?" becomes "e-mail". A word made of nothing but marks becomes
// empty, which the length test in SuggestWords then drops.
QString TrimPunctuation(const QString& AWord)
{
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
    // Seven letters or more lose two, five or six lose one, shorter words stay whole: "konto"
    // gives "kont" and "vat" stays "vat". A cut stem thus keeps at least four letters.
    if (AWord.size() >= 7)
        return AWord.left(AWord.size() - 2);
    if (AWord.size() >= 5)
        return AWord.left(AWord.size() - 1);
    return AWord;
}

// Counts each stem once, however often it occurs, and also inside longer words: "kont" is found in
// "kontrahent". The comparison is exact, so the text must be folded like the stems.
int CountHits(const QString& AText, const QStringList& AStems)
{
    int hits = 0;
    for (const QString& stem : AStems)
        if (AText.contains(stem))
            ++hits;
    return hits;
}

// ---- Schema ----

void CreateFaqTablesV1(TDbConnection& AConnection)
{
    // Comes before the statements, so an unsupported provider is refused before any table is
    // created.
    RequireServiceProvider(AConnection, Subject, Raise);
    ExecuteStatements(AConnection, FaqTablesSql(AConnection));
}

// "f.szukaj LIKE :s0", ":s1" ... joined by AJoin, each word between two "%".
QString WordConditions(const QStringList& AWords, const QString& AJoin, TDbParams& AParams)
{
    // The words travel as parameters and never become part of the SQL. Without words the result is
    // empty and no parameter is added, which Read takes as no condition. A caller joining with OR
    // must put the result in parentheses.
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
    // The index needs its table, so the order of this list matters to whoever executes it.
    return {FaqTable(AConnection).CreateSql(),
            CreateIndexSql(QStringLiteral("ix_pytanie_odpowiedz_kategoria"), EntryTable,
                           QStringLiteral("produkt, kategoria")),
            FaqStateTable(AConnection).CreateSql()};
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

TAppFaqRepository::TAppFaqRepository(TDbConnection* AConnection, const QString& AProduct)
    : TAppServiceStore(AConnection, AProduct, Subject, FaqSchemaModule, StateTable, Raise)
{
}

TAppMessageApplyResult TAppFaqRepository::Apply(const TAppMessages& AItems, qint64 ARevision)
{
    TAppMessageApplyResult result;
    // An exception from any entry leaves the lambda before the state row is written, so the next
    // download starts from the old revision again.
    RunInTransaction([&] {
        for (const TAppMessage& item : AItems) {
            const TDbParams key = {DbParam("produkt", Product()), DbParam("id", item.Id)};
            // Asked for each entry inside the transaction, so a number that occurs twice in one
            // download is inserted first and then updated, counting once as added and once as
            // updated.
            const bool stored = ScalarInteger(EntryExistsSql, key) > 0;
            // Withdrawing an entry that was never stored is no error and is not counted as
            // removed.
            if (item.Withdrawn) {
                if (!stored)
                    continue;
                Connection().Execute(DeleteEntrySql, key);
                ++result.Removed;
                continue;
            }
            TAppMessage entry = item;
            // Trimmed before cutting, so that leading spaces do not use up the column's length.
            // The search text is later built from this shortened copy, not from the item received.
            entry.Title = CutText(TrimText(item.Title), TAppMessage::MaxTitleLength);
            entry.Category = CutText(TrimText(item.Category), TAppMessage::MaxCategoryLength);
            if (entry.Title.isEmpty())
                throw EAppMessageError(
                    Format(QStringLiteral("Wpis %d z serwera nie ma pytania."), {item.Id}));
            TDbRecord row = EntryMap().Write(entry);
            // The product is set for a new row only, while the download time is renewed by every
            // update as well.
            row.OnInsert("produkt", Product()).Set("pobrano", Now());
            if (stored)
                Update(EntryTable, row, EntryKeySql);
            else
                InsertRow(EntryTable, row);
            ++(stored ? result.Updated : result.Added);
        }
        // Also runs for an empty download, which still moves the revision and the time of the
        // check.
        WriteState(ARevision, TDbRecord().Set("sprawdzono", Now()));
    });
    return result;
}

// ACondition becomes part of the statement, so it must be SQL built in this file, with its values
// in AParams. The product is bound here and must not be among them.
TAppMessages TAppFaqRepository::Read(const QString& ACondition, const TDbParams& AParams, bool AWithContent)
{
    TDbParams params = AParams;
    params << DbParam("produkt", Product());
    QString sql = QStringLiteral("SELECT ") +
                  EntryMap().SelectList(QStringLiteral("f"),
                                        AWithContent ? QStringList() : QStringList{ContentColumn}) +
                  FromSql;
    if (!ACondition.isEmpty())
        sql += QStringLiteral(" AND ") + ACondition;
    TAppMessages items;
    for (const TDbRow& row : Connection().Query(sql, params))
        items.append(EntryMap().Read(row));
    return items;
}

TAppMessages TAppFaqRepository::List(const QString& AQuery)
{
    TDbParams params;
    // A blank query yields no words and so an empty condition, which makes Read return the whole
    // product.
    const QString condition = WordConditions(SearchWords(AQuery), QStringLiteral(" AND "), params);
    TAppMessages items = Read(condition, params, false);
    // Sorted here rather than by the database, so that the order follows CompareTextLocale and not
    // the collation of the engine.
    SortByCategory(items);
    return items;
}

bool TAppFaqRepository::Find(int AId, TAppMessage& AItem)
{
    // Cleared first, so that a failed search does not leave the caller with the previous entry.
    AItem = TAppMessage();
    const TAppMessages found = Read(FindConditionSql, {DbParam("id", AId)}, true);
    if (found.isEmpty())
        return false;
    AItem = found.first();
    return true;
}

int TAppFaqRepository::Count()
{
    return ScalarInteger(CountSql, {DbParam("produkt", Product())});
}

// "Jak wystawić fakturę?" gives "wystaw" and "faktu": "jak" is a stop word, "wystawic" and
// "fakture" lose two letters each.
QStringList TAppFaqRepository::SuggestWords(const QString& AText)
{
    QStringList stems;
    for (const QString& word : SearchWords(AText)) {
        const QString trimmed = TrimPunctuation(word);
        // Tested after the punctuation is gone, or "czy," would slip past the list, and before
        // stemming, because the list holds whole words.
        if (trimmed.size() < 3 || StopWords.contains(trimmed))
            continue;
        const QString stem = Stem(trimmed);
        // Compared as stems, so "faktura" and "faktury" count as one and do not give an entry two
        // hits for the same word.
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
    // Without stems the statement would end in "AND ()", which is not valid SQL.
    if (AMax <= 0 || stems.isEmpty())
        return {};
    TDbParams params = {DbParam("produkt", Product())};
    // The parentheses keep the OR conditions under the product filter; without them entries of
    // other products would match. The search text is selected in addition to the mapped columns
    // because the hits are counted from it.
    const QString sql = QStringLiteral("SELECT ") +
                        EntryMap().SelectList(QStringLiteral("f"), {ContentColumn}) +
                        QStringLiteral(", f.szukaj") + FromSql + QStringLiteral(" AND (") +
                        WordConditions(stems, QStringLiteral(" OR "), params) + QLatin1Char(')');

    struct TCandidate
    {
        TAppMessage Item;
        int Hits = 0;
        int TitleHits = 0;
    };
    std::vector<TCandidate> candidates;
    // Every matching row is loaded and scored before AMax applies, since the database does not
    // know which are best.
    for (const TDbRow& row : Connection().Query(sql, params)) {
        TCandidate candidate;
        candidate.Item = EntryMap().Read(row);
        candidate.Hits = CountHits(row.Text(QStringLiteral("szukaj")), stems);
        // The question is folded here because the stems are in folded form and the stored title is
        // not.
        candidate.TitleHits = CountHits(FoldForSearch(candidate.Item.Title), stems);
        candidates.push_back(std::move(candidate));
    }
    // Three hits with one in the question come before two hits with both in the question. The
    // number as last criterion settles every tie, so the order is the same each time although
    // std::sort is not stable.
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
        if (result.size() >= AMax)
            break;
        result.append(candidate.Item);
    }
    return result;
}

void TAppFaqRepository::SortByCategory(TAppMessages& AItems)
{
    // A comparison result of 0 means equal and falls through to the next criterion.
    std::stable_sort(AItems.begin(), AItems.end(), [](const TAppMessage& A, const TAppMessage& B) {
        if (const int byCategory = CompareTextLocale(A.Category, B.Category))
            return byCategory < 0;
        if (const int byTitle = CompareTextLocale(A.Title, B.Title))
            return byTitle < 0;
        return A.Id < B.Id;
    });
}

QList<TDbMappedTable> FaqMappedTables()
{
    // The map lacks the product and the download time, which Apply adds to the row itself, so a
    // second list of columns stands beside the map's.
    return {{EntryTable, EntryMap().Columns(), DownloadedRowColumns()}};
}
