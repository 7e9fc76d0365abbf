/*
 * Decides between the light and the dark appearance and puts it into force for the whole
 * application. A chosen mode is resolved to dark or light, asking the desktop when the mode
 * follows it, and ApplyTheme then sets the palettes, tells the listeners and repaints the windows.
 * InitializeAppWindows must run first with an application object present: it keeps the desktop's
 * palette before replacing it and installs the style. That style draws the check marks, scroll
 * bars, spin box buttons and combo box texts to suit the scale and width of their window. The
 * state is global and unlocked.
 */
#include "uAppTheme.h"

#include "uAppClipboard.h"
#include "uAppGridGrouping.h"
#include "uAppNotifyList.h"
#include "uAppScale.h"

#include "foundation/uAppRegistry.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOption>
#include <QToolTip>
#include <QTranslator>
#include <QWidget>
#include <cmath>

namespace {

const QString ThemeValueName = QStringLiteral("TrybWygladu");

bool GThemeInitialised = false;
// The mode as chosen, possibly "follow the desktop"; GDark is what it came to. Two modes can give
// the same GDark.
TAppThemeMode GMode = tmSystem;
bool GDark = false;
// The desktop's palette from before the program set its own. It serves for guessing whether the
// desktop is dark and for the colours of light hints.
QPalette GStartPalette;
bool GHaveStartPalette = false;
// Empty unless SetSystemDarkProvider gave one; it then answers instead of the desktop.
TSystemDarkProvider GDarkProvider;
QPointer<QWidget> GMainWindow;

TAppNotifyList& ThemeListeners()
{
    static TAppNotifyList list;
    return list;
}

// Fusion with the few metrics that Qt takes from the style rather than from the window's font
// (check marks, radio marks, scroll bars, small icons) drawn at the window's scale.
class TAppStyle : public QProxyStyle
{
public:
    // The proxy style takes ownership of the Fusion style created here.
    TAppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric AMetric, const QStyleOption* AOption, const QWidget* AWidget) const override
    {
        const int value = QProxyStyle::pixelMetric(AMetric, AOption, AWidget);
        switch (AMetric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_ScrollBarExtent:
        case PM_ScrollBarSliderMin:
        case PM_SmallIconSize:
        case PM_ListViewIconSize:
        case PM_HeaderMarkSize:
        case PM_MenuButtonIndicator:
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            // Without a widget there is no window to take a scale from, so the 100 % value stands.
            // A metric of 20 becomes 30 in a window drawn at 150 %.
            return AWidget ? ScaledPixels(AWidget, value) : value;
        default:
            return value;
        }
    }

    // A spin box's buttons are as wide as the window's scale makes them, and so are their arrows:
    // Fusion keeps both at their 100 % size.
    QRect subControlRect(ComplexControl AControl, const QStyleOptionComplex* AOption, SubControl ASub,
                         const QWidget* AWidget) const override
    {
        QRect rect = QProxyStyle::subControlRect(AControl, AOption, ASub, AWidget);
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(AOption);
        if (AControl != CC_SpinBox || !spin || !AWidget || spin->buttonSymbols == QAbstractSpinBox::NoButtons)
            return rect;
        const int percent = FormScalePercent(AWidget);
        if (percent == 100)
            return rect;
        // Both buttons and the edit field use the width of the up button as their measure,
        // whichever part was asked for, so they all move by the same amount. A button 16 wide at
        // 150 % gives 24 - 16 = 8.
        const QRect up = QProxyStyle::subControlRect(AControl, AOption, SC_SpinBoxUp, AWidget);
        const int grow = MulDiv(up.width(), percent, 100) - up.width();
        const bool rightToLeft = spin->direction == Qt::RightToLeft;
        switch (ASub) {
        case SC_SpinBoxUp:
        case SC_SpinBoxDown:
            // The buttons grow towards the text, keeping their outer edge, and the edit field
            // gives up the same pixels, so the two do not overlap. In a right-to-left layout the
            // sides are swapped.
            return rightToLeft ? rect.adjusted(0, 0, grow, 0) : rect.adjusted(-grow, 0, 0, 0);
        case SC_SpinBoxEditField:
            return rightToLeft ? rect.adjusted(grow, 0, 0, 0) : rect.adjusted(0, 0, -grow, 0);
        default:
            return rect;
        }
    }

