/*
 * Turns a text into a square of dark and light modules with libqrencode and paints it centred in
 * the widget. SetText encodes once and keeps the matrix; painting reads only that matrix, through
 * the geometry SymbolRect also gives to callers.
 */
#include "uAppQrCode.h"

#include <QPainter>
#include <qrencode.h>

namespace {
constexpr int DefaultSide = 180;
}

TQrMatrix QrEncodeText(const QString& AText)
{
    TQrMatrix matrix;
    if (AText.isEmpty())
        return matrix;
    const QByteArray data = AText.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the data. A null result
    // leaves the matrix at size 0, which paints nothing.
    QRcode* code = QRcode_encodeData(
        int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M);
    if (!code)
        return matrix;
    matrix.Size = code->width;
    matrix.Modules.resize(code->width * code->width);
    for (int i = 0; i < matrix.Modules.size(); ++i)
        matrix.Modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return matrix;
}

TAppQrCode::TAppQrCode(QWidget* AParent) : QWidget(AParent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TAppQrCode::SetText(const QString& AText)
{
    FText = AText;
    FMatrix = QrEncodeText(AText);
    update();
}

QSize TAppQrCode::sizeHint() const
{
    return QSize(DefaultSide, DefaultSide);
}

QRect TAppQrCode::SymbolRect() const
{
    if (FMatrix.Size == 0)
        return QRect();
    // Whole pixels a module, so the scanner sees sharp edges at every size.
    const int modules = FMatrix.Size + 2 * QuietZone;
    // A symbol of 21 modules takes 29 with its quiet zone: in 180 pixels a module is 6, the side
    // 174 and the margin 3.
    const int module = qMax(1, qMin(width(), height()) / modules);
    const int side = module * modules;
    return QRect((width() - side) / 2, (height() - side) / 2, side, side);
}

void TAppQrCode::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect symbol = SymbolRect();
    if (symbol.isEmpty())
        return;
    painter.fillRect(symbol, Qt::white);
    const int module = symbol.width() / (FMatrix.Size + 2 * QuietZone);
    const QPoint origin = symbol.topLeft() + QPoint(QuietZone * module, QuietZone * module);
    for (int y = 0; y < FMatrix.Size; ++y)
        for (int x = 0; x < FMatrix.Size; ++x)
            if (FMatrix.Dark(x, y))
                painter.fillRect(origin.x() + x * module, origin.y() + y * module, module, module, Qt::black);
}
