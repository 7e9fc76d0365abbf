/*
 * Tidies and checks projects, board columns and tasks before they are stored, and answers small
 * questions about a task: its number, its state, its fit to a filter. The validators judge the
 * tidied form of their input and return at the first failure, so the order of the tests decides
 * which message the user sees. They give back a message, not the tidied record, so a caller has to
 * normalise separately what it keeps. No state is held between calls, and lateness is judged
 * against the day passed in.
 */
#include "uProjectRules.h"

#include "access/uUser.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppInputText.h"
#include "foundation/uAppText.h"

#include <algorithm>

namespace {

// Percent, with the limit itself allowed: 1000 passes and 1000,01 is refused.
constexpr int MaxCostMarkup = 1000;
constexpr int MaxColumnTaskLimit = 999;

// Letters beyond ASCII pass too, so ŁÓDŹ_2 is a valid code. The hyphen stays out because
// TTask::NumberText puts one between the code and the task number.
bool IsCodeCharacter(QChar AChar)
{
    return AChar.isLetter() || AChar.isDigit() || AChar == QLatin1Char('.') || AChar == QLatin1Char('_');
}

// Both ends belong to the range: zero passes and so does MaxProjectAmount itself.
bool IsAmountOutOfRange(Currency AValue)
{
    return AValue.IsNegative() || AValue > MaxProjectAmount;
}

} // namespace

// ---- Texts ----

QString FoldSearchText(const QString& AText)
{
    // The two strings are matched by index, so they need the same length and order: Ł and L both
    // stand at index 12. Both cases are listed because UpperAscii leaves letters outside ASCII
    // alone. The inner loop ends at the terminating zero of Polish.
    static constexpr char16_t Polish[] = u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
    static constexpr char Plain[] = "acelnoszzACELNOSZZ";
    QString result = AText;
    for (QChar& c : result) {
        for (int i = 0; Polish[i] != 0; ++i)
            if (c.unicode() == Polish[i]) {
                c = QLatin1Char(Plain[i]);
                break;
            }
    }
    // Upper-casing comes last so that the replacements are raised too: "łza" becomes "lza", then
    // "LZA".
    return UpperAscii(result);
}

// ---- Projects ----

TProjectValidationResult MakeProjectValidationResult(TProjectField AField, const QString& AMessage)
{
    return TProjectValidationResult{AField, AMessage};
}

TProject NormalizeProject(const TProject& AProject)
{
    TProject project = AProject;
    project.Code = UpperLocale(OneLineText(AProject.Code));
    project.Name = OneLineText(AProject.Name);
    project.ClientName = OneLineText(AProject.ClientName);
    // Separators are dropped and letters kept, so "pl 123-45" gives "PL12345". The length limit in
    // ValidateProject therefore counts neither blanks nor hyphens.
    QString nip;
    for (QChar c : AProject.ClientNip)
        if (c.isLetter() || c.isDigit())
            nip += c;
    project.ClientNip = UpperAscii(nip);
    project.Description = TrimText(AProject.Description);
    project.VatRate = NormalizeVatRate(AProject.VatRate);
    return project;
}

