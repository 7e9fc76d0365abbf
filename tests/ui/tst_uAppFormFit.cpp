/*
 * Checks how windows built in code are sized and placed when shown. The arithmetic is tested alone
 * through FitWindowRect and WrappedLabelWidth with fixed numbers, and the rest shows real windows
 * and measures them against the primary screen. Two sample windows stand for the two cases: one
 * with only a field and a text, whose height follows its content, and one with a list that can use
 * spare height. The tests share the application's main window pointer and the user's saved window
 * settings, so cleanup resets both after each test.
 */
#include "uTestSupport.h"

#include "uTestListModels.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppFormFit.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppRegistry.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class TfrmFields : public TAppCodeForm
{
    Q_OBJECT
public:
    TfrmFields() : TAppCodeForm(nullptr, QStringLiteral("Dane"))
    {
        AddText(Body(), QStringLiteral("Nazwa:"), 100);
        Note = AddLabel(Body(), QStringLiteral("Krótko."), true);
        // The long caption makes this button wider than a usual one, so a footer that squeezed it
        // would show in the width check.
        Long = AddFooterButton(QStringLiteral("Zapisz i wyślij do wszystkich uczestników projektu"), aiSave,
                               nullptr);
    }
    QLabel* Note;
    QPushButton* Long;
};

class TfrmList : public TAppCodeForm
{
    Q_OBJECT
public:
    TfrmList() : TAppCodeForm(nullptr, QStringLiteral("Lista"))
    {
        Grid = AddGrid(Body(), 20);
        // The list has a column but no rows, so the room it gets cannot come from its content.
        ShowNames(Grid, {}, QStringLiteral("Nazwa"), 100);
    }
    TAppListView* Grid;
};

