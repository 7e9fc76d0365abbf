/*
 * Turns failure codes from file operations, SQLite and SQL Server's ODBC driver into Polish
 * sentences for the user. DatabaseFailureText sends a database error down one of two paths. The
 * SQLite path tests whole extended codes first, then the driver's words, then the primary code
 * through SQLiteErrorText. The SQL Server path splits the native code into a set of words and
 * tries groups of codes and phrases in a fixed order, where the first match wins. Both end in a
 * general sentence, so they return a text even for an unknown code. File errors go through a
 * separate switch in FileErrorText.
 */
#include "uAppErrorText.h"

#include "uDbError.h"

#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace {

QString SystemError(int AErrno)
{
    // The text is copied into a QString at once, because a later strerror call may overwrite the C
    // library's buffer.
    return QString::fromLocal8Bit(std::strerror(AErrno));
}

// The sentences shared by both databases.
QString MissingTablesText()
{
    return QStringLiteral("W bazie danych brakuje tabel programu - plik lub baza mogły zostać opróżnione "
                          "albo podmienione na inną. Zamknij program i odtwórz bazę z kopii zapasowej "
                          "(„Kopia bazy”); jeśli baza jest w porządku, przekaż administratorowi szczegóły "
                          "błędu z dziennika programu.");
}

// A foreign key breaks in two ways, by pointing at a row that is gone or by deleting one still in
// use. The error code is the same for both, so the sentence has to name both.
QString RelatedDataText()
{
    return QStringLiteral("Zmiany nie zostały zapisane, bo dotyczą danych powiązanych z innymi (na przykład "
                          "wpisu, który ktoś w tej chwili usunął albo który jest jeszcze używany) - odśwież "
                          "dane i spróbuj ponownie.");
}

QString TooLongText()
{
    return QStringLiteral("Tekst jest za długi, by zapisać go w bazie danych - skróć go i spróbuj ponownie.");
}

// True when at least one phrase occurs anywhere in the text, whatever the case of the letters. The
// phrases are read as Latin-1, so they have to stay plain English driver wording.
bool Mentions(const QString& AText, std::initializer_list<const char*> APhrases)
{
    for (const char* phrase : APhrases)
        if (AText.contains(QLatin1String(phrase), Qt::CaseInsensitive))
            return true;
    return false;
}

// Expects the extended result code as decimal text. Empty or non-numeric text leaves ok false,
// which skips all the tests and gives the general sentence at the end.
QString SQLiteFailureText(const QString& ANativeCode, const QString& ADriverText)
{
    bool ok = false;
    const int code = ANativeCode.trimmed().toInt(&ok);
    if (ok) {
        // Whole extended codes must be compared before any masking. SQLITE_READONLY_DBMOVED is
        // 1032, and 1032 & 0xFF is 8, plain SQLITE_READONLY, so testing the low byte first would
        // tell the user to check write permissions instead of restoring the moved file.
        switch (code) {
        case SQLITE_READONLY_DBMOVED:
            return QStringLiteral(
                "Plik bazy danych został usunięty albo przeniesiony w czasie pracy programu - "
                "zmiany nie mogą zostać zapisane. Zamknij program, przywróć plik bazy na "
                "miejsce (albo odtwórz go z kopii zapasowej) i uruchom program ponownie.");
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            return DuplicateDataText();
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return RelatedDataText();
        default:
            break;
        }
        // SQLITE_ERROR covers almost every fault in a statement, so the code alone cannot show
        // that a table or column is missing; only the driver's words can.
        if ((code & 0xFF) == SQLITE_ERROR &&
            Mentions(ADriverText, {"no such table", "no such column", "has no column named"}))
            return MissingTablesText();
        // Codes without a sentence come back empty and fall through. A NOT NULL violation is 1299,
        // whose low byte 19 has no case in SQLiteErrorText, so it ends in the general sentence.
        const QString sentence = SQLiteErrorText(code);
        if (!sentence.isEmpty())
            return sentence;
    }
    return QStringLiteral("Baza danych nie wykonała polecenia programu. Spróbuj ponownie; jeśli błąd się "
                          "powtórzy, przekaż administratorowi szczegóły błędu z dziennika programu.");
}

