/*
 * Puts text on the clipboard with timed retries, copies a label's text on double click, and gives
 * edits a button that picks a file or folder. The label filter sits on the application object,
 * asks CopyText what may be copied, sends it through TrySetText and shows the outcome in a
 * short-lived hint. AddPickButton ties a button to an edit through a TPickAction, which opens
 * PickFile or PickFolder and writes the choice back. The clipboard writer, the sleeper and the
 * label filter are shared by the whole program.
 */
#include "uAppClipboard.h"

#include "uAppControls.h"
#include "uAppIcons.h"
#include "uAppLayout.h"

#include "foundation/uAppText.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QThread>

namespace {

const QString ClipboardBusyText =
    QStringLiteral("Schowek jest zajęty przez inny program - spróbuj ponownie za chwilę.");
const QString CopiedText = QStringLiteral("Skopiowano do schowka");

TAppClipboard::TWriter GWriter;
TAppClipboard::TSleeper GSleeper;
TAppLabelCopyEvents* GLabelCopy = nullptr;

// A writer that was set replaces the system clipboard entirely, and its answer decides whether
// TrySetText tries again.
bool WriteClipboard(const QString& AText)
{
    if (GWriter)
        return GWriter(AText);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(AText);
    return true;
}

void Sleep(int AMilliseconds)
{
    if (GSleeper)
        GSleeper(AMilliseconds);
    else
        QThread::msleep(ulong(AMilliseconds));
}

} // namespace

// Waits double from 10 to 80 ms and then stay at 100, with the last one cut so that the sum equals
// RetryBudget. A budget of 300 would give 10, 20, 40, 80, 100, 50.
std::vector<int> TAppClipboard::RetryWaits()
{
    std::vector<int> waits;
    int waited = 0;
    int next = 10;
    while (waited < RetryBudget) {
        const int wait = qMax(1, qMin(next, RetryBudget - waited));
        waits.push_back(wait);
        waited += wait;
        next = next < 80 ? next * 2 : 100;
    }
    return waits;
}

// Tries once at once and once more after each wait, so n waits mean n + 1 attempts. The calling
// thread is blocked during the waits.
bool TAppClipboard::TrySetText(const QString& AText)
{
    if (WriteClipboard(AText))
        return true;
    for (int wait : RetryWaits()) {
        Sleep(wait);
        if (WriteClipboard(AText))
            return true;
    }
    return false;
}

void TAppClipboard::SetText(const QString& AText)
{
    if (!TrySetText(AText))
        throw EAppClipboardBusy(ClipboardBusyText);
}

void TAppClipboard::SetWriter(TWriter AWriter)
{
    GWriter = std::move(AWriter);
}

void TAppClipboard::SetSleeper(TSleeper ASleeper)
{
    GSleeper = std::move(ASleeper);
}

TAppLabelCopyEvents::TAppLabelCopyEvents(QObject* AParent) : QObject(AParent)
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(HintTime);
    // The hint window closes and frees itself; the next hint makes a new one.
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (FHint)
            FHint->close();
    });
}

TAppLabelCopyEvents* TAppLabelCopyEvents::Instance()
{
    return GLabelCopy;
}

// Does nothing before the application object exists, and a second call adds no second filter. The
// application owns the filter.
void InstallLabelCopy()
{
    if (GLabelCopy || !qApp)
        return;
    GLabelCopy = new TAppLabelCopyEvents(qApp);
    qApp->installEventFilter(GLabelCopy);
}

