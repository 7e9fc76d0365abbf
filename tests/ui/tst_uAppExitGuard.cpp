/*
 * Exercises the guard that stands between a request to close the main window and the closing
 * itself: the question, the idle countdown, a close request over a local socket and the end of the
 * program. The tests replace the clock with FNow and shorten the timers, so idle time passes by
 * changing a variable. Dialogs run their own event loop, so whatever answers one is queued on a
 * timer before the call that opens it. Clock, settings, title and main window are shared by the
 * process; cleanup() resets all but the clock after each test, and the program-end test has to
 * stay last.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "foundation/uAppException.h"
#include "foundation/uAppRegistry.h"
#include "ui/uAppDialog.h"
#include "ui/uAppExitGuard.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLocalSocket>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {

// Runs ACheck on the message dialog once it is shown modally.
void WhenDialog(std::function<void(TfrmAppDialog*)> ACheck)
{
    // The timer must be set before the call that opens the dialog: that call blocks, and the zero
    // timeout then fires inside the dialog's own event loop. ACheck has to end the dialog,
    // otherwise the blocked call does not return. A failed check in here leaves just the lambda,
    // not the test that queued it.
    QTimer::singleShot(0, [ACheck] {
        auto* dialog = qobject_cast<TfrmAppDialog*>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no message dialog");
        ACheck(dialog);
    });
}

// Returns the captions in the fixed order Yes, No, OK, Cancel, skipping hidden buttons. Expected
// lists are written in that order, whatever the placement on screen.
QStringList VisibleButtons(const TfrmAppDialog* ADialog)
{
    QStringList captions;
    for (TAppDialogButton button : {dbYes, dbNo, dbOk, dbCancel})
        if (ADialog->IsButtonVisible(button))
            captions << ADialog->ButtonControl(button)->text();
    return captions;
}

// A window whose own close handling may refuse.
class TGuardedWindow : public QWidget
{
public:
    TGuardedWindow()
    {
        setWindowTitle(QStringLiteral("Okno główne"));
        resize(400, 300);
    }
    // When set, the window turns down its own close event, as a window with unfinished work might.
    bool Refuse = false;
    // Counts the close events that got as far as the window's own handler. Zero after close()
    // means the guard stopped the event first.
    int Closes = 0;

protected:
    void closeEvent(QCloseEvent* AEvent) override
    {
        // Counted before the refusal, so a refused close is still visible as one that arrived.
        // Without ignore() the event stays accepted and the window closes.
        ++Closes;
        if (Refuse)
            AEvent->ignore();
    }
};

// Writes the idle setting directly, past the clamping of SetIdleMinutes, so that out-of-range and
// non-numeric values can be tested. An invalid QVariant removes the entry, which is how the
// "absent" row and cleanup() get a state without any setting.
void StoreIdleValue(const QVariant& AValue)
{
    const auto registry = OpenUserRegistry();
    registry->beginGroup(QStringLiteral("Zamykanie"));
    if (AValue.isValid())
        registry->setValue(QStringLiteral("BezczynnoscMinuty"), AValue);
    else
        registry->remove(QStringLiteral("BezczynnoscMinuty"));
    registry->endGroup();
    registry->sync();
}

} // namespace

class TTestAppExitGuard : public QObject
{
    Q_OBJECT

private:
    // The time the guard sees. It stands still until a test moves it and is not reset between
    // tests, so each test works from its current value and not from 9:00.
    QDateTime FNow = QDateTime(QDate(2024, 5, 6), QTime(9, 0));

    // Makes the window the main one before showing it, because the guard is attached on showing.
    // The window must outlive its use in the test; cleanup() later clears the main window pointer.
    void ShowGuarded(TGuardedWindow& AWindow)
    {
        SetAppMainWindow(&AWindow);
        AWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&AWindow));
        QVERIFY(TAppExitGuard::GuardOf(&AWindow)); // the main window gets its guard once shown
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
        QVERIFY(TAppExitGuard::IsInitialized());
        // The lambda reads FNow at every call, so a later change to the field takes effect without
        // setting the clock again.
        AppExitGuardTesting::SetClock([this] { return FNow; });
    }

    // Qt Test calls this after each test function and each data row, also after a failure, so a
    // provider holding references to a test's local variables does not stay behind for the next
    // one.
    void cleanup()
    {
        SetExitCloseOptionProvider(nullptr);
        StoreIdleValue(QVariant());
        SetAppMainWindow(nullptr);
        AppExitGuardTesting::SetSessionEnding(false);
        AppExitGuardTesting::SetCheckInterval(15000);
        AppExitGuardTesting::SetCountdownInterval(1000);
        SetApplicationTitle(QStringLiteral("Orvela"));
    }

    void idleMinutes_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("minutes");
        // Stored values are brought into the range 0 to 1440, a full day in minutes. Zero switches
        // the idle closing off, and a missing or unreadable value counts as zero.
        QTest::newRow("absent") << QVariant() << 0;
        QTest::newRow("never") << QVariant(0) << 0;
        QTest::newRow("ten") << QVariant(10) << 10;
        QTest::newRow("a day") << QVariant(1440) << 1440;
        QTest::newRow("too many") << QVariant(5000) << 1440;
        QTest::newRow("negative") << QVariant(-3) << 0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("dziesięć")) << 0;
    }

    void idleMinutes()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, minutes);
        StoreIdleValue(stored);
        QCOMPARE(TAppExitGuard::IdleMinutes(), minutes);
    }

    void setIdleMinutesClampsAndRestartsTheTime()
    {
        // Moves the clock first, so the last activity can equal the new time just when
        // SetIdleMinutes itself has restarted it.
        FNow = FNow.addSecs(3600);
        TAppExitGuard::SetIdleMinutes(5000);
        QCOMPARE(TAppExitGuard::IdleMinutes(), 1440);
        QCOMPARE(TAppExitGuard::LastActivity(), FNow);
        TAppExitGuard::SetIdleMinutes(-1);
        QCOMPARE(TAppExitGuard::IdleMinutes(), 0);
    }

    void isIdle_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<bool>("idle");
        // Zero minutes disables the check: even 100000000 ms, more than 27 hours, is not idle.
        QTest::newRow("never") << 0 << 100000000 << false;
        // Ten minutes are 10 * 60 * 1000 = 600000 ms. One millisecond less is not idle, the exact
        // limit is.
        QTest::newRow("just short") << 10 << 599999 << false;
        QTest::newRow("exactly") << 10 << 600000 << true;
        QTest::newRow("later") << 10 << 615000 << true;
        // A clock set back by two minutes gives a negative idle time, which must not be taken for
        // a long one.
        QTest::newRow("clock went back") << 1 << -120000 << false;
    }

    void isIdle()
    {
        QFETCH(int, minutes);
        QFETCH(int, milliseconds);
        QFETCH(bool, idle);
        TAppExitGuard::Activity();
        QCOMPARE(TAppExitGuard::IsIdle(FNow.addMSecs(milliseconds), minutes), idle);
    }

    void inputThatCounts_data()
    {
        // The numbers select the branch of the switch in inputThatCounts(), so rows and cases must
        // be kept in step.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("counts");
        QTest::newRow("key press") << 0 << true;
        QTest::newRow("key release") << 1 << false;
        QTest::newRow("button press") << 2 << true;
        QTest::newRow("button release") << 3 << false;
        QTest::newRow("wheel") << 4 << true;
        QTest::newRow("mouse moved") << 5 << true;
        QTest::newRow("mouse standing") << 6 << false;
        QTest::newRow("repaint") << 7 << false;
    }

    void inputThatCounts()
    {
        QFETCH(int, kind);
        QFETCH(bool, counts);
        QWidget target;
        const QPointF here(31, 17);
        // Gives the guard a known pointer position. A later move event to the same point then
        // counts as a standing mouse, and one to another point as real movement.
        QMouseEvent first(QEvent::MouseMove, here, here, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &first); // the pointer's last place
        // Marks activity at the present time and moves the clock on by 30 seconds. Input that
        // counts brings the last activity to the new FNow; input that does not leaves it at the
        // earlier value.
        TAppExitGuard::Activity();
        const QDateTime before = FNow;
        FNow = FNow.addSecs(30);
        const QPointF there(80, 90);
        switch (kind) {
        case 0:
        case 1: {
            QKeyEvent key(kind == 0 ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier,
                          QStringLiteral("a"));
            QCoreApplication::sendEvent(&target, &key);
            break;
        }
        case 2:
        case 3: {
            QMouseEvent button(kind == 2 ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, here, here,
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&target, &button);
            break;
        }
        case 4: {
            // An angle of 120 is one notch of an ordinary wheel; the pointer itself does not move.
            QWheelEvent wheel(here, here, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&target, &wheel);
            break;
        }
        case 5:
        case 6: {
            QMouseEvent move(QEvent::MouseMove, kind == 5 ? there : here, kind == 5 ? there : here,
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&target, &move);
            break;
        }
        default: {
            QEvent paint(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(&target, &paint);
            break;
        }
        }
        QCOMPARE(TAppExitGuard::LastActivity(), counts ? FNow : before);
    }

    void questionText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        // The name comes from the application title, then from the window caption, each trimmed
        // first. A title of blanks therefore counts as missing, and with neither name the question
        // is asked without one.
        QTest::newRow("title") << "Orvela"
                               << "Okno"
                               << "Zamknąć program Orvela?";
        QTest::newRow("padded title") << "  Orvela "
                                      << ""
                                      << "Zamknąć program Orvela?";
        QTest::newRow("blank title") << "   "
                                     << " Okno główne "
                                     << "Zamknąć program Okno główne?";
        QTest::newRow("no name") << ""
                                 << ""
                                 << "Zamknąć program?";
    }

    void questionText()
    {
        QFETCH(QString, title);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        SetApplicationTitle(title);
        QWidget window;
        window.setWindowTitle(caption);
        QCOMPARE(TAppExitGuard::QuestionText(&window), text);
    }

    void closingAsksTheQuestion()
    {
        TGuardedWindow window;
        ShowGuarded(window);
        WhenDialog([](TfrmAppDialog* ADialog) {
            QCOMPARE(FindControl<QLabel>(ADialog, "lblTitle")->text(), QStringLiteral("Zamykanie programu"));
            QCOMPARE(ADialog->Options().Message, QStringLiteral("Zamknąć program Orvela?"));
            QCOMPARE(VisibleButtons(ADialog),
                     QStringList({QStringLiteral("Zamknij"), QStringLiteral("Nie")}));
            // Closing is the default answer here. It moves to another button when an extra option
            // is offered, as the next test shows.
            QVERIFY(ADialog->ButtonControl(dbYes)->isDefault());
            ADialog->ButtonControl(dbNo)->click();
        });
        // After No, close() returns false and the window's own handler has not run; after Yes
        // below it runs exactly once.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(window.Closes, 0);

        WhenDialog([](TfrmAppDialog* ADialog) { ADialog->ButtonControl(dbYes)->click(); });
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QCOMPARE(window.Closes, 1);
    }

    void extraButtonOfTheQuestion()
    {
        TGuardedWindow window;
        ShowGuarded(window);
        int actions = 0;
        bool actionAgrees = false;
        // Returning true adds the offered option to the question. The action is called when that
        // button is chosen, and its result decides whether the closing goes on. It captures
        // actionAgrees by reference, so the test can change the answer between attempts.
        SetExitCloseOptionProvider([&](QString& ACaption, TExitCloseAction& AAction) {
            ACaption = QStringLiteral("Utwórz kopię bazy i zamknij");
            AAction = [&] {
                ++actions;
                return actionAgrees;
            };
            return true;
        });
        WhenDialog([](TfrmAppDialog* ADialog) {
            // The extra option takes over the Yes button, plain closing moves to No, and Cancel
            // keeps the window open. The default follows plain closing, so Enter does not start
            // the extra action.
            QCOMPARE(VisibleButtons(ADialog),
                     QStringList({QStringLiteral("Utwórz kopię bazy i zamknij"), QStringLiteral("Zamknij"),
                                  QStringLiteral("Anuluj")}));
            QVERIFY(ADialog->ButtonControl(dbNo)->isDefault());
            ADialog->ButtonControl(dbYes)->click();
        });
        QVERIFY(!window.close()); // the action said no
        QCOMPARE(actions, 1);
        WhenDialog([](TfrmAppDialog* ADialog) { ADialog->ButtonControl(dbCancel)->click(); });
        // Cancel does not run the action: the count stays at 1 and reaches 2 just when the option
        // is chosen again.
        QVERIFY(!window.close());
        QCOMPARE(actions, 1);
        actionAgrees = true;
        WhenDialog([](TfrmAppDialog* ADialog) { ADialog->ButtonControl(dbYes)->click(); });
        QVERIFY(window.close());
        QCOMPARE(actions, 2);
    }

    void closesWithoutTheQuestion()
    {
        // Any message dialog here would be an error: it is answered No and noted.
        bool asked = false;
        // With an interval of zero this timer also fires inside a dialog's event loop. An
        // unexpected question is thus rejected and reported through asked, where it would
        // otherwise block the test for good.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<TfrmAppDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                dialog->reject();
            }
        });
        watch.start(0);

        TGuardedWindow forced;
        ShowGuarded(forced);
        TAppExitGuard::CloseWithoutQuestion(&forced);
        QVERIFY(!forced.isVisible());

        TGuardedWindow ending;
        ShowGuarded(ending);
        // While the session is ending, an ordinary close() goes through without the question.
        AppExitGuardTesting::SetSessionEnding(true);
        QVERIFY(ending.close());
        AppExitGuardTesting::SetSessionEnding(false);
        QVERIFY(!asked);

        // The window's own handling still decides, and a refusal ends the forced state.
        TGuardedWindow refusing;
        ShowGuarded(refusing);
        refusing.Refuse = true;
        TAppExitGuard::CloseWithoutQuestion(&refusing);
        QVERIFY(refusing.isVisible());
        // The event did reach the window, which refused it. The forced mark has to be gone
        // afterwards, or it would carry over to the next attempt to close.
        QCOMPARE(refusing.Closes, 1);
        QVERIFY(!TAppExitGuard::GuardOf(&refusing)->Forced());
        QVERIFY(!asked);
    }

    void installNeedsAWindow()
    {
        // A null window is an error for Install but harmless for CloseWithoutQuestion and GuardOf.
        // Repeated installation hands back the existing guard, so a window does not end up with
        // two.
        try {
            TAppExitGuard::Install(nullptr);
            QFAIL("no error");
        } catch (const EArgumentNilException& AError) {
            QCOMPARE(AError.Message(), QStringLiteral("Obsługa zamykania wymaga okna."));
        }
        TAppExitGuard::CloseWithoutQuestion(nullptr);
        QVERIFY(!TAppExitGuard::GuardOf(nullptr));
        QWidget window;
        TAppExitGuard* guard = TAppExitGuard::Install(&window);
        QCOMPARE(TAppExitGuard::Install(&window), guard);
        QCOMPARE(guard->Form(), &window);
    }

    void idleProgramCountsDownAndCloses()
    {
        TGuardedWindow window;
        ShowGuarded(window);
        // A modal window left open over the main one, which the idle closing has to cancel before
        // the program can go.
        QDialog editor(&window);
        editor.setModal(true);
        editor.show();
        // Also restarts the idle time at FNow. 59 seconds later the check still declines without a
        // dialog, and one more second completes the minute.
        TAppExitGuard::SetIdleMinutes(1);
        FNow = FNow.addSecs(59);
        QVERIFY(!TAppExitGuard::CheckIdle(&window));

        FNow = FNow.addSecs(1);
        QStringList seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Collects the changing countdown texts, with the visible buttons put in right after
            // the first. Position 0 is therefore the opening text and position 1 the button
            // caption. Since the last entry is then a caption, the next tick can add the opening
            // text a second time.
            if (auto* dialog = qobject_cast<TfrmAppDialog*>(QApplication::activeModalWidget()))
                if (seen.isEmpty() || seen.last() != dialog->MessageLabel()->text()) {
                    seen << dialog->MessageLabel()->text();
                    if (seen.size() == 1)
                        seen << VisibleButtons(dialog);
                }
        });
        watch.start(0);
        // At 5 ms a step the 60 steps take about a third of a second instead of a minute. Set
        // before the check interval, so the countdown is already fast when the periodic check
        // starts it.
        AppExitGuardTesting::SetCountdownInterval(5);
        // The periodic check finds the program idle.
        AppExitGuardTesting::SetCheckInterval(10);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
        watch.stop();
        QVERIFY(seen.size() >= 3);
        QCOMPARE(seen.at(0),
                 QStringLiteral("Brak pracy w programie od 1 min. Program zostanie zamknięty za 60 s - "
                                "niezapisane zmiany w otwartych oknach przepadną."));
        QCOMPARE(seen.at(1), QStringLiteral("Nie zamykaj"));
        // Proves that the number really went down from 60, which the length of the list alone
        // would not.
        QVERIFY(seen.contains(TAppIdleCountdown::Text(1, 59)));
        QVERIFY(!editor.isVisible());
        QCOMPARE(editor.result(), int(mrCancel));
        QCOMPARE(window.Closes, 1);
    }

    void keepOpenStartsTheIdleTimeAgain()
    {
        TGuardedWindow window;
        ShowGuarded(window);
        TAppExitGuard::SetIdleMinutes(10);
        // 605 seconds, five more than the ten-minute limit, so the check opens the countdown at
        // once.
        FNow = FNow.addSecs(10 * 60 + 5);
        WhenDialog([](TfrmAppDialog* ADialog) {
            QCOMPARE(ADialog->MessageLabel()->text(), TAppIdleCountdown::Text(10, 60));
            ADialog->ButtonControl(dbCancel)->click();
        });
        QVERIFY(!TAppExitGuard::CheckIdle(&window));
        QVERIFY(window.isVisible());
        // Keeping the program open counts as activity. The next ten minutes run from FNow, so 599
        // seconds later it is still not idle; without the restart those would add up to 1204.
        QCOMPARE(TAppExitGuard::LastActivity(), FNow);
        QVERIFY(!TAppExitGuard::IsIdle(FNow.addSecs(599), 10));
    }

    void closeRequestOfTheSameUser()
    {
        TGuardedWindow window;
        ShowGuarded(window);
        const QString name = TAppExitGuard::CloseServerName();
        QVERIFY(name.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
        QVERIFY(name.contains(QStringLiteral("Varno.AppExitGuard.Close")));
        // The word struct is required because a function named stat exists beside the type, and
        // the braces start all fields at zero.
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(name).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // The mask 077 covers all rights of the group and of others, so the result must be zero.
        QCOMPARE(int(info.st_mode & 077), 0); // no one but the owner may connect

        // Anything but the request is ignored.
        QLocalSocket stranger;
        stranger.connectToServer(name);
        QVERIFY(stranger.waitForConnected(2000));
        stranger.write("HELLO\n");
        // The server ends the connection after a message it does not know, and the window stays
        // open.
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
        QVERIFY(window.isVisible());

        // The request, from another thread as another program would send it.
        std::atomic<int> answer{-1};
        // RequestClose waits for a reply that this thread's event loop has to give, so it runs on
        // a thread of its own. The value -1 means no reply yet, and the waiting check below keeps
        // the loop going until it becomes 0 or 1.
        std::thread client([&] { answer = TAppExitGuard::RequestClose(5000) ? 1 : 0; });
        QTRY_VERIFY(answer >= 0);
        client.join();
        QCOMPARE(int(answer), 1);
        // The reply may come before the window has closed, so this waits as well.
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.Closes, 1);
    }

    // Last: after the program's end no modal loop runs any more in this process.
    void programEndClosesWithoutTheQuestion()
    {
        TGuardedWindow window;
        ShowGuarded(window);
        // What the platform delivers when the program is asked to end.
        QEvent quit(QEvent::Quit);
        // sendEvent delivers the event before it returns, so the result can be checked straight
        // away. No answer to a dialog is queued, hence a question here would leave the test
        // hanging.
        QCoreApplication::sendEvent(qApp, &quit);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.Closes, 1);
    }
};

ORVELA_TEST_MAIN(TTestAppExitGuard)
#include "tst_uAppExitGuard.moc"
