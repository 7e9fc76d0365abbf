// The second process of the concurrent-move soak (tst_uProjectMoveSoak): moves tasks of one
// project in an existing SQLite file, then prints what it did.
//
//     projects_task_move_worker <database file> <project id> <seed> <attempts>
//
// It prints "ready" once its connection is open, then one line "<moves> <column changes>
// <conflicts>"; an error other than a stale move goes to stderr and ends it with exit code 1.

#include "uTaskMoveSoak.h"

#include "foundation/uDatabase.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 5) {
        err << "usage: " << args.value(0) << " <database file> <project id> <seed> <attempts>\n";
        return 2;
    }
    try {
        TDbConnectionParams params;
        params.Name = QStringLiteral("soak");
        params.Provider = QStringLiteral("SQLite");
        params.Database = args[1];
        const std::unique_ptr<TDbConnection> connection = TdmDatabase::NewConnection(params);
        TProjectRepository store(connection.get());
        out << "ready\n";
        out.flush();
        const TMoveSoakResult result = RunMoveSoak(store, args[2].toInt(), args[3].toUInt(), args[4].toInt());
        if (!result.Failure.isEmpty()) {
            err << result.Failure << '\n';
            return 1;
        }
        out << result.ToText() << '\n';
        return 0;
    } catch (const EAppException& e) {
        err << e.Message() << '\n';
        return 1;
    }
}
