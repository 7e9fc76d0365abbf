#include "uAppFormFit.h"

#include "uAppFormHeader.h"
#include "uAppLayout.h"
#include "uAppScale.h"
#include "uAppTheme.h"
#include "uAppWindowFrame.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {

const QString MarkerName = QStringLiteral("AppFormFitMarker");

bool GInstalled = false;

// The frame margins the window's last fit reckoned with.
const char* FittedFrameProperty = "AppFormFittedFrame";

QRect MarginsKey(const QMargins& AMargins)
{
    return QRect(AMargins.left(), AMargins.top(), AMargins.right(), AMargins.bottom());
}
// Set while a fit of a window runs a second time because its width changed.
bool GRerun = false;

bool IsNormalState(const QWidget* AForm)
{
    return !(AForm->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

QRect WorkAreaOf(const QWidget* AForm)
{
    const QScreen* screen = AForm->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Every control of the window, not those of windows inside it.
template <typename T> QList<T*> ControlsOf(const QWidget* AForm)
{
    QList<T*> result;
    for (T* control : AForm->findChildren<T*>()) {
        bool inner = false;
        for (const QWidget* parent = control->parentWidget(); parent && parent != AForm;
             parent = parent->parentWidget())
            if (parent->isWindow())
                inner = true;
        if (!inner && !control->isWindow())
            result << control;
    }
    return result;
}

QSize ClampToScreen(const QSize& ASize)
{
    return ASize.boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// A fixed-width button or check box too narrow for its text grows to it.
bool WidenButtons(QWidget* AForm)
{
    bool changed = false;
    for (QAbstractButton* button : ControlsOf<QAbstractButton>(AForm)) {
        if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QCheckBox*>(button))
            continue;
        if (button->text().isEmpty())
            continue;
        const int needed = button->sizeHint().width();
        if (button->maximumWidth() >= needed || button->maximumWidth() >= QWIDGETSIZE_MAX)
            continue;
        button->setMaximumWidth(needed);
        button->setMinimumWidth(needed);
        changed = true;
    }
    return changed;
}

bool WrapLabels(QWidget* AForm)
{
    bool changed = false;
    const int percent = FormScalePercent(AForm);
    for (QLabel* label : ControlsOf<QLabel>(AForm)) {
        if (!label->wordWrap() || label->text().isEmpty())
            continue;
        const int width = WrappedLabelWidth(label->sizeHint().width(), percent);
        if (label->minimumWidth() == width)
            continue;
        SetScaledMinimumSize(label, QSize(width, label->minimumHeight()));
        changed = true;
    }
    return changed;
}

// Room for three rows of a list, also when it is empty.
bool SizeGrids(QWidget* AForm)
{
    bool changed = false;
    for (QTableView* view : ControlsOf<QTableView>(AForm)) {
        const int rows = 3 * view->verticalHeader()->defaultSectionSize();
        const int header =
            view->horizontalHeader()->isHidden() ? 0 : view->horizontalHeader()->sizeHint().height();
        const int frame = 2 * view->frameWidth();
        const int minimum = rows + header + frame;
        if (minimum <= 0 || view->minimumHeight() >= minimum)
            continue;
        SetScaledMinimumSize(view, QSize(view->minimumWidth(), minimum));
        changed = true;
    }
    return changed;
}

// Activating the layout of a shown window makes Qt grow the window to its content's minimum from
// its top left corner: it grows round its centre instead.
void ActivateLayout(QWidget* AForm, QLayout* ALayout)
{
    if (AForm->isVisible() && IsNormalState(AForm))
        KeepWindowCentre(AForm, [ALayout] { ALayout->activate(); });
    else
        ALayout->activate();
}

QSize NeededClientSize(QWidget* AForm)
{
    QLayout* layout = FindMainLayout(AForm);
    if (!layout)
        return QSize();
    ActivateLayout(AForm, layout);
    QSize needed = AForm->sizeHint();
    if (layout->hasHeightForWidth())
        needed.setHeight(qMax(needed.height(), layout->totalHeightForWidth(AForm->width())));
    return needed;
}

// The smallest client size at which nothing of the content is cut: its minimum, and the height
// its wrapped texts take at the window's width.
QSize RequiredClientSize(QWidget* AForm)
{
    QLayout* layout = FindMainLayout(AForm);
    if (!layout)
        return QSize();
    ActivateLayout(AForm, layout);
    QSize required = layout->totalMinimumSize();
    if (layout->hasHeightForWidth())
        required.setHeight(qMax(required.height(), layout->totalHeightForWidth(AForm->width())));
    return required;
}

// What of the content is cut at the window's present client size.
QSize Overflow(QWidget* AForm)
{
    const QSize required = RequiredClientSize(AForm);
    if (!required.isValid())
        return QSize(0, 0);
    return QSize(qMax(required.width() - AForm->width(), 0), qMax(required.height() - AForm->height(), 0));
}

// A rectangle brought inside an area: no larger than it, moved in where it reaches beyond it.
QRect FitIntoArea(const QRect& ARect, const QRect& AArea)
{
    const QSize size = ARect.size().boundedTo(AArea.size());
    const int left = qMax(qMin(ARect.left(), AArea.left() + AArea.width() - size.width()), AArea.left());
    const int top = qMax(qMin(ARect.top(), AArea.top() + AArea.height() - size.height()), AArea.top());
    return QRect(QPoint(left, top), size);
}

// A window leaving the maximised state comes back inside the work area of its monitor: its size
// from before may have been set at another scale or on a larger screen.
void BringNormalIntoWorkArea(QWidget* AForm)
{
    if (!AForm->isVisible() || !IsNormalState(AForm))
        return;
    const QRect area = WorkAreaOf(AForm);
    if (!area.isValid() || area.contains(WindowFrameRect(AForm)))
        return;
    AForm->setMinimumSize(AForm->minimumSize().boundedTo(area.size() - WindowFrameExtra(AForm)));
    SetWindowFrameRect(AForm, FitIntoArea(WindowFrameRect(AForm), area));
}

} // namespace

void KeepWindowCentre(QWidget* AWindow, const std::function<void()>& AChange)
{
    const QRect frame = WindowFrameRect(AWindow);
    const QSize before = AWindow->size();
    AChange();
    // A new text only asks for a new layout; the window takes its new size now, not later: the
    // layouts inside it first, as their requests wait in the queue, then the window's own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLayout* layout = AWindow->layout();
    if (layout)
        layout->activate();
    if (!AWindow->isVisible() || AWindow->isMaximized())
        return;
    // The lines of wrapped texts are laid out through height-for-width, which the window's
    // minimum leaves out: their room is taken now too, or the window would grow later from its
    // top left corner.
    if (layout && layout->hasHeightForWidth()) {
        int height = qMin(layout->totalHeightForWidth(AWindow->width()), AWindow->maximumHeight());
        if (const QScreen* screen = AWindow->screen())
            height = qMin(height, screen->availableGeometry().height() - WindowFrameExtra(AWindow).height());
        if (height > AWindow->height())
            AWindow->resize(AWindow->width(), height);
    }
    if (AWindow->size() == before)
        return;
    // Half the growth on each side: a window grown again and again keeps its centre to the pixel.
    const QSize now = WindowFrameRect(AWindow).size();
    QRect moved(frame.topLeft() +
                    QPoint((frame.width() - now.width()) / 2, (frame.height() - now.height()) / 2),
                now);
    if (const QScreen* screen = AWindow->screen())
        moved = FitIntoArea(moved, screen->availableGeometry());
    MoveWindowFrame(AWindow, moved.topLeft());
}

bool ScrollFormBody(QWidget* AForm, bool ADownOnly)
{
    auto* root = AForm->findChild<TAppLayoutGroup*>(QStringLiteral("grpRoot"), Qt::FindDirectChildrenOnly);
    auto* body =
        root ? root->findChild<TAppLayoutGroup*>(QStringLiteral("grpBody"), Qt::FindDirectChildrenOnly)
             : nullptr;
    TAppLayoutItem* item = body ? body->OwnItem() : nullptr;
    if (!item || qobject_cast<QScrollArea*>(item->Host()))
        return false;
    item->ScrollHost(ADownOnly);
    return true;
}

namespace {

const char* CentredProperty = "AppFormCentred";
// When the first show centred the window.
const char* CentredAtProperty = "AppFormCentredAt";
// Set while the window stands where the program centred it, not placed on purpose since.
const char* AutoPlacedProperty = "AppFormAutoPlaced";
// The margins of the window manager's frame the window was last placed by.
const char* FrameKnownProperty = "AppFormFrameKnown";
// Set when the window left the maximised state, until the platform has given it its normal
// geometry back.
const char* LeftMaximisedProperty = "AppFormLeftMaximised";

// A window opens centred on the window it belongs to, else on the main window, else on its
// monitor's work area; once, and not when it was placed on purpose (an undocked tab, a window
// moved by its code).
// Centres the window's frame on the window it belongs to, else on the main window, else on its
// monitor's work area.
void CentreOnOwner(QWidget* AForm, bool AKeepSize = false)
{
    QWidget* owner = AForm->parentWidget() ? AForm->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        owner = AppMainWindow();
    if (owner == AForm || (owner && !owner->isVisible()))
        owner = nullptr;
    const QRect area = WorkAreaOf(AForm);
    const QPoint centre = owner ? WindowFrameRect(owner).center() : area.center();
    QRect frame = WindowFrameRect(AForm);
    frame.moveCenter(centre);
    if (!area.isValid())
        SetWindowFrameRect(AForm, frame);
    else if (AKeepSize)
        MoveWindowFrame(AForm, FitIntoArea(frame, area).topLeft());
    else
        SetWindowFrameRect(AForm, FitIntoArea(frame, area));
}

void CentreAtFirstShow(QWidget* AForm)
{
    if (AForm->property(CentredProperty).toBool())
        return;
    AForm->setProperty(CentredProperty, true);
    if (AForm == AppMainWindow() || AForm->testAttribute(Qt::WA_Moved) || !IsNormalState(AForm))
        return;
    CentreOnOwner(AForm);
    // Centred with the frame it seems to have now: centred again when the window manager frames
    // it otherwise while it opens, unless it is placed on purpose.
    AForm->setProperty(AutoPlacedProperty, true);
    AForm->setProperty(CentredAtProperty, PlacementClockMs());
}

// Whether the window was centred by its first show at most AMs ago and stands there still.
bool CentredWithin(const QWidget* AForm, qint64 AMs)
{
    const QVariant at = AForm->property(CentredAtProperty);
    return at.isValid() && AForm->property(AutoPlacedProperty).toBool() &&
           PlacementClockMs() - at.toLongLong() <= AMs;
}

// While its size settles (its frame, its content's late layouts), such a window stays centred.
bool CentringSettles(const QWidget* AForm)
{
    return CentredWithin(AForm, WindowPlacementSettleMs);
}

// Whether the window manager has framed the window otherwise than it was last placed by: framed
// for the first time, or framed anew in another state (a maximised window has no borders).
bool FrameChanged(const QWidget* AForm)
{
    return WindowFrameKnown(AForm) &&
           AForm->property(FrameKnownProperty).toRect() != MarginsKey(WindowFrameMargins(AForm));
}

// The window manager has framed a shown window: the fit and the centring made before used the
// frame of other windows (or none), so they run again with the window's own.
void PlaceWithKnownFrame(QWidget* AForm)
{
    if (!FrameChanged(AForm))
        return;
    AForm->setProperty(FrameKnownProperty, MarginsKey(WindowFrameMargins(AForm)));
    NoteWindowFrame(AForm);
    // Framed at last, perhaps where the window manager chose: back where the program put it, and
    // fitted and centred from there.
    NoteWindowFramed(AForm);
    RestoreWindowPlacement(AForm);
    if (!IsNormalState(AForm) || !IsPipelineWindow(AForm) || IsMessageDialog(AForm))
        return;
    // Framed while it opens (later on a busy desktop): centred again with its own frame. Framed
    // anew later (maximised and back), it stays where the user may have moved it.
    const bool centred = CentredWithin(AForm, WindowFramingSettleMs);
    // Fitted with the frame it has: nothing to do again.
    if (TAppFormFitMarker::Find(AForm) &&
        AForm->property(FittedFrameProperty).toRect() != MarginsKey(WindowFrameMargins(AForm)))
        TAppFormFit::Fit(AForm);
    else
        BringNormalIntoWorkArea(AForm);
    if (centred)
        CentreOnOwner(AForm);
}

class TAppFitWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    // A shown window whose content asks for a new layout is looked at once the events waiting
    // have been handled: when its content has outgrown it, it is fitted again.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // A window is framed before it is first drawn or activated; a window framed where it
        // stands gets no move.
        if (AEvent->type() == QEvent::Move || AEvent->type() == QEvent::Resize ||
            AEvent->type() == QEvent::Paint || AEvent->type() == QEvent::UpdateRequest ||
            AEvent->type() == QEvent::WindowActivate) {
            auto* form = qobject_cast<QWidget*>(AWatched);
            if (!form || !form->isWindow() || !form->isVisible() || !HasWindowFrame(form))
                return false;
            const bool geometry = AEvent->type() == QEvent::Move || AEvent->type() == QEvent::Resize;
            QPointer<QWidget> guard(form);
            const bool frameChanged = FrameChanged(form);
            if (frameChanged)
                QTimer::singleShot(0, form, [guard] {
                    if (guard && guard->isVisible())
                        PlaceWithKnownFrame(guard);
                });
            if (AEvent->type() == QEvent::Resize && CentringSettles(form) && IsPipelineWindow(form) &&
                !IsMessageDialog(form))
                QTimer::singleShot(0, form, [guard] {
                    if (guard && guard->isVisible() && IsNormalState(guard) && CentringSettles(guard))
                        CentreOnOwner(guard, true);
                });
            // Moved by the program, not in the window manager's answer to a change of state.
            if (AEvent->type() == QEvent::Move && !AEvent->spontaneous() &&
                !form->property(LeftMaximisedProperty).toBool())
                NoteWindowPlacement(form);
            if (geometry && AEvent->spontaneous() && WindowPlacementSettling(form))
                // A late answer to an earlier request: the window goes where it was last put.
                QTimer::singleShot(0, form, [guard] {
                    if (guard)
                        RestoreWindowPlacement(guard);
                });
            // The window manager gives a window leaving the maximised state its normal geometry
            // some time after the state changed: the geometry it had before it was maximised,
            // perhaps at another scale.
            if (form->property(LeftMaximisedProperty).toBool() && IsNormalState(form)) {
                form->setProperty(LeftMaximisedProperty, false);
                QTimer::singleShot(0, form, [guard] {
                    if (guard)
                        BringNormalIntoWorkArea(guard);
                });
            }
            return false;
        }
        if (AEvent->type() == QEvent::WindowStateChange) {
            auto* form = qobject_cast<QWidget*>(AWatched);
            if (form && form->isWindow() && IsPipelineWindow(form)) {
                const auto* change = static_cast<QWindowStateChangeEvent*>(AEvent);
                if ((change->oldState() & Qt::WindowMaximized) && IsNormalState(form))
                    form->setProperty(LeftMaximisedProperty, true);
                // The window manager gives the window its geometry in its new state.
                ForgetWindowPlacement(form);
                QPointer<QWidget> guard(form);
                // After the platform has given the window its normal geometry back.
                QTimer::singleShot(0, form, [guard] {
                    if (guard)
                        BringNormalIntoWorkArea(guard);
                });
            }
            return false;
        }
        if (AEvent->type() != QEvent::LayoutRequest)
            return false;
        auto* form = qobject_cast<QWidget*>(AWatched);
        if (!form || !form->isWindow() || !TAppFormFitMarker::Find(form))
            return false;
        QPointer<QWidget> guard(form);
        QTimer::singleShot(0, form, [guard] {
            if (guard)
                RefitGrown(guard);
        });
        return false;
    }

private:
    static void RefitGrown(QWidget* AForm)
    {
        TAppFormFitMarker* marker = TAppFormFitMarker::Find(AForm);
        if (!marker || !AForm->isVisible() || !IsNormalState(AForm) || IsMessageDialog(AForm) ||
            !IsPipelineWindow(AForm) || !FindMainLayout(AForm))
            return;
        // What the content cannot do without (not what it would like): a window the user made
        // smaller than its preferred size stays so until something in it no longer fits.
        const QSize content = RequiredClientSize(AForm);
        if (!content.isValid() || content == marker->GrownContent)
            return;
        const QRect area = WorkAreaOf(AForm);
        const bool widthFits =
            AForm->width() >= content.width() || WindowFrameRect(AForm).width() >= area.width();
        const bool heightFits =
            AForm->height() >= content.height() || WindowFrameRect(AForm).height() >= area.height();
        if (widthFits && heightFits)
            return;
        TAppFormFit::Fit(AForm);
        marker->GrownContent = RequiredClientSize(AForm);
    }
};

} // namespace

