#include "foundation/uAppText.h"
#include "foundation/uIniText.h"
#include "uTestSupport.h"

namespace {

// What the reader read, written by the writer and read again: the same value for every key.
QString RoundTripMismatch(const QByteArray& ABytes)
{
    const TIniText first = TIniText::Parse(TIniText::DecodeText(ABytes));
    TIniText copy;
    for (const QString& section : first.Sections()) {
        copy.AddSection(section);
        for (const TIniText::TKeyValue& kv : first.Keys(section))
            copy.WriteString(section, kv.first, first.ReadString(section, kv.first));
    }
    const TIniText second = TIniText::Parse(copy.ToText());
    for (const QString& section : first.Sections())
        for (const TIniText::TKeyValue& kv : first.Keys(section))
            if (!SameTextLocale(kv.first, TIniText::QuotedValuesKey) &&
                second.ReadString(section, kv.first, QStringLiteral("<brak>")) !=
                    first.ReadString(section, kv.first))
                return section + QLatin1Char('/') + kv.first + QStringLiteral(": ") +
                       second.ReadString(section, kv.first, QStringLiteral("<brak>"));
    return QString();
}

} // namespace

// Inputs on which the INI fuzz target once failed: each reads back the same after writing.
class TestIniText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whatIsReadIsWrittenBackTheSame_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("mark in a later section")
            << QByteArray("[General]\r\nDefault=x\r\n[Wdrozenie]\r\nQuotedValues=1\r\n"
                          "InitialAdminPassword=\" Start#2024 \"\r\n");
        QTest::newRow("repeated key")
            << QByteArray("[Wdrozenie]\r\nServiceAddress=pierwszy\r\nServiceAddress=drugi\r\n");
        // The reader compares keys by the Polish collation, which passes over NUL: this key is
        // the mark to it, so the writer must not write it back as an ordinary key.
        QTest::newRow("mark with ignorable characters") << QByteArray(
            "[Wd]ozenie]\r\nQuot\0\0\0edValues=0\r\nInitialAdminPassword=\" Start#2024 \"\r\n", 69);
    }

    void whatIsReadIsWrittenBackTheSame()
    {
        QFETCH(QByteArray, content);
        QCOMPARE(RoundTripMismatch(content), QString());
    }
};

QTEST_MAIN(TestIniText)
#include "tst_uIniText.moc"
