#pragma once
// Helpers of the start-up tests: answering the modal windows start-up opens, reading the log,
// and a SQL Server on paper for the maintenance calls.

#include "access/uCompany.h"
#include "foundation/uAppLog.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbMaintenance.h"
#include "shell/uLoginForm.h"
#include "uModalScript.h"
#include "uTestControls.h"
#include "ui/uAppDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// A business with a NIP, named "<short name> sp. z o.o.".
inline TCompany Business(const QString& AShortName, const QString& ANip)
{
    TCompany company;
    InitCompany(company, ckBusiness);
    company.ShortName = AShortName;
    company.Name = AShortName + QStringLiteral(" sp. z o.o.");
    company.Nip = ANip;
    return company;
}

// Types the login and password into the login window and presses "Zaloguj".
inline void SignIn(TfrmLogin* AForm, const QString& ALogin, const QString& APassword)
{
    AForm->LoginEdit()->setText(ALogin);
    AForm->PasswordEdit()->setText(APassword);
    FindControl<QPushButton>(AForm, "btnLogin")->click();
}

inline TDbConnectionParams SqliteParams(const QString& AName, const QString& AFile, bool ACreate = true)
{
    TDbConnectionParams params;
    params.Name = AName;
    params.Provider = QStringLiteral("SQLite");
    params.Database = AFile;
    if (ACreate)
        params.SpecificOptions = QStringLiteral("SQLite.ForceCreateDatabase=True");
    return params;
}

// Writes a connections file holding AItems with ADefault as the default.
inline void WriteConnections(const QString& AFile, const QList<TDbConnectionParams>& AItems,
                             const QString& ADefault)
{
    QDir().mkpath(QFileInfo(AFile).absolutePath());
    TDbConnectionConfig config;
    for (const TDbConnectionParams& item : AItems)
        config.AddOrUpdate(item);
    config.SetDefaultName(ADefault);
    config.SaveToFile(AFile);
}

inline QString ReadLog()
{
    QFile file(LogFileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A SQL Server on paper: it knows a set of databases, answers whether one exists and creates
// one on "CREATE DATABASE [name] ...".
class TPaperSqlServer
{
public:
    TPaperSqlServer()
    {
        FPrevious = TDbMaintenance::SetMasterOpener([this](const TDbConnectionParams&) {
            if (Gate)
                Gate->acquire();
            ++Opened;
            if (!OpenError.isEmpty())
                throw EDatabaseError(OpenError);
            return std::unique_ptr<IDbMasterSession>(new TSession(*this));
        });
    }
    ~TPaperSqlServer() { TDbMaintenance::SetMasterOpener(FPrevious); }

    QSet<QString> Databases;
    QStringList Created;
    QString OpenError;
    int Opened = 0;
    // When set, each session waits for a release of the gate before it opens.
    QSemaphore* Gate = nullptr;

private:
    class TSession : public IDbMasterSession
    {
    public:
        explicit TSession(TPaperSqlServer& AServer) : FServer(AServer) {}
        void Execute(const QString& ASql, const TDbParams&) override
        {
            if (ASql.startsWith(QStringLiteral("CREATE DATABASE ["))) {
                const QString name = ASql.mid(17, ASql.indexOf(QLatin1Char(']')) - 17);
                FServer.Databases << name;
                FServer.Created << name;
            }
        }
        TDbRows Query(const QString& ASql, const TDbParams& AParams) override
        {
            qint64 count = 0;
            if (ASql.contains(QStringLiteral("sys.databases")))
                for (const TDbParam& p : AParams)
                    if (p.Name == QStringLiteral("baza") && FServer.Databases.contains(p.Value.toString()))
                        count = 1;
            auto columns = std::make_shared<TDbColumns>();
            columns->Names << QStringLiteral("n");
            columns->Index.insert(QStringLiteral("N"), 0);
            std::vector<TDbRow> rows;
            rows.emplace_back(columns, QVariantList{count});
            return TDbRows(columns, std::move(rows));
        }

    private:
        TPaperSqlServer& FServer;
    };

    TDbMasterOpener FPrevious;
};
