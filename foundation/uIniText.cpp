#include "uIniText.h"

#include "uAppText.h"

#include <QStringDecoder>

const QString TIniText::QuotedValuesKey = QStringLiteral("QuotedValues");

TIniText TIniText::Parse(const QString& AText)
{
    TIniText ini;
    TSection* current = nullptr;
    bool skipping = false;
    for (const QString& rawLine : SplitLines(AText)) {
        const QString line = TrimText(rawLine);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = TrimText(line.mid(1, line.size() - 2));
            if (ini.Find(name)) {
                skipping = true;
                current = nullptr;
            } else {
                skipping = false;
                ini.FSections.append(TSection{name, {}});
                current = &ini.FSections.last();
            }
            continue;
        }
        if (skipping || !current)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = TrimText(eq < 0 ? line : line.left(eq));
        const QString value = eq < 0 ? QString() : TrimText(line.mid(eq + 1));
        current->Values.append({key, value});
    }
    // Quoted values are taken off their quotes only in texts that say they use them.
    if (!ini.FSections.isEmpty() && ini.ReadInteger(ini.FSections.first().Name, QuotedValuesKey, 0) != 0) {
        for (TSection& section : ini.FSections)
            for (TKeyValue& kv : section.Values)
                if (kv.second.size() >= 2 && kv.second.startsWith(QLatin1Char('"')) &&
                    kv.second.endsWith(QLatin1Char('"')))
                    kv.second = kv.second.mid(1, kv.second.size() - 2);
    }
    return ini;
}

const TIniText::TSection* TIniText::Find(const QString& ASection) const
{
    for (const TSection& section : FSections)
        if (SameTextLocale(section.Name, ASection))
            return &section;
    return nullptr;
}

TIniText::TSection* TIniText::Find(const QString& ASection)
{
    return const_cast<TSection*>(std::as_const(*this).Find(ASection));
}

QStringList TIniText::Sections() const
{
    QStringList names;
    for (const TSection& section : FSections)
        names << section.Name;
    return names;
}

QList<TIniText::TKeyValue> TIniText::Keys(const QString& ASection) const
{
    const TSection* section = Find(ASection);
    return section ? section->Values : QList<TKeyValue>();
}

QString TIniText::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const
{
    if (const TSection* section = Find(ASection))
        for (const TKeyValue& kv : section->Values)
            if (SameTextLocale(kv.first, AKey))
                return kv.second;
    return ADefault;
}

int TIniText::ReadInteger(const QString& ASection, const QString& AKey, int ADefault) const
{
    const QString text = ReadString(ASection, AKey);
    if (text.isEmpty())
        return ADefault;
    bool ok = false;
    int value = 0;
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = int(text.mid(2).toUInt(&ok, 16));
    else if (text.startsWith(QStringLiteral("-0x"), Qt::CaseInsensitive)) {
        value = -int(text.mid(3).toUInt(&ok, 16));
    } else
        value = text.toInt(&ok, 10);
    return ok ? value : ADefault;
}

bool TIniText::ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const
{
    return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

void TIniText::AddSection(const QString& ASection)
{
    if (!Find(ASection))
        FSections.append(TSection{ASection, {}});
}

void TIniText::WriteString(const QString& ASection, const QString& AKey, const QString& AValue)
{
    AddSection(ASection);
    TSection* section = Find(ASection);
    for (TKeyValue& kv : section->Values)
        if (SameTextLocale(kv.first, AKey)) {
            kv.second = AValue;
            return;
        }
    section->Values.append({AKey, AValue});
}

void TIniText::WriteInteger(const QString& ASection, const QString& AKey, int AValue)
{
    WriteString(ASection, AKey, QString::number(AValue));
}

void TIniText::WriteBool(const QString& ASection, const QString& AKey, bool AValue)
{
    WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniText::NeedsQuotes(const QString& AValue)
{
    if (AValue.isEmpty())
        return false;
    if (AValue.front().unicode() <= 0x20 || AValue.back().unicode() <= 0x20)
        return true;
    return AValue.size() >= 2 && AValue.startsWith(QLatin1Char('"')) && AValue.endsWith(QLatin1Char('"'));
}

QString TIniText::ToText() const
{
    bool anyQuoted = false;
    for (const TSection& section : FSections)
        for (const TKeyValue& kv : section.Values)
            anyQuoted = anyQuoted || NeedsQuotes(kv.second);
    QString text;
    bool first = true;
    for (const TSection& section : FSections) {
        text += QLatin1Char('[') + section.Name + QStringLiteral("]\r\n");
        for (const TKeyValue& kv : section.Values) {
            // Compared as the reader compares keys: a key the reader would take for the mark
            // (ignorable characters in it, say) is not written as another key.
            if (SameTextLocale(kv.first, QuotedValuesKey))
                continue;
            const QString value = anyQuoted && NeedsQuotes(kv.second)
                                      ? QLatin1Char('"') + kv.second + QLatin1Char('"')
                                      : kv.second;
            text += kv.first + QLatin1Char('=') + value + QStringLiteral("\r\n");
        }
        if (first && anyQuoted)
            text += QuotedValuesKey + QStringLiteral("=1\r\n");
        first = false;
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString TIniText::DecodeText(const QByteArray& ABytes)
{
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(ABytes.mid(3));
    if (ABytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(ABytes.mid(2));
    }
    if (ABytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(ABytes.mid(2));
    }
    return QString::fromUtf8(ABytes);
}
