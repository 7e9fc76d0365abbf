#include "uAppMessagesForm.h"

#include "servicedata/uAppMessageText.h"
#include "servicedata/uAppMessageUpdater.h"
#include "servicedata/uOrvelaServiceStores.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppDateRangeFilter.h"
#include "ui/uAppDialog.h"
#include "ui/uAppDocumentView.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString WindowTitle = QStringLiteral("Wiadomości");
const QString TempPagePrefix = QStringLiteral("Varno-wiadomosc-");
const QString Separator = QStringLiteral("  ·  ");

QString StateText(bool ARead)
{
    return ARead ? QStringLiteral("Przeczytana") : QStringLiteral("Nowa");
}

QString NoMessagesText()
{
    return QStringLiteral(
        "Nie ma jeszcze żadnych wiadomości. Program pobiera je z serwisu Varno Software przy "
        "uruchomieniu i co kilka godzin; możesz też pobrać je od razu poleceniem „Pobierz teraz”.");
}

bool PrintWithDialog(QTextDocument* ADocument, QWidget* AParent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, AParent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ADocument->print(&printer);
    return true;
}

} // namespace

TAppMessageListModel::TAppMessageListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Data"), vtDate, 90),
                ListColumn(QStringLiteral("Tytuł"), vtString, 230),
                ListColumn(QStringLiteral("Kategoria"), vtString, 100),
                ListColumn(QStringLiteral("Priorytet"), vtString, 70),
                ListColumn(QStringLiteral("Stan"), vtString, 100)});
}

bool TAppMessageListModel::SetRead(int AId, bool ARead)
{
    const int row = AId == 0 ? -1 : RowOfId(AId);
    if (row < 0)
        return false;
    TAppMessage message = Record(row);
    message.Read = ARead;
    SetRecord(row, message);
    return true;
}

TAppCell TAppMessageListModel::Value(const TAppMessage& AMessage, int AColumn) const
{
    switch (TColumn(AColumn)) {
    case mcId:
        return AMessage.Id;
    case mcDate:
        return AMessage.PublishedAt.date();
    case mcTitle:
        return AMessage.Title;
    case mcCategory:
        return AMessage.Category;
    case mcPriority:
        return AMessage.Important ? QStringLiteral("Ważna") : QString();
    case mcState:
        return StateText(AMessage.Read);
    }
    return {};
}

