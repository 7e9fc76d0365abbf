#pragma once
// The commands of the working windows: the projects, the task board and the billings, each a tab
// of the main window for the users with the view right of its function, in the chosen company.

#include "session/uOrvelaCommands.h"

void InstallScreensCommands(TOrvelaCommands& ACommands);
