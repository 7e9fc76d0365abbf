#pragma once
// The connections window: edits the connections file (named database connections and which of
// them is the default) on a working copy that only "Zapisz" writes. It also searches the network
// for SQL Servers and lists a server's databases in the background, tests a connection, creates
// the program's database on a SQL Server, hands over to the SQL Server set-up when one exists
// here, and sets the window scale.
//
// Background searches (foundation/uAppBackgroundJob.h): each job runs on the pool with its own copy of
// the connection and, for the database list, its own connection; it touches no control. Its
// result is dropped when the window is gone. A database list is a request of its own, dropped
// when the server, the account or the connection shown changes or a new list is asked for, so a
// late list or error of the old server never shows. At most one server search and one database
// list the window waits for run at a time.

#include "foundation/uAppBackgroundJob.h"
#include "foundation/uDbConnectionParams.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppListModel.h"

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// A combo box that tells before its list drops down, so the list can be filled first.
class TAppDropDownCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> OnBeforePopup;
    void showPopup() override
    {
        if (OnBeforePopup)
            OnBeforePopup();
        QComboBox::showPopup();
    }
};

// The connections of the window's working copy as its list shows them: the place (hidden), the name,
// the type of database and which one is the default. The model holds the working copy.
class TDbConnectionListModel : public TAppRecordListModel<TDbConnectionParams>
{
public:
    enum TColumn
    {
        ccNumber,
        ccName,
        ccProvider,
        ccDefault
    };

    explicit TDbConnectionListModel(QObject* AParent = nullptr);

    // Replaces the connections; ADefaultRow names the default one (-1: none).
    void SetConnections(const QList<TDbConnectionParams>& AConnections, int ADefaultRow);
    int DefaultRow() const { return FDefaultRow; }
    void SetDefaultRow(int ARow);

protected:
    TAppCell Value(const TDbConnectionParams& AConnection, int AColumn) const override;

private:
    void DefaultCellChanged(int ARow);

    int FDefaultRow = -1;
};

class TfrmDbConnection : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmDbConnection(QWidget* AOwner = nullptr);
    ~TfrmDbConnection() override;

    // Opens the window modally on the file (adding the suggested connection when it holds none);
    // true only after a successful save.
    static bool Execute(const QString& AFileName);

    void LoadFromFile(const QString& AFileName);
    bool Save();
    // Tries the selected connection on a connection of its own in the background; the status
    // line says what came of it (a newer test drops the answer of the one before).
    void TestConnection();
    bool IsTestingConnection() const { return FTestingConnection; }
    void AddConnection();
    void AddSuggestedConnection();
    void DeleteConnection();
    void SetDefaultConnection();
    void SelectConnection(int AIndex);
    void FindServers();
    void LoadDatabases();
    void InstallSqlServer();
    void ApplyInstalledServer(const TDbConnectionParams& AParams, const QString& AMessage);
    // Creates the program's database on the selected connection's server in the background (or
    // selects it where it exists) and writes its name into the connection; false when the
    // connection cannot have one (the status line says why). The window's controls wait for the
    // answer; the answer of a closed window is dropped.
    bool CreateDatabase();
    bool IsCreatingDatabase() const { return FCreatingDatabase; }
    QString NewDatabaseName() const;
    QString NewConnectionProvider() const;
    QString UniqueConnectionName(const QString& ABase) const;

    // The editors are written back first.
    TDbConnectionParams Connection(int AIndex);
    int ConnectionCount() const { return int(Items().size()); }
    int SelectedIndex() const { return FSelectedIndex; }
    int DefaultIndex() const { return FModel->DefaultRow(); }
    QString FileName() const { return FFileName; }
    bool IsSearchingServers() const { return FSearchingServers; }
    bool IsLoadingDatabases() const { return FLoadingDatabases; }
    // The window's status line. Its messages guide the user through the set-up and can be long,
    // so it sits under the parameters across the whole window and wraps instead of cutting them.
    QString StatusText() const;
    bool StatusIsError() const { return FStatusIsError; }
    // The error colour for errors, the success colour for everything else.
    void ShowStatus(const QString& AText, bool AIsError);

    // How the jobs search: the network's servers of a provider and a server's databases (on the
    // job's thread; they must not touch shared state). Tests replace them; empty functions
    // restore the database layer's own.
    using TServerListFunc =
        std::function<bool(const QString& AProvider, QStringList& AList, QString& AError)>;
    using TDatabaseListFunc =
        std::function<bool(const TDbConnectionParams& AParams, QStringList& AList, QString& AError)>;
    static void SetServerListFunc(TServerListFunc AFunc);
    static void SetDatabaseListFunc(TDatabaseListFunc AFunc);
    // The backup and restore window of a SQL Server connection; true when a database was
    // restored in it. Tests replace it; an empty function restores the program's window.
    using TBackupFunc = std::function<bool(const TDbConnectionParams& AParams)>;
    static void SetBackupFunc(TBackupFunc AFunc);
    // "Kopia bazy...": the backup window for the chosen SQL Server connection with a database;
    // after a restore the user is told to start the program again. True when a database was
    // restored.
    bool ShowBackup();

    // Controls, for tests and the window's own use.
    TAppListView* grdConnections = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSetDefault = nullptr;
    QTabWidget* tabParameters = nullptr;
    QLineEdit* edName = nullptr;
    QComboBox* cbProvider = nullptr;
    QComboBox* cbServer = nullptr;
    QPushButton* btnFindServers = nullptr;
    QPushButton* btnInstallServer = nullptr;
    QSpinBox* edPort = nullptr;
    TAppDropDownCombo* cbDatabase = nullptr;
    QPushButton* btnBrowseDatabase = nullptr;
    QPushButton* btnCreateDatabase = nullptr;
    QPushButton* btnBackup = nullptr;
    QCheckBox* cbWindowsAuthentication = nullptr;
    QLineEdit* edUserName = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* cbShowPassword = nullptr;
    QPlainTextEdit* memOptions = nullptr;
    QPushButton* btnTest = nullptr;
    QComboBox* cbScale = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lblFile = nullptr;
    QLabel* lblDefault = nullptr;
    QLabel* lblStatus = nullptr;

    // Opens the file dialog for the database file; replaceable for tests (answers the chosen
    // file, empty when none was chosen).
    std::function<QString(const QString& ACurrent)> OnChooseDatabaseFile;

    // The window's size: its content at the current scale, at least the size it is designed for,
    // within ARoom (the work area of its monitor less the window frame).
    QSize FittedSize(const QSize& ARoom) const;
    // Brings the window to FittedSize inside the work area of its monitor.
    void FitToScreen();