TfrmAppMessages::TfrmAppMessages(QWidget* AOwner, const TAppMessageSettings& ASettings, int AFocusId)
    : TAppCodeForm(AOwner, WindowTitle, QStringLiteral("Poradniki i komunikaty Varno Software")),
      FSettings(ASettings), FPrinter(PrintWithDialog),
      FOpenUrl([](const QUrl& AUrl) { QDesktopServices::openUrl(AUrl); })
{
    InitializeAppUi();
    setObjectName(QStringLiteral("frmAppMessages"));
    TOrvelaServiceStores* stores = FSettings.UsableStores();
    if (!stores)
        throw EAppMessageError(QStringLiteral(
            "Wiadomości wymagają połączenia z bazą danych programu (SQL Server albo SQLite)."));
    FRepository = &stores->Messages;
    FCancel = NewJobCancel();
    resize(1120, 660);

    TAppLayoutGroup* top = AddPanel(Body(), ldHorizontal);
    FSearch = AddText(top, QStringLiteral("Szukaj:"), 100, 260);
    FSearch->installEventFilter(this);
    FSearchTimer.setSingleShot(true);
    FSearchTimer.setInterval(SearchDelayMs);
    connect(&FSearchTimer, &QTimer::timeout, this, [this] { LoadList(0); });
    connect(FSearch, &QLineEdit::textEdited, this, [this] { FSearchTimer.start(); });
    FDates = new TAppDateRangeFilter(this, top, QStringLiteral("Data:"), drpAll);
    connect(FDates, &TAppDateRangeFilter::Changed, this, [this] { LoadList(0); });
    FUnreadOnly = AddCheck(top, "chkUnreadOnly", QStringLiteral("Tylko nieprzeczytane"));
    connect(FUnreadOnly, &QCheckBox::toggled, this, [this] { LoadList(0); });

    TAppLayoutGroup* row = AddPanel(Body(), ldHorizontal);
    FView = AddGrid(row, 420);
    // At most 600 wide beside the page; on a narrow window (a laptop screen at a large scale)
    // list and page share the width, the list scrolling sideways, rather than push the page
    // beyond the window's edge.
    FView->setMinimumWidth(320);
    FView->setMaximumWidth(600);
    FModel = new TAppMessageListModel(this);
    FView->SetSourceModel(FModel);
    FView->SetEmptyText(QStringLiteral("<Brak wiadomości>"));
    FView->SetOnFocusedRecordChanged([this](TAppListView*, int, int ACurrent) {
        if (FLoading || ACurrent < 0 || ACurrent >= FModel->RecordCount())
            return;
        const int id = FModel->Record(ACurrent).Id;
        if (id != FCurrent.Id)
            OpenMessage(id);
    });
    FHost = new QWidget(this);
    FHost->setObjectName(QStringLiteral("pnlMessagePage"));
    FHost->setMinimumSize(320, 240);
    auto* hostLayout = new QVBoxLayout(FHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    AddItem(row, FHost, QString(), ahClient);
    StretchParents(FView);
    StretchParents(FHost);

    FDownloadButton =
        AddFooterButton(QStringLiteral("Pobierz teraz"), aiDownload, [this] { StartDownload(); });
    FUnreadButton = AddFooterButton("btnUnread", QStringLiteral("Oznacz jako nieprzeczytaną"), aiMail,
                                    [this] { MarkUnread(); });
    FPrintButton = AddFooterButton(QStringLiteral("Drukuj..."), aiPrint, [this] { Print(); });
    FCloseButton = AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetCancelButton(FCloseButton);

    FHtml = MessageHtmlPage(QString(), QString(), QString());
    LoadList(AFocusId);
}

TfrmAppMessages::~TfrmAppMessages()
{
    // A download still running delivers nothing to a window that is gone.
    FCancel->Drop();
    if (!FTempFile.isEmpty() && QFile::exists(FTempFile) && !QFile::remove(FTempFile))
        LogWarningFmt(QStringLiteral("Nie usunięto pliku tymczasowego %s."), {FTempFile});
}

bool TfrmAppMessages::Execute(const TAppMessageSettings& ASettings, int AFocusId,
                              const TChangedProc& AOnChanged)
{
    InitializeAppUi();
    std::unique_ptr<TfrmAppMessages> form;
    try {
        form = std::make_unique<TfrmAppMessages>(AppMainWindow(), ASettings, AFocusId);
    } catch (...) {
        const QString message = ExceptionText(std::current_exception());
        LogError(QStringLiteral("Nie otwarto wiadomości: ") + message);
        ShowError(message, WindowTitle);
        return false;
    }
    // Set only now: marking read the message opened above is no change the caller must hear of.
    form->SetOnChanged(AOnChanged);
    form->exec();
    return true;
}

TAppMessageFilter TfrmAppMessages::Filter() const
{
    TAppMessageFilter filter;
    filter.Query = FSearch->text().trimmed();
    const TAppDateRange range = FDates->Range();
    filter.DateFrom = range.DateFrom;
    filter.DateTo = range.DateTo;
    filter.UnreadOnly = FUnreadOnly->isChecked();
    return filter;
}

QWidget* TfrmAppMessages::InitialFocusControl()
{
    return FSearch;
}

bool TfrmAppMessages::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Enter in the search box searches at once and never presses a button of the window.
    if (AWatched == FSearch && AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FSearchTimer.stop();
            LoadList(0);
            return true;
        }
    }
    return TAppCodeForm::eventFilter(AWatched, AEvent);
}

