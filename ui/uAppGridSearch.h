#pragma once
// The search box of list windows: a "Szukaj:" edit above one or more list grids. Typing filters
// every grid to the records that contain the text in any visible column, ignoring case (Polish
// letters too), 300 ms after the last key; Enter filters at once; Esc empties a box that has text
// (and stays in the window), while Esc in an empty box goes on to the window as usual.
//
// A window attaches one in its constructor; the window owns it, and nothing else is needed:
//
//   TAppLayoutGroup* top = AddPanel(Body(), ldHorizontal);
//   auto* search = new TAppGridSearch(this, top, {grdProjects, grdTasks});
//   search->AddView(grdLater);                 // a grid built afterwards
//   connect(search, &TAppGridSearch::Applied, this, [this] { ShowCount(); });

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;
class QTimer;
class TAppLayoutGroup;
class TAppListView;

class TAppGridSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr int DelayMs = 300;
    static constexpr int DefaultWidth = 200; // at 100 %

    // The edit goes into AGroup in an item captioned "Szukaj:"; a missing group raises
    // EArgumentNilException. The edit belongs to AOwner (the window), as the search box does.
    TAppGridSearch(QWidget* AOwner, TAppLayoutGroup* AGroup, const QList<TAppListView*>& AViews = {},
                   int AWidth = DefaultWidth);
    ~TAppGridSearch() override;

    // A view given twice or none is ignored; a view added while there is a search text is filtered
    // at once. A freed view leaves the list by itself.
    void AddView(TAppListView* AView);
    const QList<TAppListView*>& Views() const { return FViews; }
    // Filters every view by Text() now (what the timer does when it fires).
    void Apply();

    // The edit; none once it was freed.
    QLineEdit* Edit() const { return FEdit; }
    // The edit's text without surrounding blanks; empty without an edit.
    QString Text() const;
    // Writes the edit and filters at once.
    void SetText(const QString& AText);
    // Whether a filter is waiting for the delay after the last key.
    bool IsPending() const;

    // The first search box of the owner, or none.
    static TAppGridSearch* Find(const QObject* AOwner);

Q_SIGNALS:
    // The views were filtered (their shown records may have changed).
    void Applied();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QPointer<QLineEdit> FEdit;
    QList<TAppListView*> FViews;
    QTimer* FTimer;
};
