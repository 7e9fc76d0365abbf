/*
 * Runs SQL with named parameters on SQLite or SQL Server through Qt's SQL classes and converts
 * values in both directions. Run is the common path: ParseNamedParams turns names into "?",
 * BindValue fits each value to the database, PreparedQuery supplies the statement, and Execute,
 * Query, QueryEach, Value and ExecuteToEnd take what they need from the result. Rows share one
 * TDbColumns, and their typed getters go through the Db functions. A connection must be
 * configured, then connected, and used on its owner thread. Nested TDbTransaction objects share
 * one transaction, with FRollbackOnly carrying an inner failure to the outer commit.
 */
#include "uDbConnection.h"

#include "uAppDate.h"
#include "uAppErrorText.h"
#include "uAppFormat.h"
#include "uAppInputText.h"
#include "uAppText.h"
#include "uCurrency.h"
#include "uDbPolish.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <limits>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt keeps connections in one registry for the whole process, where a repeated name would replace
// a connection in use. The counter is atomic because connections may be opened on several threads;
// the first name is "orvela-db-1".
QString UniqueConnectionName()
{
    static std::atomic<quint64> serial{0};
    return QStringLiteral("orvela-db-%1").arg(++serial);
}

// Letters of any alphabet count, so a parameter name with Polish letters is read to its end.
bool IsNameChar(QChar AChar)
{
    return AChar.isLetterOrNumber() || AChar == QLatin1Char('_');
}

// The trimmed value of "<provider>.<AName>", else of "<AName>".
QString OptionValue(const TDbConnectionSetup& ASetup, const QString& AName)
{
    const QString prefixed =
        OptionLineValue(ASetup.SpecificOptions, ASetup.ProviderName + QLatin1Char('.') + AName);
    // Only a null text, OptionLineValue's answer when no line matches, sends the search on to the
    // bare name. With both "SQLite.BusyTimeout=100" and "BusyTimeout=900" the result is "100".
    return prefixed.isNull() ? OptionLineValue(ASetup.SpecificOptions, AName) : prefixed;
}

// SQLite's busy and locked result codes, also in their extended forms (the low byte of an
// extended code is its primary code).
bool IsSQLiteBusyCode(const QString& ANativeCode)
{
    bool ok = false;
    // For the extended code 261 the low byte is 5, SQLITE_BUSY. An empty or non-numeric code
    // leaves ok false and is not taken as busy.
    const int code = ANativeCode.toInt(&ok);
    return ok && ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED);
}

// Lets callers write ":id" or "id" for the same parameter.
QString BareParamName(const QString& AName)
{
    return AName.startsWith(QLatin1Char(':')) ? AName.mid(1) : AName;
}

