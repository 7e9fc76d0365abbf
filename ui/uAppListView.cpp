#include "uAppListView.h"
#include "uAppControls.h"

#include "uAppScale.h"
#include <functional>

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

constexpr int DefaultColumnWeight = 100;
constexpr int RowHeight = 26; // at 100 %

// Whole-row lists: no focus frame around one cell, check marks centred in their column.
class TAppListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
               const QModelIndex& AIndex) const override
    {
        // Group rows are drawn by the grid across the whole row.
        const int kind = AIndex.data(AppGridRowKindRole).toInt();
        if (kind == grkGroup)
            return;
        QStyleOptionViewItem option(AOption);
        initStyleOption(&option, AIndex);
        option.state &= ~QStyle::State_HasFocus;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (kind == grkGroupFooter) {
            APainter->fillRect(option.rect, option.palette.color(QPalette::Window));
            option.backgroundBrush = Qt::NoBrush;
            option.features &= ~QStyleOptionViewItem::Alternate;
        }
        if (option.features & QStyleOptionViewItem::HasCheckIndicator && option.text.isEmpty()) {
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, APainter, widget);
            QStyleOptionViewItem check(option);
            const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
            check.rect = QRect(QPoint(0, 0), box.size());
            check.rect.moveCenter(option.rect.center());
            check.state &= ~(QStyle::State_On | QStyle::State_Off);
            check.state |= option.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, APainter, widget);
            return;
        }
        const auto* view = qobject_cast<const TAppListView*>(widget);
        const QList<QPair<int, int>> places = view && view->IsFindColumn(AIndex.column())
                                                  ? FindTextPlaces(option.text, view->FindText())
                                                  : QList<QPair<int, int>>();
        if (places.isEmpty()) {
            style->drawControl(QStyle::CE_ItemViewItem, &option, APainter, widget);
            return;
        }
        // What the search box found is marked in the text.
        const QString text = option.text;
        option.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &option, APainter, widget);
        option.text = text;
        const QRect area =
            style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).adjusted(2, 0, -2, 0);
        const QFontMetrics metrics(option.font);
        const int width = metrics.horizontalAdvance(text);
        const int left = option.displayAlignment & Qt::AlignRight ? area.right() - width : area.left();
        QColor mark = option.palette.color(QPalette::Highlight);
        mark.setAlpha(90);
        APainter->save();
        APainter->setClipRect(area);
        for (const auto& [start, length] : places) {
            const int x = left + metrics.horizontalAdvance(text.left(start));
            APainter->fillRect(QRect(x, area.top() + 2, metrics.horizontalAdvance(text.mid(start, length)),
                                     area.height() - 4),
                               mark);
        }
        APainter->setPen(option.palette.color(
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        APainter->drawText(QRect(left, area.top(), qMax(width, area.width()), area.height()),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        APainter->restore();
    }
};

// Whether the column shows values whose every character counts: numbers and dates.
bool ShowsValues(TAppValueType AType)
{
    return TAppListModelBase::IsNumeric(AType) || AType == vtDate || AType == vtDateTime;
}

} // namespace

// ---- TAppListHeader ----

TAppListHeader::TAppListHeader(QWidget* AParent) : QHeaderView(Qt::Horizontal, AParent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

QString TAppListHeader::Caption(int ALogical) const
{
    return model() ? model()->headerData(ALogical, orientation(), Qt::DisplayRole).toString() : QString();
}

QRect TAppListHeader::CaptionRect(int ALogical) const
{
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    QHeaderView::initStyleOptionForIndex(&option, ALogical);
    option.rect = QRect(sectionViewportPosition(ALogical), 0, sectionSize(ALogical), height());
    // The style takes the room of a sort arrow beside the caption off this rectangle.
    return style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
}

QString TAppListHeader::ShownCaption(int ALogical) const
{
    const QString caption = Caption(ALogical);
    const int width = CaptionRect(ALogical).width();
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(caption) <= width)
        return caption;
    return metrics.elidedText(caption, Qt::ElideRight, qMax(width, 0));
}

void TAppListHeader::initStyleOptionForIndex(QStyleOptionHeader* AOption, int ALogical) const
{
    QHeaderView::initStyleOptionForIndex(AOption, ALogical);
    AOption->text = ShownCaption(ALogical);
}

