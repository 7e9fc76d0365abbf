/*
 * Turns icon drawings kept as SVG text into icons, pixmaps and images of the size asked for. The
 * drawings and the icon names sit in two tables read by the icon's ordinal, which IconIndex checks
 * first; IconSvg joins a drawing with the shared head into a complete document. From there one
 * path goes through CreateIconImage to a QIcon whose engine draws on demand and keeps the results
 * in Qt's pixmap cache, and another goes through RenderIconImage to a plain QImage. The logo comes
 * from a resource instead but shares the final drawing step, RenderSvg. TAppImage is a widget that
 * shows an icon or the logo and keeps its last rendered image until the picture, its size or the
 * pixel ratio changes.
 */
#include "uAppIcons.h"

#include "uAppScale.h"

#include "foundation/uAppException.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QMetaEnum>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

// The common start of the icon documents: a 32 x 32 coordinate space and the five colour classes
// the drawings refer to by name. Changing a colour here recolours all shapes of that class, and a
// drawing that uses a class not listed here falls back to SVG's default black. The svg element is
// left open on purpose; IconSvg closes it after the drawing.
const QString IconHead =
    QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                   R"(<svg version="1.1" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">)"
                   R"(<style type="text/css">.Black{fill:#727272}.Blue{fill:#1177D7}.Red{fill:#D11C1C})"
                   R"(.Green{fill:#039C23}.Yellow{fill:#FFB115}</style>)");

