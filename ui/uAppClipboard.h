#pragma once
// Three small services: putting text on the clipboard while another program briefly holds it,
// copying a label's text by a double click on it, and the "Wybierz..." button beside a path edit.

#include "foundation/uAppException.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class TAppLayoutItem;

ORVELA_EXCEPTION(EAppClipboardBusy, EAppException);

class TAppClipboard
{
public:
    static constexpr int RetryBudget = 1000; // milliseconds of waiting in all

    // True when the text was put on the clipboard; retries while the clipboard is busy.
    static bool TrySetText(const QString& AText);
    // TrySetText, raising EAppClipboardBusy when the clipboard stayed busy.
    static void SetText(const QString& AText);

    // The waits between attempts while the clipboard stays busy: 10, 20, 40, 80, then 100 ms,
    // the last one cut so they add up to RetryBudget.
    static std::vector<int> RetryWaits();

    // One attempt: false when another program holds the clipboard open. Tests replace the
    // writer and the sleeper; an empty function restores the real one.
    using TWriter = std::function<bool(const QString&)>;
    using TSleeper = std::function<void(int)>;
    static void SetWriter(TWriter AWriter);
    static void SetSleeper(TSleeper ASleeper);
};

// Double click on a text label anywhere in the program copies its text and says so in a small
// hint at the mouse pointer. One per process, installed by InitializeAppWindows.
class TAppLabelCopyEvents : public QObject
{
    Q_OBJECT
public:
    static constexpr int HintTime = 1500;

    static TAppLabelCopyEvents* Instance();
    void ShowHint(const QPoint& AGlobalPoint, const QString& AText);
    // The hint window, once a hint has been shown.
    QLabel* HintWindow() const { return FHint; }

    // The text a double click on the label copies; empty when it copies nothing (no text, a
    // picture, a label whose text the user can select or click, or one marked with the
    // property "AppNoLabelCopy").
    static QString CopyText(const QLabel* ALabel);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    explicit TAppLabelCopyEvents(QObject* AParent);
    friend void InstallLabelCopy();

    QPointer<QLabel> FHint;
    QTimer FTimer;
    ulong FLastTimestamp = 0;
    QPointF FLastPoint;
};

void InstallLabelCopy();

// The "Wybierz..." action of a pick button: opens the folder dialog (or the file dialog when a
// filter is given) and writes the choice into the edit; enabled exactly while the edit is.
class TPickAction : public QAction
{
    Q_OBJECT
public:
    TPickAction(QPushButton* AButton, QLineEdit* AEdit, const QString& ATitle, const QString& AFilter);

    void Update();
    void Execute();

    QString Title() const { return FTitle; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QPointer<QPushButton> FButton;
    QPointer<QLineEdit> FEdit;
    QString FTitle;
    QString FFilter;
};

// Puts a 105 x 25 "Wybierz..." button right of the edit in its layout item. AItem may be
// omitted; the edit must sit in a group of the window's layout.
QPushButton* AddPickButton(TAppLayoutItem* AItem, QLineEdit* AEdit, const QString& ATitle,
                           const QString& AFilter = QString());

// The chosen folder or file, or an empty text when the dialog was cancelled.
QString PickFolder(const QString& ATitle, const QString& ACurrent);
QString PickFile(const QString& ATitle, const QString& ACurrent, const QString& AFilter);
// The folder a dialog starts in: the text itself, or its parent folder, or empty.
QString PickStartFolder(const QString& AText);
// "Opis|*.a;*.b|..." as the file dialog's filters ("Opis (*.a *.b)"); an odd last part is ignored.
QStringList PickFileFilters(const QString& AFilter);
