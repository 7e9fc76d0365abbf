#include "uTestSupport.h"

#include "uTestListModels.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppGridGrouping.h"
#include "ui/uAppListView.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <optional>

namespace {

struct TProjectRow
{
    int Id = 0;
    QString Name;
    QDate Start;
    Currency Budget;
    bool Done = false;
};

// A hidden id first, then the shown columns.
class TProjectRowModel : public TAppRecordListModel<TProjectRow>
{
public:
    enum TColumn
    {
        pcId,
        pcName,
        pcStart,
        pcBudget,
        pcDone
    };

    explicit TProjectRowModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                    ListColumn(QStringLiteral("Nazwa"), vtString, 200),
                    ListColumn(QStringLiteral("Początek"), vtDate, 100),
                    ListColumn(QStringLiteral("Budżet"), vtMoney, 100),
                    ListColumn(QStringLiteral("Zakończony"), vtBoolean, 60)});
    }

protected:
    TAppCell Value(const TProjectRow& AProject, int AColumn) const override
    {
        switch (TColumn(AColumn)) {
        case pcId:
            return AProject.Id;
        case pcName:
            return AProject.Name;
        case pcStart:
            return AProject.Start;
        case pcBudget:
            return AProject.Budget;
        case pcDone:
            return AProject.Done;
        }
        return {};
    }
};

// A list as list windows fill it.
struct TProjectList
{
    TAppListView View;
    TProjectRowModel* Model;
    const int Id = TProjectRowModel::pcId;
    const int Name = TProjectRowModel::pcName;
    const int Start = TProjectRowModel::pcStart;
    const int Budget = TProjectRowModel::pcBudget;
    const int Done = TProjectRowModel::pcDone;

    TProjectList()
    {
        ConfigureListView(&View);
        Model = new TProjectRowModel(&View);
        const QStringList names = {QStringLiteral("Żuraw"), QStringLiteral("alfa"), QStringLiteral("Łąka"),
                                   QStringLiteral("Beta")};
        QList<TProjectRow> projects;
        for (int i = 0; i < names.size(); ++i)
            projects << TProjectRow{10 + i, names.at(i), i == 2 ? QDate() : QDate(2024, 1 + i, 15),
                                    Currency::FromRaw(qint64(12345678) * (i + 1)), i % 2 == 0};
        Model->SetRecords(projects);
        View.SetSourceModel(Model);
        View.resize(600, 240);
    }

    QString Shown(int ARow, int AColumn) const
    {
        return View.model()->index(ARow, AColumn).data().toString();
    }
};

// A project's optional number: a record without one shows an empty cell.
class TNumberModel : public TAppRecordListModel<std::optional<int>>
{
public:
    explicit TNumberModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Id"), vtInteger)});
    }

protected:
    TAppCell Value(const std::optional<int>& ANumber, int) const override
    {
        return ANumber ? TAppCell(*ANumber) : TAppCell();
    }
};

// Costs and their codes: columns with nothing under them.
class TCostModel : public TAppRecordListModel<QString>
{
public:
    enum TColumn
    {
        ccCost,
        ccCode
    };

    explicit TCostModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Koszt pracy rzeczywisty"), vtMoney, 60),
                    ListColumn(QStringLiteral("Kod"), vtString, 60)});
        Column(ccCost).HeaderHint = QStringLiteral("Godziny razy stawka wewnętrzna");
    }

protected:
    TAppCell Value(const QString&, int) const override { return {}; }
};

// A right of a program function: the function, whether it may be viewed, and the roles it
// comes from.
struct TRightRow
{
    QString Function;
    bool View = false;
    QString Roles;
};

class TRightModel : public TAppRecordListModel<TRightRow>
{
public:
    enum TColumn
    {
        rcFunction,
        rcView,
        rcRoles
    };

    explicit TRightModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Funkcja programu"), vtString, 220),
                    ListColumn(QStringLiteral("Podgląd"), vtBoolean, 80),
                    ListColumn(QStringLiteral("Z ról"), vtString, 200)});
    }

