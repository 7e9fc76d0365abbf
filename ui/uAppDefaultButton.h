#pragma once
// The default button of a dialog follows the focus, as desktop users expect: while a push button
// has the focus it is the dialog's default (drawn so, and Enter presses it); once the focus moves
// on to another control of the dialog, the button the dialog made its default is default again.
// A user who tabbed to "Anuluj" or "Nie" and presses Enter gets that button, not the default one.

class QDialog;

void FollowFocusWithDefault(QDialog* ADialog);
