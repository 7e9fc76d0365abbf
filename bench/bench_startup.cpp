// startup.login: from the start of a process to the first paint of the login window, with a
// prepared data folder (connections file, deployment settings and a database that an earlier
// start made). The process runs what the program's main runs, up to that window.
// Baseline: a process that derives one envelope key (the least a start that opens one envelope
// does) and then paints a bare dialog. Both kinds of process run in turn, timed from their start
// to the line they print when their window has painted, both on the one CPU the timing process
// runs on.
//
//     bench_startup              prepares the data folder and times both kinds of process
//     bench_startup login        one start of the program, ended at the login window
//     bench_startup baseline     one key derivation and a bare dialog

#include "uBenchSupport.h"

#include "shell/uAppStartup.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"

#include "foundation/uAppFiles.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uFileEncryption.h"
#include "ui/uAppTheme.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr int Rounds = 9;

// Says "shown" and ends the process at the first paint of a window of class T: nothing after
// that moment is part of the figure.
template <typename T> class TFirstPaint : public QObject
{
public:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint && AWatched->isWidgetType() &&
            qobject_cast<T*>(static_cast<QWidget*>(AWatched)->window())) {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            ::_exit(0);
        }
        return false;
    }
};

int RunProgram(int argc, char** argv)
{
    // As the program's main, up to the login window.
    TAppApplication app(argc, argv);
    TOrvelaApp::RegisterModules();
    SetApplicationTitle(TOrvelaApp::ProgramTitle);
    TFirstPaint<TfrmLogin> probe;
    app.installEventFilter(&probe);
    TOrvelaSession session;
    TOrvelaApp::ClearSession(session);
    TOrvelaApp::StartSession(session);
    std::fputs("no login window\n", stderr);
    return 1;
}

int RunBaseline(int argc, char** argv)
{
    QApplication app(argc, argv);
    TFirstPaint<QDialog> probe;
    app.installEventFilter(&probe);
    QByteArray key =
        TFileEncryption::Pbkdf2Sha256(TFileEncryption::RandomBytes(32), TFileEncryption::RandomBytes(16),
                                      TFileEncryption::WriteIterations, 32);
    WipeBytes(key);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Logowanie - Orvela"));
    dialog.resize(400, 300);
    dialog.show();
    return app.exec();
}

// A data folder as an earlier start leaves it: the local database chosen, its tables and the
// default administrator made.
bool PrepareDataFolder()
{
    TOrvelaApp::RegisterModules();
    const TDbConnectionParams params = TOrvelaApp::LocalDatabaseParams(TOrvelaApp::LocalDatabaseFileName());
    QString error;
    TOrvelaSession session;
    TOrvelaApp::ClearSession(session);
    session.Database = std::make_unique<TdmDatabase>();
    bool created = false;
    const bool prepared =
        TOrvelaApp::CreateLocalDatabase(params, error) &&
        TOrvelaApp::SaveDefaultConnection(TDbConnectionConfig::DefaultFileName(), params, error) &&
        session.Database->Connect(params) && TOrvelaApp::PrepareDatabase(session, created, error);
    if (!prepared)
        std::fprintf(stderr, "%s\n", qPrintable(error.isEmpty() ? session.Database->LastError() : error));
    TOrvelaApp::EndSession(session);
    return prepared;
}

// Milliseconds from the start of the process until it says its window has painted; -1 when it
// ended without.
double TimeProcess(const QString& AProgram, const QString& AMode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(AProgram, {AMode});
    double elapsed = -1;
    while (process.waitForReadyRead(60000) || process.canReadLine()) {
        if (process.canReadLine() && process.readLine().trimmed() == "shown") {
            elapsed = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    process.waitForFinished(60000);
    return elapsed;
}

// Keeps this thread, and so every process it starts, on the CPU it runs on now. On a shared
// machine one CPU may derive a key half again as slowly as another (its core busy with another
// tenant's work), which would otherwise fall on either kind of process by chance.
void StayOnThisCpu()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof(set), &set) != 0)
        std::perror("sched_setaffinity");
}

double Median(std::vector<double> ATimes)
{
    std::sort(ATimes.begin(), ATimes.end());
    return ATimes[ATimes.size() / 2];
}

QString Runs(const std::vector<double>& ATimes)
{
    QStringList texts;
    for (const double time : ATimes)
        texts << QString::number(time, 'f', 0);
    return texts.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char** argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QStringLiteral("login"))
        return RunProgram(argc, argv);
    if (mode == QStringLiteral("baseline"))
        return RunBaseline(argc, argv);
    QApplication app(argc, argv);
    if (!PrepareDataFolder())
        return 1;
    const QString self = QString::fromLocal8Bit(argv[0]);
    StayOnThisCpu();
    // One of each first, untimed: the files of the program come into the page cache.
    if (TimeProcess(self, QStringLiteral("login")) < 0 || TimeProcess(self, QStringLiteral("baseline")) < 0)
        return 1;
    std::vector<double> login;
    std::vector<double> baseline;
    for (int round = 0; round < Rounds; ++round) {
        login.push_back(TimeProcess(self, QStringLiteral("login")));
        baseline.push_back(TimeProcess(self, QStringLiteral("baseline")));
        if (login.back() < 0 || baseline.back() < 0)
            return 1;
    }
    std::fprintf(stderr, "startup.login runs (ms): %s; baseline: %s\n", qPrintable(Runs(login)),
                 qPrintable(Runs(baseline)));
    bench::Report("startup.login", Median(login), "ms", Median(baseline));
    return 0;
}