// Bool counts as an integer, so DbDecimalUnits reads true as one whole unit, 10000.
bool IsIntegerType(int ATypeId)
{
    switch (ATypeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Values

QVariant DbNull(QMetaType::Type AType)
{
    // Valid but null: the variant holds no value yet keeps its type, which BindValue looks at when
    // it chooses the NULL to send.
    return QVariant(QMetaType(AType));
}

// An empty text is stored as NULL; DbText reads that NULL back as an empty text. A text of blanks
// is not empty and is kept.
QVariant DbTextOrNull(const QString& AText)
{
    return AText.isEmpty() ? DbNull(QMetaType::QString) : QVariant(AText);
}

// 0 stands for "no record" in the program and NULL in the database. DbInteger turns the NULL back
// into 0.
QVariant DbIdOrNull(qint64 AId)
{
    return AId == 0 ? DbNull(QMetaType::LongLong) : QVariant(AId);
}

TDbParam DbParam(const char* AName, const QVariant& AValue)
{
    return TDbParam{QString::fromLatin1(AName), AValue};
}

QVariant DbDecimal(qint64 AUnits, int AScale)
{
    // AUnits counts ten-thousandths whatever the scale; AScale says just how many decimals are
    // written. DbDecimal(12345, 2) is 1.2345 and reaches the database as 1.23.
    return QVariant::fromValue(TDbDecimal{AUnits, qBound(0, AScale, 4)});
}

// Brings every form a driver may deliver to ten-thousandths: the integer 12 gives 120000, the
// double 0.25 gives 2500, the text "1200.50" gives 12005000. NULL gives 0; a value that is no
// number or is out of range raises EDatabaseError.
qint64 DbDecimalUnits(const QVariant& AValue)
{
    if (AValue.isNull() || !AValue.isValid())
        return 0;
    const int type = AValue.typeId();
    if (IsIntegerType(type)) {
        const qint64 whole = AValue.toLongLong();
        qint64 units = 0;
        // Whole numbers beyond about 922 trillion do not fit once multiplied by 10000, and
        // qMulOverflow reports that instead of wrapping.
        if (qMulOverflow(whole, Currency::Scale, &units))
            throw EDatabaseError(Format(QStringLiteral("Wartość %d jest poza zakresem kwot."), {whole}));
        return units;
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double value = AValue.toDouble();
        if (!qIsFinite(value))
            throw EDatabaseError(QStringLiteral("Wartość liczbowa z bazy danych jest nieskończona."));
        qint64 units = 0;
        if (!DbDecimalUnits(value, units))
            throw EDatabaseError(Format(QStringLiteral("Wartość \"%s\" nie jest liczbą."),
                                        {QString::number(value, 'g', QLocale::FloatingPointShortest)}));
        return units;
    }
    // Whatever is neither an integer nor a floating value is read as decimal text, the form in
    // which ODBC delivers DECIMAL columns here.
    const QString text = AValue.toString();
    Currency value;
    if (!Currency::TryFromDecimalText(text, value))
        throw EDatabaseError(Format(QStringLiteral("Wartość \"%s\" nie jest liczbą."), {text}));
    return value.Raw();
}

// The form that answers False instead of raising, for NaN, infinities and values out of range.
// AUnits is left unchanged then.
bool DbDecimalUnits(double AValue, qint64& AUnits)
{
    if (!qIsFinite(AValue))
        return false;
    // A decimal of at most four places well within the exact range of a double (every amount
    // and hour the program stores) is its units rounded: no text is made for it. Any other
    // value goes the way of its text.
    if (std::fabs(AValue) < 1e11) {
        // 0.30000000000000004 scales to about 3000.0000000000005, which is 3000 within the
        // tolerance. 0.12345 scales to about 1234.5, far from a whole count, so it goes by its
        // text, where Currency rounds half away from zero to 1235; nearbyint alone could give
        // 1234.
        const double scaled = AValue * double(Currency::Scale);
        const double units = std::nearbyint(scaled);
        // The error of a double near the decimal, times the scale, stays far below this.
        if (std::fabs(scaled - units) <= std::max(1e-7, std::fabs(scaled) * 1e-15)) {
            AUnits = qint64(units);
            return true;
        }
    }
    // The shortest text that reads back as the same double: the decimal the database meant.
    Currency value;
    if (!Currency::TryFromDecimalText(QString::number(AValue, 'g', QLocale::FloatingPointShortest), value))
        return false;
    AUnits = value.Raw();
    return true;
}

// NULL gives an invalid QDateTime. The result is in local time, and a plain date becomes the start
// of its day.
QDateTime DbDateTime(const QVariant& AValue)
{
    if (AValue.isNull() || !AValue.isValid())
        return QDateTime();
    switch (AValue.typeId()) {
    case QMetaType::QDateTime:
        return AValue.toDateTime().toLocalTime();
    case QMetaType::QDate:
        return AValue.toDate().startOfDay();
    default:
        return SqlTextToDateTime(AValue.toString());
    }
}

QDate DbDate(const QVariant& AValue)
{
    if (AValue.typeId() == QMetaType::QString && !AValue.isNull()) {
        const QString& text = *static_cast<const QString*>(AValue.constData());
        // Ten characters are the length of "2024-03-15", which is read directly without building a
        // time. Text that is not a date in this form falls through to DbDateTime.
        if (text.size() == 10) {
            const QDate day = QDate::fromString(text, Qt::ISODate);
            if (day.isValid())
                return day;
        }
    }
    return DbDateTime(AValue).date();
}

qint64 DbInteger(const QVariant& AValue)
{
    if (AValue.isNull())
        return 0;
    // The usual type of an integer column is read in place. The cast is allowed only because
    // typeId has just confirmed what the variant holds.
    if (AValue.typeId() == QMetaType::LongLong)
        return *static_cast<const qlonglong*>(AValue.constData());
    return AValue.toLongLong();
}

QString DbText(const QVariant& AValue)
{
    // NULL and an empty text look the same to the caller; TDbRow::IsNull tells them apart.
    if (AValue.isNull())
        return QString();
    if (AValue.typeId() == QMetaType::QString)
        return *static_cast<const QString*>(AValue.constData());
    return AValue.toString();
}

// Widens the small integer types so that BindValue passes on fewer of them. UInt goes to 64 bits
// because 4000000000 would not fit an int. A null stays null and changes only its type.
QVariant NormalizeParamValue(const QVariant& AValue)
{
    switch (AValue.typeId()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
        return AValue.isNull() ? DbNull(QMetaType::Int) : QVariant(AValue.toInt());
    case QMetaType::UInt:
        return AValue.isNull() ? DbNull(QMetaType::LongLong) : QVariant(AValue.toLongLong());
    default:
        return AValue;
    }
}

// The last step before a value is bound, and the place where the two databases part: SQLite gets
// dates as text and decimals as numbers, SQL Server gets dates as dates and decimals as text.
QVariant BindValue(const QVariant& AValue, bool ASQLite)
{
    const QVariant value = NormalizeParamValue(AValue);
    // A variant without any type gives the driver nothing to go by, so it is sent as a NULL of
    // text.
    if (!value.isValid())
        return DbNull(QMetaType::QString);
    const int type = value.typeId();
    if (value.isNull()) {
        // A NULL of SQLite has no type; on SQL Server the type chooses the type of the NULL.
        if (type == qMetaTypeId<TDbDecimal>())
            return ASQLite ? DbNull(QMetaType::Double) : DbNull(QMetaType::QString);
        if (ASQLite && (type == QMetaType::QDateTime || type == QMetaType::QDate))
            return DbNull(QMetaType::QString);
        return value;
    }
    if (type == qMetaTypeId<TDbDecimal>()) {
        // Rounding to the column's scale happens in the text, half away from zero, before SQLite's
        // value becomes a double: 12345678 units at scale 2 are 1234.5678 and give "1234.57".
        const TDbDecimal decimal = value.value<TDbDecimal>();
        const QString text = Currency::FromRaw(decimal.Units).ToDecimalText(qBound(0, decimal.Scale, 4));
        // SQLite keeps DECIMAL as a number; a text would compare as text in expressions.
        return ASQLite ? QVariant(text.toDouble()) : QVariant(text);
    }
    switch (type) {
    case QMetaType::QString: {
        // Every stored text passes here: what no stored text may hold is taken out once, for
        // every store and field (see StoredText).
        const QString text = value.toString();
        // Qt would bind a null QString as NULL. A text given as text is stored as empty instead; a
        // caller who wants NULL uses DbTextOrNull.
        if (text.isNull())
            return QVariant(QStringLiteral(""));
        const QString stored = StoredText(text);
        // StoredText only takes characters out, so an equal length means nothing was removed and
        // the variant can go on as it is.
        return stored.size() == text.size() ? value : QVariant(stored);
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // An invalid date and time is stored as NULL, which DbDateTime reads back as an invalid
        // one.
        if (!dateTime.isValid())
            return ASQLite ? DbNull(QMetaType::QString) : DbNull(QMetaType::QDateTime);
        return ASQLite ? QVariant(SqlDateTimeText(dateTime)) : QVariant(dateTime.toLocalTime());
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return ASQLite ? DbNull(QMetaType::QString) : DbNull(QMetaType::QDate);
        return ASQLite ? QVariant(SqlDateText(date)) : QVariant(date);
    }
    case QMetaType::Bool:
        // Stored as 1 or 0, which TDbRow::Bool reads by testing for anything but 0.
        return QVariant(value.toBool() ? 1 : 0);
    default:
        return value;
    }
}

// ---------------------------------------------------------------------------------------------
// Statements

TDbStatement ParseNamedParams(const QString& ASql)
{
    // One pass from left to right. Names gets an entry for each occurrence, in the order of the
    // "?" marks: ":a + :b + :a" becomes "? + ? + ?" with a, b, a. Run binds by position and
    // depends on that order.
    TDbStatement result;
    const qsizetype n = ASql.size();
    result.Sql.reserve(n);
    qsizetype i = 0;
    // ADoubled says whether a doubled closing mark stands for the mark itself, as in quoted text;
    // comments have no such rule. Without a closing mark the rest of the statement is copied,
    // which also serves a line comment at the very end.
    auto copyUntil = [&](QStringView AClose, bool ADoubled) {
        // Copies a quoted part or comment up to and including its closing text.
        while (i < n) {
            if (QStringView(ASql).mid(i).startsWith(AClose)) {
                // In 'O''Brien: x' the two quotes are copied together and the quoted part goes on.
                // Taken as its end, they would expose the rest of the text to the search for
                // parameters.
                if (ADoubled && QStringView(ASql).mid(i + AClose.size()).startsWith(AClose)) {
                    result.Sql += ASql.mid(i, AClose.size() * 2);
                    i += AClose.size() * 2;
                    continue;
                }
                result.Sql += AClose;
                i += AClose.size();
                return;
            }
            result.Sql += ASql.at(i++);
        }
    };
    while (i < n) {
        const QChar c = ASql.at(i);
        const QChar next = i + 1 < n ? ASql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            result.Sql += c;
            ++i;
            copyUntil(QStringView(&c, 1), true);
        } else if (c == QLatin1Char('[')) {
            result.Sql += c;
            ++i;
            copyUntil(u"]", true);
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // Comments are copied unchanged, so a colon or a question mark inside them is neither
            // a parameter nor an error.
            copyUntil(u"\n", false);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            result.Sql += QStringLiteral("/*");
            i += 2;
            copyUntil(u"*/", false);
        } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            // Both colons are taken at once; otherwise the second one in "x::text" would begin a
            // parameter named text.
            result.Sql += QStringLiteral("::");
            i += 2;
        } else if (c == QLatin1Char(':') && IsNameChar(next)) {
            // The name runs to the first character that cannot belong to it: ":id," gives "id" and
            // leaves the comma to the next round. A colon with no name after it is copied as
            // ordinary text.
            qsizetype end = i + 1;
            while (end < n && IsNameChar(ASql.at(end)))
                ++end;
            result.Names << ASql.mid(i + 1, end - i - 1);
            result.Sql += QLatin1Char('?');
            i = end;
        } else if (c == QLatin1Char('?')) {
            // A "?" written by hand would mix with those made here and shift the values bound by
            // position.
            throw EDatabaseError(QStringLiteral(
                "Instrukcja SQL zawiera parametr \"?\"; używaj parametrów nazwanych (:nazwa)."));
        } else {
            result.Sql += c;
            ++i;
        }
    }
    // Without parameters the text is handed back as it came, sharing the caller's string.
    if (result.Names.isEmpty())
        result.Sql = ASql;
    return result;
}