// ---- The list ----

void TfrmAppMessages::LoadList(int AFocusId)
{
    const int focusId = AFocusId != 0 ? AFocusId : FCurrent.Id;
    TAppMessages messages;
    QString error;
    try {
        messages = FRepository->List(Filter(), FSettings.UserId);
    } catch (...) {
        messages.clear();
        error = QStringLiteral("Nie odczytano wiadomości: ") + ExceptionText(std::current_exception());
    }
    int row = -1;
    FLoading = true;
    try {
        FModel->SetRecords(messages);
        row = focusId == 0 ? -1 : FModel->RowOfId(focusId);
        if (row < 0 && !messages.isEmpty())
            row = 0;
        if (row >= 0)
            LocateListId(FView, messages.at(row).Id);
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    OpenMessage(row >= 0 ? messages.at(row).Id : 0);
    if (!error.isEmpty())
        SetStatus(error, true);
}

// ---- The message shown ----

void TfrmAppMessages::OpenMessage(int AId)
{
    FCurrent = TAppMessage();
    TAppMessage found;
    if (AId != 0 && FRepository->Find(AId, FSettings.UserId, found))
        FCurrent = found;
    if (FCurrent.Id != 0) {
        QString details = DateText(FCurrent.PublishedAt.date()) + Separator + FCurrent.Category;
        if (FCurrent.Important)
            details += Separator + QStringLiteral("Ważna");
        FHtml = MessageHtmlPage(FCurrent.Title, details, FCurrent.Content);
        if (!FCurrent.Read) {
            try {
                FRepository->SetRead(FCurrent.Id, FSettings.UserId, true);
                FCurrent.Read = true;
                FModel->SetRead(FCurrent.Id, true);
                if (FOnChanged)
                    FOnChanged();
            } catch (...) {
                LogWarning(QStringLiteral("Nie zapisano przeczytania wiadomości: ") +
                           ExceptionText(std::current_exception()));
            }
        }
    } else {
        bool any = false;
        try {
            any = FRepository->Count() > 0;
        } catch (...) {
            any = false;
        }
        FHtml = MessageHtmlPage(QString(), QString(),
                                any ? QStringLiteral("Wybierz wiadomość z listy.") : NoMessagesText());
    }
    ShowPage();
    UpdateCommands();
}

void TfrmAppMessages::MarkUnread()
{
    if (FCurrent.Id == 0)
        return;
    FRepository->SetRead(FCurrent.Id, FSettings.UserId, false);
    FCurrent.Read = false;
    FModel->SetRead(FCurrent.Id, false);
    if (FOnChanged)
        FOnChanged();
    UpdateCommands();
}

void TfrmAppMessages::showEvent(QShowEvent* AEvent)
{
    TAppCodeForm::showEvent(AEvent);
    if (FBrowser)
        return;
    FBrowser = new QTextBrowser(FHost);
    FBrowser->setObjectName(QStringLiteral("brwMessage"));
    // Every link goes through LinkClicked: the pane never leaves the message.
    FBrowser->setOpenLinks(false);
    FBrowser->setOpenExternalLinks(false);
    connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& AUrl) { LinkClicked(AUrl); });
    FHost->layout()->addWidget(FBrowser);
    FBrowser->show(); // the window is shown already: a new child would wait for the event loop
    FollowPageLook(FBrowser, [this] { ShowPage(); });
    ShowPage();
}