TProjectValidationResult ValidateProject(const TProject& AProject)
{
    // The rules below see the tidied copy; AProject itself stays as the caller gave it.
    const TProject p = NormalizeProject(AProject);
    auto error = [](TProjectField AField, const QString& AMessage) {
        return MakeProjectValidationResult(AField, AMessage);
    };
    if (p.Code.isEmpty())
        return error(pjfCode, QStringLiteral("Podaj kod projektu (np. WWW) - jest prefiksem numerów zadań."));
    if (p.Code.size() > TProject::MaxCodeLength)
        return error(pjfCode, Format(QStringLiteral("Kod projektu może mieć najwyżej %d znaków."),
                                     {TProject::MaxCodeLength}));
    // all_of accepts an empty text, so this test relies on the check for an empty code made
    // earlier.
    if (!std::all_of(p.Code.cbegin(), p.Code.cend(), IsCodeCharacter))
        return error(pjfCode,
                     QStringLiteral("Kod projektu może zawierać tylko litery, cyfry, kropkę i podkreślenie "
                                    "(bez spacji i myślnika - myślnik oddziela numer zadania)."));
    if (p.Name.isEmpty())
        return error(pjfName, QStringLiteral("Podaj nazwę projektu."));
    if (p.Name.size() > TProject::MaxNameLength)
        return error(pjfName, Format(QStringLiteral("Nazwa projektu może mieć najwyżej %d znaków."),
                                     {TProject::MaxNameLength}));
    if (p.ClientName.size() > TProject::MaxClientNameLength)
        return error(pjfClient, Format(QStringLiteral("Nazwa klienta może mieć najwyżej %d znaków."),
                                       {TProject::MaxClientNameLength}));
    if (p.ClientNip.size() > TProject::MaxClientNipLength)
        return error(pjfClient, Format(QStringLiteral("Identyfikator klienta może mieć najwyżej %d znaków."),
                                       {TProject::MaxClientNipLength}));
    // The rule applies when both dates are set; a project with an open start or end skips it.
    // Equal dates pass, so a project may last a single day.
    if (p.StartDate.isValid() && p.EndDate.isValid() && p.StartDate > p.EndDate)
        return error(pjfDates,
                     QStringLiteral("Data zakończenia projektu jest wcześniejsza niż data rozpoczęcia."));
    // The sign of all three is tested before the upper limit: with one budget negative and another
    // too large, the negative one is reported.
    const Currency budgets[] = {p.RevenueBudget, p.CostBudget, p.ExternalBudget};
    if (std::any_of(std::begin(budgets), std::end(budgets), [](Currency A) { return A.IsNegative(); }))
        return error(pjfBudget, QStringLiteral("Budżet nie może być ujemny."));
    if (std::any_of(std::begin(budgets), std::end(budgets), [](Currency A) { return A > MaxProjectAmount; }))
        return error(pjfBudget, QStringLiteral("Kwota budżetu jest zbyt duża."));
    if (p.Description.size() > TProject::MaxDescriptionLength)
        return error(pjfDescription, Format(QStringLiteral("Opis projektu może mieć najwyżej %d znaków."),
                                            {TProject::MaxDescriptionLength}));
    if (IsAmountOutOfRange(p.ClientRate) || IsAmountOutOfRange(p.InternalRate))
        return error(pjfRates, QStringLiteral("Stawka godzinowa nie może być ujemna ani zbyt duża."));
    if (!IsValidVatRate(p.VatRate))
        return error(pjfRates,
                     QStringLiteral("Wybierz stawkę VAT pozycji faktury z listy (23, 8, 5, 0 KR, zw, oo, "
                                    "np I, np II)."));
    if (p.CostMarkup.IsNegative() || p.CostMarkup > Currency::FromInt(MaxCostMarkup))
        return error(pjfMarkup, Format(QStringLiteral("Narzut na koszty refakturowane: od 0 do %d%%."),
                                       {MaxCostMarkup}));
    // A default result has pjfNone and an empty message, which IsValid reads as valid.
    return {};
}

// ---- Board columns ----

TProjectColumnArray DefaultColumns()
{
    TProjectColumnArray columns = {MakeProjectColumn(QStringLiteral("Do zrobienia"), bckToDo, 0),
                                   MakeProjectColumn(QStringLiteral("W toku"), bckInProgress, 0),
                                   MakeProjectColumn(QStringLiteral("Do sprawdzenia"), bckInProgress, 0),
                                   MakeProjectColumn(QStringLiteral("Zrobione"), bckDone, 0),
                                   MakeProjectColumn(QStringLiteral("Anulowane"), bckCancelled, 0)};
    // Positions come from the order of the list above, starting at 1, so reordering the list is
    // enough to renumber the board.
    for (int i = 0; i < columns.size(); ++i)
        columns[i].Position = i + 1;
    return columns;
}

QString ValidateColumn(const TProjectColumn& AColumn)
{
    // The tidied name serves the test alone; the column keeps its own spelling until the caller
    // changes it.
    const QString name = OneLineText(AColumn.Name);
    if (name.isEmpty())
        return QStringLiteral("Podaj nazwę kolumny.");
    if (name.size() > TProjectColumn::MaxNameLength)
        return Format(QStringLiteral("Nazwa kolumny może mieć najwyżej %d znaków."),
                      {TProjectColumn::MaxNameLength});
    if (AColumn.TaskLimit < 0 || AColumn.TaskLimit > MaxColumnTaskLimit)
        return Format(QStringLiteral("Limit zadań w kolumnie: od 0 (bez limitu) do %d."),
                      {MaxColumnTaskLimit});
    return QString();
}