// The first matching line wins, and a null text means that none matched. A line needs a name
// before its "="; later "=" signs belong to the value.
QString OptionLineValue(const QStringList& ALines, const QString& AName)
{
    for (const QString& line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && TrimText(line.left(eq)).compare(AName, Qt::CaseInsensitive) == 0)
            return TrimText(line.mid(eq + 1));
    }
    return QString();
}

// Both spellings are tried without the provider's name, since there is only the list of lines to
// go by.
bool IsCompactOptions(const QStringList& AOptionLines)
{
    const QString compact = QStringLiteral("prCompact");
    return OptionLineValue(AOptionLines, QStringLiteral("SQL Server.Provider"))
                   .compare(compact, Qt::CaseInsensitive) == 0 ||
           OptionLineValue(AOptionLines, QStringLiteral("Provider")).compare(compact, Qt::CaseInsensitive) ==
               0;
}

QString OdbcConnectionString(const TDbConnectionSetup& ASetup)
{
    // ODBC reads a braced value literally up to a single closing brace, so a closing brace inside
    // is doubled: a}b;c becomes {a}}b;c}. Without the braces the semicolon would end the value and
    // the rest would be read as another setting.
    auto quoted = [](const QString& AValue) -> QString {
        QString value = AValue;
        value.replace(QLatin1Char('}'), QStringLiteral("}}"));
        return QLatin1Char('{') + value + QLatin1Char('}');
    };
    auto option = [&](const QString& AName) { return OptionValue(ASetup, AName); };
    QStringList parts;
    parts << QStringLiteral("DRIVER={FreeTDS}");
    parts << QStringLiteral("SERVER=") + quoted(TrimText(ASetup.Server));
    // Port 0 or below means "not given" and is left to the driver.
    if (ASetup.Port > 0)
        parts << QStringLiteral("PORT=") + quoted(QString::number(ASetup.Port));
    if (!TrimText(ASetup.Database).isEmpty())
        parts << QStringLiteral("DATABASE=") + quoted(ASetup.Database);
    // With Windows authentication no user or password is written, even if the setup holds them.
    if (SameTextAscii(option(QStringLiteral("Authentication")), QStringLiteral("auWindows"))) {
        parts << QStringLiteral("Trusted_Connection={Yes}");
    } else {
        parts << QStringLiteral("UID=") + quoted(ASetup.UserName);
        parts << QStringLiteral("PWD=") + quoted(ASetup.Password);
    }
    parts << QStringLiteral("TDS_Version={7.4}") << QStringLiteral("ClientCharset={UTF-8}");
    if (SameTextAscii(option(QStringLiteral("Encrypt")), QStringLiteral("True")))
        parts << QStringLiteral("Encryption={require}");
    return parts.join(QLatin1Char(';')) + QLatin1Char(';');
}

QStringList SqlServerSessionOptionsSql()
{
    // SQL Server demands exactly these settings for changing tables that have indexed views,
    // filtered indexes or indexes on computed columns.
    return {QStringLiteral("SET ANSI_NULLS, QUOTED_IDENTIFIER, ANSI_PADDING, ANSI_WARNINGS, ARITHABORT, "
                           "CONCAT_NULL_YIELDS_NULL ON"),
            QStringLiteral("SET NUMERIC_ROUNDABORT OFF")};
}

