#include "uOrvelaRibbon.h"

#include "uAppRibbonLayout.h"

#include "ui/uAppRibbon.h"

#include <QMenu>

namespace {

QString SettingsHint()
{
    return QStringLiteral(
        "Parametry programu: wygląd i wielkość okien 100 / 125 / 150%, kopie bazy danych (zmienia "
        "administrator)");
}

} // namespace

TOrvelaRibbonItems BuildOrvelaRibbon(TAppRibbon* ARibbon, std::function<void(const QString& AName)> AOnClick)
{
    TAppRibbonLayout layout(ARibbon);
    ARibbon->BeginUpdate();
    const auto item = [ARibbon, &AOnClick](const char* AName, const QString& ACaption, const QString& AHint,
                                           TAppIcon AIcon) {
        const QString name = QString::fromLatin1(AName);
        return ARibbon->AddItem(name, ACaption, AHint, AIcon, [AOnClick, name] {
            if (AOnClick)
                AOnClick(name);
        });
    };

    TOrvelaRibbonItems r;
    r.Projects = item("btnProjects", QStringLiteral("Projekty"),
                      QStringLiteral("Projekty firmy: klient, okres, budżet i stawki, kolumny tablicy zadań; "
                                     "rozliczenie zakończonych zadań z klientem"),
                      aiProject);
    r.Tasks = item(
        "btnTasks", QStringLiteral("Zadania"),
        QStringLiteral("Tablica Kanban zadań: wykonawcy, terminy, podzadania, roboczogodziny, komentarze"),
        aiBoard);
    r.Billings =
        item("btnBillings", QStringLiteral("Rozliczenia"),
             QStringLiteral("Rozliczenia zakończonych zadań z klientami: zestawienie prac, numer faktury, "
                            "koszty i rentowność"),
             aiBilling);
    r.Password = item("btnChangePassword", QStringLiteral("Zmień hasło"),
                      QStringLiteral("Zmiana hasła zalogowanego użytkownika"), aiPassword);
    r.Logout =
        item("btnLogout", QStringLiteral("Zmień użytkownika"),
             QStringLiteral("Wylogowanie i logowanie innego użytkownika (zamyka otwarte okna)"), aiLogout);
    r.Company = item("btnCompany", QStringLiteral("Zmień firmę"),
                     QStringLiteral("Zmiana firmy (zamyka otwarte okna)"), aiFolder);
    r.Settings = item("btnSettings", QStringLiteral("Parametry programu"), SettingsHint(), aiSettings);
    r.Exit = item("btnExit", QStringLiteral("Zakończ"), QStringLiteral("Zamknięcie programu"), aiExit);
    r.Users = item("btnUsers", QStringLiteral("Użytkownicy"),
                   QStringLiteral("Użytkownicy, role i uprawnienia; zalogowani użytkownicy"), aiUsers);
    r.ProgramSettings =
        item("btnProgramSettings", QStringLiteral("Parametry programu"), SettingsHint(), aiSettings);
    r.Connections =
        item("btnDbConnections", QStringLiteral("Połączenia z bazą"),
             QStringLiteral("Ustawienia połączenia z bazą danych (od następnego uruchomienia)"), aiDatabase);
    r.Backup = item(
        "btnBackup", QStringLiteral("Kopia bazy"),
        QStringLiteral(
            "Kopia bazy danych i odtworzenie bazy z kopii (po odtworzeniu program uruchamia się ponownie)"),
        aiSave);
    r.About = item("btnAbout", QStringLiteral("O programie"),
                   QStringLiteral("Wersja programu, użytkownik, baza danych"), aiInfo);
    r.Messages = item("btnMessages", QStringLiteral("Wiadomości"),
                      QStringLiteral("Poradniki i komunikaty Varno Software"), aiMail);
    r.Questions = item("btnQuestions", QStringLiteral("Pytania i odpowiedzi"),
                       QStringLiteral("Odpowiedzi Varno Software i Twoje pytania do Varno"), aiQuestion);

    ARibbon->SetApplicationCaption(QStringLiteral("Plik"));
    ARibbon->ApplicationButton()->setObjectName(QStringLiteral("amMain"));
    QMenu* menu = ARibbon->ApplicationMenu();
    menu->addAction(r.Password);
    menu->addAction(r.Logout);
    menu->addAction(r.Company);
    menu->addSeparator();
    menu->addAction(r.Settings);
    menu->addSeparator();
    menu->addAction(r.About);
    menu->addSeparator();
    menu->addAction(r.Exit);
    ARibbon->QuickAccessBar()->SetCaption(QStringLiteral("Pasek szybkiego dostępu"));
    ARibbon->QuickAccessBar()->InsertLink(r.Logout, rlMain);
    ARibbon->QuickAccessBar()->InsertLink(r.Company, rlMain);

    r.HomeTab = layout.AddTab(QStringLiteral("Start"));
    r.AdminTab = layout.AddTab(QStringLiteral("Administracja"));
    r.HelpTab = layout.AddTab(QStringLiteral("Pomoc"));
    r.ProjectsBar = layout.AddBar(QStringLiteral("Projekty"));
    r.UsersBar = layout.AddBar(QStringLiteral("Użytkownicy"));
    r.ProgramBar = layout.AddBar(QStringLiteral("Program"));
    r.DatabaseBar = layout.AddBar(QStringLiteral("Baza danych"));
    r.HelpBar = layout.AddBar(QStringLiteral("Pomoc"));
    layout.SetItems(r.ProjectsBar, {r.Projects, r.Tasks}, {r.Billings});
    layout.SetItems(r.UsersBar, {r.Users});
    layout.SetItems(r.ProgramBar, {r.ProgramSettings});
    layout.SetItems(r.DatabaseBar, {r.Connections, r.Backup});
    layout.SetItems(r.HelpBar, {r.Messages, r.Questions}, {r.About});
    layout.SetGroups(r.HomeTab, {r.ProjectsBar});
    layout.SetGroups(r.AdminTab, {r.UsersBar, r.ProgramBar, r.DatabaseBar});
    layout.SetGroups(r.HelpTab, {r.HelpBar});
    ARibbon->SetActiveTab(r.HomeTab);
    ARibbon->EndUpdate();
    return r;
}
