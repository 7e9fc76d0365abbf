#include "uTestSupport.h"

#include "uTestControls.h"

#include "../projects/uProjectStoreFixture.h"
#include "screens/uScreensCommands.h"
#include "screens/uTaskBoardForm.h"
#include "uModalScript.h"
#include "uTestScreenshots.h"
#include "ui/uAppFormFit.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <climits>

namespace {

const QDate Today(2026, 3, 10);
const TUserPermissions AllTaskRights{upView, upAdd, upEdit, upDelete};

TUser User(int AId, const QString& ALogin, const QString& AName)
{
    TUser user;
    InitUser(user);
    user.Id = AId;
    user.Login = ALogin;
    user.FullName = AName;
    user.IsActive = true;
    user.Permissions = {{QStringLiteral("PROJECT_TASKS"), TUserPermissions{upView}}};
    return user;
}

TProjectAccess Access(int AUserId, TUserPermissions ATasks)
{
    TProjectAccess access;
    access.UserId = AUserId;
    access.UserName = AUserId == 1 ? QStringLiteral("Anna Nowak") : QStringLiteral("Jan Kowalski");
    access.Tasks = ATasks;
    return access;
}

// The program's database: company Varno, users Anna (1) and Jan (2), project WWW.
class TBoardDatabase : public TProjectStoreDatabase
{
public:
    TBoardDatabase()
    {
        AddUser(1, QStringLiteral("anna"), QStringLiteral("Anna Nowak"));
        AddUser(2, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        Www = AddProject(QStringLiteral("WWW"));
        Clock = QDateTime(Today, QTime(9, 0));
        Store->Companies().FindById(CompanyId, Company);
    }

    int ColumnId(const QString& AName)
    {
        for (const TProjectColumn& column : Columns(Www.Id))
            if (column.Name == AName)
                return column.Id;
        return 0;
    }

    int Task(const QString& ATitle, const QString& AColumn, int AAssigneeId = 0, int AParentId = 0)
    {
        TTaskRow row;
        row.ColumnId = ColumnId(AColumn);
        row.Title = ATitle;
        row.AssigneeId = AAssigneeId;
        row.ParentId = AParentId;
        row.Position = 1000 + int(Count(QStringLiteral("zadanie")));
        return AddTask(Www.Id, row);
    }

    TTask Stored(int AId)
    {
        TTask task;
        Store->Tasks().FindTask(AId, task);
        return task;
    }

    TProject Www;
    TCompany Company;
    const TUserArray Users{User(1, QStringLiteral("anna"), QStringLiteral("Anna Nowak")),
                           User(2, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"))};
};

// A board on its own store, shown offscreen, with an editor that writes what the test asks.
class TBoardFixture
{
public:
    TBoardFixture(TBoardDatabase& ADb, TProjectRepository* AStore, int AProjectId,
                  const TProjectAccess& AAccess = Access(1, AllTaskRights))
        : Db(ADb), Board(nullptr, AStore, ADb.Company, AAccess, ADb.Users, AProjectId, Today)
    {
        Board.SetEditor([this, AStore, AAccess](TTask& ATask) {
            ++EditorCalls;
            if (!EditTitle.isEmpty()) {
                ATask.Title = EditTitle;
                ATask.PlannedHours = EditHours;
            }
            if (!Save)
                return false;
            AStore->Tasks().SaveTask(ATask, AAccess.UserName, false);
            return true;
        });
        Board.SetConfirm([this](const QString& AMessage) {
            Questions << AMessage;
            return ConfirmAnswer;
        });
        Board.SetSubtaskQuestion([this](const TTask&, int AOpen) {
            SubtaskQuestions << AOpen;
            return SubtaskAnswer;
        });
        Board.SetAutoRefresh(false);
        Board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Board));
    }

    TBoardLaneView* Lane(int AIndex) const { return Board.Lanes().at(AIndex).View; }
    QString LaneCaption(int AIndex) const { return Board.Lanes().at(AIndex).Group->Caption(); }
    QStringList LaneTitles(int AIndex) const
    {
        QStringList titles;
        for (const TTask& task : Board.Board()->Lanes().at(AIndex).Tasks)
            titles << task.Title;
        return titles;
    }
    QPoint CardPoint(int ALane, int ARecord, bool ALowerHalf = false) const
    {
        const QRect card = Lane(ALane)->RecordRect(ARecord);
        return QPoint(card.center().x(), ALowerHalf ? card.bottom() - 2 : card.top() + 2);
    }

    // Drags the card with the mouse: press on it, move until the view starts the drag, and let
    // the drag end with a drop at the point of the target lane. The offscreen platform runs no
    // drag loop of its own, so the runner stands in for it and delivers the enter, move and drop
    // events to the target lane as the window system would.
    void DragCard(int AFromLane, int ARecord, int AToLane, const QPoint& ADropPoint)
    {
        bool ran = false;
        Board.SetDragRunner([&](QDrag* ADrag) {
            ran = true;
            QWidget* target = Lane(AToLane)->viewport();
            QDragEnterEvent enter(ADropPoint, Qt::MoveAction, ADrag->mimeData(), Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDragMoveEvent move(ADropPoint, Qt::MoveAction, ADrag->mimeData(), Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            if (!move.isAccepted())
                return Qt::IgnoreAction;
            // Nothing reloads under the drag.
            RefreshedDuringDrag = Board.AutoRefreshTick();
            QDropEvent drop(QPointF(ADropPoint), Qt::MoveAction, ADrag->mimeData(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            // The move waits until the drag has ended, and nothing reloads before it.
            Moved = Board.StatusText();
            RefreshedDuringDrag = RefreshedDuringDrag || Board.AutoRefreshTick();
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        });
        DragByMouse(Lane(AFromLane)->viewport(), CardPoint(AFromLane, ARecord));
        QVERIFY(ran);
    }

    TBoardDatabase& Db;
    TfrmTaskBoard Board;
    QString EditTitle;
    Currency EditHours;
    bool Save = true;
    int EditorCalls = 0;
    QStringList Questions;
    bool ConfirmAnswer = true;
    QList<int> SubtaskQuestions;
    TModalResult SubtaskAnswer = mrYes;
    QString Moved = QStringLiteral("-");
    bool RefreshedDuringDrag = true;
};

QStringList History(TBoardDatabase& ADb, int ATaskId)
{
    QStringList lines;
    for (const TTaskEvent& event : ADb.Store->Tasks().GetEvents(ATaskId))
        lines << event.DisplayText();
    return lines;
}

} // namespace

class TestTaskBoardForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }
    void cleanup()
    {
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    // Cards of every kind, for a look: urgent and high priority titles, overdue, on hold and
    // closed details, a subtask, a long title wrapped over several lines.
    void pictures_data() { AddThemeScaleRows(); }
    void pictures()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TBoardDatabase db;
        const int logo =
            db.Task(QStringLiteral("Logo w trzech wersjach kolorystycznych do akceptacji przez klienta"),
                    QStringLiteral("Do zrobienia"), 1);
        db.Task(QStringLiteral("Kolory"), QStringLiteral("Do zrobienia"), 2, logo);
        db.Task(QStringLiteral("Menu"), QStringLiteral("W toku"), 2);
        db.Task(QStringLiteral("Stopka"), QStringLiteral("Zrobione"));
        db.Connection().Execute(
            QStringLiteral("UPDATE zadanie SET priorytet = 4, termin = :t WHERE id = :id"),
            {{QStringLiteral("id"), logo}, {QStringLiteral("t"), QDate(2026, 3, 1)}});
        db.Connection().Execute(QStringLiteral("UPDATE zadanie SET priorytet = 3, wstrzymane = 1, "
                                               "powod_wstrzymania = 'Czeka na teksty' WHERE tytul = 'Menu'"));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        QVERIFY(f.Board.SelectTask(logo));
        QCoreApplication::processEvents();
        QCOMPARE(f.Lane(0)
                     ->model()
                     ->data(f.Lane(0)->model()->index(0, 0), TBoardLaneModel::TitleColorRole)
                     .value<QColor>(),
                 ThemeErrorColor());
        // A long title takes more lines than a short one: the cards are as tall as their texts.
        QVERIFY(f.Lane(0)->RecordRect(0).height() > f.Lane(0)->RecordRect(1).height());
        SaveScreenshot(&f.Board, ScreenshotName(QStringLiteral("task-board"), dark, scale));
    }

    // A long lane shows its first cards at the first paint and measures the others between
    // events; a card scrolled into view or scrolled to before that is at its place and as tall as
    // its texts, and once every card is measured the lane ends exactly at its last card.
    void longLaneMeasuresCardsAsTheyComeIntoView()
    {
        TBoardDatabase db;
        const QString longTitle =
            QStringLiteral("Formularz kontaktowy z weryfikacją adresu i potwierdzeniem wysyłki do klienta");
        int last = 0;
        for (int i = 0; i < 300; ++i)
            last =
                db.Task(i % 3 == 0 ? longTitle : QStringLiteral("Poprawka"), QStringLiteral("Do zrobienia"));
        TfrmTaskBoard board(nullptr, db.Store.get(), db.Company, Access(1, AllTaskRights), db.Users,
                            db.Www.Id, Today);
        board.SetAutoRefresh(false);
        board.show();
        // A lane with room for several cards, whatever size an earlier test left the board at.
        board.resize(board.width(), 660);
        QCoreApplication::processEvents();
        TBoardLaneView* lane = board.Lanes().at(0).View;
        QCOMPARE(lane->LaneModel()->rowCount(), 300);
        QCOMPARE(lane->RecordAtPoint(lane->RecordRect(0).center()), 0);

        // The cards in view, whichever part of the lane is shown: one under the other, each at
        // its own height, and found under the mouse.
        auto checkCardsInView = [lane] {
            const int height = lane->viewport()->height();
            const int first = lane->RecordAtPoint(QPoint(20, 10));
            QVERIFY(first >= 0);
            int shown = 0;
            for (int record = first; record < 300 && lane->RecordRect(record).top() < height; ++record) {
                const QRect card = lane->RecordRect(record);
                QCOMPARE(lane->RecordAtPoint(card.center()), record);
                if (record > first)
                    QVERIFY(card.top() > lane->RecordRect(record - 1).bottom());
                // A long title wraps over more lines than a short one.
                if (record % 3 == 0 && record + 1 < 300)
                    QVERIFY(card.height() > lane->RecordRect(record + 1).height());
                ++shown;
            }
            QVERIFY(shown >= 3);
        };
        checkCardsInView();
        lane->verticalScrollBar()->setValue(lane->verticalScrollBar()->maximum() / 2);
        checkCardsInView();
        QVERIFY(board.SelectTask(last));
        const QRect card = lane->RecordRect(299);
        QVERIFY(card.top() >= 0 && card.bottom() < lane->viewport()->height());
        QCOMPARE(lane->RecordAtPoint(card.center()), 299);

        QTRY_VERIFY(lane->CardsMeasured());
        lane->scrollToTop();
        checkCardsInView();
        lane->scrollToBottom();
        QVERIFY(lane->RecordRect(299).bottom() < lane->viewport()->height());
        QVERIFY(lane->RecordRect(299).bottom() >= lane->viewport()->height() - 2 * lane->spacing() - 1);
    }

    // The day's work on one board: a task added through the editor, then dragged with the mouse
    // onto "Zrobione"; the move runs once the drag has ended.
    void addAndDragOntoDone()
    {
        TBoardDatabase db;
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        QCOMPARE(f.Board.Lanes().size(), 5);
        QCOMPARE(f.LaneCaption(0), QStringLiteral("Do zrobienia (0)"));

        f.EditTitle = QStringLiteral("Logo");
        f.EditHours = C("1.10");
        f.Board.AddTaskButton()->click();
        QCOMPARE(f.Board.StatusText(), QStringLiteral("Dodano zadanie WWW-1."));
        QVERIFY(!f.Board.StatusIsError());
        const int id = f.Board.SelectedTaskId();
        QVERIFY(id != 0);
        QCOMPARE(db.Stored(id).PlannedHours, C("1.25"));
        QCOMPARE(f.LaneCaption(0), QStringLiteral("Do zrobienia (1)"));

        TBoardLaneView* before = f.Lane(3);
        f.DragCard(0, 0, 3, QPoint(20, f.Lane(3)->viewport()->height() - 5));
        QCOMPARE(f.Moved, QStringLiteral("Dodano zadanie WWW-1."));
        QVERIFY(!f.RefreshedDuringDrag);
        QTRY_COMPARE(f.Board.StatusText(), QStringLiteral("Przeniesiono WWW-1 do kolumny „Zrobione”."));
        QCOMPARE(db.Stored(id).ColumnId, db.ColumnId(QStringLiteral("Zrobione")));
        QVERIFY(History(db, id).contains(QStringLiteral("Przeniesiono: Do zrobienia → Zrobione")));
        QCOMPARE(f.LaneCaption(0), QStringLiteral("Do zrobienia (0)"));
        QCOMPARE(f.LaneCaption(3), QStringLiteral("Zrobione (1)"));
        // The same columns: the lanes were refilled, not rebuilt; the moved task stays selected.
        QCOMPARE(f.Lane(3), before);
        QCOMPARE(f.Board.SelectedTaskId(), id);
        QCOMPARE(f.Board.DragTaskId(), 0);
    }

    // The board's own editor: "Dodaj zadanie" opens it on a new task of the first to-do column,
    // and what it saves is on the board; the question about open subtasks is the editor's too.
    void theDefaultEditorAddsTheTask()
    {
        TBoardDatabase db;
        TfrmTaskBoard board(nullptr, db.Store.get(), db.Company, Access(1, AllTaskRights), db.Users,
                            db.Www.Id, Today);
        board.SetAutoRefresh(false);
        TModalScript script;
        QString column;
        script.ThenWindow<TfrmTask>([&column](TfrmTask* AEditor) {
            column = FindControl<QComboBox>(AEditor, "cbColumn")->currentText();
            QTest::keyClicks(FindControl<QLineEdit>(AEditor, "edTitle"), QStringLiteral("Logo"));
            FindControl<TAppMoneyEdit>(AEditor, "nePlannedHours")->SetValue(C("1.10"));
            FindControl<QPushButton>(AEditor, "btnSave")->click();
        });
        QVERIFY(board.AddTask());
        QVERIFY(script.Done());
        QVERIFY(column.startsWith(QStringLiteral("Do zrobienia")));
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(board.StatusText(), QStringLiteral("Dodano zadanie WWW-1."));
        QCOMPARE(board.Lanes().at(0).Group->Caption(), QStringLiteral("Do zrobienia (1)"));
        QCOMPARE(db.Stored(board.SelectedTaskId()).PlannedHours, C("1.25"));
        QCOMPARE(db.Stored(board.SelectedTaskId()).Title, QStringLiteral("Logo"));
    }

    // Where a drop within a lane puts the card: before a card hit in its upper half, after it in
    // its lower half, at the end below the cards; a card dropped on itself stays where it was.
    void dropPlaces_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("target"); // -1: empty space under the cards
        QTest::addColumn<bool>("lowerHalf");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("order");
        const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QTest::newRow("C onto A's upper half") << 2 << 0 << false << 0 << QStringList{"C", "A", "B"};
        QTest::newRow("A onto B's lower half") << 0 << 1 << true << 2 << QStringList{"B", "A", "C"};
        QTest::newRow("A onto C's lower half") << 0 << 2 << true << 3 << QStringList{"B", "C", "A"};
        QTest::newRow("A below the cards") << 0 << -1 << false << INT_MAX << QStringList{"B", "C", "A"};
        QTest::newRow("B onto its upper half") << 1 << 1 << false << 1 << abc;
        QTest::newRow("B onto its lower half") << 1 << 1 << true << 2 << abc;
    }
    void dropPlaces()
    {
        QFETCH(int, record);
        QFETCH(int, target);
        QFETCH(bool, lowerHalf);
        QFETCH(int, index);
        QFETCH(QStringList, order);
        TBoardDatabase db;
        for (const char* title : {"A", "B", "C"})
            db.Task(QString::fromLatin1(title), QStringLiteral("Do zrobienia"));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        // A lane with room below its cards, whatever size an earlier test left the board at.
        f.Board.resize(f.Board.width(), 660);
        QVERIFY(EventLoopSettles({&f.Board}));
        QVERIFY(f.Lane(0)->RecordRect(2).bottom() < f.Lane(0)->viewport()->height() - 10);
        const QPoint point =
            target < 0 ? QPoint(20, f.Lane(0)->viewport()->height() - 5) : f.CardPoint(0, target, lowerHalf);
        QCOMPARE(f.Lane(0)->DropIndexAt(point), index);
        f.DragCard(0, record, 0, point);
        QTRY_VERIFY(f.Board.StatusText().startsWith(QStringLiteral("Przeniesiono")));
        QCOMPARE(f.LaneTitles(0), order);
    }

    // A card moved by the keys to a lane beyond the edge of a narrow window: the lanes scroll
    // sideways to show the lane it went to.
    void theStripShowsTheLaneACardWentTo()
    {
        TBoardDatabase db;
        const int logo = db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        f.Board.resize(500, f.Board.height());
        QCoreApplication::processEvents();
        auto* strip = FindControl<QScrollArea>(&f.Board, "scrLanes");
        auto inView = [&](int ALane) {
            const QWidget* group = f.Board.Lanes().at(ALane).Group;
            const QRect rect(group->mapTo(strip->viewport(), QPoint(0, 0)), group->size());
            return strip->viewport()->rect().contains(rect);
        };
        const int last = int(f.Board.Lanes().size()) - 1;
        QVERIFY(!inView(last));
        QVERIFY(f.Board.SelectTask(logo));
        for (int lane = 0; lane < last; ++lane)
            QTest::keyClick(f.Lane(lane), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(f.Board.ActiveLane(), last);
        QVERIFY(inView(last));
    }

    // Keys on a lane: Ctrl+arrows move the card and do nothing at the board's edges; the limit
    // of the target column warns after the move.
    void keysMoveCardsAndWarnOfTheLimit()
    {
        TBoardDatabase db;
        TProjectColumn doing;
        db.Store->Board().FindColumn(db.ColumnId(QStringLiteral("W toku")), doing);
        doing.TaskLimit = 1;
        db.Store->Board().SaveColumn(doing);
        db.Task(QStringLiteral("Menu"), QStringLiteral("W toku"));
        const int logo = db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"));
        const int baner = db.Task(QStringLiteral("Baner"), QStringLiteral("Do zrobienia"));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);

        QVERIFY(f.Board.SelectTask(logo));
        f.Lane(0)->setFocus();
        QTest::keyClick(f.Lane(0), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(f.LaneTitles(0), (QStringList{"Logo", "Baner"}));
        QTest::keyClick(f.Lane(0), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(db.Stored(logo).ColumnId, db.ColumnId(QStringLiteral("Do zrobienia")));
        QTest::keyClick(f.Lane(0), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(f.LaneTitles(0), (QStringList{"Baner", "Logo"}));
        QCOMPARE(f.Board.SelectedTaskId(), logo);
        QTest::keyClick(f.Lane(0), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(f.LaneTitles(0), (QStringList{"Baner", "Logo"}));

        QTest::keyClick(f.Lane(0), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(f.Board.StatusText(),
                 QStringLiteral("Przeniesiono WWW-2 do kolumny „W toku”. Limit zadań kolumny "
                                "„W toku” (1) jest przekroczony - zadań w kolumnie: 2."));
        QCOMPARE(f.LaneCaption(1), QStringLiteral("W toku (2/1) - ponad limit"));
        QCOMPARE(f.Board.SelectedTaskId(), logo);
        QCOMPARE(f.Board.ActiveLane(), 1);
        QCOMPARE(f.LaneTitles(1), (QStringList{"Menu", "Logo"}));
        // The keys went along with the card: Ctrl+Left takes the same card back, not a neighbour
        // left behind in the lane it came from.
        QCOMPARE(f.Board.focusWidget(), f.Lane(1));
        QTest::keyClick(f.Lane(1), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(f.LaneTitles(0), (QStringList{"Baner", "Logo"}));
        QCOMPARE(f.Board.focusWidget(), f.Lane(0));
        QTest::keyClick(f.Lane(0), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(f.LaneTitles(1), (QStringList{"Menu", "Logo"}));

        // The popup offers every other lane, and moves there.
        f.Board.PreparePopup();
        QStringList lanes;
        for (QAction* item : FindControl<QMenu>(&f.Board, "pmMove")->actions())
            if (item->isEnabled())
                lanes << item->text();
        QCOMPARE(lanes, (QStringList{"Do zrobienia", "Do sprawdzenia", "Zrobione", "Anulowane"}));
        FindControl<QMenu>(&f.Board, "pmMove")->actions().at(0)->trigger();
        QCOMPARE(db.Stored(logo).ColumnId, db.ColumnId(QStringLiteral("Do zrobienia")));
        Q_UNUSED(baner);
    }

    // The lanes reach down to the summary whatever the board's height, and the list starts right
    // under the filters: the area that is not shown keeps no band of the height. A lane over its
    // limit has its caption in the theme's warning colour, the others the window's text colour.
    void lanesAndListFillTheHeight()
    {
        TBoardDatabase db;
        TProjectColumn doing;
        db.Store->Board().FindColumn(db.ColumnId(QStringLiteral("W toku")), doing);
        doing.TaskLimit = 1;
        db.Store->Board().SaveColumn(doing);
        db.Task(QStringLiteral("Menu"), QStringLiteral("W toku"));
        db.Task(QStringLiteral("Stopka"), QStringLiteral("W toku"));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        auto top = [&](const QWidget* AWidget) { return AWidget->mapTo(&f.Board, QPoint(0, 0)).y(); };
        auto bottom = [&](const QWidget* AWidget) { return top(AWidget) + AWidget->height(); };
        auto* toolbar = f.Board.findChild<QWidget*>(QStringLiteral("grpToolbar"));
        auto* lanes = f.Board.findChild<QWidget*>(QStringLiteral("scrLanes"));
        auto* summary = f.Board.findChild<QWidget*>(QStringLiteral("lblSummary"));
        const int gap = ScaledPixels(&f.Board, 24);
        for (const int height : {760, 1000}) {
            f.Board.resize(1240, height);
            QVERIFY(EventLoopSettles({&f.Board}));
            f.Board.SetListMode(false);
            QVERIFY(EventLoopSettles({&f.Board}));
            QVERIFY2(top(summary) - bottom(lanes) <= gap,
                     qPrintable(QString::number(top(summary) - bottom(lanes))));
            f.Board.SetListMode(true);
            QVERIFY(EventLoopSettles({&f.Board}));
            QVERIFY2(top(f.Board.ListView()) - bottom(toolbar) <= gap,
                     qPrintable(QString::number(top(f.Board.ListView()) - bottom(toolbar))));
            QVERIFY(top(summary) - bottom(f.Board.ListView()) <= gap);
        }

        auto captionColour = [&](int ALane) {
            auto* label = f.Board.Lanes().at(ALane).Group->findChild<QLabel*>(QStringLiteral("GroupCaption"));
            return label ? label->palette().color(QPalette::WindowText) : QColor();
        };
        QCOMPARE(f.LaneCaption(1), QStringLiteral("W toku (2/1) - ponad limit"));
        QCOMPARE(captionColour(1), ThemeWarningColor());
        QCOMPARE(captionColour(0), f.Board.palette().color(QPalette::WindowText));
        SetThemeMode(tmDark, false);
        QCOMPARE(captionColour(1), ThemeWarningColor());
        QCOMPARE(captionColour(0), f.Board.palette().color(QPalette::WindowText));
        SetThemeMode(tmLight, false);
    }

    // Docked as a tab of a low main window (1366 x 768), the board's body scrolls when its
    // content cannot shrink: at every scale the lanes take the height the tab gives them, so the
    // tab never scrolls up and down round lanes that scroll their own cards, and the lanes'
    // sideways bar and the summary stay in view.
    void lanesFitATab_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("height");
        // The height a maximised main window leaves its tab under the ribbon and the tab strip.
        QTest::newRow("100 %, 1366 x 768") << 100 << 590;
        QTest::newRow("125 %, 1366 x 768") << 125 << 520;
        QTest::newRow("150 %, 1366 x 768") << 150 << 455;
        QTest::newRow("150 %, 1920 x 1080") << 150 << 780;
    }
    void lanesFitATab()
    {
        QFETCH(int, scale);
        QFETCH(int, height);
        TBoardDatabase db;
        for (int i = 0; i < 30; ++i)
            db.Task(QStringLiteral("Zadanie %1").arg(i), QStringLiteral("Do zrobienia"));
        // The tab: the board inside the main window's area, without its header, footer compact.
        // Not a window the program fits to the (small) test screen: the tab keeps the size given.
        QWidget tab(nullptr, Qt::Tool);
        auto* tabLayout = new QVBoxLayout(&tab);
        tabLayout->setContentsMargins(0, 0, 0, 0);
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        f.Board.hide();
        f.Board.setParent(&tab, Qt::Widget);
        tabLayout->addWidget(&f.Board);
        // A tab shows neither the header nor the footer's close button (the tab closes itself).
        f.Board.SetHeaderVisible(false);
        f.Board.Footer()->OwnItem()->SetVisible(false);
        ScrollFormBody(&f.Board);
        f.Board.setMinimumSize(0, 0);
        f.Board.show();
        SetScale(scale, false);
        ApplyScale(&tab); // the main window round the tab
        ApplyScale(&f.Board);
        tab.setFixedSize(height * 16 / 9 > 1366 ? 1920 : 1366, height);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(EventLoopSettles({&tab}));
        auto* body = f.Board.findChild<QScrollArea*>(QStringLiteral("AppScrollHost"));
        QVERIFY(body);
        auto* lanes = f.Board.findChild<QScrollArea*>(QStringLiteral("scrLanes"));
        auto* summary = f.Board.findChild<QLabel*>(QStringLiteral("lblSummary"));
        QCOMPARE(FormScalePercent(lanes), scale);
        QCOMPARE(body->verticalScrollBar()->maximum(), 0);
        const int viewportBottom = body->viewport()->mapTo(&tab, QPoint(0, body->viewport()->height())).y();
        const int lanesBottom = lanes->mapTo(&tab, QPoint(0, lanes->height())).y();
        const int summaryBottom = summary->mapTo(&tab, QPoint(0, summary->height())).y();
        QVERIFY2(lanesBottom <= viewportBottom && summaryBottom <= viewportBottom,
                 qPrintable(QStringLiteral("lanes %1, summary %2, view %3")
                                .arg(lanesBottom)
                                .arg(summaryBottom)
                                .arg(viewportBottom)));
        // The lanes' own bar scrolls the long lane; the summary shows its whole line.
        QVERIFY(f.Lane(0)->verticalScrollBar()->maximum() > 0);
        QVERIFY(summary->height() >= summary->heightForWidth(summary->width()));
        tabLayout->removeWidget(&f.Board);
        f.Board.hide();
        f.Board.setParent(nullptr);
    }

    // Open subtasks going into a done column: asked once with their number; "cancel" changes
    // nothing, "the task only" leaves them open, "yes" closes them along.
    void openSubtasksQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("parentColumn");
        QTest::addColumn<QString>("subtaskColumn");
        QTest::newRow("cancel") << int(mrCancel) << "Do zrobienia"
                                << "Do zrobienia";
        QTest::newRow("task only") << int(mrNo) << "Zrobione"
                                   << "Do zrobienia";
        QTest::newRow("with subtasks") << int(mrYes) << "Zrobione"
                                       << "Zrobione";
    }
    void openSubtasksQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QString, parentColumn);
        QFETCH(QString, subtaskColumn);
        TBoardDatabase db;
        const int parent = db.Task(QStringLiteral("Strona"), QStringLiteral("Do zrobienia"));
        const int first = db.Task(QStringLiteral("Nagłówek"), QStringLiteral("Do zrobienia"), 0, parent);
        db.Task(QStringLiteral("Stopka"), QStringLiteral("W toku"), 0, parent);
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        f.SubtaskAnswer = answer;
        QCOMPARE(f.Board.MoveCard(parent, 3, INT_MAX), answer != mrCancel);
        QCOMPARE(f.SubtaskQuestions, QList<int>{2});
        QCOMPARE(db.Stored(parent).ColumnId, db.ColumnId(parentColumn));
        QCOMPARE(db.Stored(first).ColumnId, db.ColumnId(subtaskColumn));
    }

    // Two programs on one database: the board whose copy is stale gets the conflict, shows the
    // other program's state, and nothing it asked for is done.
    void staleMoveReloadsTheBoard()
    {
        TBoardDatabase db;
        const int id = db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"));
        std::unique_ptr<TDbConnection> other = db.OpenAnother();
        TProjectRepository otherStore(other.get());
        TBoardFixture f(db, db.Store.get(), db.Www.Id);

        const TTask stale = db.Stored(id);
        otherStore.Tasks().MoveTask(id, db.ColumnId(QStringLiteral("W toku")), 0, stale.Version,
                                    QStringLiteral("Jan"), false);
        QVERIFY(!f.Board.MoveCard(id, 3, INT_MAX));
        QCOMPARE(f.Board.StatusText(),
                 QStringLiteral(
                     "Zadanie WWW-1 zmienił w międzyczasie inny użytkownik - tablica została odświeżona."));
        QVERIFY(f.Board.StatusIsError());
        QCOMPARE(f.LaneTitles(1), QStringList{"Logo"});
        QCOMPARE(db.Stored(id).ColumnId, db.ColumnId(QStringLiteral("W toku")));
        // Now the board holds the current version: the move goes through.
        QVERIFY(f.Board.MoveCard(id, 3, INT_MAX));

        // A task the other program deleted meanwhile.
        otherStore.Tasks().DeleteTask(id);
        QVERIFY(!f.Board.MoveCard(id, 1, INT_MAX));
        QCOMPARE(f.Board.StatusText(), QStringLiteral("Nie znaleziono zadania - mogło zostać usunięte."));
        QVERIFY(f.Board.StatusIsError());
        QVERIFY(!f.Board.EditTask(id));
        QVERIFY(!f.Board.DeleteTask(id));
        QVERIFY(!f.Board.AssignTask(id, 2));
        QCOMPARE(f.EditorCalls, 0);
        QCOMPARE(f.Questions, QStringList());
    }

    // After a move, an edit, an assignment or a deletion the board updates itself from
    // what it reads back, and shows what a full reload shows: the same cards with the same texts
    // in the same lanes, captions and versions (the next move passes the version check).
    void writesUpdateTheBoardAsAReloadWould_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("to another lane") << "move Logo 1 1";
        QTest::newRow("to the end of another lane") << "move Logo 1 end";
        QTest::newRow("to the top of its lane") << "move Baner 0 0";
        QTest::newRow("down its lane") << "move Logo 0 3";
        QTest::newRow("to the end of its lane") << "move Logo 0 end";
        QTest::newRow("a subtask done") << "move Kolory 3 0";
        QTest::newRow("a parent done with its subtasks") << "move Logo 3 end";
        QTest::newRow("edited") << "edit Menu";
        QTest::newRow("assigned") << "assign Baner";
        QTest::newRow("deleted with its subtask") << "delete Logo";
        QTest::newRow("a subtask deleted") << "delete Kolory";
    }
    void writesUpdateTheBoardAsAReloadWould()
    {
        QFETCH(QString, action);
        TBoardDatabase db;
        QHash<QString, int> ids;
        ids.insert(QStringLiteral("Logo"),
                   db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"), 1));
        ids.insert(QStringLiteral("Kolory"),
                   db.Task(QStringLiteral("Kolory"), QStringLiteral("Do zrobienia"), 0, ids.value("Logo")));
        ids.insert(QStringLiteral("Baner"), db.Task(QStringLiteral("Baner"), QStringLiteral("Do zrobienia")));
        ids.insert(QStringLiteral("Stopka"),
                   db.Task(QStringLiteral("Stopka"), QStringLiteral("Do zrobienia")));
        ids.insert(QStringLiteral("Menu"), db.Task(QStringLiteral("Menu"), QStringLiteral("W toku")));
        ids.insert(QStringLiteral("Fonty"), db.Task(QStringLiteral("Fonty"), QStringLiteral("W toku")));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        f.SubtaskAnswer = mrYes;
        f.EditTitle = QStringLiteral("Menu główne");
        f.EditHours = Currency::FromInt(3);

        const QStringList words = action.split(QLatin1Char(' '));
        const int id = words.size() > 1 ? ids.value(words.at(1)) : 0;
        if (words.first() == QStringLiteral("move"))
            QVERIFY(f.Board.MoveCard(id, words.at(2).toInt(),
                                     words.at(3) == QStringLiteral("end") ? INT_MAX : words.at(3).toInt()));
        else if (words.first() == QStringLiteral("edit"))
            QVERIFY(f.Board.EditTask(id));
        else if (words.first() == QStringLiteral("assign"))
            QVERIFY(f.Board.AssignTask(id, 2));
        else
            QVERIFY(f.Board.DeleteTask(id));

        // What the lanes show, card by card, and what the board holds of each task.
        auto shown = [&] {
            QStringList lines;
            for (int lane = 0; lane < f.Board.Lanes().size(); ++lane) {
                lines << f.LaneCaption(lane);
                const TBoardLaneModel* model = f.Lane(lane)->LaneModel();
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QModelIndex index = model->index(row, 0);
                    lines << QStringLiteral("  %1 | %2 | %3")
                                 .arg(index.data(TBoardLaneModel::TitleRole).toString(),
                                      index.data(TBoardLaneModel::InfoRole).toString(),
                                      index.data(TBoardLaneModel::DetailsRole).toString());
                }
            }
            for (const TTask& task : f.Board.Board()->Tasks())
                lines << QStringLiteral("%1 v%2 p%3").arg(task.Title).arg(task.Version).arg(task.Position);
            return lines;
        };
        const QStringList updated = shown();
        const int selected = f.Board.SelectedTaskId();
        f.Board.LoadBoard(0);
        QCOMPARE(updated, shown());
        QCOMPARE(f.Board.SelectedTaskId(), selected);
        // The versions the board holds are the stored ones: another move goes through.
        const int other = ids.value(QStringLiteral("Fonty"));
        QVERIFY(f.Board.MoveCard(other, 2, INT_MAX));
    }

    // The search waits for a pause after the last key, then narrows the tasks read without the
    // store; a filter that asks for tasks not read reads them.
    void searchWaitsForThePauseAndFiltersInMemory()
    {
        TBoardDatabase db;
        db.Task(QStringLiteral("Menu"), QStringLiteral("W toku"));
        db.Task(QStringLiteral("Mapa"), QStringLiteral("W toku"));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        const TTaskBoard* before = f.Board.Board();
        QTest::keyClicks(f.Board.SearchEdit(), QStringLiteral("me"));
        // Nothing filtered at the keys themselves.
        QCOMPARE(f.Board.Board(), before);
        QTRY_COMPARE(f.LaneTitles(1), QStringList{"Menu"});
        // A task another program added is not read by a search: the tasks read answer it.
        db.Task(QStringLiteral("Meble"), QStringLiteral("W toku"));
        f.Board.SearchEdit()->clear();
        QTRY_COMPARE(f.LaneTitles(1), (QStringList{"Menu", "Mapa"}));
        // Older closed tasks are not among those read: the store is asked, and the new task comes.
        f.Board.ClosedCheck()->setChecked(true);
        QCOMPARE(f.LaneTitles(1), (QStringList{"Menu", "Mapa", "Meble"}));
    }

    // A user who may only view tasks moves and reassigns his own tasks and is refused for others.
    void viewOnlyUserMovesOnlyHisTasks()
    {
        TBoardDatabase db;
        const int annas = db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"), 1);
        const int jans = db.Task(QStringLiteral("Menu"), QStringLiteral("Do zrobienia"), 2);
        TBoardFixture f(db, db.Store.get(), db.Www.Id, Access(2, TUserPermissions{upView}));

        QVERIFY(!f.Board.MoveCard(annas, 1, INT_MAX));
        QCOMPARE(
            f.Board.StatusText(),
            QStringLiteral("Zadanie WWW-1 może przenieść osoba z prawem edycji zadań albo jego wykonawca."));
        QVERIFY(f.Board.StatusIsError());
        QVERIFY(!f.Board.AssignTask(annas, 2));
        QCOMPARE(f.Board.StatusText(),
                 QStringLiteral("Wykonawcę zadania WWW-1 zmienia osoba z prawem edycji zadań "
                                "albo obecny wykonawca."));
        QCOMPARE(db.Stored(annas).AssigneeId, 1);

        // The popup offers moving and assigning only for his own task.
        QVERIFY(f.Board.SelectTask(annas));
        f.Board.PreparePopup();
        QVERIFY(!FindControl<QMenu>(&f.Board, "pmMove")->isEnabled());
        QVERIFY(!FindControl<QMenu>(&f.Board, "pmAssign")->isEnabled());
        QVERIFY(!FindControl<QAction>(&f.Board, "actDelete")->isEnabled());
        QVERIFY(f.Board.SelectTask(jans));
        f.Board.PreparePopup();
        QVERIFY(FindControl<QMenu>(&f.Board, "pmMove")->isEnabled());
        QStringList ticked;
        for (QAction* item : FindControl<QMenu>(&f.Board, "pmAssign")->actions())
            if (item->isChecked())
                ticked << item->text();
        QCOMPARE(ticked, QStringList{"Jan Kowalski (jan)"});

        QVERIFY(f.Board.MoveCard(jans, 1, INT_MAX));
        QVERIFY(f.Board.AssignTask(jans, 1));
        QCOMPARE(f.Board.StatusText(), QStringLiteral("Zadanie WWW-2: wykonawca Anna Nowak (anna)."));

        // Neither adding nor deleting: the buttons are off, and the keys get the refusals.
        QVERIFY(!f.Board.AddTaskButton()->isEnabled());
        QVERIFY(f.Board.SelectTask(annas));
        QVERIFY(!f.Board.DeleteButton()->isEnabled());
        f.Lane(0)->setFocus();
        QTest::keyClick(f.Lane(0), Qt::Key_Delete);
        QCOMPARE(f.Board.StatusText(), QStringLiteral("Brak uprawnienia do usuwania zadań."));
        QTest::keyClick(f.Lane(0), Qt::Key_Insert);
        QCOMPARE(f.Board.StatusText(), QStringLiteral("Brak uprawnienia do dodawania zadań."));
        QCOMPARE(f.EditorCalls, 0);
    }

    // A drag another program started (the same MIME type, not this board's card) is refused.
    void foreignDragIsRefused()
    {
        TBoardDatabase db;
        const int id = db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        QMimeData data;
        data.setData(QString::fromLatin1(TaskCardMimeType), QByteArray("other:") + QByteArray::number(id));
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.Lane(3)->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.Lane(3)->viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QCoreApplication::processEvents();
        QCOMPARE(db.Stored(id).ColumnId, db.ColumnId(QStringLiteral("Do zrobienia")));
    }

    // The all-projects board: four lanes by kind; adding asks for a project when there are
    // several; a project without a cancelled column cannot take a task onto "Anulowane".
    void allProjectsBoard()
    {
        TBoardDatabase db;
        const TProject app = db.AddProject(QStringLiteral("APP"));
        for (const TProjectColumn& column : db.Columns(app.Id))
            if (column.Kind == bckCancelled)
                db.Store->Board().DeleteColumn(column.Id);
        TTaskRow row;
        row.ColumnId = db.Columns(app.Id).first().Id;
        row.Title = QStringLiteral("Ekran");
        const int id = db.AddTask(app.Id, row);
        TBoardFixture f(db, db.Store.get(), 0);
        QCOMPARE(f.Board.Lanes().size(), 4);
        QCOMPARE(f.LaneCaption(3), QStringLiteral("Anulowane (0)"));
        QCOMPARE(f.Board.SummaryText(),
                 QStringLiteral("Zadań: 1, po terminie: 0. Moje zadania po terminie: 0. "
                                "Tablica wszystkich projektów - pasy według rodzaju kolumny."));
        QVERIFY(!f.Board.MoveCard(id, 3, INT_MAX));
        QCOMPARE(f.Board.StatusText(),
                 QStringLiteral("Projekt zadania APP-1 nie ma kolumny rodzaju „Anulowane”."));
        QVERIFY(!f.Board.AddTask());
        QCOMPARE(f.Board.StatusText(),
                 QStringLiteral("Wybierz projekt na liście „Projekt”, aby dodać do niego zadanie."));

        // Choosing the project rebuilds the lanes as its columns.
        f.Board.ProjectCombo()->setCurrentIndex(1);
        QCOMPARE(f.Board.ProjectId(), app.Id);
        QCOMPARE(f.Board.Lanes().size(), 4);
        QCOMPARE(f.LaneCaption(3), QStringLiteral("Zrobione (0)"));
        QCOMPARE(f.EditorCalls, 0);
    }

    // With no current project: four empty lanes, and adding says why it cannot.
    void noCurrentProject()
    {
        TBoardDatabase db;
        TProject www = db.Www;
        www.State = pstFinished;
        db.Store->Board().SaveProject(www, QStringLiteral("Tester"));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        QCOMPARE(f.Board.ProjectId(), 0);
        QCOMPARE(f.Board.ProjectCombo()->currentIndex(), 0);
        QCOMPARE(f.Board.Lanes().size(), 4);
        QVERIFY(f.Board.SummaryText().startsWith(QStringLiteral("Zadań: 0, po terminie: 0.")));
        QVERIFY(!f.Board.AddTask());
        QCOMPARE(f.Board.StatusText(),
                 QStringLiteral("Brak bieżących projektów - dodaj projekt w oknie „Projekty”."));
    }

    // Filters apply at once, the search after its pause; list mode shows the same tasks and keeps the
    // selection; a reload of task data keeps the lanes, a renamed column rebuilds them.
    void filtersListModeAndLanes()
    {
        TBoardDatabase db;
        const int logo = db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"), 1);
        db.Task(QStringLiteral("Kolory logo"), QStringLiteral("Do zrobienia"), 0, logo);
        db.Task(QStringLiteral("Menu"), QStringLiteral("W toku"), 2);
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        QCOMPARE(f.Board.Board()->Tasks().size(), 3);

        f.Board.SubtasksCheck()->setChecked(false);
        QCOMPARE(f.Board.Board()->Tasks().size(), 2);
        QTest::keyClicks(f.Board.SearchEdit(), QStringLiteral("men"));
        QTRY_COMPARE(f.Board.Board()->Tasks().size(), 1);
        QCOMPARE(f.LaneTitles(1), QStringList{"Menu"});
        // A filter picked during the search's pause applies the text as it stands.
        f.Board.SearchEdit()->clear();
        QVERIFY(f.Board.SetAssigneeFilter(1));
        QCOMPARE(f.Board.AssigneeCombo()->currentIndex(), 1);
        QCOMPARE(f.LaneTitles(0), QStringList{"Logo"});
        QCOMPARE(f.LaneTitles(1), QStringList{});
        QVERIFY(f.Board.SetAssigneeFilter(-1));
        QCOMPARE(f.Board.Board()->Tasks().size(), 0);
        QVERIFY(!f.Board.SetAssigneeFilter(99));
        QVERIFY(f.Board.SetAssigneeFilter(0));

        QVERIFY(f.Board.SelectTask(logo));
        FindControl<QPushButton>(&f.Board, "btnMode")->click();
        QVERIFY(f.Board.ListMode());
        QCOMPARE(FindControl<QPushButton>(&f.Board, "btnMode")->text(), QStringLiteral("Tablica"));
        QCOMPARE(f.Board.SelectedTaskId(), logo);
        QCOMPARE(f.Board.ListModel()->RecordCount(), 2);
        const int row = f.Board.ListModel()->RowOfId(logo);
        QCOMPARE(f.Board.ListModel()->DisplayText(row, TTaskListModel::tcNumber), QStringLiteral("WWW-1"));
        QCOMPARE(f.Board.ListModel()->DisplayText(row, TTaskListModel::tcColumn),
                 QStringLiteral("Do zrobienia"));
        QCOMPARE(f.Board.ListModel()->DisplayText(row, TTaskListModel::tcSubtasks), QStringLiteral("0/1"));
        FindControl<QPushButton>(&f.Board, "btnMode")->click();
        QVERIFY(!f.Board.ListMode());
        QCOMPARE(f.Board.SelectedTaskId(), logo);

        TBoardLaneView* first = f.Lane(0);
        db.Task(QStringLiteral("Stopka"), QStringLiteral("Do zrobienia"));
        f.Board.LoadBoard();
        QCOMPARE(f.Lane(0), first);
        QCOMPARE(f.LaneCaption(0), QStringLiteral("Do zrobienia (2)"));
        TProjectColumn todo;
        db.Store->Board().FindColumn(db.ColumnId(QStringLiteral("Do zrobienia")), todo);
        todo.Name = QStringLiteral("Pomysły");
        db.Store->Board().SaveColumn(todo);
        f.Board.LoadBoard();
        QVERIFY(f.Lane(0) != first);
        QCOMPARE(f.LaneCaption(0), QStringLiteral("Pomysły (2)"));
        QCOMPARE(f.Board.SelectedTaskId(), logo);
        // The list shows what the lanes were reloaded with meanwhile.
        f.Board.SetListMode(true);
        QCOMPARE(f.Board.ListModel()->RecordCount(), 3);
        QCOMPARE(f.Board.SelectedTaskId(), logo);
    }

    // Enter on a card or a list row opens the task, also when the window has a default button.
    void enterOpensTheTask()
    {
        TBoardDatabase db;
        const int logo = db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"));
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        auto* close = f.Board.findChild<QPushButton*>(QStringLiteral("btnClose"));
        close->setDefault(true);
        QVERIFY(f.Board.SelectTask(logo));
        f.Lane(0)->setFocus();
        QTest::keyClick(f.Lane(0), Qt::Key_Return);
        QCOMPARE(f.EditorCalls, 1);
        QCOMPARE(f.Board.StatusText(), QStringLiteral("Zapisano zadanie WWW-1."));
        f.Board.SetListMode(true);
        f.Board.ListView()->setFocus();
        QTest::keyClick(f.Board.ListView(), Qt::Key_Return);
        QCOMPARE(f.EditorCalls, 2);
        QVERIFY(f.Board.isVisible());
        QCOMPARE(f.Board.SelectedTaskId(), logo);
        // Without an editor there is nothing to add or open with.
        f.Board.SetEditor(TTaskEditorFunc());
        QVERIFY(!f.Board.EditTask(logo));
        QVERIFY(f.Board.AddTaskButton()->isHidden());
    }

    // Tasks closed more than 30 days ago show only when asked for.
    void oldClosedTasks()
    {
        TBoardDatabase db;
        TTaskRow row;
        row.ColumnId = db.ColumnId(QStringLiteral("Zrobione"));
        row.Title = QStringLiteral("Stare");
        row.CompletedAt = QDateTime(Today.addDays(-40), QTime(12, 0));
        db.AddTask(db.Www.Id, row);
        row.Title = QStringLiteral("Świeże");
        row.CompletedAt = QDateTime(Today.addDays(-3), QTime(12, 0));
        db.AddTask(db.Www.Id, row);
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        QCOMPARE(f.LaneTitles(3), QStringList{"Świeże"});
        f.Board.ClosedCheck()->setChecked(true);
        QCOMPARE(f.LaneTitles(3).size(), 2);
    }

    // Deleting asks with the task, its subtasks and what goes with it; "no" keeps it.
    void deleteAsksFirst()
    {
        TBoardDatabase db;
        const int logo = db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"));
        db.Task(QStringLiteral("Kolory"), QStringLiteral("Do zrobienia"), 0, logo);
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        QVERIFY(f.Board.SelectTask(logo));
        f.ConfirmAnswer = false;
        QVERIFY(!f.Board.DeleteTask());
        QCOMPARE(
            f.Questions,
            QStringList{"Usunąć zadanie WWW-1 Logo razem z podzadaniami (1) z listą kontrolną i historią?"});
        f.ConfirmAnswer = true;
        f.Board.DeleteButton()->click();
        QCOMPARE(f.Board.StatusText(), QStringLiteral("Usunięto zadanie WWW-1."));
        QCOMPARE(db.Count(QStringLiteral("zadanie")), 0);
    }

    // The automatic reload waits for a drag to end and for modal windows to close.
    void autoRefresh()
    {
        TBoardDatabase db;
        TBoardFixture f(db, db.Store.get(), db.Www.Id);
        db.Task(QStringLiteral("Logo"), QStringLiteral("Do zrobienia"));
        QDialog modal(&f.Board);
        modal.setModal(true);
        modal.show();
        QVERIFY(!f.Board.AutoRefreshTick());
        QCOMPARE(f.LaneCaption(0), QStringLiteral("Do zrobienia (0)"));
        modal.hide();
        QVERIFY(f.Board.AutoRefreshTick());
        QCOMPARE(f.LaneCaption(0), QStringLiteral("Do zrobienia (1)"));
    }

    // The board is the task board's function: without its view right it is not opened, from
    // whichever command; with it, the ribbon's command opens it, and a call names its project.
    void openingNeedsTheTasksRight()
    {
        TBoardDatabase db;
        TProjectAccess projectsOnly = Access(1, TUserPermissions());
        projectsOnly.Projects = TUserPermissions{upView, upEdit};
        QVERIFY(!TfrmTaskBoard::MayOpen(projectsOnly));
        QCOMPARE(ExceptionMessage([&] {
                     TfrmTaskBoard board(nullptr, db.Store.get(), db.Company, projectsOnly, db.Users, 0,
                                         Today);
                 }),
                 QStringLiteral("Brak uprawnienia do przeglądania tablicy zadań."));
        QCOMPARE(ExceptionMessage([&] {
                     TfrmTaskBoard board(nullptr, nullptr, db.Company, Access(1, AllTaskRights), db.Users, 0,
                                         Today);
                 }),
                 QStringLiteral("Tablica zadań wymaga repozytorium projektów."));

        TOrvelaCommands commands;
        InstallScreensCommands(commands);
        const TOrvelaCommand* tasks = commands.Find(QStringLiteral("btnTasks"));
        QVERIFY(tasks && tasks->HasOpener() && tasks->Reuse);
        QCOMPARE(tasks->Right.Kind, orView);
        QCOMPARE(tasks->Right.FunctionCode, QStringLiteral("PROJECT_TASKS"));

        TOrvelaSession session;
        session.Projects = std::move(db.Store);
        session.Company = db.Company;
        session.User = db.Users.at(0);
        TOrvelaCommandCall call{session, nullptr, QVariant(db.Www.Id), {}, {}, {}};
        std::unique_ptr<QWidget> window(tasks->OpenChild(call));
        auto* board = qobject_cast<TfrmTaskBoard*>(window.get());
        QVERIFY(board);
        QCOMPARE(board->ProjectId(), db.Www.Id);
        QVERIFY(!board->AddTaskButton()->isEnabled());
        call.Argument = 0;
        tasks->Reuse(board, call);
        QCOMPARE(board->ProjectId(), 0);
        session.User.Permissions.clear();
        QCOMPARE(ExceptionMessage([&] { delete tasks->OpenChild(call); }),
                 QStringLiteral("Brak uprawnienia do przeglądania tablicy zadań."));
        window.reset();
        db.Store = std::move(session.Projects);
    }
};

ORVELA_TEST_MAIN(TestTaskBoardForm)
#include "tst_uTaskBoardForm.moc"
