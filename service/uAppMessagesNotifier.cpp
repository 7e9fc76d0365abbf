#include "uAppMessagesNotifier.h"

#include "servicedata/uAppMessageRepository.h"
#include "servicedata/uAppMessageUpdater.h"
#include "servicedata/uOrvelaServiceStores.h"
#include "uAppMessagesForm.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppModalWindows.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppTaskbarBadge.h"

#include <QAction>

namespace {

const QString BadgeKey = QStringLiteral("Wiadomosci");
const QString ButtonName = QStringLiteral("btnMessages");
const QString LogPrefix = QStringLiteral("Wiadomości z serwera Varno: ");

QString BadgeHint(int AUnread)
{
    return AUnread > 0 ? Format(QStringLiteral("Nieprzeczytane wiadomości od Varno: %d."), {AUnread})
                       : QString();
}

} // namespace

TAppMessagesNotifier::TAppMessagesNotifier(QObject* AOwner)
    : QObject(AOwner), FWindowProc([](const TAppMessageSettings& ASettings, int AFocusId,
                                      const std::function<void()>& AOnChanged) {
          TfrmAppMessages::Execute(ASettings, AFocusId, AOnChanged);
      })
{
    setObjectName(QStringLiteral("AppMessagesNotifier"));
}

TAppMessagesNotifier* TAppMessagesNotifier::Attach(TAppRibbon* ARibbon, TAppRibbonGroup* ABar)
{
    if (!ARibbon || !ABar)
        throw EArgumentException(QStringLiteral("Wiadomości wymagają menedżera pasków i grupy wstążki."));
    auto* notifier = new TAppMessagesNotifier(ARibbon);
    QAction* button = ARibbon->FindItem(ButtonName);
    if (!button)
        button = ARibbon->AddItem(
            ButtonName, notifier->ButtonCaption(),
            QStringLiteral("Poradniki i komunikaty Varno Software pobierane z serwisu Varno: przeglądanie "
                           "i wyszukiwanie"),
            aiMail, [notifier] { notifier->ShowWindow(0); });
    notifier->FButton = button;
    button->setText(notifier->ButtonCaption());
    if (ABar->IndexOfLink(button) < 0)
        ABar->InsertLink(button, rlMain);

    notifier->FCancel = NewJobCancel();
    notifier->FCheckTimer.setInterval(CheckIntervalMs);
    connect(&notifier->FCheckTimer, &QTimer::timeout, notifier,
            [notifier] { notifier->CheckInBackground(false); });
    notifier->FImportantTimer.setInterval(ImportantIntervalMs);
    connect(&notifier->FImportantTimer, &QTimer::timeout, notifier,
            [notifier] { notifier->ShowImportantIfIdle(); });
    TAppTaskbarBadge::SetAction(BadgeKey, [self = QPointer<TAppMessagesNotifier>(notifier)] {
        if (self)
            self->ShowWindow(0);
    });
    return notifier;
}

TAppMessagesNotifier* TAppMessagesNotifier::Find(QObject* AWindow)
{
    return AWindow ? AWindow->findChild<TAppMessagesNotifier*>() : nullptr;
}

TAppMessagesNotifier::~TAppMessagesNotifier()
{
    // A check still running delivers nothing, and the badge forgets the source's count.
    if (FCancel)
        FCancel->Drop();
    FCheckTimer.stop();
    FImportantTimer.stop();
    TAppTaskbarBadge::SetAction(BadgeKey, {});
    TAppTaskbarBadge::SetCount(BadgeKey, 0, QString());
}

QDateTime TAppMessagesNotifier::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

TAppMessageRepository* TAppMessagesNotifier::Store() const
{
    TOrvelaServiceStores* stores = FSettings.UsableStores();
    return stores ? &stores->Messages : nullptr;
}

void TAppMessagesNotifier::Start(const TAppMessageSettings& ASettings)
{
    // Another user sees the important messages too, even those shown to the one before.
    if (FStarted && ASettings.UserId != FSettings.UserId)
        FShown.clear();
    FSettings = ASettings;
    FStarted = true;
    FCheckTimer.start();
    try {
        if (TAppMessageRepository* store = Store())
            ChoosePendingImportant(*store);
    } catch (...) {
        LogError(LogPrefix + ExceptionText(std::current_exception()));
    }
    RefreshUnread();
    CheckInBackground(false);
}

