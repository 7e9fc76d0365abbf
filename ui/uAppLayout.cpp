#include "uAppLayout.h"

#include "uAppFlowLayout.h"
#include "uAppScale.h"
#include "uAppWindowFrame.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Spacing and margins at 100 %; the window scale enlarges them.
constexpr int GroupMarginH = 12;
constexpr int GroupMarginTop = 10;
constexpr int GroupMarginBottom = 12;
constexpr int ItemSpacingH = 8;
constexpr int ItemSpacingV = 6;
constexpr int CaptionGap = 8;

Qt::Alignment HorzFlag(TAppAlignHorz AAlign)
{
    switch (AAlign) {
    case ahLeft:
        return Qt::AlignLeft;
    case ahCenter:
        return Qt::AlignHCenter;
    case ahRight:
        return Qt::AlignRight;
    case ahClient:
        break;
    }
    return {};
}

Qt::Alignment VertFlag(TAppAlignVert AAlign)
{
    switch (AAlign) {
    case avTop:
        return Qt::AlignTop;
    case avCenter:
        return Qt::AlignVCenter;
    case avBottom:
        return Qt::AlignBottom;
    case avClient:
        break;
    }
    return {};
}

// Captions of tall controls (memos, lists) sit at their top line, others beside their middle.
Qt::Alignment CaptionFlags(const QWidget* AControl)
{
    if (qobject_cast<const QAbstractScrollArea*>(AControl))
        return Qt::AlignLeft | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Whether the widget is the content of a scroll host or lies inside one.
bool InScrollContent(const QWidget* AWidget)
{
    for (const QWidget* content = AWidget; content && !content->isWindow();
         content = content->parentWidget()) {
        const QWidget* viewport = content->parentWidget();
        const auto* area = viewport ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
        if (area && area->widget() == content)
            return true;
    }
    return false;
}

// The frame of a group: its caption above the grid or row of its items. When a control changes
// (a wrapped text grows, an item is shown) Qt invalidates only the layout the control sits in:
// the frame's own grid or row would keep its cached sizes, and the enclosing groups would learn
// of the change one pass of the event loop per level, laying the window out with stale sizes
// meanwhile (a window that does not grow, a group cut off). The frame therefore passes an
// invalidation down to the layouts it holds and up to the group's parent at once.
class TGroupFrameLayout : public QVBoxLayout
{
public:
    using QVBoxLayout::QVBoxLayout;

    // Inside a scroll host a group asks, at a given width, for the height it cannot do without,
    // as its widget does: a grid around it takes the height a nested group answers here as that
    // group's least, and the area would scroll down where everything fits.
    int heightForWidth(int AWidth) const override
    {
        if (FAnswering || !InScrollContent(parentWidget()))
            return QVBoxLayout::heightForWidth(AWidth);
        // The box layout reckons its least height through this function: that pass gets the
        // height it would like.
        FAnswering = true;
        const int least = QVBoxLayout::minimumHeightForWidth(AWidth);
        FAnswering = false;
        return least;
    }

    void invalidate() override
    {
        for (int i = 0; i < count(); ++i)
            if (QLayout* nested = itemAt(i)->layout())
                nested->invalidate();
        QVBoxLayout::invalidate();
        if (QWidget* group = parentWidget(); group && !group->isWindow())
            group->updateGeometry();
    }

private:
    mutable bool FAnswering = false;
};

// The caption of an item. In a vertical group that shares its caption column with others, it asks
// for the width of the widest caption among them, so the controls of all of them start at one
// edge; its text stays at its left.
class TCaptionLabel : public QLabel
{
public:
    using QLabel::QLabel;
    int NaturalWidth() const { return QLabel::sizeHint().width(); }
    QSize sizeHint() const override { return Shared(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return Shared(QLabel::minimumSizeHint()); }

private:
    QSize Shared(QSize ASize) const
    {
        if (auto* group = qobject_cast<const TAppLayoutGroup*>(parentWidget());
            group && group->Direction() == ldVertical)
            ASize.setWidth(qMax(ASize.width(), group->SharedCaptionWidth()));
        return ASize;
    }
};

} // namespace

TAppLayoutItem::TAppLayoutItem(TAppLayoutGroup* AGroup, QWidget* AControl, QLabel* ACaption,
                               TAppAlignHorz AAlignHorz, TAppAlignVert AAlignVert)
    : FGroup(AGroup), FControl(AControl), FHost(AControl), FCaption(ACaption), FAlignHorz(AAlignHorz),
      FAlignVert(AAlignVert)
{
}

QString TAppLayoutItem::Caption() const
{
    return FCaption ? FCaption->text() : QString();
}

void TAppLayoutItem::SetAlignHorz(TAppAlignHorz AAlign)
{
    if (FAlignHorz == AAlign)
        return;
    FAlignHorz = AAlign;
    FGroup->Relayout();
}

void TAppLayoutItem::SetAlignVert(TAppAlignVert AAlign)
{
    if (FAlignVert == AAlign)
        return;
    FAlignVert = AAlign;
    FGroup->Relayout();
}

void TAppLayoutItem::SetVisible(bool AVisible)
{
    FVisible = AVisible;
    if (QTabWidget* tabs = FGroup->Tabs()) {
        const int index = tabs->indexOf(FHost);
        if (index >= 0)
            tabs->setTabVisible(index, AVisible);
        return;
    }
    FHost->setHidden(!AVisible);
    if (FCaption)
        FCaption->setHidden(!AVisible);
    // A hidden item's row would keep its share of the free height as an empty band.
    if (FAlignVert == avClient)
        FGroup->Relayout();
}

void TAppLayoutItem::SetEnabled(bool AEnabled)
{
    if (FHost != FControl)
        FHost->setEnabled(AEnabled);
    if (FCaption)
        FCaption->setEnabled(AEnabled);
}

void TAppLayoutItem::AddCompanion(QWidget* AWidget)
{
    if (!AWidget)
        return;
    if (FHost == FControl) {
        auto* row = new QWidget(FGroup);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(ItemSpacingH);
        row->setHidden(FControl->isHidden());
        FHost = row;
        layout->addWidget(FControl, 1);
        FControl->show();
    }
    static_cast<QHBoxLayout*>(FHost->layout())->addWidget(AWidget, 0, Qt::AlignLeft | Qt::AlignVCenter);
    FGroup->Relayout();
}

int TAppLayoutGroup::heightForWidth(int AWidth) const
{
    // The content of a scroll host and every group inside it, the pages of its tabs among them:
    // one group answering with the height it would like makes the content taller than it needs,
    // and the area scrolls down (and, for its bar's width, sideways) where everything fits.
    if (layout() && InScrollContent(this))
        return layout()->totalMinimumHeightForWidth(AWidth);
    return QFrame::heightForWidth(AWidth);
}

namespace {

// A scroll area that scrolls its content down: it asks for the content's minimum width, so the
// window around it is made wide enough where the screen allows.
class TAppDownScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize minimumSizeHint() const override
    {
        QSize hint = QScrollArea::minimumSizeHint();
        if (const QWidget* content = widget())
            hint.setWidth(qMax(hint.width(), content->minimumSizeHint().width() +
                                                 verticalScrollBar()->sizeHint().width() + 2 * frameWidth()));
        return hint;
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // The content's minimum may have changed: so has this area's.
        if (AWatched == widget() && AEvent->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(AWatched, AEvent);
    }
};

} // namespace

QScrollArea* TAppLayoutItem::ScrollHost(bool ADownOnly)
{
    if (auto* area = qobject_cast<QScrollArea*>(FHost))
        return area;
    auto* area = ADownOnly ? new TAppDownScrollArea(FGroup) : new QScrollArea(FGroup);
    area->setObjectName(QStringLiteral("AppScrollHost"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHidden(FHost->isHidden());
    // The content keeps its own colours: the area shows no background of its own.
    area->viewport()->setAutoFillBackground(false);
    QWidget* content = FHost;
    FHost = area;
    area->setWidget(content);
    content->show();
    FGroup->Relayout();
    return area;
}

TAppLayoutGroup::TAppLayoutGroup(TAppLayoutDirection ADirection, const QString& ACaption, QWidget* AParent)
    : QFrame(AParent), FDirection(ADirection), FCaptionText(ACaption)
{
    FOuter = new TGroupFrameLayout(this);
    FOuter->setSpacing(CaptionGap);
    if (!ACaption.isEmpty())
        CreateCaptionLabel();
    switch (ADirection) {
    case ldVertical:
        FGrid = new QGridLayout;
        FGrid->setHorizontalSpacing(ItemSpacingH);
        FGrid->setVerticalSpacing(ItemSpacingV);
        FGrid->setColumnStretch(1, 1);
        FOuter->addLayout(FGrid, 1);
        break;
    case ldHorizontal:
        FRow = new QHBoxLayout;
        FRow->setSpacing(ItemSpacingH);
        FOuter->addLayout(FRow, 1);
        break;
    case ldTabbed:
        FTabs = new QTabWidget(this);
        FTabs->setDocumentMode(ACaption.isEmpty());
        FOuter->addWidget(FTabs, 1);
        break;
    }
    UpdateFrame();
}

TAppLayoutGroup::~TAppLayoutGroup() = default;

void TAppLayoutGroup::SetDirection(TAppLayoutDirection ADirection)
{
    if (ADirection == FDirection || FTabs || ADirection == ldTabbed)
        return;
    // The items' widgets stay where they are; only the layout that arranges them changes.
    QLayout* old = FGrid ? static_cast<QLayout*>(FGrid)
                         : (FRow ? static_cast<QLayout*>(FRow) : static_cast<QLayout*>(FFlow));
    const int spacing = FGrid ? FGrid->horizontalSpacing() : old->spacing();
    FOuter->removeItem(old);
    delete old;
    FGrid = nullptr;
    FRow = nullptr;
    FFlow = nullptr;
    FDirection = ADirection;
    if (ADirection == ldVertical) {
        FGrid = new QGridLayout;
        FGrid->setHorizontalSpacing(spacing);
        FGrid->setVerticalSpacing(ScaledPixels(this, ItemSpacingV));
        FGrid->setColumnStretch(1, 1);
        FOuter->addLayout(FGrid, 1);
    } else {
        FRow = new QHBoxLayout;
        FRow->setSpacing(qMax(spacing, ScaledPixels(this, ItemSpacingH)));
        FOuter->addLayout(FRow, 1);
    }
    Relayout();
}

void TAppLayoutGroup::SetCaption(const QString& ACaption)
{
    // The same caption again changes nothing: a group repainted whole repaints what it holds
    // (a board's lane of cards is refilled and its caption set at every write).
    if (ACaption == FCaptionText && (FCaptionLabel || ACaption.isEmpty()))
        return;
    const bool hadCaption = !FCaptionText.isEmpty();
    FCaptionText = ACaption;
    if (!FCaptionLabel && !ACaption.isEmpty())
        CreateCaptionLabel();
    if (FCaptionLabel)
        FCaptionLabel->setText(ACaption);
    // Only a caption coming or going changes the frame. The frame's margins are set at 100 %, and
    // set again on a window drawn at another scale they would shrink the group there (a board's
    // lane with a new count narrower than the others).
    if (hadCaption == ACaption.isEmpty())
        UpdateFrame();
    update();
}

void TAppLayoutGroup::CreateCaptionLabel()
{
    FCaptionLabel = new QLabel(FCaptionText, this);
    FCaptionLabel->setTextFormat(Qt::PlainText);
    FCaptionLabel->setObjectName(QStringLiteral("GroupCaption"));
    QFont font;
    font.setBold(true);
    FCaptionLabel->setFont(font);
    FOuter->insertWidget(0, FCaptionLabel);
}

void TAppLayoutGroup::SetPanel(bool APanel)
{
    FPanel = APanel;
    UpdateFrame();
    update();
}

bool TAppLayoutGroup::HasBorder() const
{
    // A tabbed group without a caption is just its pages.
    return !FPanel && !FPage && !(FDirection == ldTabbed && FCaptionText.isEmpty());
}

void TAppLayoutGroup::UpdateFrame()
{
    if (FCaptionLabel)
        FCaptionLabel->setHidden(FPanel || FPage);
    if (HasBorder() || (FPage && !FPanel))
        FOuter->setContentsMargins(GroupMarginH, GroupMarginTop, GroupMarginH, GroupMarginBottom);
    else
        FOuter->setContentsMargins(FPanelMargins);
}

void TAppLayoutGroup::SetPanelMargins(const QMargins& AMargins)
{
    FPanelMargins = AMargins;
    UpdateFrame();
}

void TAppLayoutGroup::SetSpacing(int AHorizontal, int AVertical)
{
    if (FGrid) {
        FGrid->setHorizontalSpacing(AHorizontal);
        FGrid->setVerticalSpacing(AVertical);
    } else if (FRow) {
        FRow->setSpacing(AHorizontal);
    } else if (FFlow) {
        FFlow->setSpacing(AHorizontal);
    }
}

void TAppLayoutGroup::SetWrapMode(TAppWrapMode AMode)
{
    if (FWrapMode == AMode)
        return;
    FWrapMode = AMode;
    Relayout();
}

bool TAppLayoutGroup::ShouldWrap() const
{
    if (FDirection != ldHorizontal || FWrapMode == wmNone)
        return false;
    if (FWrapMode == wmAllChildren)
        return true;
    if (FItems.size() < 2)
        return false;
    // A row inside another row keeps its line: the outer row decides where it goes.
    for (const QWidget* parent = parentWidget(); parent && !parent->isWindow();
         parent = parent->parentWidget())
        if (auto* group = qobject_cast<const TAppLayoutGroup*>(parent);
            group && group->Direction() == ldHorizontal)
            return false;
    for (const auto& item : FItems) {
        const QWidget* control = item->Control();
        const auto* label = qobject_cast<const QLabel*>(control);
        if (qobject_cast<const TAppLayoutGroup*>(control) ||
            qobject_cast<const QAbstractScrollArea*>(control) || qobject_cast<const QTabWidget*>(control) ||
            (label && label->wordWrap()))
            return false;
    }
    return true;
}

void TAppLayoutGroup::SetRowLayout(bool AWrap)
{
    if (AWrap == bool(FFlow) || FGrid || FTabs)
        return;
    QLayout* old = FRow ? static_cast<QLayout*>(FRow) : static_cast<QLayout*>(FFlow);
    const int spacing = old ? old->spacing() : ItemSpacingH;
    if (old) {
        FOuter->removeItem(old);
        delete old;
    }
    FRow = nullptr;
    FFlow = nullptr;
    if (AWrap) {
        FFlow = new TAppFlowLayout;
        FFlow->setSpacing(spacing);
        FOuter->addLayout(FFlow, 1);
    } else {
        FRow = new QHBoxLayout;
        FRow->setSpacing(spacing);
        FOuter->addLayout(FRow, 1);
    }
}

TAppLayoutItem* TAppLayoutGroup::AddItem(QWidget* AControl, const QString& ACaption, TAppAlignHorz AAlignHorz,
                                         TAppAlignVert AAlignVert)
{
    if (!AControl)
        return nullptr;
    QLabel* caption = nullptr;
    if (FTabs) {
        const QString title = ACaption.isEmpty() ? (qobject_cast<TAppLayoutGroup*>(AControl)
                                                        ? static_cast<TAppLayoutGroup*>(AControl)->Caption()
                                                        : QString())
                                                 : ACaption;
        // A group shown as a page has the tab for its caption and the page for its frame.
        if (auto* page = qobject_cast<TAppLayoutGroup*>(AControl)) {
            page->FPage = true;
            page->UpdateFrame();
        }
        FTabs->addTab(AControl, title);
    } else {
        AControl->setParent(this);
        if (!ACaption.isEmpty()) {
            caption = new TCaptionLabel(ACaption, this);
            caption->setTextFormat(Qt::PlainText);
            caption->setBuddy(AControl);
        }
    }
    FItems.push_back(
        std::unique_ptr<TAppLayoutItem>(new TAppLayoutItem(this, AControl, caption, AAlignHorz, AAlignVert)));
    Relayout();
    return FItems.back().get();
}

TAppLayoutItem* TAppLayoutGroup::ItemOf(const QWidget* AControl) const
{
    for (const auto& item : FItems)
        if (item->Control() == AControl || item->Host() == AControl)
            return item.get();
    return nullptr;
}

void TAppLayoutGroup::MoveItem(TAppLayoutItem* AItem, int AIndex)
{
    const auto found =
        std::find_if(FItems.begin(), FItems.end(),
                     [AItem](const std::unique_ptr<TAppLayoutItem>& AOwn) { return AOwn.get() == AItem; });
    if (found == FItems.end() || AIndex < 0 || FTabs)
        return;
    std::unique_ptr<TAppLayoutItem> item = std::move(*found);
    FItems.erase(found);
    const size_t index = qMin(size_t(AIndex), FItems.size());
    FItems.insert(FItems.begin() + qsizetype(index), std::move(item));
    Relayout();
}

TAppLayoutItem* TAppLayoutGroup::OwnItem() const
{
    return FindItem(this);
}

TAppLayoutItem* TAppLayoutGroup::FindItem(const QWidget* AControl)
{
    if (!AControl)
        return nullptr;
    for (const QWidget* parent = AControl->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* group = qobject_cast<const TAppLayoutGroup*>(parent))
            return group->ItemOf(AControl);
        // Pages of a tabbed group live in the tab widget's stack.
        if (parent->isWindow())
            break;
    }
    return nullptr;
}

void TAppLayoutGroup::ShareCaptionColumn(const std::vector<TAppLayoutGroup*>& AGroups)
{
    auto partners = std::make_shared<std::vector<QPointer<TAppLayoutGroup>>>();
    for (TAppLayoutGroup* group : AGroups)
        if (group && group->FDirection == ldVertical)
            partners->emplace_back(group);
    for (const QPointer<TAppLayoutGroup>& group : *partners) {
        group->FCaptionPartners = partners;
        // The grid keeps the captions' sizes it measured alone.
        for (const auto& item : group->FItems)
            if (item->CaptionLabel())
                item->CaptionLabel()->updateGeometry();
    }
}

int TAppLayoutGroup::SharedCaptionWidth() const
{
    int width = 0;
    if (FCaptionPartners)
        for (const QPointer<TAppLayoutGroup>& group : *FCaptionPartners)
            if (group && group->FDirection == ldVertical)
                for (const auto& item : group->FItems)
                    if (auto* caption = dynamic_cast<const TCaptionLabel*>(item->CaptionLabel()))
                        width = qMax(width, caption->NaturalWidth());
    return width;
}

void TAppLayoutGroup::Relayout()
{
    if (FTabs)
        return;
    // Only shown items take the free height: a hidden one's row would stay an empty band.
    bool hasClient = false;
    for (const auto& item : FItems)
        hasClient = hasClient || (FGrid ? item->AlignVert() == avClient && item->IsVisible()
                                        : item->AlignHorz() == ahClient);
    if (FGrid) {
        while (QLayoutItem* old = FGrid->takeAt(0))
            delete old;
        for (int row = 0; row < FGrid->rowCount(); ++row)
            FGrid->setRowStretch(row, 0);
        int row = 0;
        auto place = [&](TAppLayoutItem* AItem) {
            const Qt::Alignment flags = HorzFlag(AItem->AlignHorz()) | VertFlag(AItem->AlignVert());
            if (AItem->CaptionLabel()) {
                FGrid->addWidget(AItem->CaptionLabel(), row, 0, CaptionFlags(AItem->Control()));
                FGrid->addWidget(AItem->Host(), row, 1, flags);
            } else {
                FGrid->addWidget(AItem->Host(), row, 0, 1, 2, flags);
            }
            if (AItem->AlignVert() == avClient && AItem->IsVisible())
                FGrid->setRowStretch(row, 1);
            ++row;
        };
        for (const auto& item : FItems)
            if (item->AlignVert() != avBottom)
                place(item.get());
        // Without a stretching item the free height stays below the top items.
        if (!hasClient)
            FGrid->setRowStretch(row++, 1);
        for (const auto& item : FItems)
            if (item->AlignVert() == avBottom)
                place(item.get());
    } else if (SetRowLayout(ShouldWrap()); FFlow) {
        while (QLayoutItem* old = FFlow->takeAt(0))
            delete old;
        // The entries on the right follow the others, as in the one-line row.
        for (const bool right : {false, true})
            for (const auto& item : FItems)
                if ((item->AlignHorz() == ahRight) == right)
                    FFlow->AddWidgetEntry(item->Host(), item->CaptionLabel(), item->AlignHorz() == ahClient,
                                          right);
    } else if (FRow) {
        while (QLayoutItem* old = FRow->takeAt(0))
            delete old;
        auto place = [&](TAppLayoutItem* AItem) {
            if (AItem->CaptionLabel())
                FRow->addWidget(AItem->CaptionLabel(), 0, CaptionFlags(AItem->Control()));
            FRow->addWidget(AItem->Host(), AItem->AlignHorz() == ahClient ? 1 : 0,
                            VertFlag(AItem->AlignVert()));
        };
        for (const auto& item : FItems)
            if (item->AlignHorz() != ahRight)
                place(item.get());
        if (!hasClient)
            FRow->addStretch(1);
        for (const auto& item : FItems)
            if (item->AlignHorz() == ahRight)
                place(item.get());
    }
}

bool TAppLayoutGroup::event(QEvent* AEvent)
{
    // The layout has handled the request before the widget sees it.
    const bool result = QFrame::event(AEvent);
    if (AEvent->type() == QEvent::LayoutRequest)
        GrowWindowToContent();
    return result;
}

void TAppLayoutGroup::GrowWindowToContent()
{
    // The whole content of a shown window: a wrapped text that now needs more lines than the
    // window has room for makes the window taller. Qt sets a window's minimum from its layout
    // without the heights of wrapped texts (they are laid out through height-for-width), so the
    // window would keep its height and cut the text off.
    QWidget* window = parentWidget();
    if (!window || !window->isWindow() || !window->isVisible() ||
        (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) ||
        !FOuter->hasHeightForWidth())
        return;
    const int missing = FOuter->totalHeightForWidth(width()) - height();
    if (missing <= 0)
        return;
    int grown = window->height() + missing;
    const QScreen* screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const int frame = WindowFrameExtra(window).height();
    if (area.isValid())
        grown = qMin(grown, area.height() - frame);
    if (grown <= window->height())
        return;
    window->resize(window->width(), qMin(grown, window->maximumHeight()));
    if (area.isValid()) {
        // Kept inside the work area.
        const QRect outer = WindowFrameRect(window);
        const int top = qMax(qMin(outer.top(), area.bottom() + 1 - outer.height()), area.top());
        if (top != outer.top())
            MoveWindowFrame(window, QPoint(outer.left(), top));
    }
}

void TAppLayoutGroup::paintEvent(QPaintEvent* AEvent)
{
    QFrame::paintEvent(AEvent);
    if (FPage && !FPanel) {
        // A page of tabs: the base colour under a frame that joins the tab bar above it.
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::Midlight));
        painter.drawLine(0, 0, 0, height() - 1);
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
        painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
        return;
    }
    if (!HasBorder())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = ScaledPixels(this, 6);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Midlight), 1));
    painter.drawPath(path);
}

void TAppLayoutGroup::changeEvent(QEvent* AEvent)
{
    QFrame::changeEvent(AEvent);
    if (AEvent->type() == QEvent::PaletteChange)
        update();
}
