/*
 * Runs one window in two modes: a new question with subject and area, or a reply that has just the
 * content field. Typing restarts a delay timer whose timeout looks up similar entries, while each
 * content change also refreshes the counter. Send checks the text, reads the database identifier
 * and copies all it needs into a background job, whose result returns to SendDone on the window.
 * FSending links these steps: it blocks a second send, disables the fields, and tells Execute that
 * the window was closed before an answer came. The cancel handle made in the constructor goes
 * along with the send, and the destructor drops it.
 */
#include "uAppQuestionAskForm.h"

#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppMessageText.h"
#include "servicedata/uAppQuestionRepository.h"
#include "servicedata/uOrvelaServiceStores.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uProgramParameters.h"
#include "ui/uAppDocumentView.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// Both texts stay as the caller passed them when the session has no usable stores. A failing read
// throws, and the constructor of the window deals with it.
void ReadDataAdministratorParameters(const TAppQuestionSettings& ASettings, QString& AAdministrator,
                                     QString& AContact)
{
    TOrvelaServiceStores* stores = ASettings.UsableStores();
    if (!stores)
        return;
    TProgramParameters parameters(&stores->Connection());
    AAdministrator = parameters.GetString(QStringLiteral("PytaniaAdministratorDanych")).trimmed();
    AContact = parameters.GetString(QStringLiteral("PytaniaKontaktDanych")).trimmed();
}

// Empty unless SetDataAdministratorReader was called; the constructor then falls back to the
// program parameters.
TfrmAppQuestionAsk::TDataAdministratorReader GDataAdministratorReader;

} // namespace

// The order of the columns has to follow TColumn, because Value turns the column index straight
// into that enum.
TAppFaqSuggestionListModel::TAppFaqSuggestionListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Pytanie"), vtString, 640),
                ListColumn(QStringLiteral("Kategoria"), vtString, 160)});
}

// The entries are plain messages: the title holds the question. An index outside TColumn gives an
// empty cell.
TAppCell TAppFaqSuggestionListModel::Value(const TAppMessage& AEntry, int AColumn) const
{
    switch (TColumn(AColumn)) {
    case scId:
        return AEntry.Id;
    case scQuestion:
        return AEntry.Title;
    case scCategory:
        return AEntry.Category;
    }
    return {};
}

// Affects windows built afterwards, since the constructor asks the reader once. An empty function
// brings the program parameters back.
void TfrmAppQuestionAsk::SetDataAdministratorReader(TDataAdministratorReader AReader)
{
    GDataAdministratorReader = std::move(AReader);
}

// On failure ADatabaseId keeps the value it had, because the assignment is not reached. The caller
// has just to stop, as the user already sees the reason.
bool ReadQuestionDatabaseId(TAppCodeForm* AForm, TAppQuestionRepository& ARepository, QString& ADatabaseId)
{
    try {
        ADatabaseId = ARepository.DatabaseId();
        return true;
    } catch (const std::exception&) {
        AForm->SetStatus(QStringLiteral("Nie odczytano identyfikatora bazy programu: ") +
                             ExceptionText(std::current_exception()),
                         true);
        return false;
    }
}

bool TfrmAppQuestionAsk::Execute(const TAppQuestionSettings& ASettings, TAppQuestionRepository* ARepository,
                                 TAppFaqRepository* AFaqRepository, TAppQuestionAskMode AMode,
                                 const TAppQuestionThread& AThread, int& ASentId)
{
    // Cleared before the window is built, so the caller finds 0 even when the constructor throws.
    ASentId = 0;
    TfrmAppQuestionAsk form(AppMainWindow(), ASettings, ARepository, AFaqRepository, AMode, AThread);
    const int result = form.exec();
    ASentId = form.SentId();
    // A window closed during a send does not end with mrOk, yet the service may still accept the
    // text. Counting that as true lets the caller download the threads anyway; ASentId is then 0.
    return result == mrOk || form.Sending();
}

