#pragma once
// Combo boxes whose list filters as the user types (an editable combo with a pop-up completer, as
// TAppCodeForm::AddSearchCombo builds one): the first item of the filtered list is highlighted at
// once, so Enter takes it without an arrow key. When the user has highlighted another item that
// still matches, Enter keeps that one.
//
// AddSearchCombo attaches the behaviour itself; a window that builds such a combo by hand calls
// Attach (combo) or AttachAll (window). Attaching twice changes nothing; other combos are left
// alone.

#include <QObject>
#include <QPointer>

class QAbstractItemView;
class QComboBox;
class QCompleter;
class QWidget;

class TAppSearchCombo : public QObject
{
    Q_OBJECT
public:
    // Whether the combo filters its list as the user types.
    static bool FiltersWhileTyping(const QComboBox* ACombo);
    // The combo's search behaviour, made once; none for a combo that does not filter.
    static TAppSearchCombo* Attach(QComboBox* ACombo);
    static void AttachAll(QWidget* AWindow);
    static TAppSearchCombo* Find(const QComboBox* ACombo);

    // Highlights the first item of the filtered list when the list is open, there is search text
    // and something matches; with AOnlyWhenHidden, not while the highlighted item still matches.
    // True when an item is highlighted by this call or was already the first.
    bool SelectFirst(bool AOnlyWhenHidden);
    // The combo item highlighted in the open list, -1 for none.
    int HighlightedIndex() const;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    explicit TAppSearchCombo(QComboBox* ACombo);
    QCompleter* Completer() const;
    QAbstractItemView* Popup() const;

    QComboBox* FCombo;
    QPointer<QAbstractItemView> FPopup;
};
