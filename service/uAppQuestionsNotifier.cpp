#include "uAppQuestionsNotifier.h"

#include "servicedata/uAppFaqUpdater.h"
#include "servicedata/uOrvelaServiceStores.h"
#include "uAppQuestionsForm.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppIcons.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppTaskbarBadge.h"

#include <QAction>

namespace {

const QString ButtonName = QStringLiteral("btnQuestions");

} // namespace

TAppQuestionsNotifier::TAppQuestionsNotifier(QObject* AOwner, QAction* AButton)
    : QObject(AOwner), FButton(AButton), FCancel(NewJobCancel())
{
    setObjectName(QStringLiteral("QuestionsNotifier"));
    FCheckTimer.setInterval(CheckIntervalMs);
    connect(&FCheckTimer, &QTimer::timeout, this, [this] { CheckInBackground(false); });
    FOpener = [](const TAppQuestionSettings& ASettings, int APage, std::function<void()> AChanged,
                 std::function<void()> ASent) {
        TfrmAppQuestions::Execute(ASettings, APage, 0, std::move(AChanged), std::move(ASent));
    };
}

TAppQuestionsNotifier* TAppQuestionsNotifier::Attach(TAppRibbon* ABarManager, TAppRibbonGroup* ABar)
{
    if (!ABarManager || !ABar)
        throw EArgumentNilException(
            QStringLiteral("Pytania i odpowiedzi wymagają menedżera pasków i grupy wstążki."));
    const QString hint = QStringLiteral(
        "Pytania i odpowiedzi Varno Software oraz Twoje pytania do Varno (odpowiedzi w programie)");
    // The main window's ribbon has the item already, and its click runs through the command
    // table, whose row calls ShowWindow; on another ribbon the item is made here.
    QAction* button = ABarManager->FindItem(ButtonName);
    auto* notifier = new TAppQuestionsNotifier(ABarManager, button);
    if (!button) {
        button = ABarManager->AddItem(ButtonName, notifier->ButtonCaption(), hint, aiQuestion,
                                      [notifier] { notifier->ShowWindow(-1); });
        notifier->FButton = button;
    }
    button->setText(notifier->ButtonCaption());
    button->setToolTip(hint);
    button->setStatusTip(hint);
    if (ABar->IndexOfLink(button) < 0)
        ABar->InsertLink(button, rlMain);
    TAppTaskbarBadge::SetAction(BadgeKey, [self = QPointer<TAppQuestionsNotifier>(notifier)] {
        if (self)
            self->ShowWindow(-1);
    });
    return notifier;
}

TAppQuestionsNotifier* TAppQuestionsNotifier::Find(QObject* AWindow)
{
    return AWindow ? AWindow->findChild<TAppQuestionsNotifier*>() : nullptr;
}

TAppQuestionsNotifier::~TAppQuestionsNotifier()
{
    FCheckTimer.stop();
    // Downloads still on their way deliver nothing to a notifier that has gone.
    FCancel->Drop();
    TAppTaskbarBadge::SetAction(BadgeKey, nullptr);
    TAppTaskbarBadge::SetCount(BadgeKey, 0, QString());
}

QDateTime TAppQuestionsNotifier::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

void TAppQuestionsNotifier::Start(const TAppQuestionSettings& ASettings)
{
    FSettings = ASettings;
    FStarted = true;
    FCheckTimer.start();
    try {
        if (TOrvelaServiceStores* stores = FSettings.UsableStores()) {
            const int removed = stores->Questions.RemoveExpired(Now());
            if (removed > 0)
                LogInfoFmt(QStringLiteral("Pytania do Varno: usunięto %d pytań po terminie usunięcia."),
                           {removed});
        }
    } catch (const std::exception&) {
        LogError(QStringLiteral("Pytania i odpowiedzi z serwera Varno: ") +
                 ExceptionText(std::current_exception()));
    }
    RefreshUnread();
    CheckInBackground(false);
}

void TAppQuestionsNotifier::RefreshUnread()
{
    FUnread = 0;
    if (FStarted) {
        try {
            if (TOrvelaServiceStores* stores = FSettings.UsableStores())
                FUnread = stores->Questions.UnreadAnswers(FSettings.UserId(), FSettings.IsAdmin);
        } catch (const std::exception&) {
            LogWarning(QStringLiteral("Pytania do Varno - liczba nowych odpowiedzi: ") +
                       ExceptionText(std::current_exception()));
        }
    }
    if (FButton)
        FButton->setText(ButtonCaption());
    TAppTaskbarBadge::SetCount(
        BadgeKey, FUnread,
        FUnread > 0 ? Format(QStringLiteral("Nowe odpowiedzi Varno na pytania: %d."), {FUnread}) : QString());
}

QString TAppQuestionsNotifier::ButtonCaption() const
{
    QString caption = QStringLiteral("Pytania i odpowiedzi");
    if (FUnread > 0)
        caption += Format(QStringLiteral(" (%d)"), {FUnread});
    return caption;
}

