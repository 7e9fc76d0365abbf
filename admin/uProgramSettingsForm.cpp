/*
 * Builds and runs the tabbed settings dialog, which edits both what this computer keeps (window
 * size, theme, idle closing) and the settings that the workstations share through the program
 * parameters. The constructor builds the pages with defaults and hides the shared ones; Initialize
 * then shows the pages its options allow, loads them and lets ApplyAccess lock what the user may
 * not change. Save validates the shown pages the user may edit, asks for authorization again,
 * stores the shared settings in one transaction and the local ones after it. FOptions holds the
 * rights through all of this, and AuthorizeShared can withdraw them while the window is open, so
 * Initialize has to run before any command.
 */
#include "uProgramSettingsForm.h"

#include "admindata/uCeidgSettings.h"
#include "admindata/uDbFileBackup.h"
#include "admindata/uExchangeRateSettings.h"
#include "admindata/uKsefStatusSettings.h"
#include "uDbAutoBackupForm.h"

#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"
#include "foundation/uMailSettingsStore.h"
#include "foundation/uProgramParameters.h"
#include "ui/uAppClipboard.h"
#include "ui/uAppExitGuard.h"
#include "ui/uAppScale.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The texts below that begin with a space are appended to a finished hint sentence, and SaveFailed
// ends with one because the exception text follows it.
const QString Title = QStringLiteral("Parametry programu");
const QString SaveFailed = QStringLiteral("Nie udało się zapisać parametrów: ");
const QString AdminChangesBackup = QStringLiteral(" Ustawienia kopii zmienia administrator programu.");
const QString AdminChangesSetting = QStringLiteral(" Ustawienie zmienia administrator programu.");
const QString WhiteListHintText = QStringLiteral(
    "Wspólny katalog (np. udział sieciowy) - wykaz pobiera jedno stanowisko, pozostałe korzystają z gotowych "
    "danych. Puste pole - katalog lokalny każdego komputera. Pobieranie trwające na innym stanowisku jest "
    "widoczne dla pozostałych.");
const QString RatesHintText = QStringLiteral(
    "Po zalogowaniu program sprawdza, których kursów NBP z bieżącego roku brakuje w bazie, i pobiera je. "
    "W tle - program nie czeka na to przed wyborem firmy (przydatne, gdy baza danych odpowiada wolno); "
    "brakujące kursy pojawią się po chwili. Zmiana działa od następnego uruchomienia.");
const QString KsefHintText = QStringLiteral(
    "Gdy firma loguje się do KSeF tokenem: od miesiąca przed końcem logowania tokenem pole firmy na pasku "
    "stanu pokazuje ostrzeżenie, a po tym terminie - informację o końcu logowania tokenem (pełny opis w "
    "podpowiedzi). Certyfikat KSeF zapisany w programie (logowanie i tryb offline): ostrzeżenie 30 dni przed "
    "końcem ważności, po wygaśnięciu - informacja. Ustawienie dla wszystkich stanowisk; zmiana działa od "
    "razu.");
const QString CeidgHintText = QStringLiteral(
    "Token interfejsu danych CEIDG służy do pobierania danych firm z rejestru (data rozpoczęcia "
    "działalności, właściciel, adres). Token wydaje bezpłatnie, na wniosek, ministerstwo prowadzące CEIDG. "
    "Puste pole - brak tokenu.");
const QString MailHintText = QStringLiteral(
    "Z tego konta program wysyła kody „Nie pamiętam hasła” z okna logowania (na adres e-mail użytkownika). "
    "Bez konta - poczta firmy zapisana przez administratora. Pusty serwer - konto wyłączone.");
// Asks for a second save because the refused one returns before StoreLocal, so nothing of this
// computer's settings has been written yet.
const QString NotAdminText = QStringLiteral(
    "Nie zapisano zmian: ustawienia wspólne wszystkich stanowisk zmienia tylko aktywny administrator "
    "programu. Zapisz ponownie, aby zachować ustawienia tego komputera.");

// The width is only the starting one set by the constructor; the height that goes with it is
// adjusted by FitHeight once the window is visible.
constexpr int ClientWidth = 560;

} // namespace

// The pages are built first because everything after them writes into their controls.
// ShowBackupSettings, for example, can toggle chkBackupEnabled, whose handler reaches the other
// controls of the backup page, the last of them btnBackupNow.
TfrmProgramSettings::TfrmProgramSettings(QWidget* AOwner) : TAppCodeForm(AOwner, Title)
{
    setObjectName(QStringLiteral("frmProgramSettings"));
    // Only the close box: a dialog of a fixed width whose height follows its pages.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    InstallScaling();
    Logo()->setFixedSize(52, 52);

    grpTabs = AddGroup(Body(), "grpTabs", QString(), ldTabbed);
    grpTabs->OwnItem()->SetAlignVert(avClient);
    BuildAppearancePage();
    BuildBackupPage();
    BuildWhiteListPage();
    BuildRatesPage();
    BuildMailPage();
    BuildKsefPage();
    BuildRegistriesPage();

    btnSave = AddEditorFooter([this] { return Save(); });
    btnCancel = CancelButton();

    // The defaults stay in the controls when a later load throws: LoadBackupPage then skips its
    // own ShowBackupSettings call, and the white list page behaves the same way.
    ShowBackupSettings(TDbAutoBackup::Defaults());
    TWhiteListSettings whiteList;
    DefaultWhiteListSettings(whiteList);
    ShowWhiteListSettings(whiteList);
    // The shared pages wait for Initialize, which knows whether there are program parameters to
    // read. The appearance page is left out of the list because it needs none.
    for (TAppLayoutGroup* page : {grpBackup, grpWhiteList, RatesGroup, MailGroup, KsefGroup, grpRegistries})
        SetPageShown(page, false);
    SetStatus(QString());
    resize(ClientWidth, 300);
}

