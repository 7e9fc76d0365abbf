/*
 * Runs the backup and restore window: it checks the input on the window's thread, does the work in
 * a background job and shows the outcome with a fresh list of copies. StartBackup, StartRestore,
 * LoadDatabase and RefreshHistory all end in RunInBackground, which runs the given work, reads the
 * history and passes one TDbBackupJobResult to FinishOperation. FOperation marks the running job;
 * it blocks a second one, disables the controls and keeps the window open. FZip, learned by the
 * boLoad job, decides whether a SQL Server copy is a ZIP written by this program or a file written
 * by the server.
 */
#include "uDbBackupForm.h"

#include "admindata/uDbFileBackup.h"
#include "admindata/uDbZipBackup.h"

#include "foundation/uAppBackgroundJob.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "ui/uAppClipboard.h"
#include "ui/uAppDialog.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

// Shared by all windows of this class: raised in RunInBackground before a job starts and lowered
// when it settles, so other code can ask whether a database operation is still running.
std::atomic<int> TfrmDbBackup::FActiveOperations{0};

namespace {

const QString WindowTitle = QStringLiteral("Kopia i odtworzenie bazy danych");
const QString SqliteHint =
    QStringLiteral("Katalog na tym komputerze (puste pole - katalog Kopie obok pliku bazy). "
                   "Kopia - spójny obraz bazy w pliku ZIP - jest sprawdzana po wykonaniu.");
const QString ServerHint = QStringLiteral(
    "Katalog na komputerze z SQL Server (serwer zapisuje plik kopii); dysk sieciowy tego komputera - kopia "
    "ZIP "
    "zapisywana przez program, gdy SQL Server jest na tym komputerze. Kopia jest sprawdzana po wykonaniu.");
const QString BusyText = QStringLiteral("Trwa operacja na bazie danych - poczekaj na jej zakończenie.");

// Takes the part from the last dot of the file name, dot included. Both separators count, as a
// server path may be a Windows one: D:\Kopie.old\baza gives an empty text, not ".old\baza", and
// D:\Kopie\baza.ZIP gives ".ZIP". Without a separator the search yields -1, and adding 1 starts at
// the first character.
QString ExtensionOf(const QString& AFileName)
{
    const QString name = AFileName.mid(
        qMax(AFileName.lastIndexOf(QLatin1Char('/')), AFileName.lastIndexOf(QLatin1Char('\\'))) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot) : QString();
}

QColor StatusColor(TBackupStatusKind AKind)
{
    switch (AKind) {
    case bskSuccess:
        return ThemeSuccessColor();
    case bskWarning:
        return ThemeWarningColor();
    case bskError:
        return ThemeErrorColor();
    case bskInfo:
        // Falls to the common return below. With no default branch a compiler can warn when a new
        // kind is left out.
        break;
    }
    return ThemeInfoTextColor();
}

} // namespace

TDbBackupListModel::TDbBackupListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // The order must match TColumn, because Value and SetFilesOnServer address the columns by its
    // values.
    SetColumns({ListColumn(QStringLiteral("Data kopii"), vtDateTime, 130),
                ListColumn(QStringLiteral("Plik kopii"), vtString, 400),
                ListColumn(QStringLiteral("Rozmiar"), vtString, 90)});
}

void TDbBackupListModel::SetFilesOnServer(bool AOnServer)
{
    Column(hcFile).Caption =
        AOnServer ? QStringLiteral("Plik kopii (na serwerze)") : QStringLiteral("Plik kopii");
    // The caption is changed in place, so views have to be told to redraw this one header.
    Q_EMIT headerDataChanged(Qt::Horizontal, hcFile, hcFile);
}

TAppCell TDbBackupListModel::Value(const TDbBackupInfo& AInfo, int AColumn) const
{
    switch (TColumn(AColumn)) {
    case hcFinishedAt:
        return AInfo.FinishedAt;
    case hcFile:
        return AInfo.FileName;
    case hcSize:
        return TfrmDbBackup::SizeText(AInfo.SizeBytes);
    }
    return {};
}

