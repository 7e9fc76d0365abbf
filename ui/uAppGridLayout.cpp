/*
 * Gives the list grids of a window a right-click header menu and a column layout that is kept
 * between showings. A hook run before a window is shown finds its grids, attaches the menu,
 * records the program's own layout as the default and then applies the stored one. The records
 * live in a saver object, a child of the window, which writes the layouts back when the program
 * hides the window. The menu and the reset look those records up through the same saver. A changed
 * column set makes a record stale until the next show captures it anew.
 */
#include "uAppGridLayout.h"

#include "uAppFormState.h"
#include "uAppListView.h"
#include "uAppScale.h"

#include "foundation/uLookup3.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

namespace {

// Both names are lookup keys: the Find methods locate the existing helper by them, which keeps a
// repeated show from creating a second one.
const QString SaverName = QStringLiteral("AppGridLayoutSaver");
const QString MenuName = QStringLiteral("AppGridHeaderMenu");
bool GInstalled = false;

QString MenuCaption(const QString& AText)
{
    // Shown literally: an ampersand is not a hot key here.
    QString text = AText;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

// Hidden is the model's own flag, which takes a column out of the user's reach for good;
// isColumnHidden is the view's current state, which the user may switch.
bool OfferedToUser(const TAppListView* AView, int AColumn)
{
    const TAppListModelBase* model = AView->SourceModel();
    return AColumn >= 0 && AColumn < model->ColumnCount() && !model->Column(AColumn).Hidden;
}

// The list grids of a window, depth first in child order; not those of windows inside it.
void CollectViews(QObject* AParent, QList<TAppListView*>& AViews)
{
    // Recursion skips child widgets that are windows, as those get their own saver when they are
    // shown.
    for (QObject* child : AParent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        if (auto* view = qobject_cast<TAppListView*>(widget))
            AViews << view;
        CollectViews(widget, AViews);
    }
}

// Windows of the same class share this key, so a layout stored by one is picked up by the next. A
// class without Q_OBJECT reports the name of its nearest base that has it.
QString LayoutKey(const QWidget* AWindow)
{
    return QStringLiteral("Listy\\") + ProgramName() + QLatin1Char('\\') +
           QLatin1String(AWindow->metaObject()->className());
}

} // namespace

// Fingerprint of the column set: the count, then the captions in model order, for example
// "2|Kod|Nazwa". Widths, order and visibility do not enter it, so the user's changes leave it as
// it is.
QString ColumnsText(const TAppListView* AView)
{
    const TAppListModelBase* model = AView->SourceModel();
    QString text = QString::number(model->ColumnCount());
    for (int column = 0; column < model->ColumnCount(); ++column)
        text += QLatin1Char('|') + model->Column(column).Caption;
    return text;
}

int CustomizableVisibleCount(const TAppListView* AView)
{
    int count = 0;
    for (int column = 0; column < AView->SourceModel()->ColumnCount(); ++column)
        if (OfferedToUser(AView, column) && !AView->isColumnHidden(column))
            ++count;
    return count;
}

bool SetColumnVisible(TAppListView* AView, int AColumn, bool AVisible)
{
    // The last test catches a column already in the wanted state: hidden is true and AVisible is
    // false, so both sides are true and nothing is done.
    if (!AView || !OfferedToUser(AView, AColumn) || AView->isColumnHidden(AColumn) == !AVisible)
        return false;
    // The column to be hidden is still counted here, so a count of 1 means it is the last one, and
    // hiding it would leave the grid without a column to show.
    if (!AVisible && CustomizableVisibleCount(AView) <= 1)
        return false;
    AView->setColumnHidden(AColumn, !AVisible);
    AView->FitColumns();
    return true;
}

void BestFitColumns(TAppListView* AView)
{
    TAppListModelBase* model = AView->SourceModel();
    const QHeaderView* header = AView->horizontalHeader();
    const int percent = FormScalePercent(AView);
    for (int column = 0; column < model->ColumnCount(); ++column) {
        if (AView->isColumnHidden(column))
            continue;
        // The view measures its header and the cells it shows.
        AView->resizeColumnToContents(column);
        const int needed = header->sectionSize(column);
        // The section is measured in scaled pixels while the model keeps the width at 100 percent:
        // 150 pixels at a scale of 125 percent are stored as 120.
        if (needed > 0)
            model->Column(column).Width = MulDiv(needed, 100, percent);
    }
    AView->FitColumns();
}

// Name must hold the plain grid name on entry, since the suffix is appended to it; a second call
// without resetting it would add a second suffix.
void TAppGridLayoutEntry::Capture()
{
    Columns = ColumnsText(View);
    Offered.clear();
    QString ids;
    const QHeaderView* header = View->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!View->isColumnHidden(column)) {
            Offered.push_back(column);
            ids += QLatin1Char('|') + QString::number(column);
        }
    }
    // The hash covers the columns and which of them are visible, in visual order. When the
    // program's default changes, the name changes too, and a layout stored for the old default is
    // no longer found. A hash of 1A2B gives the suffix "_00001A2B".
    const quint32 hash = HashLittleText(Columns + QLatin1Char('#') + ids, 0);
    Name += QStringLiteral("_%1").arg(hash, 8, 16, QLatin1Char('0')).toUpper();
    Default = TAppFormState::GridLayoutText(View);
}

