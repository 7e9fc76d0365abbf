/*
 * Keeps a user from holding two sessions of the same program, with a lock as the proof and a table
 * row as the description. CheckLogin drives a sign-in through Acquire, which takes the lock and
 * then writes the row, or reads the holder's row when the lock is taken. A takeover or logout
 * request is written into the holder's row, where the holder finds it by polling
 * TakeoverRequested. FUserId and FMutex record the held lock, and FUserId 0 means none. Only the
 * lock decides whether a session is live, because a row can outlast its program.
 */
#include "uUserSessionLock.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppNamedMutex.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace {

// RegisterUserSessionSchema registers the steps under this name and EnsureSchema migrates by it,
// so both must keep using the same constant.
const QString ModuleName = QStringLiteral("UzytkownicySesje");

// The single definition behind all three schema steps. DbSince ties a column to the step that adds
// it, so a further column needs the next number here and a matching step in
// RegisterUserSessionSchema. The key allows one row per program and user, which is why
// WriteSessionRow deletes before it inserts.
TDbTable SessionTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "uzytkownik_sesja")
        .Text("produkt", 50, DbNotNull())
        .Integer("id_uzytkownik", DbNotNull())
        .Text("komputer", 128)
        .DateTime("data_startu")
        .Text("przejecie_komputer", 128, DbSince(2))
        .DateTime("przejecie_data", DbSince(2))
        .Text("przejecie_administrator", 100, DbSince(3))
        .PrimaryKey("pk_uzytkownik_sesja", "produkt, id_uzytkownik");
}

} // namespace

// A lock time-out of 0 makes the server answer at once instead of queueing behind the holder. The
// owner is the session, not a transaction, so the lock outlives each statement and stays until it
// is released or the connection ends.
const QString TUserSessionLock::SqlServerTryLockSql =
    QStringLiteral("SET NOCOUNT ON; DECLARE @wynik INT; EXEC @wynik = sp_getapplock @Resource = :zasob, "
                   "@LockMode = 'Exclusive', "
                   "@LockOwner = 'Session', @LockTimeout = 0; SELECT @wynik AS wynik");
// sp_releaseapplock raises an error for a lock the session does not hold, so APPLOCK_MODE is asked
// first and a release without a lock does nothing.
const QString TUserSessionLock::SqlServerReleaseLockSql =
    QStringLiteral("IF APPLOCK_MODE('public', :zasob, 'Session') <> 'NoLock' EXEC sp_releaseapplock "
                   "@Resource = :zasob_zwalniany, @LockOwner = 'Session'");
// APPLOCK_TEST answers 1 when this session could get the lock and 0 when another session stands in
// the way; it takes nothing itself.
const QString TUserSessionLock::SqlServerTestLockSql =
    QStringLiteral("SELECT APPLOCK_TEST('public', :zasob, 'Exclusive', 'Session') AS wolny");

QDateTime SessionUtcNow()
{
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // Kept as a plain date-time holding the UTC wall clock, as the table stores it.
    return QDateTime(utc.date(), utc.time());
}

// The stored value carries no zone, so its date and time are first declared to be UTC and then
// converted. On a computer two hours ahead of UTC a stored 10:00 becomes 12:00. A null time stays
// null.
QDateTime SessionUtcToLocal(const QDateTime& AUtc)
{
    if (!AUtc.isValid())
        return QDateTime();
    return QDateTime(AUtc.date(), AUtc.time(), Qt::UTC).toLocalTime();
}

void RegisterUserSessionSchema(TDbMigrator& AMigrator)
{
    AMigrator.AddProc(ModuleName, 1, QStringLiteral("Sesje zalogowanych użytkowników"),
                      [](TDbConnection& c) { c.ExecuteDirect(SessionTable(c).CreateSql()); });
    AMigrator.AddProc(ModuleName, 2, QStringLiteral("Przejęcie sesji użytkownika"),
                      [](TDbConnection& c) { ExecuteStatements(c, SessionTable(c).AddColumnsSql(2)); });
    AMigrator.AddProc(ModuleName, 3, QStringLiteral("Wylogowanie użytkownika przez administratora"),
                      [](TDbConnection& c) { ExecuteStatements(c, SessionTable(c).AddColumnsSql(3)); });
}

