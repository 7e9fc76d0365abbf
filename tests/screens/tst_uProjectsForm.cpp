/*
 * Checks the project list window against a real project store: what it shows, what its commands do
 * and what it refuses for lack of rights. Before a case, a fresh database is built and its company
 * read; the case then stores projects and tasks, opens a list on them through NewList, and
 * compares grid, summary and status line with expected Polish texts. Order matters: the list reads
 * the store when it is constructed, so data added later shows only after a reload. Modal windows
 * are replaced by callbacks or driven by a script queued before the command that opens them.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "screens/uProjectForm.h"
#include "screens/uProjectsForm.h"
#include "tests/projects/uProjectStoreFixture.h"
#include "uModalScript.h"
#include "ui/uAppGridSearch.h"
#include "ui/uAppUi.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTextLayout>

namespace {

// The full set of rights, used as the starting point; a case narrows it to show what a missing
// right takes away.
constexpr TUserPermissions AllRights{upView, upAdd, upEdit, upDelete, upPrint};
// A fixed day handed to the windows instead of the system date, so overdue counts and billing
// dates come out the same whenever the tests run. A task due on 1 March 2026 is overdue, one due
// on 2 March is not.
const QDate Today(2026, 3, 2);

// Narrows project and billing rights separately, while task rights stay full. Access({upView})
// therefore still has every billing right, and Access(AllRights, {}) has no billing right but may
// do everything with projects.
TProjectAccess Access(TUserPermissions AProjects = AllRights, TUserPermissions ABilling = AllRights)
{
    TProjectAccess access;
    access.UserId = 1;
    access.UserName = QStringLiteral("Tester");
    access.Projects = AProjects;
    access.Tasks = AllRights;
    access.Billing = ABilling;
    return access;
}

// Keeps the order and any duplicates of the input, so comparing the result with a list of codes
// checks the sorting as well as the selection.
QStringList Codes(const TProjectArray& AProjects)
{
    QStringList codes;
    for (const TProject& project : AProjects)
        codes << project.Code;
    return codes;
}

} // namespace

class TestProjectsForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProjectStoreDatabase> FDb;
    // Filled anew by init() for each case; the windows are opened for this company.
    TCompany FCompany;

    // A pointer the fixture keeps owning. It may be used only between init() and cleanup(),
    // because FDb is empty outside them.
    TProjectRepository* Store() { return FDb->Store.get(); }

    // The list loads its projects while it is being constructed, so a case has to store its data
    // before calling this, or call LoadProjects afterwards. Two lists may be open on the same
    // store, which the cases about rights use to compare users.
    std::unique_ptr<TfrmProjects> NewList(const TProjectAccess& AAccess = Access())
    {
        return std::make_unique<TfrmProjects>(nullptr, Store(), FCompany, AAccess, Today);
    }

    // Returns the project as saved, with the id that later calls such as SelectProject and AddTask
    // need. The revenue is zero unless a case asks for one. The fixture names the project after
    // its code, so A1 is called "Projekt A1", and deleteProject expects that name in its messages.
    TProject AddProject(const QString& ACode, TProjectState AState, Currency ARevenue = Currency())
    {
        TProject project = FDb->NewProject(ACode);
        project.State = AState;
        project.RevenueBudget = ARevenue;
        Store()->Board().SaveProject(project, QStringLiteral("Tester"));
        return project;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ClearAppFunctions();
        RegisterProjectFunctions(QStringLiteral("Projekty"));
        InitializeAppUi();
    }

    // Qt Test runs this before each test function and before each data row, so the codes A1 to D4
    // can be stored again for every filter without meeting those of the previous row.
    void init()
    {
        // Placements and grid layouts stored by one case must not move the windows of the next.
        QSettings settings;
        settings.remove(QStringLiteral("Okna"));
        settings.remove(QStringLiteral("Listy"));
        FDb = std::make_unique<TProjectStoreDatabase>();
        // A failed check in init() makes Qt Test skip the case, so no case runs with an unfilled
        // company.
        QVERIFY(Store()->Companies().FindById(FDb->CompanyId, FCompany));
    }

    // The windows are local to the cases and are destroyed when the case returns, before this
    // runs. That order has to stay, as they work on the store through a plain pointer.
    void cleanup() { FDb.reset(); }

    void refusesWithoutStore()
    {
        try {
            TfrmProjects list(nullptr, nullptr, FCompany, Access(), Today);
            // QFAIL records the failure and returns from the function; it throws nothing, so the
            // handler below is not entered by it. The handler takes this one exception type, and
            // any other would leave the case without passing it.
            QFAIL("no exception");
        } catch (const EArgumentNilException& AError) {
            QCOMPARE(AError.Message(), QStringLiteral("Okno projektów wymaga repozytorium projektów."));
        }
    }

    // A company without projects invites to add one; commands on a row are disabled.
    void emptyCompanyInvitesToAddAProject()
    {
        auto list = NewList();
        QCOMPARE(list->TitleText()->text(), QStringLiteral("Projekty"));
        QCOMPARE(list->SubtitleText()->text(), QStringLiteral("Varno (NIP 123-456-32-18)"));
        QCOMPARE(list->SummaryText(),
                 QStringLiteral("Brak projektów - dodaj projekt (zlecenie, prace B+R, prawo "
                                "IP Box, projekt z dofinansowaniem)."));
        QCOMPARE(list->View()->SourceModel()->RecordCount(), 0);
        QVERIFY(list->AddProjectButton()->isEnabled());
        QVERIFY(!list->EditButton()->isEnabled());
        QVERIFY(!list->DeleteButton()->isEnabled());
        // An index of -1 means that no project is focused.
        QCOMPARE(list->SelectedIndex(), -1);
        // With no row the command has to return before opening anything: no replacement editor is
        // set here, so going further would open the real modal window and wait for a user.
        QVERIFY(!list->EditProject());
    }

    // The filter keeps current, all or closed projects; a filter that keeps none still counts.
    void filterByState_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("codes");
        // The filter value doubles as the index of the entry in the combo box, so the order of the
        // entries in cbFilter must follow the values of the enumeration.
        QTest::newRow("current") << int(plfCurrent)
                                 << QStringList{QStringLiteral("A1"), QStringLiteral("B2")};
        QTest::newRow("all") << int(plfAll)
                             << QStringList{QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3"),
                                            QStringLiteral("D4")};
        QTest::newRow("closed") << int(plfClosed) << QStringList{QStringLiteral("C3"), QStringLiteral("D4")};
    }

    void filterByState()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, codes);
        AddProject(QStringLiteral("A1"), pstPlanned);
        AddProject(QStringLiteral("B2"), pstActive);
        AddProject(QStringLiteral("C3"), pstFinished);
        AddProject(QStringLiteral("D4"), pstCancelled);
        auto list = NewList();
        // A newly opened list shows current projects, which the other cases rely on when they
        // expect finished projects to be missing.
        QCOMPARE(FindControl<QComboBox>(list, "cbFilter")->currentText(),
                 QStringLiteral("Bieżące (planowane i w realizacji)"));
        // Qt emits no change signal when the index is the one already set. The row for the filter
        // shown at opening therefore checks what the constructor loaded, and the other rows check
        // the reload caused by the combo box.
        FindControl<QComboBox>(list, "cbFilter")->setCurrentIndex(filter);
        QCOMPARE(Codes(list->Items()), codes);
        // The item array, the grid's model and the count in the summary have to agree. For
        // "closed" that is C3 and D4, two records and a text starting with "Projektów: 2. ".
        QCOMPARE(list->View()->SourceModel()->RecordCount(), codes.size());
        QVERIFY(
            list->SummaryText().startsWith(Format(QStringLiteral("Projektów: %d. "), {int(codes.size())})));
    }

    void filteredOutCountsZero()
    {
        // A finished project lies outside the default filter, so its revenue of 100 must not reach
        // the totals. The company does have a project, hence a summary full of zeros instead of
        // the invitation that an empty company gets.
        AddProject(QStringLiteral("C3"), pstFinished, Currency::FromInt(100));
        auto list = NewList();
        QVERIFY(list->Items().isEmpty());
        const QString zero = FormatMoney(Currency());
        QCOMPARE(
            list->SummaryText(),
            Format(QStringLiteral("Projektów: 0. Zadania otwarte: 0, po terminie: 0. Budżet: przychody %s, "
                                  "koszty %s, wynik planowany %s. Wykonanie: rozliczono %s, koszty (praca "
                                  "i zewnętrzne) %s, wynik %s."),
                   {zero, zero, zero, zero, zero, zero}));
    }

    // The figures of the store in the columns and the summary; overdue against the window's day.
    void figuresAndSummary()
    {
        TProject project = FDb->NewProject(QStringLiteral("WWW"));
        project.Name = QStringLiteral("Strona");
        // The planned result comes from these budgets and not from the tasks: 10 000 revenue less
        // 3 000 own and 1 000 external cost leaves 6 000, and the summary shows the two costs
        // together as 4 000.
        project.RevenueBudget = Currency::FromInt(10000);
        project.CostBudget = Currency::FromInt(3000);
        project.ExternalBudget = Currency::FromInt(1000);
        project.InternalRate = Currency::FromInt(100);
        project.Internal = true;
        Store()->Board().SaveProject(project, QStringLiteral("Tester"));
        const TProjectColumnArray columns = FDb->Columns(project.Id);
        TTaskRow late;
        late.ColumnId = columns.at(0).Id;
        late.DueDate = Today.addDays(-1);
        late.ActualHours = Currency::FromInt(2);
        FDb->AddTask(project.Id, late);
        // Copies the column and the two hours and changes just the due date. Both tasks are open,
        // but only the one due yesterday counts as overdue, which gives 2 open and 1 overdue.
        TTaskRow dueToday = late;
        dueToday.DueDate = Today;
        FDb->AddTask(project.Id, dueToday);
        TTaskRow done;
        // The fourth column has to be a closing one: the project has three tasks, and the open
        // count below expects two.
        done.ColumnId = columns.at(3).Id;
        const int doneId = FDb->AddTask(project.Id, done);
        const int billing = FDb->AddBilling(1, 2026);
        FDb->BillTask(billing, doneId, Currency::FromInt(500));

        auto list = NewList();
        TAppListModelBase* model = list->View()->SourceModel();
        QCOMPARE(model->RawValue(0, TProjectListModel::plTasks).toInt(), 3);
        QCOMPARE(model->RawValue(0, TProjectListModel::plOpenTasks).toInt(), 2);
        QCOMPARE(model->RawValue(0, TProjectListModel::plOverdueTasks).toInt(), 1);
        QCOMPARE(model->DisplayText(0, TProjectListModel::plPlannedResult), QStringLiteral("6 000,00"));
        QCOMPARE(model->DisplayText(0, TProjectListModel::plBilled), QStringLiteral("500,00"));
        QCOMPARE(model->DisplayText(0, TProjectListModel::plInternal), QStringLiteral("tak"));
        QCOMPARE(model->DisplayText(0, TProjectListModel::plStartDate), QString());
        // No host sales invoices in this program: their column stays hidden.
        QVERIFY(list->View()->isColumnHidden(TProjectListModel::plInvoiced));
        QVERIFY(!list->View()->isColumnHidden(TProjectListModel::plBilled));
        // Read as a value and not as text, because the summary below also needs it for the actual
        // result: 500 billed less 425 of cost is 75.
        const Currency actualCost = model->RawValue(0, TProjectListModel::plActualCost).value<Currency>();
        QCOMPARE(actualCost, Currency::FromInt(425)); // 2 + 2 h and the done task's quarter, 100 zł/h
        QCOMPARE(
            list->SummaryText(),
            Format(QStringLiteral("Projektów: 1. Zadania otwarte: 2, po terminie: 1. Budżet: przychody %s, "
                                  "koszty %s, wynik planowany %s. Wykonanie: rozliczono %s, koszty (praca "
                                  "i zewnętrzne) %s, wynik %s."),
                   {FormatMoney(Currency::FromInt(10000)), FormatMoney(Currency::FromInt(4000)),
                    FormatMoney(Currency::FromInt(6000)), FormatMoney(Currency::FromInt(500)),
                    FormatMoney(actualCost), FormatMoney(Currency::FromInt(500) - actualCost)}));

        // Without the view right of billing: no money columns, no billing command, the short
        // summary; the hours stay.
        auto blind = NewList(Access(AllRights, {}));
        TAppListModelBase* blindModel = blind->View()->SourceModel();
        // Goes through all columns of the model and lets IsMoneyColumn decide, so a money column
        // added later is checked as soon as that function knows it.
        for (int column = 0; column < blindModel->ColumnCount(); ++column) {
            if (!TProjectListModel::IsMoneyColumn(column))
                continue;
            QVERIFY2(blind->View()->isColumnHidden(column), qPrintable(blindModel->Column(column).Caption));
            // Hiding the column is not enough. The model must hold no amount either, so that code
            // reading the model directly cannot get at it.
            QVERIFY(!blindModel->RawValue(0, column).isValid());
        }
        QVERIFY(!blind->View()->isColumnHidden(TProjectListModel::plActualHours));
        QCOMPARE(blindModel->DisplayText(0, TProjectListModel::plActualHours), QStringLiteral("4,25"));
        QCOMPARE(blind->SummaryText(), QStringLiteral("Projektów: 1. Zadania otwarte: 2, po terminie: 1."));
        // A list without a billing editor hides the button anyway, as billProject shows. Setting
        // one here leaves the missing right as the only reason for the button to be hidden and the
        // command to be refused.
        blind->SetBillingEditor([](TProjectBilling&, int) { return true; });
        // isVisibleTo tells whether the button would show if the window were shown, so the list
        // itself need not be opened on screen.
        QVERIFY(!blind->BillButton()->isVisibleTo(blind.get()));
        QVERIFY(!blind->BillProject());
    }

    // Ten tasks at the largest hours and rate the rules accept: their costs do not fit a money
    // value. The list still loads and refreshes, shows those two figures as out of range, keeps
    // every other figure and project, and names the project in its summary.
    void figuresTooLargeToShowNameTheirProject()
    {
        TProject project = FDb->NewProject(QStringLiteral("WWW"));
        project.InternalRate = MaxProjectAmount;
        project.RevenueBudget = Currency::FromInt(1000);
        Store()->Board().SaveProject(project, QStringLiteral("Tester"));
        TTaskRow row;
        row.ColumnId = FDb->Columns(project.Id).at(1).Id;
        // Ten tasks bring the hours to 99 997,50, which is 9 999,75 a task. The hours still fit
        // and are shown; it is their product with the rate that leaves the range.
        row.PlannedHours = row.ActualHours = MaxTaskHours;
        for (int i = 0; i < 10; ++i)
            FDb->AddTask(project.Id, row);
        AddProject(QStringLiteral("ABC"), pstActive, Currency::FromInt(500));

        auto list = NewList();
        // The first pass checks what the constructor loaded, the second what the click on the
        // refresh button at the end of the first pass loaded.
        for (int refresh = 0; refresh < 2; ++refresh) {
            TAppListModelBase* model = list->View()->SourceModel();
            QCOMPARE(model->RecordCount(), 2);
            QCOMPARE(model->DisplayText(1, TProjectListModel::plCode), QStringLiteral("WWW"));
            for (const int column :
                 {int(TProjectListModel::plPlannedCost), int(TProjectListModel::plActualCost),
                  int(TProjectListModel::plActualResult)})
                QCOMPARE(model->DisplayText(1, column), ValueOutOfRangeText);
            QCOMPARE(model->DisplayText(1, TProjectListModel::plTasks), QStringLiteral("10"));
            QCOMPARE(model->DisplayText(1, TProjectListModel::plActualHours), QStringLiteral("99 997,50"));
            QCOMPARE(model->DisplayText(1, TProjectListModel::plPlannedResult), QStringLiteral("1 000,00"));
            QCOMPARE(model->DisplayText(0, TProjectListModel::plActualCost), QStringLiteral("0,00"));
            // Budget totals stay exact, 1 000 and 500 making 1 500. The total cost and the actual
            // result include the project WWW, so they are out of range as well instead of summing
            // the rest.
            QCOMPARE(list->SummaryText(),
                     Format(QStringLiteral(
                                "Projektów: 2. Zadania otwarte: 10, po terminie: 0. Budżet: przychody %s, "
                                "koszty %s, wynik planowany %s. Wykonanie: rozliczono %s, koszty (praca "
                                "i zewnętrzne) %s, wynik %s. Sum projektu WWW nie można pokazać - "
                                "przekraczają zakres kwot programu; sprawdź godziny i stawki jego "
                                "zadań."),
                            {FormatMoney(Currency::FromInt(1500)), FormatMoney(Currency()),
                             FormatMoney(Currency::FromInt(1500)), FormatMoney(Currency()),
                             ValueOutOfRangeText, ValueOutOfRangeText}));
            QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("btnRefresh")), Qt::LeftButton);
        }
        // The project opened from the list says the same of those figures.
        const TProject listed = Store()->Board().GetProjects(FCompany.Id, true, Today).at(1);
        // Built from a project read by GetProjects, where index 1 is WWW just as in the grid.
        TfrmProject editor(nullptr, Store(), listed, Access());
        const QString actuals = FindControl<QLabel>(&editor, "lblActuals")->text();
        QVERIFY2(actuals.contains(
                     QStringLiteral("koszt pracy planowany poza zakresem, rzeczywisty poza zakresem;")),
                 qPrintable(actuals));
        QVERIFY2(actuals.endsWith(QStringLiteral("wynik rzeczywisty poza zakresem.")), qPrintable(actuals));
        QVERIFY(actuals.contains(FormatHours(MaxTaskHours * 10)));

        // Without billing rights the amounts go, but the sentence naming the project stays,
        // because it tells which hours and rates to look at.
        auto blind = NewList(Access(AllRights, {}));
        QCOMPARE(
            blind->SummaryText(),
            QStringLiteral("Projektów: 2. Zadania otwarte: 10, po terminie: 0. Sum projektu WWW nie można "
                           "pokazać - przekraczają zakres kwot programu; sprawdź godziny i stawki jego "
                           "zadań."));
    }

    // The summary wraps in its label: wherever its lines break, every amount stays whole on one
    // line (the thousands and "zł" are joined by no-break spaces).
    void amountsInTheSummaryAreNeverSplitAcrossLines()
    {
        AddProject(QStringLiteral("WWW"), pstActive, C("1234567,89"));
        auto list = NewList();
        const QString summary = list->SummaryText();
        const auto* label = list->findChild<QLabel*>(QStringLiteral("lblSummary"));
        QVERIFY(label);
        QVERIFY(label->wordWrap());
        const QFont font = label->font();
        // Matches a whole amount with its currency, such as 1 234 567,89 zł: up to three digits,
        // groups of three after a no-break space, two decimals, and another no-break space before
        // the unit.
        static const QRegularExpression amount(QStringLiteral("-?\\d{1,3}(\u00A0\\d{3})*,\\d{2}\u00A0zł"));
        int found = 0;
        for (auto it = amount.globalMatch(summary); it.hasNext(); it.next())
            ++found;
        // The summary holds six amounts. Without this count the loop below could pass by finding
        // nothing to check.
        QCOMPARE(found, 6);
        // Tries 52 widths, from 40 to 397 pixels, so that the breaks fall at many different places
        // in the text.
        for (int width = 40; width <= 400; width += 7) {
            // Lays the text out with the label's font and Qt's default wrapping at word
            // boundaries. An amount wider than the line then runs past its end instead of being
            // broken, which is why very narrow widths can be tried.
            QTextLayout layout(summary, font);
            layout.beginLayout();
            QList<QPair<int, int>> lines;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                lines.append({line.textStart(), line.textStart() + line.textLength()});
            }
            layout.endLayout();
            for (auto it = amount.globalMatch(summary); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                const bool whole =
                    std::any_of(lines.cbegin(), lines.cend(), [&](const QPair<int, int>& ALine) {
                        return ALine.first <= match.capturedStart() && match.capturedEnd() <= ALine.second;
                    });
                QVERIFY2(whole,
                         qPrintable(match.captured() + QStringLiteral(" at ") + QString::number(width)));
            }
        }
    }

    // A reload keeps the focused project while it is shown, else the first row.
    void reloadKeepsTheFocusedProject()
    {
        AddProject(QStringLiteral("A1"), pstActive);
        const TProject second = AddProject(QStringLiteral("B2"), pstActive);
        const TProject third = AddProject(QStringLiteral("C3"), pstActive);
        auto list = NewList();
        QCOMPARE(list->SelectedIndex(), 0);
        QVERIFY(list->SelectProject(third.Id));
        // An argument of 0 names no project to focus, so the list falls back on the one focused
        // before the reload.
        list->LoadProjects(0);
        QCOMPARE(list->Items().at(list->SelectedIndex()).Code, QStringLiteral("C3"));

        // Finishing C3 takes it out of the current filter. The next reload cannot find the focused
        // project and goes to row 0, and SelectProject returns false for it although it is still
        // stored.
        TProject closing = third;
        closing.State = pstFinished;
        Store()->Board().SaveProject(closing, QStringLiteral("Tester"));
        list->LoadProjects(0);
        QCOMPARE(list->SelectedIndex(), 0);
        QVERIFY(!list->SelectProject(third.Id));
        QVERIFY(list->SelectProject(second.Id));
        // Changing the filter reloads too: B2 stays focused even though C3 is back in the list.
        list->SetFilter(plfAll);
        QCOMPARE(list->Items().at(list->SelectedIndex()).Code, QStringLiteral("B2"));
    }

    // The real editor, driven as a user would: a saved new project is focused and announced.
    void addProjectThroughTheEditor()
    {
        auto list = NewList();
        TModalScript script;
        // Queued before the click, because the click does not return until the modal editor has
        // closed; the steps run while it is open.
        script.ThenWindow<TfrmProject>([](TfrmProject* AEditor) {
            QTest::keyClicks(FindControl<QLineEdit>(AEditor, "edCode"), QStringLiteral("www"));
            QTest::keyClicks(FindControl<QLineEdit>(AEditor, "edName"), QStringLiteral("Strona"));
            FindControl<QPushButton>(AEditor, "btnSave")->click();
        });
        list->AddProjectButton()->click();
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        // The code was typed as "www" and comes back in capitals, so the message shows the stored
        // project and not the raw input.
        QCOMPARE(list->StatusText(), QStringLiteral("Dodano projekt WWW - Strona."));
        QVERIFY(!list->StatusIsError());
        QCOMPARE(Codes(list->Items()), QStringList{QStringLiteral("WWW")});
        QCOMPARE(list->SelectedIndex(), 0);
        QVERIFY(list->SummaryText().startsWith(QStringLiteral("Projektów: 1.")));

        // Closing the editor unsaved reloads and says nothing.
        script.Stop();
        // Clears the message of the first save. Otherwise the empty status expected below could
        // not tell whether the cancelled edit wrote anything.
        list->SetStatus(QString());
        TModalScript cancel;
        cancel.ThenWindow<TfrmProject>([](TfrmProject* AEditor) { AEditor->reject(); });
        QVERIFY(!list->EditProject());
        QVERIFY(cancel.Done());
        QCOMPARE(list->StatusText(), QString());

        // Without the add right nothing opens.
        auto viewer = NewList(Access({upView}));
        QVERIFY(!viewer->AddProjectButton()->isEnabled());
        QVERIFY(!viewer->AddProject());
    }

    // Enter and a double click open the focused project.
    void enterEditsTheFocusedProject()
    {
        const TProject project = AddProject(QStringLiteral("WWW"), pstActive);
        auto list = NewList();
        QList<int> opened;
        // Stands in for the editor window: it saves the project itself and returns true to report
        // a save. The project comes by reference, so the new name reaches the status line.
        list->SetEditor([&](TProject& AProject) {
            opened << AProject.Id;
            AProject.Name = QStringLiteral("Nowa nazwa");
            Store()->Board().SaveProject(AProject, QStringLiteral("Tester"));
            return true;
        });
        list->show();
        list->View()->setFocus();
        QTest::keyClick(list->View(), Qt::Key_Return);
        QCOMPARE(opened, QList<int>{project.Id});
        QCOMPARE(list->StatusText(), QStringLiteral("Zapisano projekt WWW - Nowa nazwa."));
        QCOMPARE(list->Items().first().Name, QStringLiteral("Nowa nazwa"));
        // Enter must be used up by the grid and must not close the window as well.
        QVERIFY(list->isVisible());
    }

    // Delete asks first; the store's refusal of a project with tasks goes to the status line.
    void deleteProject()
    {
        const TProject busy = AddProject(QStringLiteral("A1"), pstActive);
        FDb->AddTask(busy.Id, FDb->Columns(busy.Id).at(0).Id);
        AddProject(QStringLiteral("B2"), pstActive);
        auto list = NewList();
        QStringList questions;
        // Captured by reference, so changing it between the calls changes the reply to the next
        // question.
        bool answer = false;
        list->SetConfirm([&](const QString& AText) {
            questions << AText;
            return answer;
        });
        QVERIFY(!list->DeleteProject());
        QCOMPARE(questions.last(),
                 QStringLiteral("Usunąć projekt A1 - Projekt A1? Projekt z zadaniami zamyka się "
                                "(stan „Zakończony” albo „Anulowany”) zamiast usuwać."));
        answer = true;
        // The user agrees this time, but the store refuses because A1 has a task. The command
        // returns false, and both the rows and the focus stay as they were.
        QVERIFY(!list->DeleteProject());
        QVERIFY(list->StatusIsError());
        QVERIFY(list->StatusText().startsWith(QStringLiteral("Projekt A1 ma zadania (1)")));
        QCOMPARE(list->Items().size(), 2);
        QCOMPARE(list->SelectedIndex(), 0);

        QVERIFY(list->SelectProject(list->Items().at(1).Id));
        QVERIFY(list->DeleteProject());
        QCOMPARE(list->StatusText(), QStringLiteral("Usunięto projekt B2 - Projekt B2."));
        QCOMPARE(Codes(list->Items()), QStringList{QStringLiteral("A1")});

        auto viewer = NewList(Access({upView}));
        QVERIFY(!viewer->DeleteButton()->isEnabled());
        QVERIFY(!viewer->DeleteProject());
    }

    // The board command shows once the main window sets its opener and acts on the focused row.
    void boardOpener()
    {
        auto list = NewList();
        QVERIFY(!list->BoardButton()->isVisibleTo(list.get()));
        QVERIFY(!list->OpenBoard());
        QList<int> boards;
        list->SetBoardOpener([&](int AProjectId) { boards << AProjectId; });
        QVERIFY(list->BoardButton()->isVisibleTo(list.get()));
        QVERIFY(!list->BoardButton()->isEnabled()); // no row
        const TProject project = AddProject(QStringLiteral("WWW"), pstActive);
        // The project was stored after the list had been opened, so the command has no row to act
        // on until this reload.
        list->LoadProjects(0);
        QVERIFY(list->BoardButton()->isEnabled());
        list->BoardButton()->click();
        QCOMPARE(boards, QList<int>{project.Id});
    }

    // Billing the client: a new billing of the project's basis dated the window's day.
    void billProject()
    {
        TProject project = FDb->NewProject(QStringLiteral("WWW"));
        project.BillingBasis = bbPlanned;
        Store()->Board().SaveProject(project, QStringLiteral("Tester"));
        auto list = NewList();
        QVERIFY(!list->BillButton()->isVisibleTo(list.get())); // no billing editor yet
        TProjectBilling given;
        int givenProject = 0;
        list->SetBillingEditor([&](TProjectBilling& ABilling, int AProjectId) {
            // Copied before the fields below are filled in, so the later checks see what the list
            // itself prepared: company, day and basis.
            given = ABilling;
            givenProject = AProjectId;
            // Fills in what a save would give the billing. The status line is built from these
            // values, sequence 4 and year 2026 giving "4/2026"; the net amount is zero as none was
            // set.
            ABilling.Id = 9;
            ABilling.Year = 2026;
            ABilling.Sequence = 4;
            ABilling.ClientName = QStringLiteral("Klient");
            return true;
        });
        QVERIFY(list->BillButton()->isVisibleTo(list.get()));
        QVERIFY(list->BillButton()->isEnabled());
        QVERIFY(list->BillProject());
        QCOMPARE(givenProject, project.Id);
        QCOMPARE(given.CompanyId, FDb->CompanyId);
        QCOMPARE(given.Date, Today);
        QCOMPARE(given.Basis, bbPlanned);
        QCOMPARE(list->StatusText(), Format(QStringLiteral("Zapisano rozliczenie 4/2026 (Klient): netto %s."),
                                            {FormatMoney(Currency())}));

        // The right to view billing without the right to add one leaves the button disabled,
        // whereas having no billing right at all hides it. The editor would report success, so the
        // refusal comes from the right.
        auto noRight = NewList(Access(AllRights, {upView}));
        noRight->SetBillingEditor([&](TProjectBilling&, int) { return true; });
        QVERIFY(!noRight->BillButton()->isEnabled());
        QVERIFY(!noRight->BillProject());
    }

    // The search box filters the grid.
    void searchFiltersTheGrid()
    {
        AddProject(QStringLiteral("WWW"), pstActive);
        AddProject(QStringLiteral("CRM"), pstActive);
        auto list = NewList();
        QVERIFY(list->GridSearch());
        // Typed in small letters and still finds CRM, so the search ignores case. ShownRecordCount
        // counts the rows left after the search.
        list->GridSearch()->SetText(QStringLiteral("crm"));
        QCOMPARE(list->View()->ShownRecordCount(), 1);
    }
};

// Supplies main() with the Qt application that widgets need and runs the private slots. The class
// with Q_OBJECT is defined in a source file, so the moc output has to be included after it.
QTEST_MAIN(TestProjectsForm)
#include "tst_uProjectsForm.moc"
