/*
 * Gives SQLite the Polish alphabet order and Polish letter functions. Registration hands SQLite
 * one callback shared by the collations and one shared by the functions, each time with an enum
 * value packed into the user-data pointer. When a query runs, SQLite passes that value back, and
 * the callback wraps the raw UTF-16 bytes as Qt text and picks the rule by it. RemovePolishAccents
 * and ComparePolish need no connection and can be called directly.
 */
#include "uDbPolish.h"

#include "uAppFormat.h"
#include "uAppText.h"
#include "uDbError.h"

#include <QCollator>
#include <sqlite3.h>

namespace {

enum TPolishCollation
{
    pcPolish,
    pcPolishCI,
    pcPolishCIAI
};

enum TPolishFunction
{
    pfUpper,
    pfLower,
    pfUnaccent
};

// Without accents: the Polish letters lose their marks, and any other letter its combining
// marks after canonical decomposition ("é" and "e" compare equal).
QString WithoutAccents(QStringView AText)
{
    // The letter table must come first: ł and Ł have no canonical decomposition, so normalisation
    // alone would leave them as they are. Then é splits into e and U+0301, and the loop drops the
    // mark.
    const QString decomposed = RemovePolishAccents(AText.toString()).normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            result += c;
    return result;
}

int Sign(int AValue)
{
    return AValue < 0 ? -1 : (AValue > 0 ? 1 : 0);
}

// SQLite gives the lengths in bytes, so "kot" arrives as 6 and becomes a view of 3 characters. No
// exception may cross SQLite's C code, and a collation cannot report an error, so a failure ends
// as 0, equal.
int CollatePolish(void* AKind, int ALength1, const void* AText1, int ALength2, const void* AText2)
{
    try {
        const QStringView text1(static_cast<const QChar*>(AText1), ALength1 / 2);
        const QStringView text2(static_cast<const QChar*>(AText2), ALength2 / 2);
        switch (TPolishCollation(reinterpret_cast<quintptr>(AKind))) {
        case pcPolish:
            return ComparePolish(text1, text2, false, false);
        case pcPolishCI:
            return ComparePolish(text1, text2, true, false);
        case pcPolishCIAI:
            return ComparePolish(text1, text2, true, true);
        }
    } catch (...) {
    }
    return 0;
}

void PolishFunction(sqlite3_context* AContext, int AArgCount, sqlite3_value** AArgs)
{
    if (AArgCount != 1 || sqlite3_value_type(AArgs[0]) == SQLITE_NULL) {
        sqlite3_result_null(AContext);
        return;
    }
    try {
        // The text must be fetched before its byte count: this call may convert the value, for
        // example the number 12 to "12", and the count has to describe the converted text.
        const void* data = sqlite3_value_text16(AArgs[0]);
        if (!data) {
            sqlite3_result_error_nomem(AContext);
            return;
        }
        const QString text(static_cast<const QChar*>(data), sqlite3_value_bytes16(AArgs[0]) / 2);
        QString result;
        switch (TPolishFunction(reinterpret_cast<quintptr>(sqlite3_user_data(AContext)))) {
        case pfUpper:
            result = UpperLocale(text);
            break;
        case pfLower:
            result = LowerLocale(text);
            break;
        // Changes the 18 Polish letters and nothing else: é stays é here, although POLISH_CI_AI
        // compares it equal to e.
        case pfUnaccent:
            result = RemovePolishAccents(text);
            break;
        }
        // The size is in bytes, two per QChar. SQLITE_TRANSIENT makes SQLite take its own copy,
        // needed because result is destroyed on return.
        sqlite3_result_text16(AContext, result.utf16(), int(result.size() * 2), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error(AContext, "PL function failed", -1);
    }
}

sqlite3* Handle(void* ASQLiteHandle)
{
    if (!ASQLiteHandle)
        throw EDatabaseError(
            QStringLiteral("Funkcje polskie można zarejestrować tylko w połączeniu SQLite."));
    return static_cast<sqlite3*>(ASQLiteHandle);
}

void Check(sqlite3* ADb, int AResult, const char* AName)
{
    if (AResult != SQLITE_OK)
        throw EDatabaseError(Format(QStringLiteral("Nie można zarejestrować %s w bazie SQLite: %s"),
                                    {QString::fromLatin1(AName), QString::fromUtf8(sqlite3_errmsg(ADb))}),
                             QString::number(AResult));
}

} // namespace

QString RemovePolishAccents(const QString& AText)
{
    // Paired by position: in "Łódź" Ł is found at 12, ó at 5 and ź at 7, which gives "Lodz"; d is
    // not found and stays.
    static const QString from = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    static const QString to = QStringLiteral("acelnoszzACELNOSZZ");
    QString result = AText;
    for (QChar& c : result) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
    }
    return result;
}

int ComparePolish(QStringView AText1, QStringView AText2, bool AIgnoreCase, bool AIgnoreAccents)
{
    QCollator& collator = PolishCollator(AIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    if (AIgnoreAccents)
        return Sign(collator.compare(WithoutAccents(AText1), WithoutAccents(AText2)));
    return Sign(collator.compare(AText1, AText2));
}

void RegisterPolishCollations(void* ASQLiteHandle)
{
    sqlite3* db = Handle(ASQLiteHandle);
    const struct
    {
        const char* Name;
        TPolishCollation Kind;
    } collations[] = {{"POLISH", pcPolish}, {"POLISH_CI", pcPolishCI}, {"POLISH_CI_AI", pcPolishCIAI}};
    // The destructor argument is null because the user data is a number, not memory to free.
    // Registrations belong to one connection, so a new connection needs them again.
    for (const auto& collation : collations)
        Check(db,
              sqlite3_create_collation_v2(db, collation.Name, SQLITE_UTF16,
                                          reinterpret_cast<void*>(quintptr(collation.Kind)), CollatePolish,
                                          nullptr),
              collation.Name);
}

void RegisterPolishFunctions(void* ASQLiteHandle)
{
    sqlite3* db = Handle(ASQLiteHandle);
    const struct
    {
        const char* Name;
        TPolishFunction Kind;
    } functions[] = {{"PL_UPPER", pfUpper}, {"PL_LOWER", pfLower}, {"PL_UNACCENT", pfUnaccent}};
    // SQLITE_DETERMINISTIC promises the same result for the same argument, which lets SQLite
    // accept the functions in indexes.
    for (const auto& function : functions)
        Check(db,
              sqlite3_create_function_v2(db, function.Name, 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                         reinterpret_cast<void*>(quintptr(function.Kind)), PolishFunction,
                                         nullptr, nullptr, nullptr),
              function.Name);
}
