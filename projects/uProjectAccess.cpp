/*
 * Reduces a user's effective permissions to a plain value and answers questions about projects,
 * tasks and billings from it. ProjectAccessOf looks up three function codes and stores one
 * permission set for each; the Can methods then test those stored sets without going back to the
 * user. AssignableUsers stands apart: it filters and sorts full user records.
 */
#include "uProjectAccess.h"

#include "foundation/uAppText.h"

#include <algorithm>

TProjectAccess ProjectAccessOf(const TUser& AUser)
{
    TProjectAccess access;
    access.UserId = AUser.Id;
    access.UserName = AUser.DisplayName();
    access.Projects = AUser.EffectivePermissions(QString::fromLatin1(ProjectsFunctionCode));
    access.Tasks = AUser.EffectivePermissions(QString::fromLatin1(ProjectTasksFunctionCode));
    access.Billing = AUser.EffectivePermissions(QString::fromLatin1(ProjectBillingFunctionCode));
    return access;
}

bool TProjectAccess::CanAddProject() const
{
    return Projects.Contains(upAdd);
}

bool TProjectAccess::CanEditProject() const
{
    return Projects.Contains(upEdit);
}

bool TProjectAccess::CanDeleteProject() const
{
    return Projects.Contains(upDelete);
}

bool TProjectAccess::CanAddTask() const
{
    return Tasks.Contains(upAdd);
}

bool TProjectAccess::CanEditTask(const TTask& ATask) const
{
    if (Tasks.Contains(upEdit))
        return true;
    // Without the UserId test, a value built for nobody (UserId 0) could match a task whose
    // AssigneeId is 0 too.
    return Tasks.Contains(upView) && UserId != 0 && ATask.AssigneeId == UserId;
}

bool TProjectAccess::CanDeleteTask() const
{
    return Tasks.Contains(upDelete);
}

bool TProjectAccess::CanViewBilling() const
{
    return Billing.Contains(upView);
}

bool TProjectAccess::CanEditBilling() const
{
    return Billing.Contains(upEdit);
}

bool TProjectAccess::CanAddBilling() const
{
    return Billing.Contains(upAdd);
}

bool TProjectAccess::CanDeleteBilling() const
{
    return Billing.Contains(upDelete);
}

bool TProjectAccess::CanPrintBilling() const
{
    return Billing.Contains(upPrint);
}

TUserArray AssignableUsers(const TUserArray& AUsers, int ACurrentAssigneeId)
{
    const QString tasks = QString::fromLatin1(ProjectTasksFunctionCode);
    TUserArray result;
    for (const TUser& user : AUsers) {
        const bool offered = (user.IsActive && user.CanView(tasks)) ||
                             (ACurrentAssigneeId != 0 && user.Id == ACurrentAssigneeId);
        // The search runs over the result, so a repeated Id is dropped only after its first
        // accepted entry.
        if (offered && IndexOfUser(result, user.Id) < 0)
            result.append(user);
    }
    // A plain std::sort could swap users whose names compare equal.
    std::stable_sort(result.begin(), result.end(), [](const TUser& A, const TUser& B) {
        return CompareTextLocale(A.DisplayName(), B.DisplayName()) < 0;
    });
    return result;
}
