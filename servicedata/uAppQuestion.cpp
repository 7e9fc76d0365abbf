/*
 * Holds the rules for question threads: how statuses and senders are spelled, when a thread can be
 * answered or closed, how many questions remain, and how typed text is cleaned, checked and cut.
 * The validators and TAppQuestionRequest::Normalized use the same clean-up functions, so a length
 * is judged on the text that will really be used. Validate reports faults and Normalized does not,
 * so a request has to be validated for its limits to hold. The rest builds the system description,
 * the list of areas, the privacy texts and the database identifier.
 */
#include "uAppQuestion.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDeploymentSettings.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

namespace {

// One status in its spellings: Wire for the service, Db for the database, Caption for the user.
// The captions hold Polish letters, so the columns are decoded as UTF-8. Changing a Db text would
// make rows already stored under the old one unreadable to TryStatus.
struct TStatusTexts
{
    TAppQuestionStatus Status;
    const char* Wire;
    const char* Db;
    const char* Caption;
};

// In the order the parsers try them.
const TStatusTexts StatusTexts[] = {
    {aqsNew, "new", "nowe", "Czeka na odpowiedź"},
    {aqsInProgress, "inProgress", "w_toku", "W toku"},
    {aqsAnswered, "answered", "odpowiedziano", "Odpowiedziano"},
    {aqsClosed, "closed", "zamkniete", "Zamknięte"},
};

const TStatusTexts& TextsOf(TAppQuestionStatus AStatus)
{
    for (const TStatusTexts& t : StatusTexts)
        if (t.Status == AStatus)
            return t;
    // A value with no row is given the texts of aqsNew, which keeps the returned reference valid.
    return StatusTexts[0];
}

// Looks the text up in one column of StatusTexts, chosen by AWire. AStatus is written even on
// failure, when it becomes aqsNew, so the return value is the one way to tell an unknown text from
// a real "new".
bool TryStatus(const QString& AText, bool AWire, TAppQuestionStatus& AStatus)
{
    const QString text = TrimText(AText);
    for (const TStatusTexts& t : StatusTexts)
        if (SameTextAscii(text, QString::fromUtf8(AWire ? t.Wire : t.Db))) {
            AStatus = t.Status;
            return true;
        }
    AStatus = aqsNew;
    return false;
}

// The maker is spelled "varno" in both vocabularies; AClient brings the client's word, which
// differs. An unknown text also yields aqfClient, but with false.
bool TrySender(const QString& AText, const QString& AClient, TAppQuestionSender& ASender)
{
    const QString text = TrimText(AText);
    ASender = aqfClient;
    if (SameTextAscii(text, QStringLiteral("varno"))) {
        ASender = aqfVarno;
        return true;
    }
    return SameTextAscii(text, AClient);
}

// Without a limit from the service the ask window names the service's usual one.
constexpr int UnknownLimitMax = 5;
constexpr int UnknownLimitDays = 7;

const QString DefaultPrivacyPolicyAddress = QStringLiteral("https://varno.pl/polityka-prywatnosci");

} // namespace

EAppQuestionError::EAppQuestionError(const QString& AMessage, const QString& ACode)
    : EAppException(AMessage), FCode(ACode)
{
}

// ---- Threads ----

bool TAppQuestionThread::HasNewAnswer() const
{
    // An answer stays new until ReadRevision catches up with Revision: with 12 and 11 it is new,
    // with 12 and 12 it has been read. A thread whose last entry is the client's has nothing new,
    // whatever the revisions.
    return Id > 0 && LastFrom == aqfVarno && Revision > ReadRevision;
}

// Counts the client's entries since the maker's last one. For client, varno, client, client the
// walk from the end stops at varno and gives 2. It relies on Entries being ordered oldest first.
int TAppQuestionThread::WaitingEntries() const
{
    // Without its entries a thread can only be judged by LastFrom, so the answer is at most 1 even
    // if more are waiting.
    if (Entries.isEmpty())
        return Id > 0 && LastFrom == aqfClient ? 1 : 0;
    int count = 0;
    for (auto it = Entries.crbegin(); it != Entries.crend() && it->From != aqfVarno; ++it)
        ++count;
    return count;
}

bool TAppQuestionThread::CanReply() const
{
    // Two client entries in a row are the most a thread takes before the maker answers: the
    // question itself and one addition. An answer brings the count back to 0.
    return Id > 0 && QuestionStatusIsOpen(Status) && WaitingEntries() < 2;
}

