/*
 * Exercises TLicenseSignature: making keys, creating and checking three-part ES256 tokens, the
 * Base64url codec and PEM texts. One key pair and one payload belong to the test object, so tokens
 * signed while the data rows are built can be verified by the slot that runs them. Slots ending in
 * _data fill a table, and Qt Test then runs the slot of the same name once per row. Two kinds of
 * failure are kept apart throughout: a bad token or signature gives false, while an unusable key
 * or malformed key text raises an exception whose exact message is compared.
 */
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "servicedata/uLicenseSignature.h"

namespace {

// Raw key bytes rather than PEM: the tests below expect 96 bytes in Private and 64 in Public.
struct TKeys
{
    QByteArray Private;
    QByteArray Public;
};

// Each call makes a fresh pair, so a second call gives a key that must not verify tokens signed
// with the first.
TKeys NewKeys()
{
    TKeys keys;
    TLicenseSignature::GenerateKeyPair(keys.Private, keys.Public);
    return keys;
}

// A token with the given header text, signed properly: what a producer with other habits sends.
QString TokenWithHeader(const QByteArray& AHeader, const QByteArray& APayload, const QByteArray& APrivate)
{
    // The signature covers the encoded text "header.payload", not the decoded bytes, so the same
    // string is both signed and sent.
    const QString input = TLicenseSignature::Base64UrlEncode(AHeader) + QLatin1Char('.') +
                          TLicenseSignature::Base64UrlEncode(APayload);
    return input + QLatin1Char('.') +
           TLicenseSignature::Base64UrlEncode(TLicenseSignature::Sign(input.toLatin1(), APrivate));
}

} // namespace

class TestLicenseSignature : public QObject
{
    Q_OBJECT
private:
    // Must stay the same for the whole run: tokens_data() signs with it and tokens() verifies with
    // it later.
    TKeys FKeys = NewKeys();
    const QByteArray FPayload = QByteArrayLiteral("{\"product\":\"VARNO_ORVELA\",\"since\":0}");

private Q_SLOTS:
    void roundTripAndKeyId()
    {
        QCOMPARE(FKeys.Private.size(), 96);
        QCOMPARE(FKeys.Public, TLicenseSignature::PublicKeyOf(FKeys.Private));
        const QString token = TLicenseSignature::CreateToken(FPayload, FKeys.Private, QStringLiteral("k1"));
        QByteArray payload;
        QVERIFY(TLicenseSignature::VerifyToken(token, FKeys.Public, payload));
        QCOMPARE(payload, FPayload);
        QCOMPARE(TLicenseSignature::TokenKeyId(token), QStringLiteral("k1"));
        // A token created without a key id reports an empty one instead of failing.
        QCOMPARE(TLicenseSignature::TokenKeyId(TLicenseSignature::CreateToken(FPayload, FKeys.Private)),
                 QString());
        // The header is written in this order and as ASCII.
        QCOMPARE(TLicenseSignature::Base64UrlDecode(token.section(QLatin1Char('.'), 0, 0)),
                 QByteArray("{\"alg\":\"ES256\",\"kid\":\"k1\"}"));
        // Another key pair does not verify it.
        QVERIFY(!TLicenseSignature::VerifyToken(token, NewKeys().Public, payload));
        // The successful check above left FPayload in this variable, so being empty now shows that
        // a refusal clears the output.
        QVERIFY(payload.isEmpty());
    }

