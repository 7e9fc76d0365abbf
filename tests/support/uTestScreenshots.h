#pragma once
// Pictures of windows for a look by eye, saved as PNG files in TestOutputFolder().
//
//   SaveScreenshot(&form, ScreenshotName(QStringLiteral("login"), dark, scale)); // login-dark-150.png

#include "uTestSupport.h"

#include <QString>
#include <QWidget>

// "<base>-light-100", "<base>-dark-150": the name of a picture in a theme at a scale.
inline QString ScreenshotName(const QString& ABase, bool ADark, int AScale)
{
    return QStringLiteral("%1-%2-%3")
        .arg(ABase, ADark ? QStringLiteral("dark") : QStringLiteral("light"))
        .arg(AScale);
}

// The rows of a data-driven picture test: columns "dark" (bool) and "scale" (percent), light and
// dark at 100 and 150 %.
inline void AddThemeScaleRows()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("scale");
    QTest::newRow("light 100") << false << 100;
    QTest::newRow("dark 100") << true << 100;
    QTest::newRow("light 150") << false << 150;
    QTest::newRow("dark 150") << true << 150;
}

// Saves what the widget shows as AName.png; a picture that cannot be saved fails the test.
inline void SaveScreenshot(QWidget* AWidget, const QString& AName)
{
    const QString file = TestOutputFolder() + QLatin1Char('/') + AName + QStringLiteral(".png");
    QVERIFY2(AWidget && AWidget->grab().save(file), qPrintable(QStringLiteral("Cannot save ") + file));
}