TAppFormFitMarker::TAppFormFitMarker(QWidget* AForm) : QObject(AForm), FForm(AForm)
{
    setObjectName(MarkerName);
}

TAppFormFitMarker* TAppFormFitMarker::Find(const QWidget* AForm)
{
    if (!AForm)
        return nullptr;
    return AForm->findChild<TAppFormFitMarker*>(MarkerName, Qt::FindDirectChildrenOnly);
}

TAppFormFitMarker* TAppFormFitMarker::Attach(QWidget* AForm)
{
    if (TAppFormFitMarker* marker = Find(AForm))
        return marker;
    return AForm ? new TAppFormFitMarker(AForm) : nullptr;
}

QSize TAppFormFitMarker::MinWindowSize() const
{
    const QSize extra = WindowFrameExtra(FForm);
    return QSize(MinClientWidth + extra.width(), MinClientHeight + extra.height());
}

TFitResult FitWindowRect(const TFitInput& AInput)
{
    TFitResult result;
    const QRect area = AInput.WorkArea;
    const QSize extra = AInput.FrameExtra;
    const QSize client = AInput.Frame.size() - extra;
    // Grow until nothing is squeezed; never smaller than the minimum; at most the work area.
    QSize wanted = client.expandedTo(AInput.Needed).expandedTo(AInput.Minimum);
    if (AInput.CanShrinkHeight && AInput.Needed.height() > 0)
        wanted.setHeight(qMax(AInput.Needed.height(), AInput.Minimum.height()));
    wanted = wanted.boundedTo(AInput.Maximum);
    QSize frame = wanted + extra;
    if (area.isValid()) {
        result.TooSmallArea = frame.width() > area.width() || frame.height() > area.height();
        frame = frame.boundedTo(area.size());
    }
    // A window whose width is kept keeps its left edge; otherwise it stays around its centre.
    const QRect old = AInput.Frame;
    const QPoint centre(old.left() + old.width() / 2, old.top() + old.height() / 2);
    int left = frame.width() == old.width() ? old.left() : centre.x() - frame.width() / 2;
    int top = frame.height() == old.height() ? old.top() : centre.y() - frame.height() / 2;
    if (area.isValid()) {
        left = qMax(qMin(left, area.left() + area.width() - frame.width()), area.left());
        top = qMax(qMin(top, area.top() + area.height() - frame.height()), area.top());
    }
    result.Frame = QRect(QPoint(left, top), frame);
    return result;
}

