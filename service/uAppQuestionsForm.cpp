/*
 * Shows a modal window with two tabs, the published questions and answers and the user's own
 * threads, and lets the user ask, reply, close a question and download news. What is shown comes
 * from the local repositories: LoadList fills the list, OpenThread reads one thread into FCurrent
 * and renders it to FHtml, and ShowHtml puts that in the pane. Sends and downloads run in the
 * background and report back through callbacks. After a send the window starts a download, and
 * once both downloads have ended DownloadFinished reloads the list and the answers. FSending,
 * FDownloading and FFaqDownloading steer the buttons and the status line meanwhile.
 */
#include "uAppQuestionsForm.h"

#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppFaqUpdater.h"
#include "servicedata/uAppMessageText.h"
#include "servicedata/uAppQuestionRepository.h"
#include "servicedata/uOrvelaServiceStores.h"
#include "uAppFaqView.h"
#include "uAppQuestionAskForm.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppDateRangeFilter.h"
#include "ui/uAppDialog.h"
#include "ui/uAppDocumentView.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString Separator = QStringLiteral("  ·  ");

// An unread answer takes precedence over the status, so the cell changes once the thread is read
// even if its status stays the same. MarkCurrentRead has to update the list's record for that
// reason.
QString ThreadStateText(const TAppQuestionThread& AThread)
{
    return AThread.HasNewAnswer() ? QStringLiteral("Nowa odpowiedź") : QuestionStatusCaption(AThread.Status);
}

QString NoThreadsText()
{
    return QStringLiteral("Nie ma jeszcze pytań do Varno. „Zadaj pytanie…” wysyła pytanie do Varno Software; "
                          "odpowiedź pojawi się tutaj, gdy program pobierze ją z serwera Varno.");
}

// The default FAskRunner. The window calls it through that member, so another function with the
// same parameters can take the place of the real dialog. ASentId is filled for the caller, who
// uses it to focus a new question.
bool RunAskWindow(const TAppQuestionSettings& ASettings, TAppQuestionRepository* ARepository,
                  TAppFaqRepository* AFaqRepository, bool AReply, const TAppQuestionThread& AThread,
                  int& ASentId)
{
    return TfrmAppQuestionAsk::Execute(ASettings, ARepository, AFaqRepository, AReply ? aqmReply : aqmAsk,
                                       AThread, ASentId);
}

} // namespace

// The columns must stand in the order of TColumn, because Value turns the column index straight
// into that enum. The author column is part of the list for every user and only its last flag
// depends on AShowAuthor, so the indexes don't shift.
TAppQuestionListModel::TAppQuestionListModel(bool AShowAuthor, QObject* AParent)
    : TAppRecordListModel(AParent)
{
    SetColumns({ListColumn(QStringLiteral("Nr"), vtInteger, 50),
                ListColumn(QStringLiteral("Data"), vtDate, 80),
                ListColumn(QStringLiteral("Temat"), vtString, 190),
                ListColumn(QStringLiteral("Obszar"), vtString, 100),
                ListColumn(QStringLiteral("Stan"), vtString, 100),
                ListColumn(QStringLiteral("Ostatni wpis"), vtDateTime, 110),
                ListColumn(QStringLiteral("Usunięcie"), vtDate, 80),
                ListColumn(QStringLiteral("Autor"), vtString, 100, !AShowAuthor)});
}

TAppCell TAppQuestionListModel::Value(const TAppQuestionThread& AThread, int AColumn) const
{
    switch (TColumn(AColumn)) {
    case colNr:
        return AThread.Id;
    case colDate:
        return AThread.CreatedAt.date();
    case colSubject:
        return AThread.Subject;
    case colArea:
        return AThread.Area;
    case colState:
        return ThreadStateText(AThread);
    case colLastEntry:
        return AThread.LastEntryAt;
    case colDeleteAt:
        return AThread.DeleteAt.isValid() ? AThread.DeleteAt.date() : QDate();
    case colAuthor:
        return AThread.AuthorName;
    }
    return {};
}

