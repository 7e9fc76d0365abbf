#pragma once
// The base of the stores: what every store over the connection layer does the same way. A store
// derives from TDbStore, keeps its SQL in its own unit and uses these for the plumbing:
//
//     class TNoteStore : public TDbStore
//     {
//     public:
//         explicit TNoteStore(TDbConnection* AConnection)
//             : TDbStore(AConnection, QStringLiteral("Notatki wymagają połączenia z bazą danych."))
//         {
//         }
//         int Add(const QString& AText)
//         {
//             return Insert("notatka", TDbRecord().TextOrNull("tresc", AText).OnInsert("utworzono", Now()));
//         }
//     };
//
// Its tables are declared once, with TDbTable (uDbSchema.h), in the steps of its schema module:
//
//     AMigrator.AddProc("Notatki", 1, QStringLiteral("Tabela notatek"), [](TDbConnection& AConnection) {
//         AConnection.ExecuteDirect(TDbTable(AConnection, "notatka")
//                                       .IdentityKey()
//                                       .Text("tresc", 1000, DbNotNull())
//                                       .DateTime("utworzono")
//                                       .CreateSql());
//     });
//
// - The clock: every time a store writes or compares comes from Now(), the computer's local time
//   unless SetClock gives another source (tests do).
// - Records: a record type's columns are mapped once (TDbRecordMap): its SELECT column list, its
//   row reader and the values of its writes come from the mapping, so a stored column is written
//   in the table's declaration and in the mapping, nowhere else.
// - Writes: a record names each column once; Insert and Update build their statements from it.
//   A statement that is not a plain write of a record stays hand-written in the store, as one
//   raw string literal.
// - Transactions: a write of several statements runs in RunInTransaction, which joins the
//   caller's open transaction instead of nesting one; so does a write whose checks must see
//   what another user wrote a moment ago (see RunInTransaction).
// - Providers: the stores are written for SQL Server and SQLite (IsSupportedConnection).

#include "uCurrency.h"
#include "uDbConnection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The values of one write, each column named once: the INSERT of a new row and the UPDATE of a
// stored one come from the same list, in the order the columns were given.
class TDbRecord
{
public:
    // A value bound as ":column" in both statements.
    TDbRecord& Set(const QString& AColumn, const QVariant& AValue);
    // The stores' binding rules by kind of value: an empty text and a reference of 0 are NULL, a
    // flag is 1 or 0, an amount has two decimals, a day is its midnight (null: NULL).
    TDbRecord& TextOrNull(const QString& AColumn, const QString& AText);
    TDbRecord& IdOrNull(const QString& AColumn, qint64 AId);
    TDbRecord& Flag(const QString& AColumn, bool AValue);
    TDbRecord& Money(const QString& AColumn, Currency AValue);
    TDbRecord& Day(const QString& AColumn, const QDate& ADay);
    // A value only the INSERT writes (what a row is created with and keeps).
    TDbRecord& OnInsert(const QString& AColumn, const QVariant& AValue);
    // SQL instead of a value: AInsert in the INSERT ("0"), AUpdate in the UPDATE ("wersja + 1");
    // an empty text leaves the column out of that statement.
    TDbRecord& Sql(const QString& AColumn, const QString& AInsert, const QString& AUpdate);
    // A parameter of the UPDATE's condition alone (":id").
    TDbRecord& Param(const QString& AName, const QVariant& AValue);

    // "INSERT INTO t (a, b) VALUES (:a, :b)", with " OUTPUT INSERTED.id" before VALUES when
    // AReturnId (how SQL Server answers a new identity).
    QString InsertSql(const QString& ATable, bool AReturnId = false) const;
    // "UPDATE t SET a = :a, b = :b WHERE ACondition".
    QString UpdateSql(const QString& ATable, const QString& ACondition) const;
    const TDbParams& Params() const { return FParams; }

private:
    struct TColumn
    {
        QString Name;
        QString InsertValue; // empty: not in the INSERT
        QString UpdateValue; // empty: not in the UPDATE
    };
    TDbRecord& Add(const QString& AColumn, const QString& AInsert, const QString& AUpdate);

    QList<TColumn> FColumns;
    TDbParams FParams;
};

// An amount bound at two decimals (DECIMAL(18,2), DECIMAL(9,2)), and read back exactly.
QVariant DbMoney(Currency AValue);
Currency DbMoneyField(const TDbRow& ARow, const QString& AColumn);
// A day bound as its midnight, so it compares with the database's other date-times; null: NULL.
QVariant DbDay(const QDate& ADay);

