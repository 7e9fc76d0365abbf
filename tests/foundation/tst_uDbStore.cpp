#include "uTestSupport.h"

#include "foundation/uAppLog.h"
#include "foundation/uDbSchema.h"
#include "foundation/uDbStore.h"
#include "uTestDatabase.h"

#include <QFile>

namespace {

// The smallest store a module would write on the base: notes with a creation time, renamed
// under a version, and a batch written in one transaction.
class TNoteStore : public TDbStore
{
public:
    explicit TNoteStore(TDbConnection* AConnection)
        : TDbStore(AConnection, QStringLiteral("Notatki wymagają połączenia z bazą danych."))
    {
    }

    static void CreateTable(TDbConnection& AConnection)
    {
        AConnection.ExecuteDirect(TDbTable(AConnection, "notatka")
                                      .IdentityKey()
                                      .Text("tresc", 100)
                                      .DateTime("utworzono")
                                      .Integer("wersja", DbDefault(0))
                                      .CreateSql());
    }

    int Add(const QString& AText) { return Insert(QStringLiteral("notatka"), Record(AText)); }
    // False when the note is gone or was changed since AVersion.
    bool Rename(int AId, int AVersion, const QString& AText)
    {
        return Update(QStringLiteral("notatka"), Record(AText).Param("id", AId).Param("wersja", AVersion),
                      QStringLiteral("id = :id AND wersja = :wersja")) == 1;
    }
    // All or nothing; AFail raises after the notes before it.
    void AddAll(const QStringList& ATexts, const std::function<void(int)>& AFail = {})
    {
        RunInTransaction([&] {
            for (int i = 0; i < ATexts.size(); ++i) {
                if (AFail)
                    AFail(i);
                Add(ATexts[i]);
            }
        });
    }
    // A note whose text no other note has. The check compares texts exactly, while the index the
    // test adds ignores case: a duplicate the check missed reaches the database, as one another
    // user saved after the check would on a server. AOnDuplicate, when given, runs the store's
    // second look.
    void AddUnique(const QString& AText, const std::function<void()>& AOnDuplicate = {})
    {
        RunInTransaction(
            [&] {
                if (ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM notatka WHERE tresc = :tresc"),
                                  {DbParam("tresc", AText)}) > 0)
                    throw EConvertError(QStringLiteral("Taka notatka już jest."));
                Add(AText);
            },
            AOnDuplicate);
    }
    int Count() { return ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM notatka")); }
    int LastId() { return ScalarInteger(QStringLiteral("SELECT MAX(id) FROM notatka")); }
    int VersionOf(int AId)
    {
        return ScalarInteger(QStringLiteral("SELECT wersja FROM notatka WHERE id = :id"),
                             {DbParam("id", AId)});
    }
    QDateTime CreatedAt(int AId)
    {
        return DbDateTime(Connection().Value(QStringLiteral("SELECT utworzono FROM notatka WHERE id = :id"),
                                             {DbParam("id", AId)}));
    }

    QString BusySeen; // what RaiseBusy was handed

protected:
    void RaiseBusy(const EDatabaseError& AError) override
    {
        BusySeen = AError.Message();
        throw EAbort(QStringLiteral("zajęte"));
    }

private:
    TDbRecord Record(const QString& AText)
    {
        return TDbRecord()
            .TextOrNull("tresc", AText)
            .OnInsert("utworzono", Now())
            .Sql("wersja", "0", "wersja + 1");
    }
};

struct TNoteDatabase : TTestDatabase
{
    TNoteDatabase()
    {
        TNoteStore::CreateTable(Connection());
        Store.SetClock([this] { return Clock; });
    }
    QDateTime Clock{QDate(2026, 3, 2), QTime(10, 0)};
    TNoteStore Store{&Connection()};
};

} // namespace

class TestDbStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordStatements()
    {
        const TDbRecord record = TDbRecord()
                                     .OnInsert("id_firma", 7)
                                     .TextOrNull("kod", QString())
                                     .Sql("wersja", "0", "wersja + 1")
                                     .Sql("numer", "1", QString())
                                     .Param("id", 3);
        QCOMPARE(
            record.InsertSql(QStringLiteral("t")),
            QStringLiteral("INSERT INTO t (id_firma, kod, wersja, numer) VALUES (:id_firma, :kod, 0, 1)"));
        QCOMPARE(record.InsertSql(QStringLiteral("t"), true),
                 QStringLiteral("INSERT INTO t (id_firma, kod, wersja, numer) OUTPUT INSERTED.id VALUES "
                                "(:id_firma, :kod, 0, 1)"));
        QCOMPARE(record.UpdateSql(QStringLiteral("t"), QStringLiteral("id = :id")),
                 QStringLiteral("UPDATE t SET kod = :kod, wersja = wersja + 1 WHERE id = :id"));
        QStringList names;
        for (const TDbParam& param : record.Params())
            names << param.Name + QLatin1Char('=') +
                         (param.Value.isNull() ? QStringLiteral("NULL") : param.Value.toString());
        QCOMPARE(names, (QStringList{"id_firma=7", "kod=NULL", "id=3"}));
    }

    void bindingRules()
    {
        const TDbParams params = TDbRecord()
                                     .IdOrNull("a", 0)
                                     .Flag("b", true)
                                     .Money("c", Currency::FromRaw(12345))
                                     .Day("d", QDate(2026, 1, 5))
                                     .Day("e", QDate())
                                     .Params();
        QVERIFY(params[0].Value.isNull());
        QCOMPARE(params[1].Value, QVariant(1));
        QCOMPARE(params[2].Value.value<TDbDecimal>().Units, qint64(12345));
        QCOMPARE(params[2].Value.value<TDbDecimal>().Scale, 2);
        QCOMPARE(params[3].Value.toDateTime(), QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
        QVERIFY(params[4].Value.toDateTime().isNull());
    }

    // The names themselves are checked with the stores that refuse other databases.
    void providersAndMissingConnection()
    {
        QVERIFY(IsSupportedConnection(*UnconnectedConnection(QStringLiteral("sqlite"))));
        QVERIFY(!IsSupportedConnection(*UnconnectedConnection(QStringLiteral("SQL Server 2022"))));
        QCOMPARE(ExceptionMessage([] { TNoteStore store(nullptr); }),
                 QStringLiteral("Notatki wymagają połączenia z bazą danych."));
    }

    void insertsUpdatesAndScalars()
    {
        TNoteDatabase db;
        QCOMPARE(db.Store.LastId(), 0); // NULL reads as 0
        const int first = db.Store.Add(QStringLiteral("pierwsza"));
        const int second = db.Store.Add(QString());
        QVERIFY(first > 0 && second > first);
        QCOMPARE(db.Store.LastId(), second);
        QCOMPARE(db.Store.CreatedAt(second), db.Clock);
        QCOMPARE(db.Store.Count(), 2);
        QCOMPARE(db.Store.VersionOf(999), 0); // no row reads as 0
        QCOMPARE(db.Count(QStringLiteral("notatka"), QStringLiteral("tresc IS NULL")), qint64(1));

        db.Clock = db.Clock.addDays(1);
        QVERIFY(db.Store.Rename(first, 0, QStringLiteral("zmieniona")));
        QVERIFY(!db.Store.Rename(first, 0, QStringLiteral("nieaktualna"))); // the version moved on
        QCOMPARE(db.Store.VersionOf(first), 1);
        QCOMPARE(db.Store.CreatedAt(first), db.Clock.addDays(-1)); // the insert's alone
    }

    void transactions()
    {
        TNoteDatabase db;
        TDbConnection& c = db.Connection();

        // Inside the caller's transaction: neither committed nor rolled back here.
        c.StartTransaction();
        db.Store.AddAll({QStringLiteral("a")});
        QVERIFY(c.InTransaction());
        c.Rollback();
        QCOMPARE(db.Store.Count(), 0);

        // Its own transaction: rolled back on failure, the same exception passing on.
        QVERIFY_THROWS_EXCEPTION(EConvertError,
                                 db.Store.AddAll({QStringLiteral("a"), QStringLiteral("b")}, [](int i) {
                                     if (i == 1)
                                         throw EConvertError(QStringLiteral("x"));
                                 }));
        QVERIFY(!c.InTransaction());
        QCOMPARE(db.Store.Count(), 0);
        db.Store.AddAll({QStringLiteral("a"), QStringLiteral("b")});
        QVERIFY(!c.InTransaction());
        QCOMPARE(db.Store.Count(), 2);
        QVERIFY(db.Store.BusySeen.isEmpty());
    }

    // Another connection holding the file: the store's own transaction gives up at once, its
    // RaiseBusy says so in its own words, and nothing stays behind.
    void busyFileGoesToRaiseBusy()
    {
        TNoteDatabase db;
        TDbConnectionParams params = db.Params();
        params.SpecificOptions += QStringLiteral("SQLite.BusyTimeout=0\r\n");
        const std::unique_ptr<TDbConnection> impatient = TdmDatabase::NewConnection(params);
        TNoteStore store(impatient.get());
        db.Connection().StartTransaction();
        db.Connection().Execute(QStringLiteral("INSERT INTO notatka (tresc) VALUES ('blokada')"));
        QCOMPARE(ExceptionMessage([&] { store.AddAll({QStringLiteral("a")}); }), QStringLiteral("zajęte"));
        QCOMPARE(store.BusySeen, DatabaseBusyText());
        QVERIFY(!impatient->InTransaction());
        db.Connection().Rollback();
        store.AddAll({QStringLiteral("a")});
        QCOMPARE(store.Count(), 1);
    }

    // A row the database refuses as a duplicate: the store's second look runs once the write is
    // rolled back and raises its own refusal; without one (or when it finds nothing) the user
    // reads a Polish sentence. The database's words go to the log alone.
    void duplicateRowGetsTheStoresRefusal()
    {
        TNoteDatabase db;
        db.Connection().ExecuteDirect(
            QStringLiteral("CREATE UNIQUE INDEX uq_notatka_tresc ON notatka (tresc COLLATE NOCASE)"));
        db.Store.AddAll({QStringLiteral("Ala")});

        bool secondLookInTransaction = true;
        int rowsSeen = -1;
        QCOMPARE(ExceptionMessage([&] {
                     db.Store.AddUnique(QStringLiteral("ALA"), [&] {
                         secondLookInTransaction = db.Connection().InTransaction();
                         rowsSeen = db.Store.Count();
                         throw EConvertError(QStringLiteral("Notatka ALA już jest (jako Ala)."));
                     });
                 }),
                 QStringLiteral("Notatka ALA już jest (jako Ala)."));
        QVERIFY(!secondLookInTransaction);
        QCOMPARE(rowsSeen, 1);

        for (const std::function<void()>& secondLook :
             std::initializer_list<std::function<void()>>{{}, [] {}}) {
            try {
                db.Store.AddUnique(QStringLiteral("ALA"), secondLook);
                QFAIL("no error");
            } catch (const EDatabaseError& e) {
                QCOMPARE(e.Message(), DuplicateDataText());
                QCOMPARE(e.Message(), QStringLiteral("Inny użytkownik zapisał w tej samej chwili te same "
                                                     "dane - odśwież dane i spróbuj ponownie."));
            }
        }
        QVERIFY(!db.Connection().InTransaction());
        QCOMPARE(db.Store.Count(), 1);
        QFile log(LogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("UNIQUE constraint failed: notatka.tresc (kod 2067)")));
    }
};

QTEST_GUILESS_MAIN(TestDbStore)
#include "tst_uDbStore.moc"
