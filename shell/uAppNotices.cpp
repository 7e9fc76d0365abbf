/*
 * Shows the count of new messages in two places, a status-bar panel and a link-like label on the
 * start page. Both listen to the taskbar badge and to theme changes, rebuild their text, colour
 * and visibility from the badge's current state in Refresh, and hand a click to the badge's
 * action. Neither keeps a count of its own, so they can't drift apart. The listeners capture the
 * object, so each destructor must remove them.
 */
#include "uAppNotices.h"

#include "uAppStatusBar.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "ui/uAppScale.h"
#include "ui/uAppTaskbarBadge.h"
#include "ui/uAppTheme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>

namespace {

// Find looks the object up by this name among the bar's direct children, which is how a second
// Attach gets the first panel back.
const char* const PanelName = "AppNoticePanel";
constexpr int PanelWidth = 210; // at 100 %

} // namespace

// ---- TAppNoticePanel ----

TAppNoticePanel* TAppNoticePanel::Find(const QStatusBar* ABar)
{
    return ABar ? ABar->findChild<TAppNoticePanel*>(QLatin1String(PanelName), Qt::FindDirectChildrenOnly)
                : nullptr;
}

TAppNoticePanel* TAppNoticePanel::Attach(QStatusBar* ABar)
{
    if (TAppNoticePanel* existing = Find(ABar))
        return existing;
    return new TAppNoticePanel(ABar);
}

TAppNoticePanel::TAppNoticePanel(QStatusBar* ABar) : QObject(ABar)
{
    // Checked before anything is subscribed, because the destructor doesn't run when a constructor
    // throws and so couldn't remove the listeners.
    if (!ABar)
        throw EArgumentNilException(QStringLiteral("Informacja o nowych wiadomościach wymaga paska stanu."));
    setObjectName(QLatin1String(PanelName));
    // Goes to index 4, or to the end when there are fewer panels: with 2 panels the index is 2,
    // with 7 it is 4.
    FPanel = AddStatusPanel(ABar, qMin(int(StatusPanels(ABar).size()), 4));
    FPanel->setObjectName(QStringLiteral("pnlNotice"));
    SetPanelFixedWidth(FPanel, PanelWidth);
    FPanel->setCursor(Qt::PointingHandCursor);
    connect(FPanel, &TAppStatusPanel::Clicked, this, [this] { Click(); });
    FSubscription = TAppTaskbarBadge::AddListener([this] { Refresh(); });
    AddThemeListener(this, [this] { Refresh(); });
    Refresh();
}

TAppNoticePanel::~TAppNoticePanel()
{
    TAppTaskbarBadge::RemoveListener(FSubscription);
    RemoveThemeListener(this);
    // The panel may have been destroyed before this object, so it is touched only while the
    // guarded pointer still holds it.
    if (FPanel) {
        SetStatusPanelHint(FPanel, QString());
        delete FPanel.data();
    }
}

QString TAppNoticePanel::PanelText(int ACount)
{
    return ACount <= 0 ? QString() : Format(QStringLiteral("Nowe wiadomości od Varno: %d"), {ACount});
}

void TAppNoticePanel::Refresh()
{
    if (!FPanel)
        return;
    const int count = TAppTaskbarBadge::TotalCount();
    FPanel->SetText(PanelText(count));
    FPanel->setVisible(count > 0);
    QString hint;
    if (count > 0) {
        hint = TAppTaskbarBadge::Description();
        if (TAppTaskbarBadge::HasAction())
            hint += QStringLiteral(" Kliknij, aby otworzyć.");
    }
    SetStatusPanelHint(FPanel, hint.trimmed());
    // Font and palette start from the parent's on each refresh, so the bold and the notice colour
    // vanish when the count returns to zero.
    QFont font = FPanel->parentWidget() ? FPanel->parentWidget()->font() : FPanel->font();
    font.setBold(count > 0);
    FPanel->setFont(font);
    // Wide enough for its bold text in the fonts of this system (given at 100 %, as panels are).
    const int percent = qMax(100, FormScalePercent(FPanel->window()));
    // Scales the measured width back to 100 % and adds a 24 margin. At 150 %, text 330 wide gives
    // 220, so the panel gets 244; text 270 wide gives 180, and 204 is raised to the minimum of
    // 210. The lower limit of 100 on the percentage also rules out division by zero.
    const int textWidth = QFontMetrics(font).horizontalAdvance(FPanel->Text()) * 100 / percent;
    SetPanelFixedWidth(FPanel, qMax(PanelWidth, textWidth + 24));
    QPalette palette = FPanel->parentWidget() ? FPanel->parentWidget()->palette() : FPanel->palette();
    if (count > 0)
        palette.setColor(QPalette::WindowText, ThemeInfoTextColor());
    FPanel->setPalette(palette);
    FPanel->update();
}

