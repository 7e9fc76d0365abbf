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

    // Lines end at CR LF, LF or CR alike; a break at the very end opens no empty line.
    void linesAreSplitAtEveryKindOfBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one line") << "a=b" << QStringList{"a=b"};
        QTest::newRow("break at the end") << "a\r\n" << QStringList{"a"};
        QTest::newRow("a lone break") << "\n" << QStringList{""};
        QTest::newRow("kinds mixed") << "a\r\nb\nc\rd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty lines kept") << "a\n\n\r\n\rb\n\n" << QStringList{"a", "", "", "", "b", ""};
        QTest::newRow("CR before CR LF") << "a\r\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
    }
    void linesAreSplitAtEveryKindOfBreak()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitLines(text), lines);
    }

    // A file as large as the program reads, of many short lines and sections, each of its own name
    // or repeating an earlier one: every line is where it was, and a repeated section is dropped
    // with its lines however far it is from the first.
    void aLargeTextOfManyLinesAndSections()
    {
        QString text;
        QStringList expected;
        const int count = 60000;
        for (int i = 0; i < count; ++i) {
            const QString line = QStringLiteral("[s%1]\r\nk=%1").arg(i % (count / 2));
            text += line + (i % 3 == 0 ? QStringLiteral("\n") : QStringLiteral("\r\n"));
            expected << line.split(QStringLiteral("\r\n"));
        }
        QCOMPARE(SplitLines(text), expected);
        const TIniText ini = TIniText::Parse(text);
        QCOMPARE(ini.Sections().size(), count / 2);
        QCOMPARE(ini.Sections().last(), QStringLiteral("s%1").arg(count / 2 - 1));
        QCOMPARE(ini.ReadString(QStringLiteral("S29999"), QStringLiteral("K")), QStringLiteral("29999"));
        QCOMPARE(ini.Keys(QStringLiteral("s7")).size(), 1);
    }

    // Sections the collation takes for the same are one, the first: case and ignorable characters
    // do not make another section.
    void aRepeatedSectionIsDroppedWithItsLines()
    {
        const TIniText ini = TIniText::Parse(QString::fromUtf8(
            QByteArray("[Łódź]\na=1\n[Inna]\nb=2\n[ŁÓDŹ]\na=3\nc=4\n[Ł\0ódź]\na=5\n[Inna ]\nb=6\n", 70)));
        QCOMPARE(ini.Sections(), (QStringList{"Łódź", "Inna"}));
        QCOMPARE(ini.ReadString(QStringLiteral("łódź"), QStringLiteral("a")), QStringLiteral("1"));
        QCOMPARE(ini.ReadString(QStringLiteral("łódź"), QStringLiteral("c"), QStringLiteral("-")),
                 QStringLiteral("-"));
        QCOMPARE(ini.ReadString(QStringLiteral("INNA"), QStringLiteral("b")), QStringLiteral("2"));
    }
};

QTEST_MAIN(TestIniText)
#include "tst_uIniText.moc"
