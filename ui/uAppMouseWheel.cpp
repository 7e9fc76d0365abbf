#include "uAppMouseWheel.h"

#include "uAppListView.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

namespace {

constexpr int WheelNotch = 120; // angle delta of one notch

// The list a widget belongs to (the list itself, its viewport or scroll bars), or none.
TAppListView* ListOf(QObject* AObject)
{
    for (QObject* object = AObject; object; object = object->parent()) {
        if (auto* view = qobject_cast<TAppListView*>(object))
            return view;
        if (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
            return nullptr;
    }
    return nullptr;
}

bool IsNavigationKey(int AKey)
{
    switch (AKey) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Watches every event of the program's widgets for the wheel and for navigation.
class TAppMouseWheelEvents : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // Every event of the program passes here: only these few types do anything.
        switch (AEvent->type()) {
        case QEvent::Wheel:
            return Wheel(AWatched, static_cast<QWheelEvent*>(AEvent));
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
            Navigation(AWatched, AEvent);
            return false;
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseMove:
            if (TAppWheelFocusDefer* defer = Defer();
                defer && defer->Pending() && ListOf(AWatched) != defer->View())
                defer->Flush();
            return false;
        default:
            return false;
        }
    }

private:
    static TAppWheelFocusDefer* Defer() { return TAppWheelFocusDefer::Instance(); }

    bool Wheel(QObject* AWatched, QWheelEvent* AEvent)
    {
        TAppListView* view = ListOf(AWatched);
        const int delta = AEvent->angleDelta().y();
        if (!view || !view->isEnabled() || view->IsEditing() || delta == 0 || AEvent->angleDelta().x() != 0)
            return false;
        // A wheel turned over another list starts counting afresh.
        if (view != FSite)
            FRemainder = 0;
        FSite = view;
        const int total = FRemainder + delta;
        const int steps = total / WheelNotch; // towards zero
        FRemainder = total - steps * WheelNotch;
        const QAbstractItemModel* model = view->model();
        const int rows = model ? model->rowCount() : 0;
        if (steps == 0 || rows == 0)
            return true;
        const QModelIndex current = view->currentIndex();
        // Turned away from the user (a positive delta) the wheel moves up.
        const int target =
            qBound(0, current.isValid() ? current.row() - steps : qMax(0, -1 - steps), rows - 1);
        if (!current.isValid() || target != current.row()) {
            const int column = current.isValid() ? current.column() : view->FirstVisibleColumn();
            const QModelIndex index = model->index(target, column);
            Defer()->Start(view);
            Defer()->SetWheeling(true);
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
            Defer()->SetWheeling(false);
        }
        view->scrollTo(view->currentIndex());
        view->viewport()->update();
        return true;
    }

    void Navigation(QObject* AWatched, QEvent* AEvent)
    {
        TAppWheelFocusDefer* defer = Defer();
        defer->SetNavigating(false);
        TAppListView* view = ListOf(AWatched);
        if (view && view->IsEditing())
            view = nullptr;
        const QEvent::Type type = AEvent->type();
        const bool leftPress =
            type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton;
        const bool navigationKey =
            type == QEvent::KeyPress && IsNavigationKey(static_cast<QKeyEvent*>(AEvent)->key());
        if (view && (navigationKey || leftPress)) {
            defer->Start(view);
            defer->SetNavigating(true);
            // The flag belongs to this event only: events queued meanwhile (a window's timer
            // focusing a record) must reach the handler at once.
            QMetaObject::invokeMethod(
                defer, [defer] { defer->SetNavigating(false); }, Qt::QueuedConnection);
            return;
        }
        if (type == QEvent::MouseButtonRelease) {
            // The end of a click or a drag through the rows.
            defer->SetNavigating(view && defer->View() == view);
            return;
        }
        defer->Flush();
    }

    QPointer<TAppListView> FSite;
    int FRemainder = 0;
};

QPointer<TAppWheelFocusDefer> GDefer;
bool GInstalled = false;

} // namespace

void InstallMouseWheel()
{
    if (GInstalled || !qApp)
        return;
    GInstalled = true;
    qApp->installEventFilter(new TAppMouseWheelEvents(qApp));
}

// The handler the defer puts in the view's place; recognised by its type when the defer lets go.
struct TAppWheelFocusDefer::TStandIn
{
    TAppWheelFocusDefer* Defer;
    void operator()(TAppListView* AView, int APrevious, int ACurrent) const
    {
        Defer->FocusChanged(AView, APrevious, ACurrent);
    }
};

TAppWheelFocusDefer::TAppWheelFocusDefer(QObject* AParent) : QObject(AParent)
{
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(DelayMs);
    connect(FTimer, &QTimer::timeout, this, &TAppWheelFocusDefer::Flush);
}

TAppWheelFocusDefer* TAppWheelFocusDefer::Instance()
{
    if (!GDefer && qApp)
        GDefer = new TAppWheelFocusDefer(qApp);
    return GDefer;
}

void TAppWheelFocusDefer::Start(TAppListView* AView)
{
    if (!AView)
        return;
    if (FView && FView != AView)
        Flush();
    if (!FView) {
        if (!AView->OnFocusedRecordChanged())
            return;
        FView = AView;
        FHandler = AView->OnFocusedRecordChanged();
        FChanged = false;
        AView->SetOnFocusedRecordChanged(TStandIn{this});
        FViewGone = connect(AView, &QObject::destroyed, this, [this] {
            FTimer->stop();
            FView = nullptr;
            FHandler = nullptr;
        });
    }
    FTimer->start();
}

void TAppWheelFocusDefer::FocusChanged(TAppListView* AView, int APrevious, int ACurrent)
{
    if (FWheeling || FNavigating) {
        FChanged = true;
        FTimer->start();
        return;
    }
    // Focused by the window itself: the handler goes back and hears of it now.
    if (const auto handler = Detach())
        handler(AView, APrevious, ACurrent);
}

std::function<void(TAppListView*, int, int)> TAppWheelFocusDefer::Detach()
{
    FTimer->stop();
    disconnect(FViewGone);
    std::function<void(TAppListView*, int, int)> handler;
    if (FView && FView->OnFocusedRecordChanged().target<TStandIn>()) {
        FView->SetOnFocusedRecordChanged(FHandler);
        handler = FHandler;
    }
    // Someone else replaced the stand-in meanwhile: theirs stays, and nothing is called.
    FView = nullptr;
    FHandler = nullptr;
    return handler;
}

void TAppWheelFocusDefer::Flush()
{
    if (!FView)
        return;
    TAppListView* view = FView;
    const bool changed = FChanged;
    FChanged = false;
    const auto handler = Detach();
    if (changed && handler)
        handler(view, -1, view->RecordOf(view->currentIndex()));
}
