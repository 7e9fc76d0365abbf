#include "uTestSupport.h"

#include "uProjectStoreFixture.h"

#include "access/uUserRepository.h"

#include <QProcess>
#include <QSet>

namespace {

constexpr int Rounds = 4;

// One user of the race: a worker process on the test's database file, sent one write at a time.
class TRaceWorker
{
public:
    bool Start(const QString& AFileName)
    {
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start(QStringLiteral(ORVELA_STORE_WRITE_WORKER), {AFileName});
        return FProcess.waitForStarted(30000) && ReadLine() == QLatin1String("ready");
    }
    void Send(const QString& ALine) { FProcess.write((ALine + QLatin1Char('\n')).toUtf8()); }
    // The next line the worker printed; empty when it printed none in time.
    QString ReadLine()
    {
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(60000))
                return QString();
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    // The outcome of the write: the next line that is not the news of another wait.
    QString Result()
    {
        QString line = ReadLine();
        while (line == QLatin1String("czeka"))
            line = ReadLine();
        return line;
    }
    QString Errors() { return QString::fromUtf8(FProcess.readAllStandardError()); }
    ~TRaceWorker()
    {
        FProcess.write("\n");
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }

private:
    QProcess FProcess;
};

// A valid NIP: the nine digits of ABase and their check digit; the next base when the check
// would be 10.
QString ValidNip(qint64 ABase)
{
    static const int weights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    for (;; ++ABase) {
        const QString digits = QString::number(ABase).rightJustified(9, QLatin1Char('0'));
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += weights[i] * digits.at(i).digitValue();
        if (sum % 11 != 10)
            return digits + QString::number(sum % 11);
    }
}

// A project with a client and a rate, so its finished tasks can be billed.
TProject SaveClientProject(TProjectStoreDatabase& ADb)
{
    TProject client = ADb.NewProject(QStringLiteral("WWW"));
    client.ClientName = QStringLiteral("Klient");
    client.ClientNip = QStringLiteral("5260001246");
    client.ClientRate = C("100");
    ADb.Store->Board().SaveProject(client, QStringLiteral("Anna"));
    return client;
}

// A task finished in "Zrobione", the board's done column, with hours to bill.
int AddFinishedTask(TProjectStoreDatabase& ADb, int AProjectId)
{
    TTaskRow row;
    row.ColumnId = ADb.Columns(AProjectId)[3].Id;
    row.ActualHours = C("2");
    row.CompletedAt = ADb.Clock;
    return ADb.AddTask(AProjectId, row);
}

} // namespace