bool TAppQuestionThread::CanClose() const
{
    // Unlike a reply, closing is not held back by entries still waiting for an answer.
    return Id > 0 && QuestionStatusIsOpen(Status);
}

// ---- Limit ----

bool TAppQuestionLimit::Reached(const QDateTime& ANow) const
{
    if (!Known())
        return false;
    // A valid NextAt decides alone and Used is not consulted: with 5 of 5 used and NextAt already
    // past, the limit is not reached. At exactly NextAt a question is allowed again.
    if (NextAt.isValid())
        return ANow < NextAt;
    return Used >= Max;
}

int TAppQuestionLimit::Remaining(const QDateTime& ANow) const
{
    if (!Known())
        return UnknownLimitMax;
    if (Reached(ANow))
        return 0;
    // Once NextAt has passed, Used may still equal Max. With 5 of 5 the difference is 0 although
    // Reached says a question is allowed, so at least 1 is reported.
    return qMax(Max - Used, 1);
}

QString TAppQuestionLimit::Summary(const QDateTime& ANow) const
{
    if (!Known())
        return Format(QStringLiteral("Limit: %d pytań w ciągu %d dni"), {UnknownLimitMax, UnknownLimitDays});
    if (Reached(ANow)) {
        // Without a NextAt there is no moment to name, so the text gives the limit and its period
        // instead.
        if (NextAt.isValid())
            return QStringLiteral("Kolejne pytanie od ") + DateTimeText(NextAt);
        return Format(QStringLiteral("Wykorzystano limit %d pytań w ciągu %d dni"), {Max, Days});
    }
    return Format(QStringLiteral("Zostało pytań: %d z %d"), {Remaining(ANow), Max});
}

// ---- Technical information, request ----

TAppQuestionTechnical TAppQuestionTechnical::Normalized() const
{
    // Each value is cleaned before it is cut, so blanks that would be collapsed anyway do not use
    // up the allowed length.
    TAppQuestionTechnical t;
    t.AppVersion = CutQuestionText(QuestionSingleLineText(AppVersion), MaxQuestionAppVersion);
    t.Os = CutQuestionText(QuestionSingleLineText(Os), MaxQuestionOs);
    t.Database = CutQuestionText(QuestionSingleLineText(Database), MaxQuestionDatabase);
    return t;
}

QString TAppQuestionTechnical::Summary() const
{
    // Works from the normalized copy, so the user sees the values as cleaned and cut, not as
    // collected.
    const TAppQuestionTechnical t = Normalized();
    return Format(QStringLiteral("Wersja programu: %s; system: %s; baza: %s"),
                  {t.AppVersion.isEmpty() ? QStringLiteral("nieznana") : t.AppVersion,
                   t.Os.isEmpty() ? QStringLiteral("nieznany") : t.Os,
                   t.Database.isEmpty() ? QStringLiteral("nieznana") : t.Database});
}

QString TAppQuestionRequest::Validate() const
{
    // Checks subject, area and content in that order and returns the first fault; an empty text
    // means the request is valid.
    QString error = QuestionSubjectError(Subject);
    if (error.isEmpty())
        error = QuestionAreaError(Area);
    if (error.isEmpty())
        error = QuestionContentError(Content);
    return error;
}

TAppQuestionRequest TAppQuestionRequest::Normalized() const
{
    // Subject, area and content are cleaned but not cut, since losing part of what the user typed
    // must not happen silently: Validate refuses them when too long. The author's name and the
    // technical values have no such check and are cut instead.
    TAppQuestionRequest r;
    r.Subject = QuestionSingleLineText(Subject);
    r.Area = QuestionSingleLineText(Area);
    r.Content = QuestionMultiLineText(Content);
    r.AuthorId = AuthorId;
    r.AuthorName = CutQuestionText(QuestionSingleLineText(AuthorName), MaxQuestionAuthor);
    r.Technical = Technical.Normalized();
    return r;
}

// ---- Texts of the enumerations ----

QString QuestionStatusToWire(TAppQuestionStatus AStatus)
{
    return QString::fromUtf8(TextsOf(AStatus).Wire);
}

QString QuestionStatusToDb(TAppQuestionStatus AStatus)
{
    return QString::fromUtf8(TextsOf(AStatus).Db);
}

