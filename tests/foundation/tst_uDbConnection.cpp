/*
 * Exercises a database connection class against real SQLite files through Qt Test, and checks the
 * pure helpers for parameter parsing, decimals and error codes without a connection. A typical
 * test opens a fresh database, creates its tables with ExecuteDirect, writes through Execute with
 * named parameters, then reads back through Query, Value or Count. Failure tests catch
 * EDatabaseError and compare the Polish message for the user separately from the driver's own text
 * and native code. Locking tests open a second connection to the same file, so there the order of
 * opening, writing and closing decides the outcome.
 */
#include "uTestSupport.h"

#include "foundation/uDbConnection.h"
#include "uTestDatabase.h"

#include <QThread>
#include <functional>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Options are "Name=value" strings. An empty list leaves the connection to its own defaults, which
// the missing-file test relies on.
TDbConnectionSetup SQLiteSetup(const QString& AFileName, const QStringList& AOptions)
{
    TDbConnectionSetup setup;
    setup.ProviderName = QStringLiteral("SQLite");
    setup.Database = AFileName;
    setup.SpecificOptions = AOptions;
    return setup;
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot whose name ends in _data
// supplies the rows for the slot it is named after. The class is declared in a .cpp file, so its
// moc output has to be included at the end of that same file.
class TestDbConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // In each row the list of names holds one entry for each ? in the expected SQL, in the same
    // order, because binding goes by position once the names are gone.
    void namedParametersBecomePositional_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain") << "SELECT * FROM t WHERE a = :a AND b = :b_2"
                               << "SELECT * FROM t WHERE a = ? AND b = ?" << QStringList{"a", "b_2"};
        // A repeated name is listed again and not merged: two placeholders need two entries, or
        // the second ? would have no value.
        QTest::newRow("name used twice") << "INSERT INTO t VALUES (:x, :x)"
                                         << "INSERT INTO t VALUES (?, ?)" << QStringList{"x", "x"};
        // Both colons inside the quotes belong to the text, so :nie survives unchanged and :tak
        // becomes the first parameter.
        QTest::newRow("colon in literal") << "SELECT '10:30 :nie', :tak"
                                          << "SELECT '10:30 :nie', ?" << QStringList{"tak"};
        // A doubled quote is one quote character within the literal. The text therefore runs on
        // past "it''s", and :nie is still part of it.
        QTest::newRow("doubled quote") << "SELECT 'it''s :nie', :tak"
                                       << "SELECT 'it''s :nie', ?" << QStringList{"tak"};
        // Inside brackets ]] stands for one ], so [:b]]:c] is a single identifier. Ending it at
        // the first ] would turn :c into a parameter.
        QTest::newRow("quoted identifiers") << "SELECT \":a\", [:b]]:c], `:d`, :e"
                                            << "SELECT \":a\", [:b]]:c], `:d`, ?" << QStringList{"e"};
        // A line comment ends at the newline and a block comment at its closing mark. The ?
        // characters inside them are neither counted nor refused.
        QTest::newRow("comments") << "-- :a ?\nSELECT /* :b ? */ :c"
                                  << "-- :a ?\nSELECT /* :b ? */ ?" << QStringList{"c"};
        // The double colon is a cast operator, so "int" must not be taken for a parameter name.
        QTest::newRow("cast and label") << "SELECT a::int, :b"
                                        << "SELECT a::int, ?" << QStringList{"b"};
        QTest::newRow("no parameters") << "CREATE TABLE t (s TEXT DEFAULT 'a:b')"
                                       << "CREATE TABLE t (s TEXT DEFAULT 'a:b')" << QStringList{};
    }
    void namedParametersBecomePositional()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QFETCH(QStringList, names);
        const TDbStatement statement = ParseNamedParams(sql);
        QCOMPARE(statement.Sql, expected);
        QCOMPARE(statement.Names, names);
    }

    // A bare ? has no name to look a value up by, and mixed with named ones it would shift the
    // positions. It is refused in the SQL itself, but inside a literal it is ordinary text.
    void positionalParameterIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 ParseNamedParams(QStringLiteral("SELECT * FROM t WHERE a = ?")));
        QCOMPARE(ParseNamedParams(QStringLiteral("SELECT '?'")).Names, QStringList{});
    }

    // Covers how the given values meet the names in the SQL, including the two refusals: a name
    // without a value, and one name given twice.
    void parametersAreMatchedByName()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s TEXT)"));
        // One value for a name used twice; a name the statement does not use is ignored;
        // the colon and the case of a given name do not matter.
        QCOMPARE(c.Execute(QStringLiteral("INSERT INTO t (id, n, s) VALUES (:v, :v, :S)"),
                           {{QStringLiteral(":V"), 7},
                            {QStringLiteral("s"), QStringLiteral("x")},
                            {QStringLiteral("unused"), 1}}),
                 1);
        // Column names are looked up without regard to case too, so "ID" finds the column selected
        // as id.
        const TDbRow row = c.Query(QStringLiteral("SELECT id, n, s FROM t")).First();
        QCOMPARE(row.Int(QStringLiteral("ID")), 7);
        QCOMPARE(row.Int(QStringLiteral("n")), 7);
        QCOMPARE(row.Text(QStringLiteral("s")), QStringLiteral("x"));

        // A forgotten value raises an error and is not bound as NULL, which would make the
        // condition match nothing and hide the mistake.
        QCOMPARE(ExceptionMessage([&] { c.Execute(QStringLiteral("DELETE FROM t WHERE id = :brak"), {}); }),
                 QStringLiteral("Brak wartości parametru :brak."));
        // Since case is ignored, id and ID are one parameter with two competing values. The
        // message quotes the second spelling, the one that collided.
        QCOMPARE(ExceptionMessage([&] {
                     c.Execute(QStringLiteral("DELETE FROM t WHERE id = :id"),
                               {{QStringLiteral("id"), 1}, {QStringLiteral("ID"), 2}});
                 }),
                 QStringLiteral("Parametr :ID podano więcej niż raz."));
        QCOMPARE(db.Count(QStringLiteral("t")), 1);
    }

    // Stores one value of each kind, then asks SQLite for both its storage class and its text, so
    // that a wrong binding cannot hide behind a conversion made on reading.
    void valuesAreBoundByTheirKind()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        // Column x has no declared type, so SQLite applies no affinity and keeps what was bound.
        // In a TEXT column the number 12 would be stored as text and typeof would no longer show
        // how it was bound.
        c.ExecuteDirect(QStringLiteral("CREATE TABLE v (k TEXT PRIMARY KEY, x)"));
        // The 10 milliseconds check the padding: they must be written as .010, since .10 would
        // read back as 100 milliseconds.
        const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
        const TDbParams values{
            {QStringLiteral("null QString"), QString()},
            {QStringLiteral("invalid"), QVariant()},
            {QStringLiteral("typed null"), DbNull(QMetaType::LongLong)},
            {QStringLiteral("empty text or null"), DbTextOrNull(QString())},
            {QStringLiteral("zero id or null"), DbIdOrNull(0)},
            {QStringLiteral("id"), DbIdOrNull(12)},
            {QStringLiteral("date-time"), moment},
            {QStringLiteral("no date"), QDateTime()},
            {QStringLiteral("date"), QDate(2024, 12, 31)},
            {QStringLiteral("bool"), true},
            {QStringLiteral("byte"), QVariant::fromValue<quint8>(200)},
            {QStringLiteral("unsigned"), QVariant::fromValue<quint32>(4000000000u)},
        };
        // The case name is the primary key, so the names in the list must differ from one another.
        for (const TDbParam& value : values)
            c.Execute(QStringLiteral("INSERT INTO v (k, x) VALUES (:k, :x)"),
                      {{QStringLiteral("k"), value.Name}, {QStringLiteral("x"), value.Value}});

        QHash<QString, QString> stored; // what SQLite holds: "type:value"
        for (const TDbRow& row : c.Query(QStringLiteral("SELECT k, typeof(x) AS t, x FROM v")))
            stored.insert(row.Text(QStringLiteral("k")),
                          row.Text(QStringLiteral("t")) + QLatin1Char(':') + row.Text(QStringLiteral("x")));
        // A null QString is still text and is stored as an empty string. A caller who wants NULL
        // has to ask for it with DbTextOrNull, as the case "empty text or null" does.
        QCOMPARE(stored.value(QStringLiteral("null QString")), QStringLiteral("text:"));
        QCOMPARE(stored.value(QStringLiteral("invalid")), QStringLiteral("null:"));
        QCOMPARE(stored.value(QStringLiteral("typed null")), QStringLiteral("null:"));
        QCOMPARE(stored.value(QStringLiteral("empty text or null")), QStringLiteral("null:"));
        // DbIdOrNull treats 0 as "no id", so a reference column gets NULL and not a key that
        // points nowhere; 12 passes through as an integer.
        QCOMPARE(stored.value(QStringLiteral("zero id or null")), QStringLiteral("null:"));
        QCOMPARE(stored.value(QStringLiteral("id")), QStringLiteral("integer:12"));
        QCOMPARE(stored.value(QStringLiteral("date-time")), QStringLiteral("text:2024-03-05 07:08:09.010"));
        QCOMPARE(stored.value(QStringLiteral("no date")), QStringLiteral("null:"));
        QCOMPARE(stored.value(QStringLiteral("date")), QStringLiteral("text:2024-12-31"));
        QCOMPARE(stored.value(QStringLiteral("bool")), QStringLiteral("integer:1"));
        // 200 is above the signed 8-bit maximum of 127 and would turn into -56 if the byte were
        // narrowed to a signed one.
        QCOMPARE(stored.value(QStringLiteral("byte")), QStringLiteral("integer:200"));
        // 4000000000 is above the signed 32-bit maximum of 2147483647. Passed through an int it
        // would be stored as -294967296, so it has to be bound as 64-bit.
        QCOMPARE(stored.value(QStringLiteral("unsigned")), QStringLiteral("integer:4000000000"));

        // The stored text must give back the same moment to the millisecond, while Date takes just
        // the day from it.
        const TDbRow row = c.Query(QStringLiteral("SELECT x FROM v WHERE k = 'date-time'")).First();
        QCOMPARE(row.DateTime(QStringLiteral("x")), moment);
        QCOMPARE(row.Date(QStringLiteral("x")), moment.date());
        // A day is read as the day it names, without a time of day.
        QCOMPARE(
            c.Query(QStringLiteral("SELECT x FROM v WHERE k = 'date'")).First().Date(QStringLiteral("x")),
            QDate(2024, 12, 31));
        // The typed getters answer NULL with an empty or zero value and do not throw. Zero from
        // Int64 therefore does not tell NULL from a stored 0; IsNull does.
        const TDbRow empty = c.Query(QStringLiteral("SELECT x FROM v WHERE k = 'no date'")).First();
        QVERIFY(empty.IsNull(QStringLiteral("x")));
        QVERIFY(!empty.DateTime(QStringLiteral("x")).isValid());
        QCOMPARE(empty.Text(QStringLiteral("x")), QString());
        QCOMPARE(empty.Int64(QStringLiteral("x")), 0);
        QVERIFY(empty.Date(QStringLiteral("x")).isNull());
    }

    // Decimals travel as whole numbers of ten-thousandths, so 1234567 means 123.4567. The limit of
    // 1500 is 0.15, which the rows 123.46 and 0.20 exceed and 0.10 does not, hence 2. Bound as
    // text the limit would give 0, because SQLite sorts any number below any text when neither
    // side has an affinity.
    void decimalsRoundTripExactly()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE m (id INTEGER PRIMARY KEY, kwota DECIMAL(18,2))"));
        // SQLite does not enforce the scale in DECIMAL(18,2), so the rounding to two places has to
        // come from the code around it: 123.4567 becomes 123.46, or 1234600 units.
        c.Execute(QStringLiteral("INSERT INTO m (id, kwota) VALUES (1, :k)"),
                  {{QStringLiteral("k"), DbDecimal(1234567)}});
        c.Execute(QStringLiteral("INSERT INTO m (id, kwota) VALUES (2, :k)"),
                  {{QStringLiteral("k"), DbDecimal(1000)}});
        c.Execute(QStringLiteral("INSERT INTO m (id, kwota) VALUES (3, :k)"),
                  {{QStringLiteral("k"), DbDecimal(2000)}});
        // 123.4567 kept at two decimals, half away from zero.
        QCOMPARE(c.Query(QStringLiteral("SELECT kwota FROM m WHERE id = 1"))
                     .First()
                     .Decimal(QStringLiteral("kwota")),
                 qint64(1234600));
        // 0.10 + 0.20 sums to a double just above 0.3; it reads back as exactly 0.30.
        const TDbRow sum = c.Query(QStringLiteral("SELECT SUM(kwota) AS s FROM m WHERE id > 1")).First();
        // The double 0.30000000000000004 is about 3000.0000000000005 units and rounds to 3000.
        // Without rounding, totals could differ from the sum of their parts.
        QCOMPARE(sum.Decimal(QStringLiteral("s")), qint64(3000));
        // A bound decimal compares as a number, also against an expression.
        QCOMPARE(c.Value(QStringLiteral("SELECT COUNT(*) FROM m WHERE kwota * 1 > :limit"),
                         {{QStringLiteral("limit"), DbDecimal(1500)}})
                     .toInt(),
                 2);
        // Text that is not a number is an error, while a null variant counts as zero. That lets
        // SUM over no rows, which is NULL in SQL, read as 0.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, DbDecimalUnits(QVariant(QStringLiteral("x"))));
        QCOMPARE(DbDecimalUnits(QVariant()), qint64(0));
    }

    // A double read from SQLite is the decimal it stands for, rounded to four places half away
    // from zero, whether it is read without a text or through its text.
    void decimalsFromDoubles_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("units");
        QTest::newRow("quarter hours") << 2.25 << qint64(22500);
        // 0.1 + 0.2 has no exact binary form and lands slightly above 0.3, yet must give the same
        // units as 0.3.
        QTest::newRow("a sum just above") << (0.1 + 0.2) << qint64(3000);
        QTest::newRow("negative") << -1234.56 << qint64(-12345600);
        // 0.00005 is half of one unit, the smallest positive amount that still counts; it rounds
        // up to 1.
        QTest::newRow("a fifth decimal rounds up") << 0.00005 << qint64(1);
        // Negative halves go down to -1. Adding 0.5 and taking the floor would give 0 here, so the
        // sign has to be taken into account.
        QTest::newRow("half away from zero") << -0.00005 << qint64(-1);
        // 1.00004 is 10000.4 units, and the part below one half is dropped.
        QTest::newRow("below half") << 1.00004 << qint64(10000);
        QTest::newRow("large") << 99999999999.99 << qint64(999999999999900);
        // The result of 1234567890125000 units is still below 2^53, so a double can hold it
        // exactly and no digit may be lost.
        QTest::newRow("beyond the quick range") << 123456789012.5 << qint64(1234567890125000);
        QTest::newRow("zero") << 0.0 << qint64(0);
    }
    // Runs both overloads on the same number: the one taking a QVariant returns the units and
    // throws on failure, the one taking a double reports success as a bool and writes the units
    // through its reference.
    void decimalsFromDoubles()
    {
        QFETCH(double, value);
        QFETCH(qint64, units);
        QCOMPARE(DbDecimalUnits(QVariant(value)), units);
        qint64 bare = -1;
        QVERIFY(DbDecimalUnits(value, bare));
        QCOMPARE(bare, units);
    }

    // What does not fit money, or is no number, is refused by both forms; the bare one leaves the
    // units as they were.
    void doublesBeyondMoneyAreRefused()
    {
        // 1e15 would be 1e19 units, more than the 64-bit maximum of about 9.22e18. NaN needs
        // attention of its own in a range check, since each ordered comparison with it is false
        // and a test for "too large" alone would let it pass.
        for (const double value : {1e15, -1e300, std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()}) {
            // 7 is an arbitrary mark: if a refused call wrote anything, such as 0, the comparison
            // below would show it.
            qint64 units = 7;
            QVERIFY(!DbDecimalUnits(value, units));
            QCOMPARE(units, qint64(7));
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, DbDecimalUnits(QVariant(value)));
        }
    }

    // QueryEach hands over the same rows as Query, one at a time, and the connection stays usable
    // after the row handler or the statement fails.
    void rowsOneAtATime()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, nazwa TEXT)"));
        // The second row gets NULL for nazwa, so the comparison of the two ways of reading covers
        // a missing value as well.
        for (int i = 1; i <= 3; ++i)
            c.Execute(QStringLiteral("INSERT INTO t VALUES (:id, :n)"),
                      {{QStringLiteral("id"), i},
                       {QStringLiteral("n"), i == 2 ? QVariant() : QVariant(QString::number(i))}});
        const QString sql = QStringLiteral("SELECT id, nazwa FROM t WHERE id >= :od ORDER BY id");
        const TDbParams params{{QStringLiteral("od"), 1}};
        QStringList each;
        const int count = c.QueryEach(sql, params, [&](const TDbRow& ARow) {
            // A failed QCOMPARE returns from this lambda and not from the test. The row is then
            // missing from the list, and the comparison of the two lists fails afterwards.
            QCOMPARE(ARow.Columns(), (QStringList{"id", "nazwa"}));
            QCOMPARE(ARow.IndexOf(QStringLiteral("NAZWA")), 1);
            // The third field is needed because Text gives an empty string both for NULL and for
            // empty text; IsNull tells them apart.
            each << QStringLiteral("%1:%2:%3")
                        .arg(ARow.Int(QStringLiteral("id")))
                        .arg(ARow.Text(QStringLiteral("nazwa")))
                        .arg(ARow.IsNull(QStringLiteral("nazwa")));
        });
        QStringList all;
        for (const TDbRow& row : c.Query(sql, params))
            all << QStringLiteral("%1:%2:%3")
                       .arg(row.Int(QStringLiteral("id")))
                       .arg(row.Text(QStringLiteral("nazwa")))
                       .arg(row.IsNull(QStringLiteral("nazwa")));
        QCOMPARE(each, all);
        QCOMPARE(count, 3);
        // The unknown column makes the handler throw on the first row, with two rows still unread.
        // The exception must reach the caller, and the half-read statement must be let go.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.QueryEach(sql, params, [](const TDbRow& ARow) {
            ARow.IndexOf(QStringLiteral("brak"));
        }));
        // Here the statement itself is refused, because the table has no such column, and the
        // handler is not reached.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 c.QueryEach(QStringLiteral("SELECT brak FROM t"), {}, [](const TDbRow&) {}));
        // Running the same query in full again shows that neither failure left the connection in
        // the middle of a statement.
        QCOMPARE(c.QueryEach(sql, params, [](const TDbRow&) {}), 3);
    }

    void rowsAffectedCountsOnlyTheStatement()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER)"));
        QCOMPARE(c.Execute(QStringLiteral("INSERT INTO t (id, n) VALUES (1, 0), (2, 0), (3, 1)")), 3);
        // Rows 1 and 2 have n = 0, so two change; the next UPDATE matches none and must answer 0,
        // not this earlier 2.
        QCOMPARE(c.Execute(QStringLiteral("UPDATE t SET n = 5 WHERE n = 0")), 2);
        QCOMPARE(c.Execute(QStringLiteral("UPDATE t SET n = 5 WHERE n = 99")), 0);
        QCOMPARE(c.Execute(QStringLiteral("DELETE FROM t WHERE id = 3")), 1);
        // SQLite itself would still report the DELETE's count after these.
        QCOMPARE(c.Execute(QStringLiteral("CREATE TABLE u (id INTEGER)")), 0);
        // Two rows are left in the table, but reading changes none of them, so the answer is 0 and
        // not the number of rows found.
        QCOMPARE(c.Execute(QStringLiteral("SELECT * FROM t")), 0);
    }

    // The owner of a transaction decides how it ends: Commit keeps the work, and leaving the scope
    // without reaching Commit undoes it.
    void ownTransactionCommitsOrRollsBack()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        {
            // The inner block makes the destructor run before the state is checked. After a Commit
            // it must have nothing left to undo.
            TDbTransaction transaction(c);
            QVERIFY(transaction.Owns());
            c.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
            c.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
            transaction.Commit();
        }
        QVERIFY(!c.InTransaction());
        try {
            // The exception skips Commit, and the destructor rolls back while the stack unwinds.
            // It runs before the catch block, so the connection is already out of the transaction
            // there.
            TDbTransaction transaction(c);
            c.Execute(QStringLiteral("INSERT INTO t VALUES (3)"));
            c.Execute(QStringLiteral("INSERT INTO t VALUES (1)")); // duplicate key
            transaction.Commit();
            QFAIL("the duplicate key was accepted");
        } catch (const EDatabaseError&) {
        }
        QVERIFY(!c.InTransaction());
        // Rows 1 and 2 come from the first block. Row 3 was inserted without an error, but goes
        // with the rollback.
        QCOMPARE(db.Count(QStringLiteral("t")), 2);
    }

    void joinedWriteLeavesTheCallersTransactionOpen()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        // The transaction is opened directly on the connection, so the object created next finds
        // one in progress and joins it.
        c.StartTransaction();
        {
            TDbTransaction store(c);
            QVERIFY(!store.Owns());
            c.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
            // For a joined object Commit only says that its part succeeded; the transaction stays
            // open and its fate is left to whoever started it.
            store.Commit();
        }
        QVERIFY(c.InTransaction());
        // Rolling back takes row 1 along, which proves that the inner Commit had not written it
        // for good.
        c.Rollback();
        QCOMPARE(db.Count(QStringLiteral("t")), 0);
    }

    // A joined write that fails spoils the whole transaction. SQLite undoes just the failing
    // statement on a constraint error, so without this rule rows 2 and 3 would stay in the
    // transaction and could be committed without the rest.
    void failedJoinedWriteRollsBackTheWholeTransaction()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        c.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));

        // This object opens the transaction and owns it; the one created inside the try block
        // joins it.
        TDbTransaction caller(c);
        c.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
        try {
            TDbTransaction store(c);
            c.Execute(QStringLiteral("INSERT INTO t VALUES (3)"));
            c.Execute(QStringLiteral("INSERT INTO t VALUES (1)")); // fails
            store.Commit();
        } catch (const EDatabaseError&) {
            // The caller carries on as if the store had not failed...
        }
        // The inner object was destroyed without a Commit. Not being the owner it cannot end the
        // transaction, so it leaves a mark on the connection instead.
        QVERIFY(c.IsRollbackOnly());
        // ...but cannot commit half of its work.
        QCOMPARE(
            ExceptionMessage([&] { caller.Commit(); }),
            QStringLiteral("Transakcja została wycofana, ponieważ jedna z zapisanych w niej operacji nie "
                           "powiodła się."));
        // The refused Commit also ends the transaction, so the connection can be used again at
        // once. Row 1 remains because it was inserted before the transaction began.
        QVERIFY(!c.InTransaction());
        QCOMPARE(db.Count(QStringLiteral("t")), 1);
    }

    // Without an open transaction Commit, Rollback and SetRollbackOnly do nothing and raise
    // nothing. The mark must not stick either, or it would spoil the next transaction.
    void transactionCallsOutsideATransaction()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.Commit();
        c.Rollback();
        c.SetRollbackOnly();
        QVERIFY(!c.IsRollbackOnly());
        c.StartTransaction();
        // Starting twice is an error and does not nest. Code that may run inside a caller's
        // transaction uses TDbTransaction, which joins the open one.
        QCOMPARE(ExceptionMessage([&] { c.StartTransaction(); }),
                 QStringLiteral("Transakcja jest już otwarta."));
        c.Disconnect(); // rolls back
        QVERIFY(!c.InTransaction());
    }

    // An error carries three separate things: a message for the user, the database's own words,
    // and the native code. The code is the extended one; its low byte is the general constraint
    // code, 1555 & 0xFF = 19, and the upper part tells which constraint failed.
    void errorsCarryTheDatabaseMessage()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        c.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        try {
            c.Execute(QStringLiteral("INSERT INTO t VALUES (:id)"), {{QStringLiteral("id"), 1}});
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), DuplicateDataText());
            QCOMPARE(e.DriverText(), QStringLiteral("UNIQUE constraint failed: t.id"));
            QCOMPARE(e.NativeCode(), QStringLiteral("1555")); // SQLITE_CONSTRAINT_PRIMARYKEY
        }
        // One statement per call: SQLite would silently run only the first.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.Execute(QStringLiteral("DELETE FROM t; DROP TABLE t")));
        // The row is still there, so the DELETE did not run either: the text with two statements
        // is refused before its first one is executed.
        QCOMPARE(db.Count(QStringLiteral("t")), 1);
        QCOMPARE(ExceptionMessage([&] {
                     c.Query(QStringLiteral("SELECT id FROM t")).First().Text(QStringLiteral("nic"));
                 }),
                 QStringLiteral("Wynik zapytania nie ma kolumny nic."));
        // First raises an error on an empty result and does not hand back an empty row. Value is
        // the call for a query that may find nothing.
        QCOMPARE(ExceptionMessage([&] { c.Query(QStringLiteral("SELECT id FROM t WHERE id = 5")).First(); }),
                 QStringLiteral("Zapytanie nie zwróciło żadnego wiersza."));
    }

    // A row refused by a unique key, index or primary key is told apart from the database's other
    // refusals (the stores answer it in their own words); the database's words travel with it.
    void duplicateKeysAreToldApart_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("duplicate");
        // Each of these statements breaks one rule and meets the others, so the code cannot come
        // from a different constraint. Here id 1 is taken while kod 'B' is new.
        QTest::newRow("primary key") << "INSERT INTO t (id, kod, nazwa, n) VALUES (1, 'B', 'x', 1)"
                                     << "1555" << true;
        QTest::newRow("unique constraint") << "INSERT INTO t (kod, nazwa, n) VALUES ('A', 'x', 1)"
                                           << "2067" << true;
        // kod 'C' is new and the email repeats. SQLite gives a separately created unique index the
        // same code as a UNIQUE constraint, so the two cannot be told apart by code.
        QTest::newRow("unique index") << "INSERT INTO t (kod, nazwa, n, email) VALUES ('C', 'x', 1, 'a@b')"
                                      << "2067" << true;
        // No row with id 99 exists in p. This counts as a refusal only because the connection has
        // foreign keys switched on.
        QTest::newRow("foreign key") << "INSERT INTO t (kod, nazwa, n, ref) VALUES ('D', 'x', 1, 99)"
                                     << "787" << false;
        // nazwa is left out and has no default, so SQLite tries to store NULL in it.
        QTest::newRow("not null") << "INSERT INTO t (kod, n) VALUES ('E', 1)"
                                  << "1299" << false;
        QTest::newRow("check") << "INSERT INTO t (kod, nazwa, n) VALUES ('F', 'x', 0)"
                               << "275" << false;
    }

    void duplicateKeysAreToldApart()
    {
        QFETCH(QString, sql);
        QFETCH(QString, code);
        QFETCH(bool, duplicate);
        // Every data row gets a new database, so the single row inserted below is the one thing a
        // statement can collide with.
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY)"));
        c.ExecuteDirect(
            QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, kod TEXT UNIQUE, nazwa TEXT NOT "
                           "NULL, n INTEGER CHECK (n > 0), email TEXT, ref INTEGER REFERENCES p (id))"));
        c.ExecuteDirect(QStringLiteral("CREATE UNIQUE INDEX uq_t_email ON t (email)"));
        c.Execute(QStringLiteral("INSERT INTO t (id, kod, nazwa, n, email) VALUES (1, 'A', 'x', 1, 'a@b')"));
        try {
            c.Execute(sql);
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.NativeCode(), code);
            QCOMPARE(e.IsDuplicate(), duplicate);
            QCOMPARE(IsDuplicateKey(e), duplicate);
            QVERIFY(!IsDatabaseBusy(e));
            QVERIFY2(e.DriverText().contains(QStringLiteral("constraint failed")),
                     qPrintable(e.DriverText()));
        }
        QCOMPARE(db.Count(QStringLiteral("t")), 1);
        // The same words in an exception of another type do not count: the check goes by the
        // database error and its code, not by the text.
        QVERIFY(!IsDuplicateKey(EAppException(QStringLiteral("UNIQUE constraint failed: t.kod"))));
    }

    // The codes of a duplicate as each database gives them; SQL Server's number may come with the
    // ODBC state.
    void duplicateKeyCodes_data()
    {
        QTest::addColumn<bool>("sqlServer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("SQLite unique") << false << "2067" << true;
        QTest::newRow("SQLite primary key") << false << "1555" << true;
        // The general code 19 does not say which constraint failed, so it is not taken for a
        // duplicate.
        QTest::newRow("SQLite bare constraint") << false << "19" << false;
        QTest::newRow("SQLite foreign key") << false << "787" << false;
        // The number is read according to the database it came from: 2627 means a duplicate on SQL
        // Server and nothing of the kind on SQLite.
        QTest::newRow("SQLite given a server number") << false << "2627" << false;
        QTest::newRow("server constraint") << true << "2627" << true;
        QTest::newRow("server unique index") << true << "2601" << true;
        // The state comes before the semicolon and the number after it, and it is the number that
        // decides.
        QTest::newRow("server with state") << true << "23000;2627" << true;
        // The state 23000 also accompanies a duplicate in the row above, so the state alone must
        // not be enough.
        QTest::newRow("server foreign key") << true << "23000;547" << false;
        QTest::newRow("server deadlock") << true << "1205" << false;
        // 26270 starts with 2627, so the number has to match as a whole and not as a prefix.
        QTest::newRow("server longer number") << true << "26270" << false;
        QTest::newRow("server no code") << true << "" << false;
    }

    void duplicateKeyCodes()
    {
        QFETCH(bool, sqlServer);
        QFETCH(QString, code);
        QFETCH(bool, duplicate);
        QCOMPARE(IsDuplicateKeyCode(sqlServer, code), duplicate);
    }

    // Another connection's write holds the file: the user reads what happened in Polish, the
    // code stays for whoever needs it, and the error is told apart from other failures.
    void heldFileIsReportedAsBusy()
    {
        TTestDatabase db;
        db.Connection().ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        TDbConnection other;
        // With no waiting time the second connection fails at once; otherwise each attempt below
        // would wait for a lock that this same thread holds.
        other.Configure(SQLiteSetup(db.FileName(), {QStringLiteral("SQLite.BusyTimeout=0")}));
        other.Connect();
        // The INSERT inside the open transaction takes the write lock, and it is kept until the
        // Commit further down.
        db.Connection().StartTransaction();
        db.Connection().Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        // Both ways of running into the lock must give the same error. A plain BEGIN in SQLite
        // takes no lock, so the second case expects StartTransaction to ask for the write lock
        // straight away and not at the first write.
        for (const auto& write : std::initializer_list<std::function<void()>>{
                 [&] { other.Execute(QStringLiteral("INSERT INTO t VALUES (2)")); },
                 [&] { other.StartTransaction(); }}) {
            try {
                write();
                QFAIL("no error");
            } catch (const EDatabaseError& e) {
                QCOMPARE(e.Message(), DatabaseBusyText());
                QCOMPARE(e.Message(), QStringLiteral("Baza danych jest chwilowo zajęta przez innego "
                                                     "użytkownika - spróbuj ponownie."));
                // Extended codes keep the general code in the low byte, so a variant such as 261
                // (256 + 5) also passes as busy.
                QCOMPARE(e.NativeCode().toInt() & 0xFF, 5); // SQLITE_BUSY
                QVERIFY(IsDatabaseBusy(e));
            }
        }
        db.Connection().Commit();
        // Once the lock is gone the same INSERT succeeds, which shows that the failed attempts
        // left neither a row nor an open transaction behind.
        other.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
        QCOMPARE(db.Count(QStringLiteral("t")), 2);

        // Repeating the key gives a constraint error with nobody holding the file, so it must not
        // be reported as busy and invite a pointless retry.
        try {
            other.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            QVERIFY(!IsDatabaseBusy(e));
        }
        QVERIFY(!IsDatabaseBusy(EAppException(DatabaseBusyText())));
    }

    // ExecuteToEnd takes named parameters as Execute does, and must also raise an error that
    // appears while the statement is running, here the second insert of key 7.
    void executeToEndBindsAndRaises()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        c.ExecuteToEnd(QStringLiteral("INSERT INTO t VALUES (:id)"), {{QStringLiteral("id"), 7}});
        QCOMPARE(db.Count(QStringLiteral("t"), QStringLiteral("id = 7")), 1);
        QCOMPARE(
            ExceptionMessage([&] {
                c.ExecuteToEnd(QStringLiteral("INSERT INTO t VALUES (:id)"), {{QStringLiteral("id"), 7}});
            }),
            DuplicateDataText());
    }

    // No row and a NULL in the row both come back as a null QVariant, so a caller who has to tell
    // them apart needs Query.
    void valueAnswersNullForNoRowAndNull()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        QVERIFY(c.Value(QStringLiteral("SELECT 1 WHERE 0")).isNull());
        QVERIFY(c.Value(QStringLiteral("SELECT NULL")).isNull());
        // The colon in the value "x:" is data. Values are bound apart from the SQL, so it is not
        // searched for parameter names.
        QCOMPARE(c.Value(QStringLiteral("SELECT :a || :b"), {{QStringLiteral("a"), QStringLiteral("x:")},
                                                             {QStringLiteral("b"), QStringLiteral("y")}})
                     .toString(),
                 QStringLiteral("x:y"));
    }

    // A store's SQL functions are installed when it first asks after each opening of the
    // connection, and are there for its statements.
    void storeFunctionsAreInstalledOncePerOpening()
    {
        // Static, so that the lambda can count without capturing anything. It is set back to 0
        // because a static keeps its value between calls of the test.
        static int installs = 0;
        installs = 0;
        const TDbConnection::TSQLiteInstall install = [](void* AHandle) {
            ++installs;
            // The untyped handle is SQLite's own connection. The 0 is the number of arguments, so
            // the function answers to TEST_ANSWER() with empty brackets.
            sqlite3_create_function_v2(
                static_cast<sqlite3*>(AHandle), "TEST_ANSWER", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                [](sqlite3_context* AContext, int, sqlite3_value**) { sqlite3_result_int(AContext, 42); },
                nullptr, nullptr, nullptr);
        };
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        QVERIFY(c.UseSQLiteFunctions(install));
        // The second request also answers true but does not run the installer again, so a store
        // can ask before each piece of work at little cost.
        QVERIFY(c.UseSQLiteFunctions(install));
        QCOMPARE(installs, 1);
        QCOMPARE(c.Value(QStringLiteral("SELECT TEST_ANSWER()")).toInt(), 42);
        // Functions registered with SQLite belong to the open handle and vanish when it is closed.
        c.Disconnect();
        // With the connection closed there is no handle to install into, so the request is an
        // error and the counter stays at 1.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.UseSQLiteFunctions(install));
        c.Connect();
        // Connecting again does not bring the functions back by itself; the store has to ask once
        // more, which raises the counter to 2.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.Value(QStringLiteral("SELECT TEST_ANSWER()")));
        QVERIFY(c.UseSQLiteFunctions(install));
        QCOMPARE(installs, 2);
        QCOMPARE(c.Value(QStringLiteral("SELECT TEST_ANSWER()")).toInt(), 42);
    }

    // SQLite normally leaves foreign keys off and keeps the setting per connection, so it has to
    // be switched on at each opening. Without it the child row pointing to the absent parent 42
    // would be accepted.
    void foreignKeysAreAlwaysEnforced()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)"));
        c.ExecuteDirect(
            QStringLiteral("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL "
                           "REFERENCES parent (id))"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 c.Execute(QStringLiteral("INSERT INTO child VALUES (1, 42)")));
        QCOMPARE(c.Value(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    }

    // A mistyped path must not silently produce an empty database. The file name also tests the
    // escaping: in a URI an unescaped # would end the path after "baza żółć ", and a different
    // file would be opened.
    void missingFileIsCreatedOnlyWhenAsked()
    {
        QTemporaryDir folder;
        // A name with characters that mean something in a file URI.
        const QString fileName = folder.filePath(QStringLiteral("baza żółć #1?.db"));
        TDbConnection c;
        c.Configure(SQLiteSetup(fileName, {}));
        QCOMPARE(ExceptionMessage([&] { c.Connect(); }),
                 QStringLiteral("Nie znaleziono pliku bazy danych ") + fileName + QLatin1Char('.'));
        QVERIFY(!c.IsConnected());
        // The refusal must leave nothing on disk, or the next attempt would find an empty file and
        // open it.
        QVERIFY(!QFileInfo::exists(fileName));

        // A connection whose opening failed can be configured again and used.
        c.Configure(SQLiteSetup(fileName, {QStringLiteral("SQLite.ForceCreateDatabase=True")}));
        c.Connect();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER)"));
        c.Disconnect();
        QVERIFY(QFileInfo::exists(fileName));

        // An existing file opens without the option, read-write.
        c.Configure(SQLiteSetup(fileName, {}));
        c.Connect();
        // Reading alone would not prove much; a successful INSERT shows that the file was opened
        // for writing.
        QCOMPARE(c.Execute(QStringLiteral("INSERT INTO t VALUES (1)")), 1);
    }

    // A new database and the journal and WAL files beside it are its owner's alone, whatever the
    // umask and the rights of the folder.
    void newDatabaseFilesAreTheOwnersOnly()
    {
        QTemporaryDir folder;
        // QTemporaryDir makes a folder for its owner alone. Qt's hexadecimal flags 0x7755 open it
        // for others to enter and read, so the rights of the files themselves are what counts.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::Permissions(0x7755)));
        // With this mask a file created in the ordinary way would get 0666 & ~022 = 0644 and be
        // readable by others. The mask belongs to the whole process, so the old one is kept and
        // put back.
        const mode_t saved = ::umask(022);
        const QString fileName = folder.filePath(QStringLiteral("nowa.db"));
        const auto othersMayRead = [](const QString& AFile) {
            return (QFileInfo(AFile).permissions() &
                    (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)) != 0;
        };
        {
            TDbConnection c;
            c.Configure(SQLiteSetup(fileName, {QStringLiteral("SQLite.ForceCreateDatabase=True")}));
            c.Connect();
            c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER)"));
            // In the default mode the journal exists only while a write transaction is open, so it
            // is checked after the INSERT and before the Commit.
            c.StartTransaction();
            c.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
            QVERIFY(QFileInfo::exists(fileName + QStringLiteral("-journal")));
            QVERIFY(!othersMayRead(fileName + QStringLiteral("-journal")));
            c.Commit();
            // SQLite cannot switch to WAL inside a transaction, so this follows the Commit. The
            // next INSERT then puts the -wal and -shm files in use, and they are checked before
            // closing the last connection removes them.
            c.ExecuteDirect(QStringLiteral("PRAGMA journal_mode = WAL"));
            c.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
            QVERIFY(QFileInfo::exists(fileName + QStringLiteral("-wal")));
            QVERIFY(!othersMayRead(fileName + QStringLiteral("-wal")));
            QVERIFY(!othersMayRead(fileName + QStringLiteral("-shm")));
        }
        ::umask(saved);
        QVERIFY(!othersMayRead(fileName));
    }

    // The common failures of a SQLite file are said in Polish; the database's own words stay out of
    // the message (they travel with the error, for the log).
    void commonSQLiteErrorsAreExplained()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER, tekst TEXT)"));
        // This makes SQLite refuse writes as for a read-only database without touching the file's
        // rights, so it works even where the user may write anywhere.
        c.ExecuteDirect(QStringLiteral("PRAGMA query_only = 1"));
        QCOMPARE(
            ExceptionMessage([&] { c.Execute(QStringLiteral("INSERT INTO t VALUES (1, 'a')")); }),
            QStringLiteral("Baza danych jest tylko do odczytu - sprawdź prawa zapisu do pliku bazy i jego "
                           "katalogu."));
        try {
            c.Execute(QStringLiteral("INSERT INTO t VALUES (1, 'a')"));
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.DriverText(), QStringLiteral("attempt to write a readonly database"));
        }
        // Writing must be allowed again, or the next case would give the read-only message and not
        // the one about disk space.
        c.ExecuteDirect(QStringLiteral("PRAGMA query_only = 0"));
        // A full disk, as the database sees it: no page may be added.
        const int pages = c.Value(QStringLiteral("PRAGMA page_count")).toInt();
        // The limit is the present size, so the file cannot grow. The 100000 characters need about
        // 25 pages at SQLite's default size of 4096 bytes and cannot fit into what is there.
        c.ExecuteDirect(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
        QCOMPARE(ExceptionMessage([&] {
                     c.Execute(QStringLiteral("INSERT INTO t VALUES (2, :tekst)"),
                               {{QStringLiteral("tekst"), QString(100000, QLatin1Char('x'))}});
                 }),
                 QStringLiteral("Brak miejsca na dysku - zwolnij miejsce i spróbuj ponownie."));

        QTemporaryDir folder;
        const QString notADatabase = folder.filePath(QStringLiteral("obcy.db"));
        QFile file(notADatabase);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is long enough to hold a database header but contains none. An empty file would
        // not do, as SQLite takes it for a new database.
        file.write(QByteArray(4096, 'x'));
        file.close();
        TDbConnection other;
        other.Configure(SQLiteSetup(notADatabase, {}));
        QCOMPARE(ExceptionMessage([&] {
                     // SQLite may leave reading the header until the first query, so both steps
                     // are inside the check and the error may come from either.
                     other.Connect();
                     other.Query(QStringLiteral("SELECT name FROM sqlite_master"));
                 }),
                 QStringLiteral("Plik nie jest bazą danych programu albo jest uszkodzony."));

        // A file that cannot be made where its folder is missing.
        TDbConnection nowhere;
        // The option allows a new file to be made, but the missing folder "brak" is not created
        // for it.
        nowhere.Configure(SQLiteSetup(folder.filePath(QStringLiteral("brak/nowa.db")),
                                      {QStringLiteral("SQLite.ForceCreateDatabase=True")}));
        QCOMPARE(
            ExceptionMessage([&] { nowhere.Connect(); }),
            QStringLiteral("Nie można otworzyć pliku bazy danych - sprawdź, czy plik i jego katalog istnieją "
                           "i czy masz do nich prawa."));
    }

    void exclusiveLockingModeHoldsTheFile()
    {
        TTestDatabase db;
        db.Connection().ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER)"));
        // The first connection has to let go of the file before another can take it exclusively.
        db.Connection().Disconnect();

        TDbConnection holder;
        holder.Configure(SQLiteSetup(db.FileName(), {QStringLiteral("LockingMode=lmExclusive")}));
        holder.Connect();
        // In exclusive mode the lock taken by this write stays after the statement has ended; in
        // normal mode it would be released and the reader below would get through.
        holder.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));

        TDbConnection other;
        other.Configure(SQLiteSetup(db.FileName(), {QStringLiteral("SQLite.BusyTimeout=0")}));
        other.Connect();
        // Even reading is refused, and at once, because this connection does not wait.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, other.Value(QStringLiteral("SELECT COUNT(*) FROM t")));
        holder.Disconnect();
        QCOMPARE(other.Value(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);
    }

    void connectionBelongsToItsThread()
    {
        TTestDatabase db;
        QString message;
        // Only the call runs in the new thread; the connection was created in the test's own. The
        // message is written there and read after wait has returned, so the two threads do not
        // touch it at the same time.
        std::unique_ptr<QThread> thread(QThread::create(
            [&] { message = ExceptionMessage([&] { db.Connection().Value(QStringLiteral("SELECT 1")); }); }));
        thread->start();
        QVERIFY(thread->wait(10000));
        QCOMPARE(message,
                 QStringLiteral(
                     "Połączenie z bazą danych jest używane w innym wątku niż ten, który je utworzył."));
    }

    void clientsHearConnectAndDestroy()
    {
        QTemporaryDir folder;
        // Declared before the connection, so it is destroyed after it: the handler keeps a
        // reference to this list and is called once more from the connection's destructor.
        QStringList events;
        auto c = std::make_unique<TDbConnection>();
        // A database in memory has no file to be found, so it opens without the option that allows
        // creation.
        c->Configure(SQLiteSetup(QStringLiteral(":memory:"), {}));
        c->AddClient([&](TDbConnectionEvent AEvent) { events << QString::number(int(AEvent)); });
        c->Connect();
        c->Connect(); // reconnecting disconnects first
        c.reset();
        // The first Connect gives 0, the second gives 1 and then 0, and destruction gives 2. No 1
        // precedes the final 2, so a client that cleans up on disconnecting has to handle
        // destruction as well.
        QCOMPARE(events, (QStringList{"0", "1", "0", "2"}));
    }
};

ORVELA_TEST_MAIN(TestDbConnection)
#include "tst_uDbConnection.moc"
