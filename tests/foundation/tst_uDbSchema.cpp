/*
 * Checks how table and column declarations become SQL for different databases, and how a
 * connection remembers which tables exist and which modules are done. The SQL cases use
 * connections that are not opened, where the provider name and options decide the dialect. The
 * memory cases use a SQLite test database and watch StatementCount: an unchanged count means the
 * answer came from memory. Those counts are exact, so one more query inside TableExists or Connect
 * breaks them. What is remembered belongs to one connection and is dropped on reconnecting, during
 * a schema change and when the connection is destroyed.
 */
#include "uTestSupport.h"

#include "foundation/uDbSchema.h"
#include "uTestDatabase.h"

#include <optional>

class TestDbSchema : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One declaration gives the CREATE TABLE of the first step (columns, then constraints, in
    // the order declared) and the ALTER TABLE of each later step, in the database's own types.
    void tableDeclaration_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("create");
        QTest::addColumn<QStringList>("step2");
        // vat and zmieniono are marked for version 2 and rok for version 3, so the CREATE TABLE
        // holds none of them. A fresh database gets them from the later steps, just as an old one
        // does.
        QTest::newRow("SQL Server")
            << "SQL Server"
            << "CREATE TABLE t (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, nazwa NVARCHAR(20) NOT NULL, "
               "stan SMALLINT DEFAULT 2 NOT NULL, kwota DECIMAL(18,2) DEFAULT 0 NOT NULL, opis "
               "NVARCHAR(MAX), "
               "CONSTRAINT fk_t_firma FOREIGN KEY (id_firma) REFERENCES firma (id) ON DELETE CASCADE, "
               "CONSTRAINT uq_t UNIQUE (nazwa), CONSTRAINT ck_t CHECK (stan BETWEEN 1 AND 2))"
            << QStringList{"ALTER TABLE t ADD vat NVARCHAR(5) DEFAULT '23' NOT NULL",
                           "ALTER TABLE t ADD zmieniono DATETIME2"};
        // Apart from the types and the key, only the ALTER TABLE form differs, with ADD COLUMN in
        // place of ADD. The constraints come out the same for both databases.
        QTest::newRow("SQLite")
            << "SQLite"
            << "CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, nazwa VARCHAR(20) NOT NULL, "
               "stan SMALLINT DEFAULT 2 NOT NULL, kwota DECIMAL(18,2) DEFAULT 0 NOT NULL, opis TEXT, "
               "CONSTRAINT fk_t_firma FOREIGN KEY (id_firma) REFERENCES firma (id) ON DELETE CASCADE, "
               "CONSTRAINT uq_t UNIQUE (nazwa), CONSTRAINT ck_t CHECK (stan BETWEEN 1 AND 2))"
            << QStringList{"ALTER TABLE t ADD COLUMN vat VARCHAR(5) DEFAULT '23' NOT NULL",
                           "ALTER TABLE t ADD COLUMN zmieniono TIMESTAMP"};
    }
    void tableDeclaration()
    {
        QFETCH(QString, provider);
        QFETCH(QString, create);
        QFETCH(QStringList, step2);
        auto connection = UnconnectedConnection(provider);
        // A column given a default also becomes NOT NULL; one without options accepts null. The
        // default is put into the SQL as it stands, so a text value brings its own quotes, as '23'
        // does. The default matters for vat in particular: SQLite refuses to add a NOT NULL column
        // without a non-null one. The statements are only compared as text and not executed.
        const TDbTable table = TDbTable(*connection, "t")
                                   .IdentityKey()
                                   .Text("nazwa", 20, DbNotNull())
                                   .SmallInt("stan", DbDefault(2))
                                   .Text("vat", 5, DbDefault("'23'").Since(2))
                                   .Decimal("kwota", 18, 2, DbDefault(0))
                                   .DateTime("zmieniono", DbSince(2))
                                   .LongText("opis")
                                   .Integer("rok", DbSince(3))
                                   .ForeignKey("fk_t_firma", "id_firma", "firma", true)
                                   .Unique("uq_t", "nazwa")
                                   .Check("ck_t", "stan BETWEEN 1 AND 2");
        QCOMPARE(table.CreateSql(), create);
        // Lists the columns of every version in the order declared, so vat and rok are included
        // although CreateSql leaves them out. Constraints are not columns and do not appear.
        QCOMPARE(table.ColumnNames(),
                 (QStringList{"id", "nazwa", "stan", "vat", "kwota", "zmieniono", "opis", "rok"}));
        QCOMPARE(table.AddColumnsSql(2), step2);
        // Each call returns the columns of exactly that version, not those up to it: version 2
        // gives vat and zmieniono, version 3 only rok, and version 4, for which nothing is
        // declared, an empty list.
        QCOMPARE(table.AddColumnsSql(3).size(), 1);
        QVERIFY(table.AddColumnsSql(4).isEmpty());
    }

    void columnTypes_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>(
            "types"); // text(50), long text, date-time, small, integer, key, big key
        QTest::newRow("SQL Server") << "SQL Server" << QStringList{}
                                    << QStringList{"NVARCHAR(50)",
                                                   "NVARCHAR(MAX)",
                                                   "DATETIME2",
                                                   "SMALLINT",
                                                   "INTEGER",
                                                   "INT IDENTITY(1,1) NOT NULL PRIMARY KEY",
                                                   "BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY"};
        // The provider is still SQL Server; the option alone turns it into Compact. The long text
        // and date-time types change, while the remaining ones equal the SQL Server row.
        QTest::newRow("Compact") << "sql server" << QStringList{"Provider=prCompact"}
                                 << QStringList{"NVARCHAR(50)",
                                                "NTEXT",
                                                "DATETIME",
                                                "SMALLINT",
                                                "INTEGER",
                                                "INT IDENTITY(1,1) NOT NULL PRIMARY KEY",
                                                "BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY"};
        // Both key sizes give the same text. SQLite allows AUTOINCREMENT only on a column declared
        // INTEGER PRIMARY KEY, and such a key holds 64-bit values anyway.
        QTest::newRow("SQLite") << "SQLite" << QStringList{}
                                << QStringList{"VARCHAR(50)",
                                               "TEXT",
                                               "TIMESTAMP",
                                               "SMALLINT",
                                               "INTEGER",
                                               "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT",
                                               "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"};
        // Integers are written as NUMBER with a digit count, so the key sizes differ in precision,
        // 10 against 19, rather than in the type name.
        QTest::newRow("Oracle") << "Oracle" << QStringList{}
                                << QStringList{
                                       "NVARCHAR2(50)",
                                       "NCLOB",
                                       "TIMESTAMP",
                                       "NUMBER(5)",
                                       "NUMBER(10)",
                                       "NUMBER(10) GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY",
                                       "NUMBER(19) GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY"};
        // SERIAL and BIGSERIAL stand in the place of the type and bring the numbering with them,
        // so no identity clause follows.
        QTest::newRow("PostgreSQL") << "PostgreSQL" << QStringList{}
                                    << QStringList{"VARCHAR(50)",
                                                   "TEXT",
                                                   "TIMESTAMP",
                                                   "SMALLINT",
                                                   "INTEGER",
                                                   "SERIAL NOT NULL PRIMARY KEY",
                                                   "BIGSERIAL NOT NULL PRIMARY KEY"};
        QTest::newRow("MySQL") << "MySQL" << QStringList{}
                               << QStringList{"VARCHAR(50)",
                                              "TEXT",
                                              "DATETIME",
                                              "SMALLINT",
                                              "INTEGER",
                                              "INT NOT NULL AUTO_INCREMENT PRIMARY KEY",
                                              "BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY"};
        QTest::newRow("InterBase") << "InterBase" << QStringList{}
                                   << QStringList{
                                          "VARCHAR(50)",
                                          "BLOB SUB_TYPE TEXT",
                                          "TIMESTAMP",
                                          "SMALLINT",
                                          "INTEGER",
                                          "INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY",
                                          "BIGINT GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY"};
        // A provider without rules of its own gets a general set of types. It differs from the
        // InterBase row only in the long text type.
        QTest::newRow("other") << "DB2" << QStringList{}
                               << QStringList{"VARCHAR(50)",
                                              "TEXT",
                                              "TIMESTAMP",
                                              "SMALLINT",
                                              "INTEGER",
                                              "INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY",
                                              "BIGINT GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY"};
    }
    void columnTypes()
    {
        QFETCH(QString, provider);
        QFETCH(QStringList, options);
        QFETCH(QStringList, types);
        const auto c = UnconnectedConnection(provider, options);
        // The order of the calls must match the order of the types in the rows above. The flag of
        // SqlIdentityPrimaryKey selects the big key: for SQL Server, false gives INT and true
        // gives BIGINT.
        QCOMPARE((QStringList{SqlTextType(*c, 50), SqlLongTextType(*c), SqlDateTimeType(*c),
                              SqlSmallIntType(*c), SqlIntegerType(*c), SqlIdentityPrimaryKey(*c, false),
                              SqlIdentityPrimaryKey(*c, true)}),
                 types);
    }

    void connectionKinds()
    {
        // The option carries the provider name as a prefix here and stands bare in columnTypes;
        // both forms must be recognised.
        const auto compact = UnconnectedConnection(QStringLiteral("SQL Server"),
                                                   {QStringLiteral("SQL Server.Provider=prCompact")});
        QVERIFY(IsSqlCompactConnection(*compact));
        // Compact counts as SQL Server in the wide check but not in the narrow one, so code meant
        // for the full server only has to ask IsSqlServerNotCompact.
        QVERIFY(!IsSqlServerNotCompact(*compact));
        QVERIFY(IsSqlServerOrCompact(*compact));
        // This is the name MigrationStatements is given for Compact in tst_uDbMigrator.cpp; the
        // two have to agree for a step to find its Compact statements.
        QCOMPARE(ConnectionDialect(*compact), QStringLiteral("SQL Server Compact"));
        const auto server = UnconnectedConnection(QStringLiteral("SQL Server"));
        QVERIFY(IsSqlServerNotCompact(*server));
        QVERIFY(IsSqlServerOrCompact(*server));
        QCOMPARE(ConnectionDialect(*server), QStringLiteral("SQL Server"));
        const auto sqlite = UnconnectedConnection(QStringLiteral("sqlite"));
        QVERIFY(IsSQLiteConnection(*sqlite));
        QVERIFY(!IsSqlServerOrCompact(*sqlite) && !IsSqlServerNotCompact(*sqlite));
        // The provider is recognised in any case, but the dialect comes back as it was written.
        // Code that compares a dialect must therefore ignore case.
        QCOMPARE(ConnectionDialect(*sqlite), QStringLiteral("sqlite"));
    }

    void tableKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("bare") << "firma";
        QTest::newRow("brackets and schema") << "[dbo].[Firma]";
        QTest::newRow("double quotes") << "\"FIRMA\"";
        // Blanks, the schema prefix and the quotes all go, and the rest is put in capitals: "
        // main.`Firma` " becomes FIRMA. As the schema is dropped, tables of the same name in two
        // schemas share one key.
        QTest::newRow("backquotes and blanks") << " main.`Firma` ";
    }
    void tableKeys()
    {
        QFETCH(QString, name);
        QCOMPARE(NormalizeTableKey(name), QStringLiteral("FIRMA"));
        // The same spellings are also tried against a real table created as firma, so the lookup
        // itself has to normalise the name it is given.
        TTestDatabase db;
        db.Connection().ExecuteDirect(QStringLiteral("CREATE TABLE firma (id INTEGER)"));
        QVERIFY(TableExists(&db.Connection(), name));
    }

    void existingTablesAreAnsweredFromMemory()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE a (id INTEGER)"));
        // The counts below are measured from here, after the CREATE TABLE, so they cover only what
        // TableExists sends.
        quint64 statements = c.StatementCount();
        QVERIFY(TableExists(&c, QStringLiteral("a"))); // reads the table list once
        QCOMPARE(c.StatementCount(), statements + 1);
        // Other case and brackets lead to the same key, so neither spelling costs a statement.
        QVERIFY(TableExists(&c, QStringLiteral("A")));
        QVERIFY(TableExists(&c, QStringLiteral("[a]")));
        QCOMPARE(c.StatementCount(), statements + 1);

        // A missing table is asked for every time...
        QVERIFY(!TableExists(&c, QStringLiteral("b")));
        // Each of the two failed lookups adds one statement, taking the total from 1 to 3. If a
        // missing table were remembered as missing, the second would add nothing.
        QVERIFY(!TableExists(&c, QStringLiteral("b")));
        QCOMPARE(c.StatementCount(), statements + 3);
        // ...so one created by another program is found, and then remembered.
        db.OpenAnother()->ExecuteDirect(QStringLiteral("CREATE TABLE b (id INTEGER)"));
        // The table was made over a second connection, so this one had no sign of it. The first
        // lookup reads the list again, bringing the total to 4, and the second is answered from
        // memory.
        QVERIFY(TableExists(&c, QStringLiteral("b")));
        QVERIFY(TableExists(&c, QStringLiteral("b")));
        QCOMPARE(c.StatementCount(), statements + 4);
    }

    void reconnectingEmptiesTheCache()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE a (id INTEGER)"));
        QVERIFY(TableExists(&c, QStringLiteral("a")));
        c.Connect(); // reconnects
        // Read after Connect, because connecting sends statements of its own. The single one
        // counted below is therefore the new reading of the table list.
        const quint64 statements = c.StatementCount();
        QVERIFY(TableExists(&c, QStringLiteral("a")));
        QCOMPARE(c.StatementCount(), statements + 1);
    }

    void schemaStepsBypassTheCache()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        c.ExecuteDirect(QStringLiteral("CREATE TABLE a (id INTEGER)"));
        QVERIFY(TableExists(&c, QStringLiteral("a")));
        // From here to EndSchemaChange every lookup goes to the database, even for a, which was
        // remembered just before. A step can thus rely on seeing what it has itself created or
        // dropped.
        BeginSchemaChange(c);
        c.ExecuteDirect(QStringLiteral("CREATE TABLE b (id INTEGER)"));
        const quint64 statements = c.StatementCount();
        QVERIFY(TableExists(&c, QStringLiteral("b")));
        QVERIFY(TableExists(&c, QStringLiteral("a")));
        // One statement for each of the two lookups: during the change nothing is remembered from
        // one to the next.
        QCOMPARE(c.StatementCount(), statements + 2);
        EndSchemaChange(c);
        // The memory starts empty after the change. Looking up a reads the whole table list, which
        // also answers for b, so the two lookups together raise the total only from 2 to 3.
        QVERIFY(TableExists(&c, QStringLiteral("a")));
        QVERIFY(TableExists(&c, QStringLiteral("b")));
        QCOMPARE(c.StatementCount(), statements + 3);
    }

    void aDestroyedConnectionTakesItsCacheAlong()
    {
        TTestDatabase db;
        db.Connection().ExecuteDirect(QStringLiteral("CREATE TABLE a (id INTEGER)"));
        // std::optional allows the connection to be destroyed and built again in the same storage.
        // Entries kept under the address of a connection would then pass to the new one unless its
        // destruction removes them.
        std::optional<TDbConnection> c;
        c.emplace();
        TdmDatabase::ConfigureConnection(*c, db.Params());
        c->Connect();
        QVERIFY(TableExists(&*c, QStringLiteral("a")));
        // Gives the first connection a done key besides the remembered table, so both kinds of
        // memory are tested.
        AddDoneKeys(*c, {QStringLiteral("key")});
        c.reset();
        c.emplace(); // very likely the same address
        TdmDatabase::ConfigureConnection(*c, db.Params());
        c->Connect();
        // The new connection must know nothing of the key. The count below covers the table list
        // in the same way: had the old list survived, the total would stop at 2.
        QVERIFY(!IsModuleDone(*c, QStringLiteral("key")));
        QVERIFY(TableExists(&*c, QStringLiteral("a")));
        QCOMPARE(c->StatementCount(), quint64(3)); // two PRAGMAs at connect, then the table list
    }

    void nullConnectionIsRefused()
    {
        try {
            // A null connection throws and does not answer false, which a caller could take for a
            // missing table.
            TableExists(nullptr, QStringLiteral("a"));
            QFAIL("no error");
        } catch (const EArgumentNilException& e) {
            QCOMPARE(e.Message(), QStringLiteral("Sprawdzenie tabeli wymaga połączenia z bazą danych."));
        }
    }

    void doneKeys()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        // Each key has three parts joined by bars: m1 or m2 in front, a number, and the module
        // name in capitals.
        AddDoneKeys(c, {QStringLiteral("m1|3|LOG"), QStringLiteral("m2|1|LOG")});
        QVERIFY(IsModuleDone(c, QStringLiteral("m1|3|LOG")));
        BeginSchemaChange(c); // a step in progress forgets them
        QVERIFY(!IsModuleDone(c, QStringLiteral("m1|3|LOG")));
        EndSchemaChange(c);
        // The schema change emptied the memory, so both keys are added again before the next
        // check.
        AddDoneKeys(c, {QStringLiteral("m1|3|LOG"), QStringLiteral("m2|1|LOG")});
        // Takes only the first part of the key and no connection. It removes m1|3|LOG and must
        // leave m2|1|LOG, although both name the same module.
        ForgetMigratorKeys(QStringLiteral("m1"));
        QVERIFY(!IsModuleDone(c, QStringLiteral("m1|3|LOG")));
        QVERIFY(IsModuleDone(c, QStringLiteral("m2|1|LOG")));
    }
};

// As in the migrator tests, the moc output follows the class because the Q_OBJECT class lives in
// the .cpp itself.
ORVELA_TEST_MAIN(TestDbSchema)
#include "tst_uDbSchema.moc"