int OdbcLoginTimeout(const TDbConnectionSetup& ASetup)
{
    bool ok = false;
    const int seconds = OptionValue(ASetup, QStringLiteral("ConnectionTimeout")).toInt(&ok);
    // 15 seconds apply when the option is absent, is not a number or is not above zero.
    return ok && seconds > 0 ? seconds : 15;
}

// ---------------------------------------------------------------------------------------------
// Results

TDbRow::TDbRow(std::shared_ptr<const TDbColumns> AColumns, QList<QVariant> AValues)
    : FColumns(std::move(AColumns)), FValues(std::move(AValues))
{
}

namespace {

// The place of the column, its name compared ignoring case; -1 when none. The index holds the
// names as the result spells them, and a statement reads its columns as it names them: the
// usual lookup is one hash lookup, without a copy of every name in upper case for each query.
// Only a name spelt otherwise is looked for along the names.
int FindColumn(const TDbColumns* AColumns, const QString& AColumn)
{
    // A row or result built without columns has no names to search.
    if (!AColumns)
        return -1;
    const auto it = AColumns->Index.constFind(AColumn);
    if (it != AColumns->Index.constEnd())
        return it.value();
    for (qsizetype i = 0; i < AColumns->Names.size(); ++i)
        if (AColumns->Names.at(i).compare(AColumn, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace

int TDbRow::IndexOf(const QString& AColumn) const
{
    // The raising counterpart of Has: a misspelt column is reported by name instead of being read
    // as NULL.
    const int index = FindColumn(FColumns.get(), AColumn);
    if (index < 0)
        throw EDatabaseError(Format(QStringLiteral("Wynik zapytania nie ma kolumny %s."), {AColumn}));
    return index;
}

const QStringList& TDbRow::Columns() const
{
    // The method returns a reference, so the empty list must outlive the call.
    static const QStringList none;
    return FColumns ? FColumns->Names : none;
}

const QVariant& TDbRow::Value(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FValues.size())
        throw EDatabaseError(Format(QStringLiteral("Wynik zapytania nie ma kolumny numer %d."), {AIndex}));
    return FValues.at(AIndex);
}

// IndexOf raises for an unknown name, and each row holds one value per column, so the place needs
// no second test. The reference lives no longer than the row.
const QVariant& TDbRow::Value(const QString& AColumn) const
{
    return FValues.at(IndexOf(AColumn));
}

bool TDbRow::Has(const QString& AColumn) const
{
    return FindColumn(FColumns.get(), AColumn) >= 0;
}

bool TDbRow::IsNull(const QString& AColumn) const
{
    return Value(AColumn).isNull();
}

QString TDbRow::Text(const QString& AColumn) const
{
    return DbText(Value(AColumn));
}

// Narrows the 64-bit value, so the column must hold values that fit an int; Int64 reads the larger
// ones.
int TDbRow::Int(const QString& AColumn) const
{
    return int(Int64(AColumn));
}

qint64 TDbRow::Int64(const QString& AColumn) const
{
    return DbInteger(Value(AColumn));
}

bool TDbRow::Bool(const QString& AColumn) const
{
    return Int64(AColumn) != 0;
}

double TDbRow::Double(const QString& AColumn) const
{
    const QVariant& value = Value(AColumn);
    // NULL reads as 0, as in Int64 and Decimal; IsNull tells the two apart.
    return value.isNull() ? 0.0 : value.toDouble();
}

QDateTime TDbRow::DateTime(const QString& AColumn) const
{
    return DbDateTime(Value(AColumn));
}

QDate TDbRow::Date(const QString& AColumn) const
{
    return DbDate(Value(AColumn));
}

// The result counts ten-thousandths: 1200.50 gives 12005000.
qint64 TDbRow::Decimal(const QString& AColumn) const
{
    return DbDecimalUnits(Value(AColumn));
}

TDbRows::TDbRows(std::shared_ptr<const TDbColumns> AColumns, std::vector<TDbRow> ARows)
    : FColumns(std::move(AColumns)), FRows(std::move(ARows))
{
}

const QStringList& TDbRows::Columns() const
{
    static const QStringList none;
    return FColumns ? FColumns->Names : none;
}

// For queries that must return something: an empty result raises instead of giving a row of
// defaults.
const TDbRow& TDbRows::First() const
{
    if (FRows.empty())
        throw EDatabaseError(QStringLiteral("Zapytanie nie zwróciło żadnego wiersza."));
    return FRows.front();
}

// ---------------------------------------------------------------------------------------------
// The connection

TDbConnection::TDbConnection() : FOwnerThread(QThread::currentThread()) {}

// Works without Disconnect, which raises on a foreign thread. Clients are told first, while the
// connection is still open, and are then dropped, so none is called during the closing.
TDbConnection::~TDbConnection()
{
    Notify(dceDestroying);
    FClients.clear();
    if (FConnected) {
        try {
            if (InTransaction())
                Rollback();
        } catch (...) {
        }
        CloseDatabase();
        FConnected = false;
    }
}

void TDbConnection::Configure(const TDbConnectionSetup& ASetup)
{
    // While the connection is open its setup decides how statements, transactions and errors are
    // handled. Changing it would make an SQLite connection behave as SQL Server or the reverse.
    if (FConnected)
        throw EDatabaseError(
            QStringLiteral("Nie można zmienić ustawień otwartego połączenia z bazą danych."));
    FSetup = ASetup;
}

QString TDbConnection::SpecificOption(const QString& AName) const
{
    return OptionValue(FSetup, AName);
}

bool IsSQLiteProvider(const QString& AProvider)
{
    return SameTextAscii(AProvider, QStringLiteral("SQLite"));
}

// A Compact connection carries the provider name "SQL Server" too, so this is true for both;
// IsSqlServerNotCompact separates them by the option lines.
bool IsSqlServerOrCompact(const QString& AProvider)
{
    return SameTextAscii(AProvider, QStringLiteral("SQL Server"));
}

bool IsSqlServerOrCompact(const TDbConnection& AConnection)
{
    return IsSqlServerOrCompact(AConnection.ProviderName());
}

bool IsSqlServerNotCompact(const TDbConnection& AConnection)
{
    return IsSqlServerOrCompact(AConnection) && !IsCompactOptions(AConnection.Setup().SpecificOptions);
}

bool TDbConnection::IsSQLite() const
{
    return IsSQLiteProvider(FSetup.ProviderName);
}

// Qt allows an SQL connection to be used only by the thread that created it. FOwnerThread is set
// in the constructor and compared here.
void TDbConnection::CheckThread() const
{
    if (QThread::currentThread() != FOwnerThread)
        throw EDatabaseError(QStringLiteral(
            "Połączenie z bazą danych jest używane w innym wątku niż ten, który je utworzył."));
}

void TDbConnection::CheckConnected() const
{
    // The thread is tested first, so FConnected is read only on the owner's thread.
    CheckThread();
    if (!FConnected)
        throw EDatabaseError(QStringLiteral("Brak połączenia z bazą danych."));
}

void TDbConnection::Raise(const QSqlError& AError) const
{
    // The most specific words come first: the database's own, then the driver's, then Qt's joined
    // text.
    QString words = AError.databaseText().trimmed();
    if (words.isEmpty())
        words = AError.driverText().trimmed();
    if (words.isEmpty())
        words = AError.text().trimmed();
    const QString code = AError.nativeErrorCode();
    const bool sqlServer = IsSqlServerOrCompact(*this);
    // The kind of failure lets a caller tell a locked database or a duplicate key from other
    // errors without reading the message. Busy is told only for SQLite.
    TDbFailure failure = dbfOther;
    if (IsSQLite() && IsSQLiteBusyCode(code))
        failure = dbfBusy;
    else if (IsDuplicateKeyCode(sqlServer, code))
        failure = dbfDuplicate;
    // The database's own words ("no such table: uzytkownik", "[FreeTDS][SQL Server]Unable to
    // connect") mean nothing to the user: the message says in Polish what happened and what to do,
    // and the words travel with the error for the log and the details of the message.
    throw EDatabaseError(DatabaseFailureText(sqlServer, code, words), code, failure, words);
}

void TDbConnection::Connect()
{
    CheckThread();
    // Ends the old connection and its transaction first, and tells the clients of it before a new
    // one opens.
    Disconnect();
    if (IsSQLite())
        OpenSQLite();
    else if (IsSqlServerOrCompact(*this))
        OpenSqlServer();
    else
        throw EDatabaseError(
            Format(QStringLiteral("Nieznany typ bazy danych \"%s\"."), {FSetup.ProviderName}));
    // Reached only when opening has succeeded. After an exception FConnected stays false and no
    // client hears of a connection.
    FConnected = true;
    FRollbackOnly = false;
    Notify(dceConnected);
}

void TDbConnection::OpenSQLite()
{
    const QString fileName = FSetup.Database;
    if (TrimText(fileName).isEmpty())
        throw EDatabaseError(QStringLiteral("Podaj plik bazy danych SQLite."));
    const bool inMemory = fileName == QStringLiteral(":memory:");
    // Without this option only an existing file is opened, so a mistyped path is reported instead
    // of giving a new, empty database.
    const bool mayCreate =
        SameTextAscii(SpecificOption(QStringLiteral("ForceCreateDatabase")), QStringLiteral("True"));
    if (!inMemory && !mayCreate && !QFileInfo::exists(fileName))
        throw EDatabaseError(Format(QStringLiteral("Nie znaleziono pliku bazy danych %s."), {fileName}));

    FConnectionName = UniqueConnectionName();
    FDatabase = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
    if (!FDatabase.isValid()) {
        CloseDatabase();
        throw EDatabaseError(QStringLiteral("Sterownik SQLite (QSQLITE) nie jest dostępny."));
    }
    bool ok = false;
    int busyTimeout = SpecificOption(QStringLiteral("BusyTimeout")).toInt(&ok);
    // An absent, non-numeric or negative setting becomes 5000 ms. 0 is accepted and means no
    // waiting for a lock.
    if (!ok || busyTimeout < 0)
        busyTimeout = 5000;
    // Kept because RunWithoutBusyWait has to restore the same wait.
    FBusyTimeoutMs = busyTimeout;
    QStringList options{QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout)};
    if (inMemory || mayCreate) {
        // The database holds the user's data: made for its owner alone whatever the umask or the
        // folder. SQLite gives its journal and WAL files the rights of the database file.
        if (!inMemory && !QFileInfo::exists(fileName)) {
            // O_EXCL makes this succeed only for a file that does not exist yet, so a file that
            // appeared meanwhile keeps its rights. SQLite takes the empty file as a new database.
            // If creation fails, the opening below reports the reason.
            const int fd = ::open(QFile::encodeName(fileName).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::fchmod(fd, 0600);
                ::close(fd);
            }
        }
        FDatabase.setDatabaseName(fileName);
    } else {
        // Opened read-write without the right to create: a file removed after the test above
        // is reported missing instead of being created empty.
        options << QStringLiteral("QSQLITE_OPEN_URI");
        // In a URI the characters "?", "#" and "%" have a meaning, so they are encoded while "/"
        // stays: /dane/a?b.db becomes file:/dane/a%3Fb.db?mode=rw.
        const QString path = QFileInfo(fileName).absoluteFilePath();
        FDatabase.setDatabaseName(QStringLiteral("file:") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
                                  QStringLiteral("?mode=rw"));
    }
    FDatabase.setConnectOptions(options.join(QLatin1Char(';')));
    if (!FDatabase.open()) {
        // Copied first, because CloseDatabase replaces FDatabase and its error with it.
        const QSqlError error = FDatabase.lastError();
        CloseDatabase();
        Raise(error);
    }
    try {
        AfterOpenSQLite();
    } catch (...) {
        CloseDatabase();
        throw;
    }
}

// Gives a newly opened database what the program's statements expect. The collations and functions
// belong to the connection and not to the file, so they are registered at each opening.
void TDbConnection::AfterOpenSQLite()
{
    FConnected = true; // the statements below run on the open connection
    try {
        void* handle = SQLiteHandle();
        if (!handle)
            throw EDatabaseError(QStringLiteral("Sterownik SQLite nie udostępnia połączenia."));
        RegisterPolishCollations(handle);
        RegisterPolishFunctions(handle);
        // SQLite leaves foreign keys unchecked unless a connection asks for them, and it ignores
        // this setting inside a transaction, so it is made here before one can begin.
        ExecuteDirect(QStringLiteral("PRAGMA foreign_keys = ON"));
        // The journal SQLite keeps for one statement inside a transaction (an UPDATE of many rows,
        // undone alone when a row fails) and the tables of large sorts stay in memory rather than
        // in temporary files: a desktop database's statements are small enough for that.
        ExecuteDirect(QStringLiteral("PRAGMA temp_store = MEMORY"));
        if (SameTextAscii(SpecificOption(QStringLiteral("LockingMode")), QStringLiteral("lmExclusive")))
            ExecuteDirect(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    } catch (...) {
        FConnected = false;
        throw;
    }
    // Given back so that Connect alone declares the connection open, once everything has
    // succeeded.
    FConnected = false;
}

void TDbConnection::OpenSqlServer()
{
    // Compact arrives under the same provider name, so its option has to be tested before a server
    // is looked for.
    if (IsCompactOptions(FSetup.SpecificOptions))
        throw EDatabaseError(QStringLiteral("Bazy SQL Server Compact nie można otworzyć w tym systemie."));
    if (TrimText(FSetup.Server).isEmpty())
        throw EDatabaseError(QStringLiteral("Podaj serwer bazy danych SQL Server."));
    // Qt's ODBC driver reads any connection text holding ".dsn" as the name of a DSN file, and
    // a NUL would cut the text short: neither can be passed safely.
    for (const QString& value : {FSetup.Server, FSetup.Database, FSetup.UserName, FSetup.Password}) {
        if (value.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive) || value.contains(QChar(0)))
            throw EDatabaseError(QStringLiteral(
                "Dane połączenia z SQL Server zawierają niedozwolony tekst (\".dsn\" lub znak NUL)."));
    }
    FConnectionName = UniqueConnectionName();
    FDatabase = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FConnectionName);
    if (!FDatabase.isValid()) {
        CloseDatabase();
        throw EDatabaseError(QStringLiteral("Sterownik ODBC (QODBC) nie jest dostępny."));
    }
    // User and password travel inside the connection string, in braces: the driver's own
    // UID/PWD fields would be appended unquoted.
    FDatabase.setDatabaseName(OdbcConnectionString(FSetup));
    FDatabase.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(OdbcLoginTimeout(FSetup)));
    const bool opened = FDatabase.open();
    FDatabase.setDatabaseName(QString()); // the password is not kept in the connection's settings
    if (!opened) {
        const QSqlError error = FDatabase.lastError();
        CloseDatabase();
        Raise(error);
    }
    FOdbcInTransaction = false;
    FConnected = true; // the statements below run on the open connection
    try {
        for (const QString& statement : SqlServerSessionOptionsSql())
            ExecuteDirect(statement);
    } catch (...) {
        // FConnected was raised just for these statements; a failed one must not leave it set on a
        // closed database.
        FConnected = false;
        CloseDatabase();
        throw;
    }
    FConnected = false;
}

