/*
 * Checks the database schema of the projects module from two sides. Against a live test database
 * it reads the recorded schema steps, provokes constraint violations and runs the conversion of
 * old due date texts. Against connections that are never opened it compares the SQL text generated
 * for SQL Server and the refusal given for MySQL. The test slots share no state: each builds the
 * database or connection it needs, so they can run singly and in any order.
 */
#include "uTestSupport.h"

#include "foundation/uDbSchema.h"
#include "uProjectStoreFixture.h"

class TestProjectSchema : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Reads back the version rows the fixture's set-up left behind, then runs the set-up a second
    // time to show that it can be repeated.
    void stepsAreRecorded()
    {
        TProjectStoreDatabase db;
        QStringList steps;
        // Filtering by module keeps steps recorded for other modules out of the list, and sorting
        // by version makes the comparison independent of the order of insertion.
        for (const TDbRow& row : db.Connection().Query(QStringLiteral(
                 "SELECT wersja, opis FROM wersja_bazy WHERE modul = 'Projekty' ORDER BY wersja")))
            steps << QString::number(row.Int(QStringLiteral("wersja"))) + QLatin1Char(' ') +
                         row.Text(QStringLiteral("opis"));
        // The whole list is compared, so adding, rewording or renumbering a step in the module has
        // to be matched here. An entry is the version, a space and the description.
        QCOMPARE(
            steps,
            (QStringList{
                "1 Projekty i zadania: projekty, kolumny tablicy Kanban, zadania, lista kontrolna, historia",
                "2 Projekty: rozliczenia zadań z klientem (stawki, roboczogodziny, rozliczenia z pozycjami)",
                "3 Projekty: koszty zewnętrzne (budżet, narzut, refaktura kosztów w rozliczeniach)",
                "4 Projekty: termin zadania w historii zmian zapisany stale jako yyyy-MM-dd",
                "5 Projekty: projekt wewnętrzny (poza fakturami sprzedaży)",
                "6 Projekty: indeks komentarzy zadań", "7 Projekty: indeks sum zadań na liście projektów"}));
        QVERIFY(db.Store->SchemaExists());
        // The call has to return without throwing on a database that is already up to date; an
        // exception escaping from it would fail the test. The table check comes after it, so it
        // also shows that the repeated call dropped nothing.
        db.Store->CreateSchema(); // nothing left to run
        // The table name doubles as the QVERIFY2 message, so a failure tells which table is
        // missing.
        for (const char* table :
             {"projekt", "projekt_kolumna", "zadanie", "zadanie_punkt", "zadanie_zdarzenie",
              "projekt_rozliczenie", "projekt_rozliczenie_pozycja", "projekt_rozliczenie_koszt"})
            QVERIFY2(TableExists(&db.Connection(), QString::fromLatin1(table)), table);
    }

    // Sends raw SQL past the store, so what refuses the bad values is the database itself and not
    // a check in the program.
    void constraintsHold()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const int column = db.Columns(project.Id)[0].Id;
        // Turns "did this statement throw" into a bool: an empty message is taken to mean that
        // nothing was thrown.
        auto fails = [&](const char* ASql) {
            return !ExceptionMessage([&] {
                        db.Connection().ExecuteDirect(QString::fromLatin1(ASql));
                    }).isEmpty();
        };
        // CHECK constraints are tested against rows, so these updates can fail only because the
        // project and its columns already exist. The allowed range of stan is 1 to 4, which makes
        // 5 the first value above it.
        QVERIFY(fails("UPDATE projekt SET stan = 5"));
        QVERIFY(fails("UPDATE projekt_kolumna SET limit_zadan = -1"));
        QVERIFY(
            fails("INSERT INTO projekt (id_firma, kod, nazwa) VALUES (999, 'X', 'X')")); // no such company
        // The unique key covers the company and the code together. The row clashes because the
        // fixture's WWW project belongs to company 1 as well.
        QVERIFY(fails("INSERT INTO projekt (id_firma, kod, nazwa) VALUES (1, 'WWW', 'X')")); // code taken
        // The task has to be there before the next statement: an UPDATE that touches no row would
        // break no foreign key and the check would fail.
        const int task = db.AddTask(project.Id, column);
        QVERIFY(fails("UPDATE zadanie SET id_uzytkownik_wykonawca = 77")); // no such user
        // Checklist items and history go with their task.
        db.Connection().Execute(
            QStringLiteral("INSERT INTO zadanie_punkt (id_zadanie, kolejnosc, tresc) VALUES (:t, 1, 'a')"),
            {{QStringLiteral("t"), task}});
        db.Connection().Execute(
            QStringLiteral("INSERT INTO zadanie_zdarzenie (id_zadanie, czas, rodzaj) VALUES (:t, "
                           "'2026-01-01 00:00:00.000', 1)"),
            {{QStringLiteral("t"), task}});
        // Deleting with plain SQL leaves the child rows to ON DELETE CASCADE. Both inserts before
        // it succeeded, so the zero counts that follow come from the cascade and not from tables
        // that were empty all along.
        db.Connection().Execute(QStringLiteral("DELETE FROM zadanie"));
        QCOMPARE(db.Count(QStringLiteral("zadanie_punkt")), qint64(0));
        QCOMPARE(db.Count(QStringLiteral("zadanie_zdarzenie")), qint64(0));
        // A task is billed at most once.
        const int billed = db.AddTask(project.Id, column);
        // The two billings carry different numbers, 1/2026 and 2/2026, so the refusal concerns the
        // task, which already stands in the first of them.
        db.BillTask(db.AddBilling(1, 2026), billed, C("10"));
        QVERIFY(!ExceptionMessage([&] { db.BillTask(db.AddBilling(2, 2026), billed, C("10")); }).isEmpty());
    }

    // Needs no server: the statement builders take the dialect from the connection and return
    // text, which is compared as it stands. The lists are indexed by position, so inserting a
    // statement into a step shifts the indexes used here.
    void sqlServerStatements()
    {
        auto server = UnconnectedConnection(QStringLiteral("SQL Server"));
        const QStringList v1 = ProjectTablesV1Sql(*server);
        // Checked before the indexing below, which reaches up to element 10; a shorter list would
        // otherwise be read past its end.
        QCOMPARE(v1.size(), 11);
        QCOMPARE(
            v1[0],
            QStringLiteral(
                "CREATE TABLE projekt (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
                "kod NVARCHAR(20) NOT NULL, nazwa NVARCHAR(200) NOT NULL, rodzaj SMALLINT DEFAULT 1 NOT "
                "NULL, "
                "stan SMALLINT DEFAULT 2 NOT NULL, klient_nazwa NVARCHAR(200), klient_nip NVARCHAR(20), "
                "data_rozpoczecia DATETIME2, data_zakonczenia DATETIME2, budzet_przychod DECIMAL(18,2) "
                "DEFAULT 0 "
                "NOT NULL, budzet_koszt DECIMAL(18,2) DEFAULT 0 NOT NULL, opis NVARCHAR(1000), "
                "nastepny_numer_zadania INTEGER DEFAULT 1 NOT NULL, utworzyl NVARCHAR(100), data_utworzenia "
                "DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, wersja INTEGER DEFAULT 0 NOT "
                "NULL, "
                "CONSTRAINT fk_projekt_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
                "uq_projekt_kod UNIQUE (id_firma, kod), CONSTRAINT ck_projekt_rodzaj CHECK (rodzaj BETWEEN 1 "
                "AND "
                "4), CONSTRAINT ck_projekt_stan CHECK (stan BETWEEN 1 AND 4))"));
        // The task table refers to projekt, which is created by the first statement, and to itself
        // for subtasks. None of its foreign keys has a delete rule, so the server refuses to
        // delete a task while subtasks still point to it. Task numbers are unique within a
        // project, not across projects.
        QCOMPARE(
            v1[3],
            QStringLiteral(
                "CREATE TABLE zadanie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_projekt INTEGER NOT "
                "NULL, "
                "id_projekt_kolumna INTEGER NOT NULL, id_zadanie_nadrzedne INTEGER, numer INTEGER NOT NULL, "
                "kolejnosc INTEGER DEFAULT 0 NOT NULL, tytul NVARCHAR(200) NOT NULL, opis NVARCHAR(MAX), "
                "priorytet SMALLINT DEFAULT 2 NOT NULL, termin DATETIME2, id_uzytkownik_wykonawca INTEGER, "
                "id_uzytkownik_zglaszajacy INTEGER, wstrzymane SMALLINT DEFAULT 0 NOT NULL, "
                "powod_wstrzymania "
                "NVARCHAR(200), data_zakonczenia DATETIME2, utworzyl NVARCHAR(100), data_utworzenia "
                "DATETIME2, "
                "zmienil NVARCHAR(100), data_modyfikacji DATETIME2, wersja INTEGER DEFAULT 0 NOT NULL, "
                "CONSTRAINT fk_zadanie_projekt FOREIGN KEY (id_projekt) REFERENCES projekt (id), CONSTRAINT "
                "fk_zadanie_projekt_kolumna FOREIGN KEY (id_projekt_kolumna) REFERENCES projekt_kolumna "
                "(id), "
                "CONSTRAINT fk_zadanie_nadrzedne FOREIGN KEY (id_zadanie_nadrzedne) REFERENCES zadanie (id), "
                "CONSTRAINT fk_zadanie_wykonawca FOREIGN KEY (id_uzytkownik_wykonawca) REFERENCES uzytkownik "
                "(id), CONSTRAINT fk_zadanie_zglaszajacy FOREIGN KEY (id_uzytkownik_zglaszajacy) REFERENCES "
                "uzytkownik (id), CONSTRAINT uq_zadanie_numer UNIQUE (id_projekt, numer), CONSTRAINT "
                "ck_zadanie_priorytet CHECK (priorytet BETWEEN 1 AND 4))"));
        // History rows cascade with their task, and rodzaj accepts 1 to 7, so an eighth kind of
        // event would need the constraint changed as well.
        QCOMPARE(v1[9], QStringLiteral(
                            "CREATE TABLE zadanie_zdarzenie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                            "id_zadanie INTEGER NOT NULL, uzytkownik NVARCHAR(100), czas DATETIME2 NOT NULL, "
                            "rodzaj SMALLINT NOT NULL, tresc NVARCHAR(1000), wartosc_przed NVARCHAR(100), "
                            "wartosc_po NVARCHAR(100), CONSTRAINT fk_zadanie_zdarzenie_zadanie FOREIGN KEY "
                            "(id_zadanie) REFERENCES zadanie (id) ON DELETE CASCADE, CONSTRAINT "
                            "ck_zadanie_zdarzenie_rodzaj CHECK (rodzaj BETWEEN 1 AND 7))"));
        // With id_zadanie first and czas second, the index serves reading the history of one task
        // in order of time.
        QCOMPARE(v1[10],
                 QStringLiteral(
                     "CREATE INDEX ix_zadanie_zdarzenie_zadanie ON zadanie_zdarzenie (id_zadanie, czas)"));

        const QStringList v2 = ProjectBillingV2Sql(*server);
        // mid(2, 2) takes the statements at indexes 2 and 3. Both columns are NOT NULL, and SQL
        // Server can add such a column to a table that already holds rows because a DEFAULT
        // supplies their value.
        QCOMPARE(v2.mid(2, 2),
                 (QStringList{"ALTER TABLE projekt ADD stawka_vat NVARCHAR(5) DEFAULT '23' NOT NULL",
                              "ALTER TABLE projekt ADD podstawa_rozliczenia SMALLINT DEFAULT 2 NOT NULL"}));
        // Nullable, so it needs no default for existing tasks. Its 512 characters equal the length
        // of nazwa in the billing items.
        QCOMPARE(v2[9], QStringLiteral("ALTER TABLE zadanie ADD opis_dla_klienta NVARCHAR(512)"));
        // The unique key is on id_zadanie alone, so a task can stand in one item across all
        // billings. Items cascade with their billing but not with their task, which means that a
        // billed task cannot be deleted by plain SQL either.
        QCOMPARE(
            v2[11],
            QStringLiteral(
                "CREATE TABLE projekt_rozliczenie_pozycja (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                "id_rozliczenie INTEGER NOT NULL, id_zadanie INTEGER NOT NULL, kolejnosc SMALLINT NOT NULL, "
                "nazwa "
                "NVARCHAR(512) NOT NULL, godziny DECIMAL(9,2) NOT NULL, stawka DECIMAL(18,2) NOT NULL, netto "
                "DECIMAL(18,2) NOT NULL, stawka_vat NVARCHAR(5) NOT NULL, godziny_planowane DECIMAL(9,2) NOT "
                "NULL, godziny_rzeczywiste DECIMAL(9,2) NOT NULL, stawka_wewnetrzna DECIMAL(18,2) NOT NULL, "
                "koszt_planowany DECIMAL(18,2) NOT NULL, koszt_rzeczywisty DECIMAL(18,2) NOT NULL, "
                "CONSTRAINT "
                "fk_projekt_rozliczenie_pozycja_rozliczenie FOREIGN KEY (id_rozliczenie) REFERENCES "
                "projekt_rozliczenie (id) ON DELETE CASCADE, CONSTRAINT "
                "fk_projekt_rozliczenie_pozycja_zadanie "
                "FOREIGN KEY (id_zadanie) REFERENCES zadanie (id), CONSTRAINT "
                "uq_projekt_rozliczenie_pozycja_zadanie UNIQUE (id_zadanie))"));

        const QStringList v3 = ProjectCostsV3Sql(*server);
        QCOMPARE(
            v3.mid(0, 2),
            (QStringList{"ALTER TABLE projekt ADD budzet_koszt_zewnetrzny DECIMAL(18,2) DEFAULT 0 NOT NULL",
                         "ALTER TABLE projekt ADD narzut DECIMAL(9,2) DEFAULT 0 NOT NULL"}));
        // Only the tail of the statement is compared. The key does not include the billing, so one
        // combination of source, id and position can be stored once in the whole table.
        QVERIFY(v3[2].endsWith(QStringLiteral(
            "CONSTRAINT ck_projekt_rozliczenie_koszt_zrodlo CHECK (zrodlo BETWEEN 1 AND 3), CONSTRAINT "
            "uq_projekt_rozliczenie_koszt_zrodlo UNIQUE (zrodlo, id_zrodla, pozycja_zrodla))")));
        QCOMPARE(InternalProjectFlagV5Sql(*server),
                 QStringList{"ALTER TABLE projekt ADD wewnetrzny SMALLINT DEFAULT 0 NOT NULL"});
    }

    // Step one has to check the kind of database before it sends anything; the name in brackets is
    // the one the connection was made with.
    void stepOneRefusesOtherDatabases()
    {
        // Not connected: any statement would fail with the connection's own message instead.
        auto other = UnconnectedConnection(QStringLiteral("MySQL"));
        QCOMPARE(ExceptionMessage([&] { CreateProjectTablesV1(*other); }),
                 QStringLiteral("Projekty są obsługiwane w bazach SQL Server i SQLite (wybrano: MySQL)."));
    }

    // The rows fix the rule for the old text: exactly two digits, dot, two digits, dot, four
    // digits. "31.12.2025" is turned round to "2025-12-31", and text of another shape comes back
    // unchanged.
    void legacyDueDateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("converted");
        QTest::newRow("day.month.year") << "31.12.2025"
                                        << "2025-12-31";
        // The digits are rearranged without asking whether they form a date, so month 99 passes
        // through.
        QTest::newRow("digits not checked") << "99.99.2025"
                                            << "2025-99-99";
        // One digit short of the expected shape: "1.12.2025" has nine characters instead of ten,
        // so it is left alone rather than padded.
        QTest::newRow("short day") << "1.12.2025"
                                   << "1.12.2025";
        // Text in the new form has to survive unchanged, otherwise running the conversion twice
        // would damage it.
        QTest::newRow("already converted") << "2025-12-31"
                                           << "2025-12-31";
        QTest::newRow("hyphens") << "31-12-2025"
                                 << "31-12-2025";
        QTest::newRow("two-digit year") << "31.12.25"
                                        << "31.12.25";
        QTest::newRow("letter") << "3a.12.2025"
                                << "3a.12.2025";
        QTest::newRow("empty") << ""
                               << "";
    }
    void legacyDueDateText()
    {
        QFETCH(QString, text);
        QFETCH(QString, converted);
        QCOMPARE(ConvertLegacyDueDateText(text), converted);
    }

    // Runs the conversion over stored history and pins down which kind of event it touches and
    // what its return value counts.
    void legacyDueDateEvents()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const int task = db.AddTask(project.Id, db.Columns(project.Id)[0].Id);
        // Inserts rows directly because the test needs the old text form in the table. A null
        // QVariant is stored as NULL.
        auto event = [&](int AKind, const QVariant& AOld, const QVariant& ANew) {
            db.Connection().Execute(QStringLiteral("INSERT INTO zadanie_zdarzenie (id_zadanie, czas, rodzaj, "
                                                   "wartosc_przed, wartosc_po) VALUES (:t, :c, :r, :p, :n)"),
                                    {{QStringLiteral("t"), task},
                                     {QStringLiteral("c"), db.Clock},
                                     {QStringLiteral("r"), AKind},
                                     {QStringLiteral("p"), AOld},
                                     {QStringLiteral("n"), ANew}});
        };
        event(5, QStringLiteral("01.02.2025"), QStringLiteral("31.12.2025")); // both converted: counted twice
        event(5, QVariant(), QStringLiteral("2025-12-31"));
        event(3, QStringLiteral("01.02.2025"), QStringLiteral("31.12.2025")); // a move: not touched
        // The result counts converted values, not rows: the first event gives 2, the second gives
        // 0 because one side is NULL and the other already converted, and the third gives 0
        // because its kind is 3 and not 5.
        QCOMPARE(ConvertLegacyDueDateEvents(db.Connection()), 2);
        QStringList values;
        for (const TDbRow& row : db.Connection().Query(
                 QStringLiteral("SELECT wartosc_przed, wartosc_po FROM zadanie_zdarzenie ORDER BY id")))
            values << row.Text(QStringLiteral("wartosc_przed")) + QLatin1Char('|') +
                          row.Text(QStringLiteral("wartosc_po"));
        // The NULL old value reads as empty text, hence the line that begins with the bar. The
        // third line keeps its dots although they match the old form.
        QCOMPARE(values, (QStringList{"2025-02-01|2025-12-31", "|2025-12-31", "01.02.2025|31.12.2025"}));
        // A second run finds nothing to convert, so the step can be repeated without changing the
        // data.
        QCOMPARE(ConvertLegacyDueDateEvents(db.Connection()), 0);
    }

    // Covers the text that tells whether a user still appears in projects, both called directly
    // and through the function handed over at registration. An empty result means that the user is
    // not in use there.
    void userUsage()
    {
        // This database has no project tables, and the check has to answer with empty text instead
        // of failing on a missing table.
        TTestDatabase empty;
        QCOMPARE(ProjectsUserUsage(empty.Connection(), 1), QString()); // no task table yet

        TProjectStoreDatabase db;
        db.AddUser(1, QStringLiteral("jan"), QString());
        db.AddUser(2, QStringLiteral("ewa"), QString());
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        // One row object serves for two tasks. In the first, user 1 is assignee and reporter; in
        // the second, after the assignee is set to 0, reporter only. Counting roles would give 3,
        // counting tasks gives 2.
        TTaskRow row;
        row.ColumnId = db.Columns(project.Id)[0].Id;
        row.AssigneeId = 1;
        row.ReporterId = 1;
        db.AddTask(project.Id, row);
        row.AssigneeId = 0;
        db.AddTask(project.Id, row);

        QString name;
        std::function<QString(TDbConnection&, int)> check;
        // The callback stands in for the registry and keeps the name and the check, so that the
        // check can be called later the way a registry would do it.
        RegisterProjectsUserUsage(
            [&](const QString& AName, std::function<QString(TDbConnection&, int)> ACheck) {
                name = AName;
                check = std::move(ACheck);
            });
        QCOMPARE(name, QStringLiteral("Projekty"));
        QCOMPARE(check(db.Connection(), 1),
                 QStringLiteral("jest wykonawcą lub zgłaszającym zadań w projektach (2)"));
        // User 2 exists but has no task, so a known user alone does not produce a text.
        QCOMPARE(check(db.Connection(), 2), QString());
        QCOMPARE(db.Store->Tasks().UserTaskCount(1), 2);
    }
};

// The class is declared in a source file, so its moc output has to be included here, after the
// declaration, for the Q_OBJECT class to link.
ORVELA_TEST_MAIN(TestProjectSchema)
#include "tst_uProjectSchema.moc"