QString ValidateColumns(const TProjectColumnArray& AColumns)
{
    QStringList names;
    bool hasToDo = false;
    bool hasDone = false;
    for (const TProjectColumn& column : AColumns) {
        const QString error = ValidateColumn(column);
        if (!error.isEmpty())
            return error;
        const QString name = OneLineText(column.Name);
        // Only the columns before this one are compared, so a column never meets itself. With "W
        // toku", "Zrobione", "w toku" the third is refused against the first.
        for (const QString& earlier : names)
            if (SameTextLocale(earlier, name))
                return Format(
                    QStringLiteral("Kolumna „%s” występuje dwa razy - nazwy kolumn muszą być różne."),
                    {name});
        names.append(name);
        hasToDo = hasToDo || column.Kind == bckToDo;
        hasDone = hasDone || column.Kind == bckDone;
    }
    // An empty list runs past the loop and is refused here, for want of a to-do column.
    // In-progress and cancelled columns are optional.
    if (!hasToDo)
        return QStringLiteral("Tablica musi mieć co najmniej jedną kolumnę rodzaju „Do zrobienia” - trafiają "
                              "do niej nowe zadania.");
    if (!hasDone)
        return QStringLiteral("Tablica musi mieć co najmniej jedną kolumnę rodzaju „Zakończone”.");
    return QString();
}

TProjectColumnArray ColumnsOfProject(const TProjectColumnArray& AColumns, int AProjectId)
{
    TProjectColumnArray result;
    for (const TProjectColumn& column : AColumns)
        if (column.ProjectId == AProjectId)
            result.append(column);
    // std::sort would be free to swap columns of equal Position, and the order of the board could
    // then differ from that of the input.
    std::stable_sort(result.begin(), result.end(), [](const TProjectColumn& A, const TProjectColumn& B) {
        return A.Position < B.Position;
    });
    return result;
}

int FirstColumnOfKind(const TProjectColumnArray& AColumns, TBoardColumnKind AKind)
{
    // An index, not a position; -1 until the first match, which is why best < 0 is tested before
    // at(best) is read. Positions 3, 1, 1 of one kind give index 1, as the strict comparison keeps
    // the earlier of equals. The project is not looked at, so the list should hold the columns of
    // one board.
    int best = -1;
    for (int i = 0; i < AColumns.size(); ++i)
        if (AColumns.at(i).Kind == AKind &&
            (best < 0 || AColumns.at(i).Position < AColumns.at(best).Position))
            best = i;
    return best;
}

// ---- Tasks ----

TTaskValidationResult MakeTaskValidationResult(TTaskField AField, const QString& AMessage)
{
    return TTaskValidationResult{AField, AMessage};
}

TTask NormalizeTask(const TTask& ATask)
{
    TTask task = ATask;
    task.Title = OneLineText(ATask.Title);
    task.Description = TrimText(ATask.Description);
    // Releasing a task drops its old reason, which is then not judged for length either.
    task.HoldReason = ATask.OnHold ? OneLineText(ATask.HoldReason) : QString();
    // A started quarter counts whole: 1,10 becomes 1,25. ValidateTask tests the upper limit after
    // this step, so 9 999,80 becomes 10 000,00 and is refused.
    task.PlannedHours = RoundHoursUp(ATask.PlannedHours);
    task.ActualHours = RoundHoursUp(ATask.ActualHours);
    task.ClientDescription = OneLineText(ATask.ClientDescription);
    return task;
}