// Returns false only when the window could not be built, for instance without a usable database;
// the reason is then logged and shown here. True means the window was opened and closed again, not
// that anything was sent.
bool TfrmAppQuestions::Execute(const TAppQuestionSettings& ASettings, int APage, int AFocusId,
                               std::function<void()> AOnChanged, std::function<void()> AOnSent)
{
    std::unique_ptr<TfrmAppQuestions> form;
    try {
        form = std::make_unique<TfrmAppQuestions>(AppMainWindow(), ASettings, APage, AFocusId);
    } catch (const std::exception&) {
        const QString message = ExceptionText(std::current_exception());
        LogError(QStringLiteral("Nie otwarto pytań i odpowiedzi: ") + message);
        ShowError(message, QStringLiteral("Pytania i odpowiedzi"));
        return false;
    }
    form->SetOnChanged(std::move(AOnChanged));
    form->SetOnSent(std::move(AOnSent));
    form->exec();
    return true;
}

// The order matters: the repositories and FCancel come first, then the controls, then the first
// LoadList, which needs the model, the grid and the date filter. An exception thrown here reaches
// Execute, which reports it.
TfrmAppQuestions::TfrmAppQuestions(QWidget* AOwner, const TAppQuestionSettings& ASettings, int APage,
                                   int AFocusId)
    : TAppCodeForm(AOwner, QStringLiteral("Pytania i odpowiedzi"),
                   QStringLiteral("Odpowiedzi Varno Software i Twoje pytania do Varno")),
      FSettings(ASettings), FAskRunner(RunAskWindow)
{
    setObjectName(QStringLiteral("frmAppQuestions"));
    TOrvelaServiceStores* stores = FSettings.UsableStores();
    if (!stores)
        throw EAppQuestionError(
            QStringLiteral("Pytania i odpowiedzi wymagają połączenia z bazą danych programu "
                           "(SQL Server albo SQLite)."),
            QString());
    FRepository = &stores->Questions;
    FFaqRepository = &stores->Faq;
    FCancel = NewJobCancel();
    BuildLayout();
    FFaqView = new TAppFaqView(FFaqHost);
    FFaqHost->layout()->addWidget(FFaqView);
    FFaqView->Load(FFaqRepository);
    FHtml = MessageHtmlPage(QString(), QString(), QString());
    // The page is chosen before the signal is connected, so PageChanged does not run while no
    // thread is open yet. LoadList below opens a thread and marks it read itself if this page is
    // in front.
    if (APage == 1)
        FTabs->Tabs()->setCurrentWidget(FThreadsPage);
    connect(FTabs->Tabs(), &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    LoadList(AFocusId);
}

TfrmAppQuestions::~TfrmAppQuestions()
{
    // Downloads and closings still on their way deliver nothing to a window that has gone.
    FCancel->Drop();
    // The tab widget is a child and is destroyed by the base class, after this class's own members
    // have gone. A page change signalled during that teardown would run PageChanged on a
    // half-destroyed window.
    disconnect(FTabs->Tabs(), nullptr, this, nullptr);
    if (!FTempFile.isEmpty())
        QFile::remove(FTempFile);
}

// Creates the controls of both pages and the footer but loads nothing. The pane for the thread
// gets only an empty host here; CreateBrowser fills it when the window is first shown.
void TfrmAppQuestions::BuildLayout()
{
    resize(1120, 660);
    FTabs = AddGroup(Body(), "grpTabs", QString(), ldTabbed);
    FTabs->OwnItem()->SetAlignVert(avClient);

    FFaqPage = AddGroup(FTabs, QStringLiteral("Pytania i odpowiedzi"), ldVertical);
    FFaqHost = new QWidget(this);
    // The page is built 1060 x 420; what the view inside needs is its floor, so that on a
    // laptop screen at a large scale the page stays within the window.
    FFaqHost->resize(1060, 420);
    auto* faqLayout = new QVBoxLayout(FFaqHost);
    faqLayout->setContentsMargins(0, 0, 0, 0);
    AddItem(FFaqPage, FFaqHost, QString(), ahClient)->SetAlignVert(avClient);

    // Added second, which gives this tab index 1. ActivePage() == 1, ShowPage(1) and the
    // constructor's APage rely on that, so a tab inserted before it would change what they mean.
    FThreadsPage = AddGroup(FTabs, QStringLiteral("Moje pytania"), ldVertical);
    TAppLayoutGroup* tools = AddPanel(FThreadsPage, ldHorizontal);
    FAskButton =
        AddButton(tools, "btnAsk", QStringLiteral("Zadaj pytanie…"), aiQuestion, [this] { AskQuestion(); });
    FReplyButton =
        AddButton(tools, "btnReply", QStringLiteral("Dopisz…"), aiEdit, [this] { ReplyQuestion(); });
    FCloseQuestionButton = AddButton(tools, "btnCloseQuestion", QStringLiteral("Zamknij pytanie"), aiOk,
                                     [this] { CloseQuestion(); });
    auto* limit = new TAppElidedLabel(this);
    limit->setMinimumWidth(120);
    FLimitLabel = limit;
    FLimitLabel->setObjectName(QStringLiteral("lblLimit"));
    AddItem(tools, FLimitLabel, QString(), ahClient);

    TAppLayoutGroup* strip = TAppDateRangeFilter::AddPanel(FThreadsPage, -1);
    FDates = new TAppDateRangeFilter(this, strip, QStringLiteral("Data pytania:"), drpAll, {}, Now().date());
    // Zero asks LoadList to keep the current thread if it still lies within the new dates.
    connect(FDates, &TAppDateRangeFilter::Changed, this, [this] { LoadList(0); });

    TAppLayoutGroup* row = AddPanel(FThreadsPage, ldHorizontal);
    row->OwnItem()->SetAlignVert(avClient);
    FView = AddGrid(row, "tvQuestions", 380);
    // At most 660 wide beside the thread's page; on a narrow window list and page share the
    // width (the list scrolls sideways) rather than push the page beyond the window's edge.
    FView->setMinimumWidth(330);
    FView->setMaximumWidth(660);
    if (TAppLayoutItem* item = TAppLayoutGroup::FindItem(FView))
        item->SetAlignVert(avClient);
    FModel = new TAppQuestionListModel(FSettings.IsAdmin, this);
    FView->SetSourceModel(FModel);
    FView->SetEmptyText(QStringLiteral("<Brak pytań - „Zadaj pytanie…” wysyła pytanie do Varno Software>"));
    // Opens the thread the user moves to. FLoading silences the handler while LoadList replaces
    // the records, and the comparison with FCurrent.Id avoids reading and rendering the same
    // thread again. An id of 0 means no row has the focus.
    FView->SetOnFocusedRecordChanged([this](TAppListView*, int, int) {
        if (FLoading)
            return;
        const int id = int(ListFocusedId(FView));
        if (id != 0 && id != FCurrent.Id)
            OpenThread(id);
    });
    FHost = new QWidget(this);
    FHost->setMinimumSize(240, 240);
    auto* hostLayout = new QVBoxLayout(FHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    AddItem(row, FHost, QString(), ahClient)->SetAlignVert(avClient);

    FDownloadButton = AddFooterButton(
        {"btnDownload",
         QStringLiteral("Pobierz z serwera Varno pytania i odpowiedzi oraz odpowiedzi na Twoje pytania")},
        QStringLiteral("Pobierz teraz"), aiDownload, [this] { StartDownload(); });
    FCloseButton = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
}

// FClock, when set, stands in for the system time, so that the question limit can be worked out
// for a chosen moment.
QDateTime TfrmAppQuestions::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

int TfrmAppQuestions::ActivePage() const
{
    return FTabs->Tabs()->currentIndex();
}

void TfrmAppQuestions::ShowPage(int APage)
{
    if (APage < 0 || APage >= FTabs->Tabs()->count() || APage == ActivePage())
        return;
    // The change of page runs its handling through the tab widget's signal.
    FTabs->Tabs()->setCurrentIndex(APage);
}

// A thread opened while the other tab was in front has not been seen, so OpenThread left it
// unread. Turning to the threads page is the moment it counts as read.
void TfrmAppQuestions::PageChanged()
{
    if (ActivePage() == 1)
        MarkCurrentRead();
}

TAppQuestionFilter TfrmAppQuestions::Filter() const
{
    const TAppDateRange range = FDates->Range();
    TAppQuestionFilter filter;
    filter.DateFrom = range.DateFrom;
    filter.DateTo = range.DateTo;
    return filter;
}

// The casts give both branches one type, which the conditional operator needs for two different
// widget classes.
QWidget* TfrmAppQuestions::InitialFocusControl()
{
    return ActivePage() == 1 ? static_cast<QWidget*>(FView) : static_cast<QWidget*>(FFaqView);
}

// A window can be shown more than once; CreateBrowser returns at once when the pane already
// exists.
void TfrmAppQuestions::showEvent(QShowEvent* AEvent)
{
    TAppCodeForm::showEvent(AEvent);
    CreateBrowser();
}

// ---- The list and the thread ----

void TfrmAppQuestions::LoadList(int AFocusId)
{
    // Zero stands for the thread now open. The wanted thread is chosen if it is in the list,
    // otherwise the first one: with threads 12, 9 and 7, a wanted 9 gives 9, while a wanted 5
    // gives 12. An empty list gives 0.
    if (AFocusId == 0)
        AFocusId = FCurrent.Id;
    TAppQuestionThreads threads;
    try {
        threads = FRepository->List(Filter(), FSettings.UserId(), FSettings.IsAdmin);
    } catch (const std::exception&) {
        threads.clear();
        SetStatus(QStringLiteral("Nie odczytano pytań: ") + ExceptionText(std::current_exception()), true);
    }
    // Replacing the records and moving the focus can signal focus changes. Without this flag the
    // handler in BuildLayout would open threads in passing and could mark their answers read.
    FLoading = true;
    int chosen = 0;
    try {
        FModel->SetRecords(threads);
        if (AFocusId != 0 && IndexOfQuestionThread(threads, AFocusId) >= 0)
            chosen = AFocusId;
        else if (!threads.isEmpty())
            chosen = threads.constFirst().Id;
        if (chosen != 0)
            LocateListId(FView, chosen);
    } catch (...) {
        // The flag must also fall when an exception leaves the method, or the list would ignore
        // the user's row changes from then on.
        FLoading = false;
        throw;
    }
    FLoading = false;
    // Called directly because the focus handler was silenced above. It also runs for 0, which
    // clears the pane and the buttons of a thread no longer listed.
    OpenThread(chosen);
}

// Reads the thread afresh, with its entries, instead of using the list's record. FCurrent is
// cleared first, so a thread that is missing or cannot be read leaves Id at 0, and the reply and
// close buttons then ask for a choice.
void TfrmAppQuestions::OpenThread(int AId)
{
    FCurrent = TAppQuestionThread();
    bool found = false;
    if (AId != 0) {
        try {
            TAppQuestionThread thread;
            found = FRepository->Find(AId, FSettings.UserId(), FSettings.IsAdmin, thread);
            if (found)
                FCurrent = thread;
        } catch (const std::exception&) {
            found = false;
            SetStatus(QStringLiteral("Nie odczytano pytania: ") + ExceptionText(std::current_exception()),
                      true);
        }
    }
    if (found) {
        FHtml = ThreadHtml(FCurrent, FSettings.IsAdmin);
        // Only a thread the user can see is marked read; on the other tab PageChanged does it
        // later.
        if (ActivePage() == 1)
            MarkCurrentRead();
    } else {
        // The long hint appears when the list has no rows at all, the short one when there are
        // rows but none is open.
        FHtml = MessageHtmlPage(QString(), QString(),
                                FModel->RecordCount() == 0 ? NoThreadsText()
                                                           : QStringLiteral("Wybierz pytanie z listy."));
    }
    ShowHtml();
    UpdateStatus();
}

// Writes to the database first and to the copies in memory afterwards, so a failed write leaves
// the window showing the answer as unread. With Revision 15 and ReadRevision 11, both FCurrent and
// the list's record end at 15. A failure is only logged, since the thread itself can still be
// read.
void TfrmAppQuestions::MarkCurrentRead()
{
    if (!FCurrent.HasNewAnswer())
        return;
    try {
        FRepository->MarkRead(FCurrent.Id, FSettings.UserId());
        FCurrent.ReadRevision = FCurrent.Revision;
        const int row = FModel->RowOfId(FCurrent.Id);
        // The open thread need not have a row in the list; then there is nothing to refresh.
        if (row >= 0) {
            // The list shows the thread as just read: in the state it has now, its answer read.
            TAppQuestionThread thread = FModel->Record(row);
            thread.ReadRevision = FCurrent.Revision;
            thread.Status = FCurrent.Status;
            FModel->SetRecord(row, thread);
        }
        if (FOnChanged)
            FOnChanged();
    } catch (const std::exception&) {
        LogWarning(QStringLiteral("Nie zapisano przeczytania pytania: ") +
                   ExceptionText(std::current_exception()));
    }
    UpdateStatus();
}

// Lets MessageHtmlPage build a page with the subject and the details line but no body, then
// inserts the styles and the entries into the finished text. AShowAuthor adds the author's name to
// the details line if there is one.
QString TfrmAppQuestions::ThreadHtml(const TAppQuestionThread& AThread, bool AShowAuthor)
{
    QString meta = Format(QStringLiteral("Nr %d  ·  %s  ·  %s"),
                          {AThread.Id, AThread.Area, QuestionStatusCaption(AThread.Status)});
    if (AShowAuthor && !AThread.AuthorName.isEmpty())
        meta += Separator + AThread.AuthorName;
    if (AThread.DeleteAt.isValid())
        meta += Separator + QStringLiteral("usunięcie ") + DateText(AThread.DeleteAt);
    QString entries;
    for (const TAppQuestionEntry& entry : AThread.Entries) {
        const bool maker = entry.From == aqfVarno;
        const QString who = maker ? QStringLiteral("Varno Software")
                                  : (entry.Author.isEmpty() ? QStringLiteral("Klient") : entry.Author);
        QString body;
        // The maker writes Markdown, which is converted. A client's entry is plain text, so
        // characters such as < and * must appear just as they were typed.
        if (maker) {
            body = MarkdownToHtml(entry.Content);
        } else {
            // Escaping comes before the line breaks, otherwise the inserted <br> would be escaped
            // too and show as text. The pair \r\n is reduced first, so that "a\r\nb" gives one
            // break; replacing \r alone first would give two.
            QString text = HtmlEscape(entry.Content);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            body = QStringLiteral("<p class=\"text\">") + text + QStringLiteral("</p>");
        }
        entries += QStringLiteral("<div class=\"entry ") +
                   (maker ? QStringLiteral("varno") : QStringLiteral("client")) +
                   QStringLiteral("\"><div class=\"who\">") +
                   HtmlEscape(who + Separator + DateTimeText(entry.CreatedAt)) + QStringLiteral("</div>") +
                   body + QStringLiteral("</div>");
    }
    QString page = MessageHtmlPage(AThread.Subject, meta, QString());
    // The 7 is the length of "</head>", which is written back after the styles. A page without
    // that tag is left unstyled.
    const qsizetype head = page.indexOf(QStringLiteral("</head>"));
    if (head >= 0)
        page.replace(
            head, 7,
            QStringLiteral("<style>.entry{margin:10px 0;padding:6px 12px;border-left:4px solid #c8c8c8}"
                           ".entry.varno{border-left-color:#1a5fa8;background:#f3f7fc}"
                           ".who{color:#707070;font-size:9pt;margin:0 0 4px 0}.text{margin:4px 0}</style>"
                           "</head>"));
    // Searched for only now, because the styles inserted above have shifted the positions behind
    // them. The entries go in last, so their text is never searched for either tag. Here too 7 is
    // the length of the closing tag.
    const qsizetype body = page.indexOf(QStringLiteral("</body>"));
    if (body >= 0)
        page.replace(body, 7, entries + QStringLiteral("</body>"));
    return page;
}

// ---- The pane ----

void TfrmAppQuestions::CreateBrowser()
{
    if (FBrowser)
        return;
    FBrowser = new QTextBrowser(FHost);
    FBrowser->setObjectName(QStringLiteral("brThread"));
    // Links are judged here: addresses outside open outside the pane.
    FBrowser->setOpenLinks(false);
    connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& AUrl) { OpenLink(AUrl); });
    FHost->layout()->addWidget(FBrowser);
    FBrowser->show();
    FollowPageLook(FBrowser, [this] { ShowHtml(); });
    // The constructor has already opened a thread, but ShowHtml did nothing then for lack of a
    // browser. FHtml has kept the page, and this call displays it.
    ShowHtml();
}

