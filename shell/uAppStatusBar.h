#pragma once
// The text panels of the main window's status bar. The panels sit in one row that fills the bar
// ("AppStatusPanels"); each is either fixed (always its width) or growing (its width and more,
// sharing the free room with the other growing panels in proportion to their widths, never
// narrower than its minimum). Widths are given at 100 % and drawn at the window's scale. Every
// panel has its own hint; a panel without one shows the bar's hint, or none.
//
//   SetupStatusPanels(statusBar());                      // the four standard panels
//   StatusPanel(statusBar(), 0)->SetText("Użytkownik: ...");

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QStatusBar;

class TAppStatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TAppStatusPanel(QWidget* AParent = nullptr);

    QString Text() const { return FText; }
    void SetText(const QString& AText);
    // The text in the error colour.
    bool IsError() const { return FError; }
    void SetError(bool AError);
    // The text as drawn at the present width (cut with an ellipsis when it does not fit).
    QString ShownText() const;
    // The width that shows the whole text with its padding; 0 without a text.
    int TextWidth() const;

    bool IsFixed() const { return FFixed; }
    // At 100 %.
    int PanelWidth() const { return FWidth; }
    int PanelMinWidth() const { return FMinWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    friend void SetPanelFixedWidth(TAppStatusPanel*, int);
    friend void SetPanelAutoWidth(TAppStatusPanel*, int, int);
    friend TAppStatusPanel* AddStatusPanel(QStatusBar*, int);
    void ApplySizing();

    QString FText;
    bool FError = false;
    bool FFixed = true;
    int FWidth = 100;
    int FMinWidth = 0;
};

// The panels of the bar in order (empty for a bar without any).
QList<TAppStatusPanel*> StatusPanels(const QStatusBar* ABar);
// Panel AIndex, or none.
TAppStatusPanel* StatusPanel(const QStatusBar* ABar, int AIndex);
// A new text panel at AIndex (appended for -1 or past the end): fixed, 100 wide.
TAppStatusPanel* AddStatusPanel(QStatusBar* ABar, int AIndex = -1);
// Appends panels until there are four, then SizeStatusPanels.
void SetupStatusPanels(QStatusBar* ABar);
// The standard widths of the first four panels: 280 fixed; 200 growing, at least 120; 140 fixed;
// 560 growing, at least 240.
void SizeStatusPanels(QStatusBar* ABar);
void SetPanelFixedWidth(TAppStatusPanel* APanel, int AWidth);
void SetPanelAutoWidth(TAppStatusPanel* APanel, int AWidth, int AMinWidth);
// The panel that shows the active tab's status: 240 growing, at least 120.
void SetChildStatusPanelWidth(TAppStatusPanel* APanel);
// The panel's own hint; an empty one leaves the bar's hint to show.
void SetStatusPanelHint(TAppStatusPanel* APanel, const QString& AHint);
QString StatusPanelHint(const TAppStatusPanel* APanel);
