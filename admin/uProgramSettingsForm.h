#pragma once
// The program settings window "Parametry programu": how the program looks and behaves on this
// computer (window scale, theme, closing after idle time) and, as its caller allows, the
// settings every workstation on the database shares: the automatic backup, the program's mail
// account with a test mail, and four optional pages (tax white list, exchange rates, KSeF
// warnings, the registry-data token).
//
// Nothing is stored before "Zapisz". The shared settings of one save are written in one
// transaction, so a failure leaves all of them as they were; the settings of this computer
// follow once that has succeeded. Shared settings are an administrator's: the caller's
// Authorize is asked again before they are written, before a test mail and before a backup,
// and a refusal turns those pages read-only.

#include "admindata/uDbAutoBackup.h"
#include "admindata/uWhiteListSettings.h"

#include "foundation/uDbConnectionParams.h"
#include "foundation/uMailSender.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppTheme.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TProgramParameters;

struct TProgramSettingsOptions
{
    // Borrowed; none leaves only "Wygląd".
    TProgramParameters* Parameters = nullptr;
    // The open database (its provider and database matter here).
    TDbConnectionParams ConnectionParams;
    // The backup settings may be changed and "Wykonaj kopię teraz" is offered.
    bool CanEditBackup = false;
    bool WhiteList = false;
    bool CanEditWhiteList = false;
    bool Registries = false;
    bool CanEditRegistries = false;
    bool ExchangeRates = false;
    bool CanEditExchangeRates = false;
    bool Ksef = false;
    bool CanEditKsef = false;
    // The signed-in user is an administrator, as the login found him: the mail account may be
    // changed and is saved as an administrator's.
    bool IsAdmin = false;
    // Whether the user is still an active administrator, as the user store has him now; asked
    // before shared settings are written, a test mail is sent or a backup is made. None: the
    // flags above decide alone.
    std::function<bool()> Authorize;
};

class TfrmProgramSettings : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmProgramSettings(QWidget* AOwner = nullptr);
    ~TfrmProgramSettings() override;

    // Shows the window modally; true when it closed after a successful save.
    static bool Execute(const TProgramSettingsOptions& AOptions);

    // Shows the pages the options allow and loads them.
    void Initialize(const TProgramSettingsOptions& AOptions);
    // Validates, stores, and reports on the status line; false keeps the window open.
    bool Save();
    // A test message to the sender's address with the account as the page holds it.
    bool SendMailTest();
    // The mail account as the page holds it (the stored password when none is typed).
    TMailSettings MailSettings() const;

    bool IsPageShown(TAppLayoutGroup* APage) const;

    // Pages.
    TAppLayoutGroup* grpTabs = nullptr;
    TAppLayoutGroup* grpAppearance = nullptr;
    TAppLayoutGroup* grpBackup = nullptr;
    TAppLayoutGroup* grpBackupLast = nullptr;
    TAppLayoutGroup* grpWhiteList = nullptr;
    TAppLayoutGroup* RatesGroup = nullptr;
    TAppLayoutGroup* MailGroup = nullptr;
    TAppLayoutGroup* KsefGroup = nullptr;
    TAppLayoutGroup* grpRegistries = nullptr;
    // "Wygląd".
    QComboBox* cbScale = nullptr;
    QComboBox* ThemeCombo = nullptr;
    QLabel* lblScaleHint = nullptr;
    QSpinBox* IdleSpin = nullptr;
    // "Kopie bazy danych".
    QCheckBox* chkBackupEnabled = nullptr;
    QComboBox* cbBackupFrequency = nullptr;
    QLineEdit* edBackupDirectory = nullptr;
    QCheckBox* chkBackupZip = nullptr;
    QSpinBox* seBackupKeepCount = nullptr;
    QSpinBox* seBackupReminderDays = nullptr;
    QLabel* lblBackupHint = nullptr;
    QLabel* lblBackupLast = nullptr;
    QPushButton* btnBackupNow = nullptr;
    // "Biała lista VAT (plik płaski MF)".
    QCheckBox* chkWhiteListAuto = nullptr;
    QLineEdit* edWhiteListDirectory = nullptr;
    QLabel* lblWhiteListHint = nullptr;
    // "Kursy walut".
    QCheckBox* RatesBackgroundCheck = nullptr;
    QLabel* RatesHint = nullptr;
    // "Poczta e-mail".
    QLineEdit* MailHost = nullptr;
    QSpinBox* MailPort = nullptr;
    QCheckBox* MailSsl = nullptr;
    QLineEdit* MailUser = nullptr;
    QLineEdit* MailPassword = nullptr;
    QLineEdit* MailFrom = nullptr;
    QLineEdit* MailFromName = nullptr;
    QPushButton* MailTestButton = nullptr;
    QLabel* MailHint = nullptr;
    // "KSeF".
    QCheckBox* KsefTokenWarningCheck = nullptr;
    QLabel* KsefHint = nullptr;
    // "Dane z rejestrów (CEIDG)".
    QLineEdit* edCeidgToken = nullptr;
    QLabel* lblCeidgHint = nullptr;
    // Footer.
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void ThemeChanged() override;
    QWidget* InitialFocusControl() override;

private:
    // One backup with the backup page's settings as they stand (not saved), in the automatic
    // backup window.
    void BackupNow();
    void RefreshLastBackup();
    // The chosen scale; the current one when none is chosen.
    int SelectedScale() const;
    TAppThemeMode SelectedTheme() const;
    TDbAutoBackupSettings BackupSettings() const;
    TWhiteListSettings WhiteListSettings() const;
    QString CeidgToken() const;

    void BuildAppearancePage();
    void BuildBackupPage();
    void BuildWhiteListPage();
    void BuildRatesPage();
    void BuildMailPage();
    void BuildKsefPage();
    void BuildRegistriesPage();
    // A spin edit from 0 to AMaximum, named as the base's builders name their controls.
    QSpinBox* AddSpin(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption,
                      int AMaximum, int AWidth);
    // A row of the page's caption column holding several controls.
    TAppLayoutGroup* AddRow(TAppLayoutGroup* AParent, const QString& ACaption);
    void SetPageShown(TAppLayoutGroup* APage, bool AShown);

    void ShowBackupSettings(const TDbAutoBackupSettings& ASettings);
    void ShowWhiteListSettings(const TWhiteListSettings& ASettings);
    void LoadBackupPage();
    void LoadMailPage();
    // Enabling and hint texts of the pages from what the options allow now.
    void ApplyAccess();
    void ApplyBackupEnabling();
    void UpdateMailHint();

    bool ValidateBackupPage();
    bool ValidateWhiteListPage();
    bool ValidateMailPage();
    // The caller's Authorize; a refusal is logged, shown, and makes the shared pages read-only.
    bool AuthorizeShared(const QString& AAction);
    // Whether a save writes any shared setting.
    bool WritesShared() const;
    void StoreShared();
    void StoreLocal();
    void FitHeight();

    TProgramSettingsOptions FOptions;
    QString FMailStoredPassword; // the stored mail password, never shown
    QString FBackupFolderPart;   // the backup hint's sentence on the folder of this database
    bool FCeidgTokenStored = false;
};
