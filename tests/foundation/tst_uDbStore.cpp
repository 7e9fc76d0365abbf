/*
 * Exercises the database store base, the records it turns into SQL and the mapping between a
 * struct and its columns, against SQLite databases the tests make for themselves. A TEntry goes
 * through EntryMap().Write into a TDbRecord, whose statement text and parameters are executed, and
 * comes back through Read, Reader or ReadAll. TNoteStore puts a thin module on the base, and
 * TNoteDatabase gives it a table and a clock the test can move. The later tests follow a failing
 * write: who owns the transaction, what is rolled back and which exception reaches the caller.
 */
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
    // The text is what the base raises when AConnection is null; providersAndMissingConnection
    // compares it word for word.
    explicit TNoteStore(TDbConnection* AConnection)
        : TDbStore(AConnection, QStringLiteral("Notatki wymagają połączenia z bazą danych."))
    {
    }

    // Static, so it needs a connection but no store. The column names are repeated by hand in the
    // SQL of the methods below and in Record, so a rename here has to be made there too.
    static void CreateTable(TDbConnection& AConnection)
    {
        AConnection.ExecuteDirect(TDbTable(AConnection, "notatka")
                                      .IdentityKey()
                                      .Text("tresc", 100)
                                      .DateTime("utworzono")
                                      .Integer("wersja", DbDefault(0))
                                      .CreateSql());
    }

    // Gives back the id of the new row. The row starts at version 0, which is what the first
    // Rename has to pass.
    int Add(const QString& AText) { return Insert(QStringLiteral("notatka"), Record(AText)); }
    // False when the note is gone or was changed since AVersion.
    bool Rename(int AId, int AVersion, const QString& AText)
    {
        // The version in the condition is the optimistic lock. Renaming a version 0 note with
        // AVersion 0 changes one row and raises wersja to 1; a second call with AVersion 0 matches
        // no row, so the count is 0 and the result false. The parameter :wersja does not clash
        // with the column of that name, because Record sets the column by an SQL expression that
        // binds nothing.
        return Update(QStringLiteral("notatka"), Record(AText).Param("id", AId).Param("wersja", AVersion),
                      QStringLiteral("id = :id AND wersja = :wersja")) == 1;
    }
    // All or nothing; AFail raises after the notes before it.
    void AddAll(const QStringList& ATexts, const std::function<void(int)>& AFail = {})
    {
        // Joins a transaction the caller already has open, or else starts one, commits it at the
        // end and rolls it back when the lambda throws.
        RunInTransaction([&] {
            for (int i = 0; i < ATexts.size(); ++i) {
                // Called before the note of the same index is added, so a throw at index 1 leaves
                // note 0 already inserted, which is the row the rollback has to take away. The
                // default empty function tests false and is skipped.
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
                // With 'Ala' stored, a search for 'ALA' counts 0 here and goes on to Add, where
                // the index that ignores case refuses it. An exact repeat stops here with the
                // module's own exception and does not reach AOnDuplicate.
                if (ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM notatka WHERE tresc = :tresc"),
                                  {DbParam("tresc", AText)}) > 0)
                    throw EConvertError(QStringLiteral("Taka notatka już jest."));
                Add(AText);
            },
            AOnDuplicate);
    }
    int Count() { return ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM notatka")); }
    int LastId() { return ScalarInteger(QStringLiteral("SELECT MAX(id) FROM notatka")); }
    // A missing note gives 0, the same as a note that was not renamed yet, so the result cannot
    // tell whether the note exists.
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

    // Stays empty unless RaiseBusy ran, so the tests can also prove that an ordinary failure did
    // not go that way.
    QString BusySeen; // what RaiseBusy was handed

protected:
    void RaiseBusy(const EDatabaseError& AError) override
    {
        // Kept before the throw, since the exception raised next carries the module's own text and
        // the message handed in would be lost to the test.
        BusySeen = AError.Message();
        throw EAbort(QStringLiteral("zajęte"));
    }

private:
    // One record serves both writes. The creation time takes part in the insert alone, and the
    // version has two expressions: 0 for an insert, wersja + 1 for an update. An empty text is
    // stored as NULL. Now() follows the clock given to SetClock.
    TDbRecord Record(const QString& AText)
    {
        return TDbRecord()
            .TextOrNull("tresc", AText)
            .OnInsert("utworzono", Now())
            .Sql("wersja", "0", "wersja + 1");
    }
};

