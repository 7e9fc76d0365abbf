/*
 * Edits the list of database connections kept in one file, and tests, creates, backs up or
 * installs a server for the selected one. The model holds the records; ShowSelected loads the one
 * at FSelectedIndex into the editors and ApplyEditors writes it back. FUpdating and FListUpdating
 * mute the signals that loading itself causes. SelectConnection stores the old record before it
 * shows the new one, so it is the way to change rows. Slow server work runs in background jobs,
 * and answers with lists are compared with the current editors before use. Save validates the list
 * and then writes it whole.
 */
#include "uDbConnectionForm.h"

#include "admin/uDbBackupForm.h"
#include "admindata/uSqlServerSetup.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbMaintenance.h"
#include "ui/uAppControls.h"
#include "ui/uAppDialog.h"
#include "ui/uAppFormFit.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"
#include "ui/uAppWindowFrame.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The window's size at 100 % as designed, and the least it may be made.
constexpr int DesignedWidth = 900;
constexpr int DesignedHeight = 540;
constexpr int LeastWidth = 780;
constexpr int LeastHeight = 480;

const QString SqlServerProvider = QStringLiteral("SQL Server");
const QString NewConnectionName = QStringLiteral("Nowe połączenie");
const QString DatabaseFileFilter =
    QStringLiteral("Pliki baz danych (*.sdf *.db *.db3 *.sqlite *.fdb *.gdb *.ib *.mdb *.accdb *.dbf);;"
                   "Wszystkie pliki (*)");

bool ProgramBackupWindow(const TDbConnectionParams& AParams)
{
    // The program's own connection is not touched here: no release before a restore, and the
    // restored database is used from the next start on.
    return TfrmDbBackup::Execute(AParams);
}

// The three functions here keep the window's replaceable operations in function-local statics.
// They are built at first use and shared by all windows of this class, so a setter also affects a
// window that is already open, from its next command on.
TfrmDbConnection::TBackupFunc& BackupFunc()
{
    static TfrmDbConnection::TBackupFunc func = &ProgramBackupWindow;
    return func;
}

TfrmDbConnection::TServerListFunc& ServerListFunc()
{
    static TfrmDbConnection::TServerListFunc func = [](const QString& AProvider, QStringList& AList,
                                                       QString& AError) {
        return TdmDatabase::GetServerList(AProvider, AList, AError);
    };
    return func;
}

TfrmDbConnection::TDatabaseListFunc& DatabaseListFunc()
{
    static TfrmDbConnection::TDatabaseListFunc func = [](const TDbConnectionParams& AParams,
                                                         QStringList& AList, QString& AError) {
        return TdmDatabase::GetDatabaseList(AParams, AList, AError);
    };
    return func;
}

// What a background list brings back to the window.
struct TListAnswer
{
    QStringList List;
    bool Result = false;
    QString Error;
};

// The work of a background list: the list function with its answer, also when it raises.
std::function<TListAnswer()> ListJob(std::function<bool(QStringList& AList, QString& AError)> AList)
{
    // The list function is captured by copy, because the job outlives the call that created it.
    return [AList] {
        TListAnswer answer;
        // An exception becomes an ordinary failed answer, so that ServerListDone and
        // DatabaseListDone still run. They clear the flags FSearchingServers and
        // FLoadingDatabases; without the answer the search button would stay disabled.
        try {
            answer.Result = AList(answer.List, answer.Error);
        } catch (...) {
            answer.Result = false;
            answer.Error = ExceptionText(std::current_exception());
        }
        return answer;
    };
}

} // namespace

// ---------------------------------------------------------------------------------------------

TDbConnectionListModel::TDbConnectionListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // The order must match TColumn, because Value casts the column number to that enum.
    SetColumns({ListColumn(QStringLiteral("Nr"), vtInteger, 40, true),
                ListColumn(QStringLiteral("Nazwa"), vtString, 125),
                ListColumn(QStringLiteral("Typ bazy"), vtString, 85),
                ListColumn(QStringLiteral("Domyślne"), vtString, 75)});
}

void TDbConnectionListModel::SetConnections(const QList<TDbConnectionParams>& AConnections, int ADefaultRow)
{
    // Set before the records, so that cells read while the records are being replaced already
    // compare with the new default row.
    FDefaultRow = ADefaultRow;
    SetRecords(AConnections);
}

void TDbConnectionListModel::SetDefaultRow(int ARow)
{
    // Both rows have to be announced. When the default moves from row 2 to row 0, row 2 must lose
    // its mark and row 0 must gain it; signalling just the new row would leave two marks on the
    // screen.
    const int previous = FDefaultRow;
    FDefaultRow = ARow;
    DefaultCellChanged(previous);
    DefaultCellChanged(FDefaultRow);
}

void TDbConnectionListModel::DefaultCellChanged(int ARow)
{
    // A row of -1 means no default, so there is no cell to refresh. The upper bound covers a
    // default row beyond the current list.
    if (ARow >= 0 && ARow < RecordCount())
        Q_EMIT dataChanged(index(ARow, ccDefault), index(ARow, ccDefault));
}

