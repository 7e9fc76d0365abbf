/*
 * Checks the theme module: reading and storing the chosen mode, the colours of the dark and light
 * themes, the calls to theme listeners and how combo and spin boxes are drawn at different scales.
 * The system's answer comes from a provider that returns FSystemDark, so a test can switch the
 * desktop's appearance and then call SystemColorSchemeChanged. Initialisation runs once, before
 * the tests, and cleanup puts the mode back to light after each one. Tests that change the scale
 * or the stored mode restore these themselves.
 */
#include "uTestSupport.h"

#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppRegistry.h"

#include <QComboBox>
#include <QProxyStyle>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QToolTip>

namespace {

// Counts the times the application's palette is replaced.
class TPaletteWatch : public QObject
{
public:
    int Changes = 0;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // A filter installed on the application sees the events of other objects too, so the
        // receiver has to be compared.
        if (AWatched == qApp && AEvent->type() == QEvent::ApplicationPaletteChange)
            ++Changes;
        // False lets the event go on to its receiver.
        return false;
    }
};

} // namespace

class TTestAppTheme : public QObject
{
    Q_OBJECT

private:
    // Read by the provider at the time it is asked, so changing it has no effect until the theme
    // code asks again.
    bool FSystemDark = false;

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the initialisation, which would otherwise work with the real desktop's
        // appearance.
        SetSystemDarkProvider([this] { return FSystemDark; });
        InitializeAppUi();
    }

    void cleanup()
    {
        FSystemDark = false;
        SetThemeMode(tmLight, false);
    }

    // Only 1 and 2 select a fixed appearance. A missing value, a number out of range and a text
    // all fall back to the system's.
    void readsTheStoredMode_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("missing") << QVariant() << int(tmSystem);
        QTest::newRow("0") << QVariant(0) << int(tmSystem);
        QTest::newRow("1") << QVariant(1) << int(tmLight);
        QTest::newRow("2") << QVariant(2) << int(tmDark);
        QTest::newRow("7 follows the system") << QVariant(7) << int(tmSystem);
        QTest::newRow("-1") << QVariant(-1) << int(tmSystem);
        QTest::newRow("text") << QVariant(QStringLiteral("ciemny")) << int(tmSystem);
    }

    void readsTheStoredMode()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, mode);
        const auto registry = OpenUserRegistry();
        // An invalid QVariant stands for a value that is not in the registry.
        if (stored.isValid())
            registry->setValue(QStringLiteral("TrybWygladu"), stored);
        else
            registry->remove(QStringLiteral("TrybWygladu"));
        registry->sync();
        QCOMPARE(int(ReadStoredThemeMode()), mode);
        registry->remove(QStringLiteral("TrybWygladu"));
    }

    void firstCallSetsTheStyleOnce()
    {
        auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(proxy);
        QCOMPARE(proxy->baseStyle()->name(), QStringLiteral("fusion"));
        const QStyle* style = QApplication::style();
        // The stored 2 would mean dark. The mode must stay light, which shows that a second
        // initialisation does not read it again.
        OpenUserRegistry()->setValue(QStringLiteral("TrybWygladu"), 2);
        InitializeAppUi();
        QCOMPARE(QApplication::style(), style);
        QCOMPARE(ThemeMode(), tmLight); // not read again
        OpenUserRegistry()->remove(QStringLiteral("TrybWygladu"));
        // Qt's own controls speak Polish.
        QCOMPARE(QLocale().language(), QLocale::Polish);
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Otwórz"));
    }

    void darkAndLightColours()
    {
        SetThemeMode(tmDark, false);
        QVERIFY(IsDarkTheme());
        QCOMPARE(ThemeErrorColor(), QColor(0xFF, 0x6B, 0x6B));
        QCOMPARE(ThemeSuccessColor(), QColor(0x6C, 0xCB, 0x5F));
        QCOMPARE(ThemeWarningColor(), QColor(0xFC, 0xE1, 0x00));
        QCOMPARE(ThemeInfoTextColor(), QColor(0xE6, 0xE6, 0xE6));
        QCOMPARE(ThemeHintColor(), QColor(0x38, 0x38, 0x38));
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), QColor(0xF2, 0xF2, 0xF2));
        // Lightness runs from 0 to 255, so the window must lie in the darkest quarter and its text
        // in the lightest.
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 64);
        QVERIFY(QApplication::palette().color(QPalette::WindowText).lightness() > 192);
        SetThemeMode(tmLight, false);
        QCOMPARE(ThemeErrorColor(), QColor(0xD1, 0x1C, 0x1C));
        QCOMPARE(ThemeSuccessColor(), QColor(0x03, 0x9C, 0x23));
        QCOMPARE(ThemeWarningColor(), QColor(0x8A, 0x53, 0x00));
        QCOMPARE(ThemeInfoTextColor(), QColor(0x20, 0x20, 0x20));
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 192);
    }

    void listenersAndRepaints()
    {
        TPaletteWatch watch;
        qApp->installEventFilter(&watch);
        QObject owner;
        int told = 0;
        AddThemeListener(&owner, [&] { ++told; });
        // A second listener for the same owner replaces the first in effect: the count below is 1,
        // not 101.
        AddThemeListener(&owner, [&] { told += 100; });
        SetThemeMode(tmDark, false);
        QCOMPARE(told, 1);
        QCOMPARE(watch.Changes, 1);
        // Following a system that is dark changes no colour but tells the listeners.
        FSystemDark = true;
        SetThemeMode(tmSystem, false);
        QCOMPARE(told, 2);
        QCOMPARE(watch.Changes, 1);
        // Setting the mode that is already in force tells nobody.
        SetThemeMode(tmSystem, false);
        QCOMPARE(told, 2);
        // The desktop turns light while the program follows it.
        FSystemDark = false;
        // The mode stays tmSystem, but the answer is now light, so the colours change and the
        // listener hears of it.
        SystemColorSchemeChanged();
        QVERIFY(!IsDarkTheme());
        QCOMPARE(told, 3);
        // A desktop change is ignored while the user chose an appearance.
        SetThemeMode(tmLight, false);
        FSystemDark = true;
        SystemColorSchemeChanged();
        QVERIFY(!IsDarkTheme());
        QCOMPARE(told, 4);
        RemoveThemeListener(&owner);
        // Removing an owner that is no longer registered is allowed.
        RemoveThemeListener(&owner);
        SetThemeMode(tmDark, false);
        QCOMPARE(told, 4);
        qApp->removeEventFilter(&watch);
    }

    void listenerOfADestroyedObjectIsNotCalled()
    {
        int told = 0;
        {
            // The owner dies at the end of this block, and its listener has to go with it without
            // RemoveThemeListener.
            QObject owner;
            AddThemeListener(&owner, [&] { ++told; });
        }
        SetThemeMode(tmDark, false);
        QCOMPARE(told, 0);
    }

    void persistsTheMode()
    {
        // With true the mode is stored under the number of its enumeration value, the one
        // readsTheStoredMode expects.
        SetThemeMode(tmDark, true);
        QCOMPARE(OpenUserRegistry()->value(QStringLiteral("TrybWygladu")).toInt(), 2);
        SetThemeMode(tmSystem, true);
        QCOMPARE(OpenUserRegistry()->value(QStringLiteral("TrybWygladu")).toInt(), 0);
        OpenUserRegistry()->remove(QStringLiteral("TrybWygladu"));
    }

    // A closed combo box shows an entry wider than its field ending in "…", inside the field,
    // and a short one whole; at every scale.
    void comboEntriesEndInAnEllipsis_data()
    {
        QTest::addColumn<int>("scale");
        for (const int scale : AppScales)
            QTest::addRow("%d %%", scale) << scale;
    }
    void comboEntriesEndInAnEllipsis()
    {
        QFETCH(int, scale);
        SetScale(scale, false);
        QWidget window;
        auto* combo = new QComboBox(&window);
        const QString longEntry =
            QStringLiteral("WWW-2026 Strona internetowa z/ sklepem dla Hurtowni Budowlanej");
        combo->addItems({longEntry, QStringLiteral("CRM")});
        window.show();
        ApplyScale(&window);
        // The width grows with the scale, so the long entry is too wide for the field at larger
        // scales as well.
        combo->setFixedWidth(ScaledPixels(combo, 160));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString shown = ComboShownText(combo);
        // The ellipsis is one character, so a length above 3 proves that some of the entry itself
        // is still shown.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() > 3, qPrintable(shown));
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // The style reports the text field without the arrow button; the shortened text must fit
        // in that part.
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        QVERIFY(combo->fontMetrics().horizontalAdvance(shown) <= field.width());
        combo->setCurrentIndex(1);
        QCOMPARE(ComboShownText(combo), QStringLiteral("CRM"));
        // cleanup resets only the theme, so the scale is put back here.
        SetScale(100, false);
    }

    // A spin box's buttons and arrows grow with the window's scale.
    void spinBoxArrowsFollowTheScale()
    {
        // The results go out through references because QVERIFY leaves with a plain return, which
        // needs a function returning void.
        auto measure = [](int AScale, int& AButtonWidth, int& AArrowPixels) {
            SetScale(AScale, false);
            QWidget window;
            auto* spin = new QSpinBox(&window);
            spin->resize(ScaledPixels(spin, 120), spin->sizeHint().height());
            window.show();
            ApplyScale(&window);
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Sized again after ApplyScale so that both measurements use the exact proportion: 120
            // pixels at 100 percent and 180 at 150.
            spin->resize(MulDiv(120, AScale, 100), spin->sizeHint().height());
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.buttonSymbols = spin->buttonSymbols();
            option.subControls = QStyle::SC_All;
            const QRect up =
                spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
            AButtonWidth = up.width();
            const QImage image = spin->grab().toImage();
            const QColor text = spin->palette().color(QPalette::ButtonText);
            AArrowPixels = 0;
            // Pixels of the up button whose lightness is within 40 of the button text's are
            // counted as its arrow.
            for (int y = up.top(); y <= up.bottom(); ++y)
                for (int x = up.left(); x <= up.right(); ++x)
                    if (qAbs(image.pixelColor(x, y).lightness() - text.lightness()) < 40)
                        ++AArrowPixels;
        };
        int button100 = 0;
        int arrow100 = 0;
        int button150 = 0;
        int arrow150 = 0;
        measure(100, button100, arrow100);
        measure(150, button150, arrow150);
        SetScale(100, false);
        // At one and a half times the scale the button must be at least 1.4 times as wide; the
        // margin allows for rounding. From 20 pixels it must reach 28.
        QVERIFY2(button150 * 100 >= button100 * 140,
                 qPrintable(QStringLiteral("%1 -> %2").arg(button100).arg(button150)));
        // The arrow is measured by area, which would ideally grow by 1.5 * 1.5 = 2.25; at least
        // 1.8 is required.
        QVERIFY2(arrow150 * 100 >= arrow100 * 180,
                 qPrintable(QStringLiteral("%1 -> %2").arg(arrow100).arg(arrow150)));
    }

    void modeItemsFollowTheEnumeration()
    {
        QComboBox box;
        FillThemeModeItems(&box);
        QCOMPARE(box.count(), 3);
        // The enumeration values serve as row indexes, so the order of the items must match them.
        QCOMPARE(box.itemText(tmSystem), QStringLiteral("Jak Windows"));
        QCOMPARE(box.itemText(tmLight), QStringLiteral("Jasny"));
        QCOMPARE(box.itemText(tmDark), QStringLiteral("Ciemny"));
    }
};

ORVELA_TEST_MAIN(TTestAppTheme)
#include "tst_uAppTheme.moc"
