#pragma once
// A SQL Server on paper for tests of the maintenance work (TDbMaintenance): it records every
// statement and answers from a script. Databases it holds answer the existence test; a statement
// containing a scripted text gets that answer (or error); anything else runs and returns nothing.
//
//     TScriptedServer server;
//     server.Databases << "Firma";
//     server.Answer("RESTORE HEADERONLY", Rows({"SoftwareVersionMajor"}, {{16}}));
//
// While it lives, every session on "master" opens on it. OnExecute, when set, runs for every
// statement run through Execute that succeeds (a test makes the files the server would write).

#include "foundation/uDbMaintenance.h"

#include <QStringList>
#include <functional>
#include <memory>

struct TServerStatement
{
    QString Sql;
    TDbParams Params;
    bool ReadToEnd = false; // run through Execute, every result and message consumed

    QString Param(const QString& AName) const
    {
        for (const TDbParam& p : Params)
            if (p.Name == AName)
                return p.Value.toString();
        return QStringLiteral("<brak>");
    }
};

inline TDbRows Rows(const QStringList& AColumns, const QList<QVariantList>& AValues)
{
    auto columns = std::make_shared<TDbColumns>();
    for (int i = 0; i < AColumns.size(); ++i) {
        columns->Names << AColumns.at(i);
        columns->Index.insert(AColumns.at(i).toUpper(), i);
    }
    std::vector<TDbRow> rows;
    for (const QVariantList& values : AValues)
        rows.emplace_back(columns, values);
    return TDbRows(columns, std::move(rows));
}

class TScriptedServer
{
public:
    TScriptedServer()
    {
        FPrevious = TDbMaintenance::SetMasterOpener([this](const TDbConnectionParams& AParams) {
            Opened << AParams;
            if (!OpenError.isEmpty())
                throw EDatabaseError(OpenError);
            return std::unique_ptr<IDbMasterSession>(new TSession(*this));
        });
    }
    ~TScriptedServer() { TDbMaintenance::SetMasterOpener(FPrevious); }

    void Answer(const QString& AMatch, const TDbRows& ARows) { FRules.prepend({AMatch, ARows, QString()}); }
    void Fail(const QString& AMatch, const QString& AError) { FRules.prepend({AMatch, TDbRows(), AError}); }

    QStringList Sqls() const
    {
        QStringList sqls;
        for (const TServerStatement& s : Log)
            sqls << s.Sql;
        return sqls;
    }
    // The first statement beginning with APrefix.
    TServerStatement Find(const QString& APrefix) const
    {
        for (const TServerStatement& s : Log)
            if (s.Sql.startsWith(APrefix))
                return s;
        return TServerStatement();
    }
    int IndexOf(const QString& APrefix, int AFrom = 0) const
    {
        for (int i = AFrom; i < Log.size(); ++i)
            if (Log.at(i).Sql.startsWith(APrefix))
                return i;
        return -1;
    }

    QStringList Databases;
    QString OpenError;
    std::function<void(const TServerStatement& AStatement)> OnExecute;
    QList<TDbConnectionParams> Opened;
    QList<TServerStatement> Log;

private:
    struct TRule
    {
        QString Match;
        TDbRows Rows;
        QString Error;
    };
    class TSession : public IDbMasterSession
    {
    public:
        explicit TSession(TScriptedServer& AServer) : FServer(AServer) {}
        void Execute(const QString& ASql, const TDbParams& AParams) override
        {
            FServer.Run(ASql, AParams, true);
        }
        TDbRows Query(const QString& ASql, const TDbParams& AParams) override
        {
            return FServer.Run(ASql, AParams, false);
        }

    private:
        TScriptedServer& FServer;
    };

    TDbRows Run(const QString& ASql, const TDbParams& AParams, bool AReadToEnd)
    {
        Log.append({ASql, AParams, AReadToEnd});
        for (const TRule& rule : FRules) {
            if (!ASql.contains(rule.Match))
                continue;
            if (!rule.Error.isEmpty())
                throw EDatabaseError(rule.Error);
            if (AReadToEnd && OnExecute)
                OnExecute(Log.last());
            return rule.Rows;
        }
        if (AReadToEnd && OnExecute)
            OnExecute(Log.last());
        if (ASql.startsWith(QStringLiteral("SELECT COUNT(*) FROM sys.databases"))) {
            const bool exists = Databases.contains(Log.last().Param(QStringLiteral("baza")));
            return Rows({QString()}, {{exists ? 1 : 0}});
        }
        return TDbRows();
    }

    QList<TRule> FRules;
    TDbMasterOpener FPrevious;
};
