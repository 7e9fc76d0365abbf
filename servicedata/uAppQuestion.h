#pragma once
// Questions to the maker: the records of a question thread and its entries, the limit of new
// questions, the technical information and the request of a new question; the texts of statuses
// and senders on the wire, in the database and on screen; the clean-up and validation of what a
// user types; the list of areas; the privacy notice; the database identifier under which the
// service files this database's questions.
//
// Free of database and network: plain records passed by value and stateless routines that may
// run on any thread (the sends and downloads use them on their workers). Parsing returns false
// with a default value and validation returns a message; nothing here raises on bad input.
//
// Lengths count the characters (UTF-16 units) of the cleaned text. A text cut to a length never
// keeps half of a surrogate pair: an emoji at the cut goes whole.

#include "foundation/uAppException.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The error of the questions side: a Polish text for the user, and the service's code
// ("QUESTION_LIMIT", "QUESTION_CLOSED", ...), empty for errors the program found itself.
class EAppQuestionError : public EAppException
{
public:
    EAppQuestionError(const QString& AMessage, const QString& ACode = QString());
    const QString& Code() const noexcept { return FCode; }
    const char* ClassName() const noexcept override { return "EAppQuestionError"; }

private:
    QString FCode;
};

enum TAppQuestionStatus
{
    aqsNew,        // sent, not yet taken up by the maker
    aqsInProgress, // the maker works on it
    aqsAnswered,   // the maker has answered
    aqsClosed      // no further entries
};

enum TAppQuestionSender
{
    aqfClient, // a user of the program
    aqfVarno   // the maker
};

// Limits of the cleaned texts.
constexpr int MaxQuestionSubject = 150;
constexpr int MaxQuestionArea = 50;
constexpr int MaxQuestionContent = 1000;
constexpr int MaxQuestionAuthor = 100;
constexpr int MaxQuestionAppVersion = 40;
constexpr int MaxQuestionOs = 100;
constexpr int MaxQuestionDatabase = 30;

struct TAppQuestionEntry
{
    int Id = 0; // the service's number, unique within the product
    TAppQuestionSender From = aqfClient;
    QString Author; // as the service reports it; may be empty
    QDateTime CreatedAt;
    QString Content; // as the service sent it
};
using TAppQuestionEntries = QList<TAppQuestionEntry>;

struct TAppQuestionThread
{
    int Id = 0; // the service's question number
    qint64 Revision = 0;
    bool Deleted = false; // downloads only: such a thread carries Id and Revision alone
    QString Subject;
    QString Area;
    TAppQuestionStatus Status = aqsNew;
    int AuthorId = 0; // program user who asked; 0 when not given
    QString AuthorName;
    QDateTime CreatedAt;
    QDateTime LastEntryAt;
    TAppQuestionSender LastFrom = aqfClient;
    QDateTime DeleteAt;          // null: no deletion date
    TAppQuestionEntries Entries; // ascending Id; empty in lists
    qint64 ReadRevision = 0;     // from the store: the highest revision the user has read

    // The maker wrote last and the thread changed since the user read it.
    bool HasNewAnswer() const;
    // The user's entries after the maker's last one (from the entries, or for a list thread
    // without them: 1 when the user wrote last).
    int WaitingEntries() const;
    // Open, and the user has not yet added a second entry the maker has not answered.
    bool CanReply() const;
    bool CanClose() const;
};
using TAppQuestionThreads = QList<TAppQuestionThread>;

struct TAppQuestionLimit
{
    int Max = 0;  // questions per period; 0 = no limit known
    int Days = 0; // length of the period
    int Used = 0;
    QDateTime NextAt; // when the next question may be asked; null = not given

    bool Known() const { return Max > 0; }
    // A known NextAt decides alone; without it, Used against Max.
    bool Reached(const QDateTime& ANow) const;
    // 5 when unknown, 0 when reached, else Max - Used but at least 1.
    int Remaining(const QDateTime& ANow) const;
    // The limit line of the ask window.
    QString Summary(const QDateTime& ANow) const;
};

struct TAppQuestionTechnical
{
    QString AppVersion;
    QString Os;
    QString Database;

    // Each text on one line, cut to 40, 100 and 30.
    TAppQuestionTechnical Normalized() const;
    // "Wersja programu: %s; system: %s; baza: %s" of the normalised record.
    QString Summary() const;
};

