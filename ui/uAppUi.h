#pragma once
// The one preparation call every window of the program makes before it builds anything: the
// window-wide behaviours and the theme (InitializeAppWindows), the mouse wheel over lists
// (InstallMouseWheel), the fit, saved placement and grid layouts of shown windows, then the exit
// guard's watch of the user's input and of close requests. The message dialogs need only the
// first part, which the exit guard's own questions use too.

// Safe to call any number of times.
void InitializeAppUi();
