#include "uAppUi.h"

#include "uAppExitGuard.h"
#include "uAppMouseWheel.h"
#include "uAppTheme.h"

void InitializeAppUi()
{
    InitializeAppWindows();
    InstallMouseWheel();
    TAppExitGuard::Initialize();
}
