/*
 * Turns one billing into the sections of a print document, reading only the billing, the company
 * and the invoice text handed in and changing none of them. BuildDocument picks the sections: the
 * work done, then the re-invoiced costs if there are some, then for the internal statement the
 * profitability and the markup details. Each section is built on its own as header pairs, columns,
 * rows and a total row, so the cells of a row have to follow the order and number of the columns
 * added before it. Line values come from the billing's lines, and nearly all sums from the
 * billing's own totals.
 */
#include "uProjectBillingPrint.h"

#include "foundation/uAppText.h"

namespace {

// Printed under the work table of both statements. The rounding it describes is not done here: the
// hours appear as the billing's lines hold them.
const QString QuarterHoursNote = QStringLiteral(
    "Czas pracy rozliczany w pełnych kwadransach (zaokrąglenie w górę), co najmniej 15 minut na zadanie.");
const QString ProfitabilityNote = QStringLiteral(
    "Koszt = roboczogodziny × stawka wewnętrzna; wynik = netto - koszt rzeczywisty - koszty zewnętrzne.");

// The columns of a table: caption, weight (its share of the printable width) and alignment.
void AddColumns(TPrintSection& ASection, std::initializer_list<TPrintColumn> AColumns)
{
    // The widths are relative and need not add up to 100: the work table's come to 100, the cost
    // table's to 93 and the profitability table's to 114.
    for (const TPrintColumn& column : AColumns)
        ASection.AddColumn(column.Caption, column.Width, column.Align);
}

// Hours, rates and percentages go through here as well as money, so all numeric cells of the
// statements share one format.
QString Amount(Currency AValue)
{
    return FormatPrintAmount(AValue);
}

// "Lp." of the cost lines goes on after the last task line, in every table of costs.
QString CostNumber(const TProjectBilling& ABilling, int ACostIndex)
{
    // With 3 task lines the first cost (index 0) gets 0 + 3 + 1 = 4. The client's cost table and
    // the internal one both number this way, so a cost has the same number in each.
    return QString::number(ABilling.Lines.size() + ACostIndex + 1);
}

// The part meant for the client: it shows hours, rate and net value, but no internal rate, cost or
// result. Keep such figures out of here, since this section is printed in both statements.
TPrintSection WorkSection(const TProjectBilling& ABilling, const TCompany& ACompany,
                          const QString& AInvoiceText)
{
    TPrintSection section = TPrintSection::Make(QStringLiteral("Zestawienie wykonanych prac"));
    section.AddPair(QStringLiteral("Wykonawca"), TProjectBillingPrint::ContractorText(ACompany));
    section.AddPair(QStringLiteral("Klient"), ABilling.Client().DisplayText());
    section.AddPair(QStringLiteral("Data rozliczenia"), FormatPrintDate(ABilling.Date));
    section.AddPair(QStringLiteral("Rozliczenie według"), BillingBasisCaption(ABilling.Basis));
    // A blank invoice text, as for a prepared billing, drops the pair instead of printing an empty
    // one.
    if (const QString invoice = TrimText(AInvoiceText); !invoice.isEmpty())
        section.AddPair(QStringLiteral("Faktura"), invoice);

    AddColumns(section, {{QStringLiteral("Lp."), 5, paRight},
                         {QStringLiteral("Zadanie"), 11, paLeft},
                         {QStringLiteral("Opis prac"), 44, paLeft},
                         {QStringLiteral("Godziny"), 10, paRight},
                         {QStringLiteral("Stawka netto"), 11, paRight},
                         {QStringLiteral("Wartość netto"), 13, paRight},
                         {QStringLiteral("VAT"), 6, paCenter}});
    for (int i = 0; i < ABilling.Lines.size(); ++i) {
        const TProjectBillingLine& line = ABilling.Lines.at(i);
        section.AddRow({QString::number(i + 1), line.TaskNumberText, line.Name, Amount(line.Hours),
                        Amount(line.Rate), Amount(line.Net), VatRateCaption(line.VatRate)});
    }
    // The blanks stand under the columns that have no meaningful sum, the rate and the VAT rate.
    // The net is LinesNet, the work alone, because re-invoiced costs are totalled in their own
    // section.
    section.AddTotal({QString(), QString(), QStringLiteral("Razem"),
                      Amount(BillingLinesHours(ABilling.Lines)), QString(), Amount(ABilling.LinesNet()),
                      QString()});

    const QString notes = TrimText(ABilling.Notes);
    // The billing's own notes come first and the rounding note always follows; without notes it
    // stands alone, with no empty line above it.
    section.Notes = notes.isEmpty() ? QuarterHoursNote : notes + QStringLiteral("\r\n") + QuarterHoursNote;
    return section;
}

TPrintSection CostsSection(const TProjectBilling& ABilling)
{
    TPrintSection section = TPrintSection::Make(QStringLiteral("Refaktura kosztów"));
    // The grand total of work and costs stands in the header, while the total row below sums the
    // costs only. With 1000 of work and 200 of costs the header shows 1200 and the row 200.
    section.AddPair(QStringLiteral("Razem netto rozliczenia (prace i refaktura)"),
                    Amount(ABilling.TotalNet()));
    AddColumns(section, {{QStringLiteral("Lp."), 5, paRight},
                         {QStringLiteral("Dokument"), 22, paLeft},
                         {QStringLiteral("Pozycja"), 47, paLeft},
                         {QStringLiteral("Wartość netto"), 13, paRight},
                         {QStringLiteral("VAT"), 6, paCenter}});
    for (int j = 0; j < ABilling.Costs.size(); ++j) {
        const TProjectBillingCost& cost = ABilling.Costs.at(j);
        section.AddRow({CostNumber(ABilling, j), cost.DocumentNo, cost.Name, Amount(cost.Net),
                        VatRateCaption(cost.VatRate)});
    }
    section.AddTotal(
        {QString(), QString(), QStringLiteral("Razem refaktura"), Amount(ABilling.CostsNet()), QString()});
    return section;
}

// Internal figures only. The header pairs cover the whole billing including re-invoiced costs,
// whereas the table goes through the task lines alone.
TPrintSection ProfitabilitySection(const TProjectBilling& ABilling)
{
    TPrintSection section =
        TPrintSection::Make(QStringLiteral("Rentowność rozliczenia (dokument wewnętrzny)"));
    section.AddPair(QStringLiteral("Klient"), ABilling.Client().DisplayText());
    section.AddPair(QStringLiteral("Netto"), Amount(ABilling.TotalNet()));
    section.AddPair(QStringLiteral("Koszt planowany / rzeczywisty"),
                    Amount(ABilling.PlannedCost()) + QStringLiteral(" / ") + Amount(ABilling.ActualCost()));
    // The second figure is the markup, what the costs are billed for less what they cost: 1100
    // billed for 1000 spent gives 100. Without cost lines both would be empty of meaning, so the
    // pair is left out.
    if (!ABilling.Costs.isEmpty())
        section.AddPair(QStringLiteral("Koszty zewnętrzne (refaktura) / narzut"),
                        Amount(ABilling.ExternalCost()) + QStringLiteral(" / ") +
                            Amount(ABilling.CostsNet() - ABilling.ExternalCost()));
    // The percentage belongs to the actual result only, taken against the net of work and costs
    // together.
    section.AddPair(QStringLiteral("Wynik planowany / rzeczywisty"),
                    Amount(ABilling.PlannedResult()) + QStringLiteral(" / ") +
                        Amount(ABilling.ActualResult()) + QStringLiteral(" (") +
                        FormatPercent(ABilling.ActualResult(), ABilling.TotalNet()) +
                        QStringLiteral(" przychodu)"));

    AddColumns(section, {{QStringLiteral("Lp."), 5, paRight},
                         {QStringLiteral("Zadanie"), 11, paLeft},
                         {QStringLiteral("Opis prac"), 30, paLeft},
                         {QStringLiteral("Godz. plan."), 9, paRight},
                         {QStringLiteral("Godz. rzecz."), 9, paRight},
                         {QStringLiteral("Stawka wewn."), 10, paRight},
                         {QStringLiteral("Koszt plan."), 10, paRight},
                         {QStringLiteral("Koszt rzecz."), 10, paRight},
                         {QStringLiteral("Netto"), 10, paRight},
                         {QStringLiteral("Wynik"), 10, paRight}});
    // Planned and actual hours are summed in the loop for the total row; the money totals are
    // taken from the billing.
    Currency plannedHours;
    Currency actualHours;
    for (int i = 0; i < ABilling.Lines.size(); ++i) {
        const TProjectBillingLine& line = ABilling.Lines.at(i);
        plannedHours += line.PlannedHours;
        actualHours += line.ActualHours;
        section.AddRow({QString::number(i + 1), line.TaskNumberText, line.Name, Amount(line.PlannedHours),
                        Amount(line.ActualHours), Amount(line.InternalRate), Amount(line.PlannedCost),
                        Amount(line.ActualCost), Amount(line.Net), Amount(line.Result())});
    }
    // The result of this table is the work's alone; the pair above also takes off external costs.
    section.AddTotal({QString(), QString(), QStringLiteral("Razem"), Amount(plannedHours),
                      Amount(actualHours), QString(), Amount(ABilling.PlannedCost()),
                      Amount(ABilling.ActualCost()), Amount(ABilling.LinesNet()),
                      Amount(ABilling.LinesNet() - ABilling.ActualCost())});
    section.Notes = ProfitabilityNote;
    return section;
}

// Shows cost, markup percent and markup amount of each re-invoiced cost, which the client's table
// of the same costs leaves out. The markup total is again billed net less external cost.
TPrintSection CostDetailsSection(const TProjectBilling& ABilling)
{
    TPrintSection section = TPrintSection::Make(QStringLiteral("Koszty refakturowane (dokument wewnętrzny)"));
    AddColumns(section, {{QStringLiteral("Lp."), 5, paRight},
                         {QStringLiteral("Dokument"), 22, paLeft},
                         {QStringLiteral("Pozycja"), 38, paLeft},
                         {QStringLiteral("Koszt"), 12, paRight},
                         {QStringLiteral("Narzut %"), 9, paRight},
                         {QStringLiteral("Netto"), 12, paRight},
                         {QStringLiteral("Narzut zł"), 12, paRight}});
    for (int j = 0; j < ABilling.Costs.size(); ++j) {
        const TProjectBillingCost& cost = ABilling.Costs.at(j);
        section.AddRow({CostNumber(ABilling, j), cost.DocumentNo, cost.Name, Amount(cost.Cost),
                        Amount(cost.MarkupPercent), Amount(cost.Net), Amount(cost.MarkupAmount())});
    }
    section.AddTotal({QString(), QString(), QStringLiteral("Razem"), Amount(ABilling.ExternalCost()),
                      QString(), Amount(ABilling.CostsNet()),
                      Amount(ABilling.CostsNet() - ABilling.ExternalCost())});
    return section;
}

} // namespace