// A record with one field of each kind a mapping knows.
struct TEntry
{
    int Id = 0;
    QString Name;
    QString Note;
    // 0 stands for no parent: it is written as NULL, and NULL reads back as 0.
    int ParentId = 0;
    qint64 Revision = 0;
    // Travels as the number 1 or 0 in a SMALLINT column.
    bool Done = false;
    Currency Amount;
    QDate Day;
    QDateTime CreatedAt;
    // Not the source of the value an update writes: the statement counts up from what the row
    // holds, so changing this field before Write does not change the stored version.
    int Version = 0;
    QString Kind = QStringLiteral("zwykly"); // stored as its first letter
};

// The columns must stand in the same order as in EntryMap, because recordMap compares the two
// lists whole. A connection that was never opened is enough to describe the table.
TDbTable EntryTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "wpis")
        .IdentityKey()
        .Text("nazwa", 50, DbNotNull())
        .Text("uwagi", 100)
        .Integer("id_nadrzedny")
        .BigInt("rewizja", DbNotNull())
        .SmallInt("zrobione", DbNotNull())
        .Decimal("kwota", 18, 2, DbNotNull())
        .DateTime("dzien")
        .DateTime("utworzono")
        .Integer("wersja", DbDefault(0))
        .Text("rodzaj", 1, DbNotNull())
        .Text("szukaj", 100);
}

const TDbRecordMap<TEntry>& EntryMap()
{
    // Built once, on the first call, and shared by reference afterwards. The key is kept out of
    // both writes by dbwNever, and the creation time out of updates by dbwOnInsert. The last
    // field, szukaj, has no reader, so it is written but left out of the select list; lowering the
    // name in Qt covers letters such as Ż, which SQLite's own lower() leaves alone by default.
    static const auto map =
        TDbRecordMap<TEntry>()
            .Int("id", &TEntry::Id, dbwNever)
            .Text("nazwa", &TEntry::Name)
            .TextOrNull("uwagi", &TEntry::Note)
            .Id("id_nadrzedny", &TEntry::ParentId)
            .Int64("rewizja", &TEntry::Revision)
            .Flag("zrobione", &TEntry::Done)
            .Money("kwota", &TEntry::Amount)
            .Day("dzien", &TEntry::Day)
            .DateTime("utworzono", &TEntry::CreatedAt, dbwOnInsert)
            .Version("wersja", &TEntry::Version)
            .Field(
                "rodzaj",
                [](TEntry& A, const TDbRow& ARow, const QString& AName) {
                    // Turns the stored letter back into the word: "pilny" is written as "p" and
                    // read as "pilny". A letter other than p reads as "zwykly", so a third kind
                    // would need its own letter here.
                    A.Kind = ARow.Text(AName) == QStringLiteral("p") ? QStringLiteral("pilny")
                                                                     : QStringLiteral("zwykly");
                },
                [](const TEntry& A) { return QVariant(A.Kind.left(1)); })
            .Field("szukaj", nullptr, [](const TEntry& A) { return QVariant(A.Name.toLower()); });
    return map;
}

// Every field of an entry on one line, to compare two reads.
QString EntryText(const TEntry& A)
{
    // Dates are written with milliseconds and the amount as its raw number, so a lost fraction
    // shows up as a different text. A null date becomes an empty part, which keeps the number of
    // separators the same.
    return QStringList{QString::number(A.Id),
                       A.Name,
                       A.Note,
                       QString::number(A.ParentId),
                       QString::number(A.Revision),
                       QString::number(A.Done),
                       QString::number(A.Amount.Raw()),
                       A.Day.toString(Qt::ISODate),
                       A.CreatedAt.toString(Qt::ISODateWithMs),
                       QString::number(A.Version),
                       A.Kind}
        .join(QLatin1Char('|'));
}

