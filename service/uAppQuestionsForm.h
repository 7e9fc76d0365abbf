#pragma once
// The window "Pytania i odpowiedzi": on its first page the maker's list of questions and answers
// (TAppFaqView), on the page "Moje pytania" the user's question threads (everyone's for an
// administrator) with the selected thread shown whole, and the commands to ask a new question,
// add an entry to a thread, close a thread and download threads and the list from the maker's
// service now.
//
//   TfrmAppQuestions::Execute(settings, 1, 0, [this] { RefreshUnread(); }, [&] { sent = true; });
//
// The window borrows the session's question and FAQ stores through its settings. It writes only
// the read state of a thread (when the thread is shown on "Moje pytania") and what its downloads
// bring; a question, entry or closing it sends reaches the tables with the download it starts
// right afterwards.
// Downloads and closings run in the background; their results are dropped once the window has
// closed.

#include "servicedata/uAppFaqUpdater.h"
#include "servicedata/uAppQuestionRepository.h"
#include "servicedata/uAppQuestionUpdater.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppListModel.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QLabel;
class QTextBrowser;
class TAppDateRangeFilter;
class TAppFaqRepository;
class TAppFaqView;

// The question threads as "Moje pytania" lists them: the number, the day asked, subject, area, state
// ("Nowa odpowiedź" for an answer not yet read), the last entry, the day of deletion and, for an
// administrator, the author.
class TAppQuestionListModel : public TAppRecordListModel<TAppQuestionThread>
{
public:
    enum TColumn
    {
        colNr,
        colDate,
        colSubject,
        colArea,
        colState,
        colLastEntry,
        colDeleteAt,
        colAuthor
    };

    // The author column shows only for AShowAuthor.
    TAppQuestionListModel(bool AShowAuthor, QObject* AParent);

protected:
    TAppCell Value(const TAppQuestionThread& AThread, int AColumn) const override;
};

class TfrmAppQuestions : public TAppCodeForm
{
    Q_OBJECT
public:
    using TClock = std::function<QDateTime()>;

    // Opens the window modally; false (after logging and showing why) when it could not be made.
    static bool Execute(const TAppQuestionSettings& ASettings, int APage, int AFocusId,
                        std::function<void()> AOnChanged, std::function<void()> AOnSent);

    // APage 1 opens on "Moje pytania", any other on the list of questions and answers; AFocusId
    // is the thread to select first (0: the first one). Raises EAppQuestionError without the
    // session's stores (ASettings.UsableStores).
    TfrmAppQuestions(QWidget* AOwner, const TAppQuestionSettings& ASettings, int APage, int AFocusId);
    ~TfrmAppQuestions() override;

    int ActivePage() const;
    void ShowPage(int APage);
    TAppQuestionFilter Filter() const;

    void LoadList(int AFocusId);
    void OpenThread(int AId);
    void StartDownload();
    void AskQuestion();
    void ReplyQuestion();
    void CloseQuestion();

    // The page of one thread: the subject, the meta line and every entry (the maker's rendered
    // from Markdown, the user's as plain text).
    static QString ThreadHtml(const TAppQuestionThread& AThread, bool AShowAuthor);

    TAppFaqView* FaqView() const { return FFaqView; }
    TAppLayoutGroup* Tabs() const { return FTabs; }
    TAppListView* View() const { return FView; }
    TAppDateRangeFilter* Dates() const { return FDates; }
    const TAppQuestionThread& Current() const { return FCurrent; }
    const QString& Html() const { return FHtml; }
    QTextBrowser* Browser() const { return FBrowser; }
    QPushButton* AskButton() const { return FAskButton; }
    QPushButton* ReplyButton() const { return FReplyButton; }
    QPushButton* CloseQuestionButton() const { return FCloseQuestionButton; }
    QPushButton* DownloadButton() const { return FDownloadButton; }
    QLabel* LimitLabel() const { return FLimitLabel; }
    bool Downloading() const { return FDownloading; }
    bool FaqDownloading() const { return FFaqDownloading; }
    bool Sending() const { return FSending; }
    void SetOnChanged(std::function<void()> AOnChanged) { FOnChanged = std::move(AOnChanged); }
    void SetOnSent(std::function<void()> AOnSent) { FOnSent = std::move(AOnSent); }
    void SetClock(TClock AClock) { FClock = std::move(AClock); }

    // The ask window (tests put their own in): true when the service accepted the text or the
    // user left the window while it was being sent; ASentId the question's or thread's number.
    using TAskRunner = std::function<bool(
        const TAppQuestionSettings& ASettings, TAppQuestionRepository* ARepository,
        TAppFaqRepository* AFaqRepository, bool AReply, const TAppQuestionThread& AThread, int& ASentId)>;
    void SetAskRunner(TAskRunner ARunner) { FAskRunner = std::move(ARunner); }

protected:
    QWidget* InitialFocusControl() override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void BuildLayout();
    void PageChanged();
    void MarkCurrentRead();
    void UpdateButtons();
    void UpdateStatus();
    void ShowHtml();
    void CreateBrowser();
    void OpenLink(const QUrl& AUrl);
    void OpenFocusedRow();
    void ThreadsDownloaded(const TAppQuestionDownload& ADownload);
    void FaqDownloaded(const TAppMessageDownload& ADownload);
    void DownloadFinished();
    QDateTime Now() const;

    TAppQuestionSettings FSettings;
    TAppQuestionRepository* FRepository = nullptr; // the session's
    TAppFaqRepository* FFaqRepository = nullptr;   // the session's
    TAppLayoutGroup* FTabs = nullptr;
    TAppLayoutGroup* FFaqPage = nullptr;
    TAppLayoutGroup* FThreadsPage = nullptr;
    QWidget* FFaqHost = nullptr;
    TAppFaqView* FFaqView = nullptr;
    TAppDateRangeFilter* FDates = nullptr;
    TAppListView* FView = nullptr;
    TAppQuestionListModel* FModel = nullptr;
    TAppQuestionThread FCurrent;
    QString FHtml;
    QWidget* FHost = nullptr;
    QTextBrowser* FBrowser = nullptr;
    QString FTempFile;
    QPushButton* FAskButton = nullptr;
    QPushButton* FReplyButton = nullptr;
    QPushButton* FCloseQuestionButton = nullptr;
    QPushButton* FDownloadButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    QLabel* FLimitLabel = nullptr;
    bool FDownloading = false;
    bool FFaqDownloading = false;
    bool FSending = false;
    QString FDownloadError;
    int FFocusAfterDownload = 0;
    TAppJobCancelPtr FCancel;
    bool FLoading = false;
    std::function<void()> FOnChanged;
    std::function<void()> FOnSent;
    TClock FClock;
    TAskRunner FAskRunner;
};