// Taken from the screen the test runs on, without task bars and the like, so expectations built on
// it must be relative and not fixed pixels.
QRect Area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class TTestAppFormFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    // Qt Test runs this after every test function and data row. The main window may be a local of
    // the test that has just ended, so its pointer must not stay set, and a saved position would
    // move or resize the next window.
    void cleanup()
    {
        SetAppMainWindow(nullptr);
        const auto registry = OpenUserRegistry();
        registry->remove(QStringLiteral("Okna"));
        registry->sync();
    }

    void windowRectangle_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("needed");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<bool>("canShrink");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("tooSmall");
        // Qt's own limit for a widget's size, which here means no maximum.
        const QSize none(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QTest::newRow("fits: left alone") << QRect(100, 100, 600, 400) << QSize(500, 300) << none << false
                                          << QRect(100, 100, 600, 400) << false;
        // Growing by 200 both ways around the centre moves the corner back by 100, from 100,100 to
        // 0,0.
        QTest::newRow("too small: grows around its centre")
            << QRect(100, 100, 400, 300) << QSize(600, 500) << none << false << QRect(0, 0, 600, 500)
            << false;
        QTest::newRow("wider than the work area: its width, on its left edge")
            << QRect(300, 100, 400, 300) << QSize(2500, 300) << none << false << QRect(0, 100, 1920, 300)
            << true;
        // The 200 spare pixels of height are taken half from above, so the top goes from 100 to
        // 200. The spare width stays, as only height may shrink.
        QTest::newRow("empty height, nothing to stretch: shrinks around its centre")
            << QRect(100, 100, 600, 500) << QSize(500, 300) << none << true << QRect(100, 200, 600, 300)
            << false;
        QTest::newRow("empty height with a list: keeps it")
            << QRect(100, 100, 600, 500) << QSize(500, 300) << none << false << QRect(100, 100, 600, 500)
            << false;
        // Growing by 300 around the centre gives a top of 750 and a bottom of 1150, past 1040, so
        // the window moves up to 1040 - 400 = 640.
        QTest::newRow("grown near the bottom edge: kept inside")
            << QRect(100, 900, 600, 100) << QSize(600, 400) << none << false << QRect(100, 640, 600, 400)
            << false;
        // The maximum of 700 wins over the need of 900. Centring gives a left edge of 100 - 150 =
        // -50, which is then moved to 0. The area is not reported as too small, since 700 fits in
        // it.
        QTest::newRow("maximum below the need: centred, then inside the area")
            << QRect(100, 100, 400, 300) << QSize(900, 300) << QSize(700, 2000) << false
            << QRect(0, 100, 700, 300) << false;
    }
    void windowRectangle()
    {
        QFETCH(QRect, frame);
        QFETCH(QSize, needed);
        QFETCH(QSize, maximum);
        QFETCH(bool, canShrink);
        QFETCH(QRect, expected);
        QFETCH(bool, tooSmall);
        TFitInput input;
        input.Frame = frame;
        // With no frame around the content, Needed and Frame can be compared directly.
        input.FrameExtra = QSize(0, 0);
        input.Needed = needed;
        input.Minimum = QSize(100, 100);
        input.Maximum = maximum;
        input.WorkArea = QRect(0, 0, 1920, 1040);
        input.CanShrinkHeight = canShrink;
        const TFitResult result = FitWindowRect(input);
        QCOMPARE(result.Frame, expected);
        QCOMPARE(result.TooSmallArea, tooSmall);
    }

    // The bounds 300 and 600 grow with the scale: 60 at 150 % is raised to 450, and 900 at 125 %
    // is cut to 750. A width between is kept unscaled, and 80 at 150 % is kept too although it
    // lies below 450, so only very small widths are raised.
    void wrappedLabelWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("minimum");
        QTest::newRow("40 at 100 %") << 40 << 100 << 300;
        QTest::newRow("450 at 100 %") << 450 << 100 << 450;
        QTest::newRow("900 at 100 %") << 900 << 100 << 600;
        QTest::newRow("60 at 150 %") << 60 << 150 << 450;
        QTest::newRow("80 at 150 %") << 80 << 150 << 80;
        QTest::newRow("900 at 125 %") << 900 << 125 << 750;
    }
    void wrappedLabelWidths()
    {
        QFETCH(int, width);
        QFETCH(int, percent);
        QFETCH(int, minimum);
        QCOMPARE(WrappedLabelWidth(width, percent), minimum);
    }

    void windowWithoutListsTakesItsContentHeight()
    {
        TfrmFields form;
        form.show();
        QCoreApplication::processEvents();
        QVERIFY(!HasStretchingControl(&form));
        // With nothing to stretch, extra height would be empty space, so the height must equal the
        // hint, or the minimum where that is larger.
        QCOMPARE(form.height(), qMax(form.sizeHint().height(), form.minimumHeight()));
        QVERIFY(form.height() < 480);
        // The footer button is wide enough for its text.
        QVERIFY(form.Long->width() >= form.Long->sizeHint().width());
        QVERIFY(form.Note->minimumWidth() >= 300);
        QVERIFY(Area().contains(form.frameGeometry()));
        QVERIFY(TAppFormFit::AlreadyFitted(&form));
        QVERIFY(TAppFormFitMarker::Find(&form));
    }

    void listGetsRoomForThreeRows()
    {
        TfrmList form;
        form.show();
        QCoreApplication::processEvents();
        QVERIFY(HasStretchingControl(&form));
        // Three rows plus the header: rows of 24 and a header of 26 would need at least 98 pixels.
        const int rows = 3 * form.Grid->verticalHeader()->defaultSectionSize();
        QVERIFY(form.Grid->minimumHeight() >= rows + form.Grid->horizontalHeader()->sizeHint().height());
        QVERIFY(form.Grid->height() >= form.Grid->minimumHeight());
    }

    void windowMadeSmallerByTheUserStaysSo()
    {
        TfrmList form;
        form.show();
        QCoreApplication::processEvents();
        // Just above the minimum, so the resize is not clamped and the exact size can be compared
        // later.
        const QSize smaller = form.minimumSize() + QSize(10, 10);
        // Without this the window would already satisfy its hint, and showing it again could not
        // prove that the user's size is respected.
        QVERIFY(smaller.width() < form.sizeHint().width() || smaller.height() < form.sizeHint().height());
        form.resize(smaller);
        // Hiding and showing again gives the fit a second chance to run, which must not enlarge
        // the window.
        form.hide();
        form.show();
        QCoreApplication::processEvents();
        QCOMPARE(form.size(), smaller);
    }

    void changedContentIsFittedAgain()
    {
        TfrmFields form;
        form.show();
        QCoreApplication::processEvents();
        QVERIFY(TAppFormFit::AlreadyFitted(&form));
        const int before = form.height();
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Dłuższy opis projektu, który zajmie kilka wierszy. ");
        form.Note->setText(text);
        // The fit is outdated as soon as the text changes, but the new one comes later from the
        // event loop, hence the waiting checks below.
        QVERIFY(!TAppFormFit::AlreadyFitted(&form));
        QTRY_VERIFY(form.height() > before);
        // Either the whole wrapped text fits at the current width, or the window has already
        // reached the height of the work area.
        QTRY_VERIFY(form.height() >= form.layout()->totalHeightForWidth(form.width()) ||
                    form.frameGeometry().height() >= Area().height());
        QVERIFY(Area().contains(form.frameGeometry()));
    }

    void contentLargerThanTheMonitorStaysOnIt()
    {
        TfrmFields form;
        auto* huge = new QLabel(QStringLiteral("Duży"), &form);
        huge->setMinimumSize(Area().width() + 300, 50);
        form.Body()->AddItem(huge, QString(), ahLeft);
        form.show();
        QCoreApplication::processEvents();
        QVERIFY(Area().contains(form.frameGeometry()));
        QVERIFY(form.frameGeometry().width() == Area().width());
        QVERIFY(form.minimumWidth() <= Area().width());
        // Nothing is squeezed: the body scrolls to what does not fit, the footer stays in sight.
        QVERIFY(huge->width() >= Area().width() + 300);
        // A scroll area's content sits in its viewport, so the area is the grandparent of the
        // body. The cast gives null if that nesting changes.
        auto* area = qobject_cast<QScrollArea*>(form.Body()->parentWidget()->parentWidget());
        QVERIFY(area);
        // The scroll range must cover what the viewport cannot show: content of 2220 in a viewport
        // of 1900 needs at least 320.
        QTRY_VERIFY(area->horizontalScrollBar()->maximum() >= huge->width() - area->viewport()->width());
        QVERIFY(form.rect().contains(QRect(form.Long->mapTo(&form, QPoint(0, 0)), form.Long->size())));
    }

    // A body taller than the monitor scrolls down, and sideways only where the monitor is
    // narrower than its content: the window is made wide enough for it.
    void tallBodyScrollsDownOnly()
    {
        TfrmFields form;
        auto* tall = new QLabel(QStringLiteral("Wysoki"), &form);
        // Leaves 120 pixels for margins, frame and the vertical scroll bar, which takes its width
        // from the viewport and would otherwise force sideways scrolling.
        const int width = Area().width() - 120;
        tall->setMinimumSize(width, Area().height() + 300);
        form.Body()->AddItem(tall, QString(), ahLeft);
        form.show();
        QCoreApplication::processEvents();
        auto* area = qobject_cast<QScrollArea*>(form.Body()->parentWidget()->parentWidget());
        QVERIFY(area);
        QVERIFY(Area().contains(form.frameGeometry()));
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        QVERIFY(tall->width() >= width);
    }

    // A window left maximised with a normal size larger than the monitor (set at another scale
    // or on a larger screen) comes back, un-maximised, inside the work area.
    void windowLeavingMaximisedComesInsideTheWorkArea()
    {
        TfrmList form;
        form.show();
        QCoreApplication::processEvents();
        form.showMaximized();
        QCoreApplication::processEvents();
        // The right edge would lie 440 pixels beyond the area and the bottom edge 340, so a plain
        // restore of this size could not pass.
        form.setGeometry(QRect(Area().topLeft() + QPoint(40, 40), Area().size() + QSize(400, 300)));
        form.showMaximized();
        QCoreApplication::processEvents();
        form.showNormal();
        QTRY_VERIFY2(Area().contains(form.frameGeometry()),
                     qPrintable(QStringLiteral("%1 %2")
                                    .arg(form.frameGeometry().width())
                                    .arg(form.frameGeometry().height())));
        QVERIFY(form.minimumWidth() <= Area().width());
    }

    // A window opens centred on the main window, or on its monitor where there is none.
    void windowsOpenCentred()
    {
        // In an area of 1920 by 1040 this window's centre is near x = 880 while the monitor's is
        // near 960, so centring on the wrong one is noticed.
        QWidget main;
        // Off the monitor's centre, with room around it for the window.
        main.setGeometry(QRect(Area().topLeft() + QPoint(80, 120), Area().size() * 7 / 8 - QSize(80, 120)));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        SetAppMainWindow(&main);
        // Gives the larger of the two axis distances. One pixel is allowed because halving an odd
        // size rounds.
        const auto offCentre = [](const QWidget& AWindow, const QPoint& ACentre) {
            const QPoint offset = AWindow.frameGeometry().center() - ACentre;
            return qMax(qAbs(offset.x()), qAbs(offset.y()));
        };
        {
            TfrmFields form;
            form.show();
            QCoreApplication::processEvents();
            QVERIFY(offCentre(form, main.frameGeometry().center()) <= 1);
            QVERIFY(Area().contains(form.frameGeometry()));
        }
        main.hide();
        // Each window as built, not where the one before was left.
        cleanup();
        {
            TfrmFields form;
            form.show();
            QCoreApplication::processEvents();
            QVERIFY(offCentre(form, Area().center()) <= 1);
        }
    }
};

ORVELA_TEST_MAIN(TTestAppFormFit)
#include "tst_uAppFormFit.moc"
