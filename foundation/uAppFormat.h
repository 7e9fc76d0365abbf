#pragma once
// The program's Polish format settings and the one formatting helper that fills the
// program's texts ("%s", "%d", "%.8x", "%.2f" ...) exactly as they are written.

#include <QString>
#include <QStringView>
#include <initializer_list>
#include <variant>
#include <vector>

// The program speaks Polish whatever the system locale says.
struct TFormatSettings
{
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy"); // QDate::toString form
    QString ShortTimeFormat = QStringLiteral("HH:mm");
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char(' ');
};

const TFormatSettings& PolishFormatSettings();

// One argument of Format. Built implicitly from texts, integers, floating values and pointers.
class TFormatArg
{
public:
    TFormatArg(const QString& AValue) : FValue(AValue) {}
    TFormatArg(QStringView AValue) : FValue(AValue.toString()) {}
    TFormatArg(const char* AValue) : FValue(QString::fromUtf8(AValue)) {}
    TFormatArg(const char16_t* AValue) : FValue(QString::fromUtf16(AValue)) {}
    TFormatArg(QChar AValue) : FValue(QString(AValue)) {}
    TFormatArg(int AValue) : FValue(qint64(AValue)) {}
    TFormatArg(long AValue) : FValue(qint64(AValue)) {}
    TFormatArg(long long AValue) : FValue(qint64(AValue)) {}
    TFormatArg(unsigned AValue) : FValue(quint64(AValue)) {}
    TFormatArg(unsigned long AValue) : FValue(quint64(AValue)) {}
    TFormatArg(unsigned long long AValue) : FValue(quint64(AValue)) {}
    TFormatArg(double AValue) : FValue(AValue) {}
    TFormatArg(const void* AValue) : FValue(AValue) {}
    TFormatArg(bool) = delete; // a Boolean has no placeholder of its own

    using TValue = std::variant<QString, qint64, quint64, double, const void*>;
    const TValue& Value() const { return FValue; }

private:
    TValue FValue;
};

// Fills APattern's placeholders: %[index:][-][width][.precision]type with the types
// d, u (integers), x (hexadecimal, upper case), s (text), f, n (fixed, n with thousand
// separators), e (scientific), g (general), p (pointer) and %% for a percent sign.
// Raises EConvertError when a placeholder has no argument or one of the wrong kind.
QString Format(const QString& APattern, std::initializer_list<TFormatArg> AArgs);
QString Format(const QString& APattern, std::initializer_list<TFormatArg> AArgs,
               const TFormatSettings& ASettings);
QString Format(const QString& APattern, const std::vector<TFormatArg>& AArgs,
               const TFormatSettings& ASettings = PolishFormatSettings());

// "%s [błąd formatu komunikatu: <error>]" instead of raising: for logging.
QString SafeFormat(const QString& APattern, std::initializer_list<TFormatArg> AArgs);

// A number with a fixed count of decimals, the decimal comma and, when AThousands is set,
// blanks between groups of thousands ("1 200,50").
QString FormatFixed(double AValue, int ADecimals, bool AThousands,
                    const TFormatSettings& ASettings = PolishFormatSettings());
// Inserts the thousand separator into the integer part of an already formatted number.
QString GroupThousands(const QString& ANumber, const TFormatSettings& ASettings = PolishFormatSettings());
