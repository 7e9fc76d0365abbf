/*
 * Drives the print preview window with clicks and keys and checks what it shows, exports and
 * prints. ThreePages prepares one fixed layout, TShownPreview opens a window over it at a known
 * size, and the tests then read the page index, zoom, status line and painted image. Callbacks
 * stand in for the file and print dialogs, so no test waits for a person, and the modal case
 * closes its own window from a timer. Theme, scale and stored window settings outlive a test, so
 * cleanup puts them back each time.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uTestScreenshots.h"

#include "screens/uPrintPreviewForm.h"
#include "screens/uPrintReport.h"
#include "uPdfTools.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

namespace {

// Three pages: a table of 80 rows and a page of notes.
TPrintLayout ThreePages()
{
    // The layout is returned by value, so it outlives the local report that made it. The tests
    // count on exactly 3 pages: after a change to the rows or texts here, those numbers have to be
    // looked at again.
    TPrintDocument document =
        TPrintDocument::Make(QStringLiteral("Zestawienie prac - rozliczenie 1/2026"),
                             QStringLiteral("Varno Software sp. z o.o., NIP 123-456-32-18"), false);
    document.Footer = QStringLiteral("Rozliczenie 1/2026");
    TPrintSection table = TPrintSection::Make(QStringLiteral("Zestawienie wykonanych prac"));
    table.AddPair(QStringLiteral("Klient"), QStringLiteral("Łódzka Fabryka Mebli S.A. (NIP 7250001234)"));
    // Each width must be positive, or Prepare refuses the document. Here they add up to 100.
    table.AddColumn(QStringLiteral("Lp."), 5, paRight);
    table.AddColumn(QStringLiteral("Opis prac"), 75, paLeft);
    table.AddColumn(QStringLiteral("Wartość netto"), 20, paRight);
    // Row 80 is the one exportsThePdf looks for in the PDF, which shows that the table was carried
    // to its end.
    for (int i = 1; i <= 80; ++i)
        table.AddRow({QString::number(i), QStringLiteral("Zadanie %1: poprawki układu strony głównej").arg(i),
                      QStringLiteral("1 250,00")});
    // The total is given as text and has to follow the loop by hand: 80 rows of 1 250,00 make 100
    // 000,00.
    table.AddTotal({QString(), QStringLiteral("Razem"), QStringLiteral("100 000,00")});
    AddSection(document.Sections, table);
    TPrintSection notes = TPrintSection::Make(QStringLiteral("Uwagi"));
    notes.Notes = QStringLiteral("Czas pracy rozliczany w pełnych kwadransach.");
    AddSection(document.Sections, notes);
    TPrintReport report;
    // The clock has to be set before Prepare, which reads it while it lays the pages out. A fixed
    // time gives the same pages on every run.
    report.SetClock([] { return QDateTime(QDate(2026, 3, 2), QTime(14, 5)); });
    report.Prepare(document);
    return report.Layout();
}

// Shown at 100 %, in a size where the zoom can be told apart.
struct TShownPreview
{
    explicit TShownPreview(const TPrintLayout& ALayout) : Form(ALayout)
    {
        // Resized before it is shown, so that the page-width zoom is worked out from this size
        // from the start.
        Form.resize(1000, 800);
        Form.show();
        // The zoom tests measure the viewport, and its size is settled only once the window is
        // exposed and the waiting layout and resize events have been handled.
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
        QCoreApplication::processEvents();
    }
    TfrmPrintPreview Form;
};

// Counts dark pixels on a grid of every second row and column, so about a quarter of the image is
// looked at: a result of 200 stands for roughly 800 dark pixels. Dark means a grey value below 100
// of 255, which leaves out white paper and light grey edges of letters.
int DarkPixels(const QImage& AImage)
{
    int dark = 0;
    for (int y = 0; y < AImage.height(); y += 2)
        for (int x = 0; x < AImage.width(); x += 2)
            if (qGray(AImage.pixel(x, y)) < 100)
                ++dark;
    return dark;
}

} // namespace

// Qt calls cleanup after each test slot and after each data row of looksRight, so a test can't
// build on what an earlier one left.
class TestPrintPreviewForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
    }

    void cleanup()
    {
        // looksRight changes the scale and the theme for the whole application. Without the reset,
        // the pixel sizes measured in zooms would depend on which test ran before.
        SetScale(100, false);
        SetThemeMode(tmLight, false);
        // The next case's preview opens as built, not as an earlier case's was left.
        const auto registry = OpenUserRegistry();
        registry->remove(QStringLiteral("Okna"));
        registry->sync();
    }

    // The form counts pages from 0 while the spin box shows them from 1, so index 1 goes with the
    // value 2. The buttons, the typed number and the keys must all move the same index, and the
    // buttons must follow it at both ends.
    void turnsThePages()
    {
        const TPrintLayout layout = ThreePages();
        QCOMPARE(layout.Pages.size(), 3);
        TShownPreview shown(layout);
        TfrmPrintPreview& form = shown.Form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Podgląd wydruku"));
        QCOMPARE(form.SubtitleText()->text(), layout.Title);
        QToolButton* prior = FindControl<QToolButton>(&form, "btnPrior");
        QToolButton* next = FindControl<QToolButton>(&form, "btnNext");
        QSpinBox* page = FindControl<QSpinBox>(&form, "edPage");
        QCOMPARE(form.PageIndex(), 0);
        QCOMPARE(FindControl<QLabel>(&form, "lblPageCount")->text(), QStringLiteral("z 3"));
        QVERIFY(!prior->isEnabled());

        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(form.PageIndex(), 1);
        QCOMPARE(page->value(), 2);
        QVERIFY(prior->isEnabled());

        // The box holds 2 at this point. Selecting it first lets the typed 3 replace it; otherwise
        // the digit would be added to the 2 and name a page that doesn't exist.
        page->selectAll();
        QTest::keyClicks(page, QStringLiteral("3"));
        QTest::keyClick(page, Qt::Key_Return);
        QCOMPARE(form.PageIndex(), 2);
        QVERIFY(!next->isEnabled());

        QTest::keyClick(&form, Qt::Key_PageUp);
        QCOMPARE(form.PageIndex(), 1);
        QTest::keyClick(&form, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(form.PageIndex(), 0);
        QTest::keyClick(&form, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(form.PageIndex(), 2);
        QTest::keyClick(&form, Qt::Key_PageDown); // nothing after the last page
        QCOMPARE(form.PageIndex(), 2);
    }

    void zooms()
    {
        const TPrintLayout layout = ThreePages();
        TShownPreview shown(layout);
        TfrmPrintPreview& form = shown.Form;
        QScrollArea* pages = FindControl<QScrollArea>(&form, "scrPages");
        QComboBox* zoom = FindControl<QComboBox>(&form, "cbZoom");
        const QSize viewport = pages->viewport()->size();
        // The view keeps a border on both sides of the sheet, so a fitted sheet has the viewport
        // less twice that border.
        const int border = 2 * form.PageView()->Border();

        // The page width by default.
        QCOMPARE(form.ZoomMode(), pzmPageWidth);
        QCOMPARE(zoom->currentText(), QStringLiteral("Szerokość strony"));
        // The width is checked as a range, because the fit may leave up to 40 pixels unused but
        // must never be wider than the room.
        QVERIFY(form.PageView()->SheetSize().width() <= viewport.width() - border);
        QVERIFY(form.PageView()->SheetSize().width() >= viewport.width() - border - 40);

        zoom->setCurrentIndex(zoom->findText(QStringLiteral("100%")));
        // A combo box sends activated only for a choice made by the user, not for setCurrentIndex,
        // so the test sends it itself.
        Q_EMIT zoom->activated(zoom->currentIndex());
        QCOMPARE(form.ZoomPercent(), 100);
        QCOMPARE(form.PageView()->SheetSize(), layout.PaperSize.toSize());

        QTest::mouseClick(FindControl<QToolButton>(&form, "btnZoomIn"), Qt::LeftButton);
        QCOMPARE(form.ZoomPercent(), 125);
        QCOMPARE(zoom->currentText(), QStringLiteral("125%"));
        // Two steps down from 125: first to 100, then to 75.
        QTest::keyClick(&form, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(form.ZoomPercent(), 75);

        zoom->setCurrentIndex(0);
        Q_EMIT zoom->activated(0);
        QCoreApplication::processEvents();
        QCOMPARE(form.ZoomMode(), pzmWholePage);
        const QSize sheet = form.PageView()->SheetSize();
        // The viewport is read again, as scroll bars that come or go with the new zoom change its
        // size.
        const QSize room = pages->viewport()->size() - QSize(border, border);
        QVERIFY(sheet.width() <= room.width() && sheet.height() <= room.height());
        // A whole page keeps its proportions, so only one side can be expected to fill the room,
        // give or take 2 pixels of rounding.
        QVERIFY(sheet.width() >= room.width() - 2 || sheet.height() >= room.height() - 2);
        // From a fitted zoom, zooming in goes to the next step above it.
        const int fitted = form.ZoomPercent();
        form.ZoomIn();
        QVERIFY(form.ZoomPercent() > fitted);
        QCOMPARE(form.ZoomMode(), pzmPercent);
    }

    void exportsThePdf()
    {
        const TPrintLayout layout = ThreePages();
        TShownPreview shown(layout);
        TfrmPrintPreview& form = shown.Form;
        QTemporaryDir folder;
        QString suggested;
        QString answer = folder.filePath(QStringLiteral("rozliczenie"));
        // The callback holds references to suggested and answer, so a later change of answer
        // changes what the next export is told. An empty answer means that the user cancelled.
        form.SetPdfFileNameFunc([&](QWidget*, const QString& ASuggested) {
            suggested = ASuggested;
            return answer;
        });

        QTest::mouseClick(FindControl<QToolButton>(&form, "btnExport"), Qt::LeftButton);
        // The slash of 1/2026 can't stand in a file name and becomes an underscore. The answer has
        // no extension, so the form has to add .pdf itself.
        QCOMPARE(suggested, QStringLiteral("Zestawienie prac - rozliczenie 1_2026.pdf"));
        const QString file = answer + QStringLiteral(".pdf");
        QCOMPARE(PdfPageSizes(file).size(), 3);
        QVERIFY(PdfText(file).contains(QStringLiteral("Zadanie 80: poprawki układu strony głównej")));
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano plik %1.").arg(file));
        QVERIFY(!form.StatusIsError());

        // Cancelled: nothing happens.
        form.SetStatus(QString());
        answer.clear();
        QVERIFY(!form.ExportPdf());
        QCOMPARE(form.StatusText(), QString());

        // Refused by the system: the error on the status line, in the error colour.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("zajęte.pdf")));
        // This answer already ends in .pdf and must be used as it is: with a second extension the
        // export would miss the folder and succeed.
        answer = folder.filePath(QStringLiteral("zajęte.pdf"));
        QVERIFY(!form.ExportPdf());
        QVERIFY(form.StatusIsError());
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Nie udało się zapisać pliku PDF")));
    }

    void printsThroughItsPrintProcedure()
    {
        const TPrintLayout layout = ThreePages();
        TShownPreview shown(layout);
        TfrmPrintPreview& form = shown.Form;
        int printed = 0;
        bool accept = false;
        // With accept false the first call returns false whatever it was given. Only the second
        // call tests the page count and the parent, since the success message needs all three to
        // hold.
        form.SetPrintFunc([&](const TPrintLayout& ALayout, QWidget* AParent) {
            ++printed;
            // The very pages shown, with the preview as the dialog's parent.
            return ALayout.Pages.size() == 3 && AParent == &form && accept;
        });
        QTest::mouseClick(form.PrintButton(), Qt::LeftButton);
        QCOMPARE(printed, 1);
        QCOMPARE(form.StatusText(), QString()); // cancelled in the dialog
        accept = true;
        QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(printed, 2);
        QCOMPARE(form.StatusText(), QStringLiteral("Wysłano wydruk do drukarki."));
    }

    // The preview paints the page: white paper with dark text, in either theme.
    void looksRight_data() { AddThemeScaleRows(); }

    void looksRight()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        // Theme and scale are set before the form is built, so that it is constructed with them.
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        const TPrintLayout layout = ThreePages();
        TShownPreview shown(layout);
        TfrmPrintPreview& form = shown.Form;
        QCOMPARE(FormScalePercent(&form), scale);
        const QImage page = form.PageView()->grab().toImage();
        const QRect sheet = form.PageView()->SheetRect();
        // Five pixels in from the corner lies in the margin, where no text can be. The dark pixels
        // are counted on the sheet alone, as the surround in the dark theme would pass the check
        // without any text.
        QCOMPARE(QColor(page.pixel(sheet.left() + 5, sheet.top() + 5)), QColor(Qt::white));
        QVERIFY(DarkPixels(page.copy(sheet)) > 200);
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("print-preview"), dark, scale));
    }

    // The billing list's print procedure: prepared, then previewed modally.
    void showDocumentPreviewsModally()
    {
        TPrintDocument document = TPrintDocument::Make(QStringLiteral("Wydruk"), QString(), true);
        AddSection(document.Sections, TPrintSection::Make(QStringLiteral("Sekcja")));
        bool seen = false;
        // ShowDocument doesn't return until its window closes, so the checks are queued first and
        // run inside its event loop. Escape at the end lets the call return.
        QTimer::singleShot(0, [&seen] {
            auto* form = qobject_cast<TfrmPrintPreview*>(QApplication::activeModalWidget());
            QVERIFY(form);
            // Set only after the window was found. A failed check leaves just the lambda, and the
            // QVERIFY after ShowDocument then reports that nothing was seen.
            seen = true;
            QCOMPARE(form->PageCount(), 1);
            QVERIFY(form->Layout().Landscape);
            QVERIFY(form->isMaximized());
            QTest::keyClick(form, Qt::Key_Escape);
        });
        TPrintReport::ShowDocument(document);
        QVERIFY(seen);

        // An invalid document raises before any window shows.
        document.Title.clear();
        QVERIFY_THROWS_EXCEPTION(EPrintDocumentError, TPrintReport::ShowDocument(document));
    }
};

// The class with Q_OBJECT stands in a source file, so its moc output has to be included below it.
ORVELA_TEST_MAIN(TestPrintPreviewForm)
#include "tst_uPrintPreviewForm.moc"
