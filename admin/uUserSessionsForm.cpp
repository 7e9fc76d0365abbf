/*
 * Lists the sessions that the session lock reports and lets an active administrator ask another
 * user's program to log out. LoadSessions runs once from the constructor, then from a timer, the
 * refresh button and after logout attempts; it replaces the records but keeps the focus by user
 * id. LogoutSelected works on a copied entry: it asks the question, checks the stored user again
 * and only then passes the request to the lock. If the administrator right has gone, the timer
 * stops and the list is emptied.
 */
#include "uUserSessionsForm.h"

#include "access/uUserRepository.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "ui/uAppDialog.h"
#include "ui/uAppUi.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 860;
constexpr int GridHeight = 300;
const QString WindowTitle = QStringLiteral("Zalogowani użytkownicy");

} // namespace

TUserSessionListModel::TUserSessionListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // Value casts the column number to TColumn, so this order and the order of the enum must stay
    // the same.
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Użytkownik"), vtString, 200),
                ListColumn(QStringLiteral("Login"), vtString, 120),
                ListColumn(QStringLiteral("Komputer"), vtString, 160),
                ListColumn(QStringLiteral("Zalogowany od"), vtDateTime, 140),
                ListColumn(QStringLiteral("Stan"), vtString, 180)});
}

TAppCell TUserSessionListModel::Value(const TUserSessionEntry& AEntry, int AColumn) const
{
    switch (TColumn(AColumn)) {
    case scId:
        return AEntry.UserId;
    case scUserName:
        return AEntry.UserName;
    case scLogin:
        return AEntry.Login;
    case scComputer:
        return AEntry.ComputerName;
    case scStartedAt:
        // A start the lock never wrote (the epoch) is no moment to show.
        return AEntry.StartedAt.isValid() && AEntry.StartedAt.toMSecsSinceEpoch() > 0
                   ? SessionUtcToLocal(AEntry.StartedAt)
                   : QDateTime();
    case scState:
        // The own session is tested first: an entry that is both current and asked to log out
        // reads "ten program". An ordinary session of somebody else has an empty state.
        return AEntry.IsCurrent         ? QStringLiteral("ten program")
               : AEntry.LogoutRequested ? QStringLiteral("wylogowywanie...")
                                        : QString();
    }
    return {};
}

TfrmUserSessions::TfrmUserSessions(QWidget* AOwner, TUserSessionLock* ALock, const TUser& ACurrentUser,
                                   TUserRepository* AUsers)
    : TUserAdminForm(AOwner, WindowTitle, QStringLiteral(" ")), FLock(ALock), FCurrentUser(ACurrentUser),
      FUsers(AUsers)
{
    InitializeAppUi();
    setObjectName(QStringLiteral("frmUserSessions"));
    SubtitleText()->clear();
    resize(ClientWidth, height());
    FConfirm = [](const QString& AQuestion) {
        // The qualifier selects the global function; the plain name would find the member
        // Confirm().
        return ::Confirm(AQuestion, QStringLiteral("Wylogowanie użytkownika"), false,
                         QStringLiteral("Wyloguj"));
    };

    TAppLayoutGroup* buttons = AddPanel(Body(), ldHorizontal);
    FRefreshButton = AddButton(buttons, QStringLiteral("Odśwież"), aiRefresh,
                               [this] { RunCommand([this] { LoadSessions(); }); });
    FLogoutButton = AddButton(buttons, QStringLiteral("Wyloguj"), aiLogout,
                              [this] { RunCommand([this] { LogoutSelected(); }); });
    FView = AddGrid(Body(), GridHeight);
    FModel = new TUserSessionListModel(this);
    FView->SetSourceModel(FModel);
    // The connection belongs to the selection model the view has at this moment, so it is made
    // after SetSourceModel.
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    FSummary = AddLabel(Body(), QString(), true);
    AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    FTimer.setInterval(RefreshIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { RunCommand([this] { LoadSessions(); }); });
    // The first load does not wait for the timer. The timer is started only for somebody who may
    // manage, as for others a tick could only empty an empty list again.
    LoadSessions();
    if (CanManage())
        FTimer.start();
}

void TfrmUserSessions::Execute(TUserSessionLock* ALock, const TUser& ACurrentUser, TUserRepository* AUsers)
{
    InitializeAppUi();
    TfrmUserSessions form(nullptr, ALock, ACurrentUser, AUsers);
    form.exec();
}

bool TfrmUserSessions::CanManage() const
{
    return FLock && FCurrentUser.IsAdmin && FCurrentUser.IsActive;
}

QString TfrmUserSessions::SummaryText() const
{
    return FSummary->text();
}