// The stored mail password lives in a member for as long as the window does, so it is wiped before
// that memory is given back.
TfrmProgramSettings::~TfrmProgramSettings()
{
    WipeText(FMailStoredPassword);
}

// Runs the dialog modally on the stack. The options are applied before exec, so the window appears
// with its pages already chosen and loaded; the result is true when the dialog closes with mrOk.
bool TfrmProgramSettings::Execute(const TProgramSettingsOptions& AOptions)
{
    InitializeAppUi();
    TfrmProgramSettings form;
    form.Initialize(AOptions);
    return form.exec() == mrOk;
}

// ---- Pages ----

QSpinBox* TfrmProgramSettings::AddSpin(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                       const QString& ACaption, int AMaximum, int AWidth)
{
    // The range starts at 0 because the idle, keep-count and reminder fields use 0 for "off". A
    // field where 0 makes no sense raises its minimum afterwards, as the mail port does.
    auto* spin = new QSpinBox(this);
    AName.ApplyTo(spin);
    spin->setRange(0, AMaximum);
    spin->setFixedWidth(AWidth);
    AddItem(AParent, spin, ACaption, ahLeft);
    return spin;
}

// The caption belongs to the row as a whole, so the first control inside it is added without a
// caption of its own, as cbScale and MailPort are.
TAppLayoutGroup* TfrmProgramSettings::AddRow(TAppLayoutGroup* AParent, const QString& ACaption)
{
    auto* row = new TAppLayoutGroup(ldHorizontal, QString(), AParent);
    row->SetPanel(true);
    row->SetSpacing(12, 0);
    AParent->AddItem(row, ACaption, ahClient);
    return row;
}

// The values on this page come straight from the running program, not from the program parameters,
// so it is complete here and Initialize has nothing to load for it.
void TfrmProgramSettings::BuildAppearancePage()
{
    grpAppearance = AddGroup(grpTabs, "grpAppearance", QStringLiteral("Wygląd"), ldVertical);
    TAppLayoutGroup* row = AddRow(grpAppearance, QStringLiteral("Wielkość okien:"));
    cbScale = AddCombo(row, {"cbScale", QStringLiteral("Wielkość okien programu: 100%, 125% lub 150%")},
                       QString(), QStringList(), 100);
    // The items have to be there before the index is set, since a combo box cannot select an item
    // it does not hold yet. Their order must match AppScales, which SelectedScale indexes with the
    // chosen position.
    FillScaleItems(cbScale);
    cbScale->setCurrentIndex(IndexOfScale(CurrentScale()));
    ThemeCombo = AddCombo(
        row,
        {"cbTheme", QStringLiteral("Wygląd programu: jak w Windows, jasny lub ciemny - zapamiętany na tym "
                                   "komputerze")},
        QStringLiteral("Motyw:"), QStringList(), 130);
    // The position of an item stands for its TAppThemeMode value: it is set by a cast here and in
    // ThemeChanged and cast back in SelectedTheme, so the items must keep the order of the enum.
    FillThemeModeItems(ThemeCombo);
    ThemeCombo->setCurrentIndex(int(ThemeMode()));
    lblScaleHint = AddLabel(grpAppearance, "lblScaleHint",
                            QStringLiteral("Wielkość okien jest zapamiętywana przy zalogowanym użytkowniku i "
                                           "działa od razu po zapisie."),
                            true);
    IdleSpin = AddSpin(
        grpAppearance,
        {"seIdleMinutes",
         QStringLiteral("Bez klawiatury i myszy przez tyle minut program pokaże ostrzeżenie i "
                        "zamknie się po 60 s („Nie zamykaj” przerywa). 0 - program nie zamyka "
                        "się sam. Ustawienie na tym komputerze, dla wszystkich programów Varno.")},
        QStringLiteral("Zamykaj program po bezczynności (min, 0 - nie):"), TAppExitGuard::MaxIdleMinutes, 80);
    // 0 means that the program does not close by itself; StoreLocal writes the value back only
    // when it differs from the one in force.
    IdleSpin->setValue(TAppExitGuard::IdleMinutes());
}

