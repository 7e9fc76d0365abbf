/*
 * Drives TAppMdi with real widgets: windows opened by key, docked as tabs, undocked, closed, and
 * reached by changes of status, scale and theme. A test that needs a main window calls OpenHost(),
 * which ties TAppMdi to FWindow, and then Open(), which makes a TfrmSampleList for a key or
 * activates the one it has. TAppMdi, the scale and the theme are shared by the whole program, so
 * cleanup() puts them back after each test. A window may be deleted only once events run, so tests
 * watch it through a QPointer and often wait with QTRY_*.
 */
#include "uTestScreenshots.h"
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uMainPartsFixture.h"

#include "foundation/uAppException.h"
#include "ui/uAppScale.h"
#include "ui/uAppUi.h"

#include <QFontInfo>
#include <QLayout>
#include <QMap>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <memory>

namespace {

// Returns the window of AKey; the factory runs only when the key has none, so ACreated counts
// windows made, not calls. The cast is valid only while the keys passed here belong to
// TfrmSampleList windows.
TfrmSampleList* Open(const QString& AKey, int* ACreated = nullptr)
{
    return static_cast<TfrmSampleList*>(TAppMdi::ShowOrActivate(AKey, [AKey, ACreated] {
        if (ACreated)
            ++*ACreated;
        return new TfrmSampleList(AKey);
    }));
}

// Where a layout item holds the control, the item decides whether it shows. Without one,
// isHidden() is asked rather than isVisible(), which would also be false whenever a parent is not
// shown.
bool ItemVisible(QWidget* AControl)
{
    TAppLayoutItem* item = TAppLayoutGroup::FindItem(AControl);
    return item ? item->IsVisible() : !AControl->isHidden();
}

// QMdiArea offers no access to its tab bar, so it is looked up among the children. It needs a
// tabbed host, so OpenHost() must come first.
QTabBar* TabBar()
{
    return TAppMdi::Area()->findChild<QTabBar*>();
}

// QMdiArea keeps its tabs in the order of this list, so a position in it is a tab index. AForm is
// compared with the widget inside each subwindow, and -1 means that no subwindow holds it.
int TabIndexOf(QWidget* AForm)
{
    const QList<QMdiSubWindow*> windows = TAppMdi::Area()->subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < windows.size(); ++i)
        if (windows.at(i)->widget() == AForm)
            return i;
    return -1;
}

// How light a picture is on the whole, 0 (black) to 255 (white).
int MeanLightness(const QImage& AImage)
{
    // Every second pixel of every second row is enough for a mean: 800 x 600 pixels give 400 x 300
    // = 120000 samples.
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < AImage.height(); y += 2)
        for (int x = 0; x < AImage.width(); x += 2) {
            sum += QColor(AImage.pixel(x, y)).lightness();
            ++count;
        }
    // A picture without pixels gives 0 instead of a division by zero.
    return count ? int(sum / count) : 0;
}

} // namespace

class TTestAppMdi : public QObject
{
    Q_OBJECT

private:
    // The only owner of the main window. TAppMdi gets a bare pointer to it, so TAppMdi must be
    // finalized before this is reset.
    std::unique_ptr<TSampleMainWindow> FWindow;

    // Makes and shows the main window; ATabbed false gives a host where windows open modally
    // instead of as tabs. The wait matters because later steps measure, click and grab what is on
    // the screen. If it fails, only this helper returns, and the test runs on marked as failed.
    void OpenHost(bool ATabbed = true)
    {
        FWindow = std::make_unique<TSampleMainWindow>(ATabbed);
        SetAppMainWindow(FWindow.get());
        TAppMdi::Initialize(FWindow.get());
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
        // The same theme that cleanup() restores, so the first test starts like the others.
        SetThemeMode(tmLight, false);
    }

    void cleanup()
    {
        // The callbacks go first: they refer to local variables of a test that has already
        // returned, and freeing the windows could still call them.
        TAppMdi::SetOnChanged(nullptr);
        TAppMdi::SetOnShown(nullptr);
        // FreeAll() does not ask the windows, so one that a failed test left refusing cannot stay
        // open into the next test.
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        FWindow.reset();
        SetAppMainWindow(nullptr);
        // Restored here and not in the tests, because a failed check leaves a test before its last
        // lines.
        SetScale(100, false);
        SetThemeMode(tmLight, false);
    }