void TfrmUserSessions::LoadSessions()
{
    // The user id is remembered, not the row number, because sessions may appear or vanish between
    // two loads and shift the rows.
    const qint64 focused = ListFocusedId(FView);
    QList<TUserSessionEntry> sessions;
    QString error;
    if (CanManage()) {
        // A failed read is handled here, so the method still reaches the end: the list is emptied,
        // the error logged and shown, and the buttons updated. The timer keeps running, so the
        // next tick tries again.
        try {
            sessions = FLock->Sessions();
        } catch (const std::exception& e) {
            sessions.clear();
            error = QStringLiteral("Nie udało się odczytać zalogowanych użytkowników: ") + ExceptionText(e);
            LogError(error);
        }
    }
    FModel->SetRecords(sessions);
    // If user 7 had the focus and is still listed, the focus stays there; if only 4 and 9 are
    // left, it moves to the first row. An empty list is left without a focus.
    if ((focused == 0 || !LocateListId(FView, focused)) && !sessions.isEmpty())
        LocateListId(FView, sessions.first().UserId);
    FSummary->setText(CanManage()
                          ? Format(QStringLiteral("Zalogowanych: %d. Jeden użytkownik może pracować w "
                                                  "programie tylko w jednym miejscu naraz; wylogowany "
                                                  "program uruchomi się ponownie z oknem logowania."),
                                   {int(sessions.size())})
                          : QStringLiteral("Lista zalogowanych jest dostępna tylko dla administratora."));
    if (!error.isEmpty())
        ShowStatus(error, uskError);
    UpdateButtons();
}

int TfrmUserSessions::SelectedIndex() const
{
    const qint64 id = ListFocusedId(FView);
    // Id 0 means that no row is focused and gives -1, which callers test before they ask for a
    // record.
    return id == 0 ? -1 : FModel->RowOfId(id);
}

bool TfrmUserSessions::SelectUser(int AUserId)
{
    const bool found = LocateListId(FView, AUserId);
    UpdateButtons();
    return found;
}

void TfrmUserSessions::UpdateButtons()
{
    const int index = SelectedIndex();
    SetControlEnabled(FRefreshButton, CanManage());
    // The index test must stand before Record(index), since there is no record to read at -1.
    SetControlEnabled(FLogoutButton, CanManage() && index >= 0 && !FModel->Record(index).IsCurrent);
}

bool TfrmUserSessions::LogoutSelected()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0)
        return false;
    // The timer may reload the list while the question is shown: the entry is a copy.
    const TUserSessionEntry entry = FModel->Record(index);
    // The disabled button is not the only guard: the method is public and can be called directly,
    // so the own session is refused here too.
    if (entry.IsCurrent) {
        ShowStatus(QStringLiteral("Nie można wylogować własnej sesji - użyj zmiany użytkownika."), uskError);
        return false;
    }
    // The text carries its own leading space, so "%s%s" needs none. User kasa1 on PC-4 becomes
    // "kasa1 (komputer PC-4)", and without a computer name just "kasa1". The log line below uses
    // it the same way.
    const QString computer = entry.ComputerName.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (komputer ") + entry.ComputerName + QStringLiteral(")");
    if (!FConfirm ||
        !FConfirm(Format(QStringLiteral("Wylogować użytkownika %s%s? Zmiany niezapisane w oknach "
                                        "otwartych w jego programie mogą zostać utracone."),
                         {entry.UserName, computer})))
        return false;
    bool updated = false;
    // The block covers both the check of the stored user and the request, so a failure in either
    // is logged, shown and ends the command without a logout being reported.
    try {
        if (!StoredUserIsAdministrator(FUsers, FCurrentUser.Id, WindowTitle)) {
            // The flag was taken away meanwhile: the window becomes what it is for anybody else.
            FCurrentUser.IsAdmin = false;
            // Nothing starts the timer again after this, as its only start is in the constructor.
            // The reload then finds CanManage false and clears the rows.
            FTimer.stop();
            LoadSessions();
            ShowStatus(QStringLiteral("Wylogować innego użytkownika może tylko administrator."), uskError);
            return false;
        }
        updated = FLock->RequestLogout(entry.UserId, FCurrentUser.DisplayName());
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Nie udało się wylogować użytkownika %s: %s"), {entry.Login, message});
        ShowStatus(QStringLiteral("Nie udało się wylogować użytkownika: ") + message, uskError);
        return false;
    }
    // False from the lock is treated as a session that ended in the meantime, for example while
    // the question was open; the reload brings the list up to date.
    if (!updated) {
        LoadSessions();
        ShowStatus(Format(QStringLiteral("Użytkownik %s nie jest już zalogowany."), {entry.UserName}),
                   uskInfo);
        return false;
    }
    LogInfoFmt(QStringLiteral("Administrator %s wylogował użytkownika %s%s."),
               {FCurrentUser.Login, entry.Login, computer});
    LoadSessions();
    ShowStatus(Format(QStringLiteral("Wysłano wylogowanie użytkownika %s - jego program wyloguje się w ciągu "
                                     "kilku sekund."),
                      {entry.UserName}),
               uskInfo);
    // True means the request was accepted, not that the other program has already ended its
    // session.
    return true;
}
