/*
 * Checks how windows store their placement in the user registry and get it back when opened again.
 * The first tests feed PlacementRect and PlacementOfRect plain numbers; the later ones open a
 * sample window, move it, let it close or be destroyed, and then read the registry or open a
 * second window of the same class. Values are kept per application and window class, so init
 * empties the shared "Okna" branch before a test or table row runs. Inner blocks in the tests end
 * a window's life, and with it its saving, before the next step reads.
 */
#include "uTestSupport.h"

#include "uTestListModels.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppFormFit.h"
#include "ui/uAppFormState.h"
#include "ui/uAppScale.h"
#include "ui/uAppUi.h"

#include "foundation/uAppRegistry.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// A list window as list windows are built: the header, a grid taking the free height, buttons.
class TfrmPlacementList : public TAppCodeForm
{
    Q_OBJECT
public:
    TfrmPlacementList() : TAppCodeForm(nullptr, QStringLiteral("Lista projektów"))
    {
        // The grid is what lets this window keep a stored height; compare TfrmPlacementFields,
        // which returns to its fitted one.
        Grid = AddGrid(Body(), 200);
        ShowNames(Grid, {}, QStringLiteral("Nazwa"), 200);
        AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel);
    }
    TAppListView* Grid;
};

// A window with nothing that takes free height.
class TfrmPlacementFields : public TAppCodeForm
{
    Q_OBJECT
public:
    TfrmPlacementFields() : TAppCodeForm(nullptr, QStringLiteral("Dane"))
    {
        AddText(Body(), QStringLiteral("Nazwa:"), 100);
        AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel);
    }
};

// A list beside a text that takes the free width: the list's width is the one kept.
class TfrmPlacementSplit : public TAppCodeForm
{
    Q_OBJECT
public:
    TfrmPlacementSplit() : TAppCodeForm(nullptr, QStringLiteral("Podział"))
    {
        // Creation order sets the pane index: the list is pane 0 and the text pane 1. Only pane 1
        // has a stretch factor, so extra width goes to the text and the list's width is worth
        // storing.
        Split = new QSplitter(Qt::Horizontal, this);
        new QListWidget(Split);
        Text = new QPlainTextEdit(Split);
        Split->setStretchFactor(1, 1);
        Body()->AddItem(Split, QString(), ahClient, avClient);
    }
    QSplitter* Split;
    QPlainTextEdit* Text;
};

// Builds the group for a window class under "Okna" and the application's name, in the form
// QSettings-style calls such as beginGroup take.
QString Group(const QString& AClass)
{
    return RegistryGroup(QStringLiteral("Okna\\") + QCoreApplication::applicationName() + QLatin1Char('\\') +
                         AClass);
}

// The work area of the primary screen, without task bars and the like.
QRect Area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Events are processed before the window is handed over, so work queued by show() is done when the
// caller measures it. The caller owns the window, and leaving the scope destroys it.
template <typename T> std::unique_ptr<T> Shown()
{
    auto window = std::make_unique<T>();
    window->show();
    QCoreApplication::processEvents();
    return window;
}

} // namespace

// Lets the test table hold TFormPlacement values; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TFormPlacement)

