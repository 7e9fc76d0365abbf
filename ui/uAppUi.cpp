#include "uAppUi.h"

#include "uAppExitGuard.h"
#include "uAppFormFit.h"
#include "uAppFormState.h"
#include "uAppGridLayout.h"
#include "uAppMouseWheel.h"
#include "uAppTheme.h"

void InitializeAppUi()
{
    InitializeAppWindows();
    InstallMouseWheel();
    // Steps of the show pipeline, each chained after the one before it: the fit of a shown
    // window, then its saved placement; the grids' saved layouts before the window is scaled.
    InstallFormFit();
    TAppWindowState::Initialize();
    InstallGridLayouts();
    TAppExitGuard::Initialize();
}
