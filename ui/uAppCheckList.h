#pragma once
// A list grid turned into a list of texts with a check box in front of each: ticked by a click
// on the box, a double click on the row or Space, and telling the window of every change the
// user makes. The window fills the texts and reads or sets the ticks through the class.
//
//   TAppCheckList::Configure(view, "Rola");
//   TAppCheckList::SetItems(view, names);
//   TAppCheckList::SetOnChange(view, [this](int ARow, bool AChecked) { ... });

#include "uAppListView.h"

#include "foundation/uAppException.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

ORVELA_EXCEPTION(EInvalidOperation, EAppException);

// Called after the user toggled a row, with the row and its new state.
using TAppCheckListChange = std::function<void(int ARow, bool AChecked)>;

class TAppCheckList
{
public:
    // Position 0 the check column, position 1 the text column of that caption. A view that
    // is already a check list is left as it is.
    static void Configure(TAppListView* AView, const QString& ATextCaption);
    // One unticked row per text.
    static void SetItems(TAppListView* AView, const QStringList& ATexts);
    static int Count(const TAppListView* AView);
    static bool IsChecked(const TAppListView* AView, int ARow);
    // From code: the window is not told.
    static void SetChecked(TAppListView* AView, int ARow, bool AValue);
    // Flips the tick and tells the window; false when nothing was done (no such row, disabled).
    static bool Toggle(TAppListView* AView, int ARow);
    // Raises EInvalidOperation for a view that is no check list.
    static void SetOnChange(TAppListView* AView, TAppCheckListChange AOnChange);
    static void SetEnabled(TAppListView* AView, bool AEnabled);
    static bool IsConfigured(const TAppListView* AView);
};

// Owned by the view: takes the view's clicks and Space.
class TAppCheckListHandler : public QObject
{
    Q_OBJECT
public:
    explicit TAppCheckListHandler(TAppListView* AView);
    static TAppCheckListHandler* Find(const TAppListView* AView);
    TAppCheckListChange OnChange;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    TAppListView* FView;
};
