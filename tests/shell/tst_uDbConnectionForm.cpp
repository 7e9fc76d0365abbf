/*
 * Drives the database connection window through its public methods and widgets, then checks its
 * working list, status line, widgets and saved file. Most tests write a connection file or leave
 * it absent, load it into a form, act as a user would and compare the outcome. Server searches,
 * database lists, connection tests and database creation run as background jobs, so those checks
 * first look at the busy state and then wait for the event loop to deliver the answer. Replacement
 * functions stand in for servers, set-up and backup; they are static or global, as are scale and
 * theme, so they are put back after each test. Semaphores hold jobs back where the order of
 * answers matters.
 */
#include "uTestSupport.h"

#include "uTestScreenshots.h"

#include "uModalScript.h"
#include "uShellTestSupport.h"

#include "shell/uDbConnectionForm.h"

#include "admin/uDbBackupForm.h"
#include "admindata/uSqlServerSetup.h"
#include "foundation/uAppBackgroundJob.h"
#include "foundation/uAppRegistry.h"
#include "foundation/uDbConnectionConfig.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

// Fields not passed here keep the defaults of TDbConnectionParams. Server and database default to
// null strings, so a test can describe an incomplete connection by leaving them out.
TDbConnectionParams Params(const QString& AName, const QString& AProvider, const QString& AServer = QString(),
                           const QString& ADatabase = QString())
{
    TDbConnectionParams params;
    params.Name = AName;
    params.Provider = AProvider;
    params.Server = AServer;
    params.Database = ADatabase;
    return params;
}

// Reads the values through the grid instead of the form's Connection(), so a comparison proves
// that an edit has reached what the user sees, not just the working copy.
QStringList GridColumn(TfrmDbConnection& AForm, int AColumn)
{
    QStringList values;
    for (int record = 0; record < ListRecordCount(AForm.grdConnections); ++record)
        values << GetListValue(AForm.grdConnections, record, AColumn).toString();
    return values;
}

