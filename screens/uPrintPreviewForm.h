#pragma once
// The preview of a prepared report: one page at a time as it will be printed, with the pages
// ("Strona i z N", previous, next), the zoom (whole page, page width, percentages), "Drukuj..."
// and "Eksportuj do PDF...". It paints the very pages the printer and the PDF get.
//
//   TfrmPrintPreview::Execute(report.Layout());       // modal
//
// Keys: Page Up and Page Down turn the pages, Ctrl+Home and Ctrl+End go to the first and the
// last, Ctrl+plus and Ctrl+minus (or Ctrl with the mouse wheel) zoom, Ctrl+P prints, Esc closes.

#include "uPrintLayout.h"

#include "ui/uAppCodeForm.h"

#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

// The sheet of one page at a zoom, with a shadow, centred in whatever room it is given.
class TPrintPageView : public QWidget
{
    Q_OBJECT
public:
    explicit TPrintPageView(QWidget* AParent = nullptr);

    void SetPage(const TPrintLayout* ALayout, int AIndex);
    // Screen pixels per report unit.
    void SetFactor(double AFactor);
    double Factor() const { return FFactor; }
    // Room around the sheet, in pixels.
    int Border() const;
    QSize SheetSize() const;
    // Where the sheet is drawn: in the middle of the view, at least the border from its edges.
    QRect SheetRect() const;
    QSize sizeHint() const override;
    // The whole sheet: the scroll area of the pages scrolls to what its room cannot show.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Ctrl with the wheel: ASteps > 0 zooms in.
    void ZoomRequested(int ASteps);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;

private:
    const TPrintLayout* FLayout = nullptr;
    int FIndex = 0;
    double FFactor = 1;
};

enum TPreviewZoomMode
{
    pzmWholePage,
    pzmPageWidth,
    pzmPercent
};

class TfrmPrintPreview : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmPrintPreview(const TPrintLayout& ALayout, QWidget* AOwner = nullptr);

    static void Execute(const TPrintLayout& ALayout, QWidget* AOwner = nullptr);

    // What "Drukuj..." runs: by default the system's print dialog and the printer. True when
    // something was printed.
    using TPrintFunc = std::function<bool(const TPrintLayout&, QWidget*)>;
    void SetPrintFunc(TPrintFunc AFunc) { FPrint = std::move(AFunc); }
    // Where "Eksportuj do PDF..." saves: by default the save dialog, starting with ASuggested in
    // the documents folder; empty when the user cancelled.
    using TPdfFileNameFunc = std::function<QString(QWidget*, const QString& ASuggested)>;
    void SetPdfFileNameFunc(TPdfFileNameFunc AFunc) { FPdfFileName = std::move(AFunc); }

    const TPrintLayout& Layout() const { return FLayout; }
    int PageIndex() const { return FPageIndex; }
    int PageCount() const { return int(FLayout.Pages.size()); }
    void ShowPage(int AIndex);

    TPreviewZoomMode ZoomMode() const { return FZoomMode; }
    // The zoom in per cent of the paper's size (at the window's scale).
    int ZoomPercent() const;
    void SetZoom(TPreviewZoomMode AMode, int APercent = 100);
    void ZoomIn();
    void ZoomOut();

    bool PrintDocument();
    bool ExportPdf();
    // The title as a file name: characters that no file name may hold become "_".
    static QString SuggestedFileName(const QString& ATitle);

    QToolButton* PrintButton() const { return btnPrint; }
    TPrintPageView* PageView() const { return FView; }

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    QWidget* InitialFocusControl() override;

private:
    void BuildControls();
    // A tool button on the tool row, its caption for its tool tip.
    QToolButton* AddTool(const TAppControlName& AName, const QString& ACaption, TAppIcon AIcon,
                         bool AShowText, std::function<void()> AOnClick);
    void UpdateZoom();
    void UpdateControls();
    int WindowScale() const;

    TPrintLayout FLayout;
    int FPageIndex = 0;
    TPreviewZoomMode FZoomMode = pzmPageWidth;
    int FPercent = 100;
    TPrintFunc FPrint;
    TPdfFileNameFunc FPdfFileName;
    TAppLayoutGroup* FTools = nullptr;
    QScrollArea* FArea = nullptr;
    TPrintPageView* FView = nullptr;
    QToolButton* btnPrior = nullptr;
    QToolButton* btnNext = nullptr;
    QSpinBox* edPage = nullptr;
    QLabel* lblPageCount = nullptr;
    QComboBox* cbZoom = nullptr;
    QToolButton* btnZoomIn = nullptr;
    QToolButton* btnZoomOut = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnExport = nullptr;
};
