/*
 * Stands between a window and its close event, asking the user unless the close is forced or the
 * program or session is ending. One watch object per process filters the application's events to
 * date the last activity, runs a timer for the idle check and listens on a local socket for close
 * requests. An idle close or an outside request marks the window's guard as forced and then queues
 * an ordinary close, so every route passes through the same event filter. The activity time and
 * the ending flags are shared by the whole process, while the forced flag belongs to one guard.
 */
#include "uAppExitGuard.h"

#include "uAppDialog.h"
#include "uAppModalWindows.h"
#include "uAppTheme.h"

#include "foundation/uAppException.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppRegistry.h"
#include "foundation/uAppText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString ClosingKey = QStringLiteral("Zamykanie");
const QString IdleValue = QStringLiteral("BezczynnoscMinuty");
// Used only in the error text of SetIdleMinutes; reading and writing build their group from
// ClosingKey.
const QString ClosingKeyPath = QStringLiteral("Software\\Varno Software\\Zamykanie");
const QString ServerBaseName = QStringLiteral("Varno.AppExitGuard.Close");
const QString GuardName = QStringLiteral("AppExitGuard");
// The line break ends the message, so the receiver can tell a request still arriving from a
// finished one that is wrong.
const QByteArray CloseRequest = QByteArrayLiteral("CLOSE\n");
const QByteArray CloseAccepted = QByteArrayLiteral("OK\n");
// Fills only the first text of the countdown. TAppIdleCountdown counts from its own FLeft, also
// 60, and the two must stay equal or the number jumps at the first tick.
constexpr int CountdownSeconds = 60;

TExitCloseOptionProvider GProvider;
std::function<QDateTime()> GClock;
int GCheckInterval = 15000;
int GCountdownInterval = 1000;
QDateTime GLastActivity = QDateTime::currentDateTime();
// True while the countdown dialog runs. Its exec spins an event loop in which the check timer goes
// on firing, and without this flag a second countdown would open over the first.
bool GCountdownShowing = false;
bool GSessionEnding = false;
bool GTerminating = false;

QDateTime Now()
{
    return GClock ? GClock() : QDateTime::currentDateTime();
}

// The watch over the user's input, the idle check and the close requests of the process.
class TAppExitGuardEvents : public QObject
{
public:
    TAppExitGuardEvents() : QObject(qApp)
    {
        // Starting from the present position keeps the first report of a resting mouse from
        // counting as activity.
        FMousePos = QCursor::pos();
        // A filter on the application object sees the events of all objects in the main thread, so
        // input in dialogs and other windows counts too, not just in the main window.
        qApp->installEventFilter(this);
        FTimer.setInterval(GCheckInterval);
        connect(&FTimer, &QTimer::timeout, this, [] { TAppExitGuard::CheckIdle(AppMainWindow()); });
        FTimer.start();
        connect(qApp, &QGuiApplication::commitDataRequest, this,
                [](QSessionManager&) { GSessionEnding = true; });
        connect(qApp, &QCoreApplication::aboutToQuit, this, [] { GTerminating = true; });
        Listen();
    }

    void SetInterval(int AMilliseconds) { FTimer.setInterval(AMilliseconds); }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseMove: {
            // A mouse standing still does not count, however often it is reported.
            const QPointF point = static_cast<QMouseEvent*>(AEvent)->globalPosition();
            if (point != FMousePos) {
                FMousePos = point;
                Counted();
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            Counted();
            break;
        case QEvent::Quit:
            if (AWatched == qApp) {
                // The windows are being closed because the program ends: no questions. Should
                // a window keep the program open, the flag goes with this turn of the loop.
                GTerminating = true;
                QTimer::singleShot(0, this, [] {
                    if (!QCoreApplication::closingDown())
                        GTerminating = false;
                });
            }
            break;
        case QEvent::Show:
            // The main window gets its guard as soon as it is on screen.
            if (AWatched == AppMainWindow() && AWatched->isWidgetType()) {
                auto* window = static_cast<QWidget*>(AWatched);
                // Install counts as activity, so it is called only for a window without a guard;
                // showing the window again does not restart the idle time.
                if (!window->isModal() && !TAppExitGuard::GuardOf(window))
                    TAppExitGuard::Install(window);
            }
            break;
        default:
            break;
        }
        // The watch only observes: every event goes on to its receiver.
        return false;
    }

private:
    static void Counted()
    {
        GLastActivity = Now();
        // Input after the session manager's question means the desktop session goes on.
        GSessionEnding = false;
    }

