/*
 * Brings a company record into one stored form, checks it, and turns its kind into numbers and
 * captions. ValidateCompany works on the copy NormalizeCompany makes, tests the fields one after
 * another and returns the first error it meets. CompanyIdentity uses the same normalised copy, so
 * identifiers typed differently compare alike. The captions sit in one static array that
 * SetCompanyKindCaptions replaces and CompanyKindText reads without a lock, so they must be set
 * before other threads read them.
 */
#include "uCompany.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppInputText.h"
#include "foundation/uAppText.h"

#include <QHash>
#include <QRegularExpression>

namespace {

std::array<QString, 2>& KindCaptions()
{
    static std::array<QString, 2> captions;
    return captions;
}

// The anchored pattern must cover the whole text, so a valid number with anything before or after
// it fails. The cache keeps an entry for each distinct pattern, so patterns should be fixed texts,
// not ones built from input.
bool MatchesWhole(const QString& APattern, const QString& AText)
{
    // Each pattern is compiled once a thread: lists check the numbers of thousands of rows.
    thread_local QHash<QString, QRegularExpression> compiled;
    auto it = compiled.find(APattern);
    if (it == compiled.end())
        it = compiled.insert(APattern, QRegularExpression(QRegularExpression::anchoredPattern(APattern)));
    return it->match(AText).hasMatch();
}

// Turns "123-456-785" into "123456785". A letter stays and makes the later check fail, whereas
// DigitsOnly would drop it.
QString WithoutBlanksAndHyphens(const QString& AText)
{
    QString text = TrimText(AText);
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('-'));
    return text;
}

// Drops the time of day, so two entries of one date are equal; an invalid date becomes a null one.
QDateTime WholeDay(const QDateTime& AValue)
{
    return AValue.isValid() ? AValue.date().startOfDay() : QDateTime();
}

} // namespace

QString TCompany::FormattedNip() const
{
    // Separators are stripped first, so a number already written with hyphens comes out the same.
    const QString digits = DigitsOnly(Nip);
    if (digits.size() != 10)
        return digits;
    return digits.left(3) + QLatin1Char('-') + digits.mid(3, 3) + QLatin1Char('-') + digits.mid(6, 2) +
           QLatin1Char('-') + digits.mid(8, 2);
}

int CompanyKindValue(TCompanyKind AKind)
{
    // The enumeration starts at 0 and the stored numbers at 1: ckBusiness is 1, ckRevenueRecords
    // 2. Reordering the enumeration would change the meaning of stored rows and of the caption
    // positions.
    return int(AKind) + 1;
}

// Compares with each known number instead of casting, so a stored 3 raises an error and cannot
// become a kind that does not exist.
TCompanyKind CompanyKindFromValue(int AValue)
{
    if (AValue == 1)
        return ckBusiness;
    if (AValue == 2)
        return ckRevenueRecords;
    throw EArgumentOutOfRangeException(Format(QStringLiteral("Nieznany rodzaj firmy: %d."), {AValue}));
}

const std::array<QString, 2>& CompanyKindCaptions()
{
    return KindCaptions();
}

void SetCompanyKindCaptions(const std::array<QString, 2>& ACaptions)
{
    KindCaptions() = ACaptions;
}

QString CompanyKindText(TCompanyKind AKind)
{
    const QString& own = CompanyKindCaptions()[size_t(AKind)];
    if (!own.isEmpty())
        return own;
    return AKind == ckBusiness ? QStringLiteral("Działalność gospodarcza")
                               : QStringLiteral("Ewidencja przychodów (bez rozliczeń z US)");
}

// Assigning a fresh record also clears the id, so Save of the repository will insert the company
// as a new one.
void InitCompany(TCompany& ACompany, TCompanyKind AKind)
{
    ACompany = TCompany();
    ACompany.Kind = AKind;
}

// Id, kind and the two timestamps pass through unchanged; the caller's record is not touched.
TCompany NormalizeCompany(const TCompany& ACompany)
{
    TCompany c = ACompany;
    for (QString* text :
         {&c.ShortName, &c.Name, &c.FirstName, &c.LastName, &c.AddressLine1, &c.AddressLine2,
          &c.CorrAddressLine1, &c.CorrAddressLine2, &c.Voivodeship, &c.County, &c.Commune, &c.ZusShortName})
        *text = SingleLineText(*text);
    // "PL 123-456-32-18" becomes "1234563218"; a text without digits becomes an empty NIP.
    c.Nip = DigitsOnly(c.Nip);
    c.Regon = WithoutBlanksAndHyphens(SingleLineText(c.Regon));
    c.Bdo = WithoutBlanksAndHyphens(SingleLineText(c.Bdo));
    c.Email = LowerAscii(SingleLineText(c.Email));
    // Spaces go before the length check in ValidateCompany, so its limit of 16 does not count
    // them.
    c.Phone = SingleLineText(c.Phone).remove(QLatin1Char(' '));
    c.BirthDate = WholeDay(c.BirthDate);
    c.StartDate = WholeDay(c.StartDate);
    return c;
}

