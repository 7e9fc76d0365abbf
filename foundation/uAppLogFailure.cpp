/*
 * Keeps one shared record, under a single mutex, of which log files are paused after a failed
 * write and which have already been reported. A failure starts or restarts the file's pause and
 * hands back the notice only the first time for that name. A successful write lifts the pause but
 * leaves the name marked as reported, until ResetLogFailure clears both.
 */
#include "uAppLogFailure.h"

#include "uAppFormat.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QSet>

namespace {

struct TLogFailureState
{
    QMutex Lock;
    TLogFailureNotice Notice;
    QHash<QString, QDeadlineTimer> Pauses; // by file name
    QSet<QString> Noticed;
};

TLogFailureState& State()
{
    static TLogFailureState state;
    return state;
}

} // namespace

void SetLogFailureNotice(TLogFailureNotice ANotice)
{
    QMutexLocker locker(&State().Lock);
    State().Notice = std::move(ANotice);
}

QString LogFailureText(const QString& AFileName)
{
    return Format(QStringLiteral("Nie można zapisać logu programu (plik %s). Praca trwa dalej, ale wpisy do "
                                 "pliku logu są pomijane - sprawdź miejsce na dysku i prawa do tego pliku."),
                  {AFileName});
}

bool LogFileMayBeTried(const QString& AFileName)
{
    QMutexLocker locker(&State().Lock);
    const auto pause = State().Pauses.constFind(AFileName);
    return pause == State().Pauses.constEnd() || pause->hasExpired();
}

TLogFailureNotice LogFileFailed(const QString& AFileName)
{
    QMutexLocker locker(&State().Lock);
    TLogFailureState& state = State();
    state.Pauses.insert(AFileName, QDeadlineTimer(LogFailurePauseMs));
    // While no notice is installed the name stays unmarked, so an early failure does not use up
    // the file's one warning.
    if (!state.Notice || state.Noticed.contains(AFileName))
        return {};
    state.Noticed.insert(AFileName);
    // The caller gets a copy to run after Lock is released, so the notice may call these functions
    // without deadlock.
    return state.Notice;
}

void LogFileWritten(const QString& AFileName)
{
    QMutexLocker locker(&State().Lock);
    State().Pauses.remove(AFileName);
}

void ResetLogFailure()
{
    QMutexLocker locker(&State().Lock);
    State().Pauses.clear();
    State().Noticed.clear();
}