int WrappedLabelWidth(int AWidth, int APercent)
{
    const int low = 300 * APercent / 100;
    const int high = 600 * APercent / 100;
    int width = AWidth;
    if (width < low / 6)
        width = low;
    return qMin(width, high);
}

namespace {

// The fit of a window whose frame was AStartFrame before the fit began changing it.
void FitFrom(QWidget* AForm, const QRect& AStartFrame)
{
    const int startWidth = AForm->width();
    WidenButtons(AForm);
    WrapLabels(AForm);
    SizeGrids(AForm);
    if (AForm->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // A maximised window takes the work area; only its minimum must not ask for more, or its
        // normal size would come back larger than the monitor.
        const QRect area = WorkAreaOf(AForm);
        if (area.isValid())
            AForm->setMinimumSize(AForm->minimumSize().boundedTo(area.size() - WindowFrameExtra(AForm)));
        return;
    }
    if (AForm->windowState() & Qt::WindowMinimized)
        return;
    QLayout* layout = FindMainLayout(AForm);
    if (!layout)
        return;
    layout->activate();

    TFitInput input;
    // The rectangle from before the widened buttons and wrapped labels made Qt grow the window
    // from its top left corner: the window keeps that centre.
    input.Frame = AStartFrame;
    // The frame the window manager draws, also before it has framed the window.
    input.FrameExtra = WindowFrameExtra(AForm);
    AForm->setProperty(FittedFrameProperty, MarginsKey(WindowFrameMargins(AForm)));
    // The first fit gives the window the size its content would like; later ones only what it
    // cannot do without, so a window the user made smaller stays so.
    input.Needed = TAppFormFitMarker::Find(AForm) ? RequiredClientSize(AForm) : NeededClientSize(AForm);
    input.Minimum = TAppFormFit::ContentMinimum(AForm);
    input.Maximum = ClampToScreen(AForm->maximumSize());
    input.WorkArea = WorkAreaOf(AForm);
    input.CanShrinkHeight = !HasStretchingControl(AForm);
    const TFitResult result = FitWindowRect(input);
    // A window that sizes itself to each stage of its content (a fixed-size layout) keeps it whole.
    const bool fixedLayout = layout->sizeConstraint() == QLayout::SetFixedSize;
    if (result.TooSmallArea && !fixedLayout && ScrollFormBody(AForm, true)) {
        FitFrom(AForm, AStartFrame);
        return;
    }
    if (result.TooSmallArea) {
        // The work area cannot hold the content: the window may become smaller than it, down to
        // the work area, and scrolls or squeezes instead of reaching beyond the monitor.
        const QSize area = input.WorkArea.size() - input.FrameExtra;
        AForm->setMinimumSize(AForm->minimumSize().boundedTo(area));
    }
    SetWindowFrameRect(AForm, result.Frame);

    TAppFormFitMarker* marker = TAppFormFitMarker::Attach(AForm);
    marker->MinClientWidth = input.Minimum.width();
    marker->MinClientHeight = input.Minimum.height();
    marker->Percent = FormScalePercent(AForm);
    marker->Signature = TAppFormFit::LayoutSignature(AForm);
    // Wrapped texts need a new height at a new width: once more, with the width now settled.
    if (AForm->width() != startWidth && !GRerun) {
        GRerun = true;
        TAppFormFit::Fit(AForm);
        GRerun = false;
    }
}

} // namespace

