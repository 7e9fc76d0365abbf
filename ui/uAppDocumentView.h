#pragma once
// A window that shows one HTML document (a message of the maker, an answer, a statement) and lets
// the user preview it for printing, print it (to paper, or to PDF through the print dialog) and
// save it as an HTML file. The document is written to a temporary page that the browser reads and
// that is deleted with the window.
//
//   TfrmAppDocumentView::Open(QStringLiteral("Wiadomość"), subtitle, html, QStringLiteral("wiadomosc"));

#include "uAppCodeForm.h"

#include <functional>
#include <memory>

class QPalette;
class QTextBrowser;
class QTextDocument;

// Saves the prepared document under the suggested file name; true when it saved.
using TAppDocumentSaver = std::function<bool(const QString& AFileName, const QString& AHtml)>;

// The folder of the user's own (0700) where temporary pages are made.
QString AppTempPageFolder();
// Creates a new page "<APrefix>{GUID}.html" exclusively in AppTempPageFolder(), owner-only, as
// UTF-8 with a byte order mark; its name, or an empty text when it could not be written.
QString WriteAppTempPage(const QString& APrefix, const QString& AHtml);

// The page as the screen shows it. Pages are written for paper: dark text on white, sizes in
// points. On screen the sizes in the page's style sheets follow the window's scale (APercent)
// and, on a dark palette, each colour of those style sheets keeps its hue but has its lightness
// mirrored between the palette's page and text colours: the white page becomes the window's dark
// page, dark text light text, dark blue links light blue ones. At 100 % on a light palette the
// page is returned as written. What is printed or saved is always the page as written.
QString ScreenPageHtml(const QString& AHtml, int APercent, const QPalette& APalette);
// ScreenPageHtml at the scale and in the palette the browser is drawn with.
QString ScreenPageHtml(const QString& AHtml, const QTextBrowser* ABrowser);
// Shows AHtml (a page already made for the screen) in the browser from a new temporary page named
// with APrefix, or from memory when the temporary folder cannot be written. ATempFile names the
// page shown before, which goes, and then the new one.
void ShowAppTempPage(QTextBrowser* ABrowser, const QString& APrefix, const QString& AHtml,
                     QString& ATempFile);
// Calls AShow again, once, after the browser's font (a change of scale) or palette (a change of
// theme) changed, so a page shown through ScreenPageHtml follows both while the window is open.
void FollowPageLook(QTextBrowser* ABrowser, std::function<void()> AShow);
// A document of the page as written, for the printer.
std::unique_ptr<QTextDocument> PrintablePage(const QString& AHtml);

class TfrmAppDocumentView : public TAppCodeForm
{
    Q_OBJECT
public:
    TfrmAppDocumentView(QWidget* AOwner, const QString& ATitle, const QString& ASubtitle,
                        const QString& AHtml, const QString& AFileName);
    ~TfrmAppDocumentView() override;

    // A window that frees itself when closed, shown without waiting.
    static TfrmAppDocumentView* Open(const QString& ATitle, const QString& ASubtitle, const QString& AHtml,
                                     const QString& AFileName);
    // The document with the meta tags the browser needs: inserted into its head element, or the
    // text wrapped into a whole page when it has none; unchanged when it already has them.
    static QString PreparedHtml(const QString& AHtml);

    // Asks the saver to save the document; on success the status line says so.
    bool SaveHtml();

    const QString& Html() const { return FHtml; }
    // The temporary page; empty until the window was first shown.
    const QString& TempFile() const { return FTempFile; }
    QTextBrowser* Browser() const { return FBrowser; }
    QPushButton* PreviewButton() const { return FPreviewButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    void SetSaver(TAppDocumentSaver ASaver) { FSaver = std::move(ASaver); }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    // False, with the message on the status line, while the page is not loaded yet.
    bool PageReady();
    void Preview();
    void Print();
    // Writes the page as the screen shows it and loads it.
    void ShowPage();

    QString FHtml;
    QString FFileName;
    QString FTempFile;
    QWidget* FHost = nullptr;
    QTextBrowser* FBrowser = nullptr;
    std::unique_ptr<QTextDocument> FPrintPage;
    bool FLoaded = false;
    QPushButton* FPreviewButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    TAppDocumentSaver FSaver;
};
