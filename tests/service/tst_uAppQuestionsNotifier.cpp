#include "uModalScript.h"
#include "uQuestionTestSupport.h"
#include "uTestSupport.h"

#include "service/uAppQuestionsForm.h"
#include "service/uAppQuestionsNotifier.h"
#include "ui/uAppListView.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppTaskbarBadge.h"

#include <QAction>
#include <QThreadPool>

namespace {

// The ribbon's item and its notifier, as the main window has them.
struct TRibbonBench
{
    TRibbonBench()
    {
        Notifier = TAppQuestionsNotifier::Attach(&Ribbon, Ribbon.AddGroup(QStringLiteral("Pomoc")));
        Item = Ribbon.FindItem(QStringLiteral("btnQuestions"));
        Notifier->SetClock([this] { return Now; });
    }
    // Lets every download started so far deliver its result.
    bool Settle()
    {
        return QTest::qWaitFor([this] { return !Notifier->Checking() && !Notifier->FaqChecking(); }, 10000);
    }

    TAppRibbon Ribbon;
    QAction* Item = nullptr;
    TAppQuestionsNotifier* Notifier = nullptr;
    // A day after the stores' own clock wrote the threads in: every download is due at Start.
    QDateTime Now = QDateTime::currentDateTime().addDays(1);
};

} // namespace

class TestAppQuestionsNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { TAppTaskbarBadge::Clear(); }

    void AttachNeedsTheRibbonAndItsGroup()
    {
        TAppRibbon ribbon;
        TAppRibbonGroup* group = ribbon.AddGroup(QStringLiteral("Pomoc"));
        const QString message =
            QStringLiteral("Pytania i odpowiedzi wymagają menedżera pasków i grupy wstążki.");
        QCOMPARE(ExceptionMessage([&] { TAppQuestionsNotifier::Attach(nullptr, group); }), message);
        QCOMPARE(ExceptionMessage([&] { TAppQuestionsNotifier::Attach(&ribbon, nullptr); }), message);
        // On a ribbon of its own the item is made and linked into the group.
        TAppQuestionsNotifier* notifier = TAppQuestionsNotifier::Attach(&ribbon, group);
        QVERIFY(notifier->Button());
        QCOMPARE(notifier->Button()->text(), QStringLiteral("Pytania i odpowiedzi"));
        QCOMPARE(group->IndexOfLink(notifier->Button()), 0);
        // The click opens nothing before the user is known.
        QVERIFY(ribbon.ClickItem(notifier->Button()));
    }

    void CountsNewAnswersOnTheItemAndTheBadge()
    {
        TQuestionDatabase db;
        db.Store.Apply({QuestionThread(1, 7, true), QuestionThread(2, 7, false), QuestionThread(3, 8, true)},
                       5, TAppQuestionLimit(), -1);
        TRibbonBench bench;
        QCOMPARE(bench.Item->text(), QStringLiteral("Pytania i odpowiedzi"));
        bench.Notifier->Start(db.Settings(7));
        QVERIFY(bench.Settle());

        QCOMPARE(bench.Notifier->Unread(), 1);
        QCOMPARE(bench.Item->text(), QStringLiteral("Pytania i odpowiedzi (1)"));
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 1);
        QCOMPARE(TAppTaskbarBadge::Description(), QStringLiteral("Nowe odpowiedzi Varno na pytania: 1."));

        db.Store.MarkRead(1, 7);
        bench.Notifier->RefreshUnread();
        QCOMPARE(bench.Item->text(), QStringLiteral("Pytania i odpowiedzi"));
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 0);

        // An administrator counts every user's threads, with read marks of his own.
        bench.Notifier->Start(db.Settings(1, true));
        QVERIFY(bench.Settle());
        QCOMPARE(bench.Item->text(), QStringLiteral("Pytania i odpowiedzi (2)"));
    }

    void ReadingAnAnswerInTheWindowClearsTheCount()
    {
        TQuestionDatabase db;
        db.Store.Apply({QuestionThread(1, 7, true)}, 5, TAppQuestionLimit(), -1);
        TRibbonBench bench;
        bench.Notifier->Start(db.Settings(7));
        QVERIFY(bench.Settle());
        QCOMPARE(bench.Item->text(), QStringLiteral("Pytania i odpowiedzi (1)"));

        TModalScript script;
        QString stateBefore;
        QString captionAfter;
        int badgeAfter = -1;
        QString stateAfter;
        script.ThenWindow<TfrmAppQuestions>([&](TfrmAppQuestions* AForm) {
            // Opened on the list of questions and answers: the thread waits there unread.
            stateBefore = GetListValue(AForm->View(), 0, TAppQuestionListModel::colState).toString();
            AForm->ShowPage(1);
            captionAfter = bench.Item->text();
            badgeAfter = TAppTaskbarBadge::TotalCount();
            stateAfter = GetListValue(AForm->View(), 0, TAppQuestionListModel::colState).toString();
            AForm->close();
        });
        bench.Notifier->ShowWindow(0);

        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(stateBefore, QStringLiteral("Nowa odpowiedź"));
        QCOMPARE(stateAfter, QStringLiteral("Odpowiedziano"));
        QCOMPARE(captionAfter, QStringLiteral("Pytania i odpowiedzi"));
        QCOMPARE(badgeAfter, 0);
        QCOMPARE(bench.Notifier->Unread(), 0);
    }

    void ChecksWhenDownloadsAreDue_data()
    {
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("threadAsks");
        QTest::addColumn<int>("faqAsks");
        // The first check runs at Start; the failed attempt sets when the next one is due.
        QTest::newRow("waiting, 59 min") << true << 59 << 1 << 1;
        QTest::newRow("waiting, 1 h") << true << 60 << 2 << 1;
        QTest::newRow("not waiting, 1 h") << false << 60 << 1 << 1;
        QTest::newRow("not waiting, 3 h 59 min") << false << 239 << 1 << 1;
        QTest::newRow("not waiting, 4 h") << false << 240 << 2 << 2;
        QTest::newRow("waiting, 4 h") << true << 240 << 2 << 2;
    }
    void ChecksWhenDownloadsAreDue()
    {
        QFETCH(bool, waiting);
        QFETCH(int, minutes);
        QFETCH(int, threadAsks);
        QFETCH(int, faqAsks);
        TQuestionDatabase db;
        db.Store.Apply({QuestionThread(1, 8, !waiting)}, 5, TAppQuestionLimit(), -1);
        TRibbonBench bench;
        int checks = 0;
        bench.Notifier->SetOnChecked([&checks] { ++checks; });
        bench.Notifier->Start(db.Settings(7));
        QVERIFY(bench.Settle());
        QCOMPARE(db.Server->Count(), 1);
        QCOMPARE(checks, 2);
        QVERIFY(!bench.Notifier->LastResult().Error.isEmpty());
        QVERIFY(!bench.Notifier->LastFaqResult().Error.isEmpty());

        bench.Now = bench.Now.addSecs(minutes * 60);
        QVERIFY(bench.Notifier->CheckTimer()->isActive());
        bench.Notifier->CheckInBackground(false); // what the timer's tick does
        QVERIFY(bench.Settle());
        QCOMPARE(db.Server->Count(), threadAsks);
        // Each finished download of either kind is reported once.
        QCOMPARE(checks - db.Server->Count(), faqAsks);
        QCOMPARE(bench.Notifier->CheckTimer()->interval(), 600000);
    }

    void ADownloadedAnswerShowsAtOnce()
    {
        TQuestionDatabase db;
        db.Server->Reply = [&db](const QString& AOperation, const QString& ARequest, int&) {
            const QJsonObject answered = QJsonObject{
                {QStringLiteral("id"), 4},
                {QStringLiteral("revision"), 2},
                {QStringLiteral("subject"), QStringLiteral("Kopia bazy")},
                {QStringLiteral("area"), QStringLiteral("Ogólne")},
                {QStringLiteral("status"), QStringLiteral("answered")},
                {QStringLiteral("author"),
                 QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Anna")}}},
                {QStringLiteral("createdAt"), QStringLiteral("2026-03-09T10:00:00")},
                {QStringLiteral("lastEntryAt"), QStringLiteral("2026-03-09T12:00:00")},
                {QStringLiteral("lastFrom"), QStringLiteral("varno")}};
            return AOperation == QStringLiteral("questions") ? db.Server->ThreadsPage(ARequest, {answered}, 2)
                                                             : QString();
        };
        TRibbonBench bench;
        int checked = 0;
        bench.Notifier->SetOnChecked([&checked] { ++checked; });
        bench.Notifier->Start(db.Settings(7));
        QVERIFY(bench.Settle());
        QCOMPARE(checked, 2);
        QVERIFY2(bench.Notifier->LastResult().Error.isEmpty(),
                 qPrintable(bench.Notifier->LastResult().Error));
        QCOMPARE(bench.Notifier->LastResult().Applied.Added, 1);
        QCOMPARE(bench.Item->text(), QStringLiteral("Pytania i odpowiedzi (1)"));
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 1);
    }

    void ShowWindowOpensThePageOfTheNews()
    {
        TQuestionDatabase db;
        TRibbonBench bench;
        QList<int> pages;
        bool sendInWindow = false;
        bench.Notifier->SetWindowOpener(
            [&](const TAppQuestionSettings&, int APage, std::function<void()>, std::function<void()> ASent) {
                pages << APage;
                if (sendInWindow)
                    ASent();
            });
        // Nothing opens before the user is known.
        bench.Notifier->ShowWindow(-1);
        QVERIFY(pages.isEmpty());

        bench.Notifier->Start(db.Settings(7));
        QVERIFY(bench.Settle());
        bench.Notifier->ShowWindow(-1);
        db.Store.Apply({QuestionThread(1, 7, true), QuestionThread(2, 7, true)}, 5, TAppQuestionLimit(), -1);
        bench.Notifier->ShowWindow(-1);
        QCOMPARE(pages, (QList<int>{0, 1}));
        QCOMPARE(db.Server->Count(), 1);
        int checks = 0;
        bench.Notifier->SetOnChecked([&checks] { ++checks; });

        // A send in the window brings the notifier's stores up to date at once, whatever is due.
        sendInWindow = true;
        TAppTaskbarBadge::RunAction();
        QVERIFY(bench.Settle());
        QCOMPARE(pages.size(), 3);
        QCOMPARE(db.Server->Count(), 2);
        QCOMPARE(checks, 2);
    }

    void WithoutAUsableDatabaseNothingIsCountedOrDownloaded()
    {
        TQuestionDatabase db;
        TAppQuestionSettings settings = db.Settings(7);
        settings.Messages.Stores = [] { return static_cast<TOrvelaServiceStores*>(nullptr); };
        TRibbonBench bench;
        bench.Notifier->Start(settings);
        QVERIFY(!bench.Notifier->Checking());
        QCOMPARE(bench.Item->text(), QStringLiteral("Pytania i odpowiedzi"));
        QCOMPARE(db.Server->Count(), 0);
    }

    void GoingAwayClearsTheBadgeAndDropsDownloads()
    {
        TQuestionDatabase db;
        db.Store.Apply({QuestionThread(1, 7, true)}, 5, TAppQuestionLimit(), -1);
        {
            TRibbonBench bench;
            bench.Notifier->Start(db.Settings(7));
            QCOMPARE(TAppTaskbarBadge::TotalCount(), 1);
            QVERIFY(TAppTaskbarBadge::FindAction(TAppQuestionsNotifier::BadgeKey));
            QVERIFY(bench.Notifier->Checking());
        }
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 0);
        QVERIFY(!TAppTaskbarBadge::FindAction(TAppQuestionsNotifier::BadgeKey));
        // The downloads still on their way find nobody to deliver to.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
};

ORVELA_TEST_MAIN(TestAppQuestionsNotifier)
#include "tst_uAppQuestionsNotifier.moc"
