/*
 * Runs the question repository against a real test database: downloaded threads go in through
 * Apply, and the tests then read them back through the repository and count rows in the tables.
 * Each test, or each data row, builds its own TQuestionDatabase, so nothing is carried over
 * between them. The question schema has to be registered before the first such database creates
 * its tables. Time comes from a clock the test sets, which makes expiry and the time of the last
 * check exact.
 */
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "servicedata/uAppQuestionRepository.h"

namespace {

// The tests' times lie in April 2026, so a day and an hour are enough to name one.
QDateTime At(int ADay, int AHour, int AMinute = 0)
{
    return QDateTime(QDate(2026, 4, ADay), QTime(AHour, AMinute));
}

// The time follows from the number, one minute for each: entry 12 is written on 1 April at 8:12. A
// higher number is thus always later, which fixes the order of threads by last entry.
TAppQuestionEntry Entry(int AId, TAppQuestionSender AFrom, const QString& AContent)
{
    TAppQuestionEntry e;
    e.Id = AId;
    e.From = AFrom;
    e.Author = AFrom == aqfVarno ? QStringLiteral("Konsultant") : QStringLiteral("Jan");
    e.CreatedAt = At(1, 8).addSecs(AId * 60);
    e.Content = AContent;
    return e;
}

// A thread of user AAuthor whose entries alternate as given (0 client, 1 maker); entry numbers
// are the thread's number times 10 plus the position.
TAppQuestionThread Thread(int AId, int AAuthor, qint64 ARevision, const QList<int>& AFrom,
                          const QDateTime& ACreated = At(1, 8))
{
    // Thread 1 with {0, 1} gets the entries 11 and 12, at 8:11 and 8:12, and counts as answered
    // because the maker wrote last.
    TAppQuestionThread t;
    t.Id = AId;
    t.Revision = ARevision;
    t.Subject = QStringLiteral("Pytanie %1").arg(AId);
    t.Area = QStringLiteral("Ogólne");
    t.Status = aqsNew;
    t.AuthorId = AAuthor;
    t.AuthorName = QStringLiteral("Użytkownik %1").arg(AAuthor);
    t.CreatedAt = ACreated;
    for (int i = 0; i < AFrom.size(); ++i)
        t.Entries << Entry(AId * 10 + i + 1, AFrom[i] ? aqfVarno : aqfClient,
                           QStringLiteral("Wpis %1").arg(i + 1));
    // Sender and time of the last entry are kept in the thread itself and must agree with its
    // entries. Without entries the client and the creation time stand in. ACreated does not move
    // the entries, so a thread created on 5 April still has its last entry on 1 April.
    t.LastFrom = t.Entries.isEmpty() ? aqfClient : t.Entries.last().From;
    t.LastEntryAt = t.Entries.isEmpty() ? ACreated : t.Entries.last().CreatedAt;
    if (t.LastFrom == aqfVarno)
        t.Status = aqsAnswered;
    return t;
}

// A deletion notice as a download carries it: just the number and the flag, with no subject, which
// a thread to be stored could not lack.
TAppQuestionThread Deleted(int AId)
{
    TAppQuestionThread t;
    t.Id = AId;
    t.Deleted = true;
    return t;
}

// Keeps the order of the list, so a comparison checks the sorting as well as the choice of
// threads.
QList<int> Ids(const TAppQuestionThreads& AThreads)
{
    QList<int> ids;
    for (const TAppQuestionThread& t : AThreads)
        ids << t.Id;
    return ids;
}

// The base class comes first and opens the connection that Store is given. Clock is declared
// before Store and so outlives it, which matters because the store's clock function reads it
// through this.
class TQuestionDatabase : public TTestDatabase
{
public:
    TQuestionDatabase() : Store(&Connection(), QStringLiteral(" varno_orvela "))
    {
        Store.CreateSchema();
        // The function reads Clock anew on every call, so a test moves the time on by assigning to
        // Clock.
        Store.SetClock([this] { return Clock; });
    }
    // For tests that care only about threads: an unknown limit and a retention of -1 tell the
    // store to leave both stored values as they are.
    TAppQuestionApplyResult Apply(const TAppQuestionThreads& AThreads, qint64 ARevision = 10)
    {
        return Store.Apply(AThreads, ARevision, TAppQuestionLimit(), -1);
    }
    QDateTime Clock = At(10, 12);
    TAppQuestionRepository Store;
};

} // namespace