// The columns the record maps of a store name for one table (TDbRecordMap::Columns), with the
// columns of the table the store writes apart from its records (a counter, a search text): what
// the schema test holds against the columns the schema steps create.
struct TDbMappedTable
{
    QString Table;
    QStringList Columns;
    QStringList Apart;
};

// When a mapped field is written: with every write, only by the INSERT (what a row is created
// with and keeps), or never (another operation, or the database, sets it).
enum TDbWrite
{
    dbwAlways,
    dbwOnInsert,
    dbwNever
};

// How one kind of record is stored, each column named once with how its value becomes the field
// and how the field is written. The SELECT column list, the row reader and the values of Insert
// and Update come from it:
//
//     const auto NoteMap = TDbRecordMap<TNote>()
//                              .Int("id", &TNote::Id, dbwNever)
//                              .TextOrNull("tresc", &TNote::Text)
//                              .DateTime("utworzono", &TNote::CreatedAt, dbwOnInsert)
//                              .Version("wersja", &TNote::Version);
//     NoteMap.SelectList("n");               // "n.id, n.tresc, n.utworzono, n.wersja"
//     const TNote note = NoteMap.Read(row);  // a row of that list
//     Insert("notatka", NoteMap.Write(note));
//
// The kinds bind by TDbRecord's rules (TextOrNull: empty is NULL; Id: 0 is NULL; Day; Money; Flag);
// Field takes any other conversion, and a field without a reader is only written (a search text).
// Read leaves a field whose column the row lacks as a new record has it, so a query may leave out
// a long column it does not need. A value that is not the record's (its owner, the time of the
// write) the store adds to the TDbRecord that Write answers.
//
// A query of many rows reads them through Reader (or ReadAll), which finds each column's place in
// the result once instead of looking every name up again in every row:
//
//     const TDbRows rows = Connection().Query(QStringLiteral("SELECT ") + NoteMap.SelectList() + ...);
//     const auto reader = NoteMap.Reader(rows);
//     for (const TDbRow& row : rows)
//         notes.append(reader.Read(row));
template <class T> class TDbRecordMap
{
    struct TField;

public:
    using TReader = std::function<void(T&, const TDbRow&, const QString&)>;
    using TValue = std::function<QVariant(const T&)>;

    TDbRecordMap& Field(const char* AColumn, TReader ARead, TValue AValue, TDbWrite AWrite = dbwAlways)
    {
        FFields.push_back(
            {QString::fromLatin1(AColumn), std::move(ARead), nullptr, std::move(AValue), AWrite});
        return *this;
    }
    TDbRecordMap& Int(const char* AColumn, int T::*AField, TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn, [AField](T& A, const QVariant& AValue) { A.*AField = int(DbInteger(AValue)); },
            [AField](const T& A) { return QVariant(A.*AField); }, AWrite);
    }
    TDbRecordMap& Int64(const char* AColumn, qint64 T::*AField, TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn, [AField](T& A, const QVariant& AValue) { A.*AField = DbInteger(AValue); },
            [AField](const T& A) { return QVariant(A.*AField); }, AWrite);
    }
    // A reference: 0 is stored as NULL and read back as 0.
    TDbRecordMap& Id(const char* AColumn, int T::*AField, TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn, [AField](T& A, const QVariant& AValue) { A.*AField = int(DbInteger(AValue)); },
            [AField](const T& A) { return DbIdOrNull(A.*AField); }, AWrite);
    }
    // A text as it stands (empty stays empty, for a NOT NULL column).
    TDbRecordMap& Text(const char* AColumn, QString T::*AField, TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn, [AField](T& A, const QVariant& AValue) { A.*AField = DbText(AValue); },
            [AField](const T& A) { return QVariant(A.*AField); }, AWrite);
    }
    // A text whose empty value is stored as NULL, and read back as empty.
    TDbRecordMap& TextOrNull(const char* AColumn, QString T::*AField, TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn, [AField](T& A, const QVariant& AValue) { A.*AField = DbText(AValue); },
            [AField](const T& A) { return DbTextOrNull(A.*AField); }, AWrite);
    }
    TDbRecordMap& DateTime(const char* AColumn, QDateTime T::*AField, TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn, [AField](T& A, const QVariant& AValue) { A.*AField = DbDateTime(AValue); },
            [AField](const T& A) { return QVariant(A.*AField); }, AWrite);
    }
    TDbRecordMap& Day(const char* AColumn, QDate T::*AField, TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn, [AField](T& A, const QVariant& AValue) { A.*AField = DbDate(AValue); },
            [AField](const T& A) { return DbDay(A.*AField); }, AWrite);
    }
    TDbRecordMap& Money(const char* AColumn, Currency T::*AField, TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn,
            [AField](T& A, const QVariant& AValue) { A.*AField = Currency::FromRaw(DbDecimalUnits(AValue)); },
            [AField](const T& A) { return DbMoney(A.*AField); }, AWrite);
    }
    // An enumeration stored as a number: AFromDb reads it (with its own answer for an unknown
    // number), AToDb writes it.
    template <class E>
    TDbRecordMap& Enum(const char* AColumn, E T::*AField, E (*AFromDb)(int), int (*AToDb)(E),
                       TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn,
            [AField, AFromDb](T& A, const QVariant& AValue) { A.*AField = AFromDb(int(DbInteger(AValue))); },
            [AField, AToDb](const T& A) { return QVariant(AToDb(A.*AField)); }, AWrite);
    }
    // A yes/no column: written 1 or 0, read as any value but 0.
    TDbRecordMap& Flag(const char* AColumn, bool T::*AField, TDbWrite AWrite = dbwAlways)
    {
        return Typed(
            AColumn, [AField](T& A, const QVariant& AValue) { A.*AField = DbInteger(AValue) != 0; },
            [AField](const T& A) { return QVariant(A.*AField ? 1 : 0); }, AWrite);
    }
    // The row's version: 0 when inserted, one more at each update (the caller's condition compares
    // the version read with the stored one).
    TDbRecordMap& Version(const char* AColumn, int T::*AField)
    {
        Int(AColumn, AField);
        FFields.back().Version = true;
        return *this;
    }

    // Every mapped column, read or written, in the order mapped.
    QStringList Columns() const
    {
        QStringList columns;
        for (const TField& field : FFields)
            columns << field.Column;
        return columns;
    }
    // The columns read, but those of AExcept, each after AAlias and a dot when given:
    // "b.id, b.id_firma".
    QString SelectList(const QString& AAlias = QString(), const QStringList& AExcept = {}) const
    {
        const QString prefix = AAlias.isEmpty() ? QString() : AAlias + QLatin1Char('.');
        QStringList columns;
        for (const TField& field : FFields)
            if (field.IsRead() && !AExcept.contains(field.Column))
                columns << prefix + field.Column;
        return columns.join(QStringLiteral(", "));
    }
    T Read(const TDbRow& ARow) const
    {
        T value{};
        for (const TField& field : FFields)
            if (field.IsRead() && ARow.Has(field.Column))
                field.ReadFrom(value, ARow, ARow.Value(field.Column));
        return value;
    }

    // The reader of one query's rows: the place of each mapped column in the result is found
    // once, and every row is then read by position. It reads a row as Read does, a column the
    // result lacks included. It refers to the mapping, which must outlive it.
    class TRowReader
    {
    public:
        T Read(const TDbRow& ARow) const
        {
            T value{};
            for (const TPlace& place : FPlaces)
                place.Field->ReadFrom(value, ARow, ARow.Value(place.Index));
            return value;
        }

    private:
        friend class TDbRecordMap;
        struct TPlace
        {
            const TField* Field;
            int Index;
        };
        std::vector<TPlace> FPlaces;
    };
    // The reader of the rows of ARows, the names compared ignoring case. A result made from
    // SelectList names the mapped columns in the mapping's order, so each is looked for first
    // just after the one before it (a query of one row pays little for its reader); a column the
    // result names twice is read from the place the select list gives it, else the first.
    TRowReader Reader(const TDbRows& ARows) const { return Reader(ARows.Columns()); }
    // The reader of rows with these column names (a row of TDbConnection::QueryEach names them).
    TRowReader Reader(const QStringList& ANames) const
    {
        TRowReader reader;
        const QStringList& names = ANames;
        const auto count = int(names.size());
        int next = 0;
        for (const TField& field : FFields) {
            if (!field.IsRead())
                continue;
            int place = next < count && names.at(next) == field.Column ? next : -1;
            for (int i = 0; place < 0 && i < count; ++i)
                if (names.at(i).compare(field.Column, Qt::CaseInsensitive) == 0)
                    place = i;
            if (place >= 0) {
                reader.FPlaces.push_back({&field, place});
                next = place + 1;
            }
        }
        return reader;
    }
    // Every row of the result, in its order.
    QList<T> ReadAll(const TDbRows& ARows) const
    {
        const TRowReader reader = Reader(ARows);
        QList<T> values;
        values.reserve(ARows.Count());
        for (const TDbRow& row : ARows)
            values.append(reader.Read(row));
        return values;
    }
    TDbRecord Write(const T& AValue) const
    {
        TDbRecord record;
        for (const TField& field : FFields) {
            if (field.Version)
                record.Sql(field.Column, QStringLiteral("0"), field.Column + QStringLiteral(" + 1"));
            else if (field.Write == dbwAlways)
                record.Set(field.Column, field.Value(AValue));
            else if (field.Write == dbwOnInsert)
                record.OnInsert(field.Column, field.Value(AValue));
        }
        return record;
    }

