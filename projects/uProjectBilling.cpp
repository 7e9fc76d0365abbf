/*
 * Turns tasks and project costs into billing lines, sums them and checks the finished billing.
 * MakeBillingLine and MakeBillingCost copy hours, rates, texts and VAT rates out of the task or
 * cost and its project, so the totals of TProjectBilling need only the stored lines. Products of
 * hours and rates go through BilledProduct, which rounds them; doubles appear only where a
 * percentage is worked out for display. ValidateBilling stops at the first broken rule and returns
 * its Polish message, or an empty string when it finds none.
 */
#include "uProjectBilling.h"

#include "uProjectRules.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppInputText.h"
#include "foundation/uAppText.h"

#include <algorithm>
#include <cmath>

namespace {

// AValue with ADecimals decimals and the decimal comma, rounded half away from zero on its 15
// significant digits, so that binary noise below them cannot tip a tie (6,25 gives 6,3).
QString FormatFloatHalfAway(double AValue, int ADecimals)
{
    // Infinity and NaN have no digits to round, so they leave here as QString::number writes them.
    if (!std::isfinite(AValue))
        return QString::number(AValue);
    const QString scientific = QString::number(std::fabs(AValue), 'e', 14); // d.dddddddddddddde+xx
    const qsizetype ePos = scientific.indexOf(QLatin1Char('e'));
    // Joins the digit before the point to the 14 after it. For 6.25 this gives 625000000000000
    // with exponent 0, and with one decimal keep is 2: 62 is kept and the next digit, 5, rounds it
    // up to 63, shown as 6,3.
    const QString digits = scientific.left(1) + scientific.mid(2, ePos - 2);
    const int exponent = scientific.mid(ePos + 1).toInt();
    // How many of the leading digits stand before the rounding position.
    const int keep = exponent + 1 + ADecimals;
    QString kept;
    bool roundUp = false;
    // A number too large for its 15 digits to reach the rounding position is filled with zeros and
    // has nothing to round.
    if (keep >= digits.size()) {
        kept = digits + QString(keep - digits.size(), QLatin1Char('0'));
    } else if (keep >= 0) {
        // With keep at 0 no digit is kept, yet the first one still decides: 0.06 to one decimal
        // rounds up to 0,1. When keep is negative, as for 0.006, the result is zero.
        kept = digits.left(keep);
        roundUp = digits.at(keep) >= QLatin1Char('5');
    }
    // The carry below needs a digit to raise, so an empty text becomes 0 first.
    if (kept.isEmpty())
        kept = QStringLiteral("0");
    if (roundUp) {
        // Carries through trailing nines: 9.96 to one decimal keeps 99, which turns into 00 and
        // gets a 1 in front, so 100 is shown as 10,0.
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept.at(i) == QLatin1Char('9'))
            kept[i--] = QLatin1Char('0');
        if (i >= 0)
            kept[i] = QChar(kept.at(i).unicode() + 1);
        else
            kept.prepend(QLatin1Char('1'));
    }
    // Makes sure one digit is left for the whole part: a kept 1 with one decimal becomes 01, that
    // is 0,1.
    if (kept.size() < ADecimals + 1)
        kept.prepend(QString(ADecimals + 1 - kept.size(), QLatin1Char('0')));
    QString whole = kept.left(kept.size() - ADecimals);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    QString text = whole;
    if (ADecimals > 0)
        text += PolishFormatSettings().DecimalSeparator + kept.right(ADecimals);
    // The sign depends on the rounded digits, so -0.04 to one decimal is shown as 0,0 without a
    // minus.
    const bool zero = std::all_of(kept.cbegin(), kept.cend(), [](QChar c) { return c == QLatin1Char('0'); });
    return AValue < 0 && !zero ? QLatin1Char('-') + text : text;
}

} // namespace

// ---- State ----

int BillingStateToDb(TBillingState AState)
{
    // The stored number is the enumerator's value plus one. Renumbering the enumerators would
    // break the match with BillingStateFromDb, which reads 2 as invoiced.
    return int(AState) + 1;
}

TBillingState BillingStateFromDb(int AValue)
{
    // Any value other than 2, including 0, reads as prepared.
    return AValue == 2 ? blsInvoiced : blsPrepared;
}

QString BillingStateCaption(TBillingState AState)
{
    return AState == blsInvoiced ? QStringLiteral("Zafakturowane") : QStringLiteral("Przygotowane");
}