// The drawings, indexed by the icon's ordinal. Holes are outlines drawn against the direction
// of their shape, so the default (non-zero) fill rule cuts them out.
const QString IconBodies[AppIconCount] =
    {
        // aiDatabase
        QStringLiteral(R"(<path class="Black" d="M6 7A10 3.6 0 1 0 26 7A10 3.6 0 1 0 6 7Z"/>)"
                       R"(<path class="Blue" d="M6 8.6A10 3.6 0 0 0 26 8.6V13.6A10 3.6 0 0 1 6 13.6Z"/>)"
                       R"(<path class="Blue" d="M6 15A10 3.6 0 0 0 26 15V20A10 3.6 0 0 1 6 20Z"/>)"
                       R"(<path class="Blue" d="M6 21.4A10 3.6 0 0 0 26 21.4V26.4A10 3.6 0 0 1 6 26.4Z"/>)"),
        // aiAdd
        QStringLiteral(
            R"(<path class="Green" d="M13.5 4H18.5V13.5H28V18.5H18.5V28H13.5V18.5H4V13.5H13.5Z"/>)"),
        // aiDelete
        QStringLiteral(
            R"(<path class="Red" d="M6 6H26A1 1 0 0 1 27 7V8A1 1 0 0 1 26 9H6A1 1 0 0 1 5 8V7A1 1 0 0 1 6 6Z"/>)"
            R"(<path class="Red" d="M13 3H19A1 1 0 0 1 20 4V6.5A1 1 0 0 1 19 7.5H13A1 1 0 0 1 12 6.5V4A1 1 0 0 1 13 3ZM14 4.8L14 6.3L18 6.3L18 4.8L14 4.8Z"/>)"
            R"(<path class="Red" d="M7 11H25L23.5 29H8.5ZM11 14L11 26L13 26L13 14L11 14ZM15 14L15 26L17 26L17 14L15 14ZM19 14L19 26L21 26L21 14L19 14Z"/>)"),
        // aiDefault
        QStringLiteral(
            R"(<path class="Yellow" d="M16 3L19.53 12.15L29.31 12.67L21.71 18.85L24.23 28.33L16 23L7.77 28.33L10.29 18.85L2.69 12.67L12.47 12.15Z"/>)"),
        // aiTestConnection
        QStringLiteral(R"(<path class="Blue" d="M19 2L6 18L14 18L11 30L26 13L18 13L22 2Z"/>)"),
        // aiSave
        QStringLiteral(
            R"(<path class="Blue" d="M4 6A2 2 0 0 1 6 4H23L28 9V26A2 2 0 0 1 26 28H6A2 2 0 0 1 4 26ZM8 17L8 26L24 26L24 17L8 17Z"/>)"
            R"(<path class="Black" d="M9 4L22 4L22 12L9 12ZM17.5 5.5L17.5 10.5L20 10.5L20 5.5L17.5 5.5Z"/>)"
            R"(<path class="Black" d="M10 20L22 20L22 21.6L10 21.6ZM10 23L19 23L19 24.6L10 24.6Z"/>)"),
        // aiCancel
        QStringLiteral(
            R"(<path class="Red" d="M23.42 5.04L26.96 8.58L19.54 16L26.96 23.42L23.42 26.96L16 19.54L8.58 26.96L5.04 23.42L12.46 16L5.04 8.58L8.58 5.04L16 12.46Z"/>)"),
        // aiFolder
        QStringLiteral(R"(<path class="Yellow" d="M3 8A2 2 0 0 1 5 6H12L15 9H27A2 2 0 0 1 29 11V12H3Z"/>)"
                       R"(<path class="Yellow" d="M3 13.5H29V25A2 2 0 0 1 27 27H5A2 2 0 0 1 3 25Z"/>)"),
        // aiSearch
        QStringLiteral(
            R"(<path class="Blue" d="M3 13A10 10 0 1 0 23 13A10 10 0 1 0 3 13ZM6 13A7 7 0 1 1 20 13A7 7 0 1 1 6 13Z"/>)"
            R"(<path class="Black" d="M18.02 20.98L26.52 29.48L29.48 26.52L20.98 18.02Z"/>)"),
        // aiVerify
        QStringLiteral(
            R"(<path class="Blue" d="M16 2L27 6V14C27 21.5 22.5 26.5 16 30C9.5 26.5 5 21.5 5 14V6ZM10 15.5L15 20.5L23 12.5L20.5 10L15 15.5L12.5 13L10 15.5Z"/>)"),
        // aiDownload
        QStringLiteral(R"(<path class="Blue" d="M13.5 3L18.5 3L18.5 13L24 13L16 22L8 13L13.5 13Z"/>)"
                       R"(<path class="Black" d="M3 20L6 20L6 25L26 25L26 20L29 20L29 28L3 28Z"/>)"),
        // aiContractor
        QStringLiteral(
            R"(<path class="Black" d="M4 28L4 8L16 3L16 28ZM7 10L7 12.5L9.5 12.5L9.5 10L7 10ZM11 10L11 12.5L13.5 12.5L13.5 10L11 10ZM7 15L7 17.5L9.5 17.5L9.5 15L7 15ZM11 15L11 17.5L13.5 17.5L13.5 15L11 15ZM7 20L7 22.5L9.5 22.5L9.5 20L7 20ZM11 20L11 22.5L13.5 22.5L13.5 20L11 20Z"/>)"
            R"(<path class="Blue" d="M17 12L28 12L28 28L17 28ZM19.5 15L19.5 17.5L22 17.5L22 15L19.5 15ZM23.5 15L23.5 17.5L26 17.5L26 15L23.5 15ZM19.5 20L19.5 22.5L22 22.5L22 20L19.5 20ZM23.5 20L23.5 22.5L26 22.5L26 20L23.5 20ZM21 24.5L21 28L24 28L24 24.5L21 24.5Z"/>)"),
        // aiServer
        QStringLiteral(
            R"(<path class="Black" d="M6.5 3H25.5A1.5 1.5 0 0 1 27 4.5V12.5A1.5 1.5 0 0 1 25.5 14H6.5A1.5 1.5 0 0 1 5 12.5V4.5A1.5 1.5 0 0 1 6.5 3ZM8 7.5L8 9.5L17 9.5L17 7.5L8 7.5Z"/>)"
            R"(<path class="Black" d="M6.5 17H25.5A1.5 1.5 0 0 1 27 18.5V26.5A1.5 1.5 0 0 1 25.5 28H6.5A1.5 1.5 0 0 1 5 26.5V18.5A1.5 1.5 0 0 1 6.5 17ZM8 21.5L8 23.5L17 23.5L17 21.5L8 21.5Z"/>)"
            R"(<path class="Green" d="M20.7 8.5A1.8 1.8 0 1 0 24.3 8.5A1.8 1.8 0 1 0 20.7 8.5Z"/>)"
            R"(<path class="Green" d="M20.7 22.5A1.8 1.8 0 1 0 24.3 22.5A1.8 1.8 0 1 0 20.7 22.5Z"/>)"),
        // aiUser
        QStringLiteral(R"(<path class="Blue" d="M9.5 9.5A6.5 6.5 0 1 0 22.5 9.5A6.5 6.5 0 1 0 9.5 9.5Z"/>)"
                       R"(<path class="Blue" d="M5 29C5 21 9.5 17.5 16 17.5S27 21 27 29Z"/>)"),
        // aiUsers
        QStringLiteral(
            R"(<path class="Black" d="M16.5 8.5A5 5 0 1 0 26.5 8.5A5 5 0 1 0 16.5 8.5Z"/>)"
            R"(<path class="Black" d="M16.5 16.5C18 15.5 19.7 15 21.5 15C27 15 30 18 30 24H24.5Z"/>)"
            R"(<path class="Blue" d="M6.5 12A5.5 5.5 0 1 0 17.5 12A5.5 5.5 0 1 0 6.5 12Z"/>)"
            R"(<path class="Blue" d="M2 29C2 22.5 6 19.5 12 19.5S22 22.5 22 29Z"/>)"),
        // aiPassword
        QStringLiteral(
            R"(<path class="Black" d="M5 9H27A3 3 0 0 1 30 12V20A3 3 0 0 1 27 23H5A3 3 0 0 1 2 20V12A3 3 0 0 1 5 9ZM6 11.5A1.5 1.5 0 0 0 4.5 13L4.5 19A1.5 1.5 0 0 0 6 20.5L26 20.5A1.5 1.5 0 0 0 27.5 19L27.5 13A1.5 1.5 0 0 0 26 11.5L6 11.5Z"/>)"
            R"(<path class="Blue" d="M9.5 12.4L10.3 14.61L12.62 14.2L11.1 16L12.62 17.8L10.3 17.39L9.5 19.6L8.7 17.39L6.38 17.8L7.9 16L6.38 14.2L8.7 14.61Z"/>)"
            R"(<path class="Blue" d="M16 12.4L16.8 14.61L19.12 14.2L17.6 16L19.12 17.8L16.8 17.39L16 19.6L15.2 17.39L12.88 17.8L14.4 16L12.88 14.2L15.2 14.61Z"/>)"
            R"(<path class="Blue" d="M22.5 12.4L23.3 14.61L25.62 14.2L24.1 16L25.62 17.8L23.3 17.39L22.5 19.6L21.7 17.39L19.38 17.8L20.9 16L19.38 14.2L21.7 14.61Z"/>)"),
        // aiLogin
        QStringLiteral(R"(<path class="Black" d="M17 4L28 4L28 28L17 28L17 25L25 25L25 7L17 7Z"/>)"
                       R"(<path class="Blue" d="M3 13.5L12 13.5L12 8L20 16L12 24L12 18.5L3 18.5Z"/>)"),
        // aiLogout
        QStringLiteral(R"(<path class="Black" d="M15 4L4 4L4 28L15 28L15 25L7 25L7 7L15 7Z"/>)"
                       R"(<path class="Blue" d="M11 13.5L20 13.5L20 8L28 16L20 24L20 18.5L11 18.5Z"/>)"),
        // aiInfo
        QStringLiteral(
            R"(<path class="Blue" d="M2 16A14 14 0 1 0 30 16A14 14 0 1 0 2 16ZM13.8 9.5A2.2 2.2 0 1 1 18.2 9.5A2.2 2.2 0 1 1 13.8 9.5ZM15 13.5H17A1 1 0 0 1 18 14.5V23.5A1 1 0 0 1 17 24.5H15A1 1 0 0 1 14 23.5V14.5A1 1 0 0 1 15 13.5Z"/>)"),
        // aiExit
        QStringLiteral(
            R"(<path class="Red" d="M23.17 6.76A12.5 12.5 0 1 1 8.83 6.76L10.84 9.63A9 9 0 1 0 21.16 9.63Z"/>)"
            R"(<path class="Red" d="M16 2.5H16A1.75 1.75 0 0 1 17.75 4.25V13.75A1.75 1.75 0 0 1 16 15.5H16A1.75 1.75 0 0 1 14.25 13.75V4.25A1.75 1.75 0 0 1 16 2.5Z"/>)"),
        // aiOk
        QStringLiteral(R"(<path class="Green" d="M3 16.5L6.5 13L12.5 19L25.5 6L29 9.5L12.5 26Z"/>)"),
        // aiNo
        QStringLiteral(
            R"(<path class="Red" d="M2 16A14 14 0 1 0 30 16A14 14 0 1 0 2 16ZM5.5 16A10.5 10.5 0 1 1 26.5 16A10.5 10.5 0 1 1 5.5 16Z"/>)"
            R"(<path class="Red" d="M7.36 9.84L22.16 24.64L24.64 22.16L9.84 7.36Z"/>)"),
        // aiQuestion
        QStringLiteral(
            R"(<path class="Blue" d="M2 16A14 14 0 1 0 30 16A14 14 0 1 0 2 16ZM11.5 12.2C11.5 9 13.6 7 16.3 7C19 7 21 8.9 21 11.6C21 13.6 19.9 14.7 18.5 15.7C17.6 16.4 17.4 16.9 17.4 18V19H14.4V17.6C14.4 15.8 15.2 14.8 16.4 13.9C17.4 13.2 17.9 12.6 17.9 11.7C17.9 10.7 17.2 10 16.2 10C15.1 10 14.5 10.8 14.4 12.2ZM13.8 23A2.1 2.1 0 1 1 18 23A2.1 2.1 0 1 1 13.8 23Z"/>)"),
        // aiWarning
        QStringLiteral(
            R"(<path class="Yellow" d="M14.3 3.6C15.1 2.2 16.9 2.2 17.7 3.6L30.2 25.9C31 27.3 30.1 29 28.5 29H3.5C1.9 29 1 27.3 1.8 25.9Z"/>)"
            R"(<path class="Black" d="M14.3 10.5H17.7L17.1 20.5H14.9Z"/>)"
            R"(<path class="Black" d="M14.1 24.3A1.9 1.9 0 1 0 17.9 24.3A1.9 1.9 0 1 0 14.1 24.3Z"/>)"),
        // aiError
        QStringLiteral(
            R"(<path class="Red" d="M2 16A14 14 0 1 0 30 16A14 14 0 1 0 2 16ZM20.95 8.22L23.78 11.05L18.83 16L23.78 20.95L20.95 23.78L16 18.83L11.05 23.78L8.22 20.95L13.17 16L8.22 11.05L11.05 8.22L16 13.17Z"/>)"),
        // aiSuccess
        QStringLiteral(
            R"(<path class="Green" d="M2 16A14 14 0 1 0 30 16A14 14 0 1 0 2 16ZM8.5 16.5L11 14L14.5 17.5L21.5 10.5L24 13L14.5 22.5Z"/>)"),
        // aiExchangeRate
        QStringLiteral(R"(<path class="Blue" d="M3 8L21 8L21 3.5L29 10.5L21 17.5L21 13L3 13Z"/>)"
                       R"(<path class="Green" d="M29 19L11 19L11 14.5L3 21.5L11 28.5L11 24L29 24Z"/>)"),
        // aiSettings
        QStringLiteral(
            R"(<path class="Black" d="M29.86 14.03L29.86 17.97L26.17 18.61L25.04 21.34L27.2 24.41L24.41 27.2L21.34 25.04L18.61 26.17L17.97 29.86L14.03 29.86L13.39 26.17L10.66 25.04L7.59 27.2L4.8 24.41L6.96 21.34L5.83 18.61L2.14 17.97L2.14 14.03L5.83 13.39L6.96 10.66L4.8 7.59L7.59 4.8L10.66 6.96L13.39 5.83L14.03 2.14L17.97 2.14L18.61 5.83L21.34 6.96L24.41 4.8L27.2 7.59L25.04 10.66L26.17 13.39ZM11.5 16A4.5 4.5 0 1 0 20.5 16A4.5 4.5 0 1 0 11.5 16Z"/>)"),
        // aiEdit
        QStringLiteral(R"(<path class="Yellow" d="M10.8 25.8L24.3 12.3L19.7 7.7L6.2 21.2Z"/>)"
                       R"(<path class="Red" d="M24.9 11.7L28.8 7.8L24.2 3.2L20.3 7.1Z"/>)"
                       R"(<path class="Black" d="M4 28L5.7 21.2L10.8 26.3Z"/>)"),
        // aiOkAll
        QStringLiteral(
            R"(<path class="Green" d="M7.4 11.2L10.2 8.4L15 13.2L25.4 2.8L28.2 5.6L15 18.8Z"/>)"
            R"(<path class="Green" d="M2.4 20.2L5.2 17.4L10 22.2L20.4 11.8L23.2 14.6L10 27.8Z"/>)"),
        // aiVehicle
        QStringLiteral(
            R"(<path class="Blue" d="M3 16.5L6 9.5C6.6 8.3 7.5 7.5 9 7.5H23C24.5 7.5 25.4 8.3 26 9.5L29 16.5V24H3ZM8 10.5L6 16L26 16L24 10.5L8 10.5Z"/>)"
            R"(<path class="Black" d="M5.5 24A3.5 3.5 0 1 0 12.5 24A3.5 3.5 0 1 0 5.5 24Z"/>)"
            R"(<path class="Black" d="M19.5 24A3.5 3.5 0 1 0 26.5 24A3.5 3.5 0 1 0 19.5 24Z"/>)"),
        // aiPrint
        QStringLiteral(
            R"(<path class="Blue" d="M8 3L24 3L24 10L8 10Z"/>)"
            R"(<path class="Black" d="M3 13A2 2 0 0 1 5 11H27A2 2 0 0 1 29 13V23H24V19H8V23H3Z"/>)"
            R"(<path class="Blue" d="M9 20.5L23 20.5L23 29L9 29ZM11.5 23L11.5 24.3L20.5 24.3L20.5 23L11.5 23ZM11.5 25.8L11.5 27.1L17.5 27.1L17.5 25.8L11.5 25.8Z"/>)"
            R"(<path class="Green" d="M23.7 14.5A1.3 1.3 0 1 0 26.3 14.5A1.3 1.3 0 1 0 23.7 14.5Z"/>)"),
        // aiUndock
        QStringLiteral(
            R"(<path class="Black" d="M4.5 6H20.5A1.5 1.5 0 0 1 22 7.5V23.5A1.5 1.5 0 0 1 20.5 25H4.5A1.5 1.5 0 0 1 3 23.5V7.5A1.5 1.5 0 0 1 4.5 6ZM5 10L5 23L20 23L20 10L5 10Z"/>)"
            R"(<path class="Blue" d="M13.63 18.63L25.13 7.13L22.87 4.87L11.37 16.37Z"/>)"
            R"(<path class="Blue" d="M18.5 3L29 3L29 13.5Z"/>)"),
        // aiDock
        QStringLiteral(
            R"(<path class="Black" d="M3 7.5A1.5 1.5 0 0 1 4.5 6H22.5A1.5 1.5 0 0 1 24 7.5V26.5A1.5 1.5 0 0 1 22.5 28H4.5A1.5 1.5 0 0 1 3 26.5ZM5 10L5 26L22 26L22 10L5 10Z"/>)"
            R"(<path class="Blue" d="M27.87 2.87L17.37 13.37L19.63 15.63L30.13 5.13Z"/>)"
            R"(<path class="Blue" d="M12 10L12 21L23 21Z"/>)"),
        // aiRefresh
        QStringLiteral(
            R"(<path class="Blue" d="M4.72 11.9A12 12 0 0 1 26.39 10L23.36 11.75A8.5 8.5 0 0 0 8.01 13.09Z"/>)"
            R"(<path class="Blue" d="M29.65 7.47L28.14 16.08L19.73 13.67Z"/>)"
            R"(<path class="Blue" d="M27.28 20.1A12 12 0 0 1 5.61 22L8.64 20.25A8.5 8.5 0 0 0 23.99 18.91Z"/>)"
            R"(<path class="Blue" d="M2.35 24.53L3.86 15.92L12.27 18.33Z"/>)"),
        // aiPrior
        QStringLiteral(R"(<path class="Blue" d="M15 4L3 16L15 28L15 20.5L29 20.5L29 11.5L15 11.5Z"/>)"),
        // aiNext
        QStringLiteral(R"(<path class="Blue" d="M17 4L29 16L17 28L17 20.5L3 20.5L3 11.5L17 11.5Z"/>)"),
        // aiProject
        QStringLiteral(
            R"(<path class="Black" d="M3 3L5.5 3L5.5 29L3 29ZM3 26.5L29 26.5L29 29L3 29Z"/>)"
            R"(<path class="Blue" d="M8 6H17A1 1 0 0 1 18 7V9.5A1 1 0 0 1 17 10.5H8A1 1 0 0 1 7 9.5V7A1 1 0 0 1 8 6Z"/>)"
            R"(<path class="Green" d="M13 13H24A1 1 0 0 1 25 14V16.5A1 1 0 0 1 24 17.5H13A1 1 0 0 1 12 16.5V14A1 1 0 0 1 13 13Z"/>)"
            R"(<path class="Yellow" d="M19 20H27A1 1 0 0 1 28 21V23.5A1 1 0 0 1 27 24.5H19A1 1 0 0 1 18 23.5V21A1 1 0 0 1 19 20Z"/>)"),
        // aiBoard
        QStringLiteral(
            R"(<path class="Black" d="M2 3L10.5 3L10.5 6L2 6Z"/>)"
            R"(<path class="Black" d="M11.75 3L20.25 3L20.25 6L11.75 6Z"/>)"
            R"(<path class="Black" d="M21.5 3L30 3L30 6L21.5 6Z"/>)"
            R"(<path class="Blue" d="M3 8H9.5A1 1 0 0 1 10.5 9V13A1 1 0 0 1 9.5 14H3A1 1 0 0 1 2 13V9A1 1 0 0 1 3 8ZM3 16H9.5A1 1 0 0 1 10.5 17V21A1 1 0 0 1 9.5 22H3A1 1 0 0 1 2 21V17A1 1 0 0 1 3 16ZM3 24H9.5A1 1 0 0 1 10.5 25V28A1 1 0 0 1 9.5 29H3A1 1 0 0 1 2 28V25A1 1 0 0 1 3 24Z"/>)"
            R"(<path class="Blue" d="M12.75 8H19.25A1 1 0 0 1 20.25 9V13A1 1 0 0 1 19.25 14H12.75A1 1 0 0 1 11.75 13V9A1 1 0 0 1 12.75 8ZM12.75 16H19.25A1 1 0 0 1 20.25 17V21A1 1 0 0 1 19.25 22H12.75A1 1 0 0 1 11.75 21V17A1 1 0 0 1 12.75 16Z"/>)"
            R"(<path class="Green" d="M22.5 8H29A1 1 0 0 1 30 9V13A1 1 0 0 1 29 14H22.5A1 1 0 0 1 21.5 13V9A1 1 0 0 1 22.5 8Z"/>)"),
        // aiMail
        QStringLiteral(
            R"(<path class="Blue" d="M4 6H28A2 2 0 0 1 30 8V24A2 2 0 0 1 28 26H4A2 2 0 0 1 2 24V8A2 2 0 0 1 4 6ZM4.5 8.5L16 17.5L27.5 8.5L4.5 8.5Z"/>)"),
        // aiBilling
        QStringLiteral(
            R"(<path class="Black" d="M5 3H19L25 9V18.5A8.5 8.5 0 0 0 16.2 29H5ZM8 9L8 10.8L16 10.8L16 9L8 9ZM8 13L8 14.8L20 14.8L20 13L8 13ZM8 17L8 18.8L17 18.8L17 17L8 17ZM8 21L8 22.8L14 22.8L14 21L8 21Z"/>)"
            R"(<path class="Green" d="M17.5 23A6.5 6.5 0 1 0 30.5 23A6.5 6.5 0 1 0 17.5 23ZM21 20.3L27 20.3L27 22L21 22ZM21 23.7L27 23.7L27 25.4L21 25.4Z"/>)"),
        // aiProduct
        QStringLiteral(R"(<path class="Yellow" d="M16 3L29 9L16 15L3 9Z"/>)"
                       R"(<path class="Yellow" d="M2.5 11L15 17L15 30L2.5 24Z"/>)"
                       R"(<path class="Yellow" d="M29.5 11L17 17L17 30L29.5 24Z"/>)"
                       R"(<path class="Black" d="M9 6L22 12L22 17L19 15.5L19 13.5L6 7.5Z"/>)"),
        // aiWarehouse
        QStringLiteral(
            R"(<path class="Black" d="M2 12L16 4L30 12L30 29L26.5 29L26.5 14L5.5 14L5.5 29L2 29Z"/>)"
            R"(<path class="Yellow" d="M8 21L15 21L15 28L8 28Z"/>)"
            R"(<path class="Yellow" d="M16.5 21L23.5 21L23.5 28L16.5 28Z"/>)"
            R"(<path class="Yellow" d="M12.25 16L19.25 16L19.25 20.5L12.25 20.5Z"/>)"),
        // aiAssembly
        QStringLiteral(
            R"(<path class="Black" d="M21.5 3A7 7 0 0 0 15.3 13.2L3.8 24.7A2.5 2.5 0 0 0 7.3 28.2L18.8 16.7A7 7 0 0 0 29 10.5L24.5 13.5L20.5 11.5L19.5 7.5L23.5 3.2A7 7 0 0 0 21.5 3Z"/>)"
            R"(<path class="Blue" d="M7.22 8.78L16.22 17.78L17.78 16.22L8.78 7.22Z"/>)"
            R"(<path class="Blue" d="M1.73 5.27L7.23 10.77L10.77 7.23L5.27 1.73Z"/>)"),
        // aiWaste
        QStringLiteral(
            R"(<path class="Black" d="M9 9C7 12 5 17 5 22C5 26.5 9 29 16 29S27 26.5 27 22C27 17 25 12 23 9Z"/>)"
            R"(<path class="Yellow" d="M12 3L16 7L20 3L21 4.5L17.5 9L14.5 9L11 4.5Z"/>)"),
        // aiMinus
        QStringLiteral(
            R"(<path class="Red" d="M5 13.5H27A1 1 0 0 1 28 14.5V17.5A1 1 0 0 1 27 18.5H5A1 1 0 0 1 4 17.5V14.5A1 1 0 0 1 5 13.5Z"/>)"),
        // aiCopy
        QStringLiteral(
            R"(<path class="Black" d="M5 3H18A2 2 0 0 1 20 5V21A2 2 0 0 1 18 23H5A2 2 0 0 1 3 21V5A2 2 0 0 1 5 3ZM5.5 5.5L5.5 20.5L17.5 20.5L17.5 5.5L5.5 5.5Z"/>)"
            R"(<path class="Blue" d="M14 9H27A2 2 0 0 1 29 11V27A2 2 0 0 1 27 29H14A2 2 0 0 1 12 27V11A2 2 0 0 1 14 9ZM14.5 11.5L14.5 26.5L26.5 26.5L26.5 11.5L14.5 11.5Z"/>)"),
        // aiPercent
        QStringLiteral(
            R"(<path class="Blue" d="M3 8.5A5.5 5.5 0 1 0 14 8.5A5.5 5.5 0 1 0 3 8.5ZM5.7 8.5A2.8 2.8 0 1 1 11.3 8.5A2.8 2.8 0 1 1 5.7 8.5Z"/>)"
            R"(<path class="Blue" d="M18 23.5A5.5 5.5 0 1 0 29 23.5A5.5 5.5 0 1 0 18 23.5ZM20.7 23.5A2.8 2.8 0 1 1 26.3 23.5A2.8 2.8 0 1 1 20.7 23.5Z"/>)"
            R"(<path class="Blue" d="M24.27 3.48L5.27 26.48L7.73 28.52L26.73 5.52Z"/>)"),
        // aiCashDesk
        QStringLiteral(
            R"(<path class="Blue" d="M7 3H25A1 1 0 0 1 26 4V9A1 1 0 0 1 25 10H7A1 1 0 0 1 6 9V4A1 1 0 0 1 7 3ZM8 5L8 8L24 8L24 5L8 5Z"/>)"
            R"(<path class="Black" d="M4 13A2 2 0 0 1 6 11H26A2 2 0 0 1 28 13V22H4ZM8 14L8 16L11 16L11 14L8 14ZM14.5 14L14.5 16L17.5 16L17.5 14L14.5 14ZM21 14L21 16L24 16L24 14L21 14ZM8 18L8 20L11 20L11 18L8 18ZM14.5 18L14.5 20L17.5 20L17.5 18L14.5 18ZM21 18L21 20L24 20L24 18L21 18Z"/>)"
            R"(<path class="Green" d="M3 23H29A1 1 0 0 1 30 24V28A1 1 0 0 1 29 29H3A1 1 0 0 1 2 28V24A1 1 0 0 1 3 23ZM13 25L13 26.6L19 26.6L19 25L13 25Z"/>)"),
        // aiPin
        QStringLiteral(
            R"(<path class="Black" d="M11 3H21V5.5L19.5 7V14L24 18.5V21H8V18.5L12.5 14V7L11 5.5ZM14.5 6.5L14.5 14.8L11.2 18.5L20.8 18.5L17.5 14.8L17.5 6.5L14.5 6.5Z"/>)"
            R"(<path class="Black" d="M15 21L17 21L16.5 30L15.5 30Z"/>)"),
        // aiPinned
        QStringLiteral(
            R"(<path class="Green" d="M11 3H21V5.5L19.5 7V14L24 18.5V21H8V18.5L12.5 14V7L11 5.5Z"/>)"
            R"(<path class="Black" d="M15 21L17 21L16.5 30L15.5 30Z"/>)"),
        // aiBarcode
        QStringLiteral(
            R"(<path class="Black" d="M3 5L5 5L5 27L3 27ZM6.5 5L7.5 5L7.5 27L6.5 27ZM9 5L12 5L12 27L9 27ZM13.5 5L14.5 5L14.5 27L13.5 27ZM16 5L18 5L18 27L16 27ZM19.5 5L20.5 5L20.5 27L19.5 27ZM22 5L25 5L25 27L22 27ZM26.5 5L27.5 5L27.5 27L26.5 27ZM28 5L29.5 5L29.5 27L28 27Z"/>)"),
        // aiTerminal
        QStringLiteral(
            R"(<path class="Black" d="M11 2H21A3 3 0 0 1 24 5V27A3 3 0 0 1 21 30H11A3 3 0 0 1 8 27V5A3 3 0 0 1 11 2ZM11.5 4.5A1 1 0 0 0 10.5 5.5L10.5 11.5A1 1 0 0 0 11.5 12.5L20.5 12.5A1 1 0 0 0 21.5 11.5L21.5 5.5A1 1 0 0 0 20.5 4.5L11.5 4.5ZM10.5 15.5L10.5 18L13.5 18L13.5 15.5L10.5 15.5ZM14.5 15.5L14.5 18L17.5 18L17.5 15.5L14.5 15.5ZM18.5 15.5L18.5 18L21.5 18L21.5 15.5L18.5 15.5ZM10.5 19.5L10.5 22L13.5 22L13.5 19.5L10.5 19.5ZM14.5 19.5L14.5 22L17.5 22L17.5 19.5L14.5 19.5ZM18.5 19.5L18.5 22L21.5 22L21.5 19.5L18.5 19.5ZM10.5 23.5L10.5 26L13.5 26L13.5 23.5L10.5 23.5ZM14.5 23.5L14.5 26L17.5 26L17.5 23.5L14.5 23.5ZM18.5 23.5L18.5 26L21.5 26L21.5 23.5L18.5 23.5Z"/>)"
            R"(<path class="Blue" d="M12 5.5H20A0.5 0.5 0 0 1 20.5 6V11A0.5 0.5 0 0 1 20 11.5H12A0.5 0.5 0 0 1 11.5 11V6A0.5 0.5 0 0 1 12 5.5Z"/>)"),
        // aiCalendar
        QStringLiteral(
            R"(<path class="Red" d="M3 8A2 2 0 0 1 5 6H27A2 2 0 0 1 29 8V12H3Z"/>)"
            R"(<path class="Black" d="M3 13.5H29V27A2 2 0 0 1 27 29H5A2 2 0 0 1 3 27ZM5.5 15.5L5.5 26.5L26.5 26.5L26.5 15.5L5.5 15.5Z"/>)"
            R"(<path class="Black" d="M9.5 2.5H10.5A1 1 0 0 1 11.5 3.5V7.5A1 1 0 0 1 10.5 8.5H9.5A1 1 0 0 1 8.5 7.5V3.5A1 1 0 0 1 9.5 2.5ZM21.5 2.5H22.5A1 1 0 0 1 23.5 3.5V7.5A1 1 0 0 1 22.5 8.5H21.5A1 1 0 0 1 20.5 7.5V3.5A1 1 0 0 1 21.5 2.5Z"/>)"
            R"(<path class="Blue" d="M8 18L12 18L12 21L8 21ZM14 18L18 18L18 21L14 21ZM20 18L24 18L24 21L20 21ZM8 22.5L12 22.5L12 25.5L8 25.5ZM14 22.5L18 22.5L18 25.5L14 25.5Z"/>)"),
        // aiFamily
        QStringLiteral(R"(<path class="Black" d="M4 7A4 4 0 1 0 12 7A4 4 0 1 0 4 7Z"/>)"
                       R"(<path class="Black" d="M1.5 24C1.5 16.5 4 13 8 13S14.5 16.5 14.5 24Z"/>)"
                       R"(<path class="Blue" d="M20 7A4 4 0 1 0 28 7A4 4 0 1 0 20 7Z"/>)"
                       R"(<path class="Blue" d="M17.5 24C17.5 16.5 20 13 24 13S30.5 16.5 30.5 24Z"/>)"
                       R"(<path class="Green" d="M13 16.5A3 3 0 1 0 19 16.5A3 3 0 1 0 13 16.5Z"/>)"
                       R"(<path class="Green" d="M11 30C11 25 13 22 16 22S21 25 21 30Z"/>)"),
        // aiSchool
        QStringLiteral(
            R"(<path class="Black" d="M16 5L31 12L16 19L1 12Z"/>)"
            R"(<path class="Black" d="M8 16.2L16 20L24 16.2V23C24 25.5 20.5 27.5 16 27.5S8 25.5 8 23Z"/>)"
            R"(<path class="Yellow" d="M26.5 12L28.3 12L28.3 22L26.5 22Z"/>)"
            R"(<path class="Yellow" d="M25.4 23.5A2 2 0 1 0 29.4 23.5A2 2 0 1 0 25.4 23.5Z"/>)"),
        // aiMedical
        QStringLiteral(
            R"(<path class="Red" d="M8 3H24A5 5 0 0 1 29 8V24A5 5 0 0 1 24 29H8A5 5 0 0 1 3 24V8A5 5 0 0 1 8 3ZM13 7L13 13L7 13L7 19L13 19L13 25L19 25L19 19L25 19L25 13L19 13L19 7L13 7Z"/>)"),
        // aiPiggyBank
        QStringLiteral(
            R"(<path class="Red" d="M6.5 11.5C9 8.8 12.5 8 16 8C22.5 8 27 11.8 27 17C27 20 25.5 22.5 23 24V28.5H19.5V25.7C18.4 25.9 17.2 26 16 26C14.8 26 13.6 25.9 12.5 25.7V28.5H9V24C7.5 23 6.3 21.7 5.6 20H2.5V14.5H5.2C5.5 13.5 6 12.4 6.5 11.5ZM8.1 14A1.4 1.4 0 1 0 10.9 14A1.4 1.4 0 1 0 8.1 14Z"/>)"
            R"(<path class="Red" d="M7.5 10.5L8 5.5L12 8.5Z"/>)"
            R"(<path class="Red" d="M27 15C28.5 15 29.5 14 29.5 12.5H30.8C30.8 15 29 16.5 27 16.5Z"/>)"
            R"(<path class="Yellow" d="M14.7 4.5A3.3 3.3 0 1 0 21.3 4.5A3.3 3.3 0 1 0 14.7 4.5Z"/>)"
            R"(<path class="Black" d="M14.9 10H21.1A0.9 0.9 0 0 1 22 10.9V10.9A0.9 0.9 0 0 1 21.1 11.8H14.9A0.9 0.9 0 0 1 14 10.9V10.9A0.9 0.9 0 0 1 14.9 10Z"/>)"),
        // aiPriceTag
        QStringLiteral(
            R"(<path class="Yellow" d="M3 4L15 4L29 18L18 29L3 14ZM6.5 10A2.5 2.5 0 1 0 11.5 10A2.5 2.5 0 1 0 6.5 10Z"/>)"
            R"(<path class="Black" d="M13.5 16H21.5A1 1 0 0 1 22.5 17V17A1 1 0 0 1 21.5 18H13.5A1 1 0 0 1 12.5 17V17A1 1 0 0 1 13.5 16Z"/>)"),
        // aiBatch
        QStringLiteral(
            R"(<path class="Yellow" d="M4 17H14A1 1 0 0 1 15 18V28A1 1 0 0 1 14 29H4A1 1 0 0 1 3 28V18A1 1 0 0 1 4 17Z"/>)"
            R"(<path class="Yellow" d="M18 17H28A1 1 0 0 1 29 18V28A1 1 0 0 1 28 29H18A1 1 0 0 1 17 28V18A1 1 0 0 1 18 17Z"/>)"
            R"(<path class="Yellow" d="M11 3H21A1 1 0 0 1 22 4V14A1 1 0 0 1 21 15H11A1 1 0 0 1 10 14V4A1 1 0 0 1 11 3Z"/>)"
            R"(<path class="Black" d="M7.5 17L10.5 17L10.5 21L7.5 21ZM21.5 17L24.5 17L24.5 21L21.5 21ZM14.5 3L17.5 3L17.5 7L14.5 7Z"/>)"),
        // aiWasteMunicipal
        QStringLiteral(
            R"(<path class="Green" d="M6.5 10L25.5 10L23.5 26.5H8.5ZM11 14L11 23L13 23L13 14L11 14ZM15 14L15 23L17 23L17 14L15 14ZM19 14L19 23L21 23L21 14L19 14Z"/>)"
            R"(<path class="Black" d="M5 6H27A1 1 0 0 1 28 7V8.5A1 1 0 0 1 27 9.5H5A1 1 0 0 1 4 8.5V7A1 1 0 0 1 5 6ZM23 3L27 3L27 6L23 6Z"/>)"
            R"(<path class="Black" d="M8 27.5A2.5 2.5 0 1 0 13 27.5A2.5 2.5 0 1 0 8 27.5Z"/>)"
            R"(<path class="Black" d="M19 27.5A2.5 2.5 0 1 0 24 27.5A2.5 2.5 0 1 0 19 27.5Z"/>)"),
        // aiRecordCard
        QStringLiteral(
            R"(<path class="Blue" d="M4 5H28A2 2 0 0 1 30 7V25A2 2 0 0 1 28 27H4A2 2 0 0 1 2 25V7A2 2 0 0 1 4 5ZM4.5 7.5L4.5 24.5L27.5 24.5L27.5 7.5L4.5 7.5Z"/>)"
            R"(<path class="Blue" d="M4.5 7.5L27.5 7.5L27.5 11.5L4.5 11.5Z"/>)"
            R"(<path class="Black" d="M7 14.5L25 14.5L25 16.3L7 16.3ZM7 18L21 18L21 19.8L7 19.8ZM7 21.5L17 21.5L17 23.3L7 23.3Z"/>)"),
        // aiRecordCardMunicipal
        QStringLiteral(
            R"(<path class="Blue" d="M4 3H24A2 2 0 0 1 26 5V20A2 2 0 0 1 24 22H4A2 2 0 0 1 2 20V5A2 2 0 0 1 4 3ZM4.5 5.5L4.5 19.5L23.5 19.5L23.5 5.5L4.5 5.5Z"/>)"
            R"(<path class="Blue" d="M4.5 5.5L23.5 5.5L23.5 9L4.5 9Z"/>)"
            R"(<path class="Black" d="M7 11.5L20 11.5L20 13.3L7 13.3ZM7 15L16 15L16 16.8L7 16.8Z"/>)"
            R"(<path class="Green" d="M18 19.5H30L28.8 30H19.2ZM21.2 21.5L21.2 28L22.8 28L22.8 21.5L21.2 21.5ZM25.2 21.5L25.2 28L26.8 28L26.8 21.5L25.2 21.5Z"/>)"
            R"(<path class="Black" d="M18 16.5H30A1 1 0 0 1 31 17.5V17.7A1 1 0 0 1 30 18.7H18A1 1 0 0 1 17 17.7V17.5A1 1 0 0 1 18 16.5Z"/>)"),
};

