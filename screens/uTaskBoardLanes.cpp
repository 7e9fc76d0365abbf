#include "uTaskBoardLanes.h"

#include "projects/uTaskBoard.h"
#include "ui/uAppTheme.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <climits>

namespace {

// Sizes at 100 %.
constexpr int CardIndent = 6;
constexpr int CardPadding = 6;
constexpr int CardLineGap = 2;
constexpr int MaxCachedHeights = 100000;
constexpr int CardBatchSize = 20; // cards a lane measures at a time between other events
// A lane whose cards change in more runs of rows than this is filled again whole: row by row, a
// filter that leaves a few cards of thousands would cost more than filling the lane anew.
constexpr int MaxRunsInPlace = 8;

// The runs of rows [first, last] where AIn is false.
QList<std::pair<int, int>> RunsOutside(const QList<bool>& AIn)
{
    QList<std::pair<int, int>> runs;
    for (int row = 0; row < AIn.size(); ++row)
        if (!AIn.at(row)) {
            if (!runs.isEmpty() && runs.last().second == row - 1)
                runs.last().second = row;
            else
                runs.append({row, row});
        }
    return runs;
}

bool NoModifiers(const QKeyEvent* AEvent)
{
    return (AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0 &&
           QApplication::mouseButtons() == Qt::NoButton;
}

// The drag data of a card: the task with its board's mark under the card's MIME type, and the
// lane the drag runs from, which a drop on another lane tells where the card went.
class TBoardCardData : public QMimeData
{
public:
    explicit TBoardCardData(TBoardLaneView* ASource) : Source(ASource) {}
    QPointer<TBoardLaneView> Source;
};

} // namespace

// ---- Lane model ----

TBoardLaneModel::TBoardLaneModel(QObject* AParent) : QAbstractListModel(AParent) {}

void TBoardLaneModel::SetTasks(const TTaskArray& ATasks, bool AShowProject, const QDate& AToday,
                               const QSet<int>* AChanged)
{
    if (AChanged && AShowProject == FShowProject && AToday == FToday && ChangeInPlace(ATasks, *AChanged))
        return;
    beginResetModel();
    FTasks = ATasks;
    FShowProject = AShowProject;
    FToday = AToday;
    endResetModel();
}

bool TBoardLaneModel::ChangeInPlace(const TTaskArray& ATasks, const QSet<int>& AChanged)
{
    // The cards the same at the top and at the bottom of the lane stay as they are (a changed one
    // among them is updated); what differs lies between.
    const int oldCount = int(FTasks.size());
    const int newCount = int(ATasks.size());
    int head = 0;
    while (head < oldCount && head < newCount && FTasks.at(head).Id == ATasks.at(head).Id)
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           FTasks.at(oldCount - 1 - tail).Id == ATasks.at(newCount - 1 - tail).Id)
        ++tail;

    // Between, the cards that stay are those in both lists in the same order in both. A changed
    // card that moved within the lane does not keep that order: it is taken out and put in again.
    QHash<int, int> newRow;
    for (int row = head; row < newCount - tail; ++row)
        newRow.insert(ATasks.at(row).Id, row);
    QList<bool> stays;
    auto stayInOrder = [&](bool ATakeOutChanged) {
        stays.fill(true, oldCount);
        int last = -1;
        for (int row = head; row < oldCount - tail; ++row) {
            const int id = FTasks.at(row).Id;
            const auto it = newRow.constFind(id);
            stays[row] = it != newRow.constEnd() && !(ATakeOutChanged && AChanged.contains(id));
            if (!stays.at(row))
                continue;
            if (it.value() <= last)
                return false;
            last = it.value();
        }
        return true;
    };
    if (!stayInOrder(false) && !stayInOrder(true))
        return false;
    QSet<int> staying;
    for (int row = head; row < oldCount - tail; ++row)
        if (stays.at(row))
            staying.insert(FTasks.at(row).Id);
    QList<bool> kept(newCount, true);
    for (int row = head; row < newCount - tail; ++row)
        kept[row] = staying.contains(ATasks.at(row).Id);
    const QList<std::pair<int, int>> removed = RunsOutside(stays);
    const QList<std::pair<int, int>> inserted = RunsOutside(kept);
    if (removed.size() + inserted.size() > MaxRunsInPlace)
        return false;

