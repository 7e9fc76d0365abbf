/*
 * Shows a layout one page at a time and lets the user leaf, zoom, print it or save it as a PDF.
 * TPrintPageView only paints one page at a given factor of pixels per report unit; the form holds
 * the page index, zoom mode and percentage. Buttons, keys, the page and zoom boxes and Ctrl with
 * the wheel all end in ShowPage or UpdateZoom, which pass the new state to the view and then call
 * UpdateControls to bring the toolbar in line. Printing and choosing a file name go through the
 * replaceable functions FPrint and FPdfFileName.
 */
#include "uPrintPreviewForm.h"

#include "uPrintOutput.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppScale.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr int SheetBorder = 16; // pixels around the sheet at 100 %
constexpr int ShadowOffset = 3;
constexpr int ToolIconSize = 16;
// The room the preview asks for at 100 %: a page width of A4 at about 90 %. Only asked for: the
// pages scroll in whatever room the screen leaves, down to the least room below.
constexpr int AreaWidth = 760;
constexpr int AreaHeight = 560;
constexpr int LeastAreaWidth = 400;
constexpr int LeastAreaHeight = 240;

// Must stay in ascending order: ZoomIn takes the first larger step, ZoomOut searches from the end,
// and the first and last entries are the limits of SetZoom. The zoom box lists the steps in this
// same order.
const int ZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
// Turns a zoom box index into a step: item 5 is ZoomSteps[3], 100 %.
constexpr int FirstPercentItem = 2; // after "Cała strona" and "Szerokość strony"

