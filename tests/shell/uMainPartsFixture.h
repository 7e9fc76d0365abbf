#pragma once
// A main window put together from the shell's parts as the program's own will be (ribbon with its
// tabs and groups, status bar with its panels, tabbed child windows), and a list window to open
// in it.

#include "shell/uAppMdi.h"
#include "shell/uAppRibbonLayout.h"
#include "shell/uAppStatusBar.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppTheme.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>

// A list window of the kind the main window opens as a tab.
class TfrmSampleList : public TAppCodeForm
{
public:
    explicit TfrmSampleList(const QString& ATitle = QStringLiteral("Projekty"),
                            const QString& ASubtitle = QStringLiteral("Przykładowa Firma sp. z o.o."))
        : TAppCodeForm(nullptr, ATitle, ASubtitle)
    {
        TAppLayoutGroup* tools = AddPanel(Body(), ldHorizontal);
        btnAdd =
            AddButton(tools, QStringLiteral("Nowy"), aiAdd, [this] { SetStatus(QStringLiteral("Dodano.")); });
        AddButton(tools, QStringLiteral("Popraw"), aiEdit, nullptr);
        AddButton(tools, QStringLiteral("Usuń"), aiDelete, nullptr);
        AddButton(tools, QStringLiteral("Odśwież"), aiRefresh, nullptr);
        grid = AddGrid(Body(), 200);
        AddListColumn(grid, QStringLiteral("Id"), vtInteger, 0, true);
        AddListColumn(grid, QStringLiteral("Kod"), vtString, 70);
        AddListColumn(grid, QStringLiteral("Nazwa"), vtString, 240);
        AddListColumn(grid, QStringLiteral("Klient"), vtString, 180);
        AddListDateColumn(grid, QStringLiteral("Koniec"), 90);
        AddListColumn(grid, QStringLiteral("Budżet"), vtMoney, 110);
        const QStringList names = {QStringLiteral("Sklep internetowy"), QStringLiteral("Aplikacja mobilna"),
                                   QStringLiteral("Wdrożenie systemu rozliczeń"),
                                   QStringLiteral("Audyt bezpieczeństwa"), QStringLiteral("Strona firmowa")};
        const QStringList clients = {QStringLiteral("Kwiaciarnia Róża"), QStringLiteral("Transport Nowak"),
                                     QStringLiteral("Biuro Rachunkowe Suma"),
                                     QStringLiteral("Przychodnia Zdrowie"),
                                     QStringLiteral("Piekarnia Złoty Kłos")};
        SetListRecordCount(grid, int(names.size()));
        for (int i = 0; i < names.size(); ++i) {
            SetListValue(grid, i, 0, i + 1);
            SetListValue(grid, i, 1, QStringLiteral("P%1").arg(101 + i));
            SetListValue(grid, i, 2, names.at(i));
            SetListValue(grid, i, 3, clients.at(i));
            SetListDate(grid, i, 4, QDate(2024, 6 + i, 30));
            SetListValue(grid, i, 5, qint64(125000000 * (i + 1)));
        }
        btnOk = AddFooterButton(QStringLiteral("Gotowe"), aiOk, nullptr, mrOk);
        btnClose = AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrClose);
        SetStatus(QStringLiteral("Projektów: 5."));
    }

    bool CloseQuery() override
    {
        ++Queries;
        return !Refuse;
    }

    bool Refuse = false;
    int Queries = 0;
    TAppListView* grid = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnClose = nullptr;
};

