#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uDbMigrator.h"
#include "session/uOrvelaSchema.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtTest>

// What the program's schema says in two places, checked against each other on SQLite: the record
// maps of the stores against the tables the schema steps create, and a database upgraded from
// each earlier step of a module against a fresh one. The earlier states are frozen in
// tests/session/schema/ (one file per module and step: the module's tables and indexes as that step
// left them, and its rows of wersja_bazy), so a change of a released step, or a column added
// without a step of its own, shows as a difference. ORVELA_WRITE_SCHEMA_SNAPSHOTS=1 writes the
// missing files from the steps as they stand: only for the step that a new one follows.

namespace {

const QString SnapshotFolder = QStringLiteral(ORVELA_TESTS_DIR "/session/schema");

void Migrate(TDbMigrator& AMigrator, TDbConnection& AConnection)
{
    QString error;
    if (!AMigrator.Migrate(&AConnection, error))
        throw EAppException(error);
}

// A register of the program's steps that leaves out those of AModule after AUpTo (with AUpTo
// below 0: the whole of AModule is deferred, so nothing of it runs).
std::unique_ptr<TDbMigrator> StepsUpTo(const QString& AModule, int AUpTo)
{
    TDbMigrator all;
    RegisterOrvelaSchema(all);
    auto migrator = std::make_unique<TDbMigrator>();
    for (const TDbMigration& step : all.Steps())
        if (step.Module.compare(AModule, Qt::CaseInsensitive) != 0 || step.Version <= AUpTo || AUpTo < 0)
            migrator->AddStep(step);
    if (AUpTo < 0)
        migrator->DeferModule(AModule);
    return migrator;
}

QStringList Texts(TDbConnection& AConnection, const QString& ASql, const TDbParams& AParams = {})
{
    QStringList texts;
    for (const TDbRow& row : AConnection.Query(ASql, AParams))
        texts << row.Text(QStringLiteral("t"));
    return texts;
}

QStringList TableNames(TDbConnection& AConnection)
{
    return Texts(AConnection, QStringLiteral("SELECT name AS t FROM sqlite_master WHERE type = 'table' "
                                             "AND name NOT LIKE 'sqlite%' ORDER BY name"));
}

QStringList ColumnNames(TDbConnection& AConnection, const QString& ATable)
{
    return Texts(AConnection, QStringLiteral("SELECT name AS t FROM pragma_table_info(:tabela) ORDER BY cid"),
                 {{QStringLiteral("tabela"), ATable}});
}

// The schema as lines that name what they describe: each column with its type, NOT NULL, default
// and key; each foreign key and index; each recorded step.
QStringList DescribeSchema(TDbConnection& AConnection)
{
    QStringList lines;
    for (const QString& table : TableNames(AConnection)) {
        const TDbParams params{{QStringLiteral("tabela"), table}};
        lines << Texts(
            AConnection,
            QStringLiteral("SELECT :tabela || '.' || name || ' ' || type || "
                           "CASE WHEN \"notnull\" THEN ' NOT NULL' ELSE '' END || "
                           "COALESCE(' DEFAULT ' || dflt_value, '') || "
                           "CASE WHEN pk THEN ' KEY' ELSE '' END AS t FROM pragma_table_info(:tabela)"),
            params);
        lines << Texts(
            AConnection,
            QStringLiteral("SELECT :tabela || '.' || \"from\" || ' REFERENCES ' || \"table\" || "
                           "' ON DELETE ' || on_delete AS t FROM pragma_foreign_key_list(:tabela)"),
            params);
    }
    for (const TDbRow& index : AConnection.Query(QStringLiteral(
             "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        lines << QStringLiteral("index %1 ON %2 (%3)")
                     .arg(index.Text(QStringLiteral("name")), index.Text(QStringLiteral("tbl_name")),
                          Texts(AConnection,
                                QStringLiteral(
                                    "SELECT name AS t FROM pragma_index_info(:indeks) ORDER BY seqno"),
                                {{QStringLiteral("indeks"), index.Text(QStringLiteral("name"))}})
                              .join(QStringLiteral(", ")));
    lines << Texts(AConnection,
                   QStringLiteral("SELECT 'step ' || modul || ' v' || wersja AS t FROM wersja_bazy"));
    lines.sort();
    return lines;
}

// What one description has that the other lacks, each line named with its side.
QStringList Differences(const QStringList& AUpgraded, const QStringList& AFresh)
{
    QStringList differences;
    const QSet<QString> upgraded(AUpgraded.begin(), AUpgraded.end());
    const QSet<QString> fresh(AFresh.begin(), AFresh.end());
    for (const QString& line : AUpgraded)
        if (!fresh.contains(line))
            differences << QStringLiteral("only after the upgrade: ") + line;
    for (const QString& line : AFresh)
        if (!upgraded.contains(line))
            differences << QStringLiteral("only in a fresh database: ") + line;
    return differences;
}

QString SnapshotPath(const QString& AModule, int AVersion)
{
    return QStringLiteral("%1/%2_%3.sql").arg(SnapshotFolder, AModule).arg(AVersion);
}

QString SqlText(const QString& AText)
{
    return QLatin1Char('\'') + QString(AText).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// The statements that make the tables and indexes of AModule as its step AVersion left them,
// and its rows of wersja_bazy: from the steps as they stand now.
QStringList SnapshotStatements(const QString& AModule, int AVersion)
{
    TTestDatabase without;
    Migrate(*StepsUpTo(AModule, -1), without.Connection());
    const QStringList others = TableNames(without.Connection());
    TTestDatabase db;
    Migrate(*StepsUpTo(AModule, AVersion), db.Connection());
    QStringList statements;
    for (const TDbRow& row : db.Connection().Query(
             QStringLiteral("SELECT tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL AND "
                            "tbl_name NOT LIKE 'sqlite%' AND type IN ('table', 'index') ORDER BY rowid")))
        if (!others.contains(row.Text(QStringLiteral("tbl_name"))))
            statements << row.Text(QStringLiteral("sql"));
    for (const TDbRow& row : db.Connection().Query(
             QStringLiteral(
                 "SELECT modul, wersja, opis FROM wersja_bazy WHERE modul = :modul ORDER BY wersja"),
             {{QStringLiteral("modul"), AModule}}))
        statements << QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania) "
                                     "VALUES (%1, %2, %3, '2026-01-01 00:00:00')")
                          .arg(SqlText(row.Text(QStringLiteral("modul"))))
                          .arg(row.Int(QStringLiteral("wersja")))
                          .arg(SqlText(row.Text(QStringLiteral("opis"))));
    return statements;
}

} // namespace

Q_DECLARE_METATYPE(TDbMappedTable)

class TestSchemaFacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void MappedColumnsAreDeclared_data()
    {
        QTest::addColumn<TDbMappedTable>("mapped");
        for (const TDbMappedTable& table : OrvelaMappedTables())
            QTest::newRow(qPrintable(table.Table)) << table;
    }

    // Every column a record map names (or its store writes apart) is a column the schema steps
    // create, and every column of the table is mapped or written apart.
    void MappedColumnsAreDeclared()
    {
        QFETCH(TDbMappedTable, mapped);
        TTestDatabase db;
        TDbMigrator migrator;
        RegisterOrvelaSchema(migrator);
        Migrate(migrator, db.Connection());
        const QStringList declared = ColumnNames(db.Connection(), mapped.Table);
        QVERIFY2(!declared.isEmpty(), qPrintable(QStringLiteral("no table %1").arg(mapped.Table)));
        QStringList findings;
        for (const QString& column : mapped.Columns + mapped.Apart)
            if (!declared.contains(column))
                findings << QStringLiteral("%1.%2 is mapped but not declared").arg(mapped.Table, column);
        for (const QString& column : declared)
            if (!mapped.Columns.contains(column) && !mapped.Apart.contains(column))
                findings << QStringLiteral("%1.%2 is declared but not mapped").arg(mapped.Table, column);
        for (const QString& column : mapped.Apart)
            if (mapped.Columns.contains(column))
                findings
                    << QStringLiteral("%1.%2 is both mapped and written apart").arg(mapped.Table, column);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QStringLiteral("; "))));
    }

    void UpgradeMatchesFresh_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("version");
        TDbMigrator migrator;
        RegisterOrvelaSchema(migrator);
        QStringList modules;
        for (const TDbMigration& step : migrator.Steps())
            if (!modules.contains(step.Module))
                modules << step.Module;
        for (const QString& module : modules)
            for (int version = 1; version < migrator.HighestVersion(module); ++version)
                QTest::newRow(qPrintable(QStringLiteral("%1 v%2").arg(module).arg(version)))
                    << module << version;
    }

    // A database that a module's earlier step left, upgraded, is the fresh database: the same
    // columns with the same types, defaults and keys, the same indexes and the same steps recorded.
    void UpgradeMatchesFresh()
    {
        QFETCH(QString, module);
        QFETCH(int, version);
        const QString path = SnapshotPath(module, version);
        if (!QFile::exists(path) && qEnvironmentVariableIntValue("ORVELA_WRITE_SCHEMA_SNAPSHOTS") == 1) {
            QFile file(path);
            QVERIFY(QDir().mkpath(SnapshotFolder));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
            for (const QString& statement : SnapshotStatements(module, version))
                file.write((statement + QStringLiteral(";\n")).toUtf8());
        }
        QFile file(path);
        QVERIFY2(
            file.open(QIODevice::ReadOnly | QIODevice::Text),
            qPrintable(
                QStringLiteral("no state of %1 after step %2 in %3").arg(module).arg(version).arg(path)));
        const QStringList statements =
            QString::fromUtf8(file.readAll()).split(QStringLiteral(";\n"), Qt::SkipEmptyParts);

        TTestDatabase upgraded;
        Migrate(*StepsUpTo(module, -1), upgraded.Connection());
        for (const QString& statement : statements)
            upgraded.Connection().ExecuteDirect(statement);
        TDbMigrator all;
        RegisterOrvelaSchema(all);
        QString error;
        QVERIFY2(all.Migrate(&upgraded.Connection(), error), qPrintable(error));

        TTestDatabase fresh;
        TDbMigrator again;
        RegisterOrvelaSchema(again);
        Migrate(again, fresh.Connection());
        const QStringList differences =
            Differences(DescribeSchema(upgraded.Connection()), DescribeSchema(fresh.Connection()));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral("; "))));
    }
};

ORVELA_TEST_MAIN(TestSchemaFacts)
#include "tst_uSchemaFacts.moc"
