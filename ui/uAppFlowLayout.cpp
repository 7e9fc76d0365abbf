/*
 * Keeps controls, some with a caption, as a list of entries and arranges them into lines as wide
 * as the layout allows. Place does the arithmetic for everybody: it breaks the shown entries into
 * lines, shares out the free width and returns rectangles without touching an item. The height and
 * line questions read its totals, while setGeometry applies the rectangles and stores the line
 * count. Those rectangles are matched to items by index, so count, itemAt, takeAt and Place must
 * number the items alike.
 */
#include "uAppFlowLayout.h"

#include <QWidget>
#include <algorithm>
#include <utility>

namespace {

// A size hint kept within the item's own limits.
QSize BoundedHint(const QLayoutItem* AItem)
{
    // The maximum is applied last, so it wins over a larger minimum: a hint of 80 with minimum 100
    // and maximum 90 gives 90.
    return AItem->sizeHint().expandedTo(AItem->minimumSize()).boundedTo(AItem->maximumSize());
}

} // namespace

TAppFlowLayout::TAppFlowLayout(QWidget* AParent) : QLayout(AParent) {}

TAppFlowLayout::~TAppFlowLayout()
{
    // An entry with a caption takes two turns, caption first. Deleting a QWidgetItem leaves its
    // widget alive; that belongs to its parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TAppFlowLayout::AddEntry(QLayoutItem* AItem, QLayoutItem* ACaption, bool AStretch, bool ARight)
{
    if (!AItem)
        return;
    FEntries.push_back(TEntry{ACaption, AItem, AStretch, ARight});
    invalidate();
}

void TAppFlowLayout::AddWidgetEntry(QWidget* AControl, QWidget* ACaption, bool AStretch, bool ARight)
{
    if (!AControl)
        return;
    addChildWidget(AControl);
    if (ACaption)
        addChildWidget(ACaption);
    AddEntry(new QWidgetItem(AControl), ACaption ? new QWidgetItem(ACaption) : nullptr, AStretch, ARight);
}

void TAppFlowLayout::addItem(QLayoutItem* AItem)
{
    AddEntry(AItem);
}

int TAppFlowLayout::count() const
{
    int result = 0;
    for (const TEntry& entry : FEntries)
        result += entry.Caption ? 2 : 1;
    return result;
}

QLayoutItem* TAppFlowLayout::itemAt(int AIndex) const
{
    if (AIndex < 0)
        return nullptr;
    for (const TEntry& entry : FEntries) {
        // The index counts down past each item, and the short circuit keeps a missing caption from
        // using up a number. With a captioned entry followed by a plain one, index 2 drops to 1
        // and 0 in the first entry and then matches the second one's control.
        if (entry.Caption && AIndex-- == 0)
            return entry.Caption;
        if (AIndex-- == 0)
            return entry.Item;
    }
    return nullptr;
}

QLayoutItem* TAppFlowLayout::takeAt(int AIndex)
{
    if (AIndex < 0)
        return nullptr;
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
        if (it->Caption && AIndex-- == 0) {
            QLayoutItem* caption = it->Caption;
            // The entry stays in place with its control, and the later indices move down by one.
            it->Caption = nullptr;
            invalidate();
            return caption;
        }
        if (AIndex-- == 0) {
            // The control goes; a caption left without it becomes an entry of its own.
            QLayoutItem* item = it->Item;
            // The promoted caption inherits the entry's stretch and right flags. Erasing instead
            // invalidates the iterator, so the function has to return without advancing it.
            if (it->Caption)
                it->Item = std::exchange(it->Caption, nullptr);
            else
                FEntries.erase(it);
            invalidate();
            return item;
        }
    }
    return nullptr;
}

Qt::Orientations TAppFlowLayout::expandingDirections() const
{
    for (const TEntry& entry : FEntries)
        if (entry.Stretch)
            return Qt::Horizontal;
    return {};
}

