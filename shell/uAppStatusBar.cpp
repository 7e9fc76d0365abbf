#include "uAppStatusBar.h"

#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>

namespace {

const QString RowName = QStringLiteral("AppStatusPanels");

// The row of panels, with a line over it that parts the status bar from the window's content.
class TAppStatusPanelRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::Mid);
        line.setAlpha(IsDarkTheme() ? 200 : 150);
        painter.setPen(line);
        painter.drawLine(0, 0, width(), 0);
    }
};

// The panels side by side as their widths say; on a bar narrower than their least widths
// together (a laptop screen at 150 %, with a notice and a tab's status beside the standard four),
// each panel gives up the same share of its least width, so that all of them stay on the bar,
// none over another, and their texts elide. The row asks for no least width of its own: the
// main window is never pushed off the screen by its status bar.
class TAppPanelRowLayout : public QHBoxLayout
{
public:
    using QHBoxLayout::QHBoxLayout;

    QSize minimumSize() const override { return QSize(0, QHBoxLayout::minimumSize().height()); }

    // Room for every panel's least width: each first gets what its text needs (within its least
    // and wanted widths), so no text is cut while another panel holds room it does not use; what
    // is left goes to the panels still short of their wanted widths, then by their stretch.
    void FitTexts(const QRect& ARect, const QList<QLayoutItem*>& AShown)
    {
        int total = 0;
        for (QLayoutItem* item : AShown)
            total += qMax(item->minimumSize().width(), item->sizeHint().width());
        if (total <= ARect.width()) {
            QHBoxLayout::setGeometry(ARect);
            return;
        }
        QLayout::setGeometry(ARect);
        std::vector<int> widths;
        std::vector<int> wanted;
        qint64 given = 0;
        for (QLayoutItem* item : AShown) {
            const int least = item->minimumSize().width();
            const int hint = qMax(least, item->sizeHint().width());
            const auto* panel = qobject_cast<const TAppStatusPanel*>(item->widget());
            const int text = panel && !panel->IsFixed() ? panel->TextWidth() : hint;
            widths.push_back(qBound(least, text, hint));
            wanted.push_back(hint);
            given += widths.back();
        }
        if (given > ARect.width()) {
            // The texts together do not fit either: each gives up the same share of what it
            // took beyond its least width.
            qint64 above = 0;
            for (size_t i = 0; i < widths.size(); ++i)
                above += widths[i] - AShown.at(qsizetype(i))->minimumSize().width();
            const qint64 room = ARect.width() - (given - above);
            for (size_t i = 0; i < widths.size(); ++i) {
                const int least = AShown.at(qsizetype(i))->minimumSize().width();
                widths[i] = least + int((widths[i] - least) * room / qMax<qint64>(1, above));
            }
        } else {
            qint64 short_ = 0;
            for (size_t i = 0; i < widths.size(); ++i)
                short_ += wanted[i] - widths[i];
            const qint64 rest = ARect.width() - given;
            for (size_t i = 0; i < widths.size(); ++i)
                widths[i] += int((wanted[i] - widths[i]) * rest / qMax<qint64>(1, short_));
        }
        int left = ARect.left();
        for (size_t i = 0; i < widths.size(); ++i) {
            const bool last = i + 1 == widths.size();
            const int right = last ? ARect.right() + 1 : left + widths[i];
            AShown.at(qsizetype(i))->setGeometry(QRect(left, ARect.top(), right - left, ARect.height()));
            left = right;
        }
    }

    void setGeometry(const QRect& ARect) override
    {
        QList<QLayoutItem*> shown;
        qint64 least = 0;
        for (int i = 0; i < count(); ++i)
            if (QLayoutItem* item = itemAt(i); item->widget() && !item->isEmpty()) {
                shown << item;
                least += item->minimumSize().width();
            }
        if (shown.isEmpty()) {
            QHBoxLayout::setGeometry(ARect);
            return;
        }
        if (least <= ARect.width()) {
            FitTexts(ARect, shown);
            return;
        }
        QLayout::setGeometry(ARect);
        int left = ARect.left();
        qint64 before = 0;
        for (QLayoutItem* item : std::as_const(shown)) {
            before += item->minimumSize().width();
            // Rounded from the running total, so the last panel ends exactly at the row's end.
            const int right = ARect.left() + int(before * ARect.width() / least);
            item->setGeometry(QRect(left, ARect.top(), right - left, ARect.height()));
            left = right;
        }
    }
};

// The row that holds the panels: one widget filling the bar.
QWidget* PanelRow(const QStatusBar* ABar, bool ACreate)
{
    if (!ABar)
        return nullptr;
    if (auto* row = ABar->findChild<QWidget*>(RowName, Qt::FindDirectChildrenOnly))
        return row;
    if (!ACreate)
        return nullptr;
    auto* bar = const_cast<QStatusBar*>(ABar);
    auto* row = new TAppStatusPanelRow(bar);
    row->setObjectName(RowName);
    auto* layout = new TAppPanelRowLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar->addPermanentWidget(row, 1);
    return row;
}

QHBoxLayout* RowLayout(const QWidget* ARow)
{
    return ARow ? qobject_cast<QHBoxLayout*>(ARow->layout()) : nullptr;
}

} // namespace

TAppStatusPanel::TAppStatusPanel(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("AppStatusPanel"));
    ApplySizing();
}

