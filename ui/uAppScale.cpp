#include "uAppScale.h"

#include "uAppNotifyList.h"
#include "uAppWindowFrame.h"

#include "foundation/uAppRegistry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

const QString ScaleValueName = QStringLiteral("SkalaOkien");
const QString MarkerName = QStringLiteral("AppScaleMarker");

bool GConsole = false;
bool GInstalled = false;
bool GScaleInitialised = false;
bool GBusy = false;
int GCurrentScale = 100;
TFormHook GShowingHook;
TFormHook GShownHook;
TScalePersistHook GPersistHook;
std::function<void(QObject*)> GStepHook;
bool GTestMonitorRead = false;
QString GTestMonitor;

TAppNotifyList& ScaleListeners()
{
    static TAppNotifyList list;
    return list;
}

// What is remembered of an object at 100 %.
enum TSlotKind
{
    skMinW,
    skMinH,
    skMaxW,
    skMaxH,
    skIconW,
    skIconH,
    skMarginL,
    skMarginT,
    skMarginR,
    skMarginB,
    skSpacing,
    skSpacingH,
    skSpacingV,
    skSectionDefault,
    skSectionMinimum,
    SlotKindCount
};

using TValues = std::array<std::optional<double>, SlotKindCount>;

bool IsNormalState(const QWidget* AWidget)
{
    return !(AWidget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// The window's own size is scaled only when the code gave it one (otherwise Qt sizes it to its
// layout at the show) and while it is in normal state.
bool ScalesWindowSize(const QWidget* AForm)
{
    if (!AForm->testAttribute(Qt::WA_Resized) || !IsNormalState(AForm))
        return false;
    const QLayout* layout = AForm->layout();
    return !layout || layout->sizeConstraint() != QLayout::SetFixedSize;
}

// A window's layout sets the window's minimum (and for a fixed size also its maximum) from its
// content; those follow the scaled content by themselves and must not be pinned by the scale.
// A minimum the code gave the window differs from the layout's and is scaled like any size.
void LayoutManagedLimits(const QWidget* AWindow, bool& AMinimum, bool& AMaximum)
{
    AMinimum = AMaximum = false;
    QLayout* layout = AWindow->layout();
    if (!AWindow->isWindow() || !layout)
        return;
    switch (layout->sizeConstraint()) {
    case QLayout::SetFixedSize:
        AMinimum = AMaximum = true;
        return;
    case QLayout::SetNoConstraint:
        return;
    case QLayout::SetMaximumSize:
        AMaximum = true;
        return;
    case QLayout::SetMinAndMaxSize:
        AMaximum = true;
        break;
    case QLayout::SetDefaultConstraint:
    case QLayout::SetMinimumSize:
        break;
    }
    const QSize minimum = AWindow->minimumSize();
    AMinimum = minimum.isNull() || minimum == layout->totalMinimumSize();
}

TValues ReadWidget(QWidget* AWidget)
{
    TValues values;
    bool managedMinimum = false;
    bool managedMaximum = false;
    LayoutManagedLimits(AWidget, managedMinimum, managedMaximum);
    if (!managedMinimum) {
        values[skMinW] = AWidget->minimumWidth();
        values[skMinH] = AWidget->minimumHeight();
    }
    if (!managedMaximum) {
        values[skMaxW] = AWidget->maximumWidth();
        values[skMaxH] = AWidget->maximumHeight();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(AWidget)) {
        values[skIconW] = button->iconSize().width();
        values[skIconH] = button->iconSize().height();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(AWidget); view && view->iconSize().isValid()) {
        values[skIconW] = view->iconSize().width();
        values[skIconH] = view->iconSize().height();
    }
    if (auto* header = qobject_cast<QHeaderView*>(AWidget)) {
        values[skSectionDefault] = header->defaultSectionSize();
        values[skSectionMinimum] = header->minimumSectionSize();
    }
    return values;
}

TValues ReadLayout(QLayout* ALayout)
{
    TValues values;
    const QMargins margins = ALayout->contentsMargins();
    values[skMarginL] = margins.left();
    values[skMarginT] = margins.top();
    values[skMarginR] = margins.right();
    values[skMarginB] = margins.bottom();
    auto spacing = [](int AValue) { return AValue >= 0 ? std::optional<double>(AValue) : std::nullopt; };
    if (auto* grid = qobject_cast<QGridLayout*>(ALayout)) {
        values[skSpacingH] = spacing(grid->horizontalSpacing());
        values[skSpacingV] = spacing(grid->verticalSpacing());
    } else if (auto* form = qobject_cast<QFormLayout*>(ALayout)) {
        values[skSpacingH] = spacing(form->horizontalSpacing());
        values[skSpacingV] = spacing(form->verticalSpacing());
    } else {
        values[skSpacing] = spacing(ALayout->spacing());
    }
    return values;
}

int Pixels(const std::optional<double>& AValue, int ACurrent)
{
    return AValue ? int(std::lround(*AValue)) : ACurrent;
}

void SetMinMax(QWidget* AWidget, int AMin, int AMax, bool AWidth)
{
    const int min = AWidth ? AWidget->minimumWidth() : AWidget->minimumHeight();
    const int max = AWidth ? AWidget->maximumWidth() : AWidget->maximumHeight();
    if (min == AMin && max == AMax)
        return;
    auto setMin = [&] { AWidth ? AWidget->setMinimumWidth(AMin) : AWidget->setMinimumHeight(AMin); };
    auto setMax = [&] { AWidth ? AWidget->setMaximumWidth(AMax) : AWidget->setMaximumHeight(AMax); };
    // Keep minimum <= maximum at every step.
    if (AMin > max) {
        setMax();
        setMin();
    } else {
        setMin();
        setMax();
    }
}

void WriteWidget(QWidget* AWidget, const TValues& ATargets)
{
    SetMinMax(AWidget, Pixels(ATargets[skMinW], AWidget->minimumWidth()),
              Pixels(ATargets[skMaxW], AWidget->maximumWidth()), true);
    SetMinMax(AWidget, Pixels(ATargets[skMinH], AWidget->minimumHeight()),
              Pixels(ATargets[skMaxH], AWidget->maximumHeight()), false);
    if (ATargets[skIconW] && ATargets[skIconH]) {
        const QSize icon(Pixels(ATargets[skIconW], 0), Pixels(ATargets[skIconH], 0));
        if (auto* button = qobject_cast<QAbstractButton*>(AWidget); button && button->iconSize() != icon)
            button->setIconSize(icon);
        else if (auto* view = qobject_cast<QAbstractItemView*>(AWidget); view && view->iconSize() != icon)
            view->setIconSize(icon);
    }
    if (auto* header = qobject_cast<QHeaderView*>(AWidget)) {
        const int minimum = Pixels(ATargets[skSectionMinimum], header->minimumSectionSize());
        const int standard = Pixels(ATargets[skSectionDefault], header->defaultSectionSize());
        if (header->minimumSectionSize() != minimum)
            header->setMinimumSectionSize(qMin(minimum, standard));
        if (header->defaultSectionSize() != standard)
            header->setDefaultSectionSize(standard);
    }
}

void WriteLayout(QLayout* ALayout, const TValues& ATargets)
{
    const QMargins old = ALayout->contentsMargins();
    const QMargins margins(Pixels(ATargets[skMarginL], old.left()), Pixels(ATargets[skMarginT], old.top()),
                           Pixels(ATargets[skMarginR], old.right()),
                           Pixels(ATargets[skMarginB], old.bottom()));
    if (margins != old)
        ALayout->setContentsMargins(margins);
    if (auto* grid = qobject_cast<QGridLayout*>(ALayout)) {
        if (ATargets[skSpacingH])
            grid->setHorizontalSpacing(Pixels(ATargets[skSpacingH], 0));
        if (ATargets[skSpacingV])
            grid->setVerticalSpacing(Pixels(ATargets[skSpacingV], 0));
    } else if (auto* form = qobject_cast<QFormLayout*>(ALayout)) {
        if (ATargets[skSpacingH])
            form->setHorizontalSpacing(Pixels(ATargets[skSpacingH], 0));
        if (ATargets[skSpacingV])
            form->setVerticalSpacing(Pixels(ATargets[skSpacingV], 0));
    } else if (ATargets[skSpacing] && ALayout->spacing() != Pixels(ATargets[skSpacing], 0)) {
        ALayout->setSpacing(Pixels(ATargets[skSpacing], 0));
    }
}

// A font's size in its own unit (points, or pixels for a pixel-sized font).
double FontSize(const QFont& AFont)
{
    return AFont.pointSizeF() > 0 ? AFont.pointSizeF() : AFont.pixelSize();
}

void SetFontSize(QWidget* AWidget, double ASize)
{
    QFont font = AWidget->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(ASize);
    else
        font.setPixelSize(qMax(1, int(std::lround(ASize))));
    AWidget->setFont(font);
}

// Layouts keep the size hints of their controls; after a change of fonts and sizes every one
// of them must ask again, or a control keeps the height it had at the previous scale.
void InvalidateLayouts(QWidget* AWidget)
{
    if (QLayout* layout = AWidget->layout())
        layout->invalidate();
    AWidget->updateGeometry();
    for (QObject* child : AWidget->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            InvalidateLayouts(widget);
}

} // namespace

// Brings every object of one window to a percent, computing each size from its 100 % value.
class TAppScaler
{
public:
    TAppScaler(QWidget* AForm, TAppScaleMarker* AMarker)
        : FForm(AForm), FMarker(AMarker), FFrom(AMarker->FPercent)
    {
    }

    // True when anything changed.
    bool Run(int ATarget)
    {
        bool changed = false;
        Drop();
        // Setting a window's font changes its controls' fonts at once: remember every size first.
        FBefore.clear();
        CollectFonts(FForm);
        // The window's minimum is its layout's only while the layout is current: one laid out
        // before its content changed would be taken for a minimum the code chose.
        if (QLayout* layout = FForm->layout())
            layout->activate();
        bool managedMaximum = false;
        LayoutManagedLimits(FForm, FManagedMinimum, managedMaximum);
        // From here on the window is drawn at the new scale: the style's metrics follow it, so the
        // size hints its controls compute while their fonts change are those of the new scale.
        FMarker->FPercent = ATarget;
        Visit(FForm, true, ATarget, 0, changed);
        ScaleWindowSize(ATarget, changed);
        // The layouts ask their controls again; the window's layout then sets the minimum its
        // content needs at the new scale.
        if (changed)
            InvalidateLayouts(FForm);
        return changed;
    }

private:
    void Drop()
    {
        for (auto it = FMarker->FRecords.begin(); it != FMarker->FRecords.end();) {
            if (it->Object.isNull())
                it = FMarker->FRecords.erase(it);
            else
                ++it;
        }
    }

    void CollectFonts(QWidget* AWidget)
    {
        FBefore.insert(AWidget, FontSize(AWidget->font()));
        for (QObject* child : AWidget->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
                CollectFonts(widget);
    }

    void Visit(QWidget* AWidget, bool AIsForm, int ATarget, double AParentFont, bool& AChanged)
    {
        TAppScaleMarker::TRecord& record =
            Scale(AWidget, ReadWidget(AWidget), ATarget, AChanged,
                  [&](const TValues& ATargets) { WriteWidget(AWidget, ATargets); });
        const double font = ScaleFont(AWidget, record.Font, AIsForm, ATarget, AParentFont, AChanged);
        if (QLayout* layout = AWidget->layout()) {
            VisitLayout(layout, ATarget, AChanged);
            for (QLayout* nested : layout->findChildren<QLayout*>())
                VisitLayout(nested, ATarget, AChanged);
        }
        // Child windows are prepared by their own show, and a window placed inside another (a
        // tab of the main window) keeps its own scale record.
        for (QObject* child : AWidget->children())
            if (auto* widget = qobject_cast<QWidget*>(child);
                widget && !widget->isWindow() && !TAppScaleMarker::Find(widget))
                Visit(widget, false, ATarget, font, AChanged);
            else if (auto* menu = qobject_cast<QMenu*>(child))
                FollowFont(menu, AWidget->font());
    }

    // A popup menu is a window of its own and would keep the application's font: a control's
    // context menu is drawn in the font of the control, submenus too.
    static void FollowFont(QMenu* AMenu, const QFont& AFont)
    {
        if (AMenu->font() != AFont)
            AMenu->setFont(AFont);
        for (QObject* child : AMenu->children())
            if (auto* menu = qobject_cast<QMenu*>(child))
                FollowFont(menu, AFont);
    }

    // Returns the font size the widget ends with, which its controls inherit.
    double ScaleFont(QWidget* AWidget, TAppScaleMarker::TSlot& ASlot, bool AIsForm, int ATarget,
                     double AParentFont, bool& AChanged)
    {
        const int from = FFrom;
        const double before = FBefore.value(AWidget, FontSize(AWidget->font()));
        double target = 0;
        if (AIsForm) {
            if (!ASlot.Present)
                ASlot = {true, before, before};
            else if (before != ASlot.Applied)
                ASlot.Base = before * 100.0 / from;
            target = ASlot.Base * ATarget / 100.0;
        } else if (AWidget->testAttribute(Qt::WA_SetFont)) {
            const QWidget* parent = AWidget->parentWidget();
            const double parentBefore = parent ? FBefore.value(parent, AParentFont) : AParentFont;
            if ((!ASlot.Present || before != ASlot.Applied) && parentBefore > 0)
                ASlot = {true, before / parentBefore, before};
            target = ASlot.Present ? ASlot.Base * AParentFont : before;
        } else {
            return AParentFont > 0 ? AParentFont : FontSize(AWidget->font());
        }
        if (target > 0 && FontSize(AWidget->font()) != target) {
            if (GStepHook)
                GStepHook(AWidget);
            SetFontSize(AWidget, target);
            AChanged = true;
        }
        ASlot.Applied = FontSize(AWidget->font());
        return ASlot.Applied;
    }

    // The window's own size, last, from its 100 % value. A size the window got from its layout's
    // minimum since the last scaling is not one the user chose, and what the window really got is
    // what is remembered as applied: neither becomes the base of the next change.
    void ScaleWindowSize(int ATarget, bool& AChanged)
    {
        TAppScaleMarker::TSlot& width = FMarker->FWindowWidth;
        TAppScaleMarker::TSlot& height = FMarker->FWindowHeight;
        if (!ScalesWindowSize(FForm)) {
            width.Present = height.Present = false;
            return;
        }
        const int from = FFrom;
        // Already drawn at this scale (a second pass over a window the show pipeline scaled): the
        // window keeps its size rather than going back to its design size and regrowing to its
        // content from its top left corner.
        if (from == ATarget && width.Present && height.Present)
            return;
        const QSize current = FForm->size();
        const QSize minimum = FForm->minimumSize();
        auto scaled = [&](TAppScaleMarker::TSlot& ASlot, int ACurrent, int AMinimum) {
            if (!ASlot.Present)
                // Windows are built at 100 %: a size seen for the first time is a 100 % size.
                ASlot = {true, double(ACurrent), double(ACurrent)};
            else if (ACurrent != ASlot.Applied && ACurrent != qMax(int(ASlot.Applied), AMinimum))
                // Resized since the last scaling (by the user or by code): taken at the present scale.
                ASlot.Base = ACurrent * 100.0 / from;
            return int(std::lround(ASlot.Base * ATarget / 100.0));
        };
        QSize target(scaled(width, current.width(), minimum.width()),
                     scaled(height, current.height(), minimum.height()));
        // The normal size of a maximised window is never larger than the work area with the
        // window's frame: leaving the maximised state it would come back beyond the monitor.
        const QScreen* screen = FForm->screen();
        if (screen && (FForm->windowState() & Qt::WindowMaximized))
            target = target.boundedTo(screen->availableGeometry().size() - WindowFrameExtra(FForm))
                         .expandedTo(QSize(1, 1));
        if (target != current) {
            if (GStepHook)
                GStepHook(FForm);
            // The minimum the layout set belongs to the old scale and would stop a window that gets
            // smaller. Cleared, it is again the layout's to set, now for the new scale.
            if (FManagedMinimum && !minimum.isNull() &&
                (target.width() < minimum.width() || target.height() < minimum.height()))
                FForm->setMinimumSize(0, 0);
            FForm->resize(target);
            AChanged = AChanged || FForm->size() != current;
        }
        width.Applied = FForm->width();
        height.Applied = FForm->height();
    }

    void VisitLayout(QLayout* ALayout, int ATarget, bool& AChanged)
    {
        Scale(ALayout, ReadLayout(ALayout), ATarget, AChanged,
              [&](const TValues& ATargets) { WriteLayout(ALayout, ATargets); });
    }

    template <typename TWrite>
    TAppScaleMarker::TRecord& Scale(QObject* AObject, const TValues& ACurrent, int ATarget, bool& AChanged,
                                    TWrite AWrite)
    {
        TAppScaleMarker::TRecord& record = FMarker->RecordOf(AObject);
        auto& slots = record.Slots;
        const int from = FFrom;
        TValues targets;
        bool differs = false;
        for (int kind = 0; kind < SlotKindCount; ++kind) {
            const std::optional<double>& current = ACurrent[kind];
            TAppScaleMarker::TSlot& slot = slots[kind];
            if (!current) {
                slot.Present = false;
                continue;
            }
            if (*current >= QWIDGETSIZE_MAX) {
                // "No maximum" stays so at every scale.
                slot = {true, *current, *current};
                continue;
            }
            if (!slot.Present) {
                // Objects are built at 100 %: a value seen for the first time is a 100 % value.
                slot = {true, *current, *current};
                if (from == 100 && ATarget == 100)
                    continue;
            } else if (*current != slot.Applied) {
                // Changed since the last scaling (by the user or by code): take it at the window's
                // present scale.
                slot.Base = *current * 100.0 / from;
            }
            double target = slot.Base * ATarget / 100.0;
            target = double(std::lround(target));
            if (target != *current) {
                targets[kind] = target;
                differs = true;
            }
        }
        if (!differs) {
            for (int kind = 0; kind < SlotKindCount; ++kind)
                if (ACurrent[kind] && slots[kind].Present)
                    slots[kind].Applied = *ACurrent[kind];
            return record;
        }
        if (GStepHook)
            GStepHook(AObject);
        AWrite(targets);
        for (int kind = 0; kind < SlotKindCount; ++kind)
            if (ACurrent[kind] && slots[kind].Present)
                slots[kind].Applied = targets[kind] ? *targets[kind] : *ACurrent[kind];
        AChanged = true;
        return record;
    }

    QWidget* FForm;
    TAppScaleMarker* FMarker;
    QHash<const QWidget*, double> FBefore;
    int FFrom;
    bool FManagedMinimum = false;
};

TAppScaleMarker::TAppScaleMarker(QWidget* AForm) : QObject(AForm)
{
    setObjectName(MarkerName);
}

TAppScaleMarker::TRecord& TAppScaleMarker::RecordOf(QObject* AObject)
{
    TRecord& record = FRecords[AObject];
    if (record.Object != AObject) {
        record = TRecord();
        record.Object = AObject;
        record.Slots.resize(SlotKindCount);
    }
    return record;
}

TAppScaleMarker* TAppScaleMarker::Find(const QWidget* AForm)
{
    if (!AForm)
        return nullptr;
    return AForm->findChild<TAppScaleMarker*>(MarkerName, Qt::FindDirectChildrenOnly);
}

TAppScaleMarker* TAppScaleMarker::Ensure(QWidget* AForm)
{
    if (!AForm)
        return nullptr;
    if (TAppScaleMarker* marker = Find(AForm))
        return marker;
    return new TAppScaleMarker(AForm);
}

void SetConsoleProgram(bool AConsole)
{
    GConsole = AConsole;
}

bool IsConsoleProgram()
{
    return GConsole;
}

bool IsSupportedScale(int APercent)
{
    return IndexOfScale(APercent) >= 0;
}

int IndexOfScale(int APercent)
{
    for (int i = 0; i < ScaleCount; ++i)
        if (AppScales[i] == APercent)
            return i;
    return -1;
}

int NormalizeScale(int APercent)
{
    return IsSupportedScale(APercent) ? APercent : 100;
}

QString ScaleCaption(int APercent)
{
    return QString::number(APercent) + QLatin1Char('%');
}

QStringList ScaleItems()
{
    QStringList items;
    for (int scale : AppScales)
        items << ScaleCaption(scale);
    return items;
}

void FillScaleItems(QComboBox* AItems)
{
    if (!AItems)
        return;
    const QSignalBlocker blocker(AItems);
    AItems->clear();
    AItems->addItems(ScaleItems());
}

int DetectScale(int AWidth, int AHeight, int ADpi)
{
    const int dpi = ADpi > 0 ? ADpi : 96;
    const qint64 width = qint64(AWidth) * 96 / dpi;
    const qint64 height = qint64(AHeight) * 96 / dpi;
    if (width >= 2400 && height >= 1350)
        return 150;
    if (width < 1800 || height < 1050)
        return 100;
    return 125;
}

int DetectScale(const QScreen* AScreen)
{
    if (!AScreen)
        return 100;
    // Physical pixels and the density they are drawn at, whatever Qt's own high-DPI scaling is.
    const qreal ratio = AScreen->devicePixelRatio();
    const QSize size = AScreen->geometry().size() * ratio;
    const int dpi = int(std::lround(AScreen->logicalDotsPerInch() * ratio));
    return DetectScale(size.width(), size.height(), dpi);
}

std::optional<int> ReadStoredScale()
{
    try {
        const auto registry = OpenUserRegistry();
        if (!registry->contains(ScaleValueName))
            return std::nullopt;
        bool ok = false;
        const int value = registry->value(ScaleValueName).toInt(&ok);
        return ok ? NormalizeScale(value) : 100;
    } catch (...) {
        return 100;
    }
}

namespace {

class TAppShowPipeline : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        const QEvent::Type type = AEvent->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || AEvent->spontaneous() || GBusy)
            return false;
        auto* widget = qobject_cast<QWidget*>(AWatched);
        if (!widget || !IsPipelineWindow(widget))
            return false;
        if (type == QEvent::Hide) {
            if (TAppScaleMarker* marker = TAppScaleMarker::Find(widget))
                marker->SetShown(false);
        } else {
            PrepareShownForm(widget);
        }
        return false;
    }

private:
    static void PrepareShownForm(QWidget* AForm)
    {
        if (TAppScaleMarker* marker = TAppScaleMarker::Find(AForm); marker && marker->Shown())
            return;
        GBusy = true;
        try {
            MoveToTestMonitor(AForm);
            if (GShowingHook)
                GShowingHook(AForm);
            ApplyScale(AForm);
            if (GShownHook)
                GShownHook(AForm);
        } catch (...) {
            // A window is always shown, prepared or not.
        }
        GBusy = false;
        if (TAppScaleMarker* marker = TAppScaleMarker::Find(AForm))
            marker->SetShown(true);
    }
};

} // namespace