void TfrmAppMessages::ShowPage()
{
    // Until the pane exists the page is only kept; creating the pane shows it.
    if (!FBrowser)
        return;
    FPrintPage.reset();
    const QString page = ScreenPageHtml(FHtml, FBrowser);
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + page.toUtf8();
    bool written = false;
    if (FTempFile.isEmpty()) {
        FTempFile = WriteAppTempPage(TempPagePrefix, page);
        written = !FTempFile.isEmpty();
    } else {
        QString error;
        written = WriteFileAtomic(FTempFile, bytes, &error);
        if (!written)
            LogWarningFmt(QStringLiteral("Nie zapisano strony wiadomości %s: %s"), {FTempFile, error});
    }
    if (written) {
        const QUrl url = QUrl::fromLocalFile(FTempFile);
        if (FBrowser->source() == url)
            FBrowser->reload();
        else
            FBrowser->setSource(url);
    } else {
        // The page is shown from memory when the temporary folder cannot be written.
        FBrowser->setHtml(page);
    }
    FPageLoaded = true;
}

void TfrmAppMessages::LinkClicked(const QUrl& AUrl)
{
    const QString address = AUrl.toString();
    if (IsSafeLinkUrl(address)) {
        if (FOpenUrl)
            FOpenUrl(AUrl);
        return;
    }
    // A place within the page; any other address stays closed to the pane.
    if (AUrl.scheme().isEmpty() && AUrl.path().isEmpty() && AUrl.hasFragment())
        FBrowser->scrollToAnchor(AUrl.fragment());
}

bool TfrmAppMessages::Print()
{
    if (!FBrowser || !FPageLoaded) {
        SetStatus(QStringLiteral("Wiadomość jeszcze się wczytuje - spróbuj za chwilę."), true);
        return false;
    }
    if (!FPrintPage)
        FPrintPage = PrintablePage(FHtml);
    return FPrinter && FPrinter(FPrintPage.get(), this);
}

// ---- Commands and the status line ----

void TfrmAppMessages::UpdateCommands()
{
    SetControlEnabled(FUnreadButton, FCurrent.Id != 0 && FCurrent.Read);
    SetControlEnabled(FPrintButton, FCurrent.Id != 0);
    SetControlEnabled(FDownloadButton, !FDownloading);
    if (FDownloading)
        return;
    try {
        const QDateTime lastCheck = FRepository->LastCheck();
        SetStatus(Format(
            QStringLiteral("Wiadomości: %d, nieprzeczytane: %d. Ostatnie pobieranie z serwera "
                           "Varno: %s."),
            {FRepository->Count(), FRepository->UnreadCount(FSettings.UserId),
             lastCheck.isValid() ? DateTimeText(lastCheck) : QStringLiteral("jeszcze nie pobierano")}));
    } catch (...) {
        SetStatus(QStringLiteral("Nie odczytano wiadomości: ") + ExceptionText(std::current_exception()),
                  true);
    }
}

void TfrmAppMessages::StartDownload()
{
    if (FDownloading)
        return;
    FDownloading = true;
    SetStatus(QStringLiteral("Pobieranie wiadomości z serwera Varno..."));
    SetControlEnabled(FDownloadButton, false);
    qint64 since = 0;
    try {
        since = FRepository->Revision();
    } catch (...) {
        FDownloading = false;
        UpdateCommands();
        SetStatus(QStringLiteral("Nie pobrano wiadomości: ") + ExceptionText(std::current_exception()), true);
        return;
    }
    // The handler runs on the main thread and never after the window is gone (its token is
    // cancelled in the destructor).
    TAppMessageUpdater::StartDownload(
        FSettings.MessageServer(), FSettings.PublicKey, FRepository->Product(), FSettings.CurrentToken(),
        since, FCancel, [this](const TAppMessageDownload& ADownload) { DownloadDone(ADownload); });
}

void TfrmAppMessages::DownloadDone(const TAppMessageDownload& ADownload)
{
    FDownloading = false;
    const TAppMessageUpdateResult result = ApplyMessageDownload(*FRepository, ADownload);
    if (!result.Error.isEmpty()) {
        LogWarning(result.Summary());
        UpdateCommands();
        SetStatus(result.StatusText(), true);
        return;
    }
    if (result.Changed())
        LogInfo(result.Summary());
    LoadList(0);
    if (FOnChanged)
        FOnChanged();
    SetStatus(result.StatusText());
}