TfrmAppQuestionAsk::TfrmAppQuestionAsk(QWidget* AOwner, const TAppQuestionSettings& ASettings,
                                       TAppQuestionRepository* ARepository, TAppFaqRepository* AFaqRepository,
                                       TAppQuestionAskMode AMode, const TAppQuestionThread& AThread)
    : TAppCodeForm(
          AOwner, AMode == aqmReply ? QStringLiteral("Dopisz do pytania") : QStringLiteral("Zadaj pytanie"),
          AMode == aqmReply ? Format(QStringLiteral("Pytanie nr %d: %s"), {AThread.Id, AThread.Subject})
                            : QStringLiteral("Pytanie do Varno Software - odpowiedź zobaczysz w programie")),
      FSettings(ASettings), FRepository(ARepository), FFaqRepository(AFaqRepository), FMode(AMode)
{
    // Has to come before the first use of FRepository a few lines below; the question store,
    // unlike the list of answers, is not optional here.
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno pytania wymaga bazy pytań programu."));
    setObjectName(QStringLiteral("frmAppQuestionAsk"));
    // For a new question FThread stays at its defaults; Send copies its Id in both modes but uses
    // it just for a reply.
    if (FMode == aqmReply)
        FThread = AThread;
    FCancel = NewJobCancel();

    const int retention = FRepository->RetentionDays();
    QString administrator;
    QString contact;
    // The administrator's details are an addition to the notice, so a failure to read them is
    // logged and the window still opens.
    try {
        if (GDataAdministratorReader)
            GDataAdministratorReader(administrator, contact);
        else
            ReadDataAdministratorParameters(FSettings, administrator, contact);
    } catch (const std::exception&) {
        // Both are cleared because the reader may have filled the first text before failing on the
        // second; the notice must not name an administrator from a half-finished read.
        administrator.clear();
        contact.clear();
        LogWarning(QStringLiteral("Pytania do Varno - dane administratora danych: ") +
                   ExceptionText(std::current_exception()));
    }
    // Read once for this window. The mark that SendDone stores therefore changes the next window,
    // not the one on screen.
    FPrivacyFull = !FRepository->PrivacyShown(FSettings.UserId());
    // One copy serves both the label and the question's request, so what the user reads in the
    // window is what is sent.
    FTechnicalInfo = FSettings.Technical();
    BuildLayout(QuestionPrivacyNotice(retention, administrator, contact), retention);

    // Created after BuildLayout although the text fields there already refer to it: their handlers
    // look up FSuggestTimer when the text changes, and nothing changes the text before this point.
    FSuggestTimer = new QTimer(this);
    FSuggestTimer->setSingleShot(true);
    // Starting a running timer begins the delay anew, so the lookup waits for a pause in typing.
    // With changes at 0, 150 and 300 ms and a delay of 400 ms there is one lookup, at about 700
    // ms.
    FSuggestTimer->setInterval(SuggestDelayMs);
    connect(FSuggestTimer, &QTimer::timeout, this, [this] {
        FSuggestTimer->stop();
        UpdateSuggestions();
    });
    // A reply already has the subject of its thread to search by, so proposals can be shown before
    // anything is typed.
    if (FMode == aqmReply)
        UpdateSuggestions();
    UpdateCounter();
    UpdateControls();
}

TfrmAppQuestionAsk::~TfrmAppQuestionAsk()
{
    // A send still on its way delivers nothing to a window that has gone.
    FCancel->Drop();
}

