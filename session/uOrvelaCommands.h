#pragma once
// The main window's command table: one row per ribbon item, saying which window the command
// opens, what the session must hold and what right the user needs to run it, how its window is
// made, and the item itself (caption, hint, icon, and where it stands: its ribbon group, the
// application menu, the quick-access bar). The main window adds its own commands (the sign-in,
// the company, the connections, the end); each area adds the rows of its windows in its install
// call, which the program body makes explicitly before the main window is shown
// (TOrvelaApp::InstallCommands):
//
//   void InstallScreensCommands(TOrvelaCommands& ACommands)
//   {
//       ACommands.AddFunctionWindow(
//           QStringLiteral("btnProjects"), ProjectsFunctionCode, cnProjects, QStringLiteral("Projekty"),
//           {.Caption = QStringLiteral("Projekty"), .Hint = QStringLiteral("Projekty firmy: ..."),
//            .Icon = aiProject, .Group = rgProjects},
//           [](const TOrvelaCommandCall& ACall) { return new TfrmProjects(...); });
//   }
//
// Adding a window is that one row: the ribbon (shell/uOrvelaRibbon) makes the row's item and
// places it, and the main window shows it only to users with the row's right and enables it when
// the row has an opener: a row without one (its window is not written yet) stays on the ribbon,
// disabled. At every run it checks again what the session holds and the user's right, at that
// moment, and each refusal says why under the row's title.

#include "uOrvelaSession.h"

#include "ui/uAppIcons.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class QWidget;

enum TOrvelaRightKind
{
    orAnyone,       // every signed-in user
    orView,         // the view right of a program function
    orAdministrator // active administrators, as the user store has them at the run
};

struct TOrvelaRight
{
    TOrvelaRightKind Kind = orAnyone;
    QString FunctionCode; // orView

    static TOrvelaRight Anyone() { return {}; }
    static TOrvelaRight View(const QString& AFunctionCode) { return {orView, AFunctionCode}; }
    static TOrvelaRight Administrator() { return {orAdministrator, QString()}; }
};

// What the session must hold before the right is asked.
enum TOrvelaCommandNeeds
{
    cnNothing,
    cnConnection, // a connected database
    cnProjects    // a connected database, a chosen company and the project store
};

// The ribbon group an item stands in; the ribbon puts the groups on their tabs.
enum TOrvelaRibbonGroup
{
    rgNone,     // in no group: the application menu only
    rgProjects, // "Projekty" on "Start"
    rgUsers,    // "Użytkownicy" on "Administracja"
    rgProgram,  // "Program" on "Administracja"
    rgDatabase, // "Baza danych" on "Administracja"
    rgHelp      // "Pomoc" on "Pomoc"
};

// The section of the application menu ("Plik") an item stands in, in the menu's order; a
// separator comes between two sections.
enum TOrvelaMenuSection
{
    msNone,
    msAccount,  // the password, the user and the company
    msSettings, // the program's settings
    msAbout,    // what the program is
    msEnd       // the end of the program
};

// A command's item on the ribbon. An item stands in a group, in a section of the application
// menu, or in both; in its group it follows the items of earlier rows, the main items first.
struct TOrvelaRibbonItem
{
    QString Caption;
    QString Hint;
    TAppIcon Icon = aiInfo;
    TOrvelaRibbonGroup Group = rgNone;
    bool Secondary = false; // after the group's main items, and the first to shrink
    TOrvelaMenuSection Menu = msNone;
    bool QuickAccess = false; // also on the quick-access bar

    bool IsEmpty() const { return Caption.isEmpty(); }
};

// What one run of a command gets.
struct TOrvelaCommandCall
{
    TOrvelaSession& Session; // borrowed for the run
    QWidget* MainWindow = nullptr;
    // What the caller asked for beyond the command (the project the task board is to show);
    // invalid for a click on the ribbon.
    QVariant Argument;
    // Before a restore of the database: closes every window and releases the connections; false
    // when a window refused to close.
    std::function<bool()> ReleaseDatabase;
    // After a restore: asks for a new start and closes the program without the question.
    std::function<void()> Restart;
    // Before each write of an administrators' window: the signed-in user is still an active
    // administrator as the user store has him now; otherwise says why under ATitle and is false.
    std::function<bool(const QString& ATitle)> RequireAdministrator;
    // Runs another command of the table as its ribbon item would (rights and session checked),
    // with an argument; false when it did not run.
    std::function<bool(const QString& AItem, const QVariant& AArgument)> RunCommand;
};

// Makes the command's window, with no owner; the main window docks it as a tab.
using TOrvelaChildOpener = std::function<QWidget*(const TOrvelaCommandCall& ACall)>;
// A call with an argument that reaches the command's window already open.
using TOrvelaChildReuse = std::function<void(QWidget* AWindow, const TOrvelaCommandCall& ACall)>;
// Runs a command that has no tab (a modal window, a question).
using TOrvelaCommandRun = std::function<void(const TOrvelaCommandCall& ACall)>;

struct TOrvelaCommand
{
    QString Item;     // the ribbon item's name ("btnProjects")
    QString ChildKey; // the tab its window docks as ("PROJECTS"); empty for a command without one
    TOrvelaRight Right;
    TOrvelaCommandNeeds Needs = cnNothing;
    QString Title; // the title of its refusals ("Projekty")
    // The item the ribbon makes for the row; empty for a row whose item is made elsewhere (the
    // two-factor item, which follows "Zmień hasło").
    TOrvelaRibbonItem Ribbon;
    // With a ChildKey: the window is made by OpenChild, or the one open under the key is
    // activated (and given the call by Reuse when the call has an argument). Without: Run.
    TOrvelaChildOpener OpenChild;
    TOrvelaChildReuse Reuse;
    TOrvelaCommandRun Run;

    bool HasOpener() const { return ChildKey.isEmpty() ? bool(Run) : bool(OpenChild); }
};

class TOrvelaCommands
{
public:
    // A command whose window docks as a tab under AChildKey.
    void AddWindow(const QString& AItem, const QString& AChildKey, const TOrvelaRight& ARight,
                   TOrvelaCommandNeeds ANeeds, const QString& ATitle, const TOrvelaRibbonItem& ARibbon = {},
                   TOrvelaChildOpener AOpen = {});
    // The window of a program function: it docks as a tab under the function's code, for the
    // users with the function's view right.
    void AddFunctionWindow(const QString& AItem, const char* AFunctionCode, TOrvelaCommandNeeds ANeeds,
                           const QString& ATitle, const TOrvelaRibbonItem& ARibbon = {},
                           TOrvelaChildOpener AOpen = {});
    // A command without a tab.
    void AddAction(const QString& AItem, const TOrvelaRight& ARight, TOrvelaCommandNeeds ANeeds,
                   const QString& ATitle, const TOrvelaRibbonItem& ARibbon = {}, TOrvelaCommandRun ARun = {});

    // The row of the item; nullptr when there is none.
    const TOrvelaCommand* Find(const QString& AItem) const;
    // The row of the item, to plug a window into; EArgumentException when there is none.
    TOrvelaCommand& At(const QString& AItem);
    const std::vector<TOrvelaCommand>& Rows() const { return FRows; }

private:
    // A second row for an item raises EArgumentException: an item runs one command. So does a
    // ribbon item placed nowhere (neither in a group nor on the menu).
    void Add(TOrvelaCommand ACommand);

    std::vector<TOrvelaCommand> FRows;
};
