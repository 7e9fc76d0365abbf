// The INI reader on any bytes: it must finish, and what it read must read back the same after
// the writer has written it (sections, keys and values, quoted or not). "QuotedValues" is the
// writer's own mark, not a setting: it is left out of the comparison. Inputs it once failed on
// are cases of tests/foundation/tst_uIniText.cpp.
#include "foundation/uAppText.h"
#include "foundation/uIniText.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    const TIniText first = TIniText::Parse(TIniText::DecodeText(bytes));
    TIniText copy;
    for (const QString& section : first.Sections()) {
        copy.AddSection(section);
        for (const TIniText::TKeyValue& kv : first.Keys(section))
            copy.WriteString(section, kv.first,
                             first.ReadString(section, kv.first)); // a repeated key reads as its first
    }
    const TIniText second = TIniText::Parse(copy.ToText());
    const QString missing = QStringLiteral("<brak>");
    for (const QString& section : first.Sections())
        for (const TIniText::TKeyValue& kv : first.Keys(section))
            if (!SameTextLocale(kv.first, TIniText::QuotedValuesKey) &&
                second.ReadString(section, kv.first, missing) != first.ReadString(section, kv.first))
                std::abort();
    return 0;
}
