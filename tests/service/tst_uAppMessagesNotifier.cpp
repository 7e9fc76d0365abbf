#include "uMessageServerFake.h"
#include "uModalScript.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uAppLog.h"
#include "service/uAppMessagesForm.h"
#include "service/uAppMessagesNotifier.h"
#include "servicedata/uAppMessageRepository.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppTaskbarBadge.h"
#include "ui/uAppUi.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QThreadPool>
#include <memory>

namespace {

const QString Product = QStringLiteral("VARNO_ORVELA");
const QString BadgeKey = QStringLiteral("Wiadomosci");
constexpr int UserId = 7;

QString ReadLog()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The notifier on a ribbon of its own, over a store of its own, with the maker's service served
// in process, a clock of the test's and a stand-in for the messages window that records what it
// was asked to show.
class TestAppMessagesNotifier : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TMessageChannel> FChannel;
    TAppMessageRepository* FStore = nullptr;
    std::shared_ptr<TMessageServerFake> FServer;
    std::unique_ptr<TAppRibbon> FRibbon;
    TAppRibbonGroup* FGroup = nullptr;
    TAppMessagesNotifier* FNotifier = nullptr;
    QDateTime FNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    QList<int> FOpened;
    int FChecked = 0;

    TAppMessageSettings Settings(int AUserId = UserId) const { return FChannel->Settings(AUserId); }

    // The store as a check of AHoursAgo hours left it, with the messages.
    void Stored(const TAppMessages& AMessages, int AHoursAgo)
    {
        FStore->SetClock([this, AHoursAgo] { return FNow.addSecs(-3600 * AHoursAgo); });
        FStore->Apply(AMessages, AMessages.isEmpty() ? 0 : AMessages.last().Revision);
        FStore->SetClock([this] { return FNow; });
    }

    static TAppMessages Plain(int ACount)
    {
        TAppMessages messages;
        for (int i = 1; i <= ACount; ++i)
            messages << FakeMessage(i, QStringLiteral("Porada %1").arg(i), false,
                                    QDateTime(QDate(2026, 2, i), QTime(8, 0)));
        return messages;
    }

    static TAppMessages TwoImportant()
    {
        return {
            FakeMessage(5, QStringLiteral("Zmiana stawek"), true, QDateTime(QDate(2026, 3, 1), QTime(8, 0))),
            FakeMessage(6, QStringLiteral("Nowa wersja"), true, QDateTime(QDate(2026, 3, 2), QTime(8, 0)))};
    }

    void HourlyTick() { QVERIFY(QMetaObject::invokeMethod(FNotifier->CheckTimer(), "timeout")); }

    void WaitForCheck() { QTRY_VERIFY_WITH_TIMEOUT(!FNotifier->Checking(), 20000); }

private Q_SLOTS:
    void initTestCase()
    {
        InitializeAppUi();
        RegisterMessageSchema();
    }

    void init()
    {
        FChannel = std::make_unique<TMessageChannel>(Product);
        FStore = &FChannel->Store;
        FStore->SetClock([this] { return FNow; });
        FServer = FChannel->Server;
        FRibbon = std::make_unique<TAppRibbon>();
        FGroup = FRibbon->AddGroup(QStringLiteral("Pomoc"));
        FNotifier = TAppMessagesNotifier::Attach(FRibbon.get(), FGroup);
        FNotifier->SetClock([this] { return FNow; });
        FNotifier->SetWindowProc([this](const TAppMessageSettings&, int AFocusId,
                                        const std::function<void()>&) { FOpened << AFocusId; });
        FNotifier->SetOnChecked([this] { ++FChecked; });
        FOpened.clear();
        FChecked = 0;
    }

    void cleanup()
    {
        FRibbon.reset();
        FChannel->Finish();
        TAppTaskbarBadge::Clear();
        FStore = nullptr;
        FServer.reset();
        FChannel.reset();
    }

