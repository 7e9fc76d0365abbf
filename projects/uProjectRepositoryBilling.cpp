// The project store's client billings: reading them with their lines, recalculating them from the
// current tasks and costs, numbering, saving and deleting them, and the link to a sales invoice
// that freezes a billing. The rest of the store is in uProjectRepository.cpp.

#include "uProjectRepository.h"

#include "uProjectRules.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QHash>

namespace {

// Ends at WHERE so that a condition can be appended. The table carries the alias r here although
// nothing is joined, because QueryBillings appends the same condition to all three selects and the
// other two need the alias to tell the billing's columns from their own.
const QString BillingSelect = QStringLiteral(
    "SELECT id, id_firma, rok, numer_kolejny, data, klient_nazwa, klient_nip, podstawa, stan, id_faktura, "
    "numer_faktury, uwagi, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja FROM "
    "projekt_rozliczenie r WHERE ");

// The amounts and the name come from the billing line's own row, while the project, the task
// number and the project code are read from the current task and project. The inner joins leave
// out a line whose task or project row does not exist.
const QString LineSelect = QStringLiteral(
    "SELECT rp.id, rp.id_rozliczenie, rp.id_zadanie, rp.kolejnosc, rp.nazwa, rp.godziny, rp.stawka, "
    "rp.netto, "
    "rp.stawka_vat, rp.godziny_planowane, rp.godziny_rzeczywiste, rp.stawka_wewnetrzna, rp.koszt_planowany, "
    "rp.koszt_rzeczywisty, z.id_projekt, z.numer AS zadanie_numer, p.kod AS projekt_kod FROM "
    "projekt_rozliczenie_pozycja rp INNER JOIN projekt_rozliczenie r ON r.id = rp.id_rozliczenie INNER JOIN "
    "zadanie z ON z.id = rp.id_zadanie INNER JOIN projekt p ON p.id = z.id_projekt WHERE ");

// Unlike a task line, a cost line stores its project id itself, so only the project code comes
// from the join. The join to the billing is there for conditions on r, such as the company.
const QString CostSelect = QStringLiteral(
    "SELECT rk.id, rk.id_rozliczenie, rk.id_projekt, rk.kolejnosc, rk.zrodlo, rk.id_zrodla, "
    "rk.pozycja_zrodla, "
    "rk.nazwa, rk.numer_dokumentu, rk.koszt, rk.narzut, rk.netto, rk.stawka_vat, p.kod AS projekt_kod FROM "
    "projekt_rozliczenie_koszt rk INNER JOIN projekt_rozliczenie r ON r.id = rk.id_rozliczenie INNER JOIN "
    "projekt p ON p.id = rk.id_projekt WHERE ");

// Fills the header only. Lines and Costs stay empty until QueryBillings attaches them from its
// other two queries.
TProjectBilling ReadBilling(const TDbRow& ARow)
{
    TProjectBilling b;
    b.Id = ARow.Int(QStringLiteral("id"));
    b.CompanyId = ARow.Int(QStringLiteral("id_firma"));
    b.Year = ARow.Int(QStringLiteral("rok"));
    b.Sequence = ARow.Int(QStringLiteral("numer_kolejny"));
    b.Date = ARow.Date(QStringLiteral("data"));
    b.ClientName = ARow.Text(QStringLiteral("klient_nazwa"));
    b.ClientNip = ARow.Text(QStringLiteral("klient_nip"));
    b.Basis = BillingBasisFromDb(ARow.Int(QStringLiteral("podstawa")));
    b.State = BillingStateFromDb(ARow.Int(QStringLiteral("stan")));
    b.InvoiceId = ARow.Int(QStringLiteral("id_faktura"));
    b.InvoiceNumber = ARow.Text(QStringLiteral("numer_faktury"));
    b.Notes = ARow.Text(QStringLiteral("uwagi"));
    b.CreatedBy = ARow.Text(QStringLiteral("utworzyl"));
    b.CreatedAt = ARow.DateTime(QStringLiteral("data_utworzenia"));
    b.ModifiedBy = ARow.Text(QStringLiteral("zmienil"));
    b.ModifiedAt = ARow.DateTime(QStringLiteral("data_modyfikacji"));
    b.Version = ARow.Int(QStringLiteral("wersja"));
    return b;
}

// Expects a row of LineSelect, since it also reads the joined columns. BillingId must be filled
// here, because QueryBillings uses it to find the billing that the line belongs to.
TProjectBillingLine ReadBillingLine(const TDbRow& ARow)
{
    TProjectBillingLine line;
    line.Id = ARow.Int(QStringLiteral("id"));
    line.BillingId = ARow.Int(QStringLiteral("id_rozliczenie"));
    line.TaskId = ARow.Int(QStringLiteral("id_zadanie"));
    line.Position = ARow.Int(QStringLiteral("kolejnosc"));
    line.Name = ARow.Text(QStringLiteral("nazwa"));
    line.Hours = TProjectRepository::MoneyField(ARow, QStringLiteral("godziny"));
    line.Rate = TProjectRepository::MoneyField(ARow, QStringLiteral("stawka"));
    line.Net = TProjectRepository::MoneyField(ARow, QStringLiteral("netto"));
    line.VatRate = ARow.Text(QStringLiteral("stawka_vat"));
    line.PlannedHours = TProjectRepository::MoneyField(ARow, QStringLiteral("godziny_planowane"));
    line.ActualHours = TProjectRepository::MoneyField(ARow, QStringLiteral("godziny_rzeczywiste"));
    line.InternalRate = TProjectRepository::MoneyField(ARow, QStringLiteral("stawka_wewnetrzna"));
    line.PlannedCost = TProjectRepository::MoneyField(ARow, QStringLiteral("koszt_planowany"));
    line.ActualCost = TProjectRepository::MoneyField(ARow, QStringLiteral("koszt_rzeczywisty"));
    line.ProjectId = ARow.Int(QStringLiteral("id_projekt"));
    // Built from the joined columns rather than stored with the line: project code ABC and task
    // number 12 give "ABC-12".
    line.TaskNumberText = Format(QStringLiteral("%s-%d"), {ARow.Text(QStringLiteral("projekt_kod")),
                                                           ARow.Int(QStringLiteral("zadanie_numer"))});
    return line;
}

// Expects a row of CostSelect. Source, SourceId and LineNo together identify the host's cost;
// CalculateBilling looks the cost up again by these three when the billing is saved.
TProjectBillingCost ReadBillingCost(const TDbRow& ARow)
{
    TProjectBillingCost cost;
    cost.Id = ARow.Int(QStringLiteral("id"));
    cost.BillingId = ARow.Int(QStringLiteral("id_rozliczenie"));
    cost.Position = ARow.Int(QStringLiteral("kolejnosc"));
    cost.Source = CostSourceFromDb(ARow.Int(QStringLiteral("zrodlo")));
    cost.SourceId = ARow.Int(QStringLiteral("id_zrodla"));
    cost.LineNo = ARow.Int(QStringLiteral("pozycja_zrodla"));
    cost.ProjectId = ARow.Int(QStringLiteral("id_projekt"));
    cost.Name = ARow.Text(QStringLiteral("nazwa"));
    cost.DocumentNo = ARow.Text(QStringLiteral("numer_dokumentu"));
    cost.Cost = TProjectRepository::MoneyField(ARow, QStringLiteral("koszt"));
    cost.MarkupPercent = TProjectRepository::MoneyField(ARow, QStringLiteral("narzut"));
    cost.Net = TProjectRepository::MoneyField(ARow, QStringLiteral("netto"));
    cost.VatRate = ARow.Text(QStringLiteral("stawka_vat"));
    cost.ProjectCode = ARow.Text(QStringLiteral("projekt_kod"));
    return cost;
}

// AAction is a Polish infinitive placed in the middle of the sentence, such as "zmienić" or
// "usunąć", so a new caller has to pass a verb in that form.
QString InvoicedMessage(const TProjectBilling& ABilling, const char* AAction)
{
    return Format(QStringLiteral("Rozliczenie %s jest zafakturowane - aby je %s, najpierw odłącz fakturę."),
                  {ABilling.NumberText(), AAction});
}

} // namespace