void TAppStatusPanel::SetText(const QString& AText)
{
    if (FText == AText)
        return;
    FText = AText;
    // A growing panel asks for the room its text needs (see sizeHint).
    if (!FFixed)
        updateGeometry();
    update();
}

void TAppStatusPanel::SetError(bool AError)
{
    if (FError == AError)
        return;
    FError = AError;
    update();
}

QString TAppStatusPanel::ShownText() const
{
    const int room = width() - 2 * ScaledPixels(this, 8);
    return fontMetrics().elidedText(FText, Qt::ElideRight, qMax(0, room));
}

QSize TAppStatusPanel::sizeHint() const
{
    // A growing panel whose text is longer than its width asks for the text's width: the bar's
    // free room goes first to a text that would be cut (a refused move on the board), not in
    // equal shares to panels that have room already.
    const int width = FFixed ? ScaledPixels(this, FWidth) : qMax(ScaledPixels(this, FWidth), TextWidth());
    return QSize(width, QFontMetrics(font()).height() + ScaledPixels(this, 8));
}

int TAppStatusPanel::TextWidth() const
{
    return FText.isEmpty() ? 0 : fontMetrics().horizontalAdvance(FText) + 2 * ScaledPixels(this, 8) + 1;
}

QSize TAppStatusPanel::minimumSizeHint() const
{
    const int width = FFixed ? FWidth : FMinWidth;
    return QSize(ScaledPixels(this, width), sizeHint().height());
}

void TAppStatusPanel::ApplySizing()
{
    setSizePolicy(FFixed ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    // The share of free room a growing panel takes follows its width.
    if (QWidget* row = parentWidget())
        if (QHBoxLayout* layout = RowLayout(row); layout && row->objectName() == RowName) {
            const int index = layout->indexOf(this);
            if (index >= 0)
                layout->setStretch(index, FFixed ? 0 : qMax(1, FWidth));
        }
}

void TAppStatusPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(FError ? ThemeErrorColor() : palette().color(QPalette::WindowText));
    const int pad = ScaledPixels(this, 8);
    painter.drawText(rect().adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
    // A thin divider on the right edge separates the panels.
    QColor line = palette().color(QPalette::Mid);
    line.setAlpha(140);
    painter.setPen(line);
    const int inset = ScaledPixels(this, 4);
    painter.drawLine(width() - 1, inset, width() - 1, height() - inset);
}

void TAppStatusPanel::mouseReleaseEvent(QMouseEvent* AEvent)
{
    QWidget::mouseReleaseEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
        Q_EMIT Clicked();
}

QList<TAppStatusPanel*> StatusPanels(const QStatusBar* ABar)
{
    QList<TAppStatusPanel*> panels;
    const QWidget* row = PanelRow(ABar, false);
    const QHBoxLayout* layout = RowLayout(row);
    if (!layout)
        return panels;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* panel = qobject_cast<TAppStatusPanel*>(layout->itemAt(i)->widget()))
            panels << panel;
    return panels;
}

TAppStatusPanel* StatusPanel(const QStatusBar* ABar, int AIndex)
{
    const QList<TAppStatusPanel*> panels = StatusPanels(ABar);
    return AIndex >= 0 && AIndex < panels.size() ? panels.at(AIndex) : nullptr;
}

TAppStatusPanel* AddStatusPanel(QStatusBar* ABar, int AIndex)
{
    QWidget* row = PanelRow(ABar, true);
    if (!row)
        return nullptr;
    QHBoxLayout* layout = RowLayout(row);
    auto* panel = new TAppStatusPanel(row);
    const int index = AIndex < 0 || AIndex > layout->count() ? layout->count() : AIndex;
    layout->insertWidget(index, panel, 0);
    panel->ApplySizing();
    return panel;
}

void SetupStatusPanels(QStatusBar* ABar)
{
    if (!ABar)
        return;
    ABar->setSizeGripEnabled(false);
    while (StatusPanels(ABar).size() < 4)
        AddStatusPanel(ABar);
    SizeStatusPanels(ABar);
}

void SizeStatusPanels(QStatusBar* ABar)
{
    const QList<TAppStatusPanel*> panels = StatusPanels(ABar);
    if (panels.size() > 0)
        SetPanelFixedWidth(panels.at(0), 280);
    if (panels.size() > 1)
        SetPanelAutoWidth(panels.at(1), 200, 120);
    if (panels.size() > 2)
        SetPanelFixedWidth(panels.at(2), 140);
    if (panels.size() > 3)
        SetPanelAutoWidth(panels.at(3), 560, 240);
}

void SetPanelFixedWidth(TAppStatusPanel* APanel, int AWidth)
{
    if (!APanel)
        return;
    APanel->FFixed = true;
    APanel->FWidth = AWidth;
    APanel->FMinWidth = AWidth;
    APanel->ApplySizing();
}

void SetPanelAutoWidth(TAppStatusPanel* APanel, int AWidth, int AMinWidth)
{
    if (!APanel)
        return;
    APanel->FFixed = false;
    APanel->FWidth = AWidth;
    APanel->FMinWidth = AMinWidth;
    APanel->ApplySizing();
}

void SetChildStatusPanelWidth(TAppStatusPanel* APanel)
{
    SetPanelAutoWidth(APanel, 240, 120);
}

void SetStatusPanelHint(TAppStatusPanel* APanel, const QString& AHint)
{
    if (APanel)
        APanel->setToolTip(AHint);
}

QString StatusPanelHint(const TAppStatusPanel* APanel)
{
    return APanel ? APanel->toolTip() : QString();
}