TfrmDbBackup::TfrmDbBackup(QWidget* AOwner) : TAppCodeForm(AOwner, WindowTitle, QStringLiteral(" "))
{
    setObjectName(QStringLiteral("frmDbBackup"));
    Logo()->SetIcon(aiDatabase);

    TAppLayoutGroup* backup = AddGroup(Body(), QStringLiteral("Kopia bazy"), ldVertical);
    TAppLayoutGroup* folderRow = AddPanel(backup, ldHorizontal);
    edBackupDirectory = AddText(folderRow, QStringLiteral("Katalog kopii:"), 260);
    AddPickButton(nullptr, edBackupDirectory, QStringLiteral("Katalog kopii"));
    btnBackup = AddButton(folderRow, QStringLiteral("Utwórz kopię"), aiSave, [this] { StartBackup(); });
    lblBackupHint = AddLabel(backup, SqliteHint, true);

    TAppLayoutGroup* restore = AddGroup(Body(), QStringLiteral("Odtworzenie bazy z kopii"), ldVertical);
    grdHistory = AddGrid(restore, "grdHistory", 150);
    grdHistory->SetGroupingAllowed(false);
    FHistory = new TDbBackupListModel(this);
    grdHistory->SetSourceModel(FHistory);
    grdHistory->SetEmptyText(QStringLiteral("Brak kopii tej bazy w katalogu kopii."));
    // The focused copy becomes the file to restore once the user stops running through the list.
    grdHistory->SetOnFocusedRecordChanged([this](TAppListView*, int, int ARecord) {
        if (ARecord >= 0 && ARecord < FHistory->RecordCount())
            edRestoreFile->setText(FHistory->Record(ARecord).FileName);
    });
    edRestoreFile = AddText(restore, QStringLiteral("Plik kopii:"), 0);
    AddPickButton(nullptr, edRestoreFile, QStringLiteral("Plik kopii do odtworzenia"),
                  QStringLiteral("Kopie bazy danych (*.bak; *.zip)|*.bak;*.zip|Wszystkie pliki (*.*)|*.*"));
    chkConfirmRestore =
        AddCheck(restore, QStringLiteral("Rozumiem, że bieżące dane zostaną zastąpione. Przed "
                                         "odtworzeniem program wykona nową kopię bieżącej bazy."));
    TAppLayoutGroup* buttons = AddPanel(restore, ldHorizontal);
    btnRestore = AddButton(buttons, QStringLiteral("Odtwórz bazę"), aiDownload, [this] { StartRestore(); });
    btnRefresh = AddButton(buttons, QStringLiteral("Odśwież listę"), aiSearch, [this] { RefreshHistory(); });
    // Both signals lead to UpdateControls because the restore button depends on the file field and
    // on the confirmation together.
    connect(edRestoreFile, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(chkConfirmRestore, &QCheckBox::toggled, this, [this] { UpdateControls(); });

    pbProgress = new QProgressBar(this);
    pbProgress->setRange(0, 0); // running, without a known end
    pbProgress->setTextVisible(false);
    pbProgress->setFixedHeight(12);
    AddItem(Body(), pbProgress, QString(), ahClient);

    btnClose = AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel);
    resize(720, 560);
    SetScaledMinimumSize(this, QSize(700, 520));
    // No database is loaded yet, so IsUsable is false and the controls start disabled until
    // LoadDatabase.
    UpdateControls();
}

TfrmDbBackup::~TfrmDbBackup() = default;

// Shows the window modally and tells whether a restore was recorded in it. The two callbacks are
// set before LoadDatabase, which already starts the first background job; its result is handled
// once exec runs the event loop.
bool TfrmDbBackup::Execute(const TDbConnectionParams& AParams, TDbReleaseFunc AReleaseDatabase,
                           TDbAuthorizeFunc AAuthorize)
{
    InitializeAppUi();
    TfrmDbBackup form;
    form.SetReleaseDatabase(std::move(AReleaseDatabase));
    form.SetAuthorize(std::move(AAuthorize));
    form.LoadDatabase(AParams);
    form.exec();
    return form.Restored();
}

