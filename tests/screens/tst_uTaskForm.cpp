/*
 * Drives the task window and the checklist item window against a real project store, checking both
 * what the widgets show and what ends up stored. Before a test function or data row, init builds a
 * fresh database with one project, its columns and three users; the helpers then make unsaved or
 * stored tasks from those fields. A case builds a form from a task and an access record, acts
 * through named controls or the form's own methods, then reads the task back from the store.
 * Questions and child editors are replaced by lambdas set on the form, so no modal dialog has to
 * be answered. The forms are locals of a case, so they are gone before cleanup destroys the store
 * they point to.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "screens/uTaskChecklistItemForm.h"
#include "screens/uTaskForm.h"
#include "tests/projects/uProjectStoreFixture.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Used both for task rights and, where a case needs the rates, for billing rights.
constexpr TUserPermissions AllRights{upView, upAdd, upEdit, upDelete, upPrint};

// Positions in FColumns and also in the cbColumn combo box, so the order here must match the order
// in which the store lists a new project's columns.
enum TColumnIndex
{
    ciToDo,
    ciInProgress,
    ciReview,
    ciDone,
    ciCancelled
};

// The login is derived from the id, so user 1 becomes "u1", the same login that init writes to the
// database. The assignee box shows it in brackets, as in "Anna Nowak (u1)".
TUser User(int AId, const QString& AName, bool AActive = true, bool ABoardRight = true)
{
    TUser user;
    InitUser(user);
    user.Id = AId;
    user.Login = QStringLiteral("u%1").arg(AId);
    user.FullName = AName;
    user.IsActive = AActive;
    if (ABoardRight)
        user.Permissions = {{QStringLiteral("PROJECT_TASKS"), TUserPermissions{upView}}};
    return user;
}

// Billing rights default to none, so a case sees the rates only when it asks for them. The user id
// matters beyond the rights: an assignee may edit the task with the view right alone.
TProjectAccess Access(int AUserId, TUserPermissions ATasks, TUserPermissions ABilling = {})
{
    TProjectAccess access;
    access.UserId = AUserId;
    access.UserName = QStringLiteral("Tester");
    access.Tasks = ATasks;
    access.Billing = ABilling;
    return access;
}

// Reads the caption from the tab widget itself, so it is the full text on screen, including a
// count when the tab carries one.
QString CurrentTabCaption(const TfrmTask& AForm)
{
    QTabWidget* tabs = FindControl<TAppLayoutGroup>(&AForm, "grpTabs")->Tabs();
    return tabs->tabText(tabs->currentIndex());
}

} // namespace

class TestTaskForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProjectStoreDatabase> FDb;
    // Copies refreshed by init for each run. Tasks take their project id, code and column ids from
    // here, so these must be filled before NewTask is called.
    TProject FProject;
    TProjectColumnArray FColumns;
    TUserArray FUsers;

    // A borrowed pointer: the database object owns the store, and the pointer is valid only until
    // cleanup.
    TProjectRepository* Store() { return FDb->Store.get(); }

    // Builds the task in memory only. A non-zero parent id makes it a subtask, which the form also
    // recognises before the first save.
    TTask NewTask(int AColumn = ciToDo, int AParentId = 0)
    {
        TTask task;
        InitTask(task, FProject.Id, FColumns.at(AColumn).Id);
        task.ProjectCode = FProject.Code;
        task.ParentId = AParentId;
        return task;
    }

    // Returns the same object that was passed to SaveTask, so the caller gets the id given on
    // saving and can use it as a parent id or to find the task again.
    TTask StoredTask(const QString& ATitle, int AColumn = ciToDo, int AParentId = 0, int AAssigneeId = 0)
    {
        TTask task = NewTask(AColumn, AParentId);
        task.Title = ATitle;
        task.AssigneeId = AAssigneeId;
        Store()->Tasks().SaveTask(task, QStringLiteral("Tester"), false);
        return task;
    }

private Q_SLOTS:
    // Runs once, before the first init. The function list is cleared first so that it holds just
    // what is registered here.
    void initTestCase()
    {
        ClearAppFunctions();
        RegisterProjectFunctions(QStringLiteral("Projekty"));
        InitializeAppUi();
    }

    // Qt Test calls this before each test function and each data row, so task numbers restart: the
    // first stored task is WWW-1 and the second WWW-2, and the cases rely on that.
    void init()
    {
        FDb = std::make_unique<TProjectStoreDatabase>();
        FDb->AddUser(1, QStringLiteral("u1"), QStringLiteral("Anna Nowak"));
        FDb->AddUser(2, QStringLiteral("u2"), QStringLiteral("Jan Wiśniewski"));
        FDb->AddUser(3, QStringLiteral("u3"), QStringLiteral("Ewa Kowalska"));
        // The list handed to the forms repeats the ids and logins of the database rows. Ewa
        // Kowalska is inactive here, for the case about an assignee who can no longer be picked as
        // usual.
        FUsers = {User(1, QStringLiteral("Anna Nowak")), User(2, QStringLiteral("Jan Wiśniewski")),
                  User(3, QStringLiteral("Ewa Kowalska"), false)};
        FProject = FDb->NewProject(QStringLiteral("WWW"));
        // Raw currency values carry four decimal places, so 2000000 / 10000 = 200. The billing
        // text is worked out from this rate.
        FProject.ClientRate = Currency::FromRaw(2000000); // 200 zł/h
        Store()->Board().SaveProject(FProject, QStringLiteral("Tester"));
        // Read after the project exists, since the columns are looked up by its id.
        FColumns = FDb->Columns(FProject.Id);
    }

    void cleanup() { FDb.reset(); }

    void refusesWithoutStore()
    {
        // The second argument is the store; the form has to reject a null one in its constructor
        // rather than fail later on first use.
        QVERIFY_THROWS_EXCEPTION(EArgumentNilException,
                                 TfrmTask(nullptr, nullptr, NewTask(), Access(1, AllRights), FUsers));
    }

    // Follows one form from an unsaved task to a saved one: first what is locked, then the save
    // through the button, then what the save has changed.
    void newTaskSavesWithHoursInQuarters()
    {
        TfrmTask form(nullptr, Store(), NewTask(), Access(1, AllRights), FUsers);
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Nowe zadanie"));
        // With nothing to count the captions stay plain; a number in brackets appears once there
        // are entries.
        QCOMPARE(form.TabCaption(FindControl<TAppLayoutGroup>(&form, "tabSubtasks")),
                 QStringLiteral("Podzadania"));
        QCOMPARE(form.TabCaption(FindControl<TAppLayoutGroup>(&form, "tabChecklist")),
                 QStringLiteral("Lista kontrolna"));
        QVERIFY(form.IsTabShown(FindControl<TAppLayoutGroup>(&form, "tabSubtasks")));
        QVERIFY(form.Events().isEmpty());
        // These controls need a task id to attach their data to, so they stay disabled until the
        // first save. The object name is passed as the message to show which control failed.
        for (QWidget* control :
             std::initializer_list<QWidget*>{FindControl<QPushButton>(&form, "btnSubtaskAdd"),
                                             FindControl<QPushButton>(&form, "btnItemAdd"),
                                             FindControl<QPlainTextEdit>(&form, "memComment"),
                                             FindControl<QPushButton>(&form, "btnComment")})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        // A direct call gets past the disabled button, so the method has to check for itself,
        // return false and explain why in the status line.
        QVERIFY(!form.AddChecklistItem());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Najpierw zapisz zadanie - lista kontrolna dotyczy zapisanego zadania."));
        QVERIFY(!form.AddComment());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Komentarz dodasz do zapisanego zadania (wymagane prawo zmian zadania)."));

        FindControl<QLineEdit>(&form, "edTitle")->setText(QStringLiteral("Logo"));
        FindControl<TAppMoneyEdit>(&form, "nePlannedHours")->SetValue(Currency::FromRaw(11000)); // 1,10 h
        // One entry comes before the users, the one for no assignee, so the first user sits at
        // index 1.
        QVERIFY(FindControl<QComboBox>(&form, "cbAssignee")->findText(QStringLiteral("Anna Nowak (u1)")) ==
                1);
        FindControl<QComboBox>(&form, "cbAssignee")->setCurrentIndex(1);
        FindControl<QPushButton>(&form, "btnSave")->click();

        QVERIFY(form.WasSaved());
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano zadanie."));
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Zadanie WWW-1"));
        TTask stored;
        QVERIFY(Store()->Tasks().FindTask(form.Task().Id, stored));
        // 1,10 h goes in as 11000 and comes back as 12500, which is 1,25 h. The hours are raised
        // to the next quarter; rounding to the nearest one would give 1,00 h.
        QCOMPARE(stored.PlannedHours, Currency::FromRaw(12500));
        QCOMPARE(stored.AssigneeId, 1);
        // The case sets no reporter; the expected id is that of the user in the access record.
        QCOMPARE(stored.ReporterId, 1);
        QCOMPARE(form.Events().size(), 2); // created and assigned
        QVERIFY(FindControl<QPushButton>(&form, "btnItemAdd")->isEnabled() &&
                FindControl<QPushButton>(&form, "btnComment")->isEnabled());
    }

    // Each row names a fault, whether the user may see billing, and the message, tab caption and
    // focused control expected after the refused save.
    void validationErrorShowsItsField_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("billingView");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("control");
        QTest::newRow("title") << "title" << true << "Podaj tytuł zadania."
                               << "Zadanie"
                               << "edTitle";
        QTest::newRow("hold reason") << "hold" << true
                                     << "Podaj powód wstrzymania zadania (np. czeka na klienta)."
                                     << "Zadanie"
                                     << "edHoldReason";
        // The fault is 10 000 h, just past the upper limit of 9 999,75 named in the message.
        QTest::newRow("hours") << "hours" << true << "Roboczogodziny: od 0 do 9 999,75 (co 15 minut)."
                               << "Czas i rozliczenie"
                               << "nePlannedHours";
        QTest::newRow("rates shown") << "rates" << true
                                     << "Stawka godzinowa zadania nie może być ujemna ani zbyt duża."
                                     << "Czas i rozliczenie"
                                     << "neClientRate";
        // Without billing rights the rate field is hidden and cannot take the focus, so the same
        // fault is expected to land on the client description on the same tab.
        QTest::newRow("rates hidden")
            << "rates" << false << "Stawka godzinowa zadania nie może być ujemna ani zbyt duża."
            << "Czas i rozliczenie"
            << "edClientDescription";
    }

    // Opens a valid task, puts in one fault, and checks that a refused save leads the user to it:
    // message, tab and focus together.
    void validationErrorShowsItsField()
    {
        QFETCH(QString, fault);
        QFETCH(bool, billingView);
        QFETCH(QString, message);
        QFETCH(QString, tab);
        QFETCH(QString, control);
        TTask task = NewTask();
        task.Title = QStringLiteral("Logo");
        // Raw -10000 is a rate of -1,00. It is set on the task before the form is built, not
        // through the control, so the row without billing rights can have the fault too.
        if (fault == QLatin1String("rates"))
            task.ClientRate = Currency::FromRaw(-10000); // a rate the user cannot see stays as loaded
        const TUserPermissions billing = billingView ? AllRights : TUserPermissions{};
        TfrmTask form(nullptr, Store(), task, Access(1, AllRights, billing), FUsers);
        form.show();
        // The window must be active, because QApplication::focusWidget reports a widget only when
        // the application has the keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Start on the other tab than the one the fault lives on.
        FindControl<TAppLayoutGroup>(&form, "grpTabs")
            ->Tabs()
            ->setCurrentWidget(tab == QLatin1String("Zadanie")
                                   ? FindControl<TAppLayoutGroup>(&form, "tabBilling")
                                   : FindControl<TAppLayoutGroup>(&form, "tabTask"));
        // The title starts as "Logo", so the form is valid until this step. The rates fault needs
        // no branch here since it came in with the task.
        if (fault == QLatin1String("title"))
            FindControl<QLineEdit>(&form, "edTitle")->clear();
        else if (fault == QLatin1String("hold"))
            FindControl<QCheckBox>(&form, "chOnHold")->setChecked(true);
        else if (fault == QLatin1String("hours"))
            FindControl<TAppMoneyEdit>(&form, "nePlannedHours")
                ->SetValue(Currency::FromRaw(100000000)); // 10 000 h

        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), message);
        QVERIFY(form.StatusIsError());
        QCOMPARE(CurrentTabCaption(form), tab);
        // Retried because a focus change may need the event loop to run. The null check turns "no
        // focus yet" into an empty name instead of a crash.
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     control);
        QVERIFY(!form.WasSaved());
    }

    // Yes closes the subtasks too, No moves only the task, Cancel stops the save. The last row
    // answers Cancel although no question is expected, so an unwanted question would also show up
    // as a failed save.
    void closedColumnAsksAboutOpenSubtasks_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("subtaskColumn");
        QTest::newRow("done, close them too") << int(ciDone) << mrYes << true << true << int(ciDone);
        QTest::newRow("done, the task only") << int(ciDone) << mrNo << true << true << int(ciToDo);
        QTest::newRow("done, cancelled") << int(ciDone) << mrCancel << true << false << int(ciToDo);
        QTest::newRow("between open columns")
            << int(ciInProgress) << mrCancel << false << true << int(ciToDo);
    }

    void closedColumnAsksAboutOpenSubtasks()
    {
        QFETCH(int, column);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, saved);
        QFETCH(int, subtaskColumn);
        // The parent becomes WWW-1 with one open subtask below it, which is where the expected
        // question text "WWW-1 1" comes from.
        const TTask parent = StoredTask(QStringLiteral("Sklep"));
        const TTask subtask = StoredTask(QStringLiteral("Koszyk"), ciToDo, parent.Id);

        TfrmTask form(nullptr, Store(), parent, Access(1, AllRights), FUsers);
        QStringList questions;
        // Stands in for the dialog: it records the task number and the count of open subtasks it
        // was given, then returns the answer from the data row.
        form.SetSubtaskQuestion([&](const TTask& ATask, int AOpen) {
            questions << Format(QStringLiteral("%s %d"), {ATask.NumberText(), AOpen});
            return TModalResult(answer);
        });
        // The combo index is used as the board position, which works because the box lists the
        // columns in board order.
        FindControl<QComboBox>(&form, "cbColumn")->setCurrentIndex(column);
        QCOMPARE(form.Save(), saved);
        QCOMPARE(questions, asked ? QStringList{QStringLiteral("WWW-1 1")} : QStringList());

        TTask stored;
        QVERIFY(Store()->Tasks().FindTask(parent.Id, stored));
        // After Cancel the parent must still be in its first column in the store, even though the
        // form shows the newly chosen one.
        QCOMPARE(stored.ColumnId, FColumns.at(saved ? column : ciToDo).Id);
        QVERIFY(Store()->Tasks().FindTask(subtask.Id, stored));
        QCOMPARE(stored.ColumnId, FColumns.at(subtaskColumn).Id);
    }

    // The button makes the form prepare a subtask and pass it by reference to the hook; the hook
    // fills and stores it, and returning true tells the form to take it into its list.
    void subtasksAreAddedThroughTheEditorHook()
    {
        const TTask parent = StoredTask(QStringLiteral("Sklep"));
        TfrmTask form(nullptr, Store(), parent, Access(1, AllRights), FUsers);
        TTask handed;
        form.SetTaskEditor([&](TTask& ASubtask) {
            // Copied before the title is set, so the checks below see exactly what the form
            // prepared: parent, column and project code.
            handed = ASubtask;
            ASubtask.Title = QStringLiteral("Koszyk");
            Store()->Tasks().SaveTask(ASubtask, QStringLiteral("Tester"), false);
            return true;
        });
        QVERIFY(FindControl<QPushButton>(&form, "btnSubtaskAdd")->isEnabled());
        FindControl<QPushButton>(&form, "btnSubtaskAdd")->click();
        QCOMPARE(handed.ParentId, parent.Id);
        QCOMPARE(handed.ColumnId, FColumns.at(ciToDo).Id);
        QCOMPARE(handed.ProjectCode, QStringLiteral("WWW"));
        QCOMPARE(form.Subtasks().size(), 1);
        QCOMPARE(form.TabCaption(FindControl<TAppLayoutGroup>(&form, "tabSubtasks")),
                 QStringLiteral("Podzadania (1)"));
        QCOMPARE(form.StatusText(), QStringLiteral("Dodano podzadanie WWW-2."));
        // Column 0 of the grid holds the record id, so this checks that the focus moved to the
        // subtask just added.
        QCOMPARE(ListFocusedInteger(FindControl<TAppListView>(&form, "grdSubtasks"), 0),
                 form.Subtasks().first().Id);

        // A subtask's own editor has no subtasks and refuses to add below it.
        TfrmTask child(nullptr, Store(), form.Subtasks().first(), Access(1, AllRights), FUsers);
        // Subtasks go one level deep only: the tab is hidden in a subtask's form, and a direct
        // call to add one is refused as well.
        QVERIFY(!child.IsTabShown(FindControl<TAppLayoutGroup>(&child, "tabSubtasks")));
        QVERIFY(FindControl<QLabel>(&child, "lblInfo")
                    ->text()
                    .contains(QStringLiteral(" · Podzadanie zadania WWW-1 Sklep")));
        QVERIFY(!child.AddSubtask());
        QCOMPARE(child.StatusText(),
                 QStringLiteral("Podzadanie dodasz do zapisanego zadania głównego (wymagane "
                                "prawo dodawania zadań)."));
        // An unsaved task with a parent id is enough for the form to call it a new subtask.
        TfrmTask newChild(nullptr, Store(), NewTask(ciToDo, parent.Id), Access(1, AllRights), FUsers);
        QCOMPARE(newChild.TitleText()->text(), QStringLiteral("Nowe podzadanie"));
    }

    // Adds three points through the hook, ticks the last, then deletes it, comparing the tab's
    // done/total count with the store along the way.
    void checklistCountsDonePoints()
    {
        const TTask task = StoredTask(QStringLiteral("Sklep"));
        TfrmTask form(nullptr, Store(), task, Access(1, AllRights), FUsers);
        QStringList texts{QStringLiteral("Pierwszy"), QStringLiteral("Drugi"), QStringLiteral("Trzeci")};
        // Each call takes the next text from the list, so the list must hold as many texts as
        // there are additions; takeFirst on an empty list is not allowed.
        form.SetChecklistEditor([&](TTaskChecklistItem& AItem) {
            AItem.Text = texts.takeFirst();
            Store()->Tasks().SaveChecklistItem(AItem);
            return true;
        });
        for (int i = 0; i < 3; ++i)
            QVERIFY(form.AddChecklistItem());
        QCOMPARE(form.TabCaption(FindControl<TAppLayoutGroup>(&form, "tabChecklist")),
                 QStringLiteral("Lista kontrolna (0/3)"));
        // Adding moves the focus to the new point. The toggle and the deletion below act on the
        // focused row, so both work on "Trzeci".
        QCOMPARE(ListFocusedInteger(FindControl<TAppListView>(&form, "grdChecklist"), 0),
                 form.Checklist().last().Id);

        FindControl<QPushButton>(&form, "btnItemToggle")->click();
        QCOMPARE(form.TabCaption(FindControl<TAppLayoutGroup>(&form, "tabChecklist")),
                 QStringLiteral("Lista kontrolna (1/3)"));
        QVERIFY(Store()->Tasks().GetChecklist(task.Id).last().Done);

        QStringList asked;
        bool yes = false;
        // The answer is captured by reference, so changing the variable later changes what the
        // same hook returns: first a refusal, then consent.
        form.SetConfirm([&](const QString& AMessage) {
            asked << AMessage;
            return yes;
        });
        QVERIFY(!form.DeleteChecklistItem());
        QCOMPARE(asked, QStringList{QStringLiteral("Usunąć punkt „Trzeci” z listy kontrolnej?")});
        QCOMPARE(Store()->Tasks().GetChecklist(task.Id).size(), 3);
        yes = true;
        QVERIFY(form.DeleteChecklistItem());
        QCOMPARE(Store()->Tasks().GetChecklist(task.Id).size(), 2);
        // The deleted point was the ticked one, so the caption goes from 1/3 to 0/2: both numbers
        // drop.
        QCOMPARE(form.TabCaption(FindControl<TAppLayoutGroup>(&form, "tabChecklist")),
                 QStringLiteral("Lista kontrolna (0/2)"));
    }

    // A click on an item's check box ticks it in the store, and a second click takes the tick
    // back; a click on the item's text only focuses it.
    void clickOnTheCheckBoxTicksTheItem()
    {
        const TTask task = StoredTask(QStringLiteral("Sklep"));
        for (const QString& text : {QStringLiteral("Pierwszy"), QStringLiteral("Drugi")}) {
            TTaskChecklistItem item;
            item.TaskId = task.Id;
            item.Text = text;
            Store()->Tasks().SaveChecklistItem(item);
        }
        // Built after the items are stored, since this case adds them straight to the store and
        // not through the form.
        TfrmTask form(nullptr, Store(), task, Access(1, AllRights), FUsers);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The tab has to be in front before any cell is measured, because the click positions come
        // from the laid-out, visible grid.
        FindControl<TAppLayoutGroup>(&form, "grpTabs")
            ->Tabs()
            ->setCurrentWidget(FindControl<TAppLayoutGroup>(&form, "tabChecklist"));
        TAppListView* view = FindControl<TAppListView>(&form, "grdChecklist");
        QTRY_VERIFY(view->isVisible());
        // Turns a record and column into a view index and then a rectangle. visualRect gives
        // viewport coordinates, so the click goes to the viewport and not to the view itself.
        auto click = [&](int ARecord, int AColumn) {
            const QRect cell = view->visualRect(view->IndexOf(ARecord, AColumn));
            QVERIFY(cell.isValid());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        };
        // Asks the store afresh on each call, so a tick that changed only the screen would not
        // pass.
        auto done = [&](int AIndex) { return Store()->Tasks().GetChecklist(task.Id).at(AIndex).Done; };

        click(1, 1);
        QVERIFY(done(1));
        QVERIFY(!done(0));
        QCOMPARE(form.TabCaption(FindControl<TAppLayoutGroup>(&form, "tabChecklist")),
                 QStringLiteral("Lista kontrolna (1/2)"));
        click(1, 1);
        QVERIFY(!done(1));
        // Column 1 holds the check box and column 2 the text, so this click should move the focus
        // to the first item without ticking it.
        click(0, 2);
        QVERIFY(!done(0));
        QCOMPARE(ListFocusedInteger(view, 0), Store()->Tasks().GetChecklist(task.Id).at(0).Id);
    }

    // Tests the item window on its own: locked, refusing blank text, saving a new item, and
    // reopening a stored one.
    void checklistItemEditor()
    {
        const TTask task = StoredTask(QStringLiteral("Sklep"));
        TTaskChecklistItem item;
        item.TaskId = task.Id;

        // The last argument says whether the item may be edited. With false the controls are
        // disabled and a direct Save is refused too.
        TfrmTaskChecklistItem readOnly(nullptr, Store(), item, false);
        QVERIFY(!readOnly.TextEdit()->isEnabled() &&
                !FindControl<QPushButton>(&readOnly, "btnSave")->isEnabled());
        QVERIFY(!readOnly.Save());
        QCOMPARE(readOnly.StatusText(), QStringLiteral("Tylko podgląd - lista kontrolna jest zablokowana."));

        TfrmTaskChecklistItem editor(nullptr, Store(), item, true);
        QCOMPARE(editor.TitleText()->text(), QStringLiteral("Nowy punkt listy kontrolnej"));
        // Text made only of spaces counts as empty.
        editor.TextEdit()->setText(QStringLiteral("   "));
        QVERIFY(!editor.Save());
        QCOMPARE(editor.StatusText(), QStringLiteral("Podaj treść punktu listy kontrolnej."));
        // The double space is deliberate: the stored text is expected with a single one.
        editor.TextEdit()->setText(QStringLiteral("Testy  w Safari"));
        editor.DoneCheck()->setChecked(true);
        QVERIFY(editor.Save());
        QVERIFY(editor.WasSaved());
        QVERIFY(editor.Item().Id != 0);
        const TTaskChecklistArray stored = Store()->Tasks().GetChecklist(task.Id);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().Text, QStringLiteral("Testy w Safari"));
        QVERIFY(stored.first().Done);
        // The title tells a new item from a stored one, so the same window is opened again with
        // the item read back from the store.
        TfrmTaskChecklistItem existing(nullptr, Store(), stored.first(), true);
        QCOMPARE(existing.TitleText()->text(), QStringLiteral("Punkt listy kontrolnej"));
    }

    // Checks a refused blank comment, a short one, and a long one whose row must grow to show all
    // of it.
    void commentsGoToTheTopOfTheHistory()
    {
        const TTask task = StoredTask(QStringLiteral("Sklep"));
        TfrmTask form(nullptr, Store(), task, Access(1, AllRights), FUsers);
        FindControl<QPlainTextEdit>(&form, "memComment")->setPlainText(QStringLiteral("   "));
        QVERIFY(!form.AddComment());
        QCOMPARE(form.StatusText(), QStringLiteral("Wpisz treść komentarza."));
        // A refused comment stays in the box, so the user does not lose what was typed; only a
        // successful save clears it.
        QCOMPARE(FindControl<QPlainTextEdit>(&form, "memComment")->toPlainText(), QStringLiteral("   "));

        // Moves the fixture's clock on a minute, so the comment is later than the event of the
        // task's creation. The second comment is added at the same clock time and must still land
        // in row 0.
        FDb->Clock = FDb->Clock.addSecs(60);
        FindControl<QPlainTextEdit>(&form, "memComment")
            ->setPlainText(QStringLiteral("Klient prosi o zmianę koloru"));
        FindControl<QPushButton>(&form, "btnComment")->click();
        QCOMPARE(form.StatusText(), QStringLiteral("Dodano komentarz."));
        QVERIFY(FindControl<QPlainTextEdit>(&form, "memComment")->toPlainText().isEmpty());
        QCOMPARE(form.Events().first().Kind, tekComment);
        QCOMPARE(GetListValue(FindControl<TAppListView>(&form, "grdEvents"), 0, 2).toString(),
                 QStringLiteral("Komentarz: Klient prosi o zmianę koloru"));

        // A long comment is read whole: its row wraps it onto further lines.
        const QString longText =
            QStringLiteral("Klient prosi o zmianę koloru nagłówka na granatowy, "
                           "powiększenie logo o połowę i dodanie odnośnika do regulaminu "
                           "sklepu w stopce każdej strony, także w koszyku.");
        FindControl<QPlainTextEdit>(&form, "memComment")->setPlainText(longText);
        FindControl<QPushButton>(&form, "btnComment")->click();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        FindControl<TAppLayoutGroup>(&form, "grpTabs")
            ->Tabs()
            ->setCurrentWidget(FindControl<TAppLayoutGroup>(&form, "tabHistory"));
        TAppListView* events = FindControl<TAppListView>(&form, "grdEvents");
        QTRY_VERIFY(events->isVisible());
        QCOMPARE(GetListValue(events, 0, 2).toString(), QStringLiteral("Komentarz: ") + longText);
        const QModelIndex cell = events->IndexOf(0, 2);
        // Works out the height the text needs when wrapped to the column's width less 8 pixels.
        // The 10000 is only a height large enough not to limit the result.
        const int needed = events->fontMetrics()
                               .boundingRect(QRect(0, 0, events->columnWidth(2) - 8, 10000), Qt::TextWordWrap,
                                             cell.data().toString())
                               .height();
        // Retried because the row heights may settle only after the grid is shown and laid out.
        QTRY_VERIFY(events->rowHeight(cell.row()) >= needed);
        // Row 1 is the earlier short comment, so a grid that made all rows equally tall would fail
        // here.
        QVERIFY(events->rowHeight(cell.row()) > events->rowHeight(events->IndexOf(1, 2).row()));
    }

    // QPlainTextEdit has no length limit of its own, unlike QLineEdit, so the memos are tested by
    // overfilling them: 4100 characters set from code must end as 4000, and 1005 typed keys as
    // 1000.
    void memosKeepToTheStoredLengths()
    {
        TfrmTask form(nullptr, Store(), StoredTask(QStringLiteral("Sklep")), Access(1, AllRights), FUsers);
        FindControl<QPlainTextEdit>(&form, "memDescription")->setPlainText(QString(4100, QLatin1Char('a')));
        QCOMPARE(FindControl<QPlainTextEdit>(&form, "memDescription")->toPlainText().size(), 4000);
        FindControl<QPlainTextEdit>(&form, "memComment")->setFocus();
        QTest::keyClicks(FindControl<QPlainTextEdit>(&form, "memComment"), QString(1005, QLatin1Char('b')));
        QCOMPARE(FindControl<QPlainTextEdit>(&form, "memComment")->toPlainText().size(), 1000);
        QCOMPARE(FindControl<QLineEdit>(&form, "edTitle")->maxLength(), 200);
        QCOMPARE(FindControl<QLineEdit>(&form, "edHoldReason")->maxLength(), 200);
        QCOMPARE(FindControl<QLineEdit>(&form, "edClientDescription")->maxLength(), 512);
    }

    // Opens the same task for two users who both have only the view right; being the assignee is
    // what makes the difference.
    void viewOnlyUserSeesTheTaskLocked()
    {
        // Assigned to user 1, while the viewer below is user 2. The subtask and the checklist
        // point are there so that the grids have something to open.
        const TTask parent = StoredTask(QStringLiteral("Sklep"), ciToDo, 0, 1);
        StoredTask(QStringLiteral("Koszyk"), ciToDo, parent.Id);
        TTaskChecklistItem item;
        item.TaskId = parent.Id;
        item.Text = QStringLiteral("Punkt");
        Store()->Tasks().SaveChecklistItem(item);

        TfrmTask viewer(nullptr, Store(), parent, Access(2, TUserPermissions{upView}), FUsers);
        QVERIFY(!viewer.CanEdit());
        QCOMPARE(
            viewer.StatusText(),
            QStringLiteral("Tylko podgląd - zadanie zmienia osoba z prawem edycji zadań albo wykonawca."));
        // The view-only text is a notice shown on opening and must not look like an error.
        QVERIFY(!viewer.StatusIsError());
        for (QWidget* control : std::initializer_list<QWidget*>{
                 FindControl<QLineEdit>(&viewer, "edTitle"), FindControl<QComboBox>(&viewer, "cbColumn"),
                 FindControl<QPlainTextEdit>(&viewer, "memDescription"),
                 FindControl<QPushButton>(&viewer, "btnSave"),
                 FindControl<TAppMoneyEdit>(&viewer, "nePlannedHours"),
                 FindControl<QPushButton>(&viewer, "btnItemAdd"),
                 FindControl<QPushButton>(&viewer, "btnItemDelete"),
                 FindControl<QPushButton>(&viewer, "btnItemToggle"),
                 FindControl<QPushButton>(&viewer, "btnComment"),
                 FindControl<QPushButton>(&viewer, "btnSubtaskAdd")})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        // These buttons stay enabled because a viewer may still open a subtask or a point to read
        // it.
        QVERIFY(FindControl<QPushButton>(&viewer, "btnSubtaskEdit")->isEnabled());
        QVERIFY(FindControl<QPushButton>(&viewer, "btnItemEdit")->isEnabled());
        // Called directly, past the disabled buttons: the methods must refuse by themselves, and
        // the store must still hold the point unticked.
        QVERIFY(!viewer.Save());
        QCOMPARE(viewer.StatusText(), QStringLiteral("Tylko podgląd - zmiany zadania są zablokowane."));
        QVERIFY(!viewer.ToggleChecklistItem());
        QVERIFY(!Store()->Tasks().GetChecklist(parent.Id).first().Done);

        // The assignee with the view right may change the task.
        TfrmTask assignee(nullptr, Store(), parent, Access(1, TUserPermissions{upView}), FUsers);
        QVERIFY(assignee.CanEdit());
        QVERIFY(FindControl<QLineEdit>(&assignee, "edTitle")->isEnabled());
    }

    void inactiveAssigneeIsStillShown()
    {
        // User 3 is the inactive one. The box must keep showing her with a note, or saving the
        // task could drop its assignee.
        const TTask task = StoredTask(QStringLiteral("Sklep"), ciToDo, 0, 3);
        TfrmTask form(nullptr, Store(), task, Access(1, AllRights), FUsers);
        QCOMPARE(FindControl<QComboBox>(&form, "cbAssignee")->currentText(),
                 QStringLiteral("Ewa Kowalska (u3) (nieaktywny)"));
        QCOMPARE(form.AssigneeId(), 3);
        // An id outside the user list is refused and leaves the choice as it was, whereas 0 is
        // valid and means nobody.
        QVERIFY(!form.SelectAssignee(99));
        QCOMPARE(form.AssigneeId(), 3);
        QVERIFY(form.SelectAssignee(0));
        QCOMPARE(FindControl<QComboBox>(&form, "cbAssignee")->currentText(),
                 QStringLiteral("(nieprzypisane)"));
    }

    // Enter in a grid belongs to the grid. The case makes sure it does not reach the window's
    // default button, which would save the task.
    void enterInTheGridsDoesNotSave()
    {
        const TTask parent = StoredTask(QStringLiteral("Sklep"));
        StoredTask(QStringLiteral("Koszyk"), ciToDo, parent.Id);
        TfrmTask form(nullptr, Store(), parent, Access(1, AllRights), FUsers);
        int opened = 0;
        // Only counts the calls; returning false reports that nothing was saved in the editor.
        form.SetTaskEditor([&](TTask&) {
            ++opened;
            return false;
        });
        int itemsOpened = 0;
        form.SetChecklistEditor([&](TTaskChecklistItem&) {
            ++itemsOpened;
            return false;
        });
        // An unsaved change, so that an unwanted save would be visible in the stored title.
        FindControl<QLineEdit>(&form, "edTitle")->setText(QStringLiteral("Sklep internetowy"));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        FindControl<TAppLayoutGroup>(&form, "grpTabs")
            ->Tabs()
            ->setCurrentWidget(FindControl<TAppLayoutGroup>(&form, "tabSubtasks"));
        FindControl<TAppListView>(&form, "grdSubtasks")->setFocus();
        QTest::keyClick(FindControl<TAppListView>(&form, "grdSubtasks"), Qt::Key_Return);
        QCOMPARE(opened, 1);
        // The empty checklist: Enter opens nothing and still does not press "Zapisz".
        FindControl<TAppLayoutGroup>(&form, "grpTabs")
            ->Tabs()
            ->setCurrentWidget(FindControl<TAppLayoutGroup>(&form, "tabChecklist"));
        FindControl<TAppListView>(&form, "grdChecklist")->setFocus();
        // The keypad key has its own code and modifier, so it is tried separately from the main
        // Return key used above.
        QTest::keyClick(FindControl<TAppListView>(&form, "grdChecklist"), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(itemsOpened, 0);
        QVERIFY(!form.WasSaved());
        QVERIFY(form.isVisible());
        TTask stored;
        QVERIFY(Store()->Tasks().FindTask(parent.Id, stored));
        QCOMPARE(stored.Title, QStringLiteral("Sklep"));

        // Elsewhere Enter presses the default button.
        FindControl<QLineEdit>(&form, "edTitle")->setFocus();
        QTest::keyClick(FindControl<QLineEdit>(&form, "edTitle"), Qt::Key_Return);
        QVERIFY(form.WasSaved());
    }

    // Compares the billing note for a user with billing rights and for one without, using the same
    // stored task.
    void billingInfoShowsTheLineOfADoneTask()
    {
        TTask task = NewTask();
        task.Title = QStringLiteral("Logo");
        task.ActualHours = Currency::FromRaw(1000); // 0,10 h
        Store()->Tasks().SaveTask(task, QStringLiteral("Tester"), false);

        TfrmTask billing(nullptr, Store(), task, Access(1, AllRights, AllRights), FUsers);
        QCOMPARE(
            FindControl<QLabel>(&billing, "lblBillingInfo")->text(),
            QStringLiteral("Rozliczenie: zadanie zakończone (kolumna „zakończone”) trafia do rozliczenia z "
                           "klientem; czas zadania - co najmniej 15 minut.\r\nWedług stawek (roboczogodziny "
                           "rzeczywiste): 0,25\u00A0h × 200,00\u00A0zł = 50,00\u00A0zł netto; koszt "
                           "planowany 0,00\u00A0zł, "
                           "rzeczywisty 0,00\u00A0zł."));
        // isHidden is used because the form is not shown here: isVisible would be false for all
        // its controls, while isHidden tells whether this group was hidden on purpose.
        QVERIFY(!FindControl<TAppLayoutGroup>(&billing, "grpRates")->isHidden());
        // The note must follow the check box at once, without a save.
        FindControl<QCheckBox>(&billing, "chBillable")->setChecked(false);
        QVERIFY(FindControl<QLabel>(&billing, "lblBillingInfo")
                    ->text()
                    .startsWith(QStringLiteral("Zadanie nie będzie rozliczane z klientem.\r\n")));

        TfrmTask plain(nullptr, Store(), task, Access(1, AllRights), FUsers);
        QVERIFY(FindControl<TAppLayoutGroup>(&plain, "grpRates")->isHidden());
        // The amounts stand on the second line, so a text with no line break shows that they were
        // left out for a user without billing rights.
        QVERIFY(!FindControl<QLabel>(&plain, "lblBillingInfo")->text().contains(QStringLiteral("\r\n")));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class.
ORVELA_TEST_MAIN(TestTaskForm)
#include "tst_uTaskForm.moc"