bool TAppListHeader::viewportEvent(QEvent* AEvent)
{
    if (AEvent->type() == QEvent::ToolTip && model()) {
        const auto* help = static_cast<QHelpEvent*>(AEvent);
        const int logical = logicalIndexAt(help->pos());
        const QString caption = Caption(logical);
        if (logical >= 0 && ShownCaption(logical) != caption) {
            // The hint of a column, if it has one, follows its whole caption.
            const QString hint = model()->headerData(logical, orientation(), Qt::ToolTipRole).toString();
            QToolTip::showText(help->globalPos(),
                               hint.isEmpty() ? caption : caption + QLatin1Char('\n') + hint, viewport(),
                               CaptionRect(logical));
            return true;
        }
    }
    return QHeaderView::viewportEvent(AEvent);
}

// ---- TAppListView ----

TAppListView::TAppListView(QWidget* AParent) : QTableView(AParent)
{
    setHorizontalHeader(new TAppListHeader(this));
    FCells = new TAppListModel(this);
    FModel = FCells;
    FSort = new TAppListSortModel(this);
    FSort->setSourceModel(FModel);
    FGroups = new TAppGridGroupModel(this);
    FGroups->setSourceModel(FSort);
    setModel(FGroups);
    // Values wider than their column widen it (FitColumns).
    connect(FGroups, &QAbstractItemModel::modelReset, this, &TAppListView::ValuesChanged);
    connect(FGroups, &QAbstractItemModel::layoutChanged, this, &TAppListView::ValuesChanged);
    connect(FGroups, &QAbstractItemModel::rowsInserted, this, &TAppListView::ValuesChanged);
    connect(FGroups, &QAbstractItemModel::rowsRemoved, this, &TAppListView::ValuesChanged);
    connect(FGroups, &QAbstractItemModel::dataChanged, this, &TAppListView::ValuesChanged);
    connect(FGroups, &TAppGridGroupModel::SummariesChanged, this, &TAppListView::ValuesChanged);
    setItemDelegate(new TAppListDelegate(this));
    verticalHeader()->setDefaultSectionSize(RowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorClearable(true);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TAppListView::ColumnResizedByUser);
    FColumnsInserted = connect(FModel, &QAbstractItemModel::columnsInserted, this, [this] { FitColumns(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        if (const int record = RecordOf(AIndex); record >= 0)
            Q_EMIT RecordActivated(record);
    });
}

void TAppListView::SetSourceModel(TAppListModelBase* AModel)
{
    if (!AModel || AModel == FModel)
        return;
    disconnect(FColumnsInserted);
    FModel = AModel;
    FSort->setSourceModel(FModel);
    FColumnsInserted = connect(FModel, &QAbstractItemModel::columnsInserted, this, [this] { FitColumns(); });
    for (int column = 0; column < FModel->ColumnCount(); ++column)
        setColumnHidden(column, FModel->Column(column).Hidden);
    FitColumns();
}

void TAppListView::SetEmptyText(const QString& AText)
{
    FEmptyText = AText;
    viewport()->update();
}

void TAppListView::SetColumnAutoWidth(bool AAutoWidth)
{
    FAutoWidth = AAutoWidth;
    horizontalHeader()->setStretchLastSection(false);
    FitColumns();
}

void TAppListView::SetMultiSelect(bool AMultiSelect)
{
    setSelectionMode(AMultiSelect ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
}

void TAppListView::SetRowsFitContent(bool AFit)
{
    setWordWrap(AFit);
    verticalHeader()->setSectionResizeMode(AFit ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
}

int TAppListView::RecordOf(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return -1;
    QModelIndex source = AIndex.model() == FGroups ? FGroups->mapToSource(AIndex) : AIndex;
    if (source.model() == FSort)
        source = FSort->mapToSource(source);
    return source.isValid() ? source.row() : -1;
}

QModelIndex TAppListView::IndexOf(int ARecord, int AColumn) const
{
    return FGroups->mapFromSource(FSort->mapFromSource(FModel->index(ARecord, AColumn)));
}

void TAppListView::SetGroupPanel(QWidget* APanel)
{
    SetPanel(FGroupPanel, APanel);
}

void TAppListView::SetFooterPanel(QWidget* APanel)
{
    SetPanel(FFooterPanel, APanel);
}

void TAppListView::PanelsChanged()
{
    updateGeometries();
}

void TAppListView::SetPanel(QPointer<QWidget>& AField, QWidget* APanel)
{
    if (AField == APanel)
        return;
    if (AField)
        AField->removeEventFilter(this);
    AField = APanel;
    if (APanel)
        APanel->installEventFilter(this);
    updateGeometries();
}

bool TAppListView::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if ((AWatched == FGroupPanel || AWatched == FFooterPanel) &&
        (AEvent->type() == QEvent::ShowToParent || AEvent->type() == QEvent::HideToParent ||
         AEvent->type() == QEvent::LayoutRequest))
        updateGeometries();
    return QTableView::eventFilter(AWatched, AEvent);
}

void TAppListView::updateGeometries()
{
    // Changing the margins resizes the viewport, which lays the grid out again: that inner pass
    // would undo the panels' room, so it is left out.
    if (FPlacingPanels)
        return;
    FPlacingPanels = true;
    const int top = FGroupPanel && !FGroupPanel->isHidden() ? FGroupPanel->sizeHint().height() : 0;
    const int bottom = FFooterPanel && !FFooterPanel->isHidden() ? FFooterPanel->sizeHint().height() : 0;
    // The base class lays the grid out as if the panels took no room: its scroll ranges fit a
    // taller viewport. Scroll bars shown or hidden by that passing state would resize the
    // viewport, lay the columns out again and bring the grid back here, the bars flipping for
    // good (a board left in list mode kept the program busy). While the base class works, the
    // bars therefore stay as they are; they follow the final ranges once the panels are placed.
    const Qt::ScrollBarPolicy vertical = verticalScrollBarPolicy();
    const Qt::ScrollBarPolicy horizontal = horizontalScrollBarPolicy();
    const bool panels = top > 0 || bottom > 0;
    if (panels) {
        if (vertical == Qt::ScrollBarAsNeeded)
            setVerticalScrollBarPolicy(verticalScrollBar()->isVisibleTo(this) ? Qt::ScrollBarAlwaysOn
                                                                              : Qt::ScrollBarAlwaysOff);
        if (horizontal == Qt::ScrollBarAsNeeded)
            setHorizontalScrollBarPolicy(horizontalScrollBar()->isVisibleTo(this) ? Qt::ScrollBarAlwaysOn
                                                                                  : Qt::ScrollBarAlwaysOff);
    }
    QTableView::updateGeometries();
    if (panels) {
        const QMargins margins = viewportMargins();
        setViewportMargins(margins.left(), margins.top() + top, margins.right(), bottom);
        auto place = [&] {
            const QRect area = viewport()->geometry();
            QHeaderView* header = horizontalHeader();
            const int headerHeight = header->isHidden() ? 0 : header->height();
            header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
            if (top > 0)
                FGroupPanel->setGeometry(area.left(), area.top() - headerHeight - top, area.width(), top);
            if (bottom > 0)
                FFooterPanel->setGeometry(area.left(), area.bottom() + 1, area.width(), bottom);
            FitVerticalRange();
        };
        place();
        const QRect placed = viewport()->geometry();
        setVerticalScrollBarPolicy(vertical);
        setHorizontalScrollBarPolicy(horizontal);
        if (viewport()->geometry() != placed)
            place();
    }
    FPlacingPanels = false;
}

void TAppListView::FitVerticalRange()
{
    const QHeaderView* rows = verticalHeader();
    const int height = viewport()->height();
    int fitting = 0;
    for (int used = 0, visual = rows->count() - 1; visual >= 0; --visual) {
        const int logical = rows->logicalIndex(visual);
        if (rows->isSectionHidden(logical))
            continue;
        used += rows->sectionSize(logical);
        if (used > height)
            break;
        ++fitting;
    }
    fitting = qMax(fitting, 1);
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        verticalScrollBar()->setRange(0, qMax(0, rows->count() - rows->hiddenSectionCount() - fitting));
        verticalScrollBar()->setPageStep(fitting);
    } else {
        verticalScrollBar()->setPageStep(height);
        verticalScrollBar()->setRange(0, qMax(0, rows->length() - height));
    }
}

QRect TAppListView::GroupButtonRect(int ARow) const
{
    const int unit = fontMetrics().height();
    const int level = FGroups->index(ARow, 0).data(AppGridLevelRole).toInt();
    const int top = rowViewportPosition(ARow);
    const int height = rowHeight(ARow);
    return QRect(level * unit + unit / 4, top + (height - unit) / 2, unit, unit);
}

bool TAppListView::ToggleGroup(int ARow)
{
    if (FGroups->RowKind(ARow) != grkGroup)
        return false;
    FGroups->SetExpanded(ARow, !FGroups->IsExpanded(ARow));
    return true;
}

void TAppListView::PaintGroupRows(QPainter& APainter, const QRect& AArea)
{
    if (!FGroups->IsGrouped())
        return;
    int first = rowAt(AArea.top());
    int last = rowAt(AArea.bottom());
    if (first < 0)
        return;
    if (last < 0)
        last = FGroups->rowCount() - 1;
    QFont bold = font();
    bold.setBold(true);
    APainter.setFont(bold);
    const int current = currentIndex().row();
    for (int row = first; row <= last; ++row) {
        if (FGroups->RowKind(row) != grkGroup)
            continue;
        const QRect band(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        const bool selected = selectionModel()->isRowSelected(row, QModelIndex()) || row == current;
        APainter.fillRect(band, palette().color(selected ? QPalette::Highlight : QPalette::Midlight));
        QStyleOption button;
        button.initFrom(this);
        button.rect = GroupButtonRect(row);
        button.state = QStyle::State_Children | QStyle::State_Item | QStyle::State_Enabled;
        if (FGroups->IsExpanded(row))
            button.state |= QStyle::State_Open;
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &button, &APainter, this);
        APainter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect text = band.adjusted(button.rect.right() + fontMetrics().height() / 2, 0, 0, 0);
        APainter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          FGroups->index(row, 0).data(Qt::DisplayRole).toString());
    }
}