    // While rows come and go the lane's rows are the records of both lists, held by pointer: the
    // records themselves are shared with the board and are not copied for it.
    const TTaskArray old = FTasks;
    FTasks = ATasks;
    FRows.clear();
    FRows.reserve(size_t(qMax(oldCount, newCount)));
    for (const TTask& task : old)
        FRows.push_back(&task);
    FChanging = true;
    // From the bottom up, so that the rows of the runs still to remove stay where they are; then
    // from the top down, each run at its final rows, the cards above it being in place by then.
    for (auto run = removed.crbegin(); run != removed.crend(); ++run) {
        beginRemoveRows(QModelIndex(), run->first, run->second);
        FRows.erase(FRows.begin() + run->first, FRows.begin() + run->second + 1);
        endRemoveRows();
    }
    for (const auto& [first, last] : inserted) {
        beginInsertRows(QModelIndex(), first, last);
        for (int row = first; row <= last; ++row)
            FRows.insert(FRows.begin() + row, &FTasks.at(row));
        endInsertRows();
    }
    FChanging = false;
    FRows.clear();
    // The same cards in the same order now, the records being the new ones.
    if (!AChanged.isEmpty())
        for (int row = 0; row < newCount; ++row)
            if (kept.at(row) && AChanged.contains(ATasks.at(row).Id))
                Q_EMIT dataChanged(index(row), index(row));
    return true;
}

const TTask& TBoardLaneModel::TaskAt(int ARow) const
{
    return FChanging ? *FRows.at(size_t(ARow)) : FTasks.at(ARow);
}

int TBoardLaneModel::rowCount(const QModelIndex& AParent) const
{
    if (AParent.isValid())
        return 0;
    return FChanging ? int(FRows.size()) : int(FTasks.size());
}

