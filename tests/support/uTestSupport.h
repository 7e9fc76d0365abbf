#pragma once
// Shared by every test program: each runs with its own temporary HOME, XDG folders and
// program data folder, never in the real ones.

#include <QString>
#include <QTemporaryDir>
#include <QtTest/QtTest>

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