void TfrmAppQuestions::OpenLink(const QUrl& AUrl)
{
    const QString url = AUrl.toString();
    if (IsSafeLinkUrl(url.trimmed())) {
        QDesktopServices::openUrl(AUrl);
        return;
    }
    FBrowser->setSource(AUrl);
}

// FHtml stays as it was built and is adapted to the screen anew on each call. That is why a change
// of look needs only another ShowHtml, without reading the thread again.
void TfrmAppQuestions::ShowHtml()
{
    if (!FBrowser)
        return;
    ShowAppTempPage(FBrowser, QStringLiteral("Varno-pytanie-"), ScreenPageHtml(FHtml, FBrowser), FTempFile);
}

// ---- Buttons and status ----

void TfrmAppQuestions::UpdateButtons()
{
    const bool busy = FSending || FDownloading;
    // One moment serves both calls below, so the button and the text beside it cannot disagree
    // when the limit expires between them.
    const QDateTime now = Now();
    TAppQuestionLimit limit;
    try {
        limit = FRepository->Limit();
    } catch (const std::exception&) {
        LogWarning(QStringLiteral("Pytania do Varno - odczyt limitu: ") +
                   ExceptionText(std::current_exception()));
        limit = TAppQuestionLimit();
    }
    const bool reached = limit.Reached(now);
    const QString summary = limit.Summary(now);
    FLimitLabel->setText(summary);
    // The figures 5 and 7 serve only the tooltip, when no limit is known or its days are below 1.
    // A known limit with Max 3 and Days 0 reads as 3 questions in 7 days.
    const int max = limit.Known() ? limit.Max : 5;
    const int days = limit.Known() && limit.Days >= 1 ? limit.Days : 7;
    FLimitLabel->setToolTip(Format(QStringLiteral("Najwyżej %d nowych pytań w ciągu %d dni; dopisywanie do "
                                                  "zadanych pytań nie jest ograniczone."),
                                   {max, days}));

    SetControlEnabled(FAskButton, !busy && !reached);
    FAskButton->setToolTip(
        reached ? summary
                : QStringLiteral("Nowe pytanie do Varno Software - odpowiedź zobaczysz w tym oknie"));

    // The order of the tests picks the explanation: nothing open, then closed, then ready for a
    // reply. What remains is an open question with CanReply() false, where the user has to wait
    // for an answer. The texts don't depend on busy, which affects only whether the button is
    // enabled.
    const bool shown = FCurrent.Id != 0;
    SetControlEnabled(FReplyButton, !busy && FCurrent.CanReply());
    if (!shown)
        FReplyButton->setToolTip(QStringLiteral("Wybierz pytanie z listy"));
    else if (!QuestionStatusIsOpen(FCurrent.Status))
        FReplyButton->setToolTip(QStringLiteral("Pytanie jest zamknięte - zadaj nowe pytanie"));
    else if (FCurrent.CanReply())
        FReplyButton->setToolTip(QStringLiteral("Dopisz do wybranego pytania"));
    else
        FReplyButton->setToolTip(
            QStringLiteral("Poczekaj na odpowiedź Varno - przed odpowiedzią można dopisać jeden wpis"));

    SetControlEnabled(FCloseQuestionButton, !busy && FCurrent.CanClose());
    if (!shown)
        FCloseQuestionButton->setToolTip(QStringLiteral("Wybierz pytanie z listy"));
    else if (QuestionStatusIsOpen(FCurrent.Status))
        FCloseQuestionButton->setToolTip(QStringLiteral("Zamknij wybrane pytanie (sprawa załatwiona)"));
    else
        FCloseQuestionButton->setToolTip(QStringLiteral("Pytanie jest już zamknięte"));

    SetControlEnabled(FDownloadButton, !FDownloading && !FFaqDownloading);
}

