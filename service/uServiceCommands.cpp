#include "uServiceCommands.h"

#include "uAppMessagesNotifier.h"

#include <QWidget>

void InstallServiceCommands(TOrvelaCommands& ACommands)
{
    // The messages window belongs to the notifier the main window attached to its ribbon.
    ACommands.AddAction(QStringLiteral("btnMessages"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Wiadomości"), [](const TOrvelaCommandCall& ACall) {
                            if (TAppMessagesNotifier* notifier = TAppMessagesNotifier::Find(ACall.MainWindow))
                                notifier->ShowWindow(0);
                        });
    // The questions window comes with the service channel; until then its row has no opener.
    ACommands.AddAction(QStringLiteral("btnQuestions"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Pytania i odpowiedzi"));
}