// The base part is built first, so Connection() is ready when Store takes its address. The table
// is created afterwards, in the constructor body, which means building a store must not need its
// table. The clock function holds this, so an object of this type must stay where it was made.
struct TNoteDatabase : TTestDatabase
{
    TNoteDatabase()
    {
        TNoteStore::CreateTable(Connection());
        // Clock is read at the moment of each call, not copied, so a test moves the store's time
        // by assigning to Clock.
        Store.SetClock([this] { return Clock; });
    }
    QDateTime Clock{QDate(2026, 3, 2), QTime(10, 0)};
    TNoteStore Store{&Connection()};
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name. Tests that need a database build it on their own stack, so none counts on rows
// left by another.
class TestDbStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordStatements()
    {
        // Takes one column of each behaviour: id_firma belongs to inserts alone, kod to both
        // writes, wersja has an expression for each write, numer has none for an update, and id is
        // a bare parameter that names no column.
        const TDbRecord record = TDbRecord()
                                     .OnInsert("id_firma", 7)
                                     .TextOrNull("kod", QString())
                                     .Sql("wersja", "0", "wersja + 1")
                                     .Sql("numer", "1", QString())
                                     .Param("id", 3);
        QCOMPARE(
            record.InsertSql(QStringLiteral("t")),
            QStringLiteral("INSERT INTO t (id_firma, kod, wersja, numer) VALUES (:id_firma, :kod, 0, 1)"));
        // The second argument asks for the new key from the INSERT itself, in the OUTPUT form of
        // SQL Server, placed between the column list and VALUES.
        QCOMPARE(record.InsertSql(QStringLiteral("t"), true),
                 QStringLiteral("INSERT INTO t (id_firma, kod, wersja, numer) OUTPUT INSERTED.id VALUES "
                                "(:id_firma, :kod, 0, 1)"));
        QCOMPARE(record.UpdateSql(QStringLiteral("t"), QStringLiteral("id = :id")),
                 QStringLiteral("UPDATE t SET kod = :kod, wersja = wersja + 1 WHERE id = :id"));
        QStringList names;
        for (const TDbParam& param : record.Params())
            names << param.Name + QLatin1Char('=') +
                         (param.Value.isNull() ? QStringLiteral("NULL") : param.Value.toString());
        // The columns set by SQL expressions bind nothing, so wersja and numer are missing. The
        // list is the same for both statements: id_firma stays in it although the UPDATE does not
        // mention it, and id although the INSERT does not.
        QCOMPARE(names, (QStringList{"id_firma=7", "kod=NULL", "id=3"}));
    }