// In reply mode the subject and the area are not created and their pointers stay null; code that
// touches them must check the mode or the pointer first.
void TfrmAppQuestionAsk::BuildLayout(const QString& APrivacyNotice, int ARetentionDays)
{
    resize(860, 600);
    TAppLayoutGroup* fields = AddPanel(Body(), ldVertical);
    if (FMode == aqmAsk) {
        TAppLayoutGroup* line = AddPanel(fields, ldHorizontal);
        FSubject = AddText(line, "edSubject", QStringLiteral("Temat:"), MaxQuestionSubject);
        FArea = AddCombo(line, "cbArea", QStringLiteral("Obszar:"), FSettings.AreaList(), 220);
        // No area is chosen for the user; while the index is -1, Request leaves the area empty.
        FArea->setCurrentIndex(-1);
        // The subject restarts the lookup but leaves the counter alone, which measures the
        // content.
        connect(FSubject, &QLineEdit::textChanged, this, [this] { FSuggestTimer->start(); });
    }
    FContent = AddMemo(fields, "meContent", QStringLiteral("Treść:"), 100);
    FContent->setMinimumWidth(820);
    // Tab leaves the memo instead of typing a tab character, so the form can be walked through by
    // keyboard.
    FContent->setTabChangesFocus(true);
    connect(FContent, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });

    TAppLayoutGroup* similar = AddGroup(Body(), QStringLiteral("Podobne pytania i odpowiedzi"), ldVertical);
    FSuggestView = AddGrid(
        similar,
        {"tvSuggestions",
         QStringLiteral(
             "Pytania i odpowiedzi Varno podobne do tematu i treści - kliknij, aby zobaczyć odpowiedź")},
        150);
    FSuggestView->setMinimumWidth(820);
    FSuggestions = new TAppFaqSuggestionListModel(this);
    FSuggestView->SetSourceModel(FSuggestions);
    FSuggestView->SetEmptyText(FMode == aqmAsk
                                   ? QStringLiteral("<Brak podobnych pytań - wpisz temat i treść>")
                                   : QStringLiteral("<Brak podobnych pytań - wpisz treść>"));
    // Mouse events of a Qt item view go to its viewport, so the filter has to sit there and not on
    // the view itself.
    FSuggestView->viewport()->installEventFilter(this);
    // Enter opens the focused suggestion (the list's activation); a click opens it on release.
    connect(FSuggestView, &TAppListView::RecordActivated, this,
            [this] { OpenSuggestion(int(ListFocusedId(FSuggestView))); });

    TAppLayoutGroup* data = AddGroup(Body(), QStringLiteral("Informacja o danych"), ldVertical);
    // Whichever label is built, the tooltip set below carries the whole notice, so the short form
    // hides nothing from the user.
    if (FPrivacyFull) {
        FPrivacy = AddLabel(data, APrivacyNotice, true);
    } else {
        auto* summary = new TAppElidedLabel(this);
        summary->setText(QuestionPrivacyHint(ARetentionDays));
        AddItem(data, summary, QString(), ahClient);
        FPrivacy = summary;
    }
    FPrivacy->setObjectName(QStringLiteral("lblPrivacy"));
    FPrivacy->setToolTip(APrivacyNotice);
    TAppLayoutGroup* technicalRow = AddPanel(data, ldHorizontal);
    auto* technical = new TAppElidedLabel(this);
    const QString technicalText =
        QStringLiteral("Informacja techniczna: ") + FTechnicalInfo.Summary() + QLatin1Char('.');
    technical->setText(technicalText);
    // The elided label may cut the line in a narrow window; the tooltip keeps all of it readable.
    technical->setToolTip(technicalText);
    technical->setMinimumWidth(120);
    FTechnical = technical;
    FTechnical->setObjectName(QStringLiteral("lblTechnical"));
    AddItem(technicalRow, FTechnical, QString(), ahClient);
    FPrivacyButton = AddButton(
        technicalRow,
        {"btnPrivacy", QStringLiteral("Polityka prywatności Varno Software - pytania z programów (") +
                           PrivacyPolicyAddress() + QLatin1Char(')')},
        QStringLiteral("Więcej o danych…"), aiInfo,
        [] { QDesktopServices::openUrl(QUrl(PrivacyPolicyAddress() + QStringLiteral("#pytania"))); });

    FCounter = new QLabel(this);
    FCounter->setObjectName(QStringLiteral("lblCounter"));
    FCounter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for a five-digit length is reserved from the start, so the footer does not shift as the
    // number grows.
    FCounter->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(
                                  Format(QStringLiteral("%d / %d"), {99999, MaxQuestionContent})) +
                              16);
    FCounter->setToolTip(
        Format(QStringLiteral("Treść może mieć najwyżej %d znaków (nowy wiersz - jeden znak)."),
               {MaxQuestionContent}));
    AddItem(Footer(), FCounter, QString(), ahRight);

    FSendButton = AddFooterButton("btnSend", QStringLiteral("Wyślij"), aiMail, [this] { Send(); });
    FSendButton->setDefault(true);
    // Has no handler of its own, just the result mrCancel, which Execute tells apart from mrOk.
    FCancelButton = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
}

QWidget* TfrmAppQuestionAsk::InitialFocusControl()
{
    return FMode == aqmAsk ? static_cast<QWidget*>(FSubject) : static_cast<QWidget*>(FContent);
}

