#include "uTestSupport.h"

#include "uShellTestSupport.h"
#include "uTestCurrency.h"
#include "uTestScreenshots.h"

#include "tests/projects/uProjectStoreFixture.h"

#include "admin/uDbAutoBackupForm.h"
#include "admin/uDbBackupForm.h"
#include "admin/uProgramSettingsForm.h"
#include "admin/uUserForm.h"
#include "admin/uUsersForm.h"
#include "projects/uProjectBilling.h"
#include "projects/uProjectCosts.h"
#include "screens/uPrintPreviewForm.h"
#include "screens/uProjectBillingForm.h"
#include "screens/uProjectBillingsForm.h"
#include "screens/uProjectColumnForm.h"
#include "screens/uProjectForm.h"
#include "screens/uProjectsForm.h"
#include "screens/uTaskBoardForm.h"
#include "screens/uTaskForm.h"
#include "service/uAppMessagesForm.h"
#include "service/uAppQuestionsForm.h"
#include "servicedata/uOrvelaServiceStores.h"
#include "shell/uAppMdi.h"
#include "shell/uCompanyForm.h"
#include "shell/uCompanySelectForm.h"
#include "shell/uDbConnectionForm.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"
#include "shell/uOrvelaMainForm.h"
#include "ui/uAppGridGrouping.h"
#include "ui/uAppScale.h"
#include "ui/uAppTaskbarBadge.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"
#include "ui/uAppWindowFrame.h"

#include "foundation/uAppRegistry.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QWheelEvent>
#include <atomic>
#include <memory>

namespace {

const char* ScaleVariable = "ORVELA_FIT_SCALE";
// Set for a child run on an X server with a window manager: windows have frames there.
const char* DesktopVariable = "ORVELA_FIT_DESKTOP";
// "light", "dark" or "light,dark": the themes of a child run.
const char* ThemesVariable = "ORVELA_FIT_THEMES";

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

bool IsPaper(const QWidget* AWidget)
{
    // The sheet of the print preview is white in every theme: it shows what will be printed.
    for (const QWidget* widget = AWidget; widget; widget = widget->parentWidget())
        if (qobject_cast<const TPrintPageView*>(widget))
            return true;
    return false;
}

// In the dark theme, the shown areas larger than a small control that are mostly light: a white
// page, list or text area the theme did not reach.
QStringList LightAreas(QWidget* AWindow)
{
    const QImage picture = AWindow->grab().toImage();
    const int least = ScaledPixels(AWindow, 48);
    QStringList found;
    for (QWidget* widget : AWindow->findChildren<QWidget*>()) {
        if (widget->isWindow() || !widget->isVisible() || IsBehindActiveTab(widget) || IsPaper(widget) ||
            widget->width() < 2 * least || widget->height() < least)
            continue;
        // Nor what holds the sheet.
        const auto sheets = widget->findChildren<TPrintPageView*>();
        if (std::any_of(sheets.begin(), sheets.end(),
                        [](const QWidget* ASheet) { return ASheet->isVisible(); }))
            continue;
        const QRect rect = QRect(widget->mapTo(AWindow, QPoint(0, 0)), widget->size()) & picture.rect();
        int light = 0;
        int all = 0;
        for (int y = rect.top(); y <= rect.bottom(); y += 3)
            for (int x = rect.left(); x <= rect.right(); x += 3) {
                ++all;
                if (QColor(picture.pixel(x, y)).lightness() > 200)
                    ++light;
            }
        if (all > 0 && light * 2 > all)
            found << Named(widget) + QStringLiteral(" %1 % light").arg(light * 100 / all);
    }
    return found;
}

// At a window scale other than 100 %, the shown texts drawn in the font size of 100 %: the
// application's font, which only the windows scale.
QStringList UnscaledTexts(QWidget* AWindow, int AScale)
{
    QStringList found;
    if (AScale == 100)
        return found;
    const int base = QFontInfo(QApplication::font()).pixelSize();
    auto unscaled = [base](const QFont& AFont) { return QFontInfo(AFont).pixelSize() <= base; };
    QList<QWidget*> widgets = AWindow->findChildren<QWidget*>();
    widgets.prepend(AWindow);
    for (QWidget* widget : std::as_const(widgets)) {
        if (!widget->isVisible() || IsBehindActiveTab(widget))
            continue;
        QTextDocument* document = nullptr;
        if (auto* edit = qobject_cast<QTextEdit*>(widget))
            document = edit->document();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            document = plain->document();
        bool hasText = false;
        if (auto* label = qobject_cast<QLabel*>(widget))
            hasText = !label->text().isEmpty() && !IsInnerPart(widget);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            hasText = !button->text().isEmpty() && !IsInnerPart(widget);
        else if (auto* menu = qobject_cast<QMenu*>(widget))
            hasText = !menu->actions().isEmpty();
        else if (auto* tabs = qobject_cast<QTabBar*>(widget))
            hasText = tabs->count() > 0;
        if (hasText && unscaled(widget->font()))
            found << Named(widget);
        if (!document || document->isEmpty())
            continue;
        // A page of rich text may set the size of its own text.
        bool small = unscaled(document->defaultFont());
        for (QTextBlock block = document->begin(); block.isValid() && !small; block = block.next())
            for (auto fragment = block.begin(); !fragment.atEnd() && !small; ++fragment)
                if (!fragment.fragment().text().trimmed().isEmpty())
                    small = unscaled(fragment.fragment().charFormat().font());
        if (small)
            found << Named(widget) + QStringLiteral(" (its text)");
    }
    return found;
}

// A body that scrolls up and down while a list or a text inside it scrolls too: two bars, one
// inside the other, each moving part of what the user reads.
QStringList NestedScrolling(QWidget* AWindow)
{
    QStringList found;
    for (QScrollArea* outer : AWindow->findChildren<QScrollArea*>()) {
        if (!outer->isVisible() || IsBehindActiveTab(outer) || outer->verticalScrollBar()->maximum() == 0 ||
            !outer->widget())
            continue;
        for (QAbstractScrollArea* inner : outer->widget()->findChildren<QAbstractScrollArea*>()) {
            if (!inner->isVisible() || inner->isWindow() || IsInnerPart(inner))
                continue;
            if (inner->verticalScrollBar()->maximum() > 0 || inner->horizontalScrollBar()->maximum() > 0)
                found
                    << Named(inner) + QStringLiteral(" scrolls inside ") + Named(outer) +
                           QStringLiteral(", which scrolls by %1").arg(outer->verticalScrollBar()->maximum());
        }
    }
    return found;
}

// An X server of the given size with a window manager, on a display no one uses, for one child
// run; stopped when it goes out of scope.
class TDesktop
{
public:
    ~TDesktop() { Stop(); }

