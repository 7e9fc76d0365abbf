#pragma once
// The open child windows of the main window, one per string key. A second request for a key
// activates the window already open. With a main window that holds a QMdiArea, every window
// becomes a tab (with a hint of its title and subtitle, a close button, middle-click close) and
// can be undocked into a free window (for example onto another monitor) and docked back. The
// status line of the active tab shows on a panel of the main window's status bar.
//
//   TAppMdi::Initialize(this);                         // the main window, once
//   TAppMdi::ShowOrActivate("PROJECTS", [&] { return new TfrmProjects(nullptr, ...); });
//   if (!TAppMdi::CloseAll()) ShowInfo(AppMdiCloseRefusedText, "Zmiana firmy");
//
// Closing: a window is asked first (TAppCodeForm::CloseQuery; other windows always agree) and
// freed when it agrees. CloseAll asks every window before any is freed and frees
// none when one refuses, so a change of company, of user or the end of the program never loses
// one window's work because another said no.

#include "ui/uAppIcons.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QToolButton;
class QWidget;
class TAppCodeForm;
class TAppStatusPanel;

// What commands that must close every tab first tell the user when a window refused.
inline const QString AppMdiCloseRefusedText =
    QStringLiteral("Zamknij otwarte okna programu (zakładki) i spróbuj ponownie.");

// One per registered window, owned by it: its key, the objects that live as long as it, and the
// dock button it shows while it floats.
class TAppMdiLink : public QObject
{
    Q_OBJECT
public:
    ~TAppMdiLink() override;

    // The window's link, made when missing.
    static TAppMdiLink* Find(QWidget* AForm);
    // The window's link or none.
    static TAppMdiLink* Existing(const QWidget* AForm);

    QWidget* Form() const { return FForm; }
    QString Key() const { return FKey; }
    // Registers the window under the key: it is freed when it closes, and its buttons with a modal
    // result and no handler close it.
    void Attach(const QString& AKey);
    // Ties an object's lifetime to the window (freed with it, in reverse order); none or an object
    // already tied is ignored.
    void Add(QObject* AObject);
    // The dock button in the window's footer; false when the window has no footer.
    bool ShowDockButton(bool AVisible);
    // Docks the window back once the present event is handled.
    void QueueDock();

private:
    explicit TAppMdiLink(QWidget* AForm);
    friend class TAppMdi;
    void Undocked();
    void Docked();

    QWidget* FForm;
    QString FKey;
    std::vector<QPointer<QObject>> FObjects;
    bool FRegistered = false;
    Qt::WindowFlags FWindowFlags;
    QPointer<QPushButton> FDockButton;
    QPointer<QAction> FDockAction;
};

class TAppMdi
{
public:
    using TFactory = std::function<QWidget*()>;
    using TShownEvent = std::function<void(const QString& AKey, QWidget* AForm)>;

    // Binds the registry to the main window; with a QMdiArea among its children (or AArea) its
    // windows become tabs.
    static void Initialize(QWidget* AMainForm, QMdiArea* AArea = nullptr);
    // Forgets the main window and the status routing (after FreeAll, while it is destroyed).
    static void Finalize();
    // A main window with its area is bound and it is the program's main window.
    static bool IsTabbed();
    static QWidget* MainForm();
    static QMdiArea* Area();

    // The one way to open a registered window: an open window of the key is brought forward, or
    // the factory makes one (none: nothing happens), which becomes a tab. Without tabs the window
    // is shown modally and freed, and none is returned. When docking fails the window is freed
    // and the exception passes on.
    static QWidget* ShowOrActivate(const QString& AKey, const TFactory& AFactory);
    static QWidget* Find(const QString& AKey);
    // Adds or replaces the key's entry.
    static void Register(const QString& AKey, QWidget* AForm);
    // Removes the key's entry only while it still holds this window.
    static void Unregister(const QString& AKey, QWidget* AForm);
    static int Count();
    // In order of registration.
    static QStringList Keys();
    static QString KeyOf(const QWidget* AForm);
    // Tabs: the registered windows docked as tabs; without tabs every registered window.
    static int DockedCount();
    static bool IsDocked(const QWidget* AForm);
    // The window of the active tab.
    static QWidget* ActiveForm();

    static bool CanDock(const QWidget* AForm);
    static bool Undock(QWidget* AForm);
    static bool UndockActive();
    static bool Dock(QWidget* AForm);

    // Whether the window may close now (TAppCodeForm::CloseQuery; other windows agree).
    static bool QueryClose(QWidget* AForm);
    // Asks every registered window, docked or floating, whether it may close, in order, and
    // stops at the first that refuses (bringing it forward). Frees nothing.
    static bool MayCloseAll();
    // MayCloseAll, then frees them all; false (and nothing freed) when one refused.
    static bool CloseAll();
    // Frees every registered window without asking (and what FreeAllLater left undeleted). Only
    // where no command of a window can be on the stack.
    static void FreeAll();
    // Frees every registered window without asking, through the event loop: each leaves the
    // register and the screen at once and is deleted once control is back in the loop, so a
    // window whose command still waits below a modal window just cancelled is not freed under it.
    static void FreeAllLater();
    // How many CloseAll calls closed every window.
    static int CloseAllCount();

    // Shows or hides the window's header; on a TAppCodeForm the footer turns compact while the
    // header is hidden. True when the header's visibility changed.
    static bool ShowHeader(QWidget* AForm, bool AVisible);
    // "title - subtitle", or whichever of the two there is.
    static QString TitleText(const QWidget* AForm);

    // Told after every change of the set of windows or of their docking.
    static void SetOnChanged(std::function<void()> AEvent);
    // Told after every successful ShowOrActivate.
    static void SetOnShown(TShownEvent AEvent);

    // A button at the right end of the tab strip (AIndex -1: after the others).
    static QToolButton* AddHeaderButton(TAppIcon AIcon, const QString& AHint, std::function<void()> AOnClick,
                                        int AIndex = -1);
    static QToolButton* UndockButton();
    // The status-bar panel of the active tab's status (made on first need).
    static TAppStatusPanel* StatusPanel();
    static void ShowActiveStatus();

private:
    friend class TAppMdiLink;
    friend class TAppMdiHostLink;
    static void RaiseChanged();
    static QMdiSubWindow* SubWindowOf(const QWidget* AForm);
    static void DockInto(QWidget* AForm);
    static void Free(QWidget* AForm);
    static void BringForward(QWidget* AForm);
    static void CloseForm(QWidget* AForm);
};