// Collects the entries of the drop-down list. Text typed into an editable box is not among them,
// so an empty result means that no list was filled in, whatever the field shows.
QStringList ComboItems(const QComboBox* ACombo)
{
    QStringList items;
    for (int i = 0; i < ACombo->count(); ++i)
        items << ACombo->itemText(i);
    return items;
}

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each one, and again
// for each row of a slot that has a matching _data slot. The tests share no form and no file, so
// they do not depend on their order.
class TTestDbConnectionForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The suggested connection takes its name and database from this title, and the status and
        // tooltip texts repeat it, so the expected strings below depend on this value.
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
    }

    // Gives each test an empty folder. The path is only composed, the file is not created, so a
    // test that loads it without writing it first starts from an absent file.
    void init()
    {
        FFolder = std::make_unique<QTemporaryDir>();
        FFile = FFolder->filePath(QStringLiteral("orvela_Polaczenia.dat"));
    }

    void cleanup()
    {
        // The replacements belong to the class or the program, not to a form, and several capture
        // local variables of a test by reference. Left in place, they would be called by a later
        // test after those variables are gone.
        TfrmDbConnection::SetServerListFunc(nullptr);
        TfrmDbConnection::SetDatabaseListFunc(nullptr);
        SetSqlServerSetupFunc(nullptr);
        TfrmDbConnection::SetBackupFunc(nullptr);
        // Scale and theme are program-wide as well; a test that left 150 % behind would change the
        // sizes measured by the next one.
        SetScale(100, false);
        SetThemeMode(tmLight, false);
        // Waits for jobs that outlived their form, so that none of them finishes in the middle of
        // the next test and disturbs its count of running jobs.
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
    }

    // An empty file opens with the program's suggested connection: named after the program,
    // SQL Server, the program's database, the default, with the next steps on the status line.
    void anEmptyFileProposesTheProgramsConnection()
    {
        TfrmDbConnection form;
        // Loading an absent file is no error: it gives an empty list with no selection, which the
        // form reports as index -1.
        form.LoadFromFile(FFile);
        QCOMPARE(form.ConnectionCount(), 0);
        QCOMPARE(form.SelectedIndex(), -1);
        // Loading does not add the suggestion by itself; the count is still 0 above and becomes 1
        // through this call.
        form.AddSuggestedConnection();
        QCOMPARE(form.ConnectionCount(), 1);
        const TDbConnectionParams suggested = form.Connection(0);
        QCOMPARE(suggested.Name, QStringLiteral("Orvela"));
        QCOMPARE(suggested.Provider, QStringLiteral("SQL Server"));
        QCOMPARE(suggested.Database, QStringLiteral("Orvela"));
        QCOMPARE(form.DefaultIndex(), 0);
        QCOMPARE(form.SelectedIndex(), 0);
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Proponowane połączenie z bazą programu Orvela - wybierz serwer "
                                "(Szukaj lub Zainstaluj...), a gdy bazy jeszcze nie ma - Utwórz "
                                "bazę."));
        QVERIFY(!form.StatusIsError());
        QCOMPARE(form.edName->text(), QStringLiteral("Orvela"));
        QCOMPARE(form.lblDefault->text(), QStringLiteral("Domyślne: Orvela"));
        QCOMPARE(form.lblFile->text(), QStringLiteral("Plik: orvela_Polaczenia.dat"));
        // The default column holds a word instead of a flag, so the single row has to read exactly
        // "tak".
        QCOMPARE(GridColumn(form, TDbConnectionListModel::ccDefault), QStringList{QStringLiteral("tak")});
        TakeScreenshots(form, QStringLiteral("connections-suggested"));
    }

    // Two new connections are numbered; the first of an empty list becomes the default; saving
    // writes exactly the window's list, which reads back as it was.
    void addAndSave()
    {
        // The stored connection is deleted again below. It must be gone from the saved file, which
        // shows that saving replaces the old content instead of merging with it.
        WriteConnections({Params(QStringLiteral("Stara"), QStringLiteral("SQLite"), QString(),
                                 QStringLiteral("/dane/stara.db"))},
                         QString());
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        form.SelectConnection(0);
        form.DeleteConnection();
        form.AddConnection();
        form.AddConnection();
        // The first new connection carries no number; the second would have the same name and gets
        // 2.
        QCOMPARE(GridColumn(form, TDbConnectionListModel::ccName),
                 (QStringList{QStringLiteral("Nowe połączenie"), QStringLiteral("Nowe połączenie 2")}));
        QCOMPARE(GridColumn(form, TDbConnectionListModel::ccProvider),
                 (QStringList{QStringLiteral("SQL Server"), QStringLiteral("SQL Server")}));
        // The first connection added to the empty list became the default. Adding the second moved
        // the selection to index 1 but left the default at 0.
        QCOMPARE(form.DefaultIndex(), 0);
        QCOMPARE(form.SelectedIndex(), 1);

        // Typing goes through the editors into the working copy, the grid and the header.
        form.SelectConnection(0);
        form.edName->clear();
        // Key events are used because they make a line edit report a user's edit (textEdited),
        // which setText and clear do not.
        QTest::keyClicks(form.edName, QStringLiteral("Biuro"));
        // The blanks around the server are deliberate: they are gone after saving, while the
        // blanks around the password typed below must survive, since they can be part of it.
        form.cbServer->setEditText(QStringLiteral("  SERWER\\SQLEXPRESS "));
        form.edPort->setValue(1433);
        QTest::keyClicks(form.edPassword, QStringLiteral(" tajne "));
        QCOMPARE(GridColumn(form, TDbConnectionListModel::ccName).value(0), QStringLiteral("Biuro"));
        // The default follows its connection through the rename: the header shows the new name
        // although nobody chose a default again.
        QCOMPARE(form.lblDefault->text(), QStringLiteral("Domyślne: Biuro"));

        QVERIFY(form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano połączenia: 2."));
        // Reads the file back with a separate object, so the checks see what was written and not
        // what the form still holds in memory.
        TDbConnectionConfig config;
        config.LoadFromFile(FFile);
        QCOMPARE(config.GetNames(),
                 (QStringList{QStringLiteral("Biuro"), QStringLiteral("Nowe połączenie 2")}));
        QCOMPARE(config.DefaultName(), QStringLiteral("Biuro"));
        TDbConnectionParams saved;
        QVERIFY(config.Find(QStringLiteral("Biuro"), saved));
        QCOMPARE(saved.Server, QStringLiteral("SERWER\\SQLEXPRESS"));
        QCOMPARE(saved.Port, 1433);
        QCOMPARE(saved.Password, QStringLiteral(" tajne "));
        QFile file(FFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Looks at the raw bytes because a round trip through TDbConnectionConfig would also
        // succeed if writing and reading had both changed to another file header.
        QVERIFY(file.read(4) == "VRNE");
    }

    // The two lists run in parallel, one entry per connection. The last column is the index of the
    // connection that Save has to select, counted from 0, while the message counts from 1: index 1
    // is reported as "nr 2".
    void saveRefusesBadLists_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("providers");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("selected");
        // A connection without a name cannot be quoted in the message, so it is identified by its
        // position.
        QTest::newRow("no name") << QStringList{QStringLiteral("A"), QString()}
                                 << QStringList{QStringLiteral("SQLite"), QStringLiteral("SQLite")}
                                 << "Połączenie nr 2: podaj nazwę." << 1;
        QTest::newRow("brackets") << QStringList{QStringLiteral("Baza [test]")}
                                  << QStringList{QStringLiteral("SQLite")}
                                  << "Nazwa \"Baza [test]\" nie może zawierać znaków [ ]." << 0;
        // Names are compared without regard to case, beyond ASCII letters too. Of the two equal
        // names the later one, index 2, is reported and selected, and the unrelated "B" between
        // them shows that not only neighbours are compared.
        QTest::newRow("names differing in case")
            << QStringList{QStringLiteral("Łódź"), QStringLiteral("B"), QStringLiteral("ŁÓDŹ")}
            << QStringList{QStringLiteral("SQLite"), QStringLiteral("SQLite"), QStringLiteral("SQLite")}
            << "Nazwa \"ŁÓDŹ\" jest użyta więcej niż raz." << 2;
        // Looking up an empty type finds no entry and gives -1, and setting index -1 leaves the
        // box without a choice, which is the state this row needs.
        QTest::newRow("no type") << QStringList{QStringLiteral("A")} << QStringList{QString()}
                                 << "Połączenie \"A\": wybierz typ bazy danych." << 0;
    }

    void saveRefusesBadLists()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, providers);
        QFETCH(QString, message);
        QFETCH(int, selected);
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        for (int i = 0; i < names.size(); ++i) {
            form.AddConnection();
            form.edName->setText(names[i]);
            // setText alone does not count as an edit by the user. Typing one character and
            // deleting it makes the form take the name over and leaves the text as it was, also
            // for the empty name.
            QTest::keyClicks(form.edName, QStringLiteral("x"));
            QTest::keyClick(form.edName, Qt::Key_Backspace);
            form.cbProvider->setCurrentIndex(form.cbProvider->findText(providers[i]));
        }
        // Moves the selection away from the last connection added, so the index checked below
        // shows that Save itself went to the faulty entry: from 0 to 1 for "no name", from 0 to 2
        // for the names differing in case.
        form.SelectConnection(0);
        QVERIFY(!form.Save());
        QCOMPARE(form.StatusText(), message);
        QVERIFY(form.StatusIsError());
        QCOMPARE(form.SelectedIndex(), selected);
        // The file was absent before, so its absence now proves that the list is checked before
        // anything is written.
        QVERIFY(!QFile::exists(FFile));
    }

    void deleting()
    {
        WriteConnections({Params(QStringLiteral("A"), QStringLiteral("SQLite")),
                          Params(QStringLiteral("B"), QStringLiteral("SQLite")),
                          Params(QStringLiteral("C"), QStringLiteral("SQLite"))},
                         QStringLiteral("C"));
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        // Loading selects the default connection, here C at index 2, not the first one.
        QCOMPARE(form.SelectedIndex(), 2);
        // Deletes an entry in front of the default. The list A, B, C with default 2 becomes B, C,
        // and the default has to become 1 to stay on C; an unchanged index would point past the
        // end.
        form.SelectConnection(0);
        form.DeleteConnection();
        // The default moved one place up with the list.
        QCOMPARE(form.DefaultIndex(), 1);
        QCOMPARE(form.edName->text(), QStringLiteral("B"));
        // Now the default itself is deleted: B, C with default 1 leaves B alone, so both default
        // and selection have to fall back to 0.
        form.SelectConnection(1);
        form.DeleteConnection();
        // The default went: the first remaining one takes its place.
        QCOMPARE(form.DefaultIndex(), 0);
        QCOMPARE(form.SelectedIndex(), 0);
        form.DeleteConnection();
        QCOMPARE(form.ConnectionCount(), 0);
        QCOMPARE(form.SelectedIndex(), -1);
        QCOMPARE(form.lblDefault->text(), QStringLiteral("Domyślne: (brak)"));
        QVERIFY(!form.edName->isEnabled());
        QVERIFY(!form.btnDelete->isEnabled());
        QVERIFY(!form.btnTest->isEnabled());
        // With an empty list there is no selection to delete. The call has to do nothing, even
        // though it bypasses the disabled button.
        form.DeleteConnection();
        // Nothing left to save is a valid, empty file.
        QVERIFY(form.Save());
        // Loading an absent file would also give a count of 0, so the success of Save checked
        // above is what shows that the empty list was accepted.
        TDbConnectionConfig config;
        config.LoadFromFile(FFile);
        QCOMPARE(config.Count(), 0);
    }

    // The controls follow the type: server search, installation, database creation and Windows
    // login belong to SQL Server; Windows login disables the account fields. A type the list
    // does not know stays and is added to the list.
    void controlsFollowTheType()
    {
        TDbConnectionParams unknown = Params(QStringLiteral("Stara"), QStringLiteral("Firebird"));
        TDbConnectionParams server = Params(QStringLiteral("Serwer"), QStringLiteral("SQL Server"),
                                            QStringLiteral("SERWER"), QStringLiteral("Orvela"));
        // Stored as true so that merely selecting this connection has to tick the box and lock the
        // account fields, before anything is clicked.
        server.WindowsAuthentication = true;
        WriteConnections({Params(QStringLiteral("Lokalna"), QStringLiteral("SQLite")), server, unknown},
                         QStringLiteral("Lokalna"));
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        // isVisible answers false for a child of a window that is not shown, so without this step
        // the checks for hidden buttons would pass for the wrong reason and those for visible ones
        // would fail.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The types differ in two ways: the search button stays in place and is disabled, while
        // installation, database creation and Windows login disappear altogether.
        QVERIFY(!form.btnFindServers->isEnabled());
        QVERIFY(!form.btnInstallServer->isVisible());
        QVERIFY(!form.btnCreateDatabase->isVisible());
        QVERIFY(!form.cbWindowsAuthentication->isVisible());
        QVERIFY(form.edUserName->isEnabled());

        form.SelectConnection(1);
        QVERIFY(form.btnFindServers->isEnabled());
        QVERIFY(form.btnInstallServer->isVisible());
        QVERIFY(form.btnCreateDatabase->isVisible());
        QCOMPARE(form.btnCreateDatabase->toolTip(),
                 QStringLiteral("Utwórz bazę danych programu (Orvela) na serwerze SQL Server"));
        QVERIFY(form.cbWindowsAuthentication->isChecked());
        QVERIFY(!form.edUserName->isEnabled());
        QVERIFY(!form.edPassword->isEnabled());
        // click goes the way of a real click, so it covers both effects: the account fields open
        // again and the working copy of the connection changes.
        form.cbWindowsAuthentication->click();
        QVERIFY(form.edUserName->isEnabled());
        QVERIFY(!form.Connection(1).WindowsAuthentication);
        TakeScreenshots(form, QStringLiteral("connections-server"));

        // Showing a connection must not change it. If the box fell back to a type it knows, the
        // stored "Firebird" would be lost with the next save.
        form.SelectConnection(2);
        QCOMPARE(form.cbProvider->currentText(), QStringLiteral("Firebird"));
        QCOMPARE(form.Connection(2).Provider, QStringLiteral("Firebird"));
        QVERIFY(ComboItems(form.cbProvider).contains(QStringLiteral("Firebird")));
    }

    void serverSearch()
    {
        // The form calls this function from a background job, so it works on its arguments alone
        // and touches no widget. It returns whether the list could be obtained.
        TfrmDbConnection::SetServerListFunc([](const QString& AProvider, QStringList& AList, QString&) {
            AList = QStringList{QStringLiteral("BIURO\\SQLEXPRESS"), QStringLiteral("SERWER")};
            return AProvider == QStringLiteral("SQL Server");
        });
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        form.AddConnection();
        // FindServers only starts the job. The checks that follow run before the event loop gets a
        // turn, so they see the searching state although the function answers immediately.
        form.FindServers();
        QVERIFY(form.IsSearchingServers());
        QVERIFY(!form.btnFindServers->isEnabled());
        QCOMPARE(form.StatusText(), QStringLiteral("Wyszukiwanie serwerów (SQL Server)..."));
        QTRY_VERIFY(!form.IsSearchingServers());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Znalezione serwery (SQL Server): 2 - wybierz z listy pola Serwer."));
        QCOMPARE(ComboItems(form.cbServer),
                 (QStringList{QStringLiteral("BIURO\\SQLEXPRESS"), QStringLiteral("SERWER")}));
        QVERIFY(form.btnFindServers->isEnabled());

        // A type without server lists is told so at once.
        form.cbProvider->setCurrentIndex(form.cbProvider->findText(QStringLiteral("SQLite")));
        form.FindServers();
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Typ bazy \"SQLite\" nie obsługuje wyszukiwania serwerów."));
        QVERIFY(form.StatusIsError());
    }

    // A search that ends after the user changed the type reports it and changes nothing; a search
    // that ends after the window is gone touches nothing, and the job count returns to zero.
    void lateSearchResults()
    {
        // The semaphore starts with no permits, so the job waits inside the function until release
        // is called, and the test decides what happens in the window meanwhile. The function
        // refers to this local variable, hence both blocks wait for their job before they end.
        QSemaphore release;
        TfrmDbConnection::SetServerListFunc([&release](const QString&, QStringList& AList, QString&) {
            release.acquire();
            AList = QStringList{QStringLiteral("SERWER")};
            return true;
        });
        {
            TfrmDbConnection form;
            form.LoadFromFile(FFile);
            form.AddConnection();
            form.FindServers();
            // The type changes while the job is held. The search was started for SQL Server, so
            // its answer no longer fits the connection when it arrives.
            form.cbProvider->setCurrentIndex(form.cbProvider->findText(QStringLiteral("SQLite")));
            release.release();
            QTRY_VERIFY(!form.IsSearchingServers());
            QCOMPARE(
                form.StatusText(),
                QStringLiteral("Wyszukiwanie serwerów (SQL Server) zakończone, ale wybrano inny typ bazy."));
            // The function did deliver one server, so an empty list shows that the answer was
            // discarded and not merely reported.
            QCOMPARE(form.cbServer->count(), 0);
        }
        {
            // The form is held by a pointer so that it can be destroyed in the middle of a search.
            auto form = std::make_unique<TfrmDbConnection>();
            form->LoadFromFile(FFile);
            form->AddConnection();
            form->FindServers();
            QCOMPARE(RunningBackgroundJobs(), 1);
            // The window goes while its job is still waiting. The job then finishes with no form
            // to report to and still has to take itself off the count.
            form.reset();
            release.release();
            QTRY_COMPARE(RunningBackgroundJobs(), 0);
        }
    }

    void databaseList()
    {
        // Counts the questions asked. It is written on the job's thread and captured by reference,
        // so the jobs have to end before this method does; the wait for a count of zero below sees
        // to that.
        QStringList asked;
        TfrmDbConnection::SetDatabaseListFunc(
            [&asked](const TDbConnectionParams& AParams, QStringList& AList, QString& AError) {
                asked << AParams.Server;
                // Success with an empty list is a case of its own: the window explains that there
                // are no databases instead of reporting an error. The next case fails, and its
                // text reaches the status line word for word.
                if (AParams.Server == QStringLiteral("PUSTY"))
                    return true;
                if (AParams.Server == QStringLiteral("ZLY")) {
                    AError = QStringLiteral("Nie można pobrać listy baz danych: brak dostępu");
                    return false;
                }
                AList = QStringList{QStringLiteral("Ksiegowosc"), QStringLiteral("Orvela")};
                return true;
            });
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        form.AddConnection();
        // Without a server there is nothing to ask, so the form answers at once and starts no job.
        form.LoadDatabases();
        QCOMPARE(form.StatusText(), QStringLiteral("Wybierz serwer, aby pobrać listę baz danych."));

        // Committing a server loads its databases.
        form.cbServer->setEditText(QStringLiteral("SERWER"));
        // Setting the text from code does not signal that editing has ended. The signal is emitted
        // by hand in place of the user pressing Enter or leaving the field.
        Q_EMIT form.cbServer->lineEdit()->editingFinished();
        QCOMPARE(form.StatusText(), QStringLiteral("Pobieranie listy baz danych z serwera SERWER..."));
        QTRY_VERIFY(!form.IsLoadingDatabases());
        QCOMPARE(ComboItems(form.cbDatabase),
                 (QStringList{QStringLiteral("Ksiegowosc"), QStringLiteral("Orvela")}));
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Bazy danych na serwerze SERWER: 2 - wybierz z listy pola Baza danych."));
        // Leaving the field again without a change asks nothing.
        Q_EMIT form.cbServer->lineEdit()->editingFinished();
        // One entry for two commits of the same server: the form remembers what it has asked for,
        // so moving through the fields does not put a question to the server each time.
        QCOMPARE(asked.size(), 1);

        form.cbServer->setEditText(QStringLiteral("PUSTY"));
        Q_EMIT form.cbServer->lineEdit()->editingFinished();
        QTRY_VERIFY(!form.IsLoadingDatabases());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Na serwerze PUSTY nie ma baz danych dostępnych dla użytkownika."));

        form.cbServer->setEditText(QStringLiteral("ZLY"));
        Q_EMIT form.cbServer->lineEdit()->editingFinished();
        QTRY_VERIFY(!form.IsLoadingDatabases());
        QCOMPARE(form.StatusText(), QStringLiteral("Nie można pobrać listy baz danych: brak dostępu"));
        QVERIFY(form.StatusIsError());

        // A list for a server no longer chosen is dropped silently, and the window no longer
        // says it is loading one.
        form.cbServer->setEditText(QStringLiteral("SERWER"));
        Q_EMIT form.cbServer->lineEdit()->editingFinished();
        // The new text is not committed, yet it is enough to make the pending request obsolete:
        // the busy state and its message go at once and no new list is requested.
        form.cbServer->setEditText(QStringLiteral("INNY"));
        QVERIFY(!form.IsLoadingDatabases());
        QCOMPARE(form.StatusText(), QString());
        // Dropping a request does not stop its job. The job is given time to finish, so that the
        // checks after it cover the moment when its answer comes in.
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        QCOMPARE(form.cbDatabase->count(), 0);
        QCOMPARE(form.StatusText(), QString());
    }

    // A test of the connection while its database list is on its way: the test's result stays on
    // the status line, and the list only fills the field when it comes (or fails without a word).
    void aDatabaseListKeepsTheTestsResult_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("list comes") << true;
        QTest::newRow("list fails") << false;
    }

    void aDatabaseListKeepsTheTestsResult()
    {
        QFETCH(bool, listed);
        // Shared ownership, because the job's function keeps the semaphore by value and may still
        // need it after this method has returned.
        auto gate = std::make_shared<QSemaphore>();
        // Runs however the method ends, also when a failed check returns early. It is declared
        // before the form and so runs after the form is destroyed; the surplus permits are
        // harmless.
        const auto openGate = qScopeGuard([gate] { gate->release(10); });
        TfrmDbConnection::SetDatabaseListFunc(
            [gate, listed](const TDbConnectionParams&, QStringList& AList, QString& AError) {
                gate->acquire();
                if (!listed) {
                    AError = QStringLiteral("Nie można pobrać listy baz danych: brak dostępu");
                    return false;
                }
                AList = QStringList{QStringLiteral("Firma")};
                return true;
            });
        // Nothing listens on port 1: the test fails at once.
        TDbConnectionParams server = Params(QStringLiteral("Serwer"), QStringLiteral("SQL Server"),
                                            QStringLiteral("127.0.0.1"), QString());
        server.Port = 1;
        WriteConnections({server}, QStringLiteral("Serwer"));
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        // Starts the list first. Its job stops at the gate, so it is still pending when the
        // connection test begins and ends.
        form.LoadDatabases();
        QVERIFY(form.IsLoadingDatabases());

        form.TestConnection();
        QTRY_VERIFY(!form.IsTestingConnection());
        // The rest of the message depends on the driver, so only its beginning is compared here.
        // The full text is kept and has to be found unchanged after the list has come in.
        const QString tested = form.StatusText();
        QVERIFY2(tested.startsWith(QStringLiteral("Nie udało się połączyć: ")), qPrintable(tested));
        gate->release();
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        // Runs the pending events once more, so that an answer still queued for the window when
        // the count reached zero is handled before the checks.
        QCoreApplication::processEvents();
        QVERIFY(!form.IsLoadingDatabases());
        QCOMPARE(form.StatusText(), tested);
        // The list still does its work: on success the field is filled, on failure it stays empty,
        // and in both cases the status line checked above keeps the test's result.
        QCOMPARE(ComboItems(form.cbDatabase), listed ? QStringList{QStringLiteral("Firma")} : QStringList());
    }

    // The user changes the server, its account or the connection shown while a database list is
    // on its way: whenever the old list or its error comes, it is dropped, and only the list of
    // what is chosen now shows.
    void aLateDatabaseListOfAnotherServerIsDropped_data()
    {
        // The second column names the step taken while the old list is pending. The third matters
        // only where that step requests a new list; a changed user or password requests none, so
        // there is nothing to order.
        QTest::addColumn<QString>("oldServer");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("oldAnswersLast");
        QTest::newRow("new server, old answers last") << "STARY"
                                                      << "server" << true;
        QTest::newRow("new server, old answers first") << "STARY"
                                                       << "server" << false;
        QTest::newRow("new server, old fails last") << "ZLY"
                                                    << "server" << true;
        QTest::newRow("another user") << "STARY"
                                      << "user" << true;
        QTest::newRow("another password, old fails") << "ZLY"
                                                     << "password" << true;
        QTest::newRow("another connection") << "STARY"
                                            << "connection" << true;
    }

    void aLateDatabaseListOfAnotherServerIsDropped()
    {
        QFETCH(QString, oldServer);
        QFETCH(QString, change);
        QFETCH(bool, oldAnswersLast);
        // Both jobs must be able to wait at once.
        QThreadPool::globalInstance()->setMaxThreadCount(
            qMax(4, QThreadPool::globalInstance()->maxThreadCount()));
        // One gate per server name lets the test choose which of the two pending answers is let
        // through first.
        QHash<QString, std::shared_ptr<QSemaphore>> gates;
        for (const QString& server : {oldServer, QStringLiteral("NOWY")})
            gates.insert(server, std::make_shared<QSemaphore>());
        // However the test ends, no job stays waiting.
        const auto openGates = qScopeGuard([&gates] {
            for (const auto& gate : std::as_const(gates))
                gate->release(10);
        });
        // The function gets its own copy of the table, which a job can read without touching the
        // test's variable. The copied pointers still lead to the same semaphores, so a release
        // here reaches the waiting job.
        TfrmDbConnection::SetDatabaseListFunc(
            [gates](const TDbConnectionParams& AParams, QStringList& AList, QString& AError) {
                gates.value(AParams.Server)->acquire();
                if (AParams.Server == QStringLiteral("ZLY")) {
                    AError = QStringLiteral("Nie można pobrać listy baz danych: brak dostępu");
                    return false;
                }
                // The database is named after its server, so the entry shown tells whose answer
                // was accepted: "NOWY_Baza" is right, "STARY_Baza" would be the late one.
                AList = QStringList{AParams.Server + QStringLiteral("_Baza")};
                return true;
            });
        WriteConnections(
            {Params(QStringLiteral("Pierwsze"), QStringLiteral("SQL Server"), oldServer),
             Params(QStringLiteral("Drugie"), QStringLiteral("SQL Server"), QStringLiteral("NOWY"))},
            QStringLiteral("Pierwsze"));
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        // The first connection is the default and therefore selected after loading, so this
        // request goes to the old server.
        form.LoadDatabases();
        QVERIFY(form.IsLoadingDatabases());

        // A new server or connection leads to a second request below. A changed account only
        // cancels the old request; the next one waits until the list is opened.
        const bool newList = change == QStringLiteral("server") || change == QStringLiteral("connection");
        if (change == QStringLiteral("server")) {
            form.cbServer->setEditText(QStringLiteral("NOWY"));
            Q_EMIT form.cbServer->lineEdit()->editingFinished();
        } else if (change == QStringLiteral("connection")) {
            form.SelectConnection(1);
            form.LoadDatabases();
        } else {
            // A single keystroke in the account field is enough to drop the pending list, since
            // databases visible to one account may be hidden from another.
            QTest::keyClicks(change == QStringLiteral("user") ? form.edUserName : form.edPassword,
                             QStringLiteral("x"));
            QVERIFY(!form.IsLoadingDatabases());
            QCOMPARE(form.StatusText(), QString());
        }
        QCOMPARE(form.IsLoadingDatabases(), newList);

        // For "old answers last" the new list has to be complete and on show before the old job
        // may continue; otherwise the late answer would have nothing to overwrite and the case
        // would prove little.
        if (oldAnswersLast && newList) {
            gates.value(QStringLiteral("NOWY"))->release();
            QTRY_VERIFY(!form.IsLoadingDatabases());
        }
        // Lets the old job go in every case. The new server's gate may get a second permit, or one
        // that no job waits for; neither has an effect.
        gates.value(oldServer)->release();
        gates.value(QStringLiteral("NOWY"))->release();
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        QCoreApplication::processEvents();

        QVERIFY(!form.IsLoadingDatabases());
        // Matters for the rows with "ZLY": the late failure of the old request must not appear as
        // an error of the current choice.
        QVERIFY(!form.StatusIsError());
        if (newList) {
            QCOMPARE(ComboItems(form.cbDatabase), QStringList{QStringLiteral("NOWY_Baza")});
            QCOMPARE(form.StatusText(),
                     QStringLiteral("Bazy danych na serwerze NOWY: 1 - wybierz z listy pola Baza danych."));
        } else {
            QCOMPARE(form.cbDatabase->count(), 0);
            QCOMPARE(form.StatusText(), QString());
            // Opening the list asks again, with the account as it is now.
            form.LoadDatabases();
            QVERIFY(form.IsLoadingDatabases());
            // The first permit was used up by the dropped request, so the repeated one waits until
            // this release. That is why the loading state could be checked reliably just before
            // it.
            gates.value(oldServer)->release();
            QTRY_VERIFY(!form.IsLoadingDatabases());
            // The new request is not dropped: the failing server leaves the list empty, the other
            // one gives its single database.
            QCOMPARE(form.cbDatabase->count(), oldServer == QStringLiteral("ZLY") ? 0 : 1);
        }
    }

    // The window takes the size of its content at every scale, at least the size it is designed
    // for, and stays inside the work area of its monitor even where that is smaller.
    void theWindowFitsItsContentAndTheScreen_data()
    {
        // Each row ends with the scale it began with, so a size that grows or shrinks with every
        // change shows up as a difference between the first and the third pass.
        QTest::addColumn<QList<int>>("scales");
        QTest::newRow("first shown at 100 %") << QList<int>{100, 150, 100};
        // The minimum the window gives itself at its first show is no 100 % value to scale again.
        QTest::newRow("first shown at 150 %") << QList<int>{150, 100, 150};
    }

    void theWindowFitsItsContentAndTheScreen()
    {
        QFETCH(QList<int>, scales);
        WriteConnections(
            {Params(QStringLiteral("Serwer"), QStringLiteral("SQL Server"), QStringLiteral("SERWER"))},
            QStringLiteral("Serwer"));
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        // Larger than the window needs, so FittedSize gives the size the content asks for and not
        // one cut down to the monitor. The size on the real screen is checked separately.
        const QSize unlimited(10000, 10000);
        QHash<int, QSize> fitted;
        for (const int scale : scales) {
            // In the first pass the scale is set before the window is shown; in the later ones the
            // window is already open and has to adapt in place.
            SetScale(scale, false);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCoreApplication::processEvents();
            const QRect area = form.screen()->availableGeometry();
            // Measured with the frame, since a title bar outside the work area could not be
            // reached even if the content fitted.
            QVERIFY2(
                area.contains(form.frameGeometry()),
                qPrintable(QStringLiteral("%1x%2 at %3 %").arg(form.width()).arg(form.height()).arg(scale)));
            // The minimum has to fit as well: a minimum larger than the work area would keep the
            // window from shrinking into it.
            QVERIFY(form.minimumWidth() <= area.width() && form.minimumHeight() <= area.height());
            const QSize size = form.FittedSize(unlimited);
            QVERIFY(size.width() >= form.sizeHint().width() && size.height() >= form.sizeHint().height());
            // The design size is 900 x 540 at 100 %, so at 150 % the window has to be at least
            // 1350 x 810.
            QVERIFY(size.width() >= 900 * scale / 100 && size.height() >= 540 * scale / 100);
            if (fitted.contains(scale))
                QCOMPARE(size, fitted.value(scale));
            fitted.insert(scale, size);
        }
        // Both rows contain 100 and 150, so both sizes are present here. The ratio should be 1.5;
        // the range from 1.45 to 1.55 leaves room for fonts and margins that round to whole
        // pixels.
        const double width = double(fitted.value(150).width()) / fitted.value(100).width();
        const double height = double(fitted.value(150).height()) / fitted.value(100).height();
        QVERIFY2(width >= 1.45 && width <= 1.55 && height >= 1.45 && height <= 1.55,
                 qPrintable(QStringLiteral("150 %% is %1 x %2 of 100 %%").arg(width).arg(height)));
    }

    // No room is kept for a message that is not there: the list reaches down to the body's
    // bottom margin; a message shows under the list and goes again when cleared.
    void theListReachesTheButtonsWithoutAMessage()
    {
        WriteConnections(
            {Params(QStringLiteral("Serwer"), QStringLiteral("SQL Server"), QStringLiteral("SERWER"))},
            QStringLiteral("Serwer"));
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        QVERIFY(form.StatusText().isEmpty());
        // Measures the titled group around the grid, because its border and not the grid's own
        // edge is what has to reach the bottom margin.
        const auto* list = qobject_cast<const TAppLayoutGroup*>(form.grdConnections->parentWidget());
        QVERIFY(list);
        QCOMPARE(list->Caption(), QStringLiteral("Połączenia"));
        // In the body's own coordinates: the body scrolls where the screen is too low for it.
        TAppLayoutGroup* body = form.Body();
        // Converts the bottom edge of a control into the body's coordinates, so controls at
        // different depths of the layout can be compared.
        const auto bottomOf = [body](const QWidget* AControl) {
            return AControl->mapTo(body, QPoint(0, AControl->height())).y();
        };
        // The body's bottom margin, with a spacing's leeway.
        const int allowed = ScaledPixels(&form, 14 + 10);
        QVERIFY2(body->height() - bottomOf(list) <= allowed,
                 qPrintable(QStringLiteral("%1 px under the list").arg(body->height() - bottomOf(list))));

        // Remembered so that the last step can demand exactly the same position: after the message
        // is cleared, no gap may remain.
        const int listBottom = bottomOf(list);
        form.ShowStatus(QStringLiteral("Połączenie \"Serwer\" działa poprawnie."), false);
        QTRY_VERIFY(form.lblStatus->isVisible());
        // The layout moves the controls only after events have been handled, so the check is
        // repeated until the list ends above the message.
        QTRY_VERIFY(bottomOf(list) <= form.lblStatus->mapTo(body, QPoint(0, 0)).y());
        // The room has to come from the list; a label pushed below the edge of the body would pass
        // the previous check.
        QVERIFY(bottomOf(form.lblStatus) <= body->height());

        form.ShowStatus(QString(), false);
        QTRY_COMPARE(bottomOf(list), listBottom);
        QVERIFY(!form.lblStatus->isVisible());
    }

    void testConnection()
    {
        // Answers the question whether a database exists in place of a real server. The second
        // connection names a port where nothing listens, so its "does not exist" message could not
        // come from the network.
        TPaperSqlServer server;
        const QString db = FFolder->filePath(QStringLiteral("test.db"));
        TDbConnectionParams local =
            Params(QStringLiteral("Lokalna"), QStringLiteral("SQLite"), QString(), db);
        // The file test.db does not exist yet. This option allows the attempt to create it; the
        // connection "Brak pliku" lacks the option and therefore has to fail.
        local.SpecificOptions = QStringLiteral("SQLite.ForceCreateDatabase=True");
        TDbConnectionParams missing = Params(QStringLiteral("Serwer"), QStringLiteral("SQL Server"),
                                             QStringLiteral("127.0.0.1"), QStringLiteral("OrvelaBrak"));
        missing.Port = 1;
        TDbConnectionParams nofile = Params(QStringLiteral("Brak pliku"), QStringLiteral("SQLite"), QString(),
                                            FFolder->filePath(QStringLiteral("nie-ma.db")));
        // A real attempt of the ODBC driver: nothing listens on port 1 of this computer.
        TDbConnectionParams refused = Params(QStringLiteral("Wyłączony"), QStringLiteral("SQL Server"),
                                             QStringLiteral("127.0.0.1"), QString());
        refused.Port = 1;
        WriteConnections({local, missing, nofile, refused}, QStringLiteral("Lokalna"));
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        form.TestConnection();
        // The attempt runs in the background: the status line says so meanwhile.
        QVERIFY(form.IsTestingConnection());
        QCOMPARE(form.StatusText(), QStringLiteral("Łączenie..."));
        QTRY_VERIFY(!form.IsTestingConnection());
        QCOMPARE(form.StatusText(), QStringLiteral("Połączenie \"Lokalna\" działa poprawnie."));
        // This connection and the last one share address and port and differ in the database name.
        // With a name, the user is told that the database is absent and how to create it; without
        // one, the failed connection itself is reported.
        form.SelectConnection(1);
        form.TestConnection();
        QTRY_VERIFY(!form.IsTestingConnection());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Baza OrvelaBrak nie istnieje na serwerze 127.0.0.1 - kliknij "
                                "„Utwórz bazę”, aby ją założyć."));
        form.SelectConnection(2);
        form.TestConnection();
        QTRY_VERIFY(!form.IsTestingConnection());
        QVERIFY2(form.StatusText().startsWith(QStringLiteral("Nie udało się połączyć: ")),
                 qPrintable(form.StatusText()));
        // SQLite creates an absent file when it is opened with its usual flags, so a mistyped path
        // could seem to work and leave an empty database behind.
        QVERIFY(!QFile::exists(FFolder->filePath(QStringLiteral("nie-ma.db"))));
        // The driver's words are for the log; the status line says what happened and what to do.
        form.SelectConnection(3);
        form.TestConnection();
        // A real driver may take longer to give up than the five seconds QTRY_VERIFY waits, so
        // this attempt gets thirty.
        QTRY_VERIFY_WITH_TIMEOUT(!form.IsTestingConnection(), 30000);
        // ODBC drivers put the names of their components in square brackets before the message, so
        // a bracket on the status line would mean that the raw text got through.
        QVERIFY2(form.StatusText().startsWith(QStringLiteral("Nie udało się połączyć: ")) &&
                     form.StatusText().contains(QStringLiteral("SQL Server")) &&
                     !form.StatusText().contains(QLatin1Char('[')),
                 qPrintable(form.StatusText()));
        // Cuts off the fixed beginning. The remaining sentence has to appear in the log as well,
        // followed by " [", where the driver's bracketed text starts, so the two can be matched.
        const QString sentence = form.StatusText().mid(QStringLiteral("Nie udało się połączyć: ").size());
        QVERIFY(ReadLog().contains(QStringLiteral("[OSTRZEŻENIE] Błąd bazy danych: ") + sentence +
                                   QStringLiteral(" [")));
    }

    // "Utwórz bazę" creates the program's database (not the typed name) in the background and
    // selects it; an existing one is selected and reported instead of failing.
    void createDatabase()
    {
        TPaperSqlServer server;
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        form.AddConnection();
        // The return value tells whether the work was started, not whether it succeeded. Without a
        // server it is false and no job runs.
        QVERIFY(!form.CreateDatabase());
        QVERIFY(!form.IsCreatingDatabase());
        QCOMPARE(form.StatusText(), QStringLiteral("Podaj serwer, na którym ma powstać baza danych."));
        form.cbServer->setEditText(QStringLiteral("SERWER"));
        // A typed name that must not win: the checks below expect "Orvela" both on the server and
        // in the connection, where it replaces this text.
        form.cbDatabase->setEditText(QStringLiteral("Wpisana"));
        QVERIFY(form.CreateDatabase());
        QTRY_VERIFY(!form.IsCreatingDatabase());
        QCOMPARE(server.Created, QStringList{QStringLiteral("Orvela")});
        QCOMPARE(form.Connection(0).Database, QStringLiteral("Orvela"));
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Utworzono bazę Orvela (sortowanie Polish_CI_AS). Tabele program "
                                "utworzy przy pierwszym połączeniu."));
        // The paper server now has the database from the first run, so the same call takes the
        // other path: nothing is created, the list of creations stays at one entry, and the
        // outcome is no error.
        QVERIFY(form.CreateDatabase());
        QTRY_VERIFY(!form.IsCreatingDatabase());
        QCOMPARE(server.Created.size(), 1);
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Baza Orvela już istnieje na serwerze SERWER - wybrano ją w połączeniu."));

        // The refusal comes from the server, so the call still starts its job and answers true;
        // the error appears on the status line when the job ends.
        server.OpenError = QStringLiteral("odmowa dostępu");
        QVERIFY(form.CreateDatabase());
        QTRY_VERIFY(!form.IsCreatingDatabase());
        QVERIFY(form.StatusIsError());
        QVERIFY(form.StatusText().contains(QStringLiteral("odmowa dostępu")));

        form.cbProvider->setCurrentIndex(form.cbProvider->findText(QStringLiteral("SQLite")));
        QVERIFY(!form.CreateDatabase());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Wybierz połączenie z typem bazy SQL Server, aby utworzyć bazę danych."));
    }

    // While the server creates the database the window keeps the connection as it is and saves
    // nothing; Cancel still closes it, and the answer that comes after it closed is dropped.
    void aDatabaseBeingCreatedHoldsTheConnection()
    {
        TPaperSqlServer server;
        // Each question to the paper server waits for one permit, so the window stays in its busy
        // state for as long as the checks need.
        QSemaphore gate;
        server.Gate = &gate;
        auto form = std::make_unique<TfrmDbConnection>();
        form->LoadFromFile(FFile);
        form->AddConnection();
        form->cbServer->setEditText(QStringLiteral("SERWER"));
        QVERIFY(form->CreateDatabase());
        QVERIFY(form->IsCreatingDatabase());
        QCOMPARE(form->StatusText(), QStringLiteral("Tworzenie bazy Orvela na serwerze SERWER..."));
        // Editing, switching, testing or saving the connection now could clash with the answer,
        // which writes the database name into it, so these controls are locked together.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 form->grdConnections, form->btnAdd, form->btnSave, form->btnCreateDatabase, form->btnTest,
                 form->cbServer, form->cbDatabase})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(form->btnCancel->isEnabled());
        // The method refuses a second start itself and does not rely on the disabled button;
        // otherwise two jobs would create the same database.
        QVERIFY(!form->CreateDatabase());
        gate.release(2); // asked whether it exists, then created
        QTRY_VERIFY(!form->IsCreatingDatabase());
        QVERIFY(form->btnSave->isEnabled() && form->cbDatabase->isEnabled());
        QCOMPARE(form->Connection(0).Database, QStringLiteral("Orvela"));

        QVERIFY(form->CreateDatabase());
        QCOMPARE(RunningBackgroundJobs(), 1);
        // Destroys the window during the existence question, the point at which the answer has to
        // be dropped. One permit suffices afterwards, since an existing database needs no second
        // step.
        form.reset();
        gate.release(); // it exists now
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        // Still one entry: the second run found the database in place and created nothing, even
        // though its window was gone.
        QCOMPARE(server.Created, QStringList{QStringLiteral("Orvela")});
    }

    // Installing a server is not available until a set-up exists; a set-up's instance keeps the
    // connection's name and database, drops Windows login and reaches the server directly.
    void installingAServer()
    {
        // The starting values are chosen to show what survives: name, database and the timeout
        // option have to stay, while server and Windows login have to change.
        TDbConnectionParams server = Params(QStringLiteral("Biuro"), QStringLiteral("SQL Server"),
                                            QStringLiteral("STARY"), QStringLiteral("Orvela"));
        server.WindowsAuthentication = true;
        server.SpecificOptions = QStringLiteral("SQL Server.ConnectionTimeout=5");
        WriteConnections({server}, QStringLiteral("Biuro"));
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        // cleanup leaves no set-up function behind, so this click meets the state in which none is
        // available and has to end in a message.
        form.btnInstallServer->click();
        QVERIFY(form.StatusIsError());
        QVERIFY(form.StatusText().startsWith(
            QStringLiteral("Instalacja SQL Server nie jest dostępna w tym systemie")));

        SetSqlServerSetupFunc([](TDbConnectionParams& AParams, QString& AMessage) {
            // Replaces the whole record, leaving name, database and options empty. The form
            // therefore has to merge the result: a plain assignment would erase what the user had
            // entered.
            AParams = Params(QString(), QStringLiteral("SQL Server"), QStringLiteral("BIURO\\SQLEXPRESS"));
            AParams.Port = 1434;
            AParams.UserName = QStringLiteral("orvela");
            AParams.Password = QStringLiteral("haslo");
            AMessage = QStringLiteral("Zainstalowano SQL Server.");
            return true;
        });
        // The set-up runs within the click, so its result can be read immediately, without waiting
        // for a job.
        form.btnInstallServer->click();
        const TDbConnectionParams applied = form.Connection(0);
        QCOMPARE(applied.Name, QStringLiteral("Biuro"));
        QCOMPARE(applied.Database, QStringLiteral("Orvela"));
        QCOMPARE(applied.Server, QStringLiteral("BIURO\\SQLEXPRESS"));
        QCOMPARE(applied.Port, 1434);
        QCOMPARE(applied.UserName, QStringLiteral("orvela"));
        QVERIFY(!applied.WindowsAuthentication);
        // The existing option keeps its place and the provider option follows on a new line,
        // separated by a carriage return and a line feed.
        QCOMPARE(applied.SpecificOptions,
                 QStringLiteral("SQL Server.ConnectionTimeout=5\r\nSQL Server.Provider=prDirect"));
        QCOMPARE(form.StatusText(), QStringLiteral("Zainstalowano SQL Server."));
        // The editors have to be refreshed too; with stale text on screen the user would not see
        // the account that is going to be saved.
        QCOMPARE(form.edUserName->text(), QStringLiteral("orvela"));
    }

    // "Kopia bazy..." belongs to SQL Server connections: it opens the backup window for the
    // connection as edited (server and database needed) and, after a restore, tells the user to
    // start the program again.
    void backupOfAServerConnection()
    {
        WriteConnections(
            {Params(QStringLiteral("Lokalna"), QStringLiteral("SQLite")),
             Params(QStringLiteral("Biuro"), QStringLiteral("SQL Server"), QStringLiteral("SERWER"))},
            QStringLiteral("Lokalna"));
        // The function captures these by reference, so the test can read what was passed in and
        // change the answer to "restored" later without installing another function.
        QList<TDbConnectionParams> opened;
        bool restore = false;
        TfrmDbConnection::SetBackupFunc([&](const TDbConnectionParams& AParams) {
            opened << AParams;
            return restore;
        });
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // For a type without backup the button stays visible but disabled, unlike the SQL Server
        // buttons that are hidden.
        QVERIFY(form.btnBackup->isVisible() && !form.btnBackup->isEnabled());
        // Called directly to show that the method checks the connection itself: it refuses SQLite
        // even when the disabled button is bypassed.
        QVERIFY(!form.ShowBackup());
        QVERIFY(form.StatusIsError());

        form.SelectConnection(1);
        QVERIFY(form.btnBackup->isEnabled());
        // The button looks at the type alone, so it is enabled here although no database is
        // chosen. The method finds the gap, and the backup function is not called.
        form.btnBackup->click();
        QVERIFY(opened.isEmpty());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Wybierz połączenie SQL Server z serwerem i bazą danych, aby "
                                "wykonać kopię bazy albo odtworzyć ją z kopii."));

        // Nothing is saved between this edit and the click, so the name received below can only
        // come from the working copy.
        form.cbDatabase->setEditText(QStringLiteral("Orvela"));
        form.btnBackup->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).Server, QStringLiteral("SERWER"));
        QCOMPARE(opened.at(0).Database, QStringLiteral("Orvela"));

        restore = true;
        TModalScript script;
        // The message after a restore is modal and blocks ShowBackup until it is closed, so the
        // answer has to be arranged before the call.
        script.ThenDialog(dbOk);
        // The result passes on what the backup function reported: true means that the database was
        // restored.
        QVERIFY(form.ShowBackup());
        QVERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Message,
                 QStringLiteral("Odtworzono bazę danych z kopii. Uruchom program ponownie, aby pracował na "
                                "odtworzonej bazie."));
        QVERIFY(!form.StatusIsError());
    }

    // Without a replacement the button opens the program's own backup window for the connection.
    void theBackupButtonOpensTheBackupWindow()
    {
        WriteConnections({Params(QStringLiteral("Biuro"), QStringLiteral("SQL Server"),
                                 QStringLiteral("127.0.0.1"), QStringLiteral("Orvela"))},
                         QStringLiteral("Biuro"));
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        form.SelectConnection(0);
        QString subtitle;
        TModalScript script;
        script.ThenWindow<TfrmDbBackup>([&](TfrmDbBackup* AWindow) {
            // The window exists only while ShowBackup runs, so its text is copied out here and
            // compared afterwards.
            subtitle = AWindow->findChild<QLabel*>(QStringLiteral("lblSubtitle"))->text();
            // Waits until the window has no operation in progress before closing it.
            QTRY_COMPARE(AWindow->Operation(), boNone);
            AWindow->reject();
        });
        // Closing the window without a restore gives false, so the user is not asked to start the
        // program again.
        QVERIFY(!form.ShowBackup());
        QVERIFY(script.Done());
        QVERIFY2(script.Unexpected.isEmpty(), qPrintable(script.Unexpected.join(QLatin1Char(','))));
        QCOMPARE(subtitle, QStringLiteral("Baza Orvela na serwerze 127.0.0.1"));
    }

    // The provider option is added only where none is given. A choice already made is kept,
    // whatever its value.
    void directProviderOption_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("result");
        QTest::newRow("none") << ""
                              << "SQL Server.Provider=prDirect";
        QTest::newRow("kept") << "SQL Server.Provider=prNativeClient"
                              << "SQL Server.Provider=prNativeClient";
        // The option also counts without its prefix and in small letters. The blanks and the
        // trailing line break are trimmed, so " provider=prAuto \r\n" becomes "provider=prAuto"
        // and no second provider is added.
        QTest::newRow("short name, any case") << " provider=prAuto \r\n"
                                              << "provider=prAuto";
        // Other options keep their order, and the new one goes to the end: two lines become three,
        // joined by a carriage return and a line feed.
        QTest::newRow("appended") << "A=1\r\nB=2"
                                  << "A=1\r\nB=2\r\nSQL Server.Provider=prDirect";
    }

    void directProviderOption()
    {
        QFETCH(QString, options);
        QFETCH(QString, result);
        QCOMPARE(EnsureDirectProvider(options), result);
    }

    // The scale takes effect and is stored at once, also when the window is then cancelled.
    void scaleIsChosenInTheWindow()
    {
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        // Choosing the entry is the whole action: Save is not called, yet the checks below find
        // the new scale both in effect and in the user's settings.
        form.cbScale->setCurrentIndex(IndexOfScale(125));
        QCOMPARE(CurrentScale(), 125);
        QCOMPARE(form.StatusText(), QStringLiteral("Wielkość okien: 125%."));
        QCOMPARE(OpenUserRegistry()->value(QStringLiteral("SkalaOkien")).toInt(), 125);
    }

    void browsingForADatabaseFile()
    {
        TfrmDbConnection form;
        form.LoadFromFile(FFile);
        form.AddConnection();
        QString offered;
        // Takes the place of the file dialog, which would block the test. It receives the path in
        // the field as a starting point, and the path it returns goes into the connection.
        form.OnChooseDatabaseFile = [&](const QString& ACurrent) {
            offered = ACurrent;
            return QStringLiteral("/dane/firma.db");
        };
        form.cbDatabase->setEditText(QStringLiteral("/dane/stara.db"));
        form.btnBrowseDatabase->click();
        QCOMPARE(offered, QStringLiteral("/dane/stara.db"));
        QCOMPARE(form.Connection(0).Database, QStringLiteral("/dane/firma.db"));
    }

    // Execute answers true only after a successful save.
    void executeAnswersWhetherItSaved()
    {
        TModalScript script;
        // Execute runs the window modally and returns only after it is closed, so the click has to
        // be queued beforehand and happens inside the call.
        script.Then([](QWidget* AWindow) { qobject_cast<TfrmDbConnection*>(AWindow)->btnCancel->click(); });
        QVERIFY(!TfrmDbConnection::Execute(FFile));
        // An absent file makes the window propose a connection; cancelling must not write that
        // proposal.
        QVERIFY(!QFile::exists(FFile));
        // The file is still absent, so the window opens with the suggestion again, and saving it
        // unchanged makes "Orvela" the default read back below.
        script.Then([](QWidget* AWindow) { qobject_cast<TfrmDbConnection*>(AWindow)->btnSave->click(); });
        QVERIFY(TfrmDbConnection::Execute(FFile));
        TDbConnectionConfig config;
        config.LoadFromFile(FFile);
        QCOMPARE(config.DefaultName(), QStringLiteral("Orvela"));
        QVERIFY(script.Unexpected.isEmpty());
    }