// The buttons are refreshed on every call, the status line only when nothing is running, so that a
// progress message is not overwritten in the middle of the work.
void TfrmAppQuestions::UpdateStatus()
{
    UpdateButtons();
    if (FDownloading || FFaqDownloading || FSending)
        return;
    int unread = 0;
    QDateTime lastCheck;
    try {
        unread = FRepository->UnreadAnswers(FSettings.UserId(), FSettings.IsAdmin);
        lastCheck = FRepository->LastCheck();
    } catch (const std::exception&) {
        LogWarning(QStringLiteral("Pytania do Varno - stan: ") + ExceptionText(std::current_exception()));
        unread = 0;
        lastCheck = QDateTime();
    }
    // The first number counts the rows within the chosen dates. The unread answers are asked of
    // the repository without that filter, so the second number can be larger than the first.
    SetStatus(
        Format(QStringLiteral("Pytania: %d, nowe odpowiedzi: %d. Ostatnie pobieranie z serwera Varno: %s."),
               {FModel->RecordCount(), unread,
                lastCheck.isValid() ? DateTimeText(lastCheck) : QStringLiteral("jeszcze nie pobierano")}));
}

// ---- Downloads ----

void TfrmAppQuestions::StartDownload()
{
    // Starts two downloads at once, the threads and the published answers, each from the revision
    // its repository holds. Those values are read before any flag is raised, so a failed read
    // leaves the window idle and ready for another try.
    if (FDownloading || FFaqDownloading)
        return;
    QString databaseId;
    qint64 since = 0;
    qint64 faqSince = 0;
    try {
        databaseId = FRepository->DatabaseId();
        since = FRepository->Revision();
        faqSince = FFaqRepository->Revision();
    } catch (const std::exception&) {
        SetStatus(QStringLiteral("Nie odczytano stanu pytań: ") + ExceptionText(std::current_exception()),
                  true);
        return;
    }
    // Both flags go up before either download starts. Each callback lowers its own, and
    // DownloadFinished acts only when both are down.
    FDownloading = true;
    FFaqDownloading = true;
    FDownloadError.clear();
    UpdateButtons();
    SetStatus(QStringLiteral("Pobieranie pytań i odpowiedzi z serwera Varno..."));
    // Becomes null when the window is destroyed, so a callback that arrives late does nothing.
    QPointer<TfrmAppQuestions> self(this);
    TAppQuestionUpdater::StartDownload(FSettings.QuestionServer(), FSettings.PublicKeyBytes(),
                                       FSettings.ProductCode(), FSettings.CurrentToken(), databaseId, since,
                                       FCancel, [self](const TAppQuestionDownload& ADownload) {
                                           if (self)
                                               self->ThreadsDownloaded(ADownload);
                                       });
    TAppFaqUpdater::StartDownload(FSettings.FaqListServer(), FSettings.PublicKeyBytes(),
                                  FSettings.ProductCode(), FSettings.CurrentToken(), faqSince, FCancel,
                                  [self](const TAppMessageDownload& ADownload) {
                                      if (self)
                                          self->FaqDownloaded(ADownload);
                                  });
}

