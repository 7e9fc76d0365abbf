#include "uAppFormState.h"

#include "uAppFormFit.h"
#include "uAppListView.h"
#include "uAppScale.h"
#include "uAppWindowFrame.h"

#include "foundation/uAppRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWidget>

namespace {

const QString MarkerName = QStringLiteral("AppWindowStateMarker");
const QString RootKey = QStringLiteral("Software\\Varno Software");
const QString GridLayoutValue = QStringLiteral("Uklad");
const QString SourceDpiValue = QStringLiteral("SourceDPI");

bool GInitialized = false;

// Marks a window whose one restore has been made; it saves from then on.
class TAppWindowStateMarker : public QObject
{
public:
    explicit TAppWindowStateMarker(QWidget* AWindow) : QObject(AWindow) { setObjectName(MarkerName); }
    static TAppWindowStateMarker* Find(const QWidget* AWindow)
    {
        return AWindow ? AWindow->findChild<TAppWindowStateMarker*>(MarkerName, Qt::FindDirectChildrenOnly)
                       : nullptr;
    }
    static TAppWindowStateMarker* Ensure(QWidget* AWindow)
    {
        TAppWindowStateMarker* marker = Find(AWindow);
        return marker ? marker : new TAppWindowStateMarker(AWindow);
    }
    bool Restored = false;
    // Taken when the window is shown: a window destroyed while shown is hidden by its base
    // class's destructor, when it no longer knows its own class.
    QString Key;
};

// Saves a window's placement whenever it is hidden by the program (closed, hidden, destroyed
// while shown); a window minimised by the user is hidden by the system and saves nothing.
class TAppWindowStateWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() != QEvent::Hide || AEvent->spontaneous())
            return false;
        auto* window = qobject_cast<QWidget*>(AWatched);
        if (!window || !window->isWindow())
            return false;
        try {
            TAppWindowState::Save(window);
        } catch (...) {
            // The user's settings refused: the window closes all the same.
        }
        return false;
    }
};

int Percent(const QWidget* AWindow)
{
    const int percent = FormScalePercent(AWindow);
    return percent > 0 ? percent : 100;
}

