/*
 * Builds a ribbon of tabs, groups and buttons over QAction items and places and paints it by hand,
 * without Qt layouts. A bar keeps links to actions and makes one button for each living one;
 * changes of links, captions, visibility or the actions themselves lead to RequestLayout. From
 * there LayoutChildren works downwards: the active tab picks how far its groups shrink, a group
 * turns that into columns, and a button draws itself in the kind it was given. The lists hold
 * QPointers, so a destroyed tab, group or action leaves a null entry that is skipped or pruned.
 * BeginUpdate and EndUpdate bracket many changes so that they cost one layout.
 */
#include "uAppRibbon.h"

#include "uAppScale.h"
#include "uAppTheme.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolTip>

namespace {

// Sizes at 100 %; drawn at the window's scale.
constexpr int LargeIcon = 32;
constexpr int SmallIcon = 16;
constexpr int ButtonPad = 4;
constexpr int ColumnGap = 2;
constexpr int GroupPad = 4;
// The whole gap between two groups; the line itself is drawn in its middle.
constexpr int SeparatorWidth = 9;
constexpr int PageTop = 3;
// Reductions run from 0 to 2: large buttons, small ones with a caption, icons alone.
// TAppRibbonTab::Arrange tries them in that order and TAppRibbonGroup::Columns gives them their
// meaning.
constexpr int MaxReduction = 2;

int Px(const QWidget* AWidget, int APixels)
{
    return ScaledPixels(AWidget, APixels);
}

struct TMetrics
{
    int Line = 0;    // one line of text
    int Large = 0;   // a large button, and the height of a page's buttons
    int Small = 0;   // a small button: three stack in a large one's height
    int Caption = 0; // a group's caption
};

// Heights follow the widget's own font and scale, so they are computed afresh at each use and not
// stored. With a line of 16 pixels at 100 %, Large is 4 + 32 + 3 + 32 + 4 = 75, Small 25 and
// Caption 20.
TMetrics Metrics(const QWidget* AWidget)
{
    const QFontMetrics fm(AWidget->font());
    TMetrics m;
    m.Line = fm.height();
    m.Large = Px(AWidget, ButtonPad) + Px(AWidget, LargeIcon) + Px(AWidget, 3) + 2 * m.Line +
              Px(AWidget, ButtonPad);
    // Rounded down, so three stacked small buttons do not grow past a large one: from 76 a small
    // one gets 25, and three take 75.
    m.Small = m.Large / 3;
    m.Caption = m.Line + Px(AWidget, 4);
    return m;
}

struct TColors
{
    QColor Back, Panel, Border, Hover, Pressed, TabHover, Checked, CheckedBorder, Accent, AccentHover,
        AccentDown, OnAccent, Text, DisabledText, Muted, Separator;
};

// Asked for during painting, so after a theme change a repaint is enough. The Active colour group
// is named outright, which keeps the ribbon's look the same while its window is inactive.
TColors Colors(const QWidget* AWidget)
{
    const QPalette& palette = AWidget->palette();
    const bool dark = IsDarkTheme();
    TColors c;
    c.Back = palette.color(QPalette::Active, QPalette::Window);
    c.Panel = palette.color(QPalette::Active, QPalette::Base);
    c.Border = dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xDF, 0xDF, 0xDF);
    c.Hover = dark ? QColor(0x3D, 0x3D, 0x3D) : QColor(0xEA, 0xEA, 0xEA);
    c.Pressed = dark ? QColor(0x4A, 0x4A, 0x4A) : QColor(0xD9, 0xD9, 0xD9);
    c.TabHover = dark ? QColor(0x2E, 0x2E, 0x2E) : QColor(0xE4, 0xE4, 0xE4);
    c.Accent = palette.color(QPalette::Active, QPalette::Highlight);
    c.Checked = c.Accent;
    // Translucent, so the panel shows through the highlight and the text on a checked button stays
    // readable.
    c.Checked.setAlpha(dark ? 80 : 40);
    c.CheckedBorder = c.Accent;
    c.CheckedBorder.setAlpha(150);
    c.AccentHover = c.Accent.lighter(112);
    c.AccentDown = c.Accent.darker(118);
    c.OnAccent = QColor(Qt::white);
    c.Text = palette.color(QPalette::Active, QPalette::WindowText);
    c.DisabledText = palette.color(QPalette::Disabled, QPalette::WindowText);
    c.Muted = palette.color(QPalette::Active, QPalette::PlaceholderText);
    c.Separator = dark ? QColor(0x40, 0x40, 0x40) : QColor(0xE1, 0xE1, 0xE1);
    return c;
}

// A caption without its mnemonic marks ("&Plik" -> "Plik", "A && B" -> "A & B").
QString PlainCaption(const QString& AText)
{
    QString text;
    text.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText.at(i) == QLatin1Char('&')) {
            // A doubled mark gives one '&' and the step below passes its second half; a single
            // mark, also one at the very end, is dropped.
            if (i + 1 < AText.size() && AText.at(i + 1) == QLatin1Char('&'))
                text += QLatin1Char('&');
            else
                continue;
            ++i;
            continue;
        }
        text += AText.at(i);
    }
    return text;
}

// The default border colour is an invalid QColor, which means a fill without an outline.
void FillRounded(QPainter& APainter, const QRectF& ARect, qreal ARadius, const QColor& AFill,
                 const QColor& ABorder = QColor())
{
    APainter.setPen(ABorder.isValid() ? QPen(ABorder, 1) : Qt::NoPen);
    APainter.setBrush(AFill);
    // A pen one pixel wide is centred on its path, so the inset of half a pixel puts the outline
    // on whole pixels inside the rectangle instead of across its edge.
    APainter.drawRoundedRect(ARect.adjusted(0.5, 0.5, -0.5, -0.5), ARadius, ARadius);
}