// ---- Client ----

QString TProjectClient::Key() const
{
    // A NIP decides alone: two entries with the same NIP are one client even if their names
    // differ. The name counts only when there is no NIP, and the prefix marks which of the two
    // made the key.
    const QString nip = TrimText(Nip);
    if (!nip.isEmpty())
        return QStringLiteral("NIP:") + UpperAscii(nip);
    return FoldSearchText(OneLineText(Name));
}

bool TProjectClient::IsEmpty() const
{
    return Key().isEmpty();
}

QString TProjectClient::DisplayText() const
{
    QString name = TrimText(Name);
    if (name.isEmpty())
        name = QStringLiteral("(klient bez nazwy)");
    const QString nip = TrimText(Nip);
    return nip.isEmpty() ? name : Format(QStringLiteral("%s (NIP %s)"), {name, nip});
}

TProjectClient ClientOfProject(const TProject& AProject)
{
    return TProjectClient{AProject.ClientName, AProject.ClientNip};
}

bool SameClient(const TProjectClient& A, const TProjectClient& B)
{
    // Two clients with neither NIP nor name share the empty key and count as the same; IsEmpty
    // tells that case apart.
    return A.Key() == B.Key();
}

int ClientArrayIndexOf(const TProjectClientArray& AClients, const TProjectClient& AClient)
{
    // The key is built once here, as it is the same for the whole search.
    const QString key = AClient.Key();
    for (int i = 0; i < AClients.size(); ++i)
        if (AClients.at(i).Key() == key)
            return i;
    return -1;
}

// ---- Per cent ----

double MarginPercent(Currency AResult, Currency ANet)
{
    // A zero net would mean dividing by zero, so the margin is 0 then, even when the result is a
    // loss. Otherwise a result of 25 on a net of 200 gives 12.5.
    if (ANet.IsZero())
        return 0.0;
    return AResult.ToDouble() / ANet.ToDouble() * 100.0;
}

QString FormatPercent(Currency AResult, Currency ANet)
{
    // One decimal is shown: a result of 1 on a net of 16 is 6.25 and reads 6,3%.
    return FormatFloatHalfAway(MarginPercent(AResult, ANet), 1) + QLatin1Char('%');
}

// ---- Lines and sums ----

Currency TProjectBillingLine::Result() const
{
    return Net - ActualCost;
}

Currency TProjectBillingCost::MarkupAmount() const
{
    return Net - Cost;
}

namespace {

// AField is a pointer to a member, so one loop serves both lines and costs. An empty list gives
// the default Currency.
template <typename TList, typename TField> Currency SumOf(const TList& AList, TField AField)
{
    Currency total;
    for (const auto& item : AList)
        total += item.*AField;
    return total;
}

} // namespace

Currency BillingLinesHours(const TProjectBillingLineArray& ALines)
{
    return SumOf(ALines, &TProjectBillingLine::Hours);
}

Currency BillingLinesNet(const TProjectBillingLineArray& ALines)
{
    return SumOf(ALines, &TProjectBillingLine::Net);
}

Currency BillingLinesPlannedCost(const TProjectBillingLineArray& ALines)
{
    return SumOf(ALines, &TProjectBillingLine::PlannedCost);
}

Currency BillingLinesActualCost(const TProjectBillingLineArray& ALines)
{
    return SumOf(ALines, &TProjectBillingLine::ActualCost);
}

Currency BillingCostsNet(const TProjectBillingCostArray& ACosts)
{
    return SumOf(ACosts, &TProjectBillingCost::Net);
}

Currency BillingCostsCost(const TProjectBillingCostArray& ACosts)
{
    return SumOf(ACosts, &TProjectBillingCost::Cost);
}

int BillingLineArrayIndexOfTask(const TProjectBillingLineArray& ALines, int ATaskId)
{
    // Returns the first match; ValidateBilling refuses a second line for the same task.
    for (int i = 0; i < ALines.size(); ++i)
        if (ALines.at(i).TaskId == ATaskId)
            return i;
    return -1;
}

int BillingCostArrayIndexOf(const TProjectBillingCostArray& ACosts, TProjectCostSource ASource, int ASourceId,
                            int ALineNo)
{
    for (int i = 0; i < ACosts.size(); ++i) {
        const TProjectBillingCost& cost = ACosts.at(i);
        // A cost is identified by all three values together, the same test ValidateBilling uses to
        // find duplicates.
        if (cost.Source == ASource && cost.SourceId == ASourceId && cost.LineNo == ALineNo)
            return i;
    }
    return -1;
}