QVariant TBoardLaneModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= rowCount())
        return QVariant();
    const TTask& task = TaskAt(AIndex.row());
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case TitleRole:
        return TTaskBoard::CardTitle(task);
    case TaskIdRole:
        return task.Id;
    case InfoRole:
        return TTaskBoard::CardInfo(task, FShowProject);
    case DetailsRole:
        return TTaskBoard::CardDetails(task, FToday);
    case TitleColorRole:
        if (task.Priority == tprUrgent)
            return ThemeErrorColor();
        if (task.Priority == tprHigh)
            return ThemeWarningColor();
        return QVariant();
    case DetailsColorRole:
        if (task.IsOverdue(FToday))
            return ThemeErrorColor();
        if (task.OnHold)
            return ThemeWarningColor();
        if (task.IsClosed())
            return ThemeSuccessColor();
        return QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags TBoardLaneModel::flags(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// ---- Card delegate ----

namespace {

struct TCardText
{
    int Role;
    bool Bold;
    int ColorRole;
};

const TCardText CardTexts[] = {{TBoardLaneModel::TitleRole, true, TBoardLaneModel::TitleColorRole},
                               {TBoardLaneModel::InfoRole, false, 0},
                               {TBoardLaneModel::DetailsRole, false, TBoardLaneModel::DetailsColorRole}};

QFont CardFont(const QStyleOptionViewItem& AOption, bool ABold)
{
    QFont font = AOption.font;
    font.setBold(ABold);
    return font;
}

} // namespace

TBoardCardDelegate::TBoardCardDelegate(TBoardLaneView* AView) : QStyledItemDelegate(AView), FView(AView) {}

int TBoardCardDelegate::TextHeight(const QStyleOptionViewItem& AOption, bool ABold, const QString& AText,
                                   int AWidth) const
{
    // A board of thousands of cards measures the same texts at every reload: a text is measured
    // once per font and width.
    if (AOption.font != FCacheFont || !FMetrics[0]) {
        FHeights.clear();
        FCacheFont = AOption.font;
        FMetrics[0].emplace(CardFont(AOption, false));
        FMetrics[1].emplace(CardFont(AOption, true));
    }
    const QString key = QString::number(AWidth) + QLatin1Char(ABold ? 'b' : 'n') + AText;
    const auto cached = FHeights.constFind(key);
    if (cached != FHeights.constEnd())
        return *cached;
    // One layout of the text gives its height whether it wraps or not: the text is shaped once.
    const int height = FMetrics[ABold ? 1 : 0]
                           ->boundingRect(QRect(0, 0, AWidth, INT_MAX / 4),
                                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, AText)
                           .height();
    if (FHeights.size() > MaxCachedHeights)
        FHeights.clear();
    FHeights.insert(key, height);
    return height;
}

int TBoardCardDelegate::Layout(const QStyleOptionViewItem& AOption, const TCardTexts& ATexts, int AWidth,
                               TCardRects* ARects) const
{
    const int textWidth = qMax(AWidth - 2 * CardPadding, 20);
    int y = CardPadding;
    bool first = true;
    for (size_t i = 0; i < ATexts.size(); ++i) {
        const QString& text = ATexts.at(i);
        QRect rect;
        // A row without a value takes no room.
        if (!text.isEmpty()) {
            if (!first)
                y += CardLineGap;
            first = false;
            const int height = TextHeight(AOption, CardTexts[i].Bold, text, textWidth);
            rect = QRect(CardPadding, y, textWidth, height);
            y += height;
        }
        if (ARects)
            ARects->at(i) = rect;
    }
    return y + CardPadding;
}

TBoardCardDelegate::TCardTexts TBoardCardDelegate::Texts(const QModelIndex& AIndex)
{
    TCardTexts texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts.at(i) = AIndex.data(CardTexts[i].Role).toString();
    return texts;
}

int TBoardCardDelegate::CardHeight(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex,
                                   int AWidth) const
{
    return Layout(AOption, Texts(AIndex), AWidth, nullptr);
}

QSize TBoardCardDelegate::sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    if (AIndex.model() == FView->model())
        return FView->CardSize(AIndex.row());
    const int width = qMax(AOption.rect.width(), 40);
    return QSize(width, CardHeight(AOption, AIndex, width));
}

void TBoardCardDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                               const QModelIndex& AIndex) const
{
    APainter->save();
    APainter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF card = QRectF(AOption.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPalette& palette = AOption.palette;
    const bool selected = AOption.state & QStyle::State_Selected;
    const bool focused = AOption.state & QStyle::State_HasFocus;
    constexpr qreal Radius = 4;
    if (focused && !selected) {
        QPainterPath path;
        path.addRoundedRect(card, Radius, Radius);
        APainter->fillPath(path, palette.color(QPalette::Base));
        QPen border(palette.color(QPalette::Mid));
        border.setStyle(Qt::DotLine);
        APainter->setPen(border);
        APainter->drawPath(path);
    } else {
        // The solid frame is the ring between two rounded rectangles, filled: a board paints
        // many cards, and filling a path costs far less than stroking it.
        const qreal half = selected ? 1.0 : 0.5;
        QPainterPath outer;
        outer.addRoundedRect(card.adjusted(-half, -half, half, half), Radius + half, Radius + half);
        APainter->fillPath(outer,
                           selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Mid));
        QPainterPath inner;
        inner.addRoundedRect(card.adjusted(half, half, -half, -half), Radius - half, Radius - half);
        APainter->fillPath(inner, palette.color(QPalette::Base));
    }

    // The texts wrap at the width the card was measured at, so that they fill the height the lane
    // gave it: the view may hand the card the room its scroll bar would take as well.
    const int wrapWidth = AIndex.model() == FView->model()
                              ? qMin(AOption.rect.width(), FView->CardSize(AIndex.row()).width())
                              : AOption.rect.width();
    const TCardTexts texts = Texts(AIndex);
    TCardRects rects;
    Layout(AOption, texts, wrapWidth, &rects);
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRect& rect = rects.at(i);
        if (rect.isEmpty())
            continue;
        const TCardText& part = CardTexts[i];
        const QVariant color = part.ColorRole ? AIndex.data(part.ColorRole) : QVariant();
        APainter->setFont(CardFont(AOption, part.Bold));
        APainter->setPen(color.isValid() ? color.value<QColor>() : palette.color(QPalette::Text));
        APainter->drawText(rect.translated(AOption.rect.topLeft()),
                           Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, texts.at(i));
    }
    APainter->restore();
}

