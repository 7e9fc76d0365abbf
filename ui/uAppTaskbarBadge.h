#pragma once
// The count of things waiting for the user (unread messages of the maker, new answers to the
// user's questions), summed over named sources and painted as a small red disc with the number
// onto the main window's icon, which is what the desktop's task bar shows. Listeners (the notice
// panel of the status bar, the welcome page) are told of every change and read the total, the
// description and whether a source can open its window.
//
//   TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 3,
//                              QStringLiteral("Nieprzeczytane wiadomości od Varno: 3."));
//   TAppTaskbarBadge::SetAction(QStringLiteral("Wiadomosci"), [this] { OpenMessages(); });
//
// Keys are compared ignoring case and surrounding spaces. A source stays registered when its count
// returns to 0. Main thread only.

#include <QImage>
#include <QString>
#include <functional>

class QWidget;

class TAppTaskbarBadge
{
public:
    using TAction = std::function<void()>;
    using TListener = std::function<void()>;

    // Sets a source's count (a negative one counts as 0) and hint; a key not yet known with a
    // count of 0 registers nothing. Listeners are told only when the count or the hint changed.
    static void SetCount(const QString& AKey, int ACount, const QString& AHint);
    // Sets the action that opens a key's window, or removes it when AAction is empty.
    static void SetAction(const QString& AKey, TAction AAction);
    static TAction FindAction(const QString& AKey);
    // Some source with a positive count has an action.
    static bool HasAction();
    // Runs the action of the first source (in registration order) with a positive count and an
    // action; false when there is none.
    static bool RunAction();

    // Returns the listener's id; a listener without code gets an id and is not registered.
    static int AddListener(TListener AListener);
    static void RemoveListener(int AId);

    static int TotalCount();
    // The hints of the sources with a positive count, joined by spaces in registration order.
    static QString Description();
    // "" for 0 or less, the number for 1 to 9, "9+" from 10.
    static QString BadgeText(int ACount);

    // The window whose icon carries the badge (the main window); none clears it. The window's
    // own icon is kept and the badge painted over a copy of it.
    static void SetWindow(QWidget* AWindow);
    // The badge picture of ASize × ASize pixels for a total: a red disc (#D13438) with the text in
    // white; a null image when there is no text or ASize is 7 or less.
    static QImage BadgeImage(int ASize, int ATotal);

    // Forgets every source, action and listener (the end of the program, and tests).
    static void Clear();
};