bool IsPipelineWindow(const QWidget* AWidget)
{
    if (!AWidget || !AWidget->isWindow())
        return false;
    const Qt::WindowType type = AWidget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

void InstallScaling()
{
    if (!GInstalled && qApp) {
        qApp->installEventFilter(new TAppShowPipeline(qApp));
        GInstalled = true;
    }
    if (!GScaleInitialised) {
        GScaleInitialised = true;
        if (!GConsole) {
            const std::optional<int> stored = ReadStoredScale();
            GCurrentScale = stored ? *stored : DetectScale(QGuiApplication::primaryScreen());
        }
    }
}

bool ScalingInstalled()
{
    return GInstalled;
}

int CurrentScale()
{
    return GCurrentScale;
}

void ApplyScale(QWidget* AForm)
{
    if (!AForm)
        return;
    TAppScaleMarker* marker = TAppScaleMarker::Ensure(AForm);
    if (marker->Scaling())
        return;
    const int target = GCurrentScale;
    const bool wasVisible = AForm->isVisible() && IsNormalState(AForm);
    const QPoint centre = AForm->geometry().center();
    const bool updates = AForm->updatesEnabled();
    marker->FScaling = true;
    AForm->setUpdatesEnabled(false);
    const int from = marker->FPercent;
    bool changed = false;
    try {
        changed = TAppScaler(AForm, marker).Run(target);
    } catch (...) {
        // Not applied: the next ApplyScale starts again from the scale the window was at.
        marker->FPercent = from;
        AForm->setUpdatesEnabled(updates);
        marker->FScaling = false;
        throw;
    }
    AForm->setUpdatesEnabled(updates);
    marker->FScaling = false;
    const bool percentChanged = from != target;
    if (wasVisible && percentChanged) {
        // Keep the window where it was: same centre, inside the monitor's work area.
        QRect frame = AForm->geometry();
        frame.moveCenter(centre);
        if (const QScreen* screen = AForm->screen()) {
            const QRect area = screen->availableGeometry();
            frame.moveLeft(qMax(qMin(frame.left(), area.right() + 1 - frame.width()), area.left()));
            frame.moveTop(qMax(qMin(frame.top(), area.bottom() + 1 - frame.height()), area.top()));
        }
        // Not a place of the user's or the window's own: a window scaled as it first shows is
        // still centred by the show pipeline.
        const bool placed = AForm->testAttribute(Qt::WA_Moved);
        AForm->move(AForm->pos() + (frame.topLeft() - AForm->geometry().topLeft()));
        AForm->setAttribute(Qt::WA_Moved, placed);
    }
    if (changed || percentChanged)
        Q_EMIT marker->Rescaled(target);
}

void SetScale(int APercent, bool APersist)
{
    GScaleInitialised = true;
    GCurrentScale = NormalizeScale(APercent);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget* window = windows.at(i);
        if (TAppScaleMarker::Find(window))
            ApplyScale(window);
        // Windows placed inside this one (tabs of the main window) follow on their own record.
        for (TAppScaleMarker* marker : window->findChildren<TAppScaleMarker*>(MarkerName))
            if (auto* inner = qobject_cast<QWidget*>(marker->parent()); inner && !inner->isWindow())
                ApplyScale(inner);
        if (GShownHook && window->isVisible() && IsPipelineWindow(window))
            GShownHook(window);
    }
    if (APersist) {
        const auto registry = OpenUserRegistry();
        registry->setValue(ScaleValueName, GCurrentScale);
        registry->sync();
        if (registry->status() != QSettings::NoError)
            throw ERegistryException(QStringLiteral(
                "Nie można zapisać skali okien (HKCU\\Software\\Varno Software\\SkalaOkien)."));
        if (GPersistHook)
            GPersistHook(GCurrentScale);
    }
    ScaleListeners().Notify();
}

