#pragma once
// The window in which a user writes a new question to the maker ("Zadaj pytanie") or adds an
// entry to one of his question threads ("Dopisz do pytania"). While the user types it proposes
// entries of the maker's list of questions and answers that may already answer the question; it
// says what goes to the maker (the privacy notice, in full until the user's first successful
// send) and which technical information is sent along; it counts the characters of the content;
// and it sends in the background, closing once the service has accepted the text.
//
//   int sentId = 0;
//   if (TfrmAppQuestionAsk::Execute(settings, &store, &faqStore, aqmAsk, TAppQuestionThread(), sentId))
//       ... download the threads, select sentId ...
//
// The window writes no thread: after a successful send it stores only the limit of new questions
// that came back and that the user has seen the notice. A send still running when the window is
// closed is left to finish; its result is dropped.

#include "servicedata/uAppQuestionUpdater.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppListModel.h"

#include <QDateTime>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class TAppFaqRepository;
class TAppQuestionRepository;

enum TAppQuestionAskMode
{
    aqmAsk,
    aqmReply
};

// The store's database identifier, read before a send; false, with "Nie odczytano identyfikatora
// bazy programu: " and the reason on AForm's status line, when it cannot be read.
bool ReadQuestionDatabaseId(TAppCodeForm* AForm, TAppQuestionRepository& ARepository, QString& ADatabaseId);

// The questions and answers suggested while a question is written: the question and its category.
class TAppFaqSuggestionListModel : public TAppRecordListModel<TAppMessage>
{
public:
    enum TColumn
    {
        scId,
        scQuestion,
        scCategory
    };

    explicit TAppFaqSuggestionListModel(QObject* AParent = nullptr);

protected:
    TAppCell Value(const TAppMessage& AEntry, int AColumn) const override;
};

class TfrmAppQuestionAsk : public TAppCodeForm
{
    Q_OBJECT
public:
    static constexpr int SuggestDelayMs = 400;

    // True when the service accepted the text, or when the window was closed while sending;
    // ASentId is the question's number (ask) or the thread's (reply) after success, 0 otherwise.
    static bool Execute(const TAppQuestionSettings& ASettings, TAppQuestionRepository* ARepository,
                        TAppFaqRepository* AFaqRepository, TAppQuestionAskMode AMode,
                        const TAppQuestionThread& AThread, int& ASentId);

    // EArgumentNilException without the question store; AFaqRepository may be none (no
    // proposals).
    TfrmAppQuestionAsk(QWidget* AOwner, const TAppQuestionSettings& ASettings,
                       TAppQuestionRepository* ARepository, TAppFaqRepository* AFaqRepository,
                       TAppQuestionAskMode AMode, const TAppQuestionThread& AThread);
    ~TfrmAppQuestionAsk() override;

    void UpdateCounter();
    void UpdateSuggestions();
    TAppQuestionRequest Request() const;
    // The first fault of what was typed; empty when it may be sent.
    QString Validate() const;
    void Send();
    void OpenSuggestion(int AId);

    // Where the privacy notice names the data administrator and the contact for data matters
    // (program parameters); both empty when not configured. Tests put their own in.
    using TDataAdministratorReader = std::function<void(QString& AAdministrator, QString& AContact)>;
    static void SetDataAdministratorReader(TDataAdministratorReader AReader);

    TAppQuestionAskMode Mode() const { return FMode; }
    QLineEdit* SubjectEdit() const { return FSubject; }
    QComboBox* AreaCombo() const { return FArea; }
    QPlainTextEdit* ContentMemo() const { return FContent; }
    QLabel* CounterLabel() const { return FCounter; }
    TAppListView* SuggestView() const { return FSuggestView; }
    const TAppMessages& Suggestions() const { return FSuggestions->Records(); }
    QTimer* SuggestTimer() const { return FSuggestTimer; }
    QLabel* TechnicalLabel() const { return FTechnical; }
    QLabel* PrivacyLabel() const { return FPrivacy; }
    bool PrivacyFull() const { return FPrivacyFull; }
    QPushButton* PrivacyButton() const { return FPrivacyButton; }
    QPushButton* SendButton() const { return FSendButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    bool Sending() const { return FSending; }
    int SentId() const { return FSentId; }
    const TAppQuestionSendResult& LastResult() const { return FLastResult; }

protected:
    void ThemeChanged() override;
    QWidget* InitialFocusControl() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildLayout(const QString& APrivacyNotice, int ARetentionDays);
    void UpdateControls();
    void TextChanged();
    void SendDone(const TAppQuestionSendResult& AResult);

    TAppQuestionSettings FSettings;
    TAppQuestionRepository* FRepository = nullptr;
    TAppFaqRepository* FFaqRepository = nullptr;
    TAppQuestionAskMode FMode = aqmAsk;
    TAppQuestionThread FThread;
    QLineEdit* FSubject = nullptr;
    QComboBox* FArea = nullptr;
    QPlainTextEdit* FContent = nullptr;
    QLabel* FCounter = nullptr;
    TAppListView* FSuggestView = nullptr;
    TAppFaqSuggestionListModel* FSuggestions = nullptr;
    TAppQuestionTechnical FTechnicalInfo;
    QLabel* FTechnical = nullptr;
    QLabel* FPrivacy = nullptr;
    bool FPrivacyFull = false;
    QPushButton* FPrivacyButton = nullptr;
    QPushButton* FSendButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QTimer* FSuggestTimer = nullptr;
    bool FSending = false;
    TAppJobCancelPtr FCancel;
    int FSentId = 0;
    TAppQuestionSendResult FLastResult;
};
