#include "uAppDocumentView.h"

#include "uAppClipboard.h"
#include "uAppLayout.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUuid>
#include <QVBoxLayout>

namespace {

constexpr int PageMinimumHeight = 240; // at 100 %
const QString PdfHintText =
    QStringLiteral("Wydruk do PDF: Drukuj... i w oknie drukowania wydruk do pliku (PDF).");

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
    for (qsizetype at = ALower.indexOf(QLatin1String("<head")); at >= 0;
         at = ALower.indexOf(QLatin1String("<head"), at + 1)) {
        const qsizetype next = at + 5;
        if (next >= ALower.size())
            return -1;
        const QChar c = ALower.at(next);
        if (c == QLatin1Char('>') || c == QLatin1Char('/') || c.isSpace())
            return at;
    }
    return -1;
}

bool DefaultSaver(const QString& AFileName, const QString& AHtml)
{
    QFileDialog dialog(nullptr, QStringLiteral("Zapisz HTML"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        PickFileFilters(QStringLiteral("Strona HTML (*.html)|*.html|Wszystkie pliki (*.*)|*.*")));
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

} // namespace

QString AppTempPageFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Varno Software/Strony"));
}

QString WriteAppTempPage(const QString& APrefix, const QString& AHtml)
{
    const QString folder = AppTempPageFolder();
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
    if (!FTempFile.isEmpty())
        QFile::remove(FTempFile);
}

TfrmAppDocumentView* TfrmAppDocumentView::Open(const QString& ATitle, const QString& ASubtitle,
                                               const QString& AHtml, const QString& AFileName)
{
    auto* form = new TfrmAppDocumentView(nullptr, ATitle, ASubtitle, AHtml, AFileName);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

QString TfrmAppDocumentView::PreparedHtml(const QString& AHtml)
{
    if (AHtml.contains(QLatin1String("X-UA-Compatible")))
        return AHtml;
    const qsizetype head = FindHeadElement(AHtml.toLower());
    if (head >= 0) {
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
    if (!name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        name += QStringLiteral(".html");
    try {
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
    if (FBrowser)
        return;
    FBrowser = new QTextBrowser(FHost);
    FBrowser->setOpenExternalLinks(true);
    FHost->layout()->addWidget(FBrowser);
    FBrowser->show(); // the window is already shown: a new child would wait for the event loop
    FTempFile = WriteAppTempPage(QStringLiteral("Varno-podglad-"), PreparedHtml(FHtml));
    if (FTempFile.isEmpty()) {
        // The page is shown from memory when the temporary folder cannot be written.
        FBrowser->setHtml(PreparedHtml(FHtml));
    } else {
        FBrowser->setSource(QUrl::fromLocalFile(FTempFile));
    }
    FLoaded = true;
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
    QPrintPreviewDialog dialog(this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* APrinter) { FBrowser->document()->print(APrinter); });
    dialog.exec();
}

void TfrmAppDocumentView::Print()
{
    if (!PageReady())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        FBrowser->document()->print(&printer);
}
