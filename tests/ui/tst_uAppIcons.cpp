/*
 * Checks the icon set and the logo from their SVG text to the drawn pixels. Icons are walked by
 * number from 0 to AppIconCount - 1, so a new icon is covered once that count includes it. The
 * tests read the markup, render at several sizes and compare the pictures pair by pair, using the
 * two pixel helpers below. Others look at pixel ratios, the disabled state and the picture
 * control, and one writes a sheet of all icons for viewing by eye.
 */
#include "uTestSupport.h"

#include "ui/uAppIcons.h"

#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace {

// Counts a pixel as soon as its alpha is above 0, so half-transparent edge pixels are included.
int OpaquePixels(const QImage& AImage)
{
    int count = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            count += qAlpha(AImage.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// Share of pixels whose colour differs noticeably between two renderings of the same size.
double Difference(const QImage& A, const QImage& B)
{
    // The loops run over the size of A, so B must be at least as large.
    int differing = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = A.pixel(x, y);
            const QRgb b = B.pixel(x, y);
            // The sum over four channels runs from 0 to 1020. A shift of 30 in red, green and blue
            // gives 90 and is ignored as slight; 33 in each gives 99 and counts.
            const int delta = qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) +
                              qAbs(qBlue(a) - qBlue(b)) + qAbs(qAlpha(a) - qAlpha(b));
            differing += delta > 96 ? 1 : 0;
        }
    // The cast comes before the division; whole-number division would give 0 for anything but a
    // full difference.
    return double(differing) / (A.width() * A.height());
}

} // namespace

class TTestAppIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyDocumentUsesOnlyTheFiveClasses()
    {
        const QSet<QString> classes = {QStringLiteral("Black"), QStringLiteral("Blue"), QStringLiteral("Red"),
                                       QStringLiteral("Green"), QStringLiteral("Yellow")};
        for (int i = 0; i < AppIconCount; ++i) {
            // The cast relies on the enum values running from 0 without gaps.
            const QString svg = IconSvg(TAppIcon(i));
            const QString name = IconName(TAppIcon(i));
            QVERIFY2(svg.startsWith(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)")),
                     qPrintable(name));
            QVERIFY2(svg.endsWith(QStringLiteral("</svg>")), qPrintable(name));
            QXmlStreamReader xml(svg);
            int shapes = 0;
            // The reader also reports its end after a parse error, so the loop stops on broken
            // markup and hasError below tells the two apart.
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                const QString element = xml.name().toString();
                if (element == QLatin1String("svg")) {
                    QCOMPARE(xml.attributes().value(QStringLiteral("viewBox")).toString(),
                             QStringLiteral("0 0 32 32"));
                    continue;
                }
                // The style element holds the class rules and is no shape, so it is neither
                // checked nor counted.
                if (element == QLatin1String("style"))
                    continue;
                QVERIFY2(element == QLatin1String("path") || element == QLatin1String("circle"),
                         qPrintable(name + QLatin1Char(' ') + element));
                const QString cls = xml.attributes().value(QStringLiteral("class")).toString();
                // A shape without a class gives an empty string here, which is not in the set, and
                // so fails too.
                QVERIFY2(classes.contains(cls), qPrintable(name + QStringLiteral(" class ") + cls));
                // Colour comes from the class alone.
                QVERIFY2(!xml.attributes().hasAttribute(QStringLiteral("fill")), qPrintable(name));
                ++shapes;
            }
            QVERIFY2(!xml.hasError(), qPrintable(name + QLatin1Char(' ') + xml.errorString()));
            // Guards against a document that passes the checks above because it draws nothing.
            QVERIFY2(shapes > 0, qPrintable(name));
        }
    }

    void everyIconRendersAndTheSetIsDistinct()
    {
        QList<QImage> at32;
        for (int i = 0; i < AppIconCount; ++i) {
            const QString name = IconName(TAppIcon(i));
            QVERIFY2(QSvgRenderer(IconSvg(TAppIcon(i)).toUtf8()).isValid(), qPrintable(name));
            for (int size : {16, 32, 48}) {
                const QImage image = RenderIconImage(TAppIcon(i), size);
                QCOMPARE(image.size(), QSize(size, size));
                // Drawn, and not a filled square.
                const int opaque = OpaquePixels(image);
                // The lower bound is a whole-number division: at size 16 it is 256 / 20 = 12, so
                // 13 to 255 pixels must be touched.
                QVERIFY2(opaque > size * size / 20 && opaque < size * size, qPrintable(name));
                // One image is kept per icon, so the index in at32 equals the icon number.
                if (size == 32)
                    at32 << image;
            }
        }
        // Starting j after i compares each pair once and no icon with itself. Of the 1024 pixels
        // at size 32, at least 52 must differ to pass 0.05.
        for (int i = 0; i < AppIconCount; ++i)
            for (int j = i + 1; j < AppIconCount; ++j)
                QVERIFY2(Difference(at32[i], at32[j]) > 0.05,
                         qPrintable(IconName(TAppIcon(i)) + QStringLiteral(" ~ ") + IconName(TAppIcon(j))));
    }

    void contactSheet()
    {
        // All icons at 16, 32 and 48 on a light and a dark ground, worth a look after a change.
        const int cell = 150;
        const int columns = 8;
        // Rounds up, so a last row that is not full still gets its space: 17 icons need (17 + 7) /
        // 8 = 3 rows.
        const int rows = (AppIconCount + columns - 1) / columns;
        QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32);
        sheet.fill(QColor(0xF3, 0xF3, 0xF3));
        QPainter painter(&sheet);
        for (int i = 0; i < AppIconCount; ++i) {
            // Icon 10 stands in column 2 of row 1, at (300, 150).
            const QPoint origin((i % columns) * cell, (i / columns) * cell);
            painter.fillRect(QRect(origin + QPoint(cell / 2, 0), QSize(cell / 2, 100)),
                             QColor(0x20, 0x20, 0x20));
            for (int half = 0; half < 2; ++half) {
                // The left margin is 8 on the light half and 75 + 8 = 83 on the dark one. The
                // small icon, 40 further right, ends at 64 and stays inside its half of 75.
                const int x = origin.x() + half * cell / 2 + 8;
                painter.drawImage(QPoint(x, origin.y() + 8), RenderIconImage(TAppIcon(i), 48));
                painter.drawImage(QPoint(x, origin.y() + 62), RenderIconImage(TAppIcon(i), 32));
                painter.drawImage(QPoint(x + 40, origin.y() + 70), RenderIconImage(TAppIcon(i), 16));
            }
            painter.setPen(Qt::black);
            painter.drawText(QRect(origin + QPoint(0, 104), QSize(cell, 40)),
                             Qt::AlignCenter | Qt::TextWordWrap,
                             QString::number(i) + QLatin1Char(' ') + IconName(TAppIcon(i)));
        }
        // The painter must let go of the image before it is saved.
        painter.end();
        QVERIFY(sheet.save(TestOutputFolder() + QStringLiteral("/icons.png")));
    }

    void glyphIsSharpAtEveryPixelRatio()
    {
        QPushButton button;
        LoadIconGlyph(&button, aiSave, 16);
        QCOMPARE(button.iconSize(), QSize(16, 16));
        // A 16 pixel icon on a screen of ratio 2 is drawn from 32 device pixels, not stretched.
        const QPixmap pixmap = button.icon().pixmap(QSize(16, 16), 2.0);
        QCOMPARE(pixmap.size(), QSize(32, 32));
        // QImage comparison also looks at the pixel format, so the rendering is converted to that
        // of the pixmap first.
        QCOMPARE(pixmap.toImage(),
                 RenderIconImage(aiSave, 16, 2.0).convertToFormat(pixmap.toImage().format()));
        // A disabled button shows a muted picture.
        const QImage disabled = button.icon().pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
        QVERIFY(disabled != button.icon().pixmap(QSize(16, 16), 1.0).toImage());
    }

    // Clearing one icon must not empty another made from the same id.
    void imagesAreIndependentObjects()
    {
        QIcon first = CreateIconImage(aiInfo);
        QIcon second = CreateIconImage(aiInfo);
        first = QIcon();
        QVERIFY(first.isNull());
        QVERIFY(!second.pixmap(24).isNull());
    }

    void logoIs128WithTransparentCorners()
    {
        const QImage logo = LoadLogoImage();
        QCOMPARE(logo.size(), QSize(128, 128));
        QVERIFY(logo.hasAlphaChannel());
        // The corner is fully transparent, while the point near the middle of the top edge is
        // fully opaque.
        QCOMPARE(qAlpha(logo.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(logo.pixel(64, 8)), 255);
        // The size is in logical pixels and the result in device pixels: 52 * 1.5 = 78.
        QCOMPARE(RenderLogoImage(52, 1.5).size(), QSize(78, 78));
    }

    // The same control is grabbed at two sizes without setting the logo again, so the resize alone
    // must bring the new drawing.
    void pictureControlFollowsItsSize()
    {
        TAppImage image;
        image.SetLogo();
        image.resize(52, 52);
        const QImage small = image.grab().toImage();
        image.resize(78, 78);
        const QImage large = image.grab().toImage();
        QCOMPARE(large.size(), QSize(78, 78));
        QVERIFY(OpaquePixels(large) > OpaquePixels(small));
    }
};

ORVELA_TEST_MAIN(TTestAppIcons)
#include "tst_uAppIcons.moc"
