/*
 * Shows a searchable, grouped list of questions beside a page pane and keeps the two in step.
 * Load, Reload, Search, Enter and the search timer lead to RefreshList, which reads the store,
 * fills the model, chooses an entry and passes its id to ShowItem. ShowItem reads that entry into
 * FCurrent and builds FHtml, and ShowHtml puts FHtml on the browser once CreateBrowser has made
 * one. FLoading and FSettingText mute the view's own handlers while the code itself changes the
 * selection or the search text.
 */
#include "uAppFaqView.h"

#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppMessageText.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppException.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "ui/uAppDocumentView.h"
#include "ui/uAppGridGrouping.h"
#include "ui/uAppListView.h"
#include "ui/uAppUi.h"

#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString MetaSeparator = QStringLiteral("  \u00B7  ");

} // namespace

TAppFaqListModel::TAppFaqListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // The order must follow TColumn, because Value casts the column index to that enum. A column
    // inserted here without its enumerator would shift the contents of those after it.
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Pytanie"), vtString, 320),
                ListColumn(QStringLiteral("Kategoria"), vtString, 120),
                ListColumn(QStringLiteral("Data publikacji"), vtDate, 110)});
}

TAppCell TAppFaqListModel::Value(const TAppMessage& AEntry, int AColumn) const
{
    switch (TColumn(AColumn)) {
    case colId:
        return AEntry.Id;
    case colQuestion:
        return AEntry.Title;
    case colCategory:
        return AEntry.Category;
    case colPublished:
        // The time of day is dropped to match the date type declared for this column.
        return AEntry.PublishedAt.date();
    }
    return {};
}

TAppFaqView::TAppFaqView(QWidget* AOwner)
    : QWidget(AOwner), FLinkOpener([](const QUrl& AUrl) { return QDesktopServices::openUrl(AUrl); })
{
    InitializeAppUi();
    resize(900, 360);

    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);

    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(0, 0, 0, 0);
    auto* searchLabel = new QLabel(QStringLiteral("Szukaj:"), this);
    FSearch = new QLineEdit(this);
    FSearch->setObjectName(QStringLiteral("edFaqSearch"));
    FSearch->setMaxLength(200);
    FSearch->setFixedWidth(300);
    FSearch->setToolTip(QStringLiteral("Słowa w pytaniu, kategorii albo odpowiedzi (bez znaczenia wielkości "
                                       "liter i polskich znaków); Enter - od razu"));
    searchLabel->setBuddy(FSearch);
    searchRow->addWidget(searchLabel, 0, Qt::AlignVCenter);
    searchRow->addWidget(FSearch, 0, Qt::AlignVCenter);
    searchRow->addStretch(1);
    FLayout->addLayout(searchRow);

    auto* bodyRow = new QHBoxLayout();
    bodyRow->setContentsMargins(0, 0, 0, 0);
    FView = new TAppListView(this);
    FView->setObjectName(QStringLiteral("tvFaq"));
    ConfigureListView(FView);
    FModel = new TAppFaqListModel(this);
    FView->SetSourceModel(FModel);
    // Sorting by question and grouping by category set the display order that FirstShownId walks
    // when it picks a default entry.
    FView->sortByColumn(TAppFaqListModel::colQuestion, Qt::AscendingOrder);
    SetGridGrouping(FView, {TAppFaqListModel::colCategory});
    // The list is 480 wide and the page takes the rest while the view has the room; narrower
    // (a laptop screen at a large scale), both give way in the ratio of their widths, the list
    // scrolling sideways, so that the page never runs beyond the window's edge.
    FView->setMinimumSize(300, 240);
    FView->setMaximumWidth(480);
    FView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    FView->resize(480, 300);
    bodyRow->addWidget(FView, 480);

    auto* host = new QFrame(this);
    host->setFrameShape(QFrame::NoFrame);
    host->setMinimumSize(240, 240);
    host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    FHost = host;
    bodyRow->addWidget(FHost, 380);
    FLayout->addLayout(bodyRow, 1);

    FSearchTimer = new QTimer(this);
    FSearchTimer->setSingleShot(true);
    FSearchTimer->setInterval(SearchDelayMs);
    // The 0 passed to RefreshList means that no particular entry is asked for, so the one now
    // shown is kept if the new search still lists it.
    connect(FSearchTimer, &QTimer::timeout, this, [this] {
        FSearchTimer->stop();
        RefreshList(0);
    });
    connect(FSearch, &QLineEdit::textChanged, this, [this] { SearchTextChanged(); });
    // Key presses go to the search box and not to this widget, so Enter and Down can be caught
    // only through a filter on the box.
    FSearch->installEventFilter(this);
    // A window that focuses the view puts the cursor into its search box.
    setFocusProxy(FSearch);

    // Moves by the user arrive here, while those made by the code are skipped through FLoading. An
    // id of 0 or the id already shown is passed over too, which saves reading the entry and
    // writing its page again.
    FView->SetOnFocusedRecordChanged([this](TAppListView*, int, int) {
        if (FLoading)
            return;
        const int id = int(ListFocusedId(FView));
        if (id != 0 && id != FCurrent.Id)
            ShowItem(id);
    });

    // FTotal is still 0 here, so this is the page for an empty store. Html() therefore has a page
    // to give before Load is called.
    FHtml = MessageHtmlPage(QString(), QString(), EmptyText());
}

