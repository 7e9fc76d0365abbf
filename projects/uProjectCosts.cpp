/*
 * Turns cost sources to and from their database numbers, builds the Polish texts shown for costs
 * and invoices, totals lists and prices a cost for re-invoicing. Nothing here keeps state: results
 * depend on the arguments and the record's own fields. CostRebillError relies on BillingId and
 * BillingNumber having been filled in beforehand, and its messages name the cost through
 * DisplayText.
 */
#include "uProjectCosts.h"

#include "uProjectRules.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppInputText.h"
#include "foundation/uAppText.h"

// The number follows the enumerator's position (pcsDepreciation, 2, becomes 3), so reordering the
// enumeration would change the meaning of numbers already stored.
int CostSourceToDb(TProjectCostSource ASource)
{
    return int(ASource) + 1;
}

TProjectCostSource CostSourceFromDb(int AValue)
{
    // The range is tested before the cast, so 0 or 4 never becomes an invalid enumerator; a new
    // source needs the upper bound raised.
    return AValue >= 1 && AValue <= 3 ? TProjectCostSource(AValue - 1) : pcsPurchase;
}

QString CostSourceCaption(TProjectCostSource ASource)
{
    switch (ASource) {
    case pcsPurchase:
        return QStringLiteral("Faktura zakupu");
    case pcsExpense:
        return QStringLiteral("Wydatek (KPiR)");
    case pcsDepreciation:
        return QStringLiteral("Amortyzacja");
    }
    return QString();
}

bool TProjectCost::IsBilled() const
{
    return BillingId != 0;
}

QString TProjectCost::DisplayText() const
{
    QString text = CostSourceCaption(Source);
    const QString number = TrimText(DocumentNo);
    if (!number.isEmpty())
        text += QLatin1Char(' ') + number;
    const QString description = OneLineText(Description);
    if (!description.isEmpty())
        text += QStringLiteral(" - ") + description;
    return text;
}

Currency TProjectCost::EffectiveMarkup(const TProject& AProject) const
{
    // The flag, not the value, decides: a cost with its own markup of 0 is charged without markup
    // even when the project has 15.
    return HasMarkup ? MarkupPercent : AProject.CostMarkup;
}

QString TProjectRevenue::DisplayText() const
{
    return Counterparty.isEmpty() ? DocumentNo : DocumentNo + QStringLiteral(" - ") + Counterparty;
}

int CostArrayIndexOf(const TProjectCostArray& ACosts, TProjectCostSource ASource, int ASourceId, int ALineNo)
{
    for (int i = 0; i < ACosts.size(); ++i) {
        const TProjectCost& cost = ACosts.at(i);
        // All three parts must match, as the same SourceId under another Source is a different
        // cost.
        if (cost.Source == ASource && cost.SourceId == ASourceId && cost.LineNo == ALineNo)
            return i;
    }
    return -1;
}

Currency CostArrayTotal(const TProjectCostArray& ACosts)
{
    Currency total;
    // Billed costs count too, and negative corrections lower the total.
    for (const TProjectCost& cost : ACosts)
        total += cost.Amount;
    return total;
}

Currency RevenueArrayTotal(const TProjectRevenueArray& ARevenues)
{
    Currency total;
    for (const TProjectRevenue& revenue : ARevenues)
        total += revenue.Amount;
    return total;
}

Currency CostNetWithMarkup(Currency AAmount, Currency AMarkupPercent)
{
    // One rounding of the exact amount to whole grosze: rounding to four decimals first (or
    // dividing in floating point) would push a value like 66,7049 over the half grosz.
    return Currency::MulDivRound(AAmount, Currency::FromInt(100) + AMarkupPercent, 100, 2);
}

QString ValidateMarkup(Currency AMarkupPercent)
{
    // Both limits are allowed; the 1000 in the message is a separate literal and must change with
    // this one.
    if (AMarkupPercent.IsNegative() || AMarkupPercent > Currency::FromInt(1000))
        return Format(QStringLiteral("Narzut na koszty refakturowane: od 0 do %d%%."), {1000});
    return QString();
}

QString CostRebillError(const TProjectCost& ACost)
{
    // Tested first, so a billed correction is reported as billed, not as lacking an amount.
    if (ACost.IsBilled())
        return Format(QStringLiteral("Koszt %s jest już refakturowany (rozliczenie %s)."),
                      {ACost.DisplayText(), ACost.BillingNumber});
    if (!ACost.Amount.IsPositive())
        return Format(QStringLiteral("Koszt %s nie ma kwoty do refaktury (korekta zmniejszająca koszt)."),
                      {ACost.DisplayText()});
    return QString();
}
