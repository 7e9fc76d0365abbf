/*
 * Links each ribbon click to the window it brings up and keeps the user's pins as item keys. A
 * click is held as pending until the registry reports a shown window, which takes the clicked
 * item's key, or until a zero timer finds that nothing came. Pins are looked up through that
 * window-to-item map, saved as lines of text, and replayed by ReopenPinned, which clicks the items
 * again. Everything shares the one record returned by State(), so Initialize must run before
 * SetUser, which does nothing without a product key.
 */
#include "uAppMdiPins.h"

#include "uAppMdi.h"

#include "foundation/uAppUserSettings.h"
#include "ui/uAppDialog.h"
#include "ui/uAppIcons.h"
#include "ui/uAppRibbon.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

const QString PinnedHint = QStringLiteral(
    "Okno przypięte pinezką - otwiera się samo po zalogowaniu do programu. Kliknij, żeby je odpiąć.");
const QString UnpinnedHint = QStringLiteral(
    "Przypnij okno pinezką - otworzy się samo po zalogowaniu do programu (dla zalogowanego użytkownika).");

// Tells the pins of modal windows shown and hidden while a ribbon click is being matched.
class TPinsWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
};

struct TPinsState
{
    QPointer<TAppRibbon> Ribbon;
    QString ProductKey;
    QPointer<QToolButton> PinButton;
    bool ButtonPinned = false;
    QString User;
    QStringList Pinned;
    // A missing key means no ribbon click was matched to the window, while an empty value means a
    // click was matched but a modal window came first; PinState reports the two differently.
    QHash<QString, QString> WindowItems; // registry key -> item key ("" after a question)
    QPointer<QAction> Pending;
    bool PendingQuestion = false;
    int PendingModalLevel = 0;
    // Raised by every QueueClickEnd, so a timer that carries an older number knows a later one has
    // replaced it.
    int ClickSequence = 0;
    QPointer<QWidget> Shown;
    QString LastReopenedUser;
    int LastCloseAllCount = 0;
    // Above zero while ReopenPinned runs; UpdatePinButton then leaves the button alone, so it
    // doesn't flicker as tabs open one after another.
    int Suppress = 0;
    QPointer<TPinsWatch> Watch; // a child of the ribbon, which may go first
    QList<QMetaObject::Connection> Connections;
};

TPinsState& State()
{
    static TPinsState state;
    return state;
}

// Counts the modal windows visible now, so a click made inside a modal window can be told from one
// that opened a further modal window.
int ModalLevel()
{
    int level = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isModal())
            ++level;
    return level;
}

void UpdatePinButton();

// Drops the pending click once control is back in the event loop, unless a modal window opened
// since the click is still up. For example, a click at level 0 whose command asks a question is at
// level 1 when the timer fires, so it stays pending; hiding the question queues a new timer, which
// ends the click at level 0 if no window followed.
void QueueClickEnd()
{
    TPinsState& state = State();
    const int sequence = ++state.ClickSequence;
    QTimer::singleShot(0, qApp, [sequence] {
        TPinsState& s = State();
        if (!s.Pending || sequence != s.ClickSequence || ModalLevel() > s.PendingModalLevel)
            return;
        s.Pending = nullptr;
        UpdatePinButton();
    });
}

void ItemClicked(QAction* AItem)
{
    TPinsState& state = State();
    state.Pending = AItem;
    state.PendingQuestion = false;
    state.PendingModalLevel = ModalLevel();
    QueueClickEnd();
}

// Matches the first window shown after a click and uses the click up, so further windows of the
// same command are not tied to the item. The insert replaces an older entry: a window first opened
// elsewhere becomes pinnable once its ribbon item brings it forward without a question.
void WindowShown(const QString& AKey, QWidget* AForm)
{
    TPinsState& state = State();
    if (!state.Pending || !AForm)
        return;
    state.WindowItems.insert(AKey, state.PendingQuestion ? QString() : TAppMdiPins::ItemKey(state.Pending));
    state.Pending = nullptr;
    state.Shown = AForm;
    UpdatePinButton();
}

