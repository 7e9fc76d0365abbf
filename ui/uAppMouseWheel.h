#pragma once
// The mouse wheel and quick movement through lists, for the whole program:
// - Over a list grid the wheel moves the focused row, one row per notch (a high-resolution wheel
//   adds its small steps up to a notch), instead of scrolling the rows under a fixed focus. While
//   a cell is being edited the wheel is the editor's. Qt already gives the wheel to the widget
//   under the pointer, not to the focused one.
// - While the user runs through a list with the wheel, the navigation keys or the mouse, the
//   list's focused-record handler (TAppListView::SetOnFocusedRecordChanged) is called once, 250 ms
//   after the movement stops, with the record then focused; any other key or click (Enter, a
//   button, another control) calls it at once first, so a command never acts on a stale record.
//
// InstallMouseWheel is called once by InitializeAppUi; windows do nothing.

#include "uAppListView.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;

void InstallMouseWheel();

// Holds back one list's focused-record handler while the user moves through it.
class TAppWheelFocusDefer : public QObject
{
    Q_OBJECT
public:
    static constexpr int DelayMs = 250;

    // The one of the process, made at first use.
    static TAppWheelFocusDefer* Instance();

    // Holds back the view's handler (a view without one is left alone) and restarts the delay; a
    // different view still held back is let go first.
    void Start(TAppListView* AView);
    bool Pending() const { return FView != nullptr; }
    TAppListView* View() const { return FView; }
    // Gives the handler back and, when the focused record changed meanwhile, calls it once.
    void Flush();

    // Set while the wheel, or a navigation key or click, moves the focus: changes of the focused
    // record are then held back; a change made at any other time (a window focusing a record
    // itself) lets the handler go and reaches it at once.
    void SetWheeling(bool AWheeling) { FWheeling = AWheeling; }
    void SetNavigating(bool ANavigating) { FNavigating = ANavigating; }

private:
    struct TStandIn;

    explicit TAppWheelFocusDefer(QObject* AParent);
    void FocusChanged(TAppListView* AView, int APrevious, int ACurrent);
    // Lets the view go; the view's own handler when it got it back, else none.
    std::function<void(TAppListView*, int, int)> Detach();

    QPointer<TAppListView> FView;
    std::function<void(TAppListView*, int, int)> FHandler;
    QMetaObject::Connection FViewGone;
    bool FChanged = false;
    bool FWheeling = false;
    bool FNavigating = false;
    QTimer* FTimer;
};