bool TAppGridLayoutEntry::SaveAllowed() const
{
    // A grid that was freed, or whose columns were replaced since the capture, is not stored: its
    // layout would land under a name made for other columns.
    return View && ColumnsText(View) == Columns;
}

TAppGridLayoutSaver::TAppGridLayoutSaver(QWidget* AWindow) : QObject(AWindow)
{
    setObjectName(SaverName);
    AWindow->installEventFilter(this);
}

TAppGridLayoutSaver* TAppGridLayoutSaver::Find(const QWidget* AWindow)
{
    return AWindow ? AWindow->findChild<TAppGridLayoutSaver*>(SaverName, Qt::FindDirectChildrenOnly)
                   : nullptr;
}

TAppGridLayoutSaver* TAppGridLayoutSaver::Ensure(QWidget* AWindow)
{
    TAppGridLayoutSaver* saver = Find(AWindow);
    return saver ? saver : new TAppGridLayoutSaver(AWindow);
}

TAppGridLayoutEntry* TAppGridLayoutSaver::EntryOf(const TAppListView* AView) const
{
    // The first test matters for a null AView, which would otherwise match the entry of a freed
    // grid.
    for (const auto& entry : FEntries)
        if (entry->View && entry->View == AView)
            return entry.get();
    return nullptr;
}

TAppGridLayoutEntry* TAppGridLayoutSaver::Add(TAppListView* AView)
{
    // Grids freed meanwhile leave no entry behind.
    std::erase_if(FEntries, [](const auto& AEntry) { return !AEntry->View; });
    // Entries are allocated one by one, so pointers to the entries of living grids stay valid
    // while the list grows.
    FEntries.push_back(std::make_unique<TAppGridLayoutEntry>());
    FEntries.back()->View = AView;
    return FEntries.back().get();
}

void TAppGridLayoutSaver::SaveAll()
{
    for (const auto& entry : FEntries) {
        if (!entry->SaveAllowed())
            continue;
        try {
            TAppFormState::StoreGrid(entry->View, entry->Key, entry->Name);
        } catch (...) {
            // One grid that cannot be stored does not keep the others from it.
        }
    }
}

bool TAppGridLayoutSaver::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Closing the window (or destroying it while shown) hides it by the program's hand; a window
    // minimised by the user is hidden by the system and stays open.
    if (AWatched == parent() && AEvent->type() == QEvent::Hide && !AEvent->spontaneous())
        SaveAll();
    return false;
}

TAppGridLayoutEntry* TAppGridLayout::FindEntry(const TAppListView* AView)
{
    if (!AView)
        return nullptr;
    const TAppGridLayoutSaver* saver = TAppGridLayoutSaver::Find(AView->window());
    return saver ? saver->EntryOf(AView) : nullptr;
}

bool TAppGridLayout::Reset(TAppListView* AView)
{
    TAppGridLayoutEntry* entry = FindEntry(AView);
    // The default text describes the captured columns, so it is not applied to a different set.
    if (!entry || ColumnsText(AView) != entry->Columns)
        return false;
    AView->setUpdatesEnabled(false);
    TAppFormState::ApplyGridLayoutText(AView, entry->Default);
    AView->setUpdatesEnabled(true);
    TAppFormState::DeleteKey(TAppFormState::GridKey(entry->Key, entry->Name));
    return true;
}

TAppGridHeaderMenu::TAppGridHeaderMenu(TAppListView* AView) : QObject(AView), FView(AView)
{
    setObjectName(MenuName);
    FMenu = new QMenu(AView);
    FMenu->setObjectName(QStringLiteral("mnuGridHeader"));
    // A right click reaches the header's viewport, which hands it on without the header's own
    // event filters.
    AView->horizontalHeader()->viewport()->installEventFilter(this);
}

TAppGridHeaderMenu* TAppGridHeaderMenu::Find(const TAppListView* AView)
{
    return AView ? AView->findChild<TAppGridHeaderMenu*>(MenuName, Qt::FindDirectChildrenOnly) : nullptr;
}

TAppGridHeaderMenu* TAppGridHeaderMenu::Attach(TAppListView* AView)
{
    if (!AView)
        return nullptr;
    TAppGridHeaderMenu* menu = Find(AView);
    return menu ? menu : new TAppGridHeaderMenu(AView);
}