// ---- Lane view ----

TBoardLaneView::TBoardLaneView(int ALaneIndex, const QString& ABoardMark, QWidget* AParent)
    : QListView(AParent), FLaneIndex(ALaneIndex), FBoardMark(ABoardMark), FModel(new TBoardLaneModel(this)),
      FDelegate(new TBoardCardDelegate(this))
{
    setModel(FModel);
    setItemDelegate(FDelegate);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    // The lane lays its cards out again itself when a resize changes what they need (resizeEvent).
    setResizeMode(QListView::Fixed);
    setUniformItemSizes(false);
    setSpacing(CardIndent);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lane runs and takes the drags of cards itself (startDrag, dropEvent).
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& ACurrent) {
                if (ACurrent.isValid())
                    Q_EMIT FocusMoved(FLaneIndex, FocusedTaskId());
            });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        Q_EMIT OpenRequested(FModel->data(AIndex, TBoardLaneModel::TaskIdRole).toInt());
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { ForgetCardHeights(); });
    connect(FModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int AFirst, int ALast) { CardsInserted(AFirst, ALast); });
    connect(FModel, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int AFirst, int ALast) { CardsRemoved(AFirst, ALast); });
    connect(FModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& ATop, const QModelIndex& ABottom) {
                CardsChanged(ATop.row(), ABottom.row());
            });
}

int TBoardLaneView::RecordAtPoint(const QPoint& APoint) const
{
    const QModelIndex index = indexAt(APoint);
    return index.isValid() ? index.row() : -1;
}

QRect TBoardLaneView::RecordRect(int ARecord) const
{
    if (ARecord < 0 || ARecord >= FModel->rowCount())
        return QRect();
    return visualRect(FModel->index(ARecord));
}

int TBoardLaneView::FocusedRecord() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TBoardLaneView::FocusRecord(int ARecord)
{
    if (ARecord < 0 || ARecord >= FModel->rowCount())
        return;
    const QModelIndex index = FModel->index(ARecord);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

int TBoardLaneView::FocusedTaskId() const
{
    // Through the model's rows: the focus moves while rows come and go as well.
    return FModel->index(FocusedRecord()).data(TBoardLaneModel::TaskIdRole).toInt();
}

int TBoardLaneView::DropIndexAt(const QPoint& APoint) const
{
    const int record = RecordAtPoint(APoint);
    if (record < 0)
        return INT_MAX;
    const QRect card = RecordRect(record);
    if (card.isEmpty())
        return record;
    return APoint.y() > (card.top() + card.bottom()) / 2 ? record + 1 : record;
}

void TBoardLaneView::mousePressEvent(QMouseEvent* AEvent)
{
    Q_EMIT FocusMoved(FLaneIndex, FocusedTaskId());
    const int record = RecordAtPoint(AEvent->position().toPoint());
    if (AEvent->button() == Qt::RightButton && record >= 0)
        FocusRecord(record);
    const TTaskArray& tasks = FModel->Tasks();
    FPressedTaskId =
        AEvent->button() == Qt::LeftButton && record >= 0 && record < tasks.size() ? tasks.at(record).Id : 0;
    QListView::mousePressEvent(AEvent);
}

void TBoardLaneView::keyPressEvent(QKeyEvent* AEvent)
{
    Q_EMIT FocusMoved(FLaneIndex, FocusedTaskId());
    const bool plain = NoModifiers(AEvent);
    const bool ctrl = AEvent->modifiers() & Qt::ControlModifier;
    const int key = AEvent->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain)
        Q_EMIT OpenRequested(FocusedTaskId());
    else if (key == Qt::Key_Delete && plain)
        Q_EMIT DeleteRequested(FocusedTaskId());
    else if (key == Qt::Key_Insert && plain)
        Q_EMIT AddRequested();
    else if ((key == Qt::Key_Left || key == Qt::Key_Right) && ctrl)
        Q_EMIT StepRequested(FocusedTaskId(), key == Qt::Key_Left ? -1 : 1, 0);
    else if ((key == Qt::Key_Up || key == Qt::Key_Down) && ctrl)
        Q_EMIT StepRequested(FocusedTaskId(), 0, key == Qt::Key_Up ? -1 : 1);
    else {
        QListView::keyPressEvent(AEvent);
        return;
    }
    AEvent->accept();
}

