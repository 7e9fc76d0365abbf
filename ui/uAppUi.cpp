#include "uAppUi.h"

#include "uAppExitGuard.h"
#include "uAppTheme.h"

void InitializeAppUi()
{
    InitializeAppWindows();
    TAppExitGuard::Initialize();
}