TAppFaqView::~TAppFaqView()
{
    FSearchTimer->stop();
    if (!FTempFile.isEmpty())
        QFile::remove(FTempFile);
}

QString TAppFaqView::StoreEmptyText()
{
    return QStringLiteral("Nie ma jeszcze pytań i odpowiedzi - program pobiera je z serwera Varno.");
}

// FCurrent is cleared so that an id from the previous store is not looked for in the new one.
// FTotal becomes -1, which no count equals: going from a store of 12 entries to another of 12
// still makes SetTotal emit CountChanged.
void TAppFaqView::Load(TAppFaqRepository* ARepository)
{
    FRepository = ARepository;
    FCurrent = TAppMessage();
    FTotal = -1;
    RefreshList(0);
}

// A search still waiting on the timer can be dropped, because RefreshList reads the text of the
// box itself.
void TAppFaqView::Reload()
{
    FSearchTimer->stop();
    RefreshList(0);
}

void TAppFaqView::Search(const QString& AText)
{
    SetSearchText(AText);
    RefreshList(0);
}

// A listed entry is selected directly. One that is not listed is first looked up in the store, so
// an unknown id leaves the search text and the list as they were.
bool TAppFaqView::Focus(int AId)
{
    if (AId == 0 || !FRepository)
        return false;
    if (FModel->RowOfId(AId) >= 0) {
        SelectRecord(AId);
        // SelectRecord mutes the focus handler, so the page has to be changed here.
        if (FCurrent.Id != AId)
            ShowItem(AId);
        // ShowItem clears FCurrent when the entry cannot be read, so this comparison also reports
        // a failed read as false.
        return FCurrent.Id == AId;
    }
    TAppMessage entry;
    try {
        if (!FRepository->Find(AId, entry))
            return false;
    } catch (...) {
        FError = ExceptionText(std::current_exception());
        LogWarning(QStringLiteral("Pytania i odpowiedzi - odczyt odpowiedzi: ") + FError);
        return false;
    }
    if (!TrimText(FSearch->text()).isEmpty())
        SetSearchText(QString());
    RefreshList(AId);
    return FCurrent.Id == AId;
}

bool TAppFaqView::IsExternalLink(const QString& AUrl)
{
    // The tests run on a trimmed, lower-case copy, so " MAILTO:" at the start counts as external,
    // while an anchor such as "#part" does not.
    const QString url = LowerAscii(TrimText(AUrl));
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")) ||
           url.startsWith(QLatin1String("mailto:"));
}