// The names stand in the same order as the drawings above, and both must follow the order of
// TAppIcon, because the ordinal is the one link between them. A new icon needs an entry at the
// same position in both tables. The compiler rejects too many entries but accepts too few: a
// missing name would be a null pointer and a missing drawing an empty string, so an icon without
// shapes.
const char* const IconNames[AppIconCount] = {"aiDatabase",
                                             "aiAdd",
                                             "aiDelete",
                                             "aiDefault",
                                             "aiTestConnection",
                                             "aiSave",
                                             "aiCancel",
                                             "aiFolder",
                                             "aiSearch",
                                             "aiVerify",
                                             "aiDownload",
                                             "aiContractor",
                                             "aiServer",
                                             "aiUser",
                                             "aiUsers",
                                             "aiPassword",
                                             "aiLogin",
                                             "aiLogout",
                                             "aiInfo",
                                             "aiExit",
                                             "aiOk",
                                             "aiNo",
                                             "aiQuestion",
                                             "aiWarning",
                                             "aiError",
                                             "aiSuccess",
                                             "aiExchangeRate",
                                             "aiSettings",
                                             "aiEdit",
                                             "aiOkAll",
                                             "aiVehicle",
                                             "aiPrint",
                                             "aiUndock",
                                             "aiDock",
                                             "aiRefresh",
                                             "aiPrior",
                                             "aiNext",
                                             "aiProject",
                                             "aiBoard",
                                             "aiMail",
                                             "aiBilling",
                                             "aiProduct",
                                             "aiWarehouse",
                                             "aiAssembly",
                                             "aiWaste",
                                             "aiMinus",
                                             "aiCopy",
                                             "aiPercent",
                                             "aiCashDesk",
                                             "aiPin",
                                             "aiPinned",
                                             "aiBarcode",
                                             "aiTerminal",
                                             "aiCalendar",
                                             "aiFamily",
                                             "aiSchool",
                                             "aiMedical",
                                             "aiPiggyBank",
                                             "aiPriceTag",
                                             "aiBatch",
                                             "aiWasteMunicipal",
                                             "aiRecordCard",
                                             "aiRecordCardMunicipal"};