// An empty result means the label is not to be copied, and the double click is then left alone.
QString TAppLabelCopyEvents::CopyText(const QLabel* ALabel)
{
    if (!ALabel || ALabel->property("AppNoLabelCopy").toBool())
        return {};
    // Labels the user can select text in or click links of handle double clicks themselves.
    if (ALabel->textInteractionFlags() & Qt::TextSelectableByMouse)
        return {};
    QString text = ALabel->text();
    // AutoText is settled with Qt::mightBeRichText, so markup is stripped only from text that is
    // taken for rich.
    const bool rich = ALabel->textFormat() == Qt::RichText ||
                      (ALabel->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    // Both tests are needed: a QLabel has LinksAccessibleByMouse by default, so the flag alone
    // would shut out rich labels without any link.
    if (rich && (ALabel->textInteractionFlags() & Qt::LinksAccessibleByMouse) &&
        text.contains(QLatin1String("<a "), Qt::CaseInsensitive))
        return {};
    // QLabel treats an ampersand as a shortcut mark only when it has a buddy. Without one it is
    // ordinary text and is copied as it stands.
    if (rich)
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    else if (ALabel->buddy())
        text = CaptionWithoutHotKey(text);
    return TrimText(text);
}

bool TAppLabelCopyEvents::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(AEvent);
    auto* watched = qobject_cast<QWidget*>(AWatched);
    if (mouse->button() != Qt::LeftButton || !watched)
        return false;
    // One double click reaches the control and then its parents: look at it once.
    const QPointF global = mouse->globalPosition();
    // Without this, a copy that failed on a busy clipboard would go through all the waits again
    // for each parent the event reaches.
    if (mouse->timestamp() == FLastTimestamp && global == FLastPoint)
        return false;
    FLastTimestamp = mouse->timestamp();
    FLastPoint = global;
    QWidget* window = watched->window();
    // Disabled labels get no mouse events of their own: find the control under the pointer.
    QWidget* target = window->childAt(window->mapFromGlobal(global.toPoint()));
    auto* label = qobject_cast<QLabel*>(target ? target : watched);
    const QString text = CopyText(label);
    if (text.isEmpty())
        return false;
    // A successful copy consumes the double click; after a failed one it still goes on to the
    // control.
    if (TAppClipboard::TrySetText(text)) {
        ShowHint(global.toPoint(), CopiedText);
        return true;
    }
    ShowHint(global.toPoint(), ClipboardBusyText);
    return false;
}

void TAppLabelCopyEvents::ShowHint(const QPoint& AGlobalPoint, const QString& AText)
{
    // A hint still on screen is reused with the new text, and its timer starts again from the full
    // time.
    if (!FHint) {
        FHint = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        FHint->setObjectName(QStringLiteral("AppLabelCopyHint"));
        FHint->setAttribute(Qt::WA_DeleteOnClose);
        FHint->setMargin(6);
        FHint->setForegroundRole(QPalette::ToolTipText);
        FHint->setBackgroundRole(QPalette::ToolTipBase);
        FHint->setAutoFillBackground(true);
        FHint->setFrameShape(QFrame::Box);
    }
    FHint->setPalette(QApplication::palette());
    FHint->setText(AText);
    FHint->setWordWrap(false);
    // Wrapping is off, so a text wider than the screen is cut at the screen's available width.
    QSize size = FHint->sizeHint();
    if (const QScreen* screen = QGuiApplication::screenAt(AGlobalPoint))
        size.setWidth(qMin(size.width(), screen->availableGeometry().width()));
    FHint->resize(size);
    FHint->move(AGlobalPoint + QPoint(12, 16));
    FHint->show();
    FTimer.start();
}

// A click triggers the action, and the action runs Execute. The button is the action's parent, so
// they go together.
TPickAction::TPickAction(QPushButton* AButton, QLineEdit* AEdit, const QString& ATitle,
                         const QString& AFilter)
    : QAction(AButton), FButton(AButton), FEdit(AEdit), FTitle(ATitle), FFilter(AFilter)
{
    setText(QStringLiteral("Wybierz..."));
    setToolTip(ATitle);
    connect(this, &QAction::triggered, this, &TPickAction::Execute);
    if (AButton)
        connect(AButton, &QPushButton::clicked, this, &QAction::trigger);
    // The button follows the edit's enabled state at once, whoever changes it.
    if (AEdit)
        AEdit->installEventFilter(this);
}

bool TPickAction::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The type first: events come while the edit is being destroyed, when it is no edit any more.
    if (AEvent->type() == QEvent::EnabledChange && AWatched == FEdit)
        Update();
    return false;
}