int BillingArrayIndexOf(const TProjectBillingArray& ABillings, int AId)
{
    for (int i = 0; i < ABillings.size(); ++i)
        if (ABillings.at(i).Id == AId)
            return i;
    return -1;
}

// ---- A billing ----

void InitBilling(TProjectBilling& ABilling, int ACompanyId, const QDate& ADate, TBillingBasis ABasis)
{
    // The reset must come first: it clears the lines, costs and number of a reused billing, and
    // would wipe the fields below if it came later.
    ABilling = TProjectBilling();
    ABilling.CompanyId = ACompanyId;
    ABilling.Date = ADate;
    ABilling.Basis = ABasis;
    ABilling.State = blsPrepared;
}

QString TProjectBilling::NumberText() const
{
    // A billing has no number text until Sequence is positive; sequence 7 of 2024 reads 7/2024.
    return Sequence > 0 ? Format(QStringLiteral("%d/%d"), {Sequence, Year}) : QString();
}

TProjectClient TProjectBilling::Client() const
{
    return TProjectClient{ClientName, ClientNip};
}

Currency TProjectBilling::LinesNet() const
{
    return BillingLinesNet(Lines);
}

Currency TProjectBilling::CostsNet() const
{
    return BillingCostsNet(Costs);
}

Currency TProjectBilling::TotalNet() const
{
    return LinesNet() + CostsNet();
}

Currency TProjectBilling::PlannedCost() const
{
    return BillingLinesPlannedCost(Lines);
}

Currency TProjectBilling::ActualCost() const
{
    return BillingLinesActualCost(Lines);
}

Currency TProjectBilling::ExternalCost() const
{
    return BillingCostsCost(Costs);
}

Currency TProjectBilling::ActualResult() const
{
    // With lines of 1000 net, costs passed on for 220, labour of 600 and external costs of 200,
    // the result is 1220 - 600 - 200 = 420, so the markup on costs counts as gain.
    return TotalNet() - ActualCost() - ExternalCost();
}

Currency TProjectBilling::PlannedResult() const
{
    // Only the labour cost differs from ActualResult; external costs have no planned figure and
    // are taken as they are.
    return TotalNet() - PlannedCost() - ExternalCost();
}

TTaskIds TProjectBilling::TaskIds() const
{
    // The ids follow the order of the lines; costs add none.
    TTaskIds ids;
    for (const TProjectBillingLine& line : Lines)
        ids.append(line.TaskId);
    return ids;
}

bool TProjectBilling::IsPrepared() const
{
    return State == blsPrepared;
}

// ---- Tasks and costs to lines ----

Currency BilledProduct(Currency AHours, Currency ARate)
{
    // Each product is rounded before anything is summed, so totals agree with the amounts held on
    // the lines.
    return RoundMoney(AHours * ARate);
}

Currency TaskHoursToBill(Currency AHours, TBoardColumnKind AKind)
{
    // The column kind picks the rounding. Tasks outside the done column get hours here too, for
    // cost figures, although TaskBillingError keeps them off a billing.
    return AKind == bckDone ? RoundHoursUpMinQuarter(AHours) : RoundHoursUp(AHours);
}

Currency TaskRate(Currency ATaskRate, Currency AProjectRate)
{
    // Zero means that the task has no rate of its own, so a zero rate cannot make a task free
    // while its project has one.
    return ATaskRate.IsZero() ? AProjectRate : ATaskRate;
}

Currency TTask::HoursToBill(TBillingBasis ABasis) const
{
    return TaskHoursToBill(ABasis == bbPlanned ? PlannedHours : ActualHours, ColumnKind);
}

Currency TTask::EffectiveClientRate(const TProject& AProject) const
{
    return ClientRate.IsZero() ? AProject.ClientRate : ClientRate;
}

Currency TTask::EffectiveInternalRate(const TProject& AProject) const
{
    return TaskRate(InternalRate, AProject.InternalRate);
}

Currency TTask::LabourCost(const TProject& AProject, TBillingBasis ABasis) const
{
    // Uses the rounded hours, not the recorded ones, and so agrees with PlannedCost or ActualCost
    // of the line made from the same task.
    return BilledProduct(HoursToBill(ABasis), EffectiveInternalRate(AProject));
}