// Wraps the window for the running program and decides whether it must restart. True means it
// must: either the database was restored, or the connections were closed for a restore that was
// not recorded as done. False means the program may simply go on. AExecute, when given, takes the
// place of the window.
bool TfrmDbBackup::ExecuteForProgram(const TDbConnectionParams& AParams, const QString& AUser,
                                     TDbReleaseFunc AReleaseDatabase, std::function<void()> ARestart,
                                     TDbBackupExecuteFunc AExecute, TDbAuthorizeFunc AAuthorize)
{
    bool released = false;
    // Remembers whether the program's connections were closed, which the window's own answer does
    // not tell. The reference to the local variable is valid because the window is modal and ends
    // before this method does.
    const TDbReleaseFunc release = [&released, AReleaseDatabase] {
        if (!AReleaseDatabase)
            return true;
        const bool done = AReleaseDatabase();
        // Once true it stays true: a later attempt that is refused does not reopen what an earlier
        // one closed.
        released = released || done;
        return done;
    };
    const bool restored =
        AExecute ? AExecute(AParams, release, AAuthorize) : Execute(AParams, release, AAuthorize);
    const QString title = QStringLiteral("Kopia bazy danych");
    if (restored) {
        LogInfoFmt(QStringLiteral("Użytkownik %s odtworzył bazę danych z kopii."), {AUser});
        ShowInfo(
            QStringLiteral("Odtworzono bazę danych z kopii. Program uruchomi się ponownie i połączy się z "
                           "odtworzoną bazą."),
            title);
    } else if (released) {
        ShowInfo(QStringLiteral(
                     "Nie odtworzono bazy danych - połączenia z bazą zostały zamknięte. Program uruchomi "
                     "się ponownie i połączy się z bieżącą bazą."),
                 title);
    } else {
        return false;
    }
    if (ARestart)
        ARestart();
    return true;
}

int TfrmDbBackup::ActiveOperations()
{
    return FActiveOperations.load();
}

QString TfrmDbBackup::SizeText(qint64 ABytes)
{
    // The units are powers of 1024, and each limit is the first size of the next unit: 524288
    // bytes are divided by 1024 and shown as 512 KB, while 5242880 bytes pass the first test and
    // come out as 5 MB with one decimal.
    if (ABytes < 1048576)
        return FormatFixed(double(ABytes) / 1024.0, 0, false) + QStringLiteral(" KB");
    if (ABytes < 1073741824)
        return FormatFixed(double(ABytes) / 1048576.0, 1, false) + QStringLiteral(" MB");
    return FormatFixed(double(ABytes) / 1073741824.0, 1, false) + QStringLiteral(" GB");
}

bool TfrmDbBackup::IsSqlite() const
{
    return TDbFileBackup::IsSqlite(FParams.Provider);
}

// The precondition of every operation here: a provider that has a backup and a database name that
// is more than spaces. UpdateControls, RefreshHistory and both Start methods rely on it.
bool TfrmDbBackup::IsUsable() const
{
    return (IsSqlite() || IsSqlServerOrCompact(FParams.Provider)) && !TrimText(FParams.Database).isEmpty();
}

void TfrmDbBackup::ApplyZipTexts()
{
    if (FZip.Active)
        lblBackupHint->setText(
            QStringLiteral("Katalog na tym komputerze z SQL Server albo na dysku sieciowym (puste "
                           "pole - ") +
            TDbFileBackup::DefaultZipDirectory() +
            QStringLiteral("). Kopia w pliku ZIP jest sprawdzana po wykonaniu."));
    else
        lblBackupHint->setText(ServerHint);
    // A ZIP copy is written by this program, so its path is one of this computer; otherwise the
    // path is the server's, and the column says so.
    FHistory->SetFilesOnServer(!FZip.Active);
}

