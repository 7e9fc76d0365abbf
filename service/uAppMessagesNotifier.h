#pragma once
// Keeps the maker's messages current without the user's help and tells the user about unread
// ones: the ribbon button "Wiadomości" with the unread count in its caption, the same count on the
// taskbar badge (source "Wiadomosci"), a background check with the service every few hours, and
// the opening of an unread important message by itself as soon as no modal window is open.
//
//   FMessages = TAppMessagesNotifier::Attach(ribbon, helpGroup);   // once, with the ribbon
//   FMessages->Start(TOrvelaApp::MessageSettings(session));        // after every sign-in
//
// The button is the ribbon's item "btnMessages" when the ribbon has one (its click then runs
// through the main window's command table, whose row calls ShowWindow); otherwise Attach adds the
// item and its click calls ShowWindow itself.
//
// Timing: a check every hour starts a download when the later of the store's last successful
// check and the notifier's last attempt is 4 hours old, so a failing service is not asked again
// for 4 hours either; every Start checks once on the same rule. Each important message opens by
// itself at most once per program run and user, and only while it is unread.
//
// Everything runs on the main thread; the download itself is the background job of
// uAppMessageUpdater.h, whose result is dropped once the notifier is gone.

#include "servicedata/uAppMessageSettings.h"

#include <QAction> // held in a QPointer, which needs the complete type
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class TAppMessageRepository;
class TAppRibbon;
class TAppRibbonGroup;

class TAppMessagesNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr int CheckIntervalMs = 3600000;
    static constexpr int ImportantIntervalMs = 2000;
    static constexpr qint64 CheckDueSecs = 4 * 3600;
    using TClock = std::function<QDateTime()>;
    using TCheckedProc = std::function<void()>;
    // Opens the messages window; the default is TfrmAppMessages::Execute.
    using TWindowProc = std::function<void(const TAppMessageSettings& ASettings, int AFocusId,
                                           const std::function<void()>& AOnChanged)>;

    // Owned by the ribbon. EArgumentException without a ribbon or a group.
    static TAppMessagesNotifier* Attach(TAppRibbon* ARibbon, TAppRibbonGroup* ABar);
    // The notifier attached to the ribbon of the window (or below it); none when there is none.
    static TAppMessagesNotifier* Find(QObject* AWindow);
    ~TAppMessagesNotifier() override;

    // With the settings of the session just signed in (again after every change of user).
    void Start(const TAppMessageSettings& ASettings);
    // Opens the messages window on the message (0: the newest); nothing before Start.
    void ShowWindow(int AFocusId);
    // Starts a background check when one is due (always with AForce) and none runs.
    void CheckInBackground(bool AForce);
    // Reads the unread count again and shows it on the button and the badge.
    void RefreshUnread();
    // Opens the pending important message when no modal window is open; true when it did.
    bool ShowImportantIfIdle();
    // "Wiadomości", with " (n)" while n messages are unread.
    QString ButtonCaption() const;

    QAction* Button() const { return FButton; }
    const TAppMessageSettings& Settings() const { return FSettings; }
    int Unread() const { return FUnread; }
    bool Checking() const { return FChecking; }
    int PendingImportant() const { return FPendingImportant; }
    const TAppMessageUpdateResult& LastResult() const { return FLastResult; }
    const TCheckedProc& OnChecked() const { return FOnChecked; }
    void SetOnChecked(TCheckedProc AOnChecked) { FOnChecked = std::move(AOnChecked); }

    // Tests: the time of the due rule, and the window opener.
    void SetClock(TClock AClock) { FClock = std::move(AClock); }
    void SetWindowProc(TWindowProc AProc) { FWindowProc = std::move(AProc); }
    QTimer* CheckTimer() { return &FCheckTimer; }
    QTimer* ImportantTimer() { return &FImportantTimer; }

private:
    explicit TAppMessagesNotifier(QObject* AOwner);
    QDateTime Now() const;
    // The session's store (FSettings.UsableStores); none without one.
    TAppMessageRepository* Store() const;
    void ChoosePendingImportant(TAppMessageRepository& AStore);
    void CheckDone(const TAppMessageDownload& ADownload);

    QPointer<QAction> FButton;
    TAppMessageSettings FSettings;
    bool FStarted = false;
    bool FChecking = false;
    QDateTime FLastAttempt;
    int FUnread = 0;
    QList<int> FShown;
    int FPendingImportant = 0;
    TAppMessageUpdateResult FLastResult;
    TAppJobCancelPtr FCancel;
    QTimer FCheckTimer;
    QTimer FImportantTimer;
    TCheckedProc FOnChecked;
    TClock FClock;
    TWindowProc FWindowProc;
};