// The main window's surface as the program builds it.
class TSampleMainWindow : public QMainWindow
{
public:
    explicit TSampleMainWindow(bool ATabbed = true)
    {
        InitializeAppUi();
        setWindowTitle(QStringLiteral("Orvela - Przykładowa - Administrator (Admin)"));
        resize(1100, 680);
        Ribbon = new TAppRibbon(this);
        setMenuWidget(Ribbon);
        auto item = [this](const char* AName, const char* ACaption, const char* AHint, TAppIcon AIcon) {
            return Ribbon->AddItem(QString::fromUtf8(AName), QString::fromUtf8(ACaption),
                                   QString::fromUtf8(AHint), AIcon,
                                   [this, AName] { Clicked << QString::fromUtf8(AName); });
        };
        Projects = item("btnProjects", "Projekty",
                        "Projekty firmy: klient, okres, budżet i stawki, kolumny tablicy zadań; rozliczenie "
                        "zakończonych zadań z klientem",
                        aiProject);
        Tasks =
            item("btnTasks", "Zadania",
                 "Tablica Kanban zadań: wykonawcy, terminy, podzadania, roboczogodziny, komentarze", aiBoard);
        Billings =
            item("btnBillings", "Rozliczenia",
                 "Rozliczenia zakończonych zadań z klientami: zestawienie prac, numer faktury, koszty i "
                 "rentowność",
                 aiBilling);
        Password =
            item("btnChangePassword", "Zmień hasło", "Zmiana hasła zalogowanego użytkownika", aiPassword);
        Logout = item("btnLogout", "Zmień użytkownika",
                      "Wylogowanie i logowanie innego użytkownika (zamyka otwarte okna)", aiLogout);
        Company = item("btnCompany", "Zmień firmę", "Zmiana firmy (zamyka otwarte okna)", aiFolder);
        Settings =
            item("btnSettings", "Parametry programu",
                 "Parametry programu: wygląd i wielkość okien 100 / 125 / 150%, kopie bazy danych (zmienia "
                 "administrator)",
                 aiSettings);
        Exit = item("btnExit", "Zakończ", "Zamknięcie programu", aiExit);
        Users = item("btnUsers", "Użytkownicy", "Użytkownicy, role i uprawnienia; zalogowani użytkownicy",
                     aiUsers);
        ProgramSettings =
            item("btnProgramSettings", "Parametry programu",
                 "Parametry programu: wygląd i wielkość okien 100 / 125 / 150%, kopie bazy danych "
                 "(zmienia administrator)",
                 aiSettings);
        Connections = item("btnDbConnections", "Połączenia z bazą",
                           "Ustawienia połączenia z bazą danych (od następnego uruchomienia)", aiDatabase);
        Backup = item(
            "btnBackup", "Kopia bazy",
            "Kopia bazy danych i odtworzenie bazy z kopii (po odtworzeniu program uruchamia się ponownie)",
            aiSave);
        About = item("btnAbout", "O programie", "Wersja programu, użytkownik, baza danych", aiInfo);

        QMenu* menu = Ribbon->ApplicationMenu();
        menu->addAction(Password);
        menu->addAction(Logout);
        menu->addAction(Company);
        menu->addSeparator();
        menu->addAction(Settings);
        menu->addSeparator();
        menu->addAction(About);
        menu->addSeparator();
        menu->addAction(Exit);
        Ribbon->QuickAccessBar()->InsertLink(Logout, rlMain);
        Ribbon->QuickAccessBar()->InsertLink(Company, rlMain);

        TAppRibbonLayout layout(Ribbon);
        HomeTab = layout.AddTab(QStringLiteral("Start"));
        AdminTab = layout.AddTab(QStringLiteral("Administracja"));
        HelpTab = layout.AddTab(QStringLiteral("Pomoc"));
        ProjectsBar = layout.AddBar(QStringLiteral("Projekty"));
        UsersBar = layout.AddBar(QStringLiteral("Użytkownicy"));
        ProgramBar = layout.AddBar(QStringLiteral("Program"));
        DatabaseBar = layout.AddBar(QStringLiteral("Baza danych"));
        HelpBar = layout.AddBar(QStringLiteral("Pomoc"));
        layout.SetItems(ProjectsBar, {Projects, Tasks}, {Billings});
        layout.SetItems(UsersBar, {Users});
        layout.SetItems(ProgramBar, {ProgramSettings});
        layout.SetItems(DatabaseBar, {Connections, Backup});
        layout.SetItems(HelpBar, {}, {About});
        layout.SetGroups(HomeTab, {ProjectsBar});
        layout.SetGroups(AdminTab, {UsersBar, ProgramBar, DatabaseBar});
        layout.SetGroups(HelpTab, {HelpBar});
        Ribbon->SetActiveTab(HomeTab);

        if (ATabbed) {
            Area = new QMdiArea(this);
            setCentralWidget(Area);
        } else {
            setCentralWidget(new QWidget(this));
        }
        SetupStatusPanels(statusBar());
        StatusPanel(statusBar(), 0)
            ->SetText(QStringLiteral("Użytkownik: Administrator (Admin) (administrator)"));
        StatusPanel(statusBar(), 1)
            ->SetText(QStringLiteral("Baza danych: SQLite: /home/anna/.local/share/Orvela.db"));
        StatusPanel(statusBar(), 2)->SetText(QStringLiteral("Wersja 1.0.0"));
        StatusPanel(statusBar(), 3)->SetText(QStringLiteral("Firma: Przykładowa (NIP 123-456-32-18)"));
    }

    TAppRibbon* Ribbon = nullptr;
    QMdiArea* Area = nullptr;
    QStringList Clicked;
    QAction *Projects, *Tasks, *Billings, *Password, *Logout, *Company, *Settings, *Exit, *Users,
        *ProgramSettings, *Connections, *Backup, *About;
    TAppRibbonTab *HomeTab, *AdminTab, *HelpTab;
    TAppRibbonGroup *ProjectsBar, *UsersBar, *ProgramBar, *DatabaseBar, *HelpBar;
};