bool IsNormalState(const QWidget* AWindow)
{
    return !(AWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

} // namespace

QString ProgramName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

std::vector<TMonitorArea> ConnectedMonitors()
{
    std::vector<TMonitorArea> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back({screen->geometry(), screen->availableGeometry()});
    return monitors;
}

QPoint PlacementCentre(const QRect& ARect)
{
    // As the placement keeps it: the right edge is the first pixel outside the rectangle.
    return QPoint((ARect.left() + ARect.left() + ARect.width()) / 2,
                  (ARect.top() + ARect.top() + ARect.height()) / 2);
}

TFormPlacement PlacementOfRect(const QRect& ANormal, int APercent, bool AMaximised)
{
    const int percent = APercent > 0 ? APercent : 100;
    TFormPlacement placement;
    const QPoint centre = PlacementCentre(ANormal);
    placement.SrodekX = centre.x();
    placement.SrodekY = centre.y();
    placement.Szerokosc = MulDiv(ANormal.width(), 100, percent);
    placement.Wysokosc = MulDiv(ANormal.height(), 100, percent);
    placement.SzerokoscPx = ANormal.width();
    placement.WysokoscPx = ANormal.height();
    placement.Skala = percent;
    placement.Zmaksymalizowane = AMaximised;
    return placement;
}

int NearestMonitor(const std::vector<TMonitorArea>& AMonitors, const QPoint& APoint)
{
    int nearest = -1;
    qint64 best = 0;
    for (int i = 0; i < int(AMonitors.size()); ++i) {
        const QRect& bounds = AMonitors[size_t(i)].Bounds;
        if (bounds.contains(APoint))
            return i;
        // The distance from the point to the nearest edge of the monitor.
        const qint64 dx = APoint.x() < bounds.left()    ? bounds.left() - APoint.x()
                          : APoint.x() > bounds.right() ? APoint.x() - bounds.right()
                                                        : 0;
        const qint64 dy = APoint.y() < bounds.top()      ? bounds.top() - APoint.y()
                          : APoint.y() > bounds.bottom() ? APoint.y() - bounds.bottom()
                                                         : 0;
        const qint64 distance = dx * dx + dy * dy;
        if (nearest < 0 || distance < best) {
            nearest = i;
            best = distance;
        }
    }
    return nearest;
}

QRect CentredInArea(const QPoint& ACentre, const QSize& ASize, const QRect& AArea)
{
    const int right = AArea.left() + AArea.width();
    const int bottom = AArea.top() + AArea.height();
    const int left = qMax(AArea.left(), qMin(ACentre.x() - ASize.width() / 2, right - ASize.width()));
    const int top = qMax(AArea.top(), qMin(ACentre.y() - ASize.height() / 2, bottom - ASize.height()));
    return QRect(QPoint(left, top), ASize);
}

std::optional<QRect> PlacementRect(const TFormPlacement& APlacement,
                                   const std::vector<TMonitorArea>& AMonitors, int APercent)
{
    if (APlacement.Szerokosc < 100 || APlacement.Wysokosc < 100)
        return std::nullopt;
    const QPoint centre(APlacement.SrodekX, APlacement.SrodekY);
    // A centre on no monitor now connected comes back onto the nearest one.
    const int monitor = NearestMonitor(AMonitors, centre);
    if (monitor < 0)
        return std::nullopt;
    const QRect area = AMonitors[size_t(monitor)].WorkArea;
    const int percent = APercent > 0 ? APercent : 100;
    QSize size;
    if (APlacement.Skala == percent && APlacement.SzerokoscPx >= 100 && APlacement.WysokoscPx >= 100)
        size = QSize(APlacement.SzerokoscPx, APlacement.WysokoscPx);
    else
        size = QSize(MulDiv(APlacement.Szerokosc, percent, 100), MulDiv(APlacement.Wysokosc, percent, 100));
    size = size.boundedTo(area.size());
    const QPoint inside = AMonitors[size_t(monitor)].Bounds.contains(centre)
                              ? centre
                              : QPoint(qBound(area.left(), centre.x(), area.left() + area.width() - 1),
                                       qBound(area.top(), centre.y(), area.top() + area.height() - 1));
    return CentredInArea(inside, size, area);
}

QString TAppFormState::KeyPath(const QString& ASubKey)
{
    return RootKey + QLatin1Char('\\') + ASubKey;
}

bool TAppFormState::WriteValues(const QString& AKey, const std::vector<std::pair<QString, QVariant>>& AValues,
                                bool AReplaceKey)
{
    // One settings object, one sync: the file is replaced as a whole (written beside it and
    // renamed over it), so the values of a key are either all there or not written at all.
    try {
        const auto registry = OpenUserRegistry();
        const QString group = RegistryGroup(AKey);
        if (AReplaceKey)
            registry->remove(group);
        registry->beginGroup(group);
        for (const auto& [name, value] : AValues)
            registry->setValue(name, value);
        registry->endGroup();
        registry->sync();
        return registry->status() == QSettings::NoError;
    } catch (...) {
        return false;
    }
}

bool TAppFormState::WriteInteger(const QString& AKey, const QString& AName, int AValue)
{
    return WriteValues(AKey, {{AName, AValue}});
}

bool TAppFormState::WriteString(const QString& AKey, const QString& AName, const QString& AValue)
{
    return WriteValues(AKey, {{AName, AValue}});
}

int TAppFormState::ReadInteger(const QString& AKey, const QString& AName, int ADefault)
{
    try {
        const auto registry = OpenUserRegistry();
        const QVariant value = registry->value(RegistryGroup(AKey) + QLatin1Char('/') + AName);
        bool ok = false;
        const int number = value.toInt(&ok);
        return value.isValid() && ok ? number : ADefault;
    } catch (...) {
        return ADefault;
    }
}

QString TAppFormState::ReadString(const QString& AKey, const QString& AName, const QString& ADefault)
{
    try {
        const auto registry = OpenUserRegistry();
        const QVariant value = registry->value(RegistryGroup(AKey) + QLatin1Char('/') + AName);
        return value.isValid() ? value.toString() : ADefault;
    } catch (...) {
        return ADefault;
    }
}

bool TAppFormState::KeyExists(const QString& AKey)
{
    try {
        const auto registry = OpenUserRegistry();
        registry->beginGroup(RegistryGroup(AKey));
        return !registry->allKeys().isEmpty();
    } catch (...) {
        return false;
    }
}

void TAppFormState::DeleteKey(const QString& AKey)
{
    try {
        const auto registry = OpenUserRegistry();
        registry->remove(RegistryGroup(AKey));
        registry->sync();
    } catch (...) {
        // Nothing to do: a key that stays is read again next time, harmlessly.
    }
}

bool TAppFormState::SaveFormPlacement(const QWidget* AWindow, const QString& AKey,
                                      const std::vector<std::pair<QString, QVariant>>& AExtra)
{
    if (!AWindow)
        return false;
    const bool maximised = AWindow->windowState() & Qt::WindowMaximized;
    const QRect normal = IsNormalState(AWindow) ? AWindow->geometry() : AWindow->normalGeometry();
    if (!normal.isValid())
        return false;
    const TFormPlacement placement = PlacementOfRect(normal, Percent(AWindow), maximised);
    std::vector<std::pair<QString, QVariant>> values = {
        {QStringLiteral("SrodekX"), placement.SrodekX},
        {QStringLiteral("SrodekY"), placement.SrodekY},
        {QStringLiteral("Szerokosc"), placement.Szerokosc},
        {QStringLiteral("Wysokosc"), placement.Wysokosc},
        {QStringLiteral("SzerokoscPx"), placement.SzerokoscPx},
        {QStringLiteral("WysokoscPx"), placement.WysokoscPx},
        {QStringLiteral("Skala"), placement.Skala},
        {QStringLiteral("Zmaksymalizowane"), placement.Zmaksymalizowane ? 1 : 0}};
    values.insert(values.end(), AExtra.begin(), AExtra.end());
    return WriteValues(AKey, values);
}

std::optional<TFormPlacement> TAppFormState::ReadFormPlacement(const QString& AKey)
{
    try {
        const auto registry = OpenUserRegistry();
        registry->beginGroup(RegistryGroup(AKey));
        // The centre and both sizes at 100 % belong together: without any of them the placement
        // is incomplete and ignored, whatever else is there.
        auto number = [&](const QString& AName, bool& AComplete) {
            bool ok = false;
            const int value = registry->value(AName).toInt(&ok);
            AComplete = AComplete && registry->contains(AName) && ok;
            return ok ? value : 0;
        };
        bool complete = true;
        TFormPlacement placement;
        placement.SrodekX = number(QStringLiteral("SrodekX"), complete);
        placement.SrodekY = number(QStringLiteral("SrodekY"), complete);
        placement.Szerokosc = number(QStringLiteral("Szerokosc"), complete);
        placement.Wysokosc = number(QStringLiteral("Wysokosc"), complete);
        if (!complete)
            return std::nullopt;
        bool pixels = true;
        const int scale = number(QStringLiteral("Skala"), pixels);
        const int width = number(QStringLiteral("SzerokoscPx"), pixels);
        const int height = number(QStringLiteral("WysokoscPx"), pixels);
        if (pixels) {
            placement.Skala = scale;
            placement.SzerokoscPx = width;
            placement.WysokoscPx = height;
        }
        bool flag = true;
        placement.Zmaksymalizowane = number(QStringLiteral("Zmaksymalizowane"), flag) != 0 && flag;
        return placement;
    } catch (...) {
        return std::nullopt;
    }
}

bool TAppFormState::LoadFormPlacement(const QWidget* AWindow, const QString& AKey, QRect& ARect,
                                      bool& AMaximised)
{
    AMaximised = false;
    const std::optional<TFormPlacement> placement = ReadFormPlacement(AKey);
    if (!placement)
        return false;
    const std::optional<QRect> rect = PlacementRect(*placement, ConnectedMonitors(), Percent(AWindow));
    if (!rect)
        return false;
    ARect = *rect;
    AMaximised = placement->Zmaksymalizowane;
    return true;
}

QString TAppFormState::GridKey(const QString& AKey, const QString& AName)
{
    return AKey + QStringLiteral("\\Listy1\\") + AName;
}

int TAppFormState::ViewDpi(const TAppListView* AView)
{
    if (!AView)
        return 0;
    return MulDiv(AView->logicalDpiX(), FormScalePercent(AView), 100);
}

bool TAppFormState::SourceDpiMatches(int AViewDpi, int AWindowPercent, int ASourceDpi)
{
    if (AViewDpi < 1)
        return true;
    const int percent = AWindowPercent > 0 ? AWindowPercent : 100;
    const int base = AViewDpi * 100 / percent;
    for (int scale : AppScales)
        if (qAbs(ASourceDpi - base * scale / 100) <= 1)
            return true;
    return false;
}

bool TAppFormState::SourceDpiMatches(const TAppListView* AView, int ASourceDpi)
{
    return SourceDpiMatches(ViewDpi(AView), FormScalePercent(AView), ASourceDpi);
}

QString TAppFormState::GridLayoutText(const TAppListView* AView)
{
    // Per column in creation order: its place on screen, whether it is shown, its share of the
    // width; then the sorting. Shares, not pixels, so a layout does not depend on the scale.
    const QHeaderView* header = AView->horizontalHeader();
    const TAppListModelBase* model = AView->SourceModel();
    QStringList parts;
    parts << QStringLiteral("1");
    for (int column = 0; column < model->ColumnCount(); ++column)
        parts << QStringLiteral("%1:%2:%3:%4")
                     .arg(column)
                     .arg(header->visualIndex(column))
                     .arg(header->isSectionHidden(column) ? 0 : 1)
                     .arg(model->Column(column).Width);
    parts << QStringLiteral("S%1:%2")
                 .arg(header->sortIndicatorSection())
                 .arg(header->sortIndicatorOrder() == Qt::AscendingOrder ? 0 : 1);
    return parts.join(QLatin1Char('|'));
}

bool TAppFormState::ApplyGridLayoutText(TAppListView* AView, const QString& AText)
{
    const QStringList parts = AText.split(QLatin1Char('|'));
    if (parts.isEmpty() || parts.first() != QLatin1String("1"))
        return false;
    QHeaderView* header = AView->horizontalHeader();
    TAppListModelBase* model = AView->SourceModel();
    struct TColumn
    {
        int Id, Visual, Shown, Width;
    };
    std::vector<TColumn> columns;
    int sortColumn = -1;
    int sortOrder = 0;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        if (part.startsWith(QLatin1Char('S'))) {
            const QStringList sort = part.mid(1).split(QLatin1Char(':'));
            if (sort.size() != 2)
                return false;
            sortColumn = sort.at(0).toInt();
            sortOrder = sort.at(1).toInt();
            continue;
        }
        const QStringList fields = part.split(QLatin1Char(':'));
        bool ok[4] = {};
        if (fields.size() != 4)
            return false;
        const TColumn column{fields.at(0).toInt(&ok[0]), fields.at(1).toInt(&ok[1]),
                             fields.at(2).toInt(&ok[2]), fields.at(3).toInt(&ok[3])};
        if (!(ok[0] && ok[1] && ok[2] && ok[3]))
            return false;
        columns.push_back(column);
    }
    // Only the columns the grid has: none is created, none deleted. At least one stays shown.
    std::vector<TColumn> known;
    for (const TColumn& column : columns)
        if (column.Id >= 0 && column.Id < model->ColumnCount())
            known.push_back(column);
    if (known.empty() || std::none_of(known.begin(), known.end(), [](const TColumn& A) { return A.Shown; }))
        return false;
    std::sort(known.begin(), known.end(),
              [](const TColumn& A, const TColumn& B) { return A.Visual < B.Visual; });
    for (int place = 0; place < int(known.size()); ++place) {
        const int from = header->visualIndex(known[size_t(place)].Id);
        if (from != place && from >= 0)
            header->moveSection(from, place);
    }
    for (const TColumn& column : known) {
        AView->setColumnHidden(column.Id, !column.Shown);
        if (column.Width > 0)
            model->Column(column.Id).Width = column.Width;
    }
    if (sortColumn >= 0 && sortColumn < model->ColumnCount())
        header->setSortIndicator(sortColumn, sortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
    AView->FitColumns();
    return true;
}

bool TAppFormState::StoreGrid(const TAppListView* AView, const QString& AKey, const QString& AName)
{
    if (!AView)
        return false;
    const QString layout = GridLayoutText(AView);
    const int dpi = ViewDpi(AView);
    // The old layout goes in the same replacement that writes the new one.
    return WriteValues(GridKey(AKey, AName),
                       {{GridLayoutValue, layout}, {AName + QLatin1Char('/') + SourceDpiValue, dpi}}, true);
}

bool TAppFormState::RestoreGrid(TAppListView* AView, const QString& AKey, const QString& AName)
{
    if (!AView)
        return false;
    const QString key = GridKey(AKey, AName);
    const QString layout = ReadString(key, GridLayoutValue, QString());
    if (layout.isEmpty())
        return false;
    const int source = ReadInteger(key + QLatin1Char('\\') + AName, SourceDpiValue, 0);
    if (source > 0 && !SourceDpiMatches(AView, source)) {
        DeleteKey(key);
        return false;
    }
    try {
        return ApplyGridLayoutText(AView, layout);
    } catch (...) {
        return false;
    }
}

void TAppWindowState::Initialize()
{
    if (GInitialized || !qApp)
        return;
    GInitialized = true;
    // After the fit: the window first gets what its content needs, then the user's placement.
    TFormHook previous = FormShownHook();
    SetFormShownHook([previous](QWidget* AWindow) {
        if (previous)
            previous(AWindow);
        RestoreOnce(AWindow);
    });
    qApp->installEventFilter(new TAppWindowStateWatcher(qApp));
}

QString TAppWindowState::FormKey(const QWidget* AWindow)
{
    return QStringLiteral("Okna\\") + ProgramName() + QLatin1Char('\\') +
           QLatin1String(AWindow ? AWindow->metaObject()->className() : "");
}

bool TAppWindowState::CanRestore(const QWidget* AWindow)
{
    return AWindow && AWindow->isWindow() && IsPipelineWindow(AWindow) && !IsMessageDialog(AWindow) &&
           IsResizableForm(AWindow);
}

bool TAppWindowState::FittedPlacementRequested()
{
    const Qt::KeyboardModifiers wanted = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers held =
        QGuiApplication::keyboardModifiers() | QGuiApplication::queryKeyboardModifiers();
    return (held & wanted) == wanted;
}

void TAppWindowState::RestoreOnce(QWidget* AWindow)
{
    if (!CanRestore(AWindow))
        return;
    TAppWindowStateMarker* marker = TAppWindowStateMarker::Ensure(AWindow);
    if (marker->Restored)
        return;
    marker->Restored = true;
    marker->Key = FormKey(AWindow);
    // Ctrl+Shift: the fitted placement, which the next save then stores in place of the old one.
    if (FittedPlacementRequested())
        return;
    try {
        Restore(AWindow);
    } catch (...) {
        RestoreSplitters(AWindow);
        throw;
    }
    RestoreSplitters(AWindow);
}

bool TAppWindowState::Restore(QWidget* AWindow)
{
    QRect rect;
    bool maximised = false;
    if (!TAppFormState::LoadFormPlacement(AWindow, FormKey(AWindow), rect, maximised))
        return false;
    if (AWindow->windowState() & Qt::WindowMinimized)
        return true;
    if (AWindow->windowState() & Qt::WindowMaximized) {
        if (!maximised) {
            AWindow->setWindowState(AWindow->windowState() & ~Qt::WindowMaximized);
            // The stored client size with the frame round it inside the work area.
            const std::vector<TMonitorArea> monitors = ConnectedMonitors();
            const int monitor = NearestMonitor(monitors, rect.center());
            const QRect area = monitor >= 0 ? monitors[size_t(monitor)].WorkArea : rect;
            const QSize extra = WindowFrameExtra(AWindow);
            const QSize size = rect.size().boundedTo(area.size() - extra).expandedTo(AWindow->minimumSize());
            SetWindowFrameRect(AWindow, CentredInArea(PlacementCentre(rect), size + extra, area));
            KeepPlacement(AWindow);
        }
        return true;
    }
    // The frame the window manager draws round the window, also before it has framed it: the
    // client size is bounded by the work area less the frame, and the frame is centred.
    const QSize extra = WindowFrameExtra(AWindow);
    QSize minimum = AWindow->minimumSize();
    if (FindMainLayout(AWindow))
        if (const TAppFormFitMarker* fit = TAppFormFitMarker::Find(AWindow))
            minimum = minimum.expandedTo(fit->MinWindowSize() - extra);
    const std::vector<TMonitorArea> monitors = ConnectedMonitors();
    const int monitor = NearestMonitor(monitors, rect.center());
    const QRect area = monitor >= 0 ? monitors[size_t(monitor)].WorkArea : rect;
    const QSize room = area.size() - extra;
    const int width = qMin(qMax(minimum.width(), rect.width()), room.width());
    // A window where nothing takes free height keeps the height the fit gave it.
    const int height = !FindMainLayout(AWindow) || HasStretchingControl(AWindow)
                           ? qMin(qMax(minimum.height(), rect.height()), room.height())
                           : AWindow->height();
    SetWindowFrameRect(AWindow, CentredInArea(PlacementCentre(rect), QSize(width, height) + extra, area));
    KeepPlacement(AWindow);
    if (maximised) {
        QPointer<QWidget> guard(AWindow);
        QTimer::singleShot(0, AWindow, [guard] {
            if (guard && guard->isVisible())
                guard->setWindowState(guard->windowState() | Qt::WindowMaximized);
        });
    }
    return true;
}

void TAppWindowState::Save(QWidget* AWindow)
{
    const TAppWindowStateMarker* marker = TAppWindowStateMarker::Find(AWindow);
    if (!marker || !marker->Restored || !AWindow->isWindow() ||
        (AWindow->windowState() & Qt::WindowMinimized))
        return;
    TAppFormState::SaveFormPlacement(AWindow, marker->Key, SplitterValues(AWindow));
}

std::vector<TSplitterHandle> TAppWindowState::CollectSplitters(QWidget* AWindow)
{
    std::vector<TSplitterHandle> handles;
    std::function<void(QWidget*)> walk = [&](QWidget* AParent) {
        for (QObject* child : AParent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || widget->isWindow())
                continue;
            if (auto* splitter = qobject_cast<QSplitter*>(widget)) {
                const bool horizontal = splitter->orientation() == Qt::Horizontal;
                auto stretches = [&](int AIndex) {
                    const QSizePolicy policy = splitter->widget(AIndex)->sizePolicy();
                    return (horizontal ? policy.horizontalStretch() : policy.verticalStretch()) > 0;
                };
                for (int near = 0; near + 1 < splitter->count(); ++near) {
                    // The side that stretches takes what the window gives; the other is kept.
                    const bool nearStretches = stretches(near) && !stretches(near + 1);
                    handles.push_back(
                        {splitter, nearStretches ? near + 1 : near, nearStretches ? near : near + 1});
                }
            }
            walk(widget);
        }
    };
    walk(AWindow);
    return handles;
}