// Needed to pass a thread through a QTest data column. The macro specializes a Qt template and
// therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TAppQuestionThread)

class TestAppQuestionRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the schema is known by the time a
    // TQuestionDatabase calls CreateSchema().
    void initTestCase() { RegisterQuestionSchema(); }

    void schema()
    {
        TQuestionDatabase db;
        // The step's one identifier is returned as it stands, without a write.
        QCOMPARE(db.Count(QStringLiteral("pytanie_baza")), 1);
        const QString stored =
            db.Connection().Value(QStringLiteral("SELECT id_bazy FROM pytanie_baza")).toString();
        QVERIFY(IsQuestionDatabaseId(stored));
        QCOMPARE(db.Store.DatabaseId(), stored);

        // The check constraints hold whatever writes the table.
        QVERIFY(
            !ExceptionMessage([&] {
                 db.Connection().Execute(QStringLiteral(
                     "INSERT INTO pytanie (produkt, id_pytania, rewizja, temat, obszar, status, utworzono, "
                     "ostatni_wpis, ostatni_od, pobrano) VALUES ('X', 1, 1, 't', 'o', 'inny', "
                     "'2026-01-01', '2026-01-01', 'varno', '2026-01-01')"));
             }).isEmpty());
    }

    void databaseIdMended_data()
    {
        QTest::addColumn<QString>("stored"); // empty: no row
        QTest::addColumn<bool>("kept");
        QTest::newRow("upper case: lower-cased, left") << "0F8FAD5B-D9CB-469F-A165-70867728950E" << true;
        QTest::newRow("braces: replaced") << "{0f8fad5b-d9cb-469f-a165-70867728950e}" << false;
        QTest::newRow("no row: made") << "" << false;
    }
    void databaseIdMended()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        TQuestionDatabase db;
        // The table is changed before DatabaseId() is first called. The store remembers its first
        // answer, so a call before this line would hide the change.
        db.Connection().Execute(QStringLiteral("DELETE FROM pytanie_baza"));
        if (!stored.isEmpty())
            db.Connection().Execute(QStringLiteral("INSERT INTO pytanie_baza (id_bazy) VALUES (:id)"),
                                    {DbParam("id", stored)});
        const QString id = db.Store.DatabaseId();
        QVERIFY(IsQuestionDatabaseId(id));
        const QString row =
            db.Connection().Value(QStringLiteral("SELECT id_bazy FROM pytanie_baza")).toString();
        QCOMPARE(db.Count(QStringLiteral("pytanie_baza")), 1);
        // A text that differs only by its capitals is still the same identifier: it is returned in
        // lower case and the row is not rewritten. Otherwise the new identifier must be in the
        // table, or the next store would make another one.
        if (kept) {
            QCOMPARE(id, stored.toLower());
            QCOMPARE(row, stored);
        } else {
            QCOMPARE(row, id);
        }
        // Read once per store: a later change of the table is not seen by it.
        db.Connection().Execute(QStringLiteral("DELETE FROM pytanie_baza"));
        QCOMPARE(db.Store.DatabaseId(), id);
    }

    void applyAndRead()
    {
        TQuestionDatabase db;
        TAppQuestionThread first = Thread(1, 7, 3, {0, 1});
        first.DeleteAt = At(30, 0);
        // 149 letters, two blanks and a letter, 152 in all. The cut at 150 falls just after a
        // blank, and that blank goes too, which leaves 149.
        first.Subject = QString(149, QLatin1Char('t')) + QStringLiteral("  x");
        TAppQuestionLimit limit{10, 30, 4, At(12, 9)};
        // Thread 99 was never stored, so its deletion notice changes no count: two added, none
        // removed.
        const TAppQuestionApplyResult r =
            db.Store.Apply({first, Thread(2, 8, 4, {0}), Deleted(99)}, 12, limit, 60);
        QCOMPARE(r.Added, 2);
        QCOMPARE(r.Updated + r.Removed, 0);
        QCOMPARE(db.Store.Revision(), qint64(12));
        QCOMPARE(db.Store.LastCheck(), db.Clock);
        QCOMPARE(db.Store.RetentionDays(), 60);
        const TAppQuestionLimit stored = db.Store.Limit();
        QCOMPARE(stored.Max, 10);
        QCOMPARE(stored.Days, 7); // no column for the period
        QCOMPARE(stored.Used, 4);
        QCOMPARE(stored.NextAt, At(12, 9));

        TAppQuestionThread found;
        // The arguments are the thread's number, the asking user, whether he is an administrator,
        // and the result.
        QVERIFY(db.Store.Find(1, 7, false, found));
        QCOMPARE(found.Subject, QString(149, QLatin1Char('t'))); // cut to 150, trailing blanks gone
        QCOMPARE(found.Status, aqsAnswered);
        QCOMPARE(found.LastFrom, aqfVarno);
        QCOMPARE(found.AuthorName, QStringLiteral("Użytkownik 7"));
        QCOMPARE(found.DeleteAt, At(30, 0));
        QCOMPARE(found.Entries.size(), 2);
        QCOMPARE(found.Entries[1].From, aqfVarno);
        QCOMPARE(found.Entries[1].Content, QStringLiteral("Wpis 2"));
        QCOMPARE(found.Entries[1].CreatedAt, At(1, 8).addSecs(12 * 60));

        // Another user sees neither the thread nor its count; an administrator sees both.
        QVERIFY(!db.Store.Find(1, 8, false, found));
        // A failed search also clears the result; thread 1 from the search before does not remain
        // in it.
        QCOMPARE(found.Id, 0);
        QCOMPARE(Ids(db.Store.List({}, 8, false)), QList<int>{2});
        // Thread 2 has its last entry at 8:21 and thread 1 at 8:12, so the newer one leads.
        QCOMPARE(Ids(db.Store.List({}, 1, true)), (QList<int>{2, 1})); // last entry first
        // Unlike List and Find, Count takes no user and covers the threads of all authors.
        QCOMPARE(db.Store.Count(), 2);

        // Entries shrink from two to one; a missing author id is stored as NULL.
        TAppQuestionThread shrunk = Thread(1, 0, 5, {0});
        QCOMPARE(db.Apply({shrunk}, 13).Updated, 1);
        QCOMPARE(db.Count(QStringLiteral("pytanie_wpis"), QStringLiteral("id_pytania = 1")), 1);
        QCOMPARE(db.Count(QStringLiteral("pytanie"), QStringLiteral("id_pytania = 1 AND autor_id IS NULL")),
                 1);
        // A download without limit or retention leaves them.
        QCOMPARE(db.Store.Limit().Max, 10);
        QCOMPARE(db.Store.RetentionDays(), 60);
    }

    void applyIsAllOrNothing_data()
    {
        QTest::addColumn<TAppQuestionThread>("bad");
        QTest::addColumn<QString>("error");
        // Only blanks: the subject is empty once cleaned, which counts the same as none.
        TAppQuestionThread noSubject = Thread(5, 7, 1, {0});
        noSubject.Subject = QStringLiteral("  ");
        // An entry number that thread 3 already holds breaks the product's unique key.
        TAppQuestionThread clash = Thread(4, 7, 1, {});
        clash.Entries << Entry(31, aqfClient, QStringLiteral("x"));
        QTest::newRow("number 0") << Thread(0, 7, 1, {0}) << "Nieprawidłowy numer pytania z serwera.";
        QTest::newRow("no subject") << noSubject << "Pytanie 5 z serwera nie ma tematu.";
        // The refusal comes from the database here, and its wording is not the program's own. The
        // empty text tells the test to check only that something was raised.
        QTest::newRow("entry number taken") << clash << QString();
    }
    void applyIsAllOrNothing()
    {
        QFETCH(TAppQuestionThread, bad);
        QFETCH(QString, error);
        TQuestionDatabase db;
        // The state that must survive: thread 3 with entry 31, and revision 4.
        db.Apply({Thread(3, 7, 1, {0})}, 4);
        // The good thread before the bad one goes too.
        const QString raised = ExceptionMessage([&] { db.Apply({Thread(2, 7, 1, {0}), bad}, 9); });
        QVERIFY(!raised.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(raised, error);
        QCOMPARE(db.Store.Count(), 1);
        // Had revision 9 been stored although its threads were not, the next download would start
        // after them and they would be missed.
        QCOMPARE(db.Store.Revision(), qint64(4));
        // The failed transaction must be ended too, or later statements on the connection would
        // still run inside it.
        QVERIFY(!db.Connection().InTransaction());
    }

    void deletionAndExpiry()
    {
        TQuestionDatabase db;
        db.Apply({Thread(1, 7, 1, {0, 1}), Thread(2, 7, 1, {0})});
        // Leaves a read row behind, so that the deletion below has one to clean up.
        db.Store.MarkRead(1, 7);
        QCOMPARE(db.Count(QStringLiteral("pytanie_przeczytane")), 1);
        // Deleting a stored thread takes its entries and read rows; an unknown one counts nothing.
        TAppQuestionApplyResult r = db.Apply({Deleted(1), Deleted(50)});
        QCOMPARE(r.Removed, 1);
        QCOMPARE(r.Added + r.Updated, 0);
        QCOMPARE(db.Count(QStringLiteral("pytanie_wpis"), QStringLiteral("id_pytania = 1")), 0);
        QCOMPARE(db.Count(QStringLiteral("pytanie_przeczytane")), 0);

        // A thread whose deletion time has passed is added and removed again by the same apply.
        TAppQuestionThread expired = Thread(3, 7, 1, {0});
        // One second before the store's clock, so already due when the apply reaches its clean-up.
        // It counts both as added and as removed.
        expired.DeleteAt = db.Clock.addSecs(-1);
        r = db.Apply({expired});
        QCOMPARE(r.Added, 1);
        QCOMPARE(r.Removed, 1);
        QCOMPARE(Ids(db.Store.List({}, 7, false)), QList<int>{2});

        TAppQuestionThread later = Thread(4, 7, 1, {0});
        later.DeleteAt = At(20, 0);
        db.Apply({later});
        // The deletion time is 20 April at 0:00. An hour before it nothing goes, an hour after it
        // the thread does; the moment is passed in here and not taken from the clock. Thread 2 has
        // no deletion time and stays.
        QCOMPARE(db.Store.RemoveExpired(At(19, 23)), 0);
        QCOMPARE(db.Store.RemoveExpired(At(20, 1)), 1);
        QCOMPARE(db.Store.Count(), 1);
    }

    void listByDay()
    {
        TQuestionDatabase db;
        // The four threads lie on both sides of the two midnights around 5 April. Their entries
        // are all from 1 April, so the filter can only match by the creation time.
        db.Apply({Thread(1, 7, 1, {0}, At(4, 23, 59)), Thread(2, 7, 1, {0}, At(5, 0)),
                  Thread(3, 7, 1, {0}, At(5, 23, 59)), Thread(4, 7, 1, {0}, At(6, 0))});
        TAppQuestionFilter day;
        // Both ends are included and cover whole days: 0:00 and 23:59 of 5 April are in, the
        // minute before and the midnight after are out.
        day.DateFrom = day.DateTo = QDate(2026, 4, 5);
        QCOMPARE(Ids(db.Store.List(day, 7, false)), (QList<int>{3, 2}));
        // Without an end date the period stays open, so threads 2, 3 and 4 remain.
        TAppQuestionFilter from;
        from.DateFrom = QDate(2026, 4, 5);
        QCOMPARE(Ids(db.Store.List(from, 7, false)).size(), 3);
    }

    void readState()
    {
        TQuestionDatabase db;
        // The maker wrote last in threads 1 and 3. User 7 owns only the first of them and has one
        // unread answer; the administrator sees both and has two.
        db.Apply({Thread(1, 7, 3, {0, 1}), Thread(2, 7, 3, {0}), Thread(3, 8, 3, {0, 1})});
        QCOMPARE(db.Store.UnreadAnswers(7, false), 1);
        QCOMPARE(db.Store.UnreadAnswers(1, true), 2);
        db.Store.MarkRead(1, 7);
        QCOMPARE(db.Store.UnreadAnswers(7, false), 0);
        // The administrator keeps his own read state.
        QCOMPARE(db.Store.UnreadAnswers(1, true), 2);
        TAppQuestionThread found;
        QVERIFY(db.Store.Find(1, 1, true, found));
        // 0 means that this user has never read the thread. The 3 below is the revision that
        // MarkRead stored for user 7.
        QCOMPARE(found.ReadRevision, qint64(0));
        QVERIFY(db.Store.Find(1, 7, false, found));
        QCOMPARE(found.ReadRevision, qint64(3));
        QVERIFY(!found.HasNewAnswer());

        // A new answer of the maker raises the revision: unread again.
        db.Apply({Thread(1, 7, 5, {0, 1, 0, 1})});
        QCOMPARE(db.Store.UnreadAnswers(7, false), 1);
        db.Store.MarkRead(1, 7);
        // Marking twice must update the row of this user and thread, not add a second one.
        db.Store.MarkRead(1, 7);
        QCOMPARE(db.Count(QStringLiteral("pytanie_przeczytane")), 1);
        QCOMPARE(db.Store.UnreadAnswers(7, false), 0);
        db.Store.MarkRead(77, 7); // not stored: nothing
        QCOMPARE(db.Count(QStringLiteral("pytanie_przeczytane")), 1);
    }

    void waitingAndState()
    {
        TQuestionDatabase db;
        // What a store answers before any download: revision 0, no last check, no known limit and
        // the default retention of 90 days.
        QCOMPARE(db.Store.Revision(), qint64(0));
        QVERIFY(!db.Store.LastCheck().isValid());
        QVERIFY(!db.Store.Limit().Known());
        QCOMPARE(db.Store.RetentionDays(), 90);
        QVERIFY(!db.Store.HasWaiting());

        // A limit from a send before any download: the row with revision 0 and no check.
        db.Store.SaveLimit(TAppQuestionLimit{3, 14, 3, At(11, 9)});
        QCOMPARE(db.Store.Limit().Used, 3);
        QCOMPARE(db.Store.Revision(), qint64(0));
        QVERIFY(!db.Store.LastCheck().isValid());
        db.Store.SaveLimit(TAppQuestionLimit()); // unknown: nothing
        QCOMPARE(db.Store.Limit().Max, 3);

        db.Apply({Thread(1, 8, 1, {0})}, 6);
        QVERIFY(db.Store.HasWaiting()); // also for a user with none of his own
        db.Clock = At(11, 7);
        // Records a check that brought nothing new: only the time moves, and revision 6 stays.
        db.Store.MarkChecked();
        QCOMPARE(db.Store.LastCheck(), At(11, 7));
        QCOMPARE(db.Store.Revision(), qint64(6));
        // A retention of 0 is a real value and replaces the stored one, unlike -1, which leaves
        // it. The maker's entry is now the last, so no thread waits any more.
        db.Store.Apply({Thread(1, 8, 2, {0, 1})}, 7, TAppQuestionLimit(), 0);
        QVERIFY(!db.Store.HasWaiting());
        QCOMPARE(db.Store.RetentionDays(), 0);

        QVERIFY(!db.Store.PrivacyShown(7));
        db.Store.SetPrivacyShown(7);
        // A repeated call is allowed and still leaves a single row.
        db.Store.SetPrivacyShown(7);
        QVERIFY(db.Store.PrivacyShown(7));
        QCOMPARE(db.Count(QStringLiteral("pytanie_informacja")), 1);
    }

    void productsApart()
    {
        TQuestionDatabase db;
        db.Apply({Thread(1, 7, 1, {0, 1})});
        // A second program on the same connection and tables. It sees no threads of the first,
        // since the product's name is part of what identifies a row.
        TAppQuestionRepository other(&db.Connection(), QStringLiteral("VARNO_INNY"));
        QCOMPARE(other.Count(), 0);
        QCOMPARE(other.UnreadAnswers(7, false), 0);
        // Both programs share the database's identifier.
        QCOMPARE(other.DatabaseId(), db.Store.DatabaseId());
        // Its thread 1 is its own, with entry numbers of its own.
        other.Apply({Thread(1, 7, 1, {0})}, 1, TAppQuestionLimit(), -1);
        QCOMPARE(db.Count(QStringLiteral("pytanie")), 2);
        // Deleting thread 1 of one product must not touch thread 1 of the other, neither its row
        // nor its two entries.
        other.Apply({Deleted(1)}, 2, TAppQuestionLimit(), -1);
        QCOMPARE(db.Store.Count(), 1);
        TAppQuestionThread found;
        QVERIFY(db.Store.Find(1, 7, false, found));
        QCOMPARE(found.Entries.size(), 2);
    }
};

// The moc output included after this supplies the code for the test class's Q_OBJECT, as the class
// is declared in this source file and not in a header.
ORVELA_TEST_MAIN(TestAppQuestionRepository)
#include "tst_uAppQuestionRepository.moc"