TProjectBillingLine MakeBillingLine(const TTask& ATask, const TProject& AProject, TBillingBasis ABasis)
{
    TProjectBillingLine line;
    line.TaskId = ATask.Id;
    line.ProjectId = ATask.ProjectId;
    line.TaskNumberText = ATask.NumberText();
    line.Name = OneLineText(ATask.ClientDescription);
    // The title steps in only when the client description is blank.
    if (line.Name.isEmpty())
        line.Name = OneLineText(ATask.Title);
    // Hours follow the chosen basis and set the net. Both planned and actual hours are stored
    // further down whatever the basis, so that the two results can be compared later. For 1.5
    // hours at 200 the net is 300; at an internal rate of 120 the cost of the same hours is 180.
    line.Hours = ATask.HoursToBill(ABasis);
    line.Rate = ATask.EffectiveClientRate(AProject);
    line.Net = BilledProduct(line.Hours, line.Rate);
    line.VatRate = AProject.VatRate;
    line.PlannedHours = ATask.HoursToBill(bbPlanned);
    line.ActualHours = ATask.HoursToBill(bbActual);
    line.InternalRate = ATask.EffectiveInternalRate(AProject);
    line.PlannedCost = BilledProduct(line.PlannedHours, line.InternalRate);
    line.ActualCost = BilledProduct(line.ActualHours, line.InternalRate);
    return line;
}

QString TaskBillingError(const TTask& ATask)
{
    // The tests run in order and the first that fails gives the message; an empty text means the
    // task may be billed.
    if (ATask.ColumnKind != bckDone)
        return Format(QStringLiteral("Zadanie %s nie jest zakończone - rozlicza się tylko zadania z kolumny "
                                     "zakończonych."),
                      {ATask.NumberText()});
    if (!ATask.Billable)
        return Format(QStringLiteral("Zadanie %s nie jest oznaczone do rozliczenia z klientem."),
                      {ATask.NumberText()});
    // A task belongs to at most one billing: a BillingId other than 0 already ties it to one.
    if (ATask.BillingId != 0)
        return Format(QStringLiteral("Zadanie %s jest już rozliczone (rozliczenie %s)."),
                      {ATask.NumberText(), ATask.BillingNumber});
    return QString();
}

TProjectBillingCost MakeBillingCost(const TProjectCost& ACost, const TProject& AProject)
{
    TProjectBillingCost line;
    line.Source = ACost.Source;
    line.SourceId = ACost.SourceId;
    line.LineNo = ACost.LineNo;
    line.ProjectId = ACost.ProjectId;
    line.ProjectCode = AProject.Code;
    line.Name = OneLineText(ACost.Description);
    // A cost without a description is named after its source and document number.
    if (line.Name.isEmpty())
        line.Name = OneLineText(CostSourceCaption(ACost.Source) + QLatin1Char(' ') + ACost.DocumentNo);
    // Cut to the limit that ValidateBilling checks, since a cost's description may be longer.
    line.Name = CutText(line.Name, TProjectBillingLine::MaxNameLength);
    line.DocumentNo = OneLineText(ACost.DocumentNo);
    // Cost stays without the markup and Net includes it; MarkupAmount depends on that difference.
    line.Cost = ACost.Amount;
    line.MarkupPercent = ACost.EffectiveMarkup(AProject);
    line.Net = CostNetWithMarkup(ACost.Amount, line.MarkupPercent);
    // The cost's own VAT rate wins when it is valid; otherwise the project's is used.
    line.VatRate = IsValidVatRate(ACost.VatRate) ? NormalizeVatRate(ACost.VatRate) : AProject.VatRate;
    return line;
}

