#include "uAppSearchCombo.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>

TAppSearchCombo::TAppSearchCombo(QComboBox* ACombo) : QObject(ACombo), FCombo(ACombo)
{
    setObjectName(QStringLiteral("AppSearchCombo"));
    QCompleter* completer = Completer();
    FPopup = completer->popup();
    // Event filters run newest first: Enter reaches this one before the completer acts on it.
    FPopup->installEventFilter(this);
    // Every new filtering (a key typed) resets the completer's list and with it the highlight.
    // The list is reset too while the combo box is being destroyed, once it has stopped being a
    // combo box and is only a widget deleting its children: nothing is highlighted then.
    const auto selectFirst = [this] {
        if (qobject_cast<QComboBox*>(parent()))
            SelectFirst(false);
    };
    connect(completer->completionModel(), &QAbstractItemModel::modelReset, this, selectFirst);
    connect(completer->completionModel(), &QAbstractItemModel::layoutChanged, this, selectFirst);
}

bool TAppSearchCombo::FiltersWhileTyping(const QComboBox* ACombo)
{
    return ACombo && ACombo->isEditable() && ACombo->completer() &&
           ACombo->completer()->completionMode() == QCompleter::PopupCompletion;
}

TAppSearchCombo* TAppSearchCombo::Attach(QComboBox* ACombo)
{
    if (!FiltersWhileTyping(ACombo))
        return nullptr;
    if (TAppSearchCombo* existing = Find(ACombo))
        return existing;
    return new TAppSearchCombo(ACombo);
}

void TAppSearchCombo::AttachAll(QWidget* AWindow)
{
    if (!AWindow)
        return;
    for (QComboBox* combo : AWindow->findChildren<QComboBox*>())
        Attach(combo);
}

TAppSearchCombo* TAppSearchCombo::Find(const QComboBox* ACombo)
{
    return ACombo ? ACombo->findChild<TAppSearchCombo*>(QStringLiteral("AppSearchCombo"),
                                                        Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QCompleter* TAppSearchCombo::Completer() const
{
    return FCombo->completer();
}

QAbstractItemView* TAppSearchCombo::Popup() const
{
    QCompleter* completer = Completer();
    return completer ? completer->popup() : nullptr;
}

bool TAppSearchCombo::SelectFirst(bool AOnlyWhenHidden)
{
    QCompleter* completer = Completer();
    QAbstractItemView* popup = Popup();
    if (!completer || !popup || !popup->isVisible() || !FCombo->lineEdit() ||
        FCombo->lineEdit()->text().isEmpty())
        return false;
    QAbstractItemModel* filtered = completer->completionModel();
    if (filtered->rowCount() == 0)
        return false;
    // The filtered list holds only matching items: a valid highlight still matches.
    if (AOnlyWhenHidden && popup->currentIndex().isValid())
        return false;
    const QModelIndex first = filtered->index(0, completer->completionColumn());
    if (popup->currentIndex() != first) {
        // Quietly: the completer would otherwise put the item's text into the edit as if chosen,
        // and the user's next key would land after it.
        {
            const QSignalBlocker quiet(popup->selectionModel());
            popup->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        }
        popup->viewport()->update();
    }
    return true;
}

int TAppSearchCombo::HighlightedIndex() const
{
    QCompleter* completer = Completer();
    QAbstractItemView* popup = Popup();
    if (!completer || !popup || !popup->isVisible() || !popup->currentIndex().isValid())
        return -1;
    const auto* filtered = qobject_cast<const QAbstractProxyModel*>(completer->completionModel());
    if (!filtered || completer->model() != FCombo->model())
        return -1;
    return filtered->mapToSource(popup->currentIndex()).row();
}

bool TAppSearchCombo::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The kind of event first: the list still gets others while it is being destroyed, when it
    // may no longer be looked at as a list.
    const QEvent::Type type = AEvent->type();
    if ((type == QEvent::Show || type == QEvent::KeyPress) && AWatched == FPopup) {
        if (type == QEvent::Show) {
            SelectFirst(false);
        } else {
            const int key = static_cast<QKeyEvent*>(AEvent)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                SelectFirst(true);
        }
    }
    return QObject::eventFilter(AWatched, AEvent);
}