QString QuestionStatusCaption(TAppQuestionStatus AStatus)
{
    return QString::fromUtf8(TextsOf(AStatus).Caption);
}

QString QuestionSenderToWire(TAppQuestionSender ASender)
{
    return ASender == aqfVarno ? QStringLiteral("varno") : QStringLiteral("client");
}

QString QuestionSenderToDb(TAppQuestionSender ASender)
{
    return ASender == aqfVarno ? QStringLiteral("varno") : QStringLiteral("klient");
}

bool TryQuestionStatusFromWire(const QString& AText, TAppQuestionStatus& AStatus)
{
    return TryStatus(AText, true, AStatus);
}

bool TryQuestionStatusFromDb(const QString& AText, TAppQuestionStatus& AStatus)
{
    return TryStatus(AText, false, AStatus);
}

bool TryQuestionSenderFromWire(const QString& AText, TAppQuestionSender& ASender)
{
    return TrySender(AText, QStringLiteral("client"), ASender);
}

bool TryQuestionSenderFromDb(const QString& AText, TAppQuestionSender& ASender)
{
    return TrySender(AText, QStringLiteral("klient"), ASender);
}

bool QuestionStatusIsOpen(TAppQuestionStatus AStatus)
{
    // An answered thread is still open, so it can take a further reply or be closed.
    return AStatus != aqsClosed;
}

// ---- Arrays ----

void AddQuestionEntry(TAppQuestionEntries& AEntries, const TAppQuestionEntry& AEntry)
{
    AEntries.append(AEntry);
}

void AddQuestionThread(TAppQuestionThreads& AThreads, const TAppQuestionThread& AThread)
{
    AThreads.append(AThread);
}

int QuestionThreadCount(const TAppQuestionThreads& AThreads)
{
    return int(AThreads.size());
}

int IndexOfQuestionThread(const TAppQuestionThreads& AThreads, int AId)
{
    // Gives the position of the first thread with this number, or -1 when there is none; test for
    // -1 before indexing.
    for (int i = 0; i < AThreads.size(); ++i)
        if (AThreads[i].Id == AId)
            return i;
    return -1;
}

// ---- Clean-up and validation ----

QString QuestionSingleLineText(const QString& AText)
{
    // Control characters become blanks first, so that line ends and tabs take part in the trimming
    // and in the collapsing below: "a", CR, LF, tab, "b" ends as "a b".
    QString text = AText;
    for (QChar& c : text)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    text = TrimText(text);
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (c != QLatin1Char(' ') || !result.endsWith(QLatin1Char(' ')))
            result.append(c);
    return result;
}

QString QuestionMultiLineText(const QString& AText)
{
    QString text = AText;
    // The pair goes before the single CR; the other way round each CR LF would become two line
    // feeds and show an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // Line feeds stay and a tab becomes one blank, while other control characters and DEL are
        // dropped without a replacement. Runs of blanks and empty lines inside the text are kept,
        // unlike in QuestionSingleLineText.
        if (c == QLatin1Char('\n'))
            result.append(c);
        else if (c == QLatin1Char('\t'))
            result.append(QLatin1Char(' '));
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            result.append(c);
    }
    // Trimmed last, because dropping control characters can leave blanks at either end.
    return TrimText(result);
}

QString CutQuestionText(const QString& AText, int AMax)
{
    if (AText.size() <= AMax)
        return AText;
    // The cut can fall just after a word and leave a blank at the end, so the result may be
    // shorter than AMax.
    return TrimRightText(CutText(AText, AMax));
}

int QuestionContentLength(const QString& AText)
{
    // Measures the cleaned text, the same one QuestionContentError checks, so a counter and the
    // validator agree: "a", CR, LF, "b" counts as 3, not 4.
    return int(QuestionMultiLineText(AText).size());
}

QString QuestionSubjectError(const QString& AText)
{
    // Both the empty test and the limit apply to the cleaned subject: a text of blanks is refused
    // as missing, and surrounding blanks do not count towards the length.
    const QString text = QuestionSingleLineText(AText);
    if (text.isEmpty())
        return QStringLiteral("Wpisz temat pytania.");
    if (text.size() > MaxQuestionSubject)
        return Format(QStringLiteral("Temat może mieć najwyżej %d znaków (wpisano %d)."),
                      {MaxQuestionSubject, int(text.size())});
    return QString();
}