// Switches the window to another connection: clears what belonged to the previous one, sets the
// texts for the provider and starts reading the list. An unsupported provider or a missing
// database name ends with an error text and disabled controls, without a job.
void TfrmDbBackup::LoadDatabase(const TDbConnectionParams& AParams)
{
    FParams = AParams;
    // Back to the default mode, since the old one described another server. The boLoad job below
    // determines the real one and FinishOperation applies it.
    FZip = TDbZipMode();
    if (!IsSqlite())
        ApplyZipTexts();
    FHistory->SetRecords({});
    edRestoreFile->clear();
    // The consent was given for the previous database and must not carry over to this one.
    chkConfirmRestore->setChecked(false);

    const QString database = FParams.Database.isEmpty() ? QStringLiteral("(nie wybrano)") : FParams.Database;
    if (IsSqlite()) {
        SetTitle(WindowTitle, QStringLiteral("Baza ") + database);
        lblBackupHint->setText(SqliteHint);
        FHistory->SetFilesOnServer(false);
        grdHistory->SetEmptyText(QStringLiteral("Brak kopii tej bazy w katalogu kopii."));
        // Only an empty field is filled, so a folder the user typed survives another load.
        if (edBackupDirectory->text().isEmpty() && !FParams.Database.isEmpty())
            edBackupDirectory->setText(TDbFileBackup::DefaultDirectory(FParams.Database));
    } else {
        SetTitle(WindowTitle, Format(QStringLiteral("Baza %s na serwerze %s"),
                                     {database, FParams.Server.isEmpty() ? QStringLiteral("(nie wybrano)")
                                                                         : FParams.Server}));
        grdHistory->SetEmptyText(QStringLiteral("Brak kopii tej bazy w historii serwera."));
    }
    if (!IsSqlite() && !IsSqlServerOrCompact(FParams.Provider)) {
        SetStatus(Format(QStringLiteral("Kopia i odtworzenie są dostępne tylko dla bazy SQL Server i SQLite "
                                        "(wybrano: %s)."),
                         {FParams.Provider}),
                  bskError);
        UpdateControls();
        return;
    }
    if (TrimText(FParams.Database).isEmpty()) {
        SetStatus(QStringLiteral("Wybierz bazę danych w połączeniu, aby wykonać kopię lub odtworzenie."),
                  bskError);
        UpdateControls();
        return;
    }
    // The work itself only returns the closing text; the reading is done by the part of
    // RunInBackground that follows every work.
    RunInBackground(boLoad, QStringLiteral("Odczyt katalogu kopii i historii kopii..."),
                    [](const TDbMaintenanceProgress&) {
                        return qMakePair(bskInfo,
                                         QStringLiteral("Utwórz kopię albo wybierz kopię z listy, aby "
                                                        "odtworzyć bazę."));
                    });
}

// Runs as boLoad, so besides the list it determines the ZIP mode again. Ignored while another
// operation runs.
void TfrmDbBackup::RefreshHistory()
{
    if (FOperation != boNone || !IsUsable())
        return;
    RunInBackground(boLoad, QStringLiteral("Odczyt historii kopii..."), [](const TDbMaintenanceProgress&) {
        return qMakePair(bskInfo, QStringLiteral("Odczytano historię kopii."));
    });
}

bool TfrmDbBackup::Authorized()
{
    bool allowed = true;
    try {
        // No callback means no restriction. One that throws counts as a refusal, so a failed check
        // never opens the function.
        allowed = !FAuthorize || FAuthorize();
    } catch (...) {
        allowed = false;
    }
    if (!allowed)
        SetStatus(QStringLiteral("Tę funkcję może uruchomić tylko administrator programu."), bskError);
    return allowed;
}

