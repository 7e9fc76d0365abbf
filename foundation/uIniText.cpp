/*
 * Turns INI text into a list of sections holding key/value pairs, both in file order, lets callers
 * read and change them, and writes the text back. Parse collects the sections, then
 * DropRepeatedSections removes later repeats and fills FIndex, which maps a name to its position
 * in FSections. Reads and writes reach a section through Find, so FIndex has to follow every
 * change of FSections. ToText and Parse share the quoting mark: one writes it into the first
 * section, the other looks for it there.
 */
#include "uIniText.h"

#include "uAppFormat.h"
#include "uAppText.h"

#include <QCollator>
#include <QStringDecoder>

#include <algorithm>
#include <numeric>
#include <vector>

const QString TIniText::QuotedValuesKey = QStringLiteral("QuotedValues");

TIniText TIniText::Parse(const QString& AText)
{
    TIniText ini;
    TSection* current = nullptr;
    for (const QString& rawLine : SplitLines(AText)) {
        const QString line = TrimText(rawLine);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            ini.FSections.append(TSection{TrimText(line.mid(1, line.size() - 2)), {}});
            // Appending may move the sections in memory, so the pointer is taken anew after each
            // append and never kept across one.
            current = &ini.FSections.last();
            continue;
        }
        if (!current)
            continue;
        // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c". A line without "="
        // becomes a key with an empty value.
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = TrimText(eq < 0 ? line : line.left(eq));
        const QString value = eq < 0 ? QString() : TrimText(line.mid(eq + 1));
        current->Values.append({key, value});
    }
    // Has to precede the reading of the mark: this call fills the index that Find consults, and it
    // settles which section is the first.
    ini.DropRepeatedSections();
    // Quoted values are taken off their quotes only in texts that say they use them.
    if (!ini.FSections.isEmpty() && ini.ReadInteger(ini.FSections.first().Name, QuotedValuesKey, 0) != 0) {
        // One pair of quotes comes off, the reverse of what ToText adds: ""x"" becomes "x" with
        // its own quotes kept. The size test leaves a value that is a single quote character
        // alone, since that one character both starts and ends it.
        for (TSection& section : ini.FSections)
            for (TKeyValue& kv : section.Values)
                if (kv.second.size() >= 2 && kv.second.startsWith(QLatin1Char('"')) &&
                    kv.second.endsWith(QLatin1Char('"')))
                    kv.second = kv.second.mid(1, kv.second.size() - 2);
    }
    return ini;
}

void TIniText::DropRepeatedSections()
{
    // A section whose name the collation takes for an earlier one's is dropped with its lines.
    // The names are sorted by their collation keys, so that a file of many sections is not
    // compared section by section with every one before it.
    const QCollator& collator = PolishCollator(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(FSections.size()));
    for (const TSection& section : std::as_const(FSections))
        keys.push_back(collator.sortKey(section.Name));
    // Positions are sorted instead of the sections themselves, because the surviving sections must
    // stay in file order.
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype A, qsizetype B) {
        return keys[size_t(A)].compare(keys[size_t(B)]) < 0;
    });
    std::vector<bool> repeated(keys.size(), false);
    // Run only once FSections is final, on both ways out: removing a section shifts the positions
    // of those after it.
    const auto index = [this] {
        FIndex.clear();
        for (qsizetype i = 0; i < FSections.size(); ++i)
            FIndex.insert(FSections.at(i).Name, i);
    };
    // Equal names are neighbours after sorting, so comparing each with the one before it finds
    // every repeat. Sections "A", "B", "a" at 0, 1, 2 sort as 0, 2, 1; the pair 0 and 2 is equal,
    // so 2 is marked and "A" and "B" remain.
    for (size_t i = 1; i < order.size(); ++i)
        if (keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) == 0)
            repeated[size_t(order[i])] = true; // stable: the first in the file comes first
    if (std::find(repeated.begin(), repeated.end(), true) == repeated.end())
        return index();
    QList<TSection> kept;
    for (qsizetype i = 0; i < FSections.size(); ++i)
        if (!repeated[size_t(i)])
            kept.append(std::move(FSections[i]));
    FSections = std::move(kept);
    index();
}

// Returns null when no section matches. The pointer leads into FSections and must not be used
// after a section has been added.
const TIniText::TSection* TIniText::Find(const QString& ASection) const
{
    // A name as the file spells it is found at once; only another spelling is compared by the
    // collation with every section.
    const auto exact = FIndex.constFind(ASection);
    if (exact != FIndex.constEnd())
        return &FSections.at(exact.value());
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

// The first matching key wins: with "a=1" and "a=2" in a section the result is "1". A key that is
// present with an empty value returns that empty value; ADefault is for a missing section or key.
QString TIniText::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const
{
    if (const TSection* section = Find(ASection))
        for (const TKeyValue& kv : section->Values)
            if (SameTextLocale(kv.first, AKey))
                return kv.second;
    return ADefault;
}

// A missing key, an empty value and text that is no number all give ADefault. The hexadecimal
// forms have their own branches because the decimal conversion refuses the prefix: "0x10" gives 16
// and "-0x10" gives -16.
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

// Any number other than zero counts as true. A word such as "true" is not a number, so it yields
// ADefault.
bool TIniText::ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const
{
    return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

void TIniText::AddSection(const QString& ASection)
{
    if (!Find(ASection)) {
        FSections.append(TSection{ASection, {}});
        // The index entry goes in with the append, so the next Find by this spelling needs no
        // scan.
        FIndex.insert(ASection, FSections.size() - 1);
    }
}

void TIniText::WriteString(const QString& ASection, const QString& AKey, const QString& AValue)
{
    // Adding first ensures that Find returns a section, and a section present under another
    // spelling is reused. The key replaced below is the first match, the same one ReadString
    // returns.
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

// Blanks here are all characters up to 0x20, tabs and control characters included. A value already
// enclosed in quotes needs a second pair, or the reader would take off its own.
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
    // Decided for the whole text before anything is written, because the mark makes the reader
    // unquote every section, not just the one with the quoted value.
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
        // The mark is written afresh from the present values; one left from parsing was skipped
        // above. It goes into the first section because Parse looks nowhere else.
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
    // Bytes that are not valid UTF-8 raise no error here; the conversion replaces or drops them.
    return QString::fromUtf8(ABytes);
}

QString TIniText::FileTooLargeText(const QString& AFileName, qint64 ASize)
{
    // The limit itself is accepted: 1048576 bytes return an empty text, 1048577 the refusal.
    if (ASize <= MaxFileSize)
        return QString();
    return Format(
        QStringLiteral("Plik \"%s\" ma %s bajtów, a plik ustawień programu ma najwyżej %s bajtów - "
                       "jest uszkodzony albo to nie jest plik tego programu. Przywróć go z kopii "
                       "zapasowej."),
        {AFileName, GroupThousands(QString::number(ASize)), GroupThousands(QString::number(MaxFileSize))});
}