void TfrmProgramSettings::BuildBackupPage()
{
    grpBackup = AddGroup(grpTabs, "grpBackup", QStringLiteral("Kopie bazy danych"), ldVertical);
    chkBackupEnabled = AddCheck(grpBackup, "chkBackupEnabled",
                                QStringLiteral("Automatyczna kopia bazy danych przy zamykaniu "
                                               "programu"));
    // Connected while the rest of the page does not exist yet. That works because the handler
    // reads the members when the box is toggled, and nothing toggles it until the page is
    // finished.
    connect(chkBackupEnabled, &QCheckBox::toggled, this, [this] { ApplyBackupEnabling(); });
    // The item order must match TDbBackupFrequency: ShowBackupSettings and BackupSettings convert
    // between index and enum by a plain cast, so a reordered list would store another frequency
    // than the one shown.
    cbBackupFrequency = AddCombo(
        grpBackup,
        {"cbBackupFrequency", QStringLiteral("Jak często wykonywać kopię - zawsze przy zamykaniu programu")},
        QStringLiteral("Częstotliwość:"),
        {TDbAutoBackup::FrequencyText(bfEveryClose), TDbAutoBackup::FrequencyText(bfDaily),
         TDbAutoBackup::FrequencyText(bfWeekly)});
    edBackupDirectory =
        AddText(grpBackup,
                {"edBackupDirectory",
                 QStringLiteral(
                     "Katalog na komputerze z SQL Server, np. D:\\Kopie, albo dysk sieciowy tego komputera "
                     "(np. /mnt/kopie - kopia ZIP przez program); puste - katalog kopii serwera")},
                QStringLiteral("Katalog kopii:"), TDbAutoBackup::MaxDirectoryLength);
    AddPickButton(nullptr, edBackupDirectory, QStringLiteral("Katalog kopii bazy danych"));
    // Concerns SQL Server alone; Initialize hides it when the connection is to a SQLite database.
    chkBackupZip =
        AddCheck(grpBackup,
                 {"chkBackupZip",
                  QStringLiteral("Program pakuje kopię SQL Server do pliku ZIP (kilka razy mniejszy) - "
                                 "tylko gdy SQL Server działa na tym komputerze; puste pole katalogu - ") +
                      TDbFileBackup::DefaultZipDirectory()},
                 QStringLiteral("Kopia SQL Server w pliku ZIP (SQL Server na tym "
                                "komputerze)"));
    seBackupKeepCount = AddSpin(
        grpBackup,
        {"seBackupKeepCount",
         QStringLiteral("Ile najnowszych kopii automatycznych zachować; 0 - nie usuwać starych kopii")},
        QStringLiteral("Zachowaj kopii automatycznych:"), TDbAutoBackup::MaxKeepCount, 80);
    seBackupReminderDays = AddSpin(
        grpBackup,
        {"seBackupReminderDays", QStringLiteral("Przypomnienie po zalogowaniu, gdy ostatnia kopia jest "
                                                "starsza; 0 - bez przypomnienia")},
        QStringLiteral("Przypomnij po dniach bez kopii:"), TDbAutoBackup::MaxReminderDays, 80);
    // Left empty here because the text depends on the database provider and on the user's rights;
    // ApplyAccess fills it.
    lblBackupHint = AddLabel(grpBackup, "lblBackupHint", QString(), true);
    // Puts the date of the last backup and the button that makes a new one on one line, with the
    // label centred against the taller button.
    grpBackupLast = AddPanel(grpBackup, "grpBackupLast", ldHorizontal);
    grpBackupLast->SetSpacing(12, 0);
    lblBackupLast = AddLabel(grpBackupLast, "lblBackupLast", QString(), true);
    TAppLayoutGroup::FindItem(lblBackupLast)->SetAlignVert(avCenter);
    btnBackupNow = AddButton(grpBackupLast, "btnBackupNow", QStringLiteral("Wykonaj kopię teraz"), aiDatabase,
                             [this] { BackupNow(); });
}

void TfrmProgramSettings::BuildWhiteListPage()
{
    grpWhiteList =
        AddGroup(grpTabs, "grpWhiteList", QStringLiteral("Biała lista VAT (plik płaski MF)"), ldVertical);
    chkWhiteListAuto = AddCheck(grpWhiteList, "chkWhiteListAuto",
                                QStringLiteral("Pobieraj dzisiejszy wykaz automatycznie po "
                                               "uruchomieniu programu"));
    // An empty field is a valid choice and means the local folder of each computer. The length
    // limit keeps typed text within what the setting may hold.
    edWhiteListDirectory =
        AddText(grpWhiteList,
                {"edWhiteListDirectory",
                 QStringLiteral("Wspólny katalog plików białej listy dla wszystkich stanowisk, np. "
                                "/mnt/Varno/BialaLista; puste - katalog lokalny każdego komputera")},
                QStringLiteral("Wspólny katalog danych:"), WhiteListDirectoryMaxLength);
    AddPickButton(nullptr, edWhiteListDirectory, QStringLiteral("Wspólny katalog danych białej listy"));
    lblWhiteListHint = AddLabel(grpWhiteList, "lblWhiteListHint", WhiteListHintText, true);
}

void TfrmProgramSettings::BuildRatesPage()
{
    RatesGroup = AddGroup(grpTabs, "grpRates", QStringLiteral("Kursy walut"), ldVertical);
    // Built without a value; Initialize sets it from the parameters when the page is shown, and
    // ApplyAccess decides whether it can be changed.
    RatesBackgroundCheck =
        AddCheck(RatesGroup, "chkRatesBackground", QStringLiteral("Sprawdzaj brakujące kursy NBP w tle"));
    RatesHint = AddLabel(RatesGroup, "lblRatesHint", RatesHintText, true);
}

void TfrmProgramSettings::BuildMailPage()
{
    MailGroup = AddGroup(grpTabs, "grpMail", QStringLiteral("Poczta e-mail"), ldVertical);
    MailHost = AddText(MailGroup, "edMailHost", QStringLiteral("Serwer SMTP:"), 200, 260);
    TAppLayoutGroup* row = AddRow(MailGroup, QStringLiteral("Port:"));
    MailPort = AddSpin(row, "seMailPort", QString(), 65535, 90);
    // AddSpin starts at 0, which is no usable port, so the range becomes 1 to 65535.
    MailPort->setMinimum(1);
    MailSsl = AddCheck(row, "chkMailSsl", QStringLiteral("Połączenie szyfrowane (SSL/TLS)"));
    TAppLayoutGroup::FindItem(MailSsl)->SetAlignVert(avCenter);
    MailUser = AddText(MailGroup, "edMailUser", QStringLiteral("Użytkownik:"), 200, 260);
    MailPassword = AddText(MailGroup, "edMailPassword", QStringLiteral("Hasło:"), 200, 260);
    // Masked, and left empty after loading as well: an empty field stands for "keep the stored
    // password", which MailSettings puts back in.
    MailPassword->setEchoMode(QLineEdit::Password);
    MailFrom = AddText(MailGroup, "edMailFrom", QStringLiteral("Adres nadawcy:"), 254, 260);
    MailFromName = AddText(MailGroup, "edMailFromName", QStringLiteral("Nazwa nadawcy:"), 100, 260);
    MailTestButton = AddButton(
        MailGroup,
        {"btnMailTest",
         QStringLiteral("Wiadomość testowa na adres nadawcy - sprawdzenie ustawień przed zapisem")},
        QStringLiteral("Wyślij test"), aiMail, [this] { SendMailTest(); }, 120);
    // The text depends on whether a password is stored and on the user's rights, so UpdateMailHint
    // writes it.
    MailHint = AddLabel(MailGroup, "lblMailHint", QString(), true);
}