// The error numbers and ODBC states among the words of a code ("08001", "28000;18456").
QSet<QString> CodeParts(const QString& ANativeCode)
{
    // The hyphen is not a separator, so a negative number such as "-1" stays distinct from "1".
    // Parts remain text, which keeps the leading zero of "08001".
    static const QRegularExpression separators(QStringLiteral("[^0-9A-Za-z-]+"));
    QSet<QString> parts;
    // Upper-casing lets a state such as "hyt00" match the spelling used in the tests; the set also
    // drops repeated codes.
    for (const QString& part : ANativeCode.split(separators, Qt::SkipEmptyParts))
        parts.insert(part.toUpper());
    return parts;
}

// Compares whole parts, not substrings, so "208" is not found in a code of "1208". Codes passed
// here must be in upper case, as CodeParts stores them.
bool HasAny(const QSet<QString>& AParts, std::initializer_list<const char*> ACodes)
{
    for (const char* code : ACodes)
        if (AParts.contains(QLatin1String(code)))
            return true;
    return false;
}

// The order of the tests is part of the result: one failure often carries several codes, and the
// first group that matches decides the sentence. A new group belongs before those that are less
// specific than it.
QString SqlServerFailureText(const QString& ANativeCode, const QString& ADriverText)
{
    const QSet<QString> code = CodeParts(ANativeCode);
    const QString& text = ADriverText;
    // The server's own numbers first: they say the most. Then the states and the words of the
    // ODBC driver (FreeTDS gives its connection failures with numbers of its own, 20xxx).
    if (HasAny(code, {"2627", "2601"}))
        return DuplicateDataText();
    if (HasAny(code, {"547"}))
        return RelatedDataText();
    if (HasAny(code, {"8152", "2628"}))
        return TooLongText();
    if (HasAny(code, {"1205", "1222", "40001"}))
        return DatabaseBusyText();
    // From here on many tests accept either a code or a phrase, so a failure is still recognised
    // when the driver passes on only one of them.
    if (HasAny(code, {"208", "207", "42S02", "42S22"}) ||
        Mentions(text, {"Invalid object name", "Invalid column name"}))
        return MissingTablesText();
    // A database the server cannot open comes with a failed login as well: it is the better clue.
    if (HasAny(code, {"4060", "911"}) || Mentions(text, {"Cannot open database"}))
        return QStringLiteral(
            "Serwer SQL Server nie otworzył bazy danych - sprawdź nazwę bazy w ustawieniach "
            "połączenia i czy użytkownik ma do niej dostęp.");
    // Reached only when nothing pointed to the database itself. "28000;18456" ends here, while
    // "4060;28000" has already returned the sentence about the database name.
    if (HasAny(code, {"18456", "18452", "18470", "18487", "18488", "20014", "28000"}) ||
        Mentions(text, {"Login failed", "Login incorrect"}))
        return QStringLiteral(
            "Serwer SQL Server odrzucił logowanie - sprawdź nazwę użytkownika i hasło (albo "
            "sposób logowania) w ustawieniach połączenia z bazą danych.");
    if (HasAny(code, {"924", "927", "942", "952"}))
        return QStringLiteral("Baza danych na serwerze SQL Server jest teraz niedostępna (na przykład jest "
                              "odtwarzana z kopii albo wyłączona) - spróbuj ponownie później albo poproś "
                              "administratora serwera o sprawdzenie bazy.");
    if (HasAny(code, {"229", "230", "262", "297", "300", "916", "15247"}) ||
        Mentions(text, {"permission was denied", "permission denied"}))
        return QStringLiteral(
            "Użytkownik połączenia nie ma na serwerze SQL Server uprawnień do tej operacji - "
            "poproś administratora serwera o uprawnienia albo połącz się jako inny "
            "użytkownik.");
    if (HasAny(code, {"1101", "1105", "9002"}))
        return QStringLiteral("Na serwerze SQL Server zabrakło miejsca na bazę danych lub jej dziennik - "
                              "poproś administratora serwera o zwolnienie miejsca i spróbuj ponownie.");
    if (HasAny(code, {"IM002", "IM003"}) ||
        Mentions(text, {"Data source name not found", "Can't open lib", "driver not found"}))
        return QStringLiteral("Nie znaleziono sterownika ODBC bazy SQL Server (FreeTDS) - zainstaluj "
                              "sterownik i spróbuj ponownie.");
    // An unknown host name is tested before the connection group below. With the code "08001" and
    // the text "Unknown host" the user is told to check the name, not the network and the port.
    if (HasAny(code, {"20012", "20013"}) ||
        Mentions(text, {"Unknown host", "Server name not found", "Name or service not known"}))
        return QStringLiteral("Nie znaleziono serwera SQL Server o podanej nazwie - sprawdź nazwę serwera (i "
                              "instancji) w ustawieniach połączenia oraz połączenie komputera z siecią.");
    // Timeouts also come before the connection group: "08001" with "Login timeout expired" matches
    // the phrase here and gets the sentence about a server that did not answer.
    if (HasAny(code, {"20003", "HYT00", "HYT01"}) || Mentions(text, {"timed out", "timeout expired"}))
        return QStringLiteral("Serwer SQL Server nie odpowiedział w wyznaczonym czasie - sprawdź, czy serwer "
                              "działa i czy sieć jest dostępna, a potem spróbuj ponownie.");
    // The broadest of the connection tests, and so the last one; moved higher, it would hide the
    // more exact reasons above.
    if (HasAny(code, {"08001", "08S01", "08004", "20002", "20004", "20006", "20009", "20017"}) ||
        Mentions(text, {"Unable to connect", "Adaptive Server is unavailable", "Communication link failure",
                        "connection refused", "Unexpected EOF", "Read from the server failed",
                        "Write to the server failed"}))
        return QStringLiteral(
            "Nie można połączyć się z serwerem SQL Server albo połączenie zostało przerwane - "
            "sprawdź, czy serwer jest uruchomiony, czy jego nazwa i port są poprawne i czy "
            "komputer ma połączenie z siecią, a potem spróbuj ponownie.");
    return QStringLiteral(
        "Serwer SQL Server nie wykonał polecenia programu. Spróbuj ponownie; jeśli błąd się "
        "powtórzy, przekaż administratorowi szczegóły błędu z dziennika programu.");
}

} // namespace