// The text that tells companies of one kind apart: the e-mail address for revenue records, the NIP
// for a business.
QString CompanyIdentity(const TCompany& ACompany)
{
    const TCompany c = NormalizeCompany(ACompany);
    return c.Kind == ckRevenueRecords ? c.Email : c.Nip;
}

int CompanyListCount(const TCompanies& AList)
{
    return int(AList.size());
}

void AddCompanyToList(TCompanies& AList, const TCompany& ACompany)
{
    AList.append(ACompany);
}

// Gives the first match or -1. Unsaved companies share the id 0, so searching for 0 finds the
// first of them.
int IndexOfCompany(const TCompanies& AList, int AId)
{
    for (int i = 0; i < AList.size(); ++i)
        if (AList.at(i).Id == AId)
            return i;
    return -1;
}

// HasError looks at the message alone, so an empty message here would count as success whatever
// the field.
TCompanyValidationResult CompanyValidationError(TCompanyField AField, const QString& AMessage)
{
    return TCompanyValidationResult{AField, AMessage};
}

QString DigitsOnly(const QString& AText)
{
    QString digits;
    // Only ASCII 0 to 9 are kept; digits of other scripts are dropped.
    for (QChar c : AText)
        if (c.unicode() >= '0' && c.unicode() <= '9')
            digits += c;
    return digits;
}

bool IsValidNip(const QString& AText)
{
    // Ten digits are certain after this test, so the indexing below stays in range. The first
    // digit cannot be 0, nor can the second and third both be: 101 and 110 may start a number, 100
    // may not.
    if (!MatchesWhole(QStringLiteral("[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}"), AText))
        return false;
    static const int weights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    // For 1234563218 the weighted sum of the first nine digits is 118, and 118 mod 11 is 8, the
    // tenth digit. A remainder of 10 has no digit, so such a number is refused.
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += AText.at(i).digitValue() * weights[i];
    const int remainder = sum % 11;
    return remainder != 10 && remainder == AText.at(9).digitValue();
}