QString ValidateBilling(const TProjectBilling& ABilling)
{
    if (ABilling.CompanyId == 0)
        return QStringLiteral("Brak firmy rozliczenia.");
    if (!ABilling.Date.isValid())
        return QStringLiteral("Podaj datę rozliczenia.");
    // Either list may be empty, but not both.
    if (ABilling.Lines.isEmpty() && ABilling.Costs.isEmpty())
        return QStringLiteral("Zaznacz zadania lub koszty do rozliczenia.");
    // A NIP alone is not enough here, although it is for TProjectClient::Key.
    if (OneLineText(ABilling.ClientName).isEmpty())
        return QStringLiteral("Rozliczenie wymaga klienta - uzupełnij nazwę klienta w projekcie.");
    const QString badVat = QStringLiteral("Pozycja %d: nieprawidłowa stawka VAT „%s”.");
    // Shared by lines and costs. Blankness is judged on the one-line form, length on the text as
    // stored.
    auto nameError = [](const QString& AName, int ANumber) -> QString {
        if (OneLineText(AName).isEmpty())
            return Format(QStringLiteral("Pozycja %d rozliczenia nie ma nazwy."), {ANumber});
        if (AName.size() > TProjectBillingLine::MaxNameLength)
            return Format(QStringLiteral("Nazwa pozycji %d może mieć najwyżej %d znaków."),
                          {ANumber, TProjectBillingLine::MaxNameLength});
        return QString();
    };
    const qsizetype lineCount = ABilling.Lines.size();
    for (qsizetype i = 0; i < lineCount; ++i) {
        const TProjectBillingLine& line = ABilling.Lines.at(i);
        const int n = int(i) + 1;
        // Compares with earlier lines only, so a repeated task is reported at its second line.
        for (qsizetype k = 0; k < i; ++k)
            if (ABilling.Lines.at(k).TaskId == line.TaskId)
                return Format(QStringLiteral("Zadanie %s występuje w rozliczeniu więcej niż raz."),
                              {line.TaskNumberText});
        const QString name = nameError(line.Name, n);
        if (!name.isEmpty())
            return name;
        // Raw 2500 is a quarter of an hour, as Currency counts in ten-thousandths; exactly 15
        // minutes passes.
        if (line.Hours < Currency::FromRaw(2500))
            return Format(QStringLiteral("Pozycja %d: czas zadania to co najmniej 15 minut."), {n});
        // A zero rate is accepted.
        if (line.Rate.IsNegative())
            return Format(QStringLiteral("Pozycja %d: stawka nie może być ujemna."), {n});
        if (!IsValidVatRate(line.VatRate))
            return Format(badVat, {n, line.VatRate});
    }
    for (qsizetype j = 0; j < ABilling.Costs.size(); ++j) {
        const TProjectBillingCost& cost = ABilling.Costs.at(j);
        // Numbering runs on from the task lines: after three of them the first cost is position 4.
        const int n = int(lineCount + j) + 1;
        for (qsizetype k = 0; k < j; ++k) {
            const TProjectBillingCost& earlier = ABilling.Costs.at(k);
            // Two lines of one document differ in LineNo and may both be billed.
            if (earlier.Source == cost.Source && earlier.SourceId == cost.SourceId &&
                earlier.LineNo == cost.LineNo)
                return Format(QStringLiteral("Koszt %s %s występuje w rozliczeniu więcej niż raz."),
                              {CostSourceCaption(cost.Source), cost.DocumentNo});
        }
        const QString name = nameError(cost.Name, n);
        if (!name.isEmpty())
            return name;
        if (!cost.Cost.IsPositive())
            return Format(QStringLiteral("Pozycja %d: refakturować można tylko koszt większy od zera."), {n});
        // ValidateMarkup supplies the wording; only the position number is added in front.
        const QString markup = ValidateMarkup(cost.MarkupPercent);
        if (!markup.isEmpty())
            return Format(QStringLiteral("Pozycja %d: %s"), {n, markup});
        if (!IsValidVatRate(cost.VatRate))
            return Format(badVat, {n, cost.VatRate});
    }
    if (ABilling.Notes.size() > TProjectBilling::MaxNotesLength)
        return Format(QStringLiteral("Uwagi do rozliczenia mogą mieć najwyżej %d znaków."),
                      {TProjectBilling::MaxNotesLength});
    if (ABilling.InvoiceNumber.size() > TProjectBilling::MaxInvoiceNumberLength)
        return Format(QStringLiteral("Numer faktury może mieć najwyżej %d znaków."),
                      {TProjectBilling::MaxInvoiceNumberLength});
    // An invoiced billing needs either a linked invoice or a typed number; a prepared one may have
    // neither.
    if (ABilling.State == blsInvoiced && ABilling.InvoiceId == 0 &&
        TrimText(ABilling.InvoiceNumber).isEmpty())
        return QStringLiteral("Podaj numer faktury.");
    return QString();
}
