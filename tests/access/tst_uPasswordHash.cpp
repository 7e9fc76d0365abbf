/*
 * Checks how passwords are hashed and how stored hash texts are parsed and verified. Hashes are
 * made either with a salt of their own or with a given salt and iteration count, then fed back to
 * VerifyPassword and PasswordNeedsRehash, so making and reading are tested against each other.
 * Older hashes of 32 hex digits must still verify but ask for a rehash. Malformed texts come from
 * a data table and must be refused by parsing, verifying and validating alike. The tests share
 * just a constant salt, so their order does not matter.
 */
#include "access/uPasswordHash.h"
#include "uTestSupport.h"

#include <QRegularExpression>

class TestPasswordHash : public QObject
{
    Q_OBJECT
private:
    // Sixteen bytes, fixed so that HashPasswordWith gives the same text on each run.
    const QByteArray FSalt = QByteArray("0123456789abcdef");

private Q_SLOTS:
    void newHashForm()
    {
        const QString hash = HashPassword(QStringLiteral("Tajne hasło"));
        // 13 for the tag, 6 for the count, 24 for 16 salt bytes in Base64, 44 for a 32-byte key
        // and three dollar signs make 90.
        QCOMPARE(hash.size(), 90);
        QVERIFY(QRegularExpression(
                    QStringLiteral(R"(^pbkdf2-sha256\$600000\$[A-Za-z0-9+/]{22}==\$[A-Za-z0-9+/]{43}=$)"))
                    .match(hash)
                    .hasMatch());
        QVERIFY(VerifyPassword(QStringLiteral("Tajne hasło"), hash));
        QVERIFY(!VerifyPassword(QStringLiteral("tajne hasło"), hash));
        // A second hash of the same password differs because each call takes a new salt; equal
        // texts would show who shares a password.
        QVERIFY(HashPassword(QStringLiteral("Tajne hasło")) != hash);
        QVERIFY(!PasswordNeedsRehash(hash));
    }

    void emptyPasswordIsAPasswordLikeAnyOther()
    {
        const QString empty = HashPasswordWith(QString(), FSalt, 1000);
        QVERIFY(VerifyPassword(QString(), empty));
        QVERIFY(!VerifyPassword(QStringLiteral("x"), empty));
        QVERIFY(!VerifyPassword(QString(), HashPasswordWith(QStringLiteral("x"), FSalt, 1000)));
        // An empty stored text is not the hash of the empty password and must not match it.
        QVERIFY(!VerifyPassword(QString(), QString()));
        QVERIFY(!IsPasswordHashValid(QString()));
    }

    void surroundingBlanksAreIgnored()
    {
        const QString hash = HashPasswordWith(QStringLiteral("abc"), FSalt, 1000);
        QVERIFY(VerifyPassword(QStringLiteral("abc"), QStringLiteral("  ") + hash + QStringLiteral("\r\n")));
        QVERIFY(
            VerifyPassword(QStringLiteral("haslo"), QStringLiteral(" 207023CCB44FEB4D7DADCA005CE29A64\n")));
    }

    void legacyMd5()
    {
        QCOMPARE(LegacyPasswordHash(QStringLiteral("haslo")),
                 QStringLiteral("20223f5918cb8766a6c3d72500643d21"));
        QVERIFY(IsLegacyPasswordHash(QStringLiteral("20223f5918cb8766a6c3d72500643d21")));
        QVERIFY(VerifyPassword(QStringLiteral("haslo"), QStringLiteral("20223f5918cb8766a6c3d72500643d21")));
        QVERIFY(!VerifyPassword(QStringLiteral("hasło"), QStringLiteral("20223f5918cb8766a6c3d72500643d21")));
        // A legacy hash verifies and still asks to be replaced by the current form.
        QVERIFY(PasswordNeedsRehash(QStringLiteral("20223f5918cb8766a6c3d72500643d21")));
        // Still 32 characters long, but the last one is not a hex digit.
        QVERIFY(!IsLegacyPasswordHash(QStringLiteral("208010vdn37kst4t7qpgvf162zo77i9z")));
    }

