#include "uAppCheckList.h"

#include "foundation/uAppException.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr int CheckColumn = 0;
constexpr int TextColumn = 1;
constexpr int CheckColumnWidth = 28;

} // namespace

TAppCheckListHandler::TAppCheckListHandler(TAppListView* AView) : QObject(AView), FView(AView)
{
    setObjectName(QStringLiteral("AppCheckListHandler"));
    AView->installEventFilter(this);
    AView->viewport()->installEventFilter(this);
}

TAppCheckListHandler* TAppCheckListHandler::Find(const TAppListView* AView)
{
    return AView ? AView->findChild<TAppCheckListHandler*>(QStringLiteral("AppCheckListHandler"),
                                                           Qt::FindDirectChildrenOnly)
                 : nullptr;
}

bool TAppCheckListHandler::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FView->viewport() &&
        (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        const QModelIndex index = FView->indexAt(mouse->position().toPoint());
        const int row = FView->RecordOf(index);
        if (mouse->button() != Qt::LeftButton || row < 0)
            return false;
        const bool onBox = index.column() == CheckColumn;
        if (AEvent->type() == QEvent::MouseButtonDblClick || onBox) {
            FView->FocusRecord(row);
            TAppCheckList::Toggle(FView, row);
            return true;
        }
        return false;
    }
    if (AWatched == FView && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            const int row = ListFocusedIndex(FView);
            if (row >= 0) {
                TAppCheckList::Toggle(FView, row);
                return true;
            }
        }
    }
    return QObject::eventFilter(AWatched, AEvent);
}

bool TAppCheckList::IsConfigured(const TAppListView* AView)
{
    return TAppCheckListHandler::Find(AView) != nullptr;
}

void TAppCheckList::Configure(TAppListView* AView, const QString& ATextCaption)
{
    if (!AView || IsConfigured(AView))
        return;
    ConfigureListView(AView);
    AView->SetEmptyText(QStringLiteral("<Brak pozycji>"));
    AddListColumn(AView, QString(), vtBoolean, CheckColumnWidth);
    AddListColumn(AView, ATextCaption, vtString);
    AView->ListModel()->Column(CheckColumn).Caption = QString();
    AView->horizontalHeader()->setSectionResizeMode(CheckColumn, QHeaderView::Fixed);
    AView->model()->setHeaderData(CheckColumn, Qt::Horizontal,
                                  QStringLiteral("Zaznaczenie (kliknięcie, dwuklik wiersza albo Spacja)"),
                                  Qt::ToolTipRole);
    new TAppCheckListHandler(AView);
}

void TAppCheckList::SetItems(TAppListView* AView, const QStringList& ATexts)
{
    if (!AView)
        return;
    SetListRecordCount(AView, int(ATexts.size()));
    for (int row = 0; row < ATexts.size(); ++row) {
        SetListValue(AView, row, CheckColumn, false);
        SetListValue(AView, row, TextColumn, ATexts.at(row));
    }
    AView->ListModel()->Flush();
}

int TAppCheckList::Count(const TAppListView* AView)
{
    return AView ? ListRecordCount(AView) : 0;
}

bool TAppCheckList::IsChecked(const TAppListView* AView, int ARow)
{
    return AView && ARow >= 0 && ARow < Count(AView) && GetListValue(AView, ARow, CheckColumn).toBool();
}

void TAppCheckList::SetChecked(TAppListView* AView, int ARow, bool AValue)
{
    if (!AView || ARow < 0 || ARow >= Count(AView))
        return;
    SetListValue(AView, ARow, CheckColumn, AValue);
    AView->ListModel()->Flush();
}

bool TAppCheckList::Toggle(TAppListView* AView, int ARow)
{
    if (!AView || ARow < 0 || ARow >= Count(AView) || !AView->isEnabled())
        return false;
    const bool checked = !IsChecked(AView, ARow);
    SetChecked(AView, ARow, checked);
    if (TAppCheckListHandler* handler = TAppCheckListHandler::Find(AView); handler && handler->OnChange)
        handler->OnChange(ARow, checked);
    return true;
}

void TAppCheckList::SetOnChange(TAppListView* AView, TAppCheckListChange AOnChange)
{
    TAppCheckListHandler* handler = TAppCheckListHandler::Find(AView);
    if (!handler)
        throw EInvalidOperation(QStringLiteral("Lista do zaznaczania bez TAppCheckList.Configure."));
    handler->OnChange = std::move(AOnChange);
}

void TAppCheckList::SetEnabled(TAppListView* AView, bool AEnabled)
{
    if (AView)
        AView->setEnabled(AEnabled);
}
