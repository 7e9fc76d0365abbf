/*
 * Stores dark mode and a 125 percent scale in the user's registry and checks that the first
 * InitializeAppUi of the process applies both, also to a newly shown window.
 */
#include "uTestSupport.h"

#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppRegistry.h"

// The first preparation of a run reads the user's stored appearance and scale.
class TTestAppStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedChoicesApplyAtTheFirstPreparation()
    {
        const auto registry = OpenUserRegistry();
        registry->setValue(QStringLiteral("TrybWygladu"), 2);
        registry->setValue(QStringLiteral("SkalaOkien"), 125);
        registry->sync();
        // The system reports light, so a dark theme can only come from the stored 2.
        SetSystemDarkProvider([] { return false; });
        InitializeAppUi();
        QCOMPARE(ThemeMode(), tmDark);
        QVERIFY(IsDarkTheme());
        QCOMPARE(CurrentScale(), 125);
        QWidget window;
        window.show();
        QCOMPARE(FormScalePercent(&window), 125);
    }
};

ORVELA_TEST_MAIN(TTestAppStartup)
#include "tst_uAppStartup.moc"
