#pragma once
// The program's database for the billing windows: company Varno, the client project WWW of
// ACME billed at 125 zł an hour on actual hours, and finished tasks put in where a test needs
// them.

#include "../projects/uProjectStoreFixture.h"
#include "foundation/uAppRegistry.h"
#include "projects/uProjectAccess.h"

const QDate BillingToday(2026, 3, 10);

inline TProjectAccess BillingAccess(TUserPermissions ABilling)
{
    TProjectAccess access;
    access.UserId = 1;
    access.UserName = QStringLiteral("Anna Nowak");
    access.Projects = {upView};
    access.Tasks = {upView};
    access.Billing = ABilling;
    return access;
}

inline const TUserPermissions AllBillingRights{upView, upAdd, upEdit, upDelete, upPrint};

// Each case opens its windows as built, not as an earlier case left their placement and grids.
inline void ClearWindowSettings()
{
    const auto registry = OpenUserRegistry();
    registry->remove(QStringLiteral("Okna"));
    registry->remove(QStringLiteral("Listy"));
    registry->sync();
}

class TBillingDatabase : public TProjectStoreDatabase
{
public:
    TBillingDatabase()
    {
        Clock = QDateTime(BillingToday, QTime(9, 0));
        Store->Companies().FindById(CompanyId, Company);
        Www = ClientProject(QStringLiteral("WWW"), QStringLiteral("ACME"), C("125"));
    }

    TProject ClientProject(const QString& ACode, const QString& AClient, Currency ARate,
                           TBillingBasis ABasis = bbActual)
    {
        TProject project = NewProject(ACode);
        project.State = pstActive;
        project.ClientName = AClient;
        project.ClientRate = ARate;
        project.BillingBasis = ABasis;
        Store->Board().SaveProject(project, QStringLiteral("Tester"));
        return project;
    }

    int DoneColumn(int AProjectId)
    {
        for (const TProjectColumn& column : Columns(AProjectId))
            if (column.Kind == bckDone)
                return column.Id;
        return 0;
    }

    // A finished, billable task with its hours.
    int DoneTask(const TProject& AProject, const QString& ATitle, Currency AActualHours,
                 Currency APlannedHours = Currency())
    {
        TTaskRow row;
        row.ColumnId = DoneColumn(AProject.Id);
        row.Title = ATitle;
        row.ActualHours = AActualHours;
        row.PlannedHours = APlannedHours;
        row.CompletedAt = QDateTime(BillingToday.addDays(-1), QTime(16, 0));
        return AddTask(AProject.Id, row);
    }

    // A billing of the tasks, stored as the editor stores it.
    TProjectBilling SaveBilling(const TTaskIds& ATaskIds, const QString& AClient = QStringLiteral("ACME"))
    {
        TProjectBilling billing;
        InitBilling(billing, CompanyId, BillingToday, bbActual);
        billing.ClientName = AClient;
        for (int id : ATaskIds) {
            TProjectBillingLine line;
            line.TaskId = id;
            billing.Lines.append(line);
        }
        Store->Billings().SaveBilling(billing, QStringLiteral("Tester"));
        return billing;
    }

    TProjectBilling Stored(int AId)
    {
        TProjectBilling billing;
        Store->Billings().FindBilling(AId, billing);
        return billing;
    }

    TCompany Company;
    TProject Www;
};
