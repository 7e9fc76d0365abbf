/*
 * Keeps one HTML text and derives two pages from it: a screen page, with the font sizes and
 * colours of its style sheets adapted, and an unadapted page for paper and for saving. The first
 * show event creates the browser, hooks up the follower of font and palette changes, and loads the
 * screen page through a temporary file. A later change of look runs the same path again, replacing
 * that file. Preview and printing share one document built on first use, while saving goes through
 * a replaceable function. The destructor removes the last temporary file.
 */
#include "uAppDocumentView.h"

#include "uAppClipboard.h"
#include "uAppLayout.h"
#include "uAppScale.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFiles.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QPalette>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int PageMinimumHeight = 240; // at 100 %
const QString PdfHintText =
    QStringLiteral("Wydruk do PDF: Drukuj... i w oknie drukowania wydruk do pliku (PDF).");

// PreparedHtml recognises a page that already has these tags by the text X-UA-Compatible, so that
// name must stay here. The charset has to agree with the bytes Utf8WithBom produces.
const QString MetaTags =
    QStringLiteral("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
                   "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");

QByteArray Utf8WithBom(const QString& AText)
{
    return QByteArray("\xEF\xBB\xBF") + AText.toUtf8();
}

// The start of the first head element: "<head" followed by the end of its name, so that
// "<header" and the like are not taken for it.
qsizetype FindHeadElement(const QString& ALower)
{
    // ALower must already be in lower case, as the search is case-sensitive. In "<header><head>"
    // the match at 0 is followed by "e" and skipped, and the one at 8 is followed by ">" and
    // returned.
    for (qsizetype at = ALower.indexOf(QLatin1String("<head")); at >= 0;
         at = ALower.indexOf(QLatin1String("<head"), at + 1)) {
        const qsizetype next = at + 5;
        // The text ends right after "<head", so the name is not closed and no later match can
        // exist.
        if (next >= ALower.size())
            return -1;
        const QChar c = ALower.at(next);
        if (c == QLatin1Char('>') || c == QLatin1Char('/') || c.isSpace())
            return at;
    }
    return -1;
}