// The caller passes the error number, so it has to save errno right after the failed call, before
// another call can change it. The result starts in lower case because it continues the caller's
// own sentence.
QString FileErrorText(int AErrno, const QString& AFileName)
{
    // This piece closes the clause with a full stop, so each piece of advice added after it starts
    // with a blank and a capital letter.
    const QString file = QStringLiteral(" (") + AFileName + QStringLiteral(").");
    switch (AErrno) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("brak miejsca na dysku") + file +
               QStringLiteral(" Zwolnij miejsce na dysku i spróbuj ponownie.");
    case EFBIG:
        return QStringLiteral("plik jest za duży dla tego dysku") + file +
               QStringLiteral(" Wybierz katalog na innym dysku.");
    case EACCES:
    case EPERM:
        return QStringLiteral("brak uprawnień do pliku lub katalogu") + file +
               QStringLiteral(" Sprawdź prawa dostępu albo wybierz inny katalog.");
    case EROFS:
        return QStringLiteral("dysk jest tylko do odczytu") + file + QStringLiteral(" Wybierz inny katalog.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("nie ma takiego pliku lub katalogu") + file +
               QStringLiteral(" Sprawdź, czy dysk jest podłączony i czy ścieżka jest poprawna.");
    case EISDIR:
        return QStringLiteral("ścieżka wskazuje katalog, a nie plik") + file +
               QStringLiteral(" Podaj ścieżkę pliku.");
    case ENAMETOOLONG:
        return QStringLiteral("ścieżka pliku jest za długa") + file +
               QStringLiteral(" Wybierz krótszą ścieżkę.");
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("plik lub katalog o tej nazwie już istnieje") + file +
               QStringLiteral(" Usuń go albo wybierz inną nazwę.");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("plik jest używany przez inny program") + file +
               QStringLiteral(" Zamknij ten program i spróbuj ponownie.");
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return QStringLiteral("system nie ma wolnych zasobów, by otworzyć plik") + file +
               QStringLiteral(" Zamknij inne programy i spróbuj ponownie.");
    case EIO:
        return QStringLiteral("błąd odczytu lub zapisu dysku") + file +
               QStringLiteral(" Sprawdź dysk (lub połączenie z dyskiem sieciowym) i spróbuj ponownie.");
    // A rename cannot cross file systems, hence the advice to pick a directory on the same disk.
    case EXDEV:
        return QStringLiteral("nie można przenieść pliku na inny dysk") + file +
               QStringLiteral(" Wybierz katalog na tym samym dysku.");
    default:
        break;
    }
    // The one branch that adds the system's own text, since without it an unlisted number would
    // leave the administrator nothing to go by.
    return QStringLiteral("nieoczekiwany błąd systemu plików") + file +
           QStringLiteral(
               " Spróbuj ponownie; jeśli błąd się powtórzy, przekaż ten komunikat administratorowi (") +
           SystemError(AErrno) + QStringLiteral(").");
}

