/*
 * Checks how TProgramParameters reads, writes, lists and deletes rows of the parametr_programu
 * table. Most tests build a fresh TParametersDatabase, whose constructor runs the migration that
 * makes the table, and hand its connection to TProgramParameters. Values can go in raw through
 * Put, past the class's own checks, and results are read back through the class, by row count or
 * by direct SQL. The schema test at the end starts from a bare TTestDatabase instead, because it
 * needs a table that no migration recorded.
 */
#include "uTestSupport.h"

#include "foundation/uDbMigrator.h"
#include "foundation/uProgramParameters.h"
#include "uTestDatabase.h"

namespace {

class TParametersDatabase : public TTestDatabase
{
public:
    // A failed migration ends the whole run through qFatal: QVERIFY would only return from the
    // constructor, and the test would go on without its table.
    TParametersDatabase()
    {
        TDbMigrator migrator;
        RegisterProgramParametersSchema(migrator);
        QString error;
        if (!migrator.Migrate(&Connection(), error))
            qFatal("%s", qPrintable(error));
    }
    // Stores a raw value, as another program or an older version may have left it.
    void Put(const QString& AName, const QVariant& AValue)
    {
        // The value is bound, so a null QVariant arrives as NULL. missingAndNullValues depends on
        // that, since SetString stores even a null QString as empty text.
        Connection().Execute(QStringLiteral("INSERT INTO parametr_programu (nazwa, wartosc) VALUES (:n, :w)"),
                             {{QStringLiteral("n"), AName}, {QStringLiteral("w"), AValue}});
    }
};

} // namespace