    void drawComplexControl(ComplexControl AControl, const QStyleOptionComplex* AOption, QPainter* APainter,
                            const QWidget* AWidget) const override
    {
        QProxyStyle::drawComplexControl(AControl, AOption, APainter, AWidget);
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(AOption);
        if (AControl != CC_SpinBox || !spin || !AWidget || FormScalePercent(AWidget) == 100 ||
            spin->buttonSymbols != QAbstractSpinBox::UpDownArrows)
            return;
        // Fusion's arrows stay 8 pixels wide; arrows at the scale are drawn over them, centred
        // on the same point, so they cover them.
        const int side = ScaledPixels(AWidget, 8);
        for (const SubControl button : {SC_SpinBoxUp, SC_SpinBoxDown}) {
            // This class's own override, so the arrow is centred in the widened button.
            const QRect rect = subControlRect(AControl, AOption, button, AWidget);
            // An arrow is greyed when the whole box is disabled or when no step is possible in its
            // direction, as at the end of the range.
            const bool enabled =
                (spin->state & State_Enabled) &&
                (spin->stepEnabled & (button == SC_SpinBoxUp ? QAbstractSpinBox::StepUpEnabled
                                                             : QAbstractSpinBox::StepDownEnabled));
            const QColor colour =
                spin->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
            // Kept inside the button: 2 pixels free on each side and 1 above and below. At 150 %
            // the side is 12, so an arrow with enough room is 12 wide and 7 high.
            const int width = qMin(side, rect.width() - 4);
            const int height = qMin(width / 2 + 1, rect.height() - 2);
            if (width <= 0 || height <= 0)
                continue;
            // Worked out in fractions, because the centre of an integer rectangle is rounded and
            // would shift the arrow by half a pixel.
            const QPointF centre = QRectF(rect).center();
            QPolygonF arrow;
            if (button == SC_SpinBoxUp)
                arrow << QPointF(centre.x() - width / 2.0, centre.y() + height / 2.0)
                      << QPointF(centre.x() + width / 2.0, centre.y() + height / 2.0)
                      << QPointF(centre.x(), centre.y() - height / 2.0);
            else
                arrow << QPointF(centre.x() - width / 2.0, centre.y() - height / 2.0)
                      << QPointF(centre.x() + width / 2.0, centre.y() - height / 2.0)
                      << QPointF(centre.x(), centre.y() + height / 2.0);
            // Saved and restored for each arrow, so the pen, brush and smoothing set here do not
            // reach later drawing.
            APainter->save();
            APainter->setRenderHint(QPainter::Antialiasing);
            APainter->setPen(Qt::NoPen);
            APainter->setBrush(colour);
            APainter->drawPolygon(arrow);
            APainter->restore();
        }
    }

    // A closed combo box shows its entry whole or ending in "…", never cut at the arrow.
    void drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                     const QWidget* AWidget) const override
    {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(AOption);
        // An editable combo box shows its text in a line edit, which scrolls, so it is left alone.
        if (AElement == CE_ComboBoxLabel && combo && !combo->editable) {
            // The option is const and belongs to the caller; the shortened text goes into a copy,
            // and the combo box keeps its full text.
            QStyleOptionComboBox shown = *combo;
            shown.currentText = ElidedComboText(*combo, AWidget);
            QProxyStyle::drawControl(AElement, &shown, APainter, AWidget);
            return;
        }
        QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
    }
};

} // namespace

