/*
 * Drives the window for asking a question, or adding to one, through its real widgets, over a
 * local question store and a server that answers in process. A click on the send button checks the
 * input at once; a refusal sets the status text and asks the server nothing. Accepted input goes
 * out in the background, so a test has to run the event loop until Sending() turns false before it
 * looks at the status, the stored limit or the privacy mark. A window that opens modally gets its
 * script queued first, because the call that opens it returns after it has closed.
 */
#include "uModalScript.h"
#include "uQuestionTestSupport.h"
#include "uTestSupport.h"

#include "foundation/uAppLog.h"
#include "service/uAppQuestionAskForm.h"
#include "ui/uAppDocumentView.h"
#include "ui/uAppTheme.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>

namespace {

// A window shown as the user sees it, with no data administrator configured.
std::unique_ptr<TfrmAppQuestionAsk> OpenAsk(TQuestionDatabase& ADb, TAppQuestionAskMode AMode = aqmAsk,
                                            const TAppQuestionThread& AThread = TAppQuestionThread())
{
    // The window is given bare pointers to the store and the FAQ inside ADb, so ADb must outlive
    // it. The tests declare the database before the window, and locals are destroyed in reverse
    // order.
    auto form =
        std::make_unique<TfrmAppQuestionAsk>(nullptr, ADb.Settings(), &ADb.Store, &ADb.Faq, AMode, AThread);
    // Without this the later checks of isVisible() would mean nothing: a window that was not shown
    // also counts as not visible.
    form->show();
    return form;
}

// Text of an exact length, for values on and just past a limit.
QString Repeat(int ACount)
{
    return QString(ACount, QLatin1Char('a'));
}

} // namespace

class TestAppQuestionAskForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The reader is static, so this one replacement covers the windows of all tests here. It
    // leaves both strings as it got them.
    void initTestCase()
    {
        TfrmAppQuestionAsk::SetDataAdministratorReader([](QString&, QString&) {});
    }

    // The rows also fix the order of the checks: subject, then area, then content. The first row
    // has both subject and area wrong and expects the subject's message. An area of -1 is the
    // combo box index for no selection.
    void RefusesWhatCannotBeSent_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("area");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("status");
        QTest::newRow("blank subject, no area") << QStringLiteral("  \t ") << -1 << QStringLiteral("Treść")
                                                << QStringLiteral("Wpisz temat pytania.");
        QTest::newRow("no area") << QStringLiteral("Faktura") << -1 << QStringLiteral("Treść")
                                 << QStringLiteral("Wybierz obszar pytania.");
        // Here the area is chosen and both texts are empty, so the message shows that the subject
        // is looked at before the content.
        QTest::newRow("subject before content")
            << QString() << 0 << QString() << QStringLiteral("Wpisz temat pytania.");
        // Line breaks and spaces alone count as no content.
        QTest::newRow("blank content")
            << QStringLiteral("Faktura") << 2 << QStringLiteral("\r\n  \n") << QStringLiteral("Wpisz treść.");
        // One character past the limit; the message gives both the limit and the number typed.
        QTest::newRow("content too long")
            << QStringLiteral("Faktura") << 2 << Repeat(1001)
            << QStringLiteral("Treść może mieć najwyżej 1000 znaków (wpisano 1001).");
        // The edit takes at most 150 characters: a longer subject cannot be typed at all.
        QTest::newRow("subject at its limit, no area")
            << Repeat(160) << -1 << QStringLiteral("Treść") << QStringLiteral("Wybierz obszar pytania.");
    }
    // A refusal is complete when the click returns, so nothing is waited for: the status is an
    // error, no send is running, the window stays open and the server has counted no request.
    void RefusesWhatCannotBeSent()
    {
        QFETCH(QString, subject);
        QFETCH(int, area);
        QFETCH(QString, content);
        QFETCH(QString, status);
        TQuestionDatabase db;
        auto form = OpenAsk(db);
        // Typed key by key, so the edit's own length limit applies: of 160 characters it keeps
        // 150, the subject passes and the area is what gets refused.
        QTest::keyClicks(form->SubjectEdit(), subject);
        form->AreaCombo()->setCurrentIndex(area);
        form->ContentMemo()->setPlainText(content);
        QTest::mouseClick(form->SendButton(), Qt::LeftButton);

        QCOMPARE(form->StatusText(), status);
        QVERIFY(form->StatusIsError());
        QVERIFY(!form->Sending());
        QVERIFY(form->isVisible());
        QCOMPARE(db.Server->Count(), 0);
    }

    // The counter must agree with the text that is sent, otherwise a user could be refused at a
    // count the window shows as allowed.
    void CountsTheContentAsItIsSent()
    {
        TQuestionDatabase db;
        auto form = OpenAsk(db);
        // Windows line breaks count as one character each; the ends do not count.
        const QString text = QStringLiteral("\r\n") + Repeat(498) + QStringLiteral("\r\n") + Repeat(499) +
                             QStringLiteral("\r\n\r\n  ");
        // The leading break and the trailing breaks and spaces are dropped, which leaves 498
        // characters, one break and 499 characters: 498 + 1 + 499 = 998.
        form->ContentMemo()->setPlainText(text);
        QCOMPARE(form->CounterLabel()->text(), QStringLiteral("998 / 1000"));
        // 500 + 1 + 499 is exactly 1000, which is still allowed and keeps the ordinary colour. The
        // key typed next makes it 1001 and turns the counter to the error colour.
        form->ContentMemo()->setPlainText(Repeat(500) + QStringLiteral("\n") + Repeat(499));
        QCOMPARE(form->CounterLabel()->text(), QStringLiteral("1000 / 1000"));
        QCOMPARE(form->CounterLabel()->palette().color(QPalette::WindowText), ThemeInfoTextColor());
        QTest::keyClick(form->ContentMemo(), Qt::Key_B);
        QCOMPARE(form->CounterLabel()->text(), QStringLiteral("1001 / 1000"));
        QCOMPARE(form->CounterLabel()->palette().color(QPalette::WindowText), ThemeErrorColor());
    }

    // The whole path of a success: normalised input, fields locked while sending, then the window
    // closing itself and the limit and the privacy mark being stored.
    void SendsAQuestionAndKeepsTheLimit()
    {
        TQuestionDatabase db;
        db.Server->Reply = [](const QString&, const QString&, int&) {
            return QStringLiteral(R"({"ok":true,"id":17,"revision":3,"limit":{"max":5,"days":7,"used":2}})");
        };
        auto form = OpenAsk(db);
        QVERIFY(form->PrivacyFull());
        // The spaces at the ends and the repeated ones inside are there to be removed: the body
        // must carry "Eksport do PDF".
        QTest::keyClicks(form->SubjectEdit(), QStringLiteral("  Eksport   do PDF "));
        // Chosen by its text, because the body carries the area's name and not its index.
        form->AreaCombo()->setCurrentIndex(form->AreaCombo()->findText(QStringLiteral("Wydruki")));
        form->ContentMemo()->setPlainText(QStringLiteral("Jak zapisać zestawienie?\r\nDziękuję"));
        QTest::mouseClick(form->SendButton(), Qt::LeftButton);
        // The result is delivered through the event loop, which has not run since the click, so
        // the sending state can be checked here without a race.
        QVERIFY(form->Sending());
        QCOMPARE(form->StatusText(), QStringLiteral("Wysyłanie pytania do serwera Varno..."));
        QVERIFY(!form->SubjectEdit()->isEnabled());
        QVERIFY(!form->SendButton()->isEnabled());
        QTRY_VERIFY(!form->Sending());

        QCOMPARE(form->SentId(), 17);
        QCOMPARE(form->StatusText(), QStringLiteral("Wysłano pytanie nr 17."));
        QFile log(LogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("Pytania do Varno: wysłano pytanie nr 17.")));
        // Success closes the window but does not destroy it; the test owns it, which is why its
        // number and status can still be read.
        QVERIFY(!form->isVisible());
        QCOMPARE(db.Server->Asked(), QStringList{QStringLiteral("question")});
        // The body is parsed and compared member by member, so this test does not depend on member
        // order. The Windows line break must arrive as a single line feed.
        const QJsonObject body = QJsonDocument::fromJson(db.Server->Bodies.constFirst().toUtf8()).object();
        QCOMPARE(body.value(QStringLiteral("subject")).toString(), QStringLiteral("Eksport do PDF"));
        QCOMPARE(body.value(QStringLiteral("area")).toString(), QStringLiteral("Wydruki"));
        QCOMPARE(body.value(QStringLiteral("content")).toString(),
                 QStringLiteral("Jak zapisać zestawienie?\nDziękuję"));
        QCOMPARE(db.Store.Limit().Max, 5);
        QCOMPARE(db.Store.Limit().Used, 2);
        // The next window shows the notice in one line.
        QVERIFY(db.Store.PrivacyShown(7));
        auto next = OpenAsk(db);
        QVERIFY(!next->PrivacyFull());
        QCOMPARE(next->PrivacyLabel()->text(), QuestionPrivacyHint(db.Store.RetentionDays()));
    }

    // A refusal by the server must lose nothing the user typed, yet the limit that came with it is
    // still stored.
    void ARefusalKeepsTheWindowAndStoresTheLimit()
    {
        TQuestionDatabase db;
        db.Server->Reply = [](const QString&, const QString&, int& AStatus) {
            AStatus = 429;
            return QStringLiteral(
                R"({"ok":false,"code":"QUESTION_LIMIT","limit":{"max":3,"days":14,"used":3}})");
        };
        auto form = OpenAsk(db);
        QTest::keyClicks(form->SubjectEdit(), QStringLiteral("Faktura"));
        form->AreaCombo()->setCurrentIndex(0);
        form->ContentMemo()->setPlainText(QStringLiteral("Treść"));
        QTest::mouseClick(form->SendButton(), Qt::LeftButton);
        QTRY_VERIFY(!form->Sending());

        QVERIFY(form->isVisible());
        QCOMPARE(form->SentId(), 0);
        // The sentence is built from the limit's own numbers, 3 and 14; the reply has no error
        // text of its own.
        QCOMPARE(form->StatusText(), QStringLiteral("Wykorzystano limit 3 pytań w ciągu 14 dni."));
        QVERIFY(form->StatusIsError());
        QCOMPARE(form->SubjectEdit()->text(), QStringLiteral("Faktura"));
        QVERIFY(form->SendButton()->isEnabled());
        QCOMPARE(db.Store.Limit().Max, 3);
        // Used 3 of 3, so the limit counts as reached.
        QVERIFY(db.Store.Limit().Reached(QDateTime::currentDateTime()));
        // A refused send does not mark the notice as shown.
        QVERIFY(!db.Store.PrivacyShown(7));
    }

    // In a reply the subject and area belong to the thread, so neither field is made. The thread's
    // subject takes the place of a typed one when similar FAQ entries are looked up.
    void RepliesWithTheThreadsSubjectAsTheQuery()
    {
        TQuestionDatabase db;
        TAppMessage entry;
        entry.Id = 5;
        entry.Revision = 1;
        entry.Title = QStringLiteral("Jak wystawić fakturę korygującą?");
        entry.Category = QStringLiteral("Faktury");
        entry.PublishedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
        entry.Content = QStringLiteral("W oknie faktury...");
        db.Faq.Apply({entry}, 1);
        db.Server->Reply = [](const QString&, const QString&, int&) {
            return QStringLiteral(R"({"ok":true,"revision":9})");
        };
        // The FAQ title has the same two words in other grammatical forms, so the entry is found
        // only if the search does not need exact words.
        TAppQuestionThread thread = QuestionThread(12, 7, true);
        thread.Subject = QStringLiteral("Faktura korygująca");

        auto form = OpenAsk(db, aqmReply, thread);
        QVERIFY(!form->SubjectEdit());
        QVERIFY(!form->AreaCombo());
        QCOMPARE(form->SubtitleText()->text(), QStringLiteral("Pytanie nr 12: Faktura korygująca"));
        // The proposals are there as soon as the window is open, with no wait for the typing
        // delay.
        QCOMPARE(form->Suggestions().size(), 1);
        QCOMPARE(form->Suggestions().constFirst().Id, 5);

        // Enter on a proposal shows its answer; the window stays as it was.
        TModalScript script;
        QString shown;
        // Queued before the key press, because the answer opens modally inside it. By the time the
        // key press returns, the title has been noted and the view closed.
        script.ThenWindow<TfrmAppDocumentView>([&shown](TfrmAppDocumentView* AView) {
            shown = AView->TitleText()->text();
            AView->close();
        });
        form->SuggestView()->setFocus();
        LocateListInteger(form->SuggestView(), 5, TAppFaqSuggestionListModel::scId);
        QTest::keyClick(form->SuggestView(), Qt::Key_Return);
        QCOMPARE(shown, QStringLiteral("Jak wystawić fakturę korygującą?"));
        QVERIFY(form->isVisible());

        // Nothing has been typed yet, so this click is refused and sends nothing; the list of
        // operations at the end holds just the one reply.
        QTest::mouseClick(form->SendButton(), Qt::LeftButton);
        QCOMPARE(form->StatusText(), QStringLiteral("Wpisz treść."));
        form->ContentMemo()->setPlainText(QStringLiteral("Jeszcze jedno"));
        QTest::mouseClick(form->SendButton(), Qt::LeftButton);
        QTRY_VERIFY(!form->Sending());
        // The server's answer has no id here. The number is the thread's own, 12.
        QCOMPARE(form->SentId(), 12);
        QCOMPARE(form->StatusText(), QStringLiteral("Wysłano dopisanie."));
        QCOMPARE(db.Server->Asked(), QStringList{QStringLiteral("questionreply")});
    }

    // Typing starts a delay, and the search runs when it ends. No FAQ entry was added, so the list
    // stays empty and shows its hint.
    void SuggestsOnceTheTypingStops()
    {
        TQuestionDatabase db;
        auto form = OpenAsk(db);
        QTest::keyClicks(form->SubjectEdit(), QStringLiteral("abc"));
        QVERIFY(form->SuggestTimer()->isActive());
        QCOMPARE(form->SuggestTimer()->interval(), TfrmAppQuestionAsk::SuggestDelayMs);
        QTRY_VERIFY(!form->SuggestTimer()->isActive());
        QVERIFY(form->Suggestions().isEmpty());
        QCOMPARE(form->SuggestView()->EmptyText(),
                 QStringLiteral("<Brak podobnych pytań - wpisz temat i treść>"));
    }

    // Closing the window does not call back a request already on its way, so Execute answers true:
    // the question may have reached the server. The number stays unknown, so it is 0.
    void ExecuteAnswersTrueWhenClosedWhileSending()
    {
        TQuestionDatabase db;
        // The service takes its time: the window is closed first.
        QSemaphore release;
        db.Server->Reply = [&release](const QString&, const QString&, int&) {
            release.acquire();
            return QStringLiteral(R"({"ok":true,"id":8,"revision":1})");
        };
        TModalScript script;
        script.ThenWindow<TfrmAppQuestionAsk>([](TfrmAppQuestionAsk* AForm) {
            QTest::keyClicks(AForm->SubjectEdit(), QStringLiteral("Faktura"));
            AForm->AreaCombo()->setCurrentIndex(0);
            AForm->ContentMemo()->setPlainText(QStringLiteral("Treść"));
            AForm->SendButton()->click();
            AForm->CancelButton()->click();
        });
        // Starts at a value Execute does not give here, so the 0 below proves that it was written.
        int sentId = -1;
        QVERIFY(TfrmAppQuestionAsk::Execute(db.Settings(), &db.Store, &db.Faq, aqmAsk, TAppQuestionThread(),
                                            sentId));
        QCOMPARE(sentId, 0);
        QVERIFY(script.Unexpected.isEmpty());
        // The order matters: let the worker go, wait until it has finished, then run the events. A
        // result still queued would be delivered by now and would show in the store. The wait also
        // keeps the semaphore alive while the worker uses it.
        release.release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // The late success was dropped: nothing was stored from it.
        QVERIFY(!db.Store.PrivacyShown(7));
    }

    // The FAQ is passed and only the store is null, so the exception can come from the store
    // alone.
    void WithoutAStoreTheWindowIsNotMade()
    {
        TQuestionDatabase db;
        QCOMPARE(ExceptionMessage([&] {
                     TfrmAppQuestionAsk form(nullptr, db.Settings(), nullptr, &db.Faq, aqmAsk,
                                             TAppQuestionThread());
                 }),
                 QStringLiteral("Okno pytania wymaga bazy pytań programu."));
    }
};

// The include of the .moc file after this is needed because the Q_OBJECT class is defined in a
// source file; without it the test would not link.
ORVELA_TEST_MAIN(TestAppQuestionAskForm)
#include "tst_uAppQuestionAskForm.moc"
