/*
 * Checks the count badge that TAppTaskbarBadge keeps for the whole process: counts and hints per
 * source key, the actions behind them, the listeners and the drawn picture. SetCount is the entry
 * point: it updates the total and the description, tells the listeners when something changed and
 * repaints the icon of the window given to SetWindow. As this state is static, the tests share it
 * and it is cleared after each of them.
 */
#include "uTestSupport.h"

#include "foundation/uAppException.h"
#include "ui/uAppTaskbarBadge.h"

#include <QWidget>

class TTestAppTaskbarBadge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test, so counts and actions of one test do not leak into the next.
    void cleanup() { TAppTaskbarBadge::Clear(); }

    void KeysIgnoreCaseAndSpacesAndCountsNeverGoNegative()
    {
        int calls = 0;
        TAppTaskbarBadge::AddListener([&calls] { ++calls; });

        TAppTaskbarBadge::SetCount(QStringLiteral("Odpowiedzi"), 0, QStringLiteral("nic"));
        QCOMPARE(calls, 0); // an unknown key with 0 registers nothing

        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 1, QStringLiteral("a"));
        // Differs from the first key only in case and a trailing space, so 3 replaces 1 and the
        // total is 3, not 4.
        TAppTaskbarBadge::SetCount(QStringLiteral("wiadomosci "), 3,
                                   QStringLiteral("Nieprzeczytane wiadomości od Varno: 3."));
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 3);
        QCOMPARE(TAppTaskbarBadge::Description(), QStringLiteral("Nieprzeczytane wiadomości od Varno: 3."));
        QCOMPARE(calls, 2);

        // The same count and hint again tells nobody.
        TAppTaskbarBadge::SetCount(QStringLiteral("WIADOMOSCI"), 3,
                                   QStringLiteral("Nieprzeczytane wiadomości od Varno: 3."));
        QCOMPARE(calls, 2);

        TAppTaskbarBadge::SetCount(QStringLiteral("Odpowiedzi"), 2, QStringLiteral(" Nowe odpowiedzi: 2. "));
        // A negative count is taken as 0: the total falls from 5 to 2 and the description is now
        // the other source's hint, trimmed.
        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), -5, QStringLiteral("x"));
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 2);
        QCOMPARE(TAppTaskbarBadge::Description(), QStringLiteral("Nowe odpowiedzi: 2."));
    }

    void RunActionTakesTheFirstSourceWithACountAndAnAction()
    {
        QStringList ran;
        TAppTaskbarBadge::SetAction(QStringLiteral("Wiadomosci"),
                                    [&ran] { ran << QStringLiteral("wiadomosci"); });
        TAppTaskbarBadge::SetAction(QStringLiteral("Odpowiedzi"),
                                    [&ran] { ran << QStringLiteral("odpowiedzi"); });
        // Actions alone are not enough; a source also needs a count above 0.
        QVERIFY(!TAppTaskbarBadge::HasAction());
        QVERIFY(!TAppTaskbarBadge::RunAction());

        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 2, QString());
        TAppTaskbarBadge::SetCount(QStringLiteral("Odpowiedzi"), 1, QString());
        QVERIFY(TAppTaskbarBadge::HasAction());
        QVERIFY(TAppTaskbarBadge::RunAction());
        // With its count at 0 the first source is passed over, and the next run reaches
        // "odpowiedzi".
        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 0, QString());
        QVERIFY(TAppTaskbarBadge::RunAction());
        QCOMPARE(ran, QStringList({QStringLiteral("wiadomosci"), QStringLiteral("odpowiedzi")}));

        // An empty function removes the action. The source still counts 1, yet there is nothing
        // left to run.
        TAppTaskbarBadge::SetAction(QStringLiteral(" odpowiedzi"), {});
        QVERIFY(!TAppTaskbarBadge::FindAction(QStringLiteral("Odpowiedzi")));
        QVERIFY(!TAppTaskbarBadge::RunAction());
    }

    void AFailingListenerDoesNotStopTheOthers()
    {
        QStringList calls;
        const int empty = TAppTaskbarBadge::AddListener({});
        const int first = TAppTaskbarBadge::AddListener([&calls] {
            calls << QStringLiteral("pierwszy");
            throw EAppException(QStringLiteral("błąd"));
        });
        QCOMPARE(first, empty + 1);
        // Declared before the listener is added, because the lambda reads the number through a
        // reference when it is called.
        int second = 0;
        second = TAppTaskbarBadge::AddListener([&calls, &second] {
            calls << QStringLiteral("drugi");
            TAppTaskbarBadge::RemoveListener(second); // removing itself while being called
        });
        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 1, QString());
        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 2, QString());
        // The first change reaches both listeners although the first one throws; the second change
        // reaches only the first, as the other has removed itself.
        QCOMPARE(calls, QStringList({QStringLiteral("pierwszy"), QStringLiteral("drugi"),
                                     QStringLiteral("pierwszy")}));
    }

    void BadgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("negative") << -1 << QString();
        QTest::newRow("one") << 1 << QStringLiteral("1");
        QTest::newRow("nine") << 9 << QStringLiteral("9");
        // The number is written out up to 9; from 10 on the text stays "9+".
        QTest::newRow("ten") << 10 << QStringLiteral("9+");
        QTest::newRow("many") << 250 << QStringLiteral("9+");
    }
    void BadgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(TAppTaskbarBadge::BadgeText(count), text);
    }

    void BadgePictureIsARedDiscWithWhiteText()
    {
        // No picture is drawn for a count of 0 or for a size as small as 7 pixels.
        QVERIFY(TAppTaskbarBadge::BadgeImage(16, 0).isNull());
        QVERIFY(TAppTaskbarBadge::BadgeImage(7, 3).isNull());
        const QImage badge = TAppTaskbarBadge::BadgeImage(32, 3);
        QCOMPARE(badge.size(), QSize(32, 32));
        QCOMPARE(qAlpha(badge.pixel(0, 0)), 0); // outside the disc
        const QRgb edge = badge.pixel(16, 1);   // inside the disc, away from the text
        QCOMPARE(qAlpha(edge), 255);
        QCOMPARE(qRed(edge), 209);
        QCOMPARE(qGreen(edge), 52);
        QCOMPARE(qBlue(edge), 56);
        int white = 0;
        // The disc's own green is 52, so inside it only the light pixels of the digit pass 200.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                white += qGreen(badge.pixel(x, y)) > 200 ? 1 : 0;
        QVERIFY(white > 10); // the number is drawn
    }

    void TheWindowIconCarriesTheBadgeUntilTheCountIsGone()
    {
        QWidget window;
        QPixmap plain(64, 64);
        plain.fill(Qt::blue);
        window.setWindowIcon(QIcon(plain));
        TAppTaskbarBadge::SetWindow(&window);

        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 12,
                                   QStringLiteral("Nieprzeczytane wiadomości od Varno: 12."));
        const QImage badged = window.windowIcon().pixmap(64, 64).toImage();
        // The upper left corner keeps the window's own blue, while the second point lies on the
        // badge.
        QCOMPARE(badged.pixelColor(4, 4), QColor(Qt::blue));
        QCOMPARE(badged.pixelColor(44, 27).red(), 209);
        QCOMPARE(window.accessibleDescription(), QStringLiteral("Nieprzeczytane wiadomości od Varno: 12."));

        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 0, QString());
        // The original icon has to come back without the badge, so the same point is blue again.
        QCOMPARE(window.windowIcon().pixmap(64, 64).toImage().pixelColor(44, 27), QColor(Qt::blue));
    }
};

ORVELA_TEST_MAIN(TTestAppTaskbarBadge)
#include "tst_uAppTaskbarBadge.moc"
