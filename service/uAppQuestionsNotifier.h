#pragma once
// The questions and answers on the main window's ribbon: the item "Pytania i odpowiedzi" shows
// how many of the user's threads carry a new answer of the maker ("Pytania i odpowiedzi (2)"),
// the taskbar badge shows the same number under the source "Odpowiedzi", and both open the
// questions and answers window. Every ten minutes the notifier downloads the question threads
// when they are due (every hour while a question waits for the maker, otherwise every four
// hours) and the list of questions and answers (every four hours), in the background.
//
//   TAppQuestionsNotifier* questions = TAppQuestionsNotifier::Attach(ribbon,
//   ribbon->FindItem("btnQuestions")); questions->Start(TOrvelaApp::QuestionSettings(session)); // after
//   every sign-in
//
// Nothing reaches the user as a dialog: every failure is logged, and the item only ever shows
// the count. Before Start nothing is read, downloaded or opened. Main thread only.

#include "servicedata/uAppMessageSettings.h"
#include "servicedata/uAppQuestionUpdater.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class TAppRibbon;
class TAppRibbonGroup;

class TAppQuestionsNotifier : public QObject
{
    Q_OBJECT
public:
    using TClock = std::function<QDateTime()>;
    // Opens the questions and answers window on a page (0 the list of questions and answers,
    // 1 "Moje pytania"); AChanged runs whenever the window changed what the count depends on,
    // ASent after each successful send. Tests put their own in.
    using TWindowOpener = std::function<void(const TAppQuestionSettings& ASettings, int APage,
                                             std::function<void()> AChanged, std::function<void()> ASent)>;

    static constexpr int CheckIntervalMs = 600000;
    static inline const QString BadgeKey = QStringLiteral("Odpowiedzi");

    // Owned by the ribbon; the item "btnQuestions" of the ribbon (made when the ribbon has none)
    // linked into ABar. EArgumentNilException without both.
    static TAppQuestionsNotifier* Attach(TAppRibbon* ABarManager, TAppRibbonGroup* ABar);
    // The notifier attached to a ribbon inside AWindow; none when there is none.
    static TAppQuestionsNotifier* Find(QObject* AWindow);
    ~TAppQuestionsNotifier() override;

    // Takes the signed-in user's settings: expired threads go, the count is shown and a check is
    // made. Called again after every change of user.
    void Start(const TAppQuestionSettings& ASettings);
    // Starts the downloads that are due (all of them with AForce) and not running already.
    void CheckInBackground(bool AForce);
    // Reads the count of new answers and shows it on the item and the badge.
    void RefreshUnread();
    // Opens the questions and answers window; a negative page opens "Moje pytania" when there
    // are new answers, else the list of questions and answers.
    void ShowWindow(int APage);
    // "Pytania i odpowiedzi", with " (n)" while there are new answers.
    QString ButtonCaption() const;
    // Hours between downloads of the threads.
    static int ThreadsIntervalHours(bool AHasWaiting) { return AHasWaiting ? 1 : 4; }

    QAction* Button() const { return FButton; }
    const TAppQuestionSettings& Settings() const { return FSettings; }
    int Unread() const { return FUnread; }
    bool Checking() const { return FChecking; }
    bool FaqChecking() const { return FFaqChecking; }
    const TAppQuestionUpdateResult& LastResult() const { return FLastResult; }
    const TAppMessageUpdateResult& LastFaqResult() const { return FLastFaqResult; }
    QTimer* CheckTimer() { return &FCheckTimer; }
    void SetOnChecked(std::function<void()> AOnChecked) { FOnChecked = std::move(AOnChecked); }
    void SetClock(TClock AClock) { FClock = std::move(AClock); }
    void SetWindowOpener(TWindowOpener AOpener) { FOpener = std::move(AOpener); }

private:
    TAppQuestionsNotifier(QObject* AOwner, QAction* AButton);

    QDateTime Now() const;
    void ThreadsDone(const TAppQuestionDownload& ADownload);
    void FaqDone(const TAppMessageDownload& ADownload);

    QPointer<QAction> FButton;
    TAppQuestionSettings FSettings;
    bool FStarted = false;
    bool FChecking = false;
    bool FFaqChecking = false;
    QDateTime FLastAttempt;
    QDateTime FFaqLastAttempt;
    int FUnread = 0;
    TAppQuestionUpdateResult FLastResult;
    TAppMessageUpdateResult FLastFaqResult;
    TAppJobCancelPtr FCancel;
    QTimer FCheckTimer;
    std::function<void()> FOnChecked;
    TClock FClock;
    TWindowOpener FOpener;
};