// Releases everything that refers to the Qt connection before removing its name: the prepared
// statements and then FDatabase itself. removeDatabase would otherwise find the connection still
// in use.
void TDbConnection::CloseDatabase()
{
    // An empty name means that nothing is open, so a second call does nothing.
    if (FConnectionName.isEmpty())
        return;
    FPrepared.clear(); // the statements belong to the connection closed here
    FSQLiteFunctions.clear();
    FDatabase.close();
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnectionName);
    FConnectionName.clear();
    FOdbcInTransaction = false;
}

void TDbConnection::Disconnect()
{
    CheckThread();
    // Disconnecting a closed connection does nothing, and the clients are not told again.
    if (!FConnected)
        return;
    try {
        if (InTransaction())
            Rollback();
    } catch (...) {
        // Closing ends the transaction anyway.
    }
    CloseDatabase();
    // The state is changed before Notify, so a client that asks during the call sees a closed
    // connection.
    FConnected = false;
    FRollbackOnly = false;
    Notify(dceDisconnected);
}

void TDbConnection::Notify(TDbConnectionEvent AEvent)
{
    // Because the round goes over a copy, a client removed by another one during it is still
    // called this time.
    const auto clients = FClients; // a client may remove itself
    for (const auto& client : clients) {
        try {
            // A client's exception is dropped so that the others are still told and the
            // connection's own change of state is not interrupted.
            client.second(AEvent);
        } catch (...) {
        }
    }
}

