/*
 * Checks that one search box narrows several list views together, matching its text against the
 * visible text and date cells. The window tests build a fresh TSearchWindow with three places and
 * two people, then send keys to the edit or call SetText. Typed text stays pending until a pause
 * or Enter, while SetText has filtered the lists by the time it returns; ShownRecordCount then
 * tells the result. The expected counts rest on the window's fixed records, so a changed record
 * means counting the rows again.
 */
#include "uTestSupport.h"

#include "uTestListModels.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppGridSearch.h"
#include "ui/uAppListView.h"
#include "ui/uAppUi.h"

#include "foundation/uAppException.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Filled by aggregate initialisation in the window below, so the order of the members matters. A
// null Since stands for a place without a date.
struct TPlace
{
    int Id = 0;
    QString City;
    QDate Since;
    bool Active = false;
};

// Places: a hidden id, a text, a date and a check box.
class TPlaceListModel : public TAppRecordListModel<TPlace>
{
public:
    // The values are column indexes: their order must follow the list given to SetColumns, because
    // Value casts the index straight to this type.
    enum TColumn
    {
        pcId,
        pcCity,
        pcSince,
        pcActive
    };

    explicit TPlaceListModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        // The closing true hides the Id column. The model still answers its value, which lets a
        // test tell a hidden column from a missing one.
        SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                    ListColumn(QStringLiteral("Miasto"), vtString, 150),
                    ListColumn(QStringLiteral("Od"), vtDate, 90),
                    ListColumn(QStringLiteral("Aktywne"), vtBoolean, 50)});
    }

protected:
    TAppCell Value(const TPlace& APlace, int AColumn) const override
    {
        switch (TColumn(AColumn)) {
        case pcId:
            return APlace.Id;
        case pcCity:
            return APlace.City;
        case pcSince:
            return APlace.Since;
        case pcActive:
            return APlace.Active;
        }
        return {};
    }
};

struct TPerson
{
    QString Name;
    QString Address;
};

class TPersonListModel : public TAppRecordListModel<TPerson>
{
public:
    enum TColumn
    {
        pcName,
        pcAddress
    };

    explicit TPersonListModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Osoba"), vtString, 150),
                    ListColumn(QStringLiteral("Adres"), vtString, 150)});
    }

protected:
    TAppCell Value(const TPerson& APerson, int AColumn) const override
    {
        // An index other than pcName reads the address, so a third column would need a case of its
        // own here.
        return AColumn == pcName ? APerson.Name : APerson.Address;
    }
};

// A window with two lists under one search box, and a cancel button that Esc presses.
class TSearchWindow : public TAppCodeForm
{
public:
    TAppListView* Places;
    TAppListView* People;
    TAppGridSearch* Search;

    TSearchWindow() : TAppCodeForm(nullptr, QStringLiteral("Szukanie"))
    {
        TAppLayoutGroup* top = AddPanel(Body(), ldHorizontal);
        Places = AddGrid(Body(), 150);
        ConfigureListView(Places);
        // The view is the model's parent, so the model is deleted with it.
        auto* places = new TPlaceListModel(Places);
        // The number 4711 also stands in Jan Nowak's visible address, while 4713 occurs only as a
        // hidden id. A search for 4713 can therefore show that hidden ids are left out, and one
        // for 4711 could not.
        places->SetRecords({{4711, QStringLiteral("łódź"), QDate(2026, 3, 15), true},
                            {4712, QStringLiteral("Kraków"), QDate(2025, 1, 2), false},
                            {4713, QStringLiteral("Gdańsk"), QDate(), true}});
        Places->SetSourceModel(places);
        People = AddGrid(Body(), 150);
        ConfigureListView(People);
        auto* people = new TPersonListModel(People);
        people->SetRecords({{QStringLiteral("Anna Łódzka"), QStringLiteral("Gdańska 1")},
                            {QStringLiteral("Jan Nowak"), QStringLiteral("ul. Krakowska 4711")}});
        People->SetSourceModel(people);
        AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
        // Comes last because it needs the panel and both views. The window is passed as its owner,
        // and TAppGridSearch::Find finds it from there.
        Search = new TAppGridSearch(this, top, {Places, People});
    }
};