// Sits on the whole application, so it looks at the event type and the pending click before the
// cast. It only observes: returning false lets every event go on to its receiver.
bool TPinsWatch::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if ((AEvent->type() == QEvent::Show || AEvent->type() == QEvent::Hide) && State().Pending) {
        auto* widget = qobject_cast<QWidget*>(AWatched);
        if (widget && widget->isWindow() && widget->isModal()) {
            if (AEvent->type() == QEvent::Show)
                State().PendingQuestion = true;
            else
                QueueClickEnd();
        }
    }
    return false;
}

void SavePins()
{
    if (!State().User.isEmpty())
        WriteUserValue(TAppMdiPins::Section(), State().Pinned.join(QStringLiteral("\r\n")));
}

void LoadPins()
{
    TPinsState& state = State();
    state.Pinned.clear();
    if (state.User.isEmpty())
        return;
    // Saving joins with CR LF but reading splits on LF alone, and trimming removes the leftover
    // CR. Blank lines and repeats are dropped with the order kept, so "A", "B", "A" loads as A, B.
    for (const QString& line : ReadUserValue(TAppMdiPins::Section(), QString()).split(QLatin1Char('\n'))) {
        const QString key = line.trimmed();
        if (!key.isEmpty() && !state.Pinned.contains(key))
            state.Pinned << key;
    }
}

QAction* FindItem(const QString& AKey)
{
    if (!State().Ribbon)
        return nullptr;
    for (QAction* item : State().Ribbon->Items())
        if (TAppMdiPins::ItemKey(item) == AKey)
            return item;
    return nullptr;
}

// Call only with a ribbon bound: without one FindItem finds nothing, so the whole list would be
// emptied and stored that way.
void PrunePins()
{
    TPinsState& state = State();
    const qsizetype before = state.Pinned.size();
    state.Pinned.removeIf([](const QString& AKey) { return FindItem(AKey) == nullptr; });
    if (state.Pinned.size() != before) {
        SavePins();
        UpdatePinButton();
    }
}

void ShowButtonState(bool APinned)
{
    TPinsState& state = State();
    // An unchanged state skips reloading the glyph; an empty hint means the button was never set
    // up, so it is filled in regardless.
    if (!state.PinButton || (state.ButtonPinned == APinned && !state.PinButton->toolTip().isEmpty()))
        return;
    state.ButtonPinned = APinned;
    LoadIconGlyph(state.PinButton, APinned ? aiPinned : aiPin, 16);
    state.PinButton->setToolTip(APinned ? PinnedHint : UnpinnedHint);
}

void UpdatePinButton()
{
    TPinsState& state = State();
    if (state.Suppress > 0 || !state.PinButton)
        return;
    bool pinned = false;
    const QString key = TAppMdi::KeyOf(TAppMdi::ActiveForm());
    if (!state.User.isEmpty() && !key.isEmpty()) {
        if (state.WindowItems.contains(key)) {
            const QString item = state.WindowItems.value(key);
            // An activated tab can get here before WindowShown has recorded its item; the pending
            // click then supplies the answer that the map will give a moment later.
            pinned = !item.isEmpty() && state.Pinned.contains(item);
        } else if (state.Pending) {
            const QString item = state.PendingQuestion ? QString() : TAppMdiPins::ItemKey(state.Pending);
            pinned = !item.isEmpty() && state.Pinned.contains(item);
        }
    }
    ShowButtonState(pinned);
}

} // namespace

void TAppMdiPins::Initialize(TAppRibbon* ARibbon, const QString& AProductKey)
{
    Finalize();
    TPinsState& state = State();
    state.Ribbon = ARibbon;
    state.ProductKey = AProductKey;
    if (ARibbon) {
        state.Connections << QObject::connect(ARibbon, &TAppRibbon::ItemClicked, ARibbon,
                                              [](QAction* AItem) { ItemClicked(AItem); });
        state.Watch = new TPinsWatch(ARibbon);
        qApp->installEventFilter(state.Watch);
        TAppMdi::SetOnShown(&WindowShown);
    }
    if (TAppMdi::IsTabbed()) {
        state.PinButton = TAppMdi::AddHeaderButton(aiPin, UnpinnedHint, &TAppMdiPins::PinClick, 0);
        if (state.PinButton)
            state.PinButton->setObjectName(QStringLiteral("btnPin"));
        state.Connections << QObject::connect(TAppMdi::Area(), &QMdiArea::subWindowActivated, TAppMdi::Area(),
                                              [] { UpdatePinButton(); });
        UpdatePinButton();
    }
}