bool TAppFaqView::OpenLink(const QString& AUrl)
{
    if (!IsExternalLink(AUrl))
        return false;
    if (FLinkOpener)
        FLinkOpener(QUrl(TrimText(AUrl)));
    // True means that the address was external, not that it opened: the opener's own result is not
    // passed on. The click handler relies on this to keep external addresses out of the pane.
    return true;
}

void TAppFaqView::CreateBrowser()
{
    if (FBrowser)
        return;
    auto* browser = new QTextBrowser(FHost);
    browser->setObjectName(QStringLiteral("wbFaq"));
    // Every link comes here first: web pages and e-mail addresses leave the program, the rest
    // stays in the pane.
    browser->setOpenLinks(false);
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& AUrl) {
        if (!OpenLink(AUrl.toString()) && FBrowser)
            FBrowser->setSource(AUrl);
    });
    FHost->layout()->addWidget(browser);
    browser->show();
    // FBrowser must be set before the next two calls, because ShowHtml returns at once while it is
    // null.
    FBrowser = browser;
    FollowPageLook(browser, [this] { ShowHtml(); });
    ShowHtml();
}

void TAppFaqView::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    if (FBrowser)
        return;
    // After the showing has been handled completely, and only while the view is still on screen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Showing the view twice before the queue runs posts this twice; the second call finds
            // FBrowser set and CreateBrowser returns.
            if (isVisible())
                CreateBrowser();
        },
        Qt::QueuedConnection);
}