QMimeData* TBoardLaneView::CardMimeData(int ATaskId)
{
    auto* data = new TBoardCardData(this);
    data->setData(QString::fromLatin1(TaskCardMimeType),
                  (FBoardMark + QLatin1Char(':') + QString::number(ATaskId)).toUtf8());
    return data;
}

int TBoardLaneView::DraggedTaskId(const QMimeData* AData) const
{
    const auto* card = dynamic_cast<const TBoardCardData*>(AData);
    if (!card || !card->Source || !AData->hasFormat(QString::fromLatin1(TaskCardMimeType)))
        return 0;
    const QString text = QString::fromUtf8(AData->data(QString::fromLatin1(TaskCardMimeType)));
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // Only this board's own cards: a card from another board or program names a task this
    // board's model and versions know nothing of.
    if (colon < 0 || text.left(colon) != FBoardMark)
        return 0;
    bool ok = false;
    const int id = text.mid(colon + 1).toInt(&ok);
    return ok && id > 0 && id == card->Source->FDragTaskId ? id : 0;
}

void TBoardLaneView::startDrag(Qt::DropActions)
{
    const int taskId = FPressedTaskId != 0 ? FPressedTaskId : FocusedTaskId();
    if (taskId == 0)
        return;
    FDragTaskId = taskId;
    FDrop.reset();
    Q_EMIT DragStarted(FLaneIndex, taskId);
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(CardMimeData(taskId));
    int record = -1;
    for (int i = 0; i < FModel->Tasks().size() && record < 0; ++i)
        if (FModel->Tasks().at(i).Id == taskId)
            record = i;
    const QRect card = RecordRect(record);
    if (!card.isEmpty()) {
        drag->setPixmap(viewport()->grab(card));
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - card.topLeft());
    }
    if (FDragRunner)
        FDragRunner(drag);
    else
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    // The drag's own loop has returned: the drop (if any) may now be asked for, from the
    // window's event loop, where a reload can replace the lanes safely.
    FDragTaskId = 0;
    FPressedTaskId = 0;
    if (drag)
        drag->deleteLater();
    if (FDrop)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!FDrop)
                    return;
                const TDrop drop = *FDrop;
                FDrop.reset();
                Q_EMIT MoveRequested(drop.TaskId, drop.LaneIndex, drop.Position);
            },
            Qt::QueuedConnection);
}

void TBoardLaneView::dragEnterEvent(QDragEnterEvent* AEvent)
{
    dragMoveEvent(AEvent);
}

void TBoardLaneView::dragMoveEvent(QDragMoveEvent* AEvent)
{
    if (DraggedTaskId(AEvent->mimeData()) != 0) {
        AEvent->setDropAction(Qt::MoveAction);
        AEvent->accept();
    } else
        AEvent->ignore();
}

void TBoardLaneView::dragLeaveEvent(QDragLeaveEvent* AEvent)
{
    AEvent->accept();
}

void TBoardLaneView::dropEvent(QDropEvent* AEvent)
{
    const int taskId = DraggedTaskId(AEvent->mimeData());
    if (taskId == 0) {
        AEvent->ignore();
        return;
    }
    TBoardLaneView* source = static_cast<const TBoardCardData*>(AEvent->mimeData())->Source;
    source->FDrop = TDrop{taskId, FLaneIndex, DropIndexAt(AEvent->position().toPoint())};
    AEvent->setDropAction(Qt::MoveAction);
    AEvent->accept();
}

