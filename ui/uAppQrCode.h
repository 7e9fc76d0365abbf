#pragma once
// A QR code drawn from a text (the key address an authenticator application scans): the modules
// come from libqrencode (byte mode, error correction M), the widget paints them black on white
// with the quiet zone of four modules, as large as its square allows.

#include <QString>
#include <QVector>
#include <QWidget>

struct TQrMatrix
{
    int Size = 0;          // modules a side; 0: nothing encoded
    QVector<bool> Modules; // row by row, true for a dark module

    bool Dark(int AX, int AY) const { return Modules.at(AY * Size + AX); }
};

// The modules of the UTF-8 text; an empty matrix for an empty text or when it does not fit.
TQrMatrix QrEncodeText(const QString& AText);

class TAppQrCode : public QWidget
{
    Q_OBJECT
public:
    static constexpr int QuietZone = 4;

    explicit TAppQrCode(QWidget* AParent = nullptr);

    QString Text() const { return FText; }
    void SetText(const QString& AText);
    const TQrMatrix& Matrix() const { return FMatrix; }
    // Where the symbol is painted (quiet zone included) in the widget's current size.
    QRect SymbolRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QString FText;
    TQrMatrix FMatrix;
};
