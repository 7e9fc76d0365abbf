/*
 * Builds JSON by appending to one string, while a stack of open containers decides where commas go
 * and which calls are allowed. Values and container openings pass through BeforeValue, and object
 * members start with Name, which writes their comma. The checks come before any change, so a
 * refused call leaves text and stack as they were.
 */
#include "uAppJsonWriter.h"

namespace {

const char HexDigits[] = "0123456789abcdef";

// Writes four hex digits, the highest first: U+0105 gives 0, 1, 0, 5 with the shifts 12, 8, 4 and
// 0.
void AppendEscape(QString& AOut, char16_t AUnit)
{
    AOut += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        AOut += QLatin1Char(HexDigits[(AUnit >> shift) & 0xF]);
}

} // namespace

QString TAppJsonWriter::Quote(const QString& AText)
{
    QString out;
    out.reserve(AText.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : AText) {
        const char16_t unit = c.unicode();
        if (unit == u'"')
            out += QLatin1String("\\\"");
        else if (unit == u'\\')
            out += QLatin1String("\\\\");
        else if (unit < 0x20 || unit > 0x7F)
            AppendEscape(out, unit);
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

void TAppJsonWriter::BeforeValue()
{
    // With no container open, existing text means that a complete top-level value has been
    // written, and JSON allows just one.
    if (FStack.empty()) {
        if (!FText.isEmpty())
            throw EArgumentException(QStringLiteral("JSON: drugi element najwyższego poziomu."));
        return;
    }
    TLevel& level = FStack.back();
    if (level.IsObject) {
        if (!level.HasName)
            throw EArgumentException(QStringLiteral("JSON: wartość bez nazwy wewnątrz obiektu."));
        // Name has already written the comma, so the value just uses up the waiting name.
        level.HasName = false;
        return;
    }
    if (!level.First)
        FText += QLatin1Char(',');
    level.First = false;
}

TAppJsonWriter& TAppJsonWriter::Name(const QString& AName)
{
    if (FStack.empty() || !FStack.back().IsObject || FStack.back().HasName)
        throw EArgumentException(QStringLiteral("JSON: nazwa poza obiektem."));
    TLevel& level = FStack.back();
    if (!level.First)
        FText += QLatin1Char(',');
    level.First = false;
    level.HasName = true;
    FText += Quote(AName);
    FText += QLatin1Char(':');
    return *this;
}

TAppJsonWriter& TAppJsonWriter::BeginObject()
{
    BeforeValue();
    FText += QLatin1Char('{');
    // Pushed after BeforeValue, which must update the enclosing level and not the new one.
    FStack.push_back({true, true, false});
    return *this;
}

TAppJsonWriter& TAppJsonWriter::BeginArray()
{
    BeforeValue();
    FText += QLatin1Char('[');
    FStack.push_back({false, true, false});
    return *this;
}

void TAppJsonWriter::End(bool AObject)
{
    // The waiting name is checked too, or an object could close right after a colon.
    if (FStack.empty() || FStack.back().IsObject != AObject || FStack.back().HasName)
        throw EArgumentException(QStringLiteral("JSON: niezgodne zamknięcie obiektu lub tablicy."));
    FStack.pop_back();
    FText += AObject ? QLatin1Char('}') : QLatin1Char(']');
}

TAppJsonWriter& TAppJsonWriter::EndObject()
{
    End(true);
    return *this;
}

TAppJsonWriter& TAppJsonWriter::EndArray()
{
    End(false);
    return *this;
}

TAppJsonWriter& TAppJsonWriter::Value(const QString& AValue)
{
    BeforeValue();
    FText += Quote(AValue);
    return *this;
}

TAppJsonWriter& TAppJsonWriter::Value(qint64 AValue)
{
    BeforeValue();
    FText += QString::number(AValue);
    return *this;
}

TAppJsonWriter& TAppJsonWriter::Value(bool AValue)
{
    BeforeValue();
    FText += AValue ? QLatin1String("true") : QLatin1String("false");
    return *this;
}

TAppJsonWriter& TAppJsonWriter::Null()
{
    BeforeValue();
    FText += QLatin1String("null");
    return *this;
}
