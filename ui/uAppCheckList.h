#pragma once
// A list grid turned into a list of texts with a check box in front of each: a click on the box,
// a double click on the row or Space ticks or unticks it, and the window hears of every change
// the user makes. The window fills the texts and reads or sets the ticks through TAppCheckList.
//
//   TAppListView* grdCompanies = AddGrid(data, 160);
//   TAppCheckList::Configure(grdCompanies, "Firma");
//   TAppCheckList::SetItems(grdCompanies, names);
//   TAppCheckList::SetOnChange(grdCompanies, [this](int ARow, bool AChecked) { Changed(ARow); });
//
// The list keeps two columns of its own cells: position 0 the ticks (Boolean, an empty cell is
// unticked) and position 1 the texts. Rows are the records in the order SetItems gave them.

#include "uAppListView.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Told after the user ticked or unticked a row.
using TAppCheckListChange = std::function<void(int ARow, bool AChecked)>;

// The gestures of one configured list; its presence marks the list as configured.
class TAppCheckListHandler : public QObject
{
    Q_OBJECT
public:
    static TAppCheckListHandler* Find(const TAppListView* AView);
    TAppListView* View() const { return FView; }
    const TAppCheckListChange& OnChange() const { return FOnChange; }

protected:
    // What it does not act on goes on to the list as usual.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TAppCheckList;
    explicit TAppCheckListHandler(TAppListView* AView);
    bool MouseOnRow(QEvent* AEvent, bool ADoubleClick);

    TAppListView* FView;
    const QObject* FViewport;
    TAppCheckListChange FOnChange;
};

class TAppCheckList
{
public:
    static constexpr int CheckColumn = 0;
    static constexpr int TextColumn = 1;

    // Makes the list a check list with ATextCaption over its texts; a list already configured is
    // left as it is.
    static void Configure(TAppListView* AView, const QString& ATextCaption);
    // One unticked row per text.
    static void SetItems(TAppListView* AView, const QStringList& ATexts);
    static int Count(const TAppListView* AView);
    static bool IsChecked(const TAppListView* AView, int ARow);
    // From code: the window is not told.
    static void SetChecked(TAppListView* AView, int ARow, bool AChecked);
    // As the user's gesture: flips the tick and tells the window; false when nothing was done
    // (no such row, or the list is disabled).
    static bool Toggle(TAppListView* AView, int ARow);
    // Raises EInvalidOperation for a list that was not configured.
    static void SetOnChange(TAppListView* AView, TAppCheckListChange AOnChange);
    static void SetEnabled(TAppListView* AView, bool AEnabled);
};