// Checks the input, picks the target file and starts the job. True means the backup has started,
// not that it succeeded; the outcome arrives in FinishOperation.
bool TfrmDbBackup::StartBackup()
{
    if (FOperation != boNone)
        return false;
    if (!IsUsable()) {
        SetStatus(QStringLiteral("Kopia jest dostępna tylko dla wybranej bazy SQL Server lub SQLite."),
                  bskError);
        return false;
    }
    const bool sqlite = IsSqlite();
    const QString folder = TrimText(edBackupDirectory->text());
    if (folder.isEmpty()) {
        SetStatus(sqlite ? QStringLiteral("Podaj katalog kopii.")
                         : QStringLiteral("Podaj katalog kopii na komputerze z SQL Server."),
                  bskError);
        return false;
    }
    // For SQLite and in ZIP mode this program writes the file, so the folder must be a full path
    // here. In the remaining case the path is meant for the server and cannot be judged on this
    // computer.
    if ((sqlite || FZip.Active) && !TDbFileBackup::IsLocalFullPath(folder)) {
        SetStatus(
            QStringLiteral("Podaj pełną ścieżkę katalogu kopii na tym komputerze (np. /home/firma/Kopie)."),
            bskError);
        return false;
    }
    // Asked after the input checks, so the user does not go through authorization for a request
    // that would be turned down anyway.
    if (!Authorized())
        return false;
    const bool zip = !sqlite && FZip.Active;
    const bool network = !sqlite && !zip && TDbFileBackup::IsNetworkPath(folder);
    // One moment is used for both candidate names, so they carry the same time whichever is chosen
    // in the job.
    const QDateTime now = QDateTime::currentDateTime();
    // Prepared even outside ZIP mode, because a network folder can still turn out to need a ZIP
    // name once the job knows where the server runs.
    const QString zipName =
        TDbFileBackup::ZipBackupFileName(TDbFileBackup::ZipDirectory(folder), FParams.Database, now);
    const QString target = sqlite ? TDbFileBackup::BackupFileName(folder, FParams.Database, now)
                           : zip  ? zipName
                                  : TDbMaintenance::BackupFileName(folder, FParams.Database, now);
    // The work runs in the background, so it gets copies of the values and touches neither the
    // fields nor FParams.
    const TDbConnectionParams params = FParams;
    RunInBackground(
        boBackup, Format(QStringLiteral("Tworzenie kopii bazy %s..."), {FParams.Database}),
        [=](const TDbMaintenanceProgress& AProgress) {
            QString file = target;
            TDbServerInfo info;
            QString infoError;
            bool local = false;
            // The server is asked only for a network folder. When it runs on this computer, the
            // program writes a ZIP there itself; on another computer, or when the question fails,
            // the server is left to write its own file.
            if (network && TDbMaintenance::ReadServerInfo(params, info, infoError) &&
                TDbMaintenance::IsLocalServer(info.ComputerName)) {
                local = true;
                file = zipName;
            }
            QString message;
            bool done = false;
            if (sqlite)
                done = TDbFileBackup::BackupSqlite(params, file, message, AProgress);
            else if (zip || local)
                done = TDbFileBackup::BackupSqlServerZip(params, file, message, AProgress);
            else
                done = TDbMaintenance::Backup(params, file, message, true);
            // The hint about network folders is added only where the server itself failed to write
            // to one. TrimText removes the leading space when there was no message.
            if (!done && network && !local)
                message = TrimText(message + QLatin1Char(' ') +
                                   TDbAutoBackup::NetworkDirectoryHint(folder, info.ComputerName));
            return done ? qMakePair(bskSuccess, QStringLiteral("Utworzono i sprawdzono kopię: ") + file)
                        : qMakePair(bskError, message);
        });
    return true;
}

