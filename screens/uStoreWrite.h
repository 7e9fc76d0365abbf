#pragma once
// A write of the project store run by a window's command: what the store refuses (its own
// errors, a conflict with another user's change, a missing company) is the user's to read on the
// window's status line, while anything else is left to the application's handler.

#include <functional>

class TAppCodeForm;

// Runs the write; a refusal of the store goes to the window's status line in the error colour
// and gives false.
bool RunStoreWrite(TAppCodeForm* AForm, const std::function<void()>& AWrite);