void TfrmProgramSettings::BuildKsefPage()
{
    KsefGroup = AddGroup(grpTabs, "grpKsef", QStringLiteral("KSeF"), ldVertical);
    KsefTokenWarningCheck = AddCheck(KsefGroup, "chkKsefTokenWarning",
                                     QStringLiteral("Ostrzeżenie o końcu logowania do KSeF (token, "
                                                    "certyfikat) na pasku stanu"));
    KsefHint = AddLabel(KsefGroup, "lblKsefHint", KsefHintText, true);
}

void TfrmProgramSettings::BuildRegistriesPage()
{
    grpRegistries =
        AddGroup(grpTabs, "grpRegistries", QStringLiteral("Dane z rejestrów (CEIDG)"), ldVertical);
    edCeidgToken =
        AddText(grpRegistries, "edCeidgToken", QStringLiteral("Token CEIDG:"), CeidgTokenMaxLength);
    // The token is masked even for a user who may change it.
    edCeidgToken->setEchoMode(QLineEdit::Password);
    lblCeidgHint = AddLabel(grpRegistries, "lblCeidgHint", CeidgHintText, true);
}

// The visibility set here is also the program's record of which pages are in use: Save,
// WritesShared and StoreShared ask IsPageShown, so hiding a page also keeps its values from being
// stored.
void TfrmProgramSettings::SetPageShown(TAppLayoutGroup* APage, bool AShown)
{
    APage->OwnItem()->SetVisible(AShown);
}

// Asks the layout item and not the window, because Initialize needs the answer before exec has
// shown the dialog.
bool TfrmProgramSettings::IsPageShown(TAppLayoutGroup* APage) const
{
    return APage->OwnItem()->IsVisible();
}

// Does nothing while the window is hidden, which is the case when Execute calls Initialize. It
// matters when Initialize runs on a window that is already open and the set of pages changes its
// content.
void TfrmProgramSettings::FitHeight()
{
    if (isVisible())
        FitToContent();
}

// ---- Loading ----

void TfrmProgramSettings::ShowBackupSettings(const TDbAutoBackupSettings& ASettings)
{
    // A change of this box runs ApplyBackupEnabling at once, with the rights FOptions holds at
    // that moment. The two spin boxes below limit a stored number to their range, so a count above
    // MaxKeepCount is shown, and later saved, as MaxKeepCount.
    chkBackupEnabled->setChecked(ASettings.Enabled);
    cbBackupFrequency->setCurrentIndex(int(ASettings.Frequency));
    edBackupDirectory->setText(ASettings.Directory);
    seBackupKeepCount->setValue(ASettings.KeepCount);
    seBackupReminderDays->setValue(ASettings.ReminderDays);
    chkBackupZip->setChecked(ASettings.Zip);
}

void TfrmProgramSettings::ShowWhiteListSettings(const TWhiteListSettings& ASettings)
{
    chkWhiteListAuto->setChecked(ASettings.AutoDownload);
    edWhiteListDirectory->setText(ASettings.DataDirectory);
}

// Each page is loaded in a try block of its own, so settings that cannot be read are reported in
// the status line and do not stop the remaining pages from loading.
void TfrmProgramSettings::Initialize(const TProgramSettingsOptions& AOptions)
{
    // A copy, so AuthorizeShared can lower the rights here without touching the caller's options.
    // The Parameters pointer inside still refers to the caller's object, which has to outlive the
    // window.
    FOptions = AOptions;
    TProgramParameters* parameters = FOptions.Parameters;
    const bool sqlite = TDbFileBackup::IsSqlite(FOptions.ConnectionParams.Provider);
    // A null Parameters hides this page and, through the same test below, each of the other shared
    // pages; the appearance page is then the one left.
    const bool backup = parameters && TDbAutoBackup::IsSupported(FOptions.ConnectionParams.Provider);
    SetPageShown(grpBackup, backup);
    SetControlVisible(chkBackupZip, backup && !sqlite);

    SetPageShown(grpWhiteList, parameters && FOptions.WhiteList);
    if (IsPageShown(grpWhiteList)) {
        try {
            ShowWhiteListSettings(LoadWhiteListSettings(parameters));
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Nie można odczytać ustawień białej listy: ") + ExceptionText(e), true);
        }
    }

    // Cleared before anything is loaded, so no earlier token remains when the page is hidden, the
    // load fails or the user may not see it.
    edCeidgToken->clear();
    SetPageShown(grpRegistries, parameters && FOptions.Registries);
    if (IsPageShown(grpRegistries)) {
        QString error;
        QString token;
        try {
            // A failure can arrive as a filled error text or as an exception; both end up in the
            // same variable and are reported once.
            token = LoadCeidgToken(parameters, error);
        } catch (const std::exception& e) {
            error = ExceptionText(e);
        }
        if (!error.isEmpty())
            SetStatus(error, true);
        // Remembers just the fact that a token exists. ApplyAccess needs it to tell a user without
        // the right whether one is stored, without putting the token into the field.
        FCeidgTokenStored = !token.isEmpty();
        // Only a user who may change the token sees it, and only masked.
        if (FOptions.CanEditRegistries)
            edCeidgToken->setText(token);
        WipeText(token);
    }

    SetPageShown(RatesGroup, parameters && FOptions.ExchangeRates);
    if (IsPageShown(RatesGroup)) {
        try {
            RatesBackgroundCheck->setChecked(LoadRatesBackgroundCheck(parameters));
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Nie można odczytać ustawień kursów walut: ") + ExceptionText(e), true);
        }
    }

    // Shown whenever there are parameters, with no option of its own; ApplyAccess makes it
    // read-only for a user who is not an administrator.
    SetPageShown(MailGroup, parameters != nullptr);
    if (parameters)
        LoadMailPage();

    SetPageShown(KsefGroup, parameters && FOptions.Ksef);
    if (IsPageShown(KsefGroup)) {
        try {
            KsefTokenWarningCheck->setChecked(LoadKsefTokenWarning(parameters));
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Nie można odczytać ustawień KSeF: ") + ExceptionText(e), true);
        }
    }

    if (backup)
        LoadBackupPage();
    // Has to follow the loads, because its hints use what they left behind: FBackupFolderPart,
    // FCeidgTokenStored and FMailStoredPassword.
    ApplyAccess();
    FitHeight();
}