void TAppNoticePanel::Click()
{
    TAppTaskbarBadge::RunAction();
}

// ---- TAppNoticeLabel ----

TAppNoticeLabel* TAppNoticeLabel::Attach(QObject* AOwner, QBoxLayout* AGroup)
{
    return new TAppNoticeLabel(AOwner, AGroup);
}

TAppNoticeLabel::TAppNoticeLabel(QObject* AOwner, QBoxLayout* AGroup) : QObject(AOwner)
{
    if (!AGroup)
        throw EArgumentNilException(
            QStringLiteral("Informacja o nowych wiadomościach wymaga grupy strony startowej."));
    FLabel = new QLabel;
    FLabel->setObjectName(QStringLiteral("lblNotice"));
    // The notice names a message title the maker's service sent: plain text, never markup.
    FLabel->setTextFormat(Qt::PlainText);
    FLabel->setCursor(Qt::PointingHandCursor);
    QFont font = FLabel->font();
    font.setUnderline(true);
    FLabel->setFont(font);
    FLabel->installEventFilter(this);
    // The layout hands the label to its parent widget, so the destructor ends the subscriptions
    // and leaves the label alone.
    AGroup->addWidget(FLabel, 0, Qt::AlignLeft);
    FSubscription = TAppTaskbarBadge::AddListener([this] { Refresh(); });
    AddThemeListener(this, [this] { Refresh(); });
    Refresh();
}

TAppNoticeLabel::~TAppNoticeLabel()
{
    TAppTaskbarBadge::RemoveListener(FSubscription);
    RemoveThemeListener(this);
}

// A count of zero or less gives an empty text even when there is a hint. Otherwise the trimmed
// hint is used, or a sentence with the count when the hint is blank, and the invitation to click
// follows only if an action exists.
QString TAppNoticeLabel::LabelText(int ACount, const QString& AHint, bool ACanOpen)
{
    if (ACount <= 0)
        return QString();
    QString text = AHint.trimmed();
    if (text.isEmpty())
        text = Format(QStringLiteral("Nowe wiadomości od Varno: %d."), {ACount});
    if (ACanOpen)
        text += QStringLiteral(" Kliknij, aby przeczytać.");
    return text;
}

void TAppNoticeLabel::Refresh()
{
    if (!FLabel)
        return;
    const int count = TAppTaskbarBadge::TotalCount();
    FLabel->setText(LabelText(count, TAppTaskbarBadge::Description(), TAppTaskbarBadge::HasAction()));
    QPalette palette = FLabel->palette();
    palette.setColor(QPalette::WindowText, ThemeInfoTextColor());
    FLabel->setPalette(palette);
    FLabel->setVisible(count > 0);
}

void TAppNoticeLabel::Click()
{
    TAppTaskbarBadge::RunAction();
}

// Makes a plain label clickable: only a left-button release counts, and false lets the label
// handle the event as usual.
bool TAppNoticeLabel::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The kind of event first: the label still sends others while it is being destroyed.
    if (AEvent->type() == QEvent::MouseButtonRelease && AWatched == FLabel &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton)
        Click();
    return false;
}