void TfrmAppQuestionAsk::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The counter does not exist until BuildLayout has run. Its colour was taken from the old
    // theme, so it has to be set again.
    if (FCounter)
        UpdateCounter();
}

void TfrmAppQuestionAsk::TextChanged()
{
    FSuggestTimer->start();
    UpdateCounter();
}

// The text may grow past the limit; the counter just changes colour. A length equal to
// MaxQuestionContent still has the normal colour, one character more has the error colour.
void TfrmAppQuestionAsk::UpdateCounter()
{
    const int length = QuestionContentLength(FContent->toPlainText());
    FCounter->setText(Format(QStringLiteral("%d / %d"), {length, MaxQuestionContent}));
    SetTextColor(FCounter, length <= MaxQuestionContent ? ThemeInfoTextColor() : ThemeErrorColor());
}

// Searches by subject and content together. The space between them keeps two words apart:
// "Faktura" and "korekta" give "Faktura korekta", not one joined word. The list is replaced on
// every path, so an empty query, a missing store or a failed search clears old proposals.
void TfrmAppQuestionAsk::UpdateSuggestions()
{
    TAppMessages suggestions;
    QString query;
    if (FMode == aqmAsk)
        query = FSubject->text() + QLatin1Char(' ');
    else
        query = FThread.Subject + QLatin1Char(' ');
    query += FContent->toPlainText();
    if (FFaqRepository && !query.trimmed().isEmpty()) {
        try {
            suggestions = FFaqRepository->Suggest(query, 5);
        } catch (const std::exception&) {
            // Proposals are a convenience; a failed search goes to the log and does not disturb
            // the writing.
            suggestions.clear();
            LogWarning(QStringLiteral("Pytania i odpowiedzi - podpowiedzi: ") +
                       ExceptionText(std::current_exception()));
        }
    }
    FSuggestions->SetRecords(suggestions);
}

bool TfrmAppQuestionAsk::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FSuggestView->viewport() && AEvent->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        // A click below the last row has no valid index and must not open the row that happens to
        // be focused.
        if (mouse->button() == Qt::LeftButton &&
            FSuggestView->indexAt(mouse->position().toPoint()).isValid()) {
            // The click has focused its row by now.
            OpenSuggestion(int(ListFocusedId(FSuggestView)));
        }
    }
    return TAppCodeForm::eventFilter(AWatched, AEvent);
}

void TfrmAppQuestionAsk::OpenSuggestion(int AId)
{
    // Id 0 stands for no entry.
    if (AId == 0 || !FFaqRepository)
        return;
    TAppMessage entry;
    // The entry is read again by its number, so one that has left the store since the list was
    // filled opens nothing.
    if (!FFaqRepository->Find(AId, entry))
        return;
    TfrmAppDocumentView view(this, entry.Title, entry.Category,
                             MessageHtmlPage(entry.Title, entry.Category, entry.Content),
                             QStringLiteral("pytanie-i-odpowiedz"));
    view.exec();
}

// Validate and Send both build the question here, so the text that was checked is the text that
// goes out. Author and technical information come from the settings, not from fields.
TAppQuestionRequest TfrmAppQuestionAsk::Request() const
{
    TAppQuestionRequest request;
    if (FMode == aqmAsk) {
        request.Subject = FSubject->text();
        request.Area = FArea->currentIndex() >= 0 ? FArea->currentText() : QString();
    }
    request.Content = FContent->toPlainText();
    request.AuthorId = FSettings.UserId();
    request.AuthorName = FSettings.AuthorName();
    request.Technical = FTechnicalInfo;
    return request.Normalized();
}

QString TfrmAppQuestionAsk::Validate() const
{
    // A reply's request carries no subject, so the check of a whole question does not fit it; the
    // content alone is checked.
    if (FMode == aqmReply)
        return QuestionContentError(FContent->toPlainText());
    return Request().Validate();
}