void TAppMdiPins::Finalize()
{
    // Connections are cut before the objects go, and the state is reset last because the steps
    // above still read it. The guarded pointers are null when an owner has already deleted the
    // watch or the button, which makes the deletes harmless.
    TPinsState& state = State();
    for (const QMetaObject::Connection& connection : std::as_const(state.Connections))
        QObject::disconnect(connection);
    if (state.Ribbon)
        TAppMdi::SetOnShown(nullptr);
    delete state.Watch.data();
    delete state.PinButton.data();
    state = TPinsState();
}

bool TAppMdiPins::SetUser(const QString& AUserKey)
{
    TPinsState& state = State();
    if (state.ProductKey.isEmpty())
        return false;
    // The settings must point at the new user before LoadPins reads the list and before any later
    // SavePins writes it.
    if (SettingsUser() != AUserKey)
        SetSettingsUser(AUserKey, nullptr);
    if (AUserKey != state.User) {
        state.User = AUserKey;
        LoadPins();
    }
    UpdatePinButton();
    if (AUserKey.isEmpty() || !state.Ribbon)
        return false;
    // A repeated call for the same user reopens only after a further successful CloseAll. With the
    // count at 0 on the first call, a second call at 0 stops here, while one at 1 goes on. Signing
    // out alone doesn't clear the remembered user.
    if (AUserKey == state.LastReopenedUser && TAppMdi::CloseAllCount() == state.LastCloseAllCount)
        return false;
    state.LastReopenedUser = AUserKey;
    state.LastCloseAllCount = TAppMdi::CloseAllCount();
    if (state.Pinned.isEmpty())
        return false;
    // Opening waits for the event loop, and the user may have changed by then, so the user is
    // compared again. The ribbon as context cancels the call if it is destroyed first.
    QTimer::singleShot(0, state.Ribbon.data(), [AUserKey] {
        if (State().User == AUserKey && TAppMdi::IsTabbed())
            ReopenPinned();
    });
    return true;
}

// For an item without an object name the key is built from captions, for example
// "Raporty|Sprzedaż" for the item "Sprzedaż" on the bar "Raporty". Renaming either one changes the
// key, and the next PrunePins drops pins stored under the old one.
QString TAppMdiPins::ItemKey(const QAction* AItem)
{
    if (!AItem)
        return QString();
    if (!AItem->objectName().isEmpty())
        return AItem->objectName();
    QString container;
    const QList<TAppRibbonBar*> bars =
        State().Ribbon ? State().Ribbon->BarsOf(AItem) : QList<TAppRibbonBar*>();
    if (!bars.isEmpty()) {
        container = bars.constFirst()->Caption();
    } else {
        for (QObject* object : AItem->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(object)) {
                container = menu->title().isEmpty() ? menu->objectName() : menu->title();
                break;
            }
    }
    return container + QLatin1Char('|') + AItem->text();
}

QString TAppMdiPins::Section()
{
    return State().ProductKey + QStringLiteral("\\Przypiete okna");
}

QStringList TAppMdiPins::PinnedItems()
{
    return State().Pinned;
}

QToolButton* TAppMdiPins::PinButton()
{
    return State().PinButton;
}

TAppMdiPinState TAppMdiPins::PinState(QWidget* AForm)
{
    const TPinsState& state = State();
    const QString key = TAppMdi::KeyOf(AForm);
    if (!AForm || key.isEmpty())
        return mpsNoWindow;
    if (state.User.isEmpty())
        return mpsNoUser;
    if (!state.WindowItems.contains(key))
        return mpsNotFromRibbon;
    if (state.WindowItems.value(key).isEmpty())
        return mpsAfterQuestion;
    return mpsPinnable;
}

bool TAppMdiPins::IsPinned(QWidget* AForm)
{
    return PinState(AForm) == mpsPinnable &&
           State().Pinned.contains(State().WindowItems.value(TAppMdi::KeyOf(AForm)));
}