// Loads billings with their lines and costs in three queries, however many billings match, and
// joins them in memory. ACondition has to name its columns through the alias r: a bare id would be
// ambiguous in the two joined selects. AParam is the name of the condition's one parameter,
// without the colon, and AValue its value.
TProjectBillingArray TProjectRepository::QueryBillings(const QString& ACondition, const QString& AParam,
                                                       int AValue)
{
    const TDbParams params{{AParam, AValue}};
    TProjectBillingArray billings;
    // Newest first; billings of the same date are ordered by year and then by number, both
    // descending.
    for (const TDbRow& row : FConnection->Query(
             BillingSelect + ACondition + QStringLiteral(" ORDER BY data DESC, rok DESC, numer_kolejny DESC"),
             params))
        billings.append(ReadBilling(row));
    // With no billing found there is nothing to attach, so the two further queries are skipped.
    if (billings.isEmpty())
        return billings;

    // Maps a billing id to its place in the array, which keeps the date order. If billings 12 and
    // 9 were read in that order, the map holds 12 -> 0 and 9 -> 1, and a line with BillingId 9 is
    // appended to billings[1].
    QHash<int, qsizetype> indexOf;
    for (qsizetype i = 0; i < billings.size(); ++i)
        indexOf.insert(billings[i].Id, i);
    for (const TDbRow& row : FConnection->Query(
             LineSelect + ACondition + QStringLiteral(" ORDER BY rp.id_rozliczenie, rp.kolejnosc, rp.id"),
             params)) {
        const TProjectBillingLine line = ReadBillingLine(row);
        const auto it = indexOf.constFind(line.BillingId);
        // The queries run one after another, so a line may belong to a billing that the first one
        // did not return, for example one added in between. Such a line is skipped.
        if (it != indexOf.constEnd())
            billings[it.value()].Lines.append(line);
    }
    // Costs are attached the same way as lines. Within one billing they arrive by position, with
    // the row id settling equal positions.
    for (const TDbRow& row : FConnection->Query(
             CostSelect + ACondition + QStringLiteral(" ORDER BY rk.id_rozliczenie, rk.kolejnosc, rk.id"),
             params)) {
        const TProjectBillingCost cost = ReadBillingCost(row);
        const auto it = indexOf.constFind(cost.BillingId);
        if (it != indexOf.constEnd())
            billings[it.value()].Costs.append(cost);
    }
    return billings;
}