void TBoardLaneView::resizeEvent(QResizeEvent* AEvent)
{
    QListView::resizeEvent(AEvent);
    // Card heights depend on the width their texts wrap at; a taller lane may show cards not
    // measured yet. Any other resize leaves every card where it is.
    if (CardWidthToFit() != FCardWidth || ShowsUnmeasuredCards())
        scheduleDelayedItemsLayout();
}

QSize TBoardLaneView::CardSize(int ARecord) const
{
    return QSize(FCardWidth, ARecord >= 0 && ARecord < FExactRows ? FCardHeights.at(ARecord) : FEstimate);
}

bool TBoardLaneView::CardsMeasured() const
{
    return FExactRows >= FModel->rowCount();
}

int TBoardLaneView::CardWidthToFit() const
{
    // The card is as wide as the lane shows it: its texts wrap at that width. The width leaves
    // room for the lane's scroll bar whether it shows or not, so that the bar coming with the
    // first cards laid out does not have every card measured again at another width.
    return qMax(width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() - 2 * spacing(), 40);
}

bool TBoardLaneView::ShowsUnmeasuredCards() const
{
    return FExactRows < FModel->rowCount() && verticalOffset() + viewport()->height() >= FExactBottom;
}

void TBoardLaneView::UpdateCardWidth()
{
    const int width = CardWidthToFit();
    if (width == FCardWidth)
        return;
    FCardWidth = width;
    ForgetCardHeights();
}

void TBoardLaneView::ForgetCardHeights()
{
    // The estimate stays: a lane filled again keeps its scroll bar's range until it is measured.
    FCardHeights.clear();
    FHeightSum = 0;
    FMeasuredBottom = spacing();
    FExactRows = 0;
    FExactBottom = FMeasuredBottom;
}

void TBoardLaneView::rowsAboutToBeRemoved(const QModelIndex& AParent, int AStart, int AEnd)
{
    // A card that leaves the lane (moved elsewhere, deleted) takes the selection along: the view
    // would otherwise select its neighbour, a card no one chose, beside the moved one in its new
    // lane.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() >= AStart && current.row() <= AEnd) {
        selectionModel()->clearSelection();
        selectionModel()->clearCurrentIndex();
    }
    QListView::rowsAboutToBeRemoved(AParent, AStart, AEnd);
}

void TBoardLaneView::CardsInserted(int AFirst, int ALast)
{
    // Cards below the measured ones wait for their turn; a long run coming in among them is
    // measured as the lane measures any card: the measured heights end where it begins.
    const int count = ALast - AFirst + 1;
    if (FCardHeights.isEmpty() || AFirst > FCardHeights.size())
        return;
    if (count > CardBatchSize) {
        CardsRemoved(AFirst, int(FCardHeights.size()) - 1);
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int sum = 0;
    for (int row = AFirst; row <= ALast; ++row) {
        const int height = FDelegate->CardHeight(option, FModel->index(row), FCardWidth);
        FCardHeights.insert(row, height);
        sum += height;
    }
    const int room = sum + 2 * spacing() * count;
    FHeightSum += sum;
    FMeasuredBottom += room;
    if (AFirst < FExactRows) {
        FExactRows += count;
        FExactBottom += room;
    }
}

void TBoardLaneView::CardsRemoved(int AFirst, int ALast)
{
    const int measured = int(FCardHeights.size());
    if (AFirst >= measured)
        return;
    const int last = qMin(ALast, measured - 1);
    int sum = 0;
    int exactSum = 0;
    for (int row = AFirst; row <= last; ++row) {
        sum += FCardHeights.at(row);
        if (row < FExactRows)
            exactSum += FCardHeights.at(row);
    }
    const int count = last - AFirst + 1;
    const int exactCount = qMax(0, qMin(last, FExactRows - 1) - AFirst + 1);
    FCardHeights.remove(AFirst, count);
    FHeightSum -= sum;
    FMeasuredBottom -= sum + 2 * spacing() * count;
    FExactRows -= exactCount;
    FExactBottom -= exactSum + 2 * spacing() * exactCount;
}

void TBoardLaneView::CardsChanged(int AFirst, int ALast)
{
    const int last = qMin(ALast, int(FCardHeights.size()) - 1);
    if (AFirst < 0 || AFirst > last)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    bool resized = false;
    for (int row = AFirst; row <= last; ++row) {
        const int height = FDelegate->CardHeight(option, FModel->index(row), FCardWidth);
        const int change = height - FCardHeights.at(row);
        if (change == 0)
            continue;
        resized = true;
        FCardHeights[row] = height;
        FHeightSum += change;
        FMeasuredBottom += change;
        if (row < FExactRows)
            FExactBottom += change;
    }
    // The view lays out its cards again on rows coming and going, not on a card's new texts.
    if (resized)
        scheduleDelayedItemsLayout();
}

void TBoardLaneView::MeasureCards(int ACount, int ABottom)
{
    const int rows = FModel->rowCount();
    if (ACount <= 0 || FCardHeights.size() >= rows || FMeasuredBottom > ABottom)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int i = 0; i < ACount && FCardHeights.size() < rows && FMeasuredBottom <= ABottom; ++i) {
        const int height = FDelegate->CardHeight(option, FModel->index(int(FCardHeights.size())), FCardWidth);
        FCardHeights.append(height);
        FHeightSum += height;
        // The view puts the spacing above and below every card.
        FMeasuredBottom += height + 2 * spacing();
    }
    FEstimate = int(FHeightSum / FCardHeights.size());
}

