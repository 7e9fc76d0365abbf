#pragma once
// The lanes of the task board: the model of one lane's cards, the delegate that draws a card,
// and the view that shows a lane and passes its mouse, key and drag events on to the board.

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
#include <QString>
#include <QStyledItemDelegate>
#include <array>
#include <optional>

class QDropEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;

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

    // Replaces the cards with the lane's tasks.
    void SetTasks(const TTaskArray& ATasks, bool AShowProject, const QDate& AToday);
    const TTaskArray& Tasks() const { return FTasks; }

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    TTaskArray FTasks;
    bool FShowProject = false;
    QDate FToday;
};

class TBoardLaneView;

// What a lane reports to the board that shows it: the lane itself neither edits nor moves
// anything. AView is the lane the event came to.
class IBoardLaneHost
{
public:
    virtual ~IBoardLaneHost() = default;
    virtual void LaneMouseDown(TBoardLaneView* AView, QMouseEvent* AEvent) = 0;
    // True when the board took the key.
    virtual bool LaneKeyDown(TBoardLaneView* AView, QKeyEvent* AEvent) = 0;
    virtual void LaneStartDrag(TBoardLaneView* AView) = 0;
    virtual bool LaneAcceptsDrag(TBoardLaneView* AView, const QMimeData* AData) const = 0;
    virtual void LaneDrop(TBoardLaneView* AView, QDropEvent* AEvent) = 0;
    virtual void LaneFocusChanged(TBoardLaneView* AView) = 0;
};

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

// The cards of one lane. Mouse, key and drag events go to the board; the view itself neither
// edits nor moves anything.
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
    TBoardLaneView(IBoardLaneHost* ABoard, QWidget* AParent);

    TBoardLaneModel* LaneModel() const { return FModel; }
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

private:
    int CardWidthToFit() const;
    // Whether the viewport reaches below the cards laid out at their own heights.
    bool ShowsUnmeasuredCards() const;
    // Forgets the measured heights when the width the texts wrap at has changed.
    void UpdateCardWidth();
    void ForgetCardHeights();
    // Measures the next cards down the lane, at most ACount of them, until the measured cards
    // reach ABottom (contents coordinates).
    void MeasureCards(int ACount, int ABottom);

    IBoardLaneHost* FBoard;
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