// Lowers its flag first, then writes the downloaded threads to the database through Apply.
// DownloadFinished is called after a failure too, since otherwise the other download would finish
// without the list being reloaded.
void TfrmAppQuestions::ThreadsDownloaded(const TAppQuestionDownload& ADownload)
{
    FDownloading = false;
    const TAppQuestionUpdateResult result = TAppQuestionUpdater::Apply(*FRepository, ADownload);
    if (!result.Error.isEmpty()) {
        LogWarning(result.Summary());
        FDownloadError = QStringLiteral("Nie pobrano pytań: ") + result.Error;
    } else if (result.Applied.Changed()) {
        LogInfo(result.Summary());
    }
    DownloadFinished();
}

void TfrmAppQuestions::FaqDownloaded(const TAppMessageDownload& ADownload)
{
    FFaqDownloading = false;
    const TAppMessageUpdateResult result = TAppFaqUpdater::Apply(*FFaqRepository, ADownload);
    if (!result.Error.isEmpty()) {
        LogWarning(TAppFaqUpdater::Summary(result));
        // An error from the threads takes precedence whichever download ends first:
        // ThreadsDownloaded overwrites the text, while this method fills it only if it is empty.
        // The error not shown is still in the log.
        if (FDownloadError.isEmpty())
            FDownloadError = QStringLiteral("Nie pobrano pytań i odpowiedzi: ") + result.Error;
    } else if (result.Changed()) {
        LogInfo(TAppFaqUpdater::Summary(result));
    }
    DownloadFinished();
}

