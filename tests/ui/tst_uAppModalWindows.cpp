#include "uTestSupport.h"

#include "ui/uAppModalResult.h"
#include "ui/uAppModalWindows.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

// A window that keeps itself open when asked to close.
class TStubbornWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent* AEvent) override { AEvent->ignore(); }
};

// The modal windows are ended the last shown first, whatever order they were made in, and the
// work that waits for them runs only once none is left.
class TTestAppModalWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cancelledTheLastShownFirst()
    {
        QDialog first, second, third;
        QStringList ended;
        for (QDialog* dialog : {&first, &second, &third}) {
            dialog->setModal(true);
            QObject::connect(dialog, &QDialog::finished, [&ended, dialog](int AResult) {
                ended << dialog->objectName() + QLatin1Char('=') + QString::number(AResult);
            });
        }
        first.setObjectName(QStringLiteral("first"));
        second.setObjectName(QStringLiteral("second"));
        third.setObjectName(QStringLiteral("third"));
        // Shown in another order than made.
        second.show();
        third.show();
        first.show();
        TStubbornWindow stubborn;
        stubborn.setWindowModality(Qt::ApplicationModal);
        QCOMPARE(ModalWindows().value(0), &first);

        CancelModalWindows();
        QCOMPARE(ended, (QStringList{QStringLiteral("first=2"), QStringLiteral("third=2"),
                                     QStringLiteral("second=2")}));
        QVERIFY(ModalWindows().isEmpty());

        // A window that refuses to close is hidden all the same.
        stubborn.show();
        QCOMPARE(ModalWindows(), QWidgetList{&stubborn});
        CancelModalWindows();
        QVERIFY(!stubborn.isVisible());
    }

    void waitsUntilNoModalWindowIsLeft()
    {
        int runs = 0;
        QStringList order;
        QObject context;
        auto outer = std::make_unique<QDialog>();
        QTimer::singleShot(0, outer.get(), [&] {
            // A command answers the cancelled window with another one, which goes too.
            WhenNoModalWindows(&context, [&] {
                order << QStringLiteral("then");
                ++runs;
            });
            CancelModalWindows();
            QDialog late;
            QTimer::singleShot(0, &late, [&] { order << QStringLiteral("late shown"); });
            late.exec();
            order << QStringLiteral("late ended");
        });
        outer->exec();
        order << QStringLiteral("outer ended");
        QTRY_COMPARE(runs, 1);
        QCOMPARE(order, (QStringList{QStringLiteral("late shown"), QStringLiteral("late ended"),
                                     QStringLiteral("outer ended"), QStringLiteral("then")}));
    }

    void nothingRunsOnceTheContextIsGone()
    {
        bool ran = false;
        auto context = std::make_unique<QObject>();
        QDialog open;
        open.setModal(true);
        open.show();
        WhenNoModalWindows(
            context.get(), [&] { ran = true; }, 5);
        // The first look cancels the window and tries again later.
        QTRY_VERIFY(!open.isVisible());
        context.reset();
        // Well past the next look.
        bool later = false;
        QTimer::singleShot(30, [&] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(!ran);
    }
};

ORVELA_TEST_MAIN(TTestAppModalWindows)
#include "tst_uAppModalWindows.moc"
