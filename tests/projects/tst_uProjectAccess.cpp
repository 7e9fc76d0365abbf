/*
 * Checks how a user's permissions become project, task and billing rights, and which users can be
 * offered as assignees of a task. Users and tasks are built in memory by small helpers. The
 * project functions are registered once before the tests, and each test then derives its access
 * object from a user and questions it.
 */
#include "projects/uProjectAccess.h"
#include "uTestSupport.h"

namespace {

// Grants rights on PROJECT_TASKS only; an empty set adds no permission entry at all. The login
// follows from the id, so user 1 is "u1".
TUser User(int AId, const QString& AName, TUserPermissions ATasks, bool AActive = true)
{
    TUser user;
    InitUser(user);
    user.Id = AId;
    user.Login = QStringLiteral("u%1").arg(AId);
    user.FullName = AName;
    user.IsActive = AActive;
    if (!ATasks.IsEmpty())
        user.Permissions = {{QStringLiteral("PROJECT_TASKS"), ATasks}};
    return user;
}

// An assignee id of 0 stands for a task nobody is assigned to.
TTask TaskOf(int AAssigneeId)
{
    TTask task;
    InitTask(task, 1, 1);
    task.AssigneeId = AAssigneeId;
    return task;
}

QList<int> IdsOf(const TUserArray& AUsers)
{
    QList<int> ids;
    for (const TUser& user : AUsers)
        ids.append(user.Id);
    return ids;
}

} // namespace

class TestProjectAccess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ClearAppFunctions();
        RegisterProjectFunctions(QStringLiteral("Projekty"));
    }

    void rightsOfAdministratorsAndInactiveUsers()
    {
        TUser admin = User(1, QStringLiteral("Anna Nowak"), {});
        // The user has no permission entries, so every right checked below comes from this flag.
        admin.IsAdmin = true;
        const TProjectAccess access = ProjectAccessOf(admin);
        QCOMPARE(access.UserId, 1);
        QCOMPARE(access.UserName, QStringLiteral("Anna Nowak (u1)"));
        const TUserPermissions all{upView, upAdd, upEdit, upDelete, upPrint};
        QCOMPARE(access.Projects, all);
        QCOMPARE(access.Tasks, all);
        QCOMPARE(access.Billing, all);
        QVERIFY(access.CanAddProject() && access.CanEditProject() && access.CanDeleteProject());
        QVERIFY(access.CanAddTask() && access.CanEditTask(TaskOf(0)) && access.CanDeleteTask());
        QVERIFY(access.CanViewBilling() && access.CanEditBilling() && access.CanAddBilling() &&
                access.CanDeleteBilling() && access.CanPrintBilling());

        // Being inactive outweighs being an administrator. TaskOf(1) is assigned to this very
        // user, so the assignee's right is lost as well.
        admin.IsActive = false;
        const TProjectAccess none = ProjectAccessOf(admin);
        QVERIFY(none.Projects.IsEmpty() && none.Tasks.IsEmpty() && none.Billing.IsEmpty());
        QVERIFY(!none.CanViewBilling());
        QVERIFY(!none.CanEditTask(TaskOf(1)));
    }

    void eachQuestionReadsItsOwnFunction()
    {
        TUser user = User(3, QStringLiteral("Jan"), {});
        // The two functions get different rights, so a question that read the wrong function would
        // give the wrong answer. PROJECT_TASKS is left out on purpose: adding projects must not
        // allow adding tasks.
        user.Permissions = {{QStringLiteral("PROJECTS"), {upAdd}},
                            {QStringLiteral("PROJECT_BILLING"), {upPrint}}};
        const TProjectAccess access = ProjectAccessOf(user);
        QVERIFY(access.CanAddProject());
        QVERIFY(!access.CanEditProject());
        QVERIFY(!access.CanAddTask());
        // Only upPrint was granted for billing, yet it is enough to view it; it does not extend to
        // editing.
        QVERIFY(access.CanViewBilling());
        QVERIFY(access.CanPrintBilling());
        QVERIFY(!access.CanEditBilling());
    }

    void assigneeMayEditWithTheViewRightAlone()
    {
        const TProjectAccess viewer = ProjectAccessOf(User(5, QStringLiteral("Jan"), {upView}));
        QVERIFY(viewer.CanEditTask(TaskOf(5)));
        QVERIFY(!viewer.CanEditTask(TaskOf(0)));
        QVERIFY(!viewer.CanEditTask(TaskOf(6)));

        TProjectAccess nobody = viewer;
        // With user id 0 the unassigned task would match by 0 == 0. An unknown user must not pass
        // as its assignee.
        nobody.UserId = 0;
        QVERIFY(!nobody.CanEditTask(TaskOf(0)));

        const TProjectAccess editor = ProjectAccessOf(User(5, QStringLiteral("Jan"), {upEdit}));
        // The edit right reaches tasks of other users, whereas being the assignee is worth nothing
        // without a right to tasks.
        QVERIFY(editor.CanEditTask(TaskOf(6)));
        const TProjectAccess noRight = ProjectAccessOf(User(5, QStringLiteral("Jan"), {}));
        QVERIFY(!noRight.CanEditTask(TaskOf(5)));
    }

    void assignableUsers()
    {
        const TUserArray users = {User(1, QStringLiteral("Zenon"), {upView}),
                                  User(2, QStringLiteral("Adam"), {upView}, false), // inactive
                                  User(3, QStringLiteral("barbara"), {upView}),
                                  User(4, QStringLiteral("Cezary"), {}), // no right
                                  User(5, QStringLiteral("Łukasz"), {upView, upEdit}),
                                  User(6, QStringLiteral("Lucyna"), {upView})};
        // The order ignores case and follows the Polish alphabet: barbara, Lucyna, Łukasz, Zenon.
        // Plain code point order would put Zenon before barbara and Łukasz last.
        QCOMPARE(IdsOf(AssignableUsers(users, 0)), (QList<int>{3, 6, 5, 1}));
        // The second argument names a user who stays in the list even when inactive (2) or without
        // the right (4), sorted in by name like the others.
        QCOMPARE(IdsOf(AssignableUsers(users, 2)), (QList<int>{2, 3, 6, 5, 1}));
        QCOMPARE(IdsOf(AssignableUsers(users, 4)), (QList<int>{3, 4, 6, 5, 1}));
        // User 1 is in the input twice and is also the one to keep, but must appear once.
        QCOMPARE(IdsOf(AssignableUsers(users + TUserArray{users.at(0)}, 1)), (QList<int>{3, 6, 5, 1}));

        // Equal names in another letter case keep their input order.
        TUser first = User(8, QStringLiteral("Ewa Lis"), {upView});
        // Without logins the two users differ only in id and letter case, so nothing but the input
        // order can decide between them.
        first.Login.clear();
        TUser second = User(7, QStringLiteral("EWA LIS"), {upView});
        second.Login.clear();
        QCOMPARE(IdsOf(AssignableUsers({first, second}, 0)), (QList<int>{8, 7}));
        QCOMPARE(IdsOf(AssignableUsers({second, first}, 0)), (QList<int>{7, 8}));
    }
};

ORVELA_TEST_MAIN(TestProjectAccess)
#include "tst_uProjectAccess.moc"