int TAppFlowLayout::heightForWidth(int AWidth) const
{
    // A height of zero will do, as Place reads only the position and width.
    return Place(QRect(0, 0, AWidth, 0)).Height;
}

int TAppFlowLayout::LinesForWidth(int AWidth) const
{
    return Place(QRect(0, 0, AWidth, 0)).Lines;
}

QSize TAppFlowLayout::minimumSize() const
{
    // The widest entry on a line of its own; the height of one line (the rest comes through
    // height-for-width).
    QSize result;
    for (const TEntry& entry : FEntries) {
        if (!IsShown(entry))
            continue;
        QSize size = entry.Item->minimumSize();
        if (entry.Caption && !entry.Caption->isEmpty()) {
            // The caption counts with its full hint, not its minimum, because Place never narrows
            // a caption.
            const QSize caption = BoundedHint(entry.Caption);
            size =
                QSize(caption.width() + CaptionGap() + size.width(), qMax(size.height(), caption.height()));
        }
        result = result.expandedTo(size);
    }
    const QMargins margins = contentsMargins();
    return result + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TAppFlowLayout::sizeHint() const
{
    // Every entry on one line.
    int width = 0;
    int height = 0;
    bool first = true;
    for (const TEntry& entry : FEntries) {
        if (!IsShown(entry))
            continue;
        const QSize item = BoundedHint(entry.Item);
        // With a spacing of 6, a 40 wide caption with a 100 wide control and then a 50 wide button
        // need 40 + 6 + 100 + 9 + 50 = 205.
        width += item.width() + (first ? 0 : EntryGap());
        height = qMax(height, item.height());
        if (entry.Caption && !entry.Caption->isEmpty()) {
            const QSize caption = BoundedHint(entry.Caption);
            width += caption.width() + CaptionGap();
            height = qMax(height, caption.height());
        }
        first = false;
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void TAppFlowLayout::setGeometry(const QRect& ARect)
{
    QLayout::setGeometry(ARect);
    const TPlacement placement = Place(ARect);
    FLineCount = placement.Lines;
    // Items without a rectangle are skipped and keep their old geometry.
    for (int i = 0; i < count(); ++i)
        if (!placement.Rects.at(i).isEmpty())
            itemAt(i)->setGeometry(placement.Rects.at(i));
}

bool TAppFlowLayout::IsShown(const TEntry& AEntry) const
{
    return !AEntry.Item->isEmpty();
}

int TAppFlowLayout::CaptionGap() const
{
    // Qt reports a negative spacing when none is defined; it counts as no gap.
    return qMax(0, spacing());
}

int TAppFlowLayout::EntryGap() const
{
    // Wider than the gap inside an entry, so a caption reads with its own control.
    return qMax(0, spacing()) * 3 / 2;
}

TAppFlowLayout::TPlacement TAppFlowLayout::Place(const QRect& ARect) const
{
    struct TUnit
    {
        int Entry;     // index into FEntries
        int FirstItem; // itemAt index of its first item
        QSize Caption; // empty without a shown caption
        QSize Item;
        int Width = 0; // caption, gap and control
    };
    const QMargins margins = contentsMargins();
    const QRect area = ARect.marginsRemoved(margins);
    const int width = qMax(area.width(), 1);
    const int captionGap = CaptionGap();
    const int entryGap = EntryGap();

    TPlacement result;
    result.Rects.fill(QRect(), count());
    std::vector<std::vector<TUnit>> lines;
    int used = 0;
    int firstItem = 0;
    for (int i = 0; i < int(FEntries.size()); ++i) {
        const TEntry& entry = FEntries[size_t(i)];
        const int items = entry.Caption ? 2 : 1;
        if (!IsShown(entry)) {
            // A hidden entry still owns its indices; without this step the later rectangles would
            // go to the wrong items.
            firstItem += items;
            continue;
        }
        TUnit unit{i, firstItem, QSize(), BoundedHint(entry.Item)};
        firstItem += items;
        if (entry.Caption && !entry.Caption->isEmpty())
            unit.Caption = BoundedHint(entry.Caption);
        const int captionPart = unit.Caption.isEmpty() ? 0 : unit.Caption.width() + captionGap;
        // An entry wider than the whole line gets the line to itself and gives way down to its
        // control's minimum.
        if (captionPart + unit.Item.width() > width)
            unit.Item.setWidth(qMax(entry.Item->minimumSize().width(), width - captionPart));
        // A stretching control gives way down to its minimum before the line breaks (an eliding
        // text beside buttons); it grows back into the free width of its line below.
        if (entry.Stretch)
            unit.Item.setWidth(qMin(unit.Item.width(), qMax(entry.Item->minimumSize().width(), 0)));
        unit.Width = captionPart + unit.Item.width();
        // At width 300 with a gap of 9, entries of 150 and 100 use 259; one of 60 would make 328
        // and starts a new line. An entry too wide even for an empty line still stays there alone.
        if (lines.empty() || (!lines.back().empty() && used + entryGap + unit.Width > width)) {
            lines.emplace_back();
            used = 0;
        }
        used += (lines.back().empty() ? 0 : entryGap) + unit.Width;
        lines.back().push_back(unit);
    }

    int y = area.top();
    for (std::vector<TUnit>& line : lines) {
        int lineWidth = 0;
        int lineHeight = 0;
        int stretching = 0;
        for (const TUnit& unit : line) {
            lineWidth += (lineWidth > 0 ? entryGap : 0) + unit.Width;
            lineHeight = std::max({lineHeight, unit.Item.height(), unit.Caption.height()});
            stretching += FEntries[size_t(unit.Entry)].Stretch ? 1 : 0;
        }
        // Stays at zero when a control's minimum makes the line wider than the area.
        int free = qMax(0, width - lineWidth);
        bool pushed = stretching > 0;
        // The free width goes to the stretching controls, or else before the first entry on the right.
        if (stretching > 0) {
            for (TUnit& unit : line) {
                if (!FEntries[size_t(unit.Entry)].Stretch)
                    continue;
                // Dividing by the controls still to come loses no pixel to rounding: 100 among
                // three gives 33, 33 and 34. What a control refuses at its maximum passes to the
                // stretching ones after it.
                const int share = free / stretching--;
                const int grown =
                    qMin(unit.Item.width() + share, FEntries[size_t(unit.Entry)].Item->maximumSize().width());
                free -= grown - unit.Item.width();
                unit.Width += grown - unit.Item.width();
                unit.Item.setWidth(grown);
            }
        }
        int x = area.left();
        for (const TUnit& unit : line) {
            const TEntry& entry = FEntries[size_t(unit.Entry)];
            // The free width is added once per line, so later right entries simply follow.
            if (entry.Right && !pushed) {
                x += free;
                pushed = true;
            }
            int item = unit.FirstItem;
            if (entry.Caption) {
                if (!unit.Caption.isEmpty()) {
                    result.Rects[item] =
                        QRect(QPoint(x, y + (lineHeight - unit.Caption.height()) / 2), unit.Caption);
                    x += unit.Caption.width() + captionGap;
                }
                // A hidden caption still has its index, so this step is taken whether or not the
                // caption was placed.
                ++item;
            }
            result.Rects[item] = QRect(QPoint(x, y + (lineHeight - unit.Item.height()) / 2), unit.Item);
            x += unit.Item.width() + entryGap;
        }
        // No spacing follows the last line: two lines of 24 with a spacing of 6 make 54, not 60.
        y += lineHeight + (&line == &lines.back() ? 0 : qMax(0, spacing()));
    }
    result.Lines = int(lines.size());
    result.Height = y - area.top() + margins.top() + margins.bottom();
    return result;
}
