#include "uTestSupport.h"

#include "screens/uProjectColumnForm.h"
#include "screens/uProjectForm.h"
#include "tests/projects/uProjectStoreFixture.h"
#include "uModalScript.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

namespace {

constexpr TUserPermissions AllRights{upView, upAdd, upEdit, upDelete, upPrint};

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

QString CellText(TAppListView* AView, int ARow, int AColumn)
{
    return AView->SourceModel()->DisplayText(ARow, AColumn);
}

} // namespace

class TestProjectForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProjectStoreDatabase> FDb;

    TProjectRepository* Store() { return FDb->Store.get(); }

    TProject NewProject()
    {
        TProject project;
        InitProject(project, FDb->CompanyId);
        return project;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ClearAppFunctions();
        RegisterProjectFunctions(QStringLiteral("Projekty"));
        InitializeAppUi();
    }

    void init()
    {
        // Placements and grid layouts stored by one case must not move the windows of the next.
        QSettings settings;
        settings.remove(QStringLiteral("Okna"));
        settings.remove(QStringLiteral("Listy"));
        FDb = std::make_unique<TProjectStoreDatabase>();
    }

    void cleanup() { FDb.reset(); }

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
        QTRY_COMPARE(QApplication::focusWidget(), form.CodeEdit());
        QVERIFY(form.Columns().isEmpty());
        QVERIFY(form.ColumnsInfo()->text().startsWith(QStringLiteral("Kolumny tablicy (Do zrobienia")));
        QVERIFY(form.ColumnEditButton()->isEnabled() == false);
        for (QPushButton* button : {form.ColumnAddButton(), form.ColumnDeleteButton(),
                                    form.ColumnLeftButton(), form.ColumnRightButton()})
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
        QVERIFY(!form.AddColumn());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Najpierw zapisz projekt - kolumny dodaje się do zapisanego projektu."));
        QVERIFY(!form.ActualsLabel()->isVisibleTo(&form));
        QVERIFY(!form.ClientButton()->isVisibleTo(&form)); // no client register in this program
        QVERIFY(!form.IsTabShown(form.CostsTab()));
        QVERIFY(!form.IsTabShown(form.RevenuesTab()));

        QTest::keyClicks(form.CodeEdit(), QStringLiteral("www"));
        QTest::keyClicks(form.NameEdit(), QStringLiteral("Strona"));
        form.RevenueEdit()->SetValue(Currency::FromInt(10000));
        form.CostEdit()->SetValue(Currency::FromInt(4000));
        form.ExternalBudgetEdit()->SetValue(Currency::FromRaw(10005000)); // 1 000,50
        QCOMPARE(form.ResultLabel()->text(),
                 QStringLiteral("Wynik planowany (przychody - koszty pracy - koszty zewnętrzne): ") +
                     FormatMoney(Currency::FromRaw(49995000)));
        QVERIFY(form.Save());
        QVERIFY(form.WasSaved());
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano projekt."));
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Projekt WWW"));
        QCOMPARE(form.Columns().size(), 5);
        QCOMPARE(CellText(form.ColumnsView(), 0, TProjectColumnListModel::pcName),
                 QStringLiteral("Do zrobienia"));

        TProject stored;
        QVERIFY(Store()->FindProject(form.Project().Id, stored));
        QCOMPARE(stored.Code, QStringLiteral("WWW"));
        QCOMPARE(stored.Name, QStringLiteral("Strona"));
        QCOMPARE(stored.ExternalBudget, Currency::FromRaw(10005000));
        QVERIFY(!stored.StartDate.isValid()); // an empty date is stored as none
    }

    // A stored project opens with its name focused and its figures; a duplicate code or a
    // conflict keeps the dialog open with the input.
    void storedProjectShowsItsFiguresAndStoreRefusals()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        FDb->AddProject(QStringLiteral("CRM"));
        const TProjectColumnArray columns = FDb->Columns(project.Id);
        TTaskRow row;
        row.ColumnId = columns.at(0).Id;
        row.PlannedHours = Currency::FromInt(2);
        FDb->AddTask(project.Id, row);
        const TProjectArray listed = Store()->GetProjects(FDb->CompanyId, true, QDate(2026, 3, 2));
        project = listed.at(ProjectArrayIndexOf(listed, project.Id));

        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        form.show();
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Projekt WWW"));
        QTRY_COMPARE(QApplication::focusWidget(), form.NameEdit());
        QVERIFY(form.ActualsLabel()->text().startsWith(
            QStringLiteral("Wykonanie: roboczogodziny planowane ") + FormatHours(Currency::FromInt(2))));
        QCOMPARE(CellText(form.ColumnsView(), 0, TProjectColumnListModel::pcTaskCount), QStringLiteral("1"));
        QCOMPARE(CellText(form.ColumnsView(), 0, TProjectColumnListModel::pcTaskLimit), QString());

        form.CodeEdit()->setText(QStringLiteral("crm"));
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Projekt o kodzie CRM już istnieje w firmie."));
        QVERIFY(form.StatusIsError());
        QCOMPARE(form.CodeEdit()->text(), QStringLiteral("crm"));

        // Another user saved the project meanwhile.
        form.CodeEdit()->setText(QStringLiteral("WWW"));
        TProject other = project;
        Store()->SaveProject(other, QStringLiteral("Ktoś"));
        QVERIFY(!form.Save());
        QVERIFY(form.StatusText().startsWith(
            QStringLiteral("Projekt WWW zmienił w międzyczasie inny użytkownik")));
        QVERIFY(!form.WasSaved());
    }

    // A failed rule shows its tab and focuses its control.
    void validationShowsTheFieldAtFault_data()
    {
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
        form.Tabs()->Tabs()->setCurrentWidget(field == QStringLiteral("neMarkup") ? form.DataTab()
                                                                                  : form.BudgetTab());
        if (field == QStringLiteral("edCode"))
            form.CodeEdit()->setText(QStringLiteral("W W"));
        else if (field == QStringLiteral("deEnd")) {
            form.StartDateEdit()->SetDate(QDate(2026, 5, 1));
            form.EndDateEdit()->SetDate(QDate(2026, 4, 30));
        } else
            form.MarkupEdit()->SetValue(Currency::FromInt(1001));
        QVERIFY(!form.Save());
        QVERIFY(form.StatusIsError());
        QVERIFY(!form.StatusText().isEmpty());
        QCOMPARE(form.CurrentTabCaption(), tab);
        QWidget* expected = form.findChild<QWidget*>(field);
        QTRY_VERIFY(form.focusWidget() &&
                    (form.focusWidget() == expected || expected->isAncestorOf(form.focusWidget())));
    }

    // The edit right of projects without the edit right of billing: budgets change, rates,
    // VAT rate, basis and markup keep their stored values. Without the view right of billing the
    // budget tab is not shown at all.
    void ratesFollowTheRightsOfBilling()
    {
        TProject project = FDb->NewProject(QStringLiteral("WWW"));
        project.ClientRate = Currency::FromInt(150);
        project.CostMarkup = Currency::FromInt(10);
        Store()->SaveProject(project, QStringLiteral("Tester"));

        TfrmProject form(nullptr, Store(), project, Access(AllRights, {upView}));
        QVERIFY(form.IsTabShown(form.BudgetTab()));
        QVERIFY(form.RevenueEdit()->isEnabled());
        for (QWidget* control :
             std::initializer_list<QWidget*>{form.ClientRateEdit(), form.InternalRateEdit(),
                                             form.VatRateCombo(), form.BasisCombo(), form.MarkupEdit()})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        form.RevenueEdit()->SetValue(Currency::FromInt(5000));
        form.ClientRateEdit()->SetValue(Currency::FromInt(1)); // as if changed behind the disabled edit
        form.MarkupEdit()->SetValue(Currency::FromInt(50));
        QVERIFY(form.Save());
        TProject stored;
        QVERIFY(Store()->FindProject(project.Id, stored));
        QCOMPARE(stored.RevenueBudget, Currency::FromInt(5000));
        QCOMPARE(stored.ClientRate, Currency::FromInt(150));
        QCOMPARE(stored.CostMarkup, Currency::FromInt(10));

        TfrmProject blind(nullptr, Store(), stored, Access(AllRights, {}));
        QVERIFY(!blind.IsTabShown(blind.BudgetTab()));
    }

    // A stored VAT rate the list does not know selects nothing and is kept, so saving fails with
    // the rule's message until a rate is chosen.
    void unknownVatRateIsKeptUntilChosen()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        FDb->Connection().Execute(QStringLiteral("UPDATE projekt SET stawka_vat = '7' WHERE id = :id"),
                                  {DbParam("id", project.Id)});
        QVERIFY(Store()->FindProject(project.Id, project));
        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        QCOMPARE(form.VatRateCombo()->currentIndex(), -1);
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), ValidateProject(NormalizeProject(project)).Message);
        form.VatRateCombo()->setCurrentIndex(VatRates().indexOf(QStringLiteral("8")));
        QVERIFY(form.Save());
        QCOMPARE(form.Project().VatRate, QStringLiteral("8"));
    }

    // Without the edit right the project is only shown.
    void readOnlyProject()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        TfrmProject form(nullptr, Store(), project, Access({upView}));
        QCOMPARE(form.StatusText(), QStringLiteral("Tylko podgląd - brak uprawnienia do zmian projektów."));
        QVERIFY(!form.StatusIsError());
        QVERIFY(!form.SaveButton()->isEnabled());
        QVERIFY(!form.CodeEdit()->isEnabled());
        QVERIFY(form.ColumnEditButton()->isEnabled()); // the column opens read-only
        QVERIFY(!form.ColumnAddButton()->isEnabled());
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
        const TProjectColumnArray columns = FDb->Columns(project.Id);
        FDb->AddTask(project.Id, columns.at(1).Id);
        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        QList<TProjectColumn> edited;
        form.SetColumnEditor([&](TProjectColumn& AColumn) {
            edited << AColumn;
            if (AColumn.Id == 0)
                AColumn.Name = QStringLiteral("Testy");
            Store()->SaveColumn(AColumn);
            return true;
        });
        QStringList questions;
        form.SetConfirm([&](const QString& AText) {
            questions << AText;
            return true;
        });

        QCOMPARE(form.SelectedColumnIndex(), 0);
        QVERIFY(!form.ColumnLeftButton()->isEnabled());
        QVERIFY(form.ColumnRightButton()->isEnabled());
        form.ColumnRightButton()->click();
        QCOMPARE(form.SelectedColumnIndex(), 1);
        QCOMPARE(form.Columns().at(1).Id, columns.at(0).Id);
        QVERIFY(form.ColumnLeftButton()->isEnabled());
        form.ColumnsView()->FocusRecord(4);
        QVERIFY(!form.ColumnRightButton()->isEnabled());

        // "W toku" holds a task.
        QVERIFY(LocateListId(form.ColumnsView(), columns.at(1).Id));
        QVERIFY(!form.DeleteColumn());
        QCOMPARE(questions, QStringList{QStringLiteral("Usunąć kolumnę W toku z tablicy projektu?")});
        QVERIFY(form.StatusIsError());
        QCOMPARE(form.Columns().size(), 5);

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
        form.ColumnsView()->setFocus();
        edited.clear();
        QTest::keyClick(form.ColumnsView(), Qt::Key_Return);
        QCOMPARE(edited.size(), 1);
        QVERIFY(form.isVisible());
        QVERIFY(!form.WasSaved());
    }

    // The column editor: the name is collapsed before the rules see it; read-only refuses.
    void columnEditor()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        TProjectColumn column = MakeProjectColumn(QString(), bckInProgress, 0);
        column.ProjectId = project.Id;
        TfrmProjectColumn form(nullptr, Store(), column, true);
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Nowa kolumna tablicy"));
        QCOMPARE(form.KindCombo()->currentText(), ColumnKindCaption(bckInProgress));
        QCOMPARE(form.LimitEdit()->text(), QStringLiteral("0"));
        form.NameEdit()->setText(QStringLiteral("   "));
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Podaj nazwę kolumny."));
        form.NameEdit()->setText(QStringLiteral("  Testy   na\tżywo "));
        form.LimitEdit()->SetValue(Currency::FromInt(7));
        form.KindCombo()->setCurrentIndex(int(bckToDo));
        QVERIFY(form.Save());
        QVERIFY(form.Column().Id != 0);
        TProjectColumn stored;
        QVERIFY(Store()->FindColumn(form.Column().Id, stored));
        QCOMPARE(stored.Name, QStringLiteral("Testy na żywo"));
        QCOMPARE(stored.TaskLimit, 7);
        QCOMPARE(stored.Kind, bckToDo);

        TfrmProjectColumn shown(nullptr, Store(), stored, false);
        QCOMPARE(shown.TitleText()->text(), QStringLiteral("Kolumna Testy na żywo"));
        QVERIFY(!shown.NameEdit()->isEnabled());
        QVERIFY(!shown.SaveButton()->isEnabled());
        QVERIFY(!shown.Save());
        QCOMPARE(shown.StatusText(), QStringLiteral("Tylko podgląd - kolumny tablicy są zablokowane."));
    }

    // The real column editor, opened from the project editor and driven as a user would.
    void columnEditorFromTheProject()
    {
        TProject project = FDb->AddProject(QStringLiteral("WWW"));
        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        TModalScript script;
        script.ThenWindow<TfrmProjectColumn>([](TfrmProjectColumn* AEditor) {
            QTest::keyClicks(AEditor->NameEdit(), QStringLiteral("Odbior"));
            AEditor->SaveButton()->click();
        });
        QVERIFY(form.AddColumn());
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(form.StatusText(), QStringLiteral("Dodano kolumnę Odbior."));
        QCOMPARE(form.Columns().last().Name, QStringLiteral("Odbior"));
    }

    // With a host's costs and invoices the two tabs show them.
    void costsAndRevenuesOfAHost()
    {
        TProject project = FDb->NewProject(QStringLiteral("WWW"));
        project.ExternalBudget = Currency::FromInt(1000);
        Store()->SaveProject(project, QStringLiteral("Tester"));
        auto costs = std::make_shared<TFakeCosts>();
        TProjectCost cost;
        cost.ProjectId = project.Id;
        cost.SourceId = 5;
        cost.DocumentNo = QStringLiteral("FZ/1/2026");
        cost.Amount = Currency::FromInt(300);
        costs->Costs << cost;
        Store()->SetCosts(costs);

        TfrmProject form(nullptr, Store(), project, Access(AllRights));
        QVERIFY(form.IsTabShown(form.CostsTab()));
        QVERIFY(!form.IsTabShown(form.RevenuesTab()));
        QCOMPARE(form.CostItems().size(), 1);
        QCOMPARE(form.SelectedCostIndex(), 0);
        QCOMPARE(form.CostsInfo()->text(),
                 Format(QStringLiteral("Koszty zewnętrzne: 1, razem %s; budżet %s, pozostało %s."),
                        {FormatMoney(Currency::FromInt(300)), FormatMoney(Currency::FromInt(1000)),
                         FormatMoney(Currency::FromInt(700))}));
        QVERIFY(form.OpenCostDocument());
        QVERIFY(!form.OpenRevenueDocument());
        QCOMPARE(form.SelectedRevenueIndex(), -1);

        TfrmProject blind(nullptr, Store(), project, Access(AllRights, {}));
        QVERIFY(!blind.IsTabShown(blind.CostsTab()));
    }
};

QTEST_MAIN(TestProjectForm)
#include "tst_uProjectForm.moc"
