#pragma once
// The program asks before its main window closes, and closes by itself after a set time without
// any work in it.
//
// TAppExitGuard sits on the guarded window (the main window) and puts the exit question
// ("Zamknąć program Orvela?") in front of every close that is not forced, with an optional extra
// button another part of the program offers (SetExitCloseOptionProvider). Once per process
// (Initialize, called by InitializeAppUi) the program watches the user's input; when the idle
// minutes of "Zamykanie\BezczynnoscMinuty" have passed without any, a 60-second countdown is
// shown and then the program closes without the question. Another program of the same user may
// ask the running one to close without the question through a local socket in the user's runtime
// folder (RequestClose); requests of other users are refused.
//
// The guarded window keeps its own close handling: it runs after the question agreed, and may
// still refuse. While it runs, Forced() and Ending() tell whether the close was forced (idle
// close, CloseWithoutQuestion, an outside request) or comes from the end of the desktop session,
// in which case nothing should ask the user any more.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget> // held in a QPointer, which needs the complete type
#include <functional>

class TfrmAppDialog;

// The extra button of the exit question: the provider answers whether it offers one, with its
// caption and the action it runs; the action answers whether the program may close.
using TExitCloseAction = std::function<bool()>;
using TExitCloseOptionProvider = std::function<bool(QString& ACaption, TExitCloseAction& AAction)>;
void SetExitCloseOptionProvider(TExitCloseOptionProvider AProvider);

class TAppExitGuard : public QObject
{
    Q_OBJECT
public:
    // Starts the process-wide watch (input, idle check, close requests) once, in a program with
    // windows, and counts now as the last activity.
    static void Initialize();
    static void Finalize();
    static bool IsInitialized();

    // The window's guard, made when missing; a missing window raises EArgumentNilException
    // "Obsługa zamykania wymaga okna.".
    static TAppExitGuard* Install(QWidget* AForm);
    static TAppExitGuard* GuardOf(const QWidget* AForm);
    // Closes the window without the question (nothing for no window).
    static void CloseWithoutQuestion(QWidget* AForm);

    // The longest idle time the program waits before it closes, in minutes.
    static constexpr int MaxIdleMinutes = 1440;
    // "BezczynnoscMinuty": 0 (never) to MaxIdleMinutes; an absent or unreadable value is 0.
    static int IdleMinutes();
    // Raises ERegistryException when the value cannot be written; the limit counts from now.
    static void SetIdleMinutes(int AMinutes);

    static void Activity();
    static QDateTime LastActivity();
    // AMinutes above 0, at least that many whole minutes since the last activity, and ANow after it.
    static bool IsIdle(const QDateTime& ANow, int AMinutes);
    // Shows the countdown for the window when the program has been idle long enough; true when
    // it ran out and the window is being closed.
    static bool CheckIdle(QWidget* AForm);

    // "Zamknąć program %s?" with the application's title or, without one, the window's caption.
    static QString QuestionText(const QWidget* AForm);

    // The local socket of this user's running program.
    static QString CloseServerName();
    // Asks the running program of this user to close without the question; true when it took
    // the request. Blocks up to ATimeoutMs: for other processes and threads, not the program's
    // own main thread.
    static bool RequestClose(int ATimeoutMs = 3000);

    QWidget* Form() const { return FForm; }
    bool Forced() const { return FForced; }
    void SetForced(bool AForced) { FForced = AForced; }
    bool Ending() const;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    explicit TAppExitGuard(QWidget* AForm);
    bool AskToClose() const;
    void CloseForced();

    QPointer<QWidget> FForm;
    bool FForced = false;
    bool FPassing = false;
};

// The 60-second countdown shown in the message dialog before the idle close.
class TAppIdleCountdown : public QObject
{
    Q_OBJECT
public:
    // "Brak pracy w programie od %d min. Program zostanie zamknięty za %d s - niezapisane zmiany
    // w otwartych oknach przepadną."
    static QString Text(int AMinutes, int ASeconds);

    // Counts down on the dialog, which closes with mrOk when nothing is left.
    TAppIdleCountdown(TfrmAppDialog* ADialog, int AMinutes);
    void Tick();

private:
    TfrmAppDialog* FDialog;
    int FMinutes;
    int FLeft = 60;
};

namespace AppExitGuardTesting {
// The clock of the idle rule (QDateTime::currentDateTime when none).
void SetClock(std::function<QDateTime()> AClock);
// The period of the idle check (15000 ms) and of the countdown's tick (1000 ms).
void SetCheckInterval(int AMilliseconds);
void SetCountdownInterval(int AMilliseconds);
// Pretends the desktop session is ending (as its session manager would tell).
void SetSessionEnding(bool AEnding);
} // namespace AppExitGuardTesting