int TDbConnection::AddClient(TClient AClient)
{
    CheckThread();
    // Numbers only grow, so an old number does not come to mean another client.
    const int id = FNextClientId++;
    FClients.emplace_back(id, std::move(AClient));
    return id;
}

void TDbConnection::RemoveClient(int AId)
{
    // A number that is not in the list changes nothing.
    std::erase_if(FClients, [AId](const auto& AClient) { return AClient.first == AId; });
}

void TDbConnection::RunWithoutBusyWait(const std::function<void()>& AWork)
{
    auto* handle = static_cast<sqlite3*>(SQLiteHandle());
    // No handle means SQL Server or a closed connection, where there is no SQLite wait to turn
    // off; the work runs as it is.
    if (!handle) {
        AWork();
        return;
    }
    // The handle's own setting, not a PRAGMA: turning the wait off and on again cannot itself
    // fail or meet a lock.
    sqlite3_busy_timeout(handle, 0);
    // Its destructor restores the wait when AWork returns and also when it raises. With the wait
    // at 0, a locked database fails at once and Raise marks the error dbfBusy.
    struct TGiveBack
    {
        sqlite3* Handle;
        int Ms;
        ~TGiveBack() { sqlite3_busy_timeout(Handle, Ms); }
    } giveBack{handle, FBusyTimeoutMs};
    AWork();
}