    // The display (":12"), or an empty string with AError set.
    QString Start(const QSize& ASize, QString& AError)
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (server.isEmpty() || manager.isEmpty()) {
            AError = QStringLiteral("Xvfb and openbox are not installed (scripts/lib.sh installs them)");
            return QString();
        }
        // The server picks a free display itself and writes its number on its output.
        FServer.start(server,
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(ASize.width()).arg(ASize.height()),
                       QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!FServer.waitForStarted(10000)) {
            AError = QStringLiteral("Xvfb did not start");
            return QString();
        }
        QByteArray number;
        while (!number.contains('\n') && FServer.state() == QProcess::Running)
            if (FServer.waitForReadyRead(20000))
                number += FServer.readAllStandardOutput();
            else
                break;
        if (!number.contains('\n')) {
            AError = QStringLiteral("Xvfb gave no display: ") +
                     QString::fromLocal8Bit(FServer.readAllStandardError());
            return QString();
        }
        const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        // The window manager says it is ready by running its start-up command.
        const QString ready = FFolder.filePath(QStringLiteral("ready"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("HOME"), FFolder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FFolder.filePath(QStringLiteral("config")));
        FManager.setProcessEnvironment(environment);
        FManager.setProcessChannelMode(QProcess::MergedChannels);
        FManager.start(manager, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                 QStringLiteral("touch ") + ready});
        if (!FManager.waitForStarted(10000)) {
            AError = QStringLiteral("openbox did not start");
            return QString();
        }
        FReady = ready;
        return display;
    }

    // Whether the window manager has started and manages the screen.
    bool Ready() const { return QFileInfo::exists(FReady); }
    QString ManagerOutput() { return QString::fromLocal8Bit(FManager.readAll()); }