TTaskValidationResult ValidateTask(const TTask& ATask)
{
    const TTask t = NormalizeTask(ATask);
    auto error = [](TTaskField AField, const QString& AMessage) {
        return MakeTaskValidationResult(AField, AMessage);
    };
    if (t.Title.isEmpty())
        return error(tkfTitle, QStringLiteral("Podaj tytuł zadania."));
    if (t.Title.size() > TTask::MaxTitleLength)
        return error(tkfTitle, Format(QStringLiteral("Tytuł zadania może mieć najwyżej %d znaków."),
                                      {TTask::MaxTitleLength}));
    if (t.ProjectId == 0)
        return error(tkfProject, QStringLiteral("Wybierz projekt zadania."));
    if (t.ColumnId == 0)
        return error(tkfColumn, QStringLiteral("Wybierz kolumnę tablicy (status zadania)."));
    // Zero means no parent. Without the first test a top-level task whose Id is still 0 would
    // count as its own subtask. Longer loops cannot be seen here, as that takes the other tasks.
    if (t.ParentId != 0 && t.ParentId == t.Id)
        return error(tkfParent, QStringLiteral("Zadanie nie może być własnym podzadaniem."));
    if (t.Description.size() > TTask::MaxDescriptionLength)
        return error(tkfDescription, Format(QStringLiteral("Opis zadania może mieć najwyżej %d znaków."),
                                            {TTask::MaxDescriptionLength}));
    if (t.OnHold && t.HoldReason.isEmpty())
        return error(tkfHoldReason,
                     QStringLiteral("Podaj powód wstrzymania zadania (np. czeka na klienta)."));
    if (t.HoldReason.size() > TTask::MaxHoldReasonLength)
        return error(tkfHoldReason, Format(QStringLiteral("Powód wstrzymania może mieć najwyżej %d znaków."),
                                           {TTask::MaxHoldReasonLength}));
    // Negative hours are judged as given: normalising alone would turn them into 0.
    if (ATask.PlannedHours.IsNegative() || ATask.ActualHours.IsNegative() || t.PlannedHours > MaxTaskHours ||
        t.ActualHours > MaxTaskHours)
        return error(tkfHours, QStringLiteral("Roboczogodziny: od 0 do 9 999,75 (co 15 minut)."));
    if (IsAmountOutOfRange(t.ClientRate) || IsAmountOutOfRange(t.InternalRate))
        return error(tkfRates, QStringLiteral("Stawka godzinowa zadania nie może być ujemna ani zbyt duża."));
    // TTaskField has no value for this text, so the error is placed with the rates.
    if (t.ClientDescription.size() > TTask::MaxClientDescriptionLength)
        return error(tkfRates, Format(QStringLiteral("Nazwa pozycji faktury może mieć najwyżej %d znaków."),
                                      {TTask::MaxClientDescriptionLength}));
    return {};
}

QString TTask::NumberText() const
{
    // Without the project's code the bare number is left, 12 instead of WWW-12, and tasks of
    // different projects can then read the same.
    if (ProjectCode.isEmpty())
        return QString::number(Number);
    return Format(QStringLiteral("%s-%d"), {ProjectCode, Number});
}

QString TTask::NumberAndTitle() const
{
    return NumberText() + QLatin1Char(' ') + Title;
}

QString TaskSearchKey(const TTask& ATask)
{
    // The searched phrase has to pass through FoldSearchText as well, or "łódź" would not meet the
    // "LODZ" in this key. The blanks keep the end of one field from running into the start of the
    // next.
    return FoldSearchText(ATask.NumberText() + QLatin1Char(' ') + ATask.Title + QLatin1Char(' ') +
                          ATask.Description + QLatin1Char(' ') + ATask.AssigneeName);
}

bool TaskPassesFilter(const TTask& ATask, const TTaskFilter& AFilter)
{
    if (AFilter.ProjectId != 0 && ATask.ProjectId != AFilter.ProjectId)
        return false;
    // The filter's AssigneeId has three meanings: -1 asks for tasks without an assignee, 0 for
    // anyone's, another value for that user's. Treated as an ordinary id, -1 would miss the
    // unassigned tasks, which carry 0.
    if (AFilter.AssigneeId == -1 ? ATask.AssigneeId != 0
                                 : AFilter.AssigneeId != 0 && ATask.AssigneeId != AFilter.AssigneeId)
        return false;
    if (!AFilter.IncludeSubtasks && ATask.ParentId != 0)
        return false;
    // As the store compares: a completion from the first moment of the day on.
    return !AFilter.ClosedSince.isValid() || !ATask.CompletedAt.isValid() ||
           ATask.CompletedAt >= AFilter.ClosedSince.startOfDay();
}

bool TTask::IsClosed() const
{
    // Judged by the kind of column the task lies in, as carried in ColumnKind; CompletedAt is not
    // consulted.
    return IsClosedColumnKind(ColumnKind);
}

bool TTask::IsSubtask() const
{
    return ParentId != 0;
}

bool TTask::IsOverdue(const QDate& AToday) const
{
    // A task due today is not late yet, as the comparison is strict. Without a valid due date or
    // today's date the answer is false.
    return !IsClosed() && DueDate.isValid() && AToday.isValid() && DueDate < AToday;
}

TTaskDisplayStatus TTask::DisplayStatus(const QDate& AToday) const
{
    // The first match wins. The closed kinds lead, so a hold flag left on a finished task does not
    // show. Hold precedes lateness, so a held task past its date shows as on hold, while one in
    // progress past its date shows as overdue.
    if (ColumnKind == bckDone)
        return tdsDone;
    if (ColumnKind == bckCancelled)
        return tdsCancelled;
    if (OnHold)
        return tdsOnHold;
    if (IsOverdue(AToday))
        return tdsOverdue;
    if (ColumnKind == bckInProgress)
        return tdsInProgress;
    return tdsOpen;
}