void TfrmProgramSettings::LoadBackupPage()
{
    // On failure the defaults shown by the constructor stay in the controls, and the folder text
    // and last backup below are still prepared.
    try {
        ShowBackupSettings(TDbAutoBackup::Load(FOptions.Parameters));
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie można odczytać ustawień kopii bazy danych: ") + ExceptionText(e), true);
    }
    const TDbConnectionParams& params = FOptions.ConnectionParams;
    // Kept as a separate sentence because the folder means different places: for SQLite it is on
    // this computer, for SQL Server on the server's computer. ApplyAccess sets it between the
    // fixed parts of the hint each time the rights change.
    FBackupFolderPart =
        TDbFileBackup::IsSqlite(params.Provider)
            ? Format(QStringLiteral("Katalog kopii jest na tym komputerze (puste pole - %s)."),
                     {TDbFileBackup::DefaultDirectory(params.Database)})
            : QStringLiteral(
                  "Katalog kopii jest na komputerze z SQL Server (puste pole - katalog kopii serwera, a "
                  "z kopią w pliku ZIP - ") +
                  TDbFileBackup::DefaultZipDirectory() +
                  QStringLiteral(
                      "); dysk sieciowy tego komputera (np. /mnt/kopie) - kopia ZIP zapisywana przez "
                      "program.");
    // Comes after the folder field has been filled, since the search for the last backup takes the
    // folder from that field.
    RefreshLastBackup();
}

// Fills the page but not the password field: the stored password goes to FMailStoredPassword, and
// the hint says that one exists. When the load throws, the page shows the values of an empty
// TMailSettings.
void TfrmProgramSettings::LoadMailPage()
{
    QString error;
    TMailSettings settings;
    try {
        settings = TMailSettingsStore::Load(FOptions.Parameters, 0, error);
    } catch (const std::exception& e) {
        error = QStringLiteral("Nie można odczytać ustawień poczty e-mail: ") + ExceptionText(e);
    }
    if (!error.isEmpty())
        SetStatus(error, true);
    FMailStoredPassword = settings.Password;
    WipeText(settings.Password);
    MailHost->setText(settings.Host);
    // A missing port, 0 or less, is shown as 465, the usual port for SMTP over TLS; a stored 587
    // stays 587.
    MailPort->setValue(settings.Port > 0 ? settings.Port : 465);
    MailSsl->setChecked(settings.UseSsl);
    MailUser->setText(settings.UserName);
    MailPassword->clear();
    MailFrom->setText(settings.FromAddress);
    // A sender name that is empty or made of blanks is replaced by the program's title, so "   "
    // gives the title while "Biuro" is kept.
    MailFromName->setText(TrimText(settings.FromName).isEmpty() ? ApplicationTitle() : settings.FromName);
}

// Runs after loading and again when AuthorizeShared withdraws the rights. Each hint is therefore
// put together anew from its constant text; appending to the label would repeat sentences on the
// second run.
void TfrmProgramSettings::ApplyAccess()
{
    const TProgramSettingsOptions& o = FOptions;

    lblBackupHint->setText(QStringLiteral("Kopia wykonuje się przy zamykaniu programu. ") +
                           FBackupFolderPart +
                           QStringLiteral(" Usuwane są tylko najstarsze kopie automatyczne.") +
                           (o.CanEditBackup ? QString() : AdminChangesBackup));
    ApplyBackupEnabling();

    lblWhiteListHint->setText(WhiteListHintText + (o.CanEditWhiteList
                                                       ? QString()
                                                       : QStringLiteral(" Ustawienia białej listy "
                                                                        "zmienia administrator "
                                                                        "programu.")));
    SetControlEnabled(chkWhiteListAuto, o.CanEditWhiteList);
    SetControlEnabled(edWhiteListDirectory, o.CanEditWhiteList);

    RatesHint->setText(RatesHintText + (o.CanEditExchangeRates ? QString() : AdminChangesSetting));
    SetControlEnabled(RatesBackgroundCheck, o.CanEditExchangeRates);
    KsefHint->setText(KsefHintText + (o.CanEditKsef ? QString() : AdminChangesSetting));
    SetControlEnabled(KsefTokenWarningCheck, o.CanEditKsef);

    SetControlEnabled(edCeidgToken, o.CanEditRegistries);
    // The right may be lost while the token is already in the field, so the other branch also
    // clears it and replaces it with a note that a token is or is not stored.
    if (o.CanEditRegistries) {
        lblCeidgHint->setText(CeidgHintText);
    } else {
        edCeidgToken->clear();
        lblCeidgHint->setText(
            CeidgHintText + QStringLiteral(" Token zmienia administrator programu (") +
            (FCeidgTokenStored ? QStringLiteral("zapisano token") : QStringLiteral("brak tokenu")) +
            QStringLiteral(")."));
    }

    // The whole account, test button included, follows IsAdmin, since the mail page has no edit
    // right of its own.
    for (QWidget* control : std::initializer_list<QWidget*>{
             MailHost, MailPort, MailSsl, MailUser, MailPassword, MailFrom, MailFromName, MailTestButton})
        SetControlEnabled(control, o.IsAdmin);
    // Drops a password typed before the rights were lost.
    if (!o.IsAdmin)
        MailPassword->clear();
    UpdateMailHint();
}

