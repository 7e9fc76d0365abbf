#include "uTestSupport.h"

#include "uShellTestSupport.h"
#include "uTestCurrency.h"
#include "uTestScreenshots.h"

#include "admin/uDbAutoBackupForm.h"
#include "admin/uDbBackupForm.h"
#include "admin/uProgramSettingsForm.h"
#include "admin/uUserForm.h"
#include "admin/uUsersForm.h"
#include "projects/uProjectBilling.h"
#include "screens/uProjectBillingForm.h"
#include "screens/uProjectBillingsForm.h"
#include "screens/uProjectForm.h"
#include "screens/uProjectsForm.h"
#include "screens/uTaskBoardForm.h"
#include "screens/uTaskForm.h"
#include "service/uAppMessagesForm.h"
#include "service/uAppQuestionsForm.h"
#include "servicedata/uOrvelaServiceStores.h"
#include "shell/uAppMdi.h"
#include "shell/uDbConnectionForm.h"
#include "shell/uOrvelaApp.h"
#include "shell/uOrvelaMainForm.h"
#include "ui/uAppGridGrouping.h"
#include "ui/uAppScale.h"
#include "ui/uAppTaskbarBadge.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppRegistry.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

const char* ScaleVariable = "ORVELA_FIT_SCALE";

// Controls that Qt's compound widgets place inside themselves (the line edit of a combo, the
// viewport and bars of a list) are theirs; the content of a scroll area or of the tab area is ours.
bool IsInnerPart(const QWidget* AWidget)
{
    for (const QWidget* parent = AWidget->parentWidget(); parent && !parent->isWindow();
         parent = parent->parentWidget()) {
        if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
            qobject_cast<const QTabBar*>(parent) || qobject_cast<const QLineEdit*>(parent) ||
            qobject_cast<const QAbstractButton*>(parent))
            return true;
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent)) {
            if (!qobject_cast<const QScrollArea*>(area) && !qobject_cast<const QMdiArea*>(area))
                return true;
            // The area's own viewport and bars.
            if (AWidget->parentWidget() == area)
                return true;
        }
    }
    return false;
}

QString Named(const QWidget* AWidget)
{
    QString text = QString::fromLatin1(AWidget->metaObject()->className());
    if (!AWidget->objectName().isEmpty())
        text += QLatin1Char('#') + AWidget->objectName();
    if (auto* button = qobject_cast<const QAbstractButton*>(AWidget); button && !button->text().isEmpty())
        text += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    else if (auto* label = qobject_cast<const QLabel*>(AWidget); label && !label->text().isEmpty())
        text += QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"');
    return text;
}

// The scroll area whose viewport AParent is, if any.
const QAbstractScrollArea* AreaOfViewport(const QWidget* AParent)
{
    auto* area = AParent ? qobject_cast<const QAbstractScrollArea*>(AParent->parentWidget()) : nullptr;
    return area && area->viewport() == AParent ? area : nullptr;
}

struct TFindings
{
    QStringList Clipped;
    QStringList Overlapping;
    QStringList CutTexts;
    // In the rows of commands and filters above a list, which wrap onto further rows (their own
    // flow layout), and in the lanes of the board, which take the board's height.
    QStringList InRows;
};

bool IsCommandRow(const QWidget* AParent)
{
    static const QStringList names = {QStringLiteral("grpToolbar"), QStringLiteral("grpTools"),
                                      QStringLiteral("grpLanes"), QStringLiteral("grpButtons")};
    return names.contains(AParent->objectName());
}