// The size is half the chevron's width and its full height: 3 gives a mark 6 wide and 3 high
// around the centre.
void DrawChevron(QPainter& APainter, const QPointF& ACentre, qreal ASize, const QColor& AColor)
{
    QPainterPath path;
    path.moveTo(ACentre.x() - ASize, ACentre.y() - ASize / 2);
    path.lineTo(ACentre.x(), ACentre.y() + ASize / 2);
    path.lineTo(ACentre.x() + ASize, ACentre.y() - ASize / 2);
    APainter.setPen(QPen(AColor, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    APainter.setBrush(Qt::NoBrush);
    APainter.drawPath(path);
}

} // namespace

// ---- The application menu's look ----

// Draws the entries of the application menu with room around them, in the ribbon's colours;
// every measure is asked of the program's own style, which draws at the window's scale.
class TAppMenuStyle : public QProxyStyle
{
public:
    // The proxy owns the style passed to it, so it gets a Fusion of its own; handing it the
    // application's style would make the menu's style delete that one. Fusion answers the calls
    // not overridden here, while the overrides below pass what they do not handle to the
    // application's style.
    TAppMenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric AMetric, const QStyleOption* AOption, const QWidget* AWidget) const override
    {
        switch (AMetric) {
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return AWidget ? Px(AWidget, 5) : 5;
        case PM_MenuPanelWidth:
            // Room for the one-pixel frame that drawPrimitive draws as PE_FrameMenu.
            return 1;
        default:
            return QApplication::style()->pixelMetric(AMetric, AOption, AWidget);
        }
    }

    int styleHint(StyleHint AHint, const QStyleOption* AOption, const QWidget* AWidget,
                  QStyleHintReturn* AReturn) const override
    {
        return QApplication::style()->styleHint(AHint, AOption, AWidget, AReturn);
    }

    // The size Qt proposes is ignored for menu entries, because drawControl places the parts with
    // its own gaps; the two must change together. At 100 % an icon of 16 and a text of 60 give 12
    // + 16 + 12 + 60 + 32 = 132, and a shortcut of 40 adds 40 + 24. The closing 32 leaves room for
    // the submenu arrow.
    QSize sizeFromContents(ContentsType AType, const QStyleOption* AOption, const QSize& ASize,
                           const QWidget* AWidget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(AOption);
        if (AType != CT_MenuItem || !item || !AWidget)
            return QApplication::style()->sizeFromContents(AType, AOption, ASize, AWidget);
        if (item->menuItemType == QStyleOptionMenuItem::Separator)
            return QSize(Px(AWidget, 40), Px(AWidget, 9));
        const QFontMetrics fm(item->font);
        const int icon = pixelMetric(PM_SmallIconSize, AOption, AWidget);
        QString text = item->text;
        QString shortcut;
        // The entry's text carries the shortcut after a tab character. It is measured apart from
        // the caption, and without mnemonic handling, just as drawControl draws it.
        if (const int tab = int(text.indexOf(QLatin1Char('\t'))); tab >= 0) {
            shortcut = text.mid(tab + 1);
            text = text.left(tab);
        }
        int width = Px(AWidget, 12) + icon + Px(AWidget, 12) + fm.horizontalAdvance(PlainCaption(text)) +
                    Px(AWidget, 32);
        if (!shortcut.isEmpty())
            width += fm.horizontalAdvance(shortcut) + Px(AWidget, 24);
        return QSize(width, qMax(fm.height(), icon) + Px(AWidget, 14));
    }

    void drawPrimitive(PrimitiveElement AElement, const QStyleOption* AOption, QPainter* APainter,
                       const QWidget* AWidget) const override
    {
        if (AWidget && (AElement == PE_PanelMenu || AElement == PE_FrameMenu)) {
            const TColors c = Colors(AWidget);
            if (AElement == PE_PanelMenu) {
                APainter->fillRect(AOption->rect, c.Panel);
            } else {
                APainter->setPen(c.Border);
                APainter->setBrush(Qt::NoBrush);
                // drawRect with a one-pixel pen reaches one pixel further right and down than the
                // rectangle's size, so it is shrunk to keep the frame inside.
                APainter->drawRect(AOption->rect.adjusted(0, 0, -1, -1));
            }
            return;
        }
        QApplication::style()->drawPrimitive(AElement, AOption, APainter, AWidget);
    }

    // Draws one menu entry from back to front: panel colour, highlight, icon, caption, shortcut,
    // submenu arrow. The gaps are those sizeFromContents counted, and other controls go to the
    // application's style.
    void drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                     const QWidget* AWidget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(AOption);
        if (AElement != CE_MenuItem || !item || !AWidget) {
            QApplication::style()->drawControl(AElement, AOption, APainter, AWidget);
            return;
        }
        const TColors c = Colors(AWidget);
        const QRect rect = item->rect;
        APainter->save();
        APainter->setRenderHint(QPainter::Antialiasing);
        APainter->fillRect(rect, c.Panel);
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            APainter->setPen(c.Separator);
            const int y = rect.center().y();
            APainter->drawLine(rect.left() + Px(AWidget, 8), y, rect.right() - Px(AWidget, 8), y);
            // The separator leaves early and so needs its own restore to match the save above.
            APainter->restore();
            return;
        }
        const bool enabled = item->state & State_Enabled;
        // A disabled entry gets no highlight even when the keyboard selects it.
        if ((item->state & State_Selected) && enabled)
            FillRounded(*APainter, rect.adjusted(Px(AWidget, 2), 1, -Px(AWidget, 2), -1), Px(AWidget, 4),
                        c.Hover);
        const int icon = pixelMetric(PM_SmallIconSize, AOption, AWidget);
        const int left = rect.left() + Px(AWidget, 12);
        if (!item->icon.isNull())
            item->icon.paint(APainter, QRect(left, rect.top() + (rect.height() - icon) / 2, icon, icon),
                             Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        QString text = item->text;
        QString shortcut;
        if (const int tab = int(text.indexOf(QLatin1Char('\t'))); tab >= 0) {
            shortcut = text.mid(tab + 1);
            text = text.left(tab);
        }
        // Caption and shortcut share this rectangle, one aligned left and the other right; the 24
        // pixels counted in sizeFromContents keep them apart. In an entry from 0 to 199 with an
        // icon of 16 it starts at 40 and is 147 wide, so it ends 12 pixels short of the right
        // edge.
        const QRect textRect(left + icon + Px(AWidget, 12), rect.top(),
                             rect.right() - left - icon - Px(AWidget, 24), rect.height());
        APainter->setFont(item->font);
        APainter->setPen(enabled ? c.Text : c.DisabledText);
        APainter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, PlainCaption(text));
        if (!shortcut.isEmpty()) {
            APainter->setPen(c.Muted);
            APainter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, shortcut);
        }
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            const qreal size = Px(AWidget, 3);
            // The arrow's centre lies 12 pixels from the right edge, within the space
            // sizeFromContents leaves after the caption.
            const QPointF tip(rect.right() - Px(AWidget, 12), rect.center().y());
            QPainterPath path;
            path.moveTo(tip.x() - size / 2, tip.y() - size);
            path.lineTo(tip.x() + size / 2, tip.y());
            path.lineTo(tip.x() - size / 2, tip.y() + size);
            APainter->setPen(QPen(c.Text, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            APainter->setBrush(Qt::NoBrush);
            APainter->drawPath(path);
        }
        APainter->restore();
    }
};

// ---- The "Plik" button ----

class TAppRibbonAppButton : public QToolButton
{
public:
    explicit TAppRibbonAppButton(QWidget* AParent) : QToolButton(AParent)
    {
        setObjectName(QStringLiteral("btnApplicationMenu"));
        setFocusPolicy(Qt::NoFocus);
        setAutoRaise(true);
        // A press opens the menu at once, without the delay or the separate arrow of the other
        // popup modes.
        setPopupMode(QToolButton::InstantPopup);
        // Makes Qt repaint the button when the pointer enters or leaves; paintEvent reads
        // underMouse and would otherwise keep showing the old state.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const TColors c = Colors(this);
        // Pressed is tested before hover, because the pointer is usually over the button in both
        // cases.
        const QColor fill = isDown() ? c.AccentDown : (underMouse() ? c.AccentHover : c.Accent);
        FillRounded(painter, rect(), Px(this, 4), fill);
        painter.setPen(c.OnAccent);
        painter.drawText(rect(), Qt::AlignCenter, PlainCaption(text()));
    }
};

// ---- The tab row ----

class TAppRibbonTabBar : public QWidget
{
public:
    // The row keeps no list of its own: it asks the ribbon for tabs, active tab and rectangles at
    // each paint and mouse event, so it needs just an update() after a change.
    explicit TAppRibbonTabBar(TAppRibbon* ARibbon) : QWidget(ARibbon), FRibbon(ARibbon)
    {
        setObjectName(QStringLiteral("AppRibbonTabBar"));
        // Without tracking, move events come only while a mouse button is held, and the hover
        // would not follow the pointer.
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }

