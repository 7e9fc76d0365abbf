#pragma once
// The program's built-in pictures: 63 small vector icons drawn on a 32 x 32 grid in five
// colours, and the logo. Every call builds a new picture from the SVG text, so an icon stays
// sharp at every window scale and device pixel ratio.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QAbstractButton;

// The order is fixed: stored layouts and callers address icons by their ordinal.
enum TAppIcon
{
    aiDatabase,
    aiAdd,
    aiDelete,
    aiDefault,
    aiTestConnection,
    aiSave,
    aiCancel,
    aiFolder,
    aiSearch,
    aiVerify,
    aiDownload,
    aiContractor,
    aiServer,
    aiUser,
    aiUsers,
    aiPassword,
    aiLogin,
    aiLogout,
    aiInfo,
    aiExit,
    aiOk,
    aiNo,
    aiQuestion,
    aiWarning,
    aiError,
    aiSuccess,
    aiExchangeRate,
    aiSettings,
    aiEdit,
    aiOkAll,
    aiVehicle,
    aiPrint,
    aiUndock,
    aiDock,
    aiRefresh,
    aiPrior,
    aiNext,
    aiProject,
    aiBoard,
    aiMail,
    aiBilling,
    aiProduct,
    aiWarehouse,
    aiAssembly,
    aiWaste,
    aiMinus,
    aiCopy,
    aiPercent,
    aiCashDesk,
    aiPin,
    aiPinned,
    aiBarcode,
    aiTerminal,
    aiCalendar,
    aiFamily,
    aiSchool,
    aiMedical,
    aiPiggyBank,
    aiPriceTag,
    aiBatch,
    aiWasteMunicipal,
    aiRecordCard,
    aiRecordCardMunicipal
};

constexpr int AppIconCount = int(aiRecordCardMunicipal) + 1;

// The complete SVG document of the icon.
QString IconSvg(TAppIcon AIcon);
// The enumeration name of the icon ("aiSave"), for pictures and messages.
QString IconName(TAppIcon AIcon);

// Puts the icon on a button at ASize pixels (at 100 %; the window scale enlarges it).
void LoadIconGlyph(QAbstractButton* AButton, TAppIcon AIcon, int ASize);
// A new icon that renders the drawing at whatever size and pixel ratio it is asked for.
QIcon CreateIconImage(TAppIcon AIcon);
// The drawing rendered to a square image of ASize device-independent pixels.
QImage RenderIconImage(TAppIcon AIcon, int ASize, qreal ADevicePixelRatio = 1.0);

// The logo as a 128 x 128 picture with an alpha channel.
QImage LoadLogoImage();
// The logo rendered to a square image of ASize device-independent pixels.
QImage RenderLogoImage(int ASize, qreal ADevicePixelRatio = 1.0);

// A picture control: shows an icon or the logo, scaled proportionally into its rectangle and
// rendered for the screen's pixel ratio, so it stays crisp when the window is scaled.
class TAppImage : public QWidget
{
    Q_OBJECT
public:
    explicit TAppImage(QWidget* AParent = nullptr);

    void SetIcon(TAppIcon AIcon);
    void SetLogo();
    TAppIcon Icon() const { return FIcon; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    bool FLogo = false;
    bool FEmpty = true;
    TAppIcon FIcon = aiInfo;
    QImage FCache;
};
