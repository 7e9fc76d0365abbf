#pragma once
// The administrators' commands: the users window (a tab), the database backup and the program
// settings. The settings are also on the application menu for every user, who may change the
// appearance there but not the backup.

#include "session/uOrvelaCommands.h"

void InstallAdminCommands(TOrvelaCommands& ACommands);