void* TDbConnection::SQLiteHandle() const
{
    if (!FConnected || !IsSQLite() || !FDatabase.isValid())
        return nullptr;
    const QVariant handle = FDatabase.driver()->handle();
    // The driver hands over its handle as a variant. The type name is checked before the cast,
    // since a pointer of another type would be misread.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

bool TDbConnection::UseSQLiteFunctions(TSQLiteInstall AInstall)
{
    CheckConnected();
    if (!IsSQLite())
        return false;
    // Each installer runs once per opened database. CloseDatabase clears the list, so a
    // reconnected database gets its functions again.
    if (!FSQLiteFunctions.contains(AInstall)) {
        void* handle = SQLiteHandle();
        if (!handle)
            throw EDatabaseError(QStringLiteral("Sterownik SQLite nie udostępnia połączenia."));
        // A function of a new name leaves the statements prepared so far as they are.
        AInstall(handle);
        // Noted only after AInstall has returned; one that raised is tried again at the next call.
        FSQLiteFunctions.append(AInstall);
    }
    return true;
}

bool TDbConnection::InTransaction() const
{
    if (!FConnected)
        return false;
    if (IsSQLite()) {
        // SQLite itself knows: a failed COMMIT may leave the transaction open, some errors end it.
        auto* db = static_cast<sqlite3*>(SQLiteHandle());
        // SQLite answers 0 when automatic commit is off, which is the case while a transaction is
        // open.
        return db && sqlite3_get_autocommit(db) == 0;
    }
    // On SQL Server the flag follows StartTransaction, Commit and Rollback. A transaction begun by
    // a plain SQL statement is not noticed.
    return FOdbcInTransaction;
}

void TDbConnection::StartTransaction()
{
    CheckConnected();
    // Transactions do not nest here; TDbTransaction joins an open one instead of starting another.
    if (InTransaction())
        throw EDatabaseError(QStringLiteral("Transakcja jest już otwarta."));
    if (IsSQLite()) {
        // IMMEDIATE takes the write lock now: two connections that both read and then write
        // would otherwise deadlock on the upgrade, and SQLite fails one of them at once.
        ExecuteDirect(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        if (!FDatabase.transaction())
            Raise(FDatabase.lastError());
        FOdbcInTransaction = true;
    }
    FRollbackOnly = false;
}

void TDbConnection::Commit()
{
    CheckConnected();
    // Committing without an open transaction is no error, as when SQLite has already ended it
    // because of a failure.
    if (!InTransaction()) {
        FRollbackOnly = false;
        return;
    }
    // An inner TDbTransaction ended without its Commit, so part of the work is not complete.
    // Everything is undone, and the exception tells the outer caller that nothing was stored.
    if (FRollbackOnly) {
        Rollback();
        throw EDatabaseError(QStringLiteral(
            "Transakcja została wycofana, ponieważ jedna z zapisanych w niej operacji nie powiodła się."));
    }
    if (IsSQLite()) {
        ExecuteDirect(QStringLiteral("COMMIT"));
    } else {
        // When the commit fails the flag stays set, so the caller can still roll back.
        if (!FDatabase.commit())
            Raise(FDatabase.lastError());
        FOdbcInTransaction = false;
    }
}

void TDbConnection::Rollback()
{
    CheckConnected();
    // Cleared even when no transaction is open, so that a mark does not carry over into the next
    // one.
    FRollbackOnly = false;
    if (!InTransaction())
        return;
    if (IsSQLite()) {
        ExecuteDirect(QStringLiteral("ROLLBACK"));
    } else {
        // Cleared before the call: after a failed rollback the connection no longer counts as
        // being in a transaction, and a new one may be started.
        FOdbcInTransaction = false;
        if (!FDatabase.rollback())
            Raise(FDatabase.lastError());
    }
}

void TDbConnection::SetRollbackOnly()
{
    // Without a transaction there is nothing to mark, and a mark left behind would spoil a later
    // one.
    if (InTransaction())
        FRollbackOnly = true;
}

QSqlQuery TDbConnection::PreparedQuery(const QString& ASql)
{
    // Enough for every statement text of the program's stores; more texts start the set anew.
    constexpr qsizetype MaxPrepared = 256;
    // Statements are kept for SQLite only; on SQL Server each call prepares anew. Copies of a
    // QSqlQuery share one result, so the kept query and the returned one are the same statement,
    // and callers finish it before the same text is run again.
    const bool keep = IsSQLite();
    if (keep) {
        const auto it = FPrepared.constFind(ASql);
        if (it != FPrepared.constEnd())
            return it.value();
    }
    QSqlQuery query(FDatabase);
    query.setForwardOnly(true);
    // Decimals arrive as exact text from ODBC instead of a double.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.prepare(ASql))
        Raise(query.lastError());
    if (keep) {
        // At 256 texts the whole set is dropped. A query still in use lives on through its own
        // copy.
        if (FPrepared.size() >= MaxPrepared)
            FPrepared.clear();
        FPrepared.insert(ASql, query);
    }
    return query;
}

void TDbConnection::FinishAndRaise(QSqlQuery& AQuery, const QSqlError& AError) const
{
    // finish() also clears the query's error, so callers pass in the error they read beforehand.
    // Finishing first releases the statement and its locks before the exception leaves.
    AQuery.finish();
    Raise(AError);
}

QSqlQuery TDbConnection::Run(const QString& ASql, const TDbParams& AParams)
{
    CheckConnected();
    const TDbStatement statement = ParseNamedParams(ASql);
    // Names are indexed in upper case, so :Id in the statement finds a parameter given as "id". A
    // name given twice is refused because it would be unclear which value counts.
    QHash<QString, qsizetype> byName;
    for (qsizetype i = 0; i < AParams.size(); ++i) {
        const QString name = BareParamName(AParams.at(i).Name);
        if (name.isEmpty())
            throw EDatabaseError(QStringLiteral("Parametr instrukcji SQL nie ma nazwy."));
        const QString key = UpperAscii(name);
        if (byName.contains(key))
            throw EDatabaseError(Format(QStringLiteral("Parametr :%s podano więcej niż raz."), {name}));
        byName.insert(key, i);
    }
    // Counted before the statement runs, so failed ones count as well.
    ++FStatementCount;
    // A statement without parameters is run directly and not kept. Parameters given for it are
    // ignored.
    if (statement.Names.isEmpty()) {
        QSqlQuery query(FDatabase);
        query.setForwardOnly(true);
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!query.exec(ASql))
            Raise(query.lastError());
        return query;
    }
    const bool sqlite = IsSQLite();
    QList<QVariant> values;
    values.reserve(statement.Names.size());
    // One value per occurrence, so a name used twice is bound twice. A name without a value raises
    // here, before anything is prepared or run; a given parameter that the statement does not use
    // is passed over.
    for (const QString& name : statement.Names) {
        const auto it = byName.constFind(UpperAscii(name));
        if (it == byName.constEnd())
            throw EDatabaseError(Format(QStringLiteral("Brak wartości parametru :%s."), {name}));
        values << BindValue(AParams.at(it.value()).Value, sqlite);
    }
    QSqlQuery query = PreparedQuery(statement.Sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    if (!query.exec())
        FinishAndRaise(query, query.lastError());
    return query;
}

int TDbConnection::Execute(const QString& ASql, const TDbParams& AParams)
{
    CheckConnected();
    auto* db = static_cast<sqlite3*>(SQLiteHandle());
    // SQLite's running total of changed rows. If it is the same afterwards, the statement changed
    // nothing: after an UPDATE of 5 rows, a CREATE TABLE would otherwise report 5 again.
    const sqlite3_int64 before = db ? sqlite3_total_changes64(db) : 0;
    QSqlQuery query = Run(ASql, AParams);
    int rows = query.numRowsAffected();
    query.finish();
    // SQLite answers the count of the last INSERT, UPDATE or DELETE, also after any other
    // statement: a statement that changed nothing affected no rows.
    if (db && sqlite3_total_changes64(db) == before)
        rows = 0;
    // The driver answers -1 when it does not know the count, and callers get 0 for it.
    return rows < 0 ? 0 : rows;
}

namespace {

std::shared_ptr<TDbColumns> ColumnsOf(const QSqlRecord& ARecord)
{
    auto columns = std::make_shared<TDbColumns>();
    for (int i = 0; i < ARecord.count(); ++i) {
        const QString name = ARecord.fieldName(i);
        columns->Names << name;
        // Of two columns with the same name the first keeps it: for "SELECT a.id, b.id" the name
        // id leads to place 0, and the second is reached by its number.
        if (!columns->Index.contains(name))
            columns->Index.insert(name, i);
    }
    return columns;
}

} // namespace

int TDbConnection::QueryEach(const QString& ASql, const TDbParams& AParams,
                             const std::function<void(const TDbRow&)>& ARow)
{
    QSqlQuery query = Run(ASql, AParams);
    const QSqlRecord record = query.record();
    const int count = record.count();
    // One row object serves the whole result, so memory does not grow with the number of rows.
    // ARow must copy what it wants to keep, because the next row overwrites the values.
    TDbRow row(ColumnsOf(record), QList<QVariant>(count));
    int rows = 0;
    try {
        while (query.next()) {
            for (int i = 0; i < count; ++i)
                row.FValues[i] = query.value(i);
            ARow(row);
            ++rows;
        }
    } catch (...) {
        // An exception from ARow leaves rows unread; finishing releases the statement before the
        // exception goes on.
        query.finish();
        throw;
    }
    // next() answers False at the end of the rows and on an error alike, so the error has to be
    // asked for.
    if (query.lastError().type() != QSqlError::NoError)
        FinishAndRaise(query, query.lastError());
    query.finish();
    return rows;
}

TDbRows TDbConnection::Query(const QString& ASql, const TDbParams& AParams)
{
    QSqlQuery query = Run(ASql, AParams);
    const QSqlRecord record = query.record();
    // Made once and shared by all rows, so a row carries only its values and stays usable after
    // the result is gone.
    auto columns = ColumnsOf(record);
    std::vector<TDbRow> rows;
    while (query.next()) {
        QList<QVariant> values;
        values.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            values << query.value(i);
        rows.emplace_back(columns, std::move(values));
    }
    if (query.lastError().type() != QSqlError::NoError)
        FinishAndRaise(query, query.lastError());
    query.finish();
    return TDbRows(columns, std::move(rows));
}

QVariant TDbConnection::Value(const QString& ASql, const TDbParams& AParams)
{
    QSqlQuery query = Run(ASql, AParams);
    QVariant value;
    if (query.next()) {
        value = query.value(0);
        // The driver's NULL may still have a type. Made invalid, it is the same answer as for a
        // result with no row.
        if (value.isNull())
            value = QVariant();
    } else if (query.lastError().type() != QSqlError::NoError) {
        FinishAndRaise(query, query.lastError());
    }
    query.finish();
    return value;
}

void TDbConnection::ExecuteDirect(const QString& ASql)
{
    CheckConnected();
    QSqlQuery query(FDatabase);
    query.setForwardOnly(true);
    ++FStatementCount;
    if (!query.exec(ASql))
        Raise(query.lastError());
}

void TDbConnection::ExecuteToEnd(const QString& ASql, const TDbParams& AParams)
{
    QSqlQuery query = Run(ASql, AParams);
    // In a batch an error of a later statement shows only when its result is reached, so stopping
    // after the first could hide a failure.
    while (query.nextResult()) {
        // Each further result is consumed as it comes; its rows, if any, are not needed.
    }
    if (query.lastError().type() != QSqlError::NoError)
        FinishAndRaise(query, query.lastError());
    query.finish();
}

QStringList TDbConnection::TableNames()
{
    CheckConnected();
    ++FStatementCount;
    // Views come after the tables, in the same list and without a mark.
    return FDatabase.tables(QSql::Tables) + FDatabase.tables(QSql::Views);
}

// ---------------------------------------------------------------------------------------------
// Transactions of store writes

TDbTransaction::TDbTransaction(TDbConnection& AConnection) : FConnection(AConnection)
{
    // The first object on a connection starts the transaction and owns it. Those created while it
    // is open only take part in it.
    if (!FConnection.InTransaction()) {
        FConnection.StartTransaction();
        FOwns = true;
    }
}

// Ending without Commit counts as failure, which covers an exception passing through. The owner
// rolls back at once; an inner object only marks the transaction, and the owner's Commit then
// undoes it and raises.
TDbTransaction::~TDbTransaction()
{
    if (FDone)
        return;
    try {
        if (FOwns)
            FConnection.Rollback();
        else
            FConnection.SetRollbackOnly();
    } catch (...) {
        // A destructor must not throw; closing the connection ends the transaction anyway.
    }
}

void TDbTransaction::Commit()
{
    if (FDone)
        return;
    // An inner Commit writes nothing by itself: its changes become permanent with the owner's
    // Commit.
    if (FOwns)
        FConnection.Commit();
    // Set only after the commit has succeeded. If it raises, FDone stays false and the destructor
    // rolls back.
    FDone = true;
}