TAppCell TDbConnectionListModel::Value(const TDbConnectionParams& AConnection, int AColumn) const
{
    // Rows count from 0 and the shown number from 1, the same number ValidateConnections uses in
    // its messages. With FDefaultRow at -1 no listed connection is marked as the default.
    switch (TColumn(AColumn)) {
    case ccNumber:
        return RowOf(AConnection) + 1;
    case ccName:
        return AConnection.Name.isEmpty() ? QStringLiteral("(bez nazwy)") : AConnection.Name;
    case ccProvider:
        return AConnection.Provider;
    case ccDefault:
        return RowOf(AConnection) == FDefaultRow ? QStringLiteral("tak") : QString();
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

TfrmDbConnection::TfrmDbConnection(QWidget* AOwner)
    : TAppCodeForm(AOwner, QStringLiteral("Połączenia z bazą danych"))
{
    setObjectName(QStringLiteral("frmDbConnection"));
    BuildControls();
    // Connected after BuildControls, so filling the provider and scale combos there does not run
    // the handlers. ShowSelected then puts the empty editors into their disabled state.
    ConnectEditors();
    RefreshHeader();
    ShowSelected();
    ShowStatus(QString(), false);
}

TfrmDbConnection::~TfrmDbConnection()
{
    // The listener registered in BuildControls captures this window. Left in place, the next
    // change of scale would call into a destroyed object.
    RemoveScaleListener(this);
}

void TfrmDbConnection::BuildControls()
{
    // Sized by FitToScreen at every show and change of scale.
    Logo()->SetIcon(aiDatabase);
    Logo()->setFixedSize(48, 48);

    TAppLayoutGroup* fileInfo = AddPanel(Header(), ldVertical);
    fileInfo->SetSpacing(0, 2);
    fileInfo->OwnItem()->SetAlignHorz(ahRight);
    fileInfo->OwnItem()->SetAlignVert(avCenter);
    lblFile = new QLabel(this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setTextFormat(Qt::PlainText);
    lblFile->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fileInfo->AddItem(lblFile, QString(), ahRight);
    lblDefault = new QLabel(this);
    lblDefault->setObjectName(QStringLiteral("lblDefault"));
    lblDefault->setTextFormat(Qt::PlainText);
    lblDefault->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fileInfo->AddItem(lblDefault, QString(), ahRight);

    TAppLayoutGroup* body = AddPanel(Body(), ldHorizontal);
    body->SetSpacing(12, 0);
    body->OwnItem()->SetAlignVert(avClient);

    // The list of connections.
    TAppLayoutGroup* list = AddGroup(body, QStringLiteral("Połączenia"), ldVertical);
    list->setFixedWidth(320);
    list->OwnItem()->SetAlignHorz(ahLeft);
    list->OwnItem()->SetAlignVert(avClient);
    grdConnections = AddGrid(list, "grdConnections", 200);
    // Grid rows double as indexes into the model's records: FSelectedIndex goes to FocusRecord and
    // comes back from ListFocusedIndex. Sorting in the grid would break that match, and the shown
    // order is also the order in which Save passes the connections on.
    grdConnections->setSortingEnabled(false);
    FModel = new TDbConnectionListModel(this);
    grdConnections->SetSourceModel(FModel);
    TAppLayoutGroup* listButtons = AddPanel(list, ldHorizontal);
    listButtons->SetSpacing(6, 0);
    btnAdd = AddButton(
        listButtons, QStringLiteral("Dodaj"), aiAdd, [this] { AddConnection(); }, 92);
    btnDelete = AddButton(
        listButtons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteConnection(); }, 92);
    btnSetDefault = AddButton(
        listButtons, QStringLiteral("Domyślne"), aiDefault, [this] { SetDefaultConnection(); }, 96);

    // The parameters of the selected connection.
    TAppLayoutGroup* parameters = AddGroup(body, QStringLiteral("Parametry połączenia"), ldTabbed);
    parameters->OwnItem()->SetAlignHorz(ahClient);
    parameters->OwnItem()->SetAlignVert(avClient);
    tabParameters = parameters->Tabs();
    TAppLayoutGroup* page = AddGroup(parameters, QStringLiteral("Połączenie"), ldVertical);
    edName = AddText(page, "edName", QStringLiteral("Nazwa:"), 0);
    cbProvider = AddCombo(page, "cbProvider", QStringLiteral("Typ bazy:"),
                          TdmDatabase::GetProgramProviderNames(), 220);

    cbServer = new QComboBox(this);
    cbServer->setObjectName(QStringLiteral("cbServer"));
    cbServer->setEditable(true);
    // What the user types is a value for the connection, not a new entry; without this setting
    // Enter would add it to the list of found servers.
    cbServer->setInsertPolicy(QComboBox::NoInsert);
    cbServer->setMaxVisibleItems(15);
    cbServer->setMinimumWidth(150);
    TAppLayoutItem* serverItem = AddItem(page, cbServer, QStringLiteral("Serwer:"), ahClient);
    btnFindServers =
        CreateToolButton("btnFindServers", QStringLiteral("Szukaj"), aiSearch, [this] { FindServers(); });
    serverItem->AddCompanion(btnFindServers);
    btnInstallServer = CreateToolButton(
        {"btnInstallServer", QStringLiteral("Zainstaluj SQL Server 2022 Express na tym komputerze")},
        QStringLiteral("Zainstaluj..."), aiServer, [this] { InstallSqlServer(); });
    serverItem->AddCompanion(btnInstallServer);
    edPort = new QSpinBox(this);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setRange(0, 65535);
    edPort->setFixedWidth(110);
    // 0 stands for the provider's own port.
    edPort->setSpecialValueText(QStringLiteral("domyślny"));
    AddItem(page, edPort, QStringLiteral("Port:"), ahLeft);

    cbDatabase = new TAppDropDownCombo(this);
    cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    cbDatabase->setEditable(true);
    cbDatabase->setInsertPolicy(QComboBox::NoInsert);
    cbDatabase->setMaxVisibleItems(15);
    cbDatabase->setMinimumWidth(150);
    TAppLayoutItem* databaseItem = AddItem(page, cbDatabase, QStringLiteral("Baza danych:"), ahClient);
    btnBrowseDatabase = CreateToolButton({"btnBrowseDatabase", QStringLiteral("Wybierz plik bazy danych")},
                                         QString(), aiFolder, [this] { BrowseDatabase(); });
    databaseItem->AddCompanion(btnBrowseDatabase);
    btnCreateDatabase = CreateToolButton("btnCreateDatabase", QStringLiteral("Utwórz bazę"), aiDatabase,
                                         [this] { CreateDatabase(); });
    databaseItem->AddCompanion(btnCreateDatabase);

    cbWindowsAuthentication =
        AddCheck(page, "cbWindowsAuthentication",
                 QStringLiteral("Uwierzytelnianie Windows (konto zalogowanego użytkownika)"));
    edUserName = AddText(page, "edUserName", QStringLiteral("Użytkownik:"), 0);
    edPassword = AddText(page, "edPassword", QStringLiteral("Hasło:"), 0);
    edPassword->setEchoMode(QLineEdit::Password);
    cbShowPassword = AddCheck(page, "cbShowPassword", QStringLiteral("Pokaż hasło"));

    TAppLayoutGroup* advanced = AddGroup(parameters, QStringLiteral("Opcje zaawansowane"), ldVertical);
    AddLabel(advanced,
             QStringLiteral("Opcje specyficzne dla typu bazy - jedna w wierszu, w formacie Nazwa=Wartość, "
                            "np. ClientLibrary=fbclient.dll"),
             true);
    memOptions = AddMemo(advanced, "memOptions", QString(), 200);
    memOptions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StretchParents(memOptions);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblConnectionStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As tall as its text's lines, and shown only with a text: room kept for a message that is
    // not there stood as an empty band above the buttons, which the list uses instead.
    Body()->AddItem(lblStatus, QString(), ahClient);

    // The footer: test, window size, save and cancel.
    btnTest = AddFooterButton("btnTest", QStringLiteral("Testuj połączenie"), aiTestConnection,
                              [this] { TestConnection(); });
    btnTest->setFixedWidth(160);
    // Next to the test, as it works on the chosen connection too.
    btnBackup = AddFooterButton(
        {"btnBackup", QStringLiteral("Kopia bazy danych SQL Server i odtworzenie bazy z kopii")},
        QStringLiteral("Kopia bazy..."), aiSave, [this] { ShowBackup(); });
    cbScale = new QComboBox(this);
    cbScale->setObjectName(QStringLiteral("cbScale"));
    cbScale->setToolTip(
        QStringLiteral("Wielkość okien programu: 100%, 125% lub 150% (zmiana działa od razu)"));
    cbScale->setFixedWidth(80);
    Footer()->AddItem(cbScale, QStringLiteral("Wielkość okien:"), ahRight, avCenter);
    FLoadingScale = true;
    FillScaleItems(cbScale);
    cbScale->setCurrentIndex(IndexOfScale(CurrentScale()));
    FLoadingScale = false;
    // A scale chosen elsewhere while the window is open shows here too, and the window takes
    // the size of its content at the new scale.
    AddScaleListener(this, [this] {
        // The new scale is already in force here. Without the flag the index change would run
        // ScaleChanged, which would set the same scale again and replace the status text.
        FLoadingScale = true;
        cbScale->setCurrentIndex(IndexOfScale(CurrentScale()));
        FLoadingScale = false;
        // A hidden window needs no fitting now, as showEvent fits it at the next show.
        if (isVisible())
            FitToScreen();
    });
    btnSave = AddSaveButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { return Save(); });
    btnSave->setDefault(true);
    btnCancel = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
}

QPushButton* TfrmDbConnection::CreateToolButton(const TAppControlName& AName, const QString& ACaption,
                                                TAppIcon AIcon, std::function<void()> AOnClick)
{
    auto* button = new QPushButton(ACaption, this);
    AName.ApplyTo(button);
    // A push button in a dialog is an auto-default button unless told otherwise. With the focus on
    // it, it would take Enter away from the save button.
    button->setAutoDefault(false);
    LoadIconGlyph(button, AIcon, 16);
    // As wide as caption and glyph need: the row must not squeeze the caption.
    button->setFixedSize(ACaption.isEmpty() ? 32 : button->sizeHint().width() + 8, 28);
    connect(button, &QPushButton::clicked, this, [AOnClick] { AOnClick(); });
    return button;
}

QSize TfrmDbConnection::FittedSize(const QSize& ARoom) const
{
    // What the content asks for, at least the size the window is designed for, at its scale.
    const QSize designed(ScaledPixels(this, DesignedWidth), ScaledPixels(this, DesignedHeight));
    // The order decides who wins: the content may enlarge the designed size, but the room on the
    // screen limits the result. At 150 % the designed size is 1350 x 810, and a room of 1280 x 700
    // cuts it to 1280 x 700.
    return sizeHint().expandedTo(designed).boundedTo(ARoom);
}

void TfrmDbConnection::FitToScreen()
{
    // Pending layout changes are carried out first; otherwise sizeHint and totalMinimumSize below
    // could still describe the old content or the old scale.
    layout()->activate();
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is taken off the available area because resize and the minimum size count the
    // window without its frame.
    const QSize room = area.size() - WindowFrameExtra(this);
    // The least size keeps the content whole, but never pushes the window off a small monitor.
    const QSize least(ScaledPixels(this, LeastWidth), ScaledPixels(this, LeastHeight));
    SetScaledMinimumSize(this, least.expandedTo(layout()->totalMinimumSize()).boundedTo(room));
    // A window that grows or shrinks here keeps its centre: it opened centred on the main window.
    KeepWindowCentre(this, [this, room] { resize(FittedSize(room)); });
    const QRect outer = WindowFrameRect(this);
    // QRect::right is the last pixel inside, hence the added 1. With an area from 0 to 1919 and a
    // window 1000 wide at 1100, the limit is 1920 - 1000 = 920, so it moves to 920. The outer qMax
    // lets the left edge win when the window is wider than the area.
    const int left = qMax(qMin(outer.left(), area.right() + 1 - outer.width()), area.left());
    const int top = qMax(qMin(outer.top(), area.bottom() + 1 - outer.height()), area.top());
    if (left != outer.left() || top != outer.top())
        MoveWindowFrame(this, QPoint(left, top));
}

void TfrmDbConnection::showEvent(QShowEvent* AEvent)
{
    TAppCodeForm::showEvent(AEvent);
    FitToScreen();
}

void TfrmDbConnection::ConnectEditors()
{
    // textEdited reports the user's typing alone. The combo, spin box, check box and memo signals
    // used below also fire when the program sets a value, which is why EditorChange has to test
    // FUpdating.
    connect(edName, &QLineEdit::textEdited, this, [this] { EditorChange(edName); });
    connect(cbProvider, &QComboBox::currentIndexChanged, this, [this] { EditorChange(cbProvider); });
    connect(cbServer, &QComboBox::editTextChanged, this, [this] { EditorChange(cbServer); });
    // A server counts as entered when it is picked from the list or the field is left or confirmed
    // with Enter. Reacting to each keystroke would ask half-typed servers for their databases.
    // Both signals can follow one change; FCommittedServer stops the second.
    connect(cbServer, &QComboBox::activated, this, [this] { ServerEditValueChanged(); });
    connect(cbServer->lineEdit(), &QLineEdit::editingFinished, this, [this] { ServerEditValueChanged(); });
    connect(edPort, &QSpinBox::valueChanged, this, [this] { EditorChange(edPort); });
    connect(cbDatabase, &QComboBox::editTextChanged, this, [this] { EditorChange(cbDatabase); });
    // The databases are fetched when the user first opens an empty list, so merely selecting a
    // connection does not contact its server.
    cbDatabase->OnBeforePopup = [this] { DatabaseInitPopup(); };
    connect(cbWindowsAuthentication, &QCheckBox::toggled, this,
            [this] { EditorChange(cbWindowsAuthentication); });
    connect(edUserName, &QLineEdit::textEdited, this, [this] { EditorChange(edUserName); });
    connect(edPassword, &QLineEdit::textEdited, this, [this] { EditorChange(edPassword); });
    connect(memOptions, &QPlainTextEdit::textChanged, this, [this] { EditorChange(memOptions); });
    connect(cbShowPassword, &QCheckBox::toggled, this, [this](bool AChecked) {
        edPassword->setEchoMode(AChecked ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(cbScale, &QComboBox::currentIndexChanged, this, [this] { ScaleChanged(); });
    // Loading the focused connection into the editors waits while the user runs through the list.
    grdConnections->SetOnFocusedRecordChanged([this](TAppListView*, int, int) { GridFocusChanged(); });
}

bool TfrmDbConnection::Execute(const QString& AFileName)
{
    InitializeAppUi();
    TfrmDbConnection form;
    form.LoadFromFile(AFileName);
    // Without a connection the editors would all be disabled, so a file with none starts with a
    // suggested one.
    if (form.ConnectionCount() == 0)
        form.AddSuggestedConnection();
    return form.exec() == mrOk;
}

// ---- Loading and the editing cycle ----

void TfrmDbConnection::LoadFromFile(const QString& AFileName)
{
    FFileName = AFileName;
    // The editors still show a record of the previous list. With no selection, the ApplyEditors
    // call inside SelectConnection cannot write it into the new list.
    FSelectedIndex = -1;
    ShowStatus(QString(), false);
    TDbConnectionConfig config;
    // A failed read is reported and loading goes on with whatever the configuration holds, so the
    // list and the header still get a defined state.
    try {
        config.LoadFromFile(AFileName);
    } catch (const EAppException& e) {
        ShowStatus(QStringLiteral("Nie można odczytać pliku połączeń: ") + e.Message(), true);
    }
    QList<TDbConnectionParams> items;
    for (int i = 0; i < config.Count(); ++i)
        items << config.GetItem(i);
    // The file names its default connection, while the window tracks it by row. Without a usable
    // default the first connection is selected but not marked, and an empty list selects nothing.
    const int defaultIndex = config.DefaultName().isEmpty() ? -1 : config.IndexOf(config.DefaultName());
    // Replacing the records can move the grid's focus. The flag keeps GridFocusChanged from taking
    // that for a choice of the user.
    FListUpdating = true;
    FModel->SetConnections(items, defaultIndex);
    FListUpdating = false;
    RefreshHeader();
    SelectConnection(defaultIndex >= 0 ? defaultIndex : (items.isEmpty() ? -1 : 0));
}

void TfrmDbConnection::SelectConnection(int AIndex)
{
    // Must come before FSelectedIndex changes: it writes the editors into the record that index
    // points at, and in the other order the old values would overwrite the newly selected
    // connection.
    ApplyEditors();
    // An index outside the list becomes -1, the one value for no selection; HasSelection and the
    // branches below rely on it.
    FSelectedIndex = AIndex >= 0 && AIndex < int(Items().size()) ? AIndex : -1;
    FListUpdating = true;
    if (FSelectedIndex >= 0) {
        grdConnections->FocusRecord(FSelectedIndex);
    } else {
        grdConnections->selectionModel()->clearSelection();
        grdConnections->selectionModel()->clearCurrentIndex();
    }
    FListUpdating = false;
    ShowSelected();
}

void TfrmDbConnection::GridFocusChanged()
{
    if (FUpdating || FListUpdating)
        return;
    // The call comes with a delay, so the focus is read now instead of being taken from the
    // arguments. If SelectConnection has already handled the row, the indexes are equal and the
    // editors are not loaded a second time.
    const int index = ListFocusedIndex(grdConnections);
    if (index >= 0 && index != FSelectedIndex)
        SelectConnection(index);
}

void TfrmDbConnection::SetComboItems(QComboBox* ACombo, const QStringList& AItems)
{
    // The previous value is kept and restored, so a call made while FUpdating is already set does
    // not end the caller's muting too early.
    const bool updating = FUpdating;
    FUpdating = true;
    // The user's text must survive a new list. Filling an empty combo makes its first item current
    // and would replace the text, so the index is cleared and the text put back afterwards.
    const QString text = ACombo->currentText();
    ACombo->clear();
    ACombo->addItems(AItems);
    ACombo->setCurrentIndex(-1);
    ACombo->setEditText(text);
    FUpdating = updating;
}

void TfrmDbConnection::ShowSelected()
{
    // The editors show another connection: a list asked for the previous one is of no use.
    DropDatabaseRequest();
    // From here until the flag is cleared the editors hold a mixture of two connections.
    // ApplyEditors and EditorChange do nothing in that time, so the mixture cannot reach the
    // model.
    FUpdating = true;
    if (!HasSelection()) {
        edName->clear();
        cbProvider->setCurrentIndex(-1);
        cbServer->clear();
        cbServer->setEditText(QString());
        edPort->setValue(0);
        cbDatabase->clear();
        cbDatabase->setEditText(QString());
        cbWindowsAuthentication->setChecked(false);
        edUserName->clear();
        // Setting the text also drops the edit's undo history, which would keep the password.
        edPassword->setText(QString());
        memOptions->clear();
    } else {
        const TDbConnectionParams item = Items().at(FSelectedIndex);
        edName->setText(item.Name);
        int provider = cbProvider->findText(item.Provider, Qt::MatchFixedString);
        // A type from the file that the program does not list is added to the combo. Otherwise the
        // combo would be empty and the next ApplyEditors would erase the type from the record. The
        // search ignores case, so a different spelling does not add a second entry.
        if (provider < 0 && !item.Provider.isEmpty()) {
            cbProvider->addItem(item.Provider);
            provider = cbProvider->count() - 1;
        }
        cbProvider->setCurrentIndex(provider);
        cbServer->clear();
        cbServer->setEditText(item.Server);
        // The loaded server counts as already committed, so passing through the field without
        // changing it does not start a fetch of databases.
        FCommittedServer = item.Server;
        edPort->setValue(item.Port);
        cbDatabase->clear();
        cbDatabase->setEditText(item.Database);
        edUserName->setText(item.UserName);
        edPassword->setText(item.Password);
        cbWindowsAuthentication->setChecked(item.WindowsAuthentication);
        memOptions->setPlainText(item.SpecificOptions);
    }
    FUpdating = false;
    UpdateControls();
}

void TfrmDbConnection::ApplyEditors()
{
    if (FUpdating || !HasSelection())
        return;
    TDbConnectionParams item = Items().at(FSelectedIndex);
    item.Name = TrimText(edName->text());
    item.Provider = cbProvider->currentText();
    item.Server = TrimText(cbServer->currentText());
    item.Port = edPort->value();
    item.Database = TrimText(cbDatabase->currentText());
    item.UserName = TrimText(edUserName->text());
    // The password is stored exactly as typed, since spaces at its ends may belong to it; the
    // name, server, database and user are trimmed.
    item.Password = edPassword->text();
    // The check box is hidden for types without Windows authentication but may still be checked
    // from an earlier type, so the stored flag also needs the type's support.
    item.WindowsAuthentication =
        cbWindowsAuthentication->isChecked() && TdmDatabase::SupportsWindowsAuthentication(item.Provider);
    // One option a line, lines ended by CR LF as everywhere else in the connections file.
    item.SpecificOptions =
        TrimText(memOptions->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    FModel->SetRecord(FSelectedIndex, item);
}

void TfrmDbConnection::EditorChange(QObject* ASender)
{
    if (FUpdating || !HasSelection())
        return;
    ApplyEditors();
    // The header shows the name of the default connection, which may be the one being renamed.
    RefreshHeader();
    // The databases listed, or being listed, belong to the server and the account they were
    // asked with; another server, port, account or type drops them.
    if (!SameDatabaseSource(Items().at(FSelectedIndex), FDatabaseSource)) {
        DropDatabaseRequest();
        if (cbDatabase->count() > 0)
            SetComboItems(cbDatabase, {});
    }
    // The listed servers and databases belong to the old type, so both lists are emptied while the
    // typed texts stay. The type also decides which buttons and fields apply, hence the update of
    // the controls.
    if (ASender == cbProvider) {
        SetComboItems(cbServer, {});
        SetComboItems(cbDatabase, {});
        UpdateControls();
    } else if (ASender == cbWindowsAuthentication) {
        SetComboItems(cbDatabase, {});
        UpdateControls();
    }
}

QString TfrmDbConnection::SelectedProvider() const
{
    return cbProvider->currentText();
}

void TfrmDbConnection::UpdateControls()
{
    // While a database is being created on the server, the connection it is for stays selected
    // and unchanged, and nothing is saved before its name comes; Cancel still closes the window.
    const bool idle = !FCreatingDatabase;
    grdConnections->setEnabled(idle);
    btnAdd->setEnabled(idle);
    btnSave->setEnabled(idle);
    const bool selected = HasSelection() && idle;
    const QString provider = SelectedProvider();
    btnDelete->setEnabled(selected);
    btnTest->setEnabled(selected);
    // Disabled for the connection that is the default already, so SetDefaultConnection calls this
    // method again after moving the mark.
    btnSetDefault->setEnabled(selected && FSelectedIndex != FModel->DefaultRow());
    for (QWidget* control : std::initializer_list<QWidget*>{edName, cbProvider, cbServer, edPort, cbDatabase,
                                                            cbWindowsAuthentication, memOptions})
        SetControlEnabled(control, selected);
    btnBrowseDatabase->setEnabled(selected);
    btnInstallServer->setEnabled(selected);
    btnCreateDatabase->setEnabled(selected);
    // Always in the footer, so the window's size never depends on it; only a SQL Server
    // connection can use it.
    btnBackup->setEnabled(selected && IsSqlServerOrCompact(provider));
    // Disabled during a search because the search has no request to drop: its answer comes back to
    // ServerListDone, which clears the flag and enables the button again.
    btnFindServers->setEnabled(selected && !FSearchingServers && TdmDatabase::SupportsServerList(provider));

    btnInstallServer->setVisible(SameTextAscii(provider, SqlServerProvider));
    btnCreateDatabase->setVisible(IsSqlServerOrCompact(provider));
    btnCreateDatabase->setToolTip(
        Format(QStringLiteral("Utwórz bazę danych programu (%s) na serwerze SQL Server"),
               {TDbMaintenance::DefaultDatabaseName()}));
    const bool windowsAuthentication = TdmDatabase::SupportsWindowsAuthentication(provider);
    SetControlVisible(cbWindowsAuthentication, windowsAuthentication);
    // The account fields are locked only when Windows authentication is both supported and
    // checked. A box left checked under another type is hidden and must not block the user name
    // and password.
    const bool account = selected && !(windowsAuthentication && cbWindowsAuthentication->isChecked());
    for (QWidget* control : std::initializer_list<QWidget*>{edUserName, edPassword, cbShowPassword})
        SetControlEnabled(control, account);
}

void TfrmDbConnection::RefreshHeader()
{
    if (FFileName.isEmpty()) {
        lblFile->setText(QStringLiteral("Plik: (nie wskazano)"));
        lblFile->setToolTip(QString());
    } else {
        lblFile->setText(QStringLiteral("Plik: ") + QFileInfo(FFileName).fileName());
        lblFile->setToolTip(QFileInfo(FFileName).absoluteFilePath());
    }
    const int defaultIndex = FModel->DefaultRow();
    // The row is checked against the list before use, as -1 stands for no default.
    const bool hasDefault = defaultIndex >= 0 && defaultIndex < int(Items().size());
    lblDefault->setText(QStringLiteral("Domyślne: ") +
                        (hasDefault ? Items().at(defaultIndex).Name : QStringLiteral("(brak)")));
}

QString TfrmDbConnection::StatusText() const
{
    return lblStatus->text();
}

void TfrmDbConnection::ShowStatus(const QString& AText, bool AIsError)
{
    FStatusIsError = AIsError;
    lblStatus->setText(AText);
    lblStatus->setToolTip(AText);
    SetTextColor(lblStatus, AIsError ? ThemeErrorColor() : ThemeSuccessColor());
    SetControlVisible(lblStatus, !AText.isEmpty());
}

void TfrmDbConnection::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The same text is shown again, because its colour was taken from the theme in force when it
    // was set.
    ShowStatus(StatusText(), StatusIsError());
}

QWidget* TfrmDbConnection::InitialFocusControl()
{
    // Without a selection the name editor is disabled and could not take the focus.
    return HasSelection() ? static_cast<QWidget*>(edName) : static_cast<QWidget*>(grdConnections);
}

TDbConnectionParams TfrmDbConnection::Connection(int AIndex)
{
    // Pending edits go into the record first, so the caller gets what the editors show.
    ApplyEditors();
    if (AIndex < 0 || AIndex >= int(Items().size()))
        throw ERangeError(Format(QStringLiteral("Indeks %d poza zakresem listy połączeń (0..%d)."),
                                 {AIndex, int(Items().size()) - 1}));
    return Items().at(AIndex);
}

// ---- List commands ----

QString TfrmDbConnection::UniqueConnectionName(const QString& ABase) const
{
    // Names are compared in the same way as in ValidateConnections, so a name proposed here is not
    // refused there as a duplicate.
    auto taken = [this](const QString& AName) {
        for (const TDbConnectionParams& item : Items())
            if (SameTextLocale(item.Name, AName))
                return true;
        return false;
    };
    if (!taken(ABase))
        return ABase;
    // Numbering starts at 2, since the bare name counts as the first: with "Nowe połączenie" taken
    // the answer is "Nowe połączenie 2", then "Nowe połączenie 3". The loop ends because a finite
    // list cannot hold all the numbered names.
    for (int n = 2;; ++n) {
        const QString name = Format(QStringLiteral("%s %d"), {ABase, n});
        if (!taken(name))
            return name;
    }
}

QString TfrmDbConnection::NewConnectionProvider() const
{
    // The type is looked up in the combo so that the new record carries the combo's own spelling.
    // If it is not offered, the first type is taken, or an empty one when there are no types.
    const int index = cbProvider->findText(SqlServerProvider, Qt::MatchFixedString);
    if (index >= 0)
        return cbProvider->itemText(index);
    return cbProvider->count() > 0 ? cbProvider->itemText(0) : QString();
}

void TfrmDbConnection::AddConnection()
{
    // Done before the list is copied, so the copy holds the last edits of the connection being
    // left.
    ApplyEditors();
    TDbConnectionParams item;
    item.Name = UniqueConnectionName(NewConnectionName);
    item.Provider = NewConnectionProvider();
    QList<TDbConnectionParams> items = Items();
    items << item;
    const int index = int(items.size()) - 1;
    FListUpdating = true;
    // A connection added while there is no default becomes the default. In an empty list the new
    // index 0 takes the mark; with a default at row 1 the mark stays there.
    FModel->SetConnections(items, FModel->DefaultRow() < 0 ? index : FModel->DefaultRow());
    FListUpdating = false;
    RefreshHeader();
    SelectConnection(index);
    tabParameters->setCurrentIndex(0);
    if (isVisible() && FocusControl(edName))
        edName->selectAll();
}

void TfrmDbConnection::AddSuggestedConnection()
{
    AddConnection();
    if (!HasSelection())
        return;
    TDbConnectionParams item = Items().at(FSelectedIndex);
    const QString title = TrimText(ApplicationTitle());
    if (!title.isEmpty()) {
        // The new connection's own name must not make the title look taken.
        item.Name.clear();
        FModel->SetRecord(FSelectedIndex, item);
        item.Name = UniqueConnectionName(title);
    }
    const bool fileProvider = TdmDatabase::IsFileProvider(item.Provider);
    // For a database kept in a file a name is not enough, so the field stays empty and the status
    // asks for the file.
    item.Database = fileProvider ? QString() : TDbMaintenance::DefaultDatabaseName();
    FModel->SetRecord(FSelectedIndex, item);
    RefreshHeader();
    // The record was changed behind the editors, so they are loaded directly. SelectConnection
    // would first apply the old editor contents and undo the suggested name and database.
    ShowSelected();
    if (fileProvider)
        ShowStatus(Format(QStringLiteral("Proponowane połączenie programu (%s) - wskaż plik bazy danych."),
                          {item.Provider}),
                   false);
    else
        ShowStatus(
            Format(QStringLiteral("Proponowane połączenie z bazą programu %s - wybierz serwer (Szukaj lub "
                                  "Zainstaluj...), a gdy bazy jeszcze nie ma - Utwórz bazę."),
                   {item.Database}),
            false);
}

void TfrmDbConnection::DeleteConnection()
{
    if (!HasSelection())
        return;
    const int deleted = FSelectedIndex;
    QList<TDbConnectionParams> items = Items();
    items.removeAt(deleted);
    // The default is kept by row, so it has to follow the removal. With the default at row 3,
    // deleting row 1 moves it to 2; deleting row 3 itself passes it to row 0, or to -1 when the
    // list is now empty.
    int defaultIndex = FModel->DefaultRow();
    if (deleted == defaultIndex)
        defaultIndex = items.isEmpty() ? -1 : 0;
    else if (defaultIndex > deleted)
        --defaultIndex;
    // The editors still show the deleted connection: nothing may write them back.
    FSelectedIndex = -1;
    FListUpdating = true;
    FModel->SetConnections(items, defaultIndex);
    FListUpdating = false;
    RefreshHeader();
    // The selection goes to the connection that moved into the deleted place, or to the new last
    // one: after deleting row 2 of three rows, qMin(2, 1) selects row 1.
    SelectConnection(items.isEmpty() ? -1 : qMin(deleted, int(items.size()) - 1));
}

void TfrmDbConnection::SetDefaultConnection()
{
    if (!HasSelection())
        return;
    ApplyEditors();
    FModel->SetDefaultRow(FSelectedIndex);
    RefreshHeader();
    UpdateControls();
}

void TfrmDbConnection::ShowFieldError(int AIndex, QWidget* AControl, const QString& AMessage)
{
    // The connection and its page must be in front before the field can take the focus. The
    // message comes last, because selecting may drop a running database list and clear the status.
    SelectConnection(AIndex);
    tabParameters->setCurrentIndex(0);
    if (isVisible())
        FocusControl(AControl);
    ShowStatus(AMessage, true);
}

// ---- Save ----

bool TfrmDbConnection::ValidateConnections()
{
    ApplyEditors();
    // Checking stops at the first fault, whose connection is then selected with the focus in the
    // faulty field. The current item is a copy, so the selection change made by ShowFieldError
    // does not disturb it.
    for (int i = 0; i < int(Items().size()); ++i) {
        const TDbConnectionParams item = Items().at(i);
        if (item.Name.isEmpty()) {
            ShowFieldError(i, edName, Format(QStringLiteral("Połączenie nr %d: podaj nazwę."), {i + 1}));
            return false;
        }
        if (item.Name.contains(QLatin1Char('[')) || item.Name.contains(QLatin1Char(']'))) {
            ShowFieldError(i, edName,
                           Format(QStringLiteral("Nazwa \"%s\" nie może zawierać znaków [ ]."), {item.Name}));
            return false;
        }
        // Comparing with the earlier rows alone covers each pair once and puts the error on the
        // later of two equal names.
        for (int j = 0; j < i; ++j)
            if (SameTextLocale(Items().at(j).Name, item.Name)) {
                ShowFieldError(
                    i, edName,
                    Format(QStringLiteral("Nazwa \"%s\" jest użyta więcej niż raz."), {item.Name}));
                return false;
            }
        if (TrimText(item.Provider).isEmpty()) {
            ShowFieldError(
                i, cbProvider,
                Format(QStringLiteral("Połączenie \"%s\": wybierz typ bazy danych."), {item.Name}));
            return false;
        }
    }
    return true;
}

bool TfrmDbConnection::Save()
{
    if (FFileName.isEmpty()) {
        ShowStatus(QStringLiteral("Nie wskazano pliku połączeń."), true);
        return false;
    }
    if (!ValidateConnections())
        return false;
    try {
        // The configuration starts empty and is filled from the list, so connections deleted in
        // the window are not passed on.
        TDbConnectionConfig config;
        // ValidateConnections has already ruled out equal names, so no connection here can stand
        // in for another one.
        for (const TDbConnectionParams& item : Items())
            config.AddOrUpdate(item);
        // The row is turned back into a name for the file. An empty name stands for no default,
        // which LoadFromFile reads the same way.
        const int defaultIndex = FModel->DefaultRow();
        config.SetDefaultName(defaultIndex >= 0 && defaultIndex < int(Items().size())
                                  ? Items().at(defaultIndex).Name
                                  : QString());
        config.SaveToFile(FFileName);
    } catch (const std::exception&) {
        ShowStatus(QStringLiteral("Nie można zapisać pliku połączeń: ") +
                       ExceptionText(std::current_exception()),
                   true);
        return false;
    }
    ShowStatus(Format(QStringLiteral("Zapisano połączenia: %d."), {int(Items().size())}), false);
    return true;
}

// ---- Test, create, install ----

void TfrmDbConnection::TestConnection()
{
    ApplyEditors();
    if (!HasSelection()) {
        ShowStatus(QStringLiteral("Wybierz połączenie do sprawdzenia."), true);
        return;
    }
    // The test works on this copy, so edits made while it runs neither reach the job nor change
    // the names in its message.
    const TDbConnectionParams item = Items().at(FSelectedIndex);
    if (TrimText(item.Provider).isEmpty()) {
        ShowFieldError(FSelectedIndex, cbProvider, QStringLiteral("Wybierz typ bazy danych."));
        return;
    }
    struct TAnswer
    {
        TDbConnectionTry Try;
        bool Missing = false; // the server answers, the database is not there
    };
    ShowStatus(QStringLiteral("Łączenie..."), false);
    FTestingConnection = true;
    // Both ways out, the answer and the error, go through this function, so the flag
    // FTestingConnection is cleared in either case.
    const auto finish = [this](const QString& AText, bool AError) {
        FTestingConnection = false;
        ShowStatus(AText, AError);
    };
    TAppJobOptions<> options;
    options.OnError = [finish](const QString& AError) {
        finish(QStringLiteral("Nie udało się połączyć: ") + AError, true);
    };
    // The work captures the copied connection and not the window, as controls must not be touched
    // from a background job. The second function receives the answer and reports it in the window.
    FConnectionTest.Start(
        this,
        [item] {
            TAnswer answer;
            answer.Try = TryConnection(item);
            // A second question separates a missing database from other failures, because the user
            // can cure the first with one button. It makes sense only for a server type with both
            // a server and a database given.
            if (!answer.Try.Connected && IsSqlServerOrCompact(item.Provider) && !item.Server.isEmpty() &&
                !item.Database.isEmpty()) {
                // The default of true and the check of the call's result both lean the same way:
                // if the question itself fails, Missing stays false and the original connection
                // error is shown.
                bool exists = true;
                QString error;
                answer.Missing =
                    TDbMaintenance::DatabaseExists(item, item.Database, exists, error) && !exists;
            }
            return answer;
        },
        [item, finish](const TAnswer& AAnswer) {
            if (AAnswer.Try.Connected)
                finish(Format(QStringLiteral("Połączenie \"%s\" działa poprawnie."), {item.Name}), false);
            else if (AAnswer.Missing)
                finish(Format(QStringLiteral(
                                  "Baza %s nie istnieje na serwerze %s - kliknij „Utwórz bazę”, aby ją "
                                  "założyć."),
                              {item.Database, item.Server}),
                       true);
            else
                finish(QStringLiteral("Nie udało się połączyć: ") + AAnswer.Try.Error, true);
        },
        std::move(options));
}

QString TfrmDbConnection::NewDatabaseName() const
{
    // The new database gets the program's own name, whatever the database field contains.
    // CreateDatabase writes this name into the connection afterwards.
    return TDbMaintenance::DefaultDatabaseName();
}

bool TfrmDbConnection::CreateDatabase()
{
    // One creation at a time; the flag is also what makes UpdateControls lock the list and the
    // editors.
    if (FCreatingDatabase)
        return false;
    ApplyEditors();
    if (!HasSelection() || !IsSqlServerOrCompact(Items().at(FSelectedIndex).Provider)) {
        ShowStatus(QStringLiteral("Wybierz połączenie z typem bazy SQL Server, aby utworzyć bazę danych."),
                   true);
        return false;
    }
    const TDbConnectionParams item = Items().at(FSelectedIndex);
    if (item.Server.isEmpty()) {
        ShowStatus(QStringLiteral("Podaj serwer, na którym ma powstać baza danych."), true);
        return false;
    }
    const QString name = NewDatabaseName();
    QString error;
    if (!TDbMaintenance::ValidateDatabaseName(name, error)) {
        ShowFieldError(FSelectedIndex, cbDatabase, error);
        return false;
    }
    struct TAnswer
    {
        bool Done = false;
        bool Existed = false;
        QString Error;
    };
    ShowStatus(Format(QStringLiteral("Tworzenie bazy %s na serwerze %s..."), {name, item.Server}), false);
    // The connection the database is for stays as it is until the answer comes: the answer
    // writes the name into it.
    FCreatingDatabase = true;
    UpdateControls();
    // Unlocks the controls on success and on failure. A path that skipped it would leave
    // everything but a few buttons disabled.
    const auto finish = [this](const QString& AText, bool AError) {
        FCreatingDatabase = false;
        UpdateControls();
        ShowStatus(AText, AError);
    };
    TAppJobOptions<> options;
    options.OnError = [finish](const QString& AError) {
        finish(QStringLiteral("Nie udało się utworzyć bazy danych: ") + AError, true);
    };
    FDatabaseCreation.Start(
        this,
        [item, name] {
            TAnswer answer;
            // False here means the server could not be asked, and Error says why. A database that
            // exists already is not created again but counts as done, so the connection simply
            // takes its name.
            if (!TDbMaintenance::DatabaseExists(item, name, answer.Existed, answer.Error))
                return answer;
            if (!answer.Existed && !TDbMaintenance::CreateDatabase(item, name, answer.Error))
                return answer;
            answer.Done = true;
            return answer;
        },
        [this, item, name, finish](const TAnswer& AAnswer) {
            if (!AAnswer.Done) {
                finish(AAnswer.Error, true);
                return;
            }
            FCreatingDatabase = false;
            UpdateControls();
            // Clearing the combo and setting its text would each run EditorChange, the first with
            // an empty database name. The signals are muted and the final text is stored once by
            // ApplyEditors.
            FUpdating = true;
            cbDatabase->clear();
            cbDatabase->setEditText(name);
            FUpdating = false;
            ApplyEditors();
            finish(
                AAnswer.Existed
                    ? Format(QStringLiteral("Baza %s już istnieje na serwerze %s - wybrano ją w połączeniu."),
                             {name, item.Server})
                    : Format(QStringLiteral("Utworzono bazę %s (sortowanie %s). Tabele program utworzy "
                                            "przy pierwszym połączeniu."),
                             {name, QStringLiteral("Polish_CI_AS")}),
                false);
        },
        std::move(options));
    // True means the creation was started. Whether it succeeded is known later and appears in the
    // status line.
    return true;
}

bool TfrmDbConnection::ShowBackup()
{
    ApplyEditors();
    if (!HasSelection() || !IsSqlServerOrCompact(Items().at(FSelectedIndex).Provider) ||
        Items().at(FSelectedIndex).Server.isEmpty() || Items().at(FSelectedIndex).Database.isEmpty()) {
        ShowStatus(QStringLiteral("Wybierz połączenie SQL Server z serwerem i bazą danych, aby wykonać kopię "
                                  "bazy albo odtworzyć ją z kopii."),
                   true);
        return false;
    }
    const TDbConnectionParams item = Items().at(FSelectedIndex);
    // False covers a window closed without a restore, so nothing is reported. True is taken as a
    // completed restore, which is logged and needs a restart of the program.
    if (!BackupFunc()(item))
        return false;
    LogInfoFmt(QStringLiteral("Odtworzono bazę %s na serwerze %s z kopii (okno połączeń)."),
               {item.Database, item.Server});
    const QString text = QStringLiteral(
        "Odtworzono bazę danych z kopii. Uruchom program ponownie, aby pracował na odtworzonej bazie.");
    ShowStatus(text, false);
    ShowInfo(text, QStringLiteral("Kopia bazy danych"));
    return true;
}

void TfrmDbConnection::InstallSqlServer()
{
    if (!HasSelection() || !SameTextAscii(SelectedProvider(), SqlServerProvider)) {
        ShowStatus(QStringLiteral("Wybierz połączenie z typem bazy SQL Server, aby zainstalować serwer."),
                   true);
        return;
    }
    // The function is empty where no installation is offered; it is tested here because calling an
    // empty one would throw.
    const TSqlServerSetupFunc& setup = SqlServerSetupFunc();
    if (!setup) {
        ShowStatus(
            QStringLiteral("Instalacja SQL Server nie jest dostępna w tym systemie - wskaż działający serwer "
                           "(Szukaj) albo wpisz jego nazwę."),
            true);
        return;
    }
    TDbConnectionParams params;
    QString message;
    // A failure with an empty message is left without a report, so the earlier status stays.
    if (setup(params, message))
        ApplyInstalledServer(params, message);
    else if (!message.isEmpty())
        ShowStatus(message, true);
}

void TfrmDbConnection::ApplyInstalledServer(const TDbConnectionParams& AParams, const QString& AMessage)
{
    if (!HasSelection())
        return;
    // Takes in the last edits first, since the name and the database of the connection are kept
    // and just the server, port and account are replaced.
    ApplyEditors();
    TDbConnectionParams item = Items().at(FSelectedIndex);
    item.Provider = AParams.Provider;
    item.Server = AParams.Server;
    item.Port = AParams.Port;
    item.UserName = AParams.UserName;
    item.Password = AParams.Password;
    item.WindowsAuthentication = false;
    item.SpecificOptions = EnsureDirectProvider(item.SpecificOptions);
    FModel->SetRecord(FSelectedIndex, item);
    // The editors still hold the old server and account. They are loaded again directly, because
    // an ApplyEditors call at this point would undo the record just set.
    ShowSelected();
    RefreshHeader();
    ShowStatus(AMessage, false);
}

// ---- Background lists ----

void TfrmDbConnection::FindServers()
{
    if (FSearchingServers)
        return;
    const QString provider = SelectedProvider();
    if (!HasSelection() || provider.isEmpty()) {
        ShowStatus(QStringLiteral("Wybierz typ bazy danych, aby wyszukać serwery."), true);
        return;
    }
    if (!TdmDatabase::SupportsServerList(provider)) {
        ShowStatus(Format(QStringLiteral("Typ bazy \"%s\" nie obsługuje wyszukiwania serwerów."), {provider}),
                   true);
        return;
    }
    ApplyEditors();
    // Set before the job starts, so a second click cannot begin another search. ServerListDone
    // clears it on success and on failure.
    FSearchingServers = true;
    UpdateControls();
    ShowStatus(Format(QStringLiteral("Wyszukiwanie serwerów (%s)..."), {provider}), false);
    const TDbConnectionParams item = Items().at(FSelectedIndex);
    // The list function and the provider are copied into the job, so neither a later
    // SetServerListFunc nor an edit of the connection changes a running search.
    RunBackgroundJob(
        this,
        ListJob([list = ServerListFunc(), provider = item.Provider](QStringList& AList, QString& AError) {
            return list(provider, AList, AError);
        }),
        [this, item](const TListAnswer& AAnswer) {
            ServerListDone(item, AAnswer.List, AAnswer.Result, AAnswer.Error);
        });
}

void TfrmDbConnection::LoadDatabases()
{
    if (FLoadingDatabases && HasSelection()) {
        ApplyEditors();
        // The same list is on its way; a list of another server or account is not wanted.
        if (SameDatabaseSource(Items().at(FSelectedIndex), FDatabaseSource))
            return;
        DropDatabaseRequest();
    }
    const QString provider = SelectedProvider();
    if (!HasSelection() || !TdmDatabase::SupportsDatabaseList(provider)) {
        ShowStatus(
            Format(QStringLiteral("Dla typu bazy \"%s\" nie można pobrać listy baz danych."), {provider}),
            true);
        return;
    }
    ApplyEditors();
    const TDbConnectionParams item = Items().at(FSelectedIndex);
    if (item.Server.isEmpty()) {
        ShowStatus(QStringLiteral("Wybierz serwer, aby pobrać listę baz danych."), true);
        return;
    }
    // The flag and the source are recorded before the start. EditorChange compares the editors
    // with this source and drops the request once they differ.
    FLoadingDatabases = true;
    FDatabaseSource = item;
    // The exact text is remembered so that the answer can tell whether the status line still shows
    // this message or something newer.
    FDatabaseStatus = Format(QStringLiteral("Pobieranie listy baz danych z serwera %s..."), {item.Server});
    ShowStatus(FDatabaseStatus, false);
    // A later request, or a change of the server or the account it was asked for, drops it.
    FDatabaseList.Start(this, ListJob([list = DatabaseListFunc(), item](QStringList& AList, QString& AError) {
                            return list(item, AList, AError);
                        }),
                        [this, item](const TListAnswer& AAnswer) {
                            DatabaseListDone(item, AAnswer.List, AAnswer.Result, AAnswer.Error);
                        });
}

void TfrmDbConnection::ServerEditValueChanged()
{
    if (FUpdating || !HasSelection())
        return;
    const QString server = TrimText(cbServer->currentText());
    // Leaving the field without a change commits nothing.
    if (server == FCommittedServer)
        return;
    // Remembered before the fetch begins, so the second signal of the same change finds the server
    // committed and stops.
    FCommittedServer = server;
    ApplyEditors();
    SetComboItems(cbDatabase, {});
    if (!server.isEmpty() && TdmDatabase::SupportsDatabaseList(SelectedProvider()))
        LoadDatabases();
}

void TfrmDbConnection::DatabaseInitPopup()
{
    // A list that is already there is reused, and one on its way is waited for. The fetch does not
    // block the popup; DatabaseListDone opens the list again once it has items.
    if (cbDatabase->count() == 0 && !FLoadingDatabases && !TrimText(cbServer->currentText()).isEmpty() &&
        TdmDatabase::SupportsDatabaseList(SelectedProvider()))
        LoadDatabases();
}

void TfrmDbConnection::ServerListDone(const TDbConnectionParams& AParams, const QStringList& AList,
                                      bool AResult, const QString& AError)
{
    // Cleared ahead of the checks below, since several of them return early and the button must
    // work again in each case.
    FSearchingServers = false;
    UpdateControls();
    if (!AResult) {
        ShowStatus(AError, true);
        return;
    }
    // The user may have switched the type or the connection during the search. Servers of the old
    // type do not belong in the list then, but the end of the search is still reported.
    if (!SameTextAscii(AParams.Provider, SelectedProvider())) {
        ShowStatus(Format(QStringLiteral("Wyszukiwanie serwerów (%s) zakończone, ale wybrano inny typ bazy."),
                          {AParams.Provider}),
                   false);
        return;
    }
    SetComboItems(cbServer, AList);
    if (AList.isEmpty()) {
        ShowStatus(Format(QStringLiteral("Nie znaleziono serwerów (%s) w sieci."), {AParams.Provider}), true);
        return;
    }
    ShowStatus(Format(QStringLiteral("Znalezione serwery (%s): %d - wybierz z listy pola Serwer."),
                      {AParams.Provider, int(AList.size())}),
               false);
    if (isVisible() && cbServer->isVisible())
        cbServer->showPopup();
}

void TfrmDbConnection::DropDatabaseRequest()
{
    // After the drop the source is blank, so the next LoadDatabases compares with nothing old. The
    // call is harmless without a running request, and ShowSelected makes it at each load.
    FDatabaseList.Drop();
    FDatabaseSource = TDbConnectionParams();
    if (!FLoadingDatabases)
        return;
    FLoadingDatabases = false;
    // Only the progress message of this request is removed; a newer message about something else
    // stays.
    if (StatusText() == FDatabaseStatus)
        ShowStatus(QString(), false);
}

bool TfrmDbConnection::SameDatabaseSource(const TDbConnectionParams& AFirst,
                                          const TDbConnectionParams& ASecond)
{
    // Compares what decides which databases a server shows: type, server, port, account and
    // options. The connection's name and its database are left out, so editing them keeps the
    // list. Type and server ignore ASCII case, while user and password must match exactly.
    return SameTextAscii(AFirst.Provider, ASecond.Provider) && SameTextAscii(AFirst.Server, ASecond.Server) &&
           AFirst.Port == ASecond.Port && AFirst.UserName == ASecond.UserName &&
           AFirst.Password == ASecond.Password &&
           AFirst.WindowsAuthentication == ASecond.WindowsAuthentication &&
           AFirst.SpecificOptions == ASecond.SpecificOptions;
}

void TfrmDbConnection::DatabaseListDone(const TDbConnectionParams& AParams, const QStringList& AList,
                                        bool AResult, const QString& AError)
{
    FLoadingDatabases = false;
    // What the window said since the list was asked for (a test of the connection, say) stays:
    // the list then only fills the field.
    const bool ownStatus = StatusText() == FDatabaseStatus;
    if (!AResult) {
        if (ownStatus)
            ShowStatus(AError, true);
        return;
    }
    // The list is used only if the editors still show the type and server it came from; otherwise
    // it would offer databases of another server.
    if (!SameTextAscii(AParams.Provider, SelectedProvider()) ||
        !SameTextAscii(AParams.Server, TrimText(cbServer->currentText())))
        return;
    SetComboItems(cbDatabase, AList);
    if (!ownStatus)
        return;
    if (AList.isEmpty()) {
        ShowStatus(Format(QStringLiteral("Na serwerze %s nie ma baz danych dostępnych dla użytkownika."),
                          {AParams.Server}),
                   true);
        return;
    }
    ShowStatus(Format(QStringLiteral("Bazy danych na serwerze %s: %d - wybierz z listy pola Baza danych."),
                      {AParams.Server, int(AList.size())}),
               false);
    // If the server list is open, the user is still choosing there, and a second popup would
    // interrupt that.
    if (isVisible() && cbDatabase->isVisible() && !cbServer->view()->isVisible())
        cbDatabase->showPopup();
}

void TfrmDbConnection::SetServerListFunc(TServerListFunc AFunc)
{
    // An empty function restores the standard search, so the stored function stays callable.
    if (AFunc)
        ServerListFunc() = std::move(AFunc);
    else
        ServerListFunc() = [](const QString& AProvider, QStringList& AList, QString& AError) {
            return TdmDatabase::GetServerList(AProvider, AList, AError);
        };
}

void TfrmDbConnection::SetBackupFunc(TBackupFunc AFunc)
{
    // An empty argument brings back the program's own backup window, so ShowBackup can call the
    // function without a check.
    BackupFunc() = AFunc ? std::move(AFunc) : TBackupFunc(&ProgramBackupWindow);
}

void TfrmDbConnection::SetDatabaseListFunc(TDatabaseListFunc AFunc)
{
    if (AFunc)
        DatabaseListFunc() = std::move(AFunc);
    else
        DatabaseListFunc() = [](const TDbConnectionParams& AParams, QStringList& AList, QString& AError) {
            return TdmDatabase::GetDatabaseList(AParams, AList, AError);
        };
}

// ---- Other handlers ----

void TfrmDbConnection::BrowseDatabase()
{
    const QString current = cbDatabase->currentText();
    QString file;
    // A handler set from outside replaces the file dialog and gets the current text. An empty
    // answer counts as a cancel and leaves the field alone.
    if (OnChooseDatabaseFile) {
        file = OnChooseDatabaseFile(current);
    } else {
        QFileDialog dialog(this, QStringLiteral("Wybierz plik bazy danych"), current, DatabaseFileFilter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly, false);
        if (!current.isEmpty())
            dialog.selectFile(current);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    // Set without muting the signals on purpose: the text change runs EditorChange, which stores
    // the chosen file in the selected connection.
    if (!file.isEmpty())
        cbDatabase->setEditText(file);
}

void TfrmDbConnection::ScaleChanged()
{
    // The index is used to read AppScales, so an empty choice of -1 or one past the known scales
    // must stop here. The flag skips changes that the window makes itself.
    if (FLoadingScale || cbScale->currentIndex() < 0 || cbScale->currentIndex() >= ScaleCount)
        return;
    try {
        // The message names the scale in force after the call, read from CurrentScale, rather than
        // the chosen item.
        SetScale(AppScales[cbScale->currentIndex()], true);
        ShowStatus(Format(QStringLiteral("Wielkość okien: %s."), {ScaleCaption(CurrentScale())}), false);
    } catch (const EAppException& e) {
        ShowStatus(QStringLiteral("Nie udało się zapisać wielkości okien: ") + e.Message(), true);
    }
}
