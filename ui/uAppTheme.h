#pragma once
// Light and dark appearance, the colours of informative texts, and InitializeAppWindows: what
// every window needs before it builds anything (the program's windows call InitializeAppUi of
// ui/uAppUi.h, which adds the exit guard's watch).

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QComboBox;
class QPalette;
class QStyleOptionComboBox;
class QWidget;

enum TAppThemeMode
{
    tmSystem,
    tmLight,
    tmDark
};

// Installs the window-wide behaviours in their fixed order (scaling, copying of labels); the
// first call also sets the style, the Polish texts of Qt's own controls and the stored theme.
// Safe to call any number of times.
void InitializeAppWindows();

TAppThemeMode ThemeMode();
// Sets the mode and applies it; with APersist writes "TrybWygladu" (raises ERegistryException
// when it cannot).
void SetThemeMode(TAppThemeMode AMode, bool APersist);
bool IsDarkMode(TAppThemeMode AMode);
// The darkness last applied.
bool IsDarkTheme();
QString ThemeModeName(TAppThemeMode AMode);
QStringList ThemeModeItems();
void FillThemeModeItems(QComboBox* AItems);
// "TrybWygladu": a stored value outside 0 to 2, an unreadable or a missing one means tmSystem.
TAppThemeMode ReadStoredThemeMode();

// Listeners are told after the new appearance is in place.
void AddThemeListener(const QObject* AOwner, std::function<void()> AListener);
void RemoveThemeListener(const QObject* AOwner);

QColor ThemeErrorColor();
QColor ThemeSuccessColor();
QColor ThemeWarningColor();
QColor ThemeInfoTextColor();
QColor ThemeHintColor();
// Gives a control its own text colour (labels, status lines, dialog titles).
void SetTextColor(QWidget* AWidget, const QColor& AColor);
// The palette of the light or dark appearance.
QPalette ThemePalette(bool ADark);

// The program's style draws a closed combo box's entry whole or, when it is wider than the box's
// field, ending in "…": the text it draws, from the option it draws with.
QString ElidedComboText(const QStyleOptionComboBox& AOption, const QWidget* AWidget);
// The text a closed combo box shows now.
QString ComboShownText(const QComboBox* ACombo);

// Whether the desktop prefers a dark appearance, as far as Qt can tell; tests replace it.
using TSystemDarkProvider = std::function<bool()>;
void SetSystemDarkProvider(TSystemDarkProvider AProvider);
bool SystemPrefersDark();
// Tells the theme that the desktop's colour scheme may have changed.
void SystemColorSchemeChanged();

// The application's title, shown as the caption of the message dialog and as the subtitle of
// windows without one; set by the program body ("Orvela"). One title serves the whole process:
// these are the functions of foundation/uDbMaintenance.h, where the suggested database name is
// made from the same title, declared here again for the windows.
void SetApplicationTitle(const QString& ATitle);
QString ApplicationTitle();
// The program's main window once it exists (the message dialog centres on it).
void SetAppMainWindow(QWidget* AWindow);
QWidget* AppMainWindow();