bool IsValidEmail(const QString& AText)
{
    return AText.size() <= 255 && MatchesWhole(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+"), AText);
}

// Sums as many digits as there are weights, so the caller's weight list decides which part of the
// number is covered. Unlike in a NIP, a remainder of 10 counts as 0.
int RegonCheckDigit(const QString& ADigits, const QList<int>& AWeights)
{
    int sum = 0;
    for (int i = 0; i < AWeights.size() && i < ADigits.size(); ++i)
        sum += ADigits.at(i).digitValue() * AWeights.at(i);
    const int remainder = sum % 11;
    return remainder == 10 ? 0 : remainder;
}

bool IsValidRegon(const QString& AText)
{
    if (!MatchesWhole(QStringLiteral("(\\d{9}|\\d{14})"), AText))
        return false;
    // The first nine digits carry their own check digit in both lengths. For 123456785 the sum is
    // 192, and 192 mod 11 is 5, the ninth digit.
    if (RegonCheckDigit(AText, {8, 9, 2, 3, 4, 5, 6, 7}) != AText.at(8).digitValue())
        return false;
    // The long form has a second check digit over its first 13 digits: for 12345678512347 the sum
    // is 260, and 260 mod 11 is 7.
    if (AText.size() == 14 &&
        RegonCheckDigit(AText, {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8}) != AText.at(13).digitValue())
        return false;
    return true;
}

bool IsValidBdo(const QString& AText)
{
    return MatchesWhole(QStringLiteral("\\d{9}"), AText);
}

// The order of the tests decides which error the user sees first. The length limits equal the
// column widths in CompanyTable of the repository, so change both together.
TCompanyValidationResult ValidateCompany(const TCompany& ACompany, const QDate& AToday)
{
    const TCompany c = NormalizeCompany(ACompany);
    const QDate today = AToday.isValid() ? AToday : QDate::currentDate();
    // Lengths are counted in UTF-16 units, so a character outside the basic plane counts twice.
    auto tooLong = [](const QString& AText, int ALimit) { return AText.size() > ALimit; };
    auto fail = [](TCompanyField AField, const QString& APattern,
                   std::initializer_list<TFormatArg> AArgs = {}) {
        return CompanyValidationError(AField, AArgs.size() ? Format(APattern, AArgs) : APattern);
    };

    if (c.ShortName.isEmpty())
        return fail(cpfShortName, QStringLiteral("Podaj skróconą nazwę firmy - pokazywana na liście firm."));
    if (tooLong(c.ShortName, 100))
        return fail(cpfShortName, QStringLiteral("Skrócona nazwa może mieć najwyżej %d znaków."), {100});
    if (c.Name.isEmpty())
        return fail(cpfName, QStringLiteral("Podaj pełną nazwę firmy."));
    if (tooLong(c.Name, 512))
        return fail(cpfName, QStringLiteral("Nazwa może mieć najwyżej %d znaków."), {512});
    // A business must have a NIP; revenue records may leave it out, but one that is given must
    // still be valid. The table's check constraint demands the same identifier for each kind.
    if (c.Kind == ckBusiness && c.Nip.isEmpty())
        return fail(cpfNip, QStringLiteral("Podaj NIP firmy (10 cyfr)."));
    if (!c.Nip.isEmpty() && !IsValidNip(c.Nip))
        return fail(cpfNip, QStringLiteral("NIP %s jest niepoprawny - sprawdź cyfry."), {c.FormattedNip()});
    if (!c.Regon.isEmpty() && !IsValidRegon(c.Regon))
        return fail(
            cpfRegon,
            QStringLiteral("REGON %s jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry."),
            {c.Regon});
    if (!c.Bdo.isEmpty() && !IsValidBdo(c.Bdo))
        return fail(cpfBdo,
                    QStringLiteral("Numer rejestrowy BDO %s jest niepoprawny - ma 9 cyfr (np. 000012345)."),
                    {c.Bdo});
    if (tooLong(c.ZusShortName, 31))
        return fail(
            cpfZusShortName,
            QStringLiteral("Nazwa skrócona w ZUS może mieć najwyżej %d znaków - wpisz ją tak jak w ZUS "
                           "(PUE/eZUS, dane płatnika)."),
            {31});
    if (c.Kind == ckRevenueRecords && c.Email.isEmpty())
        return fail(cpfEmail,
                    QStringLiteral("Podaj adres e-mail - wyróżnia ewidencję przychodów na liście firm."));
    if (!c.Email.isEmpty() && !IsValidEmail(c.Email))
        return fail(cpfEmail, QStringLiteral("Adres e-mail jest niepoprawny."));
    if (tooLong(c.FirstName, 100))
        return fail(cpfFirstName, QStringLiteral("Imię może mieć najwyżej %d znaków."), {100});
    if (tooLong(c.LastName, 100))
        return fail(cpfLastName, QStringLiteral("Nazwisko może mieć najwyżej %d znaków."), {100});
    if (c.BirthDate.isValid() && (c.BirthDate.date().year() < 1900 || c.BirthDate.date() > today))
        return fail(cpfBirthDate, QStringLiteral("Data urodzenia jest niepoprawna."));
    if (tooLong(c.Phone, 16))
        return fail(cpfPhone, QStringLiteral("Telefon bez spacji może mieć najwyżej %d znaków."), {16});
    if (tooLong(c.AddressLine1, 512))
        return fail(cpfAddressLine1, QStringLiteral("Linia adresu może mieć najwyżej %d znaków."), {512});
    if (tooLong(c.AddressLine2, 512))
        return fail(cpfAddressLine2, QStringLiteral("Linia adresu może mieć najwyżej %d znaków."), {512});
    if (tooLong(c.CorrAddressLine1, 512))
        return fail(cpfCorrAddressLine1,
                    QStringLiteral("Linia adresu do korespondencji może mieć najwyżej %d znaków."), {512});
    if (tooLong(c.CorrAddressLine2, 512))
        return fail(cpfCorrAddressLine2,
                    QStringLiteral("Linia adresu do korespondencji może mieć najwyżej %d znaków."), {512});
    // A second line alone is refused; both lines empty is allowed.
    if (c.CorrAddressLine1.isEmpty() && !c.CorrAddressLine2.isEmpty())
        return fail(
            cpfCorrAddressLine1,
            QStringLiteral(
                "Uzupełnij pierwszą linię adresu do korespondencji (ulica i numer) albo usuń drugą."));
    if (tooLong(c.Voivodeship, 36))
        return fail(cpfVoivodeship, QStringLiteral("Województwo może mieć najwyżej %d znaków."), {36});
    if (tooLong(c.County, 36))
        return fail(cpfCounty, QStringLiteral("Powiat może mieć najwyżej %d znaków."), {36});
    if (tooLong(c.Commune, 36))
        return fail(cpfCommune, QStringLiteral("Gmina może mieć najwyżej %d znaków."), {36});
    // An unset date passes. With today at 2024-03-01 the latest accepted start is 2025-03-02, 366
    // days on.
    if (c.StartDate.isValid() &&
        (c.StartDate.date().year() < 1900 || c.StartDate.date() > today.addDays(366)))
        return fail(
            cpfStartDate,
            QStringLiteral("Data rozpoczęcia działalności jest niepoprawna (od %d roku do roku naprzód)."),
            {1900});
    // The default result has an empty message, which HasError reads as valid.
    return TCompanyValidationResult();
}