QString ElidedComboText(const QStyleOptionComboBox& AOption, const QWidget* AWidget)
{
    // The widget's own style can differ from the application's, and the room for the text has to
    // be measured with the one that draws it.
    const QStyle* style = AWidget ? AWidget->style() : QApplication::style();
    QRect field = style->subControlRect(QStyle::CC_ComboBox, &AOption, QStyle::SC_ComboBoxEditField, AWidget);
    // As the label is drawn: a pixel in from each side, the icon and its gap first.
    int room = field.width() - 2;
    // A field 100 wide with a 16-pixel icon leaves 100 - 2 - (16 + 4) = 78 for the text.
    if (!AOption.currentIcon.isNull())
        room -= AOption.iconSize.width() + 4;
    // A very narrow field could make the room negative; it is then counted as 0.
    return AOption.fontMetrics.elidedText(AOption.currentText, Qt::ElideRight, qMax(0, room));
}

QString ComboShownText(const QComboBox* ACombo)
{
    // Filled in by hand because the combo box's own function for it is protected. The fields set
    // here are those the measuring reads, so the result agrees with what the style draws.
    QStyleOptionComboBox option;
    option.initFrom(ACombo);
    option.editable = ACombo->isEditable();
    option.frame = ACombo->hasFrame();
    option.currentText = ACombo->currentText();
    option.currentIcon = ACombo->itemIcon(ACombo->currentIndex());
    option.iconSize = ACombo->iconSize();
    option.subControls = QStyle::SC_All;
    return option.editable ? option.currentText : ElidedComboText(option, ACombo);
}

namespace {

// Follows the desktop's colour scheme where Qt reports a change of it.
class TAppThemeWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // A filter on the application sees the events of all its objects; comparing with qApp
        // avoids reacting once for each widget.
        if (AEvent->type() == QEvent::ThemeChange && AWatched == qApp)
            SystemColorSchemeChanged();
        // The event is only observed and always goes on to its receiver.
        return false;
    }
};

// Asks the sources in turn, the most direct first: Qt's own report, the GTK theme's name, then the
// brightness of the desktop's palette. With none of them to go by, the answer is light.
bool DefaultSystemPrefersDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (QGuiApplication::styleHints()->colorScheme() != Qt::ColorScheme::Unknown)
        return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#endif
    // A name ending in "-dark" or ":dark" settles it, as in "Adwaita:dark". Any other name proves
    // nothing, so the palette is still looked at.
    const QString gtkTheme = qEnvironmentVariable("GTK_THEME").toLower();
    if (gtkTheme.endsWith(QLatin1String(":dark")) || gtkTheme.endsWith(QLatin1String("-dark")))
        return true;
    // The desktop's own palette, as the platform gave it before the program set its own.
    if (GHaveStartPalette) {
        const QColor window = GStartPalette.color(QPalette::Active, QPalette::Window);
        const QColor text = GStartPalette.color(QPalette::Active, QPalette::WindowText);
        // A dark desktop has a window background darker than its text.
        return window.lightness() < text.lightness();
    }
    return false;
}

// Qt hands a new application palette down from each window to its controls, but stops at a
// control that has taken a style-sheet style (the tab area of the main window does, for the
// style sheet of its tab strip): that control and everything inside it, the docked windows
// among them, would keep the old colours until the program started again. Such controls take
// the new palette here, and hand it on to what they hold.
void ReachStyleSheetControls()
{
    // An empty palette asks for no colour of its own, so the control takes what it inherits.
    // Controls with a palette set on them, as SetTextColor does, are skipped, or their colours
    // would be lost.
    for (QWidget* widget : QApplication::allWidgets())
        if (!widget->isWindow() && widget->testAttribute(Qt::WA_StyleSheet) &&
            !widget->testAttribute(Qt::WA_SetPalette))
            widget->setPalette(QPalette());
}