QString QuestionAreaError(const QString& AText)
{
    const QString text = QuestionSingleLineText(AText);
    if (text.isEmpty())
        return QStringLiteral("Wybierz obszar pytania.");
    if (text.size() > MaxQuestionArea)
        return Format(QStringLiteral("Obszar może mieć najwyżej %d znaków."), {MaxQuestionArea});
    return QString();
}

QString QuestionContentError(const QString& AText)
{
    const QString text = QuestionMultiLineText(AText);
    if (text.isEmpty())
        return QStringLiteral("Wpisz treść.");
    if (text.size() > MaxQuestionContent)
        return Format(QStringLiteral("Treść może mieć najwyżej %d znaków (wpisano %d)."),
                      {MaxQuestionContent, int(text.size())});
    return QString();
}

// ---- Program, system ----

QString QuestionOsTextOf(const TAppOsVersionValues& AValues, const QString& AFallback)
{
    QString text;
    if (AValues.Available && !AValues.ProductName.isEmpty()) {
        QString product = AValues.ProductName;
        const QString ten = QStringLiteral("Windows 10");
        // Windows 11 still names itself "Windows 10" in its product name and is told apart by a
        // build of 22000 or more. "Windows 10 Pro" with build 22631 becomes "Windows 11 Pro"; the
        // edition after the prefix is kept.
        if (AValues.BuildNumber >= 22000 && product.startsWith(ten))
            product = QStringLiteral("Windows 11") + product.mid(ten.size());
        const QString version = AValues.DisplayVersion.isEmpty() ? AValues.ReleaseId : AValues.DisplayVersion;
        // With neither version known, the joined text ends in a blank, which is trimmed before the
        // bitness is added. A full example is "Windows 11 Pro 23H2 (64-bit)".
        text = TrimText(product + QLatin1Char(' ') + version) + QStringLiteral(" (") +
               (AValues.Is32Bit ? QStringLiteral("32-bit") : QStringLiteral("64-bit")) + QLatin1Char(')');
    }
    if (text.isEmpty())
        text = AFallback;
    // The limit is applied here, so it covers the fallback as well.
    return CutQuestionText(text, MaxQuestionOs);
}

QString QuestionOsText()
{
    // This platform has no version key of Windows: the system's own description serves, with
    // its kernel (the build) and bitness.
    const QString architecture = QSysInfo::currentCpuArchitecture();
    // Any architecture other than these two names is described as 64-bit.
    const bool is32Bit = architecture == QStringLiteral("i386") || architecture == QStringLiteral("arm");
    const QString fallback = QuestionSingleLineText(
        QSysInfo::prettyProductName() + QStringLiteral(", jądro ") + QSysInfo::kernelVersion() +
        QStringLiteral(" (") + (is32Bit ? QStringLiteral("32-bit") : QStringLiteral("64-bit")) +
        QLatin1Char(')'));
    // No product name is filled in, so QuestionOsTextOf takes the fallback and does no more than
    // cut it to length.
    TAppOsVersionValues values;
    values.Is32Bit = is32Bit;
    return QuestionOsTextOf(values, fallback);
}

QString ProgramFileVersion()
{
    // The last of the four parts is fixed at 0, as the build defines three version numbers.
    return Format(QStringLiteral("%d.%d.%d.%d"),
                  {ORVELA_VERSION_MAJOR, ORVELA_VERSION_MINOR, ORVELA_VERSION_PATCH, 0});
}

// ---- Areas, notices, identifier ----

QStringList DefaultQuestionAreas()
{
    return {QStringLiteral("Ogólne"),
            QStringLiteral("Instalacja i aktualizacja"),
            QStringLiteral("Faktury i KSeF"),
            QStringLiteral("KPiR i ewidencja"),
            QStringLiteral("VAT i JPK"),
            QStringLiteral("ZUS"),
            QStringLiteral("Kadry i płace"),
            QStringLiteral("Magazyn"),
            QStringLiteral("Księgi rachunkowe"),
            QStringLiteral("Deklaracje"),
            QStringLiteral("Wydruki"),
            QStringLiteral("Inne")};
}