private:
    // Prepares the file with the configuration class instead of the form, so tests of loading do
    // not depend on the form's own Save.
    void WriteConnections(const QList<TDbConnectionParams>& AItems, const QString& ADefault)
    {
        TDbConnectionConfig config;
        for (const TDbConnectionParams& item : AItems)
            config.AddOrUpdate(item);
        config.SetDefaultName(ADefault);
        config.SaveToFile(FFile);
    }

    // Takes four pictures per name: light at 100 and 150 %, then dark at 100 and 150 %.
    void TakeScreenshots(TfrmDbConnection& AForm, const QString& AName)
    {
        const bool wasVisible = AForm.isVisible();
        for (const bool dark : {false, true})
            for (const int scale : {100, 150}) {
                SetThemeMode(dark ? tmDark : tmLight, false);
                SetScale(scale, false);
                AForm.show();
                QVERIFY(QTest::qWaitForWindowExposed(&AForm));
                // Handles the pending layout and paint events, so the picture shows the window
                // after the change of theme and scale.
                QCoreApplication::processEvents();
                SaveScreenshot(&AForm, ScreenshotName(AName, dark, scale));
            }
        // Returns to the look the test started with, since the caller goes on checking the same
        // form.
        SetThemeMode(tmLight, false);
        SetScale(100, false);
        // A form that was hidden before is hidden again, so taking pictures does not change what
        // later visibility checks see.
        if (!wasVisible)
            AForm.hide();
    }

    // Replacing or destroying this object removes the folder with everything in it, so files of
    // one test do not reach the next.
    std::unique_ptr<QTemporaryDir> FFolder;
    // Points into the current folder and is set anew by init, so it is valid only while one test
    // runs.
    QString FFile;
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the output of moc
// has to be included after it for the slots to be found.
ORVELA_TEST_MAIN(TTestDbConnectionForm)
#include "tst_uDbConnectionForm.moc"