void TAppListView::mousePressEvent(QMouseEvent* AEvent)
{
    const int row = rowAt(AEvent->position().toPoint().y());
    QTableView::mousePressEvent(AEvent);
    if (row >= 0 && AEvent->button() == Qt::LeftButton && FGroups->RowKind(row) == grkGroup &&
        GroupButtonRect(row).contains(AEvent->position().toPoint()))
        ToggleGroup(row);
}

void TAppListView::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    const int row = rowAt(AEvent->position().toPoint().y());
    if (row >= 0 && AEvent->button() == Qt::LeftButton && FGroups->RowKind(row) == grkGroup) {
        // The press before it has toggled the group when it hit the button.
        if (!GroupButtonRect(row).contains(AEvent->position().toPoint()))
            ToggleGroup(row);
        AEvent->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(AEvent);
}

void TAppListView::FocusRecord(int ARecord)
{
    // The sorted view must know the record's place before it can focus it.
    if (FModel == FCells)
        FCells->Flush();
    const QModelIndex index = IndexOf(ARecord, FirstVisibleColumn());
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

int TAppListView::FirstVisibleColumn() const
{
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return 0;
}

void TAppListView::SetFindText(const QString& AText)
{
    // The check marks of Boolean columns are no text to find.
    QList<int> columns;
    for (int column = 0; column < FModel->ColumnCount(); ++column)
        if (!isColumnHidden(column) && FModel->Column(column).ValueType != vtBoolean)
            columns.append(column);
    FSort->SetFind(AText, columns);
}

void TAppListView::ValuesChanged()
{
    FValuesMeasured = false;
    if (FFitPending || !FAutoWidth)
        return;
    // Once the window has finished filling the list, not at every cell.
    FFitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (FFitPending)
                FitColumns();
        },
        Qt::QueuedConnection);
}

