/*
 * Pins down, with Qt Test slots, how project, board column and task data are normalised,
 * validated, ordered and given a display status. A slot with a twin named after it plus _data runs
 * once per row of that twin, reading the row back with QFETCH. Rows start from a valid record,
 * change what the case is about, and state the expected field and message. The validators take
 * raw, untrimmed input, so several rows also fix the order between normalising and checking.
 * Messages are compared as exact Polish text, so a reworded message has to be changed here too.
 * The slots share no state and can run alone.
 */
#include "foundation/uAppText.h"
#include "projects/uProjectRules.h"
#include "uTestCurrency.h"
#include "uTestSupport.h"

namespace {

// Baseline for the project rows. It has to pass ValidateProject untouched: the first failing rule
// supplies the message, so a fault here would hide the one a row introduces.
TProject ValidProject()
{
    TProject project;
    InitProject(project, 1);
    project.Code = QStringLiteral("WWW");
    project.Name = QStringLiteral("Strona firmy");
    return project;
}

// Baseline for the task rows, which must likewise be valid as it stands. The Id is non-zero so
// that the "own subtask" row can set ParentId to the same value, 5, and get a real parent
// reference.
TTask ValidTask()
{
    TTask task;
    InitTask(task, 1, 2);
    task.Id = 5;
    task.Title = QStringLiteral("Projekt strony");
    return task;
}

// Builds a column already tied to a project, with its own id and position, for the ordering tests.
// Beware the argument order: three ints in a row (project, id, position) can be swapped without a
// compiler error.
TProjectColumn Column(int AProjectId, int AId, int APosition, TBoardColumnKind AKind, const QString& AName)
{
    // The 0 is the task limit, which the validation message describes as no limit.
    TProjectColumn column = MakeProjectColumn(AName, AKind, 0);
    column.ProjectId = AProjectId;
    column.Id = AId;
    column.Position = APosition;
    return column;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order.
// Functions ending in _data are not run as tests but called to fill the table for the slot of the
// same name, so the two must be renamed together.
class TestProjectRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textFolding()
    {
        // Input made only of whitespace collapses to an empty string, not to a single space, which
        // is what lets the "blank" rows further down be reported as missing values.
        QCOMPARE(NormalizeSpaces(QStringLiteral(" \t\r\n ")), QString());
        // The pair \r\n counts as one run of whitespace and becomes a single space, as does the
        // double space. The ends are trimmed.
        QCOMPARE(NormalizeSpaces(QStringLiteral(" Linia\r\ndruga  trzecia ")),
                 QStringLiteral("Linia druga trzecia"));
        QCOMPARE(FoldSearchText(QStringLiteral("Łódź")), QStringLiteral("LODZ"));
        // The input covers all nine Polish accented letters in both cases. Folding is lossy: ź and
        // ż both end up as Z, so the result suits comparing, not displaying.
        QCOMPARE(FoldSearchText(QStringLiteral("zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ")),
                 QStringLiteral("ZAZOLC GESLA JAZN ACELNOSZZ"));
        // The letter ü is neither stripped of its mark nor upper-cased, while the letters around
        // it are. A folded "Müller" therefore does not equal a folded "Muller".
        QCOMPARE(FoldSearchText(QStringLiteral("Müller")), QStringLiteral("MüLLER"));
    }

    void normaliseProject()
    {
        TProject project = ValidProject();
        // Code is trimmed and upper-cased but keeps its Polish letters, unlike FoldSearchText: ż
        // becomes Ż here, not Z.
        project.Code = QStringLiteral("  www.ż_1 ");
        project.Name = QStringLiteral(" Strona   firmy\n");
        // Blanks and hyphens are removed and the letters upper-cased, so the differently
        // punctuated forms of one identifier compare equal.
        project.ClientNip = QStringLiteral("pl 123-456-32-18");
        project.Description = QStringLiteral("\n opis \t");
        // The rate is matched without regard to case or outer blanks and then replaced by the
        // spelling used in the list, "np I".
        project.VatRate = QStringLiteral(" NP I ");
        const TProject normal = NormalizeProject(project);
        QCOMPARE(normal.Code, QStringLiteral("WWW.Ż_1"));
        QCOMPARE(normal.Name, QStringLiteral("Strona firmy"));
        QCOMPARE(normal.ClientNip, QStringLiteral("PL1234563218"));
        QCOMPARE(normal.Description, QStringLiteral("opis"));
        QCOMPARE(normal.VatRate, QStringLiteral("np I"));
        // The raw project is passed on purpose, not the normalised one. Its code has outer blanks,
        // and a blank inside a code is rejected in the table below, so validation must trim before
        // it checks characters.
        QVERIFY(ValidateProject(project).IsValid());
    }

    void validateProject_data()
    {
        QTest::addColumn<TProject>("project");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        const QString codeChars =
            QStringLiteral("Kod projektu może zawierać tylko litery, cyfry, kropkę i podkreślenie "
                           "(bez spacji i myślnika - myślnik oddziela numer zadania).");
        // Returns a changed copy of a fresh baseline, so no row can affect another. The generic
        // parameter lets each row pass its own lambda.
        auto with = [](auto AChange) {
            TProject project = ValidProject();
            AChange(project);
            return project;
        };
        // The enum is cast to int because the column was declared as int, and Qt Test requires the
        // streamed type to match the column type.
        QTest::newRow("valid") << ValidProject() << int(pjfNone) << QString();
        // Two blanks trim to nothing, so the project gets the "missing code" message and not the
        // one about forbidden characters.
        QTest::newRow("no code") << with([](TProject& p) {
            p.Code = QStringLiteral("  ");
        }) << int(pjfCode) << QStringLiteral("Podaj kod projektu (np. WWW) - jest prefiksem numerów zadań.");
        // Twenty letters plus a hyphen break two rules at once: 21 characters is over the limit of
        // 20, and the hyphen is forbidden. Expecting the length message fixes that the length is
        // checked before the characters.
        QTest::newRow("21 characters, not rule 3")
            << with([](TProject& p) { p.Code = QString(20, QLatin1Char('A')) + QLatin1Char('-'); })
            << int(pjfCode) << QStringLiteral("Kod projektu może mieć najwyżej 20 znaków.");
        QTest::newRow("inner blank") << with([](TProject& p) { p.Code = QStringLiteral("W W"); })
                                     << int(pjfCode) << codeChars;
        QTest::newRow("hyphen") << with([](TProject& p) { p.Code = QStringLiteral("WWW-1"); }) << int(pjfCode)
                                << codeChars;
        // Letters are not limited to ASCII. This code also covers the digit, the dot and the
        // underscore, the remaining permitted characters.
        QTest::newRow("Polish letters and digits")
            << with([](TProject& p) { p.Code = QStringLiteral("ŻÓŁW.2_A"); }) << int(pjfNone) << QString();
        QTest::newRow("no name") << with([](TProject& p) { p.Name.clear(); }) << int(pjfName)
                                 << QStringLiteral("Podaj nazwę projektu.");
        QTest::newRow("long name") << with([](TProject& p) { p.Name = QString(201, QLatin1Char('n')); })
                                   << int(pjfName)
                                   << QStringLiteral("Nazwa projektu może mieć najwyżej 200 znaków.");
        QTest::newRow("long client") << with([](TProject& p) {
            p.ClientName = QString(201, QLatin1Char('k'));
        }) << int(pjfClient) << QStringLiteral("Nazwa klienta może mieć najwyżej 200 znaków.");
        QTest::newRow("long NIP") << with([](TProject& p) { p.ClientNip = QString(21, QLatin1Char('1')); })
                                  << int(pjfClient)
                                  << QStringLiteral("Identyfikator klienta może mieć najwyżej 20 znaków.");
        // The text is 28 characters long, but without its 8 hyphens 20 digits remain, exactly the
        // limit. Counting before normalising would reject it.
        QTest::newRow("NIP counted without punctuation")
            << with([](TProject& p) { p.ClientNip = QStringLiteral("123-456-32-18-12-34-56-78-90"); })
            << int(pjfNone) << QString();
        // The end is one day before the start, the smallest gap that fails. The next row shows
        // that a project may start and end on the same day.
        QTest::newRow("end before start")
            << with([](TProject& p) {
                   p.StartDate = QDate(2026, 3, 2);
                   p.EndDate = QDate(2026, 3, 1);
               })
            << int(pjfDates)
            << QStringLiteral("Data zakończenia projektu jest wcześniejsza niż data rozpoczęcia.");
        QTest::newRow("equal dates") << with([](TProject& p) { p.StartDate = p.EndDate = QDate(2026, 3, 1); })
                                     << int(pjfNone) << QString();
        // Only EndDate is changed, and however old it is that must raise no date error. The dates
        // are compared with each other, not with the current day.
        QTest::newRow("only an end date")
            << with([](TProject& p) { p.EndDate = QDate(2020, 1, 1); }) << int(pjfNone) << QString();
        QTest::newRow("negative budget") << with([](TProject& p) { p.ExternalBudget = C("-0,0001"); })
                                         << int(pjfBudget) << QStringLiteral("Budżet nie może być ujemny.");
        // Upper bound, still accepted. The next budget row exceeds it by 0,0001, so the comparison
        // must use all four decimal places: rounded to two, 9 999 999 999,9901 would pass.
        QTest::newRow("largest budget") << with([](TProject& p) { p.RevenueBudget = C("9 999 999 999,99"); })
                                        << int(pjfNone) << QString();
        QTest::newRow("budget too large")
            << with([](TProject& p) { p.CostBudget = C("9 999 999 999,9901"); }) << int(pjfBudget)
            << QStringLiteral("Kwota budżetu jest zbyt duża.");
        QTest::newRow("long description")
            << with([](TProject& p) { p.Description = QString(1001, QLatin1Char('o')); })
            << int(pjfDescription) << QStringLiteral("Opis projektu może mieć najwyżej 1000 znaków.");
        QTest::newRow("negative rate")
            << with([](TProject& p) { p.InternalRate = C("-1"); }) << int(pjfRates)
            << QStringLiteral("Stawka godzinowa nie może być ujemna ani zbyt duża.");
        QTest::newRow("rate too large")
            << with([](TProject& p) { p.ClientRate = C("10 000 000 000"); }) << int(pjfRates)
            << QStringLiteral("Stawka godzinowa nie może być ujemna ani zbyt duża.");
        // VatRate shares the field pjfRates with the hourly rates, so only the message tells the
        // two kinds of error apart.
        QTest::newRow("VAT not in the list")
            << with([](TProject& p) { p.VatRate = QStringLiteral("7"); }) << int(pjfRates)
            << QStringLiteral("Wybierz stawkę VAT pozycji faktury z listy (23, 8, 5, "
                              "0 KR, zw, oo, np I, np II).");
        // The range is closed at the top: 1000 passes and 1000,0001 in the next row fails.
        QTest::newRow("markup 1000") << with([](TProject& p) { p.CostMarkup = C("1000"); }) << int(pjfNone)
                                     << QString();
        QTest::newRow("markup 1000,0001")
            << with([](TProject& p) { p.CostMarkup = C("1000,0001"); }) << int(pjfMarkup)
            << QStringLiteral("Narzut na koszty refakturowane: od 0 do 1000%.");
        // Both the name and the markup are wrong. The result carries a single field and message,
        // so the order of checks is part of the contract: name before markup.
        QTest::newRow("first rule wins") << with([](TProject& p) {
            p.Name.clear();
            p.CostMarkup = C("-1");
        }) << int(pjfName) << QStringLiteral("Podaj nazwę projektu.");
    }
    void validateProject()
    {
        QFETCH(TProject, project);
        QFETCH(int, field);
        QFETCH(QString, message);
        const TProjectValidationResult result = ValidateProject(project);
        // The message is compared first because a failed QCOMPARE leaves the function at once, and
        // the text says more about the broken rule than a field number.
        QCOMPARE(result.Message, message);
        QCOMPARE(int(result.Field), field);
        QCOMPARE(result.IsValid(), message.isEmpty());
    }

    void defaultColumnsMakeAValidBoard()
    {
        const TProjectColumnArray columns = DefaultColumns();
        // Also guards the loop below: on a different size the slot returns here, before at(i)
        // could go out of range.
        QCOMPARE(columns.size(), 5);
        const QStringList names = {QStringLiteral("Do zrobienia"), QStringLiteral("W toku"),
                                   QStringLiteral("Do sprawdzenia"), QStringLiteral("Zrobione"),
                                   QStringLiteral("Anulowane")};
        const QList<TBoardColumnKind> kinds = {bckToDo, bckInProgress, bckInProgress, bckDone, bckCancelled};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(columns.at(i).Name, names.at(i));
            QCOMPARE(columns.at(i).Kind, kinds.at(i));
            // Positions start at 1, while the index starts at 0.
            QCOMPARE(columns.at(i).Position, i + 1);
            QCOMPARE(columns.at(i).TaskLimit, 0);
            QCOMPARE(columns.at(i).Id, 0);
        }
        QCOMPARE(ValidateColumns(columns), QString());
    }

