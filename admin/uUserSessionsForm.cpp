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
        return ::Confirm(AQuestion, QStringLiteral("Wylogowanie użytkownika"), false,
                         QStringLiteral("Wyloguj"));
    };

    TAppLayoutGroup* buttons = AddPanel(Body(), ldHorizontal);
    FRefreshButton = AddButton(buttons, QStringLiteral("Odśwież"), aiRefresh,
                               [this] { Guard([this] { LoadSessions(); }); });
    FLogoutButton = AddButton(buttons, QStringLiteral("Wyloguj"), aiLogout,
                              [this] { Guard([this] { LogoutSelected(); }); });
    FView = AddGrid(Body(), GridHeight);
    AddListColumn(FView, QStringLiteral("Id"), vtInteger, 0, true);
    AddListColumn(FView, QStringLiteral("Użytkownik"), vtString, 200);
    AddListColumn(FView, QStringLiteral("Login"), vtString, 120);
    AddListColumn(FView, QStringLiteral("Komputer"), vtString, 160);
    AddListDateTimeColumn(FView, QStringLiteral("Zalogowany od"), 140);
    AddListColumn(FView, QStringLiteral("Stan"), vtString, 180);
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    FSummary = AddLabel(Body(), QString(), true);
    AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    FTimer.setInterval(RefreshIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Guard([this] { LoadSessions(); }); });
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
    const int focused = ListFocusedInteger(FView, scId);
    FSessions.clear();
    QString error;
    if (CanManage()) {
        try {
            FSessions = FLock->Sessions();
        } catch (const std::exception& e) {
            FSessions.clear();
            error = QStringLiteral("Nie udało się odczytać zalogowanych użytkowników: ") + ExceptionText(e);
            LogError(error);
        }
    }
    SetListRecordCount(FView, int(FSessions.size()));
    for (int row = 0; row < FSessions.size(); ++row) {
        const TUserSessionEntry& entry = FSessions.at(row);
        SetListValue(FView, row, scId, entry.UserId);
        SetListValue(FView, row, scUserName, entry.UserName);
        SetListValue(FView, row, scLogin, entry.Login);
        SetListValue(FView, row, scComputer, entry.ComputerName);
        SetListDate(FView, row, scStartedAt,
                    entry.StartedAt.isValid() && entry.StartedAt.toMSecsSinceEpoch() > 0
                        ? SessionUtcToLocal(entry.StartedAt)
                        : QDateTime());
        SetListValue(FView, row, scState,
                     entry.IsCurrent         ? QStringLiteral("ten program")
                     : entry.LogoutRequested ? QStringLiteral("wylogowywanie...")
                                             : QString());
    }
    FView->ListModel()->Flush();
    if ((focused == 0 || !LocateListInteger(FView, focused, scId)) && !FSessions.isEmpty())
        LocateListInteger(FView, FSessions.first().UserId, scId);
    FSummary->setText(CanManage()
                          ? Format(QStringLiteral("Zalogowanych: %d. Jeden użytkownik może pracować w "
                                                  "programie tylko w jednym miejscu naraz; wylogowany "
                                                  "program uruchomi się ponownie z oknem logowania."),
                                   {int(FSessions.size())})
                          : QStringLiteral("Lista zalogowanych jest dostępna tylko dla administratora."));
    if (!error.isEmpty())
        ShowStatus(error, uskError);
    UpdateButtons();
}

int TfrmUserSessions::SelectedIndex() const
{
    const int id = ListFocusedInteger(FView, scId);
    if (id == 0)
        return -1;
    for (int index = 0; index < FSessions.size(); ++index)
        if (FSessions.at(index).UserId == id)
            return index;
    return -1;
}

bool TfrmUserSessions::SelectUser(int AUserId)
{
    const bool found = LocateListInteger(FView, AUserId, scId);
    UpdateButtons();
    return found;
}

void TfrmUserSessions::UpdateButtons()
{
    const int index = SelectedIndex();
    SetControlEnabled(FRefreshButton, CanManage());
    SetControlEnabled(FLogoutButton, CanManage() && index >= 0 && !FSessions.at(index).IsCurrent);
}

bool TfrmUserSessions::LogoutSelected()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0)
        return false;
    // The timer may reload the list while the question is shown: the entry is a copy.
    const TUserSessionEntry entry = FSessions.at(index);
    if (entry.IsCurrent) {
        ShowStatus(QStringLiteral("Nie można wylogować własnej sesji - użyj zmiany użytkownika."), uskError);
        return false;
    }
    const QString computer = entry.ComputerName.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (komputer ") + entry.ComputerName + QStringLiteral(")");
    if (!FConfirm ||
        !FConfirm(Format(QStringLiteral("Wylogować użytkownika %s%s? Zmiany niezapisane w oknach "
                                        "otwartych w jego programie mogą zostać utracone."),
                         {entry.UserName, computer})))
        return false;
    bool updated = false;
    try {
        if (!StoredUserIsAdministrator(FUsers, FCurrentUser.Id, WindowTitle)) {
            // The flag was taken away meanwhile: the window becomes what it is for anybody else.
            FCurrentUser.IsAdmin = false;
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
    return true;
}