void TAppListView::MeasureValues() const
{
    if (FValuesMeasured)
        return;
    FValuesMeasured = true;
    const int columnCount = FModel->ColumnCount();
    FValueWidths.assign(size_t(qMax(columnCount, 0)), 0);
    FTextWidths.assign(size_t(qMax(columnCount, 0)), 0);
    std::vector<int> columns;
    for (int column = 0; column < columnCount; ++column)
        if (ShowsValues(FModel->Column(column).ValueType) || FModel->Column(column).ValueType == vtString)
            columns.push_back(column);
    if (columns.empty())
        return;
    const QFontMetrics metrics = fontMetrics();
    // The item style keeps a margin on each side of a cell's text; the footer bar its own padding.
    const int cellMargin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    const int footerMargin = 2 * ScaledPixels(this, 4) + 2;
    // Texts of one column differ in width mostly by their length: only the longest are measured,
    // and of texts as long as the longest (a list of thousands of amounts has thousands of them)
    // only the first few, each text once. Shaping a text is what measuring costs.
    constexpr int SameLengthMeasured = 8;
    struct TLongest
    {
        qsizetype Length = 0;
        int Measured = 0; // distinct texts measured since the longest length was reached
    };
    std::vector<TLongest> longest(FValueWidths.size());
    QHash<QString, int> widths;
    const int rows = FGroups->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (FGroups->RowKind(row) == grkGroup)
            continue;
        for (const int column : columns) {
            const QString text = FGroups->index(row, column).data(Qt::DisplayRole).toString();
            TLongest& most = longest[size_t(column)];
            if (text.isEmpty() || text.size() + 1 < most.Length)
                continue;
            if (text.size() > most.Length) {
                most.Length = text.size();
                most.Measured = 0;
            }
            auto width = widths.constFind(text);
            if (width == widths.constEnd()) {
                if (most.Measured >= SameLengthMeasured)
                    continue;
                ++most.Measured;
                width = widths.insert(text, metrics.horizontalAdvance(text));
            }
            std::vector<int>& columnWidths =
                ShowsValues(FModel->Column(column).ValueType) ? FValueWidths : FTextWidths;
            columnWidths[size_t(column)] = qMax(columnWidths[size_t(column)], width.value() + cellMargin);
        }
    }
    for (const int column : columns)
        if (const QString sum = FGroups->FooterText(column); !sum.isEmpty())
            FValueWidths[size_t(column)] =
                qMax(FValueWidths[size_t(column)], metrics.horizontalAdvance(sum) + footerMargin);
}