int FormScalePercent(const QWidget* AWidget)
{
    for (const QWidget* widget = AWidget; widget; widget = widget->parentWidget())
        if (widget->isWindow())
            if (const TAppScaleMarker* marker = TAppScaleMarker::Find(widget))
                return marker->Percent();
    return 100;
}

int MulDiv(int ANumber, int ANumerator, int ADenominator)
{
    if (ADenominator == 0)
        return 0;
    const qint64 product = qint64(ANumber) * ANumerator;
    const qint64 half = qAbs(qint64(ADenominator)) / 2;
    const bool negative = (product < 0) != (ADenominator < 0);
    const qint64 magnitude = (qAbs(product) + half) / qAbs(qint64(ADenominator));
    return int(negative ? -magnitude : magnitude);
}

int ScaledPixels(const QWidget* AWidget, int APixelsAt100)
{
    return int(std::lround(APixelsAt100 * FormScalePercent(AWidget) / 100.0));
}

namespace {

// The record that scales a control: its window's, or that of a window placed inside another
// (a tab of the main window), which keeps its own; a window's is its own.
TAppScaleMarker* ScaleMarkerOf(QWidget* AWidget)
{
    for (QWidget* widget = AWidget; widget; widget = widget->parentWidget()) {
        if (TAppScaleMarker* marker = TAppScaleMarker::Find(widget))
            return marker;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

void SetScaledMinimumSize(QWidget* AWidget, const QSize& ASize)
{
    if (!AWidget)
        return;
    AWidget->setMinimumSize(ASize);
    TAppScaleMarker* marker = ScaleMarkerOf(AWidget);
    if (!marker)
        return;
    const double factor = marker->Percent() / 100.0;
    TAppScaleMarker::TRecord& record = marker->RecordOf(AWidget);
    const QSize applied = AWidget->minimumSize();
    record.Slots[skMinW] = {true, applied.width() / factor, double(applied.width())};
    record.Slots[skMinH] = {true, applied.height() / factor, double(applied.height())};
}

void SetScaledIconSize(QWidget* AWidget, int APixelsAt100)
{
    if (!AWidget)
        return;
    TAppScaleMarker* marker = AWidget->parentWidget() ? ScaleMarkerOf(AWidget->parentWidget()) : nullptr;
    const int percent = marker ? marker->Percent() : 100;
    const int pixels = int(std::lround(APixelsAt100 * percent / 100.0));
    const QSize size(pixels, pixels);
    if (auto* button = qobject_cast<QAbstractButton*>(AWidget))
        button->setIconSize(size);
    else if (auto* view = qobject_cast<QAbstractItemView*>(AWidget))
        view->setIconSize(size);
    else
        return;
    if (!marker)
        return;
    TAppScaleMarker::TRecord& record = marker->RecordOf(AWidget);
    record.Slots[skIconW] = {true, double(APixelsAt100), double(pixels)};
    record.Slots[skIconH] = {true, double(APixelsAt100), double(pixels)};
}

void AddScaleListener(const QObject* AOwner, std::function<void()> AListener)
{
    ScaleListeners().Add(AOwner, std::move(AListener));
}

void RemoveScaleListener(const QObject* AOwner)
{
    ScaleListeners().Remove(AOwner);
}

void SetFormShowingHook(TFormHook AHook)
{
    GShowingHook = std::move(AHook);
}

const TFormHook& FormShowingHook()
{
    return GShowingHook;
}

void SetFormShownHook(TFormHook AHook)
{
    GShownHook = std::move(AHook);
}

const TFormHook& FormShownHook()
{
    return GShownHook;
}

void SetScalePersistHook(TScalePersistHook AHook)
{
    GPersistHook = std::move(AHook);
}

const TScalePersistHook& ScalePersistHook()
{
    return GPersistHook;
}

QString TestMonitorName()
{
    if (!GTestMonitorRead) {
        GTestMonitorRead = true;
        if (GConsole)
            GTestMonitor = qEnvironmentVariable("VARNO_TEST_MONITOR").trimmed();
    }
    return GTestMonitor;
}

bool MoveToTestMonitor(QWidget* AWindow)
{
    const QString name = TestMonitorName();
    if (name.isEmpty() || !AWindow || !AWindow->isWindow())
        return false;
    QScreen* target = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name().compare(name, Qt::CaseInsensitive) == 0)
            target = screen;
    QScreen* source = AWindow->screen();
    if (!target || target == source)
        return false;
    const QRect from = source ? source->availableGeometry() : target->availableGeometry();
    const QRect to = target->availableGeometry();
    QRect frame = AWindow->geometry();
    // The centre moves proportionally from one work area to the other.
    const QPoint centre = frame.center();
    const double x = from.width() > 0 ? double(centre.x() - from.left()) / from.width() : 0.5;
    const double y = from.height() > 0 ? double(centre.y() - from.top()) / from.height() : 0.5;
    frame.moveCenter(QPoint(to.left() + int(x * to.width()), to.top() + int(y * to.height())));
    frame.moveLeft(qMax(qMin(frame.left(), to.right() + 1 - frame.width()), to.left()));
    frame.moveTop(qMax(qMin(frame.top(), to.bottom() + 1 - frame.height()), to.top()));
    AWindow->setScreen(target);
    AWindow->move(AWindow->pos() + (frame.topLeft() - AWindow->geometry().topLeft()));
    return true;
}

namespace AppScaleTesting {

void SetStepHook(std::function<void(QObject*)> AHook)
{
    GStepHook = std::move(AHook);
}

void ResetInitialisation()
{
    GScaleInitialised = false;
}

} // namespace AppScaleTesting