void TPickAction::Update()
{
    // The edit's own state, not whether its window is shown.
    const bool enabled = FEdit && FEdit->isEnabledTo(FEdit->window());
    setEnabled(enabled);
    if (FButton)
        FButton->setEnabled(enabled);
}

void TPickAction::Execute()
{
    if (!FEdit || !FEdit->isEnabledTo(FEdit->window()))
        return;
    // An empty filter means that a folder is wanted.
    const QString chosen =
        FFilter.isEmpty() ? PickFolder(FTitle, FEdit->text()) : PickFile(FTitle, FEdit->text(), FFilter);
    // The edit is tested again because the dialog ran its own event loop in the meantime. A
    // cancelled dialog leaves the text untouched.
    if (!chosen.isEmpty() && FEdit)
        FEdit->setText(chosen);
}

QPushButton* AddPickButton(TAppLayoutItem* AItem, QLineEdit* AEdit, const QString& ATitle,
                           const QString& AFilter)
{
    TAppLayoutItem* item = AItem ? AItem : TAppLayoutGroup::FindItem(AEdit);
    if (!AEdit || !item || item->Control() != AEdit)
        throw EArgumentException(QStringLiteral("Przycisk wyboru wymaga pola w grupie układu okna."));
    auto* button = new QPushButton(AEdit->parentWidget());
    button->setObjectName(QStringLiteral("btnPick"));
    // Keeps Enter in a dialog from pressing this button.
    button->setAutoDefault(false);
    button->setFixedSize(105, 25);
    button->setToolTip(ATitle);
    button->setText(QStringLiteral("Wybierz..."));
    LoadIconGlyph(button, aiFolder, 16);
    new TPickAction(button, AEdit, ATitle, AFilter);
    item->AddCompanion(button);
    QWidget::setTabOrder(AEdit, button);
    // The filter hears only later changes, so an edit that is already disabled needs this first
    // call.
    button->findChild<TPickAction*>()->Update();
    return button;
}

// Goes up one level at most: "/data/in/a.txt" gives "/data/in" if that folder exists, "/a.txt"
// gives "/", and a bare "a.txt" gives an empty text, which leaves the dialog's own start folder.
QString PickStartFolder(const QString& AText)
{
    const QString text = TrimText(AText);
    if (text.isEmpty() || QFileInfo(text).isDir())
        return text;
    const qsizetype separator = text.lastIndexOf(QLatin1Char('/'));
    const QString parent = separator < 0    ? QString()
                           : separator == 0 ? QStringLiteral("/")
                                            : text.left(separator);
    if (parent.isEmpty() || QFileInfo(parent).isDir())
        return parent;
    return {};
}

// Takes name and mask pairs split by bars: "Images (*.png)|*.png;*.jpg|All|*.*" becomes "Images
// (*.png *.jpg)" and "All (*)". A last name without masks is dropped.
QStringList PickFileFilters(const QString& AFilter)
{
    QStringList filters;
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts.at(i).trimmed();
        // The name may already show its masks in parentheses; the dialog adds its own.
        if (name.endsWith(QLatin1Char(')')) && name.contains(QLatin1Char('(')))
            name = name.left(name.lastIndexOf(QLatin1Char('('))).trimmed();
        QStringList masks;
        for (const QString& mask : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = mask.trimmed();
            // "*" also matches names without a dot, which "*.*" taken literally would leave out.
            if (!trimmed.isEmpty())
                masks << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
        }
        if (!masks.isEmpty())
            filters << name + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

QString PickFolder(const QString& ATitle, const QString& ACurrent)
{
    QFileDialog dialog(nullptr, ATitle);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString start = PickStartFolder(ACurrent);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString PickFile(const QString& ATitle, const QString& ACurrent, const QString& AFilter)
{
    QFileDialog dialog(nullptr, ATitle);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = PickFileFilters(AFilter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    const QString start = PickStartFolder(ACurrent);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    const QString current = TrimText(ACurrent);
    // Only an existing file is preselected; if it is gone, the dialog still opens in its folder
    // when that exists.
    if (!current.isEmpty() && QFileInfo(current).isFile())
        dialog.selectFile(current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