    void Listen()
    {
        const QString name = TAppExitGuard::CloseServerName();
        // Limits access to the socket to this user; SameUser checks the peer again on each
        // connection.
        FServer.setSocketOptions(QLocalServer::UserAccessOption);
        if (!FServer.listen(name) && FServer.serverError() == QAbstractSocket::AddressInUseError) {
            // A socket left by a program that ended abruptly is taken over; a live one is not.
            QLocalSocket probe;
            probe.connectToServer(name);
            if (probe.waitForConnected(200)) {
                LogWarning(
                    QStringLiteral("Program tego użytkownika jest już uruchomiony - prośby o zamknięcie "
                                   "trafiają do niego."));
                return;
            }
            QLocalServer::removeServer(name);
            // A second failure is not handled here, since the isListening test below reports it
            // together with the first kind.
            FServer.listen(name);
        }
        if (!FServer.isListening()) {
            LogWarningFmt(QStringLiteral("Nie można przyjmować próśb o zamknięcie programu (%s): %s"),
                          {name, FServer.errorString()});
            return;
        }
        connect(&FServer, &QLocalServer::newConnection, this, [this] { Accept(); });
    }

    void Accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time.
        while (QLocalSocket* socket = FServer.nextPendingConnection()) {
            socket->setParent(this);
            if (!SameUser(socket)) {
                LogWarning(QStringLiteral("Odrzucono prośbę o zamknięcie programu od innego użytkownika."));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [socket] {
                // Peeking leaves the bytes in the buffer, so a request arriving in pieces is seen
                // whole at a later readyRead. One byte more than the request is looked at to catch
                // anything longer: "CLO" waits for more, "CLOSE\n" matches, while "CLOSE\nX" and
                // "QUIT\n" match nothing and are disconnected without an answer.
                const QByteArray data = socket->peek(CloseRequest.size() + 1);
                if (data.size() < CloseRequest.size() && !data.endsWith('\n'))
                    return;
                if (data == CloseRequest) {
                    // Answered before the close begins, so the asking program does not wait for
                    // the window's own close handling.
                    socket->write(CloseAccepted);
                    socket->flush();
                    QWidget* window = AppMainWindow();
                    if (window && window->isVisible()) {
                        LogInfo(QStringLiteral("Zamknięcie programu na prośbę innego programu."));
                        TAppExitGuard* guard = TAppExitGuard::Install(window);
                        // Queued so that this socket handler finishes before the window starts
                        // closing. With the guard as context, the call is dropped if the guard is
                        // destroyed first.
                        QMetaObject::invokeMethod(
                            guard,
                            [guard] {
                                guard->SetForced(true);
                                guard->Form()->close();
                            },
                            Qt::QueuedConnection);
                    }
                }
                // Bytes still to be written are sent before the connection closes, so the answer
                // is not cut off.
                socket->disconnectFromServer();
            });
        }
    }

    // The kernel names the peer's user: only this user's programs may ask.
    static bool SameUser(const QLocalSocket* ASocket)
    {
        ucred credentials{};
        socklen_t length = sizeof(credentials);
        const int descriptor = int(ASocket->socketDescriptor());
        // A missing descriptor or a failed query counts as another user, so a peer that cannot be
        // identified is refused.
        if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
            return false;
        return credentials.uid == ::getuid();
    }

    QPointF FMousePos;
    QTimer FTimer;
    QLocalServer FServer;
};