struct TAppQuestionRequest
{
    QString Subject;
    QString Area;
    QString Content;
    int AuthorId = 0;
    QString AuthorName;
    TAppQuestionTechnical Technical;

    // The first message of subject, area and content; empty when the request may be sent.
    QString Validate() const;
    // Subject, area and author on one line (the author cut to 100), the content cleaned, the
    // technical texts normalised. Nothing else is cut: validation refused what is too long.
    TAppQuestionRequest Normalized() const;
};

// ---- Texts of the enumerations ----

QString QuestionStatusToWire(TAppQuestionStatus AStatus);
QString QuestionStatusToDb(TAppQuestionStatus AStatus);
QString QuestionStatusCaption(TAppQuestionStatus AStatus);
QString QuestionSenderToWire(TAppQuestionSender ASender);
QString QuestionSenderToDb(TAppQuestionSender ASender);
// Trimmed, ASCII case ignored; false with aqsNew / aqfClient when nothing matches.
bool TryQuestionStatusFromWire(const QString& AText, TAppQuestionStatus& AStatus);
bool TryQuestionStatusFromDb(const QString& AText, TAppQuestionStatus& AStatus);
bool TryQuestionSenderFromWire(const QString& AText, TAppQuestionSender& ASender);
bool TryQuestionSenderFromDb(const QString& AText, TAppQuestionSender& ASender);
bool QuestionStatusIsOpen(TAppQuestionStatus AStatus);

// ---- Arrays ----

void AddQuestionEntry(TAppQuestionEntries& AEntries, const TAppQuestionEntry& AEntry);
void AddQuestionThread(TAppQuestionThreads& AThreads, const TAppQuestionThread& AThread);
int QuestionThreadCount(const TAppQuestionThreads& AThreads);
// The first thread with the id, -1 when none.
int IndexOfQuestionThread(const TAppQuestionThreads& AThreads, int AId);

// ---- Clean-up and validation ----

// Control characters become blanks, the ends are trimmed and runs of blanks become one.
QString QuestionSingleLineText(const QString& AText);
// Line breaks become LF, a tab a blank, other control characters and DEL go; the ends are
// trimmed (empty lines at both ends go with them).
QString QuestionMultiLineText(const QString& AText);
// At most AMax characters, then without trailing characters up to U+0020; a text that fits
// comes back unchanged. Never splits a surrogate pair.
QString CutQuestionText(const QString& AText, int AMax);
int QuestionContentLength(const QString& AText);
// The message for one field, empty when it is acceptable. A reply uses the content rule alone.
QString QuestionSubjectError(const QString& AText);
QString QuestionAreaError(const QString& AText);
QString QuestionContentError(const QString& AText);

// ---- Program, system ----

// "Windows 10 Pro 22H2 (64-bit)" from the values of the system's version key; the platform's
// own description when the key gives no product name. Cut to 100.
QString QuestionOsText();
// The values QuestionOsText reads, for the rule on their own.
struct TAppOsVersionValues
{
    bool Available = false; // the version key could be read
    QString ProductName;
    int BuildNumber = 0;
    QString DisplayVersion; // empty when the value is missing
    QString ReleaseId;      // used when DisplayVersion is missing
    bool Is32Bit = false;
};
QString QuestionOsTextOf(const TAppOsVersionValues& AValues, const QString& AFallback);
// "major.minor.release.build" of the running program; empty when it carries no version.
QString ProgramFileVersion();

// ---- Areas, notices, identifier ----

QStringList DefaultQuestionAreas();
// The configured names on one line and cut to 50, empty ones and repeats (ignoring case) gone,
// order kept; the built-in list when nothing is left.
QStringList QuestionAreas(const QStringList& AAreas);
// The maker's privacy-policy page: the deployment setting "PrivacyPolicyAddress" when it is set.
QString PrivacyPolicyAddress();
QString QuestionPrivacyNotice(int ARetentionDays, const QString& AAdministrator, const QString& AContact);
QString QuestionPrivacyHint(int ARetentionDays);
// A new random GUID, 36 lower-case characters without braces.
QString NewQuestionDatabaseId();
// Exactly that form: lower-case hexadecimal groups 8-4-4-4-12, nothing around them.
bool IsQuestionDatabaseId(const QString& AText);