// Works on two levels. The folder, the ZIP choice and the reminder depend on the right alone,
// because they matter without automatic backups too: BackupNow uses the folder and ZIP. Frequency
// and keep count also need the box checked. With the right but the box cleared, the folder can be
// edited while those two are disabled, though their values are still saved.
void TfrmProgramSettings::ApplyBackupEnabling()
{
    const bool canEdit = FOptions.CanEditBackup;
    const bool enabled = canEdit && chkBackupEnabled->isChecked();
    SetControlEnabled(chkBackupEnabled, canEdit);
    SetControlEnabled(edBackupDirectory, canEdit);
    SetControlEnabled(chkBackupZip, canEdit);
    SetControlEnabled(seBackupReminderDays, canEdit);
    SetControlEnabled(cbBackupFrequency, enabled);
    SetControlEnabled(seBackupKeepCount, enabled);
    SetControlVisible(btnBackupNow, canEdit);
}

// Rewritten after loading, after a change of rights and after a save, because each of them can
// change whether a password is stored or who may edit it.
void TfrmProgramSettings::UpdateMailHint()
{
    MailHint->setText(
        MailHintText +
        (FMailStoredPassword.isEmpty()
             ? QString()
             : QStringLiteral(" Hasło zapisane - wpisz je tylko, gdy chcesz je zmienić.")) +
        (FOptions.IsAdmin ? QString() : QStringLiteral(" Konto zmienia administrator programu.")));
}

// Looks in the folder typed in the field, saved or not, so after BackupNow it finds the backup
// just made there. A failure is written to the label, which leaves the status line with the result
// of the backup.
void TfrmProgramSettings::RefreshLastBackup()
{
    if (!IsPageShown(grpBackup))
        return;
    QDateTime last;
    QString message;
    if (TDbAutoBackup::LastBackupTime(FOptions.ConnectionParams, last, message,
                                      TrimText(edBackupDirectory->text())))
        lblBackupLast->setText(TDbAutoBackup::LastBackupText(last, QDateTime::currentDateTime()));
    else
        lblBackupLast->setText(QStringLiteral("Nie można odczytać daty ostatniej kopii: ") + message);
}

// ---- What the pages hold ----

int TfrmProgramSettings::SelectedScale() const
{
    // Without a valid choice (an index of -1, for instance) the current size is returned, so
    // storing it changes nothing.
    const int index = cbScale->currentIndex();
    return index >= 0 && index < ScaleCount ? AppScales[index] : CurrentScale();
}

TAppThemeMode TfrmProgramSettings::SelectedTheme() const
{
    // An index outside tmSystem to tmDark falls back to the mode in force; StoreLocal then sees no
    // difference and leaves the theme alone.
    const int index = ThemeCombo->currentIndex();
    return index >= tmSystem && index <= tmDark ? TAppThemeMode(index) : ThemeMode();
}

// Reads the page as it stands, including unsaved edits; validation, saving and BackupNow share it.
// Starting from the defaults keeps a valid frequency when none is selected in the combo box.
TDbAutoBackupSettings TfrmProgramSettings::BackupSettings() const
{
    TDbAutoBackupSettings settings = TDbAutoBackup::Defaults();
    settings.Enabled = chkBackupEnabled->isChecked();
    if (cbBackupFrequency->currentIndex() >= 0)
        settings.Frequency = TDbBackupFrequency(cbBackupFrequency->currentIndex());
    settings.Directory = TrimText(edBackupDirectory->text());
    settings.KeepCount = seBackupKeepCount->value();
    settings.ReminderDays = seBackupReminderDays->value();
    settings.Zip = chkBackupZip->isChecked();
    return settings;
}

TWhiteListSettings TfrmProgramSettings::WhiteListSettings() const
{
    TWhiteListSettings settings;
    settings.AutoDownload = chkWhiteListAuto->isChecked();
    settings.DataDirectory = TrimText(edWhiteListDirectory->text());
    return settings;
}

// Blanks around a pasted token are removed; an empty result is a valid value and means that there
// is no token.
QString TfrmProgramSettings::CeidgToken() const
{
    return TrimText(edCeidgToken->text());
}

// Gives the account as typed on the page, with the real password inside. Each caller therefore
// puts a TWipeOnExit on settings.Password right after the call, and a new caller should do the
// same.
TMailSettings TfrmProgramSettings::MailSettings() const
{
    TMailSettings settings;
    settings.Host = TrimText(MailHost->text());
    settings.Port = MailPort->value();
    settings.UseSsl = MailSsl->isChecked();
    settings.UserName = TrimText(MailUser->text());
    // An empty field means the stored password: with one stored and nothing typed, the stored one
    // is used, and typed text replaces it. Unlike the other fields the password is not trimmed,
    // because blanks can be part of it.
    settings.Password = MailPassword->text().isEmpty() ? FMailStoredPassword : MailPassword->text();
    settings.FromAddress = TrimText(MailFrom->text());
    settings.FromName = TrimText(MailFromName->text());
    // This page has no control for a copy to the sender, so the value is fixed.
    settings.CopyToSelf = false;
    settings.SavedByAdmin = FOptions.IsAdmin;
    return settings;
}

// ---- Checks ----

bool TfrmProgramSettings::ValidateBackupPage()
{
    // Validate returns only a text, so the field to focus is chosen by its first word: "Katalog"
    // leads to the folder, "Liczba" to the keep count, anything else to the reminder. Changing
    // those messages in TDbAutoBackup changes where the focus goes.
    QString message;
    if (TDbAutoBackup::Validate(BackupSettings(), message))
        return true;
    SetStatus(message, true);
    if (message.startsWith(QStringLiteral("Katalog")))
        FocusControl(edBackupDirectory);
    else if (message.startsWith(QStringLiteral("Liczba")))
        FocusControl(seBackupKeepCount);
    else
        FocusControl(seBackupReminderDays);
    return false;
}

