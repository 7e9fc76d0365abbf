/*
 * Exercises a window that displays an HTML page, from the string it is given to what reaches the
 * screen, the paper, the save routine and the disk. Two data-driven tests check the text
 * transformations directly, while the others build real windows and inspect their widgets, status
 * text and temporary files. Theme and scale are state shared by the whole process, so the tests
 * that change them put back the light theme or 100 % at their end. A window has a temporary page
 * from the moment it is shown until it is destroyed, which is why the file tests show a window
 * before asking for its path.
 */
#include "uTestPageLook.h"
#include "uTestScreenshots.h"
#include "uTestSupport.h"

#include "ui/uAppDocumentView.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>

namespace {

// The exact text PreparedHtml is expected to insert. The rows below build their results from it
// and compare whole strings, so the order of the two tags and every quote in them matter.
const QString Meta =
    QStringLiteral("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
                   "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");

// A page as the program writes them: dark text on white, blue links, sizes in points.
const QString PaperPage = QStringLiteral(
    "<html><head><style>body{font-size:10pt;color:#202020;background:#ffffff}a{color:#1a5fa8}</style>"
    "</head><body><h1>Kopia bazy</h1><p>Kopia bazy danych powstaje co noc; jej miejsce wskazuje "
    "administrator w parametrach programu.</p><p><a "
    "href=\"https://example.com\">Pomoc</a></p></body></html>");

} // namespace

