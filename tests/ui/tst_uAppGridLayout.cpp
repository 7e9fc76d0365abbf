/*
 * Checks how a list window's grid layout (hidden columns, sort order) is changed from the header
 * menu, stored in the user registry and applied to the next window of the same kind. The tests
 * build small code forms, show them, drive the real header with synthetic right clicks and then
 * look at the grid, the menu or the stored key. Storing happens on close, so a round trip closes
 * and destroys one window before it shows a second. The registry is the state the tests share, and
 * it is emptied after each of them so that none starts from another's layout.
 */
#include "uTestSupport.h"

#include "uTestListModels.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppFormState.h"
#include "ui/uAppGridLayout.h"
#include "ui/uAppUi.h"

#include "foundation/uAppRegistry.h"
#include "foundation/uLookup3.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

namespace {

// The tests look at columns, captions and stored keys, not at cell contents, so the forms fill in
// only the names.
struct TLayoutProject
{
    int Id = 0;
    QString Name;
    Currency Amount;
    QString Note;
};

// Projects: a hidden id, then the columns the user sees (the last one under a caption of the
// window's choice). Without an id and a note, the first two shown columns alone.
class TLayoutProjectModel : public TAppRecordListModel<TLayoutProject>
{
public:
    // The order must match the list given to SetColumns, as these values are also the header
    // section numbers. The tests use them as plain numbers: 1 is Nazwa, 2 is Kwota and 3 is the
    // column with the chosen caption.
    enum TColumn
    {
        lcId,
        lcName,
        lcAmount,
        lcNote
    };

    TLayoutProjectModel(QObject* AParent, const QString& ANoteCaption) : TAppRecordListModel(AParent)
    {
        // The true flag on Id makes it the hidden column that the menu must not offer. The
        // captions matter as well: they end up in the menu texts and in the stored layout's name.
        SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                    ListColumn(QStringLiteral("Nazwa"), vtString, 200),
                    ListColumn(QStringLiteral("Kwota"), vtMoney, 100),
                    ListColumn(ANoteCaption, vtString, 100)});
    }

protected:
    TAppCell Value(const TLayoutProject& AProject, int AColumn) const override
    {
        switch (TColumn(AColumn)) {
        case lcId:
            return AProject.Id;
        case lcName:
            return AProject.Name;
        case lcAmount:
            return AProject.Amount;
        case lcNote:
            return AProject.Note;
        }
        return {};
    }
};

// Names and amounts, nothing else.
class TLayoutAmountModel : public TAppRecordListModel<TLayoutProject>
{
public:
    enum TColumn
    {
        acName,
        acAmount
    };

    explicit TLayoutAmountModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Nazwa"), vtString, 100),
                    ListColumn(QStringLiteral("Kwota"), vtMoney, 100)});
    }

protected:
    TAppCell Value(const TLayoutProject& AProject, int AColumn) const override
    {
        // Both branches are wrapped in TAppCell because a conditional expression needs one common
        // type, which a QString and a Currency don't have.
        return AColumn == acName ? TAppCell(AProject.Name) : TAppCell(AProject.Amount);
    }
};

// A list window: a hidden id, then the columns the user sees.
class TfrmGridList : public TAppCodeForm
{
    Q_OBJECT
public:
    // The default caption holds an ampersand on purpose, since a single one in a menu text would
    // mark a shortcut letter. Passing another caption gives the same window class with a different
    // column set.
    explicit TfrmGridList(const QString& AThirdCaption = QStringLiteral("Koszty & przychody"))
        : TAppCodeForm(nullptr, QStringLiteral("Projekty"))
    {
        Grid = AddGrid(Body(), 200);
        auto* projects = new TLayoutProjectModel(Grid, AThirdCaption);
        TLayoutProject first;
        first.Name = QStringLiteral("Wdrożenie");
        TLayoutProject second;
        second.Name = QStringLiteral("Audyt");
        projects->SetRecords({first, second});
        Grid->SetSourceModel(projects);
    }
    TAppListView* Grid;
};

