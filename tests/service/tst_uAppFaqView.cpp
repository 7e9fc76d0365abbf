/*
 * Tests the questions-and-answers view over a test database: entries applied to a repository are
 * loaded, grouped and filtered in the view's list, and the current one becomes an HTML page.
 * Html() is compared with a page built here by MessageHtmlPage, so title, details line and content
 * are checked without repeating the markup. The browser and its page file exist only once the view
 * has been shown, so tests of the pane show the view and wait for Browser(), while the others look
 * at Html() alone. Where a store is loaded it is declared before the view, so the view is
 * destroyed first.
 */
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppLog.h"
#include "service/uAppFaqView.h"
#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppMessageText.h"
#include "ui/uAppListView.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <memory>

namespace {

const QString Product = QStringLiteral("VARNO_ORVELA");

// ADay picks the day in May 2026: 4 gives 04.05.2026 in the details line. The time never appears
// in the expected pages, which carry the date alone.
TAppMessage Entry(int AId, const QString& AQuestion, const QString& ACategory, const QString& AAnswer,
                  int ADay)
{
    TAppMessage m;
    m.Id = AId;
    m.Title = AQuestion;
    m.Category = ACategory;
    m.Content = AAnswer;
    m.PublishedAt = QDateTime(QDate(2026, 5, ADay), QTime(9, 30));
    return m;
}

// Only the number and the flag are set. Applying such an entry takes the stored entry of the same
// number out of what the view lists and counts.
TAppMessage Withdrawn(int AId)
{
    TAppMessage m;
    m.Id = AId;
    m.Withdrawn = true;
    return m;
}

// Shown in groups: the entry without a category, then "Baza", then "Faktury".
TAppMessages SampleSet()
{
    // Tests index this set by position, entry N at N - 1, so SampleSet()[3] is entry 4. They also
    // rely on the total of 4 and on which words occur where, so a changed text can alter the
    // search results expected below.
    return {
        Entry(1, QStringLiteral("Jak wystawić fakturę?"), QStringLiteral("Faktury"),
              QStringLiteral("Wybierz **Nowa faktura**. Zob. [poradnik](https://varno.example/faktura)."), 1),
        Entry(2, QStringLiteral("Faktura w walucie"), QStringLiteral("Faktury"),
              QStringLiteral("Kurs pobiera program."), 2),
        Entry(3, QStringLiteral("Kopia zapasowa"), QStringLiteral("Baza"), QStringLiteral("Przy zamykaniu."),
              3),
        Entry(4, QStringLiteral("Zmiana hasła"), QString(), QStringLiteral("W oknie użytkownika."), 4),
    };
}

// The caller spells out the details line, so a different separator or date format in the view
// fails the comparison.
QString EntryPage(const TAppMessage& AEntry, const QString& AMeta)
{
    return MessageHtmlPage(AEntry.Title, AMeta, AEntry.Content);
}

// The page when no entry is current: title and details stay empty and the text takes the place of
// the content.
QString EmptyPage(const QString& AText)
{
    return MessageHtmlPage(QString(), QString(), AText);
}

// A file that cannot be opened reads as empty, so the content check that follows fails. The bytes
// are read untranslated, which keeps the byte order mark visible.
QByteArray ReadFile(const QString& AName)
{
    QFile file(AName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The base is constructed before Store, so the connection exists when its address is taken, and
// Store is destroyed before it.
class TFaqDatabase : public TTestDatabase
{
public:
    TFaqDatabase() : Store(&Connection(), Product)
    {
        // The tables must exist before Apply can fill them. The set goes in with number 1; tests
        // that apply more go on with 2, 3 and 4.
        Store.CreateSchema();
        Store.Apply(SampleSet(), 1);
    }
    TAppFaqRepository Store;
};

} // namespace

class TestAppFaqView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so the schema is registered by the time any database is
    // made.
    void initTestCase() { RegisterFaqSchema(); }

    // The store has its tables but no entries, and the view is loaded without being shown.
    void notShownMakesNoBrowser()
    {
        TTestDatabase db;
        TAppFaqRepository store(&db.Connection(), Product);
        store.CreateSchema();
        TAppFaqView view;
        QSignalSpy counted(&view, &TAppFaqView::CountChanged);
        QCOMPARE(view.Html(), EmptyPage(TAppFaqView::StoreEmptyText()));
        // The count is 0 before and after: Load reports it all the same.
        view.Load(&store);
        QCOMPARE(counted.count(), 1);
        QCOMPARE(view.Count(), 0);
        // The list shows the same text as the page, set in angle brackets.
        QCOMPARE(view.View()->EmptyText(), "<" + TAppFaqView::StoreEmptyText() + ">");
        QCOMPARE(view.Html(), EmptyPage(TAppFaqView::StoreEmptyText()));
        // Lets work queued by Load run, so that a browser made late would be caught too.
        QCoreApplication::processEvents();
        QVERIFY(!view.Browser());
        QVERIFY(view.TempFile().isEmpty());
    }

    // The list in groups by category, the first entry of the display shown in the pane, written
    // to the view's own file, which goes with the view.
    void showsFirstEntryInThePane()
    {
        TFaqDatabase db;
        // Held by pointer so that the test can destroy the view while the database is still there,
        // then look for its file.
        auto view = std::make_unique<TAppFaqView>();
        view->Load(&db.Store);
        QCOMPARE(view->Count(), 4);
        QCOMPARE(view->ShownCount(), 4);
        // The entry without a category comes first; its details are the date alone.
        QCOMPARE(view->Current().Id, 4);
        QCOMPARE(view->Html(), EntryPage(SampleSet()[3], DateText(QDate(2026, 5, 4))));
        // The focused row and Current() are separate states and must name the same entry.
        QCOMPARE(ListFocusedInteger(view->View(), TAppFaqListModel::colId), 4);

        view->show();
        // The browser may appear only after events have run, so the file name is read after this
        // wait.
        QTRY_VERIFY(view->Browser());
        const QString first = view->TempFile();
        // The UTF-8 byte order mark tells a reader the encoding, which matters for the Polish
        // letters in the page.
        QVERIFY(ReadFile(first).startsWith("\xEF\xBB\xBF"));
        QVERIFY(QString::fromUtf8(ReadFile(first)).contains(QStringLiteral("Zmiana hasła")));
        QCOMPARE(view->Browser()->source(), QUrl::fromLocalFile(first));
        QVERIFY(QFile::permissions(first) & QFile::ReadOwner);
        QVERIFY(!(QFile::permissions(first) & QFile::ReadOther));

        // Choosing another entry in the list shows it: category and date in its details.
        QVERIFY(LocateListInteger(view->View(), 1, TAppFaqListModel::colId));
        QCOMPARE(view->Current().Id, 1);
        QCOMPARE(view->Current().Content, SampleSet()[0].Content);
        QCOMPARE(view->Html(), EntryPage(SampleSet()[0], QStringLiteral("Faktury  \u00B7  01.05.2026")));
        // Another entry means another file name, and the previous file is already gone, so the
        // view leaves one page on disk at a time.
        const QString second = view->TempFile();
        QVERIFY(second != first);
        QVERIFY(!QFile::exists(first));
        QVERIFY(QString::fromUtf8(ReadFile(second)).contains(QStringLiteral("Nowa faktura")));

        view.reset();
        QVERIFY(!QFile::exists(second));
    }

    // Count() is what the store holds and ShownCount() what the search lets through: here 4 and 0.
    // Number 0 in Current() means no entry is chosen. The message quotes the words without the
    // blanks typed around them.
    void searchThatFindsNothing()
    {
        TFaqDatabase db;
        TAppFaqView view;
        view.Load(&db.Store);
        view.Search(QStringLiteral("  abc "));
        QCOMPARE(view.ShownCount(), 0);
        QCOMPARE(view.Count(), 4);
        QCOMPARE(view.Current().Id, 0);
        QCOMPARE(view.View()->EmptyText(), QStringLiteral("<Nie znaleziono pytań i odpowiedzi>"));
        QCOMPARE(view.Html(), EmptyPage(QStringLiteral("Nie znaleziono pytań i odpowiedzi dla „abc”.")));

        // Folded words: any case, with or without Polish letters.
        view.Search(QStringLiteral("FAKTURE"));
        // "fakturę" in the title of entry 1 folds to "fakture". Entry 2 has only "Faktura" and
        // "Faktury", so part of the word is not enough to find it.
        QCOMPARE(view.ShownCount(), 1);
        QCOMPARE(view.Current().Id, 1);
    }

    // Covers the three ways a search begins: typing waits for the timer, Enter does not wait, and
    // Search() called from code bypasses the timer.
    void typingRefreshesAfterAPause()
    {
        TFaqDatabase db;
        TAppFaqView view;
        view.Load(&db.Store);
        QSignalSpy refreshed(&view, &TAppFaqView::Refreshed);
        QCOMPARE(view.SearchTimer()->interval(), 400);
        // Each key leaves the timer running and refreshes nothing, so five letters end in a single
        // refresh.
        for (const QChar c : QStringLiteral("kopia")) {
            QTest::keyClick(view.SearchEdit(), c.toLatin1());
            QVERIFY(view.SearchTimer()->isActive());
            QCOMPARE(refreshed.count(), 0);
        }
        // The list still shows everything, since the pause has not passed yet.
        QCOMPARE(view.ShownCount(), 4);
        QTRY_COMPARE(refreshed.count(), 1);
        QCOMPARE(view.ShownCount(), 1);
        QCOMPARE(view.Current().Id, 3);
        QVERIFY(!view.SearchTimer()->isActive());

        // Enter: at once, and nothing left for the timer.
        QTest::keyClicks(view.SearchEdit(), QStringLiteral("x"));
        // The box now holds "kopiax", which no entry contains. Enter refreshes directly and stops
        // the timer, or a second, needless refresh would follow.
        QTest::keyClick(view.SearchEdit(), Qt::Key_Return);
        QCOMPARE(refreshed.count(), 2);
        QCOMPARE(view.ShownCount(), 0);
        QVERIFY(!view.SearchTimer()->isActive());

        // Setting the text in code starts no timer.
        view.Search(QStringLiteral("faktura"));
        QVERIFY(!view.SearchTimer()->isActive());
        // Entry 2 matches by its title, entry 1 only by its content ("Nowa faktura"), so the
        // answers are searched as well as the questions.
        QCOMPARE(view.ShownCount(), 2);
    }

    void downArrowMovesIntoTheList()
    {
        TFaqDatabase db;
        TAppFaqView view;
        view.Load(&db.Store);
        view.show();
        // Keyboard focus can be checked only in an active window, so the test waits for that
        // before it looks at hasFocus().
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus(); // the window focuses the view: the cursor goes into the search box
        QTRY_VERIFY(view.SearchEdit()->hasFocus());
        QTest::keyClicks(view.SearchEdit(), QStringLiteral("walucie"));
        // Down comes before the pause is over: the pending search is applied first, so the focus
        // moves into a list that already matches the text.
        QTest::keyClick(view.SearchEdit(), Qt::Key_Down);
        QVERIFY(!view.SearchTimer()->isActive());
        QCOMPARE(view.ShownCount(), 1);
        QCOMPARE(view.Current().Id, 2);
        QTRY_VERIFY(view.View()->hasFocus());
    }

    // After a download: the entry shown stays while it is listed; when it goes, the first entry
    // of the display is shown; an emptied store shows its own text.
    void reloadFollowsTheStore()
    {
        TFaqDatabase db;
        TAppFaqView view;
        view.Load(&db.Store);
        QSignalSpy counted(&view, &TAppFaqView::CountChanged);
        QVERIFY(view.Focus(2));
        // Apply adds to what is stored: 4 entries and a new one make 5. The spy was made after
        // Load, so it counts the reloads alone.
        db.Store.Apply({Entry(5, QStringLiteral("Nowe pytanie"), QStringLiteral("Baza"), QString(), 5)}, 2);
        view.Reload();
        QCOMPARE(view.Current().Id, 2);
        QCOMPARE(ListFocusedInteger(view.View(), TAppFaqListModel::colId), 2);
        QCOMPARE(view.Count(), 5);
        QCOMPARE(counted.count(), 1);

        // Takes away the shown entry 2 and also entry 4, which had been first in the display. That
        // leaves 1, 3 and 5, with the group "Baza" in front.
        db.Store.Apply({Withdrawn(2), Withdrawn(4)}, 3);
        view.Reload();
        QCOMPARE(view.Current().Id, 3); // "Baza": "Kopia zapasowa" before "Nowe pytanie"
        QCOMPARE(counted.count(), 2);

        db.Store.Apply({Withdrawn(1), Withdrawn(3), Withdrawn(5)}, 4);
        view.Reload();
        QCOMPARE(view.ShownCount(), 0);
        QCOMPARE(view.Current().Id, 0);
        QCOMPARE(view.Html(), EmptyPage(TAppFaqView::StoreEmptyText()));
        QCOMPARE(view.View()->EmptyText(), "<" + TAppFaqView::StoreEmptyText() + ">");
    }

    void focusEntryHiddenBySearch()
    {
        TFaqDatabase db;
        TAppFaqView view;
        view.Load(&db.Store);
        view.Search(QStringLiteral("kopia"));
        // Entry 1 does not match "kopia", so Focus clears the search to bring its row back, then
        // moves to it.
        QVERIFY(view.Focus(1));
        QCOMPARE(view.SearchEdit()->text(), QString());
        QCOMPARE(view.ShownCount(), 4);
        QCOMPARE(view.Current().Id, 1);
        QCOMPARE(ListFocusedInteger(view.View(), TAppFaqListModel::colId), 1);

        // Not in the store: nothing changes.
        view.Search(QStringLiteral("walucie"));
        // A number that is not found must leave the search as typed, so the text may be cleared
        // only once the entry is known to exist.
        QVERIFY(!view.Focus(99));
        QVERIFY(!view.Focus(0));
        QCOMPARE(view.SearchEdit()->text(), QStringLiteral("walucie"));
        QCOMPARE(view.Current().Id, 2);
    }

    // The scheme decides, whatever its case and the blanks around it, but a scheme with no address
    // after it is refused.
    void externalLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("external");
        QTest::newRow("https") << "https://varno.example/a" << true;
        QTest::newRow("http upper case with blanks") << " \tHTTP://varno.example " << true;
        QTest::newRow("mailto") << "mailto:pomoc@varno.example" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "inne.html" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("scheme alone") << "https:" << false;
    }
    void externalLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, external);
        QCOMPARE(TAppFaqView::IsExternalLink(url), external);
        TAppFaqView view;
        QList<QUrl> opened;
        // The replaced opener records the address, so no real browser starts during the test.
        view.SetLinkOpener([&](const QUrl& AUrl) {
            opened << AUrl;
            return true;
        });
        QCOMPARE(view.OpenLink(url), external);
        QCOMPARE(opened.size(), external ? 1 : 0);
        // For a refused link the list is empty and has no element 0 to compare.
        if (external)
            QCOMPARE(opened[0], QUrl(url.trimmed()));
    }

    // A link clicked in the pane: web pages leave the program, anything else stays in the pane.
    void linksInThePane()
    {
        TFaqDatabase db;
        TAppFaqView view;
        QList<QUrl> opened;
        view.SetLinkOpener([&](const QUrl& AUrl) {
            opened << AUrl;
            return true;
        });
        view.Load(&db.Store);
        view.show();
        QTRY_VERIFY(view.Browser());
        // Kept to show that a link opened outside leaves the page in the pane as it was.
        const QUrl page = view.Browser()->source();
        Q_EMIT view.Browser()->anchorClicked(QUrl(QStringLiteral("https://varno.example/faktura")));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://varno.example/faktura"))});
        QCOMPARE(view.Browser()->source(), page);
        QTemporaryDir folder;
        const QString other = folder.filePath(QStringLiteral("inne.html"));
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<p>Inna strona</p>");
        // Closing writes out the buffered text before the browser reads the file.
        file.close();
        Q_EMIT view.Browser()->anchorClicked(QUrl::fromLocalFile(other));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(view.Browser()->source(), QUrl::fromLocalFile(other));
        QVERIFY(view.Browser()->toPlainText().contains(QStringLiteral("Inna strona")));
    }

    void failedReadsLeaveAnEmptyList()
    {
        TFaqDatabase db;
        TAppFaqView view;
        view.Load(&db.Store);
        // Starts an empty log, so the line found at the end comes from this test.
        QFile::remove(LogFileName());
        // Dropping the table behind the repository makes the next read fail while the connection
        // stays open.
        db.Connection().ExecuteDirect(QStringLiteral("DROP TABLE pytanie_odpowiedz"));
        view.Reload();
        QVERIFY(!view.Error().isEmpty());
        // The four entries loaded before are dropped, not kept as stale rows. The page looks like
        // that of an empty store; the reason is in Error() and in the log.
        QCOMPARE(view.ShownCount(), 0);
        QCOMPARE(view.Count(), 0);
        QCOMPARE(view.Current().Id, 0);
        QCOMPARE(view.Html(), EmptyPage(TAppFaqView::StoreEmptyText()));
        const QString log = QString::fromUtf8(ReadFile(LogFileName()));
        QVERIFY2(log.contains(QStringLiteral("Pytania i odpowiedzi - odczyt z bazy: ") + view.Error()),
                 qPrintable(log));
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this .cpp file.
ORVELA_TEST_MAIN(TestAppFaqView)
#include "tst_uAppFaqView.moc"