void ApplyTheme(bool ADark)
{
    // Set before anything else, because listeners read it through IsDarkTheme and the theme colour
    // functions.
    GDark = ADark;
    const QPalette palette = ThemePalette(ADark);
    QApplication::setPalette(palette);
    ReachStyleSheetControls();
    QToolTip::setPalette(palette);
    // Told once the palettes are in place, so a listener that takes colours from its widget's
    // palette gets the new ones.
    ThemeListeners().Notify();
    for (QWidget* window : QApplication::topLevelWidgets())
        window->update();
}

void LoadPolishQtTexts()
{
    // Qt's own dialogs and controls (file dialog, print preview, calendar) speak Polish too.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // Installing a translator does not hand over its ownership, hence the application as parent.
    // When the texts cannot be loaded the translator is deleted and Qt's built-in texts remain.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void WriteThemeMode(TAppThemeMode AMode)
{
    const auto registry = OpenUserRegistry();
    registry->setValue(ThemeValueName, int(AMode));
    // Writes at once; a failure would otherwise come only later, after the status had been
    // checked.
    registry->sync();
    if (registry->status() != QSettings::NoError)
        throw ERegistryException(
            QStringLiteral("Nie można zapisać trybu wyglądu (HKCU\\Software\\Varno Software\\TrybWygladu)."));
}

// Hints keep the desktop's own colours in the light appearance.
QColor HintTextColor(bool ADark)
{
    if (ADark)
        return QColor(0xF2, 0xF2, 0xF2);
    return GHaveStartPalette ? GStartPalette.color(QPalette::ToolTipText) : QColor(0x20, 0x20, 0x20);
}

QColor HintColor(bool ADark)
{
    if (ADark)
        return QColor(0x38, 0x38, 0x38);
    return GHaveStartPalette ? GStartPalette.color(QPalette::ToolTipBase) : QColor(0xFF, 0xFF, 0xDC);
}

QColor Pick(const char* ADark, const char* ALight)
{
    // Chooses by the appearance in force now. Code that stores such a colour has to fetch it again
    // when the theme listeners are called.
    return QColor(QLatin1String(GDark ? ADark : ALight));
}

} // namespace

void InitializeAppWindows()
{
    // The window-wide behaviours, in a fixed order: the show pipeline first, because the later
    // ones (grid preparation, mouse wheel, window placement) plug their steps into it.
    InstallScaling();
    // These calls are repeated each time the function runs; only the part after the check below
    // happens once. Without an application object that part is left for a later call.
    InstallLabelCopy();
    TAppGridGrouping::Initialize();
    if (GThemeInitialised || !qApp)
        return;
    GThemeInitialised = true;
    // Has to come before the style and ApplyTheme, after which the application's palette is the
    // program's own and says nothing about the desktop.
    GStartPalette = QGuiApplication::palette();
    GHaveStartPalette = true;
    // The application takes ownership of the style.
    QApplication::setStyle(new TAppStyle);
    LoadPolishQtTexts();
    // A console host keeps the initial mode, so a stored choice does not affect it.
    if (!IsConsoleProgram())
        GMode = ReadStoredThemeMode();
    // Applied without comparing with GDark: that starts as false, and a comparison would leave a
    // light start without the program's palette.
    ApplyTheme(IsDarkMode(GMode));
    qApp->installEventFilter(new TAppThemeWatcher(qApp));
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, qApp,
                     [] { SystemColorSchemeChanged(); });
#endif
}

TAppThemeMode ThemeMode()
{
    return GMode;
}

void SetThemeMode(TAppThemeMode AMode, bool APersist)
{
    const TAppThemeMode old = GMode;
    GMode = AMode;
    const bool dark = IsDarkMode(AMode);
    // ApplyTheme tells the listeners itself. The other branch serves a change of mode that leaves
    // the colours alone, such as from "follow the desktop" to dark on a dark desktop.
    if (dark != GDark)
        ApplyTheme(dark);
    else if (AMode != old)
        ThemeListeners().Notify(); // selectors showing the mode follow it
    // Written last: when this raises ERegistryException, the new appearance is already in force
    // and stays for this run.
    if (APersist)
        WriteThemeMode(AMode);
}

