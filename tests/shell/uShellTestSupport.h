#pragma once
// Helpers of the start-up tests: answering the modal windows start-up opens, reading the log,
// and a SQL Server on paper for the maintenance calls.

#include "access/uCompany.h"
#include "foundation/uAppLog.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbMaintenance.h"
#include "shell/uLoginForm.h"
#include "ui/uAppDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// Answers the modal windows in the order they appear: each step gets the next new modal window.
// A modal window that appears when no step is left is recorded as unexpected and cancelled, so a
// test fails instead of hanging.
class TModalScript
{
public:
    using TStep = std::function<void(QWidget* AWindow)>;

    TModalScript()
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

    void Then(TStep AStep) { FSteps.push_back(std::move(AStep)); }
    // The message dialog: records it, runs ABefore on it (a picture ...), then presses the button.
    void ThenDialog(TAppDialogButton AButton, std::function<void(TfrmAppDialog*)> ABefore = {})
    {
        Then([this, AButton, ABefore](QWidget* AWindow) {
            auto* dialog = qobject_cast<TfrmAppDialog*>(AWindow);
            if (!dialog) {
                Unexpected << AWindow->metaObject()->className();
                AWindow->close();
                return;
            }
            Dialogs << dialog->Options();
            Captions << VisibleCaptions(dialog);
            if (ABefore)
                ABefore(dialog);
            dialog->ButtonControl(AButton)->click();
        });
    }

    // A window of class T: runs AAction on it; any other window is recorded as unexpected and
    // closed.
    template <typename T> void ThenWindow(std::function<void(T*)> AAction)
    {
        Then([this, AAction](QWidget* AWindow) {
            auto* window = qobject_cast<T*>(AWindow);
            if (!window) {
                Unexpected << AWindow->metaObject()->className();
                AWindow->close();
                return;
            }
            AAction(window);
        });
    }

    static QStringList VisibleCaptions(const TfrmAppDialog* ADialog)
    {
        QStringList captions;
        for (TAppDialogButton button : {dbYes, dbNo, dbOk, dbCancel})
            if (ADialog->IsButtonVisible(button))
                captions << ADialog->ButtonControl(button)->text();
        return captions;
    }

    bool Done() const { return FSteps.empty(); }
    // Leaves later windows to another script.
    void Stop() { FTimer.stop(); }

    QList<TAppDialogOptions> Dialogs;
    QList<QStringList> Captions;
    QStringList Unexpected;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        for (const QPointer<QWidget>& handled : FHandled)
            if (handled == modal)
                return;
        FHandled << modal;
        if (FSteps.empty()) {
            Unexpected << modal->metaObject()->className() + QStringLiteral(": ") + modal->windowTitle();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        TStep step = std::move(FSteps.front());
        FSteps.pop_front();
        // Off the timer's call: the step may open a modal window of its own.
        QTimer::singleShot(0, modal, [step, modal] { step(modal); });
    }

    QTimer FTimer;
    std::deque<TStep> FSteps;
    // Guarded: a later window may be created where a closed one was.
    QList<QPointer<QWidget>> FHandled;
};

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
    AForm->LoginButton()->click();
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
