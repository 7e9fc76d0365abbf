#pragma once
// The window in which a user reads the maker's messages: a searchable, filterable list on the
// left, the chosen message as a page on the right, and the commands to download new messages now,
// mark the shown message unread again and print it. Opening a message marks it read for the
// signed-in user. The window is modal; the messages notifier opens it from its ribbon button, from
// the taskbar badge and by itself for an unread important message.
//
//   TfrmAppMessages::Execute(settings, importantId, [this] { RefreshUnread(); });
//
// The page the pane shows is kept in a temporary file of the window's own ("Varno-wiadomosc-"
// followed by a GUID, owner-only, in the user's cache folder), rewritten at every change and
// deleted with the window. Links in a message open in the system's browser or mail program; the
// pane keeps the message.

#include "servicedata/uAppMessageRepository.h"
#include "servicedata/uAppMessageSettings.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppListModel.h"

#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QTextBrowser;
class QTextDocument;
class TAppDateRangeFilter;

// The messages as the window lists them: the day, title, category, "Ważna" for an important one
// and whether the signed-in user has read it.
class TAppMessageListModel : public TAppRecordListModel<TAppMessage>
{
public:
    enum TColumn
    {
        mcId,
        mcDate,
        mcTitle,
        mcCategory,
        mcPriority,
        mcState
    };

    explicit TAppMessageListModel(QObject* AParent = nullptr);

    // Marks the listed message read or unread; false when it is not listed.
    bool SetRead(int AId, bool ARead);

protected:
    TAppCell Value(const TAppMessage& AMessage, int AColumn) const override;
};

class TfrmAppMessages : public TAppCodeForm
{
    Q_OBJECT
public:
    static constexpr int SearchDelayMs = 400;
    using TChangedProc = std::function<void()>;
    // Prints the shown page (the default asks the print dialog first); false when nothing printed.
    using TPrintProc = std::function<bool(QTextDocument* ADocument, QWidget* AParent)>;
    // Hands a link to the system (the default browser or mail program).
    using TOpenUrlProc = std::function<void(const QUrl& AUrl)>;

    // Raises EAppMessageError without the session's stores (ASettings.UsableStores).
    TfrmAppMessages(QWidget* AOwner, const TAppMessageSettings& ASettings, int AFocusId);
    ~TfrmAppMessages() override;

    // Shows the window modally on the message AFocusId (0: the newest of the list); AOnChanged is
    // told of every change of the read marks or of the stored messages made in it. False when the
    // window could not be opened (logged and shown).
    static bool Execute(const TAppMessageSettings& ASettings, int AFocusId, const TChangedProc& AOnChanged);

    // The filter the controls describe.
    TAppMessageFilter Filter() const;
    // Fills the list again and shows AFocusId when listed (0: the message shown), else the first.
    void LoadList(int AFocusId);
    // Shows the message (0: none) and marks it read.
    void OpenMessage(int AId);
    void MarkUnread();
    void StartDownload();
    // The print command: prints when the page is loaded, says why not otherwise.
    bool Print();

    void SetOnChanged(TChangedProc AOnChanged) { FOnChanged = std::move(AOnChanged); }
    void SetPrinter(TPrintProc APrinter) { FPrinter = std::move(APrinter); }
    void SetUrlOpener(TOpenUrlProc AOpener) { FOpenUrl = std::move(AOpener); }

    const TAppMessages& Messages() const { return FModel->Records(); }
    const TAppMessage& Current() const { return FCurrent; }
    const QString& Html() const { return FHtml; }
    const QString& TempFile() const { return FTempFile; }
    bool Downloading() const { return FDownloading; }

    QLineEdit* SearchEdit() const { return FSearch; }
    QTimer* SearchTimer() { return &FSearchTimer; }
    TAppDateRangeFilter* DateFilter() const { return FDates; }
    TAppListView* View() const { return FView; }
    QTextBrowser* Browser() const { return FBrowser; }
    QPushButton* DownloadButton() const { return FDownloadButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    QPushButton* CloseButton() const { return FCloseButton; }

protected:
    QWidget* InitialFocusControl() override;
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ShowPage();
    void LinkClicked(const QUrl& AUrl);
    void UpdateCommands();
    void DownloadDone(const TAppMessageDownload& ADownload);

    TAppMessageSettings FSettings;
    TAppMessageRepository* FRepository = nullptr; // the session's
    TAppMessageListModel* FModel = nullptr;
    TAppMessage FCurrent;
    QString FHtml;
    QLineEdit* FSearch = nullptr;
    QTimer FSearchTimer;
    TAppDateRangeFilter* FDates = nullptr;
    QCheckBox* FUnreadOnly = nullptr;
    TAppListView* FView = nullptr;
    QWidget* FHost = nullptr;
    QTextBrowser* FBrowser = nullptr;
    QString FTempFile;
    // The page as written, which paper gets whatever the screen's theme and scale.
    std::unique_ptr<QTextDocument> FPrintPage;
    bool FPageLoaded = false;
    QPushButton* FDownloadButton = nullptr;
    QPushButton* FUnreadButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    bool FDownloading = false;
    TAppJobCancelPtr FCancel;
    bool FLoading = false;
    TChangedProc FOnChanged;
    TPrintProc FPrinter;
    TOpenUrlProc FOpenUrl;
};