TProjectBillingArray TProjectRepository::GetBillings(int ACompanyId)
{
    return QueryBillings(QStringLiteral("r.id_firma = :id_firma"), QStringLiteral("id_firma"), ACompanyId);
}

// Always overwrites ABilling: when nothing is found the caller gets an empty billing and false,
// not the values it passed in.
bool TProjectRepository::FindBilling(int AId, TProjectBilling& ABilling)
{
    const TProjectBillingArray billings =
        QueryBillings(QStringLiteral("r.id = :id"), QStringLiteral("id"), AId);
    ABilling = billings.isEmpty() ? TProjectBilling() : billings.first();
    return !billings.isEmpty();
}

// For operations that cannot go on without the billing. DeleteBilling calls FindBilling instead,
// because there a missing billing is no error.
TProjectBilling TProjectRepository::RequireBilling(int AId)
{
    TProjectBilling billing;
    if (!FindBilling(AId, billing))
        throw EProjectError(QStringLiteral("Nie znaleziono rozliczenia - mogło zostać usunięte."));
    return billing;
}

// Rebuilds every line and cost from current data. From the caller's lines only the task ids are
// used, and from its costs the source, source id and line number, plus the document number for an
// error message; names and amounts passed in are discarded. Results are collected in local arrays
// and assigned at the end, so an exception leaves ABilling as it was. SaveBilling calls this
// before it validates and writes.
void TProjectRepository::CalculateBilling(TProjectBilling& ABilling)
{
    QHash<int, TProject> projects;
    TProjectClient client;
    // Finds the project of a line or cost and checks it once: it must exist, belong to the
    // billing's company and have a client, and that client must be the same as on the projects
    // before it. Later lines of the same project take the cached copy and skip the checks. ALabel
    // names the task or cost in the messages.
    auto projectOf = [&](int AProjectId, const QString& ALabel) -> TProject {
        const auto cached = projects.constFind(AProjectId);
        if (cached != projects.constEnd())
            return cached.value();
        TProject project;
        if (!FindProject(AProjectId, project))
            throw EProjectError(Format(
                QStringLiteral("Nie znaleziono projektu pozycji %s - mógł zostać usunięty."), {ALabel}));
        if (project.CompanyId != ABilling.CompanyId)
            throw EProjectError(Format(QStringLiteral("%s należy do projektu innej firmy."), {ALabel}));
        const TProjectClient projectClient = ClientOfProject(project);
        if (projectClient.IsEmpty())
            throw EProjectError(
                Format(QStringLiteral("Projekt %s nie ma klienta - uzupełnij klienta w danych projektu."),
                       {project.Code}));
        // An empty cache means that this is the first project, and its client becomes the client
        // of the whole billing. The project is inserted only after this test; inserting it earlier
        // would make the first project be compared with an empty client.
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
    // Lines keep the caller's order and are renumbered from 1, so three tasks get positions 1, 2
    // and 3 whatever positions they came with.
    for (qsizetype i = 0; i < ABilling.Lines.size(); ++i) {
        TTask task;
        if (!ReadTaskForWrite(ABilling.Lines[i].TaskId, task))
            throw EProjectError(
                QStringLiteral("Nie znaleziono zadania rozliczenia - mogło zostać usunięte."));
        // Without this, saving an existing billing again would present its own tasks to
        // TaskBillingError as already billed. A task held by another billing keeps its BillingId.
        // A new billing has Id 0 and skips the step.
        if (ABilling.Id != 0 && task.BillingId == ABilling.Id)
            task.BillingId = 0; // billed in this very billing: it is being recalculated
        const QString error = TaskBillingError(task);
        if (!error.isEmpty())
            throw EProjectError(error);
        TProjectBillingLine line = MakeBillingLine(
            task, projectOf(task.ProjectId, QStringLiteral("Zadanie ") + task.NumberText()), ABilling.Basis);
        // Still 0 for a new billing. SaveBilling therefore writes the id of the billing itself to
        // the rows and not this field.
        line.BillingId = ABilling.Id;
        line.Position = int(i + 1);
        lines.append(line);
    }

    TProjectBillingCostArray costLines;
    // The host's cost source is required only when the billing has costs; a billing of tasks alone
    // is calculated without it.
    if (!ABilling.Costs.isEmpty()) {
        if (!FCosts)
            throw EProjectError(
                QStringLiteral("Refaktura kosztów wymaga programu z dokumentami kosztowymi (np. Tallemo)."));
        // Read once before the loop; each given cost is then looked up in this list.
        const TProjectCostArray costs = CostsWithBillings(ABilling.CompanyId, 0);
        for (qsizetype j = 0; j < ABilling.Costs.size(); ++j) {
            const TProjectBillingCost& given = ABilling.Costs[j];
            const int index = CostArrayIndexOf(costs, given.Source, given.SourceId, given.LineNo);
            // No match means that the document was changed or removed since the user picked the
            // cost. The message has to use the caller's copy, as there is no current cost to
            // describe.
            if (index < 0)
                throw EProjectError(Format(
                    QStringLiteral("Koszt %s %s nie jest już przypisany do projektu (dokument zmieniony "
                                   "albo usunięty) - odśwież listę kosztów."),
                    {CostSourceCaption(given.Source), given.DocumentNo}));
            TProjectCost cost = costs[index];
            // The same exemption as for tasks: a cost already held by this billing is treated as
            // free while the billing is recalculated. Both the id and the number are cleared on a
            // copy, so the list stays unchanged.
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

    // The client is always taken from the projects, never from the caller. With neither lines nor
    // costs no project was looked up, and the client fields come from a default TProjectClient.
    ABilling.Lines = lines;
    ABilling.Costs = costLines;
    ABilling.ClientName = client.Name;
    ABilling.ClientNip = client.Nip;
}

// Inserts a billing with Id 0 and updates any other. The work is done on a copy, and ABilling is
// replaced only after the transaction, so after a refused save the caller still holds its own
// data, with Id 0 if the billing was new.
void TProjectRepository::SaveBilling(TProjectBilling& ABilling, const QString& AUser)
{
    TProjectBilling b = ABilling;
    b.Notes = TrimText(b.Notes);
    // A save cannot set or change an invoice link, whatever the caller filled in:
    // SetBillingInvoice and ClearBillingInvoice do that. An existing billing that is already
    // invoiced is refused below by its stored state, not by this one.
    b.State = blsPrepared;
    b.InvoiceId = 0;
    b.InvoiceNumber.clear();
    RequireEditable(b.CompanyId);
    if (b.Id != 0) {
        const TProjectBilling stored = RequireBilling(b.Id);
        if (stored.CompanyId != b.CompanyId)
            throw EProjectError(QStringLiteral("Rozliczenia nie można przenieść do innej firmy."));
        if (!stored.IsPrepared())
            throw EProjectError(InvoicedMessage(stored, "zmienić"));
        // Catches a stale copy before the recalculation. The UPDATE below tests the version again,
        // because another user may save between this read and the write.
        if (stored.Version != b.Version)
            throw EProjectConflictError(Format(
                QStringLiteral("Rozliczenie %s zmienił w międzyczasie inny użytkownik - odśwież dane i "
                               "wprowadź zmiany ponownie."),
                {stored.NumberText()}));
        // The number is fixed when the billing is created. A billing created as number 5 of 2024
        // keeps both year and number even if its date is moved into 2025. The creator and creation
        // time are kept too.
        b.Year = stored.Year;
        b.Sequence = stored.Sequence;
        b.CreatedBy = stored.CreatedBy;
        b.CreatedAt = stored.CreatedAt;
    }
    // Must run before ValidateBilling, so that the check sees the recalculated lines and client,
    // which are also the ones written below.
    CalculateBilling(b);
    const QString error = ValidateBilling(b);
    if (!error.isEmpty())
        throw EProjectError(error);

    const QDateTime now = Now();
    b.ModifiedBy = AUser;
    b.ModifiedAt = now;
    RunInTransaction([&] {
        // The parameters shared by INSERT and UPDATE; each branch adds its own. The UPDATE gets no
        // year, number, state or author, so a save leaves these columns alone.
        TDbParams header{DbParam("data", DateParam(b.Date)),
                         DbParam("klient_nazwa", DbTextOrNull(b.ClientName)),
                         DbParam("klient_nip", DbTextOrNull(b.ClientNip)),
                         DbParam("podstawa", BillingBasisToDb(b.Basis)),
                         DbParam("uwagi", DbTextOrNull(b.Notes)),
                         DbParam("zmienil", DbTextOrNull(b.ModifiedBy)),
                         DbParam("data_modyfikacji", DateTimeParam(b.ModifiedAt))};
        if (b.Id == 0) {
            // Numbered inside the transaction; the unique key on company, year and sequence is
            // the final guard against a second workstation taking the same number.
            b.Year = b.Date.year();
            // Each company counts from its own highest number in the year: if that is 7, the new
            // billing gets 8. Gaps are not filled, but deleting the billing with the highest
            // number frees that number for the next one.
            b.Sequence =
                ScalarInteger(QStringLiteral("SELECT MAX(numer_kolejny) FROM projekt_rozliczenie WHERE "
                                             "id_firma = :id_firma AND rok = :rok"),
                              {DbParam("id_firma", b.CompanyId), DbParam("rok", b.Year)}) +
                1;
            b.CreatedBy = AUser;
            b.CreatedAt = now;
            header << DbParam("id_firma", b.CompanyId) << DbParam("rok", b.Year)
                   << DbParam("numer_kolejny", b.Sequence) << DbParam("stan", BillingStateToDb(blsPrepared))
                   << DbParam("utworzyl", DbTextOrNull(b.CreatedBy))
                   << DbParam("data_utworzenia", DateTimeParam(b.CreatedAt));
            // The new id is needed at once, as the line and cost rows below refer to it. The
            // version starts at 0.
            b.Id = ExecuteInsert(
                QStringLiteral(
                    "INSERT INTO projekt_rozliczenie (id_firma, rok, numer_kolejny, data, klient_nazwa, "
                    "klient_nip, podstawa, stan, uwagi, utworzyl, data_utworzenia, zmienil, "
                    "data_modyfikacji, wersja)"),
                QStringLiteral(" VALUES (:id_firma, :rok, :numer_kolejny, :data, :klient_nazwa, :klient_nip, "
                               ":podstawa, :stan, :uwagi, :utworzyl, :data_utworzenia, :zmienil, "
                               ":data_modyfikacji, 0)"),
                header);
        } else {
            header << DbParam("id", b.Id) << DbParam("wersja", b.Version);
            // No row updated means that the version moved on or the billing was deleted. The
            // exception leaves the transaction before any line is touched.
            if (FConnection->Execute(
                    QStringLiteral(
                        "UPDATE projekt_rozliczenie SET data = :data, klient_nazwa = :klient_nazwa, "
                        "klient_nip = :klient_nip, podstawa = :podstawa, uwagi = :uwagi, zmienil = "
                        ":zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = "
                        ":id AND wersja = :wersja"),
                    header) == 0)
                throw EProjectConflictError(Format(
                    QStringLiteral("Rozliczenie %s zmienił w międzyczasie inny użytkownik - odśwież dane i "
                                   "wprowadź zmiany ponownie."),
                    {b.NumberText()}));
            // Lines and costs are replaced as a whole rather than compared, so their row ids
            // change with every save and must not be kept as lasting references.
            for (const QString& table :
                 {QStringLiteral("projekt_rozliczenie_pozycja"), QStringLiteral("projekt_rozliczenie_koszt")})
                FConnection->Execute(QStringLiteral("DELETE FROM ") + table +
                                         QStringLiteral(" WHERE id_rozliczenie = :id_rozliczenie"),
                                     {DbParam("id_rozliczenie", b.Id)});
        }
        // Runs for new and updated billings alike; in both cases no old rows of this billing
        // remain at this point. The values written are those from CalculateBilling, which keeps
        // the billing readable with its amounts even if a task's rate changes later.
        for (const TProjectBillingLine& line : std::as_const(b.Lines))
            FConnection->Execute(
                QStringLiteral(
                    "INSERT INTO projekt_rozliczenie_pozycja (id_rozliczenie, id_zadanie, kolejnosc, "
                    "nazwa, godziny, stawka, netto, stawka_vat, godziny_planowane, godziny_rzeczywiste, "
                    "stawka_wewnetrzna, koszt_planowany, koszt_rzeczywisty) VALUES (:id_rozliczenie, "
                    ":id_zadanie, :kolejnosc, :nazwa, :godziny, :stawka, :netto, :stawka_vat, "
                    ":godziny_planowane, :godziny_rzeczywiste, :stawka_wewnetrzna, :koszt_planowany, "
                    ":koszt_rzeczywisty)"),
                {DbParam("id_rozliczenie", b.Id), DbParam("id_zadanie", line.TaskId),
                 DbParam("kolejnosc", line.Position), DbParam("nazwa", DbTextOrNull(line.Name)),
                 DbParam("godziny", MoneyParam(line.Hours)), DbParam("stawka", MoneyParam(line.Rate)),
                 DbParam("netto", MoneyParam(line.Net)), DbParam("stawka_vat", DbTextOrNull(line.VatRate)),
                 DbParam("godziny_planowane", MoneyParam(line.PlannedHours)),
                 DbParam("godziny_rzeczywiste", MoneyParam(line.ActualHours)),
                 DbParam("stawka_wewnetrzna", MoneyParam(line.InternalRate)),
                 DbParam("koszt_planowany", MoneyParam(line.PlannedCost)),
                 DbParam("koszt_rzeczywisty", MoneyParam(line.ActualCost))});
        for (const TProjectBillingCost& cost : std::as_const(b.Costs))
            FConnection->Execute(
                QStringLiteral(
                    "INSERT INTO projekt_rozliczenie_koszt (id_rozliczenie, id_projekt, kolejnosc, "
                    "zrodlo, id_zrodla, pozycja_zrodla, nazwa, numer_dokumentu, koszt, narzut, netto, "
                    "stawka_vat) VALUES (:id_rozliczenie, :id_projekt, :kolejnosc, :zrodlo, :id_zrodla, "
                    ":pozycja_zrodla, :nazwa, :numer_dokumentu, :koszt, :narzut, :netto, :stawka_vat)"),
                {DbParam("id_rozliczenie", b.Id), DbParam("id_projekt", cost.ProjectId),
                 DbParam("kolejnosc", cost.Position), DbParam("zrodlo", CostSourceToDb(cost.Source)),
                 DbParam("id_zrodla", cost.SourceId), DbParam("pozycja_zrodla", cost.LineNo),
                 DbParam("nazwa", DbTextOrNull(cost.Name)),
                 DbParam("numer_dokumentu", DbTextOrNull(cost.DocumentNo)),
                 DbParam("koszt", MoneyParam(cost.Cost)), DbParam("narzut", MoneyParam(cost.MarkupPercent)),
                 DbParam("netto", MoneyParam(cost.Net)), DbParam("stawka_vat", DbTextOrNull(cost.VatRate))});
    });

    // Read back so that the caller gets what the database now holds: the new row ids, the raised
    // version needed for the next save, and the joined task numbers and project codes.
    TProjectBilling saved;
    FindBilling(b.Id, saved);
    ABilling = saved;
}

// Deleting a billing that no longer exists does nothing and raises no error. An invoiced one is
// refused until its invoice is unlinked.
void TProjectRepository::DeleteBilling(int AId)
{
    TProjectBilling billing;
    if (!FindBilling(AId, billing))
        return;
    RequireEditable(billing.CompanyId);
    if (!billing.IsPrepared())
        throw EProjectError(InvoicedMessage(billing, "usunąć"));
    // Lines, costs and header go together or not at all. If the last DELETE removes no row, the
    // count tells the two reasons apart: a billing still present has been invoiced meanwhile and
    // raises a conflict, while one already deleted by someone else counts as done.
    RunInTransaction([&] {
        for (const QString& table :
             {QStringLiteral("projekt_rozliczenie_pozycja"), QStringLiteral("projekt_rozliczenie_koszt")})
            FConnection->Execute(QStringLiteral("DELETE FROM ") + table +
                                     QStringLiteral(" WHERE id_rozliczenie = :id"),
                                 {DbParam("id", AId)});
        // The state is checked by the statement itself: an invoice linked after the check above
        // keeps the billing, and the lines removed with it come back with the rollback.
        if (FConnection->Execute(
                QStringLiteral("DELETE FROM projekt_rozliczenie WHERE id = :id AND stan = :stan"),
                {DbParam("id", AId), DbParam("stan", BillingStateToDb(blsPrepared))}) == 0 &&
            ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM projekt_rozliczenie WHERE id = :id"),
                          {DbParam("id", AId)}) > 0)
            throw EProjectConflictError(InvoicedMessage(billing, "usunąć"));
    });
}

// Links an invoice only to a billing that has none. To replace an invoice, the old link has to be
// removed first with ClearBillingInvoice.
void TProjectRepository::SetBillingInvoice(int AId, int AExpectedVersion, int AInvoiceId,
                                           const QString& AInvoiceNumber, const QString& AUser)
{
    const TProjectBilling billing = RequireBilling(AId);
    RequireEditable(billing.CompanyId);
    if (!billing.IsPrepared())
        throw EProjectError(Format(QStringLiteral("Rozliczenie %s ma już fakturę %s."),
                                   {billing.NumberText(), billing.InvoiceNumber}));
    UpdateBillingInvoice(billing, AExpectedVersion, blsInvoiced, AInvoiceId, AInvoiceNumber, AUser);
}

// A billing without an invoice is left as it is, and this test comes before the version check, so
// a repeated call succeeds even with an old AExpectedVersion.
void TProjectRepository::ClearBillingInvoice(int AId, int AExpectedVersion, const QString& AUser)
{
    const TProjectBilling billing = RequireBilling(AId);
    RequireEditable(billing.CompanyId);
    if (billing.IsPrepared())
        return;
    // Going back to the prepared state lets SaveBilling and DeleteBilling accept the billing
    // again.
    UpdateBillingInvoice(billing, AExpectedVersion, blsPrepared, 0, QString(), AUser);
}

// The shared write behind linking and unlinking. AStored must be freshly read, since its version
// guards the UPDATE. Lines and amounts are not recalculated.
void TProjectRepository::UpdateBillingInvoice(const TProjectBilling& AStored, int AExpectedVersion,
                                              TBillingState AState, int AInvoiceId,
                                              const QString& AInvoiceNumber, const QString& AUser)
{
    const QString conflict =
        Format(QStringLiteral("Rozliczenie %s zmienił w międzyczasie inny użytkownik - odśwież dane."),
               {AStored.NumberText()});
    // A negative AExpectedVersion skips this comparison. With a stored version of 4, an expected 3
    // is a conflict, while 4 or -1 passes.
    if (AExpectedVersion >= 0 && AExpectedVersion != AStored.Version)
        throw EProjectConflictError(conflict);
    // The new state is set on a copy and validated together with the invoice id and number, so a
    // combination that ValidateBilling rejects never reaches the database.
    TProjectBilling b = AStored;
    b.State = AState;
    b.InvoiceId = AInvoiceId;
    b.InvoiceNumber = TrimText(AInvoiceNumber);
    const QString error = ValidateBilling(b);
    if (!error.isEmpty())
        throw EProjectError(error);
    // The version from AStored is tested even when the caller passed a negative one, so a change
    // made since that read still ends in a conflict. Raising the version also makes open copies
    // stale: a window holding version 4 cannot save after a link and an unlink, because the
    // billing is then at 6.
    if (FConnection->Execute(
            QStringLiteral(
                "UPDATE projekt_rozliczenie SET stan = :stan, id_faktura = :id_faktura, numer_faktury = "
                ":numer_faktury, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = "
                "wersja + 1 WHERE id = :id AND wersja = :wersja"),
            {DbParam("stan", BillingStateToDb(b.State)), DbParam("id_faktura", RefParam(b.InvoiceId)),
             DbParam("numer_faktury", DbTextOrNull(b.InvoiceNumber)), DbParam("zmienil", DbTextOrNull(AUser)),
             DbParam("data_modyfikacji", DateTimeParam(Now())), DbParam("id", b.Id),
             DbParam("wersja", AStored.Version)}) == 0)
        throw EProjectConflictError(conflict);
}