    void validateColumns_data()
    {
        QTest::addColumn<TProjectColumnArray>("columns");
        QTest::addColumn<QString>("message");
        // The name means "in progress" while the kind is to-do. The "valid" row passes with it, so
        // a column's role comes from Kind and never from its name.
        const TProjectColumn todo = MakeProjectColumn(QStringLiteral("W toku"), bckToDo, 0);
        // 999 is the highest limit allowed, so the "valid" row covers the upper bound too. The row
        // with 1000 is one above it.
        const TProjectColumn done = MakeProjectColumn(QStringLiteral("Zrobione"), bckDone, 999);
        QTest::newRow("valid") << TProjectColumnArray{todo, done} << QString();
        QTest::newRow("blank name") << TProjectColumnArray{todo, MakeProjectColumn(QStringLiteral(" \t"),
                                                                                   bckDone, 0)}
                                    << QStringLiteral("Podaj nazwę kolumny.");
        QTest::newRow("long name") << TProjectColumnArray{MakeProjectColumn(QString(51, QLatin1Char('k')),
                                                                            bckToDo, 0),
                                                          done}
                                   << QStringLiteral("Nazwa kolumny może mieć najwyżej 50 znaków.");
        QTest::newRow("limit 1000") << TProjectColumnArray{todo, MakeProjectColumn(QStringLiteral("Z"),
                                                                                   bckDone, 1000)}
                                    << QStringLiteral("Limit zadań w kolumnie: od 0 (bez limitu) do 999.");
        QTest::newRow("negative limit")
            << TProjectColumnArray{MakeProjectColumn(QStringLiteral("A"), bckToDo, -1), done}
            << QStringLiteral("Limit zadań w kolumnie: od 0 (bez limitu) do 999.");
        // "W  TOKU " becomes "W TOKU" once blanks are collapsed and then equals "W toku" apart
        // from case. The message quotes the later column in its normalised spelling, not as typed
        // and not as the first column has it.
        QTest::newRow("duplicate ignoring case and blanks")
            << TProjectColumnArray{todo, done,
                                   MakeProjectColumn(QStringLiteral("W  TOKU "), bckInProgress, 0)}
            << QStringLiteral("Kolumna „W TOKU” występuje dwa razy - nazwy kolumn muszą być różne.");
        // An in-progress column does not stand in for a to-do one. As the message says, new tasks
        // land in a to-do column.
        QTest::newRow("no to-do column")
            << TProjectColumnArray{MakeProjectColumn(QStringLiteral("A"), bckInProgress, 0), done}
            << QStringLiteral("Tablica musi mieć co najmniej jedną kolumnę rodzaju „Do zrobienia” - trafiają "
                              "do niej nowe zadania.");
        // A cancelled column does not count as a finished one, although TTask::IsClosed treats
        // both kinds as closed. A board needs at least one bckDone column.
        QTest::newRow("only a cancelled closed column")
            << TProjectColumnArray{todo, MakeProjectColumn(QStringLiteral("Anulowane"), bckCancelled, 0)}
            << QStringLiteral("Tablica musi mieć co najmniej jedną kolumnę rodzaju „Zakończone”.");
    }
    void validateColumns()
    {
        QFETCH(TProjectColumnArray, columns);
        QFETCH(QString, message);
        QCOMPARE(ValidateColumns(columns), message);
    }

