#pragma once
// Pinned windows: a pin button on the tab strip lets the signed-in user pin the active window,
// and his pinned windows open by themselves after he signs in. A window is remembered by the
// ribbon item that opened it, not by its own identity: reopening clicks the same items again, so
// every window comes back through its normal command, with the same rights checks.
//
// The pins learn which item opened which window by watching the ribbon's clicks and the tab
// registry's shows (TAppMdi::SetOnShown). A window that appeared after a question (a modal window
// shown while the command ran) cannot be pinned, nor one opened from another window.
//
// The list of a user is kept among his values (foundation/uAppUserSettings) under
// "<product>\Przypiete okna", one item key a line. Main thread only.

#include <QString>
#include <QStringList>

class QAction;
class QToolButton;
class QWidget;
class TAppRibbon;

enum TAppMdiPinState
{
    mpsNoWindow,
    mpsNoUser,
    mpsNotFromRibbon,
    mpsAfterQuestion,
    mpsPinnable
};

class TAppMdiPins
{
public:
    // Watches the ribbon's clicks and adds the pin button to the tab strip (when the registry is
    // tabbed). Finalize comes first.
    static void Initialize(TAppRibbon* ARibbon, const QString& AProductKey);
    static void Finalize();
    // Follows the signed-in user (empty: none): loads his list and queues the reopening of his
    // pinned windows, unless they were reopened for him already and not all windows were closed
    // since. True when a reopen was queued.
    static bool SetUser(const QString& AUserKey);

    // The key of a ribbon item: its name, else "<container caption>|<item caption>".
    static QString ItemKey(const QAction* AItem);
    static QString Section();
    static QStringList PinnedItems();
    static TAppMdiPinState PinState(QWidget* AForm);
    static bool IsPinned(QWidget* AForm);
    // Pins or unpins the window's item and stores the list; nothing when the state matches or the
    // window cannot be pinned.
    static void SetPinned(QWidget* AForm, bool APinned);
    // The pin button's click: the active window's pin toggled, or why it cannot be pinned.
    static void PinClick();
    static QToolButton* PinButton();
    // Clicks the pinned items the user may use, in order; the first window opened ends as the
    // active tab. Items that no longer exist are dropped from the list. The number of windows.
    static int ReopenPinned();
    static bool ItemUsable(const QAction* AItem);
};
