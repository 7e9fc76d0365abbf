/*
 * Fills and searches the command table. AddWindow and AddAction build a row from the shared fields
 * through Row, put in their own callback and hand it to Add, which checks it before appending.
 * Lookups scan the rows in the order they were added and compare item names exactly, case
 * included.
 */
#include "uOrvelaCommands.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"

namespace {

TOrvelaCommand Row(const QString& AItem, const TOrvelaRight& ARight, TOrvelaCommandNeeds ANeeds,
                   const QString& ATitle, const TOrvelaRibbonItem& ARibbon)
{
    TOrvelaCommand command;
    command.Item = AItem;
    command.Right = ARight;
    command.Needs = ANeeds;
    command.Title = ATitle;
    command.Ribbon = ARibbon;
    return command;
}

} // namespace

void TOrvelaCommands::AddWindow(const QString& AItem, const QString& AChildKey, const TOrvelaRight& ARight,
                                TOrvelaCommandNeeds ANeeds, const QString& ATitle,
                                const TOrvelaRibbonItem& ARibbon, TOrvelaChildOpener AOpen)
{
    // HasOpener takes an empty key to mean a command without a tab and would then test Run,
    // ignoring OpenChild.
    if (AChildKey.isEmpty())
        throw EArgumentException(Format(QStringLiteral("Polecenie \"%s\" nie ma klucza okna."), {AItem}));
    TOrvelaCommand command = Row(AItem, ARight, ANeeds, ATitle, ARibbon);
    command.ChildKey = AChildKey;
    command.OpenChild = std::move(AOpen);
    Add(std::move(command));
}

void TOrvelaCommands::AddFunctionWindow(const QString& AItem, const char* AFunctionCode,
                                        TOrvelaCommandNeeds ANeeds, const QString& ATitle,
                                        const TOrvelaRibbonItem& ARibbon, TOrvelaChildOpener AOpen)
{
    const QString code = QString::fromLatin1(AFunctionCode);
    // One code serves as tab key and view right, so "PROJECTS" docks under "PROJECTS" and asks for
    // that function's right.
    AddWindow(AItem, code, TOrvelaRight::View(code), ANeeds, ATitle, ARibbon, std::move(AOpen));
}

void TOrvelaCommands::AddAction(const QString& AItem, const TOrvelaRight& ARight, TOrvelaCommandNeeds ANeeds,
                                const QString& ATitle, const TOrvelaRibbonItem& ARibbon,
                                TOrvelaCommandRun ARun)
{
    TOrvelaCommand command = Row(AItem, ARight, ANeeds, ATitle, ARibbon);
    // ChildKey stays empty, so HasOpener tests Run; an empty ARun still gives a row, but one
    // without an opener.
    command.Run = std::move(ARun);
    Add(std::move(command));
}

void TOrvelaCommands::Add(TOrvelaCommand ACommand)
{
    if (Find(ACommand.Item))
        throw EArgumentException(
            Format(QStringLiteral("Polecenie \"%s\" jest już w tabeli poleceń."), {ACommand.Item}));
    const TOrvelaRibbonItem& ribbon = ACommand.Ribbon;
    // A row without a caption skips this test; with one, a group or a menu section alone is
    // enough.
    if (!ribbon.IsEmpty() && ribbon.Group == rgNone && ribbon.Menu == msNone)
        throw EArgumentException(
            Format(QStringLiteral("Polecenie \"%s\" nie ma miejsca na wstążce."), {ACommand.Item}));
    // Growing the vector can move the rows, so pointers from Find and references from At hold only
    // until the next Add.
    FRows.push_back(std::move(ACommand));
}

const TOrvelaCommand* TOrvelaCommands::Find(const QString& AItem) const
{
    for (const TOrvelaCommand& command : FRows)
        if (command.Item == AItem)
            return &command;
    return nullptr;
}

// The adders leave Reuse empty; it is set through this reference.
TOrvelaCommand& TOrvelaCommands::At(const QString& AItem)
{
    for (TOrvelaCommand& command : FRows)
        if (command.Item == AItem)
            return command;
    throw EArgumentException(Format(QStringLiteral("Polecenia \"%s\" nie ma w tabeli poleceń."), {AItem}));
}