bool TfrmProgramSettings::ValidateWhiteListPage()
{
    // Sets the status and the focus itself, so Save just returns when the answer is false.
    QString message;
    if (ValidateWhiteListDirectory(edWhiteListDirectory->text(), message))
        return true;
    SetStatus(message, true);
    FocusControl(edWhiteListDirectory);
    return false;
}

bool TfrmProgramSettings::ValidateMailPage()
{
    // As on the backup page, the field to focus is found from words in the message. The tests run
    // in order and are case-sensitive, so a text with both "hasło" and "port" leads to the
    // password, and one with none of the words to the server.
    TMailSettings settings = MailSettings();
    const TWipeOnExit wipePassword(settings.Password);
    // No server: the account is switched off, nothing to check.
    if (settings.Host.isEmpty())
        return true;
    const QString message = ValidateMailSettings(settings);
    if (message.isEmpty())
        return true;
    SetStatus(message, true);
    if (message.contains(QStringLiteral("hasło")))
        FocusControl(MailPassword);
    else if (message.contains(QStringLiteral("nadawcy")))
        FocusControl(MailFrom);
    else if (message.contains(QStringLiteral("port")))
        FocusControl(MailPort);
    else
        FocusControl(MailHost);
    return false;
}

// Asks again at the moment of the action, because the rights in FOptions date from the opening of
// the window. Without an Authorize function the action is allowed. AAction is the message the user
// sees on refusal.
bool TfrmProgramSettings::AuthorizeShared(const QString& AAction)
{
    bool allowed = true;
    try {
        allowed = !FOptions.Authorize || FOptions.Authorize();
    } catch (const std::exception& e) {
        // A check that cannot be carried out counts as a refusal. The reason goes to the log,
        // while the user gets the general message.
        LogWarning(QStringLiteral("Parametry programu: nie można sprawdzić uprawnień - ") + ExceptionText(e));
        allowed = false;
    }
    if (allowed)
        return true;
    // The rights were taken away while the window was open: the shared pages become read-only,
    // and what this computer keeps can still be saved.
    FOptions.CanEditBackup = false;
    FOptions.CanEditWhiteList = false;
    FOptions.CanEditRegistries = false;
    FOptions.CanEditExchangeRates = false;
    FOptions.CanEditKsef = false;
    FOptions.IsAdmin = false;
    // With the flags off WritesShared answers false, so the next Save skips both the question and
    // StoreShared and goes on to StoreLocal.
    ApplyAccess();
    SetStatus(AAction, true);
    return false;
}

// True when at least one shown page may be edited. Save uses it so that a user without shared
// rights is not asked for authorization and can still store the local settings. Mail needs no page
// test, because its page is shown whenever Parameters is set.
bool TfrmProgramSettings::WritesShared() const
{
    const TProgramSettingsOptions& o = FOptions;
    return o.Parameters && ((IsPageShown(grpBackup) && o.CanEditBackup) ||
                            (IsPageShown(grpWhiteList) && o.CanEditWhiteList) ||
                            (IsPageShown(grpRegistries) && o.CanEditRegistries) ||
                            (IsPageShown(RatesGroup) && o.CanEditExchangeRates) ||
                            (IsPageShown(KsefGroup) && o.CanEditKsef) || o.IsAdmin);
}

// ---- Commands ----

void TfrmProgramSettings::StoreShared()
{
    // Called by Save after WritesShared, which guarantees that Parameters is not null. An
    // exception from any step leaves before Commit and is reported by Save.
    const TProgramSettingsOptions& o = FOptions;
    TProgramParameters* parameters = o.Parameters;
    TMailSettings mail = MailSettings();
    const TWipeOnExit wipePassword(mail.Password);
    // One transaction: the settings of one save are stored together or not at all.
    TDbTransaction transaction(parameters->Connection());
    // These conditions repeat those in WritesShared. A new shared page has to be added to both,
    // and its right to the list AuthorizeShared clears, or it would be shown without being stored
    // or stay editable after a refusal.
    if (IsPageShown(grpBackup) && o.CanEditBackup)
        TDbAutoBackup::Save(parameters, BackupSettings());
    if (IsPageShown(grpWhiteList) && o.CanEditWhiteList)
        SaveWhiteListSettings(parameters, WhiteListSettings());
    if (IsPageShown(grpRegistries) && o.CanEditRegistries) {
        QString token = CeidgToken();
        const TWipeOnExit wipeToken(token);
        SaveCeidgToken(parameters, token);
    }
    if (IsPageShown(RatesGroup) && o.CanEditExchangeRates)
        SaveRatesBackgroundCheck(parameters, RatesBackgroundCheck->isChecked());
    if (IsPageShown(KsefGroup) && o.CanEditKsef)
        SaveKsefTokenWarning(parameters, KsefTokenWarningCheck->isChecked());
    if (o.IsAdmin)
        TMailSettingsStore::Save(parameters, 0, mail);
    transaction.Commit();
    // Done after Commit, so a failed save leaves the typed password in its field for another try.
    // From here on the saved password is the stored one that an empty field refers to; with an
    // empty server the account is off and no password is remembered.
    if (o.IsAdmin) {
        WipeText(FMailStoredPassword);
        FMailStoredPassword = TrimText(mail.Host).isEmpty() ? QString() : mail.Password;
        MailPassword->clear();
        UpdateMailHint();
    }
}

// The size is applied on every save, while the theme and the idle time are written only when they
// differ from the values in force.
void TfrmProgramSettings::StoreLocal()
{
    SetScale(SelectedScale(), true);
    if (SelectedTheme() != ThemeMode())
        SetThemeMode(SelectedTheme(), true);
    if (IdleSpin->value() != TAppExitGuard::IdleMinutes())
        TAppExitGuard::SetIdleMinutes(IdleSpin->value());
}