std::vector<std::pair<QString, QVariant>> TAppWindowState::SplitterValues(QWidget* AWindow)
{
    std::vector<std::pair<QString, QVariant>> values;
    const int percent = Percent(AWindow);
    int number = 0;
    for (const TSplitterHandle& handle : CollectSplitters(AWindow)) {
        ++number;
        if (!handle.Splitter->isVisibleTo(AWindow))
            continue;
        const int size = handle.Splitter->sizes().value(handle.Sized);
        values.push_back(
            {QStringLiteral("Rozdzielacz%1").arg(number), size > 0 ? MulDiv(size, 100, percent) : 0});
    }
    return values;
}

void TAppWindowState::RestoreSplitters(QWidget* AWindow)
{
    const int percent = Percent(AWindow);
    const QString key = FormKey(AWindow);
    int number = 0;
    for (const TSplitterHandle& handle : CollectSplitters(AWindow)) {
        ++number;
        const int stored = TAppFormState::ReadInteger(key, QStringLiteral("Rozdzielacz%1").arg(number), 0);
        if (stored <= 0)
            continue;
        QSplitter* splitter = handle.Splitter;
        const bool horizontal = splitter->orientation() == Qt::Horizontal;
        const QWidget* other = splitter->widget(handle.Other);
        const QSize otherMinimum = other->minimumSizeHint().expandedTo(other->minimumSize());
        QList<int> sizes = splitter->sizes();
        const int total = sizes.value(handle.Sized) + sizes.value(handle.Other);
        // The other side keeps its minimum and a little more.
        const int limit =
            total - (horizontal ? otherMinimum.width() : otherMinimum.height()) - MulDiv(60, percent, 100);
        const int size = qMin(MulDiv(stored, percent, 100), limit);
        if (size <= 0 || total <= 0)
            continue;
        sizes[handle.Sized] = size;
        sizes[handle.Other] = total - size;
        splitter->setSizes(sizes);
    }
}