QString SQLiteErrorText(int AResultCode)
{
    // The low byte of an extended code is its primary code, so one case serves a whole family:
    // SQLITE_IOERR_WRITE is 778, and 778 & 0xFF is 10, SQLITE_IOERR.
    switch (AResultCode & 0xFF) {
    // The directory is mentioned too because SQLite creates its journal beside the database file
    // and needs write access to both.
    case SQLITE_READONLY:
        return QStringLiteral("Baza danych jest tylko do odczytu - sprawdź prawa zapisu do pliku bazy i jego "
                              "katalogu.");
    case SQLITE_CORRUPT:
        return QStringLiteral("Plik bazy danych jest uszkodzony - odtwórz bazę z kopii zapasowej.");
    case SQLITE_NOTADB:
        return QStringLiteral("Plik nie jest bazą danych programu albo jest uszkodzony.");
    case SQLITE_FULL:
        return QStringLiteral("Brak miejsca na dysku - zwolnij miejsce i spróbuj ponownie.");
    case SQLITE_IOERR:
        return QStringLiteral("Błąd odczytu lub zapisu pliku bazy danych - sprawdź dysk (lub połączenie z "
                              "dyskiem sieciowym) i spróbuj ponownie.");
    case SQLITE_CANTOPEN:
        return QStringLiteral(
            "Nie można otworzyć pliku bazy danych - sprawdź, czy plik i jego katalog istnieją "
            "i czy masz do nich prawa.");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("Brak uprawnień do pliku bazy danych - sprawdź prawa dostępu do pliku i jego "
                              "katalogu.");
    case SQLITE_NOMEM:
        return QStringLiteral("Zabrakło pamięci - zamknij inne programy i spróbuj ponownie.");
    case SQLITE_TOOBIG:
        return QStringLiteral(
            "Dane są za duże, by zapisać je w bazie danych - zmniejsz je (na przykład skróć "
            "tekst) i spróbuj ponownie.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseBusyText();
    default:
        break;
    }
    // Empty means "no sentence of its own". SQLiteFailureText relies on this to choose its general
    // sentence, so a default text here would replace that one.
    return QString();
}

// The flag must match the source of the code, as the number ranges overlap. SQL Server's 262 means
// a missing permission, but read as SQLite's it gives 262 & 0xFF = 6, SQLITE_LOCKED, and the user
// would be told that the database is busy.
QString DatabaseFailureText(bool ASqlServer, const QString& ANativeCode, const QString& ADriverText)
{
    return ASqlServer ? SqlServerFailureText(ANativeCode, ADriverText)
                      : SQLiteFailureText(ANativeCode, ADriverText);
}
