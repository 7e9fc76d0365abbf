/*
 * Keeps one process-wide record of named counts, the actions that belong to them, the listeners
 * and the window whose icon carries the badge. A changed count or hint is stored first, then the
 * window's icon is rebuilt, then the listeners run, so they already read the new total and
 * description. The icon is always painted afresh from the remembered plain one, never from a
 * badged one. Failures while painting or in a listener end as log warnings and do not reach the
 * caller that set the count. There is no locking.
 */
#include "uAppTaskbarBadge.h"

#include "foundation/uAppException.h"
#include "foundation/uAppLog.h"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cmath>
#include <exception>
#include <vector>

namespace {

// Entries keep the order in which their keys first arrived; Description and RunAction depend on
// that order.
struct TSource
{
    QString Key;
    int Count = 0;
    QString Hint;
};

// Kept apart from the counts, so an action can be set before its key has ever had a count.
struct TSourceAction
{
    QString Key;
    TAppTaskbarBadge::TAction Action;
};

struct TListenerEntry
{
    int Id = 0;
    TAppTaskbarBadge::TListener Proc;
};

struct TBadgeState
{
    std::vector<TSource> Sources;
    std::vector<TSourceAction> Actions;
    std::vector<TListenerEntry> Listeners;
    // Only ever grows, even through Clear, so an old id cannot remove a listener added later.
    int NextListenerId = 0;
    // Turns null by itself when the window is destroyed; UpdateOverlay then does nothing.
    QPointer<QWidget> Window;
    QIcon WindowIcon; // the window's icon without the badge
};

TBadgeState& State()
{
    // Built at the first call, so it does not depend on the order in which static objects are set
    // up.
    static TBadgeState state;
    return state;
}

bool SameKey(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

TSource* FindSource(const QString& AKey)
{
    // The pointer returned goes into the vector: it is good only until a source is added or the
    // list is cleared. Callers pass a key already trimmed.
    for (TSource& source : State().Sources)
        if (SameKey(source.Key, AKey))
            return &source;
    return nullptr;
}

// Runs a piece of code whose failures are only worth a warning in the log.
template <typename TCode> void LogFailure(const QString& APrefix, TCode ACode)
{
    // Exceptions of other types than these two still leave the function.
    try {
        ACode();
    } catch (const EAppException& e) {
        LogWarning(APrefix + e.Message());
    } catch (const std::exception& e) {
        LogWarning(APrefix + QString::fromLocal8Bit(e.what()));
    }
}

void Notify()
{
    // A copy: a listener may remove itself (or others) while the list is walked.
    const std::vector<TListenerEntry> listeners = State().Listeners;
    // Each listener has its own guard, so one that throws does not keep the rest from being told.
    // One removed during the walk is still called this time.
    for (const TListenerEntry& listener : listeners)
        LogFailure(QStringLiteral("Informacja o nowych wiadomościach: "), listener.Proc);
}

// The badge in the lower right quarter of the window's icon, as a task bar shows an overlay.
void UpdateOverlay()
{
    TBadgeState& state = State();
    if (!state.Window)
        return;
    LogFailure(QStringLiteral("Znaczek na pasku zadań: "), [&state] {
        const int total = TAppTaskbarBadge::TotalCount();
        // Set before the early return below, so the text is emptied too when the total falls to 0.
        state.Window->setAccessibleDescription(TAppTaskbarBadge::Description());
        if (total <= 0 || state.WindowIcon.isNull()) {
            state.Window->setWindowIcon(state.WindowIcon);
            return;
        }
        QIcon badged;
        // The disc takes five eighths of the side: 10, 20, 30 and 40 pixels. Each size gets a disc
        // drawn for it, because a scaled-down number would blur.
        for (const int size : {16, 32, 48, 64}) {
            QPixmap pixmap = state.WindowIcon.pixmap(size, size);
            if (pixmap.isNull())
                continue;
            const QImage badge = TAppTaskbarBadge::BadgeImage(size * 5 / 8, total);
            if (!badge.isNull()) {
                QPainter painter(&pixmap);
                painter.drawImage(pixmap.width() - badge.width(), pixmap.height() - badge.height(), badge);
            }
            badged.addPixmap(pixmap);
        }
        state.Window->setWindowIcon(badged);
    });
}

} // namespace

void TAppTaskbarBadge::SetCount(const QString& AKey, int ACount, const QString& AHint)
{
    const QString key = AKey.trimmed();
    const int count = qMax(0, ACount);
    TSource* source = FindSource(key);
    if (!source) {
        // Spares the listeners a call for a source that had nothing to show and still has nothing.
        if (count == 0)
            return;
        State().Sources.push_back({key, 0, QString()});
        // Taken after the insertion, since adding to the vector may move its elements.
        source = &State().Sources.back();
    } else if (source->Count == count && source->Hint == AHint) {
        return;
    }
    source->Count = count;
    source->Hint = AHint;
    UpdateOverlay();
    Notify();
}

void TAppTaskbarBadge::SetAction(const QString& AKey, TAction AAction)
{
    const QString key = AKey.trimmed();
    std::vector<TSourceAction>& actions = State().Actions;
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        if (!SameKey(it->Key, key))
            continue;
        // Erasing invalidates the iterator, so the function returns at once instead of going on
        // with the loop.
        if (AAction)
            it->Action = std::move(AAction);
        else
            actions.erase(it);
        return;
    }
    if (AAction)
        actions.push_back({key, std::move(AAction)});
}