    // Shared with TAppRibbon::TabRect: painting and measuring have to use the same semi-bold font,
    // or captions would not fit their rectangles.
    static QFont TabFont(const QWidget* AWidget)
    {
        QFont font = AWidget->font();
        font.setWeight(QFont::DemiBold);
        return font;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const TColors c = Colors(this);
        painter.setFont(TabFont(this));
        for (TAppRibbonTab* tab : FRibbon->Tabs()) {
            // A tab hidden by SetTabVisible has an empty rectangle, so it is neither painted here
            // nor hit by TabAt.
            const QRect r = FRibbon->TabRect(tab);
            if (r.isEmpty())
                continue;
            const bool active = tab == FRibbon->ActiveTab();
            if (tab == FHover && !active)
                FillRounded(painter, r.adjusted(0, Px(this, 4), 0, -Px(this, 2)), Px(this, 4), c.TabHover);
            painter.setPen(active ? c.Accent : c.Text);
            painter.drawText(r, Qt::AlignCenter, tab->Caption());
            if (active) {
                const int textWidth = QFontMetrics(TabFont(this)).horizontalAdvance(tab->Caption());
                const int bar = Px(this, 3);
                // QRect::center rounds down on even widths, which the added 1 makes up for. For a
                // tab from 0 with width 100 the centre is 49, the middle used is 50, and a text of
                // 76 is underlined from 12 to 88.
                const QRectF underline((r.center().x() + 1) - textWidth / 2.0, r.bottom() - bar - Px(this, 1),
                                       textWidth, bar);
                painter.setPen(Qt::NoPen);
                painter.setBrush(c.Accent);
                painter.drawRoundedRect(underline, bar / 2.0, bar / 2.0);
            }
        }
    }

    // The tab changes on the press, not on the release. A press beside the tabs finds none and
    // changes nothing.
    void mousePressEvent(QMouseEvent* AEvent) override
    {
        if (AEvent->button() == Qt::LeftButton)
            if (TAppRibbonTab* tab = TabAt(AEvent->position().toPoint()))
                FRibbon->SetActiveTab(tab);
        QWidget::mousePressEvent(AEvent);
    }

    void mouseMoveEvent(QMouseEvent* AEvent) override
    {
        SetHover(TabAt(AEvent->position().toPoint()));
        QWidget::mouseMoveEvent(AEvent);
    }

    void leaveEvent(QEvent* AEvent) override
    {
        SetHover(nullptr);
        QWidget::leaveEvent(AEvent);
    }

private:
    TAppRibbonTab* TabAt(const QPoint& APoint) const
    {
        for (TAppRibbonTab* tab : FRibbon->Tabs())
            if (FRibbon->TabRect(tab).contains(APoint))
                return tab;
        return nullptr;
    }

    // Repaints only when the pointer crosses to another tab, not at each move within one.
    void SetHover(TAppRibbonTab* ATab)
    {
        if (FHover == ATab)
            return;
        FHover = ATab;
        update();
    }

    TAppRibbon* FRibbon;
    // Becomes null when the tab under the pointer is destroyed, so later comparisons do not meet a
    // dangling pointer.
    QPointer<TAppRibbonTab> FHover;
};

// ---- The panel that holds the active page ----

class TAppRibbonPanel : public QWidget
{
public:
    explicit TAppRibbonPanel(QWidget* AParent) : QWidget(AParent)
    {
        setObjectName(QStringLiteral("AppRibbonPanel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const TColors c = Colors(this);
        // The border takes the outermost pixel; LayoutChildren insets the page by one pixel on
        // each side so that it stays visible.
        FillRounded(painter, rect(), Px(this, 6), c.Panel, c.Border);
    }
};

// ---- Buttons ----

TAppRibbonButton::TAppRibbonButton(QAction* AItem, TAppRibbonButtonKind AKind, QWidget* AParent)
    : QToolButton(AParent), FItem(AItem), FKind(AKind)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setAttribute(Qt::WA_Hover);
    // From here the button follows the action's text, icon, enabled and checked state, and a click
    // triggers the action. The action must not be null: its menu is read next.
    setDefaultAction(AItem);
    // Comes after setDefaultAction, which itself switches a button whose action has a menu to the
    // split mode with a separate arrow.
    if (AItem->menu())
        setPopupMode(QToolButton::InstantPopup);
}

// Called at each layout by the group; an unchanged kind returns early, so repeated layouts cause
// no needless repaint.
void TAppRibbonButton::SetKind(TAppRibbonButtonKind AKind)
{
    if (FKind == AKind)
        return;
    FKind = AKind;
    updateGeometry();
    update();
}

QString TAppRibbonButton::Caption() const
{
    return FItem ? PlainCaption(FItem->text()) : QString();
}

// Tries each space as the one break and keeps the split whose wider half is narrowest, the earlier
// one on a tie. The split must then bring the width to four fifths or less: for a caption of 100,
// halves of 60 and 36 are taken (300 against 400), while a wider half of 85 is not (425 against
// 400). An empty caption gives one empty line.
QStringList TAppRibbonButton::CaptionLines() const
{
    const QString caption = Caption();
    const QFontMetrics fm(font());
    const int whole = fm.horizontalAdvance(caption);
    QStringList best{caption};
    int bestWidth = whole;
    for (qsizetype i = caption.indexOf(QLatin1Char(' ')); i >= 0;
         i = caption.indexOf(QLatin1Char(' '), i + 1)) {
        const QString first = caption.left(i);
        const QString second = caption.mid(i + 1);
        const int width = qMax(fm.horizontalAdvance(first), fm.horizontalAdvance(second));
        if (width < bestWidth) {
            bestWidth = width;
            best = {first, second};
        }
    }
    // Two lines only where that saves a fair part of the width ("Zmień hasło", not "O programie").
    if (best.size() == 2 && bestWidth * 5 > whole * 4)
        return {caption};
    return best;
}

QString TAppRibbonButton::ScreenTip() const
{
    if (!FItem)
        return {};
    QString caption = Caption();
    if (!FItem->shortcut().isEmpty())
        caption += QStringLiteral(" (%1)").arg(FItem->shortcut().toString(QKeySequence::NativeText));
    // The tip is shown as rich text, so caption and hint are escaped; a '<' in either would
    // otherwise be read as markup.
    QString tip = QStringLiteral("<b>%1</b>").arg(caption.toHtmlEscaped());
    const QString hint = FItem->toolTip();
    // An action without a tip of its own answers with its text, which would repeat the bold line
    // above.
    if (!hint.isEmpty() && hint != Caption())
        tip += QStringLiteral("<br/>") + hint.toHtmlEscaped();
    return tip;
}

// Measures for the kind passed in, not for the current one, so a group can compare reductions
// without touching its buttons. A large button with a longest line of 50 and a menu is 50 + 12 +
// 14 = 76 wide at 100 %, and a short caption still gets 44.
QSize TAppRibbonButton::SizeFor(TAppRibbonButtonKind AKind) const
{
    const TMetrics m = Metrics(this);
    const QFontMetrics fm(font());
    const int arrow = FItem && FItem->menu() ? Px(this, 12) : 0;
    switch (AKind) {
    case rbkLarge: {
        int text = 0;
        for (const QString& line : CaptionLines())
            text = qMax(text, fm.horizontalAdvance(line));
        return QSize(qMax(Px(this, 44), text + arrow + Px(this, 14)), m.Large);
    }
    case rbkSmall:
        return QSize(Px(this, ButtonPad) + Px(this, SmallIcon) + Px(this, 6) +
                         fm.horizontalAdvance(Caption()) + arrow + Px(this, 8),
                     m.Small);
    case rbkIcon:
        break;
    }
    return QSize(m.Small + arrow, m.Small);
}

bool TAppRibbonButton::event(QEvent* AEvent)
{
    // Replaces QToolButton's own tip with ScreenTip. Returning true marks the event as handled,
    // and passing rect() lets Qt hide the tip when the pointer leaves the button.
    if (AEvent->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(AEvent);
        QToolTip::showText(help->globalPos(), ScreenTip(), this, rect());
        return true;
    }
    return QToolButton::event(AEvent);
}

void TAppRibbonButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TColors c = Colors(this);
    const bool enabled = isEnabled();
    const qreal radius = Px(this, 4);
    // Checked comes first, so a checked button keeps its border while it is pressed; hover is the
    // last choice and is left out for a disabled button.
    if (isChecked())
        FillRounded(painter, rect(), radius, isDown() ? c.Pressed : c.Checked, c.CheckedBorder);
    else if (isDown())
        FillRounded(painter, rect(), radius, c.Pressed);
    else if (enabled && underMouse())
        FillRounded(painter, rect(), radius, c.Hover);