// Turns null by itself when the application object deletes its child, so IsInitialized and
// Finalize never meet a dangling pointer.
QPointer<TAppExitGuardEvents> GEvents;

} // namespace

void SetExitCloseOptionProvider(TExitCloseOptionProvider AProvider)
{
    // An empty provider takes the extra button away again and leaves the plain question.
    GProvider = std::move(AProvider);
}

TAppExitGuard::TAppExitGuard(QWidget* AForm) : QObject(AForm), FForm(AForm)
{
    // The name is how GuardOf finds the guard among the window's direct children, which keeps it
    // to one per window without a separate list.
    setObjectName(GuardName);
    AForm->installEventFilter(this);
}

void TAppExitGuard::Initialize()
{
    // Windows made later call this again; only the start counts as activity, not their making.
    if (!GEvents && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        GEvents = new TAppExitGuardEvents;
        GLastActivity = Now();
    }
}

void TAppExitGuard::Finalize()
{
    delete GEvents.data();
    GProvider = nullptr;
}

bool TAppExitGuard::IsInitialized()
{
    return !GEvents.isNull();
}

TAppExitGuard* TAppExitGuard::Install(QWidget* AForm)
{
    if (!AForm)
        throw EArgumentNilException(QStringLiteral("Obsługa zamykania wymaga okna."));
    TAppExitGuard* guard = GuardOf(AForm);
    if (!guard)
        guard = new TAppExitGuard(AForm);
    // Counts as activity even when the guard already existed.
    Activity();
    return guard;
}

TAppExitGuard* TAppExitGuard::GuardOf(const QWidget* AForm)
{
    return AForm ? AForm->findChild<TAppExitGuard*>(GuardName, Qt::FindDirectChildrenOnly) : nullptr;
}

void TAppExitGuard::CloseWithoutQuestion(QWidget* AForm)
{
    if (!AForm)
        return;
    if (TAppExitGuard* guard = GuardOf(AForm))
        guard->FForced = true;
    // A window without a guard has no question to skip and is simply closed.
    AForm->close();
}

bool TAppExitGuard::Ending() const
{
    return GSessionEnding;
}

// Any failure to read gives 0, which IsIdle takes as never, so a damaged setting cannot close the
// program.
int TAppExitGuard::IdleMinutes()
{
    try {
        const auto registry = OpenUserRegistry();
        registry->beginGroup(RegistryGroup(ClosingKey));
        bool ok = false;
        const qlonglong value = registry->value(IdleValue).toLongLong(&ok);
        // Limited while still 64 bits wide, so a huge number cannot wrap on its way to int: 2000
        // gives 1440, -5 gives 0 and text that is no number gives 0.
        return ok ? int(qBound(qlonglong(0), value, qlonglong(MaxIdleMinutes))) : 0;
    } catch (...) {
        return 0;
    }
}

void TAppExitGuard::SetIdleMinutes(int AMinutes)
{
    const auto registry = OpenUserRegistry();
    registry->beginGroup(RegistryGroup(ClosingKey));
    registry->setValue(IdleValue, qBound(0, AMinutes, MaxIdleMinutes));
    registry->endGroup();
    registry->sync();
    // The status is asked after sync, because setValue alone does not show whether the value
    // reached storage.
    if (registry->status() != QSettings::NoError)
        throw ERegistryException(
            QStringLiteral("Nie można zapisać ustawień zamykania programu (HKCU\\%1).").arg(ClosingKeyPath));
    Activity();
}

void TAppExitGuard::Activity()
{
    GLastActivity = Now();
}

QDateTime TAppExitGuard::LastActivity()
{
    return GLastActivity;
}