void TAppQuestionsNotifier::CheckInBackground(bool AForce)
{
    if (!FStarted || (FChecking && FFaqChecking))
        return;
    bool threadsDue = false;
    bool faqDue = false;
    QString databaseId;
    qint64 threadsSince = 0;
    qint64 faqSince = 0;
    const QDateTime now = Now();
    // Counting from the later of the last successful check and the last attempt: a download that
    // fails is tried again after the interval, not at every tick.
    const auto due = [&now](const QDateTime& ALastCheck, const QDateTime& ALastAttempt, double AHours) {
        QDateTime base = ALastCheck;
        if (ALastAttempt.isValid() && (!base.isValid() || ALastAttempt > base))
            base = ALastAttempt;
        return !base.isValid() || base.msecsTo(now) >= qint64(AHours * 3600000.0);
    };
    try {
        TOrvelaServiceStores* stores = FSettings.UsableStores();
        if (!stores)
            return;
        const int hours = ThreadsIntervalHours(stores->Questions.HasWaiting());
        threadsDue = !FChecking && (AForce || due(stores->Questions.LastCheck(), FLastAttempt, hours));
        faqDue = !FFaqChecking && (AForce || due(stores->Faq.LastCheck(), FFaqLastAttempt, 4));
        if (threadsDue) {
            databaseId = stores->Questions.DatabaseId();
            threadsSince = stores->Questions.Revision();
        }
        if (faqDue)
            faqSince = stores->Faq.Revision();
    } catch (const std::exception&) {
        LogWarning(QStringLiteral("Pytania i odpowiedzi z serwera Varno: ") +
                   ExceptionText(std::current_exception()));
        return;
    }
    QPointer<TAppQuestionsNotifier> self(this);
    if (threadsDue) {
        FLastAttempt = now;
        FChecking = true;
        TAppQuestionUpdater::StartDownload(FSettings.QuestionServer(), FSettings.PublicKeyBytes(),
                                           FSettings.ProductCode(), FSettings.CurrentToken(), databaseId,
                                           threadsSince, FCancel,
                                           [self](const TAppQuestionDownload& ADownload) {
                                               if (self)
                                                   self->ThreadsDone(ADownload);
                                           });
    }
    if (faqDue) {
        FFaqLastAttempt = now;
        FFaqChecking = true;
        TAppFaqUpdater::StartDownload(FSettings.FaqListServer(), FSettings.PublicKeyBytes(),
                                      FSettings.ProductCode(), FSettings.CurrentToken(), faqSince, FCancel,
                                      [self](const TAppMessageDownload& ADownload) {
                                          if (self)
                                              self->FaqDone(ADownload);
                                      });
    }
}

void TAppQuestionsNotifier::ThreadsDone(const TAppQuestionDownload& ADownload)
{
    FChecking = false;
    FLastResult = TAppQuestionUpdateResult();
    try {
        if (TOrvelaServiceStores* stores = FSettings.UsableStores())
            FLastResult = TAppQuestionUpdater::Apply(stores->Questions, ADownload);
    } catch (const std::exception&) {
        FLastResult.Error = ExceptionText(std::current_exception());
    }
    if (!FLastResult.Error.isEmpty())
        LogWarning(FLastResult.Summary());
    else if (FLastResult.Applied.Changed())
        LogInfo(FLastResult.Summary());
    RefreshUnread();
    if (FOnChecked)
        FOnChecked();
}

void TAppQuestionsNotifier::FaqDone(const TAppMessageDownload& ADownload)
{
    FFaqChecking = false;
    FLastFaqResult = TAppMessageUpdateResult();
    try {
        if (TOrvelaServiceStores* stores = FSettings.UsableStores())
            FLastFaqResult = TAppFaqUpdater::Apply(stores->Faq, ADownload);
    } catch (const std::exception&) {
        FLastFaqResult.Error = ExceptionText(std::current_exception());
    }
    if (!FLastFaqResult.Error.isEmpty())
        LogWarning(TAppFaqUpdater::Summary(FLastFaqResult));
    else if (FLastFaqResult.Changed())
        LogInfo(TAppFaqUpdater::Summary(FLastFaqResult));
    if (FOnChecked)
        FOnChecked();
}

void TAppQuestionsNotifier::ShowWindow(int APage)
{
    if (!FStarted)
        return;
    RefreshUnread();
    if (APage < 0)
        APage = FUnread > 0 ? 1 : 0;
    bool sent = false;
    QPointer<TAppQuestionsNotifier> self(this);
    if (FOpener)
        FOpener(
            FSettings, APage,
            [self] {
                if (self)
                    self->RefreshUnread();
            },
            [&sent] { sent = true; });
    if (!self)
        return;
    RefreshUnread();
    // Whatever was sent reaches this notifier's count with a download made at once.
    if (sent)
        CheckInBackground(true);
}
