/*
 * Turns a description of a database into an open connection and answers which database kinds can
 * be used here. Connect and ConnectByString both close the old connection, fill a
 * TDbConnectionSetup, pass it to Configure and then open; the order matters because Configure
 * refuses an open connection. Both catch exceptions and keep their text in FLastError, and the two
 * list methods hand it out through AError, while OpenQuery, ExecSQL, GetValue and NewConnection
 * let EDatabaseError through. SQL Server Compact travels as the SQL Server provider plus an option
 * line, and Connect prepares its file beforehand.
 */
#include "uDatabase.h"

#include "uAppFormat.h"
#include "uAppLog.h"
#include "uAppText.h"
#include "uDbPolish.h"
#include "uSqlCompact.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <algorithm>

namespace {

const QString SqlServerName = QStringLiteral("SQL Server");
const QString SqlCompactName = QStringLiteral("SQL Server Compact");
const QString SQLiteName = QStringLiteral("SQLite");

// Compares whole names ignoring case but without trimming: "sqlite" matches "SQLite", "SQLite "
// does not. The list is read through QLatin1String, so its names must stay within Latin-1.
bool IsOneOf(const QString& AProvider, std::initializer_list<const char*> ANames)
{
    for (const char* name : ANames)
        if (AProvider.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ProviderUnavailableText(const QString& AProvider)
{
    return Format(QStringLiteral("Provider \"%s\" nie jest dostępny. Sprawdź instalację UniDAC i uDatabase."),
                  {AProvider});
}

// The message of a failure for the user. The database's own words, which the message leaves out,
// are logged here: the callers hand only the message on.
QString MessageOf(const std::exception& AError)
{
    if (!ExceptionDetails(AError).isEmpty())
        LogWarning(QStringLiteral("Błąd bazy danych: ") + ExceptionLogText(AError));
    // An EAppException hands over its text as a QString. The bytes of what() from any other
    // exception are read in the local 8-bit encoding.
    if (const auto* error = dynamic_cast<const EAppException*>(&AError))
        return error->Message();
    return QString::fromLocal8Bit(AError.what());
}

// The option name of a line ("SQLite.LockingMode=lmNormal" -> "SQLite.LockingMode").
QString OptionName(const QString& ALine)
{
    // A line without "=" counts whole as a name, so a bare "UseUnicode" is still found by
    // HasOption.
    const qsizetype eq = ALine.indexOf(QLatin1Char('='));
    return TrimText(eq < 0 ? ALine : ALine.left(eq));
}

// Looks at names and not at values, in either spelling. With the line "UseUnicode=False"
// BuildSpecificOptions therefore adds no "SQLite.UseUnicode=True", and the user's choice stands.
bool HasOption(const QStringList& ALines, const QString& APrefixed, const QString& ABare)
{
    for (const QString& line : ALines) {
        const QString name = OptionName(line);
        if (name.compare(APrefixed, Qt::CaseInsensitive) == 0 ||
            name.compare(ABare, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void RemoveFirstOption(QStringList& ALines, const QString& AName)
{
    for (qsizetype i = 0; i < ALines.size(); ++i) {
        if (OptionName(ALines.at(i)).compare(AName, Qt::CaseInsensitive) == 0) {
            // The loop ends with the removal, because the places of the later lines have shifted
            // by one.
            ALines.removeAt(i);
            return;
        }
    }
}

void SortUniqueIgnoringCase(QStringList& AList)
{
    // Sorting puts names that differ only in case side by side, so the loop below needs to compare
    // just with the last name kept. std::sort is not stable: of "Alfa" and "ALFA" either spelling
    // may be the one that stays.
    std::sort(AList.begin(), AList.end(),
              [](const QString& A, const QString& B) { return CompareTextLocale(A, B) < 0; });
    QStringList unique;
    for (const QString& item : AList)
        if (unique.isEmpty() || !SameTextLocale(unique.last(), item))
            unique << item;
    AList = unique;
}

// "key=value;key="quoted;value";..." into pairs; a doubled quote inside quotes is one quote.
QList<QPair<QString, QString>> ParseConnectString(const QString& AText)
{
    QList<QPair<QString, QString>> pairs;
    qsizetype i = 0;
    const qsizetype n = AText.size();
    while (i < n) {
        const qsizetype eq = AText.indexOf(QLatin1Char('='), i);
        const qsizetype semicolon = AText.indexOf(QLatin1Char(';'), i);
        // A piece with no "=" before its semicolon holds no pair and is skipped: in
        // "abc;Port=1433" the scan goes from 0 to 4, the start of "Port".
        if (eq < 0 || (semicolon >= 0 && semicolon < eq)) {
            i = semicolon < 0 ? n : semicolon + 1;
            continue;
        }
        const QString key = TrimText(AText.mid(i, eq - i));
        i = eq + 1;
        // Blanks are passed over so that a quote after them is still recognised as the opening of
        // a quoted value.
        while (i < n && AText.at(i) == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && AText.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (AText.at(i) == QLatin1Char('"')) {
                    // The value "a""b;c" in its quotes reads as a"b;c: the doubled quote adds one
                    // quote, and the semicolon belongs to the value because only a single quote
                    // ends it.
                    if (i + 1 < n && AText.at(i + 1) == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += AText.at(i++);
            }
            // Text between the closing quote and the next semicolon is dropped. Without a closing
            // quote the value has already taken the rest of the text, and the scan ends here.
            const qsizetype end = AText.indexOf(QLatin1Char(';'), i);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = AText.indexOf(QLatin1Char(';'), i);
            value = TrimText(AText.mid(i, (end < 0 ? n : end) - i));
            i = end < 0 ? n : end + 1;
        }
        // A pair without a key is dropped, but an empty value is kept: "Password=" gives the pair
        // of "Password" and an empty text.
        if (!key.isEmpty())
            pairs.append({key, value});
    }
    return pairs;
}

} // namespace

TdmDatabase::TdmDatabase() = default;

TdmDatabase::~TdmDatabase()
{
    // Disconnect raises when called on a thread other than the owner's, and an exception leaving a
    // destructor would end the program. FConnection's own destructor still closes the database
    // afterwards.
    try {
        Disconnect();
    } catch (...) {
    }
}

void TdmDatabase::Disconnect()
{
    FConnection.Disconnect();
}

bool TdmDatabase::Connect(const TDbConnectionParams& AParams)
{
    FLastError.clear();
    try {
        // Closed before anything is checked, so a refused provider or file also leaves no old
        // connection open.
        Disconnect();
        if (!IsProviderAvailable(AParams.Provider)) {
            FLastError = ProviderUnavailableText(AParams.Provider);
            return false;
        }
        // PrepareSqlCompactFile has already put the reason in FLastError when it answers false.
        if (IsSqlCompactProvider(AParams.Provider) && !PrepareSqlCompactFile(AParams))
            return false;
        ConfigureConnection(FConnection, AParams);
        FConnection.Connect();
        return FConnection.IsConnected();
    } catch (const std::exception& e) {
        FLastError = MessageOf(e);
        return false;
    }
}

// Builds the setup straight from the text, without BuildSpecificOptions. UseUnicode is the one
// default added here; locking mode, authentication and the Compact provider option have to be
// named in the text.
bool TdmDatabase::ConnectByString(const QString& AConnectString)
{
    FLastError.clear();
    try {
        Disconnect();
        TDbConnectionSetup setup;
        for (const auto& [key, value] : ParseConnectString(AConnectString)) {
            // When a key is repeated the last value wins. A port that is not a number becomes 0,
            // which OdbcConnectionString leaves out. "Login Prompt" is recognised just to be
            // dropped, and any other unknown key becomes an option line:
            // "SQLite.LockingMode=lmExclusive" arrives in SpecificOptions in that form.
            if (IsOneOf(key, {"Provider Name", "ProviderName"}))
                setup.ProviderName = value;
            else if (IsOneOf(key, {"Server", "Data Source"}))
                setup.Server = value;
            else if (IsOneOf(key, {"Port"}))
                setup.Port = value.toInt();
            else if (IsOneOf(key, {"Database"}))
                setup.Database = value;
            else if (IsOneOf(key, {"User ID", "UserName", "Username", "UID"}))
                setup.UserName = value;
            else if (IsOneOf(key, {"Password", "PWD"}))
                setup.Password = value;
            else if (!IsOneOf(key, {"Login Prompt"}))
                setup.SpecificOptions << key + QLatin1Char('=') + value;
        }
        // Any mention of UseUnicode in the text, whatever its value, keeps this default out.
        if (SupportsUnicodeOption(setup.ProviderName) &&
            !AConnectString.contains(QStringLiteral("UseUnicode"), Qt::CaseInsensitive))
            setup.SpecificOptions << setup.ProviderName + QStringLiteral(".UseUnicode=True");
        FConnection.Configure(setup);
        FConnection.Connect();
        return FConnection.IsConnected();
    } catch (const std::exception& e) {
        FLastError = MessageOf(e);
        return false;
    }
}

// Makes sure there is a file to open, and on every refusal sets FLastError. It must see the
// connection's own option lines, since BuildSpecificOptions later removes ForceCreateDatabase from
// what the connection layer gets.
bool TdmDatabase::PrepareSqlCompactFile(const TDbConnectionParams& AParams)
{
    if (TrimText(AParams.Database).isEmpty()) {
        FLastError = QStringLiteral("Podaj plik bazy danych SQL Server Compact (.sdf).");
        return false;
    }
    QString error;
    if (!EnsureSqlCompactActivated(error)) {
        FLastError = error;
        return false;
    }
    // An existing file is accepted by its presence alone; its content is not looked at here.
    if (QFileInfo::exists(AParams.Database))
        return true;
    const QStringList lines = SplitLines(AParams.SpecificOptions);
    // Creation needs the explicit value "True", in any case and under either spelling of the name.
    // An absent option or any other value means the file must already exist.
    const bool mayCreate = OptionLineValue(lines, QStringLiteral("SQL Server.ForceCreateDatabase"))
                                   .compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 ||
                           OptionLineValue(lines, QStringLiteral("ForceCreateDatabase"))
                                   .compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
    if (!mayCreate) {
        FLastError = Format(QStringLiteral("Nie znaleziono pliku bazy danych %s."), {AParams.Database});
        return false;
    }
    if (!CreateSqlCompactDatabase(AParams.Database, error, 1045)) {
        FLastError = error;
        return false;
    }
    return true;
}

void TdmDatabase::ConfigureConnection(TDbConnection& AConnection, const TDbConnectionParams& AParams)
{
    TDbConnectionSetup setup;
    // Compact and SQL Server share one provider name from here on. What still tells them apart is
    // the prCompact line that BuildSpecificOptions adds.
    setup.ProviderName = UniProviderName(AParams.Provider);
    setup.Server = AParams.Server;
    setup.Port = AParams.Port;
    setup.Database = AParams.Database;
    // With Windows authentication the user name and password stay empty even if AParams holds
    // them, so they do not reach the connection string.
    if (!AParams.WindowsAuthentication) {
        setup.UserName = AParams.UserName;
        setup.Password = AParams.Password;
    }
    setup.SpecificOptions = SplitLines(BuildSpecificOptions(AParams));
    AConnection.Configure(setup);
}

// The connection's own lines come first, and a default is added only when HasOption finds neither
// spelling of its name. For SQLite with no lines the result is "SQLite.UseUnicode=True" and
// "SQLite.LockingMode=lmNormal", each followed by CR LF.
QString TdmDatabase::BuildSpecificOptions(const TDbConnectionParams& AParams)
{
    QStringList lines;
    for (const QString& line : SplitLines(AParams.SpecificOptions))
        if (!TrimText(line).isEmpty())
            lines << line;
    const QString provider = AParams.Provider;
    if (SupportsUnicodeOption(provider) &&
        !HasOption(lines, provider + QStringLiteral(".UseUnicode"), QStringLiteral("UseUnicode")))
        lines << provider + QStringLiteral(".UseUnicode=True");
    if (provider.compare(SQLiteName, Qt::CaseInsensitive) == 0 &&
        !HasOption(lines, QStringLiteral("SQLite.LockingMode"), QStringLiteral("LockingMode")))
        lines << QStringLiteral("SQLite.LockingMode=lmNormal");
    // SupportsWindowsAuthentication accepts just "SQL Server", so a Compact connection gets no
    // authentication line even when the flag is set.
    if (AParams.WindowsAuthentication && SupportsWindowsAuthentication(provider) &&
        !HasOption(lines, QStringLiteral("SQL Server.Authentication"), QStringLiteral("Authentication")))
        lines << QStringLiteral("SQL Server.Authentication=auWindows");
    if (IsSqlCompactProvider(provider)) {
        if (!HasOption(lines, QStringLiteral("SQL Server.Provider"), QStringLiteral("Provider")))
            lines << QStringLiteral("SQL Server.Provider=prCompact");
        // A missing Compact file is created by this class, never by the connection layer.
        RemoveFirstOption(lines, QStringLiteral("SQL Server.ForceCreateDatabase"));
        RemoveFirstOption(lines, QStringLiteral("ForceCreateDatabase"));
    }
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Reports failure by exception, unlike Connect. The new connection takes the calling thread as its
// owner, so this must be called on the thread that will use it.
std::unique_ptr<TDbConnection> TdmDatabase::NewConnection(const TDbConnectionParams& AParams)
{
    if (IsSqlCompactProvider(AParams.Provider))
        throw EDatabaseError(
            QStringLiteral("Osobne połączenie w tle nie obsługuje bazy SQL Server Compact."));
    if (!IsProviderAvailable(AParams.Provider))
        throw EDatabaseError(ProviderUnavailableText(AParams.Provider));
    // Held by a unique_ptr from the start, so the connection is freed when configuring or
    // connecting raises.
    auto connection = std::make_unique<TDbConnection>();
    ConfigureConnection(*connection, AParams);
    connection->Connect();
    return connection;
}

TDbParams TdmDatabase::ParamsOf(const QStringList& ANames, const QVariantList& AValues)
{
    if (ANames.size() != AValues.size())
        throw EDatabaseError(QStringLiteral("Liczba nazw parametrów różni się od liczby wartości."));
    // Only the names the statement uses are bound; the connection ignores the others.
    TDbParams params;
    // Names and values are paired by position. A name listed twice is let through here and refused
    // by TDbConnection::Run.
    for (qsizetype i = 0; i < ANames.size(); ++i)
        params.append({ANames.at(i), AValues.at(i)});
    return params;
}

// This and the next two methods leave LastError alone: a failed statement is reported only by the
// exception.
TDbRows TdmDatabase::OpenQuery(const QString& ASQL, const QStringList& ANames, const QVariantList& AValues)
{
    return FConnection.Query(ASQL, ParamsOf(ANames, AValues));
}

int TdmDatabase::ExecSQL(const QString& ASQL, const QStringList& ANames, const QVariantList& AValues)
{
    return FConnection.Execute(ASQL, ParamsOf(ANames, AValues));
}

QVariant TdmDatabase::GetValue(const QString& ASQL, const QStringList& ANames, const QVariantList& AValues)
{
    return FConnection.Value(ASQL, ParamsOf(ANames, AValues));
}

// --- Provider rules --------------------------------------------------------------------------

QStringList TdmDatabase::GetProviderNames()
{
    // Availability is a matter of Qt's driver plugins: SQL Server is reached through QODBC and
    // SQLite through QSQLITE. The list is empty when neither plugin is present.
    QStringList names;
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        names << SqlServerName;
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        names << SQLiteName;
    return names;
}

// A fixed list and order, whether or not the providers can be used on this computer.
QStringList TdmDatabase::GetProgramProviderNames()
{
    return {SqlCompactName, SqlServerName, SQLiteName};
}

// Compact is listed even where IsProviderAvailable would refuse it, so being on this list does not
// mean that a connection can be opened.
QStringList TdmDatabase::GetAllProviderNames()
{
    QStringList names = GetProviderNames();
    if (!names.contains(SqlCompactName, Qt::CaseInsensitive))
        names << SqlCompactName;
    return names;
}

// Compact needs the SQL Server provider as well as its own support. The call to itself goes one
// level deep, because "SQL Server" is not a Compact name.
bool TdmDatabase::IsProviderAvailable(const QString& AProvider)
{
    if (IsSqlCompactProvider(AProvider))
        return IsProviderAvailable(SqlServerName) && IsSqlCompactUsable();
    return GetProviderNames().contains(AProvider, Qt::CaseInsensitive);
}

// A rule about the name alone: it also answers for kinds that GetProviderNames does not list.
bool TdmDatabase::IsFileProvider(const QString& AProvider)
{
    return IsOneOf(AProvider, {"SQLite", "Access", "DBF", "Excel", "SQL Server Compact"});
}

bool TdmDatabase::IsSqlCompactProvider(const QString& AProvider)
{
    return AProvider.compare(SqlCompactName, Qt::CaseInsensitive) == 0;
}

QString TdmDatabase::UniProviderName(const QString& AProvider)
{
    return IsSqlCompactProvider(AProvider) ? SqlServerName : AProvider;
}

// The whole name is compared, so "SQL Server Compact" does not pass as "SQL Server".
bool TdmDatabase::SupportsWindowsAuthentication(const QString& AProvider)
{
    return AProvider.compare(SqlServerName, Qt::CaseInsensitive) == 0;
}

bool TdmDatabase::SupportsUnicodeOption(const QString& AProvider)
{
    return IsOneOf(AProvider, {"SQLite", "InterBase", "PostgreSQL", "MySQL", "Oracle", "ODBC", "Access",
                               "DBF", "Excel", "Advantage", "ASE", "DB2", "MongoDB"});
}

bool TdmDatabase::SupportsServerList(const QString& AProvider)
{
    // Of the providers reachable here only SQL Server has a server search of its own.
    return IsProviderAvailable(AProvider) && !IsFileProvider(AProvider) &&
           !IsOneOf(AProvider, {"PostgreSQL", "MySQL", "ASE", "Redshift"}) &&
           AProvider.compare(SqlServerName, Qt::CaseInsensitive) == 0;
}

bool TdmDatabase::SupportsDatabaseList(const QString& AProvider)
{
    // Of these names GetProviderNames can return just "SQL Server", so that is the only one to
    // pass both tests. GetDatabaseList relies on it: its query reads sys.databases, which is SQL
    // Server's own view.
    return IsOneOf(AProvider, {"SQL Server", "PostgreSQL", "MySQL", "Redshift", "ASE"}) &&
           IsProviderAvailable(AProvider);
}

// The database GetDatabaseList connects to while it asks for the others. An empty text means that
// no such database is known for the provider.
QString TdmDatabase::SystemDatabaseName(const QString& AProvider)
{
    if (AProvider.compare(SqlServerName, Qt::CaseInsensitive) == 0)
        return QStringLiteral("master");
    if (IsOneOf(AProvider, {"PostgreSQL", "Redshift"}))
        return QStringLiteral("postgres");
    return QString();
}

bool TdmDatabase::GetServerList(const QString& AProvider, QStringList& AList, QString& AError)
{
    return GetServerList(AProvider, AList, AError, 2000, DefaultBrowserTargets());
}

bool TdmDatabase::GetServerList(const QString& AProvider, QStringList& AList, QString& AError, int ATimeoutMs,
                                const QList<TSqlBrowserTarget>& ATargets)
{
    AError.clear();
    AList.clear();
    if (!IsProviderAvailable(AProvider)) {
        AError = Format(QStringLiteral("Provider \"%s\" nie jest dostępny."), {AProvider});
        return false;
    }
    if (!SupportsServerList(AProvider)) {
        AError = Format(QStringLiteral("Typ bazy \"%s\" nie obsługuje wyszukiwania serwerów."), {AProvider});
        return false;
    }
    try {
        // Replies are gathered aside and handed over after sorting, so AList stays empty when the
        // search fails halfway.
        QStringList found;
        QuerySqlServerBrowser(found, ATimeoutMs, ATargets);
        SortUniqueIgnoringCase(found);
        AList = found;
        return true;
    } catch (const std::exception& e) {
        const QString message = MessageOf(e);
        // MessageOf gives plain text without a code, so this error is recognised by its digits
        // within the message.
        if (message.contains(QStringLiteral("6118")))
            AError = QStringLiteral(
                "Nie można wyszukać serwerów: w sieci nie działa usługa przeglądania komputerów "
                "Windows (błąd 6118). Wpisz nazwę lub adres serwera ręcznie.");
        else
            AError = QStringLiteral("Wyszukiwanie serwerów nie powiodło się: ") + message;
        return false;
    }
}

bool TdmDatabase::GetDatabaseList(const TDbConnectionParams& AParams, QStringList& AList, QString& AError)
{
    AError.clear();
    AList.clear();
    if (!SupportsDatabaseList(AParams.Provider)) {
        AError = Format(QStringLiteral("Dla typu bazy \"%s\" nie można pobrać listy baz danych."),
                        {AParams.Provider});
        return false;
    }
    if (TrimText(AParams.Server).isEmpty()) {
        AError = QStringLiteral("Podaj serwer, aby pobrać listę baz danych.");
        return false;
    }
    try {
        // A copy, because the database is replaced by the system one: the list can then be read
        // before the user has chosen a database, and the caller's parameters stay as they were.
        TDbConnectionParams params = AParams;
        params.Database = SystemDatabaseName(AParams.Provider);
        // A local connection, closed by its destructor whether the query succeeds or raises. The
        // program's open connection takes no part.
        TDbConnection connection;
        ConfigureConnection(connection, params);
        connection.Connect();
        QStringList names;
        for (const TDbRow& row : connection.Query(QStringLiteral("SELECT name FROM sys.databases")))
            names << row.Text(QStringLiteral("name"));
        SortUniqueIgnoringCase(names);
        AList = names;
        return true;
    } catch (const std::exception& e) {
        AError = QStringLiteral("Nie można pobrać listy baz danych: ") + MessageOf(e);
        return false;
    }
}

QString TdmDatabase::RemovePolishAccents(const QString& AText)
{
    // The leading :: picks the free function of the same name; without it the method would call
    // itself without end.
    return ::RemovePolishAccents(AText);
}

int TdmDatabase::ComparePolish(const QString& AText1, const QString& AText2, bool AIgnoreCase,
                               bool AIgnoreAccents)
{
    return ::ComparePolish(AText1, AText2, AIgnoreCase, AIgnoreAccents);
}

void TdmDatabase::RegisterSQLitePolishCollations(TDbConnection& AConnection)
{
    // SQLiteHandle gives a null pointer unless the connection is open and is SQLite, hence the
    // demand for a connected one.
    RegisterPolishCollations(AConnection.SQLiteHandle());
}

void TdmDatabase::RegisterSQLitePolishFunctions(TDbConnection& AConnection)
{
    RegisterPolishFunctions(AConnection.SQLiteHandle());
}

TDbConnectionTry TryConnection(const TDbConnectionParams& AParams)
{
    TDbConnectionTry result;
    // Created inside the call, so its connection belongs to whichever thread is running this.
    TdmDatabase database;
    result.Connected = database.Connect(AParams);
    result.Error = database.LastError();
    database.Disconnect();
    return result;
}
