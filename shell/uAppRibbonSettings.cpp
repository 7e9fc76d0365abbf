/*
 * Builds two groups of toggle buttons on a ribbon tab and keeps them in step with the program's
 * theme and window scale. A click goes through SelectTheme or SelectScale, which applies the
 * choice, reports it and ends in Sync; a change made elsewhere reaches Sync through the theme and
 * scale listeners. Sync alone decides which buttons are down, and FUpdating keeps the click
 * handlers idle while it does so.
 */
#include "uAppRibbonSettings.h"

#include "foundation/uAppException.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"

#include <QAction>

TAppRibbonSettings* TAppRibbonSettings::Attach(TAppRibbon* ARibbon, TAppRibbonTab* ATab)
{
    if (!ARibbon || !ATab)
        throw EArgumentNilException(
            QStringLiteral("Ustawienia wyglądu wymagają menedżera pasków i zakładki wstążki."));
    auto* settings = new TAppRibbonSettings(ARibbon);
    ARibbon->BeginUpdate();
    TAppRibbonGroup* themeGroup = ARibbon->AddGroup(QStringLiteral("Wygląd"));
    ATab->InsertGroup(themeGroup);
    for (const TAppThemeMode mode : {tmSystem, tmLight, tmDark}) {
        QAction* button = ARibbon->AddItem(
            QStringLiteral("btnTheme%1").arg(int(mode)), ThemeModeName(mode),
            QStringLiteral("Wygląd programu: jak w Windows, jasny lub ciemny - od razu we wszystkich oknach"),
            aiSettings, [settings, mode] {
                // A call that comes while Sync is setting the buttons is not a user's choice and
                // must not apply a theme.
                if (!settings->FUpdating)
                    settings->SelectTheme(int(mode));
            });
        button->setCheckable(true);
        button->setProperty(RibbonSelfRunProperty, true);
        themeGroup->InsertLink(button, rlSecondary);
        // The place in the vector matters: Sync and ThemeButton take it as the mode's number, so
        // the modes must be added in the order 0, 1, 2.
        settings->FThemeButtons.push_back(button);
    }
    TAppRibbonGroup* scaleGroup = ARibbon->AddGroup(QStringLiteral("Wielkość okien"));
    ATab->InsertGroup(scaleGroup);
    for (const int percent : AppScales) {
        QAction* button = ARibbon->AddItem(
            QStringLiteral("btnScale%1").arg(percent), ScaleCaption(percent),
            QStringLiteral(
                "Wielkość wszystkich okien programu: 100%, 125% lub 150% - od razu we wszystkich oknach"),
            aiPercent, [settings, percent] {
                if (!settings->FUpdating)
                    settings->SelectScale(percent);
            });
        button->setCheckable(true);
        button->setProperty(RibbonSelfRunProperty, true);
        scaleGroup->InsertLink(button, rlSecondary);
        // Kept in the order of AppScales, since Sync compares the two by the same index.
        settings->FScaleButtons.push_back(button);
    }
    ARibbon->EndUpdate();
    settings->Sync();
    // The listeners hold a bare pointer to this object, which is also the key the destructor
    // removes them by.
    AddThemeListener(settings, [settings] { settings->Sync(); });
    AddScaleListener(settings, [settings] { settings->Sync(); });
    return settings;
}

TAppRibbonSettings::TAppRibbonSettings(TAppRibbon* ARibbon) : QObject(ARibbon) {}

TAppRibbonSettings::~TAppRibbonSettings()
{
    RemoveThemeListener(this);
    RemoveScaleListener(this);
}

void TAppRibbonSettings::Sync()
{
    FUpdating = true;
    const TAppThemeMode mode = ThemeMode();
    for (std::size_t i = 0; i < FThemeButtons.size(); ++i)
        FThemeButtons[i]->setChecked(int(i) == int(mode));
    for (std::size_t i = 0; i < FScaleButtons.size(); ++i)
        FScaleButtons[i]->setChecked(AppScales[i] == CurrentScale());
    FUpdating = false;
}

void TAppRibbonSettings::SelectTheme(int AIndex)
{
    if (AIndex >= 0 && AIndex <= 2 && AIndex != int(ThemeMode())) {
        const auto mode = TAppThemeMode(AIndex);
        SetThemeMode(mode, true);
        if (FOnChanged)
            FOnChanged(QStringLiteral("Wygląd: ") + ThemeModeName(mode));
    }
    // Needed even when nothing changed: a click on the button of the current theme has just
    // toggled it up, and this puts it down again.
    Sync();
}

// True also when the scale is already the current one; then nothing is stored or reported. Going
// from 100 to 125 sets the scale, calls FOnChanged and syncs the buttons.
bool TAppRibbonSettings::SelectScale(int APercent)
{
    const bool supported = IsSupportedScale(APercent);
    if (supported && APercent != CurrentScale()) {
        SetScale(APercent, true);
        if (FOnChanged)
            FOnChanged(QStringLiteral("Wielkość okien: ") + ScaleCaption(APercent));
    }
    Sync();
    return supported;
}

QAction* TAppRibbonSettings::ThemeButton(int AMode) const
{
    return AMode >= 0 && AMode < int(FThemeButtons.size()) ? FThemeButtons[AMode] : nullptr;
}

QAction* TAppRibbonSettings::ScaleButton(int AIndex) const
{
    return AIndex >= 0 && AIndex < int(FScaleButtons.size()) ? FScaleButtons[AIndex] : nullptr;
}