QString TProjectBillingPrint::ContractorText(const TCompany& ACompany)
{
    // The name is added without a check, so with an empty name and only a NIP the text starts with
    // the separator: ", NIP 123-456-32-18".
    QStringList parts{TrimText(ACompany.Name)};
    // A NIP of spaces counts as none, so the "NIP " label is never printed without a number after
    // it.
    if (!TrimText(ACompany.Nip).isEmpty())
        parts << QStringLiteral("NIP ") + ACompany.FormattedNip();
    for (const QString& line : {ACompany.AddressLine1, ACompany.AddressLine2})
        if (const QString trimmed = TrimText(line); !trimmed.isEmpty())
            parts << trimmed;
    return parts.join(QStringLiteral(", "));
}

TPrintDocument TProjectBillingPrint::BuildDocument(const TProjectBilling& ABilling, const TCompany& ACompany,
                                                   const QString& AInvoiceText, bool AWithCosts)
{
    QString number = ABilling.NumberText();
    // A billing without a number yet is printed as "(nowe)", in both the title and the footer.
    if (number.isEmpty())
        number = QStringLiteral("(nowe)");
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Zestawienie prac - rozliczenie ") + number,
                                                   ContractorText(ACompany), false);
    document.Footer = QStringLiteral("Rozliczenie ") + number;
    AddSection(document.Sections, WorkSection(ABilling, ACompany, AInvoiceText));
    // Both cost sections depend on the same condition, so a billing of tasks only gives one
    // section for the client and two for the firm.
    if (!ABilling.Costs.isEmpty())
        AddSection(document.Sections, CostsSection(ABilling));
    if (AWithCosts) {
        AddSection(document.Sections, ProfitabilitySection(ABilling));
        if (!ABilling.Costs.isEmpty())
            AddSection(document.Sections, CostDetailsSection(ABilling));
        // The profitability table has ten columns against seven in the work table, hence the wider
        // page. Orientation is set for the document, so the client sections in it turn too.
        document.Landscape = true;
    }
    return document;
}
