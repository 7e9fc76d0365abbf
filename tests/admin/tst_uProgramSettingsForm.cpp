/*
 * Drives the program settings window through its controls and checks what a save stores, refuses
 * or leaves alone. A case takes options tied to a fresh parameters database, opens the form, edits
 * controls, clicks save or another button, and compares the status text with the stored rows and
 * the values in force. The authorization callback counts its calls and answers from a member, so a
 * case can take the rights away while the window is open. Scale, theme, idle time, mail sender
 * factory and backup hook belong to the whole process and outlive a form, so they are put back
 * after each case.
 */
#include "uTestSupport.h"

#include "admin/uDbAutoBackupForm.h"
#include "admin/uProgramSettingsForm.h"
#include "admindata/uDbFileBackup.h"
#include "foundation/uAppLog.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uMailSettingsStore.h"
#include "uParametersDatabase.h"
#include "uTestScreenshots.h"
#include "uTestSmtpServer.h"

#include "ui/uAppExitGuard.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The captions of the tabs shown, in their order.
QStringList VisibleTabs(const TfrmProgramSettings& AForm)
{
    QStringList tabs;
    const QTabWidget* widget = AForm.grpTabs->Tabs();
    // count() includes hidden tabs, so every index is asked for its visibility; a page that is
    // switched off would otherwise appear in the list.
    for (int i = 0; i < widget->count(); ++i)
        if (widget->isTabVisible(i))
            tabs << widget->tabText(i);
    return tabs;
}