int TAppListView::ColumnMinimumWidth(int AColumn) const
{
    MeasureValues();
    const int minimum = horizontalHeader()->minimumSectionSize();
    return AColumn >= 0 && size_t(AColumn) < FValueWidths.size()
               ? qMax(minimum, FValueWidths[size_t(AColumn)])
               : minimum;
}

void TAppListView::FitColumns()
{
    FFitPending = false;
    if (!FAutoWidth || FFitting)
        return;
    QHeaderView* header = horizontalHeader();
    struct TFit
    {
        int Column;
        qint64 Weight;
        int Size;
    };
    std::vector<TFit> columns;
    qint64 total = 0;
    int needed = 0;
    int fixed = 0;
    FFitting = true;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || logical >= FModel->ColumnCount())
            continue;
        if (FModel->Column(logical).FixedWidth) {
            const int width = ScaledPixels(this, FModel->Column(logical).Width);
            header->setSectionResizeMode(logical, QHeaderView::Fixed);
            header->resizeSection(logical, width);
            // The header keeps no section under its least size (its font's), which can be more
            // than the column's scaled width: what it gave is what the others cannot have.
            fixed += header->sectionSize(logical);
            continue;
        }
        const int width = FModel->Column(logical).Width;
        const qint64 weight = width > 0 ? width : DefaultColumnWeight;
        const int size = qMax(ScaledPixels(this, int(weight)), ColumnMinimumWidth(logical));
        columns.push_back({logical, weight, size});
        total += weight;
        needed += size;
    }
    // What the grid has beyond the columns' widths is shared by those widths.
    const int spare = qMax(0, viewport()->width() - fixed - needed);
    int given = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int extra = i + 1 == columns.size() ? spare - given : int(spare * columns[i].Weight / total);
        columns[i].Size += extra;
        given += extra;
    }
    // Then room moves from the columns that have more than their caption and widest text need
    // (in proportion to that slack) first to make up what the grid lacks, then to the columns
    // whose texts are cut (in proportion to the cut): a column of short texts keeps no empty
    // room while the grid scrolls or a long text ends in "…". Only what is still missing then
    // makes the grid scroll sideways.
    MeasureValues();
    const int shortBy = qMax(0, fixed + needed - viewport()->width());
    std::vector<int> slack(columns.size(), 0);
    std::vector<int> cut(columns.size(), 0);
    qint64 totalSlack = 0;
    qint64 totalCut = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int logical = columns[i].Column;
        const int text = size_t(logical) < FTextWidths.size() ? FTextWidths[size_t(logical)] : 0;
        const int content = qMax(ColumnMinimumWidth(logical), qMax(header->sectionSizeHint(logical), text));
        slack[i] = qMax(0, columns[i].Size - content);
        cut[i] = qMax(0, content - columns[i].Size);
        totalSlack += slack[i];
        totalCut += cut[i];
    }
    const qint64 give = qMin<qint64>(shortBy + totalCut, totalSlack);
    if (give > 0) {
        qint64 taken = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            const int step = int(qMin<qint64>((slack[i] * give + totalSlack - 1) / totalSlack, give - taken));
            columns[i].Size -= step;
            taken += step;
        }
        const qint64 toCut = give - qMin<qint64>(give, shortBy);
        qint64 passed = 0;
        for (size_t i = 0; i < columns.size() && totalCut > 0; ++i) {
            const int step = int(qMin<qint64>((cut[i] * toCut + totalCut - 1) / totalCut, toCut - passed));
            columns[i].Size += step;
            passed += step;
        }
    }
    for (const TFit& column : columns)
        header->resizeSection(column.Column, column.Size);
    FFitting = false;
}

