#include "uServiceCommands.h"

#include "uAppMessagesNotifier.h"
#include "uAppQuestionsNotifier.h"

#include <QWidget>

void InstallServiceCommands(TOrvelaCommands& ACommands)
{
    // The messages window belongs to the notifier the main window attached to its ribbon.
    ACommands.AddAction(QStringLiteral("btnMessages"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Wiadomości"),
                        {.Caption = QStringLiteral("Wiadomości"),
                         .Hint = QStringLiteral("Poradniki i komunikaty Varno Software"),
                         .Icon = aiMail,
                         .Group = rgHelp},
                        [](const TOrvelaCommandCall& ACall) {
                            if (TAppMessagesNotifier* notifier = TAppMessagesNotifier::Find(ACall.MainWindow))
                                notifier->ShowWindow(0);
                        });
    // The questions notifier on the main window's ribbon opens its window: it knows the page to
    // open and keeps its count in step with what the user reads there.
    ACommands.AddAction(QStringLiteral("btnQuestions"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Pytania i odpowiedzi"),
                        {.Caption = QStringLiteral("Pytania i odpowiedzi"),
                         .Hint = QStringLiteral("Odpowiedzi Varno Software i Twoje pytania do Varno"),
                         .Icon = aiQuestion,
                         .Group = rgHelp},
                        [](const TOrvelaCommandCall& ACall) {
                            if (TAppQuestionsNotifier* notifier =
                                    TAppQuestionsNotifier::Find(ACall.MainWindow))
                                notifier->ShowWindow(-1);
                        });
}
