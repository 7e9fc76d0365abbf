#include "uProjectStoreFrame.h"

#include "uProjectSchema.h"

#include "access/uUser.h"
#include "access/uUserSchema.h"
#include "foundation/uAppFormat.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

QString FormatBillingNumber(int ASequence, int AYear)
{
    return ASequence > 0 ? Format(QStringLiteral("%d/%d"), {ASequence, AYear}) : QString();
}

QString UserDisplayText(const QString& ALogin, const QString& AFullName)
{
    TUser user;
    user.Login = ALogin;
    user.FullName = AFullName;
    return user.DisplayName();
}

QString IsoDateText(const QDate& ADate)
{
    return ADate.isValid() ? ADate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

TProjectStoreFrame::TProjectStoreFrame(TDbConnection* AConnection)
    : TDbStore(AConnection, QStringLiteral("Repozytorium projektów wymaga połączenia z bazą danych."))
{
    if (!IsSupportedConnection(*AConnection))
        throw EProjectError(
            Format(QStringLiteral("Projekty są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
                   {AConnection->ProviderName()}));
    FCompanies = std::make_unique<TCompanyRepository>(AConnection);
}

TProjectStoreFrame::~TProjectStoreFrame() = default;

void TProjectStoreFrame::RaiseBusy(const EDatabaseError&)
{
    throw EProjectConflictError(
        QStringLiteral("Baza danych jest chwilowo zajęta przez innego użytkownika - nic nie zapisano, "
                       "spróbuj ponownie."));
}

void TProjectStoreFrame::RaiseDuplicate(const EDatabaseError&)
{
    throw EProjectConflictError(DuplicateDataText());
}

bool TProjectStoreFrame::SchemaExists()
{
    return TableExists(&Connection(), QStringLiteral("zadanie"));
}

void TProjectStoreFrame::CreateSchema()
{
    FCompanies->CreateSchema();
    for (const QString& module : {UserSchemaModule, QString::fromLatin1(ProjectsModuleName)}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(&Connection(), module, error))
            throw EProjectError(error);
    }
}

void TProjectStoreFrame::RequireEditable(int ACompanyId)
{
    TCompany company;
    if (!FCompanies->FindById(ACompanyId, company))
        throw EProjectError(Format(QStringLiteral("Nie znaleziono firmy (id %d)."), {ACompanyId}));
}

int TProjectStoreFrame::ProjectCompanyId(int AProjectId)
{
    const int companyId = ScalarInteger(QStringLiteral("SELECT id_firma FROM projekt WHERE id = :id"),
                                        {DbParam("id", AProjectId)});
    if (companyId == 0)
        throw EProjectError(
            Format(QStringLiteral("Nie znaleziono projektu (id %d) - mógł zostać usunięty."), {AProjectId}));
    return companyId;
}

QString TProjectStoreFrame::UserDisplayName(int AUserId)
{
    if (AUserId == 0)
        return QString();
    const TDbRows rows =
        Connection().Query(QStringLiteral("SELECT login, imie_nazwisko FROM uzytkownik WHERE id = :id"),
                           {DbParam("id", AUserId)});
    if (rows.IsEmpty())
        return QString();
    return UserDisplayText(rows.First().Text(QStringLiteral("login")),
                           rows.First().Text(QStringLiteral("imie_nazwisko")));
}
