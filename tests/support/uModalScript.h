#pragma once
// Answering the modal windows a test's action opens, in the order they appear.

#include "ui/uAppDialog.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// Answers the modal windows in the order they appear: each step gets the next new modal window.
// A modal window that appears when no step is left is recorded as unexpected and cancelled, so a
// test fails instead of hanging.
class TModalScript
{
public:
    using TStep = std::function<void(QWidget* AWindow)>;

    TModalScript()
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

    void Then(TStep AStep) { FSteps.push_back(std::move(AStep)); }
    // The message dialog: records it, runs ABefore on it (a picture ...), then presses the button.
    void ThenDialog(TAppDialogButton AButton, std::function<void(TfrmAppDialog*)> ABefore = {})
    {
        Then([this, AButton, ABefore](QWidget* AWindow) {
            auto* dialog = qobject_cast<TfrmAppDialog*>(AWindow);
            if (!dialog) {
                Unexpected << AWindow->metaObject()->className();
                AWindow->close();
                return;
            }
            Dialogs << dialog->Options();
            Captions << VisibleCaptions(dialog);
            if (ABefore)
                ABefore(dialog);
            dialog->ButtonControl(AButton)->click();
        });
    }

    // A window of class T: runs AAction on it; any other window is recorded as unexpected and
    // closed.
    template <typename T> void ThenWindow(std::function<void(T*)> AAction)
    {
        Then([this, AAction](QWidget* AWindow) {
            auto* window = qobject_cast<T*>(AWindow);
            if (!window) {
                Unexpected << AWindow->metaObject()->className();
                AWindow->close();
                return;
            }
            AAction(window);
        });
    }

    static QStringList VisibleCaptions(const TfrmAppDialog* ADialog)
    {
        QStringList captions;
        for (TAppDialogButton button : {dbYes, dbNo, dbOk, dbCancel})
            if (ADialog->IsButtonVisible(button))
                captions << ADialog->ButtonControl(button)->text();
        return captions;
    }

    bool Done() const { return FSteps.empty(); }
    // Leaves later windows to another script.
    void Stop() { FTimer.stop(); }

    QList<TAppDialogOptions> Dialogs;
    QList<QStringList> Captions;
    QStringList Unexpected;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        for (const QPointer<QWidget>& handled : FHandled)
            if (handled == modal)
                return;
        FHandled << modal;
        if (FSteps.empty()) {
            Unexpected << modal->metaObject()->className() + QStringLiteral(": ") + modal->windowTitle();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        TStep step = std::move(FSteps.front());
        FSteps.pop_front();
        // Off the timer's call: the step may open a modal window of its own.
        QTimer::singleShot(0, modal, [step, modal] { step(modal); });
    }

    QTimer FTimer;
    std::deque<TStep> FSteps;
    // Guarded: a later window may be created where a closed one was.
    QList<QPointer<QWidget>> FHandled;
};
