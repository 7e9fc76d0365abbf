/*
 * Drives the messages window with clicks, keys and row changes, and checks its list, page and
 * status line against the store. Before each test init makes a new channel with its own store and
 * fake server, and cleanup ends it. Messages reach the store either directly through Seed or by a
 * download in the background, which Hold and Release stop midway so that the state in between can
 * be checked. Showing a message marks it read, so the unread counts depend on which messages a
 * test has shown so far.
 */
#include "uMessageServerFake.h"
#include "uModalScript.h"
#include "uTestDatabase.h"
#include "uTestPageLook.h"
#include "uTestScreenshots.h"
#include "uTestSupport.h"

#include "uTestControls.h"

#include "foundation/uAppLog.h"
#include "service/uAppMessagesForm.h"
#include "servicedata/uAppMessageRepository.h"
#include "servicedata/uAppMessageText.h"
#include "ui/uAppDateRangeFilter.h"
#include "ui/uAppDocumentView.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThreadPool>
#include <memory>

namespace {

const QString Product = QStringLiteral("VARNO_ORVELA");
// Read marks are counted per user, so the window's settings and the UnreadCount calls must use the
// same number.
constexpr int UserId = 7;

QString ReadLog()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Returns the raw bytes, so the page file can be compared exactly, byte order mark included.
QByteArray ReadFile(const QString& AName)
{
    QFile file(AName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The three messages of the store, newest first in the list: 3, 2 (important), 1.
TAppMessages ThreeMessages()
{
    // Listed here by number but shown newest first, so message N stands in row 3 - N. Only message
    // 2 has a category and only message 3 has a link; several tests choose their message for that.
    return {
        FakeMessage(1, QStringLiteral("Kopia bazy danych"), false, QDateTime(QDate(2026, 3, 1), QTime(9, 0))),
        FakeMessage(2, QStringLiteral("Nowa wersja programu"), true,
                    QDateTime(QDate(2026, 3, 5), QTime(9, 0)), QStringLiteral("Wydania")),
        FakeMessage(3, QStringLiteral("Żółw i zając"), false, QDateTime(QDate(2026, 3, 10), QTime(9, 0)),
                    QString(), QStringLiteral("Zobacz [stronę](https://varno.pl/porady)."))};
}

} // namespace

// The messages window over a store of its own and the maker's service served in process.
class TestAppMessagesForm : public QObject
{
    Q_OBJECT
private:
    // Owns the store and makes the settings, so it is made first and destroyed last.
    std::unique_ptr<TMessageChannel> FChannel;
    // Points into FChannel and is valid only between init and cleanup.
    TAppMessageRepository* FStore = nullptr;
    std::shared_ptr<TMessageServerFake> FServer;
    // Made anew for each test, so a test may change it, as noConnection does.
    TAppMessageSettings FSettings;

    // Fills the store without the server. A window that is already open does not show the messages
    // until its list is loaded again.
    void Seed() { FStore->Apply(ThreeMessages(), 3); }

    // The column as text from the top row down, so one comparison checks both the values and their
    // order. Column 0 holds the number, 4 the importance and 5 the read state.
    QStringList Column(TfrmAppMessages& AForm, int AColumn) const
    {
        QStringList values;
        for (int row = 0; row < ListRecordCount(AForm.View()); ++row)
            values << GetListValue(AForm.View(), row, AColumn).toString();
        return values;
    }

    // Kept apart from Current(): the tests compare the two to see that the focused row and the
    // message on the page agree.
    static int FocusedId(TfrmAppMessages& AForm) { return ListFocusedInteger(AForm.View(), 0); }

private Q_SLOTS:
    void initTestCase()
    {
        InitializeAppUi();
        RegisterMessageSchema();
    }

    // Runs before every test and every data row, so no read mark or download carries over.
    void init()
    {
        FChannel = std::make_unique<TMessageChannel>(Product);
        FStore = &FChannel->Store;
        // A fixed clock makes the time in the status line predictable: "10.03.2026 12:00".
        FStore->SetClock([] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0)); });
        FServer = FChannel->Server;
        FSettings = FChannel->Settings(UserId);
    }

    // Runs after a failed test too. The channel is finished while its store and server still
    // exist; then the references to them are dropped, and the channel itself goes last.
    void cleanup()
    {
        FChannel->Finish();
        FStore = nullptr;
        FServer.reset();
        FSettings = TAppMessageSettings();
        FChannel.reset();
    }

    // The message asked for is shown and marked read; 0 or a number not listed shows the newest.
    void opensTheMessageAskedFor_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("shown");
        QTest::newRow("important") << 2 << 2;
        QTest::newRow("none asked") << 0 << 3;
        QTest::newRow("unknown") << 99 << 3;
    }
    void opensTheMessageAskedFor()
    {
        QFETCH(int, focus);
        QFETCH(int, shown);
        Seed();
        TfrmAppMessages form(nullptr, FSettings, focus);
        QCOMPARE(form.windowTitle(), QStringLiteral("Wiadomości"));
        QCOMPARE(Column(form, 0), (QStringList{"3", "2", "1"}));
        QCOMPARE(Column(form, 4), (QStringList{"", "Ważna", ""}));
        QCOMPARE(form.Current().Id, shown);
        QCOMPARE(FocusedId(form), shown);
        QVERIFY(form.Current().Read);
        // Opening showed exactly one of the three messages, so two are left unread in each data
        // row.
        QCOMPARE(FStore->UnreadCount(UserId), 2);
        // The index in Messages() serves as the row in the list, so the two must stay in the same
        // order.
        const int row = IndexOfMessage(form.Messages(), shown);
        QCOMPARE(GetListValue(form.View(), row, 5).toString(), QStringLiteral("Przeczytana"));
        // The title is escaped in the page, so the text looked for has to be escaped as well.
        QVERIFY(form.Html().contains(HtmlEscape(form.Current().Title)));
        if (shown == 2)
            QVERIFY(form.Html().contains(QStringLiteral("05.03.2026  ·  Wydania  ·  Ważna")));
        else // the separator stays without a category
            QVERIFY(form.Html().contains(QStringLiteral(">10.03.2026  ·  </div>")));
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Wiadomości: 3, nieprzeczytane: 2. Ostatnie pobieranie z serwera Varno: "
                                "10.03.2026 12:00."));
        // Both buttons need a current message; emptyStore checks the opposite case.
        QVERIFY(form.PrintButton()->isEnabled() && FindControl<QPushButton>(&form, "btnUnread")->isEnabled());
    }

    // An empty store says how messages come, and nothing can be printed or marked.
    void emptyStore()
    {
        TfrmAppMessages form(nullptr, FSettings, 0);
        QCOMPARE(ListRecordCount(form.View()), 0);
        QCOMPARE(form.View()->EmptyText(), QStringLiteral("<Brak wiadomości>"));
        QCOMPARE(form.Current().Id, 0);
        QVERIFY(form.Html().contains(QStringLiteral("„Pobierz teraz”")));
        QVERIFY(!form.PrintButton()->isEnabled());
        QVERIFY(!FindControl<QPushButton>(&form, "btnUnread")->isEnabled());
        QVERIFY(form.DownloadButton()->isEnabled());
        QCOMPARE(form.StatusText(), QStringLiteral("Wiadomości: 0, nieprzeczytane: 0. Ostatnie pobieranie z "
                                                   "serwera Varno: jeszcze nie pobierano."));
        // With messages stored but none listed, the page asks to choose one.
        Seed();
        // Switching the filter on and off makes the open window load the seeded messages and
        // leaves the filter as it was.
        FindControl<QCheckBox>(&form, "chkUnreadOnly")->setChecked(true);
        FindControl<QCheckBox>(&form, "chkUnreadOnly")->setChecked(false);
        form.SearchEdit()->setText(QStringLiteral("nic takiego"));
        // Loads at once, so the check does not depend on the typing pause.
        form.LoadList(0);
        QCOMPARE(form.Current().Id, 0);
        QVERIFY(form.Html().contains(QStringLiteral("Wybierz wiadomość z listy.")));
    }

    // Typing reloads once, after the pause; Enter at once; a search that drops the shown message
    // shows the first of the new list.
    void searchAndFilters()
    {
        Seed();
        TfrmAppMessages form(nullptr, FSettings, 2);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(QApplication::focusWidget(), form.SearchEdit());
        QCOMPARE(form.SearchTimer()->interval(), 400);
        QVERIFY(form.SearchTimer()->isSingleShot());

        // Typed without Polish letters, it still finds "Żółw i zając".
        QTest::keyClicks(form.SearchEdit(), QStringLiteral("zolw"));
        QVERIFY(form.SearchTimer()->isActive());
        QCOMPARE(ListRecordCount(form.View()), 3); // not yet
        QTRY_COMPARE(Column(form, 0), QStringList{"3"});
        QCOMPARE(form.Current().Id, 3);
        QCOMPARE(FocusedId(form), 3);

        form.SearchEdit()->clear();
        // Enter applies the emptied box immediately, so all three messages are back without
        // waiting for the timer.
        QTest::keyClick(form.SearchEdit(), Qt::Key_Return);
        QVERIFY(form.isVisible()); // Enter presses no button of the window
        QVERIFY(!form.SearchTimer()->isActive());
        QCOMPARE(Column(form, 0), (QStringList{"3", "2", "1"}));
        QCOMPARE(form.Current().Id, 3); // the message shown stays

        // The last day counts in full: message 2, from 9:00 on 5 March, stays, while message 3
        // from 10 March goes. Message 3 was the one shown, so the first of the new list takes its
        // place.
        form.DateFilter()->SetDateTo(QDate(2026, 3, 5));
        QCOMPARE(Column(form, 0), (QStringList{"2", "1"}));
        QCOMPARE(form.Filter().DateTo, QDate(2026, 3, 5));
        QCOMPARE(form.Current().Id, 2);
        // Lifts the date limit, so the next step tests the unread filter alone.
        form.DateFilter()->SetPreset(drpAll);
        // Only unread: 3 and 2 were read by showing them.
        QTest::mouseClick(FindControl<QCheckBox>(&form, "chkUnreadOnly"), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(form.Filter().UnreadOnly);
        QCOMPARE(Column(form, 0), QStringList{"1"});
        QCOMPARE(form.Current().Id, 1);
    }

    // Marked unread it stays shown; choosing another row and coming back reads it again.
    void markUnreadAndBack()
    {
        Seed();
        TfrmAppMessages form(nullptr, FSettings, 3);
        int changed = 0;
        // Set after the window has opened on message 3, so the marking of that message as read is
        // not counted.
        form.SetOnChanged([&] { ++changed; });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(FindControl<QPushButton>(&form, "btnUnread"), Qt::LeftButton);
        QCOMPARE(changed, 1);
        QCOMPARE(form.Current().Id, 3);
        QVERIFY(!form.Current().Read);
        QCOMPARE(GetListValue(form.View(), 0, 5).toString(), QStringLiteral("Nowa"));
        // A message already unread cannot be marked again, so the button is off.
        QVERIFY(!FindControl<QPushButton>(&form, "btnUnread")->isEnabled());
        QCOMPARE(FStore->UnreadCount(UserId), 3);

        // Row 1 is message 2: showing it marks it read and makes the second change. Going back to
        // row 0 reads message 3 again, the third change, and leaves only message 1 unread.
        form.View()->FocusRecord(1);
        QCOMPARE(form.Current().Id, 2);
        form.View()->FocusRecord(0);
        QCOMPARE(form.Current().Id, 3);
        QVERIFY(form.Current().Read);
        QCOMPARE(GetListValue(form.View(), 0, 5).toString(), QStringLiteral("Przeczytana"));
        QCOMPARE(FStore->UnreadCount(UserId), 1);
        QCOMPARE(changed, 3);
    }

    // "Pobierz teraz": one download at a time; its result reloads the list and says what came.
    void downloadNow()
    {
        FServer->Serve(ThreeMessages());
        // The server must be held before the click, or the download could end before the checks of
        // the running state.
        FServer->Hold();
        TfrmAppMessages form(nullptr, FSettings, 0);
        int changed = 0;
        form.SetOnChanged([&] { ++changed; });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.DownloadButton(), Qt::LeftButton);
        QVERIFY(form.Downloading());
        QVERIFY(!form.DownloadButton()->isEnabled());
        QCOMPARE(form.StatusText(), QStringLiteral("Pobieranie wiadomości z serwera Varno..."));
        form.StartDownload(); // a second request while one runs does nothing
        // The request is made in the background, so the test waits until the server has seen it.
        QTRY_COMPARE(FServer->Asked.load(), 1);
        FServer->Release();
        QTRY_VERIFY(!form.Downloading());
        // Checked again after the end, to show that the second request was dropped and not put off
        // until the first was done.
        QCOMPARE(FServer->Asked.load(), 1);
        QCOMPARE(form.StatusText(), QStringLiteral("Pobrano wiadomości: nowe 3, zmienione 0, wycofane 0."));
        QVERIFY(!form.StatusIsError());
        QCOMPARE(Column(form, 0), (QStringList{"3", "2", "1"}));
        QCOMPARE(form.Current().Id, 3);
        QVERIFY(form.DownloadButton()->isEnabled());
        // Only that a change was reported matters here, not how many times.
        QVERIFY(changed >= 1);
        QCOMPARE(FStore->Revision(), qint64(3));

        // Nothing new, then a failure: the store keeps what it has.
        FServer->Held = false;
        // The server no longer holds its answer, so the download may be over at any moment and the
        // test waits only for its end. The same set is served again, hence nothing new.
        QTest::mouseClick(form.DownloadButton(), Qt::LeftButton);
        QTRY_VERIFY(!form.Downloading());
        QCOMPARE(form.StatusText(), QStringLiteral("Nie ma nowych wiadomości."));
        // The server's text must appear in the status line after "Nie pobrano wiadomości: " and
        // also in the log.
        FServer->Fail(QStringLiteral("Brak połączenia z serwerem Varno: odmowa."));
        QTest::mouseClick(form.DownloadButton(), Qt::LeftButton);
        QTRY_VERIFY(!form.Downloading());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Nie pobrano wiadomości: Brak połączenia z serwerem Varno: odmowa."));
        QVERIFY(form.StatusIsError());
        QVERIFY(form.DownloadButton()->isEnabled());
        // The three messages downloaded earlier are still there after the failure.
        QCOMPARE(FStore->Count(), 3);
        QVERIFY(ReadLog().contains(QStringLiteral("Wiadomości z serwera Varno: Brak połączenia")));
    }

    // A window closed while its download runs leaves the store untouched by it.
    void closedDuringDownload()
    {
        FServer->Serve(ThreeMessages());
        FServer->Hold();
        auto form = std::make_unique<TfrmAppMessages>(nullptr, FSettings, 0);
        form->StartDownload();
        // Waits until the server has been asked, so the window is destroyed in the middle of a
        // download and not before it.
        QTRY_COMPARE(FServer->Asked.load(), 1);
        form.reset();
        // The answer is let go only after the window is gone.
        FServer->Release();
        // The background work has to end first, and the events it posted are then delivered below;
        // otherwise the store might be checked before a late result could reach it.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(FStore->Count(), 0);
        QCOMPARE(FStore->Revision(), qint64(0));
    }

    // The pane reads a page of the window's own: owner-only, rewritten for every message,
    // deleted with the window.
    void temporaryPage()
    {
        Seed();
        auto form = std::make_unique<TfrmAppMessages>(nullptr, FSettings, 3);
        QVERIFY(form->TempFile().isEmpty()); // no pane before the window is shown
        // The document to print comes from the pane, so before the window is shown Print refuses,
        // returns false and says why in the status line.
        QVERIFY(!form->Print());
        QCOMPARE(form->StatusText(), QStringLiteral("Wiadomość jeszcze się wczytuje - spróbuj za chwilę."));
        QVERIFY(form->StatusIsError());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QString file = form->TempFile();
        // The 36 characters in braces are the 32 hexadecimal digits, in upper case, and 4 dashes
        // of a unique identifier, which keeps the pages of two windows apart.
        QVERIFY(QRegularExpression(QStringLiteral("^Varno-wiadomosc-\\{[0-9A-F-]{36}\\}\\.html$"))
                    .match(QFileInfo(file).fileName())
                    .hasMatch());
        QCOMPARE(QFileInfo(file).absolutePath(), QDir(AppTempPageFolder()).absolutePath());
        // The mask leaves only the group and other bits, and none of them may be set; the owner's
        // rights are not looked at here.
        QCOMPARE(QFile::permissions(file) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(ReadFile(file), QByteArray("\xEF\xBB\xBF") + form->Html().toUtf8());
        QVERIFY(form->Browser()->toPlainText().contains(QStringLiteral("Żółw i zając")));

        // Another message is written into the same file, so the name stays while the content
        // changes.
        form->OpenMessage(1);
        QCOMPARE(form->TempFile(), file);
        QVERIFY(ReadFile(file).contains("Kopia bazy danych"));
        QVERIFY(form->Browser()->toPlainText().contains(QStringLiteral("Kopia bazy danych")));
        // Rewriting the page must not widen the rights it was created with.
        QCOMPARE(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        QTextDocument* printed = nullptr;
        // The replaced printer notes which document it was given, so the test can see what would
        // go to paper.
        form->SetPrinter([&](QTextDocument* ADocument, QWidget*) {
            printed = ADocument;
            return true;
        });
        QTest::mouseClick(form->PrintButton(), Qt::LeftButton);
        QVERIFY(printed && printed->toPlainText().contains(QStringLiteral("Kopia bazy danych")));

        form.reset();
        QVERIFY(!QFile::exists(file));
    }

    // The message reads as the window is drawn: a dark page with light text in the dark theme,
    // text at the window's scale; paper gets the page as written.
    void pageFollowsThemeAndScale_data() { AddThemeScaleRows(); }
    void pageFollowsThemeAndScale()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        // Theme and scale are set before the window is made, so it is built with them from the
        // start.
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        Seed();
        TfrmAppMessages form(nullptr, FSettings, 3);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        VerifyPageLook(form.Browser(), dark, scale, QStringLiteral("Zobacz"));
        // Message 3 contains a link, so the page has a link colour to be checked.
        QVERIFY(PageLookOf(form.Browser()).Link.isValid());
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("messages"), dark, scale));
        std::unique_ptr<QTextDocument> printed;
        form.SetPrinter([&](QTextDocument* ADocument, QWidget*) {
            // The clone belongs to the test, which looks at it after Print has returned.
            printed.reset(ADocument->clone());
            return true;
        });
        QVERIFY(form.Print());
        // The background is white in every row, dark theme included.
        QCOMPARE(printed->rootFrame()->frameFormat().background().color(), QColor(Qt::white));
        // Both settings hold for the whole program, so they are put back for the tests that
        // follow.
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    // A link to a web page goes to the system's browser; the pane keeps the message, and no other
    // kind of address is followed.
    void links()
    {
        Seed();
        TfrmAppMessages form(nullptr, FSettings, 3);
        QList<QUrl> opened;
        form.SetUrlOpener([&](const QUrl& AUrl) { opened << AUrl; });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QUrl source = form.Browser()->source();
        QVERIFY(form.Html().contains(QStringLiteral("href=\"https://varno.pl/porady\"")));
        // Emitting the signal acts as a click. Of the four addresses the first and third kinds
        // differ in fate: web and mail links reach the opener in this order, while the file and
        // script addresses are ignored.
        for (const QString& address :
             {QStringLiteral("https://varno.pl/porady"), QStringLiteral("mailto:a@b.pl"),
              QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)")})
            Q_EMIT form.Browser()->anchorClicked(QUrl(address));
        QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://varno.pl/porady")),
                                      QUrl(QStringLiteral("mailto:a@b.pl"))}));
        // None of the four, not even the local file, replaced the message in the pane.
        QCOMPARE(form.Browser()->source(), source);
        QVERIFY(form.Browser()->toPlainText().contains(QStringLiteral("Żółw i zając")));
    }

    // Without a database of the program the window does not open; the user is told why.
    void noConnection()
    {
        // The cast gives the lambda a pointer as its result type; a bare nullptr would have a type
        // of its own.
        FSettings.Stores = [] { return static_cast<TOrvelaServiceStores*>(nullptr); };
        TModalScript script;
        // The answer is prepared beforehand, because Execute does not return until its dialog has
        // been closed.
        script.ThenDialog(dbOk);
        QVERIFY(!TfrmAppMessages::Execute(FSettings, 0, {}));
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Title, QStringLiteral("Wiadomości"));
        QCOMPARE(script.Dialogs.at(0).Message,
                 QStringLiteral(
                     "Wiadomości wymagają połączenia z bazą danych programu (SQL Server albo SQLite)."));
        QVERIFY(ReadLog().contains(QStringLiteral("Nie otwarto wiadomości: Wiadomości wymagają połączenia")));
    }

    // Execute shows the window modally; marking read the message it opens with is no change,
    // marking it unread is.
    void executeReportsChanges()
    {
        Seed();
        int changed = 0;
        TModalScript script;
        // Runs while Execute is still waiting on the window, so the counter can be checked between
        // the steps.
        script.ThenWindow<TfrmAppMessages>([&](TfrmAppMessages* AForm) {
            QCOMPARE(AForm->Current().Id, 2);
            // Message 2 was marked read on opening, yet no change has been reported.
            QCOMPARE(changed, 0);
            QTest::mouseClick(FindControl<QPushButton>(AForm, "btnUnread"), Qt::LeftButton);
            QCOMPARE(changed, 1);
            // Closes the window, which lets Execute return.
            QTest::keyClick(AForm, Qt::Key_Escape);
        });
        QVERIFY(TfrmAppMessages::Execute(FSettings, 2, [&] { ++changed; }));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        // The message read on opening was marked unread again, so all three count as unread.
        QCOMPARE(FStore->UnreadCount(UserId), 3);
    }
};

// The class with Q_OBJECT is declared in this .cpp file, so its moc file has to be included here.
ORVELA_TEST_MAIN(TestAppMessagesForm)
#include "tst_uAppMessagesForm.moc"