TAppTaskbarBadge::TAction TAppTaskbarBadge::FindAction(const QString& AKey)
{
    const QString key = AKey.trimmed();
    for (const TSourceAction& action : State().Actions)
        if (SameKey(action.Key, key))
            return action.Action;
    // An empty function, which tests as false in HasAction and RunAction.
    return {};
}

bool TAppTaskbarBadge::HasAction()
{
    for (const TSource& source : State().Sources)
        if (source.Count > 0 && FindAction(source.Key))
            return true;
    return false;
}

bool TAppTaskbarBadge::RunAction()
{
    for (const TSource& source : State().Sources) {
        if (source.Count <= 0)
            continue;
        // A copy is run, so the action may replace or remove itself. The loop is left right after
        // it, because the action may also change the list of sources, for example by setting a
        // count.
        if (const TAction action = FindAction(source.Key)) {
            action();
            return true;
        }
    }
    return false;
}

int TAppTaskbarBadge::AddListener(TListener AListener)
{
    // The id is used up even when the listener is empty, so the caller can pass it to
    // RemoveListener without a check.
    const int id = State().NextListenerId++;
    if (AListener)
        State().Listeners.push_back({id, std::move(AListener)});
    return id;
}

void TAppTaskbarBadge::RemoveListener(int AId)
{
    std::erase_if(State().Listeners, [AId](const TListenerEntry& AEntry) { return AEntry.Id == AId; });
}

int TAppTaskbarBadge::TotalCount()
{
    int total = 0;
    for (const TSource& source : State().Sources)
        total += source.Count;
    return total;
}

QString TAppTaskbarBadge::Description()
{
    QStringList hints;
    for (const TSource& source : State().Sources) {
        const QString hint = source.Hint.trimmed();
        if (source.Count > 0 && !hint.isEmpty())
            hints << hint;
    }
    return hints.join(QLatin1Char(' '));
}

QString TAppTaskbarBadge::BadgeText(int ACount)
{
    if (ACount <= 0)
        return QString();
    if (ACount >= 10)
        return QStringLiteral("9+");
    return QString::number(ACount);
}

void TAppTaskbarBadge::SetWindow(QWidget* AWindow)
{
    TBadgeState& state = State();
    // Going on with the same window would take its badged icon for its own and paint a second
    // badge over the first.
    if (state.Window == AWindow)
        return;
    // The previous window gets its plain icon back before the new one is remembered.
    if (state.Window)
        state.Window->setWindowIcon(state.WindowIcon);
    state.Window = AWindow;
    // Read once, here: the window needs its own icon before this call, as later updates start from
    // this copy.
    state.WindowIcon = AWindow ? AWindow->windowIcon() : QIcon();
    UpdateOverlay();
}

QImage TAppTaskbarBadge::BadgeImage(int ASize, int ATotal)
{
    const QString text = BadgeText(ATotal);
    if (text.isEmpty() || ASize <= 7)
        return QImage();

    // The text's coverage: white on black, read back as the blend factor of each pixel.
    QImage textImage(ASize, ASize, QImage::Format_RGB32);
    textImage.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter painter(&textImage);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("Segoe UI"));
        font.setStyleHint(QFont::SansSerif);
        font.setBold(true);
        // Two characters need a smaller font to fit the disc: at 20 pixels a single digit is 15
        // high and "9+" is 11.
        font.setPixelSize(qMax(1, int(std::lround(ASize * (text.size() == 1 ? 0.75 : 0.55)))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, ASize, ASize), Qt::AlignCenter | Qt::TextSingleLine, text);
    }

    QImage badge(ASize, ASize, QImage::Format_ARGB32);
    const double r = ASize / 2.0;
    for (int i = 0; i < ASize; ++i) {
        const QRgb* textRow = reinterpret_cast<const QRgb*>(textImage.constScanLine(i));
        QRgb* row = reinterpret_cast<QRgb*>(badge.scanLine(i));
        for (int j = 0; j < ASize; ++j) {
            // Distance from the middle of the pixel to the middle of the disc. Opacity falls from
            // full to none over the one pixel around the radius, which smooths the edge. With a
            // size of 10 the radius is 5: column 0 of row 5 lies 4.53 away and gets 248, the
            // corner lies 6.36 away and gets 0.
            const double d = std::hypot(j + 0.5 - r, i + 0.5 - r);
            const int alpha = qBound(0, int(std::lround((r - d + 0.5) * 255)), 255);
            const int c = qGreen(textRow[j]);
            // Moves a channel from the disc's colour towards white by the text's coverage: 0
            // leaves 52 at 52, 128 makes it 153, 255 makes it 255.
            const auto blend = [c](int ABase) { return (ABase * (255 - c) + 255 * c) / 255; };
            row[j] = qRgba(blend(209), blend(52), blend(56), alpha);
        }
    }
    return badge;
}

void TAppTaskbarBadge::Clear()
{
    TBadgeState& state = State();
    // Listeners are dropped without being told.
    state.Sources.clear();
    state.Actions.clear();
    state.Listeners.clear();
    if (state.Window)
        state.Window->setWindowIcon(state.WindowIcon);
    state.Window = nullptr;
    state.WindowIcon = QIcon();
}