// Every shown control of the window lies inside its parent, or in a scroll area that can scroll
// to it, and no two shown controls side by side overlap.
void CheckControls(QWidget* AWindow, TFindings& AFindings)
{
    QList<QWidget*> parents{AWindow};
    for (QWidget* widget : AWindow->findChildren<QWidget*>())
        if (!widget->isWindow() && widget->isVisible() && !IsInnerPart(widget))
            parents << widget;
    for (QWidget* parent : std::as_const(parents)) {
        QList<QWidget*> children;
        for (QObject* object : parent->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || !child->isVisible() || IsInnerPart(child) ||
                child->width() <= 0 || child->height() <= 0)
                continue;
            children << child;
            const QRect bounds = parent->rect();
            const QRect rect = child->geometry();
            if (bounds.contains(rect))
                continue;
            if (const QAbstractScrollArea* area = AreaOfViewport(parent)) {
                const bool wide = rect.right() > bounds.right() || rect.left() < bounds.left();
                const bool tall = rect.bottom() > bounds.bottom() || rect.top() < bounds.top();
                if ((!wide || area->horizontalScrollBar()->maximum() > 0) &&
                    (!tall || area->verticalScrollBar()->maximum() > 0))
                    continue;
            }
            (IsCommandRow(parent) ? AFindings.InRows : AFindings.Clipped)
                << QStringLiteral("%1 in %2: %3,%4 %5x%6 outside %7x%8")
                       .arg(Named(child), Named(parent))
                       .arg(rect.x())
                       .arg(rect.y())
                       .arg(rect.width())
                       .arg(rect.height())
                       .arg(bounds.width())
                       .arg(bounds.height());
        }
        for (int i = 0; i < children.size(); ++i)
            for (int j = i + 1; j < children.size(); ++j) {
                const QRect common = children.at(i)->geometry() & children.at(j)->geometry();
                if (!common.isEmpty())
                    (IsCommandRow(parent) ? AFindings.InRows : AFindings.Overlapping)
                        << QStringLiteral("%1 and %2 in %3")
                               .arg(Named(children.at(i)), Named(children.at(j)), Named(parent));
            }
    }
}

// No caption of a grid and no number or date in it is cut without "…".
void CheckGrids(QWidget* AWindow, TFindings& AFindings)
{
    for (TAppListView* view : AWindow->findChildren<TAppListView*>()) {
        if (!view->isVisible())
            continue;
        auto* header = qobject_cast<TAppListHeader*>(view->horizontalHeader());
        const TAppListModelBase* model = view->SourceModel();
        const QFontMetrics metrics = view->fontMetrics();
        const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        for (int column = 0; column < model->ColumnCount(); ++column) {
            if (view->isColumnHidden(column))
                continue;
            const QString where =
                Named(view) + QStringLiteral(" column \"") + model->Column(column).Caption + QLatin1Char('"');
            if (!header) {
                AFindings.CutTexts << where + QStringLiteral(": a header of its own");
            } else if (!header->isHidden()) {
                const QString shown = header->ShownCaption(column);
                const bool whole = shown == model->Column(column).Caption;
                if (header->fontMetrics().horizontalAdvance(shown) > header->CaptionRect(column).width() ||
                    (!whole && !shown.endsWith(QChar(0x2026))))
                    AFindings.CutTexts
                        << where + QStringLiteral(": caption shown as \"") + shown + QLatin1Char('"');
            }
            const TAppValueType type = model->Column(column).ValueType;
            if (!TAppListModelBase::IsNumeric(type) && type != vtDate && type != vtDateTime)
                continue;
            const int width = view->columnWidth(column);
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                // A group's caption runs across the row, past its first column.
                if (view->model()->index(row, column).data(AppGridRowKindRole).toInt() != grkRecord)
                    continue;
                const QString text = view->model()->index(row, column).data().toString();
                if (metrics.horizontalAdvance(text) + margin > width)
                    AFindings.CutTexts << where + QStringLiteral(": \"") + text + QStringLiteral("\" cut");
            }
            if (const auto* footer = view->findChild<TAppGridFooterBar*>(); footer && footer->isVisible()) {
                const QString sum = view->GroupModel()->FooterText(column);
                if (!sum.isEmpty() && metrics.horizontalAdvance(sum) + 2 * ScaledPixels(view, 4) >
                                          footer->CellRect(column).width())
                    AFindings.CutTexts << where + QStringLiteral(": sum \"") + sum + QStringLiteral("\" cut");
            }
        }
    }
}