    // The button and the badge show the unread count; both open the window on the newest message.
    void unreadCount_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("twelve") << 12 << QStringLiteral("Wiadomości (12)")
                                << QStringLiteral("Nieprzeczytane wiadomości od Varno: 12.");
        QTest::newRow("none") << 0 << QStringLiteral("Wiadomości") << QString();
    }
    void unreadCount()
    {
        QFETCH(int, unread);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        Stored(Plain(14), 1);
        for (int id = 1; id <= 14 - unread; ++id)
            FStore->SetRead(id, UserId, true);
        QAction* button = FNotifier->Button();
        QCOMPARE(button->objectName(), QStringLiteral("btnMessages"));
        QCOMPARE(FGroup->IndexOfLink(button), 0);
        QCOMPARE(button->text(), QStringLiteral("Wiadomości"));

        FNotifier->ShowWindow(0); // before Start nothing opens
        QVERIFY(FOpened.isEmpty());
        FNotifier->Start(Settings());
        QCOMPARE(FNotifier->Unread(), unread);
        QCOMPARE(button->text(), caption);
        QCOMPARE(FNotifier->ButtonCaption(), caption);
        QCOMPARE(TAppTaskbarBadge::TotalCount(), unread);
        QCOMPARE(TAppTaskbarBadge::Description(), hint);

        QVERIFY(FRibbon->ClickItem(button));
        QVERIFY(TAppTaskbarBadge::FindAction(BadgeKey));
        TAppTaskbarBadge::FindAction(BadgeKey)();
        QCOMPARE(FOpened, (QList<int>{0, 0}));
        QCOMPARE(FServer->Asked.load(), 0); // checked an hour ago
    }

    // A sign-in checks only when the last check is 4 hours old; the hourly tick checks on the
    // same rule.
    void dueRule()
    {
        FServer->Serve(Plain(2));
        Stored(Plain(1), 3);
        FNotifier->Start(Settings());
        QVERIFY(FNotifier->CheckTimer()->isActive());
        QCOMPARE(FNotifier->CheckTimer()->interval(), 3600000);
        QVERIFY(!FNotifier->Checking());
        QCOMPARE(FServer->Asked.load(), 0);

        FNow = FNow.addSecs(3600 - 1);
        HourlyTick();
        QVERIFY(!FNotifier->Checking());
        FNow = FNow.addSecs(1);
        HourlyTick();
        QVERIFY(FNotifier->Checking());
        HourlyTick(); // one check at a time
        WaitForCheck();
        QCOMPARE(FServer->Asked.load(), 1);
        QCOMPARE(FChecked, 1);
        QVERIFY(FNotifier->LastResult().Error.isEmpty());
        QCOMPARE(FNotifier->LastResult().Applied.Added, 1);
        QCOMPARE(FNotifier->Unread(), 2);
        QCOMPARE(FNotifier->Button()->text(), QStringLiteral("Wiadomości (2)"));
        QCOMPARE(FStore->LastCheck(), FNow);
        QVERIFY(ReadLog().contains(
            QStringLiteral("Wiadomości z serwera Varno: nowych 1, zmienionych 0, wycofanych 0.")));
    }

    // A failed check stores no check time, yet the next automatic one waits 4 hours too.
    void failedCheckWaits()
    {
        FServer->Fail(QStringLiteral("Brak połączenia z serwerem Varno: serwis nie odpowiada."));
        FNotifier->Start(Settings()); // never checked: due
        WaitForCheck();
        QCOMPARE(FServer->Asked.load(), 1);
        QCOMPARE(FNotifier->LastResult().Error,
                 QStringLiteral("Brak połączenia z serwerem Varno: serwis nie odpowiada."));
        QVERIFY(!FStore->LastCheck().isValid());
        QVERIFY(ReadLog().contains(QStringLiteral(
            "Wiadomości z serwera Varno: Brak połączenia z serwerem Varno: serwis nie odpowiada.")));

        FNow = FNow.addSecs(3 * 3600);
        HourlyTick();
        FNotifier->Start(Settings()); // a sign-in follows the same rule
        QVERIFY(!FNotifier->Checking());
        FNow = FNow.addSecs(3600);
        HourlyTick();
        WaitForCheck();
        QCOMPARE(FServer->Asked.load(), 2);
        // Forced, a check runs whenever none is running.
        FNotifier->CheckInBackground(true);
        WaitForCheck();
        QCOMPARE(FServer->Asked.load(), 3);
    }

    // Two unread important messages: the older opens once no modal window is open, the newer after
    // the next check, unless it was read meanwhile; another user sees them too.
    void importantMessages()
    {
        FServer->Serve(TwoImportant());
        FNotifier->Start(Settings());
        WaitForCheck();
        QCOMPARE(FNotifier->PendingImportant(), 5);
        QVERIFY(FNotifier->ImportantTimer()->isActive());
        QCOMPARE(FNotifier->ImportantTimer()->interval(), 2000);

        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!FNotifier->ShowImportantIfIdle());
        QCOMPARE(FNotifier->PendingImportant(), 5);
        QVERIFY(FOpened.isEmpty());
        dialog.close();
        // The timer opens it, at most 2 seconds later.
        QTRY_COMPARE_WITH_TIMEOUT(FOpened, QList<int>{5}, 2500);
        QCOMPARE(FNotifier->PendingImportant(), 0);
        QVERIFY(!FNotifier->ImportantTimer()->isActive());

        // The next check offers the newer one; the older one, still unread, does not open again.
        FNotifier->CheckInBackground(true);
        WaitForCheck();
        QCOMPARE(FNotifier->PendingImportant(), 6);
        QVERIFY(FNotifier->ShowImportantIfIdle());
        QCOMPARE(FOpened, (QList<int>{5, 6}));
        FNotifier->Start(Settings());
        QCOMPARE(FNotifier->PendingImportant(), 0);
        QVERIFY(!FNotifier->ShowImportantIfIdle());

        // Another user: both again, the older first; read meanwhile, one no longer opens.
        FStore->SetRead(5, UserId + 1, true);
        FNotifier->Start(Settings(UserId + 1));
        QCOMPARE(FNotifier->PendingImportant(), 6);
    }

    // The important message opens in the messages window itself, shown on it and read there.
    void importantOpensTheWindow()
    {
        Stored(TwoImportant(), 1);
        TAppRibbon ribbon;
        TAppMessagesNotifier* notifier =
            TAppMessagesNotifier::Attach(&ribbon, ribbon.AddGroup(QStringLiteral("Pomoc")));
        notifier->SetClock([this] { return FNow; });
        notifier->Start(Settings());
        QCOMPARE(notifier->PendingImportant(), 5);
        QCOMPARE(notifier->Button()->text(), QStringLiteral("Wiadomości (2)"));
        TModalScript script;
        QString caption;
        script.ThenWindow<TfrmAppMessages>([&](TfrmAppMessages* AForm) {
            QCOMPARE(AForm->Current().Id, 5);
            QVERIFY(AForm->Current().Read);
            // The notifier counts again as soon as the window changes a read mark (opening with a
            // message is no change of the window's).
            caption = notifier->Button()->text();
            AForm->View()->FocusRecord(IndexOfMessage(AForm->Messages(), 6));
            QCOMPARE(AForm->Current().Id, 6);
            caption += QLatin1Char('|') + notifier->Button()->text();
            QTest::mouseClick(AForm->CloseButton(), Qt::LeftButton);
        });
        QVERIFY(notifier->ShowImportantIfIdle());
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(caption, QStringLiteral("Wiadomości (2)|Wiadomości"));
        QCOMPARE(notifier->Button()->text(), QStringLiteral("Wiadomości"));
        QCOMPARE(FStore->UnreadCount(UserId), 0);
    }

    // Gone with the main window during a check: the result is dropped, the badge left alone.
    void destroyedDuringCheck()
    {
        Stored(Plain(1), 5);
        FServer->Serve(Plain(3));
        FServer->Hold();
        FNotifier->Start(Settings());
        QVERIFY(FNotifier->Checking());
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 1);
        int told = 0;
        TAppTaskbarBadge::AddListener([&] { ++told; });
        FRibbon.reset();
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 0);
        QVERIFY(!TAppTaskbarBadge::FindAction(BadgeKey));
        const int toldAtClose = told;
        FServer->Held = false;
        FServer->Release();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(FStore->Count(), 1);
        QCOMPARE(FChecked, 0);
        QCOMPARE(told, toldAtClose);
    }

    void attachNeedsRibbonAndGroup()
    {
        QCOMPARE(ExceptionMessage([&] { TAppMessagesNotifier::Attach(nullptr, FGroup); }),
                 QStringLiteral("Wiadomości wymagają menedżera pasków i grupy wstążki."));
        QCOMPARE(ExceptionMessage([&] { TAppMessagesNotifier::Attach(FRibbon.get(), nullptr); }),
                 QStringLiteral("Wiadomości wymagają menedżera pasków i grupy wstążki."));
        QCOMPARE(TAppMessagesNotifier::Find(FRibbon.get()), FNotifier);
    }

    // Without a database of the program the notifier does nothing and says nothing; its button
    // still opens the window, which tells why.
    void withoutConnection()
    {
        TAppMessageSettings settings = Settings();
        settings.Stores = {};
        FNotifier->Start(settings);
        QVERIFY(!FNotifier->Checking());
        QCOMPARE(FServer->Asked.load(), 0);
        QCOMPARE(FNotifier->Unread(), 0);
        QVERIFY(FRibbon->ClickItem(FNotifier->Button()));
        QCOMPARE(FOpened, QList<int>{0});
    }
};

ORVELA_TEST_MAIN(TestAppMessagesNotifier)
#include "tst_uAppMessagesNotifier.moc"