// Checks the request, has the program close its connections and starts the job. The cheap checks
// come first and the release last, because closing the connections cannot be undone from here.
// True means started, not restored.
bool TfrmDbBackup::StartRestore()
{
    if (FOperation != boNone)
        return false;
    const bool sqlite = IsSqlite();
    const QString file = TrimText(edRestoreFile->text());
    if (file.isEmpty()) {
        SetStatus(QStringLiteral("Wybierz kopię z listy albo wpisz ścieżkę pliku kopii") +
                      (sqlite ? QStringLiteral(".") : QStringLiteral(" na serwerze.")),
                  bskError);
        return false;
    }
    if (!chkConfirmRestore->isChecked()) {
        SetStatus(QStringLiteral("Zaznacz potwierdzenie - odtworzenie zastąpi bieżące dane."), bskError);
        return false;
    }
    if (!IsUsable()) {
        SetStatus(QStringLiteral("Kopia jest dostępna tylko dla wybranej bazy SQL Server lub SQLite."),
                  bskError);
        return false;
    }
    if (!Authorized())
        return false;
    // A refused release stops before the job, so the database is not touched. Without a callback
    // there is nothing to close.
    if (FReleaseDatabase && !FReleaseDatabase()) {
        SetStatus(QStringLiteral("Odtworzenie anulowane - program nie zamknął połączeń z bazą."), bskWarning);
        return false;
    }
    const bool zipFile = SameTextAscii(ExtensionOf(file), QStringLiteral(".zip"));
    // A ZIP file goes the ZIP way even when the server's mode is the plain one; the extension is
    // compared without regard to case.
    const bool zip = !sqlite && (FZip.Active || zipFile);
    // Outside ZIP mode the folder field holds a path for the server's own backups, so it is not
    // passed on with a ZIP file. With FZip inactive, "baza.zip" gives zip true and an empty safety
    // folder, while "baza.bak" gives zip false and the folder from the field.
    const QString safetyFolder = zipFile && !FZip.Active ? QString() : TrimText(edBackupDirectory->text());
    const bool network =
        !sqlite && !zip && (TDbFileBackup::IsNetworkPath(file) || TDbFileBackup::IsNetworkPath(safetyFolder));
    const TDbConnectionParams params = FParams;
    RunInBackground(boRestore,
                    QStringLiteral("Odtwarzanie bazy - najpierw kopia bezpieczeństwa bieżącej bazy..."),
                    [=](const TDbMaintenanceProgress& AProgress) {
                        TDbServerInfo info;
                        QString infoError;
                        // As for a backup: network is tested first, so the server is asked where
                        // it runs only when the file or the safety folder is on the network.
                        const bool local = network &&
                                           TDbMaintenance::ReadServerInfo(params, info, infoError) &&
                                           TDbMaintenance::IsLocalServer(info.ComputerName);
                        TDbRestoreResult result;
                        if (sqlite)
                            result = TDbFileBackup::RestoreSqlite(params, file, safetyFolder, AProgress);
                        else if (zip || local)
                            result = TDbFileBackup::RestoreSqlServer(params, file, safetyFolder, AProgress);
                        else
                            result = TDbMaintenance::Restore(params, file, safetyFolder, AProgress);
                        return qMakePair(result.Success ? bskSuccess : bskError, result.Message);
                    });
    return true;
}