// Two users save the same thing at the same moment, each from a process of their own on one
// SQLite file: a project under one code, a billing of one task, a user under one login, a role
// under one name, a business under one NIP. Every time one of them is stored and the other gets
// the store's own refusal, in Polish, never the database's words.
class TestStoreWriteRace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneWinsTheOtherGetsTheRefusal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("project code") << QStringLiteral("projekt");
        QTest::newRow("billed task") << QStringLiteral("rozliczenie");
        QTest::newRow("user login") << QStringLiteral("login");
        QTest::newRow("role name") << QStringLiteral("rola");
        QTest::newRow("company NIP") << QStringLiteral("firma");
    }

    void oneWinsTheOtherGetsTheRefusal()
    {
        QFETCH(QString, kind);
        TProjectStoreDatabase db;
        const TProject client = SaveClientProject(db);

        TRaceWorker first;
        TRaceWorker second;
        QVERIFY2(first.Start(db.FileName()), qPrintable(first.Errors()));
        QVERIFY2(second.Start(db.FileName()), qPrintable(second.Errors()));

        for (int round = 1; round <= Rounds; ++round) {
            QString write;
            std::function<QString()> refusal; // read once the winner's row is stored
            std::function<qint64()> stored;
            if (kind == QLatin1String("projekt")) {
                const QString code = QStringLiteral("R%1").arg(round);
                write = QStringLiteral("projekt %1 %2").arg(db.CompanyId).arg(code);
                refusal = [=] {
                    return QStringLiteral("Projekt o kodzie %1 już istnieje w firmie.").arg(code);
                };
                stored = [&db, code] {
                    return db.Count(QStringLiteral("projekt"), QStringLiteral("kod = '%1'").arg(code));
                };
            } else if (kind == QLatin1String("rozliczenie")) {
                const int taskId = AddFinishedTask(db, client.Id);
                write = QStringLiteral("rozliczenie %1 %2").arg(db.CompanyId).arg(taskId);
                refusal = [&db, taskId] {
                    TTask task;
                    db.Store->Tasks().FindTask(taskId, task);
                    return QStringLiteral("Zadanie %1 jest już rozliczone (rozliczenie %2).")
                        .arg(task.NumberText(), task.BillingNumber);
                };
                stored = [&db, taskId] {
                    return db.Count(QStringLiteral("projekt_rozliczenie_pozycja"),
                                    QStringLiteral("id_zadanie = %1").arg(taskId));
                };
            } else if (kind == QLatin1String("login")) {
                const QString login = QStringLiteral("uzytkownik%1").arg(round);
                write = QStringLiteral("login ") + login;
                refusal = [=] { return QStringLiteral("Login \"%1\" ma już inny użytkownik.").arg(login); };
                stored = [&db, login] {
                    return db.Count(QStringLiteral("uzytkownik"), QStringLiteral("login = '%1'").arg(login));
                };
            } else if (kind == QLatin1String("rola")) {
                const QString name = QStringLiteral("Rola %1").arg(round);
                write = QStringLiteral("rola ") + name;
                refusal = [=] { return QStringLiteral("Rola \"%1\" już istnieje.").arg(name); };
                stored = [&db, name] {
                    return db.Count(QStringLiteral("rola"), QStringLiteral("nazwa = '%1'").arg(name));
                };
            } else {
                const QString nip = ValidNip(526000100 + round * 10);
                write = QStringLiteral("firma ") + nip;
                refusal = [=] {
                    TCompany company;
                    company.Nip = nip;
                    return QStringLiteral("Firma z NIP %1 już istnieje (Firma %2).")
                        .arg(company.FormattedNip(), nip);
                };
                stored = [&db, nip] {
                    return db.Count(QStringLiteral("firma"), QStringLiteral("nip = '%1'").arg(nip));
                };
            }

            // The file is held while both workers start the same write: each gets as far as the
            // lock lets it and waits there. Let go, one of them writes first, the other after it.
            db.Connection().StartTransaction();
            first.Send(write);
            second.Send(write);
            QCOMPARE(first.ReadLine(), QStringLiteral("czeka"));
            QCOMPARE(second.ReadLine(), QStringLiteral("czeka"));
            db.Connection().Rollback();
            QStringList results{first.Result(), second.Result()};
            results.sort(); // "odmowa ..." before "ok"
            QVERIFY2(results[1] == QLatin1String("ok"),
                     qPrintable(
                         QStringLiteral("round %1: %2").arg(round).arg(results.join(QStringLiteral(" | ")))));
            QCOMPARE(results[0], QStringLiteral("odmowa ") + refusal());
            QCOMPARE(stored(), qint64(1));
        }
    }

    // Two writes that exclude each other, at the same moment: whichever comes second is refused
    // for what the first did, never by a foreign key of the database.
    void excludingWritesRefuseTheLoser_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("project deleted, task added") << QStringLiteral("projekt");
        QTest::newRow("task deleted, task billed") << QStringLiteral("zadanie");
        QTest::newRow("role deleted, role given") << QStringLiteral("rola");
    }

    void excludingWritesRefuseTheLoser()
    {
        QFETCH(QString, kind);
        TProjectStoreDatabase db;
        const TProject client = SaveClientProject(db);
        TUserRepository users(&db.Connection());

        TRaceWorker first;
        TRaceWorker second;
        QVERIFY2(first.Start(db.FileName()), qPrintable(first.Errors()));
        QVERIFY2(second.Start(db.FileName()), qPrintable(second.Errors()));

        QSet<QString> winners;
        for (int round = 1; round <= Rounds; ++round) {
            QString firstWrite;
            QString secondWrite;
            std::function<QString()> firstRefusal; // when the second write went first
            std::function<QString()> secondRefusal;
            if (kind == QLatin1String("projekt")) {
                const TProject project = db.AddProject(QStringLiteral("P%1").arg(round));
                firstWrite = QStringLiteral("usun-projekt %1").arg(project.Id);
                secondWrite =
                    QStringLiteral("zadanie %1 %2").arg(project.Id).arg(db.Columns(project.Id)[0].Id);
                firstRefusal = [=] {
                    return QStringLiteral(
                               "Projekt %1 ma zadania (1) - zamiast usuwać, oznacz go jako zakończony "
                               "albo anulowany.")
                        .arg(project.Code);
                };
                secondRefusal = [] {
                    return QStringLiteral("Nie znaleziono projektu zadania - mógł zostać usunięty.");
                };
            } else if (kind == QLatin1String("zadanie")) {
                const int taskId = AddFinishedTask(db, client.Id);
                firstWrite = QStringLiteral("usun-zadanie %1").arg(taskId);
                secondWrite = QStringLiteral("rozliczenie %1 %2").arg(db.CompanyId).arg(taskId);
                firstRefusal = [&db, taskId] {
                    TTask task;
                    db.Store->Tasks().FindTask(taskId, task);
                    return QStringLiteral(
                               "Zadanie %1 jest rozliczone z klientem (rozliczenie %2) - nie można go "
                               "usunąć. Najpierw usuń rozliczenie.")
                        .arg(task.NumberText(), task.BillingNumber);
                };
                secondRefusal = [] {
                    return QStringLiteral("Nie znaleziono zadania rozliczenia - mogło zostać usunięte.");
                };
            } else {
                TUserRole role;
                InitRole(role);
                role.Name = QStringLiteral("Rola %1").arg(round);
                users.SaveRole(role);
                const QString login = QStringLiteral("posiadacz%1").arg(round);
                firstWrite = QStringLiteral("usun-role %1").arg(role.Id);
                secondWrite = QStringLiteral("login-z-rola %1 %2").arg(role.Id).arg(login);
                firstRefusal = [=] {
                    return QStringLiteral(
                               "Rolę \"%1\" mają użytkownicy: %2. Odbierz ją użytkownikom albo oznacz "
                               "rolę jako nieaktywną.")
                        .arg(role.Name, login);
                };
                secondRefusal = [=] {
                    return QStringLiteral("Rola o identyfikatorze %1 nie istnieje - mogła zostać usunięta.")
                        .arg(role.Id);
                };
            }

            db.Connection().StartTransaction();
            first.Send(firstWrite);
            second.Send(secondWrite);
            QCOMPARE(first.ReadLine(), QStringLiteral("czeka"));
            QCOMPARE(second.ReadLine(), QStringLiteral("czeka"));
            db.Connection().Rollback();
            const QString firstResult = first.Result();
            const QString secondResult = second.Result();
            if (firstResult == QLatin1String("ok")) {
                QCOMPARE(secondResult, QStringLiteral("odmowa ") + secondRefusal());
                winners.insert(QStringLiteral("first"));
            } else {
                QCOMPARE(secondResult, QStringLiteral("ok"));
                QCOMPARE(firstResult, QStringLiteral("odmowa ") + firstRefusal());
                winners.insert(QStringLiteral("second"));
            }
        }
        qInfo("writes that went first: %s", qPrintable(QStringList(winners.values()).join(QLatin1Char(' '))));
    }
};

ORVELA_TEST_MAIN(TestStoreWriteRace)
#include "tst_uStoreWriteRace.moc"