// The connection is borrowed, not owned, and the destructor may still use it, so it must outlive
// this object. Trimming and upper-casing the program code makes " abc " and "ABC" share one lock
// name and one set of rows.
TUserSessionLock::TUserSessionLock(TDbConnection* AConnection, const QString& AProduct,
                                   const QString& AComputerName)
    : FConnection(AConnection)
{
    if (!AConnection)
        throw EUserSessionLock(QStringLiteral("Brak połączenia do blokady użytkownika."));
    if (TrimText(AProduct).isEmpty())
        throw EUserSessionLock(QStringLiteral("Nie podano kodu programu (produktu)."));
    FProduct = UpperLocale(TrimText(AProduct));
    FComputerName = TrimText(AComputerName);
    if (FComputerName.isEmpty())
        FComputerName = ComputerName();
    // An application lock belongs to one database on the server, so the name needs no scope there.
    // An operating system lock is shared by the whole computer, so two database files would block
    // each other without FScope in the name.
    FSqlServer = IsSqlServerNotCompact(*AConnection);
    if (!FSqlServer) {
        // Tells one database file from another: the same file gives the same lock names.
        const QString path = LowerLocale(QFileInfo(AConnection->Setup().Database).absoluteFilePath());
        FScope = QString::fromLatin1(
            QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    }
    SleepProc = [](int AMs) { QThread::msleep(ulong(AMs)); };
}

// An exception leaving a destructor would end the program, so a failed row delete is swallowed
// here. Release has let go of the lock by then.
TUserSessionLock::~TUserSessionLock()
{
    try {
        Release();
    } catch (...) {
    }
}

// Every program that shares a database must build exactly the same name, or the lock no longer
// excludes anyone. Program ABC and user 7 give "VARNO_ABC_Uzytkownik_7" on SQL Server; with a file
// database the 16 hex digits of FScope stand between ABC and "_Uzytkownik_".
QString TUserSessionLock::LockName(int AUserId) const
{
    QString name = QStringLiteral("VARNO_") + FProduct;
    if (!FScope.isEmpty())
        name += QLatin1Char('_') + FScope;
    return name + QStringLiteral("_Uzytkownik_") + QString::number(AUserId);
}

// Runs the migration once per object. The flag is set only after success, so after a failure the
// next call tries again.
void TUserSessionLock::EnsureSchema()
{
    if (FSchemaReady)
        return;
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, ModuleName, error))
        throw EUserSessionLock(error);
    FSchemaReady = true;
}

// Makes one attempt without waiting. AHandle is above 0 only for a named lock; on SQL Server it
// stays 0 and the connection itself holds the lock, so success must be read from the result and
// not from the handle.
bool TUserSessionLock::TryLock(int AUserId, int& AHandle)
{
    AHandle = 0;
    if (FSqlServer) {
        const QVariant result =
            FConnection->Value(SqlServerTryLockSql, {{QStringLiteral("zasob"), LockName(AUserId)}});
        // sp_getapplock returns 0 or 1 when the lock is granted and a negative code when it is
        // not. With a time-out of 0 a taken lock gives -1, which is an ordinary "busy", while -999
        // reports a bad call and must not pass for a signed-in user.
        const int code = result.toInt();
        if (code == -999)
            throw EUserSessionLock(
                QStringLiteral("Błąd blokady użytkownika na serwerze SQL (sp_getapplock)."));
        return code >= 0;
    }
    AHandle = TAppNamedMutex::TryAcquire(QStringLiteral("Global\\") + LockName(AUserId));
    return AHandle > 0;
}

void TUserSessionLock::ReleaseLock(int AUserId, int AHandle)
{
    if (FSqlServer) {
        // A closed connection has ended its server session and the lock with it, so nothing is
        // left to release.
        if (FConnection->IsConnected())
            FConnection->Execute(SqlServerReleaseLockSql,
                                 {{QStringLiteral("zasob"), LockName(AUserId)},
                                  {QStringLiteral("zasob_zwalniany"), LockName(AUserId)}});
        return;
    }
    TAppNamedMutex::Release(AHandle);
}

void TUserSessionLock::DeleteSessionRow(int AUserId)
{
    FConnection->Execute(
        QStringLiteral(
            "DELETE FROM uzytkownik_sesja WHERE produkt = :produkt AND id_uzytkownik = :id_uzytkownik"),
        {{QStringLiteral("produkt"), FProduct}, {QStringLiteral("id_uzytkownik"), AUserId}});
}