    void columnsOfProjectAndFirstOfKind()
    {
        // Deliberately out of order, with a foreign project in between and two columns of project
        // 1 at position 3 (ids 10 and 12), so that filtering, sorting and ties are tested
        // together.
        const TProjectColumnArray columns = {
            Column(1, 10, 3, bckDone, QStringLiteral("C")), Column(2, 20, 1, bckToDo, QStringLiteral("X")),
            Column(1, 11, 1, bckInProgress, QStringLiteral("A")),
            Column(1, 12, 3, bckDone, QStringLiteral("B")), Column(1, 13, 2, bckDone, QStringLiteral("D"))};
        const TProjectColumnArray ordered = ColumnsOfProject(columns, 1);
        QList<int> ids;
        for (const TProjectColumn& column : ordered)
            ids.append(column.Id);
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments. By position the ids are 11 (1), 13 (2), then 10 and 12 (both 3).
        QCOMPARE(ids, (QList<int>{11, 13, 10, 12})); // equal positions keep their input order
        // The result is an index into the array passed in, neither an id nor a position. Index 0
        // is the first done column in the array, but it has position 3, while index 4 has position
        // 2 and wins.
        QCOMPARE(FirstColumnOfKind(columns, bckDone), 4);
        // The same column, id 13, is now at index 1, because the filtered array is 11, 13, 10, 12.
        // An index is only valid for the array it was computed from.
        QCOMPARE(FirstColumnOfKind(ColumnsOfProject(columns, 1), bckDone), 1);
        QCOMPARE(FirstColumnOfKind(columns, bckCancelled), -1);
        const TProjectColumnArray tied = {Column(1, 1, 2, bckDone, QStringLiteral("a")),
                                          Column(1, 2, 2, bckDone, QStringLiteral("b"))};
        // With equal positions the earlier element wins, in line with the stable order of
        // ColumnsOfProject.
        QCOMPARE(FirstColumnOfKind(tied, bckDone), 0);
    }

