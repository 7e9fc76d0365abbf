/*
 * Runs the message repository against a test database. Each test builds its own TMessageDatabase,
 * applies a batch of messages with a service revision, sets read marks for numbered readers, and
 * then looks at the result through the store or by counting table rows. Time comes from a clock
 * the test sets, so check and read times can be compared exactly. The schema has to be registered
 * before the first of these databases is made.
 */
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "servicedata/uAppMessageRepository.h"
#include "servicedata/uAppServiceRequest.h"

namespace {

// Revision is set to the message number, so a test that needs another revision sets it afterwards,
// as the update test does with 6.
TAppMessage Message(int AId, const QString& ATitle, const QDateTime& APublished, bool AImportant = false,
                    const QString& AContent = QString(), const QString& ACategory = QString())
{
    TAppMessage m;
    m.Id = AId;
    m.Revision = AId;
    m.Title = ATitle;
    m.Category = ACategory;
    m.Important = AImportant;
    m.PublishedAt = APublished;
    m.Content = AContent;
    return m;
}

// Carries only the number and the flag. Apply accepts such an entry without a title, although it
// rejects a message that is not withdrawn and has a blank one.
TAppMessage Withdrawn(int AId)
{
    TAppMessage m;
    m.Id = AId;
    m.Withdrawn = true;
    return m;
}

// A local time in March 2026. Tests compare only days and hours of this one month, so ADay has to
// stay within 1 to 31 or the date is invalid.
QDateTime At(int ADay, int AHour, int AMinute = 0)
{
    return QDateTime(QDate(2026, 3, ADay), QTime(AHour, AMinute));
}

QList<int> Ids(const TAppMessages& AMessages)
{
    QList<int> ids;
    for (const TAppMessage& m : AMessages)
        ids << m.Id;
    return ids;
}

// A fresh database with the messages' schema and a store of "VARNO_ORVELA" whose clock the test
// moves.
class TMessageDatabase : public TTestDatabase
{
public:
    // Connection() belongs to the base class, which is built before the members, so its address
    // can already be passed to Store.
    TMessageDatabase() : Store(&Connection(), QStringLiteral(" varno_orvela "))
    {
        Store.CreateSchema();
        // The lambda keeps the address of this object and reads Clock at each call, so a test
        // moves time just by assigning Clock. A copy of the object would still read the clock of
        // the first one.
        Store.SetClock([this] { return Clock; });
    }
    // Starts at noon on 10 March, later than the publication times used in these tests.
    QDateTime Clock = At(10, 12);
    TAppMessageRepository Store;
};

} // namespace

class TestAppMessageRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test, so the registration comes before any
    // CreateSchema.
    void initTestCase() { RegisterMessageSchema(); }

    void firstApplyOfNothing()
    {
        TMessageDatabase db;
        QCOMPARE(db.Store.Revision(), qint64(0));
        QVERIFY(db.Store.LastCheck().isNull());
        // Even an empty batch writes the state row and records the time of the check. MarkChecked
        // below moves that time alone and leaves the revision at 0.
        const TAppMessageApplyResult r = db.Store.Apply({}, 0);
        QCOMPARE(r.Added + r.Updated + r.Removed, 0);
        QCOMPARE(db.Count("wiadomosc_stan"), 1);
        QCOMPARE(db.Store.LastCheck(), db.Clock);
        db.Clock = At(11, 8);
        db.Store.MarkChecked();
        QCOMPARE(db.Store.LastCheck(), At(11, 8));
        QCOMPARE(db.Store.Revision(), qint64(0));
    }

    void applyAddsUpdatesAndWithdraws()
    {
        TMessageDatabase db;
        // Withdrawing number 9, which was never stored, counts as nothing, hence 2, 0, 0. The
        // stored revision is the 4 passed to Apply, not the highest revision among the messages,
        // which is 2.
        TAppMessageApplyResult r = db.Store.Apply(
            {Message(1, "Pierwsza", At(1, 9)), Message(2, "Druga", At(2, 9)), Withdrawn(9)}, 4);
        QCOMPARE(std::make_tuple(r.Added, r.Updated, r.Removed), std::make_tuple(2, 0, 0));
        QCOMPARE(db.Store.Revision(), qint64(4));
        // Three marks in all: reader 7 on both messages and reader 8 on the second. Withdrawing
        // message 2 later has to leave just one.
        db.Store.SetRead(1, 7, true);
        db.Store.SetRead(2, 7, true);
        db.Store.SetRead(2, 8, true);

        TAppMessage changed = Message(1, "Pierwsza, poprawiona", At(1, 10), true, "Treść");
        changed.Revision = 6;
        // Number 1 is already stored and counts as updated, 2 is removed, and 3 is unknown and not
        // counted.
        r = db.Store.Apply({changed, Withdrawn(2), Withdrawn(3)}, 6);
        QCOMPARE(std::make_tuple(r.Added, r.Updated, r.Removed), std::make_tuple(0, 1, 1));
        QCOMPARE(db.Store.Revision(), qint64(6));
        TAppMessage found;
        QVERIFY(db.Store.Find(1, 7, found));
        QCOMPARE(found.Title, QStringLiteral("Pierwsza, poprawiona"));
        QCOMPARE(found.Revision, qint64(6));
        QCOMPARE(found.Content, QStringLiteral("Treść"));
        QCOMPARE(found.PublishedAt, At(1, 10));
        QVERIFY(found.Important);
        QVERIFY(found.Read);                            // the mark survived the update
        QCOMPARE(db.Count("wiadomosc_przeczytana"), 1); // both marks of the withdrawn one went
        // found still holds message 1 from the call above. A failed Find has to clear it, which
        // the Id of 0 shows.
        QVERIFY(!db.Store.Find(2, 7, found));
        QCOMPARE(found.Id, 0);
    }

    // A message without a title undoes the whole apply, the state row included.
    void applyIsAllOrNothing()
    {
        TMessageDatabase db;
        db.Store.Apply({Message(1, "Pierwsza", At(1, 9))}, 1);
        QCOMPARE(
            ExceptionMessage([&] {
                // The entry with the blank title stands last, behind an addition and a withdrawal,
                // so either of them would show below if it outlived the failure. Afterwards
                // message 1 is still the only one, the revision is 1 and not 9, and no transaction
                // is left open.
                db.Store.Apply({Message(2, "Druga", At(2, 9)), Withdrawn(1), Message(3, "  ", At(3, 9))}, 9);
            }),
            QStringLiteral("Wiadomość 3 z serwera nie ma tytułu."));
        QCOMPARE(db.Store.Count(), 1);
        QCOMPARE(db.Store.Revision(), qint64(1));
        QVERIFY(!db.Connection().InTransaction());
    }

    // Two programs of the maker in one database: their messages and read marks are their own,
    // even under the same message number.
    void productsKeepTheirOwnReadMarks()
    {
        TMessageDatabase db;
        // Shares the connection and the tables the fixture has made, so it needs no CreateSchema
        // of its own.
        TAppMessageRepository other(&db.Connection(), QStringLiteral("VARNO_INNY"));
        db.Store.Apply({Message(5, "Orvela", At(1, 9))}, 1);
        other.Apply({Message(5, "Inny", At(1, 9))}, 3);
        QCOMPARE(db.Store.Count(), 1);
        QCOMPARE(other.Revision(), qint64(3));

        db.Store.SetRead(5, 7, true);
        QCOMPARE(db.Store.UnreadCount(7), 0);
        QCOMPARE(other.UnreadCount(7), 1);
        TAppMessage found;
        QVERIFY(other.Find(5, 7, found));
        QVERIFY(!found.Read);

        // Withdrawing 5 from the other product must not touch the message or the mark stored under
        // the same number here.
        other.Apply({Withdrawn(5)}, 4);
        QCOMPARE(db.Store.UnreadCount(7), 0);
        QVERIFY(db.Store.Find(5, 7, found));
        QVERIFY(found.Read);
    }

    void readMarks()
    {
        TMessageDatabase db;
        db.Store.Apply({Message(1, "Pierwsza", At(1, 9))}, 1);
        db.Store.SetRead(1, 7, false); // never read: nothing to do
        QCOMPARE(db.Count("wiadomosc_przeczytana"), 0);
        db.Store.SetRead(1, 7, true);
        db.Clock = At(12, 9);
        // Marking a read message again adds no second row but moves the time of reading to the
        // current clock, from 10 to 12 March.
        db.Store.SetRead(1, 7, true);
        QCOMPARE(db.Count("wiadomosc_przeczytana"), 1);
        QCOMPARE(DbDateTime(db.Connection().Value("SELECT przeczytano FROM wiadomosc_przeczytana")),
                 At(12, 9));
        QCOMPARE(db.Store.UnreadCount(7), 0);
        QCOMPARE(db.Store.UnreadCount(8), 1);
        db.Store.SetRead(1, 7, false);
        QCOMPARE(db.Store.UnreadCount(7), 1);
    }

    void lists_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("all, newest first")
            << QString() << QDate() << QDate() << false << QList<int>{4, 3, 2, 1};
        // The words come from different fields: "kopia" is in the title of message 2 and "zolw" in
        // its folded content. Each word has to be found, in whatever place.
        QTest::newRow("two words in any order")
            << "ZÓŁW kopia" << QDate() << QDate() << false << QList<int>{2};
        QTest::newRow("word in category") << "faktury" << QDate() << QDate() << false << QList<int>{3};
        // The query becomes the single word "100", which is in the title "Rabat 100 zł". Were the
        // percent sign searched for, nothing would match.
        QTest::newRow("percent sign is a blank") << "100%" << QDate() << QDate() << false << QList<int>{3};
        // Both ends of the range are whole days. Message 2 at 00:00 and message 3 at 23:59 on 2
        // March are in, while message 1, a minute before that day, and message 4, at the midnight
        // ending it, are out.
        QTest::newRow("one day") << QString() << QDate(2026, 3, 2) << QDate(2026, 3, 2) << false
                                 << QList<int>{3, 2};
        // A null date leaves that end of the range open.
        QTest::newRow("open start") << QString() << QDate() << QDate(2026, 3, 1) << false << QList<int>{1};
        QTest::newRow("unread") << QString() << QDate() << QDate() << true << QList<int>{4, 2};
    }
    void lists()
    {
        QFETCH(QString, query);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, unread);
        QFETCH(QList<int>, ids);
        TMessageDatabase db;
        db.Store.Apply({Message(1, "Nowa wersja", At(1, 23, 59)),
                        Message(2, "Kopia bazy", At(2, 0), true, "Jak zrobić kopię? Żółw radzi."),
                        Message(3, "Rabat 100 zł", At(2, 23, 59), false, QString(), "Faktury"),
                        Message(4, "Ważne", At(3, 0), true)},
                       4);
        // Reader 7 has read 1 and 3, so the unread row expects 4 and 2.
        db.Store.SetRead(1, 7, true);
        db.Store.SetRead(3, 7, true);
        TAppMessageFilter filter;
        filter.Query = query;
        filter.DateFrom = from;
        filter.DateTo = to;
        filter.UnreadOnly = unread;
        const TAppMessages list = db.Store.List(filter, 7);
        QCOMPARE(Ids(list), ids);
        // List leaves Content empty, even for message 2, which was stored with one and can be
        // found by it. The full text comes from Find.
        for (const TAppMessage& m : list)
            QVERIFY(m.Content.isEmpty());
    }

    void unreadImportantOldestFirst()
    {
        TMessageDatabase db;
        db.Store.Apply({Message(1, "Starsza", At(1, 9), true), Message(2, "Zwykła", At(2, 9)),
                        Message(3, "Nowsza", At(3, 9), true), Message(4, "Przeczytana", At(4, 9), true)},
                       4);
        // Of the four, 2 is not important and 4 is now read, which leaves 1 and 3, in the opposite
        // order to List. UnreadCount ignores importance and gives 3.
        db.Store.SetRead(4, 7, true);
        QCOMPARE(Ids(db.Store.UnreadImportant(7)), (QList<int>{1, 3}));
        QCOMPARE(db.Store.Count(), 4);
        QCOMPARE(db.Store.UnreadCount(7), 3);
    }
};

ORVELA_TEST_MAIN(TestAppMessageRepository)
#include "tst_uAppMessageRepository.moc"