// Two grids without names, and an empty one between them that still takes its number.
class TfrmTwoGrids : public TAppCodeForm
{
    Q_OBJECT
public:
    TfrmTwoGrids() : TAppCodeForm(nullptr, QStringLiteral("Dwie listy"))
    {
        First = AddGrid(Body(), 100);
        First->SetSourceModel(new TLayoutAmountModel(First));
        Empty = AddGrid(Body(), 100);
        Second = AddGrid(Body(), 100);
        ShowNames(Second, {}, QStringLiteral("Nazwa"), 100);
    }
    TAppListView* First;
    TAppListView* Empty;
    TAppListView* Second;
};

// Builds a form and lets the events posted by show() run, so that work put off until then is done
// before a test looks at the grid. The caller owns the window, and leaving the scope destroys it.
template <typename T, typename... A> std::unique_ptr<T> Shown(A... AArgs)
{
    auto window = std::make_unique<T>(AArgs...);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// Sends the event straight to the header's viewport, 5 pixels inside the section and halfway down.
// The column should therefore be a shown one. Null means that no menu helper was found, the event
// was not accepted or the menu is not on screen. An open menu counts as success, so close it
// before the next click.
QMenu* RightClickHeader(TAppListView* AView, int AColumn)
{
    QHeaderView* header = AView->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(AColumn) + 5, header->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(header->viewport(), &event);
    TAppGridHeaderMenu* menu = TAppGridHeaderMenu::Find(AView);
    return menu && event.isAccepted() && menu->Menu()->isVisible() ? menu->Menu() : nullptr;
}

// Compares the full text, so a caption's ampersand has to be given doubled, as the menu holds it.
QAction* ActionOf(const QMenu* AMenu, const QString& AText)
{
    for (QAction* action : AMenu->actions())
        if (action->text() == AText)
            return action;
    return nullptr;
}

// Gives an empty string for a grid that has no layout entry. The result is a string of its own, so
// a test can keep it after the window is gone.
QString LayoutKey(const TAppListView* AView)
{
    const TAppGridLayoutEntry* entry = TAppGridLayout::FindEntry(AView);
    return entry ? TAppFormState::GridKey(entry->Key, entry->Name) : QString();
}

} // namespace

class TTestAppGridLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    // Qt Test runs this after each test function and each data row, also after a failure. The
    // whole branches are removed, and sync() writes the removal out before the next test opens its
    // windows.
    void cleanup()
    {
        const auto registry = OpenUserRegistry();
        registry->remove(QStringLiteral("Listy"));
        registry->remove(QStringLiteral("Okna"));
        registry->sync();
    }

    void headerMenuOffersItsCommands()
    {
        auto window = Shown<TfrmGridList>();
        QMenu* menu = RightClickHeader(window->Grid, 1);
        QVERIFY(menu);
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, QStringList({QStringLiteral("Ukryj kolumnę „Nazwa”"), QStringLiteral("Kolumny"),
                                     QStringLiteral("-"), QStringLiteral("Dopasuj szerokość kolumn"),
                                     QStringLiteral("Przywróć układ domyślny")}));
        // The columns the user may show or hide, the id not among them; an ampersand shows as one.
        QStringList columns;
        // Three entries for four model columns: position n in this submenu is column n + 1,
        // because the id is left out.
        for (const QAction* action : ActionOf(menu, QStringLiteral("Kolumny"))->menu()->actions()) {
            QVERIFY(action->isCheckable() && action->isChecked() && action->isEnabled());
            columns << action->text();
        }
        QCOMPARE(columns, QStringList({QStringLiteral("Nazwa"), QStringLiteral("Kwota"),
                                       QStringLiteral("Koszty && przychody")}));
        // Reset is offered even while nothing has been changed.
        QVERIFY(ActionOf(menu, QStringLiteral("Przywróć układ domyślny"))->isEnabled());
        menu->close();
        // The third column's own hide item, its ampersand shown literally.
        QMenu* third = RightClickHeader(window->Grid, 3);
        QVERIFY(third);
        QVERIFY(ActionOf(third, QStringLiteral("Ukryj kolumnę „Koszty && przychody”")));
        third->close();
    }

    // The helper exists as soon as the window is shown, but a context menu event that comes from
    // the keyboard must leave its menu closed.
    void contextMenuKeyIsNotTheHeaderMenu()
    {
        auto window = Shown<TfrmGridList>();
        QHeaderView* header = window->Grid->horizontalHeader();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5));
        QCoreApplication::sendEvent(header->viewport(), &event);
        QVERIFY(!TAppGridHeaderMenu::Find(window->Grid)->Menu()->isVisible());
    }

    void hiddenColumnStaysHiddenUntilReset()
    {
        // Declared outside the block because the first window has to be gone before the second one
        // reads what it stored.
        QString key;
        {
            auto window = Shown<TfrmGridList>();
            QMenu* menu = RightClickHeader(window->Grid, 2);
            QVERIFY(menu);
            ActionOf(menu, QStringLiteral("Ukryj kolumnę „Kwota”"))->trigger();
            menu->close();
            QVERIFY(window->Grid->isColumnHidden(2));
            // Sorting is stored along with visibility, so the second window must come up sorted by
            // Nazwa, descending, with Kwota hidden.
            window->Grid->sortByColumn(1, Qt::DescendingOrder);
            key = LayoutKey(window->Grid);
            QVERIFY(key.startsWith(QStringLiteral("Listy\\") + QCoreApplication::applicationName() +
                                   QStringLiteral("\\TfrmGridList\\Listy1\\Lista1_")));
            QVERIFY(!TAppFormState::KeyExists(key)); // stored only when the window closes
            window->close();
        }
        QVERIFY(TAppFormState::KeyExists(key));

        auto window = Shown<TfrmGridList>();
        QVERIFY(window->Grid->isColumnHidden(2));
        QVERIFY(!window->Grid->isColumnHidden(1));
        QCOMPARE(window->Grid->horizontalHeader()->sortIndicatorSection(), 1);
        QCOMPARE(window->Grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Hidden and never shown by default? No: it showed by default, so it is still offered.
        QMenu* menu = RightClickHeader(window->Grid, 1);
        const QList<QAction*> columns = ActionOf(menu, QStringLiteral("Kolumny"))->menu()->actions();
        QCOMPARE(columns.size(), 3);
        QVERIFY(!columns.at(1)->isChecked() && columns.at(1)->isEnabled());
        ActionOf(menu, QStringLiteral("Przywróć układ domyślny"))->trigger();
        menu->close();
        QVERIFY(!window->Grid->isColumnHidden(2));
        // Section -1 means no sort column, which is this grid's default. Reset also deletes the
        // stored key at once, without waiting for the window to close.
        QCOMPARE(window->Grid->horizontalHeader()->sortIndicatorSection(), -1);
        QVERIFY(!TAppFormState::KeyExists(key));
    }

    void lastShownColumnCannotBeHidden()
    {
        auto window = Shown<TfrmGridList>();
        // SetColumnVisible returns whether it did the change. With columns 1 and 3 hidden, column
        // 2 is the last one left and hiding it is refused. So are the hidden id and column 9,
        // which doesn't exist.
        QVERIFY(SetColumnVisible(window->Grid, 1, false));
        QVERIFY(SetColumnVisible(window->Grid, 3, false));
        QVERIFY(!SetColumnVisible(window->Grid, 2, false));
        QVERIFY(!SetColumnVisible(window->Grid, 0, true)); // the id is not the user's to show
        QVERIFY(!SetColumnVisible(window->Grid, 9, true));
        QCOMPARE(CustomizableVisibleCount(window->Grid), 1);
        QMenu* menu = RightClickHeader(window->Grid, 2);
        QVERIFY(menu);
        QVERIFY(!ActionOf(menu, QStringLiteral("Ukryj kolumnę „Kwota”"))->isEnabled());
        const QList<QAction*> columns = ActionOf(menu, QStringLiteral("Kolumny"))->menu()->actions();
        QCOMPARE(columns.size(), 3);
        QVERIFY(!columns.at(1)->isEnabled()); // Kwota, the last one shown
        // The hidden columns stay enabled, otherwise the user could not bring them back.
        QVERIFY(columns.at(0)->isEnabled() && columns.at(2)->isEnabled());
        menu->close();
    }

    void columnHiddenByDefaultIsNotOffered()
    {
        // Built by hand instead of through Shown, because the column has to be hidden before the
        // window is first shown to count as hidden by default. Of the three columns after the id,
        // two are then offered.
        auto window = std::make_unique<TfrmGridList>();
        window->Grid->setColumnHidden(3, true); // built hidden: not part of the default layout
        window->show();
        QCoreApplication::processEvents();
        QMenu* menu = RightClickHeader(window->Grid, 1);
        QCOMPARE(ActionOf(menu, QStringLiteral("Kolumny"))->menu()->actions().size(), 2);
        menu->close();
    }

    void layoutNamesCarryTheColumnHash()
    {
        auto window = Shown<TfrmTwoGrids>();
        const TAppGridLayoutEntry* first = TAppGridLayout::FindEntry(window->First);
        const TAppGridLayoutEntry* second = TAppGridLayout::FindEntry(window->Second);
        QVERIFY(first && second);
        QVERIFY(!TAppGridLayout::FindEntry(window->Empty));
        // The expected suffix is the hash of the column text and its trailing flags, as eight
        // upper-case hexadecimal digits padded with zeros. The entry's Columns field keeps only
        // the part before the "#".
        const QString hash =
            QStringLiteral("%1")
                .arg(HashLittleText(QStringLiteral("2|Nazwa|Kwota#|0|1"), 0), 8, 16, QLatin1Char('0'))
                .toUpper();
        QCOMPARE(first->Name, QStringLiteral("Lista1_") + hash);
        // Numbered 3 although it is the second grid with an entry: the empty grid between them
        // used up number 2.
        QVERIFY(second->Name.startsWith(QStringLiteral("Lista3_")));
        QCOMPARE(first->Columns, QStringLiteral("2|Nazwa|Kwota"));
    }

    void changedColumnsStartFromTheirDefault()
    {
        {
            auto window = Shown<TfrmGridList>();
            SetColumnVisible(window->Grid, 2, false);
            window->close();
        }
        // A renamed column: another column set, another name; the old layout is not applied.
        auto renamed = Shown<TfrmGridList>(QStringLiteral("Uwagi"));
        QVERIFY(!renamed->Grid->isColumnHidden(2));
    }

    void layoutOfAnotherDensityIsDeleted()
    {
        QString key;
        {
            auto window = Shown<TfrmGridList>();
            SetColumnVisible(window->Grid, 2, false);
            key = LayoutKey(window->Grid);
            window->close();
        }
        // The values lie in a subkey named like the key's own last part, so the path ends in that
        // name twice. SourceDPI is overwritten only after the close, because closing is what
        // stores the layout.
        const QString name = key.section(QLatin1Char('\\'), -1);
        QVERIFY(
            TAppFormState::WriteInteger(key + QLatin1Char('\\') + name, QStringLiteral("SourceDPI"), 192));
        auto window = Shown<TfrmGridList>();
        QVERIFY(!window->Grid->isColumnHidden(2));
        // A layout of a density that doesn't match is removed when the next window opens, not
        // merely ignored.
        QVERIFY(!TAppFormState::KeyExists(key));
    }

    void densityOfAStoredLayout_data()
    {
        QTest::addColumn<int>("viewDpi");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("matches");
        // For a 96 dpi view at 100 %, a stored density matches within one of 96, 120 or 144: 119
        // and 121 pass, 118 does not. addRow takes a printf format, hence the doubled percent
        // sign; newRow takes plain text.
        for (int source : {95, 96, 97, 119, 120, 121, 143, 144, 145})
            QTest::addRow("96 dpi at 100 %%, stored %d", source) << 96 << 100 << source << true;
        for (int source : {94, 98, 118, 146, 192})
            QTest::addRow("96 dpi at 100 %%, stored %d", source) << 96 << 100 << source << false;
        // The view's density is compared with its scaling taken out: 144 * 100 / 150 = 96, the
        // same as the stored value. With a view density of 0 there is nothing to compare, so even
        // 192 is accepted.
        QTest::newRow("144 dpi view at 150 %, stored at 100 %") << 144 << 150 << 96 << true;
        QTest::newRow("no density known") << 0 << 100 << 192 << true;
    }
    void densityOfAStoredLayout()
    {
        QFETCH(int, viewDpi);
        QFETCH(int, percent);
        QFETCH(int, source);
        QFETCH(bool, matches);
        QCOMPARE(TAppFormState::SourceDpiMatches(viewDpi, percent, source), matches);
    }
};

// The moc output is included after this because the Q_OBJECT classes are defined in this source
// file and must be complete before it.
ORVELA_TEST_MAIN(TTestAppGridLayout)
#include "tst_uAppGridLayout.moc"
