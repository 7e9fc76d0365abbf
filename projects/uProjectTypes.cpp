/*
 * Turns project and task enumerations into stored numbers and Polish captions and back, derives
 * results and display texts from the records, and supplies rounding, VAT rate and list helpers. A
 * stored number passes through a range check with a fallback on its way in, so unknown database
 * values still give a usable enumerator. Project results are built from one checked accessor,
 * which raises for a sum that did not fit instead of passing on its zero. The Init routines
 * overwrite the whole record first and then set the defaults that differ from a cleared one.
 */
#include "uProjectTypes.h"

#include "access/uUser.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

namespace {

// The caption of an enumeration value from its list; empty outside the list.
QString CaptionOf(int AOrdinal, std::initializer_list<const char*> ACaptions)
{
    // The enumerators count from 0 without gaps, so the ordinal doubles as the list index. A
    // caption list must therefore keep the declaration order of its enumeration; a value added
    // there without a caption here shows as empty text.
    if (AOrdinal < 0 || AOrdinal >= int(ACaptions.size()))
        return QString();
    return QString::fromUtf8(*(ACaptions.begin() + AOrdinal));
}

// The value of a stored number (ordinal + 1) when it lies in 1..ACount, else AFallback.
template <typename TEnum> TEnum FromStored(int AValue, int ACount, TEnum AFallback)
{
    // The range is tested before the cast, so no value outside the enumeration is ever made. With
    // ACount 4, a stored 3 gives ordinal 2, while 0 and 5 give the fallback. ACount has to grow
    // with the enumeration, or its new last value reads back as the fallback.
    return AValue >= 1 && AValue <= ACount ? TEnum(AValue - 1) : AFallback;
}

// Raw units are ten-thousandths, so 2500 is 0,25 of an hour.
constexpr Currency QuarterHour = Currency::FromRaw(2500);

template <typename TList> int IndexOfId(const TList& AList, int AId)
{
    // Linear search that stops at the first match. Records not stored yet share Id 0, so looking
    // for 0 finds the first of those.
    for (int i = 0; i < AList.size(); ++i)
        if (AList.at(i).Id == AId)
            return i;
    return -1;
}

} // namespace

// ---- Enumerations ----

int ProjectKindToDb(TProjectKind AKind)
{
    // Stored rows depend on the declaration order: inserting or reordering enumerators changes
    // what existing numbers mean, so new ones belong at the end. The same holds for the other ToDb
    // routines.
    return int(AKind) + 1;
}

TProjectKind ProjectKindFromDb(int AValue)
{
    return FromStored(AValue, 4, prkOrder);
}

QString ProjectKindCaption(TProjectKind AKind)
{
    return CaptionOf(AKind, {"Zlecenie / projekt", "Prace badawczo-rozwojowe (B+R)",
                             "Kwalifikowane prawo IP (IP Box)", "Projekt z dofinansowaniem"});
}

int ProjectStateToDb(TProjectState AState)
{
    return int(AState) + 1;
}

TProjectState ProjectStateFromDb(int AValue)
{
    return FromStored(AValue, 4, pstActive);
}

QString ProjectStateCaption(TProjectState AState)
{
    return CaptionOf(AState, {"Planowany", "W realizacji", "Zakończony", "Anulowany"});
}

bool IsClosedProjectState(TProjectState AState)
{
    return AState == pstFinished || AState == pstCancelled;
}

int BillingBasisToDb(TBillingBasis ABasis)
{
    return int(ABasis) + 1;
}

TBillingBasis BillingBasisFromDb(int AValue)
{
    return AValue == 1 ? bbPlanned : bbActual;
}

QString BillingBasisCaption(TBillingBasis ABasis)
{
    return CaptionOf(ABasis, {"Roboczogodziny planowane", "Roboczogodziny rzeczywiste"});
}

int ColumnKindToDb(TBoardColumnKind AKind)
{
    return int(AKind) + 1;
}

TBoardColumnKind ColumnKindFromDb(int AValue)
{
    // An unknown kind falls back to an open column, so its tasks count as open in
    // IsClosedColumnKind.
    return FromStored(AValue, 4, bckToDo);
}

QString ColumnKindCaption(TBoardColumnKind AKind)
{
    return CaptionOf(AKind, {"Do zrobienia", "W toku", "Zakończone", "Anulowane"});
}

bool IsClosedColumnKind(TBoardColumnKind AKind)
{
    return AKind == bckDone || AKind == bckCancelled;
}

int TaskPriorityToDb(TTaskPriority APriority)
{
    return int(APriority) + 1;
}

TTaskPriority TaskPriorityFromDb(int AValue)
{
    return FromStored(AValue, 4, tprNormal);
}

QString TaskPriorityCaption(TTaskPriority APriority)
{
    return CaptionOf(APriority, {"Niski", "Normalny", "Wysoki", "Pilny"});
}

int TaskEventKindToDb(TTaskEventKind AKind)
{
    return int(AKind) + 1;
}

TTaskEventKind TaskEventKindFromDb(int AValue)
{
    return FromStored(AValue, 7, tekComment);
}

