#include "uModalScript.h"
#include "uQuestionTestSupport.h"
#include "uTestPageLook.h"
#include "uTestScreenshots.h"
#include "uTestSupport.h"

#include "foundation/uAppDate.h"
#include "service/uAppFaqView.h"
#include "service/uAppQuestionsForm.h"
#include "ui/uAppListView.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

std::unique_ptr<TfrmAppQuestions> OpenQuestions(TQuestionDatabase& ADb, int APage, int AUser = 7,
                                                bool AAdmin = false)
{
    auto form = std::make_unique<TfrmAppQuestions>(nullptr, ADb.Settings(AUser, AAdmin), APage, 0);
    form->show();
    return form;
}

} // namespace

class TestAppQuestionsForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    // The thread and the answers of the maker read as the window is drawn: a dark page with
    // light text in the dark theme, text at the window's scale.
    void ThreadPageFollowsThemeAndScale_data() { AddThemeScaleRows(); }
    void ThreadPageFollowsThemeAndScale()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TQuestionDatabase db;
        db.Store.Apply({QuestionThread(2, 7, true)}, 5, TAppQuestionLimit(), -1);
        auto form = OpenQuestions(db, 1);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        VerifyPageLook(form->Browser(), dark, scale, QStringLiteral("Jak to zrobić?"));
        SaveScreenshot(form.get(), ScreenshotName(QStringLiteral("questions"), dark, scale));
        // The answers of the maker on the other page read the same way.
        form->Tabs()->Tabs()->setCurrentIndex(0);
        QTRY_VERIFY(form->FaqView()->Browser());
        VerifyPageLook(form->FaqView()->Browser(), dark, scale);
        form.reset();
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    void OpeningOnMyQuestionsReadsTheFirstAnswer()
    {
        TQuestionDatabase db;
        db.Store.Apply({QuestionThread(1, 7, false), QuestionThread(2, 7, true)}, 5, TAppQuestionLimit(), -1);
        int changed = 0;
        auto form = std::make_unique<TfrmAppQuestions>(nullptr, db.Settings(7), 1, 2);
        form->SetOnChanged([&changed] { ++changed; });
        // The thread asked for is selected and was marked read while the window was made.
        QCOMPARE(form->Current().Id, 2);
        QCOMPARE(db.Store.UnreadAnswers(7, false), 0);
        QCOMPARE(GetListValue(form->View(), ListFocusedIndex(form->View()), TAppQuestionListModel::colState)
                     .toString(),
                 QStringLiteral("Odpowiedziano"));
        QVERIFY(form->Html().contains(QStringLiteral("Pytanie 2")));
        QCOMPARE(changed, 0);
    }

    void OnTheFaqPageTheAnswerWaitsUntilMyQuestionsIsShown()
    {
        TQuestionDatabase db;
        db.Store.Apply({QuestionThread(3, 7, true)}, 5, TAppQuestionLimit(), -1);
        auto form = OpenQuestions(db, 0);
        int changed = 0;
        form->SetOnChanged([&changed] { ++changed; });
        QCOMPARE(form->ActivePage(), 0);
        QCOMPARE(GetListValue(form->View(), 0, TAppQuestionListModel::colState).toString(),
                 QStringLiteral("Nowa odpowiedź"));
        QCOMPARE(db.Store.UnreadAnswers(7, false), 1);

        form->Tabs()->Tabs()->setCurrentIndex(1);
        QCOMPARE(GetListValue(form->View(), 0, TAppQuestionListModel::colState).toString(),
                 QStringLiteral("Odpowiedziano"));
        QCOMPARE(db.Store.UnreadAnswers(7, false), 0);
        QCOMPARE(changed, 1);
        QCOMPARE(form->StatusText(),
                 QStringLiteral("Pytania: 1, nowe odpowiedzi: 0. Ostatnie pobieranie z serwera Varno: ") +
                     DateTimeText(db.Store.LastCheck()) + QLatin1Char('.'));
    }

    void AnAdministratorSeesEveryUsersQuestions()
    {
        TQuestionDatabase db;
        db.Store.Apply({QuestionThread(1, 7, false), QuestionThread(2, 8, true)}, 5, TAppQuestionLimit(), -1);
        auto user = OpenQuestions(db, 1, 7);
        QCOMPARE(ListRecordCount(user->View()), 1);
        QVERIFY(user->View()->isColumnHidden(TAppQuestionListModel::colAuthor));
        QVERIFY(!user->Html().contains(QStringLiteral("  ·  Użytkownik 7")));

        auto admin = OpenQuestions(db, 1, 1, true);
        QCOMPARE(ListRecordCount(admin->View()), 2);
        QVERIFY(!admin->View()->isColumnHidden(TAppQuestionListModel::colAuthor));
        QCOMPARE(GetListValue(admin->View(), 0, TAppQuestionListModel::colAuthor).toString(),
                 QStringLiteral("Użytkownik 8"));
        QVERIFY(admin->Html().contains(QStringLiteral("  ·  Użytkownik 8")));
        // The administrator's reading is his own: the author still has the answer to read.
        QCOMPARE(db.Store.UnreadAnswers(8, false), 1);
    }

    void ButtonsFollowTheThreadAndTheLimit()
    {
        TQuestionDatabase db;
        TAppQuestionThread waiting = QuestionThread(1, 7, true);
        TAppQuestionEntry more = waiting.Entries.constFirst();
        more.Id = 50;
        waiting.Entries << more;
        more.Id = 51;
        waiting.Entries << more;
        waiting.Status = aqsInProgress;
        waiting.LastFrom = aqfClient;
        TAppQuestionLimit limit;
        limit.Max = 5;
        limit.Days = 7;
        limit.Used = 5;
        db.Store.Apply({waiting}, 5, limit, -1);
        auto form = OpenQuestions(db, 1);

        QVERIFY(!form->ReplyButton()->isEnabled());
        QCOMPARE(form->ReplyButton()->toolTip(),
                 QStringLiteral("Poczekaj na odpowiedź Varno - przed odpowiedzią można dopisać jeden wpis"));
        QVERIFY(form->CloseQuestionButton()->isEnabled());
        QVERIFY(!form->AskButton()->isEnabled());
        QCOMPARE(form->AskButton()->toolTip(), QStringLiteral("Wykorzystano limit 5 pytań w ciągu 7 dni"));
        QCOMPARE(form->LimitLabel()->text(), form->AskButton()->toolTip());
    }

    void ThreadPageShowsUserTextAsText()
    {
        TAppQuestionThread thread = QuestionThread(9, 7, true);
        thread.Entries[0].Content = QStringLiteral("a < b\r\ndruga linia");
        thread.Entries[0].Author = QString();
        thread.DeleteAt = QDateTime(QDate(2026, 6, 1), QTime(0, 0));
        const QString html = TfrmAppQuestions::ThreadHtml(thread, false);
        QVERIFY(html.contains(QStringLiteral("<p class=\"text\">a &lt; b<br>druga linia</p>")));
        // Markup the user typed is shown as typed, never applied.
        thread.Entries[0].Content = QStringLiteral("<b>x</b>\nline2");
        QVERIFY(TfrmAppQuestions::ThreadHtml(thread, false)
                    .contains(QStringLiteral("<p class=\"text\">&lt;b&gt;x&lt;/b&gt;<br>line2</p>")));
        QVERIFY(html.contains(QStringLiteral("<div class=\"who\">Klient  ·  ")));
        QVERIFY(html.contains(
            QStringLiteral("<div class=\"entry varno\"><div class=\"who\">Varno Software  ·  ")));
        QVERIFY(html.contains(QStringLiteral("<strong>właśnie</strong>")));
        QVERIFY(html.contains(QStringLiteral("Nr 9  ·  Ogólne  ·  Odpowiedziano  ·  usunięcie 01.06.2026")));
        QVERIFY(html.indexOf(QStringLiteral(".entry{")) < html.indexOf(QStringLiteral("</head>")));
    }

    void AFailedDownloadSaysWhyOnce()
    {
        TQuestionDatabase db;
        auto form = OpenQuestions(db, 1);
        QCOMPARE(form->View()->EmptyText(),
                 QStringLiteral("<Brak pytań - „Zadaj pytanie…” wysyła pytanie do Varno Software>"));
        int changed = 0;
        form->SetOnChanged([&changed] { ++changed; });
        QTest::mouseClick(form->DownloadButton(), Qt::LeftButton);
        QVERIFY(form->Downloading());
        QVERIFY(!form->DownloadButton()->isEnabled());
        QCOMPARE(form->StatusText(), QStringLiteral("Pobieranie pytań i odpowiedzi z serwera Varno..."));
        QTRY_VERIFY(!form->Downloading() && !form->FaqDownloading());
        // Both failed: only the threads' failure is told.
        QCOMPARE(form->StatusText(), QStringLiteral("Nie pobrano pytań: Pytania do Varno są chwilowo "
                                                    "niedostępne na serwerze - spróbuj później."));
        QVERIFY(form->StatusIsError());
        QCOMPARE(changed, 1);
        QVERIFY(form->DownloadButton()->isEnabled());
    }

    void AQuestionSentIsSelectedOnceDownloaded()
    {
        TQuestionDatabase db;
        db.Server->Reply = [&db](const QString& AOperation, const QString& ARequest, int&) {
            const QJsonObject thread{{QStringLiteral("id"), 31},
                                     {QStringLiteral("revision"), 1},
                                     {QStringLiteral("subject"), QStringLiteral("Nowe pytanie")},
                                     {QStringLiteral("area"), QStringLiteral("Ogólne")},
                                     {QStringLiteral("status"), QStringLiteral("new")},
                                     {QStringLiteral("author"), QJsonObject{{QStringLiteral("id"), 7}}},
                                     {QStringLiteral("createdAt"), QStringLiteral("2026-03-09T10:00:00")},
                                     {QStringLiteral("lastEntryAt"), QStringLiteral("2026-03-09T10:00:00")},
                                     {QStringLiteral("lastFrom"), QStringLiteral("client")}};
            return AOperation == QStringLiteral("questions") ? db.Server->ThreadsPage(ARequest, {thread}, 1)
                                                             : QString();
        };
        db.Store.Apply({QuestionThread(1, 7, false)}, 0, TAppQuestionLimit(), -1);
        auto form = OpenQuestions(db, 0);
        int sent = 0;
        form->SetOnSent([&sent] { ++sent; });
        form->SetAskRunner([](const TAppQuestionSettings&, TAppQuestionRepository*, TAppFaqRepository*,
                              bool AReply, const TAppQuestionThread&, int& ASentId) {
            ASentId = AReply ? 0 : 31;
            return !AReply;
        });
        QTest::mouseClick(form->AskButton(), Qt::LeftButton);
        QCOMPARE(form->ActivePage(), 1);
        QCOMPARE(sent, 1);
        QCOMPARE(form->Current().Id, 1);
        QTRY_VERIFY(!form->Downloading() && !form->FaqDownloading());
        QCOMPARE(form->Current().Id, 31);
        QCOMPARE(ListFocusedInteger(form->View(), TAppQuestionListModel::colNr), 31);
    }

    void ClosingAQuestionAsksFirstThenDownloads()
    {
        TQuestionDatabase db;
        db.Store.Apply({QuestionThread(4, 7, true)}, 5, TAppQuestionLimit(), -1);
        db.Server->Reply = [](const QString& AOperation, const QString&, int& AStatus) {
            if (AOperation == QStringLiteral("questionclose"))
                return QStringLiteral(R"({"ok":true,"revision":6})");
            AStatus = 503;
            return QStringLiteral(R"({"ok":false,"code":"QUESTIONS_UNAVAILABLE"})");
        };
        auto form = OpenQuestions(db, 1);
        int sent = 0;
        form->SetOnSent([&sent] { ++sent; });
        TModalScript script;
        script.ThenDialog(dbNo);
        QTest::mouseClick(form->CloseQuestionButton(), Qt::LeftButton);
        QCOMPARE(script.Dialogs.constFirst().Message,
                 QStringLiteral("Zamknąć pytanie nr 4 „Pytanie 4”? Zamkniętego pytania nie można otworzyć - "
                                "kolejne sprawy wysyłaj jako nowe pytanie."));
        QCOMPARE(db.Server->Count(), 0);

        script.ThenDialog(dbYes);
        QTest::mouseClick(form->CloseQuestionButton(), Qt::LeftButton);
        QVERIFY(form->Sending());
        QVERIFY(!form->AskButton()->isEnabled());
        QCOMPARE(form->StatusText(), QStringLiteral("Zamykanie pytania na serwerze Varno..."));
        QTRY_VERIFY(!form->Sending() && !form->Downloading() && !form->FaqDownloading());
        QCOMPARE(sent, 1);
        QCOMPARE(db.Server->Asked(),
                 (QStringList{QStringLiteral("questionclose"), QStringLiteral("questions")}));
        const QJsonObject body = QJsonDocument::fromJson(db.Server->Bodies.constFirst().toUtf8()).object();
        QCOMPARE(body.value(QStringLiteral("id")).toInt(), 4);
        QVERIFY(script.Unexpected.isEmpty());
    }

    void WithoutADatabaseTheWindowSaysSo()
    {
        TQuestionDatabase db;
        TAppQuestionSettings settings = db.Settings();
        settings.Messages.Stores = [] { return static_cast<TOrvelaServiceStores*>(nullptr); };
        TModalScript script;
        script.ThenDialog(dbOk);
        QVERIFY(!TfrmAppQuestions::Execute(settings, 1, 0, {}, {}));
        QCOMPARE(script.Dialogs.size(), 1);
        QCOMPARE(
            script.Dialogs.constFirst().Message,
            QStringLiteral("Pytania i odpowiedzi wymagają połączenia z bazą danych programu (SQL Server albo "
                           "SQLite)."));
    }
};

ORVELA_TEST_MAIN(TestAppQuestionsForm)
#include "tst_uAppQuestionsForm.moc"