bool IsDarkMode(TAppThemeMode AMode)
{
    switch (AMode) {
    case tmDark:
        return true;
    case tmLight:
        return false;
    case tmSystem:
        break;
    }
    return SystemPrefersDark();
}

bool IsDarkTheme()
{
    return GDark;
}

QString ThemeModeName(TAppThemeMode AMode)
{
    switch (AMode) {
    case tmSystem:
        return QStringLiteral("Jak Windows");
    case tmLight:
        return QStringLiteral("Jasny");
    case tmDark:
        return QStringLiteral("Ciemny");
    }
    // Reached for a value outside the enumeration.
    return {};
}

QStringList ThemeModeItems()
{
    return {ThemeModeName(tmSystem), ThemeModeName(tmLight), ThemeModeName(tmDark)};
}

void FillThemeModeItems(QComboBox* AItems)
{
    if (!AItems)
        return;
    // Clearing and filling would otherwise signal a changed selection, which a handler could take
    // for the user's choice. The earlier selection is not restored; the caller selects the mode
    // afterwards.
    const QSignalBlocker blocker(AItems);
    AItems->clear();
    AItems->addItems(ThemeModeItems());
}

TAppThemeMode ReadStoredThemeMode()
{
    // A value that is absent, not a number or out of range, and likewise a registry that cannot be
    // opened, all lead to following the desktop. Nothing is thrown, so start-up goes on.
    try {
        const auto registry = OpenUserRegistry();
        bool ok = false;
        const int value = registry->value(ThemeValueName).toInt(&ok);
        if (ok && value >= int(tmSystem) && value <= int(tmDark))
            return TAppThemeMode(value);
    } catch (...) {
    }
    return tmSystem;
}

void AddThemeListener(const QObject* AOwner, std::function<void()> AListener)
{
    ThemeListeners().Add(AOwner, std::move(AListener));
}

void RemoveThemeListener(const QObject* AOwner)
{
    ThemeListeners().Remove(AOwner);
}

QColor ThemeErrorColor()
{
    return Pick("#FF6B6B", "#D11C1C");
}

QColor ThemeSuccessColor()
{
    return Pick("#6CCB5F", "#039C23");
}

QColor ThemeWarningColor()
{
    return Pick("#FCE100", "#8A5300");
}

QColor ThemeInfoTextColor()
{
    return Pick("#E6E6E6", "#202020");
}

QColor ThemeHintColor()
{
    return HintColor(GDark);
}