// Returns an empty string when the user cancels, which ExportPdf takes as nothing to do.
QString DefaultPdfFileName(QWidget* AParent, const QString& ASuggested)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QFileDialog dialog(AParent, QStringLiteral("Eksportuj do PDF"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Dokument PDF (*.pdf)")});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setDirectory(folder);
    dialog.selectFile(ASuggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// The scroll area of the pages: it asks for the room above and scrolls in less.
class TPreviewArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // A fixed request instead of the one QScrollArea derives from its widget, so zooming the page
    // does not change the room the window asks for.
    QSize sizeHint() const override
    {
        return QSize(ScaledPixels(this, AreaWidth), ScaledPixels(this, AreaHeight));
    }
};

} // namespace

// ---- TPrintPageView ----

TPrintPageView::TPrintPageView(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("pageView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Keeps the pointer, so the layout must outlive the view; the form passes its own member. All
// pages share the layout's PaperSize, so a change of page needs a repaint but no new geometry.
void TPrintPageView::SetPage(const TPrintLayout* ALayout, int AIndex)
{
    FLayout = ALayout;
    FIndex = AIndex;
    update();
}

void TPrintPageView::SetFactor(double AFactor)
{
    FFactor = AFactor;
    // The size hints depend on the factor, so the scroll area has to be told to fit the view and
    // its scroll bars to the new sheet.
    updateGeometry();
    update();
}

int TPrintPageView::Border() const
{
    return ScaledPixels(this, SheetBorder);
}

QSize TPrintPageView::SheetSize() const
{
    if (!FLayout)
        return QSize();
    return QSize(qRound(FLayout->PaperSize.width() * FFactor), qRound(FLayout->PaperSize.height() * FFactor));
}

// Centres the sheet, but never nearer to the left or top edge than the border. With a border of 16
// and a sheet 794 wide, a view of 1000 puts it at 103 and one of 826 at 16.
QRect TPrintPageView::SheetRect() const
{
    const QSize sheet = SheetSize();
    return QRect(QPoint(std::max(Border(), (width() - sheet.width()) / 2),
                        std::max(Border(), (height() - sheet.height()) / 2)),
                 sheet);
}

QSize TPrintPageView::sizeHint() const
{
    return SheetSize() + QSize(2 * Border(), 2 * Border());
}

// The scroll area resizes the view to its viewport but not below this minimum. A smaller value
// would let it squeeze the view and cut the sheet off instead of showing scroll bars.
QSize TPrintPageView::minimumSizeHint() const
{
    return sizeHint();
}

void TPrintPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!FLayout || FIndex < 0 || FIndex >= FLayout->Pages.size())
        return;
    const QRect rect = SheetRect();
    // Painted before the sheet, which then covers all of it but a strip at the right and bottom.
    painter.fillRect(rect.translated(ShadowOffset, ShadowOffset), QColor(0, 0, 0, 70));
    // Paper stays white in the dark theme too: the preview shows what will be printed.
    painter.fillRect(rect, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The offset is in widget pixels, so it has to come before the scale; the other way round it
    // would be multiplied by the factor.
    painter.translate(rect.topLeft());
    painter.scale(FFactor, FFactor);
    PaintPrintPage(painter, FLayout->Pages.at(FIndex));
}

void TPrintPageView::wheelEvent(QWheelEvent* AEvent)
{
    // One event is one step, however far the wheel turned. It is accepted even when there is no
    // vertical movement, so the scroll area does not scroll while Ctrl is held.
    if (AEvent->modifiers() & Qt::ControlModifier) {
        const int steps = AEvent->angleDelta().y() > 0 ? 1 : (AEvent->angleDelta().y() < 0 ? -1 : 0);
        if (steps)
            Q_EMIT ZoomRequested(steps);
        AEvent->accept();
        return;
    }
    QWidget::wheelEvent(AEvent);
}

// ---- TfrmPrintPreview ----

TfrmPrintPreview::TfrmPrintPreview(const TPrintLayout& ALayout, QWidget* AOwner)
    : TAppCodeForm(AOwner, QStringLiteral("Podgląd wydruku"), ALayout.Title), FLayout(ALayout),
      FPrint(
          [](const TPrintLayout& ALayout, QWidget* AParent) { return PrintLayout(ALayout, true, AParent); }),
      FPdfFileName(DefaultPdfFileName)
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    BuildControls();
    // The room a page asks for, at 100 %: the window is scaled with it and kept inside the work
    // area, where the page scrolls.
    resize(AreaWidth + 60, AreaHeight + 220);
    // Needs the view, scroll area and toolbar from BuildControls. The viewport may not have its
    // final size yet; eventFilter computes a fitted zoom again when it is resized.
    ShowPage(0);
    UpdateZoom();
    // The sizes of the view follow the window's scale.
    if (TAppScaleMarker* marker = TAppScaleMarker::Ensure(this))
        connect(marker, &TAppScaleMarker::Rescaled, this, [this] { UpdateZoom(); });
}

void TfrmPrintPreview::Execute(const TPrintLayout& ALayout, QWidget* AOwner)
{
    TfrmPrintPreview form(ALayout, AOwner);
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    // Runs modally, so ALayout has to last only until Execute returns.
    form.exec();
}

// Adds to the end of FTools, so the order of calls in BuildControls is the order on the toolbar.
// The caption is also the tooltip, which is what names a button showing only its icon.
QToolButton* TfrmPrintPreview::AddTool(const TAppControlName& AName, const QString& ACaption, TAppIcon AIcon,
                                       bool AShowText, std::function<void()> AOnClick)
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setText(ACaption);
    button->setToolTip(ACaption);
    AName.ApplyTo(button);
    button->setIcon(CreateIconImage(AIcon));
    SetScaledIconSize(button, ToolIconSize);
    button->setToolButtonStyle(AShowText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    connect(button, &QToolButton::clicked, this, std::move(AOnClick));
    FTools->AddItem(button, QString(), ahLeft, avCenter);
    return button;
}

void TfrmPrintPreview::BuildControls()
{
    FTools = AddPanel(Body(), "grpTools", ldHorizontal);
    FTools->SetSpacing(4, 0);

    btnPrint = AddTool("btnPrint", QStringLiteral("Drukuj..."), aiPrint, true, [this] { PrintDocument(); });
    btnExport = AddTool("btnExport", QStringLiteral("Eksportuj do PDF..."), aiDownload, true,
                        [this] { ExportPdf(); });

    auto* gap = new QWidget(this);
    gap->setFixedSize(16, 16);
    FTools->AddItem(gap, QString(), ahLeft, avCenter);

    btnPrior = AddTool("btnPrior", QStringLiteral("Poprzednia strona"), aiPrior, false,
                       [this] { ShowPage(FPageIndex - 1); });
    auto* pageCaption = new QLabel(QStringLiteral("Strona"), this);
    FTools->AddItem(pageCaption, QString(), ahLeft, avCenter);
    edPage = new QSpinBox(this);
    edPage->setObjectName(QStringLiteral("edPage"));
    // The upper limit is at least 1, so that a layout without pages still gives a valid range.
    edPage->setRange(1, std::max(1, PageCount()));
    edPage->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edPage->setAlignment(Qt::AlignRight);
    // Reports a typed number only once it is finished; otherwise typing 12 would first jump to
    // page 1.
    edPage->setKeyboardTracking(false);
    edPage->setFixedWidth(56);
    connect(edPage, &QSpinBox::valueChanged, this, [this](int AValue) { ShowPage(AValue - 1); });
    FTools->AddItem(edPage, QString(), ahLeft, avCenter);
    lblPageCount = new QLabel(Format(QStringLiteral("z %d"), {PageCount()}), this);
    lblPageCount->setObjectName(QStringLiteral("lblPageCount"));
    FTools->AddItem(lblPageCount, QString(), ahLeft, avCenter);
    btnNext = AddTool("btnNext", QStringLiteral("Następna strona"), aiNext, false,
                      [this] { ShowPage(FPageIndex + 1); });

    auto* gap2 = new QWidget(this);
    gap2->setFixedSize(16, 16);
    FTools->AddItem(gap2, QString(), ahLeft, avCenter);

    btnZoomOut = AddTool("btnZoomOut", QStringLiteral("Pomniejsz"), aiMinus, false, [this] { ZoomOut(); });
    cbZoom = new QComboBox(this);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->addItem(QStringLiteral("Cała strona"));
    cbZoom->addItem(QStringLiteral("Szerokość strony"));
    for (int percent : ZoomSteps)
        cbZoom->addItem(Format(QStringLiteral("%d%%"), {percent}));
    cbZoom->setToolTip(QStringLiteral("Powiększenie"));
    cbZoom->setFixedWidth(150);
    // The activated signal comes only from the user's choice, not from setCurrentIndex, so
    // UpdateControls can select an item without setting the zoom again.
    connect(cbZoom, &QComboBox::activated, this, [this](int AIndex) {
        if (AIndex == 0)
            SetZoom(pzmWholePage);
        else if (AIndex == 1)
            SetZoom(pzmPageWidth);
        else
            SetZoom(pzmPercent, ZoomSteps[AIndex - FirstPercentItem]);
    });
    FTools->AddItem(cbZoom, QString(), ahLeft, avCenter);
    btnZoomIn = AddTool("btnZoomIn", QStringLiteral("Powiększ"), aiAdd, false, [this] { ZoomIn(); });

    FArea = new TPreviewArea(this);
    FArea->setObjectName(QStringLiteral("scrPages"));
    // Lets the view fill a viewport larger than the sheet, which gives SheetRect the room to
    // centre it.
    FArea->setWidgetResizable(true);
    FArea->setBackgroundRole(QPalette::Dark);
    FArea->setMinimumSize(LeastAreaWidth, LeastAreaHeight);
    FView = new TPrintPageView(FArea);
    FView->SetPage(&FLayout, 0);
    FArea->setWidget(FView);
    // A fitted zoom depends on the viewport's size, and eventFilter learns of its changes this
    // way.
    FArea->viewport()->installEventFilter(this);
    connect(FView, &TPrintPageView::ZoomRequested, this,
            [this](int ASteps) { ASteps > 0 ? ZoomIn() : ZoomOut(); });
    AddItem(Body(), FArea, QString(), ahClient);
    StretchParents(FArea);

    AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
}

QWidget* TfrmPrintPreview::InitialFocusControl()
{
    return FArea;
}

int TfrmPrintPreview::WindowScale() const
{
    return FormScalePercent(this);
}

// Limits the index itself, so callers may pass one past either end: of 5 pages, 5 shows the last
// and -1 the first. An empty layout is handled apart because std::clamp must not get an upper
// limit below the lower one; the view then paints nothing.
void TfrmPrintPreview::ShowPage(int AIndex)
{
    if (PageCount() == 0)
        AIndex = 0;
    else
        AIndex = std::clamp(AIndex, 0, PageCount() - 1);
    FPageIndex = AIndex;
    FView->SetPage(&FLayout, AIndex);
    FArea->verticalScrollBar()->setValue(0);
    UpdateControls();
}

void TfrmPrintPreview::UpdateControls()
{
    // Without the blocker setValue would emit valueChanged and call ShowPage again from within its
    // own update.
    const QSignalBlocker block(edPage);
    edPage->setValue(FPageIndex + 1);
    btnPrior->setEnabled(FPageIndex > 0);
    btnNext->setEnabled(FPageIndex + 1 < PageCount());
    const QSignalBlocker blockZoom(cbZoom);
    // In percent mode a value that is not among the steps leaves the box's selection as it was.
    if (FZoomMode == pzmWholePage)
        cbZoom->setCurrentIndex(0);
    else if (FZoomMode == pzmPageWidth)
        cbZoom->setCurrentIndex(1);
    else
        for (int i = 0; i < int(std::size(ZoomSteps)); ++i)
            if (ZoomSteps[i] == FPercent)
                cbZoom->setCurrentIndex(FirstPercentItem + i);
    // Compares the size actually shown, so the buttons work from a fitted zoom too: a whole page
    // at 63 % can go either way.
    btnZoomIn->setEnabled(ZoomPercent() < ZoomSteps[std::size(ZoomSteps) - 1]);
    btnZoomOut->setEnabled(ZoomPercent() > ZoomSteps[0]);
    const bool hasPages = PageCount() > 0;
    btnPrint->setEnabled(hasPages);
    btnExport->setEnabled(hasPages);
}

// The reverse of the percent formula in UpdateZoom: a factor of 1.25 in a window scaled to 125 %
// is 100. Rounding removes floating-point noise, so comparing with the steps is exact.
int TfrmPrintPreview::ZoomPercent() const
{
    return int(std::lround(FView->Factor() * 10000.0 / WindowScale()));
}

// The percentage is kept within the steps' limits, so 500 becomes 400. In the fitted modes it is
// stored but does not affect the factor.
void TfrmPrintPreview::SetZoom(TPreviewZoomMode AMode, int APercent)
{
    FZoomMode = AMode;
    FPercent = std::clamp(APercent, ZoomSteps[0], ZoomSteps[std::size(ZoomSteps) - 1]);
    UpdateZoom();
}

// Goes from the size shown to the next larger step and leaves a fitted mode for percent mode: 63
// becomes 75. At 400 or above nothing happens.
void TfrmPrintPreview::ZoomIn()
{
    const int current = ZoomPercent();
    for (int percent : ZoomSteps)
        if (percent > current) {
            SetZoom(pzmPercent, percent);
            return;
        }
}

void TfrmPrintPreview::ZoomOut()
{
    const int current = ZoomPercent();
    // Searched from the largest step down, so the first match is the nearest smaller one: 63
    // becomes 50, not 25.
    for (int i = int(std::size(ZoomSteps)) - 1; i >= 0; --i)
        if (ZoomSteps[i] < current) {
            SetZoom(pzmPercent, ZoomSteps[i]);
            return;
        }
}

void TfrmPrintPreview::UpdateZoom()
{
    // An empty paper size would make the divisions below divide by zero.
    const QSizeF paper = FLayout.PaperSize.isEmpty() ? QSizeF(1, 1) : FLayout.PaperSize;
    // Both values are percentages, hence the 10000: 150 % in a window scaled to 125 % gives 1.875
    // pixels per report unit.
    double factor = FPercent * WindowScale() / 10000.0;
    if (FZoomMode != pzmPercent) {
        // The room of the viewport less the border; the page width leaves room for the vertical
        // scroll bar, which it will need, so that the width does not swing when the bar appears.
        const int border = 2 * FView->Border();
        const QSize room = FArea->viewport()->size();
        const double width = room.width() - border -
                             (FZoomMode == pzmPageWidth && !FArea->verticalScrollBar()->isVisible()
                                  ? FArea->verticalScrollBar()->sizeHint().width()
                                  : 0);
        // A viewport 1000 wide with 32 of border and 16 kept for the scroll bar leaves 952, which
        // for a portrait A4 width of about 793.7 units gives a factor of about 1.2.
        const double byWidth = width / paper.width();
        const double byHeight = (room.height() - border) / paper.height();
        factor = FZoomMode == pzmWholePage ? std::min(byWidth, byHeight) : byWidth;
        // A viewport smaller than the border gives a zero or negative factor; this keeps the sheet
        // at a size that can be painted.
        factor = std::max(factor, 0.1);
    }
    FView->SetFactor(factor);
    // The fitted modes never need to scroll sideways, and a horizontal bar would take away height
    // from which the whole-page factor is computed.
    FArea->setHorizontalScrollBarPolicy(FZoomMode == pzmPercent ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
    // Comes last because ZoomPercent reads the factor just set in the view.
    UpdateControls();
}

bool TfrmPrintPreview::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Queued, so the zoom is computed after the scroll area has finished its own resizing rather
    // than in the middle of it. The event still goes on to the base class.
    if (AWatched == FArea->viewport() && AEvent->type() == QEvent::Resize && FZoomMode != pzmPercent)
        QMetaObject::invokeMethod(
            this, [this] { UpdateZoom(); }, Qt::QueuedConnection);
    return TAppCodeForm::eventFilter(AWatched, AEvent);
}

void TfrmPrintPreview::keyPressEvent(QKeyEvent* AEvent)
{
    const bool control = AEvent->modifiers() & Qt::ControlModifier;
    // Keys handled here return; the rest, including Home, End, plus, minus and P without Ctrl, go
    // on to the base form. Only keys that the focused control leaves unhandled arrive here.
    switch (AEvent->key()) {
    case Qt::Key_PageDown:
        ShowPage(FPageIndex + 1);
        return;
    case Qt::Key_PageUp:
        ShowPage(FPageIndex - 1);
        return;
    case Qt::Key_Home:
        if (control) {
            ShowPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (control) {
            ShowPage(PageCount() - 1);
            return;
        }
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is typed with Shift on the equals key, so Ctrl with that key zooms in
    // without Shift.
    case Qt::Key_Equal:
        if (control) {
            ZoomIn();
            return;
        }
        break;
    case Qt::Key_Minus:
        if (control) {
            ZoomOut();
            return;
        }
        break;
    case Qt::Key_P:
        if (control) {
            PrintDocument();
            return;
        }
        break;
    default:
        break;
    }
    TAppCodeForm::keyPressEvent(AEvent);
}

bool TfrmPrintPreview::PrintDocument()
{
    if (PageCount() == 0 || !FPrint)
        return false;
    // False covers a cancelled dialog as well as a failed print, so the status line changes only
    // after success.
    if (!FPrint(FLayout, this))
        return false;
    SetStatus(QStringLiteral("Wysłano wydruk do drukarki."));
    return true;
}

bool TfrmPrintPreview::ExportPdf()
{
    if (PageCount() == 0 || !FPdfFileName)
        return false;
    QString fileName = FPdfFileName(this, SuggestedFileName(FLayout.Title));
    if (fileName.isEmpty())
        return false;
    // Adds the extension only when the name has none: "raport" becomes "raport.pdf", while
    // "raport.txt" stays as chosen.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".pdf");
    // A failed export is logged and shown in the status line, and the preview stays open for
    // another attempt. Exceptions of other types pass through.
    try {
        ExportLayoutToPdf(FLayout, fileName);
    } catch (const EPrintReportError& AError) {
        LogError(AError.Message());
        SetStatus(AError.Message(), true);
        return false;
    }
    SetStatus(Format(QStringLiteral("Zapisano plik %s."), {QDir::toNativeSeparators(fileName)}));
    return true;
}

QString TfrmPrintPreview::SuggestedFileName(const QString& ATitle)
{
    QString name = ATitle.trimmed();
    // Replaces characters that Windows does not allow in file names: "Raport 1/2" becomes "Raport
    // 1_2.pdf".
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"') ||
            c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    // An empty title gives "Wydruk.pdf". A leading dot would hide the file on Unix-like systems,
    // so ".abc" becomes "Wydruk.abc.pdf".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QStringLiteral("Wydruk"));
    return name + QStringLiteral(".pdf");
}