void TfrmAppQuestionAsk::Send()
{
    // The disabled button stops the user, but the method is public and may be called directly.
    if (FSending)
        return;
    const QString error = Validate();
    if (!error.isEmpty()) {
        SetStatus(error, true);
        return;
    }
    // Read before FSending is set: a failure here returns with the fields still enabled and
    // nothing started.
    QString databaseId;
    if (!ReadQuestionDatabaseId(this, *FRepository, databaseId))
        return;
    // Everything the job needs is copied on this side and captured by value, so the job touches
    // neither the widgets nor the store.
    const TAppQuestionServerPtr server = FSettings.QuestionServer();
    const QString product = FSettings.ProductCode();
    const QString token = FSettings.CurrentToken();
    const TAppQuestionRequest request = Request();
    const int threadId = FThread.Id;
    const bool reply = FMode == aqmReply;

    // Set before UpdateControls, which derives the state of the controls from it.
    FSending = true;
    FLastResult = TAppQuestionSendResult();
    UpdateControls();
    SetStatus(reply ? QStringLiteral("Wysyłanie dopisania do serwera Varno...")
                    : QStringLiteral("Wysyłanie pytania do serwera Varno..."));
    // Turns null when the window is destroyed, so the callback cannot reach a window that is gone.
    QPointer<TfrmAppQuestionAsk> self(this);
    TAppQuestionUpdater::StartSend(
        [server, product, token, databaseId, request, threadId, reply] {
            // A reply passes the content and the author; subject, area and technical information
            // stay behind.
            if (reply)
                return TAppQuestionUpdater::SendReply(server, product, token, databaseId, threadId,
                                                      request.Content, request.AuthorId, request.AuthorName);
            return TAppQuestionUpdater::SendQuestion(server, product, token, databaseId, request);
        },
        FCancel,
        [self](const TAppQuestionSendResult& AResult) {
            if (self)
                self->SendDone(AResult);
        });
}

void TfrmAppQuestionAsk::SendDone(const TAppQuestionSendResult& AResult)
{
    // Cleared first, so that UpdateControls enables the fields again and Execute no longer takes
    // the window for one that is still sending.
    FSending = false;
    FLastResult = AResult;
    // Done before success is checked, because a refused send may bring a limit too. A failure to
    // store it is logged and does not change the outcome of the send.
    if (AResult.Limit.Known()) {
        try {
            FRepository->SaveLimit(AResult.Limit);
        } catch (const std::exception&) {
            LogWarning(QStringLiteral("Pytania do Varno - zapis limitu: ") +
                       ExceptionText(std::current_exception()));
        }
    }
    UpdateControls();
    const bool reply = FMode == aqmReply;
    // The window stays open with the typed text, so the user can correct it or try again.
    if (!AResult.Succeeded()) {
        LogWarning(QStringLiteral("Pytania do Varno - wysyłanie: ") + AResult.Error);
        SetStatus(AResult.Error, true);
        return;
    }
    // The text has been accepted by now, so a failure here must not look like a failed send; the
    // next window merely shows the full notice again.
    try {
        FRepository->SetPrivacyShown(FSettings.UserId());
    } catch (const std::exception&) {
        LogWarning(QStringLiteral("Pytania do Varno - zapis informacji o danych: ") +
                   ExceptionText(std::current_exception()));
    }
    // Has to be set before the window closes, since Execute reads it as soon as exec returns.
    FSentId = AResult.Id;
    if (reply) {
        LogInfoFmt(QStringLiteral("Pytania do Varno: dopisano do pytania nr %d."), {FSentId});
        SetStatus(QStringLiteral("Wysłano dopisanie."));
    } else {
        LogInfoFmt(QStringLiteral("Pytania do Varno: wysłano pytanie nr %d."), {FSentId});
        SetStatus(Format(QStringLiteral("Wysłano pytanie nr %d."), {FSentId}));
    }
    // done ends the exec loop with mrOk, which Execute expects; a window shown without exec is
    // simply closed.
    if (isModal())
        done(mrOk);
    else
        close();
}

void TfrmAppQuestionAsk::UpdateControls()
{
    const bool editing = !FSending;
    if (FSubject)
        SetControlEnabled(FSubject, editing);
    if (FArea)
        SetControlEnabled(FArea, editing);
    SetControlEnabled(FContent, editing);
    SetControlEnabled(FSendButton, editing);
    FSendButton->setToolTip(FMode == aqmReply ? QStringLiteral("Wyślij dopisanie do Varno Software")
                                              : QStringLiteral("Wyślij pytanie do Varno Software"));
    // Stays enabled during a send, so the user can leave without waiting for the service.
    SetControlEnabled(FCancelButton, true);
}