void TAppFormFit::Fit(QWidget* AForm)
{
    if (!AForm || !AForm->isWindow() || AForm->testAttribute(Qt::WA_WState_Created) == false)
        return;
    FitFrom(AForm, WindowFrameRect(AForm));
}

bool TAppFormFit::AlreadyFitted(QWidget* AForm)
{
    const TAppFormFitMarker* marker = TAppFormFitMarker::Find(AForm);
    if (!marker || !marker->Signature || !IsNormalState(AForm))
        return false;
    const QRect area = WorkAreaOf(AForm);
    if (area.isValid() && !area.contains(WindowFrameRect(AForm)))
        return false;
    return Overflow(AForm) == QSize(0, 0) && LayoutSignature(AForm) == marker->Signature;
}

void TAppFormFit::QueueFit(QWidget* AForm)
{
    QPointer<QWidget> guard(AForm);
    QTimer::singleShot(0, AForm, [guard] {
        if (guard && guard->isVisible() && !AlreadyFitted(guard))
            Fit(guard);
    });
}

QSize TAppFormFit::ContentMinimum(QWidget* AForm)
{
    QLayout* layout = FindMainLayout(AForm);
    if (!layout)
        return QSize();
    ActivateLayout(AForm, layout);
    const QSize minimum = layout->totalMinimumSize();
    return minimum.width() > 0 && minimum.height() > 0 ? minimum : QSize();
}

