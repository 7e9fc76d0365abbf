/*
 * Pins the byte hash to fixed results and then ties the text hash to it. HashLittle is compared
 * with known values for given seeds, and HashLittleText must equal HashLittle over the same text
 * laid out as bytes by hand, so a change in either one shows up here.
 */
#include "foundation/uLookup3.h"
#include "uTestSupport.h"

class TestLookup3 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The published values of hashlittle, and lengths that end on and around the 12-byte blocks.
    void hashesBytesAsPublished_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<quint32>("hash");
        // Thirty bytes make two full blocks of 12 and a tail of 6.
        const QByteArray text("Four score and seven years ago");
        QTest::newRow("empty, seed 0") << QByteArray() << 0u << 0xDEADBEEFu;
        QTest::newRow("empty, seed deadbeef") << QByteArray() << 0xDEADBEEFu << 0xBD5B7DDEu;
        QTest::newRow("thirty bytes, seed 0") << text << 0u << 0x17770551u;
        QTest::newRow("thirty bytes, seed 1") << text << 1u << 0xCD628161u;
    }
    void hashesBytesAsPublished()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, seed);
        QFETCH(quint32, hash);
        QCOMPARE(HashLittle(bytes.constData(), bytes.size(), seed), hash);
    }

    // A text is hashed over its UTF-16LE bytes: two per character, low byte first, no terminator.
    void hashesTextOverUtf16LittleEndian()
    {
        const QString text = QStringLiteral("2|Nazwa|Kwota#|0|1 Żółć");
        QByteArray bytes;
        // Splitting with a mask and a shift gives the same bytes on any machine: Ż, U+017B,
        // becomes 7B 01.
        for (const QChar ch : text) {
            bytes.append(char(ch.unicode() & 0xFF));
            bytes.append(char(ch.unicode() >> 8));
        }
        QCOMPARE(bytes.size(), text.size() * 2);
        QCOMPARE(HashLittleText(text, 0), HashLittle(bytes.constData(), bytes.size(), 0));
        QCOMPARE(HashLittleText(QString(), 0), 0xDEADBEEFu);
        QVERIFY(HashLittleText(QStringLiteral("2|Nazwa|Kwota#|0|1"), 0) !=
                HashLittleText(QStringLiteral("2|Nazwa|Kwota#|0"), 0));
    }
};

ORVELA_TEST_MAIN(TestLookup3)
#include "tst_uLookup3.moc"
