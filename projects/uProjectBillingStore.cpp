/*
 * Reads and writes client billings with their task lines and re-invoiced costs, and marks the
 * host's costs with the billing that holds them. Saving trusts little of what it is given: inside
 * one transaction it checks the stored state and version, recomputes each line from the current
 * task or cost, validates the result, and then writes the header before its lines. Linking or
 * clearing an invoice touches the header alone. Reads go through QueryBillings, which joins
 * headers and lines in memory. The version column ties the operations together, as a write based
 * on an older version is refused as a conflict.
 */
#include "uProjectBillingStore.h"

#include "uProjectBoardStore.h"
#include "uProjectRules.h"
#include "uProjectStoreFrame.h"
#include "uProjectTaskStore.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QHash>
#include <algorithm>
#include <optional>

namespace {

// How a billing, its task lines and its cost lines are stored. What a row holds besides (the
// billing a line belongs to, the project and task joined for display) the store reads and
// writes beside the mapping.
const TDbRecordMap<TProjectBilling>& BillingMap()
{
    using T = TProjectBilling;
    // Built once, on the first call, and shared by reads and writes. The state is not among the
    // columns an update is meant to write, so saving an existing billing leaves it to the invoice
    // operations.
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwNever)
                                .Int("id_firma", &T::CompanyId, dbwOnInsert)
                                .Int("rok", &T::Year, dbwOnInsert)
                                .Int("numer_kolejny", &T::Sequence, dbwOnInsert)
                                .Day("data", &T::Date)
                                .TextOrNull("klient_nazwa", &T::ClientName)
                                .TextOrNull("klient_nip", &T::ClientNip)
                                .Enum("podstawa", &T::Basis, BillingBasisFromDb, BillingBasisToDb)
                                .Enum("stan", &T::State, BillingStateFromDb, BillingStateToDb, dbwOnInsert)
                                // The invoice is linked and unlinked by its own operations.
                                .Int("id_faktura", &T::InvoiceId, dbwNever)
                                .TextOrNull("numer_faktury", &T::InvoiceNumber, dbwNever)
                                .TextOrNull("uwagi", &T::Notes)
                                .TextOrNull("utworzyl", &T::CreatedBy, dbwOnInsert)
                                .DateTime("data_utworzenia", &T::CreatedAt, dbwOnInsert)
                                .TextOrNull("zmienil", &T::ModifiedBy)
                                .DateTime("data_modyfikacji", &T::ModifiedAt)
                                .Version("wersja", &T::Version);
    return map;
}

const TDbRecordMap<TProjectBillingLine>& LineMap()
{
    using T = TProjectBillingLine;
    // The link to the billing is read through the map but never written by it; InsertBillingLines
    // sets that column itself.
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwNever)
                                .Int("id_rozliczenie", &T::BillingId, dbwNever)
                                .Int("id_zadanie", &T::TaskId)
                                .Int("kolejnosc", &T::Position)
                                .TextOrNull("nazwa", &T::Name)
                                .Money("godziny", &T::Hours)
                                .Money("stawka", &T::Rate)
                                .Money("netto", &T::Net)
                                .TextOrNull("stawka_vat", &T::VatRate)
                                .Money("godziny_planowane", &T::PlannedHours)
                                .Money("godziny_rzeczywiste", &T::ActualHours)
                                .Money("stawka_wewnetrzna", &T::InternalRate)
                                .Money("koszt_planowany", &T::PlannedCost)
                                .Money("koszt_rzeczywisty", &T::ActualCost);
    return map;
}

const TDbRecordMap<TProjectBillingCost>& CostMap()
{
    using T = TProjectBillingCost;
    // Source, document id and line number together identify the cost at its source;
    // CostsWithBillings matches on these three columns.
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwNever)
                                .Int("id_rozliczenie", &T::BillingId, dbwNever)
                                .Int("id_projekt", &T::ProjectId)
                                .Int("kolejnosc", &T::Position)
                                .Enum("zrodlo", &T::Source, CostSourceFromDb, CostSourceToDb)
                                .Int("id_zrodla", &T::SourceId)
                                .Int("pozycja_zrodla", &T::LineNo)
                                .TextOrNull("nazwa", &T::Name)
                                .TextOrNull("numer_dokumentu", &T::DocumentNo)
                                .Money("koszt", &T::Cost)
                                .Money("narzut", &T::MarkupPercent)
                                .Money("netto", &T::Net)
                                .TextOrNull("stawka_vat", &T::VatRate);
    return map;
}

