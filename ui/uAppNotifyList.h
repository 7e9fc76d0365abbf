#pragma once
// A list of listeners told of a process-wide change (theme, window scale). Each listener is
// registered under the object it belongs to, at most once, and is called in the order of
// registration. A listener whose object has been destroyed is skipped and dropped, so a window
// that forgets to unregister cannot be called after its end.

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class TAppNotifyList
{
public:
    using TListener = std::function<void()>;

    // Ignored without an owner or without code, and when the owner is already registered.
    void Add(const QObject* AOwner, TListener AListener)
    {
        if (!AOwner || !AListener || Contains(AOwner))
            return;
        FEntries.push_back({AOwner, const_cast<QObject*>(AOwner), std::move(AListener)});
    }

    void Remove(const QObject* AOwner)
    {
        std::erase_if(FEntries, [&](const TEntry& AEntry) { return AEntry.Owner == AOwner; });
    }

    bool Contains(const QObject* AOwner) const
    {
        for (const TEntry& entry : FEntries)
            if (entry.Owner == AOwner && entry.Alive)
                return true;
        return false;
    }

    int Count() const
    {
        int count = 0;
        for (const TEntry& entry : FEntries)
            count += entry.Alive ? 1 : 0;
        return count;
    }

    // Calls every listener over a copy of the list, so a listener may add or remove listeners.
    void Notify()
    {
        std::erase_if(FEntries, [](const TEntry& AEntry) { return !AEntry.Alive; });
        const std::vector<TEntry> copy = FEntries;
        for (const TEntry& entry : copy)
            if (entry.Alive && Contains(entry.Owner))
                entry.Listener();
    }

private:
    struct TEntry
    {
        const QObject* Owner;
        QPointer<QObject> Alive;
        TListener Listener;
    };
    std::vector<TEntry> FEntries;
};