QString TaskEventKindCaption(TTaskEventKind AKind)
{
    return CaptionOf(
        AKind, {"Komentarz", "Utworzono", "Przeniesiono", "Wykonawca", "Termin", "Wstrzymano", "Wznowiono"});
}

QString TaskStatusCaption(TTaskDisplayStatus AStatus)
{
    return CaptionOf(AStatus, {"Otwarte", "W toku", "Wstrzymane", "Po terminie", "Zakończone", "Anulowane"});
}

// ---- Values worked out from records ----

QString TProject::DisplayName() const
{
    return Code.isEmpty() ? Name : Code + QStringLiteral(" - ") + Name;
}

Currency TProject::PlannedResult() const
{
    // The budgets are entered values, not sums of the project list, so they have no out-of-range
    // flag and are read directly.
    return RevenueBudget - CostBudget - ExternalBudget;
}

Currency TProject::Revenue() const
{
    return Figure(pfBilled) + Figure(pfInvoiced);
}

Currency TProject::ActualResult() const
{
    // Billed 1000, invoiced 200, labour 700 and external 100 give 400. If any of the four is
    // flagged out of range, the whole result raises.
    return Revenue() - Figure(pfActualCost) - Figure(pfExternalCost);
}

Currency TProject::ExternalBudgetLeft() const
{
    return ExternalBudget - Figure(pfExternalCost);
}

Currency TProject::Figure(TProjectFigure AFigure) const
{
    // Must come before the switch: a flagged field holds zero and would pass for a real amount.
    // With FiguresOutOfRange 0x50, pfBilled and pfInvoiced raise while pfActualCost (0x08) is
    // still returned.
    if ((FiguresOutOfRange & AFigure) != 0)
        Currency::RaiseOutOfRange();
    switch (AFigure) {
    case pfPlannedHours:
        return PlannedHours;
    case pfActualHours:
        return ActualHours;
    case pfPlannedCost:
        return PlannedCost;
    case pfActualCost:
        return ActualCost;
    case pfBilled:
        return BilledAmount;
    case pfExternalCost:
        return ExternalCost;
    case pfInvoiced:
        return InvoicedAmount;
    }
    // Reached when AFigure is not exactly one of the flags, such as two of them combined.
    return Currency();
}

QString TTaskEvent::DisplayText() const
{
    const QString caption = TaskEventKindCaption(Kind);
    switch (Kind) {
    case tekComment:
        return Text;
    case tekMoved:
    case tekAssigned:
    case tekDueDate: {
        // An empty side is written out so that the arrow always joins two values: a first
        // assignment reads "Wykonawca: (brak) → name".
        const QString none = QStringLiteral("(brak)");
        return Format(QStringLiteral("%s: %s → %s"),
                      {caption, OldValue.isEmpty() ? none : OldValue, NewValue.isEmpty() ? none : NewValue});
    }
    default:
        // Created, on hold and resumed entries come here; their old and new values are not shown.
        return Text.isEmpty() ? caption : caption + QStringLiteral(": ") + Text;
    }
}

// ---- Records made ready for use ----

void InitProject(TProject& AProject, int ACompanyId)
{
    // Clears leftovers of a reused record, including Id, so it counts as not stored. State and
    // billing basis are set below because a cleared project is planned and billed by planned
    // hours.
    AProject = TProject();
    AProject.CompanyId = ACompanyId;
    AProject.Kind = prkOrder;
    AProject.State = pstActive;
    AProject.VatRate = QStringLiteral("23");
    AProject.BillingBasis = bbActual;
}

void InitTask(TTask& ATask, int AProjectId, int AColumnId)
{
    ATask = TTask();
    ATask.ProjectId = AProjectId;
    ATask.ColumnId = AColumnId;
    ATask.Priority = tprNormal;
    ATask.Billable = true;
}

void InitTaskFilter(TTaskFilter& AFilter, int ACompanyId)
{
    AFilter = TTaskFilter();
    AFilter.CompanyId = ACompanyId;
    AFilter.IncludeSubtasks = true;
}

TProjectColumn MakeProjectColumn(const QString& AName, TBoardColumnKind AKind, int ATaskLimit)
{
    // Id, ProjectId and Position stay 0 for the caller to fill; the limit is taken unchecked.
    TProjectColumn column;
    column.Name = AName;
    column.Kind = AKind;
    column.TaskLimit = ATaskLimit;
    return column;
}

// ---- Money and hours ----

namespace {

// An amount is read whole: where a label wraps its text, the line never breaks inside it.
constexpr QChar NoBreakSpace(0x00A0);

} // namespace

QString FormatMoney(Currency AAmount)
{
    // A local copy, so the changed separator does not affect other users of the Polish settings.
    TFormatSettings settings = PolishFormatSettings();
    settings.ThousandSeparator = NoBreakSpace;
    return AAmount.ToText(2, true, settings) + NoBreakSpace + QStringLiteral("zł");
}