void TAppListView::ColumnResizedByUser(int AColumn, int AOldSize, int ANewSize)
{
    // Only a drag of a header border is the user's: hiding a column or laying the columns out
    // resizes sections too.
    if (FFitting || !FAutoWidth || AColumn >= FModel->ColumnCount() || ANewSize <= 0 ||
        FModel->Column(AColumn).FixedWidth || horizontalHeader()->isSectionHidden(AColumn) ||
        QGuiApplication::mouseButtons() == Qt::NoButton)
        return;
    QHeaderView* header = horizontalHeader();
    FFitting = true;
    // No narrower than its values: a number is never shown cut.
    if (const int minimum = ColumnMinimumWidth(AColumn); ANewSize < minimum) {
        header->resizeSection(AColumn, minimum);
        ANewSize = minimum;
    }
    // While the columns fill the grid, what one column gains the next one gives up; columns wider
    // than the grid simply take the width the user gives them.
    if (header->length() - (ANewSize - AOldSize) <= viewport()->width()) {
        int next = -1;
        for (int visual = header->visualIndex(AColumn) + 1; visual < header->count() && next < 0; ++visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                next = header->logicalIndex(visual);
        if (next >= 0) {
            const int minimum = ColumnMinimumWidth(next);
            int nextSize = header->sectionSize(next) - (ANewSize - AOldSize);
            if (nextSize < minimum) {
                header->resizeSection(AColumn,
                                      qMax(ANewSize - (minimum - nextSize), ColumnMinimumWidth(AColumn)));
                nextSize = minimum;
            }
            header->resizeSection(next, nextSize);
        } else {
            header->resizeSection(AColumn, AOldSize);
        }
    }
    // The new widths, at 100 %, become the widths the columns keep when the list is laid out again.
    const int percent = FormScalePercent(this);
    for (int column = 0; column < FModel->ColumnCount(); ++column)
        if (!header->isSectionHidden(column))
            FModel->Column(column).Width = MulDiv(header->sectionSize(column), 100, percent);
    FFitting = false;
}

void TAppListView::paintEvent(QPaintEvent* AEvent)
{
    QTableView::paintEvent(AEvent);
    QPainter painter(viewport());
    PaintGroupRows(painter, AEvent->rect());
    if (FSort->rowCount() > 0 || FEmptyText.isEmpty())
        return;
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int margin = fontMetrics().height();
    // A text wider than the list wraps onto more lines rather than being cut at both ends.
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, FEmptyText);
}

void TAppListView::resizeEvent(QResizeEvent* AEvent)
{
    QTableView::resizeEvent(AEvent);
    FitColumns();
}

