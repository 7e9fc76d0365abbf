/*
 * Runs pairs of error code and driver text through DatabaseFailureText and compares the start of
 * the resulting sentence, with one table row for each failure. A flag chooses between the SQLite
 * and SQL Server readings of the code. The second test wraps such a sentence in an EDatabaseError
 * and follows the driver's words into the details and the log text. Several rows share a code or a
 * phrase on purpose, so they also fix which clue must win.
 */
#include "foundation/uAppErrorText.h"
#include "foundation/uDbError.h"
#include "uTestSupport.h"

// Every failure a database reports reaches the user as a Polish sentence that says what happened
// and what to do: the drivers' own words (SQLite's, FreeTDS's, SQL Server's) help to tell the
// failures apart but never stand in the sentence.
class TestAppErrorText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A row gives only the beginning of its sentence, so the advice that follows can be reworded
    // without touching the table. Rows that expect the same constant or the same function's text
    // must end in the same message, whichever database reported the failure.
    void databaseFailuresAreSaidInPolish_data()
    {
        QTest::addColumn<bool>("sqlServer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("sentence"); // its beginning

        const QString missingTables = QStringLiteral("W bazie danych brakuje tabel programu - plik lub baza "
                                                     "mogły zostać opróżnione albo podmienione na inną.");
        const QString generalSQLite = QStringLiteral("Baza danych nie wykonała polecenia programu.");
        // Code 1 is SQLite's general error and also comes with the syntax error further down, so
        // here the words have to decide. A rule based on the code alone would report missing
        // tables for a faulty statement.
        QTest::newRow("SQLite: a table gone") << false << "1"
                                              << "no such table: uzytkownik" << missingTables;
        QTest::newRow("SQLite: a column gone") << false << "1"
                                               << "no such column: skala_okien" << missingTables;
        // The words are the same as in the read-only row below, so only the code separates the
        // two. 1032 is 4 * 256 + 8, an extended form of code 8; cutting it to its low byte before
        // this case is recognised would turn a removed file into a read-only one.
        QTest::newRow("SQLite: a file removed under the program")
            << false << "1032"
            << "attempt to write a readonly database"
            << "Plik bazy danych został usunięty albo przeniesiony w czasie pracy programu";
        QTest::newRow("SQLite: read-only") << false << "8"
                                           << "attempt to write a readonly database"
                                           << "Baza danych jest tylko do odczytu";
        QTest::newRow("SQLite: disk full") << false << "13"
                                           << "database or disk is full"
                                           << "Brak miejsca na dysku";
        QTest::newRow("SQLite: damaged") << false << "11"
                                         << "database disk image is malformed"
                                         << "Plik bazy danych jest uszkodzony";
        QTest::newRow("SQLite: not a database") << false << "26"
                                                << "file is not a database"
                                                << "Plik nie jest bazą danych programu";
        QTest::newRow("SQLite: cannot open") << false << "14"
                                             << "unable to open database file"
                                             << "Nie można otworzyć pliku bazy danych";
        QTest::newRow("SQLite: busy") << false << "5"
                                      << "database is locked" << DatabaseBusyText();
        // 2067 is 8 * 256 + 19 and 787 in the next row is 3 * 256 + 19. Both reduce to the same
        // primary code 19, so the full code or the words must tell a duplicate from related data.
        QTest::newRow("SQLite: duplicate") << false << "2067"
                                           << "UNIQUE constraint failed: firma.nip" << DuplicateDataText();
        QTest::newRow("SQLite: related data") << false << "787"
                                              << "FOREIGN KEY constraint failed"
                                              << "Zmiany nie zostały zapisane, bo dotyczą danych powiązanych";
        QTest::newRow("SQLite: a fault of the statement") << false << "1"
                                                          << "near \"SELEC\": syntax error" << generalSQLite;
        // With no code and unfamiliar words there is still a full sentence, the general one,
        // rather than an empty text.
        QTest::newRow("SQLite: no code") << false << ""
                                         << "out of the blue" << generalSQLite;

        const QString notFound = QStringLiteral("Nie znaleziono serwera SQL Server o podanej nazwie");
        const QString unreachable = QStringLiteral("Nie można połączyć się z serwerem SQL Server");
        const QString login = QStringLiteral("Serwer SQL Server odrzucił logowanie");
        // The driver's text starts with the general "Unable to connect to data source" and names
        // the real cause only after it. The same general phrase stands alone in a row below that
        // expects the unreachable text, so the unknown host has to take precedence.
        QTest::newRow("FreeTDS: unknown host")
            << true << "20013"
            << "[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Unknown host "
               "machine name."
            << notFound;
        // The same words without a code must lead to the same sentence, so the code may not be a
        // requirement here.
        QTest::newRow("FreeTDS: unknown host, no code")
            << true << ""
            << "[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Unknown host "
               "machine name."
            << notFound;
        QTest::newRow("FreeTDS: server down")
            << true << "20009"
            << "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"
            << unreachable;
        // The code can be a five-character SQLSTATE instead of a server or driver number, so it
        // cannot be treated as an integer throughout.
        QTest::newRow("FreeTDS: connection state only")
            << true << "08001"
            << "[FreeTDS][SQL Server]Unable to connect to data source" << unreachable;
        QTest::newRow("FreeTDS: link broken")
            << true << "08S01"
            << "[FreeTDS][SQL Server]Communication link failure" << unreachable;
        QTest::newRow("FreeTDS: time-out") << true << "HYT00"
                                           << "[FreeTDS][SQL Server]Login timeout expired"
                                           << "Serwer SQL Server nie odpowiedział w wyznaczonym czasie";
        QTest::newRow("SQL Server: login failed")
            << true << "18456"
            << "[FreeTDS][SQL Server]Login failed for user 'sa'." << login;
        // State and number can arrive together, joined by a semicolon. The answer must equal that
        // of the row above, where the number stands alone.
        QTest::newRow("SQL Server: login failed, state and number")
            << true << "28000;18456"
            << "[FreeTDS][SQL Server]Login failed for user 'sa'." << login;
        // Shares code 18456 with the failed logins, and its words even include "Login failed for
        // user". The phrase about the database must therefore win over both the code and the login
        // phrase, or the user would be told to doubt the password instead of the database.
        QTest::newRow("SQL Server: no such database")
            << true << "18456"
            << "[FreeTDS][SQL Server]Cannot open database \"Orvela\" requested by the login. The login "
               "failed. "
               "[FreeTDS][SQL Server]Login failed for user 'sa'."
            << "Serwer SQL Server nie otworzył bazy danych";
        QTest::newRow("SQL Server: a table gone")
            << true << "208"
            << "[FreeTDS][SQL Server]Invalid object name 'uzytkownik'." << missingTables;
        QTest::newRow("SQL Server: no right")
            << true << "229"
            << "[FreeTDS][SQL Server]The SELECT permission was denied on the object 'uzytkownik'."
            << "Użytkownik połączenia nie ma na serwerze SQL Server uprawnień";
        // A deadlock gets the same text as a locked SQLite file.
        QTest::newRow("SQL Server: deadlock")
            << true << "1205"
            << "[FreeTDS][SQL Server]Transaction (Process ID 52) was deadlocked" << DatabaseBusyText();
        QTest::newRow("SQL Server: duplicate")
            << true << "23000;2627"
            << "[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint" << DuplicateDataText();
        QTest::newRow("SQL Server: text too long")
            << true << "8152"
            << "[FreeTDS][SQL Server]String or binary data would be truncated."
            << "Tekst jest za długi";
        QTest::newRow("SQL Server: log full")
            << true << "9002"
            << "[FreeTDS][SQL Server]The transaction log for database is full"
            << "Na serwerze SQL Server zabrakło miejsca";
        // 01000 is ODBC's general warning state and says nothing about a driver, so the words
        // about the library carry the meaning. They come from the driver manager, not from
        // FreeTDS.
        QTest::newRow("ODBC: no driver")
            << true << "01000"
            << "[unixODBC][Driver Manager]Can't open lib 'FreeTDS' : file not found"
            << "Nie znaleziono sterownika ODBC bazy SQL Server";
        // The fallback for SQL Server, given here as a whole sentence with its full stop.
        QTest::newRow("SQL Server: anything else") << true << "50000"
                                                   << "[FreeTDS][SQL Server]Something odd"
                                                   << "Serwer SQL Server nie wykonał polecenia programu.";
    }

    void databaseFailuresAreSaidInPolish()
    {
        QFETCH(bool, sqlServer);
        QFETCH(QString, code);
        QFETCH(QString, words);
        QFETCH(QString, sentence);
        const QString text = DatabaseFailureText(sqlServer, code, words);
        // The whole text is printed on failure, since the row name alone would not show which
        // sentence was chosen.
        QVERIFY2(text.startsWith(sentence), qPrintable(text));
        QVERIFY2(text.endsWith(QLatin1Char('.')), qPrintable(text));
        // Not a word of the driver's: no bracketed driver name, no English phrase of its text.
        QVERIFY2(!text.contains(QLatin1Char('[')), qPrintable(text));
        // Keeps what follows the last bracketed prefix: "[FreeTDS][SQL Server]Invalid object
        // name..." leaves "Invalid object name...", of which "Invalid obje" is searched for.
        // SQLite's words have no bracket, so lastIndexOf gives -1 and the whole text stays. A new
        // row needs words after its last bracket, because an empty tail is found in any text and
        // would fail the check.
        const QString tail = words.mid(words.lastIndexOf(QLatin1Char(']')) + 1);
        QVERIFY2(!text.contains(tail.left(12), Qt::CaseInsensitive), qPrintable(text));
    }

    // The error of the connection layer keeps the driver's words and code apart from the sentence,
    // for the log and the details of a message.
    void databaseErrorsCarryTheDriversWordsAsDetails()
    {
        // The sentence, the code, the kind of failure and the driver's words are passed
        // separately, so the details can be built without taking the sentence apart.
        const EDatabaseError error(
            DatabaseFailureText(false, QStringLiteral("1"), QStringLiteral("no such table: t")),
            QStringLiteral("1"), dbfOther, QStringLiteral("no such table: t"));
        QCOMPARE(error.DriverText(), QStringLiteral("no such table: t"));
        QCOMPARE(error.Details(), QStringLiteral("no such table: t (kod 1)"));
        QCOMPARE(ExceptionDetails(error), QStringLiteral("no such table: t (kod 1)"));
        // The log gets both halves on one line: the sentence first, then the details in square
        // brackets.
        QCOMPARE(ExceptionLogText(error), error.Message() + QStringLiteral(" [no such table: t (kod 1)]"));
        // Without driver words and code the details are empty, with no leftover "(kod )".
        QCOMPARE(EDatabaseError(QStringLiteral("Brak połączenia z bazą danych.")).Details(), QString());
        // An error without details is logged as its bare message, with no empty brackets after it.
        QCOMPARE(ExceptionLogText(EAppException(QStringLiteral("Zwykły błąd."))),
                 QStringLiteral("Zwykły błąd."));
    }
};

ORVELA_TEST_MAIN(TestAppErrorText)
#include "tst_uAppErrorText.moc"