QString FormatHours(Currency AHours)
{
    // Grouped as the lists show hours, so a card and a list read the same figure the same way; the
    // blanks are no-break spaces, so that a wrapping label never splits the figure.
    TFormatSettings settings = PolishFormatSettings();
    settings.ThousandSeparator = NoBreakSpace;
    return AHours.ToText(2, true, settings) + NoBreakSpace + QStringLiteral("h");
}

Currency RoundHoursUp(Currency AHours)
{
    // Negative hours end here as zero rather than being rounded.
    if (!AHours.IsPositive())
        return Currency();
    return AHours.RoundUpToMultiple(QuarterHour);
}

Currency RoundHoursUpMinQuarter(Currency AHours)
{
    // Zero or negative hours become 0,25 as well; 0,30 becomes 0,50.
    return qMax(RoundHoursUp(AHours), QuarterHour);
}

Currency RoundMoney(Currency AAmount)
{
    return AAmount.RoundHalfAwayFromZero(2);
}

// ---- VAT rates ----

QStringList VatRates()
{
    return {QStringLiteral("23"), QStringLiteral("8"),  QStringLiteral("5"),    QStringLiteral("0 KR"),
            QStringLiteral("zw"), QStringLiteral("oo"), QStringLiteral("np I"), QStringLiteral("np II")};
}

bool IsValidVatRate(const QString& AText)
{
    const QString text = TrimText(AText);
    for (const QString& rate : VatRates())
        if (SameTextAscii(rate, text))
            return true;
    return false;
}

QString NormalizeVatRate(const QString& AText)
{
    const QString text = TrimText(AText);
    for (const QString& rate : VatRates())
        if (SameTextAscii(rate, text))
            return rate;
    // An unknown rate comes back trimmed, not refused; IsValidVatRate is the check for that.
    return text;
}

QString VatRateCaption(const QString& AText)
{
    // Starts false for an empty text, which then gets no percent sign.
    bool whole = !AText.isEmpty();
    for (int i = 0; i < AText.size() && whole; ++i) {
        const QChar c = AText.at(i);
        // A sign counts only in first place with something after it: "-5" becomes "-5%", a lone
        // "-" stays. The text is not trimmed, and the blank in "0 KR" already rules it out as a
        // number.
        const bool sign = i == 0 && AText.size() > 1 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
        whole = sign || (c.unicode() >= '0' && c.unicode() <= '9');
    }
    return whole ? AText + QLatin1Char('%') : AText;
}

// ---- Lists ----

void CheckArrayIndex(int AIndex, int AHigh)
{
    // An empty list passes AHigh -1, so every index raises.
    if (AIndex < 0 || AIndex > AHigh)
        throw ERangeError(
            Format(QStringLiteral("Indeks %d poza zakresem tablicy (0..%d)."), {AIndex, AHigh}));
}

int ProjectArrayIndexOf(const TProjectArray& AProjects, int AId)
{
    return IndexOfId(AProjects, AId);
}

int ColumnArrayIndexOf(const TProjectColumnArray& AColumns, int AId)
{
    return IndexOfId(AColumns, AId);
}

void ColumnArrayDelete(TProjectColumnArray& AColumns, int AIndex)
{
    // QList::removeAt requires a valid index, so a bad one is turned into an exception first.
    CheckArrayIndex(AIndex, int(AColumns.size()) - 1);
    AColumns.removeAt(AIndex);
}

int TaskIdsIndexOf(const TTaskIds& AIds, int AId)
{
    return int(AIds.indexOf(AId));
}

void TaskIdsDelete(TTaskIds& AIds, int AIndex)
{
    CheckArrayIndex(AIndex, int(AIds.size()) - 1);
    AIds.removeAt(AIndex);
}

void TaskIdsInsert(TTaskIds& AIds, int AIndex, int AId)
{
    // Unlike deletion, a bad index is not an error: in a list of three, 5 appends and -1 inserts
    // at the front.
    AIds.insert(qBound(0, AIndex, int(AIds.size())), AId);
}

int TaskArrayIndexOf(const TTaskArray& ATasks, int AId)
{
    return IndexOfId(ATasks, AId);
}

int ChecklistArrayIndexOf(const TTaskChecklistArray& AItems, int AId)
{
    return IndexOfId(AItems, AId);
}

int ChecklistDoneCount(const TTaskChecklistArray& AItems)
{
    int count = 0;
    for (const TTaskChecklistItem& item : AItems)
        if (item.Done)
            ++count;
    return count;
}

void RegisterProjectFunctions(const QString& AGroup)
{
    const TUserPermissions rights{upView, upAdd, upEdit, upDelete, upPrint};
    RegisterAppFunction(QString::fromLatin1(ProjectsFunctionCode), QStringLiteral("Projekty"), AGroup,
                        rights);
    RegisterAppFunction(QString::fromLatin1(ProjectTasksFunctionCode),
                        QStringLiteral("Zadania projektów (tablica Kanban)"), AGroup, rights);
    RegisterAppFunction(QString::fromLatin1(ProjectBillingFunctionCode),
                        QStringLiteral("Rozliczenia projektów (stawki, koszty, faktury dla klientów)"),
                        AGroup, rights);
}