bool TAppGridHeaderMenu::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() != QEvent::ContextMenu)
        return false;
    // A right click on a column header; the context-menu key and clicks elsewhere keep whatever
    // the grid did before.
    auto* event = static_cast<QContextMenuEvent*>(AEvent);
    if (event->reason() != QContextMenuEvent::Mouse)
        return false;
    // The result is -1 to the right of the last column, where no menu is shown.
    const int column = FView->horizontalHeader()->logicalIndexAt(event->pos());
    if (AWatched != FView->horizontalHeader()->viewport() || column < 0 ||
        column >= FView->SourceModel()->ColumnCount())
        return false;
    Build(column)->popup(event->globalPos());
    event->accept();
    return true;
}

// Rebuilt at each right click, so the check marks and the states caught by the actions match the
// grid at that moment.
QMenu* TAppGridHeaderMenu::Build(int AColumn)
{
    FMenu->clear();
    TAppListView* view = FView;
    const TAppListModelBase* model = view->SourceModel();
    const int shown = CustomizableVisibleCount(view);
    const TAppGridLayoutEntry* entry = TAppGridLayout::FindEntry(view);

    QAction* hide = FMenu->addAction(
        QStringLiteral("Ukryj kolumnę „%1”").arg(MenuCaption(model->Column(AColumn).Caption)),
        [view, AColumn] { SetColumnVisible(view, AColumn, false); });
    // Mirrors the conditions of SetColumnVisible, so the item is grey exactly when hiding would be
    // refused.
    hide->setEnabled(!view->isColumnHidden(AColumn) && OfferedToUser(view, AColumn) && shown > 1);

    QMenu* columns = FMenu->addMenu(QStringLiteral("Kolumny"));
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!OfferedToUser(view, column))
            continue;
        const bool visible = !view->isColumnHidden(column);
        // A column the program had hidden at capture is left out of the list unless it is visible
        // now; without an entry there is no record of that, and every column passes.
        const bool offered =
            !entry || std::find(entry->Offered.begin(), entry->Offered.end(), column) != entry->Offered.end();
        if (!visible && !offered)
            continue;
        QAction* item =
            columns->addAction(MenuCaption(model->Column(column).Caption),
                               [view, column, visible] { SetColumnVisible(view, column, !visible); });
        item->setCheckable(true);
        item->setChecked(visible);
        // The last visible column cannot be unticked, while hidden ones can still be ticked.
        item->setEnabled(!visible || shown > 1);
    }
    columns->setEnabled(!columns->isEmpty());
    FMenu->addSeparator();
    FMenu->addAction(QStringLiteral("Dopasuj szerokość kolumn"), [view] { BestFitColumns(view); });
    QAction* reset =
        FMenu->addAction(QStringLiteral("Przywróć układ domyślny"), [view] { TAppGridLayout::Reset(view); });
    reset->setEnabled(entry != nullptr);
    return FMenu;
}

void InitGridLayouts(QWidget* AWindow)
{
    if (!AWindow)
        return;
    QList<TAppListView*> views;
    CollectViews(AWindow, views);
    if (views.isEmpty())
        return;
    TAppGridLayoutSaver* saver = TAppGridLayoutSaver::Ensure(AWindow);
    int number = 0;
    for (TAppListView* view : views) {
        ++number; // every grid takes its number, also one skipped below
        TAppGridHeaderMenu::Attach(view);
        if (view->SourceModel()->ColumnCount() == 0)
            continue;
        TAppGridLayoutEntry* entry = saver->EntryOf(view);
        // A later show leaves a set-up grid alone, so the default is not captured again from a
        // layout the user has changed.
        if (entry && ColumnsText(view) == entry->Columns)
            continue; // set up at an earlier show
        if (!entry)
            entry = saver->Add(view);
        entry->Key = LayoutKey(AWindow);
        // Assigning the name afresh also drops the suffix of an earlier capture when the columns
        // have changed.
        entry->Name =
            view->objectName().isEmpty() ? QStringLiteral("Lista%1").arg(number) : view->objectName();
        // Capture has to come before the restore: it takes the default from what the grid shows
        // now, and it completes the name under which the stored layout is looked up.
        entry->Capture();
        TAppFormState::RestoreGrid(view, entry->Key, entry->Name);
    }
}

void InstallGridLayouts()
{
    // A second installation would take this hook as the previous one and run the set-up twice per
    // show.
    if (GInstalled)
        return;
    GInstalled = true;
    // After the grid preparation that may already be the before-show step.
    TFormHook previous = FormShowingHook();
    SetFormShowingHook([previous](QWidget* AWindow) {
        if (previous)
            previous(AWindow);
        InitGridLayouts(AWindow);
    });
}