protected:
    void ThemeChanged() override;
    QWidget* InitialFocusControl() override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void BuildControls();
    // A button beside an edit (a companion of its item), named as the builders name their controls.
    QPushButton* CreateToolButton(const TAppControlName& AName, const QString& ACaption, TAppIcon AIcon,
                                  std::function<void()> AOnClick);
    void ApplyEditors();
    void ShowSelected();
    void UpdateControls();
    void RefreshHeader();
    void EditorChange(QObject* ASender);
    void GridFocusChanged();
    void ShowFieldError(int AIndex, QWidget* AControl, const QString& AMessage);
    bool ValidateConnections();
    void ServerEditValueChanged();
    void DatabaseInitPopup();
    void BrowseDatabase();
    void ScaleChanged();
    void ServerListDone(const TDbConnectionParams& AParams, const QStringList& AList, bool AResult,
                        const QString& AError);
    void DatabaseListDone(const TDbConnectionParams& AParams, const QStringList& AList, bool AResult,
                          const QString& AError);
    // Forgets the running database list: its result, list or error, is dropped when it comes.
    void DropDatabaseRequest();
    // Whether two connections list the same databases (the same server, port, account and type).
    static bool SameDatabaseSource(const TDbConnectionParams& AFirst, const TDbConnectionParams& ASecond);
    QString SelectedProvider() const;
    bool HasSelection() const { return FSelectedIndex >= 0 && FSelectedIndex < int(Items().size()); }
    // The working copy of the connections, as the list holds it.
    const QList<TDbConnectionParams>& Items() const { return FModel->Records(); }
    void SetComboItems(QComboBox* ACombo, const QStringList& AItems);
    void ConnectEditors();

    QString FFileName;
    TDbConnectionListModel* FModel = nullptr;
    int FSelectedIndex = -1;
    bool FUpdating = false;
    bool FListUpdating = false;
    // The running database list: its request, the connection it was asked for, its status text.
    TAppJobRequest FDatabaseList;
    TDbConnectionParams FDatabaseSource;
    QString FDatabaseStatus;
    TAppJobRequest FConnectionTest;
    bool FTestingConnection = false;
    TAppJobRequest FDatabaseCreation;
    bool FCreatingDatabase = false;
    bool FSearchingServers = false;
    bool FLoadingDatabases = false;
    bool FLoadingScale = false;
    bool FStatusIsError = false;
    QString FCommittedServer; // the server value the database list was last asked for
};