// Call this only while holding the user's lock. Deleting first removes the row of a program that
// ended abruptly, which would break the primary key, and also any old request in it, which would
// otherwise log the new session out at its first look.
void TUserSessionLock::WriteSessionRow(int AUserId)
{
    DeleteSessionRow(AUserId);
    FConnection->Execute(
        QStringLiteral("INSERT INTO uzytkownik_sesja (produkt, id_uzytkownik, komputer, data_startu) "
                       "VALUES (:produkt, :id_uzytkownik, :komputer, :data_startu)"),
        {{QStringLiteral("produkt"), FProduct},
         {QStringLiteral("id_uzytkownik"), AUserId},
         {QStringLiteral("komputer"), FComputerName.left(128)},
         {QStringLiteral("data_startu"), SessionUtcNow()}});
}

// Returns true when this object holds the user's lock afterwards. On false AInfo describes the
// holder, but it can be empty when the holder has its lock and has not written its row yet.
bool TUserSessionLock::Acquire(int AUserId, TUserSessionInfo& AInfo)
{
    AInfo = TUserSessionInfo();
    if (AUserId <= 0)
        throw EUserSessionLock(
            Format(QStringLiteral("Nieprawidłowy identyfikator użytkownika: %d."), {AUserId}));
    // SQL Server counts repeated locks of one session and wants as many releases, so a user
    // already held here must not be locked again.
    if (AUserId == FUserId)
        return true;
    if (!FConnection->IsConnected())
        throw EUserSessionLock(QStringLiteral("Brak połączenia do blokady użytkownika."));
    EnsureSchema();
    int handle = 0;
    // The new lock is taken before the previous user's session is released, so a refused change of
    // user leaves the old session untouched.
    if (TryLock(AUserId, handle)) {
        Release();
        // The fields are set before the row is written: if the insert throws, a later Release
        // still knows which lock to free.
        FUserId = AUserId;
        FMutex = handle;
        WriteSessionRow(AUserId);
        return true;
    }
    AInfo = SessionInfo(AUserId);
    return false;
}

// Ends the held session; without one it does nothing.
void TUserSessionLock::Release()
{
    if (FUserId == 0)
        return;
    const int userId = FUserId;
    const int handle = FMutex;
    // Cleared first, so a second call, for example from the destructor after an exception, does
    // not release again.
    FUserId = 0;
    FMutex = 0;
    // The row goes before the lock. In the opposite order another program could take the lock and
    // write its own row in between, and this delete would remove that row. If the delete fails,
    // the lock is still released and the error passed on.
    try {
        if (FConnection->IsConnected())
            DeleteSessionRow(userId);
    } catch (...) {
        ReleaseLock(userId, handle);
        throw;
    }
    ReleaseLock(userId, handle);
}

// Reads the row without testing the lock, so the result may describe a program that has already
// ended; IsActive tells the two apart.
TUserSessionInfo TUserSessionLock::SessionInfo(int AUserId)
{
    EnsureSchema();
    TUserSessionInfo info;
    const TDbRows rows = FConnection->Query(
        QStringLiteral(
            "SELECT komputer, data_startu FROM uzytkownik_sesja WHERE produkt = :produkt AND id_uzytkownik = "
            ":id_uzytkownik"),
        {{QStringLiteral("produkt"), FProduct}, {QStringLiteral("id_uzytkownik"), AUserId}});
    if (!rows.IsEmpty()) {
        info.ComputerName = rows.First().Text(QStringLiteral("komputer"));
        info.StartedAt = rows.First().DateTime(QStringLiteral("data_startu"));
    }
    return info;
}

// An empty administrator marks the request as coming from another sign-in; the holder sees the
// difference in RequestedBy.
bool TUserSessionLock::RequestTakeover(int AUserId)
{
    return RequestLogout(AUserId, QString());
}

// Only leaves a note in the holder's row and ends nothing itself. False means there was no row to
// mark. The texts are cut to the column widths of 128 and 100.
bool TUserSessionLock::RequestLogout(int AUserId, const QString& AAdministrator)
{
    EnsureSchema();
    const QString administrator = TrimText(AAdministrator).left(100);
    return FConnection->Execute(
               QStringLiteral(
                   "UPDATE uzytkownik_sesja SET przejecie_komputer = :przejecie_komputer, przejecie_data = "
                   ":przejecie_data, przejecie_administrator = :przejecie_administrator WHERE produkt = "
                   ":produkt AND id_uzytkownik = :id_uzytkownik"),
               {{QStringLiteral("przejecie_komputer"), FComputerName.left(128)},
                {QStringLiteral("przejecie_data"), SessionUtcNow()},
                {QStringLiteral("przejecie_administrator"), DbTextOrNull(administrator)},
                {QStringLiteral("produkt"), FProduct},
                {QStringLiteral("id_uzytkownik"), AUserId}}) > 0;
}

