#pragma once
// Typed lists for the tests of the list grids and of windows that hold one, given to a grid the
// way list windows give theirs (TAppListView::SetSourceModel).

#include "ui/uAppListModel.h"
#include "ui/uAppListView.h"

#include <QString>
#include <QStringList>

// A list of names: one text column.
class TTestNameListModel : public TAppRecordListModel<QString>
{
public:
    enum TColumn
    {
        ncName
    };

    explicit TTestNameListModel(QObject* AParent, const QString& ACaption = QStringLiteral("Nazwa"),
                                int AWidth = 0)
        : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(ACaption, vtString, AWidth)});
    }

protected:
    TAppCell Value(const QString& AName, int) const override { return AName; }
};

// Gives the grid a list of the names (none: an empty list) under one column and shows it.
inline TTestNameListModel* ShowNames(TAppListView* AView, const QStringList& ANames = {},
                                     const QString& ACaption = QStringLiteral("Nazwa"), int AWidth = 0)
{
    auto* model = new TTestNameListModel(AView, ACaption, AWidth);
    model->SetRecords(ANames);
    AView->SetSourceModel(model);
    return model;
}