QString BillingSelect()
{
    // The text ends in an open WHERE, so the caller must append a condition. All three selects
    // name the billing table r, which lets QueryBillings use one condition such as r.id = :id for
    // headers, lines and costs alike.
    return QStringLiteral("SELECT ") + BillingMap().SelectList() + QStringLiteral(R"(
            FROM projekt_rozliczenie r
            WHERE )");
}

QString LineSelect()
{
    // The rp prefix is needed because the joined tables have columns of the same name, id among
    // them. The inner joins return a line as long as its task and project rows exist.
    return QStringLiteral("SELECT ") + LineMap().SelectList(QStringLiteral("rp")) +
           QStringLiteral(R"(, z.id_projekt, z.numer AS zadanie_numer, p.kod AS projekt_kod
            FROM projekt_rozliczenie_pozycja rp
            INNER JOIN projekt_rozliczenie r ON r.id = rp.id_rozliczenie
            INNER JOIN zadanie z ON z.id = rp.id_zadanie
            INNER JOIN projekt p ON p.id = z.id_projekt
            WHERE )");
}

QString CostSelect()
{
    // The project is joined through the cost line's own id_projekt, as a cost has no task to lead
    // to one.
    return QStringLiteral("SELECT ") + CostMap().SelectList(QStringLiteral("rk")) +
           QStringLiteral(R"(, p.kod AS projekt_kod
            FROM projekt_rozliczenie_koszt rk
            INNER JOIN projekt_rozliczenie r ON r.id = rk.id_rozliczenie
            INNER JOIN projekt p ON p.id = rk.id_projekt
            WHERE )");
}

// The rows of a line query (LineSelect): the line's own columns and its task's project and number.
class TLineReader
{
public:
    // Finds the column places by name from one row; the reader then serves the other rows of the
    // same query, whose columns are in the same places.
    explicit TLineReader(const TDbRow& ARow)
        : FLine(LineMap().Reader(ARow.Columns())), FProjectId(ARow.IndexOf(QStringLiteral("id_projekt"))),
          FTaskNumber(ARow.IndexOf(QStringLiteral("zadanie_numer"))),
          FProjectCode(ARow.IndexOf(QStringLiteral("projekt_kod")))
    {
    }
    TProjectBillingLine Read(const TDbRow& ARow) const
    {
        TProjectBillingLine line = FLine.Read(ARow);
        line.ProjectId = int(DbInteger(ARow.Value(FProjectId)));
        // The task number shown is project code, hyphen, number: code ABC and number 12 give
        // ABC-12.
        line.TaskNumberText = DbText(ARow.Value(FProjectCode)) + QLatin1Char('-') +
                              QString::number(DbInteger(ARow.Value(FTaskNumber)));
        return line;
    }

private:
    TDbRecordMap<TProjectBillingLine>::TRowReader FLine;
    int FProjectId;
    int FTaskNumber;
    int FProjectCode;
};

QString SaveConflictMessage(const TProjectBilling& ABilling)
{
    return Format(QStringLiteral("Rozliczenie %s zmienił w międzyczasie inny użytkownik - odśwież dane i "
                                 "wprowadź zmiany ponownie."),
                  {ABilling.NumberText()});
}

