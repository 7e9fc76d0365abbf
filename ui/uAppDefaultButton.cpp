/*
 * Listens to the application's focus changes and moves a dialog's default mark to whichever push
 * button has the focus, then gives it back when the focus reaches another kind of control in that
 * dialog.
 */
#include "uAppDefaultButton.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>

namespace {

class TDefaultFollower : public QObject
{
public:
    explicit TDefaultFollower(QDialog* ADialog) : QObject(ADialog), FDialog(ADialog)
    {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* ANow) { FocusChanged(ANow); });
    }

private:
    void FocusChanged(QWidget* ANow)
    {
        // The new widget is null when the application loses the focus; the mark then stays where
        // it is.
        if (!ANow || !FDialog->isAncestorOf(ANow))
            return;
        if (auto* button = qobject_cast<QPushButton*>(ANow)) {
            if (button == FFocusDefault)
                return;
            if (!FFocusDefault) {
                FOwnDefault = nullptr;
                for (QPushButton* other : FDialog->findChildren<QPushButton*>())
                    if (other->isDefault())
                        FOwnDefault = other;
            }
            FFocusDefault = button;
            button->setDefault(true);
            return;
        }
        if (!FFocusDefault)
            return;
        if (FOwnDefault)
            FOwnDefault->setDefault(true);
        else
            FFocusDefault->setDefault(false);
        FFocusDefault = nullptr;
    }

    QDialog* FDialog;
    QPointer<QPushButton> FFocusDefault; // the focused button shown as the default
    QPointer<QPushButton> FOwnDefault;   // the dialog's own default while FFocusDefault stands in
};

} // namespace

void FollowFocusWithDefault(QDialog* ADialog)
{
    // The dialog is the parent and so deletes the follower.
    if (ADialog)
        new TDefaultFollower(ADialog);
}