    void Stop()
    {
        for (QProcess* process : {&FManager, &FServer})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
    }

private:
    QTemporaryDir FFolder;
    QString FReady;
    QProcess FServer;
    QProcess FManager;
};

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
    // On an X server with a window manager: windows have frames, placed by the window manager.
    bool FDesktop = false;
    // The client area of the main window maximised, as the window manager gave it at the start.
    QRect FMaximisedClient;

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
    // Polish titles on their boards, some finished, and two billings of finished work; the second
    // bills six-digit lines and re-invoices two six-digit purchases ("Koszty do refaktury").
    void FillCompany()
    {
        TProjectRepository* store = FSession.Projects.get();
        auto costs = std::make_shared<TFakeCosts>();
        store->SetCosts(costs);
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
                task.ActualHours = budget > 100000 ? C("1250.75") : C("10.75");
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
            if (budget > 100000)
                for (const auto& [number, amount, text] :
                     {std::tuple{QStringLiteral("FZ/2026/12/0457"), C("184250.00"),
                                 QStringLiteral("Licencje serwerowe systemu zarządzania na trzy lata")},
                      std::tuple{QStringLiteral("FZ/2026/12/0511"), C("96480.50"),
                                 QStringLiteral("Serwer bazy danych z montażem w szafie klienta")}}) {
                    TProjectCost cost;
                    cost.SourceId = int(costs->Costs.size()) + 1;
                    cost.ProjectId = project.Id;
                    cost.Date = QDate::currentDate().addDays(-5);
                    cost.DocumentNo = number;
                    cost.Counterparty = QStringLiteral("Hurtownia Informatyczna „Bit” Sp. z o.o.");
                    cost.Description = text;
                    cost.Amount = amount;
                    cost.VatRate = QStringLiteral("23");
                    costs->Costs.append(cost);
                    TProjectBillingCost line;
                    line.Source = cost.Source;
                    line.SourceId = cost.SourceId;
                    billing.Costs.append(line);
                }
            store->Billings().SaveBilling(billing, QStringLiteral("Admin"));
        }
    }

    QRect WorkArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    QString PictureName(const QString& AWindow) const
    {
        return QStringLiteral("fit-%1-%2").arg(FScreenName, ScreenshotName(AWindow, FDark, FScale));
    }

    // A desktop frames a window a little after it is shown, and the program places it again
    // then: the checks wait for the frame and, a while, for the window to come inside the work
    // area (one that never does fails below).
    // How far a dialog's centre may lie from the main window's: a pixel of rounding; on a desktop
    // a few more, as the toolkit may learn late where the window manager put a window it moved.
    int CentreSlack() const { return FDesktop ? 8 : 1; }

    void WaitForFrame(QWidget* AWindow, bool ADialog = false)
    {
        if (!FDesktop || !HasWindowFrame(AWindow))
            return;
        QVERIFY(QTest::qWaitForWindowExposed(AWindow));
        static_cast<void>(QTest::qWaitFor([&] { return WindowFrameKnown(AWindow); }, 5000));
        // The window manager's answers to the program's moves come in their own time (later on a
        // busy machine).
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const QRect frame = AWindow->frameGeometry();
                const QPoint offset = frame.center() - FWindow->frameGeometry().center();
                return WorkArea().contains(frame) &&
                       (!ADialog || (qAbs(offset.x()) <= CentreSlack() && qAbs(offset.y()) <= CentreSlack()));
            },
            3000));
        QCoreApplication::processEvents();
    }

    // The picture of the window; on a desktop, of the whole screen, frames and title bars included.
    void SavePicture(QWidget* AWindow, const QString& AName)
    {
        if (!FDesktop) {
            SaveScreenshot(AWindow, PictureName(AName));
            return;
        }
        const QString file =
            TestOutputFolder() + QLatin1Char('/') + PictureName(AName) + QStringLiteral(".png");
        QVERIFY2(QGuiApplication::primaryScreen()->grabWindow(0).save(file),
                 qPrintable(QStringLiteral("Cannot save ") + file));
    }

    // The checks of one window; a dialog also opens centred on the main window.
    void CheckWindow(QWidget* AWindow, const QString& AName, bool ADialog)
    {
        QCoreApplication::processEvents();
        if (FDesktop)
            qInfo("%s", qPrintable(AName));
        WaitForFrame(AWindow, ADialog);
        if (QTest::currentTestFailed())
            return;
        // The picture first, so a window that fails its checks can be looked at.
        SavePicture(AWindow, AName);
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
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QVERIFY2(frame.width() <= screen.width() && frame.height() <= screen.height(),
                 qPrintable(where + Rect(frame) + QStringLiteral(" larger than the screen")));
        QVERIFY2(WorkArea().contains(frame),
                 qPrintable(where + Rect(frame) + QStringLiteral(" outside ") + Rect(WorkArea())));
        if (ADialog) {
            // Centred on the main window, unless the work area's edge stopped it.
            const QPoint offset = frame.center() - FWindow->frameGeometry().center();
            const bool atEdge = frame.left() == WorkArea().left() || frame.right() == WorkArea().right() ||
                                frame.top() == WorkArea().top() || frame.bottom() == WorkArea().bottom();
            QVERIFY2(atEdge || (qAbs(offset.x()) <= CentreSlack() && qAbs(offset.y()) <= CentreSlack()),
                     qPrintable(where + QStringLiteral("not centred: ") + Rect(frame)));
        }
        CheckLooks(AWindow, AName);
    }

    // What the user reads: in the dark theme no light page; at 125 and 150 % no text at the size
    // of 100 %; no body that scrolls round a list that scrolls too.
    void CheckLooks(QWidget* AWindow, const QString& AName)
    {
        const QString where = AName + QStringLiteral(" on ") + FScreenName + QStringLiteral(" at ") +
                              QString::number(FScale) + QStringLiteral(" %: ");
        if (FDark) {
            const QStringList light = LightAreas(AWindow);
            QVERIFY2(light.isEmpty(), qPrintable(where + QStringLiteral("light in the dark theme: ") +
                                                 light.join(QStringLiteral("; "))));
        }
        const QStringList unscaled = UnscaledTexts(AWindow, FScale);
        QVERIFY2(unscaled.isEmpty(), qPrintable(where + QStringLiteral("text at the size of 100 %: ") +
                                                unscaled.join(QStringLiteral("; "))));
        const QStringList nested = NestedScrolling(AWindow);
        QVERIFY2(nested.isEmpty(), qPrintable(where + nested.join(QStringLiteral("; "))));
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
        // The billing of six-digit lines and re-invoiced costs, each of its tabs.
        int last = 0;
        for (const TProjectBilling& billing : billings->Items())
            last = qMax(last, billing.Id);
        QVERIFY(billings->SelectBilling(last));
        CheckEditor<TfrmProjectBilling>(
            QStringLiteral("billing"), [billings] { billings->OpenButton()->click(); }, {},
            [this](TfrmProjectBilling* AEditor) { CheckTabs(AEditor, QStringLiteral("billing")); });
        if (QTest::currentTestFailed())
            return;
        // Both statements in the preview: the page scrolls in the room the screen leaves, by its
        // bar and by the wheel.
        for (QPushButton* print : {billings->PrintButton(), billings->PrintCostsButton()}) {
            CheckEditor<TfrmPrintPreview>(
                print->objectName() == QLatin1String("btnPrint") ? QStringLiteral("preview")
                                                                 : QStringLiteral("preview-costs"),
                [print] { print->click(); }, {},
                [this](TfrmPrintPreview* APreview) { CheckPreviewScrolls(APreview); });
            if (QTest::currentTestFailed())
                return;
        }
        CheckContextMenus(billings);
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
            [this](TfrmUser* AEditor) { CheckTabs(AEditor, QStringLiteral("user")); });
        if (QTest::currentTestFailed())
            return;
        CheckCommandWindows();
        if (QTest::currentTestFailed())
            return;
        CheckSmallerWindows();
    }

    // Each tab of the editor's tab pages in turn: the page scrolls as the tallest of them needs,
    // and none may be wider than the window.
    void CheckTabs(QWidget* AEditor, const QString& AName)
    {
        for (QTabWidget* tabs : AEditor->findChildren<QTabWidget*>()) {
            if (!tabs->isVisible())
                continue;
            for (int i = 1; i < tabs->count() && !QTest::currentTestFailed(); ++i) {
                if (!tabs->isTabVisible(i))
                    continue;
                tabs->setCurrentIndex(i);
                CheckWindow(AEditor, AName + QStringLiteral("-tab%1").arg(i), true);
            }
            tabs->setCurrentIndex(0);
        }
    }

    void CheckPreviewScrolls(TfrmPrintPreview* APreview)
    {
        auto* area = APreview->findChild<QScrollArea*>(QStringLiteral("scrPages"));
        QVERIFY(area);
        // At the page's width an A4 page is taller than any screen's room for it.
        APreview->SetZoom(pzmPageWidth);
        QTRY_VERIFY2(
            area->verticalScrollBar()->maximum() > 0,
            qPrintable(QStringLiteral("The page of the preview does not scroll at %1 %").arg(FScale)));
        QVERIFY(area->verticalScrollBar()->isVisible());
        // The wheel over the page, passed on to the area as the application passes on what the
        // page leaves.
        QWidget* page = area->widget();
        const QPoint inside(page->width() / 2, area->viewport()->height() / 2);
        QWheelEvent wheel(inside, page->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &wheel);
        if (!wheel.isAccepted()) {
            const QPoint there = page->mapTo(area->viewport(), inside);
            QWheelEvent passed(there, area->viewport()->mapToGlobal(there), QPoint(), QPoint(0, -120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &passed);
        }
        QTRY_VERIFY2(area->verticalScrollBar()->value() > 0, "the wheel does not move the page");
        area->verticalScrollBar()->setValue(0);
    }

    // The context menus of the tab strip and of a grid's header: on the screen, in the window's
    // scale.
    void CheckContextMenus(QWidget* ATab)
    {
        auto* strip = FWindow->findChild<QMdiArea*>()->findChild<QTabBar*>();
        QVERIFY(strip && strip->count() > 0);
        CheckPopup(QStringLiteral("tabs-menu"), strip, strip->tabRect(strip->currentIndex()).center());
        if (QTest::currentTestFailed())
            return;
        auto* view = ATab->findChild<TAppListView*>();
        QVERIFY(view);
        QHeaderView* header = view->horizontalHeader();
        CheckPopup(
            QStringLiteral("grid-menu"), header->viewport(),
            QPoint(header->sectionViewportPosition(header->logicalIndexAt(10)) + 10, header->height() / 2));
    }

    // Asks AWidget for its context menu at APoint and checks the menu that opens.
    void CheckPopup(const QString& AName, QWidget* AWidget, const QPoint& APoint)
    {
        bool seen = false;
        QString problem;
        QString small;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            poll.stop();
            seen = true;
            if (FDesktop)
                qInfo("%s", qPrintable(AName));
            const QString where = AName + QStringLiteral(" on ") + FScreenName + QStringLiteral(" at ") +
                                  QString::number(FScale) + QStringLiteral(" %: ");
            if (FDesktop)
                SavePicture(menu, AName);
            if (!QGuiApplication::primaryScreen()->geometry().contains(menu->geometry()))
                problem = where + Rect(menu->geometry()) + QStringLiteral(" off the screen");
            const QStringList unscaled = UnscaledTexts(menu, FScale);
            if (!unscaled.isEmpty())
                small = where + QStringLiteral("text at the size of 100 %: ") +
                        unscaled.join(QStringLiteral("; "));
            menu->close();
        });
        poll.start();
        QContextMenuEvent event(QContextMenuEvent::Mouse, APoint, AWidget->mapToGlobal(APoint));
        QApplication::sendEvent(AWidget, &event);
        QTRY_VERIFY2(seen, qPrintable(AName + QStringLiteral(": no menu opened")));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(small.isEmpty(), qPrintable(small));
    }

    // The smaller windows: the editor of a board column, the company chooser and the company
    // editor, and the login window.
    void CheckSmallerWindows()
    {
        TProjectColumn column =
            FSession.Projects->Board()
                .GetColumns(FSession.Projects->Board()
                                .GetProjects(FSession.Company.Id, true, QDate::currentDate())
                                .first()
                                .Id)
                .first();
        CheckEditor<TfrmProjectColumn>(QStringLiteral("column"), [this, &column] {
            TfrmProjectColumn::Execute(FSession.Projects.get(), column, true);
        });
        if (QTest::currentTestFailed())
            return;
        TCompany company = FSession.Company;
        CheckEditor<TfrmCompanySelect>(QStringLiteral("companies"), [this, &company] {
            TfrmCompanySelect::Execute(FSession.Companies.get(), company, {}, {}, true);
        });
        if (QTest::currentTestFailed())
            return;
        CheckEditor<TfrmCompany>(QStringLiteral("company"), [this, &company] {
            TfrmCompany::Execute(company, FSession.Companies.get());
        });
        if (QTest::currentTestFailed())
            return;
        TUser user;
        CheckEditor<TfrmLogin>(QStringLiteral("login"), [this, &user] {
            TfrmLogin::Execute(FSession.Users.get(), user, QStringLiteral("Orvela"));
        });
    }

    // The main window's restore button gives a window inside the work area, frame and title bar
    // included; so does the next start, which opens it where it was left.
    void CheckUnmaximise()
    {
        FWindow->showNormal();
        QTRY_VERIFY(!FWindow->isMaximized());
        const QString where =
            FScreenName + QStringLiteral(" at ") + QString::number(FScale) + QStringLiteral(" %: ");
        WaitForFrame(FWindow.get());
        QTRY_VERIFY2_WITH_TIMEOUT(WorkArea().contains(FWindow->frameGeometry()),
                                  qPrintable(where + QStringLiteral("restored main window ") +
                                             Rect(FWindow->frameGeometry()) + QStringLiteral(" outside ") +
                                             Rect(WorkArea())),
                                  3000);
        SavePicture(FWindow.get(), QStringLiteral("main-restored"));
        // The next start, as the program opens its main window.
        FWindow.reset();
        FWindow = std::make_unique<TfrmOrvelaMain>();
        FWindow->InstallCommands(&TOrvelaApp::InstallCommands);
        FWindow->Initialize(FSession);
        FWindow->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        QTRY_VERIFY(!FWindow->isMaximized());
        WaitForFrame(FWindow.get());
        QTRY_VERIFY2_WITH_TIMEOUT(WorkArea().contains(FWindow->frameGeometry()),
                                  qPrintable(where + QStringLiteral("main window at the next start ") +
                                             Rect(FWindow->frameGeometry()) + QStringLiteral(" outside ") +
                                             Rect(WorkArea())),
                                  3000);
        SavePicture(FWindow.get(), QStringLiteral("main-next-start"));
        // Left maximised again, for the runs after this one. Its client area is compared: Qt 6.4
        // reads a window's frame margins again only when the window manager next moves it, so
        // when the manager changes the frame after its move, the restored window's margins may
        // stay around the maximised one for good.
        FWindow->showMaximized();
        QTRY_VERIFY(FWindow->isMaximized());
        QTRY_COMPARE(FWindow->geometry(), FMaximisedClient);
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
        // Not marked important: the program would open it by itself once idle, in the middle of
        // the run.
        message.Important = false;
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
        // Each page of the settings: the short ones keep their rows together at the top.
        CheckEditor<TfrmProgramSettings>(
            QStringLiteral("settings"),
            [this] { FWindow->ExecuteCommand(QStringLiteral("btnProgramSettings")); }, {},
            [this](TfrmProgramSettings* AEditor) { CheckTabs(AEditor, QStringLiteral("settings")); });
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

    // Runs the child run with AEnvironment added; its output is the failure's message. On a
    // desktop a second run follows a failed one: the window manager of a shared machine answers
    // in its own time, and a window it placed late is reported (with the first run's log) but
    // fails the test only when it happens again.
    void RunChild(const QProcessEnvironment& AEnvironment, int AAttempts = 1)
    {
        for (int attempt = 1; attempt < AAttempts; ++attempt) {
            QByteArray output;
            if (RunChildOnce(AEnvironment, output))
                return;
            fputs(output.constData(), stderr);
            qWarning("the child run failed (its log is above); running it again");
        }
        QByteArray output;
        const bool passed = RunChildOnce(AEnvironment, output);
        // The child's log whole: a failure's message would be cut to its first lines.
        if (!passed)
            fputs(output.constData(), stderr);
        QVERIFY2(passed, "the child run failed; its log is above");
    }

    bool RunChildOnce(const QProcessEnvironment& AEnvironment, QByteArray& AOutput)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : AEnvironment.keys())
            environment.insert(name, AEnvironment.value(name));
        environment.insert(QStringLiteral("ORVELA_TEST_OUTPUT"), TestOutputFolder());
        // A child that hangs ends itself first, with its log and where it stood.
        environment.insert(QStringLiteral("QTEST_FUNCTION_TIMEOUT"), QStringLiteral("240000"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("windowsOnThisScreen")});
        if (!child.waitForStarted()) {
            AOutput = child.errorString().toUtf8();
            return false;
        }
        // Within the time Qt Test gives a test function, so that a child that hangs is reported
        // with its output.
        const bool finished = child.waitForFinished(270000);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        AOutput = child.readAll();
        return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

    // The desktop run: an X server with a window manager, which frames the windows with title
    // bars and maximises and restores them as on a desktop. All windows on the laptop screen at
    // each scale; the dark theme and the large screen where their faults show.
    void everyScreenAndScaleOnDesktop_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("themes");
        const QString light = QStringLiteral("light");
        const QString both = QStringLiteral("light,dark");
        QTest::newRow("1366x768 at 100 %") << 1366 << 768 << 100 << light;
        QTest::newRow("1366x768 at 125 %") << 1366 << 768 << 125 << light;
        QTest::newRow("1366x768 at 150 %") << 1366 << 768 << 150 << both;
        QTest::newRow("1920x1080 at 100 %") << 1920 << 1080 << 100 << QStringLiteral("dark");
        QTest::newRow("1920x1080 at 150 %") << 1920 << 1080 << 150 << light;
    }

    void everyScreenAndScaleOnDesktop()
    {
        if (qEnvironmentVariableIsSet(ScaleVariable))
            QSKIP("the child run checks its one screen");
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, scale);
        QFETCH(QString, themes);
        TDesktop desktop;
        QString error;
        const QString display = desktop.Start(QSize(width, height), error);
        QVERIFY2(!display.isEmpty(), qPrintable(error));
        QTRY_VERIFY2_WITH_TIMEOUT(desktop.Ready(), qPrintable(desktop.ManagerOutput()), 20000);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QString::fromLatin1(DesktopVariable), QStringLiteral("1"));
        environment.insert(QString::fromLatin1(ScaleVariable), QString::number(scale));
        environment.insert(QString::fromLatin1(ThemesVariable), themes);
        RunChild(environment, 2);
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
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + config);
        environment.insert(QString::fromLatin1(ScaleVariable), QString::number(scale));
        environment.insert(QString::fromLatin1(ThemesVariable), QStringLiteral("light,dark"));
        RunChild(environment);
    }

    // The child run: the program on the screen it was started with, light and then dark.
    void windowsOnThisScreen()
    {
        if (!qEnvironmentVariableIsSet(ScaleVariable))
            QSKIP("run by everyScreenAndScale for each screen and scale");
        const QSize screen = QGuiApplication::primaryScreen()->size();
        FScreenName = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        FScale = qEnvironmentVariableIntValue(ScaleVariable);
        FDesktop = qEnvironmentVariableIsSet(DesktopVariable);
        SetScale(FScale, false);
        OpenSession();
        if (QTest::currentTestFailed())
            return;
        FillCompany();
        FillServiceTables();
        const QStringList themes = qEnvironmentVariable(ThemesVariable).split(QLatin1Char(','));
        for (const bool dark : {false, true}) {
            if (!themes.contains(dark ? QStringLiteral("dark") : QStringLiteral("light")))
                continue;
            FDark = dark;
            SetThemeMode(dark ? tmDark : tmLight, false);
            FWindow = std::make_unique<TfrmOrvelaMain>();
            FWindow->InstallCommands(&TOrvelaApp::InstallCommands);
            FWindow->Initialize(FSession);
            FWindow->showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
            QTRY_COMPARE(FWindow->frameGeometry(), WorkArea());
            FMaximisedClient = FWindow->geometry();
            CheckEveryWindow();
            if (!QTest::currentTestFailed())
                CheckUnmaximise();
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