bool TAppFaqView::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FSearch && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FSearchTimer->stop();
            RefreshList(0);
            return true;
        }
        // Only Shift, Ctrl and Alt are looked at, so a Down that carries the keypad modifier still
        // counts as a plain one.
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (key->key() == Qt::Key_Down && modifiers == Qt::NoModifier) {
            // A pending search is run before leaving the box, so the user enters a list that
            // matches the typed text.
            if (FSearchTimer->isActive()) {
                FSearchTimer->stop();
                RefreshList(0);
            }
            // If the list cannot take the focus, the false returned here lets the search box
            // handle the key itself.
            return FocusGrid();
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

bool TAppFaqView::FocusGrid()
{
    if (!FView->isVisibleTo(window()) || !FView->isEnabled() || FView->focusPolicy() == Qt::NoFocus)
        return false;
    FView->setFocus(Qt::OtherFocusReason);
    return true;
}

void TAppFaqView::SearchTextChanged()
{
    if (FSettingText)
        return;
    // Each keystroke starts the wait afresh: with keys at 0, 300 and 600 ms and a delay of 400 ms,
    // the list is read once, at about 1000 ms.
    FSearchTimer->stop();
    FSearchTimer->start();
}

// Changes the text without starting a delayed search. setText emits textChanged before it returns,
// so the flag covers it; the timer is stopped for keystrokes made earlier. The caller has to
// refresh the list itself.
void TAppFaqView::SetSearchText(const QString& AText)
{
    FSettingText = true;
    FSearch->setText(AText);
    FSettingText = false;
    FSearchTimer->stop();
}

void TAppFaqView::RefreshList(int AFocusId)
{
    const int focusId = AFocusId != 0 ? AFocusId : FCurrent.Id;
    TAppMessages items;
    FError.clear();
    int total = 0;
    if (FRepository) {
        try {
            total = FRepository->Count();
            items = FRepository->List(TrimText(FSearch->text()));
        } catch (...) {
            items.clear();
            FError = ExceptionText(std::current_exception());
            LogWarning(QStringLiteral("Pytania i odpowiedzi - odczyt z bazy: ") + FError);
        }
    }

    // Filling the model can move the focused row, which must not load a page for a passing
    // selection. The flag is also reset when SetRecords throws, or the list would stop reacting to
    // the user.
    FLoading = true;
    try {
        FModel->SetRecords(items);
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;

    TAppGridGroupModel* groups = FView->GroupModel();
    // Groups are opened so that no match stays hidden in a closed one. rowCount is asked again on
    // each pass, so rows added by opening a group are visited too.
    for (int row = 0; row < groups->rowCount(); ++row)
        if (groups->RowKind(row) == grkGroup && !groups->IsExpanded(row))
            groups->SetExpanded(row, true);

    FView->SetEmptyText(
        QLatin1Char('<') +
        (total != 0 ? QStringLiteral("Nie znaleziono pytań i odpowiedzi") : StoreEmptyText()) +
        QLatin1Char('>'));

    // The wanted entry wins if it is listed, otherwise the first one on display does. If entry 7
    // is shown and the new search hides it, the top entry takes its place; with nothing listed the
    // result is 0.
    const int chosen = focusId != 0 && FModel->RowOfId(focusId) >= 0 ? focusId : FirstShownId();
    if (chosen != 0)
        SelectRecord(chosen);
    // The total must be set before ShowItem, whose page for "no entry" is chosen from FTotal by
    // EmptyText.
    SetTotal(total);
    ShowItem(chosen);
    Q_EMIT Refreshed();
}

// FLoading ends up false whatever it was before, so this must not be called inside a stretch that
// still needs the flag set.
void TAppFaqView::SelectRecord(int AId)
{
    FLoading = true;
    LocateListId(FView, AId);
    FLoading = false;
}

int TAppFaqView::FirstShownId() const
{
    // This is the model the view displays, with grouping and sorting applied, not FModel. RecordOf
    // leads from a display row back to the record's place in FModel.
    const QAbstractItemModel* model = FView->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const int record = FView->RecordOf(model->index(row, TAppFaqListModel::colId));
        if (record < 0)
            continue; // a group row
        if (const int id = FModel->Record(record).Id; id != 0)
            return id;
    }
    return 0;
}

void TAppFaqView::SetTotal(int ATotal)
{
    const bool changed = ATotal != FTotal;
    // The new total is stored before the signal goes out, so a slot that calls Count() gets the
    // new number.
    FTotal = ATotal;
    if (changed)
        Q_EMIT CountChanged();
}

QString TAppFaqView::EmptyText() const
{
    // The order matters: an empty store is reported as such even when a search text is present.
    // The last message is left for a search that matches nothing in a store with entries.
    if (FTotal == 0)
        return StoreEmptyText();
    if (FModel->RecordCount() > 0)
        return QStringLiteral("Wybierz pytanie z listy.");
    return QStringLiteral("Nie znaleziono pytań i odpowiedzi dla „") + TrimText(FSearch->text()) +
           QStringLiteral("”.");
}

void TAppFaqView::ShowItem(int AId)
{
    // Cleared first, so that after a missing entry or a failed read FCurrent does not still name
    // the previous one.
    FCurrent = TAppMessage();
    TAppMessage entry;
    bool found = false;
    if (AId != 0 && FRepository) {
        try {
            found = FRepository->Find(AId, entry);
        } catch (...) {
            FError = ExceptionText(std::current_exception());
            LogWarning(QStringLiteral("Pytania i odpowiedzi - odczyt odpowiedzi: ") + FError);
            found = false;
        }
    }
    if (found) {
        FCurrent = entry;
        // An entry without a category shows the date alone, with no separator in front of it.
        QString meta = DateText(entry.PublishedAt);
        if (!entry.Category.isEmpty())
            meta = entry.Category + MetaSeparator + meta;
        FHtml = MessageHtmlPage(entry.Title, meta, entry.Content);
    } else {
        FHtml = MessageHtmlPage(QString(), QString(), EmptyText());
    }
    ShowHtml();
}

// FHtml stays as ShowItem built it, and the preparation for the screen is done anew on each call.
// The callback given to FollowPageLook can therefore draw the page again without reading the
// store.
void TAppFaqView::ShowHtml()
{
    if (!FBrowser)
        return;
    ShowAppTempPage(FBrowser, QStringLiteral("Varno-pytanie-"),
                    ScreenPageHtml(TfrmAppDocumentView::PreparedHtml(FHtml), FBrowser), FTempFile);
}