private:
    // The kinds read the column's value alone; a Field's reader is given the row and the name.
    using TValueReader = std::function<void(T&, const QVariant&)>;
    struct TField
    {
        QString Column;
        TReader Read;
        TValueReader ReadValue;
        TValue Value;
        TDbWrite Write = dbwAlways;
        bool Version = false;

        bool IsRead() const { return Read || ReadValue; }
        void ReadFrom(T& ARecord, const TDbRow& ARow, const QVariant& AValue) const
        {
            if (ReadValue)
                ReadValue(ARecord, AValue);
            else
                Read(ARecord, ARow, Column);
        }
    };
    TDbRecordMap& Typed(const char* AColumn, TValueReader ARead, TValue AValue, TDbWrite AWrite)
    {
        FFields.push_back(
            {QString::fromLatin1(AColumn), nullptr, std::move(ARead), std::move(AValue), AWrite});
        return *this;
    }
    std::vector<TField> FFields;
};

// The connection's provider is SQL Server or SQLite (see TDbStore::IsSupportedProvider).
bool IsSupportedConnection(const TDbConnection& AConnection);

class TDbStore
{
public:
    using TClock = std::function<QDateTime()>;

    // "SQL Server" or "SQLite": the databases the stores are written for.
    static bool IsSupportedProvider(const QString& AProvider);

