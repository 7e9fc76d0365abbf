#pragma once
// The maker's list of questions and answers (FAQ) in the program's own database, per product, so
// that it can be listed, searched and read without the service, and so that the window for a new
// question can propose entries that may already answer it. Two tables of the schema module
// "PytaniaOdpowiedzi":
// - pytanie_odpowiedz: one row per product and entry, with its search text (uAppMessage.h);
// - pytanie_odpowiedz_stan: one row per product, the revision reached by the last applied
//   download (the since of the next one) and the time of the last completed check.
//
// An entry travels as a TAppMessage: Title is the question, Content the answer (Markdown);
// Important and Read are not used.
//
// Searching: List keeps the entries holding every word of the query (folded, pattern characters
// removed, so a plain LIKE is a case- and accent-insensitive substring test on both engines).
// Suggest ranks entries against a free text, such as a question being typed: the text becomes at
// most 12 word stems (SuggestWords: stop words and short words dropped, endings cut), an entry
// qualifies when any stem occurs in it, and the entries holding more stems come first, then those
// holding more of them in their question, then the newer, then the lower number.
//
// The store is a service store (uAppServiceStore.h): CreateSchema runs its schema module;
// Revision, LastCheck and MarkChecked work on the state row. Apply writes a whole download in
// one transaction (or inside the caller's, without committing it).

#include "uAppMessage.h"
#include "uAppServiceStore.h"

#include <QString>
#include <QStringList>

class TDbMigrator;

class TAppFaqRepository : public TAppServiceStore
{
public:
    // Raises EArgumentNilException without a connection, EAppMessageError for another provider,
    // EArgumentException for a blank product. The product is kept trimmed and in upper case.
    // The clock (SetClock) gives the time written as pobrano and sprawdzono.
    TAppFaqRepository(TDbConnection* AConnection, const QString& AProduct);

    // One download, in page order: new entries inserted, known ones updated, withdrawn ones
    // deleted; then the state row with ARevision. All or nothing; an entry without a question
    // raises EAppMessageError "Wpis %d z serwera nie ma pytania.".
    TAppMessageApplyResult Apply(const TAppMessages& AItems, qint64 ARevision);

    // Without answers, in the display order of SortByCategory; every word of the query must
    // occur; a blank query lists every entry.
    TAppMessages List(const QString& AQuery);
    // With its answer; false and an empty record when the product has no such entry.
    bool Find(int AId, TAppMessage& AItem);
    int Count();
    // At most AMax entries similar to the text, best first, without answers.
    TAppMessages Suggest(const QString& AText, int AMax);

    // The stems Suggest looks for, at most 12, in the order of the text, without repeats.
    static QStringList SuggestWords(const QString& AText);
    // By category, then question (both ignoring case, Polish order), then number.
    static void SortByCategory(TAppMessages& AItems);

private:
    TAppMessages Read(const QString& ACondition, const TDbParams& AParams, bool AWithContent);
};

// The schema module "PytaniaOdpowiedzi", version 1: the two tables and the index, in the order
// the step creates them, for a connection's database.
extern const QString FaqSchemaModule; // "PytaniaOdpowiedzi"
QStringList FaqTablesSql(const TDbConnection& AConnection);
// An explicit call from the program's start (and from tests).
void RegisterFaqSchema(TDbMigrator& AMigrator);
void RegisterFaqSchema();

// The tables of this store's records and the columns its record maps name (the schema test
// holds them against the tables the schema steps create).
QList<TDbMappedTable> FaqMappedTables();