// Returns the whole log as text. A log that does not exist gives an empty string, because a file
// that did not open yields no bytes, so a search in it fails like any other mismatch. init()
// removes the file, which keeps entries of earlier cases out of the result.
QString Log()
{
    QFile file(LogFileName());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The program's mail account as an administrator saved it.
TMailSettings Account(const QString& AHost, int APort, bool ATls)
{
    TMailSettings s;
    s.Host = AHost;
    s.Port = APort;
    s.UseSsl = ATls;
    // The login goes together with TLS: without it both user name and password stay empty, which
    // describes a server that asks for no login. A user name without a password would be refused
    // by the form's own check.
    s.UserName = ATls ? QStringLiteral("biuro@firma.pl") : QString();
    s.Password = ATls ? QStringLiteral("tajne") : QString();
    s.FromAddress = QStringLiteral("biuro@firma.pl");
    s.FromName = QStringLiteral("Biuro");
    s.SavedByAdmin = true;
    return s;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test slot, and again for each row of a slot
// that has a _data function, so rows do not see each other's parameters.
class TestProgramSettingsForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<TParametersDatabase> FDb;
    // Declared after FDb so that it is destroyed first: the form works with a raw pointer to the
    // parameters that FDb owns.
    std::unique_ptr<TfrmProgramSettings> FForm;
    // Calls of the Authorize callback since init(). The cases compare it to prove when the user's
    // rights are asked for: once for a save of shared settings, not at all for a user without edit
    // rights.
    int FAuthorizations = 0;
    // The answer of the Authorize callback. It is read at the moment of the call, so changing it
    // after Open() acts like rights revoked behind an open window.
    bool FAdministrator = true;

    // The options of the main window's command for an administrator (or not) on the test file.
    TProgramSettingsOptions Options(bool AAdmin = true)
    {
        // AAdmin sets only what the form is told at opening. The callback answers from
        // FAdministrator instead, so Options(false) would still be authorized if asked; that is
        // why the case of the ordinary user also checks that the count stays 0. The switches of
        // the optional pages keep their defaults.
        TProgramSettingsOptions options;
        options.Parameters = FDb->Parameters.get();
        options.ConnectionParams = FDb->Params();
        options.CanEditBackup = AAdmin;
        options.IsAdmin = AAdmin;
        options.Authorize = [this] {
            ++FAuthorizations;
            return FAdministrator;
        };
        return options;
    }

    TfrmProgramSettings& Open(const TProgramSettingsOptions& AOptions)
    {
        // Replaces the form of the case; the returned reference is valid until FForm is reset or
        // Open() is called again.
        FForm = std::make_unique<TfrmProgramSettings>();
        FForm->Initialize(AOptions);
        FForm->show();
        FForm->activateWindow();
        // The focus checks need an active window, because QApplication::focusWidget() is null
        // without one. A failure only warns, since many cases never look at the focus.
        if (!QTest::qWaitForWindowActive(FForm.get()))
            qWarning("The settings window did not become active");
        return *FForm;
    }

    // Makes a page current. Pages behind the current one are hidden by the tab widget, so
    // isVisibleTo() would be false for all their controls, whatever the form decided about them.
    void ShowPage(TAppLayoutGroup* APage) { FForm->grpTabs->Tabs()->setCurrentWidget(APage); }

private Q_SLOTS:
    void initTestCase()
    {
        // The title ends up in the subject of the test message, which testMailReachesTheServer()
        // compares as "Test poczty - Orvela".
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
    }

    void init()
    {
        FDb = std::make_unique<TParametersDatabase>();
        FAuthorizations = 0;
        FAdministrator = true;
        QFile::remove(LogFileName());
    }

    void cleanup()
    {
        // The form goes before the database whose parameters it points to.
        FForm.reset();
        FDb.reset();
        SetMailSenderFactory({});
        // The hook of backupNow() holds references to locals of that function, which no longer
        // exist here, so it must not stay installed for the next case.
        TDbAutoBackupUI::SetRunBackupHook({});
        TAppExitGuard::SetIdleMinutes(0);
        SetScale(100, false);
        SetThemeMode(tmLight, false);
    }

    // The backup page's settings go to the program parameters, those of this computer are applied
    // at once, and the status line says what is in force.
    void savesTheBackupPageAndThisComputer()
    {
        // Set before the form opens, because the spin box is filled from the value in force: 30
        // here must appear as 30 there.
        TAppExitGuard::SetIdleMinutes(30);
        TfrmProgramSettings& form = Open(Options());
        // Three pages only: the options of this case leave the four optional ones switched off.
        QCOMPARE(VisibleTabs(form),
                 (QStringList{QStringLiteral("Wygląd"), QStringLiteral("Kopie bazy danych"),
                              QStringLiteral("Poczta e-mail")}));
        QCOMPARE(form.IdleSpin->value(), 30);
        // The defaults of a database that has none stored.
        QVERIFY(form.chkBackupEnabled->isChecked());
        // The index of the combo box is compared with the enum value itself, so the entries must
        // stay in the order of the enum. The same holds for the theme.
        QCOMPARE(form.cbBackupFrequency->currentIndex(), int(bfDaily));
        QCOMPARE(form.seBackupKeepCount->value(), 14);
        QCOMPARE(form.seBackupReminderDays->value(), 7);

        form.cbScale->setCurrentIndex(IndexOfScale(125));
        form.ThemeCombo->setCurrentIndex(tmDark);
        // Zero means that the program is not closed for idling, and the status line then ends with
        // "tylko przez użytkownika".
        form.IdleSpin->setValue(0);
        form.cbBackupFrequency->setCurrentIndex(bfWeekly);
        form.seBackupKeepCount->setValue(30);
        form.seBackupReminderDays->setValue(0);
        form.btnSave->click();

        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano. Wielkość okien: 125%, motyw: Ciemny, zamykanie "
                                                   "programu: tylko przez użytkownika."));
        QVERIFY(!form.StatusIsError());
        // All six backup parameters are stored, also those left alone: the switch stays 1, the
        // directory empty and ZIP 0. The changed ones follow the controls: weekly becomes 2, the
        // keep count 30, the reminder 0.
        QCOMPARE(FDb->Rows(QStringLiteral("kopia_")),
                 (QStringList{QStringLiteral("kopia_automatyczna=1"), QStringLiteral("kopia_czestotliwosc=2"),
                              QStringLiteral("kopia_katalog="), QStringLiteral("kopia_liczba_zachowanych=30"),
                              QStringLiteral("kopia_przypomnienie_dni=0"), QStringLiteral("kopia_zip=0")}));
        QCOMPARE(CurrentScale(), 125);
        // The value in force and the stored one are checked separately, since a save could apply
        // the scale without keeping it for the next start, or the reverse.
        QCOMPARE(ReadStoredScale(), std::optional<int>(125));
        QCOMPARE(ThemeMode(), tmDark);
        QCOMPARE(ReadStoredThemeMode(), tmDark);
        QCOMPARE(TAppExitGuard::IdleMinutes(), 0);
        // One save asks for the rights once, however many shared parameters it writes.
        QCOMPARE(FAuthorizations, 1);

        // Keep count and reminder at their ends; the spins go no further than 365.
        form.seBackupKeepCount->setValue(400);
        QCOMPARE(form.seBackupKeepCount->value(), 365);
        form.IdleSpin->setValue(15);
        form.btnSave->click();
        // With 15 minutes the same sentence takes its other ending, and 400 typed as the keep
        // count reaches the database as 365.
        QVERIFY(form.StatusText().endsWith(QStringLiteral("zamykanie programu: po 15 min bezczynności.")));
        QCOMPARE(FDb->Parameters->GetString(QStringLiteral("kopia_liczba_zachowanych")),
                 QStringLiteral("365"));
    }

    // The theme is applied only when it changes; the scale at every save.
    void themeOnlyWhenChanged()
    {
        // Dark is set before the listeners are added, so this change is not counted and the form
        // opens with the theme it will save.
        SetThemeMode(tmDark, false);
        int themeChanges = 0;
        int scaleChanges = 0;
        QObject listener;
        AddThemeListener(&listener, [&] { ++themeChanges; });
        AddScaleListener(&listener, [&] { ++scaleChanges; });
        TfrmProgramSettings& form = Open(Options());
        QCOMPARE(form.ThemeCombo->currentIndex(), int(tmDark));
        form.btnSave->click();
        QCOMPARE(themeChanges, 0);
        // Nothing was edited, yet the scale listener runs once, because a save applies the scale
        // even when it is equal to the current one.
        QCOMPARE(scaleChanges, 1);
        // cleanup() sets scale and theme again after this function has returned, when the counters
        // the lambdas write to are gone, so the listeners come off here.
        RemoveThemeListener(&listener);
        RemoveScaleListener(&listener);
    }

    void pagesFollowTheDatabase_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("hintPart");
        QTest::addColumn<QString>("lastBackup");
        // The hint is compared only up to the directory, which depends on the database file of the
        // case; the test function checks that part separately.
        QTest::newRow("SQLite") << "SQLite" << true << false
                                << "Katalog kopii jest na tym komputerze (puste pole - "
                                << "Nie wykonano jeszcze żadnej kopii bazy danych.";
        QTest::newRow("SQL Server")
            << "SQL Server" << true << true
            << "Katalog kopii jest na komputerze z SQL Server (puste pole - katalog kopii "
               "serwera, a z kopią w pliku ZIP - " +
                   TDbFileBackup::DefaultZipDirectory() + "); "
            << "Nie można odczytać daty ostatniej kopii: Odczyt historii kopii: podaj "
               "serwer.";
        // For a provider without backups the page is hidden, so both texts are empty and the test
        // function skips them.
        QTest::newRow("another provider") << "SQL Server Compact" << false << false << ""
                                          << "";
    }
    void pagesFollowTheDatabase()
    {
        QFETCH(QString, provider);
        QFETCH(bool, backup);
        QFETCH(bool, zip);
        QFETCH(QString, hintPart);
        QFETCH(QString, lastBackup);
        // Only the description of the connection changes. The parameters still come from the test
        // file, so the stored rows can be read whatever provider the row names.
        TProgramSettingsOptions options = Options();
        options.ConnectionParams.Provider = provider;
        if (provider != QStringLiteral("SQLite")) {
            // Without a server name the backup history cannot be read, and the page must show the
            // reason "podaj serwer" in place of a date.
            options.ConnectionParams.Server.clear();
            options.ConnectionParams.Database = QStringLiteral("Orvela");
        }
        TfrmProgramSettings& form = Open(options);
        QCOMPARE(form.IsPageShown(form.grpBackup), backup);
        ShowPage(form.grpBackup);
        QCOMPARE(form.chkBackupZip->isVisibleTo(&form), zip);
        if (backup) {
            QVERIFY2(form.lblBackupHint->text().contains(hintPart), qPrintable(form.lblBackupHint->text()));
            QCOMPARE(form.lblBackupLast->text(), lastBackup);
        }
        if (provider == QStringLiteral("SQLite"))
            QVERIFY(form.lblBackupHint->text().contains(TDbFileBackup::DefaultDirectory(FDb->FileName())));
        // A page that is not shown is neither checked nor stored.
        form.edBackupDirectory->setText(QStringLiteral("względny"));
        // The relative folder decides the outcome: where the page is shown the save fails on it,
        // where it is hidden the text is ignored and the save succeeds. Either way no backup
        // parameter is written.
        form.btnSave->click();
        QCOMPARE(form.StatusIsError(), backup);
        QCOMPARE(FDb->Rows(QStringLiteral("kopia_")).isEmpty(), true);
    }

    void withoutParametersOnlyTheAppearance()
    {
        // Default options name no parameters, so only the page kept on this computer remains, and
        // saving it must work without a database.
        TfrmProgramSettings& form = Open(TProgramSettingsOptions());
        QCOMPARE(VisibleTabs(form), QStringList{QStringLiteral("Wygląd")});
        form.btnSave->click();
        QVERIFY(!form.StatusIsError());
    }

    // A user who is not an administrator sees the shared pages read-only; a save stores only
    // what this computer keeps, without asking the user store.
    void userWhoIsNoAdministrator()
    {
        TMailSettingsStore::Save(FDb->Parameters.get(), 0,
                                 Account(QStringLiteral("smtp.firma.pl"), 465, true));
        // Taken after the account is stored, so the comparison at the end covers every parameter,
        // the mail password included.
        const QStringList before = FDb->Rows();
        TfrmProgramSettings& form = Open(Options(false));
        QVERIFY(!form.chkBackupEnabled->isEnabled());
        QVERIFY(!form.edBackupDirectory->isEnabled());
        QVERIFY(!form.seBackupReminderDays->isEnabled());
        QVERIFY(!form.seBackupKeepCount->isEnabled());
        // The page must be current here; otherwise the button would count as invisible just
        // because its page is, and the check would prove nothing.
        ShowPage(form.grpBackup);
        QVERIFY(!form.btnBackupNow->isVisibleTo(&form));
        QVERIFY(form.lblBackupHint->text().endsWith(
            QStringLiteral(" Usuwane są tylko najstarsze kopie automatyczne. Ustawienia kopii zmienia "
                           "administrator programu.")));
        for (QWidget* control : std::initializer_list<QWidget*>{
                 form.MailHost, form.MailPort, form.MailSsl, form.MailUser, form.MailPassword, form.MailFrom,
                 form.MailFromName, form.MailTestButton})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(
            form.MailHint->text().endsWith(QStringLiteral(" Hasło zapisane - wpisz je tylko, gdy chcesz je "
                                                          "zmienić. Konto zmienia administrator programu.")));
        QCOMPARE(form.MailPassword->text(), QString());
        // Called directly, past the disabled button: the form itself must refuse too.
        QVERIFY(!form.SendMailTest());

        // Code can still set the value of a disabled control, so the controls now differ from what
        // is stored. The save must ignore them because the pages are read-only, not because
        // nothing changed.
        form.seBackupKeepCount->setValue(3);
        form.MailHost->setText(QStringLiteral("zly.serwer.pl"));
        form.cbScale->setCurrentIndex(IndexOfScale(150));
        form.btnSave->click();
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Zapisano. Wielkość okien: 150%")));
        QCOMPARE(FDb->Rows(), before);
        QCOMPARE(FAuthorizations, 0);
    }

    // Rights taken away while the window is open: nothing shared is written, the pages turn
    // read-only, and the settings of this computer can still be saved.
    void administratorRevokedWhileOpen()
    {
        TfrmProgramSettings& form = Open(Options());
        // Revoked after opening, so the pages are still editable and the refusal has to come from
        // the callback during the save.
        FAdministrator = false;
        form.seBackupKeepCount->setValue(3);
        form.cbScale->setCurrentIndex(IndexOfScale(150));
        form.btnSave->click();
        QVERIFY(form.StatusIsError());
        QCOMPARE(form.StatusText(),
                 QStringLiteral(
                     "Nie zapisano zmian: ustawienia wspólne wszystkich stanowisk zmienia tylko aktywny "
                     "administrator programu. Zapisz ponownie, aby zachować ustawienia tego komputera."));
        QVERIFY(FDb->Rows().isEmpty());
        // The refused save does not apply the scale either, although it belongs to this computer:
        // it stays 100 until the user saves again.
        QCOMPARE(CurrentScale(), 100);
        QVERIFY(!form.chkBackupEnabled->isEnabled());
        QVERIFY(!form.MailHost->isEnabled());

        // The second save finds the shared pages read-only, so it takes only the settings of this
        // computer. The scale of 150 chosen before is applied, and the rights are not asked for
        // again, which leaves the count at 1.
        form.btnSave->click();
        QVERIFY(!form.StatusIsError());
        QCOMPARE(CurrentScale(), 150);
        QVERIFY(FDb->Rows().isEmpty());
        QCOMPARE(FAuthorizations, 1);
    }

    // The shared settings of one save are written together or not at all.
    void sharedSettingsInOneTransaction()
    {
        // The trigger rejects exactly one row, the mail server of account 0. The backup settings
        // of the same save are valid, so any of them left in the table would show that they were
        // written on their own.
        FDb->Connection().ExecuteDirect(QStringLiteral(
            "CREATE TRIGGER nie_poczta BEFORE INSERT ON parametr_programu WHEN NEW.nazwa = 'poczta.0.serwer' "
            "BEGIN SELECT RAISE(ABORT, 'zapis konta zablokowany'); END"));
        TfrmProgramSettings& form = Open(Options());
        form.seBackupKeepCount->setValue(3);
        form.MailHost->setText(QStringLiteral("smtp.firma.pl"));
        form.MailFrom->setText(QStringLiteral("biuro@firma.pl"));
        form.cbScale->setCurrentIndex(IndexOfScale(150));
        form.btnSave->click();
        QVERIFY(form.StatusIsError());
        QVERIFY2(form.StatusText().startsWith(QStringLiteral("Nie udało się zapisać parametrów: Baza danych "
                                                             "nie wykonała polecenia programu.")),
                 qPrintable(form.StatusText()));
        QVERIFY(FDb->Rows().isEmpty());
        // The scale stays 100: the settings of this computer are applied only after the shared
        // ones have been stored.
        QCOMPARE(CurrentScale(), 100);
        // A transaction left open would draw later writes on this connection into it, so the
        // failed save has to end it.
        QVERIFY(!FDb->Connection().InTransaction());
    }

    // An empty password field keeps the stored password, a typed one replaces it, and the field
    // is empty again after saving; an empty server switches the account off without checks.
    void mailPassword()
    {
        TMailSettingsStore::Save(FDb->Parameters.get(), 0,
                                 Account(QStringLiteral("smtp.firma.pl"), 465, true));
        TfrmProgramSettings& form = Open(Options());
        QCOMPARE(form.MailHost->text(), QStringLiteral("smtp.firma.pl"));
        QCOMPARE(form.MailPort->value(), 465);
        QVERIFY(form.MailSsl->isChecked());
        // The stored password is never put into the field; only the hint tells that there is one.
        QCOMPARE(form.MailPassword->text(), QString());
        QCOMPARE(form.MailPassword->echoMode(), QLineEdit::Password);
        QVERIFY(
            form.MailHint->text().endsWith(QStringLiteral(" Hasło zapisane - wpisz je tylko, gdy chcesz je "
                                                          "zmienić.")));
        QString error;
        // Only the sender's name changes. The password field is empty during this save, and
        // "tajne" must survive it.
        form.MailFromName->setText(QStringLiteral("Biuro Łódź"));
        form.btnSave->click();
        QVERIFY(!form.StatusIsError());
        TMailSettings stored = TMailSettingsStore::Load(FDb->Parameters.get(), 0, error);
        QCOMPARE(stored.Password, QStringLiteral("tajne"));
        QCOMPARE(stored.FromName, QStringLiteral("Biuro Łódź"));
        QVERIFY(stored.SavedByAdmin);
        QVERIFY(!stored.CopyToSelf);

        form.MailPassword->setText(QStringLiteral("nowe hasło"));
        form.btnSave->click();
        QCOMPARE(TMailSettingsStore::Load(FDb->Parameters.get(), 0, error).Password,
                 QStringLiteral("nowe hasło"));
        QCOMPARE(form.MailPassword->text(), QString());
        // The field is empty again, yet the settings the form hands out carry the new password, so
        // a test message after a save can log in without typing it again.
        QCOMPARE(form.MailSettings().Password, QStringLiteral("nowe hasło"));

        // "Wyślij test" checks even an empty server; saving one switches the account off.
        form.MailHost->setText(QStringLiteral("  "));
        // Two spaces count as an empty server name.
        QVERIFY(!form.SendMailTest());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Podaj serwer poczty wychodzącej (SMTP), np. smtp.twojafirma.pl."));
        form.btnSave->click();
        QVERIFY(!form.StatusIsError());
        // Switching the account off removes all its rows, the password among them, so the hint may
        // no longer speak of a stored one.
        QVERIFY(FDb->Rows(QStringLiteral("poczta.")).isEmpty());
        QVERIFY(!form.MailHint->text().contains(QStringLiteral("Hasło zapisane")));
    }

    void mailProblemFocusesItsField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("message");
        // Each row breaks one rule and satisfies the others. Here a user name is given without a
        // password; the next rows leave the user empty, so no password is asked for, and fail on
        // "biuro" as an address and on a server name with a scheme.
        QTest::newRow("password")
            << "edMailPassword"
            << "smtp.firma.pl"
            << "biuro"
            << "biuro@firma.pl"
            << "Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga "
               "logowania).";
        QTest::newRow("sender") << "edMailFrom"
                                << "smtp.firma.pl"
                                << ""
                                << "biuro"
                                << "Podaj prawidłowy adres e-mail nadawcy (skrzynka firmy).";
        QTest::newRow("server") << "edMailHost"
                                << "https://smtp.firma.pl"
                                << ""
                                << "biuro@firma.pl"
                                << "Nieprawidłowa nazwa serwera SMTP - wpisz samą nazwę, np. smtp.gmail.com.";
    }
    void mailProblemFocusesItsField()
    {
        QFETCH(QString, field);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, from);
        QFETCH(QString, message);
        TfrmProgramSettings& form = Open(Options());
        ShowPage(form.MailGroup);
        form.MailHost->setText(host);
        form.MailUser->setText(user);
        form.MailFrom->setText(from);
        form.btnSave->click();
        QCOMPARE(form.StatusText(), message);
        // The focus may arrive only after events are processed, so the comparison is repeated for
        // a while. No focus widget counts as an empty name, which fails the comparison instead of
        // dereferencing null.
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     field);
        // The backup page was valid, but its settings are not stored either: all pages are checked
        // before the first write.
        QVERIFY(FDb->Rows().isEmpty());
    }

    void backupProblemFocusesItsField()
    {
        TfrmProgramSettings& form = Open(Options());
        ShowPage(form.grpBackup);
        form.edBackupDirectory->setText(QStringLiteral("Kopie"));
        form.btnSave->click();
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Katalog kopii: podaj pełną ścieżkę")));
        // A relative folder such as "Kopie" is refused, and the cursor must land in the field to
        // correct.
        QTRY_COMPARE(QApplication::focusWidget(), form.edBackupDirectory);
        QVERIFY(FDb->Rows().isEmpty());
    }

    // The test message reaches a server on this computer, with the stored password over TLS.
    void testMailReachesTheServer_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("STARTTLS with login") << true;
        QTest::newRow("plain, no login") << false;
    }
    void testMailReachesTheServer()
    {
        QFETCH(bool, tls);
        TTestSmtpServer server(tls);
        const QString caFile = server.CaFile();
        // The sender gets the certificate authority of the test server, without which it could not
        // verify that server's certificate. The path is captured by value because the factory
        // stays installed until cleanup(), after the server of this function is gone.
        SetMailSenderFactory([caFile] { return std::make_unique<TSmtpMailSender>(caFile); });
        TMailSettingsStore::Save(FDb->Parameters.get(), 0,
                                 Account(QStringLiteral("127.0.0.1"), server.Port(), tls));
        TfrmProgramSettings& form = Open(Options());
        ShowPage(form.MailGroup);
        QVERIFY(form.SendMailTest());
        // What the server received is read only after this call.
        server.Finish();

        QCOMPARE(form.StatusText(),
                 QStringLiteral("Wysłano wiadomość testową na adres biuro@firma.pl - sprawdź skrzynkę."));
        QCOMPARE(server.Recipients, QList<QByteArray>{"<biuro@firma.pl>"});
        QVERIFY(server.Data.contains("Subject: Test poczty - Orvela\r\n"));
        // The body travels as quoted-printable, so the Polish letters of "połączenie" appear as
        // their UTF-8 bytes: ł as =C5=82 and ą as =C4=85. The text for a plain connection is pure
        // ASCII and needs no encoding.
        const QByteArray tail =
            tls ? "Serwer: 127.0.0.1, port " + QByteArray::number(server.Port()) +
                      ", po=C5=82=C4=85czenie szyfrowane."
                : "Serwer: 127.0.0.1, port " + QByteArray::number(server.Port()) + ", bez szyfrowania.";
        QVERIFY2(server.Data.contains(tail), server.Data.constData());
        QCOMPARE(server.DataOverTls, tls);
        // Without TLS the account has no user name, so no password may reach the server.
        QCOMPARE(server.Password, tls ? QByteArray("tajne") : QByteArray());
        QVERIFY(
            Log().contains(QStringLiteral("Konto e-mail programu: wysłano wiadomość testową (127.0.0.1:%1).")
                               .arg(server.Port())));
        QCOMPARE(FAuthorizations, 1);
    }

    void failedTestMailIsReported()
    {
        TMailSettingsStore::Save(FDb->Parameters.get(), 0,
                                 Account(QStringLiteral("127.0.0.1"), TTestSmtpServer::ClosedPort(), false));
        TfrmProgramSettings& form = Open(Options());
        QVERIFY(!form.SendMailTest());
        QVERIFY(form.StatusIsError());
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Nie udało się wysłać wiadomości: ")));
        QVERIFY(
            Log().contains(QStringLiteral("Konto e-mail programu: test nieudany - Nie udało się wysłać")));

        // Nothing travels once the rights are gone.
        FAdministrator = false;
        QVERIFY(!form.SendMailTest());
        // The message is about rights, not about the connection that failed a moment ago, which
        // shows that the rights are checked before anything is sent.
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Wiadomość testową wysyła tylko aktywny administrator programu."));
        QVERIFY(!form.MailTestButton->isEnabled());
    }

    // The four optional pages, as a caller that asks for them sees them: their order, their
    // defaults, and what a save stores (the token only sealed; blanks remove it).
    void optionalPages()
    {
        QTemporaryDir shared;
        TProgramSettingsOptions options = Options();
        // Each optional page has two switches, one to show it and one to allow changes;
        // readOnlyOptionalPages() sets only the first.
        options.WhiteList = options.CanEditWhiteList = true;
        options.Registries = options.CanEditRegistries = true;
        options.ExchangeRates = options.CanEditExchangeRates = true;
        options.Ksef = options.CanEditKsef = true;
        TfrmProgramSettings& form = Open(options);
        // The mail page stands between the exchange rates and KSeF, so the optional pages are not
        // simply added at the end.
        QCOMPARE(VisibleTabs(form),
                 (QStringList{QStringLiteral("Wygląd"), QStringLiteral("Kopie bazy danych"),
                              QStringLiteral("Biała lista VAT (plik płaski MF)"),
                              QStringLiteral("Kursy walut"), QStringLiteral("Poczta e-mail"),
                              QStringLiteral("KSeF"), QStringLiteral("Dane z rejestrów (CEIDG)")}));
        QVERIFY(form.chkWhiteListAuto->isChecked());
        QVERIFY(!form.RatesBackgroundCheck->isChecked());
        QVERIFY(form.KsefTokenWarningCheck->isChecked());
        QCOMPARE(form.edCeidgToken->echoMode(), QLineEdit::Password);
        QVERIFY(!form.lblCeidgHint->text().contains(QStringLiteral("administrator")));

        const QString folder = shared.filePath(QStringLiteral("BialaLista"));
        form.edWhiteListDirectory->setText(folder);
        form.chkWhiteListAuto->setChecked(false);
        form.RatesBackgroundCheck->setChecked(true);
        form.KsefTokenWarningCheck->setChecked(false);
        // The blanks around the token are dropped on saving; the decrypted value below is compared
        // without them.
        form.edCeidgToken->setText(QStringLiteral(" tajny-token "));
        form.btnSave->click();
        QVERIFY2(!form.StatusIsError(), qPrintable(form.StatusText()));
        // The folder did not exist before, since the temporary directory was empty: the save
        // creates it.
        QVERIFY(QDir(folder).exists());
        QCOMPARE(FDb->Parameters->GetString(QStringLiteral("biala_lista_katalog")), folder);
        QCOMPARE(FDb->Parameters->GetString(QStringLiteral("biala_lista_pobieranie_automatyczne")),
                 QStringLiteral("0"));
        QCOMPARE(FDb->Parameters->GetString(QStringLiteral("kursy_sprawdzanie_w_tle")), QStringLiteral("1"));
        QCOMPARE(FDb->Parameters->GetString(QStringLiteral("ksef_pasek_ostrzezenie_token")),
                 QStringLiteral("0"));
        // The parameter holds Base64 text of the sealed bytes, so it must be decoded before
        // Decrypt(). The leading "VRNE" tells a sealed value from a token stored as typed.
        const QString sealed = FDb->Parameters->GetString(QStringLiteral("ceidg_token"));
        QVERIFY(QByteArray::fromBase64(sealed.toLatin1()).startsWith("VRNE"));
        QCOMPARE(QString::fromUtf8(TDeploymentSettings::Decrypt(QByteArray::fromBase64(sealed.toLatin1()))),
                 QStringLiteral("tajny-token"));

        // Blanks alone mean no token, and the row is deleted rather than stored empty.
        form.edCeidgToken->setText(QStringLiteral("   "));
        form.btnSave->click();
        QVERIFY(!FDb->Parameters->Exists(QStringLiteral("ceidg_token")));

        // A folder text that cannot be a folder keeps the window open on it.
        ShowPage(form.grpWhiteList);
        form.edWhiteListDirectory->setText(QStringLiteral("BialaLista"));
        form.btnSave->click();
        QVERIFY(
            form.StatusText().startsWith(QStringLiteral("Podaj pełną ścieżkę katalogu danych białej listy")));
        QTRY_COMPARE(QApplication::focusWidget(), form.edWhiteListDirectory);
    }

    // Pages shown to a user who may not change them: disabled, the token never shown, the hints
    // saying who changes them; a token that does not open is reported.
    void readOnlyOptionalPages()
    {
        // Three characters that are no sealed token. The window must still open, report the error
        // and treat the token as missing, which the hint shows as "brak tokenu".
        FDb->Parameters->SetString(QStringLiteral("ceidg_token"), QStringLiteral("###"));
        TProgramSettingsOptions options = Options();
        // These options still say that the user is an administrator, so the pages are read-only
        // just because their edit switches are off.
        options.WhiteList = options.Registries = options.ExchangeRates = options.Ksef = true;
        TfrmProgramSettings& form = Open(options);
        QVERIFY(form.StatusIsError());
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Nie można odczytać zapisanego tokenu CEIDG")));
        QVERIFY(!form.chkWhiteListAuto->isEnabled());
        QVERIFY(!form.edWhiteListDirectory->isEnabled());
        QVERIFY(form.lblWhiteListHint->text().endsWith(QStringLiteral(
            "widoczne dla pozostałych. Ustawienia białej listy zmienia administrator programu.")));
        QVERIFY(!form.RatesBackgroundCheck->isEnabled());
        QVERIFY(
            form.RatesHint->text().endsWith(QStringLiteral(" Ustawienie zmienia administrator programu.")));
        QVERIFY(!form.KsefTokenWarningCheck->isEnabled());
        QVERIFY(!form.edCeidgToken->isEnabled());
        QVERIFY(form.lblCeidgHint->text().endsWith(
            QStringLiteral("Puste pole - brak tokenu. Token zmienia administrator programu (brak tokenu).")));

        // The form reads the token when it is initialized, so a new one is needed to see the
        // changed parameter. The reference to the first form must not be used from here on.
        FForm.reset();
        const QString token = QStringLiteral("ukryty-token");
        FDb->Parameters->SetString(QStringLiteral("ceidg_token"), TDeploymentSettings::EncryptText(token));
        TfrmProgramSettings& again = Open(options);
        QCOMPARE(again.edCeidgToken->text(), QString());
        QVERIFY(again.lblCeidgHint->text().endsWith(QStringLiteral("(zapisano token).")));
        again.btnSave->click();
        QVERIFY(!again.StatusIsError());
        // An empty field on a read-only page leaves the token alone, whereas on an editable page
        // blanks remove it, as optionalPages() shows.
        QCOMPARE(FDb->Parameters->GetString(QStringLiteral("ceidg_token")).isEmpty(), false);
        QVERIFY(!FDb->Parameters->Exists(QStringLiteral("kursy_sprawdzanie_w_tle")));
    }

    // "Wykonaj kopię teraz" runs with the page's settings as they stand, not yet saved.
    void backupNow()
    {
        TDbAutoBackupSettings used;
        int runs = 0;
        // Stands in for the real backup and records the settings it is given. Only the message of
        // the result is filled in, and the form has to show it as an error.
        TDbAutoBackupUI::SetRunBackupHook(
            [&](const TDbConnectionParams&, const TDbAutoBackupSettings& ASettings) {
                ++runs;
                used = ASettings;
                TDbAutoBackupResult result;
                result.Message = QStringLiteral("Nie znaleziono pliku bazy danych.");
                return result;
            });
        TfrmProgramSettings& form = Open(Options());
        ShowPage(form.grpBackup);
        const QString folder = FDb->Folder() + QStringLiteral("/Teraz");
        form.edBackupDirectory->setText(QStringLiteral("Teraz"));
        form.btnBackupNow->click();
        // The relative folder is refused before the backup starts, so the hook has not run.
        QCOMPARE(runs, 0);
        QTRY_COMPARE(QApplication::focusWidget(), form.edBackupDirectory);

        form.edBackupDirectory->setText(folder);
        form.seBackupKeepCount->setValue(2);
        form.btnBackupNow->click();
        QCOMPARE(runs, 1);
        QCOMPARE(used.Directory, folder);
        QCOMPARE(used.KeepCount, 2);
        QCOMPARE(form.StatusText(), QStringLiteral("Nie znaleziono pliku bazy danych."));
        QVERIFY(form.StatusIsError());
        // The run used the typed folder and a keep count of 2, but none of it was stored; that
        // takes a save.
        QVERIFY(FDb->Rows().isEmpty());

        FAdministrator = false;
        form.btnBackupNow->click();
        // The count stays at 1: the rights are asked for at each click, and after the refusal the
        // button disappears.
        QCOMPARE(runs, 1);
        QVERIFY(!form.btnBackupNow->isVisibleTo(&form));
    }

    void pictures_data() { AddThemeScaleRows(); }
    void pictures()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        // Theme and scale are set before the form is built, so it is laid out with them from the
        // start.
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TMailSettingsStore::Save(FDb->Parameters.get(), 0,
                                 Account(QStringLiteral("smtp.firma.pl"), 587, true));
        TfrmProgramSettings& form = Open(Options());
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("program-settings-appearance"), dark, scale));
        ShowPage(form.grpBackup);
        // Lets the page change be laid out and painted before the picture is taken.
        QCoreApplication::processEvents();
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("program-settings-backup"), dark, scale));
        ShowPage(form.MailGroup);
        // "biuro" is not an e-mail address, so the save is refused and the picture of the mail
        // page also shows an error in the status line.
        form.MailFrom->setText(QStringLiteral("biuro"));
        form.btnSave->click();
        QCoreApplication::processEvents();
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("program-settings-mail"), dark, scale));
    }
};

// The Q_OBJECT class is defined in this source file and not in a header, so its moc output has to
// be included at the end.
ORVELA_TEST_MAIN(TestProgramSettingsForm)
#include "tst_uProgramSettingsForm.moc"