    // Token shapes: what verifies and what is refused (false, never an exception).
    void tokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("valid");
        const QString good = TLicenseSignature::CreateToken(FPayload, FKeys.Private);
        const QStringList parts = good.split(QLatin1Char('.'));
        // These tokens carry a correct signature, so a refusal can come only from the header under
        // test.
        auto header = [&](const char* AHeader) { return TokenWithHeader(AHeader, FPayload, FKeys.Private); };
        QString changed = parts[1];
        // Swaps one letter for a different one of the same alphabet, so the segment still decodes
        // but no longer matches the signature. FPayload encodes to text starting "eyJw", so here
        // the "w" becomes "A".
        changed[3] = changed[3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

        QTest::newRow("as made") << good << true;
        QTest::newRow("blanks and line breaks around")
            << QStringLiteral(" \r\n") + good + QStringLiteral("\n\t ") << true;
        QTest::newRow("padding on a segment")
            << parts[0] + QStringLiteral("=.") + parts[1] + QLatin1Char('.') + parts[2] << false;
        QTest::newRow("two segments") << parts[0] + QLatin1Char('.') + parts[1] << false;
        QTest::newRow("four segments") << good + QStringLiteral(".x") << false;
        QTest::newRow("payload changed")
            << parts[0] + QLatin1Char('.') + changed + QLatin1Char('.') + parts[2] << false;
        QTest::newRow("blank inside")
            << parts[0] + QStringLiteral(". ") + parts[1] + QLatin1Char('.') + parts[2] << false;
        QTest::newRow("alg in lower case") << header("{\"alg\":\"es256\"}") << false;
        QTest::newRow("alg none") << header("{\"alg\":\"none\"}") << false;
        QTest::newRow("alg missing") << header("{\"typ\":\"JWT\"}") << false;
        QTest::newRow("alg a number") << header("{\"alg\":256}") << false;
        QTest::newRow("header an array") << header("[\"ES256\"]") << false;
        // The byte 0xff cannot occur in UTF-8 text, although the signature over this header is
        // correct.
        QTest::newRow("header not UTF-8") << header("{\"alg\":\"ES256\",\"kid\":\"\xff\"}") << false;
        QTest::newRow("kid and typ ignored")
            << header("{\"alg\":\"ES256\",\"kid\":\"a\",\"typ\":\"JWT\"}") << true;
        // No extension is understood, so one the producer marks critical is refused, even a valid
        // signature's (b64:false would change what the signature covers).
        QTest::newRow("crit extension")
            << header("{\"alg\":\"ES256\",\"b64\":false,\"crit\":[\"b64\"]}") << false;
        QTest::newRow("crit empty") << header("{\"alg\":\"ES256\",\"crit\":[]}") << false;
        // A DER signature (the form OpenSSL itself writes) is not the JWS form.
        QTest::newRow("DER signature") << parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') +
                                              TLicenseSignature::Base64UrlEncode(
                                                  QByteArray::fromHex("30440220") + QByteArray(66, '\x01'))
                                       << false;
        // Both this row and the next have the right length of 64 bytes but numbers ECDSA does not
        // allow: zero is below the range of r and s, and all one bits is above the order of P-256.
        // They must give false, not an exception.
        QTest::newRow("signature zero") << parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') +
                                               TLicenseSignature::Base64UrlEncode(QByteArray(64, '\0'))
                                        << false;
        QTest::newRow("signature all ones") << parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') +
                                                   TLicenseSignature::Base64UrlEncode(QByteArray(64, '\xff'))
                                            << false;
        QTest::newRow("empty") << QString() << false;
        // Splits into three empty segments, so counting the segments alone would let it through.
        QTest::newRow("dots only") << QStringLiteral("..") << false;
    }
    void tokens()
    {
        QFETCH(QString, token);
        QFETCH(bool, valid);
        // The old content proves that the output is written either way: replaced by the payload on
        // success, emptied on refusal.
        QByteArray payload = "stale";
        QCOMPARE(TLicenseSignature::VerifyToken(token, FKeys.Public, payload), valid);
        QCOMPARE(payload, valid ? FPayload : QByteArray());
    }

    // An empty payload leaves nothing between the two dots. As a refusal empties the output too,
    // the return value is what tells the two outcomes apart.
    void emptyPayloadVerifies()
    {
        QByteArray payload = "stale";
        QVERIFY(TLicenseSignature::VerifyToken(TLicenseSignature::CreateToken(QByteArray(), FKeys.Private),
                                               FKeys.Public, payload));
        QVERIFY(payload.isEmpty());
    }

    void unusableKeys()
    {
        QByteArray payload;
        // The key's length is checked before the token is looked at.
        QCOMPARE(ExceptionMessage([&] {
                     // One byte in front of the 64-byte key gives 1 + 64 = 65, the length the
                     // message has to name.
                     TLicenseSignature::VerifyToken(QStringLiteral("x"), QByteArray(1, '\x04') + FKeys.Public,
                                                    payload);
                 }),
                 QStringLiteral("Nieprawidłowa długość klucza publicznego: 65 (oczekiwano 64 bajtów)."));
        const QString token = TLicenseSignature::CreateToken(FPayload, FKeys.Private);
        QByteArray offCurve = FKeys.Public;
        // Flipping the lowest bit of the last byte keeps the length at 64, so the length check
        // passes and the curve check has to catch the key.
        offCurve[63] = char(offCurve[63] ^ 1);
        QVERIFY(
            ExceptionMessage([&] {
                TLicenseSignature::VerifyToken(token, offCurve, payload);
            }).startsWith(QStringLiteral("Nieprawidłowy klucz podpisu (punkt spoza krzywej P-256), kod 0x")));
        // A public key in the private key's place is caught by its length, 64 instead of 96.
        QCOMPARE(ExceptionMessage([&] { TLicenseSignature::Sign("x", FKeys.Public); }),
                 QStringLiteral("Nieprawidłowa długość klucza prywatnego: 64 (oczekiwano 96 bajtów)."));
        // A short signature is simply no match.
        QVERIFY(!TLicenseSignature::Verify("x", QByteArray(63, '\1'), FKeys.Public));
    }