    const QIcon icon = FItem ? FItem->icon() : QIcon();
    const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    const QColor text = enabled ? c.Text : c.DisabledText;
    const bool hasMenu = FItem && FItem->menu();
    const int small = Px(this, SmallIcon);
    painter.setPen(text);
    switch (FKind) {
    case rbkLarge: {
        const TMetrics m = Metrics(this);
        const int large = Px(this, LargeIcon);
        icon.paint(&painter, QRect((width() - large) / 2, Px(this, ButtonPad), large, large), Qt::AlignCenter,
                   mode);
        int top = Px(this, ButtonPad) + large + Px(this, 3);
        const QStringList lines = CaptionLines();
        for (int i = 0; i < lines.size(); ++i) {
            const QRect line(0, top, width(), m.Line);
            painter.setPen(text);
            painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, lines.at(i));
            if (hasMenu && i == lines.size() - 1) {
                const int textWidth = QFontMetrics(font()).horizontalAdvance(lines.at(i));
                // The chevron follows the last line of the caption, which stays centred by itself.
                // In a button 76 wide with a text of 50 the text ends at 63 and the chevron spans
                // 67 to 73, inside the width SizeFor reserved.
                DrawChevron(painter,
                            QPointF(width() / 2.0 + textWidth / 2.0 + Px(this, 7), top + m.Line / 2.0),
                            Px(this, 3), text);
            }
            top += m.Line;
        }
        break;
    }
    case rbkSmall: {
        const int left = Px(this, ButtonPad);
        icon.paint(&painter, QRect(left, (height() - small) / 2, small, small), Qt::AlignCenter, mode);
        // The caption begins after the icon and a gap of 6, the same sums as in SizeFor; change
        // one and the other must follow.
        const QRect caption(left + small + Px(this, 6), 0, width() - left - small - Px(this, 6), height());
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, Caption());
        if (hasMenu)
            DrawChevron(painter, QPointF(width() - Px(this, 8), height() / 2.0), Px(this, 3), text);
        break;
    }
    case rbkIcon:
        icon.paint(&painter, QRect((width() - small) / 2, (height() - small) / 2, small, small),
                   Qt::AlignCenter, mode);
        break;
    }
}

// ---- Bars ----

TAppRibbonBar::TAppRibbonBar(TAppRibbon* ARibbon, const QString& ACaption, QWidget* AParent)
    : QWidget(AParent), FRibbon(ARibbon), FCaption(ACaption)
{
}

void TAppRibbonBar::SetCaption(const QString& ACaption)
{
    if (FCaption == ACaption)
        return;
    FCaption = ACaption;
    NotifyChanged();
}

// A flag of its own, apart from the widget's visibility: the tab shows the group when this flag is
// set and some item is visible.
void TAppRibbonBar::SetBarVisible(bool AVisible)
{
    if (FBarVisible == AVisible)
        return;
    FBarVisible = AVisible;
    NotifyChanged();
}

// A null item matches nothing, so links whose action is gone are not found by it. When an action
// is linked twice the first position is returned.
int TAppRibbonBar::IndexOfLink(const QAction* AItem) const
{
    for (int i = 0; i < LinkCount(); ++i)
        if (AItem && FLinks[i].Item == AItem)
            return i;
    return -1;
}

// Returns the position taken, or -1 for a null item. A negative index or one past the end appends:
// with three links, index 7 gives 3. The item is registered with the ribbon first, so its clicks
// are reported however it was made.
int TAppRibbonBar::InsertLink(QAction* AItem, TAppRibbonLevel ALevel, int AIndex)
{
    if (!AItem)
        return -1;
    if (FRibbon)
        FRibbon->RegisterItem(AItem);
    const int index = AIndex < 0 || AIndex > LinkCount() ? LinkCount() : AIndex;
    FLinks.insert(FLinks.begin() + index, TAppRibbonLink{AItem, ALevel});
    // The same action may be linked twice in one bar; the unique connections keep its signals from
    // arriving twice.
    connect(AItem, &QAction::changed, this, &TAppRibbonBar::ItemChanged, Qt::UniqueConnection);
    connect(AItem, &QObject::destroyed, this, &TAppRibbonBar::ItemDestroyed, Qt::UniqueConnection);
    RebuildButtons();
    NotifyChanged();
    return index;
}

// The target is the position after the move: in A, B, C moving 0 to 2 gives B, C, A. A source out
// of range is ignored, while a target out of range is brought to the nearest end.
void TAppRibbonBar::MoveLink(int AFrom, int ATo)
{
    if (AFrom < 0 || AFrom >= LinkCount())
        return;
    const int to = qBound(0, ATo, LinkCount() - 1);
    if (to == AFrom)
        return;
    const TAppRibbonLink link = FLinks[AFrom];
    FLinks.erase(FLinks.begin() + AFrom);
    FLinks.insert(FLinks.begin() + to, link);
    RebuildButtons();
    NotifyChanged();
}

void TAppRibbonBar::SetLinkLevel(int AIndex, TAppRibbonLevel ALevel)
{
    if (AIndex < 0 || AIndex >= LinkCount() || FLinks[AIndex].Level == ALevel)
        return;
    // The buttons stay as they are: Columns reads the level at the next layout and Arrange then
    // sets the kind.
    FLinks[AIndex].Level = ALevel;
    NotifyChanged();
}

// Drops each link to the item in this bar and tells whether there was one. The action itself is
// neither deleted nor taken out of the ribbon's items.
bool TAppRibbonBar::RemoveLinks(const QAction* AItem)
{
    const auto removed =
        std::erase_if(FLinks, [AItem](const TAppRibbonLink& ALink) { return ALink.Item == AItem; });
    if (removed == 0)
        return false;
    RebuildButtons();
    NotifyChanged();
    return true;
}

TAppRibbonButton* TAppRibbonBar::ButtonOf(const QAction* AItem) const
{
    const int index = IndexOfLink(AItem);
    // Links and buttons match by index. The size is checked because the links change first and the
    // buttons are rebuilt after them.
    return index >= 0 && index < int(FButtons.size()) ? FButtons[index].data() : nullptr;
}

// Entries may be null. They are kept so that positions match Links(), which the Arrange methods
// rely on, so callers must test each one.
QList<TAppRibbonButton*> TAppRibbonBar::Buttons() const
{
    QList<TAppRibbonButton*> buttons;
    for (const QPointer<TAppRibbonButton>& button : FButtons)
        buttons << button.data();
    return buttons;
}

