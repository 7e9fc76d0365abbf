/*
 * Sends each row of one table through StoredText and SingleLineText and compares both results. The
 * halves meant here are UTF-16 surrogates: a complete pair is kept, a single one is dropped.
 * StoredText is also run on its own expected result, since a text that is saved again must not
 * change.
 */
#include "foundation/uAppInputText.h"

#include <QTest>

// What the program keeps of a typed or pasted text: every stored text loses the halves of
// characters and the direction overrides, a one-line text its breaks and marks as well.
class TestAppInputText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedAndSingleLineTexts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("singleLine");
        // U+1F479 is the pair D83D DC79; the rows below use the same two halves singly.
        const QString face = QString::fromUtf16(u"\U0001F479");
        QTest::newRow("plain") << "Łódź 12"
                               << "Łódź 12"
                               << "Łódź 12";
        const QString paired = QStringLiteral("x") + face + QStringLiteral("y");
        QTest::newRow("pair kept") << paired << paired << paired;
        QTest::newRow("lone high half") << QString::fromUtf16(u"x\xD83Dy") << "xy"
                                        << "xy";
        QTest::newRow("lone low half") << QString::fromUtf16(u"x\xDC79y") << "xy"
                                       << "xy";
        QTest::newRow("high half at the end") << QString::fromUtf16(u"xy\xD83D") << "xy"
                                              << "xy";
        // Low before high is no pair, so both go. The literal is split because "b" is a hex digit
        // and would otherwise be read as part of the escape; the same holds for the other split
        // literals.
        QTest::newRow("halves reversed") << QString::fromUtf16(u"a\xDC79\xD83D"
                                                               "b")
                                         << "ab"
                                         << "ab";
        // The first high half is followed by another high half, so it stands alone and is dropped.
        // The pair behind it must survive, which fails if the next unit is skipped together with
        // the lone one.
        QTest::newRow("pair after a lone half") << QString::fromUtf16(u"\xD83D") + face << face << face;
        // With the override in place this name would be displayed as "faktura exe.pdf", hiding the
        // real ending.
        QTest::newRow("right-to-left override") << QString::fromUtf16(u"faktura \x202E"
                                                                      "fdp.exe")
                                                << "faktura fdp.exe"
                                                << "faktura fdp.exe";
        // Covers U+202A to U+202D; the override U+202E has the row above.
        QTest::newRow("embeddings and pop") << QString::fromUtf16(u"\x202A"
                                                                  "a\x202B"
                                                                  "b\x202C"
                                                                  "c\x202D")
                                            << "abc"
                                            << "abc";
        // The isolates U+2066 to U+2068 and their closing U+2069 go from both texts, like the
        // embeddings.
        QTest::newRow("isolates") << QString::fromUtf16(u"\x2066"
                                                        "a\x2067"
                                                        "b\x2068"
                                                        "c\x2069")
                                  << "abc"
                                  << "abc";
        // A mark changes no order of its own: a multi-line text keeps it, a line loses it.
        QTest::newRow("marks") << QString::fromUtf16(u"a\x200F"
                                                     "b\x200E"
                                                     "c\x061C")
                               << QString::fromUtf16(u"a\x200F"
                                                     "b\x200E"
                                                     "c\x061C")
                               << "abc";
        // The stored text keeps even its outer blanks. In the single line the break and the tab
        // vanish with no blank in their place, and the ends are trimmed, which leaves "abc".
        QTest::newRow("lines stay in a stored text") << " a\r\nb\tc "
                                                     << " a\r\nb\tc "
                                                     << "abc";
        // U+2028 and U+2029 count as line breaks too, so only the single line loses them.
        QTest::newRow("line separators") << QString::fromUtf16(u"a\x2028"
                                                               "b\x2029")
                                         << QString::fromUtf16(u"a\x2028"
                                                               "b\x2029")
                                         << "ab";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void storedAndSingleLineTexts()
    {
        QFETCH(QString, input);
        QFETCH(QString, stored);
        QFETCH(QString, singleLine);
        QCOMPARE(StoredText(input), stored);
        QCOMPARE(SingleLineText(input), singleLine);
        // The stored form is a fixed point: storing it once more gives the same text.
        QCOMPARE(StoredText(stored), stored);
    }
};

// Runs without a graphical application, so no display is needed.
QTEST_GUILESS_MAIN(TestAppInputText)
#include "tst_uAppInputText.moc"