bool TAppExitGuard::IsIdle(const QDateTime& ANow, int AMinutes)
{
    // With 10 minutes and the last activity at 12:00:00, 12:09:59 is 599 seconds and not idle,
    // while 12:10:00 is 600 and is. A clock set back before the last activity never counts as
    // idle.
    return AMinutes > 0 && ANow > GLastActivity && GLastActivity.secsTo(ANow) >= qint64(AMinutes) * 60;
}

bool TAppExitGuard::CheckIdle(QWidget* AForm)
{
    if (GCountdownShowing || !AForm || !AForm->isVisible())
        return false;
    // Read at each check, so a changed setting works without a restart.
    const int minutes = IdleMinutes();
    if (!IsIdle(Now(), minutes))
        return false;
    GCountdownShowing = true;
    bool close = false;
    {
        TAppDialogOptions options;
        InitDialogOptions(options, dkWarning, TAppIdleCountdown::Text(minutes, CountdownSeconds),
                          QStringLiteral("Zamykanie programu"));
        options.Buttons = {dbCancel};
        options.DefaultButton = dbCancel;
        options.Captions[dbCancel] = QStringLiteral("Nie zamykaj");
        TfrmAppDialog dialog;
        dialog.Prepare(options);
        // Owned by the dialog, so its timer ends with the dialog whichever way that closes.
        new TAppIdleCountdown(&dialog, minutes);
        close = dialog.exec() == mrOk;
    }
    GCountdownShowing = false;
    if (!close) {
        // Refusing starts a full new idle period; otherwise the next timer check would bring the
        // countdown straight back.
        Activity();
        return false;
    }
    LogInfoFmt(QStringLiteral("Zamknięcie programu po %d min bez pracy w programie."), {minutes});
    // Every window shown modally goes first, the last shown first; its unsaved changes are lost,
    // as the countdown said.
    CancelModalWindows();
    TAppExitGuard* guard = Install(AForm);
    guard->FForced = true;
    // The close runs once the modal loops above have ended.
    QMetaObject::invokeMethod(
        guard, [guard] { guard->CloseForced(); }, Qt::QueuedConnection);
    return true;
}

void TAppExitGuard::CloseForced()
{
    // Set again because a close refused between the queuing and this call would have cleared the
    // flag.
    FForced = true;
    if (FForm)
        FForm->close();
}

QString TAppExitGuard::QuestionText(const QWidget* AForm)
{
    QString name = TrimText(ApplicationTitle());
    if (name.isEmpty() && AForm)
        name = TrimText(AForm->windowTitle());
    QString text = QStringLiteral("Zamknąć program %1?").arg(name);
    // Repeated because one pass only halves a run of spaces: four become two, then one. With no
    // name at all, "Zamknąć program ?" loses the space before the question mark in the next step.
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    text.replace(QStringLiteral(" ?"), QStringLiteral("?"));
    return text;
}

bool TAppExitGuard::AskToClose() const
{
    const QString message = QuestionText(FForm);
    const QString title = QStringLiteral("Zamykanie programu");
    QString caption;
    TExitCloseAction action;
    // The extra button needs both a yes from the provider and an action that can be called;
    // otherwise the plain question below is asked.
    if (GProvider && GProvider(caption, action) && action) {
        TAppDialogOptions options;
        InitDialogOptions(options, dkConfirmation, message, title);
        options.Buttons = {dbYes, dbNo, dbCancel};
        options.DefaultButton = dbNo;
        options.Captions[dbYes] = caption;
        options.Captions[dbNo] = QStringLiteral("Zamknij");
        options.Captions[dbCancel] = QStringLiteral("Anuluj");
        switch (ShowAppDialog(options)) {
        case mrYes:
            // The action runs after the dialog has closed, and its false keeps the program open.
            return action();
        case mrNo:
            return true;
        default:
            return false;
        }
    }
    return Confirm(message, title, true, QStringLiteral("Zamknij"));
}