bool TAppRibbonBar::HasVisibleItems() const
{
    for (const TAppRibbonLink& link : FLinks)
        if (link.Item && link.Item->isVisible())
            return true;
    return false;
}

// One level of the tree offered to the permission code: the ribbon answers with its tabs, a tab
// with its groups and a bar with its actions.
QList<QObject*> TAppRibbonBar::PermissionChildren() const
{
    QList<QObject*> children;
    for (const TAppRibbonLink& link : FLinks)
        if (link.Item)
            children << link.Item.data();
    return children;
}

IMenuPermissionRibbon* TAppRibbonBar::PermissionRibbon() const
{
    return FRibbon;
}

// Changed is emitted before the layout, so at that moment listeners see the new links but still
// the old geometry.
void TAppRibbonBar::NotifyChanged()
{
    Q_EMIT Changed();
    if (FRibbon)
        FRibbon->RequestLayout();
}

void TAppRibbonBar::RebuildButtons()
{
    // The old buttons may be the ones whose click led here: they go once the click is over.
    for (const QPointer<TAppRibbonButton>& button : FButtons)
        if (button) {
            // Hidden at once because deleteLater leaves them alive until control returns to the
            // event loop, and they would stand over the new buttons until then.
            button->hide();
            button->deleteLater();
        }
    FButtons.clear();
    for (const TAppRibbonLink& link : FLinks) {
        TAppRibbonButton* button = nullptr;
        // A link without an action still gets an entry, a null one, so the indexes of the two
        // lists stay in step. New buttons remain hidden until Arrange has placed them.
        if (link.Item) {
            button = new TAppRibbonButton(link.Item, NaturalKind(link), this);
            button->hide();
        }
        FButtons.emplace_back(button);
    }
}

// The button takes the action's new text, icon and state by itself; the ribbon has to be laid out
// because widths or visibility may differ. The links are the same, so Changed is not emitted.
void TAppRibbonBar::ItemChanged()
{
    if (FRibbon)
        FRibbon->RequestLayout();
}

void TAppRibbonBar::ItemDestroyed(QObject* AItem)
{
    // Qt clears QPointers before it emits destroyed, so the dead link is recognised by its null
    // item.
    std::erase_if(FLinks,
                  [AItem](const TAppRibbonLink& ALink) { return !ALink.Item || ALink.Item == AItem; });
    RebuildButtons();
    NotifyChanged();
}

// ---- Groups ----

TAppRibbonGroup::TAppRibbonGroup(TAppRibbon* ARibbon, const QString& ACaption, QWidget* AParent)
    : TAppRibbonBar(ARibbon, ACaption, AParent)
{
}

// A group is on a tab only when the tab is its parent and also lists it. A parked group has the
// park as its parent and gives null.
TAppRibbonTab* TAppRibbonGroup::Tab() const
{
    auto* tab = qobject_cast<TAppRibbonTab*>(parentWidget());
    return tab && tab->IndexOfGroup(this) >= 0 ? tab : nullptr;
}

// Just the kind a new button starts with; Arrange replaces it according to the link's level and
// the reduction.
TAppRibbonButtonKind TAppRibbonGroup::NaturalKind(const TAppRibbonLink&) const
{
    return rbkLarge;
}

// Splits the visible items into columns without changing a widget, so it serves measuring and
// placing alike. Links of level rlMain stay large at every reduction. A large button has a column
// to itself; smaller ones stack up to three of one kind. At reduction 1 a main link followed by
// four others gives a large column, a column of three and a column of one. A hidden item is
// skipped and its neighbours close up.
std::vector<TAppRibbonGroup::TColumn> TAppRibbonGroup::Columns(int AReduction) const
{
    std::vector<TColumn> columns;
    const QList<TAppRibbonButton*> buttons = Buttons();
    const std::vector<TAppRibbonLink>& links = Links();
    for (int i = 0; i < int(links.size()) && i < buttons.size(); ++i) {
        TAppRibbonButton* button = buttons.at(i);
        if (!button || !links[i].Item || !links[i].Item->isVisible())
            continue;
        const TAppRibbonButtonKind kind = links[i].Level == rlMain || AReduction <= 0 ? rbkLarge
                                          : AReduction == 1                           ? rbkSmall
                                                                                      : rbkIcon;
        if (kind == rbkLarge || columns.empty() || columns.back().Kind != kind ||
            columns.back().Buttons.size() == 3)
            columns.push_back(TColumn{{}, kind, 0});
        columns.back().Buttons.push_back(button);
    }
    for (TColumn& column : columns)
        for (const TAppRibbonButton* button : column.Buttons)
            column.Width = qMax(column.Width, button->SizeFor(column.Kind).width());
    return columns;
}

// The greater of what the buttons and the caption need, or 0 when no item is visible. Columns of
// 76 and 60 take 136 + 2 + 8 = 146 at 100 %, but a caption of 150 needs 166 and wins.
int TAppRibbonGroup::WidthAt(int AReduction) const
{
    const std::vector<TColumn> columns = Columns(AReduction);
    if (columns.empty())
        return 0;
    int content = 0;
    for (const TColumn& column : columns)
        content += column.Width;
    content += Px(this, ColumnGap) * int(columns.size() - 1);
    const int caption = QFontMetrics(font()).horizontalAdvance(Caption());
    return qMax(content + 2 * Px(this, GroupPad), caption + 2 * Px(this, 8));
}

// Expects the tab to have set the group's geometry already, because the buttons are centred in the
// current width. The reduction must be the one that width was measured for.
void TAppRibbonGroup::Arrange(int AReduction)
{
    FReduction = AReduction;
    const std::vector<TColumn> columns = Columns(AReduction);
    const TMetrics m = Metrics(this);
    // Hides them all first: an item that has become invisible is in no column, and its button
    // would otherwise stay on the page.
    for (TAppRibbonButton* button : Buttons())
        if (button)
            button->hide();
    int content = 0;
    for (const TColumn& column : columns)
        content += column.Width;
    // Without columns the count of gaps would be -1, hence the lower bound.
    content += Px(this, ColumnGap) * qMax(0, int(columns.size()) - 1);
    // Content narrower than the caption stands in the middle.
    int x = qMax(Px(this, GroupPad), (width() - content) / 2);
    const int top = Px(this, PageTop);
    for (const TColumn& column : columns) {
        int y = top;
        for (TAppRibbonButton* button : column.Buttons) {
            button->SetKind(column.Kind);
            const int height = column.Kind == rbkLarge ? m.Large : m.Small;
            button->setGeometry(x, y, column.Width, height);
            button->show();
            y += height;
        }
        x += column.Width + Px(this, ColumnGap);
    }
    update();
}

void TAppRibbonGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TColors c = Colors(this);
    const TMetrics m = Metrics(this);
    // Lies in the strip that PanelHeight adds below the buttons, one scaled pixel under a large
    // one. A caption that is too wide ends in an ellipsis.
    const QRect caption(Px(this, 2), height() - m.Caption - Px(this, 1), width() - Px(this, 4), m.Caption);
    painter.setPen(c.Muted);
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(Caption(), Qt::ElideRight, caption.width()));
}

// ---- Quick-access bar ----

TAppRibbonQuickAccessBar::TAppRibbonQuickAccessBar(TAppRibbon* ARibbon, QWidget* AParent)
    : TAppRibbonBar(ARibbon, QStringLiteral("Pasek szybkiego dostępu"), AParent)
{
    setObjectName(QStringLiteral("AppRibbonQuickAccess"));
}

