/*
 * Checks the window scaling: how a percentage is detected, stored and announced, and how windows
 * and their controls are resized when it changes. Most sizing tests build a TScaledWindow, call
 * ApplyScale or show it, switch the scale with SetScale and compare the measured sizes with those
 * computed from 100 %. The recurring rule is that sizes derive from their 100 % values, so no
 * sequence of changes may accumulate rounding. Scale, hooks and the stored value are shared by the
 * whole process; cleanup resets the hooks and the scale, and tests that write the stored value
 * remove it themselves.
 */
#include "uTestSupport.h"

#include "ui/uAppIcons.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppRegistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A window with one of each kind of size the scale changes.
class TScaledWindow : public QWidget
{
public:
    TScaledWindow()
    {
        resize(400, 300);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(6);
        Title = new QLabel(QStringLiteral("Tytuł"), this);
        QFont big = font();
        big.setPointSizeF(18);
        Title->setFont(big);
        layout->addWidget(Title);
        Bold = new QLabel(QStringLiteral("Pogrubiony"), this);
        // Only the weight is set on this font, so the label takes its point size from the window.
        // Its size must therefore grow once with the window's font and not a second time on its
        // own: at 150 % it is 1.5 times the base, never 2.25 times.
        QFont bold;
        bold.setBold(true);
        Bold->setFont(bold);
        layout->addWidget(Bold);
        Button = new QPushButton(QStringLiteral("Zapisz"), this);
        Button->setFixedSize(120, 32);
        Button->setIconSize(QSize(16, 16));
        layout->addWidget(Button);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(4);
        layout->addLayout(grid);
        Table = new QTableView(this);
        // An odd height exposes chained rounding. 101 becomes 152 at 150 %; going on to 125 % from
        // 152 would give 127, while computing from 101 gives 126.
        Table->setMinimumHeight(101);
        Table->verticalHeader()->setDefaultSectionSize(26);
        grid->addWidget(Table, 0, 0);
    }

    QLabel* Title;
    QLabel* Bold;
    QPushButton* Button;
    QTableView* Table;

    // One measurement of everything the scale touches. Sizes and Expected fill it by position, so
    // a new field has to be added at the same place in both, and in Describe if a failure should
    // show it.
    struct TSizes
    {
        QSize Window;
        QSize Button;
        int TableMinimum;
        int RowHeight;
        int Margin;
        int Spacing;
        int GridSpacing;
        qreal Font;
        qreal TitleFont;
        qreal BoldFont;
        QSize Icon;
        // Compares every field exactly, the fonts' floating-point sizes included, so Expected has
        // to reach the same values and not merely close ones.
        bool operator==(const TSizes&) const = default;
    };

    TSizes Sizes() const
    {
        // Index 3 is the grid because the title, the bold label and the button were added to the
        // layout before it. Inserting a widget ahead of the grid makes this cast wrong.
        auto* grid = static_cast<QGridLayout*>(layout()->itemAt(3)->layout());
        return {size(),
                Button->size(),
                Table->minimumHeight(),
                Table->verticalHeader()->defaultSectionSize(),
                layout()->contentsMargins().left(),
                layout()->spacing(),
                grid->horizontalSpacing(),
                font().pointSizeF(),
                Title->font().pointSizeF(),
                Bold->font().pointSizeF(),
                Button->iconSize()};
    }
};

// Text for a failed comparison. Qt Test releases the result with delete[], which is why it is a
// qstrdup copy and not a pointer into the temporary string. Only the icon's width is printed, so
// two results differing in icon height alone look the same.
char* Describe(const TScaledWindow::TSizes& ASizes)
{
    return qstrdup(
        qPrintable(QStringLiteral("window %1x%2 button %3x%4 table %5 row %6 margin %7 spacing %8/%9 "
                                  "font %10/%11/%12 icon %13")
                       .arg(ASizes.Window.width())
                       .arg(ASizes.Window.height())
                       .arg(ASizes.Button.width())
                       .arg(ASizes.Button.height())
                       .arg(ASizes.TableMinimum)
                       .arg(ASizes.RowHeight)
                       .arg(ASizes.Margin)
                       .arg(ASizes.Spacing)
                       .arg(ASizes.GridSpacing)
                       .arg(ASizes.Font)
                       .arg(ASizes.TitleFont)
                       .arg(ASizes.BoldFont)
                       .arg(ASizes.Icon.width())));
}