class TTestAppFormState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void init()
    {
        // The sync writes the removal out, so registry objects opened later do not see old values.
        // One test also calls init halfway through.
        const auto registry = OpenUserRegistry();
        registry->remove(QStringLiteral("Okna"));
        registry->sync();
    }

    void placementComesBackOnAMonitor_data()
    {
        QTest::addColumn<TFormPlacement>("stored");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QRect>("expected");
        // Centre 1000,500; 800 x 560 at 100 %; 1000 x 700 pixels at 125 %.
        const TFormPlacement at125{1000, 500, 800, 560, 1000, 700, 125, false};
        // The left edge is 1000 - 1000/2 = 500 and the top 500 - 700/2 = 150.
        QTest::newRow("same scale: the pixel size") << at125 << 125 << QRect(500, 150, 1000, 700);
        // The stored pixels belong to 125 %, so 800 x 560 is multiplied by 1.5 to 1200 x 840
        // around the same centre: left 400, top 80.
        QTest::newRow("other scale: from the size at 100 %") << at125 << 150 << QRect(400, 80, 1200, 840);
        // Zero pixel sizes mean "not stored": 800 x 560 times 1.25 gives 1000 x 700 again.
        QTest::newRow("pixel sizes missing: from the size at 100 %")
            << TFormPlacement{1000, 500, 800, 560, 0, 0, 0, false} << 125 << QRect(500, 150, 1000, 700);
        QTest::newRow("larger than the work area: cut, left on its edge")
            << TFormPlacement{960, 500, 2500, 1500, 2500, 1500, 100, false} << 100 << QRect(0, 0, 1920, 1040);
        // Centred, it would span 1700 to 2100 and 880 to 1180. It is moved, not cut, to end at
        // 1920 and 1040.
        QTest::newRow("centre near the right edge: moved inside")
            << TFormPlacement{1900, 1030, 400, 300, 400, 300, 100, false} << 100
            << QRect(1520, 740, 400, 300);
        QTest::newRow("on the second monitor")
            << TFormPlacement{2880, 600, 600, 400, 600, 400, 100, false} << 100 << QRect(2580, 400, 600, 400);
        // The monitors end at 3840, so the left edge becomes 3840 - 600 = 3240; the height
        // position still fits and stays.
        QTest::newRow("second monitor disconnected: on the nearest one")
            << TFormPlacement{4800, 600, 600, 400, 600, 400, 100, false} << 100 << QRect(3240, 400, 600, 400);
        // The first monitor is nearer to 700,1800 than the second. The top becomes 1040 - 400 =
        // 640, measured from the work area, not from the full 1080.
        QTest::newRow("resolution lowered: centre below every monitor")
            << TFormPlacement{700, 1800, 600, 400, 600, 400, 100, false} << 100 << QRect(400, 640, 600, 400);
    }
    void placementComesBackOnAMonitor()
    {
        QFETCH(TFormPlacement, stored);
        QFETCH(int, percent);
        QFETCH(QRect, expected);
        // Each entry pairs the whole monitor with its work area. The first loses 40 pixels at the
        // bottom; the second, to its right, loses none.
        const std::vector<TMonitorArea> monitors = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                                    {QRect(1920, 0, 1920, 1200), QRect(1920, 0, 1920, 1200)}};
        const std::optional<QRect> rect = PlacementRect(stored, monitors, percent);
        QVERIFY(rect);
        QCOMPARE(*rect, expected);
    }

    void tooSmallOrNoMonitorIsIgnored()
    {
        const std::vector<TMonitorArea> monitors = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
        // One side of 99 is enough to refuse a placement, whichever side it is.
        QVERIFY(!PlacementRect({500, 500, 99, 400, 99, 400, 100, false}, monitors, 100));
        QVERIFY(!PlacementRect({500, 500, 400, 99, 400, 99, 100, false}, monitors, 100));
        // With no monitor there is nowhere to put the window, so the result is empty.
        QVERIFY(!PlacementRect({500, 500, 400, 400, 400, 400, 100, false}, {}, 100));
    }

    void savedSizesAreAt100Percent()
    {
        // 1001 x 751 pixels at 150 %: 667.33 and 500.67 at 100 %, rounded to the nearest.
        const TFormPlacement placement = PlacementOfRect(QRect(10, 20, 1001, 751), 150, true);
        // The centre uses whole-number halves: 10 + 1001/2 = 510 and 20 + 751/2 = 395.
        QCOMPARE(placement.SrodekX, 510);
        QCOMPARE(placement.SrodekY, 395);
        QCOMPARE(placement.Szerokosc, 667);
        QCOMPARE(placement.Wysokosc, 501);
        QCOMPARE(placement.SzerokoscPx, 1001);
        QCOMPARE(placement.WysokoscPx, 751);
        QCOMPARE(placement.Skala, 150);
        QVERIFY(placement.Zmaksymalizowane);
        // Halves round away from zero, so -1.5 gives -2, and a zero divisor gives 0.
        QCOMPARE(MulDiv(-3, 1, 2), -2);
        QCOMPARE(MulDiv(5, 1, 0), 0);
    }

    void movedAndResizedWindowComesBack()
    {
        QRect moved;
        {
            auto window = Shown<TfrmPlacementList>();
            window->setGeometry(60, 50, 520, 430);
            // Read back rather than assumed, so the comparison uses the geometry the window really
            // took.
            moved = window->geometry();
            window->close();
        }
        const auto registry = OpenUserRegistry();
        registry->beginGroup(Group(QStringLiteral("TfrmPlacementList")));
        // Exactly the eight values below: a window without a splitter stores nothing more.
        QCOMPARE(registry->childKeys().size(), 8);
        for (const char* name : {"SrodekX", "SrodekY", "Szerokosc", "Wysokosc", "SzerokoscPx", "WysokoscPx",
                                 "Skala", "Zmaksymalizowane"})
            QVERIFY2(registry->contains(QLatin1String(name)), name);
        // Widths are stored at 100 %, so 520 comes back unchanged only because the test runs at
        // that scale, as the next check confirms.
        QCOMPARE(registry->value(QStringLiteral("Szerokosc")).toInt(), 520);
        QCOMPARE(registry->value(QStringLiteral("Skala")).toInt(), 100);
        QCOMPARE(registry->value(QStringLiteral("Zmaksymalizowane")).toInt(), 0);

        auto again = Shown<TfrmPlacementList>();
        QCOMPARE(again->size(), moved.size());
        // The centre is what is stored, so the centre is compared.
        QCOMPARE(PlacementCentre(again->geometry()), PlacementCentre(moved));
    }

    void windowDestroyedWhileShownSavesUnderItsOwnClass()
    {
        {
            auto window = Shown<TfrmPlacementList>();
            // The window is destroyed without close(). Once the derived destructor has finished, a
            // class name asked of the object is that of a base class, so a key worked out that
            // late would be wrong. The default of 0 below makes a missing value fail.
            window->setGeometry(80, 70, 450, 380);
        }
        QCOMPARE(TAppFormState::ReadInteger(Group(QStringLiteral("TfrmPlacementList")),
                                            QStringLiteral("Szerokosc"), 0),
                 450);
    }

    void splitterComesBackWithinItsLimit()
    {
        int total = 0;
        {
            auto window = Shown<TfrmPlacementSplit>();
            // The sum of both panes, without the handle between them; the limit below is worked
            // out from it.
            total = window->Split->sizes().at(0) + window->Split->sizes().at(1);
            window->Split->setSizes({150, total - 150});
            window->close();
        }
        const QString key = QStringLiteral("Okna\\") + QCoreApplication::applicationName() +
                            QStringLiteral("\\TfrmPlacementSplit");
        // The reading and writing functions accept this backslash path as well as the form Group
        // returns.
        QCOMPARE(TAppFormState::ReadInteger(key, QStringLiteral("Rozdzielacz1"), 0), 150);
        {
            auto window = Shown<TfrmPlacementSplit>();
            QCOMPARE(window->Split->sizes().at(0), 150);
            window->close();
        }
        // Too large: the other side keeps its minimum and 60 pixels more.
        TAppFormState::WriteInteger(key, QStringLiteral("Rozdzielacz1"), 5000);
        auto window = Shown<TfrmPlacementSplit>();
        // With 700 pixels in total and a text minimum of 75, the list would get at most 700 - 75 -
        // 60 = 565 instead of 5000.
        const int limit = total - window->Text->minimumSizeHint().width() - 60;
        QCOMPARE(window->Split->sizes().at(0), limit);
    }

    void fixedSizeWindowsNeitherRestoreNorSave()
    {
        QDialog fixed;
        fixed.setFixedSize(300, 200);
        fixed.show();
        QCoreApplication::processEvents();
        QVERIFY(!TAppWindowState::CanRestore(&fixed));
        fixed.close();
        // Closing must leave no trace: even the class's key is absent.
        QVERIFY(!TAppFormState::KeyExists(Group(QStringLiteral("QDialog"))));
        // The temporary window lives until the end of the full expression, so the raw pointer is
        // valid during the call.
        QVERIFY(TAppWindowState::CanRestore(Shown<TfrmPlacementList>().get()));
    }

    void ctrlShiftAtOpeningGivesTheFittedPlacement()
    {
        QRect fitted;
        {
            auto window = Shown<TfrmPlacementList>();
            fitted = window->geometry();
            window->setGeometry(30, 20, 700, 560);
            window->close();
        }
        // A separate widget takes the key events because the keys must already be down when the
        // window under test is created.
        QWidget keys;
        QTest::keyPress(&keys, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(TAppWindowState::FittedPlacementRequested());
        auto window = Shown<TfrmPlacementList>();
        // Released only after the window has opened; otherwise the request would be gone before
        // the placement is chosen.
        QTest::keyRelease(&keys, Qt::Key_Shift, Qt::NoModifier);
        QVERIFY(!TAppWindowState::FittedPlacementRequested());
        QCOMPARE(window->geometry(), fitted);
        // Closed, the fitted placement replaces the stored one.
        window->close();
        QCOMPARE(TAppFormState::ReadInteger(Group(QStringLiteral("TfrmPlacementList")),
                                            QStringLiteral("Szerokosc"), 0),
                 fitted.width());
    }

    void placementOffEveryMonitorComesBackOntoOne()
    {
        // Pixel sizes and scale are left out, so the size comes from the 100 % values. A centre at
        // 5000 lies right of the screen, which should bring the window to the right edge.
        TAppFormState::WriteValues(QStringLiteral("Okna\\") + QCoreApplication::applicationName() +
                                       QStringLiteral("\\TfrmPlacementList"),
                                   {{QStringLiteral("SrodekX"), 5000},
                                    {QStringLiteral("SrodekY"), 300},
                                    {QStringLiteral("Szerokosc"), 400},
                                    {QStringLiteral("Wysokosc"), 300},
                                    {QStringLiteral("Zmaksymalizowane"), 0}});
        auto window = Shown<TfrmPlacementList>();
        QVERIFY2(Area().contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(window->x()).arg(window->width())));
        QCOMPARE(window->width(), 400);
        // The frame, not just the client area, must touch the edge, so borders count towards the
        // fit.
        QCOMPARE(window->frameGeometry().right(), Area().right());
    }

    void halfWrittenPlacementIsIgnored()
    {
        // Sizes without the centre (an interrupted writer of an older version): not applied.
        QRect fitted;
        {
            auto window = Shown<TfrmPlacementList>();
            fitted = window->geometry();
            window->hide();
        }
        // Clears whatever the first window stored. It has to come after the block, when that
        // window is gone, so that the two sizes below are the only values.
        init();
        const QString key = QStringLiteral("Okna\\") + QCoreApplication::applicationName() +
                            QStringLiteral("\\TfrmPlacementList");
        TAppFormState::WriteValues(key,
                                   {{QStringLiteral("Szerokosc"), 300}, {QStringLiteral("Wysokosc"), 250}});
        QVERIFY(!TAppFormState::ReadFormPlacement(key));
        auto window = Shown<TfrmPlacementList>();
        QCOMPARE(window->geometry(), fitted);
    }

    void windowWithoutStretchingControlKeepsItsFittedHeight()
    {
        int fittedHeight = 0;
        {
            auto window = Shown<TfrmPlacementFields>();
            fittedHeight = window->height();
            // The extra 150 pixels are the part that must not return: no control here could fill
            // them. The width of 520 does return.
            window->setGeometry(40, 40, 520, fittedHeight + 150);
            window->close();
        }
        auto window = Shown<TfrmPlacementFields>();
        QCOMPARE(window->width(), 520);
        QCOMPARE(window->height(), fittedHeight);
    }

    void maximisedWindowSavesItsNormalRectangle()
    {
        QRect normal;
        {
            auto window = Shown<TfrmPlacementList>();
            window->setGeometry(70, 60, 480, 400);
            normal = window->geometry();
            window->showMaximized();
            QCoreApplication::processEvents();
            window->close();
        }
        const QString group = Group(QStringLiteral("TfrmPlacementList"));
        // The default of -1 tells a missing value from a stored 0.
        QCOMPARE(TAppFormState::ReadInteger(group, QStringLiteral("Zmaksymalizowane"), -1), 1);
        QCOMPARE(TAppFormState::ReadInteger(group, QStringLiteral("Szerokosc"), 0), normal.width());
        auto again = Shown<TfrmPlacementList>();
        // The maximised state may arrive after show() returns, so the check waits for it.
        QTRY_VERIFY(again->windowState() & Qt::WindowMaximized);
        QCOMPARE(again->normalGeometry().size(), normal.size());
    }

    // A window whose content grows after it opened (a status text arriving) keeps its centre,
    // and the whole window stays inside the work area even when it opened at its edge.
    void aGrowingWindowKeepsItsCentre()
    {
        QDialog window;
        auto* label = new QLabel(QStringLiteral("Trwa kopia."), &window);
        (new QVBoxLayout(&window))->addWidget(label);
        window.show();
        // Positions are compared by the outer frame, so the window has to be on screen before it
        // is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area = window.screen()->availableGeometry();
        const QString longText = QStringLiteral("Wykonano kopię bazy danych: ") + QString(60, QLatin1Char('x'));

        window.move(area.center() - window.rect().center());
        const QPoint centre = window.frameGeometry().center();
        const int width = window.width();
        // The change is passed as a callback, so KeepWindowCentre can act around it: the text
        // grows inside the call and the window is placed again before it returns.
        KeepWindowCentre(&window, [&] { label->setText(longText); });
        // Without real growth the centre check below would prove nothing.
        QVERIFY(window.width() > width);
        const QPoint shift = window.frameGeometry().center() - centre;
        // One pixel of tolerance, as a centre in whole pixels can shift when a size changes
        // between odd and even.
        QVERIFY2(qAbs(shift.x()) <= 1 && qAbs(shift.y()) <= 1,
                 qPrintable(QStringLiteral("centre moved from %1,%2 to %3,%4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(window.frameGeometry().center().x())
                                .arg(window.frameGeometry().center().y())));

        label->setText(QStringLiteral("Trwa kopia."));
        // Drops any minimum left from the long text, so that adjustSize can shrink the window
        // again.
        window.setMinimumSize(0, 0);
        window.adjustSize();
        // right() is the last pixel inside, hence the + 1: with an area ending at 1919 and a frame
        // of 300, x is 1620 and the frame ends exactly at 1919. Growing around its centre would
        // now push it out.
        window.move(area.right() + 1 - window.frameGeometry().width(), area.top());
        KeepWindowCentre(&window, [&] { label->setText(longText); });
        QVERIFY(area.contains(window.frameGeometry()));
    }
};

ORVELA_TEST_MAIN(TTestAppFormState)
#include "tst_uAppFormState.moc"