// The link's level plays no part here: the bar shows icons whatever it says.
TAppRibbonButtonKind TAppRibbonQuickAccessBar::NaturalKind(const TAppRibbonLink&) const
{
    return rbkIcon;
}

QSize TAppRibbonQuickAccessBar::sizeHint() const
{
    // Buttons are squares as high as the bar, so the width depends on the height set before the
    // call. At height 22 three visible items need 3 * 22 + 2 * 2 = 70, and with none visible the
    // width is 0.
    const int side = height() > 0 ? height() : Metrics(this).Small;
    int width = 0;
    int count = 0;
    for (int i = 0; i < LinkCount(); ++i)
        if (Links()[i].Item && Links()[i].Item->isVisible())
            ++count;
    if (count > 0)
        width = count * side + (count - 1) * Px(this, 2);
    return QSize(width, side);
}

// Places the squares from the left; a hidden item leaves no gap, in keeping with the width
// sizeHint counted.
void TAppRibbonQuickAccessBar::Arrange()
{
    const int side = height();
    int x = 0;
    const QList<TAppRibbonButton*> buttons = Buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        TAppRibbonButton* button = buttons.at(i);
        if (!button)
            continue;
        const QAction* item = Links()[i].Item;
        if (!item || !item->isVisible()) {
            button->hide();
            continue;
        }
        button->setGeometry(x, 0, side, side);
        button->show();
        x += side + Px(this, 2);
    }
}

// ---- Tabs ----

TAppRibbonTab::TAppRibbonTab(TAppRibbon* ARibbon, const QString& ACaption, QWidget* AParent)
    : QWidget(AParent), FRibbon(ARibbon), FCaption(ACaption)
{
}

// The groups are child widgets, deleted by the base destructor when FGroups no longer exists.
// Their destroyed signal would then run Prune on it, so the connection is cut here.
TAppRibbonTab::~TAppRibbonTab()
{
    // The groups on the page go after the list that tracks them.
    for (const QPointer<TAppRibbonGroup>& group : FGroups)
        if (group)
            disconnect(group, nullptr, this, nullptr);
}

void TAppRibbonTab::SetCaption(const QString& ACaption)
{
    if (FCaption == ACaption)
        return;
    FCaption = ACaption;
    FRibbon->RequestLayout();
}

// The flag says whether the tab is offered in the tab row; the page widget itself is shown only
// while the tab is active. The ribbon is told because the active tab may have to change.
void TAppRibbonTab::SetTabVisible(bool AVisible)
{
    if (FTabVisible == AVisible)
        return;
    FTabVisible = AVisible;
    FRibbon->TabVisibilityChanged(this);
}

void TAppRibbonTab::Prune()
{
    // An empty QPointer equals those whose group has been destroyed, so this removes exactly the
    // dead entries.
    FGroups.removeAll(QPointer<TAppRibbonGroup>());
}

QList<TAppRibbonGroup*> TAppRibbonTab::Groups() const
{
    QList<TAppRibbonGroup*> groups;
    for (const QPointer<TAppRibbonGroup>& group : FGroups)
        if (group)
            groups << group.data();
    return groups;
}

int TAppRibbonTab::IndexOfGroup(const TAppRibbonGroup* AGroup) const
{
    return AGroup ? int(Groups().indexOf(const_cast<TAppRibbonGroup*>(AGroup))) : -1;
}

// Also moves a group, within this tab or from another one. The index counts after the group has
// been taken out: in A, B, C inserting A at 1 gives B, A, C. A negative index or one past the end
// appends, and a null group is ignored.
void TAppRibbonTab::InsertGroup(TAppRibbonGroup* AGroup, int AIndex)
{
    if (!AGroup)
        return;
    // The old tab lets go first, so a group is not listed by two tabs. That puts it in the park
    // for a moment, and setParent below brings it here.
    if (TAppRibbonTab* old = AGroup->Tab(); old && old != this)
        old->RemoveGroup(AGroup);
    Prune();
    FGroups.removeAll(QPointer<TAppRibbonGroup>(AGroup));
    const int index = AIndex < 0 || AIndex > FGroups.size() ? int(FGroups.size()) : AIndex;
    FGroups.insert(index, AGroup);
    if (AGroup->parentWidget() != this) {
        AGroup->hide();
        AGroup->setParent(this);
    }
    // Unique, since the same group may be inserted here again and again.
    connect(AGroup, &QObject::destroyed, this, &TAppRibbonTab::Prune, Qt::UniqueConnection);
    FRibbon->RequestLayout();
}

// The group is not deleted: it moves to the hidden park, stays in the ribbon's list of groups and
// can be inserted again. A group not on this tab is left alone.
void TAppRibbonTab::RemoveGroup(TAppRibbonGroup* AGroup)
{
    if (IndexOfGroup(AGroup) < 0)
        return;
    FGroups.removeAll(QPointer<TAppRibbonGroup>(AGroup));
    AGroup->hide();
    AGroup->setParent(FRibbon->Park());
    FRibbon->RequestLayout();
}

QList<QObject*> TAppRibbonTab::PermissionChildren() const
{
    QList<QObject*> children;
    for (TAppRibbonGroup* group : Groups())
        children << group;
    return children;
}

IMenuPermissionRibbon* TAppRibbonTab::PermissionRibbon() const
{
    return FRibbon;
}

// Places the groups with a visible flag and visible items from left to right and hides the others.
// One reduction holds for the whole page, so its groups shrink together. It reads the tab's
// current size, which LayoutChildren sets just before.
void TAppRibbonTab::Arrange()
{
    const QList<TAppRibbonGroup*> groups = Groups();
    QList<TAppRibbonGroup*> shown;
    for (TAppRibbonGroup* group : groups)
        if (group->IsBarVisible() && group->HasVisibleItems())
            shown << group;
        else
            group->hide();
    const int separator = Px(this, SeparatorWidth);
    const int margin = Px(this, GroupPad);
    // The least reduction at which every group fits; the narrowest one when none does.
    int reduction = MaxReduction;
    // Adds margins, separators and group widths for each step and stops at the first that fits.
    // With 600 pixels and totals of 700, 560 and 300, reduction 1 is taken. When even 2 is too
    // wide, the groups run past the right edge.
    for (int r = 0; r <= MaxReduction; ++r) {
        int total = 2 * margin + separator * qMax(0, int(shown.size()) - 1);
        for (TAppRibbonGroup* group : shown)
            total += group->WidthAt(r);
        if (total <= width()) {
            reduction = r;
            break;
        }
    }
    FReduction = reduction;
    FSeparators.clear();
    int x = margin;
    for (int i = 0; i < shown.size(); ++i) {
        TAppRibbonGroup* group = shown.at(i);
        const int width = group->WidthAt(reduction);
        // Geometry comes before Arrange, which centres the buttons in the width given here.
        group->setGeometry(x, 0, width, height());
        group->Arrange(reduction);
        group->show();
        x += width;
        if (i + 1 < shown.size()) {
            // The middle of the gap: after a group ending at 150, with a gap of 9, the line is
            // drawn at 154 and the next group starts at 159. No line follows the last group.
            FSeparators.push_back(x + separator / 2);
            x += separator;
        }
    }
    update();
}