bool IsBehindActiveTab(const QWidget* AWidget)
{
    for (const QWidget* parent = AWidget; parent; parent = parent->parentWidget())
        if (auto* sub = qobject_cast<const QMdiSubWindow*>(parent))
            return sub->mdiArea() && sub->mdiArea()->activeSubWindow() != sub;
    return false;
}

QString Rect(const QRect& ARect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(ARect.x()).arg(ARect.y()).arg(ARect.width()).arg(ARect.height());
}

} // namespace

// Every window of the program on a laptop screen of 1366 × 768 and on a 1920 × 1080 one, at each
// window scale: the main window maximised with each window of the command table as a tab, and the
// project, task, billing and user editors over it. Nothing may be cut, overlap or lie off-screen;
// a number is never shown cut; dialogs open centred on the main window. One child run of this
// program per screen and scale (the screen is the platform's, set before the application starts).
class TTestEveryWindowFits : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> FFolder;
    TOrvelaSession FSession;
    std::unique_ptr<TfrmOrvelaMain> FWindow;
    QString FScreenName;
    int FScale = 100;
    bool FDark = false;

    void OpenSession()
    {
        FFolder = std::make_unique<QTemporaryDir>();
        const TDbConnectionParams params =
            TOrvelaApp::LocalDatabaseParams(FFolder->filePath(QStringLiteral("Orvela.db")));
        FSession.Database = std::make_unique<TdmDatabase>();
        QVERIFY(FSession.Database->Connect(params));
        TOrvelaApp::SetConnection(FSession, params);
        bool created = false;
        QString error;
        QVERIFY2(TOrvelaApp::PrepareDatabase(FSession, created, error), qPrintable(error));
        TCompany company = Business(QStringLiteral("Varno"), QStringLiteral("5260250274"));
        FSession.Companies->Save(company);
        TOrvelaApp::OpenUserLock(FSession);
        QVERIFY(FSession.UserLock);
        TUser admin;
        QVERIFY(FSession.Users->FindByLogin(QStringLiteral("Admin"), admin));
        TUserSessionInfo info;
        QVERIFY(FSession.UserLock->Acquire(admin.Id, info));
        FSession.User = admin;
        FSession.Company = company;
        TOrvelaApp::ApplyCompany(FSession);
    }

    // Two client projects with budgets of 12 000,00 and 250 000,00 zł, fifteen tasks with long
    // Polish titles on their boards, some finished, and two billings of finished work.
    void FillCompany()
    {
        TProjectRepository* store = FSession.Projects.get();
        const QStringList titles = {
            QStringLiteral("Przygotowanie szczegółowej specyfikacji wymagań funkcjonalnych sklepu"),
            QStringLiteral("Zaprojektowanie układu strony głównej i podstron kategorii produktów"),
            QStringLiteral("Wdrożenie płatności internetowych z obsługą zwrotów i reklamacji"),
            QStringLiteral("Integracja z systemem magazynowym i automatyczna aktualizacja stanów"),
            QStringLiteral("Przeniesienie danych klientów ze starego systemu zamówień"),
            QStringLiteral("Przegląd zabezpieczeń formularzy i logowania użytkowników"),
            QStringLiteral("Optymalizacja szybkości ładowania zdjęć na urządzeniach mobilnych"),
            QStringLiteral("Szkolenie pracowników działu obsługi klienta z nowego panelu")};
        int titleIndex = 0;
        for (const auto& [code, name, client, budget, costBudget] :
             {std::tuple{QStringLiteral("WWW"), QStringLiteral("Sklep internetowy z katalogiem produktów"),
                         QStringLiteral("Przedsiębiorstwo Handlowo-Usługowe „Żuraw” Spółka Jawna"), 12000,
                         4800},
              std::tuple{
                  QStringLiteral("ERP"), QStringLiteral("Wdrożenie zintegrowanego systemu zarządzania"),
                  QStringLiteral("Zakłady Przetwórstwa Owocowo-Warzywnego Łąka S.A."), 250000, 100000}}) {
            TProject project;
            InitProject(project, FSession.Company.Id);
            project.Code = code;
            project.Name = name;
            project.ClientName = client;
            project.State = pstActive;
            project.ClientRate = C("180");
            project.RevenueBudget = Currency::FromInt(budget);
            project.CostBudget = Currency::FromInt(costBudget);
            store->Board().SaveProject(project, QStringLiteral("Admin"));
            const TProjectColumnArray columns = store->Board().GetColumns(project.Id);
            TTaskIds done;
            for (int i = 0; i < 8 && titleIndex < 15; ++i, ++titleIndex) {
                TTask task;
                const TProjectColumn& column = columns.at(i % 4);
                InitTask(task, project.Id, column.Id);
                task.Title = titles.at(titleIndex % titles.size()) + QStringLiteral(" (etap %1)").arg(i + 1);
                task.PlannedHours = C("12.5");
                task.ActualHours = C("10.75");
                task.Billable = true;
                store->Tasks().SaveTask(task, QStringLiteral("Admin"), false);
                if (column.Kind == bckDone)
                    done << task.Id;
            }
            TProjectBilling billing;
            InitBilling(billing, FSession.Company.Id, QDate::currentDate(), bbActual);
            billing.ClientName = client;
            for (const int id : std::as_const(done)) {
                TProjectBillingLine line;
                line.TaskId = id;
                billing.Lines.append(line);
            }
            store->Billings().SaveBilling(billing, QStringLiteral("Admin"));
        }
    }

    QRect WorkArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    QString PictureName(const QString& AWindow) const
    {
        return QStringLiteral("fit-%1-%2").arg(FScreenName, ScreenshotName(AWindow, FDark, FScale));
    }

    // The checks of one window; a dialog also opens centred on the main window.
    void CheckWindow(QWidget* AWindow, const QString& AName, bool ADialog)
    {
        QCoreApplication::processEvents();
        // The picture first, so a window that fails its checks can be looked at.
        SaveScreenshot(AWindow, PictureName(AName));
        TFindings findings;
        CheckControls(AWindow, findings);
        CheckGrids(AWindow, findings);
        const QString where = AName + QStringLiteral(" on ") + FScreenName + QStringLiteral(" at ") +
                              QString::number(FScale) + QStringLiteral(" %: ");
        QVERIFY2(findings.Clipped.isEmpty(), qPrintable(where + findings.Clipped.join(QStringLiteral("; "))));
        QVERIFY2(findings.Overlapping.isEmpty(),
                 qPrintable(where + findings.Overlapping.join(QStringLiteral("; "))));
        QVERIFY2(findings.CutTexts.isEmpty(),
                 qPrintable(where + findings.CutTexts.join(QStringLiteral("; "))));
        QVERIFY2(findings.InRows.isEmpty(), qPrintable(where + findings.InRows.join(QStringLiteral("; "))));
        // A body may scroll down on a low screen; a page or a row wider than its window would be
        // read by scrolling the whole window to and fro: no window's is.
        for (const QScrollArea* area : AWindow->findChildren<QScrollArea*>(QStringLiteral("AppScrollHost"))) {
            // A tab behind the active one is not seen (nor sized) until it is chosen.
            if (!area->isVisible() || IsBehindActiveTab(area))
                continue;
            QVERIFY2(area->horizontalScrollBar()->maximum() == 0,
                     qPrintable(where + Named(area->widget()) + QStringLiteral(" wider than its window by ") +
                                QString::number(area->horizontalScrollBar()->maximum())));
        }
        const QRect frame = AWindow->frameGeometry();
        QVERIFY2(WorkArea().contains(frame),
                 qPrintable(where + Rect(frame) + QStringLiteral(" outside ") + Rect(WorkArea())));
        if (ADialog) {
            // Centred on the main window, unless the work area's edge stopped it.
            const QPoint offset = frame.center() - FWindow->frameGeometry().center();
            const bool atEdge = frame.left() == WorkArea().left() || frame.right() == WorkArea().right() ||
                                frame.top() == WorkArea().top() || frame.bottom() == WorkArea().bottom();
            QVERIFY2(atEdge || (qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1),
                     qPrintable(where + QStringLiteral("not centred: ") + Rect(frame)));
        }
    }

    // Opens the window of the command as a tab and checks the main window with it.
    template <typename T> T* OpenTab(const QString& AItem, const QString& AKey, const QString& AName)
    {
        if (!FWindow->ExecuteCommand(AItem))
            return nullptr;
        auto* window = qobject_cast<T*>(TAppMdi::Find(AKey));
        if (!window)
            return nullptr;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        CheckWindow(FWindow.get(), AName, false);
        return window;
    }

    // Runs AOpen, which opens an editor modally, checks the editor and cancels it.
    // AReady, when given, says when the window has settled (its first background job done).
    // AThen, when given, checks more of the editor (its other tabs).
    template <typename T>
    void CheckEditor(const QString& AName, const std::function<void()>& AOpen,
                     const std::function<bool(T*)>& AReady = {}, const std::function<void(T*)>& AThen = {})
    {
        TModalScript script;
        bool seen = false;
        script.ThenWindow<T>([&](T* AEditor) {
            seen = true;
            // Closed whatever fails below, so that a failure ends the test instead of hanging it.
            const auto close = qScopeGuard([AEditor] { AEditor->reject(); });
            if (AReady)
                QTRY_VERIFY_WITH_TIMEOUT(AReady(AEditor), 20000);
            CheckWindow(AEditor, AName, true);
            if (AThen && !QTest::currentTestFailed())
                AThen(AEditor);
        });
        AOpen();
        QTRY_VERIFY(script.Done());
        QVERIFY2(script.Unexpected.isEmpty(), qPrintable(script.Unexpected.join(QLatin1Char(','))));
        QVERIFY(seen);
    }

    void CheckEveryWindow()
    {
        auto* projects = OpenTab<TfrmProjects>(QStringLiteral("btnProjects"), QStringLiteral("PROJECTS"),
                                               QStringLiteral("projects"));
        QVERIFY(projects);
        if (QTest::currentTestFailed())
            return;
        // A budget of 250 000,00 shows whole.
        QVERIFY(projects->SelectProject(projects->Items().last().Id));
        CheckEditor<TfrmProject>(QStringLiteral("project"), [projects] { projects->EditButton()->click(); });
        if (QTest::currentTestFailed())
            return;

        auto* board = OpenTab<TfrmTaskBoard>(QStringLiteral("btnTasks"), QStringLiteral("PROJECT_TASKS"),
                                             QStringLiteral("board"));
        QVERIFY(board);
        if (QTest::currentTestFailed())
            return;
        board->SetAutoRefresh(false);
        QVERIFY(board->SelectTask(board->Board()->Lanes().at(0).Tasks.at(0).Id));
        CheckEditor<TfrmTask>(QStringLiteral("task"), [board] { board->OpenButton()->click(); });
        if (QTest::currentTestFailed())
            return;

        auto* billings = OpenTab<TfrmProjectBillings>(
            QStringLiteral("btnBillings"), QStringLiteral("PROJECT_BILLING"), QStringLiteral("billings"));
        QVERIFY(billings);
        if (QTest::currentTestFailed())
            return;
        CheckEditor<TfrmProjectBilling>(QStringLiteral("billing"),
                                        [billings] { billings->OpenButton()->click(); });
        if (QTest::currentTestFailed())
            return;

        auto* users = OpenTab<TfrmUsers>(QStringLiteral("btnUsers"), QStringLiteral("Uzytkownicy"),
                                         QStringLiteral("users"));
        QVERIFY(users);
        if (QTest::currentTestFailed())
            return;
        // A plain list: no group box over it.
        const auto* box = users->View()->findChild<TAppGridGroupBox*>();
        QVERIFY(!box || box->isHidden());
        QVERIFY(users->SelectUser(FSession.User.Id));
        CheckEditor<TfrmUser>(
            QStringLiteral("user"), [users] { users->EditButton()->click(); }, {},
            [this](TfrmUser* AEditor) {
                // Each tab in turn: the page scrolls as the tallest of them needs, and none may be
                // wider than the window.
                auto* group = AEditor->findChild<TAppLayoutGroup*>(QStringLiteral("grpTabs"));
                QVERIFY(group && group->Tabs());
                QTabWidget* tabs = group->Tabs();
                for (int i = 1; i < tabs->count() && !QTest::currentTestFailed(); ++i) {
                    if (!tabs->isTabVisible(i))
                        continue;
                    tabs->setCurrentIndex(i);
                    CheckWindow(AEditor, QStringLiteral("user-tab%1").arg(i), true);
                }
            });
        if (QTest::currentTestFailed())
            return;
        CheckCommandWindows();
    }

    // A message and an entry of the questions and answers with long texts, so that their pages
    // have something to run under the footer or beyond the window's edge.
    void FillServiceTables()
    {
        const QString text = QStringLiteral(
            "Kopia bazy danych chroni firmę przed utratą danych po awarii dysku, błędzie lub ataku "
            "wirusa. Program może wykonywać ją sam przy zamykaniu, a administrator dostaje "
            "przypomnienie, gdy ostatnia kopia jest starsza niż liczba dni podana w parametrach.\n\n");
        TAppMessage message;
        message.Id = 1;
        message.Revision = 1;
        message.Title = QStringLiteral("Jak zaplanować automatyczną kopię bazy danych");
        message.Category = QStringLiteral("Poradniki");
        message.Important = true;
        message.PublishedAt = QDateTime::currentDateTime().addDays(-3);
        message.Content = text.repeated(6);
        TOrvelaServiceStores* stores = TOrvelaApp::MessageSettings(FSession).UsableStores();
        QVERIFY(stores);
        stores->Messages.Apply({message}, 1);
        message.Title = QStringLiteral("Czy kopię bazy można zapisać na dysku sieciowym innego komputera?");
        message.Category = QStringLiteral("Kopie bazy danych");
        stores->Faq.Apply({message}, 1);
    }

    // The windows the commands of the ribbon open over the main window: messages, questions and
    // answers, the connections editor, the backup window, the program settings and the window of
    // a backup run.
    void CheckCommandWindows()
    {
        CheckEditor<TfrmAppMessages>(QStringLiteral("messages"),
                                     [this] { FWindow->ExecuteCommand(QStringLiteral("btnMessages")); });
        if (QTest::currentTestFailed())
            return;
        CheckEditor<TfrmAppQuestions>(QStringLiteral("questions"),
                                      [this] { FWindow->ExecuteCommand(QStringLiteral("btnQuestions")); });
        if (QTest::currentTestFailed())
            return;
        CheckEditor<TfrmDbConnection>(QStringLiteral("connections"), [this] {
            FWindow->ExecuteCommand(QStringLiteral("btnDbConnections"));
        });
        if (QTest::currentTestFailed())
            return;
        CheckEditor<TfrmDbBackup>(
            QStringLiteral("backup"), [this] { FWindow->ExecuteCommand(QStringLiteral("btnBackup")); },
            [](TfrmDbBackup*) { return TfrmDbBackup::ActiveOperations() == 0; });
        if (QTest::currentTestFailed())
            return;
        CheckEditor<TfrmProgramSettings>(QStringLiteral("settings"), [this] {
            FWindow->ExecuteCommand(QStringLiteral("btnProgramSettings"));
        });
        if (QTest::currentTestFailed())
            return;
        // The window of a backup run, with only its close box, running and then finished.
        std::atomic<bool> go{false};
        TfrmDbAutoBackup::SetRunner([&go](const TDbConnectionParams&, const TDbAutoBackupSettings&,
                                          const TDbAutoBackupProgress& AProgress) {
            AProgress(QStringLiteral("Pakowanie kopii do pliku ZIP... 42%"));
            while (!go)
                QThread::yieldCurrentThread();
            TDbAutoBackupResult result;
            result.Success = true;
            result.Message = QStringLiteral("Wykonano kopię bazy danych: /home/anna/Dokumenty/Kopie/"
                                            "Orvela_2026-12-17_22-40-00.zip.");
            result.Warning = QStringLiteral("Nie usunięto najstarszych kopii: brak dostępu do katalogu.");
            return result;
        });
        TModalScript script;
        script.ThenWindow<TfrmDbAutoBackup>([&](TfrmDbAutoBackup* AWindow) {
            // Whatever fails below, the run ends and the window closes.
            const auto close = qScopeGuard([&] {
                go = true;
                while (!AWindow->Finished())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                AWindow->reject();
            });
            QVERIFY(
                !(AWindow->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            QVERIFY(AWindow->windowFlags() & Qt::WindowCloseButtonHint);
            CheckWindow(AWindow, QStringLiteral("backup-running"), true);
            go = true;
            QTRY_VERIFY_WITH_TIMEOUT(AWindow->Finished(), 20000);
            CheckWindow(AWindow, QStringLiteral("backup-run"), true);
        });
        TfrmDbAutoBackup::Execute(FSession.ConnectionParams, TDbAutoBackup::Defaults());
        go = true;
        QTRY_VERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        TfrmDbAutoBackup::SetRunner({});
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet(ScaleVariable))
            return;
        TOrvelaApp::RegisterModules();
        InitializeAppUi();
    }

    // The parent run: one child per screen and scale.
    void everyScreenAndScale_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("scale");
        for (const auto& [width, height] : {std::pair{1366, 768}, std::pair{1920, 1080}})
            for (const int scale : {100, 125, 150})
                QTest::addRow("%dx%d at %d %%", width, height, scale) << width << height << scale;
    }

    void everyScreenAndScale()
    {
        if (qEnvironmentVariableIsSet(ScaleVariable))
            QSKIP("the child run checks its one screen");
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, scale);
        QTemporaryDir folder;
        const QString config = folder.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QJsonObject screen{{QStringLiteral("name"), QStringLiteral("S")},
                                 {QStringLiteral("x"), 0},
                                 {QStringLiteral("y"), 0},
                                 {QStringLiteral("width"), width},
                                 {QStringLiteral("height"), height},
                                 {QStringLiteral("logicalDpi"), 96},
                                 {QStringLiteral("logicalBaseDpi"), 96},
                                 {QStringLiteral("dpr"), 1}};
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), QJsonArray{screen}}}).toJson());
        file.close();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + config);
        environment.insert(QString::fromLatin1(ScaleVariable), QString::number(scale));
        environment.insert(QStringLiteral("ORVELA_TEST_OUTPUT"), TestOutputFolder());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("windowsOnThisScreen")});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(240000));
        const QString output = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    }

    // The child run: the program on the screen it was started with, light and then dark.
    void windowsOnThisScreen()
    {
        if (!qEnvironmentVariableIsSet(ScaleVariable))
            QSKIP("run by everyScreenAndScale for each screen and scale");
        const QSize screen = QGuiApplication::primaryScreen()->size();
        FScreenName = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        FScale = qEnvironmentVariableIntValue(ScaleVariable);
        SetScale(FScale, false);
        OpenSession();
        if (QTest::currentTestFailed())
            return;
        FillCompany();
        FillServiceTables();
        for (const bool dark : {false, true}) {
            FDark = dark;
            SetThemeMode(dark ? tmDark : tmLight, false);
            FWindow = std::make_unique<TfrmOrvelaMain>();
            FWindow->InstallCommands(&TOrvelaApp::InstallCommands);
            FWindow->Initialize(FSession);
            FWindow->showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
            QTRY_COMPARE(FWindow->frameGeometry(), WorkArea());
            CheckEveryWindow();
            FWindow.reset();
            if (QTest::currentTestFailed())
                return;
        }
    }

    void cleanupTestCase()
    {
        FWindow.reset();
        TAppTaskbarBadge::Clear();
        if (FSession.Database)
            TOrvelaApp::EndSession(FSession);
    }
};

ORVELA_TEST_MAIN(TTestEveryWindowFits)
#include "tst_uEveryWindowFits.moc"
