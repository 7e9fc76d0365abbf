/*
 * Keeps one process-wide record of the attached ribbon, menu permissions, product key and bound
 * user, and saves or restores the chosen ribbon tab as that user changes. Attaching comes first,
 * because binding does nothing while the product key is empty. Binding saves the outgoing user's
 * tab before the settings switch and restores the new user's tab after it; detaching saves once
 * more and clears the record.
 */
#include "uUserWorkspace.h"

#include "uAppMdiPins.h"

#include "access/uUser.h"
#include "access/uUserSettingsStore.h"
#include "ui/uAppRibbon.h"
#include "ui/uMenuPermissions.h"

#include <QPointer>

namespace {

struct TWorkspaceState
{
    QString ProductKey;
    QString User;
    // Turns null by itself when the ribbon is destroyed; Permissions is a plain pointer, so its
    // object must outlive the attachment.
    QPointer<TAppRibbon> Ribbon;
    TMenuPermissions* Permissions = nullptr;
};

TWorkspaceState& State()
{
    static TWorkspaceState state;
    return state;
}

void SaveRibbonTab()
{
    TWorkspaceState& state = State();
    if (!state.Ribbon || !state.Permissions)
        return;
    const auto* tab = qobject_cast<TAppRibbonTab*>(state.Permissions->ChosenTab(state.Ribbon));
    if (tab && !tab->Caption().isEmpty())
        WriteUserValue(WorkspaceTabSection(), tab->Caption());
}

void RestoreRibbonTab()
{
    TWorkspaceState& state = State();
    if (!state.Ribbon || !state.Permissions)
        return;
    const QString caption = ReadUserValue(WorkspaceTabSection(), QString());
    if (caption.isEmpty())
        return;
    for (TAppRibbonTab* tab : state.Ribbon->Tabs())
        if (tab->Caption().compare(caption, Qt::CaseInsensitive) == 0) {
            state.Permissions->SetChosenTab(state.Ribbon, tab);
            return;
        }
}

} // namespace

QString WorkspaceTabSection()
{
    return State().ProductKey + QStringLiteral("\\Zakladka wstazki");
}

void AttachWorkspace(TAppRibbon* ARibbon, TMenuPermissions* AMenuPermissions, const QString& AProductKey)
{
    DetachWorkspace();
    TWorkspaceState& state = State();
    state.ProductKey = AProductKey;
    state.Ribbon = ARibbon;
    state.Permissions = AMenuPermissions;
    if (ARibbon)
        TAppMdiPins::Initialize(ARibbon, AProductKey);
}

void BindWorkspaceUser(TDbConnection* AConnection, const TUser& AUser)
{
    TWorkspaceState& state = State();
    if (state.ProductKey.isEmpty())
        return;
    // Id 0 counts as signed out and gives an empty key.
    const QString key = AUser.Id != 0 ? AUser.Login : QString();
    const bool changed = key != state.User;
    if (changed && !state.User.isEmpty())
        SaveRibbonTab(); // still under the outgoing user
    std::shared_ptr<IAppUserSettingsStore> store;
    if (!key.isEmpty() && AConnection && AConnection->IsConnected())
        store = std::make_shared<TUserSettingsStore>(AConnection, AUser.Id);
    // Must precede RestoreRibbonTab, which reads the settings of the user set here.
    SetSettingsUser(key, store);
    state.User = key;
    TAppMdiPins::SetUser(key);
    if (changed && !key.isEmpty())
        RestoreRibbonTab();
}

void DetachWorkspace()
{
    TWorkspaceState& state = State();
    if (!state.User.isEmpty())
        SaveRibbonTab();
    TAppMdiPins::Finalize();
    SetSettingsUser(QString(), nullptr);
    // Cleared last, because the save above builds its section from ProductKey.
    state = TWorkspaceState();
}