    void normaliseTask()
    {
        TTask task = ValidTask();
        task.Title = QStringLiteral(" Projekt \n strony ");
        task.Description = QStringLiteral("\topis\n");
        task.HoldReason = QStringLiteral(" czeka ");
        task.PlannedHours = C("1,1");
        task.ActualHours = C("-2");
        task.ClientDescription = QStringLiteral(" Pozycja  faktury ");
        // The argument is left as it was. The last check relies on this: it reuses task, whose
        // HoldReason would otherwise already be empty.
        TTask normal = NormalizeTask(task);
        QCOMPARE(normal.Title, QStringLiteral("Projekt strony"));
        QCOMPARE(normal.Description, QStringLiteral("opis"));
        QCOMPARE(normal.HoldReason, QString()); // not on hold
        // Hours go up to the next quarter, not to the nearest one: 1,1 is closer to 1,00 but
        // becomes 1,25.
        QCOMPARE(normal.PlannedHours, C("1,25"));
        // Normalising turns negative hours into zero, yet ValidateTask still reports them, as the
        // "negative hours" row shows. The sign must therefore be checked before this clamping
        // takes effect.
        QCOMPARE(normal.ActualHours, C("0"));
        QCOMPARE(normal.ClientDescription, QStringLiteral("Pozycja faktury"));
        task.OnHold = true;
        QCOMPARE(NormalizeTask(task).HoldReason, QStringLiteral("czeka"));
    }