// The one way to start a job. AWork runs in the background and must not use the window. After it
// the same job reads the list of copies, so a copy just made is already in it. Callers check
// beforehand that FOperation is boNone.
void TfrmDbBackup::RunInBackground(TBackupOperation AOperation, const QString& AStartText, TJobWork AWork)
{
    // Set before UpdateControls, which reads it to disable the controls and show the progress bar.
    FOperation = AOperation;
    UpdateControls();
    SetStatus(AStartText, bskInfo);

    // Everything the job needs is read here, on the window's thread; the controls must not be read
    // from the background.
    const TDbConnectionParams params = FParams;
    const bool sqlite = IsSqlite();
    const QString sqliteFolder = TDbFileBackup::BackupDirectory(edBackupDirectory->text(), FParams.Database);
    const TDbZipMode zipMode = FZip;
    const QString typedFolder = TrimText(edBackupDirectory->text());
    const QString zipFolder = typedFolder.isEmpty() ? FZip.Directory : typedFolder;
    TAppJobOptions<> options;
    options.OnProgress = [this](const QString& AText) { SetStatus(AText, bskInfo); };
    // An exception from the job ends the same way as a result: the window is freed and the error
    // shown. HistoryRead is not set, so the list keeps its rows.
    options.OnError = [this, AOperation](const QString& AError) {
        TDbBackupJobResult result;
        result.Kind = bskError;
        result.Text = AError;
        FinishOperation(AOperation, result);
    };
    // Captures nothing of the window, so the count does not depend on it.
    options.OnSettled = [] { --FActiveOperations; };
    // Raised before the job starts, so the decrement cannot come first and ActiveOperations cannot
    // miss a job that is just beginning.
    ++FActiveOperations;
    RunBackgroundJob(
        this,
        [=](const TAppJobContext<>& AJob) {
            TDbBackupJobResult result;
            const QPair<TBackupStatusKind, QString> outcome =
                AWork([&AJob](const QString& AText) { AJob.Progress(AText); });
            result.Kind = outcome.first;
            result.Text = outcome.second;
            QString historyError;
            if (sqlite) {
                // Caught here so that an unreadable folder does not discard the outcome of the
                // work; the text is added to it below.
                try {
                    result.History = TDbFileBackup::GetBackupHistory(sqliteFolder, params.Database);
                    result.HistoryRead = true;
                } catch (const std::exception& e) {
                    historyError = QStringLiteral("Nie można odczytać listy kopii: ") + ExceptionText(e);
                }
            } else {
                TDbZipMode zip = zipMode;
                QString folder = zipFolder;
                // Only a load determines the mode; after a backup or a restore the one already
                // known is used. The result carries it to the window's thread, where FZip may be
                // changed.
                if (AOperation == boLoad) {
                    zip = TDbAutoBackup::ZipMode(params);
                    result.HasZipMode = true;
                    result.ZipMode = zip;
                    // A typed folder takes precedence; the mode's own folder serves only when the
                    // field is empty.
                    if (typedFolder.isEmpty())
                        folder = zip.Directory;
                }
                if (zip.Active) {
                    result.Folder = zip.Directory;
                    result.HistoryRead =
                        TDbZipBackup::GetBackupHistory(params, folder, result.History, historyError);
                } else {
                    // The server's default folder is just a suggestion for an empty field, so
                    // failing to learn it is not reported.
                    QString error;
                    if (!TDbMaintenance::DefaultBackupDirectory(params, result.Folder, error))
                        result.Folder.clear();
                    // Copies in a network folder are looked up in the folder itself; for other
                    // paths the server's own backup history is the source.
                    result.HistoryRead =
                        TDbFileBackup::IsNetworkPath(folder)
                            ? TDbZipBackup::GetBackupHistory(params, folder, result.History, historyError)
                            : TDbMaintenance::GetBackupHistory(params, result.History, historyError);
                }
                // A warning about the mode replaces the neutral text of a load, but never hides an
                // error.
                if (AOperation == boLoad && !zip.Warning.isEmpty() && result.Kind != bskError) {
                    result.Kind = bskWarning;
                    result.Text = zip.Warning;
                }
            }
            // A list that could not be read turns the outcome into a warning and adds the reason
            // after the work's own text. An error stays as it is, being the more important
            // message.
            if (!result.HistoryRead && result.Kind != bskError) {
                result.Kind = bskWarning;
                result.Text = result.Text + QLatin1Char(' ') + historyError;
            }
            return result;
        },
        [this, AOperation](const TDbBackupJobResult& AResult) { FinishOperation(AOperation, AResult); },
        std::move(options));
}