void TAppListView::keyPressEvent(QKeyEvent* AEvent)
{
    // On a group row: Right or + expands the group, Left or - collapses it, Enter toggles it.
    if (const int row = currentIndex().row(); row >= 0 && FGroups->RowKind(row) == grkGroup) {
        const int key = AEvent->key();
        const bool expanded = FGroups->IsExpanded(row);
        if (((key == Qt::Key_Right || key == Qt::Key_Plus) && !expanded) ||
            ((key == Qt::Key_Left || key == Qt::Key_Minus) && expanded) || key == Qt::Key_Return ||
            key == Qt::Key_Enter) {
            ToggleGroup(row);
            AEvent->accept();
            return;
        }
    }
    // Enter in a list whose records open (RecordActivated is connected) opens the focused record,
    // also in a window with a default button. A plain Enter is the list's own even with no record
    // focused: it never reaches the window's default button ("Zapisz" of an editor holding the list).
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        isSignalConnected(QMetaMethod::fromSignal(&TAppListView::RecordActivated))) {
        const int record = RecordOf(currentIndex());
        if (record >= 0)
            Q_EMIT RecordActivated(record);
        if (record >= 0 || IsPlainEnter(AEvent)) {
            AEvent->accept();
            return;
        }
    }
    QTableView::keyPressEvent(AEvent);
}

void TAppListView::changeEvent(QEvent* AEvent)
{
    QTableView::changeEvent(AEvent);
    if (AEvent->type() == QEvent::FontChange) {
        FValuesMeasured = false;
        FitColumns();
    }
}

void TAppListView::currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious)
{
    QTableView::currentChanged(ACurrent, APrevious);
    // A copy: the handler may be replaced while it runs (the deferral gives the window's back).
    if (const TAppFocusedRecordHandler handler = FOnFocusedRecordChanged)
        handler(this, RecordOf(APrevious), RecordOf(ACurrent));
}

void ConfigureListView(TAppListView* AView)
{
    if (!AView)
        return;
    AView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AView->setSelectionBehavior(QAbstractItemView::SelectRows);
    AView->SetMultiSelect(false);
    AView->verticalHeader()->hide();
    AView->SetColumnAutoWidth(true);
    // Columns wider than the list scroll sideways, by pixels: a column may be wider than the view.
    AView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    AView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    AView->setShowGrid(false);
    AView->setAlternatingRowColors(true);
    AView->setWordWrap(false);
    AView->setTextElideMode(Qt::ElideRight);
    AView->setSortingEnabled(true);
    AView->SetEmptyText(QStringLiteral("<Brak danych>"));
}

void SetListColumnVisible(TAppListView* AView, int AColumn, bool AVisible)
{
    if (AColumn < 0 || AColumn >= AView->SourceModel()->ColumnCount())
        return;
    AView->SourceModel()->Column(AColumn).Hidden = !AVisible;
    AView->setColumnHidden(AColumn, !AVisible);
    AView->FitColumns();
}

int ListRecordCount(const TAppListView* AView)
{
    return AView->SourceModel()->rowCount();
}

QVariant GetListValue(const TAppListView* AView, int ARecord, int AColumn)
{
    return AView->SourceModel()->RawValue(ARecord, AColumn);
}

int ListFocusedIndex(const TAppListView* AView)
{
    return AView->RecordOf(AView->currentIndex());
}

int ListFocusedInteger(const TAppListView* AView, int AColumn)
{
    const int record = ListFocusedIndex(AView);
    if (record < 0)
        return 0;
    bool ok = false;
    const int value = GetListValue(AView, record, AColumn).toInt(&ok);
    return ok ? value : 0;
}

bool LocateListInteger(TAppListView* AView, qint64 AValue, int AColumn)
{
    const TAppListModelBase* model = AView->SourceModel();
    for (int record = 0; record < model->rowCount(); ++record) {
        bool ok = false;
        const qint64 value = model->RawValue(record, AColumn).toLongLong(&ok);
        if (!ok || value != AValue)
            continue;
        AView->FocusRecord(record);
        return true;
    }
    return false;
}

qint64 ListFocusedId(const TAppListView* AView)
{
    const QModelIndex index = AView->currentIndex();
    return index.isValid() ? index.data(AppListIdRole).toLongLong() : 0;
}

bool LocateListId(TAppListView* AView, qint64 AId)
{
    const int record = AView->SourceModel()->RowOfId(AId);
    if (record < 0)
        return false;
    AView->FocusRecord(record);
    return true;
}