    void validateTask_data()
    {
        QTest::addColumn<TTask>("task");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        auto with = [](auto AChange) {
            TTask task = ValidTask();
            AChange(task);
            return task;
        };
        const QString hours = QStringLiteral("Roboczogodziny: od 0 do 9 999,75 (co 15 minut).");
        QTest::newRow("valid") << ValidTask() << int(tkfNone) << QString();
        QTest::newRow("no title") << with([](TTask& t) { t.Title = QStringLiteral("\n"); }) << int(tkfTitle)
                                  << QStringLiteral("Podaj tytuł zadania.");
        QTest::newRow("long title") << with([](TTask& t) { t.Title = QString(201, QLatin1Char('t')); })
                                    << int(tkfTitle)
                                    << QStringLiteral("Tytuł zadania może mieć najwyżej 200 znaków.");
        QTest::newRow("no project") << with([](TTask& t) { t.ProjectId = 0; }) << int(tkfProject)
                                    << QStringLiteral("Wybierz projekt zadania.");
        QTest::newRow("no column") << with([](TTask& t) { t.ColumnId = 0; }) << int(tkfColumn)
                                   << QStringLiteral("Wybierz kolumnę tablicy (status zadania).");
        // Sets ParentId to 5, the baseline Id. Only this direct self-reference is covered here,
        // not longer parent chains.
        QTest::newRow("own subtask") << with([](TTask& t) { t.ParentId = t.Id; }) << int(tkfParent)
                                     << QStringLiteral("Zadanie nie może być własnym podzadaniem.");
        // Id 0 with a parent set is valid, so a task can be created as a subtask straight away.
        QTest::newRow("new task with parent") << with([](TTask& t) {
            t.Id = 0;
            t.ParentId = 3;
        }) << int(tkfNone) << QString();
        QTest::newRow("long description")
            << with([](TTask& t) { t.Description = QString(4001, QLatin1Char('d')); }) << int(tkfDescription)
            << QStringLiteral("Opis zadania może mieć najwyżej 4000 znaków.");
        // A reason made of blanks counts as missing. It is required only while OnHold is set; the
        // baseline passes without one.
        QTest::newRow("on hold, blank reason") << with([](TTask& t) {
            t.OnHold = true;
            t.HoldReason = QStringLiteral("   ");
        }) << int(tkfHoldReason) << QStringLiteral("Podaj powód wstrzymania zadania (np. czeka na klienta).");
        // OnHold has to be set here as well, because normalising empties the reason of a task that
        // is not on hold and the length rule would have nothing to measure.
        QTest::newRow("long hold reason") << with([](TTask& t) {
            t.OnHold = true;
            t.HoldReason = QString(201, QLatin1Char('p'));
        }) << int(tkfHoldReason) << QStringLiteral("Powód wstrzymania może mieć najwyżej 200 znaków.");
        QTest::newRow("9 999,75 hours")
            << with([](TTask& t) { t.PlannedHours = C("9999,75"); }) << int(tkfNone) << QString();
        // 9 999,76 rounds up to 10 000,00, above the limit of 9 999,75. The limit therefore
        // applies to the rounded value.
        QTest::newRow("9 999,76 rounds up past the limit")
            << with([](TTask& t) { t.PlannedHours = C("9999,76"); }) << int(tkfHours) << hours;
        QTest::newRow("negative hours")
            << with([](TTask& t) { t.ActualHours = C("-0,25"); }) << int(tkfHours) << hours;
        QTest::newRow("negative rate")
            << with([](TTask& t) { t.ClientRate = C("-0,01"); }) << int(tkfRates)
            << QStringLiteral("Stawka godzinowa zadania nie może być ujemna ani zbyt duża.");
        // An overlong invoice item name is reported under tkfRates, so code that reacts to the
        // field must expect more than rates there.
        QTest::newRow("long client description")
            << with([](TTask& t) { t.ClientDescription = QString(513, QLatin1Char('c')); }) << int(tkfRates)
            << QStringLiteral("Nazwa pozycji faktury może mieć najwyżej 512 znaków.");
    }
    void validateTask()
    {
        QFETCH(TTask, task);
        QFETCH(int, field);
        QFETCH(QString, message);
        const TTaskValidationResult result = ValidateTask(task);
        QCOMPARE(result.Message, message);
        QCOMPARE(int(result.Field), field);
        QCOMPARE(result.IsValid(), message.isEmpty());
    }