// Brings the result into the window, on its thread. The mode comes first, then the folder, the
// list and the selection, and UpdateControls runs last, when everything it reads is settled.
void TfrmDbBackup::FinishOperation(TBackupOperation AOperation, const TDbBackupJobResult& AResult)
{
    FOperation = boNone;
    if (AResult.HasZipMode) {
        FZip = AResult.ZipMode;
        ApplyZipTexts();
    }
    // Only a suggestion: a folder already in the field is not replaced.
    if (!AResult.Folder.isEmpty() && edBackupDirectory->text().isEmpty())
        edBackupDirectory->setText(AResult.Folder);
    // A failed read leaves the previous rows instead of showing an empty list, which would look
    // like having no copies.
    if (AResult.HistoryRead)
        FHistory->SetRecords(AResult.History);
    if (AOperation == boRestore && AResult.Kind == bskSuccess) {
        FRestored = true;
        // Each restore needs its own consent, so the next one starts with the box cleared.
        chkConfirmRestore->setChecked(false);
    }
    // The copy just made is the one a restore would now want: the field names the newest copy.
    const TDbBackupInfoList& history = FHistory->Records();
    if (AOperation == boBackup && AResult.Kind == bskSuccess && AResult.HistoryRead && !history.isEmpty()) {
        // Searches by time, without relying on the order of the list. For copies made at 10:00,
        // 12:00 and 11:00 newest goes from 0 to 1 and stays there; of equal times the first is
        // kept.
        int newest = 0;
        for (int i = 1; i < history.size(); ++i)
            if (history.at(i).FinishedAt > history.at(newest).FinishedAt)
                newest = i;
        SelectHistory(newest);
    }
    SetStatus(AResult.Text, AResult.Kind);
    UpdateControls();
}

void TfrmDbBackup::SelectHistory(int AIndex)
{
    if (AIndex < 0 || AIndex >= FHistory->RecordCount())
        return;
    // AIndex counts the model's records, and the grid translates it to its own row. The field is
    // set directly as well, since the focus callback comes only after a pause.
    grdHistory->setCurrentIndex(grdHistory->IndexOf(AIndex, TDbBackupListModel::hcFile));
    edRestoreFile->setText(FHistory->Record(AIndex).FileName);
}

void TfrmDbBackup::UpdateControls()
{
    // Single source of the enabled state: call it after a change to FOperation, FParams, the file
    // field or the confirmation.
    const bool ready = IsUsable() && FOperation == boNone;
    for (QWidget* control : std::initializer_list<QWidget*>{edBackupDirectory, btnBackup, btnRefresh,
                                                            grdHistory, edRestoreFile, chkConfirmRestore})
        SetControlEnabled(control, ready);
    // Restoring needs more than the rest: the consent and a file name that is not just spaces.
    // StartRestore checks both again.
    SetControlEnabled(btnRestore,
                      ready && chkConfirmRestore->isChecked() && !TrimText(edRestoreFile->text()).isEmpty());
    SetControlEnabled(btnClose, FOperation == boNone);
    SetControlVisible(pbProgress, FOperation != boNone);
}

// Hides the base method to add a kind. The base sets the text first, then the colour of the kind
// is laid over it; the tooltip repeats the text for messages longer than the label.
void TfrmDbBackup::SetStatus(const QString& AText, TBackupStatusKind AKind)
{
    FStatusKind = AKind;
    TAppCodeForm::SetStatus(AText, AKind == bskError);
    SetTextColor(StatusLabel(), StatusColor(AKind));
    StatusLabel()->setToolTip(AText);
}

void TfrmDbBackup::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The colours are taken from the theme when the status is set, so the same text and kind are
    // set again to pick up the new ones.
    SetStatus(StatusText(), FStatusKind);
}

QWidget* TfrmDbBackup::InitialFocusControl()
{
    return btnBackup;
}

// Refuses while an operation runs and says why in the status line. The next progress text of the
// job replaces that message.
bool TfrmDbBackup::CloseQuery()
{
    if (FOperation == boNone)
        return true;
    SetStatus(BusyText, bskWarning);
    return false;
}

void TfrmDbBackup::done(int AResult)
{
    // Also the close of a forced end of the program waits: a restore stopped half-way helps nobody.
    if (!CloseQuery())
        return;
    TAppCodeForm::done(AResult);
}