void TAppRibbonTab::paintEvent(QPaintEvent*)
{
    if (FSeparators.empty())
        return;
    QPainter painter(this);
    const TColors c = Colors(this);
    painter.setPen(c.Separator);
    const int top = Px(this, 8);
    const int bottom = height() - Px(this, 8);
    for (int x : FSeparators)
        painter.drawLine(x, top, x, bottom);
}

// ---- The ribbon ----

TAppRibbon::TAppRibbon(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("AppRibbon"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hidden parent for groups that are on no tab, so they have an owner without being seen.
    FPark = new QWidget(this);
    FPark->setObjectName(QStringLiteral("AppRibbonPark"));
    FPark->hide();
    FApplicationMenu = new QMenu(this);
    FApplicationMenu->setObjectName(QStringLiteral("amMain"));
    // The menu is a window of its own: it takes the ribbon's font, scaled with the window.
    FApplicationMenu->setAttribute(Qt::WA_WindowPropagation);
    auto* menuStyle = new TAppMenuStyle;
    // setStyle does not take ownership of a style, so the menu is made its parent and deletes it.
    menuStyle->setParent(FApplicationMenu);
    FApplicationMenu->setStyle(menuStyle);
    FApplicationButton = new TAppRibbonAppButton(this);
    FApplicationButton->setText(QStringLiteral("Plik"));
    FApplicationButton->setMenu(FApplicationMenu);
    FTabBar = new TAppRibbonTabBar(this);
    FQuickAccess = new TAppRibbonQuickAccessBar(this, this);
    FPanel = new TAppRibbonPanel(this);
    // The widgets read their colours while painting, so each one below the ribbon is asked to
    // repaint; new colours alone change no geometry.
    AddThemeListener(this, [this] {
        UpdateMenuStyle();
        update();
        for (QWidget* child : findChildren<QWidget*>())
            child->update();
    });
    AddScaleListener(this, [this] {
        UpdateMenuStyle();
        updateGeometry();
        RequestLayout();
    });
    UpdateMenuStyle();
}

TAppRibbon::~TAppRibbon()
{
    // Both listeners capture this ribbon, so they are taken off before anything is torn down.
    RemoveThemeListener(this);
    RemoveScaleListener(this);
    // Pages and groups go while the lists that track them still exist.
    FDestroying = true;
    // The panel takes the tabs and the groups on them with it, the park the groups on no tab.
    // FDestroying keeps the tabs' destroyed handlers from choosing a new active tab, and
    // LayoutChildren from running, in the meantime.
    delete FPanel;
    FPanel = nullptr;
    delete FPark;
    FPark = nullptr;
}

// The ribbon owns the new item, which FindItem finds by its object name. It has no button until a
// bar links it, and an empty handler is allowed.
QAction* TAppRibbon::AddItem(const QString& AName, const QString& ACaption, const QString& AHint,
                             TAppIcon AIcon, std::function<void()> AOnClick)
{
    auto* item = new QAction(CreateIconImage(AIcon), ACaption, this);
    item->setObjectName(AName);
    item->setToolTip(AHint);
    item->setIconVisibleInMenu(true);
    RegisterItem(item);
    if (AOnClick)
        connect(item, &QAction::triggered, this, [AOnClick] { AOnClick(); });
    return item;
}

void TAppRibbon::RegisterItem(QAction* AItem)
{
    // A second registration would connect triggered again and emit ItemClicked twice for one
    // click.
    if (!AItem || FItems.contains(QPointer<QAction>(AItem)))
        return;
    FItems.removeAll(QPointer<QAction>());
    FItems.append(AItem);
    // Connected before the caller's own handler of an item made by AddItem, so the ribbon's
    // notification comes first.
    connect(AItem, &QAction::triggered, this, [this, AItem] { Q_EMIT ItemClicked(AItem); });
    // As an action of the ribbon widget the item's shortcut works even while no button for it is
    // shown, for example on an inactive tab.
    addAction(AItem);
}

QList<QAction*> TAppRibbon::Items() const
{
    QList<QAction*> items;
    for (const QPointer<QAction>& item : FItems)
        if (item)
            items << item.data();
    return items;
}

QAction* TAppRibbon::FindItem(const QString& AName) const
{
    for (QAction* item : Items())
        if (item->objectName() == AName)
            return item;
    return nullptr;
}

// The result tells whether the item was triggered: false for a null or a disabled one. The click
// takes the normal path, so ItemClicked and the handler run before this returns.
bool TAppRibbon::ClickItem(QAction* AItem)
{
    if (!AItem || !AItem->isEnabled())
        return false;
    AItem->trigger();
    return true;
}

// Searches the groups in the park as well as those on tabs, then the quick-access bar, which
// therefore comes last.
QList<TAppRibbonBar*> TAppRibbon::BarsOf(const QAction* AItem) const
{
    QList<TAppRibbonBar*> bars;
    if (!AItem)
        return bars;
    for (TAppRibbonGroup* group : Groups())
        if (group->IndexOfLink(AItem) >= 0)
            bars << group;
    if (FQuickAccess->IndexOfLink(AItem) >= 0)
        bars << FQuickAccess;
    return bars;
}

TAppRibbonTab* TAppRibbon::AddTab(const QString& ACaption)
{
    auto* tab = new TAppRibbonTab(this, ACaption, FPanel);
    tab->hide();
    FTabs.removeAll(QPointer<TAppRibbonTab>());
    FTabs.append(tab);
    // Runs after Qt has cleared the QPointers to the tab, so its entry is found as a null one.
    // When no active tab is left, another is chosen.
    connect(tab, &QObject::destroyed, this, [this] {
        if (FDestroying)
            return;
        FTabs.removeAll(QPointer<TAppRibbonTab>());
        if (!FActiveTab)
            TabVisibilityChanged(nullptr);
    });
    // The first tab becomes active by itself. It has to be in the list already, because
    // SetActiveTab refuses a tab the ribbon does not know.
    if (!FActiveTab)
        SetActiveTab(tab);
    RequestLayout();
    return tab;
}

void TAppRibbon::MoveTab(TAppRibbonTab* ATab, int AIndex)
{
    // Dead entries go first: the position found through Tabs() skips them and would otherwise not
    // fit FTabs.
    FTabs.removeAll(QPointer<TAppRibbonTab>());
    const int from = IndexOfTab(ATab);
    if (from < 0)
        return;
    FTabs.move(from, qBound(0, AIndex, int(FTabs.size()) - 1));
    RequestLayout();
}

QList<TAppRibbonTab*> TAppRibbon::Tabs() const
{
    QList<TAppRibbonTab*> tabs;
    for (const QPointer<TAppRibbonTab>& tab : FTabs)
        if (tab)
            tabs << tab.data();
    return tabs;
}

int TAppRibbon::IndexOfTab(const TAppRibbonTab* ATab) const
{
    return ATab ? int(Tabs().indexOf(const_cast<TAppRibbonTab*>(ATab))) : -1;
}

// Ignores null, the tab already active, a hidden tab and one of another ribbon. The old page is
// hidden here, while the new one is shown by the layout; inside BeginUpdate the signal thus comes
// before the page appears.
void TAppRibbon::SetActiveTab(TAppRibbonTab* ATab)
{
    if (!ATab || ATab == FActiveTab || !ATab->IsTabVisible() || IndexOfTab(ATab) < 0)
        return;
    if (FActiveTab)
        FActiveTab->hide();
    FActiveTab = ATab;
    RequestLayout();
    Q_EMIT ActiveTabChanged(ATab);
}

// Keeps the rule that the active tab is a visible one. With A, B, C and B active, hiding B makes A
// active; hiding C changes only the row. A tab shown while none is active becomes active. Null is
// passed when a tab has been destroyed.
void TAppRibbon::TabVisibilityChanged(TAppRibbonTab* ATab)
{
    if (ATab && ATab->IsTabVisible() && !FActiveTab) {
        SetActiveTab(ATab);
    } else if (!FActiveTab || !FActiveTab->IsTabVisible()) {
        // The active tab went: the first visible one takes its place, or none.
        TAppRibbonTab* next = nullptr;
        for (TAppRibbonTab* tab : Tabs())
            if (tab->IsTabVisible()) {
                next = tab;
                break;
            }
        if (FActiveTab)
            FActiveTab->hide();
        // Cleared before SetActiveTab so the lost tab is not hidden again; when no visible tab is
        // left, listeners are told with null.
        FActiveTab = nullptr;
        if (next)
            SetActiveTab(next);
        else
            Q_EMIT ActiveTabChanged(nullptr);
    }
    RequestLayout();
}

void TAppRibbon::SetPermissionActiveTab(QObject* ATab)
{
    // An object that is not a ribbon tab casts to null, which SetActiveTab ignores.
    SetActiveTab(qobject_cast<TAppRibbonTab*>(ATab));
}

QList<QObject*> TAppRibbon::PermissionTabs() const
{
    QList<QObject*> tabs;
    for (TAppRibbonTab* tab : Tabs())
        tabs << tab;
    return tabs;
}

// A new group starts in the park and is seen once InsertGroup puts it on a tab.
TAppRibbonGroup* TAppRibbon::AddGroup(const QString& ACaption)
{
    auto* group = new TAppRibbonGroup(this, ACaption, FPark);
    FGroups.removeAll(QPointer<TAppRibbonGroup>());
    FGroups.append(group);
    return group;
}

QList<TAppRibbonGroup*> TAppRibbon::Groups() const
{
    QList<TAppRibbonGroup*> groups;
    for (const QPointer<TAppRibbonGroup>& group : FGroups)
        if (group)
            groups << group.data();
    return groups;
}

void TAppRibbon::SetApplicationCaption(const QString& ACaption)
{
    FApplicationButton->setText(ACaption);
    RequestLayout();
}

// Calls may be nested: the outermost one stops painting, and layouts wait until its matching
// EndUpdate.
void TAppRibbon::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TAppRibbon::EndUpdate()
{
    // An EndUpdate without a BeginUpdate is ignored, so the count cannot go below zero.
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount > 0)
        return;
    setUpdatesEnabled(true);
    LayoutChildren();
}

