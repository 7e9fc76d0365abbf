#pragma once
// What the signed-in user may do with projects, tasks and billings: worked out once from the
// user's effective rights in the domain's three functions, then asked by every project, task and
// billing window before it offers or performs an action. A value: it does not follow later
// changes of the user's rights until it is built again.

#include "uProjectTypes.h"

#include "access/uUser.h"

struct TProjectAccess
{
    int UserId = 0;   // 0 when nobody is signed in
    QString UserName; // the author of comments and changes
    TUserPermissions Projects;
    TUserPermissions Tasks;
    TUserPermissions Billing;

    bool CanAddProject() const;
    bool CanEditProject() const;
    bool CanDeleteProject() const;
    bool CanAddTask() const;
    // The edit right, or the view right for the task's own assignee. Also the right to move the
    // task on the board.
    bool CanEditTask(const TTask& ATask) const;
    bool CanDeleteTask() const;
    // Also whether a project's budget rates, costs and revenues are shown.
    bool CanViewBilling() const;
    bool CanEditBilling() const;
    bool CanAddBilling() const;
    bool CanDeleteBilling() const;
    bool CanPrintBilling() const;
};

TProjectAccess ProjectAccessOf(const TUser& AUser);

// The users offered as a task's assignee: the active users who may view the task board, plus the
// present assignee (ACurrentAssigneeId, when not 0) even if deactivated or without the right. Each
// once, by display name ignoring case (Polish), equal names in input order.
TUserArray AssignableUsers(const TUserArray& AUsers, int ACurrentAssigneeId);