// Called once by each download; the first call returns here because the other flag is still up.
void TfrmAppQuestions::DownloadFinished()
{
    if (FDownloading || FFaqDownloading)
        return;
    // Taken and cleared before the reload, so that a later download does not jump back to this
    // question. Zero makes LoadList keep the current thread.
    const int focus = FFocusAfterDownload;
    FFocusAfterDownload = 0;
    LoadList(focus);
    FFaqView->Reload();
    if (FOnChanged)
        FOnChanged();
    // Has to come after LoadList, which ends in UpdateStatus and would replace the error with the
    // usual summary.
    if (!FDownloadError.isEmpty()) {
        SetStatus(FDownloadError, true);
        FDownloadError.clear();
    }
}

// ---- Asking, replying, closing ----

void TfrmAppQuestions::AskQuestion()
{
    int sentId = 0;
    if (!FAskRunner ||
        !FAskRunner(FSettings, FRepository, FFaqRepository, false, TAppQuestionThread(), sentId)) {
        UpdateButtons(); // the limit may have changed
        return;
    }
    ShowPage(1);
    // The new question is not in the list yet, so its number is kept until the download has ended.
    // If 42 was sent and the download brought it, LoadList opens 42; otherwise it falls back to
    // the first row.
    FFocusAfterDownload = sentId;
    if (FOnSent)
        FOnSent();
    StartDownload();
}