// Lays out at once, not later through the event loop, so the geometry is current on return unless
// an update is open.
void TAppRibbon::RequestLayout()
{
    LayoutChildren();
}

int TAppRibbon::TabRowHeight() const
{
    return QFontMetrics(font()).height() + Px(this, 14);
}

// The 2 stands for the border pixels above and below the page, which do not scale. With a line of
// 16 at 100 % the sum is 2 + 3 + 75 + 1 + 20 + 1 = 102.
int TAppRibbon::PanelHeight() const
{
    const TMetrics m = Metrics(this);
    return 2 + Px(this, PageTop) + m.Large + Px(this, 1) + m.Caption + Px(this, 1);
}

// In the tab row's own coordinates, and empty for a hidden or unknown tab. Positions are summed
// from the left over the visible tabs: with texts of 40 and 60 the first is 64 wide, and the
// second starts at 66 and is 84 wide.
QRect TAppRibbon::TabRect(const TAppRibbonTab* ATab) const
{
    if (!ATab || !ATab->IsTabVisible())
        return {};
    const QFontMetrics fm(TAppRibbonTabBar::TabFont(FTabBar));
    int x = 0;
    for (TAppRibbonTab* tab : Tabs()) {
        if (!tab->IsTabVisible())
            continue;
        const int width = fm.horizontalAdvance(tab->Caption()) + Px(this, 24);
        if (tab == ATab)
            return QRect(x, 0, width, FTabBar->height());
        x += width + Px(this, 2);
    }
    return {};
}

// Places the application button on the left and the quick-access bar on the right, gives the tab
// row what remains between them, and then fills the panel with the active page. Each child gets
// its geometry before its own Arrange, which reads its size.
void TAppRibbon::LayoutChildren()
{
    if (FDestroying)
        return;
    // EndUpdate lays the ribbon out once the last update ends.
    if (FUpdateCount > 0)
        return;
    const int row = TabRowHeight();
    const QFontMetrics fm(font());
    const int appWidth = fm.horizontalAdvance(PlainCaption(FApplicationButton->text())) + Px(this, 28);
    FApplicationButton->setGeometry(Px(this, 6), Px(this, 4), appWidth, row - Px(this, 7));

    const int quickHeight = row - Px(this, 8);
    // The height is set before sizeHint is asked, because the bar derives its width from it.
    FQuickAccess->resize(FQuickAccess->width(), quickHeight);
    const int quickWidth = FQuickAccess->sizeHint().width();
    const int quickLeft = width() - Px(this, 8) - quickWidth;
    FQuickAccess->setGeometry(quickLeft, Px(this, 4), quickWidth, quickHeight);
    FQuickAccess->Arrange();

    const int tabsLeft = Px(this, 6) + appWidth + Px(this, 8);
    // In a narrow window the sides may meet; the row then gets width 0 instead of a negative one.
    FTabBar->setGeometry(tabsLeft, 0, qMax(0, quickLeft - Px(this, 8) - tabsLeft), row);

    FPanel->setGeometry(Px(this, 6), row + Px(this, 1), qMax(0, width() - Px(this, 12)), PanelHeight());
    for (TAppRibbonTab* tab : Tabs()) {
        // Only the active page is arranged. The others are laid out when they become active, so
        // they may hold old geometry while hidden.
        if (tab != FActiveTab) {
            tab->hide();
            continue;
        }
        tab->setGeometry(FPanel->rect().adjusted(1, 1, -1, -1));
        tab->Arrange();
        tab->show();
    }
    FTabBar->update();
    update();
}

QSize TAppRibbon::sizeHint() const
{
    // Tab row, a gap of 1, the panel and 7 below it: with a line of 16 at 100 % that is 30 + 1 +
    // 102 + 7 = 140.
    return QSize(Px(this, 640), TabRowHeight() + Px(this, 1) + PanelHeight() + Px(this, 7));
}

QSize TAppRibbon::minimumSizeHint() const
{
    // The same height as sizeHint, so a layout can squeeze the ribbon in width but not in height.
    return QSize(Px(this, 240), sizeHint().height());
}

bool TAppRibbon::event(QEvent* AEvent)
{
    // The base class handles the event first, so the code below already works with the new font or
    // style.
    const bool result = QWidget::event(AEvent);
    switch (AEvent->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        updateGeometry();
        UpdateMenuStyle();
        RequestLayout();
        break;
    case QEvent::LayoutRequest:
        // Sent once the window's new scale is in place.
        UpdateMenuStyle();
        RequestLayout();
        break;
    default:
        break;
    }
    return result;
}

void TAppRibbon::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The new width may call for another reduction, so the active page is measured again at each
    // resize.
    LayoutChildren();
}

void TAppRibbon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Colors(this).Back);
}

void TAppRibbon::UpdateMenuStyle()
{
    // The menu is a window of its own: it takes the ribbon's font, scaled with the window, and
    // the style draws it at the window's scale.
    if (FApplicationMenu->font() != font())
        FApplicationMenu->setFont(font());
}
