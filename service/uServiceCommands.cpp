#include "uServiceCommands.h"

void InstallServiceCommands(TOrvelaCommands& ACommands)
{
    // The windows come with the service channel; until then the rows have no opener.
    ACommands.AddAction(QStringLiteral("btnMessages"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Wiadomości"));
    ACommands.AddAction(QStringLiteral("btnQuestions"), TOrvelaRight::Anyone(), cnNothing,
                        QStringLiteral("Pytania i odpowiedzi"));
}