// Works from its argument and not from GDark, so either palette can be built at any time. The
// light hint colours are the exception: they come from the desktop's palette once that has been
// kept, and from fixed values before.
QPalette ThemePalette(bool ADark)
{
    // The two tables below are filled by position, so the order of these fields and of the colours
    // in both rows must change together.
    struct TColors
    {
        const char* Window;
        const char* Text;
        const char* Base;
        const char* Alternate;
        const char* Button;
        const char* Light;
        const char* Midlight;
        const char* Mid;
        const char* Dark;
        const char* Shadow;
        const char* Highlight;
        const char* InactiveHighlight;
        const char* InactiveHighlightedText;
        const char* Link;
        const char* LinkVisited;
        const char* Placeholder;
        const char* DisabledText;
        const char* DisabledBase;
        const char* DisabledButton;
    };
    static const TColors light = {"#F3F3F3", "#202020", "#FFFFFF", "#F6F8FA", "#FDFDFD", "#FFFFFF", "#EBEBEB",
                                  "#C9C9C9", "#A3A3A3", "#6E6E6E", "#1177D7", "#CCE4F7", "#202020", "#0F6CBD",
                                  "#6B4FBB", "#8A8A8A", "#A0A0A0", "#F7F7F7", "#F5F5F5"};
    static const TColors dark = {"#202020", "#E6E6E6", "#2B2B2B", "#303236", "#2F2F2F", "#4A4A4A", "#3A3A3A",
                                 "#5A5A5A", "#151515", "#000000", "#2F80D2", "#264F78", "#E6E6E6", "#6CB4F5",
                                 "#B59CF2", "#8C8C8C", "#7A7A7A", "#252525", "#272727"};
    const TColors& c = ADark ? dark : light;
    auto color = [](const char* AName) { return QColor(QLatin1String(AName)); };
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, color(c.Window));
        palette.setColor(group, QPalette::WindowText, color(disabled ? c.DisabledText : c.Text));
        palette.setColor(group, QPalette::Base, color(disabled ? c.DisabledBase : c.Base));
        palette.setColor(group, QPalette::AlternateBase, color(c.Alternate));
        palette.setColor(group, QPalette::Text, color(disabled ? c.DisabledText : c.Text));
        palette.setColor(group, QPalette::Button, color(disabled ? c.DisabledButton : c.Button));
        palette.setColor(group, QPalette::ButtonText, color(disabled ? c.DisabledText : c.Text));
        palette.setColor(group, QPalette::BrightText, QColor(Qt::white));
        palette.setColor(group, QPalette::Light, color(c.Light));
        palette.setColor(group, QPalette::Midlight, color(c.Midlight));
        palette.setColor(group, QPalette::Mid, color(c.Mid));
        palette.setColor(group, QPalette::Dark, color(c.Dark));
        palette.setColor(group, QPalette::Shadow, color(c.Shadow));
        // A selection stands out fully in the active window, is subdued in an inactive one and
        // grey when disabled.
        palette.setColor(
            group, QPalette::Highlight,
            color(group == QPalette::Inactive ? c.InactiveHighlight : (disabled ? c.Mid : c.Highlight)));
        // White would be hard to read on the pale selection of an inactive light window, so that
        // group has a text colour of its own.
        palette.setColor(group, QPalette::HighlightedText,
                         color(group == QPalette::Inactive ? c.InactiveHighlightedText : "#FFFFFF"));
        palette.setColor(group, QPalette::Link, color(c.Link));
        palette.setColor(group, QPalette::LinkVisited, color(c.LinkVisited));
        palette.setColor(group, QPalette::PlaceholderText, color(c.Placeholder));
    }
    // Without a group the colour is set for all three groups at once.
    palette.setColor(QPalette::ToolTipBase, HintColor(ADark));
    palette.setColor(QPalette::ToolTipText, HintTextColor(ADark));
    return palette;
}

void SetTextColor(QWidget* AWidget, const QColor& AColor)
{
    if (!AWidget)
        return;
    QPalette palette = AWidget->palette();
    // Labels draw with WindowText and edit fields with Text; setting both makes this work for
    // either. The colour also holds while the widget is disabled, and a change of theme does not
    // replace it, so the caller sets it again from a theme listener.
    palette.setColor(QPalette::WindowText, AColor);
    palette.setColor(QPalette::Text, AColor);
    AWidget->setPalette(palette);
}

void SetSystemDarkProvider(TSystemDarkProvider AProvider)
{
    // An empty provider brings back the built-in test. Nothing is repainted here; the new answer
    // counts from the next time the desktop is asked.
    GDarkProvider = std::move(AProvider);
}

bool SystemPrefersDark()
{
    return GDarkProvider ? GDarkProvider() : DefaultSystemPrefersDark();
}

void SystemColorSchemeChanged()
{
    // A fixed light or dark mode ignores the desktop. Before initialisation nothing may be
    // applied, as the desktop's palette has not been kept yet.
    if (GMode != tmSystem || !GThemeInitialised)
        return;
    const bool dark = SystemPrefersDark();
    // One change can be reported both by the event filter and by the style hints; the second
    // report finds no difference and does nothing.
    if (dark != GDark)
        ApplyTheme(dark);
}

void SetAppMainWindow(QWidget* AWindow)
{
    // Held as a guarded pointer, so AppMainWindow returns null once the window is destroyed.
    GMainWindow = AWindow;
}

QWidget* AppMainWindow()
{
    return GMainWindow;
}