bool TUserSessionLock::TakeoverRequested(TUserSessionInfo& AInfo)
{
    AInfo = TUserSessionInfo();
    if (FUserId == 0)
        return false;
    // FUserId is set only after Acquire has passed EnsureSchema, so this returns at once and no
    // migration runs on the timer.
    EnsureSchema();
    // The look runs on a timer of the main thread: while another program holds the database file
    // it must not sit in SQLite's wait for the lock (the window would freeze for the whole busy
    // time-out at every tick). A busy file is no news; the next look asks again.
    TDbRows rows;
    try {
        FConnection->RunWithoutBusyWait([&] {
            rows = FConnection->Query(
                QStringLiteral("SELECT przejecie_komputer, przejecie_data, przejecie_administrator FROM "
                               "uzytkownik_sesja WHERE produkt = :produkt AND id_uzytkownik = :id_uzytkownik "
                               "AND przejecie_data IS NOT NULL"),
                {{QStringLiteral("produkt"), FProduct}, {QStringLiteral("id_uzytkownik"), FUserId}});
        });
    } catch (const EDatabaseError& e) {
        if (e.IsBusy())
            return false;
        throw;
    }
    if (rows.IsEmpty())
        return false;
    // In this result the fields describe the request: the computer that asked and the time it
    // asked, not the start of the session.
    AInfo.ComputerName = rows.First().Text(QStringLiteral("przejecie_komputer"));
    AInfo.StartedAt = rows.First().DateTime(QStringLiteral("przejecie_data"));
    AInfo.RequestedBy = rows.First().Text(QStringLiteral("przejecie_administrator"));
    return true;
}

bool TUserSessionLock::IsActive(int AUserId)
{
    // The own session must be answered from FUserId: APPLOCK_TEST would say 1 for a lock this very
    // connection holds, and the session would look inactive.
    if (AUserId > 0 && AUserId == FUserId)
        return true;
    if (FSqlServer)
        return FConnection->Value(SqlServerTestLockSql, {{QStringLiteral("zasob"), LockName(AUserId)}})
                   .toInt() == 0;
    return TAppNamedMutex::IsHeld(QStringLiteral("Global\\") + LockName(AUserId));
}

// Lists the live sessions of this program only. Each row costs one lock test through IsActive.
QList<TUserSessionEntry> TUserSessionLock::Sessions()
{
    EnsureSchema();
    // Without the table uzytkownik typed NULL columns take the place of the names, so the loop
    // below reads the same columns either way. The LEFT JOIN keeps sessions whose user has no row
    // there.
    const QString sql =
        TableExists(FConnection, QStringLiteral("uzytkownik"))
            ? QStringLiteral("SELECT s.id_uzytkownik, s.komputer, s.data_startu, s.przejecie_data, u.login, "
                             "u.imie_nazwisko "
                             "FROM uzytkownik_sesja s LEFT JOIN uzytkownik u ON u.id = s.id_uzytkownik WHERE "
                             "s.produkt = "
                             ":produkt")
            : QStringLiteral(
                  "SELECT id_uzytkownik, komputer, data_startu, przejecie_data, CAST(NULL AS VARCHAR(50)) AS "
                  "login, CAST(NULL AS VARCHAR(100)) AS imie_nazwisko FROM uzytkownik_sesja WHERE produkt = "
                  ":produkt");
    QList<TUserSessionEntry> entries;
    for (const TDbRow& row : FConnection->Query(sql, {{QStringLiteral("produkt"), FProduct}})) {
        TUserSessionEntry entry;
        entry.UserId = row.Int(QStringLiteral("id_uzytkownik"));
        entry.Login = row.Text(QStringLiteral("login"));
        entry.UserName = TrimText(row.Text(QStringLiteral("imie_nazwisko")));
        // The shown name falls back from the full name to the login and then to the number, for
        // example "Użytkownik 7", so the list has no blank names to sort.
        if (entry.UserName.isEmpty())
            entry.UserName = entry.Login;
        if (entry.UserName.isEmpty())
            entry.UserName = QStringLiteral("Użytkownik ") + QString::number(entry.UserId);
        entry.ComputerName = row.Text(QStringLiteral("komputer"));
        entry.StartedAt = row.DateTime(QStringLiteral("data_startu"));
        entry.LogoutRequested = !row.IsNull(QStringLiteral("przejecie_data"));
        entry.IsCurrent = entry.UserId == FUserId;
        // Rows left by a program that ended without releasing are not live sessions.
        if (IsActive(entry.UserId))
            entries << entry;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TUserSessionEntry& A, const TUserSessionEntry& B) {
                         // Equal names are ordered by user number, which keeps the list steady
                         // between refreshes.
                         const int byName = CompareTextLocale(A.UserName, B.UserName);
                         return byName != 0 ? byName < 0 : A.UserId < B.UserId;
                     });
    return entries;
}

