#pragma once
// Two groups of a ribbon tab with the appearance of the program as toggle buttons: "Wygląd" with
// the three theme modes and "Wielkość okien" with the window scales. The buttons always show the
// current state, also after a change made elsewhere (the program settings window).
//
//   TAppRibbonSettings* settings = TAppRibbonSettings::Attach(ribbon, helpTab);
//   settings->SetOnChanged([this](const QString& AText) { statusBar()->showMessage(AText); });

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class TAppRibbon;
class TAppRibbonTab;

// Its buttons run their own clicks: a command table over the ribbon leaves items with this
// property set alone.
inline constexpr const char* RibbonSelfRunProperty = "AppSelfRun";

class TAppRibbonSettings : public QObject
{
    Q_OBJECT
public:
    // Adds the groups to ATab; owned by the ribbon. EArgumentNilException without both.
    static TAppRibbonSettings* Attach(TAppRibbon* ARibbon, TAppRibbonTab* ATab);
    ~TAppRibbonSettings() override;

    // Each button down exactly when its theme or scale is the current one.
    void Sync();
    // A theme mode's index (0 system, 1 light, 2 dark): applied and stored when it differs.
    void SelectTheme(int AIndex);
    // False for a scale the program does not offer.
    bool SelectScale(int APercent);

    QAction* ThemeButton(int AMode) const;
    QAction* ScaleButton(int AIndex) const;
    int ScaleButtonCount() const { return int(FScaleButtons.size()); }
    // Told "Wygląd: <mode>" or "Wielkość okien: <scale>" after the user changed one.
    void SetOnChanged(std::function<void(const QString&)> AOnChanged) { FOnChanged = std::move(AOnChanged); }

private:
    explicit TAppRibbonSettings(TAppRibbon* ARibbon);

    std::vector<QAction*> FThemeButtons;
    std::vector<QAction*> FScaleButtons;
    bool FUpdating = false;
    std::function<void(const QString&)> FOnChanged;
};