    void numberTexts()
    {
        TTask task = ValidTask();
        task.Number = 7;
        // Without a project code only the bare number is shown, with no leading hyphen. Once the
        // code is set, the hyphen joins the two, which is why project codes may not contain one.
        QCOMPARE(task.NumberText(), QStringLiteral("7"));
        task.ProjectCode = QStringLiteral("WWW");
        QCOMPARE(task.NumberText(), QStringLiteral("WWW-7"));
        QCOMPARE(task.NumberAndTitle(), QStringLiteral("WWW-7 Projekt strony"));
        QVERIFY(!task.IsSubtask());
        task.ParentId = 2;
        QVERIFY(task.IsSubtask());
    }

    void overdueAndDisplayStatus_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("onHold");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<int>("status");
        const QDate yesterday(2026, 3, 9);
        // Must stay equal to the date in the test slot below, which passes it to the task. Fixed
        // dates keep the result independent of the day the tests run.
        const QDate today(2026, 3, 10);
        QTest::newRow("open, no due date") << int(bckToDo) << false << QDate() << false << int(tdsOpen);
        // A task is overdue only from the day after its due date: on the due date itself it is
        // still open.
        QTest::newRow("due today") << int(bckToDo) << false << today << false << int(tdsOpen);
        QTest::newRow("due yesterday") << int(bckToDo) << false << yesterday << true << int(tdsOverdue);
        QTest::newRow("in progress") << int(bckInProgress) << false << today << false << int(tdsInProgress);
        QTest::newRow("in progress, overdue")
            << int(bckInProgress) << false << yesterday << true << int(tdsOverdue);
        // The two results differ on purpose: IsOverdue stays true, while the displayed status
        // prefers the hold.
        QTest::newRow("on hold and overdue") << int(bckToDo) << true << yesterday << true << int(tdsOnHold);
        // Being done outranks both the hold and the missed date, and a closed task is no longer
        // overdue. Together the rows give the order closed, on hold, overdue, in progress, open.
        QTest::newRow("done, on hold, overdue") << int(bckDone) << true << yesterday << false << int(tdsDone);
        QTest::newRow("cancelled") << int(bckCancelled) << false << yesterday << false << int(tdsCancelled);
    }
    void overdueAndDisplayStatus()
    {
        QFETCH(int, kind);
        QFETCH(bool, onHold);
        QFETCH(QDate, due);
        QFETCH(bool, overdue);
        QFETCH(int, status);
        TTask task = ValidTask();
        task.ColumnKind = TBoardColumnKind(kind);
        task.OnHold = onHold;
        task.DueDate = due;
        const QDate today(2026, 3, 10);
        QCOMPARE(task.IsOverdue(today), overdue);
        QCOMPARE(int(task.DisplayStatus(today)), status);
        // Derived from the kind, not stored in a table column, so each row also checks that
        // on-hold and overdue tasks are not taken for closed.
        QCOMPARE(task.IsClosed(), kind == bckDone || kind == bckCancelled);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
// It must come after the class, whose full definition the generated code uses.
ORVELA_TEST_MAIN(TestProjectRules)
#include "tst_uProjectRules.moc"
