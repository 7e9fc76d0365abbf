#include "uAppModalWindows.h"

#include "uAppModalResult.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace {

bool IsShownModally(const QWidget* AWindow)
{
    return AWindow && AWindow->isWindow() && AWindow->isVisible() &&
           AWindow->windowModality() != Qt::NonModal;
}

void CancelWindow(QWidget* AWindow)
{
    if (auto* dialog = qobject_cast<QDialog*>(AWindow)) {
        dialog->done(mrCancel);
        return;
    }
    // A window that keeps itself open would stand in front of the whole program: the forced close
    // said that unsaved changes are lost.
    if (!AWindow->close())
        AWindow->hide();
}

} // namespace

QWidgetList ModalWindows()
{
    // Qt keeps the modal windows as a stack but shows only its top: the rest come to light as the
    // ones above them are hidden. Without hiding anything, the top comes first and the others follow
    // in the reverse order of creation, which is the order a program opens nested windows in.
    QWidgetList result;
    if (QWidget* top = QApplication::activeModalWidget())
        result << top;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget* window = windows.at(i);
        if (IsShownModally(window) && !result.contains(window))
            result << window;
    }
    return result;
}

void CancelModalWindows()
{
    // The top of the modal stack is cancelled first; hiding it brings up the one shown before it.
    QSet<QWidget*> done;
    while (QWidget* top = QApplication::activeModalWidget()) {
        if (done.contains(top))
            break;
        done.insert(top);
        QPointer<QWidget> guard(top);
        CancelWindow(top);
        if (guard && guard->isVisible())
            break;
    }
    // Whatever the stack did not show (a window that would not go, and the ones under it).
    for (QWidget* window : ModalWindows())
        if (!done.contains(window)) {
            done.insert(window);
            CancelWindow(window);
        }
}

void WhenNoModalWindows(QObject* AContext, std::function<void()> AThen, int AIntervalMs)
{
    QPointer<QObject> context(AContext);
    QMetaObject::invokeMethod(
        AContext,
        [context, AThen = std::move(AThen), AIntervalMs]() mutable {
            if (!context)
                return;
            if (!ModalWindows().isEmpty()) {
                CancelModalWindows();
                QTimer::singleShot(AIntervalMs, context.data(), [context, AThen, AIntervalMs] {
                    WhenNoModalWindows(context.data(), AThen, AIntervalMs);
                });
                return;
            }
            AThen();
        },
        Qt::QueuedConnection);
}