void TAppMessagesNotifier::CheckInBackground(bool AForce)
{
    if (!FStarted || FChecking)
        return;
    qint64 since = 0;
    QString product;
    try {
        TAppMessageRepository* store = Store();
        if (!store)
            return;
        QDateTime base = store->LastCheck();
        if (FLastAttempt.isValid() && (!base.isValid() || FLastAttempt > base))
            base = FLastAttempt;
        const bool due = AForce || !base.isValid() || base.secsTo(Now()) >= CheckDueSecs;
        if (!due)
            return;
        since = store->Revision();
        product = store->Product();
    } catch (...) {
        LogWarning(LogPrefix + ExceptionText(std::current_exception()));
        return;
    }
    // Also a check that fails waits 4 hours before the next one.
    FLastAttempt = Now();
    FChecking = true;
    TAppMessageUpdater::StartDownload(FSettings.MessageServer(), FSettings.PublicKey, product,
                                      FSettings.CurrentToken(), since, FCancel,
                                      [this](const TAppMessageDownload& ADownload) { CheckDone(ADownload); });
}

void TAppMessagesNotifier::CheckDone(const TAppMessageDownload& ADownload)
{
    FChecking = false;
    FLastResult = TAppMessageUpdateResult();
    try {
        if (TAppMessageRepository* store = Store()) {
            FLastResult = ApplyMessageDownload(*store, ADownload);
            if (FLastResult.Error.isEmpty())
                ChoosePendingImportant(*store);
        } else {
            FLastResult.Error = ADownload.Error;
        }
    } catch (...) {
        FLastResult.Error = ExceptionText(std::current_exception());
    }
    if (!FLastResult.Error.isEmpty())
        LogWarning(FLastResult.Summary());
    else if (FLastResult.Changed())
        LogInfo(FLastResult.Summary());
    RefreshUnread();
    if (FOnChecked)
        FOnChecked();
}

void TAppMessagesNotifier::ChoosePendingImportant(TAppMessageRepository& AStore)
{
    FPendingImportant = 0;
    for (const TAppMessage& message : AStore.UnreadImportant(FSettings.UserId))
        if (!FShown.contains(message.Id)) {
            FPendingImportant = message.Id;
            break;
        }
    if (FPendingImportant != 0)
        FImportantTimer.start();
    else
        FImportantTimer.stop();
}

bool TAppMessagesNotifier::ShowImportantIfIdle()
{
    if (FPendingImportant == 0) {
        FImportantTimer.stop();
        return false;
    }
    if (!ModalWindows().isEmpty())
        return false;
    const int id = FPendingImportant;
    FPendingImportant = 0;
    FImportantTimer.stop();
    FShown.append(id);
    ShowWindow(id);
    return true;
}

void TAppMessagesNotifier::ShowWindow(int AFocusId)
{
    if (!FStarted)
        return;
    if (FWindowProc) {
        const QPointer<TAppMessagesNotifier> self(this);
        FWindowProc(FSettings, AFocusId, [self] {
            if (self)
                self->RefreshUnread();
        });
        // The main window may have closed, and freed the notifier, while the window was shown.
        if (!self)
            return;
    }
    RefreshUnread();
}

void TAppMessagesNotifier::RefreshUnread()
{
    FUnread = 0;
    try {
        if (TAppMessageRepository* store = Store())
            FUnread = store->UnreadCount(FSettings.UserId);
    } catch (...) {
        FUnread = 0;
        LogWarning(QStringLiteral("Wiadomości z serwera Varno - liczba nieprzeczytanych: ") +
                   ExceptionText(std::current_exception()));
    }
    if (FButton)
        FButton->setText(ButtonCaption());
    TAppTaskbarBadge::SetCount(BadgeKey, FUnread, BadgeHint(FUnread));
}

QString TAppMessagesNotifier::ButtonCaption() const
{
    QString caption = QStringLiteral("Wiadomości");
    if (FUnread > 0)
        caption += Format(QStringLiteral(" (%d)"), {FUnread});
    return caption;
}
