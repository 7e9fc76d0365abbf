#pragma once
// Shared by every test program: each runs with its own temporary HOME, XDG folders and
// program data folder, never in the real ones.

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <ctime>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

class TTestEnvironment
{
public:
    TTestEnvironment();
    // The temporary root: home/, config/, data/, cache/, runtime/, appdata/ below it.
    QString Root() const { return FRoot.path(); }
    // The program data folder (ORVELA_DATA_DIR) of this test run.
    QString DataFolder() const;

private:
    QTemporaryDir FRoot;
};

// The folder where tests leave pictures and other output worth a look (under the build folder).
QString TestOutputFolder();

// Runs the test in the time zone AZone ("Europe/Warsaw") while it lives, then restores the zone
// the process had.
class TTimeZoneOverride
{
public:
    explicit TTimeZoneOverride(const char* AZone)
        : FZone(qgetenv("TZ")), FWasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", AZone);
        tzset();
    }
    ~TTimeZoneOverride()
    {
        if (FWasSet)
            qputenv("TZ", FZone);
        else
            qunsetenv("TZ");
        tzset();
    }
    TTimeZoneOverride(const TTimeZoneOverride&) = delete;
    TTimeZoneOverride& operator=(const TTimeZoneOverride&) = delete;

private:
    QByteArray FZone;
    bool FWasSet;
};

// Turns the event loop until one pass brings the watched objects no resize, timer, queued call,
// layout request or paint: false when they are still busy after AMilliseconds (a window laying
// itself out without end keeps the program busy though nothing changes).
inline bool EventLoopSettles(const QList<QObject*>& AWatched, int AMilliseconds = 1000)
{
    class TBusyCounter : public QObject
    {
    public:
        int Count = 0;

    protected:
        bool eventFilter(QObject*, QEvent* AEvent) override
        {
            switch (AEvent->type()) {
            case QEvent::Resize:
            case QEvent::Timer:
            case QEvent::MetaCall:
            case QEvent::LayoutRequest:
            case QEvent::Paint:
                ++Count;
                break;
            default:
                break;
            }
            return false;
        }
    } counter;
    QList<QPointer<QObject>> watched;
    for (QObject* object : AWatched)
        if (object) {
            object->installEventFilter(&counter);
            watched << object;
        }
    QElapsedTimer clock;
    clock.start();
    bool settled = false;
    while (!settled && clock.elapsed() < AMilliseconds) {
        counter.Count = 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        settled = counter.Count == 0;
    }
    for (const QPointer<QObject>& object : watched)
        if (object)
            object->removeEventFilter(&counter);
    return settled;
}

#ifdef QT_WIDGETS_LIB
#define ORVELA_TEST_APP QApplication
#else
#define ORVELA_TEST_APP QCoreApplication
#endif

#define ORVELA_TEST_MAIN(TestObject)                                                                         \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        TTestEnvironment environment;                                                                        \
        ORVELA_TEST_APP app(argc, argv);                                                                     \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