// AAction is a Polish infinitive put into the middle of the sentence, such as the ones for
// changing or deleting.
QString InvoicedMessage(const TProjectBilling& ABilling, const char* AAction)
{
    return Format(QStringLiteral("Rozliczenie %s jest zafakturowane - aby je %s, najpierw odłącz fakturę."),
                  {ABilling.NumberText(), AAction});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Costs and sales invoices of the host

TProjectCostArray TProjectBillingStore::CostsWithBillings(int ACompanyId, int AProjectId)
{
    // Without a cost source in the host there are no costs, which is an ordinary case here;
    // CalculateBilling treats it as an error when a billing does hold costs.
    if (!FFrame.Costs())
        return {};
    TProjectCostArray costs = FFrame.Costs()->GetCosts(ACompanyId, AProjectId);
    for (TProjectCost& cost : costs) {
        // Whatever billing marks came with the costs are dropped first, so that the billing tables
        // alone decide whether a cost is taken.
        cost.BillingId = 0;
        cost.BillingNumber.clear();
    }
    if (costs.isEmpty())
        return costs;
    // One query fetches the billed costs of the whole company, whatever AProjectId is; rows that
    // match none of the costs at hand simply have no effect.
    for (const TDbRow& row : FFrame.Connection().Query(
             QStringLiteral(R"(SELECT rk.zrodlo, rk.id_zrodla, rk.pozycja_zrodla, r.id, r.rok, r.numer_kolejny
                     FROM projekt_rozliczenie_koszt rk
                     INNER JOIN projekt_rozliczenie r ON r.id = rk.id_rozliczenie
                     WHERE r.id_firma = :id_firma)"),
             {DbParam("id_firma", ACompanyId)})) {
        const TProjectCostSource source = CostSourceFromDb(row.Int(QStringLiteral("zrodlo")));
        const int sourceId = row.Int(QStringLiteral("id_zrodla"));
        const int lineNo = row.Int(QStringLiteral("pozycja_zrodla"));
        // The loop does not stop at the first match, so a cost listed twice by the source is
        // marked in both places.
        for (TProjectCost& cost : costs)
            if (cost.Source == source && cost.SourceId == sourceId && cost.LineNo == lineNo) {
                cost.BillingId = row.Int(QStringLiteral("id"));
                // Sequence comes before year: 12 and 2026 give the number 12/2026.
                cost.BillingNumber = FormatBillingNumber(row.Int(QStringLiteral("numer_kolejny")),
                                                         row.Int(QStringLiteral("rok")));
            }
    }
    return costs;
}

TProjectCostArray TProjectBillingStore::GetCosts(int ACompanyId, int AProjectId)
{
    TProjectCostArray costs = CostsWithBillings(ACompanyId, AProjectId);
    std::stable_sort(costs.begin(), costs.end(), [](const TProjectCost& A, const TProjectCost& B) {
        if (A.Date != B.Date)
            return A.Date < B.Date;
        const int order = CompareTextLocale(A.DocumentNo, B.DocumentNo);
        return order != 0 ? order < 0 : A.LineNo < B.LineNo;
    });
    return costs;
}

TProjectCostArray TProjectBillingStore::GetUnbilledCosts(int ACompanyId, int AProjectId)
{
    TProjectCostArray unbilled;
    // CostRebillError can tell a billed cost from a free one only because GetCosts has already
    // filled in the billing marks. The sorted order is kept.
    for (const TProjectCost& cost : GetCosts(ACompanyId, AProjectId))
        if (CostRebillError(cost).isEmpty())
            unbilled.append(cost);
    return unbilled;
}

TProjectRevenueArray TProjectBillingStore::GetRevenues(int ACompanyId, int AProjectId)
{
    if (!FFrame.Revenues())
        return {};
    TProjectRevenueArray revenues = FFrame.Revenues()->GetRevenues(ACompanyId, AProjectId);
    // Revenues with the same date and document number stay in the order the source gave them,
    // because the sort is stable.
    std::stable_sort(revenues.begin(), revenues.end(),
                     [](const TProjectRevenue& A, const TProjectRevenue& B) {
                         if (A.Date != B.Date)
                             return A.Date < B.Date;
                         return CompareTextLocale(A.DocumentNo, B.DocumentNo) < 0;
                     });
    return revenues;
}

QString TProjectBillingStore::BilledCostNumbers(TProjectCostSource ASource, int ASourceId)
{
    // Asks about the document as a whole, without a line number. DISTINCT names a billing once
    // even when it holds three lines of the document; a document billed nowhere gives an empty
    // string.
    QStringList numbers;
    for (const TDbRow& row : FFrame.Connection().Query(
             QStringLiteral(R"(SELECT DISTINCT r.rok, r.numer_kolejny
                     FROM projekt_rozliczenie_koszt rk
                     INNER JOIN projekt_rozliczenie r ON r.id = rk.id_rozliczenie
                     WHERE rk.zrodlo = :zrodlo AND rk.id_zrodla = :id_zrodla
                     ORDER BY r.rok, r.numer_kolejny)"),
             {DbParam("zrodlo", CostSourceToDb(ASource)), DbParam("id_zrodla", ASourceId)}))
        numbers << FormatBillingNumber(row.Int(QStringLiteral("numer_kolejny")),
                                       row.Int(QStringLiteral("rok")));
    return numbers.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------------------------
// Client billings

TProjectBillingArray TProjectBillingStore::QueryBillings(const QString& ACondition, const QString& AParam,
                                                         int AValue)
{
    // The same single parameter serves all three queries, so ACondition must use exactly the name
    // in AParam. ACondition becomes part of the SQL text and has to be a constant of the code,
    // with the value passed in AValue.
    const TDbParams params{{AParam, AValue}};
    // The rows become records as they come, each column found once for the whole result.
    TProjectBillingArray billings;
    // The reader needs the columns of the result, which are known only when the first row arrives,
    // so it is created there and reused for the rest.
    std::optional<TDbRecordMap<TProjectBilling>::TRowReader> billingReader;
    FFrame.Connection().QueryEach(BillingSelect() + ACondition +
                                      QStringLiteral(" ORDER BY data DESC, rok DESC, numer_kolejny DESC"),
                                  params, [&](const TDbRow& ARow) {
                                      if (!billingReader)
                                          billingReader.emplace(BillingMap().Reader(ARow.Columns()));
                                      billings.append(billingReader->Read(ARow));
                                  });
    // With no headers there is nothing to attach lines to, and the two further queries are spared.
    if (billings.isEmpty())
        return billings;

    // Maps a billing's id to its place in the list, so three queries are enough however many
    // billings there are. The list must not be reordered or shortened while the map is in use.
    QHash<int, qsizetype> indexOf;
    indexOf.reserve(billings.size());
    for (qsizetype i = 0; i < billings.size(); ++i)
        indexOf.insert(billings[i].Id, i);
    std::optional<TLineReader> lineReader;
    FFrame.Connection().QueryEach(LineSelect() + ACondition +
                                      QStringLiteral(" ORDER BY rp.id_rozliczenie, rp.kolejnosc, rp.id"),
                                  params, [&](const TDbRow& ARow) {
                                      if (!lineReader)
                                          lineReader.emplace(ARow);
                                      const TProjectBillingLine line = lineReader->Read(ARow);
                                      const auto it = indexOf.constFind(line.BillingId);
                                      // The three queries run one after another, so a line may
                                      // belong to a billing that the first one did not return;
                                      // such a line is left out.
                                      if (it != indexOf.constEnd())
                                          billings[it.value()].Lines.append(line);
                                  });
    std::optional<TDbRecordMap<TProjectBillingCost>::TRowReader> costReader;
    int codePlace = 0;
    // Sorting by position, then by id, means that appending row by row leaves each billing's costs
    // in their stored order.
    FFrame.Connection().QueryEach(CostSelect() + ACondition +
                                      QStringLiteral(" ORDER BY rk.id_rozliczenie, rk.kolejnosc, rk.id"),
                                  params, [&](const TDbRow& ARow) {
                                      if (!costReader) {
                                          costReader.emplace(CostMap().Reader(ARow.Columns()));
                                          codePlace = ARow.IndexOf(QStringLiteral("projekt_kod"));
                                      }
                                      TProjectBillingCost cost = costReader->Read(ARow);
                                      cost.ProjectCode = DbText(ARow.Value(codePlace));
                                      const auto it = indexOf.constFind(cost.BillingId);
                                      if (it != indexOf.constEnd())
                                          billings[it.value()].Costs.append(cost);
                                  });
    return billings;
}

TProjectBillingArray TProjectBillingStore::GetBillings(int ACompanyId)
{
    return QueryBillings(QStringLiteral("r.id_firma = :id_firma"), QStringLiteral("id_firma"), ACompanyId);
}

bool TProjectBillingStore::FindBilling(int AId, TProjectBilling& ABilling)
{
    const TProjectBillingArray billings =
        QueryBillings(QStringLiteral("r.id = :id"), QStringLiteral("id"), AId);
    // ABilling is overwritten in either case: when nothing is found it becomes a default record,
    // not the caller's old values.
    ABilling = billings.isEmpty() ? TProjectBilling() : billings.first();
    return !billings.isEmpty();
}

TProjectBilling TProjectBillingStore::RequireBilling(int AId)
{
    // For callers that cannot go on without the billing; DeleteBilling uses FindBilling instead,
    // because a missing one is no error there.
    TProjectBilling billing;
    if (!FindBilling(AId, billing))
        throw EProjectError(QStringLiteral("Nie znaleziono rozliczenia - mogło zostać usunięte."));
    return billing;
}

// Of the given lines only the task ids count, and of the given costs only the source, document id
// and line number, apart from a document number used in a message. Names, hours, rates and amounts
// are built again from current data, so figures that went stale in an editor are not stored. The
// billing's own Basis and CompanyId must be set beforehand.
void TProjectBillingStore::CalculateBilling(TProjectBilling& ABilling)
{
    QHash<int, TProject> projects;
    TProjectClient client;
    // Loads and checks a project the first time an item refers to it and answers from the cache
    // afterwards. ALabel names the item in the messages.
    auto projectOf = [&](int AProjectId, const QString& ALabel) -> TProject {
        const auto cached = projects.constFind(AProjectId);
        if (cached != projects.constEnd())
            return cached.value();
        TProject project;
        if (!FBoard.FindProject(AProjectId, project))
            throw EProjectError(Format(
                QStringLiteral("Nie znaleziono projektu pozycji %s - mógł zostać usunięty."), {ALabel}));
        if (project.CompanyId != ABilling.CompanyId)
            throw EProjectError(Format(QStringLiteral("%s należy do projektu innej firmy."), {ALabel}));
        const TProjectClient projectClient = ClientOfProject(project);
        if (projectClient.IsEmpty())
            throw EProjectError(
                Format(QStringLiteral("Projekt %s nie ma klienta - uzupełnij klienta w danych projektu."),
                       {project.Code}));
        // The cache is empty only for the first project, since a project is inserted after passing
        // its checks. That project sets the client and each later one must match it: two projects
        // of one client may share a billing, projects of two clients may not.
        if (projects.isEmpty())
            client = projectClient;
        else if (!SameClient(projectClient, client))
            throw EProjectError(
                Format(QStringLiteral("Rozliczenie obejmuje zadania i koszty jednego klienta - projekt %s ma "
                                      "klienta %s, a pozostałe pozycje - %s."),
                       {project.Code, projectClient.DisplayText(), client.DisplayText()}));
        projects.insert(AProjectId, project);
        return project;
    };

    TProjectBillingLineArray lines;
    for (qsizetype i = 0; i < ABilling.Lines.size(); ++i) {
        TTask task;
        // The task is read afresh for each line, so one finished, reopened or billed since the
        // editor loaded it is judged by its present state.
        if (!FTasks.ReadTaskForWrite(ABilling.Lines[i].TaskId, task))
            throw EProjectError(
                QStringLiteral("Nie znaleziono zadania rozliczenia - mogło zostać usunięte."));
        if (ABilling.Id != 0 && task.BillingId == ABilling.Id)
            task.BillingId = 0; // billed in this very billing: it is being recalculated
        const QString error = TaskBillingError(task);
        if (!error.isEmpty())
            throw EProjectError(error);
        TProjectBillingLine line = MakeBillingLine(
            task, projectOf(task.ProjectId, QStringLiteral("Zadanie ") + task.NumberText()), ABilling.Basis);
        line.BillingId = ABilling.Id;
        // Positions follow the order given and start at 1; whatever the line held before is
        // replaced, so the third line gets 3.
        line.Position = int(i + 1);
        lines.append(line);
    }

    TProjectBillingCostArray costLines;
    if (!ABilling.Costs.isEmpty()) {
        if (!FFrame.Costs())
            throw EProjectError(
                QStringLiteral("Refaktura kosztów wymaga programu z dokumentami kosztowymi (np. Tallemo)."));
        // Asked for with project 0 instead of one project, because a billing may hold costs from
        // several projects of its client. Fetched once, before the loop, for all cost lines.
        const TProjectCostArray costs = CostsWithBillings(ABilling.CompanyId, 0);
        for (qsizetype j = 0; j < ABilling.Costs.size(); ++j) {
            const TProjectBillingCost& given = ABilling.Costs[j];
            const int index = CostArrayIndexOf(costs, given.Source, given.SourceId, given.LineNo);
            // The source no longer reports this cost. An editor may still show it, since
            // BillableCosts rebuilds such a cost from its stored line, but it cannot be saved
            // again.
            if (index < 0)
                throw EProjectError(Format(
                    QStringLiteral("Koszt %s %s nie jest już przypisany do projektu (dokument zmieniony "
                                   "albo usunięty) - odśwież listę kosztów."),
                    {CostSourceCaption(given.Source), given.DocumentNo}));
            TProjectCost cost = costs[index];
            // SaveBilling deletes the old cost rows only after this check, so a cost kept from the
            // last save still appears as billed, by this very billing. Clearing the mark on the
            // copy lets it pass CostRebillError, while a cost held by another billing is refused.
            if (ABilling.Id != 0 && cost.BillingId == ABilling.Id) {
                cost.BillingId = 0;
                cost.BillingNumber.clear();
            }
            const QString error = CostRebillError(cost);
            if (!error.isEmpty())
                throw EProjectError(error);
            TProjectBillingCost line = MakeBillingCost(
                cost, projectOf(cost.ProjectId, QStringLiteral("Koszt ") + cost.DisplayText()));
            line.BillingId = ABilling.Id;
            line.Position = int(j + 1);
            costLines.append(line);
        }
    }

    // Assigned only at the end, so an error on the way leaves the billing's lists as they were.
    // The client comes from the projects, not from the caller; without any line or cost no project
    // is looked up and both client fields end up empty.
    ABilling.Lines = lines;
    ABilling.Costs = costLines;
    ABilling.ClientName = client.Name;
    ABilling.ClientNip = client.Nip;
}

void TProjectBillingStore::SaveBilling(TProjectBilling& ABilling, const QString& AUser)
{
    // Works on a copy, so the caller's record stays as it was if anything below throws.
    TProjectBilling b = ABilling;
    b.Notes = TrimText(b.Notes);
    // State and invoice are reset here because saving is not the way to link one. This does not
    // release an invoiced billing: the check looks at the stored state, not at this one.
    b.State = blsPrepared;
    b.InvoiceId = 0;
    b.InvoiceNumber.clear();
    // Kept from before the check, which replaces lines and client in the record it works on.
    const TProjectBilling given = b;

    // Everything the billing is checked against (its stored state and version, whether each
    // task and cost is still free) is read inside the write's transaction: a task billed by
    // another user a moment ago is refused by the check, not by the database.
    auto check = [&](TProjectBilling& ABill) {
        FFrame.RequireEditable(ABill.CompanyId);
        if (ABill.Id != 0) {
            const TProjectBilling stored = RequireBilling(ABill.Id);
            // The company is compared with the stored one because the editability check above
            // looked only at the company the caller named.
            if (stored.CompanyId != ABill.CompanyId)
                throw EProjectError(QStringLiteral("Rozliczenia nie można przenieść do innej firmy."));
            if (!stored.IsPrepared())
                throw EProjectError(InvoicedMessage(stored, "zmienić"));
            // The caller edited version 4 while version 5 is stored: saving would overwrite the
            // other user's change, so it is refused.
            if (stored.Version != ABill.Version)
                throw EProjectConflictError(SaveConflictMessage(stored));
            // Number and creation marks come from the stored record, whatever the caller passed. A
            // billing numbered 12/2026 keeps that number even when its date is moved into 2027.
            ABill.Year = stored.Year;
            ABill.Sequence = stored.Sequence;
            ABill.CreatedBy = stored.CreatedBy;
            ABill.CreatedAt = stored.CreatedAt;
        }
        // Must come before ValidateBilling, which is to judge the recomputed lines and not those
        // the caller sent.
        CalculateBilling(ABill);
        const QString error = ValidateBilling(ABill);
        if (!error.isEmpty())
            throw EProjectError(error);
    };

    // Taken once, so that a new billing has the same creation and modification time.
    const QDateTime now = FFrame.Now();
    FFrame.RunInTransaction(
        [&] {
            check(b);
            b.ModifiedBy = AUser;
            b.ModifiedAt = now;
            if (b.Id == 0) {
                // Numbered inside the transaction; the unique key on company, year and sequence
                // is the final guard against a second workstation taking the same number.
                b.Year = b.Date.year();
                // The next number follows the highest one stored for the company and year: after
                // 11 comes 12. Gaps lower down are not filled, but if the highest billing is
                // deleted its number is given out again.
                b.Sequence =
                    FFrame.ScalarInteger(QStringLiteral(R"(SELECT MAX(numer_kolejny)
                    FROM projekt_rozliczenie
                    WHERE id_firma = :id_firma AND rok = :rok)"),
                                         {DbParam("id_firma", b.CompanyId), DbParam("rok", b.Year)}) +
                    1;
                b.CreatedBy = AUser;
                b.CreatedAt = now;
                const TDbRecord header = BillingMap().Write(b);
                // The new id has to be in b before InsertBillingLines runs, which writes it into
                // each line.
                b.Id = FFrame.Insert(QStringLiteral("projekt_rozliczenie"), header);
            } else {
                TDbRecord header = BillingMap().Write(b);
                // These two values belong to the WHERE clause of the update. The version was
                // compared in the check already; repeating it in the statement catches a change
                // made between that read and this write, in which case no row is updated.
                header.Param("id", b.Id).Param("wersja", b.Version);
                if (FFrame.Update(QStringLiteral("projekt_rozliczenie"), header,
                                  QStringLiteral("id = :id AND wersja = :wersja")) == 0)
                    throw EProjectConflictError(SaveConflictMessage(b));
                // The stored lines are replaced as a whole instead of being compared with the new
                // ones, so the rows get new ids with each save.
                DeleteBillingLines(b.Id);
            }
            InsertBillingLines(b);
        },
        [&] {
            // The other user's billing is stored now: the checks name the task or cost it took.
            TProjectBilling again = given;
            // Works from the untouched input, not from b: b may already have taken an id from an
            // insert that was undone, and the check would then look for a billing that does not
            // exist.
            check(again);
        });

    FindBilling(b.Id, ABilling); // as stored
}

void TProjectBillingStore::DeleteBillingLines(int AId)
{
    // Both callers run this inside their transaction, so a failure later on brings the lines back.
    // The table names are constants, which is why they can be joined into the statement.
    for (const QString& table :
         {QStringLiteral("projekt_rozliczenie_pozycja"), QStringLiteral("projekt_rozliczenie_koszt")})
        FFrame.Connection().Execute(QStringLiteral("DELETE FROM ") + table +
                                        QStringLiteral(" WHERE id_rozliczenie = :id_rozliczenie"),
                                    {DbParam("id_rozliczenie", AId)});
}

void TProjectBillingStore::InsertBillingLines(const TProjectBilling& ABilling)
{
    // The billing id is taken from the header and not from the line: for a new billing the lines
    // were computed while the id was still 0, so their BillingId holds 0.
    for (const TProjectBillingLine& line : ABilling.Lines)
        FFrame.InsertRow(QStringLiteral("projekt_rozliczenie_pozycja"),
                         LineMap().Write(line).Set("id_rozliczenie", ABilling.Id));
    for (const TProjectBillingCost& cost : ABilling.Costs)
        FFrame.InsertRow(QStringLiteral("projekt_rozliczenie_koszt"),
                         CostMap().Write(cost).Set("id_rozliczenie", ABilling.Id));
}

void TProjectBillingStore::DeleteBilling(int AId)
{
    FFrame.RunInTransaction([&] {
        TProjectBilling billing;
        // A billing that is already gone counts as deleted, and the call ends without an error.
        if (!FindBilling(AId, billing))
            return;
        FFrame.RequireEditable(billing.CompanyId);
        if (!billing.IsPrepared())
            throw EProjectError(InvoicedMessage(billing, "usunąć"));
        // Lines and costs go before their header, so no row is left pointing to a deleted billing.
        // When the header then deletes no row, the count tells two cases apart: a header already
        // gone is fine, one still there was invoiced meanwhile and is a conflict.
        DeleteBillingLines(AId);
        // The state is checked by the statement as well: on a database whose reads do not wait
        // for the writer, an invoice linked after the check above keeps the billing, and the
        // lines removed with it come back with the rollback.
        if (FFrame.Connection().Execute(
                QStringLiteral("DELETE FROM projekt_rozliczenie WHERE id = :id AND stan = :stan"),
                {DbParam("id", AId), DbParam("stan", BillingStateToDb(blsPrepared))}) == 0 &&
            FFrame.ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM projekt_rozliczenie WHERE id = :id"),
                                 {DbParam("id", AId)}) > 0)
            throw EProjectConflictError(InvoicedMessage(billing, "usunąć"));
    });
}

void TProjectBillingStore::SetBillingInvoice(int AId, int AExpectedVersion, int AInvoiceId,
                                             const QString& AInvoiceNumber, const QString& AUser)
{
    FFrame.RunInTransaction([&] {
        const TProjectBilling billing = RequireBilling(AId);
        FFrame.RequireEditable(billing.CompanyId);
        // An invoiced billing is refused instead of relinked; the old invoice has to be cleared
        // first.
        if (!billing.IsPrepared())
            throw EProjectError(Format(QStringLiteral("Rozliczenie %s ma już fakturę %s."),
                                       {billing.NumberText(), billing.InvoiceNumber}));
        UpdateBillingInvoice(billing, AExpectedVersion, blsInvoiced, AInvoiceId, AInvoiceNumber, AUser);
    });
}

void TProjectBillingStore::ClearBillingInvoice(int AId, int AExpectedVersion, const QString& AUser)
{
    FFrame.RunInTransaction([&] {
        const TProjectBilling billing = RequireBilling(AId);
        FFrame.RequireEditable(billing.CompanyId);
        // Clearing a billing that has no invoice does nothing, and does so before the version is
        // looked at, so even an outdated AExpectedVersion raises no conflict here.
        if (billing.IsPrepared())
            return;
        UpdateBillingInvoice(billing, AExpectedVersion, blsPrepared, 0, QString(), AUser);
    });
}

// Shared by linking and clearing. It runs inside the caller's transaction and relies on AStored
// having just been read there, because the version of AStored guards the update.
void TProjectBillingStore::UpdateBillingInvoice(const TProjectBilling& AStored, int AExpectedVersion,
                                                TBillingState AState, int AInvoiceId,
                                                const QString& AInvoiceNumber, const QString& AUser)
{
    const QString conflict =
        Format(QStringLiteral("Rozliczenie %s zmienił w międzyczasie inny użytkownik - odśwież dane."),
               {AStored.NumberText()});
    // A negative AExpectedVersion means that the caller does not insist on a version. With 3
    // expected and 4 stored the call fails; with -1 it goes on, still guarded by the WHERE clause
    // below.
    if (AExpectedVersion >= 0 && AExpectedVersion != AStored.Version)
        throw EProjectConflictError(conflict);
    TProjectBilling b = AStored;
    b.State = AState;
    b.InvoiceId = AInvoiceId;
    b.InvoiceNumber = TrimText(AInvoiceNumber);
    // The whole billing is validated with its new state and number before anything is written, so
    // the rules for an invoiced billing apply to the record as it will be.
    const QString error = ValidateBilling(b);
    if (!error.isEmpty())
        throw EProjectError(error);
    // Raises the version by one, so an editor opened before the invoice was linked or cleared can
    // no longer save over it. No row updated means that another write came in after AStored was
    // read.
    if (FFrame.Connection().Execute(
            QStringLiteral(R"(UPDATE projekt_rozliczenie
                    SET stan = :stan, id_faktura = :id_faktura, numer_faktury = :numer_faktury,
                        zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1
                    WHERE id = :id AND wersja = :wersja)"),
            {DbParam("stan", BillingStateToDb(b.State)), DbParam("id_faktura", DbIdOrNull(b.InvoiceId)),
             DbParam("numer_faktury", DbTextOrNull(b.InvoiceNumber)), DbParam("zmienil", DbTextOrNull(AUser)),
             DbParam("data_modyfikacji", FFrame.Now()), DbParam("id", b.Id),
             DbParam("wersja", AStored.Version)}) == 0)
        throw EProjectConflictError(conflict);
}

QList<TDbMappedTable> BillingMappedTables()
{
    // The column lists come from the very maps used for reading and writing, so a column added to
    // a map appears here too. Columns joined for display, such as the project code, are outside
    // the maps and so not listed.
    return {{QStringLiteral("projekt_rozliczenie"), BillingMap().Columns(), {}},
            {QStringLiteral("projekt_rozliczenie_pozycja"), LineMap().Columns(), {}},
            {QStringLiteral("projekt_rozliczenie_koszt"), CostMap().Columns(), {}}};
}