QStringList QuestionAreas(const QStringList& AAreas)
{
    // Cleans the given areas and keeps their order, with the first spelling of a repeated name
    // winning: "ZUS", "", "ZUS", "VAT" gives "ZUS", "VAT".
    QStringList result;
    for (const QString& area : AAreas) {
        // Cut before the comparison, so two long names that differ only past the limit count as
        // one and the list never shows the same text twice.
        const QString name = CutQuestionText(QuestionSingleLineText(area), MaxQuestionArea);
        if (name.isEmpty())
            continue;
        bool taken = false;
        for (const QString& kept : result)
            if (SameTextLocale(kept, name)) {
                taken = true;
                break;
            }
        if (!taken)
            result.append(name);
    }
    // A list with nothing usable, empty or made of blanks, gives the built-in areas, so the user
    // can always choose one, which QuestionAreaError demands.
    return result.isEmpty() ? DefaultQuestionAreas() : result;
}

QString PrivacyPolicyAddress()
{
    QString address;
    try {
        address = TrimText(TDeploymentSettings::Value(QStringLiteral("PrivacyPolicyAddress")));
    } catch (const EAppException&) {
        // An unreadable settings file is reported where the program reads its secret; the
        // notice still names the maker's page.
    }
    // Reached with an empty address both when the setting is blank and when reading it threw an
    // EAppException; other exceptions pass through to the caller.
    return address.isEmpty() ? DefaultPrivacyPolicyAddress : address;
}

QString QuestionPrivacyNotice(int ARetentionDays, const QString& AAdministrator, const QString& AContact)
{
    // A blank administrator or contact is replaced by a text built on PrivacyPolicyAddress, so the
    // notice never ends with an empty name or contact.
    QString administrator = TrimText(AAdministrator);
    if (administrator.isEmpty())
        administrator =
            QStringLiteral("Varno Software (dane na stronie ") + PrivacyPolicyAddress() + QLatin1Char(')');
    QString contact = TrimText(AContact);
    if (contact.isEmpty())
        contact = PrivacyPolicyAddress();
    // Zero or fewer days means there is no automatic removal, and the notice then says the
    // question stays until it is deleted; 30 would announce removal 30 days after the last entry.
    const QString retention =
        ARetentionDays <= 0
            ? QStringLiteral(
                  "Pytanie zostaje na serwerze i w programie, dopóki nie usunie go Varno Software.")
            : Format(QStringLiteral("Pytanie z odpowiedzią albo zamknięte zostanie usunięte z serwera i z "
                                    "programu po %d dniach od ostatniego wpisu."),
                     {ARetentionDays});
    return QStringLiteral("Pytanie trafi na serwer Varno Software: temat, treść, Twoja nazwa użytkownika z "
                          "programu oraz wersja programu, systemu i rodzaj bazy. Nie wpisuj danych osobowych "
                          "ani danych kontrahentów i pracowników. Odpowiedź zobaczysz w tym oknie. ") +
           retention + QStringLiteral(" Administratorem danych jest ") + administrator +
           QStringLiteral(". Dane służą wyłącznie do udzielenia odpowiedzi (pomoc ") +
           QStringLiteral("techniczna - art. 6 ust. 1 lit. b i f RODO, § 14 umowy licencyjnej). Masz prawo "
                          "dostępu do danych, ich ") +
           QStringLiteral(
               "sprostowania i usunięcia oraz skargi do Prezesa UODO. Kontakt w sprawach danych: ") +
           contact + QLatin1Char('.');
}

QString QuestionPrivacyHint(int ARetentionDays)
{
    const QString start =
        QStringLiteral("Na serwer Varno trafią temat, treść, nazwa użytkownika i informacja "
                       "techniczna - nie wpisuj danych osobowych");
    // Follows the same rule as the full notice, but with no period set it leaves removal out
    // altogether and just ends the sentence.
    if (ARetentionDays > 0)
        return start +
               Format(QStringLiteral("; usunięcie po %d dniach od ostatniego wpisu."), {ARetentionDays});
    return start + QLatin1Char('.');
}

QString NewQuestionDatabaseId()
{
    // The lower case and the missing braces are what IsQuestionDatabaseId demands; without either
    // change a new identifier could fail that check.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Accepts exactly 36 characters in groups of 8, 4, 4, 4 and 12 lower-case hexadecimal digits. The
// anchors cover the whole text, so surrounding blanks, braces or a line feed at the end make it
// fail; nothing is trimmed first.
bool IsQuestionDatabaseId(const QString& AText)
{
    // One per call: the routine runs on worker threads too.
    const QRegularExpression pattern(
        QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"));
    return pattern.match(AText).hasMatch();
}