protected:
    TAppCell Value(const TRightRow& ARight, int AColumn) const override
    {
        switch (TColumn(AColumn)) {
        case rcFunction:
            return ARight.Function;
        case rcView:
            return ARight.View;
        case rcRoles:
            return ARight.Roles;
        }
        return {};
    }
};

// The grid and its viewport come to rest (see EventLoopSettles).
bool Settles(TAppListView* AView)
{
    return EventLoopSettles({AView, AView->viewport()});
}

} // namespace

class TTestAppListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void cellsShowTheirValueTypes()
    {
        TProjectList list;
        QCOMPARE(ListRecordCount(&list.View), 4);
        QCOMPARE(list.Shown(0, list.Start), QStringLiteral("15.01.2024"));
        QCOMPARE(list.Shown(2, list.Start), QString());
        QVERIFY(GetListValue(&list.View, 2, list.Start).isNull());
        QCOMPARE(list.Shown(0, list.Budget), QStringLiteral("1 234,57"));
        QCOMPARE(list.View.model()->index(1, list.Budget).data(Qt::TextAlignmentRole).toInt() &
                     Qt::AlignRight,
                 int(Qt::AlignRight));
        QCOMPARE(list.View.model()->index(0, list.Done).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        list.Model->Column(list.Budget).DisplayFormat = QStringLiteral(",0.####");
        QCOMPARE(list.Shown(1, list.Budget), QStringLiteral("2 469,1356"));
        QVERIFY(list.View.isColumnHidden(list.Id));
        QCOMPARE(list.View.editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void columnsFillTheWidthByTheirShares()
    {
        TProjectList list;
        list.View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.View));
        QHeaderView* header = list.View.horizontalHeader();
        QCOMPARE(header->length(), list.View.viewport()->width());
        QCOMPARE(header->sectionSize(list.Id), 0);
        // By their shares, except that a column whose caption would be cut ("Zakończony", 60
        // wide) takes its room from those with room to spare.
        QVERIFY(header->sectionSize(list.Name) > header->sectionSize(list.Start));
        QVERIFY(header->sectionSize(list.Done) >= header->sectionSizeHint(list.Done));
        list.View.resize(800, 240);
        QCOMPARE(header->length(), list.View.viewport()->width());
    }

    // Too narrow for its columns, a list narrows them no further than their captions and values
    // and scrolls sideways; wide enough, it shares the rest by their widths.
    void columnsKeepTheirWidthsAndScrollWhenTheyDoNotFit()
    {
        TProjectList list;
        list.View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.View));
        list.View.resize(200, 240);
        QHeaderView* header = list.View.horizontalHeader();
        QTRY_VERIFY(list.View.horizontalScrollBar()->isVisible());
        QVERIFY(header->sectionSize(list.Name) >= header->sectionSizeHint(list.Name));
        QVERIFY(header->sectionSize(list.Name) <= 200);
        QVERIFY(header->sectionSize(list.Name) >
                list.View.fontMetrics().horizontalAdvance(QStringLiteral("Żuraw")));
        QVERIFY(header->length() > list.View.viewport()->width());
        QCOMPARE(list.View.horizontalScrollBar()->maximum(),
                 header->length() - list.View.viewport()->width());

        list.View.resize(900, 240);
        QTRY_VERIFY(!list.View.horizontalScrollBar()->isVisible());
        QCOMPARE(header->length(), list.View.viewport()->width());
        QVERIFY(header->sectionSize(list.Name) > 200);
    }

    // Short of room, a column of short texts gives up its room before a long text is cut: the
    // long one keeps its width, the short one narrows to its caption, and the list does not
    // scroll while that suffices. With room, a cut text takes it from columns that have more
    // than they need.
    void shortTextsGiveUpTheirRoomFirst()
    {
        TAppListView view;
        ConfigureListView(&view);
        auto* rights = new TRightModel(&view);
        rights->SetRecords(
            {{QStringLiteral("Rozliczenia projektów (stawki, koszty, faktury)"), true, QString()},
             {QStringLiteral("Projekty"), false, QStringLiteral("-")}});
        view.SetSourceModel(rights);
        const int function = TRightModel::rcFunction;
        const int roles = TRightModel::rcRoles;
        QHeaderView* header = view.horizontalHeader();
        const int longText = view.fontMetrics().horizontalAdvance(
            QStringLiteral("Rozliczenia projektów (stawki, koszty, faktury)"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.resize(220 + 80 + header->sectionSizeHint(roles) + longText / 4, 200);
        QVERIFY(Settles(&view));
        QVERIFY2(header->sectionSize(function) >= 220,
                 qPrintable(QString::number(header->sectionSize(function))));
        QVERIFY(header->sectionSize(roles) < 200);
        QVERIFY(header->sectionSize(roles) >= header->sectionSizeHint(roles));
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);

        view.resize(220 + 80 + 200 + 40, 200);
        QVERIFY(Settles(&view));
        QVERIFY2(header->sectionSize(function) >= longText,
                 qPrintable(QStringLiteral("%1 < %2").arg(header->sectionSize(function)).arg(longText)));
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    }

    // The widest number of a column, its footer sum included, fits it whole, also when the values
    // grow after the list was laid out; the user cannot drag a column narrower than its numbers.
    void numbersAreNeverCut()
    {
        TProjectList list;
        list.View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.View));
        list.View.resize(300, 240);
        QHeaderView* header = list.View.horizontalHeader();
        const auto fitsWhole = [&](const QString& AText) {
            return list.View.fontMetrics().horizontalAdvance(AText) + 6 <= header->sectionSize(list.Budget);
        };
        QVERIFY(!fitsWhole(QStringLiteral("250 000 000,00")));
        TProjectRow project = list.Model->Record(1);
        project.Budget = Currency::FromRaw(2500000000000);
        list.Model->SetRecord(1, project);
        QTRY_VERIFY(fitsWhole(list.Shown(1, list.Budget)));
        QCOMPARE(list.Shown(1, list.Budget), QStringLiteral("250 000 000,00"));

        RefreshAutoSummaries(&list.View);
        const QString sum = list.View.GroupModel()->FooterText(list.Budget);
        QCOMPARE(sum, QStringLiteral("250 009 876,54"));
        const auto* footer = list.View.findChild<TAppGridFooterBar*>();
        QVERIFY(footer);
        QTRY_VERIFY(footer->CellRect(list.Budget).width() >=
                    list.View.fontMetrics().horizontalAdvance(sum) + 2 * ScaledPixels(&list.View, 4));

        // A drag of the header border below the numbers stops at their width.
        const int whole = header->sectionSize(list.Budget);
        QTest::mousePress(header->viewport(), Qt::LeftButton);
        header->resizeSection(list.Budget, 20);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton);
        QCOMPARE(header->sectionSize(list.Budget), whole);
    }

    // A caption wider than its column, right-aligned or not, is cut at its end with "…" and shows
    // whole as the column's tool tip; one that fits shows as it is and brings only its hint.
    void captionsElideAtTheirEndWithTheWholeCaptionAsToolTip()
    {
        TAppListView view;
        ConfigureListView(&view);
        view.SetSourceModel(new TCostModel(&view));
        const int cost = TCostModel::ccCost;
        const int code = TCostModel::ccCode;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.resize(140, 160);
        QTRY_VERIFY(view.viewport()->width() <= 140);
        auto* header = qobject_cast<TAppListHeader*>(view.horizontalHeader());
        QVERIFY(header);
        const QString shown = header->ShownCaption(cost);
        QVERIFY2(shown.startsWith(QStringLiteral("Koszt")) && shown.endsWith(QChar(0x2026)),
                 qPrintable(shown));
        QVERIFY(header->fontMetrics().horizontalAdvance(shown) <= header->CaptionRect(cost).width());
        QCOMPARE(header->ShownCaption(code), QStringLiteral("Kod"));

        const auto toolTipAt = [&](int AColumn) {
            QToolTip::hideText();
            const QPoint at = header->CaptionRect(AColumn).center();
            QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(header->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(toolTipAt(code), QString());
        QCOMPARE(toolTipAt(cost), QStringLiteral("Koszt pracy rzeczywisty\nGodziny razy stawka wewnętrzna"));
    }

    void recordsKeepTheirIndexWhenTheUserSortsAndMovesColumns()
    {
        TProjectList list;
        list.View.show();
        QHeaderView* header = list.View.horizontalHeader();
        // No sorting until the user asks for it: the rows stand in the order they were filled.
        QCOMPARE(list.Shown(0, list.Name), QStringLiteral("Żuraw"));
        list.View.sortByColumn(list.Name, Qt::AscendingOrder);
        QCOMPARE(list.Shown(0, list.Name), QStringLiteral("alfa"));
        QCOMPARE(list.Shown(1, list.Name), QStringLiteral("Beta"));
        QCOMPARE(list.Shown(2, list.Name), QStringLiteral("Łąka"));
        QCOMPARE(list.Shown(3, list.Name), QStringLiteral("Żuraw"));
        header->moveSection(header->visualIndex(list.Budget), 0);
        list.View.selectRow(2);
        QCOMPARE(ListFocusedIndex(&list.View), 2);
        QCOMPARE(ListFocusedInteger(&list.View, list.Id), 12);
        QCOMPARE(GetListValue(&list.View, 2, list.Name).toString(), QStringLiteral("Łąka"));

        QVERIFY(LocateListInteger(&list.View, 13, list.Id));
        QCOMPARE(ListFocusedIndex(&list.View), 3);
        QCOMPARE(list.View.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(list.View.currentIndex().row(), 1); // "Beta" is the second row shown
    }

    void locateWithoutAMatchChangesNothing()
    {
        TProjectList list;
        list.View.selectRow(1);
        QVERIFY(!LocateListInteger(&list.View, 99, list.Id));
        QCOMPARE(ListFocusedIndex(&list.View), 1);
        QCOMPARE(list.View.selectionModel()->selectedRows().size(), 1);

        TAppListView empty;
        ConfigureListView(&empty);
        auto* numbers = new TNumberModel(&empty);
        empty.SetSourceModel(numbers);
        QVERIFY(!LocateListInteger(&empty, 1, 0));
        QCOMPARE(ListFocusedIndex(&empty), -1);
        QCOMPARE(ListFocusedInteger(&empty, 0), 0);
        // An empty cell reads as 0.
        numbers->SetRecords({std::nullopt});
        empty.selectRow(0);
        QCOMPARE(ListFocusedInteger(&empty, 0), 0);
    }

    void emptyListSaysSo()
    {
        TAppListView view;
        ConfigureListView(&view);
        TTestNameListModel* names = ShowNames(&view);
        view.resize(300, 120);
        QCOMPARE(view.EmptyText(), QStringLiteral("<Brak danych>"));
        const QImage withText = view.grab().toImage();
        view.SetEmptyText(QString());
        const QImage blank = view.grab().toImage();
        QVERIFY(withText != blank);
        view.SetEmptyText(QStringLiteral("<Brak danych>"));
        names->SetRecords({QString()});
        QCOMPARE(view.grab().toImage() == withText, false);
    }

    // An empty-list text wider than the list wraps: its first and last words show.
    void emptyTextWiderThanTheListWraps()
    {
        TAppListView view;
        ConfigureListView(&view);
        ShowNames(&view);
        view.SetEmptyText(QStringLiteral("Nie zadano jeszcze żadnego pytania. Pytanie zadasz przyciskiem "
                                         "„Zadaj pytanie...” na stronie „Moje pytania”."));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.resize(260, 200);
        QVERIFY(Settles(&view));
        // Painted left to right, a cut line would reach both edges of the text area; a wrapped
        // one leaves the margins of the list blank and takes several lines.
        const QImage image = view.viewport()->grab().toImage();
        const QColor base = image.pixelColor(1, image.height() - 2);
        int firstInk = image.height();
        int lastInk = -1;
        int leftmost = image.width();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != base) {
                    firstInk = qMin(firstInk, y);
                    lastInk = qMax(lastInk, y);
                    leftmost = qMin(leftmost, x);
                }
        const int margin = view.fontMetrics().height();
        QVERIFY2(leftmost >= margin - 1, qPrintable(QString::number(leftmost)));
        QVERIFY2(lastInk - firstInk > 2 * view.fontMetrics().height(),
                 qPrintable(QStringLiteral("%1..%2").arg(firstInk).arg(lastInk)));
    }

    void enterOpensTheRecordBeforeTheDefaultButton()
    {
        TAppCodeForm form(nullptr, QStringLiteral("Lista"));
        TAppListView* view = form.AddGrid(form.Body(), 150);
        ShowNames(view, {QString(), QStringLiteral("Druga")});
        QPushButton* ok = form.AddFooterButton(QStringLiteral("OK"), aiOk, nullptr, mrOk);
        ok->setDefault(true);
        QSignalSpy opened(view, &TAppListView::RecordActivated);
        QTimer::singleShot(0, &form, [&] {
            view->setFocus();
            view->selectRow(1);
            QTest::keyClick(view, Qt::Key_Return);
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.first().first().toInt(), 1);
            QVERIFY(form.isVisible());
            form.reject();
        });
        QCOMPARE(form.exec(), mrCancel);
    }

    // A plain Enter belongs to a list whose records open even with no record focused (an empty
    // list): it never presses the window's default button. A list whose records do not open lets
    // Enter through to that button.
    void plainEnterStaysInAListWhoseRecordsOpen_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("records open") << true;
        QTest::newRow("records do not open") << false;
    }
    void plainEnterStaysInAListWhoseRecordsOpen()
    {
        QFETCH(bool, opens);
        TAppCodeForm form(nullptr, QStringLiteral("Lista"));
        TAppListView* view = form.AddGrid(form.Body(), 150);
        ShowNames(view);
        int opened = 0;
        if (opens)
            connect(view, &TAppListView::RecordActivated, &form, [&] { ++opened; });
        QPushButton* save = form.AddFooterButton(QStringLiteral("Zapisz"), aiSave, nullptr, mrOk);
        save->setDefault(true);
        QTimer::singleShot(0, &form, [&] {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Return);
            QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
            if (form.isVisible())
                form.reject();
        });
        QCOMPARE(form.exec(), opens ? mrCancel : mrOk);
        QCOMPARE(opened, 0);
    }

    // A grid with its group box above the rows and its sums below them, holding as many rows as
    // fit in the viewport without those panels but not with them, once made its scroll bar show and
    // hide for good: the program never came to rest. Every row count around that band settles,
    // the bar shows exactly when rows lie below the viewport, and the panels keep their places.
    void panelsAndScrollBarSettle_data()
    {
        QTest::addColumn<int>("rows");
        for (int rows = 6; rows <= 13; ++rows)
            QTest::addRow("%d rows", rows) << rows;
    }

    void panelsAndScrollBarSettle()
    {
        QFETCH(int, rows);
        TProjectList list;
        list.View.resize(600, 300);
        list.View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.View));
        QWidget* groups = list.View.GroupPanel();
        QWidget* sums = list.View.FooterPanel();
        QVERIFY(groups && groups->isVisible() && sums && sums->isVisible());
        list.Model->SetRecords(QList<TProjectRow>(rows));
        list.View.resize(600, 301);
        QVERIFY(Settles(&list.View));
        list.View.resize(600, 300);
        QVERIFY(Settles(&list.View));
        const int rowsHeight = rows * list.View.verticalHeader()->defaultSectionSize();
        QCOMPARE(list.View.verticalScrollBar()->isVisible(), rowsHeight > list.View.viewport()->height());
        const QRect header = list.View.horizontalHeader()->geometry();
        QCOMPARE(groups->geometry().bottom() + 1, header.top());
        QCOMPARE(header.bottom() + 1, list.View.viewport()->geometry().top());
        QCOMPARE(list.View.viewport()->geometry().bottom() + 1, sums->geometry().top());
    }
};

ORVELA_TEST_MAIN(TTestAppListView)
#include "tst_uAppListView.moc"