size_t TAppFormFit::LayoutSignature(QWidget* AForm)
{
    // Hashed rather than written out: a window of many controls is checked at every show.
    size_t signature = qHashMulti(0, AForm->width(), AForm->height(), CurrentScale());
    for (QWidget* control : ControlsOf<QWidget>(AForm)) {
        const QRect bounds = control->geometry();
        signature = qHashMulti(signature, control->objectName(), control->isVisibleTo(AForm), bounds.x(),
                               bounds.y(), bounds.width(), bounds.height());
        if (auto* label = qobject_cast<QLabel*>(control))
            signature = qHash(label->text(), signature);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            signature = qHash(button->text(), signature);
    }
    return signature;
}

QLayout* FindMainLayout(const QWidget* AForm)
{
    return AForm ? AForm->layout() : nullptr;
}

bool HasStretchingControl(const QWidget* AForm)
{
    if (!AForm)
        return false;
    // Lists, tables, trees, text areas, browsers, scroll boxes and the area of tabbed windows
    // all take whatever height they are given; a combo's drop-down list is a window of its own.
    for (QAbstractScrollArea* area : ControlsOf<QAbstractScrollArea>(AForm)) {
        bool inCombo = false;
        for (const QWidget* parent = area->parentWidget(); parent && parent != AForm;
             parent = parent->parentWidget())
            if (qobject_cast<const QComboBox*>(parent))
                inCombo = true;
        if (!inCombo)
            return true;
    }
    return false;
}

bool IsResizableForm(const QWidget* AForm)
{
    if (!AForm)
        return false;
    if (const QLayout* layout = AForm->layout(); layout && layout->sizeConstraint() == QLayout::SetFixedSize)
        return false;
    return AForm->minimumSize() != AForm->maximumSize();
}

bool IsMessageDialog(const QWidget* AForm)
{
    return AForm && qstrcmp(AForm->metaObject()->className(), "TfrmAppDialog") == 0;
}

void KeepPlacement(QWidget* AForm)
{
    if (AForm)
        AForm->setProperty(AutoPlacedProperty, false);
}

void FitShownForm(QWidget* AForm)
{
    if (!AForm)
        return;
    CompactHeader(AForm);
    if (IsMessageDialog(AForm))
        return;
    CentreAtFirstShow(AForm);
    if (!TAppFormFit::AlreadyFitted(AForm))
        TAppFormFit::Fit(AForm);
    TAppFormFit::QueueFit(AForm);
}

void InstallFormFit()
{
    if (GInstalled || !qApp)
        return;
    GInstalled = true;
    SetFormShownHook(FitShownForm);
    qApp->installEventFilter(new TAppFitWatcher(qApp));
}
