#include "uAppGridSearch.h"

#include "uAppLayout.h"
#include "uAppListView.h"

#include "foundation/uAppException.h"
#include "foundation/uAppText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

TAppGridSearch::TAppGridSearch(QWidget* AOwner, TAppLayoutGroup* AGroup, const QList<TAppListView*>& AViews,
                               int AWidth)
    : QObject(AOwner)
{
    if (!AGroup)
        throw EArgumentNilException(QStringLiteral("Pole wyszukiwania wymaga grupy układu okna."));
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(DelayMs);
    connect(FTimer, &QTimer::timeout, this, &TAppGridSearch::Apply);

    FEdit = new QLineEdit(AOwner);
    FEdit->setObjectName(QStringLiteral("edtSearch"));
    if (AWidth > 0)
        FEdit->setFixedWidth(AWidth);
    FEdit->setToolTip(
        QStringLiteral("Fragment tekstu z dowolnej widocznej kolumny listy (bez wielkości liter); "
                       "Enter - od razu, Esc - wyczyszczenie"));
    FEdit->setClearButtonEnabled(true);
    // Every key restarts the delay, so quick typing filters once.
    connect(FEdit, &QLineEdit::textChanged, FTimer, qOverload<>(&QTimer::start));
    connect(FEdit, &QObject::destroyed, this, [this] { FTimer->stop(); });
    FEdit->installEventFilter(this);
    AGroup->AddItem(FEdit, QStringLiteral("Szukaj:"), ahLeft, avTop);

    for (TAppListView* view : AViews)
        AddView(view);
}

TAppGridSearch::~TAppGridSearch()
{
    if (FEdit)
        FEdit->removeEventFilter(this);
}

void TAppGridSearch::AddView(TAppListView* AView)
{
    if (!AView)
        return;
    if (FViews.contains(AView))
        return;
    FViews.append(AView);
    // A view leaves the list as it is destroyed (by then it is no longer a list view, only the
    // address it had).
    connect(AView, &QObject::destroyed, this, [this](QObject* AObject) {
        FViews.removeIf([AObject](const TAppListView* AView) { return AView == AObject; });
    });
    if (const QString text = Text(); !text.isEmpty())
        AView->SetFindText(text);
}

void TAppGridSearch::Apply()
{
    FTimer->stop();
    const QString text = Text();
    for (TAppListView* view : std::as_const(FViews))
        view->SetFindText(text);
    Q_EMIT Applied();
}

QString TAppGridSearch::Text() const
{
    return FEdit ? TrimText(FEdit->text()) : QString();
}

void TAppGridSearch::SetText(const QString& AText)
{
    if (FEdit)
        FEdit->setText(AText);
    Apply();
}

bool TAppGridSearch::IsPending() const
{
    return FTimer->isActive();
}

TAppGridSearch* TAppGridSearch::Find(const QObject* AOwner)
{
    return AOwner ? AOwner->findChild<TAppGridSearch*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool TAppGridSearch::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The kind of event first: the box still sends others (its focus lost) while it is being
    // destroyed, when it may no longer be looked at as a line edit.
    if ((AEvent->type() != QEvent::KeyPress && AEvent->type() != QEvent::ShortcutOverride) ||
        AWatched != FEdit)
        return QObject::eventFilter(AWatched, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Esc in an empty box is the window's (it may close it).
    const bool escape = key->key() == Qt::Key_Escape && !FEdit->text().isEmpty();
    if (!enter && !escape)
        return false;
    if (AEvent->type() == QEvent::ShortcutOverride) {
        // The key is the box's, not a shortcut's of the window.
        AEvent->accept();
        return true;
    }
    if (escape)
        FEdit->clear();
    Apply();
    return true;
}
