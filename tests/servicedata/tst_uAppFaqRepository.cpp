/*
 * Checks the store of questions and answers against a fresh test database: how a run of entries is
 * applied, how the list is searched and sorted, and which suggestions a typed question brings. The
 * database tests build a TFaqDatabase, fill it through Apply and read it back; the sorting and
 * stemming tests call static functions and need no database. The list and suggestion cases share
 * SampleSet, so a changed word, category or day there shifts the expected numbers. The schema
 * steps must be registered before the first database is made.
 */
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppServiceRequest.h"

namespace {

// Revision follows the number, so a test that needs another one assigns it afterwards. ADay
// decides which entry is newer when suggestions score equally.
TAppMessage Entry(int AId, const QString& AQuestion, const QString& ACategory, const QString& AAnswer,
                  int ADay)
{
    TAppMessage m;
    m.Id = AId;
    m.Revision = AId;
    m.Title = AQuestion;
    m.Category = ACategory;
    m.Content = AAnswer;
    m.PublishedAt = QDateTime(QDate(2026, 4, ADay), QTime(9, 0));
    return m;
}

TAppMessage Withdrawn(int AId)
{
    TAppMessage m;
    m.Id = AId;
    m.Withdrawn = true;
    return m;
}

QList<int> Ids(const TAppMessages& AItems)
{
    QList<int> ids;
    for (const TAppMessage& m : AItems)
        ids << m.Id;
    return ids;
}

// The entries the search and suggestion cases run against.
TAppMessages SampleSet()
{
    // The words are spread over question, category and answer to tell the rules apart: entry 3 has
    // "faktura" in its answer only, entry 5 has the inflected "faktury" there, and the days run 1,
    // 5, 3, 2, 4, 6, so newest first differs from the order by number.
    return {
        Entry(1, QStringLiteral("Jak wystawić fakturę korygującą?"), QStringLiteral("Faktury"),
              QStringLiteral("Otwórz fakturę i wybierz **Korekta**."), 1),
        Entry(2, QStringLiteral("Faktura zaliczkowa"), QStringLiteral("Faktury"),
              QStringLiteral("Zaliczkę 50% rozlicza faktura końcowa."), 5),
        Entry(3, QStringLiteral("Dokumenty sprzedaży"), QStringLiteral("Sprzedaż"),
              QStringLiteral("Korekta i faktura są na jednej liście."), 3),
        Entry(4, QStringLiteral("Kopia zapasowa bazy danych"), QStringLiteral("Baza"),
              QStringLiteral("Kopię robi program przy zamykaniu."), 2),
        Entry(5, QStringLiteral("Korekta sprzedaży"), QStringLiteral("Sprzedaż"),
              QStringLiteral("Korektę wystawiasz do faktury."), 4),
        Entry(6, QStringLiteral("Faktura w walucie"), QStringLiteral("Faktury"),
              QStringLiteral("Kurs waluty pobiera program."), 6),
    };
}

// A fresh database with the schema and a store of "VARNO_ORVELA" whose clock the test moves.
class TFaqDatabase : public TTestDatabase
{
public:
    TFaqDatabase() : Store(&Connection(), QStringLiteral(" varno_orvela "))
    {
        Store.CreateSchema();
        // The lambda reads Clock at each call, so assigning Clock later moves the store's time. It
        // holds this, so the object must stay where it was constructed.
        Store.SetClock([this] { return Clock; });
    }
    QDateTime Clock = QDateTime(QDate(2026, 4, 10), QTime(12, 0));
    TAppFaqRepository Store;
};

} // namespace

class TestAppFaqRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { RegisterFaqSchema(); }

    void applyAddsUpdatesAndWithdraws()
    {
        TFaqDatabase db;
        db.Store.Apply({Entry(1, "Pierwsze", "A", "x", 1), Entry(2, "Drugie", "A", "y", 2)}, 3);
        TAppMessage changed = Entry(1, "Pierwsze, poprawione", "B", "nowa odpowiedź", 4);
        changed.Revision = 5;
        // Entry 3 is new, 1 is replaced, 2 is removed, and the withdrawal of 9, which was never
        // stored, counts nowhere. Entries 1 and 3 remain, hence the count of 2.
        const TAppMessageApplyResult r =
            db.Store.Apply({Entry(3, "Trzecie", "A", "z", 3), changed, Withdrawn(2), Withdrawn(9)}, 5);
        QCOMPARE(r.Added, 1);
        QCOMPARE(r.Updated, 1);
        QCOMPARE(r.Removed, 1);
        QCOMPARE(db.Store.Revision(), qint64(5));
        QCOMPARE(db.Store.Count(), 2);

        TAppMessage found;
        QVERIFY(db.Store.Find(1, found));
        QCOMPARE(found.Title, QStringLiteral("Pierwsze, poprawione"));
        QCOMPARE(found.Category, QStringLiteral("B"));
        QCOMPARE(found.Content, QStringLiteral("nowa odpowiedź"));
        QCOMPARE(found.Revision, qint64(5));
        QCOMPARE(found.PublishedAt, changed.PublishedAt);
        QVERIFY(!found.Important && !found.Read && !found.Withdrawn);

        // An entry twice in one run ends as its last occurrence.
        db.Store.Apply({Entry(4, "Raz", "", "", 1), Entry(4, "Dwa", "", "", 1)}, 6);
        QVERIFY(db.Store.Find(4, found));
        QCOMPARE(found.Title, QStringLiteral("Dwa"));

        // A number that is not stored: false and an empty record.
        QVERIFY(!db.Store.Find(2, found));
        // found still held entry 4 from the lookup above, so these checks prove that a failed Find
        // clears the record instead of leaving old values in it.
        QCOMPARE(found.Id, 0);
        QVERIFY(found.Title.isEmpty() && found.Content.isEmpty() && !found.PublishedAt.isValid());
    }

    void applyTrimsAndCuts()
    {
        TFaqDatabase db;
        const QString question = QStringLiteral("ą").repeated(250);
        db.Store.Apply({Entry(1, "  " + question + " ", QStringLiteral("  Księgowość  "), "", 1)}, 1);
        TAppMessage found;
        QVERIFY(db.Store.Find(1, found));
        // Blanks are removed before the cut to 200 characters. The text is 2 blanks, 250 letters
        // and 1 blank; cutting first would leave only 198 letters.
        QCOMPARE(found.Title, question.left(200));
        QCOMPARE(found.Category, QStringLiteral("Księgowość"));
        // The search text is built from what was stored.
        QCOMPARE(Ids(db.Store.List(QStringLiteral("KSIEGOWOSC"))), QList<int>{1});
    }

    void applyWithoutQuestionKeepsEverything()
    {
        TFaqDatabase db;
        db.Store.Apply({Entry(1, "Stare", "", "", 1)}, 2);
        // The faulty entry comes last, so the checks below show that the work ahead of it is not
        // kept either: entry 1 is still there, entry 2 is not, and the revision stays 2 instead of
        // 9. Blanks and tabs alone count as no question.
        const QString error = ExceptionMessage([&] {
            db.Store.Apply({Entry(2, "Nowe", "", "", 2), Withdrawn(1), Entry(3, " \t ", "", "", 3)}, 9);
        });
        QCOMPARE(error, QStringLiteral("Wpis 3 z serwera nie ma pytania."));
        QCOMPARE(Ids(db.Store.List(QString())), QList<int>{1});
        QCOMPARE(db.Store.Revision(), qint64(2));

        // Inside the caller's transaction the caller decides: rolled back, nothing stays.
        {
            // Apply works inside a transaction that is already open and leaves its outcome to the
            // owner. The count is 2 within the block; leaving it without a commit takes back entry
            // 5 and revision 10 together.
            TDbTransaction outer(db.Connection());
            db.Store.Apply({Entry(5, "W transakcji", "", "", 1)}, 10);
            QCOMPARE(db.Store.Count(), 2);
        }
        QCOMPARE(db.Store.Count(), 1);
        QCOMPARE(db.Store.Revision(), qint64(2));
    }

    void list_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("ids");
        // By category, then question (Polish order, ignoring case), then number.
        QTest::newRow("all") << QString() << QList<int>{4, 6, 2, 1, 3, 5};
        QTest::newRow("blanks and tabs") << " \t " << QList<int>{4, 6, 2, 1, 3, 5};
        // Each word must occur somewhere in the entry, as it is and without stemming. Entry 3 has
        // "sprzedaży" in its question and "faktura" in its answer; entry 5 has only "faktury", so
        // it does not match.
        QTest::newRow("case and Polish letters") << "FAKTURA  sprzedazy" << QList<int>{3};
        QTest::newRow("words in any order") << "zamykaniu KOPIĘ" << QList<int>{4};
        QTest::newRow("in the category") << "sprzedaż korekta" << QList<int>{3, 5};
        QTest::newRow("percent is no wildcard") << "50%" << QList<int>{2};
        QTest::newRow("nothing") << "faktura abc" << QList<int>{};
    }
    void list()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, ids);
        TFaqDatabase db;
        db.Store.Apply(SampleSet(), 1);
        const TAppMessages items = db.Store.List(query);
        QCOMPARE(Ids(items), ids);
        for (const TAppMessage& m : items)
            QVERIFY2(m.Content.isEmpty(), "the list carries no answers");
    }

    void sortByCategoryOnEqualTexts()
    {
        // The empty category comes first, "x" and "X" are one category, and "b" and "B" are equal
        // questions, so 3 precedes 9 by number. In Polish order "l" comes before "ł", hence 2
        // before 1.
        TAppMessages items = {Entry(9, "b", "x", "", 1), Entry(3, "B", "X", "", 1), Entry(5, "a", "", "", 1),
                              Entry(1, "Ł", "x", "", 1), Entry(2, "l", "x", "", 1)};
        TAppFaqRepository::SortByCategory(items);
        QCOMPARE(Ids(items), (QList<int>{5, 3, 9, 2, 1}));
    }

    void productsKeptApart()
    {
        TFaqDatabase db;
        db.Store.Apply(SampleSet(), 4);
        // A second store on the same connection under another product. Its entry 1 must not
        // replace the first store's entry 1, nor its withdrawal of 2 remove the first store's
        // entry 2.
        TAppFaqRepository other(&db.Connection(), QStringLiteral("VARNO_INNY"));
        QCOMPARE(other.Count(), 0);
        QCOMPARE(other.Revision(), qint64(0));
        other.Apply({Entry(1, "Inne pytanie", "", "", 1), Withdrawn(2)}, 1);
        QCOMPARE(db.Store.Count(), 6);
        TAppMessage found;
        QVERIFY(db.Store.Find(1, found));
        QCOMPARE(found.Title, QStringLiteral("Jak wystawić fakturę korygującą?"));
        QCOMPARE(db.Store.Revision(), qint64(4));
        QCOMPARE(Ids(other.Suggest(QStringLiteral("faktura"), 5)), QList<int>{});
    }

    void suggestWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("stems");
        // Letters are lowered and lose their Polish marks, and longer words lose their last two
        // letters to cover inflection: "wystawić" gives "wystaw", while "kurs" and "vat" in the
        // next row stay whole.
        QTest::newRow("question") << "Jak wystawić fakturę korygującą?"
                                  << QStringList{"wystaw", "faktu", "koryguja"};
        QTest::newRow("punctuation at both ends")
            << "„Faktura” - (VAT) 'sprzedaż'! «kurs»" << QStringList{"faktu", "vat", "sprzed", "kurs"};
        QTest::newRow("repeated stems") << "faktura faktury FAKTURĄ" << QStringList{"faktu"};
        QTest::newRow("short and stop words") << "Czy mogę to mieć? Jeżeli nie, gdzie" << QStringList{"miec"};
        QTest::newRow("pattern characters") << "50% _x_ [ab]" << QStringList{};
        QStringList words;
        QStringList stems;
        // The words run from "slowoaxyz" to "slowotxyz". Cutting two letters keeps the one that
        // differs, so the twenty stems are distinct and the expected 12 come from the limit, not
        // from dropping repeats.
        for (int i = 0; i < 20; ++i) {
            const QString word = QStringLiteral("slowo") + QChar(u'a' + i) + QStringLiteral("xyz");
            words << word;
            stems << word.left(word.size() - 2);
        }
        QTest::newRow("twenty long words") << words.join(' ') << stems.mid(0, 12);
    }
    void suggestWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, stems);
        QCOMPARE(TAppFaqRepository::SuggestWords(text), stems);
    }

    // The ranking: more stems found first, then more of them in the question, then the newer
    // entry, then the lower number.
    void suggest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QList<int>>("ids");
        // Entries 5, 1 and 3 contain both stems; 5 and 1 have one of them in the question and 3
        // has none, and 5 is newer than 1. Entries 6 and 2 contain one stem and follow, newer
        // first.
        QTest::newRow("question beats answer") << "korekta faktury" << 5 << QList<int>{5, 1, 3, 6, 2};
        QTest::newRow("cut to the maximum") << "korekta faktury" << 2 << QList<int>{5, 1};
        // Entry 5 has two stems, both in its answer, and still beats 6 and 2, which have one in
        // the question: the number of stems outweighs their place.
        QTest::newRow("most stems first")
            << "Jak wystawić fakturę korygującą?" << 5 << QList<int>{1, 5, 6, 2, 3};
        QTest::newRow("equal scores: newer first") << "Faktura" << 5 << QList<int>{6, 2, 1, 5, 3};
        QTest::newRow("one entry") << "kopia bazy" << 5 << QList<int>{4};
        QTest::newRow("no stems") << "Jak czy nie?" << 5 << QList<int>{};
        QTest::newRow("no maximum") << "faktura" << 0 << QList<int>{};
        QTest::newRow("nothing similar") << "zamówienie" << 5 << QList<int>{};
    }
    void suggest()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QList<int>, ids);
        TFaqDatabase db;
        db.Store.Apply(SampleSet(), 1);
        const TAppMessages items = db.Store.Suggest(text, max);
        QCOMPARE(Ids(items), ids);
        for (const TAppMessage& m : items)
            QVERIFY(m.Content.isEmpty() && !m.Title.isEmpty());
    }

    void suggestEqualScoresByNumber()
    {
        TFaqDatabase db;
        // Entry 8 is stored first, so the expected 3, 8 cannot come from the order of insertion.
        db.Store.Apply({Entry(8, "Faktura", "", "", 1), Entry(3, "Faktura", "", "", 1)}, 1);
        QCOMPARE(Ids(db.Store.Suggest(QStringLiteral("faktura"), 5)), (QList<int>{3, 8}));
    }
};

ORVELA_TEST_MAIN(TestAppFaqRepository)
#include "tst_uAppFaqRepository.moc"
