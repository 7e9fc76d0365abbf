#pragma once
// One message of the maker (a guide or an announcement) and, with the same fields, one entry of
// the list of questions and answers; the small array operations on such records; and the search
// form of texts shared by the stores of the service channel.
//
// Search form: lower case (Polish rules), then the 28 accented letters of Polish and the
// neighbouring languages become their plain letters (ą -> a, ł -> l, ö -> o, ř -> r ...); nothing
// else changes. The stores keep the search form of each row in its column "szukaj" and match
// every word of the user's query as a substring of it, so "zolw" finds "Żółw" and "ZÓŁW".
// SearchWords also turns "%", "_", "[" and "]" into blanks: no word can act as a LIKE pattern.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct TAppMessage
{
    // The widths of the stored title and category: longer texts of the service are cut to them.
    static constexpr int MaxTitleLength = 200;
    static constexpr int MaxCategoryLength = 50;

    int Id = 0; // the service's number; at least 1
    qint64 Revision = 0;
    QString Title;    // trimmed; never empty unless Withdrawn
    QString Category; // trimmed; may be empty
    bool Important = false;
    QDateTime PublishedAt; // local time
    QString Content;       // Markdown
    bool Read = false;     // filled per user by the stores, never by the service
    bool Withdrawn = false;
};
using TAppMessages = QList<TAppMessage>;

// The counts of one download applied to a store.
struct TAppMessageApplyResult
{
    int Added = 0;
    int Updated = 0;
    int Removed = 0;
};

int MessageCount(const TAppMessages& AMessages);
void AddMessage(TAppMessages& AMessages, const TAppMessage& AMessage);
// The position of the first record with the id, -1 when none.
int IndexOfMessage(const TAppMessages& AMessages, int AId);

QString FoldForSearch(const QString& AText);
// FoldForSearch of title, blank, category, blank, content.
QString MessageSearchText(const TAppMessage& AMessage);
// The folded words of a query, in order, repeats kept; none for a blank query.
QStringList SearchWords(const QString& AQuery);