    // Three calls for two keys make two windows; the third call finds PROJECTS and only brings it
    // to the front.
    void oneWindowPerKey()
    {
        OpenHost();
        QVERIFY(TAppMdi::IsTabbed());
        int created = 0;
        QStringList shown;
        TAppMdi::SetOnShown([&](const QString& AKey, QWidget*) { shown << AKey; });
        TfrmSampleList* projects = Open(QStringLiteral("PROJECTS"), &created);
        TfrmSampleList* billings = Open(QStringLiteral("PROJECT_BILLING"), &created);
        QCOMPARE(TAppMdi::ActiveForm(), billings);
        QCOMPARE(Open(QStringLiteral("PROJECTS"), &created), projects);
        QCOMPARE(created, 2);
        QCOMPARE(TAppMdi::ActiveForm(), projects);
        // Activating an existing window is reported as well, so PROJECTS appears twice though it
        // was made once.
        QCOMPARE(shown, QStringList({QStringLiteral("PROJECTS"), QStringLiteral("PROJECT_BILLING"),
                                     QStringLiteral("PROJECTS")}));
        // The keys stay in the order of opening: PROJECTS is active again but has not moved.
        QCOMPARE(TAppMdi::Keys(),
                 QStringList({QStringLiteral("PROJECTS"), QStringLiteral("PROJECT_BILLING")}));
        QCOMPARE(TAppMdi::KeyOf(billings), QStringLiteral("PROJECT_BILLING"));

        // A factory without a window registers nothing.
        QVERIFY(!TAppMdi::ShowOrActivate(QStringLiteral("Uzytkownicy"), [] { return nullptr; }));
        // An empty factory is accepted and treated like one that returns no window.
        QVERIFY(!TAppMdi::ShowOrActivate(QStringLiteral("Uzytkownicy"), nullptr));
        QCOMPARE(TAppMdi::Count(), 2);
    }

    void dockedWindowIsACompactTab()
    {
        OpenHost();
        int changes = 0;
        // Set before the window opens, so that the docking itself is counted.
        TAppMdi::SetOnChanged([&] { ++changes; });
        TfrmSampleList* form = Open(QStringLiteral("PROJECTS"));
        QVERIFY(changes > 0);
        QVERIFY(TAppMdi::IsDocked(form));
        QCOMPARE(TAppMdi::DockedCount(), 1);
        QVERIFY(!form->IsHeaderVisible());
        QVERIFY(!ItemVisible(form->Logo()));
        QVERIFY(form->IsCompactFooter());
        // The tab's close button replaces "Zamknij"; a button that does something stays.
        QVERIFY(!ItemVisible(form->btnClose));
        QVERIFY(ItemVisible(form->btnOk));
        QVERIFY(form->isVisible());
        QCOMPARE(TabBar()->tabText(0), QStringLiteral("PROJECTS"));
        // tabButton() is null where a tab has no button; closingATabAsksTheWindow() clicks this
        // very one.
        QVERIFY(TabBar()->tabButton(0, QTabBar::RightSide));
    }

    void modalResultButtonClosesTheTab()
    {
        OpenHost();
        // The QPointer becomes null when the window is deleted, which may happen only after
        // click() has returned; a plain pointer could not tell.
        QPointer<TfrmSampleList> form = Open(QStringLiteral("PROJECTS"));
        form->btnOk->click();
        QTRY_VERIFY(form.isNull());
        QCOMPARE(TAppMdi::Count(), 0);
        QCOMPARE(TAppMdi::DockedCount(), 0);
    }

