/*
 * Runs the company store against a fresh SQLite database and, where only the SQL text or the
 * provider matters, against connections that are not opened. A company built by one of the two
 * helpers goes through Save, which cleans and validates it, refuses duplicates and writes the
 * stored form back into the record it was given; the tests then look at that record, the table or
 * the log. Time comes from a clock the fixture owns, so both timestamps can be compared exactly.
 * Refusals are mostly compared by their full message.
 */
#include "uTestSupport.h"

#include "access/uCompanyRepository.h"
#include "foundation/uAppLog.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "uTestDatabase.h"

#include <QFile>

namespace {

TCompany Business(const QString& AShortName, const QString& ANip)
{
    TCompany c;
    InitCompany(c, ckBusiness);
    c.ShortName = AShortName;
    c.Name = AShortName + QStringLiteral(" Sp. z o.o.");
    c.Nip = ANip;
    return c;
}

TCompany RevenueRecords(const QString& AShortName, const QString& AEmail)
{
    TCompany c;
    InitCompany(c, ckRevenueRecords);
    c.ShortName = AShortName;
    c.Name = AShortName;
    c.Email = AEmail;
    return c;
}

// A fresh database with the companies' schema and a store whose clock the test moves.
class TCompanyDatabase : public TTestDatabase
{
public:
    // The base class is built first, so Connection() is ready when Store takes its address. Clock
    // is declared before Store and outlives it; the lambda holds this, so a copied or moved
    // fixture would leave its store reading the old object's clock.
    TCompanyDatabase() : Store(&Connection())
    {
        Store.CreateSchema();
        Store.SetClock([this] { return Clock; });
    }
    // Takes the company by value because Save fills in the id, the cleaned fields and the
    // timestamps. The caller's record stays as typed and can be saved again, and the stored state
    // is the return value.
    TCompany Saved(TCompany ACompany)
    {
        Store.Save(ACompany);
        return ACompany;
    }
    QDateTime Clock{QDate(2026, 3, 2), QTime(10, 0)};
    TCompanyRepository Store;
};

} // namespace

class TestCompanyRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this slot once before the others, so the schema steps are registered before
    // the first TCompanyDatabase creates its tables.
    void initTestCase() { RegisterCompanySchema(); }

    void providers_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("supported");
        QTest::newRow("SQLite") << "SQLite" << true;
        QTest::newRow("lower case") << "sqlite" << true;
        QTest::newRow("SQL Server") << "sql server" << true;
        QTest::newRow("longer name") << "SQL Server 2022" << false;
        QTest::newRow("MySQL") << "MySQL" << false;
    }
    void providers()
    {
        QFETCH(QString, provider);
        QFETCH(bool, supported);
        QCOMPARE(TCompanyRepository::IsSupportedProvider(provider), supported);
        auto connection = UnconnectedConnection(provider);
        // The provider is checked in the constructor, without an open connection, so an
        // unsupported one is refused before any statement runs. An empty message stands for no
        // exception.
        const QString message = ExceptionMessage([&] { TCompanyRepository store(connection.get()); });
        QCOMPARE(message, supported ? QString()
                                    : QStringLiteral(
                                          "Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: %1).")
                                          .arg(provider));
    }

    void dialectAndMissingConnection()
    {
        auto sqlite = UnconnectedConnection(QStringLiteral("sqlite"));
        QVERIFY(!IsSqlServerOrCompact(TCompanyRepository(sqlite.get()).Connection()));
        auto server = UnconnectedConnection(QStringLiteral("SQL SERVER"));
        QVERIFY(IsSqlServerOrCompact(TCompanyRepository(server.get()).Connection()));
        QVERIFY_THROWS_EXCEPTION(EArgumentNilException, TCompanyRepository(nullptr));
    }

    void schemaSteps()
    {
        TCompanyDatabase db;
        QVERIFY(db.Store.SchemaExists());
        QStringList steps;
        for (const TDbRow& row : db.Connection().Query(QStringLiteral(
                 "SELECT wersja, opis FROM wersja_bazy WHERE modul = 'Firmy' ORDER BY wersja")))
            steps << QString::number(row.Int(QStringLiteral("wersja"))) + QLatin1Char(' ') +
                         row.Text(QStringLiteral("opis"));
        // Each applied step leaves a numbered row for its module in wersja_bazy, so a new step has
        // to be appended here with the next number.
        QCOMPARE(steps,
                 (QStringList{"1 Tabela firm", "2 REGON firmy", "3 Data rozpoczęcia działalności firmy",
                              "4 Numer rejestrowy BDO firmy", "5 Adres do korespondencji firmy",
                              "6 Województwo, powiat i gmina firmy", "7 Nazwa skrócona płatnika w ZUS"}));
        db.Store.CreateSchema(); // nothing left to run
        // The check constraints hold: a business needs a NIP, a kind is 1 or 2.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError, db.Connection().Execute(QStringLiteral(
                                "INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa) VALUES (1, 'a', 'a')")));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.Connection().Execute(QStringLiteral(
                                                     "INSERT INTO firma (rodzaj, nazwa_skrocona, "
                                                     "nazwa, nip) VALUES (3, 'a', 'a', '1')")));
    }

    void sqlServerStatements()
    {
        auto server = UnconnectedConnection(QStringLiteral("SQL Server"));
        // Only the text is compared, since the connection is not opened. The NIP index is filtered
        // because a SQL Server unique index treats two NULLs as duplicates, and revenue records
        // may have no NIP. The e-mail index covers kind 2 alone, so a business may share an
        // address with revenue records.
        QCOMPARE(
            CompanyTableSql(*server),
            (QStringList{
                "CREATE TABLE firma (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, rodzaj SMALLINT DEFAULT 1 "
                "NOT NULL, "
                "nazwa_skrocona NVARCHAR(100) NOT NULL, nazwa NVARCHAR(512) NOT NULL, nip NVARCHAR(10), "
                "email NVARCHAR(255), imie NVARCHAR(100), nazwisko NVARCHAR(100), data_urodzenia DATETIME2, "
                "telefon NVARCHAR(16), adres_linia1 NVARCHAR(512), adres_linia2 NVARCHAR(512), "
                "data_utworzenia DATETIME2, data_modyfikacji DATETIME2, "
                "CONSTRAINT ck_firma_rodzaj CHECK (rodzaj BETWEEN 1 AND 2), "
                "CONSTRAINT ck_firma_identyfikator CHECK ((rodzaj = 1 AND nip IS NOT NULL) OR "
                "(rodzaj = 2 AND email IS NOT NULL)))",
                "CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL",
                "CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2"}));
        // The number is a schema step: step 6 adds three columns, each by its own statement. SQL
        // Server takes ADD and SQLite ADD COLUMN, which the next check shows with step 3.
        QCOMPARE(CompanyColumnsSql(*server, 6), (QStringList{"ALTER TABLE firma ADD wojewodztwo NVARCHAR(36)",
                                                             "ALTER TABLE firma ADD powiat NVARCHAR(36)",
                                                             "ALTER TABLE firma ADD gmina NVARCHAR(36)"}));
        auto sqlite = UnconnectedConnection(QStringLiteral("SQLite"));
        QCOMPARE(CompanyColumnsSql(*sqlite, 3),
                 QStringList{"ALTER TABLE firma ADD COLUMN data_rozpoczecia TIMESTAMP"});
        QVERIFY(TCompanyRepository::InsertSql(true).contains(
            QStringLiteral("gmina, nazwa_skrocona_zus) OUTPUT INSERTED.id VALUES (:rodzaj, ")));
        QVERIFY(!TCompanyRepository::InsertSql(false).contains(QStringLiteral("OUTPUT")));
        QVERIFY(!TCompanyRepository::UpdateSql().contains(QStringLiteral("data_utworzenia")));
        QVERIFY(TCompanyRepository::UpdateSql().endsWith(
            QStringLiteral("gmina = :gmina, nazwa_skrocona_zus = :nazwa_skrocona_zus WHERE id = :id")));
    }

    void storesTheNormalisedCompany()
    {
        TCompanyDatabase db;
        TCompany c = Business(QStringLiteral("  Varno "), QStringLiteral("123 456 32 18"));
        c.Regon = QStringLiteral("123-456-785");
        c.Phone = QStringLiteral("601 200 300");
        c.StartDate = QDateTime(QDate(2020, 5, 4), QTime(13, 30));
        // Save writes the stored form back into c, so the checks below read c itself: the cleaned
        // text, the new id, midnight in place of 13:30 and both timestamps from the clock.
        db.Store.Save(c);
        QVERIFY(c.Id > 0);
        QCOMPARE(c.ShortName, QStringLiteral("Varno"));
        QCOMPARE(c.Nip, QStringLiteral("1234563218"));
        QCOMPARE(c.Regon, QStringLiteral("123456785"));
        QCOMPARE(c.Phone, QStringLiteral("601200300"));
        QCOMPARE(c.StartDate, QDate(2020, 5, 4).startOfDay());
        QCOMPARE(c.CreatedAt, db.Clock);
        QCOMPARE(c.ModifiedAt, db.Clock);
        // Blank optional fields are stored as NULL, not as empty text. The table's check
        // constraint and the NIP index test for NULL, so an empty string would count as a value
        // there.
        QCOMPARE(db.Count(QStringLiteral("firma"), QStringLiteral("nip = '1234563218' AND email IS NULL AND "
                                                                  "bdo IS NULL AND data_urodzenia IS NULL")),
                 qint64(1));

        const QDateTime created = db.Clock;
        // Moving the clock an hour ahead tells the two timestamps apart: the second Save updates
        // the same row, so the created time stays 10:00, the modified time becomes 11:00 and the
        // count stays 1.
        db.Clock = db.Clock.addSecs(3600);
        c.Name = QStringLiteral("Varno S.A.");
        db.Store.Save(c);
        QCOMPARE(c.CreatedAt, created);
        QCOMPARE(c.ModifiedAt, db.Clock);
        QCOMPARE(c.Name, QStringLiteral("Varno S.A."));
        QCOMPARE(db.Store.CompanyCount(), 1);

        TCompany found;
        QVERIFY(db.Store.FindByNip(QStringLiteral("123 456-32 18"), found));
        QCOMPARE(found.Id, c.Id);
        const quint64 statements = db.Connection().StatementCount();
        QVERIFY(!db.Store.FindByNip(QStringLiteral("brak cyfr"), found));
        QCOMPARE(db.Connection().StatementCount(), statements); // no query for a text without digits
        // A failed lookup clears the record passed in: found held Varno a moment ago, and stale
        // data could be mistaken for a hit.
        QCOMPARE(found.Id, 0);
        QVERIFY(!db.Store.FindById(c.Id + 1, found));
        QCOMPARE(found.ShortName, QString());
    }

    void invalidCompaniesAreNotWritten_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("NIP") << "nip"
                             << "123-456-32-19"
                             << "NIP 123-456-32-19 jest niepoprawny - sprawdź cyfry.";
        QTest::newRow("BDO") << "bdo"
                             << "12345678"
                             << "Numer rejestrowy BDO 12345678 jest niepoprawny - ma 9 cyfr (np. 000012345).";
        QTest::newRow("REGON")
            << "regon"
            << "123456786"
            << "REGON 123456786 jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry.";
        QTest::newRow("REGON accepted") << "regon"
                                        << "123456785"
                                        << "";
    }
    void invalidCompaniesAreNotWritten()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TCompanyDatabase db;
        TCompany c = Business(QStringLiteral("Varno"), QStringLiteral("1234563218"));
        (field == QStringLiteral("nip") ? c.Nip : field == QStringLiteral("bdo") ? c.Bdo : c.Regon) = value;
        // Save may change its argument, so the copy taken here is what shows that a refused
        // company comes back exactly as typed, with no half-finished clean-up.
        const TCompany given = c;
        QCOMPARE(ExceptionMessage([&] { db.Store.Save(c); }), message);
        QCOMPARE(db.Store.CompanyCount(), message.isEmpty() ? 1 : 0);
        if (!message.isEmpty())
            QVERIFY(c == given); // the caller's record is left as it was
    }

    void duplicatesAreRefused()
    {
        TCompanyDatabase db;
        const TCompany varno = db.Saved(Business(QStringLiteral("Varno"), QStringLiteral("1234563218")));
        const TCompany anna =
            db.Saved(RevenueRecords(QStringLiteral("Anna"), QStringLiteral("Anna@Example.pl ")));
        QCOMPARE(anna.Email, QStringLiteral("anna@example.pl"));

        // The same NIP, however written, also across kinds.
        QCOMPARE(ExceptionMessage(
                     [&] { db.Saved(Business(QStringLiteral("Inna"), QStringLiteral("123 456 32 18"))); }),
                 QStringLiteral("Firma z NIP 123-456-32-18 już istnieje (Varno)."));
        TCompany withNip = RevenueRecords(QStringLiteral("Jan"), QStringLiteral("jan@example.pl"));
        withNip.Nip = QStringLiteral("123-456-32-18");
        QCOMPARE(ExceptionMessage([&] { db.Saved(withNip); }),
                 QStringLiteral("Firma z NIP 123-456-32-18 już istnieje (Varno)."));
        // Revenue records collide on their address ignoring case; a business with that address does not.
        QCOMPARE(ExceptionMessage([&] {
                     db.Saved(RevenueRecords(QStringLiteral("Anna 2"), QStringLiteral("ANNA@example.PL")));
                 }),
                 QStringLiteral("Ewidencja przychodów dla adresu anna@example.pl już istnieje (Anna)."));
        TCompany shop = Business(QStringLiteral("Sklep"), QStringLiteral("5260001246"));
        shop.Email = QStringLiteral("anna@example.pl");
        QVERIFY(db.Saved(shop).Id > 0);
        // A company is not compared with itself.
        TCompany again = varno;
        // The record carries Varno's id and its NIP is already in the table; if the duplicate
        // check did not leave out the company's own row, every later save would be refused.
        again.Phone = QStringLiteral("123");
        QCOMPARE(db.Saved(again).Phone, QStringLiteral("123"));
        QCOMPARE(db.Store.GetNips(), (QStringList{"1234563218", "5260001246"}));
    }

    void storedKindAndRowAreChecked()
    {
        TCompanyDatabase db;
        TCompany c = db.Saved(Business(QStringLiteral("Varno"), QStringLiteral("1234563218")));
        TCompany changed = c;
        changed.Kind = ckRevenueRecords;
        // The e-mail makes the changed company valid as revenue records, so the refusal comes from
        // comparing its kind with the stored one. The message names the stored kind, not the new
        // one.
        changed.Email = QStringLiteral("a@b.pl");
        QCOMPARE(ExceptionMessage([&] { db.Store.Save(changed); }),
                 QStringLiteral("Nie można zmienić rodzaju firmy Varno (Działalność gospodarcza)."));
        // The row is removed behind the store's back. Save with a known id must then fail, since
        // an insert would bring a deleted company back; the count stays 0.
        db.Connection().Execute(QStringLiteral("DELETE FROM firma"));
        QCOMPARE(
            ExceptionMessage([&] { db.Store.Save(c); }),
            QStringLiteral("Firma o identyfikatorze %1 nie istnieje - mogła zostać usunięta.").arg(c.Id));
        QCOMPARE(db.Store.CompanyCount(), 0);
    }

    void deleting()
    {
        TCompanyDatabase db;
        const TCompany used = db.Saved(Business(QStringLiteral("Varno"), QStringLiteral("1234563218")));
        const TCompany unused = db.Saved(Business(QStringLiteral("Sklep"), QStringLiteral("5260001246")));
        // A row in another table refers to the company, so the database itself refuses the delete.
        // This needs foreign keys enforced on the connection, which SQLite leaves off by default.
        db.Connection().ExecuteDirect(QStringLiteral(
            "CREATE TABLE dane (id INTEGER PRIMARY KEY, id_firma INTEGER REFERENCES firma (id))"));
        db.Connection().Execute(QStringLiteral("INSERT INTO dane (id_firma) VALUES (:id)"),
                                {{QStringLiteral("id"), used.Id}});

        const QString message = ExceptionMessage([&] { db.Store.Delete(used.Id); });
        QVERIFY2(message.startsWith(QStringLiteral(
                     "Nie można usunąć firmy, która ma dane w programie (np. ustawienia podatkowe). ")),
                 qPrintable(message));
        // The database's own words are for the log.
        QVERIFY2(!message.contains(QStringLiteral("FOREIGN KEY")), qPrintable(message));
        QFile log(LogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        // The search for the database's own text starts at the entry for this company, so an older
        // entry with the same error cannot satisfy it.
        const qsizetype line = logged.indexOf(QStringLiteral("Baza danych odrzuciła usunięcie firmy ") +
                                              used.ShortName + QStringLiteral(": "));
        QVERIFY(line >= 0);
        QVERIFY(logged.indexOf(QStringLiteral(" [FOREIGN KEY constraint failed (kod 787)]"), line) > line);
        // Nothing refers to this company, so it can go. Deleting it a second time is reported as
        // an unknown id rather than ignored.
        db.Store.Delete(unused.Id);
        QCOMPARE(db.Store.CompanyCount(), 1);
        QCOMPARE(ExceptionMessage([&] { db.Store.Delete(unused.Id); }),
                 QStringLiteral("Firma o identyfikatorze %1 nie istnieje.").arg(unused.Id));
    }

    void listOrder()
    {
        TCompanyDatabase db;
        const QStringList names{"Zebra", "Łąka", "lis", "Lis", "Ala"};
        const QStringList nips{"1234563218", "5260001246", "7740001454", "9542751368", "5213017228"};
        for (int i = 0; i < names.size(); ++i)
            db.Saved(Business(names[i], nips[i]));
        QStringList order;
        for (const TCompany& c : db.Store.GetCompanies())
            order << c.ShortName + QString::number(c.Id);
        // Ids follow the saving order, so each expected entry shows a name and when it was saved.
        // Letter case is ignored and Ł sorts as its own letter after L, so Łąka follows lis; taken
        // as a plain L it would come before, since a precedes i. The names lis and Lis differ only
        // in case and stay in id order, 3 before 4.
        QCOMPARE(order, (QStringList{"Ala5", "lis3", "Lis4", "Łąka2", "Zebra1"}));
    }
};

ORVELA_TEST_MAIN(TestCompanyRepository)
#include "tst_uCompanyRepository.moc"
