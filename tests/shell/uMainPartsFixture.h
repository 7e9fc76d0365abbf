/*
 * Supplies sample windows with fixed Polish texts, whose public fields let a caller steer them and
 * read back what happened. The list window makes its project records in its constructor and hands
 * them to a list model, which turns a record and a column number into a cell for the grid. The
 * main window gathers the command declarations first, then builds the ribbon from them and fills
 * the status panels. Neither window creates the other: the caller makes the list window and places
 * it in the tab area.
 */
#pragma once
// A main window put together from the program's own parts (its ribbon, the status bar with its
// panels, tabbed child windows), and a list window to open in it.

#include "shell/uAppMdi.h"
#include "shell/uAppStatusBar.h"
#include "shell/uOrvelaApp.h"
#include "shell/uOrvelaMainForm.h"
#include "shell/uOrvelaRibbon.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppListModel.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>

// The list window fills this by position in braces, so the field order matters. Code, Name and
// Client share a type, and swapping two of them would still compile but put the texts in the wrong
// columns.
struct TSampleProject
{
    int Id = 0;
    QString Code;
    QString Name;
    QString Client;
    QDate End;
    Currency Budget;
};

class TSampleProjectModel : public TAppRecordListModel<TSampleProject>
{
public:
    // The values double as column numbers, from pcId = 0 to pcBudget = 5, so their order must
    // match the list given to SetColumns.
    enum TColumn
    {
        pcId,
        pcCode,
        pcName,
        pcClient,
        pcEnd,
        pcBudget
    };

    explicit TSampleProjectModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                    ListColumn(QStringLiteral("Kod"), vtString, 70),
                    ListColumn(QStringLiteral("Nazwa"), vtString, 240),
                    ListColumn(QStringLiteral("Klient"), vtString, 180),
                    ListColumn(QStringLiteral("Koniec"), vtDate, 90),
                    ListColumn(QStringLiteral("Budżet"), vtMoney, 110)});
    }

protected:
    // The column number is cast straight to TColumn, so 3 gives the client.
    TAppCell Value(const TSampleProject& AProject, int AColumn) const override
    {
        switch (TColumn(AColumn)) {
        case pcId:
            return AProject.Id;
        case pcCode:
            return AProject.Code;
        case pcName:
            return AProject.Name;
        case pcClient:
            return AProject.Client;
        case pcEnd:
            return AProject.End;
        case pcBudget:
            return AProject.Budget;
        }
        // Reached only for a number outside TColumn, which gets an empty cell. With no default
        // label in the switch, a compiler can warn when a new column has no case.
        return {};
    }
};

// A list window of the kind the main window opens as a tab.
class TfrmSampleList : public TAppCodeForm
{
public:
    explicit TfrmSampleList(const QString& ATitle = QStringLiteral("Projekty"),
                            const QString& ASubtitle = QStringLiteral("Przykładowa Firma sp. z o.o."))
        : TAppCodeForm(nullptr, ATitle, ASubtitle)
    {
        TAppLayoutGroup* tools = AddPanel(Body(), ldHorizontal);
        // The only tool button with a handler: a click shows up as a changed status text.
        btnAdd =
            AddButton(tools, QStringLiteral("Nowy"), aiAdd, [this] { SetStatus(QStringLiteral("Dodano.")); });
        AddButton(tools, QStringLiteral("Popraw"), aiEdit, nullptr);
        AddButton(tools, QStringLiteral("Usuń"), aiDelete, nullptr);
        AddButton(tools, QStringLiteral("Odśwież"), aiRefresh, nullptr);
        grid = AddGrid(Body(), 200);
        const QStringList names = {QStringLiteral("Sklep internetowy"), QStringLiteral("Aplikacja mobilna"),
                                   QStringLiteral("Wdrożenie systemu rozliczeń"),
                                   QStringLiteral("Audyt bezpieczeństwa"), QStringLiteral("Strona firmowa")};
        const QStringList clients = {QStringLiteral("Kwiaciarnia Róża"), QStringLiteral("Transport Nowak"),
                                     QStringLiteral("Biuro Rachunkowe Suma"),
                                     QStringLiteral("Przychodnia Zdrowie"),
                                     QStringLiteral("Piekarnia Złoty Kłos")};
        QList<TSampleProject> projects;
        // One index pairs names with clients, so clients needs at least as many entries as names.
        // For i = 0 the row is 1, P101, 2024-06-30, 12500; for i = 4 it is 5, P105, 2024-10-30,
        // 62500. The month is 6 + i, so an eighth row would ask for month 13 and get an invalid
        // date.
        for (int i = 0; i < names.size(); ++i)
            projects << TSampleProject{i + 1,
                                       QStringLiteral("P%1").arg(101 + i),
                                       names.at(i),
                                       clients.at(i),
                                       QDate(2024, 6 + i, 30),
                                       Currency::FromInt(12500 * (i + 1))};
        auto* model = new TSampleProjectModel(grid);
        model->SetRecords(projects);
        grid->SetSourceModel(model);
        btnOk = AddFooterButton(QStringLiteral("Gotowe"), aiOk, nullptr, mrOk);
        btnClose = AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrClose);
        // The count is plain text and has to be changed together with the names above.
        SetStatus(QStringLiteral("Projektów: 5."));
    }

    // Counts the attempt before answering, so refused ones are included in Queries.
    bool CloseQuery() override
    {
        ++Queries;
        return !Refuse;
    }

    // Set to true to make CloseQuery answer false and keep doing so until it is reset.
    bool Refuse = false;
    int Queries = 0;
    TAppListView* grid = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnClose = nullptr;
};

// The main window's surface built from the program's own parts: its ribbon, the standard status
// panels and the tab area.
class TSampleMainWindow : public QMainWindow
{
public:
    // Without ATabbed a plain widget fills the centre and Area stays null.
    explicit TSampleMainWindow(bool ATabbed = true)
    {
        InitializeAppUi();
        setWindowTitle(QStringLiteral("Orvela - Przykładowa - Administrator (Admin)"));
        resize(1100, 680);
        Ribbon = new TAppRibbon(this);
        setMenuWidget(Ribbon);
        // The program's own rows, without what they run: a click is only noted.
        TOrvelaCommands commands;
        TfrmOrvelaMain::DeclareOwnCommands(commands);
        TOrvelaApp::InstallCommands(commands);
        // The callback captures this window and writes to its Clicked list, so it must not be
        // called once the window is gone.
        Items = BuildOrvelaRibbon(Ribbon, commands, [this](const QString& AName) { Clicked << AName; });

        if (ATabbed) {
            Area = new QMdiArea(this);
            setCentralWidget(Area);
        } else {
            setCentralWidget(new QWidget(this));
        }
        // The panels have to be set up before StatusPanel is asked for numbers 0 to 3, as its
        // result is used without a null check.
        SetupStatusPanels(statusBar());
        StatusPanel(statusBar(), 0)
            ->SetText(QStringLiteral("Użytkownik: Administrator (Admin) (administrator)"));
        StatusPanel(statusBar(), 1)
            ->SetText(QStringLiteral("Baza danych: SQLite: /home/anna/.local/share/Orvela.db"));
        StatusPanel(statusBar(), 2)->SetText(QStringLiteral("Wersja 1.0.0"));
        StatusPanel(statusBar(), 3)->SetText(QStringLiteral("Firma: Przykładowa (NIP 123-456-32-18)"));
    }

    TAppRibbon* Ribbon = nullptr;
    TOrvelaRibbonItems Items;
    QMdiArea* Area = nullptr;
    // Names passed to the ribbon callback, in click order, with repeats kept.
    QStringList Clicked;
};