    TDbStore(const TDbStore&) = delete;
    TDbStore& operator=(const TDbStore&) = delete;

    TDbConnection& Connection() const { return *FConnection; }
    // An empty function restores the computer's local time.
    void SetClock(TClock AClock) { FClock = std::move(AClock); }

protected:
    // Keeps the connection (borrowed); raises EArgumentNilException with AMissingConnection
    // without one. Touches neither the connection nor the schema.
    TDbStore(TDbConnection* AConnection, const QString& AMissingConnection);
    virtual ~TDbStore() = default;

    QDateTime Now() const;

    // Inserts the record and answers the new row's id: from the statement's own output on SQL
    // Server, last_insert_rowid() of this connection on SQLite.
    int Insert(const QString& ATable, const TDbRecord& ARecord);
    // Inserts the record without asking for an id: a row whose key the store gives, or that has
    // no generated key.
    void InsertRow(const QString& ATable, const TDbRecord& ARecord);
    // Updates the rows ACondition names; answers how many.
    int Update(const QString& ATable, const TDbRecord& ARecord, const QString& ACondition);
    // The first column of the first row as an integer; 0 for no row and for NULL.
    int ScalarInteger(const QString& ASql, const TDbParams& AParams = {});
    // The first row of the query, read by ARead into AValue; false, and AValue as a new T, when
    // there is no row.
    template <class T, class TRead>
    bool ReadFirst(const QString& ASql, const TDbParams& AParams, T& AValue, TRead ARead)
    {
        const TDbRows rows = FConnection->Query(ASql, AParams);
        AValue = rows.IsEmpty() ? T() : ARead(rows.First());
        return !rows.IsEmpty();
    }

    // Runs AWork in one transaction: its own (committed, or rolled back when AWork or the commit
    // raises, the exception passing on), or the caller's open one, which it joins without
    // committing. When its own transaction fails because another connection holds the SQLite
    // file, nothing of the write remains: RaiseBusy may then say so in the store's own words.
    //
    // The checks that guard a write (a unique code, a task not yet billed, a version) belong in
    // AWork, before its statements: on SQLite the transaction holds the database's write lock
    // from its start, so two users saving at the same moment are checked one after the other and
    // the second gets the check's own refusal. Where the database still refuses a row as a
    // duplicate (SQL Server runs the checks of two users side by side), the raw error goes to
    // the log and ADuplicate is called once the write is rolled back: it runs the checks again,
    // now seeing the other user's row, and raises their refusal. When it raises nothing, or none
    // is given, RaiseDuplicate answers.
    void RunInTransaction(const std::function<void()>& AWork,
                          const std::function<void()>& ADuplicate = std::function<void()>());
    // Called with the busy error of the store's own transaction; by default the error passes on.
    virtual void RaiseBusy(const EDatabaseError& AError);
    // Called with a duplicate-key error no check of the store explained. By default a Polish
    // sentence: another user saved the same data at the same moment, refresh and try again.
    virtual void RaiseDuplicate(const EDatabaseError& AError);

private:
    TDbConnection* FConnection;
    TClock FClock;
};