void TBoardLaneView::doItemsLayout()
{
    UpdateCardWidth();
    if (FEstimate == 0) {
        // Before any card is measured: a card of three lines.
        FEstimate = 3 * fontMetrics().lineSpacing() + 2 * CardLineGap + 2 * CardPadding;
    }
    MeasureCards(INT_MAX, verticalOffset() + viewport()->height());
    FExactRows = int(FCardHeights.size());
    FExactBottom = FMeasuredBottom;
    QListView::doItemsLayout();
    if (FExactRows >= FModel->rowCount())
        FMeasureTimer.stop();
}

void TBoardLaneView::paintEvent(QPaintEvent* AEvent)
{
    QListView::paintEvent(AEvent);
    // The rest is measured once the cards in view are shown: the window is painted first.
    if (FExactRows < FModel->rowCount() && !FMeasureTimer.isActive())
        FMeasureTimer.start(0, this);
}

void TBoardLaneView::scrollTo(const QModelIndex& AIndex, ScrollHint AHint)
{
    if (AIndex.isValid() && AIndex.row() >= FExactRows) {
        UpdateCardWidth();
        MeasureCards(AIndex.row() + 1 - int(FCardHeights.size()), INT_MAX);
        doItemsLayout();
    }
    QListView::scrollTo(AIndex, AHint);
}

void TBoardLaneView::scrollContentsBy(int ADx, int ADy)
{
    QListView::scrollContentsBy(ADx, ADy);
    // Cards come into view below the measured ones: laid out again with them measured.
    if (ShowsUnmeasuredCards())
        doItemsLayout();
}

void TBoardLaneView::timerEvent(QTimerEvent* AEvent)
{
    if (AEvent->timerId() != FMeasureTimer.timerId()) {
        QListView::timerEvent(AEvent);
        return;
    }
    MeasureCards(CardBatchSize, INT_MAX);
    if (FCardHeights.size() >= FModel->rowCount()) {
        // Every card at its own height: the scroll bar's range is exact. The cards in view do
        // not move, every card above them having been measured before they were shown.
        FMeasureTimer.stop();
        scheduleDelayedItemsLayout();
    }
}

// ---- Lane strip ----

TBoardLaneStrip::TBoardLaneStrip(QWidget* AParent) : QScrollArea(AParent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize TBoardLaneStrip::minimumSizeHint() const
{
    QSize hint = QScrollArea::minimumSizeHint();
    if (const QWidget* lanes = widget())
        hint.setHeight(lanes->minimumSizeHint().height() + horizontalScrollBar()->sizeHint().height() +
                       2 * frameWidth());
    return hint;
}