    void malformedTexts_data()
    {
        QTest::addColumn<QString>("text");
        const QString salt = QString::fromLatin1(FSalt.toBase64());
        const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        QTest::newRow("upper-case tag")
            << QStringLiteral("PBKDF2-SHA256$1000$") + salt + QLatin1Char('$') + key;
        QTest::newRow("fifth field") << QStringLiteral("pbkdf2-sha256$1000$") + salt + QLatin1Char('$') +
                                            key + QStringLiteral("$x");
        QTest::newRow("999 iterations")
            << QStringLiteral("pbkdf2-sha256$999$") + salt + QLatin1Char('$') + key;
        QTest::newRow("10000001 iterations")
            << QStringLiteral("pbkdf2-sha256$10000001$") + salt + QLatin1Char('$') + key;
        QTest::newRow("7-byte salt") << QStringLiteral("pbkdf2-sha256$1000$") +
                                            QString::fromLatin1(QByteArray(7, 's').toBase64()) +
                                            QLatin1Char('$') + key;
        // 31, 32 and 33 bytes all give 44 Base64 characters, differing just in padding, so the
        // length has to be checked on the decoded bytes.
        QTest::newRow("31-byte key") << QStringLiteral("pbkdf2-sha256$1000$") + salt + QLatin1Char('$') +
                                            QString::fromLatin1(QByteArray(31, 'k').toBase64());
        QTest::newRow("33-byte key") << QStringLiteral("pbkdf2-sha256$1000$") + salt + QLatin1Char('$') +
                                            QString::fromLatin1(QByteArray(33, 'k').toBase64());
        QTest::newRow("salt not Base64") << QStringLiteral("pbkdf2-sha256$1000$@@@@@@@@@@@@$") + key;
        // Cutting the two padding signs leaves 22 of 24 characters. A lenient decoder would still
        // read 16 bytes from them, so this row fails if decoding stops being strict.
        QTest::newRow("unpadded salt")
            << QStringLiteral("pbkdf2-sha256$1000$") + salt.chopped(2) + QLatin1Char('$') + key;
    }
    void malformedTexts()
    {
        QFETCH(QString, text);
        TPasswordHashParts parts;
        QVERIFY(!ParsePasswordHash(text, parts));
        QVERIFY(!VerifyPassword(QStringLiteral("x"), text));
        // An unreadable hash also counts as outdated, so a true answer here says nothing about
        // whether the password matched.
        QVERIFY(PasswordNeedsRehash(text));
        QVERIFY(!IsPasswordHashValid(text));
    }

    void iterationCountsAndRehash()
    {
        const QString low = HashPasswordWith(QStringLiteral("p"), FSalt, 1000);
        QVERIFY(VerifyPassword(QStringLiteral("p"), low));
        QVERIFY(PasswordNeedsRehash(low));
        // A count above the current 600000 is left alone, since a rehash would lower it.
        const QString high = HashPasswordWith(QStringLiteral("p"), FSalt, 700000);
        QVERIFY(VerifyPassword(QStringLiteral("p"), high));
        QVERIFY(!PasswordNeedsRehash(high));
        TPasswordHashParts parts;
        QVERIFY(ParsePasswordHash(high, parts));
        QCOMPARE(parts.Iterations, 700000u);
        QCOMPARE(parts.Salt, FSalt);
    }

    void hashArgumentsChecked()
    {
        QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRangeException,
                                 HashPasswordWith(QStringLiteral("p"), FSalt, 999));
        QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRangeException,
                                 HashPasswordWith(QStringLiteral("p"), FSalt, 10000001));
        // The macro above checks the type and not the text, so the message is read here. Catching
        // EArgumentException works because the range exception derives from it.
        try {
            HashPasswordWith(QStringLiteral("p"), FSalt, 999);
            QFAIL("999 iterations were accepted");
        } catch (const EArgumentException& e) {
            QCOMPARE(e.Message(),
                     QStringLiteral("Liczba iteracji PBKDF2 musi być w zakresie 1000..10000000."));
        }
        try {
            HashPasswordWith(QStringLiteral("p"), QByteArray(7, 's'), 1000);
            QFAIL("a 7-byte salt was accepted");
        } catch (const EArgumentException& e) {
            QCOMPARE(e.Message(), QStringLiteral("Sól hasła musi mieć co najmniej 8 bajtów."));
        }
        QVERIFY(VerifyPassword(QStringLiteral("p"),
                               HashPasswordWith(QStringLiteral("p"), QByteArray(8, 's'), 1000)));
        // The upper bound is a valid count (deriving at it would only slow the test down).
        TPasswordHashParts parts;
        QVERIFY(ParsePasswordHash(QStringLiteral("pbkdf2-sha256$10000000$") +
                                      QString::fromLatin1(FSalt.toBase64()) + QLatin1Char('$') +
                                      QString::fromLatin1(QByteArray(32, 'k').toBase64()),
                                  parts));
        QCOMPARE(parts.Iterations, 10000000u);
    }

    void constantTimeEquals()
    {
        QVERIFY(ConstantTimeEquals(QByteArray(), QByteArray()));
        // A prefix is not equal: differing lengths must fail.
        QVERIFY(!ConstantTimeEquals(QByteArray("a"), QByteArray("ab")));
        QVERIFY(ConstantTimeEquals(QByteArray("ab"), QByteArray("ab")));
        QVERIFY(!ConstantTimeEquals(QByteArray("ab"), QByteArray("ac")));
    }
};

// The Q_OBJECT class is declared in a .cpp, so its generated meta-object code has to be included
// here, after the class; without it the test would not link.
ORVELA_TEST_MAIN(TestPasswordHash)
#include "tst_uPasswordHash.moc"