    void closingATabAsksTheWindow()
    {
        OpenHost();
        QPointer<TfrmSampleList> keeps = Open(QStringLiteral("PROJECTS"));
        QPointer<TfrmSampleList> goes = Open(QStringLiteral("PROJECT_BILLING"));
        // Makes the window turn down each request to close, while Queries counts how often it was
        // asked.
        keeps->Refuse = true;
        QTabBar* bar = TabBar();
        // The tab's close button and a middle click both ask.
        static_cast<QAbstractButton*>(bar->tabButton(TabIndexOf(keeps), QTabBar::RightSide))->click();
        // Deferred deletions normally wait for the event loop. Running them now means that a
        // window wrongly marked for deletion would be gone before the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(keeps);
        QCOMPARE(keeps->Queries, 1);
        QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(TabIndexOf(keeps)).center());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(keeps);
        QCOMPARE(keeps->Queries, 2);
        QCOMPARE(TAppMdi::Find(QStringLiteral("PROJECTS")), keeps.data());
        // The same click on a window that does not refuse closes it, so it was the refusal that
        // kept the other tab, not a click that missed.
        QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(TabIndexOf(goes)).center());
        QTRY_VERIFY(goes.isNull());
        QCOMPARE(TAppMdi::Keys(), QStringList{QStringLiteral("PROJECTS")});
    }

    // Closing all is all or nothing: the windows are asked first, and none is freed until each has
    // agreed.
    void closeAllFreesNothingWhenOneRefuses()
    {
        OpenHost();
        QPointer<TfrmSampleList> first = Open(QStringLiteral("A"));
        QPointer<TfrmSampleList> second = Open(QStringLiteral("B"));
        QPointer<TfrmSampleList> third = Open(QStringLiteral("C"));
        QVERIFY(TAppMdi::Undock(first)); // a floating window is asked as well
        second->Refuse = true;
        // The counter belongs to the program and not to one host, so the test compares with its
        // value at the start instead of with 0.
        const int count = TAppMdi::CloseAllCount();

        QVERIFY(!TAppMdi::CloseAll());
        QVERIFY(first && second && third);
        QCOMPARE(TAppMdi::Count(), 3);
        QCOMPARE(first->Queries, 1);
        QCOMPARE(second->Queries, 1);
        QCOMPARE(third->Queries, 0); // asking stops at the first refusal
        // The refusing window is brought to the front, though it was neither the last opened nor
        // the one just undocked.
        QCOMPARE(TAppMdi::ActiveForm(), second.data());
        // A refused attempt is not counted.
        QCOMPARE(TAppMdi::CloseAllCount(), count);

        second->Refuse = false;
        // MayCloseAll() only asks: with no refusal left it returns true, and all three windows are
        // still there.
        QVERIFY(TAppMdi::MayCloseAll());
        QCOMPARE(TAppMdi::Count(), 3);
        QVERIFY(TAppMdi::CloseAll());
        QVERIFY(!first && !second && !third);
        // Three windows closed by one call raise the counter by one.
        QCOMPARE(TAppMdi::CloseAllCount(), count + 1);
        QCOMPARE(AppMdiCloseRefusedText,
                 QStringLiteral("Zamknij otwarte okna programu (zakładki) i spróbuj ponownie."));
    }

    void freeAllDoesNotAsk()
    {
        OpenHost();
        QPointer<TfrmSampleList> form = Open(QStringLiteral("PROJECTS"));
        form->Refuse = true;
        // Objects tied to the window go with it, the last tied first.
        QStringList freed;
        // Open() has already given the window its link, so the test only adds to it.
        TAppMdiLink* link = TAppMdiLink::Existing(form);
        for (const QString& name : {QStringLiteral("token"), QStringLiteral("timer")}) {
            auto* object = new QObject;
            // name is captured by value because the loop variable is gone when the object is
            // destroyed; freed outlives both objects and is captured by reference.
            QObject::connect(object, &QObject::destroyed, [&freed, name] { freed << name; });
            link->Add(object);
            // Tying the same object again must not free it twice: the list below has each name
            // once.
            link->Add(object);
        }
        // A null object is ignored.
        link->Add(nullptr);
        TAppMdi::FreeAll();
        // No waiting here: unlike a closed tab, the window is gone when FreeAll() returns,
        // although it refuses to close.
        QVERIFY(form.isNull());
        // "token" was tied before "timer", so "timer" is freed first. An object may thus rely on
        // those tied before it.
        QCOMPARE(freed, QStringList({QStringLiteral("timer"), QStringLiteral("token")}));
        QCOMPARE(TAppMdi::Count(), 0);
    }

    // Unregistering takes both key and window, so a replaced window that goes late cannot remove
    // the entry of its successor.
    void unregisterLeavesAReplacedEntry()
    {
        QWidget first;
        QWidget second;
        TAppMdi::Register(QStringLiteral("K"), &first);
        TAppMdi::Register(QStringLiteral("K"), &second);
        QCOMPARE(TAppMdi::Count(), 1);
        TAppMdi::Unregister(QStringLiteral("K"), &first);
        QCOMPARE(TAppMdi::Find(QStringLiteral("K")), &second);
        // Needed beyond the check itself: the widgets live on the stack, and cleanup() calls
        // FreeAll() when they no longer exist.
        TAppMdi::Unregister(QStringLiteral("K"), &second);
        QCOMPARE(TAppMdi::Count(), 0);
    }

    // The separator stands only between two texts that are both there; a missing one leaves no
    // stray " - ".
    void titleText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << "Projekty"
                              << "Firma X"
                              << "Projekty - Firma X";
        QTest::newRow("no title") << ""
                                  << "Firma X"
                                  << "Firma X";
        QTest::newRow("no subtitle") << "Projekty"
                                     << ""
                                     << "Projekty";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }

    void titleText()
    {
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, expected);
        // The window is neither shown nor registered: the text comes from its two labels alone, so
        // no host is needed.
        TfrmSampleList form;
        form.TitleText()->setText(title);
        form.SubtitleText()->setText(subtitle);
        QCOMPARE(TAppMdi::TitleText(&form), expected);
    }

    void tabHintIsTitleAndSubtitle()
    {
        OpenHost();
        Open(QStringLiteral("PROJECTS"));
        Open(QStringLiteral("PROJECT_BILLING"));
        QTabBar* bar = TabBar();
        // Sends the tab a help event of its own, so that no mouse has to hover. The old hint is
        // hidden first so as not to pass for the new one, but QToolTip may hide it with a delay;
        // QTRY_COMPARE therefore calls this again until the text fits.
        auto hintOf = [bar](int AIndex) {
            QToolTip::hideText();
            const QPoint point = bar->tabRect(AIndex).center();
            QHelpEvent help(QEvent::ToolTip, point, bar->mapToGlobal(point));
            QCoreApplication::sendEvent(bar, &help);
            return QToolTip::text();
        };
        QTRY_COMPARE(hintOf(0), QStringLiteral("PROJECTS - Przykładowa Firma sp. z o.o."));
        // A tab dragged to another place keeps its own window's hint.
        bar->moveTab(0, 1);
        // Index 0 now belongs to the other window; a hint looked up by the old index would still
        // name PROJECTS.
        QTRY_COMPARE(hintOf(0), QStringLiteral("PROJECT_BILLING - Przykładowa Firma sp. z o.o."));
        QTRY_COMPARE(hintOf(1), QStringLiteral("PROJECTS - Przykładowa Firma sp. z o.o."));
    }

    void undockAndDockBack()
    {
        OpenHost();
        FWindow->resize(700, 520);
        int changes = 0;
        TfrmSampleList* form = Open(QStringLiteral("PROJECTS"));
        // Set after Open(), so that only changes from the undocking are counted.
        TAppMdi::SetOnChanged([&] { ++changes; });
        QVERIFY(!TAppMdi::CanDock(form));
        // A window that is already a tab cannot be docked again; the call returns false and
        // changes nothing.
        QVERIFY(!TAppMdi::Dock(form));

        TAppMdi::UndockButton()->click();
        QVERIFY(form->isWindow());
        QVERIFY(form->isVisible());
        QVERIFY(!TAppMdi::IsDocked(form));
        QCOMPARE(TAppMdi::DockedCount(), 0);
        // Undocking moves the window out of the tabs but keeps it registered under its key.
        QCOMPARE(TAppMdi::Count(), 1);
        QVERIFY(changes > 0);
        QVERIFY(form->IsHeaderVisible());
        QVERIFY(!form->IsCompactFooter());
        QVERIFY(TAppMdi::CanDock(form));
        QPushButton* dock = FindControl<QPushButton>(form, "btnDock");
        QVERIFY(dock && ItemVisible(dock));
        QCOMPARE(dock->text(), QStringLiteral("Przypnij do okna głównego"));
        // One monitor: centred on it, 40 pixels to the right and down, inside its work area.
        const QRect area = FWindow->screen()->availableGeometry();
        QVERIFY2(area.contains(form->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                      .arg(form->frameGeometry().x())
                                                                      .arg(form->frameGeometry().y())
                                                                      .arg(form->frameGeometry().width())
                                                                      .arg(form->frameGeometry().height())));
        // (The frame the window manager adds is known only once the window is shown.)
        const QPoint offset = form->frameGeometry().center() - area.center();
        // On a work area of 1920 x 1040 at 0,0 the centre is 959,519, so the window's centre
        // should lie near 999,559. Three pixels are allowed for halved odd sizes and the window
        // frame.
        QVERIFY2(qAbs(offset.x() - 40) <= 3 && qAbs(offset.y() - 40) <= 3,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        // It floats already, so there is nothing to undock.
        QVERIFY(!TAppMdi::Undock(form));

        dock->click();
        QVERIFY(!TAppMdi::IsDocked(form)); // docks once the click is over
        QTRY_VERIFY(TAppMdi::IsDocked(form));
        QCOMPARE(TAppMdi::DockedCount(), 1);
        QVERIFY(!form->IsHeaderVisible());
        QVERIFY(form->IsCompactFooter());
        QVERIFY(!ItemVisible(dock));
        QCOMPARE(TAppMdi::ActiveForm(), form);

        // Undocked again, the window's menu on its header takes it back as well.
        QVERIFY(TAppMdi::UndockActive());
        QWidget* header = form->Header();
        QCOMPARE(header->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(header->actions().size(), 1);
        QCOMPARE(header->actions().first()->text(), QStringLiteral("Przypnij do okna głównego"));
        header->actions().first()->trigger();
        QTRY_VERIFY(TAppMdi::IsDocked(form));
        // Docking takes the action away again, so undocking a second time does not leave two of
        // them in the menu.
        QVERIFY(header->actions().isEmpty());
    }

    void activeTabStatusOnTheStatusBar()
    {
        OpenHost();
        TfrmSampleList* first = Open(QStringLiteral("A"));
        TfrmSampleList* second = Open(QStringLiteral("B"));
        second->SetStatus(QStringLiteral("Wczytano 2 projekty."));
        TAppStatusPanel* panel = TAppMdi::StatusPanel();
        QVERIFY(panel);
        QCOMPARE(StatusPanels(FWindow->statusBar()).size(), 5);
        QCOMPARE(panel->Text(), QStringLiteral("Wczytano 2 projekty."));
        first->SetStatus(QStringLiteral("Projekt jest używany."), true);
        QCOMPARE(panel->Text(), QStringLiteral("Wczytano 2 projekty.")); // not the active tab
        // The text set while this tab was in the background was kept by its window and appears,
        // with its error mark, once the tab is active.
        Open(QStringLiteral("A"));
        QCOMPARE(panel->Text(), QStringLiteral("Projekt jest używany."));
        QVERIFY(panel->IsError());
        // A message longer than the panel elides; the whole text is the panel's hint.
        const QString refused = QStringLiteral("Zadanie WWW-12 może przenieść osoba z prawem edycji zadań "
                                               "albo jego wykonawca - poproś ją o przeniesienie zadania.");
        first->SetStatus(refused, true);
        // Only the shown text is shortened, so the hint can still give the message in full.
        QVERIFY(panel->ShownText() != refused);
        QCOMPARE(StatusPanelHint(panel), refused);
    }

    void headerButtonsStandBeforeUndock()
    {
        OpenHost();
        int clicks = 0;
        QToolButton* pin = TAppMdi::AddHeaderButton(
            aiPin, QStringLiteral("Przypnij"), [&] { ++clicks; }, 0);
        QVERIFY(pin);
        // Place 0 puts the new button first and moves the undock button to 1.
        QCOMPARE(pin->parentWidget()->layout()->indexOf(pin), 0);
        QCOMPARE(pin->parentWidget()->layout()->indexOf(TAppMdi::UndockButton()), 1);
        pin->click();
        QCOMPARE(clicks, 1);
    }

    void failedDockingFreesTheWindow()
    {
        OpenHost();
        QPointer<QWidget> made;
        // The callback runs while the window is being docked, so its exception breaks off
        // ShowOrActivate() halfway, after the factory has made the window.
        TAppMdi::SetOnChanged([] { throw EAppException(QStringLiteral("awaria")); });
        QVERIFY_THROWS_EXCEPTION(EAppException, TAppMdi::ShowOrActivate(QStringLiteral("PROJECTS"), [&] {
                                     made = new TfrmSampleList;
                                     return made.data();
                                 }));
        // Removed at once, or the next change would throw again outside the check.
        TAppMdi::SetOnChanged(nullptr);
        // The window is deleted and its key dropped by the time the caller gets the exception, so
        // nothing half docked remains.
        QVERIFY(made.isNull());
        QCOMPARE(TAppMdi::Count(), 0);
    }

    void withoutTabsTheWindowIsModal()
    {
        OpenHost(false);
        QVERIFY(!TAppMdi::IsTabbed());
        QPointer<TfrmSampleList> made;
        bool wasModal = false;
        // ShowOrActivate() does not return while the modal window is open, so the timer is started
        // beforehand. It fires inside the window's own event loop, notes which window is modal and
        // rejects it; without that the test would hang.
        QTimer::singleShot(0, [&] {
            wasModal = QApplication::activeModalWidget() == made.data();
            if (made)
                made->reject();
        });
        // The result is null because the window has been closed and freed before the call returns.
        QVERIFY(!TAppMdi::ShowOrActivate(QStringLiteral("PROJECTS"), [&] {
            made = new TfrmSampleList;
            return made.data();
        }));
        QVERIFY(wasModal);
        QVERIFY(made.isNull());
        QCOMPARE(TAppMdi::Count(), 0);
    }

    void scaleChangeReachesDockedWindows()
    {
        OpenHost();
        TfrmSampleList* form = Open(QStringLiteral("PROJECTS"));
        QCoreApplication::processEvents();
        const int button = form->btnOk->height();
        SetScale(150, false);
        QCOMPARE(FormScalePercent(form), 150);
        // In whole numbers: a button 24 pixels high becomes 36, and one of 25 becomes 37.
        QCOMPARE(form->btnOk->height(), button * 3 / 2);
        SetScale(100, false);
        // The exact height must return, so rounding on the way up may not add up on the way back.
        QCOMPARE(form->btnOk->height(), button);
    }

    // The tab strip follows a change of scale made while tabs are open, up and back down: its
    // captions and the menu of a tab ("Zamknij") in the window's font, its tabs as high as
    // that font needs.
    void tabStripFollowsAScaleChange()
    {
        OpenHost();
        Open(QStringLiteral("PROJECTS"));
        Open(QStringLiteral("PROJECT_BILLING"));
        QCoreApplication::processEvents();
        // The first tab height seen at each scale, starting with the one at 100 %.
        QMap<int, int> tabHeights{{100, TabBar()->tabRect(0).height()}};
        // 150 and 100 come round again, once from below and once from above, so a height that
        // depends on the previous scale shows up.
        for (const int scale : {150, 125, 100, 150, 100}) {
            SetScale(scale, false);
            QCoreApplication::processEvents();
            const QString where = QString::number(scale) + QStringLiteral(" %");
            const double windowFont = FWindow->font().pointSizeF();
            QVERIFY2(TabBar()->font().pointSizeF() == windowFont, qPrintable(where));
            // QFontInfo tells the font really in use, whose size may be rounded to whole pixels,
            // hence the tolerance.
            QVERIFY2(qAbs(QFontInfo(TabBar()->font()).pointSizeF() - windowFont) < 0.6, qPrintable(where));
            // The tabs grow with the font and come back to their height when the scale does.
            const int height = TabBar()->tabRect(0).height();
            // At the first visit to a scale this is the height itself, so the comparison bites
            // only when the scale returns.
            const int first = tabHeights.value(scale, height);
            tabHeights.insert(scale, first);
            // Tabs must grow by at least half of what the scale does, since their margins need not
            // grow with the font. From 30 pixels at 100 %, a scale of 150 needs 30 * 50 / 200 + 30
            // = 37, and 125 needs 33.
            QVERIFY2(height == first &&
                         height >= tabHeights.value(100) * (scale - 100) / 200 + tabHeights.value(100),
                     qPrintable(where + QStringLiteral(": tab %1 high, %2 before, %3 at 100 %")
                                            .arg(height)
                                            .arg(first)
                                            .arg(tabHeights.value(100))));
            for (QMdiSubWindow* sub : TAppMdi::Area()->subWindowList()) {
                QMenu* menu = sub->systemMenu();
                QVERIFY(menu);
                QVERIFY2(
                    menu->font().pointSizeF() == windowFont,
                    qPrintable(where + QStringLiteral(": menu at %1 pt").arg(menu->font().pointSizeF())));
            }
        }
    }

    // A theme chosen while windows are open repaints them all at once, tabs and floating windows
    // alike: their backgrounds and texts take the new appearance, with no restart.
    void themeChangeReachesDockedAndFloatingWindows()
    {
        OpenHost();
        TfrmSampleList* docked = Open(QStringLiteral("PROJECTS"));
        QLabel* summary =
            docked->AddLabel(docked->Body(), QStringLiteral("Projektów: 5, budżet razem 187 500,00"), true);
        TfrmSampleList* floating = Open(QStringLiteral("PROJECT_BILLING"));
        QVERIFY(TAppMdi::Undock(floating));
        QVERIFY(QTest::qWaitForWindowExposed(floating));
        // Brings the docked window back to the front, so that it is the visible tab when it is
        // grabbed.
        Open(QStringLiteral("PROJECTS"));
        QCoreApplication::processEvents();
        // Dark comes first because the test starts in light, so both rounds are real changes.
        for (const bool dark : {true, false}) {
            SetThemeMode(dark ? tmDark : tmLight, false);
            QCoreApplication::processEvents();
            for (TfrmSampleList* form : {docked, floating}) {
                const QString where =
                    TAppMdi::IsDocked(form) ? QStringLiteral("docked") : QStringLiteral("floating");
                const int lightness = MeanLightness(form->grab().toImage());
                // The gap between 96 and 160 is deliberate room: a window repainted only in part
                // tends to a middle grey and fails in either theme.
                QVERIFY2(
                    dark ? lightness < 96 : lightness > 160,
                    qPrintable(where + QStringLiteral(": mean lightness ") + QString::number(lightness)));
                for (QWidget* widget : form->findChildren<QWidget*>()) {
                    if (!widget->isVisible())
                        continue;
                    const QPalette palette = widget->palette();
                    QVERIFY2(palette.color(QPalette::Window) == ThemePalette(dark).color(QPalette::Window),
                             qPrintable(where + QStringLiteral(" ") + widget->metaObject()->className()));
                    // Every text reads against the window behind it.
                    if (auto* label = qobject_cast<QLabel*>(widget)) {
                        const int text = palette.color(QPalette::WindowText).lightness();
                        QVERIFY2(dark ? text > 160 : text < 96,
                                 qPrintable(where + QStringLiteral(" label \"") + label->text() + '"'));
                    }
                }
            }
            // This label has a text colour of its own besides the palette's, and that must follow
            // the theme too.
            QCOMPARE(summary->palette().color(QPalette::WindowText), ThemeInfoTextColor());
        }
    }

    void sampleMainWindowScreenshots_data() { AddThemeScaleRows(); }

    void sampleMainWindowScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        // Theme and scale are set before the host exists, so these pictures show windows built in
        // them; the tests above change both while windows are open.
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        OpenHost();
        TfrmSampleList* projects = Open(QStringLiteral("PROJECTS"));
        Open(QStringLiteral("PROJECT_BILLING"))->SetTitle(QStringLiteral("Rozliczenia"));
        // Activates the first window again, so projects stays valid and is the tab in the picture.
        Open(QStringLiteral("PROJECTS"));
        projects->SetTitle(QStringLiteral("Projekty"));
        projects->grid->selectRow(2);
        QCoreApplication::processEvents();
        QCOMPARE(FormScalePercent(projects), scale);
        QCOMPARE(TabBar()->font().pointSizeF(), FWindow->font().pointSizeF());
        SaveScreenshot(FWindow.get(), ScreenshotName(QStringLiteral("main-window"), dark, scale));

        QMenu* menu = FWindow->Ribbon->ApplicationMenu();
        QToolButton* file = FWindow->Ribbon->ApplicationButton();
        // popup() returns at once, where exec() would block until the menu closes, so the open
        // menu can be grabbed. The point is the lower left corner of the button.
        menu->popup(file->mapToGlobal(QPoint(0, file->height())));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QCOMPARE(menu->font().pointSizeF(), FWindow->font().pointSizeF());
        SaveScreenshot(menu, ScreenshotName(QStringLiteral("application-menu"), dark, scale));
        // Closes the popup before cleanup() destroys the window it belongs to.
        menu->hide();
    }
};

ORVELA_TEST_MAIN(TTestAppMdi)
#include "tst_uAppMdi.moc"
