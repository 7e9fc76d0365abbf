#pragma once
// The lanes of the task board: the model of one lane's cards, the delegate that draws a card,
// and the view that shows a lane, reads its mouse, key and drag input and says what the user
// asks for: the board carries it out.

#include "projects/uProjectTypes.h"
#include "ui/uAppLayout.h"

#include <QAbstractListModel>
#include <QBasicTimer>
#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <QStyledItemDelegate>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QDrag;
class QDropEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;

// Runs a drag a lane has prepared and returns when it has ended; QDrag::exec by default.
using TTaskDragRunner = std::function<Qt::DropAction(QDrag* ADrag)>;

// The MIME type of a card being dragged: the task's id and the board it comes from.
inline constexpr char TaskCardMimeType[] = "application/x-orvela-task-card";

// The cards of one lane.
class TBoardLaneModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum TRole
    {
        TaskIdRole = Qt::UserRole + 1,
        TitleRole,   // number and title, bold
        InfoRole,    // project, assignee, parent
        DetailsRole, // due date, hours, counts, hold, priority, billing
        TitleColorRole,
        DetailsColorRole // invalid: the default colour
    };

    explicit TBoardLaneModel(QObject* AParent = nullptr);

    // Replaces the cards with the lane's tasks. With AChanged (the tasks a write changed; every
    // other task is as the lane has it), the lane changes in place where it can: cards come and go
    // as rows inserted and removed and the changed ones are updated, so the view keeps the cards
    // it has measured, its selection and where it is scrolled to. Without it, or where the lane
    // changed more than that, the cards are all replaced.
    void SetTasks(const TTaskArray& ATasks, bool AShowProject, const QDate& AToday,
                  const QSet<int>* AChanged = nullptr);
    const TTaskArray& Tasks() const { return FTasks; }

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    // Changes the cards into ATasks with rows removed, inserted and updated; false (and nothing
    // changed) when that would take more than a few runs of rows.
    bool ChangeInPlace(const TTaskArray& ATasks, const QSet<int>& AChanged);

    const TTask& TaskAt(int ARow) const;

    TTaskArray FTasks;
    bool FShowProject = false;
    QDate FToday;
    bool FChanging = false;          // rows are coming and going: the lane's rows are FRows
    std::vector<const TTask*> FRows; // the records of the rows while they change
};

class TBoardLaneView;

// Draws a card: a framed box with the three texts wrapped to the lane's width, so a card is as
// tall as its texts. The sizes of its own lane's cards come from the lane, which keeps them.
class TBoardCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TBoardCardDelegate(TBoardLaneView* AView);

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
               const QModelIndex& AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    // The height of the card with its texts wrapped at the width.
    int CardHeight(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex, int AWidth) const;

private:
    // Title, information and details.
    using TCardTexts = std::array<QString, 3>;
    using TCardRects = std::array<QRect, 3>;

    static TCardTexts Texts(const QModelIndex& AIndex);
    // The texts' rectangles inside a card of the width; the height they need.
    int Layout(const QStyleOptionViewItem& AOption, const TCardTexts& ATexts, int AWidth,
               TCardRects* ARects) const;
    int TextHeight(const QStyleOptionViewItem& AOption, bool ABold, const QString& AText, int AWidth) const;

    TBoardLaneView* FView;
    mutable QFont FCacheFont;
    mutable std::optional<QFontMetrics> FMetrics[2]; // plain and bold
    mutable QHash<QString, int> FHeights;
};

// The cards of one lane. The view reads its own mouse, key and drag input and signals what the
// user asks for (a move, opening a card, another card in focus); it neither edits nor moves
// anything itself. A drag runs from the lane it starts in; a drop on a lane of the same board
// is handed to that lane, which asks for the move once the drag has ended, so that the move
// (with its questions and the reload that may replace the lanes) runs from the window's own
// event loop and not from inside the drag.
//
// A lane of a thousand cards does not measure them all before it is shown: a card's height needs
// its texts wrapped, and that is the costly part of showing a board. The lane measures its cards
// from the top down as far as it shows them, before it lays them out; the cards below keep an
// estimated height until the lane, once painted, measures them a batch at a time between other
// events, and is laid out again once they all are. A card scrolled to or scrolled into view has
// every card above it measured first, so that it is shown at its place and at its full height.
class TBoardLaneView : public QListView
{
    Q_OBJECT
public:
    // ALaneIndex: the lane's place on the board, passed with every request; ABoardMark tells the
    // drags of this board's lanes from any other drag of a card.
    TBoardLaneView(int ALaneIndex, const QString& ABoardMark, QWidget* AParent);