// The pin belongs to the item, so when one item has opened several windows, pinning or unpinning
// one changes them all.
void TAppMdiPins::SetPinned(QWidget* AForm, bool APinned)
{
    if (PinState(AForm) != mpsPinnable || IsPinned(AForm) == APinned)
        return;
    TPinsState& state = State();
    const QString item = state.WindowItems.value(TAppMdi::KeyOf(AForm));
    if (APinned)
        state.Pinned << item;
    else
        state.Pinned.removeAll(item);
    SavePins();
    UpdatePinButton();
}

void TAppMdiPins::PinClick()
{
    QWidget* form = TAppMdi::ActiveForm();
    const QString title = QStringLiteral("Pinezka");
    switch (PinState(form)) {
    case mpsNoWindow:
        ShowInfo(QStringLiteral("Brak otwartego okna do przypięcia."), title);
        return;
    case mpsNoUser:
        ShowInfo(QStringLiteral("Okna przypina zalogowany użytkownik - zaloguj się do programu."), title);
        return;
    case mpsNotFromRibbon:
        ShowInfo(QStringLiteral("To okno otwarto spoza wstążki (np. z innego okna). Otwórz je przyciskiem na "
                                "wstążce - wtedy jest możliwość przypięcia go pinezką."),
                 title);
        return;
    case mpsAfterQuestion:
        ShowInfo(
            QStringLiteral("To okno otwiera się po pytaniu (np. wyborze albo ostrzeżeniu), więc nie ma "
                           "możliwości otwierania go samoczynnie po zalogowaniu. Jeżeli przy kolejnym "
                           "otwarciu z wstążki pytania nie będzie, jest możliwość przypięcia go pinezką."),
            title);
        return;
    case mpsPinnable:
        SetPinned(form, !IsPinned(form));
        return;
    }
}

// A ribbon group counts only when its tab is visible as well; another kind of bar needs only its
// own visibility. One usable place is enough. None is accepted and gives false, which lets
// ReopenPinned pass on a failed lookup.
bool TAppMdiPins::ItemUsable(const QAction* AItem)
{
    if (!AItem || !AItem->isVisible() || !AItem->isEnabled() || !State().Ribbon)
        return false;
    const QList<TAppRibbonBar*> bars = State().Ribbon->BarsOf(AItem);
    // An item of the application menu (no bar) is usable as the menu is.
    if (bars.isEmpty())
        return true;
    for (const TAppRibbonBar* bar : bars) {
        if (!bar->IsBarVisible())
            continue;
        const auto* group = dynamic_cast<const TAppRibbonGroup*>(bar);
        if (!group || (group->Tab() && group->Tab()->IsTabVisible()))
            return true;
    }
    return false;
}

int TAppMdiPins::ReopenPinned()
{
    TPinsState& state = State();
    if (!state.Ribbon || state.User.isEmpty())
        return 0;
    PrunePins();
    ++state.Suppress;
    // With no tab open yet, the button takes the pinned look that the first reopened window will
    // need.
    if (!TAppMdi::ActiveForm() && !state.Pinned.isEmpty())
        ShowButtonState(true);
    int opened = 0;
    QPointer<QWidget> first;
    QString firstKey;
    // The loop walks a copy because the clicked commands run arbitrary program code that may
    // change the list.
    const QStringList pinned = state.Pinned;
    for (const QString& key : pinned) {
        QAction* item = FindItem(key);
        if (!ItemUsable(item))
            continue;
        // Cleared before each click so that a window left from the previous item isn't counted
        // again. WindowShown sets it during the click; an item that merely activates an open
        // window counts too.
        state.Shown = nullptr;
        state.Ribbon->ClickItem(item);
        if (state.Shown) {
            ++opened;
            if (!first) {
                first = state.Shown;
                firstKey = TAppMdi::KeyOf(first);
            }
        }
    }
    state.Shown = nullptr;
    // A later command may have closed the first window or put another under its key, hence the
    // check. With no factory, the call can only bring the existing window forward.
    if (first && TAppMdi::Find(firstKey) == first)
        TAppMdi::ShowOrActivate(firstKey, nullptr);
    // Must come before UpdatePinButton, which returns at once while the counter is above zero.
    --state.Suppress;
    UpdatePinButton();
    return opened;
}