// Goes from the cheapest check to the lasting changes: page values, then authorization, then
// storage. Any failure sets a status text and returns false.
bool TfrmProgramSettings::Save()
{
    if (cbScale->currentIndex() < 0) {
        SetStatus(QStringLiteral("Wybierz wielkość okien."), true);
        FocusControl(cbScale);
        return false;
    }
    const TProgramSettingsOptions& o = FOptions;
    // Only pages the user may edit are checked. A wrong stored value on a read-only page would
    // otherwise block the save with an error the user cannot correct.
    if (IsPageShown(grpBackup) && o.CanEditBackup && !ValidateBackupPage())
        return false;
    if (IsPageShown(grpWhiteList) && o.CanEditWhiteList && !ValidateWhiteListPage())
        return false;
    if (o.Parameters && o.IsAdmin && !ValidateMailPage())
        return false;
    if (WritesShared() && !AuthorizeShared(NotAdminText))
        return false;
    // The shared settings go first: if the database refuses them, the exception skips StoreLocal
    // and this computer's settings stay as they were.
    try {
        if (WritesShared())
            StoreShared();
        StoreLocal();
    } catch (const std::exception& e) {
        SetStatus(SaveFailed + ExceptionText(e), true);
        return false;
    }
    // The summary reads the values now in force and not the controls. An idle time of 15 gives "po
    // 15 min bezczynności", and 0 gives "tylko przez użytkownika".
    const int idle = TAppExitGuard::IdleMinutes();
    SetStatus(Format(QStringLiteral("Zapisano. Wielkość okien: %s, motyw: %s, zamykanie programu: %s."),
                     {ScaleCaption(CurrentScale()), ThemeModeName(ThemeMode()),
                      idle < 1 ? QStringLiteral("tylko przez użytkownika")
                               : Format(QStringLiteral("po %d min bezczynności"), {idle})}));
    return true;
}

// Tests the account as typed, before it is saved. The settings go straight to
// ValidateMailSettings, without the exception ValidateMailPage makes for an empty server, because
// a test needs an account to send from.
bool TfrmProgramSettings::SendMailTest()
{
    if (!FOptions.Parameters || !FOptions.IsAdmin)
        return false;
    TMailSettings settings = MailSettings();
    const TWipeOnExit wipePassword(settings.Password);
    const QString problem = ValidateMailSettings(settings);
    if (!problem.isEmpty()) {
        SetStatus(problem, true);
        return false;
    }
    // The test may carry the stored password to the server typed on the page.
    if (!AuthorizeShared(QStringLiteral("Wiadomość testową wysyła tylko aktywny administrator programu.")))
        return false;
    const QString title = ApplicationTitle();
    TMailMessage message;
    // The message goes to the sender's own address, so the test needs no further input and the
    // administrator can check the result in that mailbox.
    message.ToAddress = settings.FromAddress;
    message.Subject = QStringLiteral("Test poczty - ") + title;
    message.Body =
        QStringLiteral("Wiadomość testowa z programu ") + title +
        QStringLiteral(" - ustawienia konta e-mail programu (kody resetu hasła) działają.\r\n\r\n"
                       "Serwer: ") +
        settings.Host + QStringLiteral(", port ") + QString::number(settings.Port) +
        (settings.UseSsl ? QStringLiteral(", połączenie szyfrowane.") : QStringLiteral(", bez szyfrowania."));
    try {
        // The wait cursor lasts for this block, so it is gone before either outcome is shown in
        // the status line.
        const TAppWaitCursor wait;
        CreateMailSender()->Send(settings, message);
    } catch (const EMailError& e) {
        SetStatus(e.Message(), true);
        LogWarning(QStringLiteral("Konto e-mail programu: test nieudany - ") + e.Message());
        return false;
    }
    SetStatus(Format(QStringLiteral("Wysłano wiadomość testową na adres %s - sprawdź skrzynkę."),
                     {settings.FromAddress}));
    // The log gets the server and port, for example "host:465", but neither the user name nor the
    // password.
    LogInfoFmt(QStringLiteral("Konto e-mail programu: wysłano wiadomość testową (%s:%d)."),
               {settings.Host, settings.Port});
    return true;
}

// Backs up with the settings on the page without saving them, so a new folder can be tried first.
// They are validated before the authorization question, and a refusal there also makes the shared
// pages read-only.
void TfrmProgramSettings::BackupNow()
{
    if (!IsPageShown(grpBackup) || !FOptions.CanEditBackup || !ValidateBackupPage())
        return;
    if (!AuthorizeShared(QStringLiteral("Kopię bazy danych wykonuje tylko aktywny administrator programu.")))
        return;
    const TDbAutoBackupResult result =
        TDbAutoBackupUI::RunBackup(FOptions.ConnectionParams, BackupSettings());
    // Only a failed backup is shown as an error; a successful one with a warning keeps the normal
    // look, with the warning added after the message.
    SetStatus(result.Warning.isEmpty() ? result.Message : result.Message + QLatin1Char(' ') + result.Warning,
              !result.Success);
    // Runs after a failure too, so the label shows what the folder holds now.
    RefreshLastBackup();
}

// ---- Window ----

void TfrmProgramSettings::ThemeChanged()
{
    // Keeps the combo box in line with a theme changed outside this page; a choice not yet saved
    // is replaced by the mode in force. The null test covers a call that comes before
    // BuildAppearancePage has created the box.
    TAppCodeForm::ThemeChanged();
    if (ThemeCombo) {
        // Setting the index from code must not look like a choice by the user to anything
        // connected to the box.
        const QSignalBlocker blocker(ThemeCombo);
        ThemeCombo->setCurrentIndex(int(ThemeMode()));
    }
}

QWidget* TfrmProgramSettings::InitialFocusControl()
{
    // This control is on the appearance page, the one page that is there whatever the options say.
    return cbScale;
}