    TBoardLaneModel* LaneModel() const { return FModel; }
    int LaneIndex() const { return FLaneIndex; }
    void SetDragRunner(TTaskDragRunner ARunner) { FDragRunner = std::move(ARunner); }
    // The task dragged from this lane, 0 when none is.
    int DragTaskId() const { return FDragTaskId; }
    // Whether a drag from this lane runs or its drop waits to be asked for.
    bool DragBusy() const { return FDragTaskId != 0 || FDrop.has_value(); }
    // The task of the focused card, 0 without one.
    int FocusedTaskId() const;
    // Where a drop at the point of the viewport places the card: the index of the card it goes
    // before, INT_MAX for the end of the lane.
    int DropIndexAt(const QPoint& APoint) const;
    // The record under the point of the viewport, -1 on empty space.
    int RecordAtPoint(const QPoint& APoint) const;
    // The record's card in viewport coordinates; empty outside the lane.
    QRect RecordRect(int ARecord) const;
    int FocusedRecord() const;
    void FocusRecord(int ARecord);
    // The size the card is laid out with: its own once the lane has measured it, else the
    // estimate.
    QSize CardSize(int ARecord) const;
    // Whether every card is laid out at its own height.
    bool CardsMeasured() const;

    void doItemsLayout() override;
    void scrollTo(const QModelIndex& AIndex, ScrollHint AHint = EnsureVisible) override;

Q_SIGNALS:
    // The card goes into the lane, before the card at APosition of it (INT_MAX: at the end).
    void MoveRequested(int ATaskId, int ALaneIndex, int APosition);
    // The card goes ALaneDelta lanes aside or ARowDelta places up or down its lane (Ctrl+arrows).
    void StepRequested(int ATaskId, int ALaneDelta, int ARowDelta);
    // ATaskId is 0 when the lane has no focused card.
    void OpenRequested(int ATaskId);
    void DeleteRequested(int ATaskId);
    void AddRequested();
    // The lane took the user's input (a click, a key) or another of its cards came into focus.
    void FocusMoved(int ALaneIndex, int ATaskId);
    void DragStarted(int ALaneIndex, int ATaskId);

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void startDrag(Qt::DropActions ASupportedActions) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;
    void timerEvent(QTimerEvent* AEvent) override;
    void rowsAboutToBeRemoved(const QModelIndex& AParent, int AStart, int AEnd) override;

private:
    int CardWidthToFit() const;
    // Whether the viewport reaches below the cards laid out at their own heights.
    bool ShowsUnmeasuredCards() const;
    // Forgets the measured heights when the width the texts wrap at has changed.
    void UpdateCardWidth();
    void ForgetCardHeights();
    // Keeps the measured heights in step with cards inserted, removed or changed in place.
    void CardsInserted(int AFirst, int ALast);
    void CardsRemoved(int AFirst, int ALast);
    void CardsChanged(int AFirst, int ALast);
    // Measures the next cards down the lane, at most ACount of them, until the measured cards
    // reach ABottom (contents coordinates).
    void MeasureCards(int ACount, int ABottom);
    // The task of a card this board's lanes are dragging; 0 for any other drag data.
    int DraggedTaskId(const QMimeData* AData) const;
    QMimeData* CardMimeData(int ATaskId);

    // A drop on a lane, kept by the lane the drag came from until its drag has ended.
    struct TDrop
    {
        int TaskId = 0;
        int LaneIndex = -1;
        int Position = 0;
    };

    int FLaneIndex;
    QString FBoardMark;
    TTaskDragRunner FDragRunner;
    int FPressedTaskId = 0;
    int FDragTaskId = 0;
    std::optional<TDrop> FDrop;
    TBoardLaneModel* FModel;
    TBoardCardDelegate* FDelegate;
    int FCardWidth = 0;
    QList<int> FCardHeights;   // of the first cards, measured at FCardWidth
    qint64 FHeightSum = 0;     // of FCardHeights
    int FMeasuredBottom = 0;   // where the measured cards end
    int FEstimate = 0;         // the height of a card not measured yet
    int FExactRows = 0;        // the first cards, laid out at their own heights
    int FExactBottom = 0;      // where they end
    QBasicTimer FMeasureTimer; // measures the rest between other events
};

// The strip the lanes stand in side by side: it scrolls sideways when they do not fit, never up
// and down, since each lane scrolls its own cards. It asks for no more height than its lanes
// need at their least and its sideways bar, at whatever scale, so the lanes take the height the
// board gives them instead of making the board scroll round them.
class TBoardLaneStrip : public QScrollArea
{
    Q_OBJECT
public:
    explicit TBoardLaneStrip(QWidget* AParent);

    QSize minimumSizeHint() const override;
};

// The controls of one lane.
struct TBoardLaneControl
{
    QPointer<TAppLayoutGroup> Group; // captioned with the lane's caption and count
    QPointer<TBoardLaneView> View;
};