    // One mapping gives the columns read, the row reader and both writes.
    void recordMap()
    {
        const TDbRecordMap<TEntry>& map = EntryMap();
        // Columns() includes szukaj, which has a writer only, so this guards the mapping against
        // the whole table.
        QCOMPARE(map.Columns(), EntryTable(*UnconnectedConnection(QStringLiteral("SQLite"))).ColumnNames());
        // Two columns are missing for different reasons: uwagi because the second argument
        // excludes it, szukaj because it cannot be read.
        QCOMPARE(map.SelectList(QStringLiteral("w"), {QStringLiteral("uwagi")}),
                 QStringLiteral("w.id, w.nazwa, w.id_nadrzedny, w.rewizja, w.zrobione, w.kwota, w.dzien, "
                                "w.utworzono, w.wersja, w.rodzaj"));

        TEntry entry;
        entry.Name = QStringLiteral("Żółw");
        // Larger than 32 bits can hold (at most 4294967295), so a step that went through int would
        // come back changed.
        entry.Revision = Q_INT64_C(5000000000);
        entry.Done = true;
        entry.Amount = Currency::FromRaw(1234500); // 123,45
        entry.Day = QDate(2026, 3, 4);
        entry.CreatedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30));
        entry.Kind = QStringLiteral("pilny");
        const TDbRecord record = map.Write(entry);
        QCOMPARE(
            record.UpdateSql(QStringLiteral("wpis"), QStringLiteral("id = :id")),
            QStringLiteral("UPDATE wpis SET nazwa = :nazwa, uwagi = :uwagi, id_nadrzedny = :id_nadrzedny, "
                           "rewizja = :rewizja, zrobione = :zrobione, kwota = :kwota, dzien = :dzien, "
                           "wersja = wersja + 1, rodzaj = :rodzaj, szukaj = :szukaj WHERE id = :id"));
        // The UPDATE above leaves utworzono out, so its place here before wersja proves that
        // dbwOnInsert works both ways.
        QVERIFY(record.InsertSql(QStringLiteral("wpis")).contains(QStringLiteral("utworzono, wersja")));
        QVERIFY(!record.InsertSql(QStringLiteral("wpis")).contains(QStringLiteral("(id, ")));

        TTestDatabase db;
        db.Connection().ExecuteDirect(EntryTable(db.Connection()).CreateSql());
        db.Connection().Execute(record.InsertSql(QStringLiteral("wpis")), record.Params());
        // Checks the stored form and not what Read makes of it: the empty note and the parent 0
        // must be NULL in the row itself, and the search text must be lowered with its Polish
        // letters.
        QCOMPARE(db.Count(QStringLiteral("wpis"),
                          QStringLiteral("uwagi IS NULL AND id_nadrzedny IS NULL AND szukaj = 'żółw'")),
                 qint64(1));
        const TDbRow row =
            db.Connection()
                .Query(QStringLiteral("SELECT ") + map.SelectList() + QStringLiteral(" FROM wpis"))
                .First();
        const TEntry read = map.Read(row);
        QVERIFY(read.Id > 0);
        QCOMPARE(read.Name, entry.Name);
        QCOMPARE(read.Note, QString());
        QCOMPARE(read.ParentId, 0);
        QCOMPARE(read.Revision, entry.Revision);
        QVERIFY(read.Done);
        QCOMPARE(read.Amount.Raw(), entry.Amount.Raw());
        QCOMPARE(read.Day, entry.Day);
        QCOMPARE(read.CreatedAt, entry.CreatedAt);
        QCOMPARE(read.Version, 0);
        QCOMPARE(read.Kind, QStringLiteral("pilny"));

        // A query without a column leaves its field as a new record has it.
        const TEntry partial = map.Read(db.Connection()
                                            .Query(QStringLiteral("SELECT ") +
                                                   map.SelectList(QString(), {QStringLiteral("nazwa")}) +
                                                   QStringLiteral(" FROM wpis"))
                                            .First());
        QCOMPARE(partial.Name, QString());
        QCOMPARE(partial.Revision, entry.Revision);
    }

    // A query's reader finds each column once and reads every row as Read does, whatever the
    // order, the case of the names or the columns the query leaves out or adds.
    void rowReaderReadsAsReadDoes_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::newRow("the mapping's list") << EntryMap().SelectList(QStringLiteral("w"));
        // Reading by position would put the amount into Id here. The names differ in case from the
        // mapping's, and obcy belongs to no field and has to be passed over.
        QTest::newRow("another order and case, a column of another table")
            << "w.kwota, w.ID, 'x' AS obcy, w.NAZWA, w.uwagi, w.id_nadrzedny, w.rewizja, w.zrobione, "
               "w.dzien, w.utworzono, w.wersja, w.rodzaj";
        QTest::newRow("columns left out")
            << EntryMap().SelectList(QStringLiteral("w"), {QStringLiteral("nazwa"), QStringLiteral("kwota"),
                                                           QStringLiteral("rodzaj")});
        // The mapped column is read from its own place, not from an earlier one of the same name.
        QTest::newRow("a name twice") << "w.id, w.nazwa AS rewizja, w.nazwa, w.rewizja";
    }
    void rowReaderReadsAsReadDoes()
    {
        QFETCH(QString, columns);
        const TDbRecordMap<TEntry>& map = EntryMap();
        TTestDatabase db;
        db.Connection().ExecuteDirect(EntryTable(db.Connection()).CreateSql());
        TEntry entry;
        entry.Name = QStringLiteral("Pierwszy");
        entry.Revision = 7;
        entry.Amount = Currency::FromRaw(10000);
        db.Connection().Execute(map.Write(entry).InsertSql(QStringLiteral("wpis")),
                                map.Write(entry).Params());
        // The same entry is filled further, so the second row keeps Revision 7 and the amount of
        // the first. The first row stays with a null note, day and creation time, so the readers
        // meet both empty and full fields.
        entry.Name = QStringLiteral("Drugi");
        entry.Note = QStringLiteral("uwaga");
        entry.ParentId = 1;
        entry.Done = true;
        entry.Day = QDate(2026, 3, 4);
        entry.CreatedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 250));
        entry.Kind = QStringLiteral("pilny");
        db.Connection().Execute(map.Write(entry).InsertSql(QStringLiteral("wpis")),
                                map.Write(entry).Params());

        const TDbRows rows = db.Connection().Query(QStringLiteral("SELECT ") + columns +
                                                   QStringLiteral(" FROM wpis w ORDER BY w.id"));
        // The reader is tied to the columns of this result, so it must be used with rows of the
        // same query.
        const TDbRecordMap<TEntry>::TRowReader reader = map.Reader(rows);
        const QList<TEntry> all = map.ReadAll(rows);
        QCOMPARE(all.size(), 2);
        // (Read takes the first of two equal names.)
        const bool twice = QByteArray(QTest::currentDataTag()) == "a name twice";
        for (int i = 0; i < rows.Count(); ++i) {
            if (!twice)
                QCOMPARE(EntryText(reader.Read(rows[i])), EntryText(map.Read(rows[i])));
            QCOMPARE(EntryText(all[i]), EntryText(reader.Read(rows[i])));
        }
        QCOMPARE(all[1].Id, 2);
        // In the row with a name twice, the earlier column called rewizja holds the text "Drugi";
        // taking that one would not give 7.
        QCOMPARE(all[1].Revision, qint64(7));
        // The comparisons above would pass if the readers were wrong in the same way, so one case
        // is held against written-out values. The tag is wrapped in QByteArray to compare the
        // characters and not two pointers.
        if (QByteArray(QTest::currentDataTag()) == "the mapping's list")
            QCOMPARE(EntryText(all[1]),
                     QStringLiteral("2|Drugi|uwaga|1|7|1|10000|2026-03-04|2026-03-01T08:30:15.250|0|pilny"));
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
        // An id of 0 is bound as NULL, a flag as the number 1, a day as midnight of that day and a
        // null day as a null value. The amount goes as whole units beside a scale, so no floating
        // point comes between.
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
        // The provider is named in lower case on purpose: the spelling of the name must not
        // decide.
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

        // A day later, an update that wrote utworzono again would store 3 March; the check at the
        // end still expects 2 March.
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
        // The caller's transaction is open, so the rollback below must also take away what AddAll
        // wrote; a commit inside AddAll would leave the count at 1.
        db.Store.AddAll({QStringLiteral("a")});
        QVERIFY(c.InTransaction());
        c.Rollback();
        QCOMPARE(db.Store.Count(), 0);

        // Its own transaction: rolled back on failure, the same exception passing on.
        QVERIFY_THROWS_EXCEPTION(EConvertError,
                                 db.Store.AddAll({QStringLiteral("a"), QStringLiteral("b")}, [](int i) {
                                     // Note "a" is already inserted at this point, so the count of
                                     // 0 afterwards comes from the rollback and not from nothing
                                     // having been written.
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
        // Without waiting, the locked file is reported at once; a longer timeout would hold the
        // test up for that time before the same error.
        params.SpecificOptions += QStringLiteral("SQLite.BusyTimeout=0\r\n");
        const std::unique_ptr<TDbConnection> impatient = TdmDatabase::NewConnection(params);
        // Uses the second connection without owning it. Declared after impatient, the store is
        // destroyed before it.
        TNoteStore store(impatient.get());
        db.Connection().StartTransaction();
        // The insert makes sure the first connection really holds SQLite's write lock, which an
        // opened transaction alone need not do.
        db.Connection().Execute(QStringLiteral("INSERT INTO notatka (tresc) VALUES ('blokada')"));
        QCOMPARE(ExceptionMessage([&] { store.AddAll({QStringLiteral("a")}); }), QStringLiteral("zajęte"));
        QCOMPARE(store.BusySeen, DatabaseBusyText());
        QVERIFY(!impatient->InTransaction());
        db.Connection().Rollback();
        store.AddAll({QStringLiteral("a")});
        // Exactly one row: "blokada" went with the rollback, the refused "a" left nothing, and the
        // same store could write again once the lock was released.
        QCOMPARE(store.Count(), 1);
    }

    // A row the database refuses as a duplicate: the store's second look runs once the write is
    // rolled back and raises its own refusal; without one (or when it finds nothing) the user
    // reads a Polish sentence. The database's words go to the log alone.
    void duplicateRowGetsTheStoresRefusal()
    {
        TNoteDatabase db;
        // NOCASE folds the letters A to Z, so 'ALA' collides with 'Ala' here although the exact
        // check in AddUnique lets it through.
        db.Connection().ExecuteDirect(
            QStringLiteral("CREATE UNIQUE INDEX uq_notatka_tresc ON notatka (tresc COLLATE NOCASE)"));
        db.Store.AddAll({QStringLiteral("Ala")});

        // Both start at values the checks below refuse, so the test also fails when the second
        // look is not run.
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

        // Two ways to have no refusal of the store's own: an empty function, and one that runs and
        // returns without throwing. Both must end in the general message.
        for (const std::function<void()>& secondLook :
             std::initializer_list<std::function<void()>>{{}, [] {}}) {
            try {
                db.Store.AddUnique(QStringLiteral("ALA"), secondLook);
                QFAIL("no error");
            } catch (const EDatabaseError& e) {
                QCOMPARE(e.Message(), DuplicateDataText());
                // The first comparison ties the exception to the shared function, this one fixes
                // the wording the user reads.
                QCOMPARE(e.Message(), QStringLiteral("Inny użytkownik zapisał w tej samej chwili te same "
                                                     "dane - odśwież dane i spróbuj ponownie."));
            }
        }
        QVERIFY(!db.Connection().InTransaction());
        QCOMPARE(db.Store.Count(), 1);
        QFile log(LogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The raw words of SQLite, with table and column, must be found in the log, since the
        // exception no longer carries them.
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("UNIQUE constraint failed: notatka.tresc (kod 2067)")));
    }
};

// Starts without a GUI application, so the tests need no display. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDbStore)
#include "tst_uDbStore.moc"
