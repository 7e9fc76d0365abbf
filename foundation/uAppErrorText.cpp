#include "uAppErrorText.h"

#include "uDbError.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace {

QString SystemError(int AErrno)
{
    return QString::fromLocal8Bit(std::strerror(AErrno));
}

} // namespace

QString FileErrorText(int AErrno, const QString& AFileName)
{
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
    case EXDEV:
        return QStringLiteral("nie można przenieść pliku na inny dysk") + file +
               QStringLiteral(" Wybierz katalog na tym samym dysku.");
    default:
        break;
    }
    return QStringLiteral("nieoczekiwany błąd systemu plików") + file +
           QStringLiteral(
               " Spróbuj ponownie; jeśli błąd się powtórzy, przekaż ten komunikat administratorowi (") +
           SystemError(AErrno) + QStringLiteral(").");
}

QString SQLiteErrorText(int AResultCode)
{
    switch (AResultCode & 0xFF) {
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
        return QStringLiteral("Błąd odczytu lub zapisu pliku bazy danych.");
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
        return QStringLiteral("Dane są za duże, by zapisać je w bazie danych.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseBusyText();
    default:
        break;
    }
    return QString();
}