class TestProgramParameters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedReads_data()
    {
        QTest::addColumn<QString>("stored");
        // No row stores the number 7, so an expected 7 means that the read fell back to the
        // default.
        QTest::addColumn<int>("integer"); // default 7
        QTest::addColumn<int>("boolean"); // with default false / true: 0, 1, or -1 for "the default"
        QTest::newRow("blanks around a number") << " 42 " << 42 << -1;
        QTest::newRow("trailing letter") << "4x" << 7 << -1;
        QTest::newRow("signs") << "-5" << -5 << -1;
        QTest::newRow("plus sign") << "+3" << 3 << -1;
        // One more than the largest int, 2147483647: the read must give the default, not wrap
        // round to -2147483648. The next row is the lowest value that still fits.
        QTest::newRow("beyond 32 bits") << "2147483648" << 7 << -1;
        QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<int>::min() << -1;
        QTest::newRow("decimal") << "1.0" << 7 << -1;
        QTest::newRow("one") << "1" << 1 << 1;
        QTest::newRow("one with blanks") << " 1 " << 1 << 1;
        QTest::newRow("zero") << "0" << 0 << 0;
        // Only the digits 1 and 0 are read as booleans; the word falls back to whichever default
        // the caller gave.
        QTest::newRow("word true") << "true" << 7 << -1;
        QTest::newRow("empty") << "" << 7 << -1;
    }
    void typedReads()
    {
        QFETCH(QString, stored);
        QFETCH(int, integer);
        QFETCH(int, boolean);
        TParametersDatabase db;
        db.Put(QStringLiteral("p"), stored);
        TProgramParameters parameters(&db.Connection());
        // Text comes back exactly as stored, so " 42 " keeps its blanks here although the integer
        // read ignores them. The empty row gives empty text, not "d".
        QCOMPARE(parameters.GetString(QStringLiteral("p"), QStringLiteral("d")), stored);
        QCOMPARE(parameters.GetInteger(QStringLiteral("p"), 7), integer);
        // Both defaults are tried because one alone proves little: with false as the default, a
        // stored "0" and a value that cannot be read give the same answer.
        QCOMPARE(parameters.GetBoolean(QStringLiteral("p"), false), boolean == -1 ? false : bool(boolean));
        QCOMPARE(parameters.GetBoolean(QStringLiteral("p"), true), boolean == -1 ? true : bool(boolean));
    }

    void missingAndNullValues()
    {
        TParametersDatabase db;
        db.Put(QStringLiteral("pusty"), QVariant());
        TProgramParameters parameters(&db.Connection());
        QVERIFY(parameters.Exists(QStringLiteral("pusty")));
        // The default stands in for a missing row only. A row holding NULL exists, so its text is
        // empty and "d" is not used.
        QCOMPARE(parameters.GetString(QStringLiteral("pusty"), QStringLiteral("d")), QString());
        QVERIFY(!parameters.Exists(QStringLiteral("brak")));
        QCOMPARE(parameters.GetString(QStringLiteral("brak"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(parameters.GetInteger(QStringLiteral("brak"), 9), 9);
        parameters.Delete(QStringLiteral("brak")); // nothing to delete: no error
    }

    void namesAreChecked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Parametry programu: podaj nazwę parametru.";
        QTest::newRow("blanks") << "   "
                                << "Parametry programu: podaj nazwę parametru.";
        QTest::newRow("100 characters") << QString(100, QLatin1Char('a')) << "";
        QTest::newRow("101 characters") << QString(101, QLatin1Char('a'))
                                        << "Parametry programu: nazwa parametru dłuższa niż 100 znaków.";
        // The trailing blank counts towards the length: 100 letters and one blank make 101, one
        // over the limit, so the name is refused, not trimmed to fit.
        QTest::newRow("101 with a blank") << QString(100, QLatin1Char('a')) + QLatin1Char(' ')
                                          << "Parametry programu: nazwa parametru dłuższa niż 100 znaków.";
    }
    void namesAreChecked()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        TParametersDatabase db;
        TProgramParameters parameters(&db.Connection());
        // An empty expected message stands for a call that must not throw. The write comes first
        // so that, for a valid name, Exists has a row to find and Delete a row to remove.
        QCOMPARE(ExceptionMessage([&] { parameters.SetString(name, QStringLiteral("x")); }), message);
        if (message.isEmpty())
            QVERIFY(parameters.Exists(name));
        else
            QCOMPARE(ExceptionMessage([&] { parameters.Exists(name); }), message);
        // The stored "x" is no boolean, yet for a valid name this must fall back quietly; only a
        // bad name raises an error.
        QCOMPARE(ExceptionMessage([&] { parameters.GetBoolean(name, false); }), message);
        QCOMPARE(ExceptionMessage([&] { parameters.Delete(name); }), message);
        // A valid name was written and deleted; an invalid one never reached the table.
        QCOMPARE(db.Count(QStringLiteral("parametr_programu")), 0);
    }

    void valueLength()
    {
        TParametersDatabase db;
        TProgramParameters parameters(&db.Connection());
        const QString longest(4000, QLatin1Char('w'));
        parameters.SetString(QStringLiteral("p"), longest);
        QCOMPARE(parameters.GetString(QStringLiteral("p")), longest);
        // Counted after the 4000-character write has succeeded. The count must stay the same
        // across the 4001-character attempt, which shows that the length is checked before any
        // statement goes to the database.
        const quint64 statements = db.Connection().StatementCount();
        QCOMPARE(
            ExceptionMessage([&] { parameters.SetString(QStringLiteral("p"), longest + QLatin1Char('w')); }),
            QStringLiteral("Parametr p: wartość dłuższa niż 4000 znaków."));
        QCOMPARE(db.Connection().StatementCount(), statements);
    }

    void writesCreateThenReplace()
    {
        TParametersDatabase db;
        TProgramParameters parameters(&db.Connection());
        parameters.SetString(QStringLiteral("kopia.katalog"), QStringLiteral("/srv/kopie"));
        QCOMPARE(db.Count(QStringLiteral("parametr_programu")), 1);
        // Sets the stamp back by hand, so that the year check below can tell a refreshed date from
        // one left by the first write. Two writes moments apart could carry nearly the same time.
        db.Connection().Execute(
            QStringLiteral("UPDATE parametr_programu SET data_modyfikacji = '2001-01-01 00:00:00.000'"));
        // The second write to the same name must replace the row: the count stays at 1, and the
        // null QString passed here is stored as empty text, not as NULL.
        parameters.SetString(QStringLiteral("kopia.katalog"), QString());
        QCOMPARE(db.Count(QStringLiteral("parametr_programu")), 1);
        const TDbRow row =
            db.Connection()
                .Query(QStringLiteral("SELECT wartosc, data_modyfikacji FROM parametr_programu"))
                .First();
        QVERIFY(!row.IsNull(QStringLiteral("wartosc"))); // an empty value keeps its row, as empty text
        QCOMPARE(row.Text(QStringLiteral("wartosc")), QString());
        QVERIFY(row.DateTime(QStringLiteral("data_modyfikacji")).date().year() > 2001);

        // Booleans are stored as "1" and "0", the same texts that typedReads expects GetBoolean to
        // understand.
        parameters.SetBoolean(QStringLiteral("b"), true);
        QCOMPARE(parameters.GetString(QStringLiteral("b")), QStringLiteral("1"));
        parameters.SetBoolean(QStringLiteral("b"), false);
        QCOMPARE(parameters.GetString(QStringLiteral("b")), QStringLiteral("0"));
        parameters.SetInteger(QStringLiteral("i"), -12);
        QCOMPARE(parameters.GetInteger(QStringLiteral("i")), -12);
        parameters.Delete(QStringLiteral("i"));
        QVERIFY(!parameters.Exists(QStringLiteral("i")));
    }

    void writesJoinTheCallersTransaction()
    {
        TParametersDatabase db;
        TProgramParameters parameters(&db.Connection());
        db.Connection().StartTransaction();
        parameters.SetString(QStringLiteral("p"), QStringLiteral("x"));
        // The write must leave the caller's transaction open. If SetString committed on its own,
        // the rollback below could not take the row away again.
        QVERIFY(db.Connection().InTransaction());
        db.Connection().Rollback();
        QVERIFY(!parameters.Exists(QStringLiteral("p")));
    }

    void namesByPrefix()
    {
        TParametersDatabase db;
        TProgramParameters parameters(&db.Connection());
        // The names are near misses for "poczta.": one differs only in the case of its first
        // letter, one has X in place of the dot, and one has an underscore there.
        for (const char* name :
             {"poczta.serwer", "Poczta.port", "poczta.konto", "pocztaX.a", "poczta_1", "kopia"})
            parameters.SetString(QString::fromUtf8(name), QStringLiteral("v"));
        // The capitalised "Poczta.port" is left out, so case matters. "poczta.serwer" was written
        // first but is listed second, so the names come back sorted.
        QCOMPARE(parameters.Names(QStringLiteral("poczta.")), (QStringList{"poczta.konto", "poczta.serwer"}));
        // An underscore matches any single character in an SQL LIKE pattern. Taken that way,
        // "poczta_" would also find "poczta.konto", "poczta.serwer" and "pocztaX.a"; here it must
        // stand for itself.
        QCOMPARE(parameters.Names(QStringLiteral("poczta_")), QStringList{"poczta_1"});
        QCOMPARE(parameters.Names(QString()).size(), 6);
    }

    void nullConnectionIsRefused()
    {
        // The refusal has to come from the constructor, before any parameter is asked for.
        QCOMPARE(ExceptionMessage([] { TProgramParameters parameters(nullptr); }),
                 QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    }

    void schemaStepFailsWhenTheTableIsThereUnrecorded()
    {
        TTestDatabase db;
        // The table exists but the migrator has no record of making it, and it has only the name
        // column. The step must fail and not accept the table as its own.
        db.Connection().ExecuteDirect(QStringLiteral("CREATE TABLE parametr_programu (nazwa VARCHAR(100))"));
        TDbMigrator migrator;
        RegisterProgramParametersSchema(migrator);
        QString error;
        QVERIFY(!migrator.Migrate(&db.Connection(), error));
        // Only the start of the message is compared, which leaves room for further detail after
        // it. On a mismatch QVERIFY2 prints the whole text.
        QVERIFY2(
            error.startsWith(QStringLiteral("Aktualizacja struktury bazy danych przerwana na kroku "
                                            "ParametryProgramu v1 - Tabela parametrów programu: Baza danych "
                                            "nie wykonała polecenia programu.")),
            qPrintable(error));
    }
};

ORVELA_TEST_MAIN(TestProgramParameters)
#include "tst_uProgramParameters.moc"
