#pragma once
// The service channel's commands: the maker's messages and the questions and answers.

#include "session/uOrvelaCommands.h"

void InstallServiceCommands(TOrvelaCommands& ACommands);