    void base64Url_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QString() << true << QByteArray();
        // The characters stand for 62, 63, 62, 63; their 24 bits regroup into the bytes fb, ff,
        // bf.
        QTest::newRow("url alphabet") << QStringLiteral("-_-_") << true << QByteArray::fromHex("fbffbf");
        // Four characters make three bytes; the fifth holds just 6 bits, too few for another byte.
        QTest::newRow("one char left over") << QStringLiteral("AAAAA") << false << QByteArray();
        QTest::newRow("padding") << QStringLiteral("AA==") << false << QByteArray();
        // Three characters are a valid length, so the refusal is due to "+" and "/", which
        // Base64url replaces with "-" and "_".
        QTest::newRow("standard plus") << QStringLiteral("+/8") << false << QByteArray();
        QTest::newRow("blank") << QStringLiteral("AA AA") << false << QByteArray();
        QTest::newRow("non-ASCII letter") << QStringLiteral("AAĄA") << false << QByteArray();
    }
    // Runs each text through both decoders: the Try form reports false and empties its output, the
    // other raises an exception. Valid rows are also encoded back and must give the same text.
    void base64Url()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, data);
        QByteArray decoded = "stale";
        QCOMPARE(TLicenseSignature::TryBase64UrlDecode(text, decoded), valid);
        QCOMPARE(decoded, data);
        if (valid)
            QCOMPARE(TLicenseSignature::Base64UrlEncode(data), text);
        else
            QCOMPARE(ExceptionMessage([&] { TLicenseSignature::Base64UrlDecode(text); }),
                     QStringLiteral("Nieprawidłowy tekst Base64url."));
    }

    void pem()
    {
        const QString publicPem = TLicenseSignature::PublicKeyToPem(FKeys.Public);
        QVERIFY(publicPem.startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----\n")));
        QCOMPARE(TLicenseSignature::PublicKeyFromPem(publicPem), FKeys.Public);
        // CR LF line ends and indented lines read the same.
        QString indented = publicPem;
        // Each line after the first now starts with four blanks and follows a CR LF.
        indented.replace(QStringLiteral("\n"), QStringLiteral("\r\n    "));
        QCOMPARE(TLicenseSignature::PublicKeyFromPem(indented), FKeys.Public);
        const QString privatePem = TLicenseSignature::PrivateKeyToPem(FKeys.Private);
        QCOMPARE(TLicenseSignature::PrivateKeyFromPem(privatePem), FKeys.Private);

        // The reader looks for its own section label, so a private key's PEM text counts as having
        // no public section.
        QCOMPARE(ExceptionMessage([&] { TLicenseSignature::PublicKeyFromPem(privatePem); }),
                 QStringLiteral("Nieprawidłowy plik PEM - brak sekcji \"PUBLIC KEY\"."));
        // "@" is outside the Base64 alphabet, so decoding fails before any key is parsed.
        QCOMPARE(ExceptionMessage([] {
                     TLicenseSignature::PublicKeyFromPem(
                         QStringLiteral("-----BEGIN PUBLIC KEY-----\n@@@@\n-----END PUBLIC KEY-----\n"));
                 }),
                 QStringLiteral("Nieprawidłowy plik PEM - błędne kodowanie Base64."));
        // "AAAA" is valid Base64 for three zero bytes, so this gets past decoding and fails as a
        // key.
        QCOMPARE(ExceptionMessage([] {
                     TLicenseSignature::PublicKeyFromPem(
                         QStringLiteral("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
                 }),
                 QStringLiteral("Nieobsługiwany klucz publiczny - wymagany klucz EC P-256."));
        // The label is changed in both the BEGIN and the END line, so the section is found and
        // decodes; the content is what gives it away. The copy is needed because replace() edits
        // in place.
        QCOMPARE(ExceptionMessage([&] {
                     TLicenseSignature::PrivateKeyFromPem(QString(publicPem).replace(
                         QStringLiteral("PUBLIC KEY"), QStringLiteral("EC PRIVATE KEY")));
                 }),
                 QStringLiteral(
                     "Nieobsługiwany klucz prywatny - wymagany klucz EC P-256 (SEC1) z kluczem publicznym."));
    }
};

ORVELA_TEST_MAIN(TestLicenseSignature)
#include "tst_uLicenseSignature.moc"