// Computes what the window should measure at APercent, always from the 100 % sizes. Pixels are
// rounded with halves going up: a row of 26 becomes 32.5 and so 33 at 125 %, a margin of 10
// becomes 13. Font sizes stay fractional. The 18 and 16 repeat the title font and icon size set in
// the TScaledWindow constructor.
TScaledWindow::TSizes Expected(const TScaledWindow::TSizes& A100, int APercent, qreal ABaseFont)
{
    auto px = [&](int AValue) { return int(std::lround(AValue * APercent / 100.0)); };
    return {QSize(px(A100.Window.width()), px(A100.Window.height())),
            QSize(px(A100.Button.width()), px(A100.Button.height())),
            px(A100.TableMinimum),
            px(A100.RowHeight),
            px(A100.Margin),
            px(A100.Spacing),
            px(A100.GridSpacing),
            ABaseFont * APercent / 100.0,
            18.0 * APercent / 100.0,
            ABaseFont * APercent / 100.0,
            QSize(px(16), px(16))};
}

} // namespace

namespace QTest {
// The specialisation has to stand before the first QCOMPARE of two TSizes, since that comparison
// would otherwise instantiate the general template.
template <> char* toString(const TScaledWindow::TSizes& ASizes)
{
    return Describe(ASizes);
}
} // namespace QTest

class TTestAppScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void cleanup()
    {
        // The hooks go first, because tests install lambdas that refer to their own local
        // variables, and those are gone by now. The SetScale at the end could otherwise still call
        // them.
        AppScaleTesting::SetStepHook(nullptr);
        SetFormShowingHook(nullptr);
        SetFormShownHook(nullptr);
        SetScalePersistHook(nullptr);
        SetScale(100, false);
    }

    void detectsScaleFromTheMonitor_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("scale");
        QTest::newRow("2560x1440") << 2560 << 1440 << 96 << 150;
        QTest::newRow("1920x1080") << 1920 << 1080 << 96 << 125;
        // Density counts: 1920x1080 at 144 dpi has the room of 1280x720 at 96 dpi, so nothing is
        // enlarged. In the same way 3840x2160 at 192 dpi equals 1920x1080 and gets 125.
        QTest::newRow("1920x1080 at 144 dpi") << 1920 << 1080 << 144 << 100;
        // Higher than the 1920x1080 monitor but narrower, and still 100: height alone is not
        // enough.
        QTest::newRow("1600x1200") << 1600 << 1200 << 96 << 100;
        QTest::newRow("2400x1350 exactly") << 2400 << 1350 << 96 << 150;
        QTest::newRow("3840x2160 at 192 dpi") << 3840 << 2160 << 192 << 125;
        // A density of 0 must not be divided by; the pixels are taken as they are, giving the same
        // 150 as at 96 dpi.
        QTest::newRow("no density reported") << 2560 << 1440 << 0 << 150;
    }

    void detectsScaleFromTheMonitor()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, dpi);
        QFETCH(int, scale);
        QCOMPARE(DetectScale(width, height, dpi), scale);
    }

    void readsTheStoredScale_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("125") << QVariant(125) << 125;
        QTest::newRow("150") << QVariant(150) << 150;
        QTest::newRow("110 is not a scale") << QVariant(110) << 100;
        QTest::newRow("0") << QVariant(0) << 100;
        QTest::newRow("text") << QVariant(QStringLiteral("duża")) << 100;
    }

    void readsTheStoredScale()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        OpenUserRegistry()->setValue(QStringLiteral("SkalaOkien"), stored);
        // An unusable stored value and a missing one are different answers: 110, 0 or text read as
        // 100, whereas a removed value gives no scale at all, leaving the caller free to choose
        // one.
        QCOMPARE(ReadStoredScale(), std::optional<int>(expected));
        OpenUserRegistry()->remove(QStringLiteral("SkalaOkien"));
        QCOMPARE(ReadStoredScale(), std::nullopt);
    }

    void storedScaleIsReadAtTheFirstInstall()
    {
        OpenUserRegistry()->setValue(QStringLiteral("SkalaOkien"), 110);
        // Forgets that the scale was initialised, so the next InstallScaling may read the stored
        // value. The stored 110 would yield 100, which is how the test tells the two cases apart:
        // 150 survives the first install, and after another reset the stored value wins.
        AppScaleTesting::ResetInitialisation();
        SetScale(150, false); // a choice made before counts as the initialisation
        InstallScaling();
        QCOMPARE(CurrentScale(), 150);
        AppScaleTesting::ResetInitialisation();
        InstallScaling();
        QCOMPARE(CurrentScale(), 100);
        OpenUserRegistry()->setValue(QStringLiteral("SkalaOkien"), 125);
        AppScaleTesting::ResetInitialisation();
        InstallScaling();
        QCOMPARE(CurrentScale(), 125);
        OpenUserRegistry()->remove(QStringLiteral("SkalaOkien"));
    }

    void savingNormalisesAndTellsTheHook()
    {
        QList<int> persisted;
        SetScalePersistHook([&](int APercent) { persisted << APercent; });
        int told = 0;
        QObject owner;
        AddScaleListener(&owner, [&] { ++told; });
        AddScaleListener(&owner, [&] { told += 100; }); // one listener per owner
        // 175 is not an offered scale and becomes 100 before it is applied, stored and passed to
        // the persist hook. The listener is told although the scale was 100 already.
        SetScale(175, true);
        QCOMPARE(CurrentScale(), 100);
        QCOMPARE(OpenUserRegistry()->value(QStringLiteral("SkalaOkien")).toInt(), 100);
        SetScale(125, true);
        QCOMPARE(OpenUserRegistry()->value(QStringLiteral("SkalaOkien")).toInt(), 125);
        QCOMPARE(persisted, QList<int>({100, 125}));
        SetScale(150, false);
        QCOMPARE(persisted.size(), 2);
        // Three calls to SetScale, three single steps: the first listener of an owner stays and
        // the second is ignored. Had the second replaced it, the count would be 300, and with both
        // it would be 303.
        QCOMPARE(told, 3);
        RemoveScaleListener(&owner);
        // Removing an owner that is no longer registered is allowed. The real change to 100 that
        // follows must leave the count alone.
        RemoveScaleListener(&owner);
        SetScale(100, false);
        QCOMPARE(told, 3);
        OpenUserRegistry()->remove(QStringLiteral("SkalaOkien"));
    }

    void captionsAndItems()
    {
        QCOMPARE(ScaleCaption(125), QStringLiteral("125%"));
        QComboBox box;
        box.addItem(QStringLiteral("stary"));
        FillScaleItems(&box);
        // Three and not four: filling the box drops the item that was there before.
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.itemText(IndexOfScale(150)), QStringLiteral("150%"));
        QCOMPARE(IndexOfScale(110), -1);
    }

    void repeatedChangesRestoreEverySizeExactly()
    {
        TScaledWindow window;
        ApplyScale(&window);
        const TScaledWindow::TSizes at100 = window.Sizes();
        const qreal font = at100.Font;
        // The order covers every move between two different scales, up and down. Each result is
        // checked against the sizes at 100 %, so an error carried over from the previous step
        // shows at once.
        for (int scale : {150, 125, 150, 100, 125, 100, 150}) {
            SetScale(scale, false);
            QCOMPARE(FormScalePercent(&window), scale);
            // Asked about a control, FormScalePercent answers for the window that contains it.
            QCOMPARE(FormScalePercent(window.Button), scale);
            QCOMPARE(window.Sizes(), Expected(at100, scale, font));
        }
        SetScale(100, false);
        QCOMPARE(window.Sizes(), at100);
    }

    void sizesChangedByCodeOrUserAreKept()
    {
        TScaledWindow window;
        ApplyScale(&window);
        SetScale(150, false);
        // The user makes the window larger at 150 %; at 100 % it is two thirds of that.
        window.resize(900, 600);
        SetScale(100, false);
        QCOMPARE(window.size(), QSize(600, 400));
        // A control added after the window was scaled is built at 100 % like the rest.
        SetScale(150, false);
        auto* late = new QPushButton(QStringLiteral("Później"), &window);
        late->setFixedSize(100, 30);
        // The window is at 150 % already, so this call has only the new button to bring along:
        // 100x30 becomes 150x45. The later return to 100 % shows that its original size was
        // recorded too.
        ApplyScale(&window);
        QCOMPARE(late->size(), QSize(150, 45));
        SetScale(100, false);
        QCOMPARE(late->size(), QSize(100, 30));
    }

    // A glyph is given at 100 %: set after the window was scaled, on a control the scale already
    // tracks or on one added since, it is drawn at the window's scale and never drifts.
    void glyphsSetAfterScalingFollowTheWindow()
    {
        TScaledWindow window;
        ApplyScale(&window);
        SetScale(150, false);
        LoadIconGlyph(window.Button, aiSave, 16);
        auto* late = new QPushButton(QStringLiteral("Później"), &window);
        LoadIconGlyph(late, aiAdd, 16);
        QCOMPARE(window.Button->iconSize(), QSize(24, 24));
        QCOMPARE(late->iconSize(), QSize(24, 24));
        // A repeated ApplyScale must recognise the 24 as an already scaled 16. Taking it for a new
        // size at 100 % would make it 36.
        ApplyScale(&window);
        QCOMPARE(late->iconSize(), QSize(24, 24));
        for (const int scale : {100, 125, 150, 100}) {
            SetScale(scale, false);
            const QSize expected = QSize(16, 16) * scale / 100;
            QCOMPARE(window.Button->iconSize(), expected);
            QCOMPARE(late->iconSize(), expected);
        }
        // A window never scaled takes the size as it is.
        QPushButton lone;
        LoadIconGlyph(&lone, aiAdd, 16);
        QCOMPARE(lone.iconSize(), QSize(16, 16));
    }

    void windowMinimumFollowsItsLayout()
    {
        TScaledWindow window;
        window.show();
        QCoreApplication::processEvents();
        // The minimum is set by the layout when it is activated, so it can be read only after the
        // window was shown and events were processed. The same holds after each change below.
        const QSize at100 = window.minimumSize();
        QVERIFY(!at100.isNull());
        SetScale(150, false);
        QCoreApplication::processEvents();
        QCOMPARE(window.minimumSize(), window.layout()->totalMinimumSize());
        QVERIFY(window.minimumSize().height() > at100.height());
        // Still the layout's: more content raises it.
        auto* tall = new QLabel(QStringLiteral("Wysoki"), &window);
        tall->setFixedHeight(500);
        window.layout()->addWidget(tall);
        QCoreApplication::processEvents();
        QVERIFY(window.minimumSize().height() > 500);
        // Deleting the label takes it out of the layout, which lets the minimum shrink again. With
        // the label still there, the comparison with the first minimum could not hold.
        delete tall;
        QCoreApplication::processEvents();
        SetScale(100, false);
        QCoreApplication::processEvents();
        QCOMPARE(window.minimumSize(), at100);

        // A minimum the code chose is a size like any other.
        TScaledWindow sized;
        // A minimum set by code takes precedence over the layout's, so it has to be scaled as a
        // number of its own: 600x500 becomes 900x750 and returns exactly.
        sized.setMinimumSize(600, 500);
        sized.show();
        SetScale(150, false);
        QCOMPARE(sized.minimumSize(), QSize(900, 750));
        SetScale(100, false);
        QCOMPARE(sized.minimumSize(), QSize(600, 500));
    }

    // As in the program, the event loop turns between the changes. At 150 % this window's content
    // needs more height than its proportional size, which its layout's minimum gives it; neither
    // that minimum nor that height may hold the window when it gets smaller again, nor become the
    // base of the next change: every return to a scale gives the window the same size.
    void shownWindowSizesDoNotDrift()
    {
        TScaledWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QHash<int, QSize> sizes{{100, window.size()}};
        for (int scale : {150, 100, 125, 150, 100, 125, 150, 100}) {
            SetScale(scale, false);
            QCoreApplication::processEvents();
            QCOMPARE(window.minimumSize(), window.layout()->totalMinimumSize());
            QVERIFY(window.height() >= window.minimumHeight());
            // The first visit to a scale records the window's size, and each later visit must
            // reproduce it, whichever scale came before.
            if (!sizes.contains(scale))
                sizes.insert(scale, window.size());
            QCOMPARE(window.size(), sizes.value(scale));
        }
        QCOMPARE(sizes.value(100), QSize(400, 300));
        // Only the width is fixed in advance for 125 and 150 %, because the layout's minimum may
        // raise the height above its proportional value.
        QCOMPARE(sizes.value(125).width(), 500);
        QCOMPARE(sizes.value(150).width(), 600);
    }

    void scalingThatFailsHalfWayIsNotAppliedTwice()
    {
        TScaledWindow window;
        ApplyScale(&window);
        const TScaledWindow::TSizes at100 = window.Sizes();
        // Breaks at the table, after the window, its fonts and the button were scaled.
        AppScaleTesting::SetStepHook([&](QObject* AObject) {
            if (AObject == window.Table)
                throw EAppException(QStringLiteral("awaria"));
        });
        QVERIFY_THROWS_EXCEPTION(EAppException, SetScale(150, false));
        // The window still counts as 100 % although its button is already at 150 %: the new
        // percentage is recorded only when the whole pass succeeds. That leaves the next
        // ApplyScale something to do.
        QCOMPARE(FormScalePercent(&window), 100);
        QCOMPARE(window.Button->size(), QSize(180, 48));
        // Painting must be possible again even when the pass was left by an exception; otherwise
        // the window would stay frozen on screen.
        QVERIFY(window.updatesEnabled());
        AppScaleTesting::SetStepHook(nullptr);
        // The second pass finishes the rest without touching what is done: the table's minimum
        // goes from 101 to 152, while the button stays 180 wide instead of growing to 270.
        ApplyScale(&window);
        QCOMPARE(FormScalePercent(&window), 150);
        QCOMPARE(window.Sizes(), Expected(at100, 150, at100.Font));
        SetScale(100, false);
        QCOMPARE(window.Sizes(), at100);
    }

    // Records the order of the steps around a show: the showing hook, then the scaling, then the
    // shown hook, which already sees 150 %. Every preparation adds two entries, so the size of the
    // list tells how often it ran.
    void pipelineRunsOncePerShow()
    {
        QStringList steps;
        SetFormShowingHook([&](QWidget*) { steps << QStringLiteral("przed"); });
        SetFormShownHook([&](QWidget* AForm) {
            steps << QStringLiteral("po %1").arg(FormScalePercent(AForm));
            // A show caused by a step itself is not prepared again.
            AForm->hide();
            AForm->show();
        });
        SetScale(150, false);
        TScaledWindow window;
        int rescaled = 0;
        connect(TAppScaleMarker::Ensure(&window), &TAppScaleMarker::Rescaled, this, [&] { ++rescaled; });
        window.show();
        QCOMPARE(steps, QStringList({QStringLiteral("przed"), QStringLiteral("po 150")}));
        QCOMPARE(rescaled, 1);
        // Showing a visible window is no new show, so the list does not grow. Only the hide and
        // show that follow prepare it again, taking the count from 2 to 4.
        window.show();
        QCOMPARE(steps.size(), 2);
        window.hide();
        window.show();
        QCOMPARE(steps.size(), 4);
        QCOMPARE(rescaled, 1); // shown again at the same scale: nothing to rescale

        // A visible window is fitted again after a change of scale.
        SetScale(100, false);
        QCOMPARE(steps.last(), QStringLiteral("po 100"));
        QCOMPARE(rescaled, 2);
    }

    // An exception in the showing hook skips the remaining steps, so the shown hook is not called,
    // but it does not reach the caller of show() and the window appears. The failure is not
    // remembered: the next show runs the steps in full.
    void failingStepsDoNotStopTheShow()
    {
        int shown = 0;
        SetFormShowingHook([](QWidget*) { throw EAppException(QStringLiteral("awaria")); });
        SetFormShownHook([&](QWidget*) { ++shown; });
        TScaledWindow window;
        window.show();
        QVERIFY(window.isVisible());
        QCOMPARE(shown, 0);
        window.hide();
        SetFormShowingHook(nullptr);
        window.show();
        QCOMPARE(shown, 1);
    }

    // A window's context menus and their submenus, windows of their own, are drawn in the window's
    // font at every scale, also menus of a control inside the window.
    void contextMenusFollowTheScale()
    {
        TScaledWindow window;
        auto* menu = new QMenu(&window);
        QMenu* submenu = menu->addMenu(QStringLiteral("Przenieś do"));
        // This menu belongs to the table and not to the window, so menus have to be looked for at
        // every depth of the window's children.
        auto* tableMenu = new QMenu(window.Table);
        ApplyScale(&window);
        const qreal base = window.font().pointSizeF();
        for (const int scale : {150, 125, 100}) {
            SetScale(scale, false);
            QCOMPARE(window.font().pointSizeF(), base * scale / 100);
            for (const QMenu* popup : {menu, submenu, tableMenu})
                QCOMPARE(popup->font().pointSizeF(), window.font().pointSizeF());
        }
    }

    void popupsAndChildWindowsAreNotPrepared()
    {
        int prepared = 0;
        SetFormShownHook([&](QWidget*) { ++prepared; });
        QMenu menu;
        menu.addAction(QStringLiteral("Pozycja"));
        menu.popup(QPoint(10, 10));
        QLabel tip(nullptr, Qt::ToolTip);
        tip.show();
        // Neither the menu nor the tool tip label counts, although both are top-level widgets on
        // screen. The plain QWidget below is the one that raises the count.
        QCOMPARE(prepared, 0);
        QVERIFY(!IsPipelineWindow(&menu));
        QWidget window;
        QLabel child(&window);
        window.show();
        QCOMPARE(prepared, 1);
        QVERIFY(!IsPipelineWindow(&child));
        // A popup of a scaled window is drawn at that window's scale.
        SetScale(125, false);
        // The menu is created after the change and never passed to ApplyScale, so its 125 can only
        // come from the window that owns it.
        QMenu owned(&window);
        QCOMPARE(FormScalePercent(&owned), 125);
    }

    void windowsKeepTheirCentreWhenRescaled()
    {
        TScaledWindow window;
        window.move(100, 120);
        window.show();
        const QPoint centre = window.geometry().center();
        SetScale(125, false);
        // Growing from 400x300 to 500x375 moves the corner about 50 pixels left and 37 up. The
        // tolerance of 2 covers integer halving, as the new height is odd.
        QVERIFY((window.geometry().center() - centre).manhattanLength() <= 2);
        QCOMPARE(window.size(), QSize(500, 375));
    }

    void testMonitorOnlyForConsoleHosts()
    {
        // The windowed program ignores the variable.
        qputenv("VARNO_TEST_MONITOR", "offscreen");
        // An empty name means that there is no test monitor to use, and MoveToTestMonitor
        // accordingly reports false.
        QVERIFY(TestMonitorName().isEmpty());
        QWidget window;
        QVERIFY(!MoveToTestMonitor(&window));
    }
};

ORVELA_TEST_MAIN(TTestAppScale)
#include "tst_uAppScale.moc"
