#pragma once
// Who works in the program now, on which computer and since when, as the one-session-per-user
// lock records it, refreshed every 5 seconds. An administrator may ask the program of another
// user to log out: the request is written on that user's session row, and that program, which
// watches its row, ends its session within seconds.

#include "uUserAdminForm.h"

#include "access/uUser.h"
#include "access/uUserSessionLock.h"
#include "ui/uAppListModel.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <functional>

class QLabel;
class QPushButton;
class TUserRepository;

// The signed-in users as the sessions window lists them, one row per user (the user's id is the
// row's id), the start in local time.
class TUserSessionListModel : public TAppRecordListModel<TUserSessionEntry>
{
public:
    enum TColumn
    {
        scId,
        scUserName,
        scLogin,
        scComputer,
        scStartedAt,
        scState
    };

    explicit TUserSessionListModel(QObject* AParent = nullptr);

protected:
    TAppCell Value(const TUserSessionEntry& AEntry, int AColumn) const override;
    qint64 RecordId(const TUserSessionEntry& AEntry) const override { return AEntry.UserId; }
};

class TfrmUserSessions : public TUserAdminForm
{
    Q_OBJECT
public:
    // AUsers: the user store, asked again before a logout whether the signed-in user is still an
    // active administrator; without one nobody is logged out.
    TfrmUserSessions(QWidget* AOwner, TUserSessionLock* ALock, const TUser& ACurrentUser,
                     TUserRepository* AUsers);

    static void Execute(TUserSessionLock* ALock, const TUser& ACurrentUser, TUserRepository* AUsers);

    bool CanManage() const;
    void LoadSessions();
    int SelectedIndex() const;
    bool SelectUser(int AUserId);
    bool LogoutSelected();

    const QList<TUserSessionEntry>& Sessions() const { return FModel->Records(); }
    TAppListView* View() const { return FView; }
    QString SummaryText() const;
    QPushButton* RefreshButton() const { return FRefreshButton; }
    QPushButton* LogoutButton() const { return FLogoutButton; }
    QTimer& Timer() { return FTimer; }
    std::function<bool(const QString&)> Confirm() const { return FConfirm; }
    void SetConfirm(std::function<bool(const QString&)> AConfirm) { FConfirm = std::move(AConfirm); }

    static constexpr int RefreshIntervalMs = 5000;

private:
    void UpdateButtons();

    TUserSessionLock* FLock;
    TUser FCurrentUser;
    TUserRepository* FUsers;
    TUserSessionListModel* FModel = nullptr;
    TAppListView* FView = nullptr;
    QPushButton* FRefreshButton = nullptr;
    QPushButton* FLogoutButton = nullptr;
    QLabel* FSummary = nullptr;
    QTimer FTimer;
    std::function<bool(const QString&)> FConfirm;
};
