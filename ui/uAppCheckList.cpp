/*
 * Turns a list view into a check list whose ticks live in the view's own list model. Configure
 * lays out the two columns and attaches one TAppCheckListHandler, which filters the view's events
 * and holds the window's callback. Mouse and Space gestures end in Toggle, which writes the tick
 * through SetChecked and then tells the window. Configure has to come before SetOnChange, since
 * the callback has no other home than the handler.
 */
#include "uAppCheckList.h"

#include "foundation/uAppException.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr int CheckWidth = 28; // at 100 %

} // namespace

// Mouse events of an item view arrive at its viewport and key presses at the view itself, so both
// are filtered. The view is the parent, which frees the handler with it and lets Find reach it as
// a direct child.
TAppCheckListHandler::TAppCheckListHandler(TAppListView* AView)
    : QObject(AView), FView(AView), FViewport(AView->viewport())
{
    setObjectName(QStringLiteral("AppCheckListHandler"));
    AView->viewport()->installEventFilter(this);
    AView->installEventFilter(this);
}

TAppCheckListHandler* TAppCheckListHandler::Find(const TAppListView* AView)
{
    return AView ? AView->findChild<TAppCheckListHandler*>(QStringLiteral("AppCheckListHandler"),
                                                           Qt::FindDirectChildrenOnly)
                 : nullptr;
}

bool TAppCheckListHandler::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Compared by the pointer kept, not asked of the view: the view's children still get events
    // while the view itself is being destroyed.
    if (AWatched == FViewport) {
        if (AEvent->type() == QEvent::MouseButtonPress)
            return MouseOnRow(AEvent, false);
        if (AEvent->type() == QEvent::MouseButtonDblClick)
            return MouseOnRow(AEvent, true);
    } else if (AWatched == FView && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        // The keypad flag is masked out, but Space with Shift, Ctrl or Alt still goes on to the
        // list.
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const int row = FView->RecordOf(FView->currentIndex());
            if (row >= 0) {
                TAppCheckList::Toggle(FView, row);
                return true;
            }
        }
    }
    return QObject::eventFilter(AWatched, AEvent);
}

// On the box, the first press of a double click ticks and the double click itself unticks, so the
// row ends as it began. On the text, the press passes through and only the double click toggles.
bool TAppCheckListHandler::MouseOnRow(QEvent* AEvent, bool ADoubleClick)
{
    auto* mouse = static_cast<QMouseEvent*>(AEvent);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QModelIndex index = FView->indexAt(mouse->position().toPoint());
    const int row = FView->RecordOf(index);
    // A single click ticks only on the box; elsewhere it only focuses the row.
    if (row < 0 || (!ADoubleClick && index.column() != TAppCheckList::CheckColumn))
        return false;
    // The press is consumed below, so the list will not move its current row itself. It is moved
    // here first, and the callback already finds the clicked row current.
    FView->selectionModel()->setCurrentIndex(index,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TAppCheckList::Toggle(FView, row);
    return true;
}

void TAppCheckList::Configure(TAppListView* AView, const QString& ATextCaption)
{
    if (!AView || TAppCheckListHandler::Find(AView))
        return;
    AView->SetSourceModel(AView->ListModel());
    AView->ListModel()->Clear();
    ConfigureListView(AView);
    AView->SetEmptyText(QStringLiteral("<Brak pozycji>"));
    TAppListColumn check = ListColumn(QString(), vtBoolean, CheckWidth);
    check.FixedWidth = true;
    check.HeaderHint = QStringLiteral("Zaznaczenie (kliknięcie, dwuklik wiersza albo Spacja)");
    AView->ListModel()->AddColumn(check);
    AView->ListModel()->AddColumn(ListColumn(ATextCaption, vtString));
    AView->FitColumns();
    new TAppCheckListHandler(AView);
}

// Each row is written as unticked, so calling this again loses earlier ticks even where the texts
// are the same. The callback is not called.
void TAppCheckList::SetItems(TAppListView* AView, const QStringList& ATexts)
{
    if (!AView)
        return;
    TAppListModel* cells = AView->ListModel();
    cells->SetRecordCount(int(ATexts.size()));
    for (int row = 0; row < ATexts.size(); ++row) {
        cells->SetValue(row, CheckColumn, false);
        cells->SetValue(row, TextColumn, ATexts.at(row));
    }
    cells->Flush();
}

int TAppCheckList::Count(const TAppListView* AView)
{
    return AView ? ListRecordCount(AView) : 0;
}

bool TAppCheckList::IsChecked(const TAppListView* AView, int ARow)
{
    return AView && GetListValue(AView, ARow, CheckColumn).toBool();
}

void TAppCheckList::SetChecked(TAppListView* AView, int ARow, bool AChecked)
{
    if (!AView || ARow < 0 || ARow >= Count(AView))
        return;
    AView->ListModel()->SetValue(ARow, CheckColumn, AChecked);
    AView->ListModel()->Flush();
}

bool TAppCheckList::Toggle(TAppListView* AView, int ARow)
{
    // The enabled state is tested here and not in SetChecked, so code can still set ticks on a
    // disabled list.
    if (!AView || ARow < 0 || ARow >= Count(AView) || !AView->isEnabled())
        return false;
    const bool checked = !IsChecked(AView, ARow);
    SetChecked(AView, ARow, checked);
    const TAppCheckListHandler* handler = TAppCheckListHandler::Find(AView);
    // A copy: the window may set another callback while it is told.
    if (const TAppCheckListChange change = handler ? handler->OnChange() : nullptr)
        change(ARow, checked);
    return true;
}

void TAppCheckList::SetOnChange(TAppListView* AView, TAppCheckListChange AOnChange)
{
    // Find returns null for a null view too, so that case raises the same exception.
    TAppCheckListHandler* handler = TAppCheckListHandler::Find(AView);
    if (!handler)
        throw EInvalidOperation(QStringLiteral("Lista do zaznaczania bez TAppCheckList.Configure."));
    handler->FOnChange = std::move(AOnChange);
}

void TAppCheckList::SetEnabled(TAppListView* AView, bool AEnabled)
{
    if (AView)
        AView->setEnabled(AEnabled);
}