// Types a text key by key, Polish letters too (QTest::keyClicks takes Latin-1 only).
void TypeText(QWidget* AWidget, const QString& AText)
{
    // The letter travels as the text of the key event, with Key_unknown as its code, so no key
    // code for a Polish letter is needed. One QChar is one UTF-16 unit, which is enough for these
    // letters.
    for (const QChar letter : AText) {
        QTest::sendKeyEvent(QTest::Press, AWidget, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, AWidget, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }
}

} // namespace

class TTestAppGridSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    // Each row gives a text and how many of the 3 places and 2 people must stay shown.
    void filtersEveryViewByVisibleColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("places");
        QTest::addColumn<int>("people");
        // "Łódzka" has a plain z: letters with and without accents stay different.
        QTest::newRow("polish capitals find small letters") << QStringLiteral("ŁÓDŹ") << 1 << 0;
        QTest::newRow("small letters find capitals") << QStringLiteral("łódzka") << 0 << 1;
        // Matches inside words in both lists: the city Kraków and the address "ul. Krakowska
        // 4711".
        QTest::newRow("part of a word") << QStringLiteral("krak") << 1 << 1;
        // The date is compared as the grid writes it, 15.03.2026, so day and month in that order
        // find the first place.
        QTest::newRow("shown date text") << QStringLiteral("15.03") << 1 << 0;
        QTest::newRow("hidden column is not searched") << QStringLiteral("4713") << 0 << 0;
        // Two places hold true in Active, yet neither may match, since a check box shows no text.
        QTest::newRow("check-box column is not searched") << QStringLiteral("true") << 0 << 0;
        // With its blanks kept, the text would match no cell; trimmed, it finds the city Gdańsk
        // and the address "Gdańska 1".
        QTest::newRow("surrounding blanks do not count") << QStringLiteral("  gdańsk ") << 1 << 1;
        QTest::newRow("no match") << QStringLiteral("Poznań") << 0 << 0;
    }

    void filtersEveryViewByVisibleColumns()
    {
        QFETCH(QString, text);
        QFETCH(int, places);
        QFETCH(int, people);
        TSearchWindow window;
        window.show();
        // Connected before the first key, so an early or repeated signal would be counted.
        QSignalSpy applied(window.Search, &TAppGridSearch::Applied);
        TypeText(window.Search->Edit(), text);
        // Nothing happens while keys come; one filter after the pause.
        QVERIFY(window.Search->IsPending());
        QCOMPARE(window.Places->ShownRecordCount(), 3);
        QCOMPARE(applied.count(), 0);
        // Runs the event loop until the pause has ended. The count must be 1 although several keys
        // were typed, so a filter run per key would fail here.
        QTRY_COMPARE(applied.count(), 1);
        QCOMPARE(window.Places->ShownRecordCount(), places);
        QCOMPARE(window.People->ShownRecordCount(), people);
        QVERIFY(!window.Search->IsPending());
        // Emptying the box shows everything again.
        window.Search->SetText(QString());
        // Read without waiting: a text set by code must not go through the typing pause.
        QCOMPARE(window.Places->ShownRecordCount(), 3);
        QCOMPARE(window.People->ShownRecordCount(), 2);
    }

    void foundPlacesAreMarked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QList<int>>("places"); // start, length, start, length, ...
        QTest::newRow("capitals in the middle")
            << QStringLiteral("ul. ŁÓDZKA 5") << QStringLiteral("łódz") << QList<int>{4, 4};
        // The search goes on after the end of a match: places 0 and 2 are found, and the
        // overlapping one at 1 is skipped.
        QTest::newRow("every place, not overlapping")
            << QStringLiteral("aaaa") << QStringLiteral("aa") << QList<int>{0, 2, 2, 2};
        QTest::newRow("nothing to find") << QStringLiteral("Kraków") << QString() << QList<int>{};
        QTest::newRow("not there") << QStringLiteral("Kraków") << QStringLiteral("x") << QList<int>{};
    }

    // Flattens the start and length pairs into one list, so that a data row can state them as
    // plain numbers.
    void foundPlacesAreMarked()
    {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QList<int>, places);
        QList<int> found;
        for (const auto& [start, length] : FindTextPlaces(text, find))
            found << start << length;
        QCOMPARE(found, places);
    }

    void markedCellsAreDrawn()
    {
        TSearchWindow window;
        window.resize(500, 500);
        window.show();
        const QImage before = window.People->viewport()->grab().toImage();
        window.Search->SetText(QStringLiteral("nowak"));
        QVERIFY(window.People->IsFindColumn(0));
        QVERIFY(!window.Places->IsFindColumn(0)); // hidden
        QVERIFY(!window.Places->IsFindColumn(3)); // check boxes
        // The letter occurs in both names, so no row is filtered out. The picture can then be
        // compared with the one taken before the search, as missing rows do not explain a
        // difference.
        window.Search->SetText(QStringLiteral("a"));
        QCOMPARE(window.People->ShownRecordCount(), 2);
        // Same rows, but the found letters are now marked.
        QVERIFY(window.People->viewport()->grab().toImage() != before);
    }

    // Esc has two meanings, chosen by whether the edit holds text. With "kra" in it the key clears
    // the box and must stop there; passed on, it would press the cancel button too.
    void enterFiltersAtOnceAndEscClearsBeforeItReachesTheWindow()
    {
        TSearchWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy cancelled(window.CancelButton(), &QPushButton::clicked);
        window.Search->Edit()->setFocus();
        QTest::keyClicks(window.Search->Edit(), QStringLiteral("kra"));
        // Enter must end the pause at once, so the next lines read the result without waiting. It
        // must not close the window either.
        QTest::keyClick(window.Search->Edit(), Qt::Key_Return);
        QVERIFY(!window.Search->IsPending());
        QCOMPARE(window.Places->ShownRecordCount(), 1);
        QVERIFY(window.isVisible());

        QTest::keyClick(window.Search->Edit(), Qt::Key_Escape);
        QCOMPARE(window.Search->Edit()->text(), QString());
        QCOMPARE(window.Places->ShownRecordCount(), 3);
        QVERIFY(!window.Search->IsPending());
        QCOMPARE(cancelled.count(), 0);

        // The second Esc is the window's: it presses the cancel button.
        QTest::keyClick(window.Search->Edit(), Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 1);
    }

    void viewsComeAndGo()
    {
        TSearchWindow window;
        QCOMPARE(TAppGridSearch::Find(&window), window.Search);
        window.Search->SetText(QStringLiteral("nowak"));
        QCOMPARE(window.People->ShownRecordCount(), 1);

        // A view added later is filtered at once; a view given twice is kept once.
        auto* later = window.AddGrid(window.Body(), 100);
        ConfigureListView(later);
        ShowNames(later, {QStringLiteral("Nowak"), QStringLiteral("Kowalski")}, QStringLiteral("Nazwisko"));
        window.Search->AddView(later);
        window.Search->AddView(later);
        // Two views from the constructor and one added here; the second AddView call must not
        // raise the count to 4.
        QCOMPARE(window.Search->Views().size(), 3);
        QCOMPARE(later->ShownRecordCount(), 1);

        delete later;
        // The search must drop a deleted view by itself, as no call removes it here. A pointer
        // left in the list would be used by the next SetText.
        QCOMPARE(window.Search->Views().size(), 2);
        window.Search->SetText(QStringLiteral("anna"));
        QCOMPARE(window.People->ShownRecordCount(), 1);

        // Without its edit the box has no text and filters nothing.
        delete window.Search->Edit();
        // The edit can be deleted before the search object. Text must then answer an empty string,
        // and Apply must lift the "anna" filter, bringing back both people.
        QCOMPARE(window.Search->Text(), QString());
        window.Search->Apply();
        QCOMPARE(window.People->ShownRecordCount(), 2);
    }

    void needsALayoutGroup()
    {
        QWidget owner;
        try {
            TAppGridSearch search(&owner, nullptr);
            QFAIL("a search box without a group was built");
        } catch (const EArgumentNilException& error) {
            QCOMPARE(error.Message(), QStringLiteral("Pole wyszukiwania wymaga grupy układu okna."));
        }
        // The failed constructor must leave nothing behind: the owner was already passed to it,
        // but no search may be found there afterwards.
        QCOMPARE(TAppGridSearch::Find(&owner), nullptr);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
ORVELA_TEST_MAIN(TTestAppGridSearch)
#include "tst_uAppGridSearch.moc"