// The slots follow Qt Test's pairing by name: X_data() fills the table and X() runs once for each
// row of it, reading the columns by the names given to addColumn.
class TTestAppDocumentView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void PreparedHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("prepared");
        // A compatibility tag already in the page is enough to leave it untouched, even though its
        // value here is IE=11 and not the IE=edge that would have been inserted.
        const QString ready = QStringLiteral("<html><head><meta http-equiv=\"X-UA-Compatible\" "
                                             "content=\"IE=11\"></head><body>x</body></html>");
        QTest::newRow("already prepared") << ready << ready;
        QTest::newRow("fragment") << QStringLiteral("<p>Ala</p>")
                                  << QStringLiteral("<html><head>") + Meta +
                                         QStringLiteral("</head><body><p>Ala</p></body></html>");
        // The head is found whatever the case of its letters and with attributes on it. The
        // insertion goes right behind the closing bracket of that tag, and the rest keeps its
        // spelling.
        QTest::newRow("upper-case head with attributes")
            << QStringLiteral("<HTML><HEAD lang=\"pl\"><TITLE>t</TITLE></HEAD></HTML>")
            << QStringLiteral("<HTML><HEAD lang=\"pl\">") + Meta +
                   QStringLiteral("<TITLE>t</TITLE></HEAD></HTML>");
        // A <header> element of the body is not the head of the page.
        QTest::newRow("header before head")
            << QStringLiteral("<header>a</header><head><title>t</title></head>")
            << QStringLiteral("<header>a</header><head>") + Meta + QStringLiteral("<title>t</title></head>");
        // With no real head the text counts as a fragment and gets the full html, head and body
        // wrapping, exactly like the plain paragraph above. A search for the bare letters "<head"
        // would stop at "<header" and put the tags in the wrong place.
        QTest::newRow("only header") << QStringLiteral("<header>a</header>")
                                     << QStringLiteral("<html><head>") + Meta +
                                            QStringLiteral("</head><body><header>a</header></body></html>");
    }
    void PreparedHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, prepared);
        QCOMPARE(TfrmAppDocumentView::PreparedHtml(html), prepared);
    }

    // The page on screen: sizes at the scale, colours of a dark page in the dark theme; only
    // declarations change, never selectors or the text of the page.
    void ScreenPageHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("screen");
        // A page full of traps: the selector #abc reads like a three-digit colour, and the
        // paragraph text repeats a size and a colour that look like declarations. All of these
        // must come through unchanged in the rows that use it.
        const QString page =
            QStringLiteral("<style>#abc{font-size:12px;color:#ffffff}</style><p>font-size:10pt #ffffff</p>");
        QTest::newRow("as written at 100 % light") << page << 100 << false << page;
        // 12px * 150 / 100 = 18px. The unit stays as written, and the light theme leaves the
        // colour alone.
        QTest::newRow("sizes at 150 %")
            << page << 150 << false
            << QStringLiteral(
                   "<style>#abc{font-size:18px;color:#ffffff}</style><p>font-size:10pt #ffffff</p>");
        // Each style sheet of the page is scaled, also one whose tag is in capitals and has an
        // attribute. 15 * 1.25 = 18.75 fits two decimals, while 9.5 * 1.25 = 11.875 is rounded to
        // 11.88.
        QTest::newRow("sizes at 125 %, two sheets")
            << QStringLiteral(
                   "<STYLE type=\"text/css\">h1{font-size:15pt}</STYLE><style>p{font-size:9.5pt}</style>")
            << 125 << false
            << QStringLiteral(
                   "<STYLE "
                   "type=\"text/css\">h1{font-size:18.75pt}</STYLE><style>p{font-size:11.88pt}</style>");
        // The expected colour is read from the dark palette, so the row keeps holding when the
        // theme's base colour is changed.
        const QPalette dark = ThemePalette(true);
        QTest::newRow("white page becomes the dark page")
            << QStringLiteral("<style>body{background:#fff}</style>") << 100 << true
            << QStringLiteral("<style>body{background:") + dark.color(QPalette::Base).name() +
                   QStringLiteral("}</style>");
    }
    void ScreenPageHtml()
    {
        QFETCH(QString, html);
        QFETCH(int, scale);
        QFETCH(bool, dark);
        QFETCH(QString, screen);
        // The leading :: is needed because this slot has the same name as the function under test
        // and would hide it.
        QCOMPARE(::ScreenPageHtml(html, scale, ThemePalette(dark)), screen);
    }

    // In the dark theme the page is dark with light text and light links; its text grows with
    // the scale; both follow a change made while the window is open, and paper still gets the
    // page as written.
    void PageFollowsThemeAndScale_data() { AddThemeScaleRows(); }
    void PageFollowsThemeAndScale()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TfrmAppDocumentView form(nullptr, QStringLiteral("Wiadomość"), QString(), PaperPage, QString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        VerifyPageLook(form.Browser(), dark, scale, QStringLiteral("Kopia bazy danych"));
        // A failed check inside a helper returns from the helper alone, so the test has to look
        // for the failure itself and stop here.
        if (QTest::currentTestFailed())
            return;
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("document-view-page"), dark, scale));

        // Both settings are flipped while the window is open: a dark row turns light, and 100 %
        // goes to 150 % while any other scale goes to 100 %.
        SetThemeMode(dark ? tmLight : tmDark, false);
        SetScale(scale == 100 ? 150 : 100, false);
        // Waits for the page to be laid out anew before the full check. The body text is 10pt, so
        // 150 % gives 10.0 * 150 / 100 = 15 points; the tolerance absorbs floating-point error.
        QTRY_VERIFY(qAbs(PageLookOf(form.Browser(), QStringLiteral("Kopia bazy danych")).TextPoints -
                         10.0 * (scale == 100 ? 150 : 100) / 100) < 0.01);
        VerifyPageLook(form.Browser(), !dark, scale == 100 ? 150 : 100, QStringLiteral("Kopia bazy danych"));
        // The paper version is built from form.Html() and must have a white background in either
        // theme, so the colours of the screen page may not leak into it.
        const std::unique_ptr<QTextDocument> paper = PrintablePage(form.Html());
        QCOMPARE(paper->rootFrame()->frameFormat().background().color(), QColor(Qt::white));
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    void SaveOffersAnHtmlName_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("offered");
        // The suggested name is trimmed and then given .html when that ending is missing. The
        // ending is compared without regard to case, .htm does not count as one, and an empty
        // suggestion falls back to a fixed name.
        QTest::newRow("no extension") << QStringLiteral(" wiadomosc ") << QStringLiteral("wiadomosc.html");
        QTest::newRow("upper case") << QStringLiteral("Raport.HTML") << QStringLiteral("Raport.HTML");
        QTest::newRow("htm") << QStringLiteral("stara.htm") << QStringLiteral("stara.htm.html");
        QTest::newRow("none") << QString() << QStringLiteral("podglad.html");
    }
    void SaveOffersAnHtmlName()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, offered);
        TfrmAppDocumentView form(nullptr, QStringLiteral("Dokument"), QString(), QStringLiteral("<p>x</p>"),
                                 suggested);
        QString savedName;
        QString savedHtml;
        // The saver stands in for the real save step and notes what it was handed. Returning true
        // reports a completed save, which is what makes the status line name the file.
        form.SetSaver([&](const QString& AName, const QString& AHtml) {
            savedName = AName;
            savedHtml = AHtml;
            return true;
        });
        form.SaveButton()->click();
        QCOMPARE(savedName, offered);
        // What is saved is the prepared page with its head and tags, not the bare fragment passed
        // to the constructor.
        QCOMPARE(savedHtml, TfrmAppDocumentView::PreparedHtml(QStringLiteral("<p>x</p>")));
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano ") + offered + QLatin1Char('.'));
        QVERIFY(!form.StatusIsError());
    }

    void ACancelledSaveSaysNothing()
    {
        TfrmAppDocumentView form(nullptr, QStringLiteral("Dokument"), QString(), QStringLiteral("x"),
                                 QStringLiteral("a"));
        // Returning false means nothing was saved. SaveHtml passes that on, and the status line
        // keeps its printing hint instead of showing a success or an error.
        form.SetSaver([](const QString&, const QString&) { return false; });
        QVERIFY(!form.SaveHtml());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Wydruk do PDF: Drukuj... i w oknie drukowania wydruk do pliku (PDF)."));
    }

    // On a low screen at a large scale the page takes the height the window has: it ends above the
    // footer, and the window stays on the screen.
    void ThePageEndsAboveTheFooter_data()
    {
        QTest::addColumn<int>("scale");
        for (const int scale : {100, 125, 150})
            QTest::addRow("%d %%", scale) << scale;
    }

    void ThePageEndsAboveTheFooter()
    {
        QFETCH(int, scale);
        SetScale(scale, false);
        TfrmAppDocumentView form(nullptr, QStringLiteral("Wiadomość"), QString(),
                                 QStringLiteral("<p>Ostatni wiersz wiadomości.</p>"), QString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Positions are measured once the layout has come to rest; earlier values could still
        // change.
        QVERIFY(EventLoopSettles({&form}));
        const QRect area = form.screen()->availableGeometry();
        QVERIFY(form.height() <= area.height());
        // Both rectangles are converted to the window's coordinates, since geometry() would be
        // relative to each widget's own parent and could not be compared.
        const QRect page(form.Browser()->mapTo(&form, QPoint(0, 0)), form.Browser()->size());
        const QRect footer(form.Footer()->mapTo(&form, QPoint(0, 0)), form.Footer()->size());
        QVERIFY(page.height() > 0);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1. A page at 0 with
        // height 500 ends at 499, so a footer starting at 500 passes and one starting at 499
        // overlaps.
        QVERIFY2(page.bottom() < footer.top(),
                 qPrintable(QStringLiteral("%1 %2").arg(page.bottom()).arg(footer.top())));
        QVERIFY(footer.bottom() < form.height());
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("document-view-low"), false, scale));
        SetScale(100, false);
    }

    void TemporaryPagesAreOwnAndGoWithTheirWindow()
    {
        // Created on the heap so that it can be destroyed in mid-test while the second window
        // lives on.
        auto* first = new TfrmAppDocumentView(nullptr, QStringLiteral("Pierwszy"), QString(),
                                              QStringLiteral("<p>Zażółć gęślą jaźń</p>"), QString());
        TfrmAppDocumentView second(nullptr, QStringLiteral("Drugi"), QString(), QStringLiteral("<p>b</p>"),
                                   QString());
        QVERIFY(first->TempFile().isEmpty());
        first->show();
        second.show();
        const QString firstFile = first->TempFile();
        const QString secondFile = second.TempFile();
        QVERIFY(QFileInfo::exists(firstFile));
        QVERIFY(QFileInfo::exists(secondFile));
        QVERIFY(firstFile != secondFile);
        QVERIFY(QFileInfo(firstFile).fileName().startsWith(QStringLiteral("Varno-podglad-{")));
        // Masking leaves just the forbidden bits, and an empty set means that none of them is
        // granted. The page may hold private text, so both the file and its directory are checked.
        QCOMPARE(QFileInfo(firstFile).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(firstFile).path()).permissions() & (QFile::ExeOther | QFile::ReadOther),
                 QFileDevice::Permissions());

        QFile file(firstFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file starts with the UTF-8 byte order mark, and the Polish letters must survive both
        // in the file and in the browser.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(QString::fromUtf8(bytes).contains(QStringLiteral("Zażółć gęślą jaźń")));
        QVERIFY(first->Browser()->toPlainText().contains(QStringLiteral("Zażółć gęślą jaźń")));
        SaveScreenshot(first, ScreenshotName(QStringLiteral("document-view"), false, 100));

        delete first;
        QVERIFY(!QFileInfo::exists(firstFile));
        QVERIFY(QFileInfo::exists(secondFile));
    }

    void AnOpenedViewerFreesItselfWhenClosed()
    {
        // QPointer turns null when the object is destroyed, so it can tell a window that freed
        // itself from one that is merely hidden.
        QPointer<TfrmAppDocumentView> form = TfrmAppDocumentView::Open(
            QStringLiteral("Dokument"), QString(), QStringLiteral("<p>x</p>"), QStringLiteral("x"));
        QVERIFY(form->isVisible());
        // The path is copied now because the window can no longer be asked for it after it is
        // gone.
        const QString page = form->TempFile();
        QVERIFY(QFileInfo::exists(page));
        form->close();
        // The destruction may wait for the event loop, so the test keeps the loop running until
        // the pointer is cleared.
        QTRY_VERIFY(form.isNull());
        QVERIFY(!QFileInfo::exists(page));
    }
};

ORVELA_TEST_MAIN(TTestAppDocumentView)
#include "tst_uAppDocumentView.moc"
