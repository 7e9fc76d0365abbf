/*
 * Turns task records into the cells of the board's list mode. The constructor fixes the columns,
 * and Value then fills one cell at a time from the record and the date last given to SetToday.
 */
#include "uTaskListModel.h"

#include "foundation/uAppFormat.h"

TTaskListModel::TTaskListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // The order must match TColumn, because Value switches on a column's position; a column added
    // in one place only would put values under the wrong captions.
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Numer"), vtString, 80),
                ListColumn(QStringLiteral("Tytuł"), vtString, 260),
                ListColumn(QStringLiteral("Projekt"), vtString, 160),
                ListColumn(QStringLiteral("Kolumna"), vtString, 120),
                ListColumn(QStringLiteral("Status"), vtString, 100),
                ListColumn(QStringLiteral("Wykonawca"), vtString, 150),
                ListColumn(QStringLiteral("Priorytet"), vtString, 80),
                ListColumn(QStringLiteral("Termin"), vtDate, 85),
                ListColumn(QStringLiteral("Zadanie nadrzędne"), vtString, 180),
                ListColumn(QStringLiteral("Podzadania"), vtString, 80)});
}

TAppCell TTaskListModel::Value(const TTask& ATask, int AColumn) const
{
    switch (AColumn) {
    case tcId:
        return qint64(ATask.Id);
    case tcNumber:
        return ATask.NumberText();
    case tcTitle:
        return ATask.Title;
    case tcProject:
        return ATask.ProjectName;
    case tcColumn:
        return ATask.ColumnName;
    case tcStatus:
        // The status depends on the date too, and FToday is a null date until SetToday is called.
        return TaskStatusCaption(ATask.DisplayStatus(FToday));
    case tcAssignee:
        return ATask.AssigneeName;
    case tcPriority:
        return TaskPriorityCaption(ATask.Priority);
    case tcDueDate:
        return ATask.DueDate;
    case tcParent:
        // Parent number 12 in project ABC gives "ABC-12" and the parent's title; the code is the
        // subtask's own ProjectCode.
        return ATask.IsSubtask() ? Format(QStringLiteral("%s-%d %s"),
                                          {ATask.ProjectCode, ATask.ParentNumber, ATask.ParentTitle})
                                 : QString();
    case tcSubtasks:
        // Two of five done shows "2/5"; a task without subtasks shows an empty cell, not "0/0".
        return ATask.SubtaskCount > 0
                   ? Format(QStringLiteral("%d/%d"), {ATask.SubtaskDoneCount, ATask.SubtaskCount})
                   : QString();
    default:
        return {};
    }
}