namespace {

// The result starts with a space because the messages put it directly after "programie"; with no
// known computer it is empty and the sentence closes without a gap.
QString Place(const TUserSessionInfo& AInfo)
{
    if (AInfo.ComputerName.isEmpty())
        return QString();
    QString place = QStringLiteral(" na komputerze ") + AInfo.ComputerName;
    if (AInfo.StartedAt.isValid())
        place += QStringLiteral(" od ") + DateTimeText(SessionUtcToLocal(AInfo.StartedAt));
    return place;
}

} // namespace

QString TUserSessionLock::BusyMessage(const QString& AUserName, const TUserSessionInfo& AInfo)
{
    return Format(
        QStringLiteral("Użytkownik %s jest już zalogowany w programie%s. Zamknij tamten program albo zaloguj "
                       "się jako inny użytkownik."),
        {AUserName, Place(AInfo)});
}

QString TUserSessionLock::TakeoverQuestion(const QString& AUserName, const TUserSessionInfo& AInfo)
{
    return Format(QStringLiteral("Użytkownik %s jest już zalogowany w programie%s."),
                  {AUserName, Place(AInfo)}) +
           QStringLiteral(
               "\r\n\r\nWylogować tamtą sesję i zalogować się tutaj? Zmiany niezapisane w oknach otwartych w "
               "tamtym programie mogą zostać utracone.");
}

// Tries the lock first and asks about a takeover only when it is taken. Without
// ConfirmTakeoverFunc, or when the user declines, the sign-in ends with BusyMessage. AMessage has
// text only when the result is false.
bool TUserSessionLock::CheckLogin(const TUser& AUser, QString& AMessage)
{
    AMessage.clear();
    try {
        TUserSessionInfo info;
        if (Acquire(AUser.Id, info))
            return true;
        const QString place = info.ComputerName.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" (komputer ") + info.ComputerName + QLatin1Char(')');
        if (ConfirmTakeoverFunc && ConfirmTakeoverFunc(TakeoverQuestion(AUser.DisplayName(), info))) {
            RequestTakeover(AUser.Id);
            LogInfoFmt(QStringLiteral("Żądanie wylogowania użytkownika %s z innego programu%s."),
                       {AUser.Login, place});
            // Only the pauses are counted: 15000 ms in steps of 250 gives 60 attempts, and the
            // time spent in WaitProc and Acquire comes on top. The request stays in the row after
            // the wait, so the other program can still act on it later.
            int waited = 0;
            while (waited < TakeoverWaitMs) {
                if (WaitProc)
                    WaitProc();
                SleepProc(250);
                waited += 250;
                TUserSessionInfo again;
                if (Acquire(AUser.Id, again)) {
                    LogInfoFmt(QStringLiteral("Przejęto sesję użytkownika %s%s."), {AUser.Login, place});
                    return true;
                }
            }
            AMessage = QStringLiteral(
                "Tamten program nie odpowiada (np. trwa w nim długa operacja). Wyloguje się, gdy "
                "tylko odpowie - spróbuj zalogować się ponownie za chwilę.");
            LogWarningFmt(
                QStringLiteral(
                    "Odmowa logowania - sesja użytkownika %s%s nie została zwolniona w ciągu %d s."),
                {AUser.Login, place, TakeoverWaitMs / 1000});
            return false;
        }
        AMessage = BusyMessage(AUser.DisplayName(), info);
        LogWarningFmt(QStringLiteral("Odmowa logowania - użytkownik %s jest już zalogowany%s."),
                      {AUser.Login, place});
        return false;
    } catch (const std::exception& e) {
        const QString message = dynamic_cast<const EAppException*>(&e)
                                    ? static_cast<const EAppException&>(e).Message()
                                    : QString::fromUtf8(e.what());
        LogErrorFmt(QStringLiteral("Nie udało się sprawdzić, czy użytkownik %s jest już zalogowany: %s"),
                    {AUser.Login, message});
        AMessage.clear();
        return true;
    }
}
