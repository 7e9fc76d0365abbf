#pragma once
// The task board's list mode: the tasks as rows of a grid.

#include "projects/uProjectTypes.h"
#include "ui/uAppListModel.h"

#include <QDate>

// The tasks of list mode.
class TTaskListModel : public TAppRecordListModel<TTask>
{
public:
    enum TColumn
    {
        tcId,
        tcNumber,
        tcTitle,
        tcProject,
        tcColumn,
        tcStatus,
        tcAssignee,
        tcPriority,
        tcDueDate,
        tcParent,
        tcSubtasks
    };

    explicit TTaskListModel(QObject* AParent = nullptr);
    void SetToday(const QDate& AToday) { FToday = AToday; }

protected:
    TAppCell Value(const TTask& ATask, int AColumn) const override;

private:
    QDate FToday;
};