// The ":/" prefix means Qt's resource system, so the logo is read from the data built into the
// program and not from the disk. Moving or renaming the resource makes RenderLogoImage throw.
const QString LogoResource = QStringLiteral(":/orvela/logo/VARNO_LOGO_128.svg");

QImage RenderSvg(QSvgRenderer& ARenderer, const QSize& ASize, qreal ADevicePixelRatio)
{
    // A zero or negative ratio would make the image empty or its size negative, so it counts as 1.
    const qreal ratio = ADevicePixelRatio > 0 ? ADevicePixelRatio : 1.0;
    // Multiplying a QSize by a real number rounds to whole pixels: 17 at 1.25 is 21.25, so 21.
    // TAppImage::paintEvent compares sizes computed in the same way, so the two must change
    // together.
    QImage image(ASize * ratio, QImage::Format_ARGB32_Premultiplied);
    // The pixels of a new QImage are uninitialised; without the fill, the places the drawing
    // leaves free would show whatever was in memory.
    image.fill(Qt::transparent);
    // An image of zero width or height is null and a painter cannot be opened on it, so the
    // drawing is skipped and the null image goes back to the caller.
    if (!image.isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The target rectangle is given in real pixels, which holds because the image still has a
        // ratio of 1 at this point. The renderer scales its view box to fill the whole rectangle.
        ARenderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    // Set after painting on purpose. Had it been set before, the painter would scale by it as
    // well, and the 36 pixel rectangle of the example above would be drawn 54 pixels wide and cut
    // off at the image's edge.
    image.setDevicePixelRatio(ratio);
    return image;
}

// Parses the SVG text anew on each call and keeps nothing, which is why the code that paints
// repeatedly (the icon engine and TAppImage) holds on to the results. Throws EAppException when
// the text cannot be parsed as SVG.
QImage RenderIconData(const QByteArray& ASvg, const QSize& ASize, qreal ADevicePixelRatio)
{
    QSvgRenderer renderer(ASvg);
    // Rendering with an invalid renderer would draw nothing and leave a blank image, so a broken
    // drawing is reported here instead.
    if (!renderer.isValid())
        throw EAppException(QStringLiteral("Nie można odczytać obrazu ikony."));
    // The renderer lives on the stack and is needed just until the image is drawn; the image holds
    // no reference to it.
    return RenderSvg(renderer, ASize, ADevicePixelRatio);
}

// Renders the SVG at exactly the size and pixel ratio Qt asks for, so buttons, menus and
// tabs never show a stretched bitmap.
class TAppIconEngine : public QIconEngine
{
public:
    // The document is joined and encoded once, here, and then reused for every size the engine
    // draws. IconSvg throws on an unknown ordinal, so no engine exists for an icon without a table
    // entry.
    explicit TAppIconEngine(TAppIcon AIcon) : FIcon(AIcon), FSvg(IconSvg(AIcon).toUtf8()) {}

    // ARect is in logical units while scaledPixmap expects device pixels, so the size is
    // multiplied by the ratio of the device being painted on. A 16 x 16 rectangle on a screen with
    // ratio 2 asks for 32 x 32 pixels marked with scale 2, which fit the rectangle again without
    // being resampled.
    void paint(QPainter* APainter, const QRect& ARect, QIcon::Mode AMode, QIcon::State AState) override
    {
        // The painter has no device while it is not active; the ratio is then taken as 1 instead
        // of following a null pointer.
        const qreal ratio = APainter->device() ? APainter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = scaledPixmap(ARect.size() * ratio, AMode, AState, ratio);
        APainter->drawPixmap(ARect, pixmap);
    }

    // Here ASize is taken as pixels with a ratio of 1. Going through scaledPixmap means these
    // requests share the cache and the treatment of disabled and selected icons.
    QPixmap pixmap(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override
    {
        return scaledPixmap(ASize, AMode, AState, 1.0);
    }

    // ASize is in device pixels (Qt asks for the logical size times the pixel ratio).
    // Drawn once for each size, mode, scale and palette, then taken from the program's pixmap
    // cache: buttons ask for their icons at every paint.
    QPixmap scaledPixmap(const QSize& ASize, QIcon::Mode AMode, QIcon::State, qreal AScale) override
    {
        // Normalised before anything else uses it, because the value goes both into the cache key
        // and into the pixmap's ratio, and the two must agree.
        const qreal scale = AScale > 0 ? AScale : 1.0;
        // One copy of the palette serves both the key and the style below, so a pixmap is stored
        // under the palette it was coloured with.
        const QPalette palette = QApplication::palette();
        // The key holds what the result depends on. The icon with ordinal 1 at 32 x 32 pixels,
        // normal mode (0) and scale 2 gives the prefix followed by "1/32x32/0/2/" and the
        // palette's own key. A changed palette has another key, so greyed icons are drawn again in
        // the new colours and the old ones simply stop being found. The on/off state is left out
        // because it does not affect the drawing; if it ever does, it has to be added here. The
        // prefix keeps these entries apart from others in the cache, which the whole program
        // shares.
        const QString key = QStringLiteral("orvela-icon/%1/%2x%3/%4/%5/%6")
                                .arg(int(FIcon))
                                .arg(ASize.width())
                                .arg(ASize.height())
                                .arg(int(AMode))
                                .arg(scale)
                                .arg(palette.cacheKey());
        QPixmap pixmap;
        // A hit is already styled and marked with its scale, so it is returned as it is. The cache
        // may drop entries at any time to stay within its limit, so a miss is normal even for an
        // icon drawn before.
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        // The ratio passed is 1 and not the scale, because ASize already counts device pixels;
        // passing a scale of 2 would turn 32 into 64 pixels.
        pixmap = QPixmap::fromImage(RenderIconData(FSvg, ASize, 1.0));
        // Tells Qt how large the pixels are meant to be: 32 x 32 pixels with scale 2 occupy 16 x
        // 16 logical units. Without it the icon would be laid out at twice its size on such a
        // screen.
        pixmap.setDevicePixelRatio(scale);
        // The look of disabled and selected icons is left to the current style, which derives it
        // from the finished pixmap and the palette. Normal and active icons keep the colours of
        // the drawing.
        if (AMode == QIcon::Disabled || AMode == QIcon::Selected) {
            QStyleOption option;
            option.palette = palette;
            // Without a style the pixmap stays in its plain colours, which is still a usable icon.
            if (QStyle* style = QApplication::style())
                pixmap = style->generatedIconPixmap(AMode, pixmap, &option);
        }
        // Stored after the styling, so that a later hit does not need it again. The cache may
        // refuse the pixmap, for example when it is larger than the cache's limit; the result is
        // not checked because the pixmap is returned either way and would just be drawn again next
        // time.
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    // The drawings are square, so the icon reports the largest square that fits the space offered:
    // 24 x 16 gives 16 x 16.
    QSize actualSize(const QSize& ASize, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(ASize.width(), ASize.height());
        return QSize(side, side);
    }

    // Qt asks for a copy when a shared icon is about to be changed, and the caller owns the
    // result. The copy is built from the ordinal alone; it finds the pixmaps the original has
    // drawn, since the cache key names the icon and not the engine.
    QIconEngine* clone() const override { return new TAppIconEngine(FIcon); }
    // Names the kind of engine and is the same for all icons, so it cannot be used to tell two
    // icons apart.
    QString key() const override { return QStringLiteral("TAppIconEngine"); }

    // These are suggestions for code that chooses among an icon's sizes, not a limit: scaledPixmap
    // draws a 20 x 20 icon just as well. An empty list would tell such code that the icon has no
    // sizes at all.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

private:
    // Kept next to the SVG text because the cache key and clone need the ordinal.
    TAppIcon FIcon;
    // The complete document in UTF-8, the form the SVG renderer reads. It must match FIcon:
    // pixmaps drawn from it are cached under that ordinal, where other engines for the same icon
    // find them.
    QByteArray FSvg;
};

// The one place that turns an icon into a table position. Both tables are read through it, so a
// value outside the enumeration, such as a number cast to TAppIcon, ends in EAppException and not
// in a read past the table.
int IconIndex(TAppIcon AIcon)
{
    const int index = int(AIcon);
    // Valid positions run from 0 to AppIconCount - 1, so AppIconCount itself is already refused.
    if (index < 0 || index >= AppIconCount)
        throw EAppException(QStringLiteral("Nieznana ikona: %1.").arg(index));
    return index;
}

} // namespace

// Gives a complete SVG document that can be rendered or saved by itself. The shared head leaves
// its element open, so the closing tag added here is required; without it the text is not
// well-formed XML. Throws EAppException on an unknown icon.
QString IconSvg(TAppIcon AIcon)
{
    return IconHead + IconBodies[IconIndex(AIcon)] + QStringLiteral("</svg>");
}

// Gives the enumerator's name as written in the code, not a caption for the user. Throws
// EAppException on an unknown icon, as IconSvg does.
QString IconName(TAppIcon AIcon)
{
    return QString::fromLatin1(IconNames[IconIndex(AIcon)]);
}

// A missing button is ignored, so the caller need not check for one; in that case AIcon is not
// checked either.
void LoadIconGlyph(QAbstractButton* AButton, TAppIcon AIcon, int ASize)
{
    if (!AButton)
        return;
    // Comes first because it throws on an unknown icon: the button then keeps both its former icon
    // and its former size.
    AButton->setIcon(CreateIconImage(AIcon));
    // ASize is the 100 % size: a glyph set after the window was scaled follows its scale.
    SetScaledIconSize(AButton, ASize);
}

// Creating the icon draws nothing. Its pixmaps are made when something first asks for them, at the
// size and ratio needed then, so one icon serves screens of different scales.
QIcon CreateIconImage(TAppIcon AIcon)
{
    // The position itself is not used; the call is here for its check, so an unknown icon is
    // refused before an engine is allocated.
    IconIndex(AIcon);
    // The QIcon takes ownership of the engine and deletes it with the last copy that shares it, so
    // the engine must not be kept or deleted elsewhere.
    return QIcon(new TAppIconEngine(AIcon));
}

// ASize is the side in logical units: 48 at a ratio of 1.5 gives an image of 72 x 72 pixels.
// Unlike the icons from CreateIconImage, the image bypasses the pixmap cache and the style, so
// each call renders anew and the colours are those of the drawing. A caller that paints it often
// should keep it, as TAppImage does.
QImage RenderIconImage(TAppIcon AIcon, int ASize, qreal ADevicePixelRatio)
{
    return RenderIconData(IconSvg(AIcon).toUtf8(), QSize(ASize, ASize), ADevicePixelRatio);
}

// The logo counterpart of RenderIconImage, with the same meaning of size and ratio. It loads and
// parses the resource on each call.
QImage RenderLogoImage(int ASize, qreal ADevicePixelRatio)
{
    QSvgRenderer renderer(LogoResource);
    // The renderer is invalid both when the resource is not in the program and when its content
    // cannot be parsed, so the message covers either case.
    if (!renderer.isValid())
        throw EAppException(QStringLiteral("Brak obrazu logo w zasobach programu."));
    return RenderSvg(renderer, QSize(ASize, ASize), ADevicePixelRatio);
}

// The logo at 128 logical units, with the pixel ratio left to the default argument of
// RenderLogoImage. It throws under the same conditions.
QImage LoadLogoImage()
{
    return RenderLogoImage(128);
}

// The widget is a passive picture: it draws its image over whatever lies behind it and stays out
// of the keyboard focus, so the Tab key passes it by.
TAppImage::TAppImage(QWidget* AParent) : QWidget(AParent)
{
    // The parts of the drawing without shapes, and the margins beside the square image, let the
    // background show through instead of being filled.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

// Replaces whatever was shown before, the logo included. Nothing is rendered here, because the
// size may still change; AIcon must be a known icon, since it is first looked up while the widget
// paints.
void TAppImage::SetIcon(TAppIcon AIcon)
{
    FLogo = false;
    FEmpty = false;
    FIcon = AIcon;
    // paintEvent compares just the size and the ratio of the cached image, not which picture it
    // holds. Without this reset a new icon of the same size would never appear.
    FCache = QImage();
    // Schedules a repaint and returns; several changes in a row are merged into one paint with the
    // last picture set.
    update();
}

// Replaces whatever was shown before. FIcon keeps its old value but is not read while FLogo is
// set, so the icon comes back only through SetIcon.
void TAppImage::SetLogo()
{
    FLogo = true;
    FEmpty = false;
    // Needed for the same reason as in SetIcon: an icon cached at this size would otherwise pass
    // for the logo.
    FCache = QImage();
    update();
}

// Draws the picture as the largest centred square that fits the widget and renders it again just
// when the cached image no longer matches. Resizing needs no code of its own, because the size is
// compared at each paint.
void TAppImage::paintEvent(QPaintEvent*)
{
    // With neither an icon nor the logo set there is nothing to draw; FIcon has no meaning then
    // and must not be rendered. SetIcon and SetLogo both clear the flag.
    if (FEmpty)
        return;
    const int side = qMin(width(), height());
    if (side <= 0)
        return;
    // Read at each paint and not stored, because the ratio changes when the window moves to a
    // screen with another scale.
    const qreal ratio = devicePixelRatioF();
    // Both size and ratio must match. A side of 32 at ratio 1 and a side of 16 at ratio 2 are both
    // 32 x 32 pixels, and without comparing the ratio the first image would be reused and drawn at
    // twice the wanted size. The expected size is rounded exactly as in RenderSvg (17 at 1.25 is
    // 21 in both); with different rounding the cache would never match and each paint would render
    // again.
    if (FCache.isNull() || FCache.size() != QSize(side, side) * ratio || FCache.devicePixelRatio() != ratio)
        FCache = FLogo ? RenderLogoImage(side, ratio) : RenderIconImage(FIcon, side, ratio);
    QPainter painter(this);
    // Drawn at a point, so the image keeps its own logical size and is not stretched. In a 100 x
    // 60 widget the side is 60 and the image starts at (20, 0); when the spare space is odd, the
    // extra unit falls on the right or at the bottom.
    painter.drawImage(QPoint((width() - side) / 2, (height() - side) / 2), FCache);
}