// Has three outcomes that SaveHtml tells apart: true when written, false when the user cancels,
// and an EAppException when writing fails.
bool DefaultSaver(const QString& AFileName, const QString& AHtml)
{
    QFileDialog dialog(nullptr, QStringLiteral("Zapisz HTML"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        PickFileFilters(QStringLiteral("Strona HTML (*.html)|*.html|Wszystkie pliki (*.*)|*.*")));
    // Added by the dialog when the typed name has no extension.
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.selectFile(AFileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Written beside and renamed over, so a failed save never leaves half a file in place.
    QString error;
    if (!WriteFileAtomic(dialog.selectedFiles().constFirst(), Utf8WithBom(AHtml), &error))
        throw EAppException(QStringLiteral("Nie można zapisać pliku: ") + error);
    return true;
}

// A colour of the page with its lightness mirrored between the dark page and the light text:
// white becomes the page, near black the text, a mid tone stays a mid tone, the hue stays.
QColor MirroredColour(const QColor& AColour, double APageLightness, double ATextLightness)
{
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    float alpha = 1;
    AColour.getHslF(&hue, &saturation, &lightness, &alpha);
    // With a page lightness of 0.1 and a text lightness of 0.9, white (1.0) gives 0.1, black (0.0)
    // gives 0.9 and 0.5 stays 0.5. Values between therefore keep their order, reversed.
    const double mirrored = APageLightness + (1.0 - lightness) * (ATextLightness - APageLightness);
    // The clamp matters because fromHslF gives an invalid colour for a lightness outside 0 to 1. A
    // grey has hue -1 here, which fromHslF accepts.
    return QColor::fromHslF(hue, saturation, float(std::clamp(mirrored, 0.0, 1.0)), alpha);
}

// One declaration block of a style sheet ("{...}"): its font sizes at the percent and, when
// AMirror, its colours mirrored. Only declarations are touched, so a selector such as "#abc"
// is never taken for a colour.
QString ScreenDeclarations(const QString& ABlock, int APercent, bool AMirror, double APage, double AText)
{
    // Only sizes in pt and px match. Relative ones such as em or % are left alone, since they
    // already follow the size they refer to.
    static const QRegularExpression fontSize(QStringLiteral("(font-size\\s*:\\s*)(\\d+(?:\\.\\d+)?)(pt|px)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The lookahead demands that the digits end there, so "#12345" is not read as "#123" followed
    // by "45". Named colours and rgb() values do not match and keep their look.
    static const QRegularExpression colour(
        QStringLiteral("#([0-9a-fA-F]{6}|[0-9a-fA-F]{3})(?![0-9a-zA-Z_-])"));
    QString result;
    qsizetype at = 0;
    if (APercent != 100) {
        for (QRegularExpressionMatchIterator it = fontSize.globalMatch(ABlock); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // Rounds to two decimals: 10.5 at 125 percent is 1312.5, rounded to 1313, which gives
            // 13.13.
            const double size = std::round(match.captured(2).toDouble() * APercent) / 100.0;
            // Only the number is replaced. The unit after it is copied with the next piece or with
            // the tail.
            result += ABlock.mid(at, match.capturedStart(2) - at) + QString::number(size);
            at = match.capturedEnd(2);
        }
        result += ABlock.mid(at);
    } else {
        result = ABlock;
    }
    if (!AMirror)
        return result;
    QString mirrored;
    // The second pass runs over the already scaled text, whose positions differ from those in
    // ABlock, so the copying starts again from 0.
    at = 0;
    for (QRegularExpressionMatchIterator it = colour.globalMatch(result); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // name() writes the "#rrggbb" form, so a short "#fff" comes back with six digits.
        mirrored += result.mid(at, match.capturedStart() - at) +
                    MirroredColour(QColor(match.captured()), APage, AText).name();
        at = match.capturedEnd();
    }
    return mirrored + result.mid(at);
}

// The page's own style sheets, each declaration block through ScreenDeclarations.
QString ScreenStyleSheet(const QString& ASheet, int APercent, bool AMirror, double APage, double AText)
{
    // Matches only blocks with no braces inside. In "@media print { p { color: #000 } }" that is
    // the inner block, and the text around it is copied unchanged.
    static const QRegularExpression declarations(QStringLiteral("\\{[^{}]*\\}"));
    QString result;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = declarations.globalMatch(ASheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += ASheet.mid(at, match.capturedStart() - at) +
                  ScreenDeclarations(match.captured(), APercent, AMirror, APage, AText);
        at = match.capturedEnd();
    }
    return result + ASheet.mid(at);
}

// Shows the page again, once, after the browser's font or palette changed.
class TPageLookFollower : public QObject
{
public:
    // The browser is the parent and so owns the follower. AShow may use the browser, as the
    // follower does not outlive it.
    TPageLookFollower(QTextBrowser* ABrowser, std::function<void()> AShow)
        : QObject(ABrowser), FShow(std::move(AShow))
    {
        ABrowser->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if ((AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::PaletteChange) && !FPending) {
            // A change of scale or theme changes many things at once: the page follows the last.
            FPending = true;
            // Queued so that the events of one change are all delivered before the page is
            // rebuilt. With this as the context object, a call still waiting is dropped when the
            // follower is destroyed.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before FShow runs, so a further change arriving during the redraw
                    // can queue another one.
                    FPending = false;
                    if (FShow)
                        FShow();
                },
                Qt::QueuedConnection);
        }
        // The event is only observed, never consumed, so the browser still handles its own font
        // and palette changes.
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    std::function<void()> FShow;
    bool FPending = false;
};

} // namespace

QString ScreenPageHtml(const QString& AHtml, int APercent, const QPalette& APalette)
{
    const QColor page = APalette.color(QPalette::Base);
    // The palette's Base colour decides what counts as dark: a lightness below 128 on the scale of
    // 0 to 255.
    const bool mirror = page.lightness() < 128;
    if (APercent == 100 && !mirror)
        return AHtml;
    const double pageLightness = page.lightnessF();
    const double textLightness = APalette.color(QPalette::Text).lightnessF();
    // The lazy middle group ends at the nearest closing tag, so two style elements are handled
    // separately, and the dot also matches line breaks. Only that group is rewritten; style
    // attributes in the body stay as they are.
    static const QRegularExpression style(QStringLiteral("(<style\\b[^>]*>)(.*?)(</style\\s*>)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    QString result;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = style.globalMatch(AHtml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += AHtml.mid(at, match.capturedStart(2) - at) +
                  ScreenStyleSheet(match.captured(2), APercent, mirror, pageLightness, textLightness);
        at = match.capturedEnd(2);
    }
    return result + AHtml.mid(at);
}

QString ScreenPageHtml(const QString& AHtml, const QTextBrowser* ABrowser)
{
    return ScreenPageHtml(AHtml, FormScalePercent(ABrowser), ABrowser->palette());
}

void FollowPageLook(QTextBrowser* ABrowser, std::function<void()> AShow)
{
    new TPageLookFollower(ABrowser, std::move(AShow));
}

std::unique_ptr<QTextDocument> PrintablePage(const QString& AHtml)
{
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(AHtml);
    return document;
}

QString AppTempPageFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Varno Software/Strony"));
}

QString WriteAppTempPage(const QString& APrefix, const QString& AHtml)
{
    const QString folder = AppTempPageFolder();
    // An empty result tells ShowAppTempPage to show the page from memory instead.
    if (!CreateOwnerOnlyFolder(folder))
        return QString();
    const QString name = QDir(folder).filePath(
        APrefix + QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + QStringLiteral(".html"));
    return WriteNewOwnerOnlyFile(name, Utf8WithBom(AHtml)) ? name : QString();
}

TfrmAppDocumentView::TfrmAppDocumentView(QWidget* AOwner, const QString& ATitle, const QString& ASubtitle,
                                         const QString& AHtml, const QString& AFileName)
    : TAppCodeForm(AOwner, ATitle, ASubtitle), FHtml(AHtml), FFileName(AFileName.trimmed()),
      FSaver(DefaultSaver)
{
    // SaveHtml needs a name to suggest, so a blank one is replaced here, after trimming.
    if (FFileName.isEmpty())
        FFileName = QStringLiteral("podglad");
    resize(1000, 760);

    // The page takes the height the window has and scrolls: a fixed tall minimum pushed its last
    // lines under the footer on a low screen.
    FHost = new QWidget(this);
    FHost->setMinimumHeight(PageMinimumHeight);
    auto* hostLayout = new QVBoxLayout(FHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    AddItem(Body(), FHost, QString(), ahClient);
    StretchParents(FHost);

    FPreviewButton = AddFooterButton(QStringLiteral("Podgląd wydruku"), aiSearch, [this] { Preview(); });
    FPrintButton = AddFooterButton(QStringLiteral("Drukuj..."), aiPrint, [this] { Print(); });
    FSaveButton = AddFooterButton(QStringLiteral("Zapisz HTML..."), aiSave, [this] { SaveHtml(); });
    QPushButton* closeButton = AddFooterButton(QStringLiteral("Zamknij"), aiExit, [this] { close(); });
    SetCancelButton(closeButton);
    SetStatus(PdfHintText);
}

TfrmAppDocumentView::~TfrmAppDocumentView()
{
    // Empty when the window was never shown, or when the page was shown from memory.
    if (!FTempFile.isEmpty())
        QFile::remove(FTempFile);
}

TfrmAppDocumentView* TfrmAppDocumentView::Open(const QString& ATitle, const QString& ASubtitle,
                                               const QString& AHtml, const QString& AFileName)
{
    auto* form = new TfrmAppDocumentView(nullptr, ATitle, ASubtitle, AHtml, AFileName);
    // Closing the window deletes it, so the returned pointer must not be used after that and the
    // caller must not delete it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

QString TfrmAppDocumentView::PreparedHtml(const QString& AHtml)
{
    // Also keeps the function repeatable: applying it to its own result changes nothing.
    if (AHtml.contains(QLatin1String("X-UA-Compatible")))
        return AHtml;
    const qsizetype head = FindHeadElement(AHtml.toLower());
    if (head >= 0) {
        // The tags go after the end of the opening tag, so attributes of the head element are
        // kept. With no ">" after it, the text is wrapped as if it had no head.
        const qsizetype close = AHtml.indexOf(QLatin1Char('>'), head);
        if (close >= 0)
            return AHtml.left(close + 1) + MetaTags + AHtml.mid(close + 1);
    }
    return QStringLiteral("<html><head>") + MetaTags + QStringLiteral("</head><body>") + AHtml +
           QStringLiteral("</body></html>");
}

bool TfrmAppDocumentView::SaveHtml()
{
    QString name = FFileName;
    // The check ignores case, so "RAPORT.HTML" does not get a second extension.
    if (!name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        name += QStringLiteral(".html");
    try {
        // A missing saver and a cancelled dialog both end here quietly, leaving the status line as
        // it was.
        if (!FSaver || !FSaver(name, PreparedHtml(FHtml)))
            return false;
    } catch (const EAppException& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    SetStatus(QStringLiteral("Zapisano ") + name + QLatin1Char('.'));
    return true;
}

void TfrmAppDocumentView::showEvent(QShowEvent* AEvent)
{
    TAppCodeForm::showEvent(AEvent);
    // The window can be shown more than once, but the browser and its follower are made only the
    // first time.
    if (FBrowser)
        return;
    FBrowser = new QTextBrowser(FHost);
    FBrowser->setOpenExternalLinks(true);
    FHost->layout()->addWidget(FBrowser);
    FBrowser->show(); // the window is already shown: a new child would wait for the event loop
    FollowPageLook(FBrowser, [this] { ShowPage(); });
    ShowPage();
    FLoaded = true;
}

void ShowAppTempPage(QTextBrowser* ABrowser, const QString& APrefix, const QString& AHtml, QString& ATempFile)
{
    // One file at a time: the page shown before goes.
    if (!ATempFile.isEmpty())
        QFile::remove(ATempFile);
    // The new GUID in the name also gives the browser a different address. With an unchanged one,
    // setSource would not load the page again.
    ATempFile = WriteAppTempPage(APrefix, AHtml);
    if (ATempFile.isEmpty())
        ABrowser->setHtml(AHtml);
    else
        ABrowser->setSource(QUrl::fromLocalFile(ATempFile));
}

void TfrmAppDocumentView::ShowPage()
{
    // Starts from FHtml every time rather than from the page on screen, so repeated changes of
    // scale or theme do not add up.
    ShowAppTempPage(FBrowser, QStringLiteral("Varno-podglad-"), ScreenPageHtml(PreparedHtml(FHtml), FBrowser),
                    FTempFile);
}

bool TfrmAppDocumentView::PageReady()
{
    if (FBrowser && FLoaded)
        return true;
    SetStatus(QStringLiteral("Strona jeszcze się wczytuje - spróbuj za chwilę."), true);
    return false;
}

void TfrmAppDocumentView::Preview()
{
    if (!PageReady())
        return;
    // Paper gets the page as written, whatever the screen's theme and scale.
    if (!FPrintPage)
        FPrintPage = PrintablePage(PreparedHtml(FHtml));
    QPrintPreviewDialog dialog(this);
    // The dialog emits this signal whenever it needs the pages drawn, for example after a change
    // of paper or orientation, so the document has to stay alive while the dialog runs.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* APrinter) { FPrintPage->print(APrinter); });
    dialog.exec();
}

void TfrmAppDocumentView::Print()
{
    if (!PageReady())
        return;
    // Reuses the document if Preview has already built it.
    if (!FPrintPage)
        FPrintPage = PrintablePage(PreparedHtml(FHtml));
    QPrinter printer(QPrinter::HighResolution);
    // The dialog stores the user's choices in printer, which is why the same object is printed to
    // afterwards.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        FPrintPage->print(&printer);
}