// Brings FCurrent in line with the highlighted row before a reply or closing, so that the action
// applies to the question the user sees selected.
void TfrmAppQuestions::OpenFocusedRow()
{
    const int id = int(ListFocusedId(FView));
    if (id != 0 && id != FCurrent.Id)
        OpenThread(id);
}

void TfrmAppQuestions::ReplyQuestion()
{
    OpenFocusedRow();
    // Tested again because the call above may have opened another thread than the one the button
    // was enabled for.
    if (!FCurrent.CanReply())
        return;
    int sentId = 0;
    if (!FAskRunner || !FAskRunner(FSettings, FRepository, FFaqRepository, true, FCurrent, sentId))
        return;
    FFocusAfterDownload = FCurrent.Id;
    if (FOnSent)
        FOnSent();
    StartDownload();
}

// Asks for confirmation, then closes the question on the service in the background. The local
// thread is not touched here; on success a download is started to fetch its new state.
void TfrmAppQuestions::CloseQuestion()
{
    OpenFocusedRow();
    if (!FCurrent.CanClose() || FSending)
        return;
    if (!Confirm(Format(QStringLiteral("Zamknąć pytanie nr %d „%s”? Zamkniętego pytania nie można otworzyć - "
                                       "kolejne sprawy wysyłaj jako nowe pytanie."),
                        {FCurrent.Id, FCurrent.Subject}),
                 QStringLiteral("Zamknij pytanie"), false, QStringLiteral("Zamknij pytanie")))
        return;
    QString databaseId;
    if (!ReadQuestionDatabaseId(this, *FRepository, databaseId))
        return;
    // Raised only after the last early return, since from here on only the callback lowers it.
    // While it is up, the buttons are disabled and a second closing is refused.
    FSending = true;
    UpdateButtons();
    SetStatus(QStringLiteral("Zamykanie pytania na serwerze Varno..."));
    // The number is copied because the user can move to another thread before the answer arrives.
    // The settings are likewise read here, on the main thread, and captured by value for the
    // worker.
    const int id = FCurrent.Id;
    TAppQuestionServerPtr server = FSettings.QuestionServer();
    const QString product = FSettings.ProductCode();
    const QString token = FSettings.CurrentToken();
    QPointer<TfrmAppQuestions> self(this);
    TAppQuestionUpdater::StartSend(
        [server, product, token, databaseId, id] {
            return TAppQuestionUpdater::CloseQuestion(server, product, token, databaseId, id);
        },
        FCancel,
        [self, id](const TAppQuestionSendResult& AResult) {
            if (!self)
                return;
            // Lowered before anything else, because the button and status updates that follow
            // depend on it.
            self->FSending = false;
            if (AResult.Succeeded()) {
                LogInfoFmt(QStringLiteral("Pytania do Varno: zamknięto pytanie nr %d."), {id});
                if (self->FOnSent)
                    self->FOnSent();
                self->StartDownload();
            } else {
                LogWarning(QStringLiteral("Pytania do Varno - zamknięcie: ") + AResult.Error);
                self->UpdateButtons();
                self->SetStatus(AResult.Error, true);
            }
        });
}
