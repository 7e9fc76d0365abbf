/*
 * Drives the project editor and its column editor as real widgets on a database built anew for
 * each case, and checks what they show, refuse and store. A case prepares a project through the
 * fixture, opens a form on it with rights built by Access(), works the controls found by object
 * name, then compares the form and, where saving matters, the record read back from the store.
 * Renaming a control in a form therefore breaks these cases. Cases share FDb, the stored settings
 * and the application scale, so init() resets the first two and the scale case puts the third
 * back. Forms are locals of their case and are gone before cleanup() drops the store they point
 * to.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "screens/uProjectColumnForm.h"
#include "screens/uProjectForm.h"
#include "tests/projects/uProjectStoreFixture.h"
#include "uModalScript.h"
#include "ui/uAppScale.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionFrame>
#include <QTabWidget>

namespace {

// The baseline of the cases: each one takes rights away from this set, and an empty set stands for
// no right at all.
constexpr TUserPermissions AllRights{upView, upAdd, upEdit, upDelete, upPrint};

// Task rights stay full and billing defaults to full, so a case names just the right it is about:
// Access({upView}) can only view projects, Access(AllRights, {}) has everything but billing.
TProjectAccess Access(TUserPermissions AProjects, TUserPermissions ABilling = AllRights)
{
    TProjectAccess access;
    access.UserId = 1;
    access.UserName = QStringLiteral("Tester");
    access.Projects = AProjects;
    access.Tasks = AllRights;
    access.Billing = ABilling;
    return access;
}

// ARow counts rows of the source model behind the view, not the rows as the view arranges them.
QString CellText(TAppListView* AView, int ARow, int AColumn)
{
    return AView->SourceModel()->DisplayText(ARow, AColumn);
}

} // namespace

class TestProjectForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProjectStoreDatabase> FDb;

    // The fixture stays the owner; the pointer is good from init() to cleanup() and must not be
    // kept between cases.
    TProjectRepository* Store() { return FDb->Store.get(); }

    // Holds defaults for the fixture's company and has not been saved, unlike the record
    // FDb->AddProject() returns.
    TProject NewProject()
    {
        TProject project;
        InitProject(project, FDb->CompanyId);
        return project;
    }

private Q_SLOTS:
    // Runs once before all cases. The function list is emptied before the project functions are
    // registered; in the reverse order they would be lost again.
    void initTestCase()
    {
        ClearAppFunctions();
        RegisterProjectFunctions(QStringLiteral("Projekty"));
        InitializeAppUi();
    }

    // Qt Test calls this before every test function and before every data row, so each row also
    // starts on its own database.
    void init()
    {
        // Placements and grid layouts stored by one case must not move the windows of the next.
        QSettings settings;
        // Removing a group name also removes all keys below it.
        settings.remove(QStringLiteral("Okna"));
        settings.remove(QStringLiteral("Listy"));
        FDb = std::make_unique<TProjectStoreDatabase>();
    }

    // Called after a failed case too, so a failure does not leave its database to the next one.
    void cleanup() { FDb.reset(); }

    // A missing store has to stop the constructor itself. The first nullptr is the parent, which
    // is allowed to be null in all the other cases; the second is the store.
    void refusesWithoutStore()
    {
        QVERIFY_THROWS_EXCEPTION(EArgumentNilException,
                                 TfrmProject(nullptr, nullptr, NewProject(), Access(AllRights)));
        QVERIFY_THROWS_EXCEPTION(EArgumentNilException,
                                 TfrmProjectColumn(nullptr, nullptr, TProjectColumn(), true));
    }

    // A new project opens on its data with the code focused and no columns yet; once saved it has
    // its code in the title and the five columns of a new board.
    void newProjectSavesWithItsDefaultBoard()
    {
        TfrmProject form(nullptr, Store(), NewProject(), Access(AllRights));
        form.show();
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Nowy projekt"));
        QCOMPARE(form.CurrentTabCaption(), QStringLiteral("Dane"));
        // Focus arrives with window activation, through the event loop, so it is polled instead of
        // read once.
        QTRY_COMPARE(QApplication::focusWidget(), FindControl<QLineEdit>(&form, "edCode"));
        QVERIFY(form.Columns().isEmpty());
        QVERIFY(FindControl<QLabel>(&form, "lblColumnsInfo")
                    ->text()
                    .startsWith(QStringLiteral("Kolumny tablicy (Do zrobienia")));
        QVERIFY(FindControl<QPushButton>(&form, "btnColumnEdit")->isEnabled() == false);
        for (QPushButton* button : {FindControl<QPushButton>(&form, "btnColumnAdd"),
                                    FindControl<QPushButton>(&form, "btnColumnDelete"),
                                    FindControl<QPushButton>(&form, "btnColumnLeft"),
                                    FindControl<QPushButton>(&form, "btnColumnRight")})
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
        // Called directly, past the disabled button: the method must refuse by itself and say why.
        QVERIFY(!form.AddColumn());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Najpierw zapisz projekt - kolumny dodaje się do zapisanego projektu."));
        QVERIFY(!FindControl<QLabel>(&form, "lblActuals")->isVisibleTo(&form));
        QVERIFY(!FindControl<QPushButton>(&form, "btnClient")
                     ->isVisibleTo(&form)); // no client register in this program
        // Both tabs depend on a source of costs or invoices set on the store, and this store has
        // none; costsAndRevenuesOfAHost() sets one.
        QVERIFY(!form.IsTabShown(FindControl<TAppLayoutGroup>(&form, "tabCosts")));
        QVERIFY(!form.IsTabShown(FindControl<TAppLayoutGroup>(&form, "tabRevenues")));

        QTest::keyClicks(FindControl<QLineEdit>(&form, "edCode"), QStringLiteral("www"));
        QTest::keyClicks(FindControl<QLineEdit>(&form, "edName"), QStringLiteral("Strona"));
        FindControl<TAppMoneyEdit>(&form, "neRevenue")->SetValue(Currency::FromInt(10000));
        FindControl<TAppMoneyEdit>(&form, "neCost")->SetValue(Currency::FromInt(4000));
        FindControl<TAppMoneyEdit>(&form, "neExternal")->SetValue(Currency::FromRaw(10005000)); // 1 000,50
        // The label follows the edits before anything is saved. 10 000 - 4 000 - 1 000,50 = 4
        // 999,50, and raw values count ten-thousandths, hence 49995000.
        QCOMPARE(FindControl<QLabel>(&form, "lblResult")->text(),
                 QStringLiteral("Wynik planowany (przychody - koszty pracy - koszty zewnętrzne): ") +
                     FormatMoney(Currency::FromRaw(49995000)));
        QVERIFY(form.Save());
        QVERIFY(form.WasSaved());
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano projekt."));
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Projekt WWW"));
        // The form's list was empty until now, so the five columns can only have come with the
        // first save.
        QCOMPARE(form.Columns().size(), 5);
        QCOMPARE(CellText(FindControl<TAppListView>(&form, "grdColumns"), 0, TProjectColumnListModel::pcName),
                 QStringLiteral("Do zrobienia"));

        TProject stored;
        // Read back by the Id the form received on saving, so the checks below cover what was
        // written and not what the form still holds.
        QVERIFY(Store()->Board().FindProject(form.Project().Id, stored));
        QCOMPARE(stored.Code, QStringLiteral("WWW"));
        QCOMPARE(stored.Name, QStringLiteral("Strona"));
        QCOMPARE(stored.ExternalBudget, Currency::FromRaw(10005000));
        QVERIFY(!stored.StartDate.isValid()); // an empty date is stored as none
    }

    // The description reaches down to the bottom of its page: no empty band under it.
    void descriptionFillsItsPage()
    {
        TfrmProject form(nullptr, Store(), NewProject(), Access(AllRights));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Sizes mean something only after the window is exposed and its layouts have stopped
        // changing.
        QVERIFY(EventLoopSettles({&form}));
        auto* memo = FindControl<QPlainTextEdit>(&form, "memDescription");
        QWidget* page = FindControl<TAppLayoutGroup>(&form, "grpTabs")->Tabs()->currentWidget();
        // The memo's bottom edge is mapped into page coordinates, since the two need not be parent
        // and child. A page 400 px high with the memo ending at 385 leaves 15 px below.
        const int below = page->height() - memo->mapTo(page, QPoint(0, memo->height())).y();
        // Some margin is allowed, and it grows with the scale like the rest of the layout.
        QVERIFY2(below <= ScaledPixels(memo, 24), qPrintable(QString::number(below)));
    }

    // The largest budget and rates the rules accept show every digit, at every scale.
    void largestAmountsShowWhole_data()
    {
        QTest::addColumn<int>("scale");
        // One row per supported scale, named after it; the doubled percent sign prints a single
        // one, as in "100 %".
        for (const int scale : AppScales)
            QTest::addRow("%d %%", scale) << scale;
    }
    void largestAmountsShowWhole()
    {
        QFETCH(int, scale);
        // The scale applies to the whole application and is set before the form exists, so the
        // controls are built at it.
        SetScale(scale, false);
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        // Changed in memory only. The form shows the record it is given, so nothing has to be
        // saved for this check.
        project.RevenueBudget = project.CostBudget = project.ExternalBudget = MaxProjectAmount;
        project.ClientRate = project.InternalRate = MaxProjectAmount;
        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The budget page has to be the current one, and its events processed, before its edits
        // have their final widths.
        FindControl<TAppLayoutGroup>(&form, "grpTabs")->Tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        for (const char* name : {"neRevenue", "neCost", "neExternal", "neClientRate", "neInternalRate"}) {
            auto* edit = FindControl<TAppMoneyEdit>(&form, name);
            QStyleOptionFrame option;
            // initFrom() copies the state, rectangle and font metrics of the edit but not the
            // frame width, which the style needs to work out the inner rectangle.
            option.initFrom(edit);
            option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
            // The room is what the style leaves inside the frame, less 2 px on either side.
            const int room =
                edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - 2 * 2;
            const int text = edit->fontMetrics().horizontalAdvance(edit->text());
            // An empty edit would fit at any scale, so the leading 9 proves that the amount is
            // really there before its width counts.
            QVERIFY2(
                edit->text().startsWith(QLatin1Char('9')) && text <= room,
                qPrintable(
                    QStringLiteral("%1 \"%2\": %3 px in %4").arg(name, edit->text()).arg(text).arg(room)));
        }
        // Later cases expect the normal scale.
        SetScale(100, false);
    }

    void storedProjectShowsItsFiguresAndStoreRefusals()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        // Exists only to occupy the code CRM for the refusal further down.
        FDb->AddProject(QStringLiteral("CRM"));
        const TProjectColumnArray columns = FDb->Columns(project.Id);
        TTaskRow row;
        row.ColumnId = columns.at(0).Id;
        row.PlannedHours = Currency::FromInt(2);
        FDb->AddTask(project.Id, row);
        // The project is fetched again after the task was added, because the record from
        // AddProject() predates it and lacks its hours. The fixed date keeps the figures
        // independent of the day the test runs.
        const TProjectArray listed = Store()->Board().GetProjects(FDb->CompanyId, true, QDate(2026, 3, 2));
        project = listed.at(ProjectArrayIndexOf(listed, project.Id));

        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        form.show();
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Projekt WWW"));
        // A stored project starts on its name, while a new one starts on its code.
        QTRY_COMPARE(QApplication::focusWidget(), FindControl<QLineEdit>(&form, "edName"));
        QVERIFY(FindControl<QLabel>(&form, "lblActuals")
                    ->text()
                    .startsWith(QStringLiteral("Wykonanie: roboczogodziny planowane ") +
                                FormatHours(Currency::FromInt(2))));
        QCOMPARE(
            CellText(FindControl<TAppListView>(&form, "grdColumns"), 0, TProjectColumnListModel::pcTaskCount),
            QStringLiteral("1"));
        QCOMPARE(
            CellText(FindControl<TAppListView>(&form, "grdColumns"), 0, TProjectColumnListModel::pcTaskLimit),
            QString());

        // The lower-case text still collides with CRM, and after the refusal the edit keeps what
        // the user typed, not the normalized code.
        FindControl<QLineEdit>(&form, "edCode")->setText(QStringLiteral("crm"));
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Projekt o kodzie CRM już istnieje w firmie."));
        QVERIFY(form.StatusIsError());
        QCOMPARE(FindControl<QLineEdit>(&form, "edCode")->text(), QStringLiteral("crm"));

        // Another user saved the project meanwhile.
        FindControl<QLineEdit>(&form, "edCode")->setText(QStringLiteral("WWW"));
        // Saving a copy moves the stored record on while the form still holds the earlier state.
        // The code was put back to WWW first, so the duplicate rule cannot be the reason for this
        // refusal.
        TProject other = project;
        Store()->Board().SaveProject(other, QStringLiteral("Ktoś"));
        QVERIFY(!form.Save());
        QVERIFY(form.StatusText().startsWith(
            QStringLiteral("Projekt WWW zmienił w międzyczasie inny użytkownik")));
        // Neither refused attempt may count as a save.
        QVERIFY(!form.WasSaved());
    }

    // A failed rule shows its tab and focuses its control.
    void validationShowsTheFieldAtFault_data()
    {
        // "field" is the object name of the control that must get the focus, "tab" the caption of
        // the page that must be in front.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("tab");
        QTest::newRow("code") << QStringLiteral("edCode") << QStringLiteral("Dane");
        QTest::newRow("dates") << QStringLiteral("deEnd") << QStringLiteral("Dane");
        QTest::newRow("markup") << QStringLiteral("neMarkup") << QStringLiteral("Budżet i stawki");
    }

    void validationShowsTheFieldAtFault()
    {
        QFETCH(QString, field);
        QFETCH(QString, tab);
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        form.show();
        // Starts on the page that does not hold the faulty field, so the case passes only if
        // Save() itself changes the tab.
        FindControl<TAppLayoutGroup>(&form, "grpTabs")
            ->Tabs()
            ->setCurrentWidget(field == QStringLiteral("neMarkup")
                                   ? FindControl<TAppLayoutGroup>(&form, "tabData")
                                   : FindControl<TAppLayoutGroup>(&form, "tabBudget"));
        if (field == QStringLiteral("edCode"))
            FindControl<QLineEdit>(&form, "edCode")->setText(QStringLiteral("W W"));
        else if (field == QStringLiteral("deEnd")) {
            // The end falls one day before the start, the smallest step that breaks the order of
            // dates.
            FindControl<TAppDateEdit>(&form, "deStart")->SetDate(QDate(2026, 5, 1));
            FindControl<TAppDateEdit>(&form, "deEnd")->SetDate(QDate(2026, 4, 30));
        } else
            FindControl<TAppMoneyEdit>(&form, "neMarkup")->SetValue(Currency::FromInt(1001));
        QVERIFY(!form.Save());
        QVERIFY(form.StatusIsError());
        QVERIFY(!form.StatusText().isEmpty());
        QCOMPARE(form.CurrentTabCaption(), tab);
        // Looked up as a plain QWidget because the rows name controls of three different classes.
        QWidget* expected = form.findChild<QWidget*>(field);
        // A compound edit may pass the focus to an inner widget, so a descendant of the field
        // counts as well. The form's own focusWidget() is asked, which does not need the window to
        // be active.
        QTRY_VERIFY(form.focusWidget() &&
                    (form.focusWidget() == expected || expected->isAncestorOf(form.focusWidget())));
    }

    // A message of the rules wider than the footer goes on further lines, whole, beside the
    // buttons and inside the window; it is not cut with an ellipsis.
    void aLongValidationMessageWraps()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        FindControl<QLineEdit>(&form, "edCode")->setText(QStringLiteral("W W"));
        QVERIFY(!form.Save());
        const TAppElidedLabel* status = form.StatusLabel();
        const QString text = form.StatusText();
        QVERIFY(text.contains(QStringLiteral("myślnik oddziela numer zadania")));
        // The label gets its new height in a later layout pass, so two lines are waited for.
        QTRY_VERIFY(status->height() >= 2 * status->fontMetrics().lineSpacing());
        // Guards the premise: with a font narrow enough for one line the remaining checks would
        // pass without testing any wrapping.
        QVERIFY2(status->fontMetrics().horizontalAdvance(text) > status->width(),
                 "the message fits one line here and shows nothing");
        // Equal texts mean that nothing was cut; the height check after it means that no line is
        // hidden below the label's edge.
        QCOMPARE(status->ShownText(), text);
        QVERIFY(status->height() >= status->heightForWidth(status->width()));
        // The label and the buttons may have different parents, so all rectangles are brought into
        // form coordinates before they are compared.
        const QRect shown(status->mapTo(&form, QPoint(0, 0)), status->size());
        QVERIFY(form.rect().contains(shown));
        for (const char* name : {"btnSave", "btnCancel"})
            QVERIFY(!shown.intersects(QRect(FindControl<QPushButton>(&form, name)->mapTo(&form, QPoint(0, 0)),
                                            FindControl<QPushButton>(&form, name)->size())));
    }

    // The edit right of projects without the edit right of billing: budgets change, rates,
    // VAT rate, basis and markup keep their stored values. Without the view right of billing the
    // budget tab is not shown at all.
    void ratesFollowTheRightsOfBilling()
    {
        // The rates are set and saved before the form opens, so that there are stored values to be
        // kept.
        TProject project = FDb->NewProject(QStringLiteral("WWW"));
        project.ClientRate = Currency::FromInt(150);
        project.CostMarkup = Currency::FromInt(10);
        Store()->Board().SaveProject(project, QStringLiteral("Tester"));

        // Full rights to projects, but billing can only be viewed.
        TfrmProject form(nullptr, Store(), project, Access(AllRights, {upView}));
        QVERIFY(form.IsTabShown(FindControl<TAppLayoutGroup>(&form, "tabBudget")));
        QVERIFY(FindControl<TAppMoneyEdit>(&form, "neRevenue")->isEnabled());
        // The element type is spelled out because the pointers are of different classes and no
        // common type could be deduced from the braces.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 FindControl<TAppMoneyEdit>(&form, "neClientRate"),
                 FindControl<TAppMoneyEdit>(&form, "neInternalRate"),
                 FindControl<QComboBox>(&form, "cbVatRate"), FindControl<QComboBox>(&form, "cbBasis"),
                 FindControl<TAppMoneyEdit>(&form, "neMarkup")})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        FindControl<TAppMoneyEdit>(&form, "neRevenue")->SetValue(Currency::FromInt(5000));
        FindControl<TAppMoneyEdit>(&form, "neClientRate")
            ->SetValue(Currency::FromInt(1)); // as if changed behind the disabled edit
        FindControl<TAppMoneyEdit>(&form, "neMarkup")->SetValue(Currency::FromInt(50));
        // The save succeeds but takes only the budget from the controls: revenue becomes 5000,
        // while the rate stays 150 instead of 1 and the markup 10 instead of 50. Disabling the
        // edits alone would not ensure that.
        QVERIFY(form.Save());
        TProject stored;
        QVERIFY(Store()->Board().FindProject(project.Id, stored));
        QCOMPARE(stored.RevenueBudget, Currency::FromInt(5000));
        QCOMPARE(stored.ClientRate, Currency::FromInt(150));
        QCOMPARE(stored.CostMarkup, Currency::FromInt(10));

        // With no billing right the whole page goes, budgets included.
        TfrmProject blind(nullptr, Store(), stored, Access(AllRights, {}));
        QVERIFY(!blind.IsTabShown(FindControl<TAppLayoutGroup>(&blind, "tabBudget")));
    }

    // A stored VAT rate the list does not know selects nothing and is kept, so saving fails with
    // the rule's message until a rate is chosen.
    void unknownVatRateIsKeptUntilChosen()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        // Written straight to the table because the rules refuse this rate on saving, as the first
        // Save() below shows. The record is then read again so that the form receives it.
        FDb->Connection().Execute(QStringLiteral("UPDATE projekt SET stawka_vat = '7' WHERE id = :id"),
                                  {DbParam("id", project.Id)});
        QVERIFY(Store()->Board().FindProject(project.Id, project));
        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        QCOMPARE(FindControl<QComboBox>(&form, "cbVatRate")->currentIndex(), -1);
        QVERIFY(!form.Save());
        // The expected text is taken from the rules, applied to the normalized record, so a change
        // of wording does not break this case.
        QCOMPARE(form.StatusText(), ValidateProject(NormalizeProject(project)).Message);
        // Items of the combo box stand in the order of VatRates(), so an index in one is valid in
        // the other.
        FindControl<QComboBox>(&form, "cbVatRate")->setCurrentIndex(VatRates().indexOf(QStringLiteral("8")));
        QVERIFY(form.Save());
        QCOMPARE(form.Project().VatRate, QStringLiteral("8"));
    }

    // Without the edit right the project is only shown.
    void readOnlyProject()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        TfrmProject form(nullptr, Store(), project, Access({upView}));
        QCOMPARE(form.StatusText(), QStringLiteral("Tylko podgląd - brak uprawnienia do zmian projektów."));
        // The notice shown on opening is information, not an error.
        QVERIFY(!form.StatusIsError());
        QVERIFY(!FindControl<QPushButton>(&form, "btnSave")->isEnabled());
        QVERIFY(!FindControl<QLineEdit>(&form, "edCode")->isEnabled());
        QVERIFY(FindControl<QPushButton>(&form, "btnColumnEdit")->isEnabled()); // the column opens read-only
        QVERIFY(!FindControl<QPushButton>(&form, "btnColumnAdd")->isEnabled());
        // Called past the disabled button; the refusal replaces the opening notice with its own
        // text.
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Tylko podgląd - zmiany projektu są zablokowane."));
        QVERIFY(!form.DeleteColumn());
    }

    // The columns tab: the first column cannot go left nor the last right; a moved column stays
    // focused; a column with tasks stays with the store's message; a new column starts in
    // progress without a limit.
    void boardColumns()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        // Kept as the original order and Ids; the form's own list changes as columns are moved.
        const TProjectColumnArray columns = FDb->Columns(project.Id);
        FDb->AddTask(project.Id, columns.at(1).Id);
        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        QList<TProjectColumn> edited;
        // Stands in for the modal editor. Each column is recorded before it is changed, so
        // "edited" shows exactly what the form prepared; a new one, known by Id 0, then gets a
        // name. It also saves, as the real editor does, and true reports that the change was
        // accepted.
        form.SetColumnEditor([&](TProjectColumn& AColumn) {
            edited << AColumn;
            if (AColumn.Id == 0)
                AColumn.Name = QStringLiteral("Testy");
            Store()->Board().SaveColumn(AColumn);
            return true;
        });
        QStringList questions;
        // Always agrees, so a column that survives was kept by the store and not by the answer.
        form.SetConfirm([&](const QString& AText) {
            questions << AText;
            return true;
        });

        QCOMPARE(form.SelectedColumnIndex(), 0);
        QVERIFY(!FindControl<QPushButton>(&form, "btnColumnLeft")->isEnabled());
        QVERIFY(FindControl<QPushButton>(&form, "btnColumnRight")->isEnabled());
        FindControl<QPushButton>(&form, "btnColumnRight")->click();
        QCOMPARE(form.SelectedColumnIndex(), 1);
        // The first two columns have changed places: the old first one is now at index 1, and the
        // selection went with it.
        QCOMPARE(form.Columns().at(1).Id, columns.at(0).Id);
        QVERIFY(FindControl<QPushButton>(&form, "btnColumnLeft")->isEnabled());
        // Index 4 is the last of the five columns.
        FindControl<TAppListView>(&form, "grdColumns")->FocusRecord(4);
        QVERIFY(!FindControl<QPushButton>(&form, "btnColumnRight")->isEnabled());

        // "W toku" holds a task.
        QVERIFY(LocateListId(FindControl<TAppListView>(&form, "grdColumns"), columns.at(1).Id));
        QVERIFY(!form.DeleteColumn());
        QCOMPARE(questions, QStringList{QStringLiteral("Usunąć kolumnę W toku z tablicy projektu?")});
        QVERIFY(form.StatusIsError());
        QCOMPARE(form.Columns().size(), 5);

        // The new column becomes the selected one, which the deletion below relies on: it has no
        // tasks, so this time the store lets it go.
        QVERIFY(form.AddColumn());
        QCOMPARE(edited.last().Kind, bckInProgress);
        QCOMPARE(edited.last().TaskLimit, 0);
        QCOMPARE(edited.last().ProjectId, project.Id);
        QCOMPARE(form.StatusText(), QStringLiteral("Dodano kolumnę Testy."));
        QCOMPARE(form.Columns().size(), 6);
        QCOMPARE(form.Columns().at(form.SelectedColumnIndex()).Name, QStringLiteral("Testy"));

        QVERIFY(form.DeleteColumn());
        QCOMPARE(form.StatusText(), QStringLiteral("Usunięto kolumnę Testy."));
        QCOMPARE(form.Columns().size(), 5);

        // Enter in the grid opens the focused column, not "Zapisz".
        form.show();
        FindControl<TAppListView>(&form, "grdColumns")->setFocus();
        // Emptied so that the count below covers only the Enter key.
        edited.clear();
        QTest::keyClick(FindControl<TAppListView>(&form, "grdColumns"), Qt::Key_Return);
        QCOMPARE(edited.size(), 1);
        // A window still open and unsaved shows that the key did not also reach the save button.
        QVERIFY(form.isVisible());
        QVERIFY(!form.WasSaved());
    }

    // The column editor: the name is collapsed before the rules see it; read-only refuses.
    void columnEditor()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        // Has no Id yet, which is why the title speaks of a new column.
        TProjectColumn column = MakeProjectColumn(QString(), bckInProgress, 0);
        column.ProjectId = project.Id;
        TfrmProjectColumn form(nullptr, Store(), column, true);
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Nowa kolumna tablicy"));
        QCOMPARE(FindControl<QComboBox>(&form, "cbKind")->currentText(), ColumnKindCaption(bckInProgress));
        QCOMPARE(form.LimitEdit()->text(), QStringLiteral("0"));
        // Three spaces collapse to nothing, so the rule for a missing name applies.
        FindControl<QLineEdit>(&form, "edName")->setText(QStringLiteral("   "));
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Podaj nazwę kolumny."));
        // Outer spaces go and each inner run, the tab included, becomes one space, giving "Testy
        // na żywo".
        FindControl<QLineEdit>(&form, "edName")->setText(QStringLiteral("  Testy   na\tżywo "));
        // The edit works in Currency although the limit is a whole number; 7 is stored as 7.
        form.LimitEdit()->SetValue(Currency::FromInt(7));
        // Kinds are listed in the order of their enum values, so the value serves as the index.
        FindControl<QComboBox>(&form, "cbKind")->setCurrentIndex(int(bckToDo));
        QVERIFY(form.Save());
        QVERIFY(form.Column().Id != 0);
        TProjectColumn stored;
        QVERIFY(Store()->Board().FindColumn(form.Column().Id, stored));
        QCOMPARE(stored.Name, QStringLiteral("Testy na żywo"));
        QCOMPARE(stored.TaskLimit, 7);
        QCOMPARE(stored.Kind, bckToDo);

        // The last argument is the right to edit; with false the column is only shown.
        TfrmProjectColumn shown(nullptr, Store(), stored, false);
        QCOMPARE(shown.TitleText()->text(), QStringLiteral("Kolumna Testy na żywo"));
        QVERIFY(!FindControl<QLineEdit>(&shown, "edName")->isEnabled());
        QVERIFY(!FindControl<QPushButton>(&shown, "btnSave")->isEnabled());
        // As in the project editor, the method refuses by itself even when its disabled button is
        // bypassed.
        QVERIFY(!shown.Save());
        QCOMPARE(shown.StatusText(), QStringLiteral("Tylko podgląd - kolumny tablicy są zablokowane."));
    }

    // The real column editor, opened from the project editor and driven as a user would.
    void columnEditorFromTheProject()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        // Has to be set up before AddColumn(), which returns only after the editor window has
        // closed. No column editor is installed here, so the real window opens.
        TModalScript script;
        script.ThenWindow<TfrmProjectColumn>([](TfrmProjectColumn* AEditor) {
            QTest::keyClicks(FindControl<QLineEdit>(AEditor, "edName"), QStringLiteral("Odbior"));
            FindControl<QPushButton>(AEditor, "btnSave")->click();
        });
        QVERIFY(form.AddColumn());
        // Confirms that the planned step really ran and that no other window turned up.
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(form.StatusText(), QStringLiteral("Dodano kolumnę Odbior."));
        // A new column goes to the end of the board.
        QCOMPARE(form.Columns().last().Name, QStringLiteral("Odbior"));
    }

    // With a host's costs and invoices the two tabs show them.
    void costsAndRevenuesOfAHost()
    {
        TProject project = FDb->NewProject(QStringLiteral("WWW"));
        project.ExternalBudget = Currency::FromInt(1000);
        // Saved before the cost is made, because the cost refers to the project by its Id.
        Store()->Board().SaveProject(project, QStringLiteral("Tester"));
        auto costs = std::make_shared<TFakeCosts>();
        TProjectCost cost;
        cost.ProjectId = project.Id;
        cost.SourceId = 5;
        cost.DocumentNo = QStringLiteral("FZ/1/2026");
        cost.Amount = Currency::FromInt(300);
        costs->Costs << cost;
        // Set before the form is built, since the tabs are checked without the form ever being
        // shown.
        Store()->SetCosts(costs);

        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        QVERIFY(form.IsTabShown(FindControl<TAppLayoutGroup>(&form, "tabCosts")));
        // Only costs were supplied, so the revenues tab stays away.
        QVERIFY(!form.IsTabShown(FindControl<TAppLayoutGroup>(&form, "tabRevenues")));
        QCOMPARE(form.CostItems().size(), 1);
        QCOMPARE(form.SelectedCostIndex(), 0);
        // One cost of 300 against an external budget of 1000 leaves 700.
        QCOMPARE(FindControl<QLabel>(&form, "lblCostsInfo")->text(),
                 Format(QStringLiteral("Koszty zewnętrzne: 1, razem %s; budżet %s, pozostało %s."),
                        {FormatMoney(Currency::FromInt(300)), FormatMoney(Currency::FromInt(1000)),
                         FormatMoney(Currency::FromInt(700))}));
        QVERIFY(form.OpenCostDocument());
        // With no revenue listed nothing is selected, so there is no document to open.
        QVERIFY(!form.OpenRevenueDocument());
        QCOMPARE(form.SelectedRevenueIndex(), -1);

        // The source of costs is still set here; the missing billing right alone hides the tab.
        TfrmProject blind(nullptr, Store(), project, Access(AllRights, {}));
        QVERIFY(!blind.IsTabShown(FindControl<TAppLayoutGroup>(&blind, "tabCosts")));
    }
};

// Creates the application object and runs the slots. The moc file is included after it because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestProjectForm)
#include "tst_uProjectForm.moc"