bool TAppExitGuard::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // FPassing marks the event this filter sends itself. It must pass untouched to reach the
    // window's own handling, or the question would be asked again without end.
    if (AWatched != FForm || AEvent->type() != QEvent::Close || FPassing)
        return false;
    auto* close = static_cast<QCloseEvent*>(AEvent);
    bool allowed = true;
    if (!FForced && !GSessionEnding && !GTerminating && !QCoreApplication::closingDown())
        allowed = AskToClose();
    if (allowed) {
        // The window's own close handling comes next and may still refuse.
        close->accept();
        FPassing = true;
        QCoreApplication::sendEvent(FForm, close);
        FPassing = false;
        // The window's handler has the last word, even over a forced close.
        allowed = close->isAccepted();
    } else {
        close->ignore();
    }
    // A refused close uses up the forced flag, so the next ordinary close asks again.
    if (!allowed)
        FForced = false;
    // Stops the original event here, as the window has already handled it through sendEvent or
    // must not see it at all.
    return true;
}

QString TAppExitGuard::CloseServerName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // Both sides build the same full path, and the user's number at the end keeps users apart when
    // the shared temporary folder has to serve.
    return folder + QLatin1Char('/') + ServerBaseName + QLatin1Char('.') + QString::number(::getuid());
}

bool TAppExitGuard::RequestClose(int ATimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(CloseServerName());
    if (!socket.waitForConnected(ATimeoutMs))
        return false;
    socket.write(CloseRequest);
    if (!socket.waitForBytesWritten(ATimeoutMs))
        return false;
    QByteArray answer;
    // The answer may come in pieces, so reading goes on until it is long enough; a timeout or a
    // closed connection ends the loop, and what has arrived by then decides.
    while (answer.size() < CloseAccepted.size() && socket.waitForReadyRead(ATimeoutMs))
        answer += socket.readAll();
    return answer.startsWith(CloseAccepted);
}

QString TAppIdleCountdown::Text(int AMinutes, int ASeconds)
{
    return QStringLiteral(
               "Brak pracy w programie od %1 min. Program zostanie zamknięty za %2 s - niezapisane "
               "zmiany w otwartych oknach przepadną.")
        .arg(AMinutes)
        .arg(ASeconds);
}

TAppIdleCountdown::TAppIdleCountdown(TfrmAppDialog* ADialog, int AMinutes)
    : QObject(ADialog), FDialog(ADialog), FMinutes(AMinutes)
{
    auto* timer = new QTimer(this);
    timer->setInterval(GCountdownInterval);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        Tick();
        if (FLeft <= 0)
            timer->stop();
    });
    timer->start();
}

void TAppIdleCountdown::Tick()
{
    // A tick after the end does nothing, so done is called once.
    if (FLeft <= 0)
        return;
    // From 60, the first tick shows 59 and the 59th shows 1; the 60th closes the dialog with mrOk,
    // which CheckIdle takes as time run out.
    --FLeft;
    if (FLeft > 0) {
        const QString text = Text(FMinutes, FLeft);
        FDialog->MessageLabel()->setText(text);
        FDialog->MessageMemo()->setPlainText(text);
    } else {
        FDialog->done(mrOk);
    }
}

namespace AppExitGuardTesting {

void SetClock(std::function<QDateTime()> AClock)
{
    GClock = std::move(AClock);
}

void SetCheckInterval(int AMilliseconds)
{
    GCheckInterval = AMilliseconds;
    // Applied at once to a running watch; otherwise the stored value is used when the watch is
    // made.
    if (GEvents)
        GEvents->SetInterval(AMilliseconds);
}

void SetCountdownInterval(int AMilliseconds)
{
    // Read when a countdown is created, so one already on screen keeps its pace.
    GCountdownInterval = AMilliseconds;
}

void SetSessionEnding(bool AEnding)
{
    // Counted input clears the flag again, just as after a real request from the session manager.
    GSessionEnding = AEnding;
}

} // namespace AppExitGuardTesting
