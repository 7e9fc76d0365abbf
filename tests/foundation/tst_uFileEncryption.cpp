/*
 * Checks key derivation, random bytes, the AES-GCM step, the sealed envelope built from them, and
 * the deployment settings file that holds the secret. Encrypt derives a key from the secret and a
 * fresh salt; Decrypt takes round count, salt and nonce back from the header. The tests index that
 * header by hand: 4 bytes of mark, 1 of version, 4 of round count, 16 of salt, 12 of nonce and 16
 * of tag, 53 in all, then the ciphertext. Derived keys are kept for the whole process, so tests
 * that count derivations first call ForgetEnvelopeKeys.
 */
#include "foundation/uAppFiles.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uFileEncryption.h"
#include "uTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <functional>

namespace {

// 32 bytes counting up from 00 to 1f, a fixed value so that the Python script can be given the
// same one in hex.
const QByteArray Secret =
    QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
// One message covers damage, tampering and a wrong key, because a failed authentication tag cannot
// tell them apart.
const QString TagMismatch = QStringLiteral(
    "Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany lub klucz jest nieprawidłowy.");

// Turns the outcome into a text for QCOMPARE. A decryption that succeeds gives "<no error>", which
// matches no expected message, and an exception of an unrelated type passes through and fails the
// test.
QString DecryptError(const QByteArray& AData, const QByteArray& ASecret = Secret)
{
    try {
        TFileEncryption::Decrypt(AData, ASecret);
    } catch (const EFileEncryption& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

void PutIterations(QByteArray& AEnvelope, quint32 AValue)
{
    // Writes the count at offsets 5 to 8, lowest byte first: 100000 is 0x000186A0 and becomes A0
    // 86 01 00. The envelope is changed in place and its tag is not renewed.
    for (int i = 0; i < 4; ++i)
        AEnvelope[5 + i] = char((AValue >> (8 * i)) & 0xFF);
}

} // namespace

// The two deployment tests work on the same settings file, and the second replaces and removes it.
// The key cache is shared as well, so a test that counts derivations must not assume it starts
// empty.
class TestFileEncryption : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pbkdf2MatchesPublishedVectors_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<quint32>("iterations");
        QTest::addColumn<QByteArray>("expected");
        // PBKDF2-HMAC-SHA256 vectors (RFC 7914 section 11 and the widely published RFC 6070 analogues).
        QTest::newRow("1 iteration")
            << QByteArray("password") << QByteArray("salt") << 1u
            << QByteArray::fromHex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("2 iterations")
            << QByteArray("password") << QByteArray("salt") << 2u
            << QByteArray::fromHex("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
        QTest::newRow("4096 iterations")
            << QByteArray("password") << QByteArray("salt") << 4096u
            << QByteArray::fromHex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        // SHA-256 gives 32 bytes a block, so 40 bytes need a second block cut to 8, and the 64
        // bytes of the last row need two whole ones. The shorter rows would not notice a wrong
        // block counter.
        QTest::newRow("long inputs, 40 bytes")
            << QByteArray("passwordPASSWORDpassword") << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt")
            << 4096u
            << QByteArray::fromHex(
                   "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
        QTest::newRow("RFC 7914 passwd/salt")
            << QByteArray("passwd") << QByteArray("salt") << 1u
            << QByteArray::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf"
                                   "179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    }
    void pbkdf2MatchesPublishedVectors()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(quint32, iterations);
        QFETCH(QByteArray, expected);
        // The length asked for comes from the expected value. Both sides are compared in hex so
        // that a failure prints readable text.
        QCOMPARE(TFileEncryption::Pbkdf2Sha256(password, salt, iterations, int(expected.size())).toHex(),
                 expected.toHex());
    }

    void pbkdf2RefusesBadArguments()
    {
        // Gives an empty text when nothing is thrown, so a missing refusal shows up as a
        // difference from the expected message.
        auto error = [](const QByteArray& s, quint32 it, int size) {
            try {
                TFileEncryption::Pbkdf2Sha256(s, QByteArray("salt"), it, size);
            } catch (const EFileEncryption& e) {
                return e.Message();
            }
            return QString();
        };
        QCOMPARE(error(QByteArray(), 1, 32), QStringLiteral("Sekret szyfrowania nie może być pusty."));
        QCOMPARE(error("x", 0, 32), QStringLiteral("Liczba iteracji PBKDF2 musi być większa od zera."));
        QCOMPARE(error("x", 1, 0), QStringLiteral("Długość klucza PBKDF2 musi być większa od zera."));
        // An empty salt is allowed.
        QCOMPARE(TFileEncryption::Pbkdf2Sha256("x", QByteArray(), 1, 16).size(), 16);
    }

    void randomBytes()
    {
        // Zero and negative sizes give an empty array instead of an error. The last check could
        // fail by chance once in 2^128 draws, which does not happen in practice.
        QVERIFY(TFileEncryption::RandomBytes(0).isEmpty());
        QVERIFY(TFileEncryption::RandomBytes(-5).isEmpty());
        QCOMPARE(TFileEncryption::RandomBytes(33).size(), 33);
        QVERIFY(TFileEncryption::RandomBytes(16) != TFileEncryption::RandomBytes(16));
    }

    void roundTripAndLayout()
    {
        const QByteArray plain = QStringLiteral("Zażółć gęślą jaźń").toUtf8();
        const QByteArray envelope = TFileEncryption::Encrypt(plain, Secret);
        // GCM does not pad, so the envelope grows by exactly the header and tag. The size is taken
        // from the UTF-8 bytes, which are more than the letters of the text.
        QCOMPARE(envelope.size(), 53 + plain.size());
        QVERIFY(envelope.startsWith("VRNE\x01"));
        QCOMPARE(envelope.mid(5, 4), QByteArray::fromHex("c0270900")); // 600000, little-endian
        QVERIFY(TFileEncryption::IsEncrypted(envelope));
        QCOMPARE(TFileEncryption::Decrypt(envelope, Secret), plain);
        // Fresh salt and nonce every time.
        QVERIFY(TFileEncryption::Encrypt(plain, Secret) != envelope);
    }

    void emptyPlaintextIsSmallestEnvelope()
    {
        const QByteArray envelope = TFileEncryption::Encrypt(QByteArray(), Secret);
        QCOMPARE(envelope.size(), 53);
        QVERIFY(TFileEncryption::IsEncrypted(envelope));
        QVERIFY(TFileEncryption::Decrypt(envelope, Secret).isEmpty());
        // One byte short of header and tag, which is the largest input that must be refused for
        // its size alone.
        const QByteArray short52 = envelope.left(52);
        QVERIFY(!TFileEncryption::IsEncrypted(short52));
        QCOMPARE(DecryptError(short52),
                 QStringLiteral("Dane nie są zaszyfrowane lub mają nieprawidłowy format."));
    }

    void iterationBounds_data()
    {
        QTest::addColumn<quint32>("iterations");
        QTest::addColumn<bool>("accepted");
        // The limits are part of the allowed range, so the rows stand on both sides of each: 99999
        // and 10000001 are refused, 100000 and 10000000 pass.
        QTest::newRow("99999") << 99999u << false;
        QTest::newRow("100000") << 100000u << true;
        QTest::newRow("10000000") << 10000000u << true;
        QTest::newRow("10000001") << 10000001u << false;
    }
    void iterationBounds()
    {
        QFETCH(quint32, iterations);
        QFETCH(bool, accepted);
        // An envelope really made with that count, by the independent implementation's rules.
        const QByteArray plain("abc");
        // Sealed with the usual 600000 rounds; the new count is put into the header afterwards. An
        // accepted count therefore still ends in a tag mismatch, and it is the kind of error that
        // tells whether the range check let the header through.
        QByteArray envelope = TFileEncryption::Encrypt(plain, Secret);
        PutIterations(envelope, iterations);
        const QString error = DecryptError(envelope);
        if (accepted)
            QCOMPARE(error, TagMismatch); // header passes; the altered header fails authentication
        else
            QCOMPARE(error, QStringLiteral("Nieprawidłowy nagłówek danych zaszyfrowanych."));
    }

    void tamperedRegionsAreDetected_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        // 0x01 with all bits turned is 0xFE, hence 254 in the message. The version is judged
        // before decryption, so it has its own text and not the tag mismatch.
        QTest::newRow("version") << 4 << QStringLiteral("Nieobsługiwana wersja formatu szyfrowania: 254.");
        QTest::newRow("salt") << 12 << TagMismatch;
        QTest::newRow("nonce") << 30 << TagMismatch;
        QTest::newRow("tag") << 40 << TagMismatch;
        QTest::newRow("ciphertext") << 55 << TagMismatch;
    }
    void tamperedRegionsAreDetected()
    {
        QFETCH(int, offset);
        QFETCH(QString, expected);
        // The 11 bytes of text make an envelope of 64 bytes, so the highest offset used, 55, is
        // the third byte of the ciphertext.
        QByteArray envelope = TFileEncryption::Encrypt(QByteArray("secret text"), Secret);
        envelope[offset] = char(envelope[offset] ^ 0xFF);
        QCOMPARE(DecryptError(envelope), expected);
    }

    void wrongSecretFails()
    {
        const QByteArray envelope = TFileEncryption::Encrypt(QByteArray("x"), Secret);
        // The other secret has the same 32 bytes in length, so the refusal comes from the tag and
        // not from a length check.
        QCOMPARE(DecryptError(envelope, QByteArray(32, 'z')), TagMismatch);
    }

    // An envelope's key is derived once per process: opening the same envelope again, or one this
    // process sealed, derives nothing. A different salt, secret or round count is another key,
    // and a secret that did not open the envelope leaves nothing behind to be served later.
    void envelopeKeysAreDerivedOncePerProcess()
    {
        // Earlier tests used the same process-wide cache; clearing it makes the counts below
        // depend on this test alone.
        TFileEncryption::ForgetEnvelopeKeys();
        // Measures the difference, because the counter is not shown to start at 0: it also holds
        // the work of earlier tests.
        const auto derivedBy = [](const std::function<void()>& AWork) {
            const quint64 before = TFileEncryption::EnvelopeKeyDerivations();
            AWork();
            return TFileEncryption::EnvelopeKeyDerivations() - before;
        };
        const QByteArray plain("połączenia");
        QByteArray envelope;
        QCOMPARE(derivedBy([&] { envelope = TFileEncryption::Encrypt(plain, Secret); }), 1u);
        QCOMPARE(derivedBy([&] {
                     // Inside the lambda a failing QCOMPARE leaves the lambda and not the test;
                     // the failure is still recorded, and the count is checked afterwards.
                     QCOMPARE(TFileEncryption::Decrypt(envelope, Secret), plain);
                     QCOMPARE(TFileEncryption::Decrypt(envelope, Secret), plain);
                 }),
                 0u);
        // Sealing again takes a fresh salt, so a fresh key.
        QByteArray second;
        QCOMPARE(derivedBy([&] { second = TFileEncryption::Encrypt(plain, Secret); }), 1u);
        // Offset 9 is where the salt starts, after 4 bytes of mark, 1 of version and 4 of round
        // count.
        QVERIFY(second.mid(9, 16) != envelope.mid(9, 16));

        // Forgotten keys are derived again, once.
        TFileEncryption::ForgetEnvelopeKeys();
        QCOMPARE(derivedBy([&] { TFileEncryption::Decrypt(envelope, Secret); }), 1u);
        QCOMPARE(derivedBy([&] { TFileEncryption::Decrypt(envelope, Secret); }), 0u);

        // Another secret is never served the key kept for this one, however often it tries.
        const QByteArray otherSecret(32, 'z');
        QCOMPARE(derivedBy([&] {
                     // Two tries cost two derivations: a key that failed the tag is not kept, so
                     // repeating a wrong secret does not get cheaper and does not take a place in
                     // the cache.
                     QCOMPARE(DecryptError(envelope, otherSecret), TagMismatch);
                     QCOMPARE(DecryptError(envelope, otherSecret), TagMismatch);
                 }),
                 2u);
        // Another salt or round count in the header derives its own key (and fails the tag).
        QByteArray otherSalt = envelope;
        otherSalt[9] = char(otherSalt[9] ^ 0x01);
        QByteArray otherRounds = envelope;
        // One more than the 600000 in the envelope: still within the accepted range, so it reaches
        // the derivation instead of being refused as a bad header.
        PutIterations(otherRounds, 600001);
        QCOMPARE(derivedBy([&] {
                     QCOMPARE(DecryptError(otherSalt), TagMismatch);
                     QCOMPARE(DecryptError(otherRounds), TagMismatch);
                 }),
                 2u);
        // The right secret still opens it from memory.
        QCOMPARE(derivedBy([&] { QCOMPARE(TFileEncryption::Decrypt(envelope, Secret), plain); }), 0u);
    }

    // Only so many keys are kept: the one used longest ago makes way, the ones in use stay.
    void theKeyCacheIsBounded()
    {
        TFileEncryption::ForgetEnvelopeKeys();
        const QByteArray first = TFileEncryption::Encrypt(QByteArray("a"), Secret);
        QList<QByteArray> later;
        // Together with the first envelope this fills the cache to its exact size, with nothing
        // pushed out yet and first as the oldest entry.
        for (int i = 0; i < TFileEncryption::EnvelopeKeyCacheSize - 1; ++i)
            later << TFileEncryption::Encrypt(QByteArray("b"), Secret);
        const quint64 before = TFileEncryption::EnvelopeKeyDerivations();
        // Without this use, first would be the next to go. Reading an envelope has to renew its
        // key's place, not just creating it.
        TFileEncryption::Decrypt(first, Secret);           // now the most recently used
        TFileEncryption::Encrypt(QByteArray("c"), Secret); // pushes out later[0]
        QCOMPARE(TFileEncryption::EnvelopeKeyDerivations() - before, 1u);
        TFileEncryption::Decrypt(first, Secret);
        // The newest of the later envelopes is still held, as is first, so the count stays at 1.
        // This needs a cache of at least three keys, or last() and first() would be the same
        // envelope.
        TFileEncryption::Decrypt(later.last(), Secret);
        QCOMPARE(TFileEncryption::EnvelopeKeyDerivations() - before, 1u);
        // This is the key pushed out by "c", so opening it derives once more and brings the count
        // to 2.
        TFileEncryption::Decrypt(later.first(), Secret);
        QCOMPARE(TFileEncryption::EnvelopeKeyDerivations() - before, 2u);
        TFileEncryption::ForgetEnvelopeKeys();
    }

    // The cipher step the envelope and the per-user protection share: the additional data is
    // bound to the text, and a key or nonce of the wrong length is refused, not padded.
    void aesGcmStep()
    {
        const QByteArray key(32, 'k');
        const QByteArray nonce(12, 'n');
        QByteArray tag;
        const QByteArray sealed = TFileEncryption::AesGcmEncrypt(key, nonce, "opis", "tajne dane", tag);
        // The tag is handed back through the last argument and not appended to the result, so the
        // sealed text is as long as the 10 bytes of input.
        QCOMPARE(tag.size(), 16);
        QCOMPARE(sealed.size(), 10);
        QCOMPARE(TFileEncryption::AesGcmDecrypt(key, nonce, "opis", sealed, tag), QByteArray("tajne dane"));
        QByteArray otherTag = tag;
        otherTag[0] = char(otherTag[0] ^ 1);
        // Each case changes one input and leaves the others right: the additional data, one bit of
        // the tag, or the key. The functions are called later, inside the macro that expects the
        // exception.
        for (const auto& open : std::initializer_list<std::function<QByteArray()>>{
                 [&] { return TFileEncryption::AesGcmDecrypt(key, nonce, "inny opis", sealed, tag); },
                 [&] { return TFileEncryption::AesGcmDecrypt(key, nonce, "opis", sealed, otherTag); },
                 [&] {
                     return TFileEncryption::AesGcmDecrypt(QByteArray(32, 'x'), nonce, "opis", sealed, tag);
                 }})
            QVERIFY_THROWS_EXCEPTION(EFileEncryption, open());
        // 16 bytes would be a valid AES-128 key, but this step takes 32 bytes alone; the nonce of
        // 8 bytes below is refused in the same way.
        QVERIFY_THROWS_EXCEPTION(EFileEncryption,
                                 TFileEncryption::AesGcmEncrypt(QByteArray(16, 'k'), nonce, "", "x", tag));
        QVERIFY_THROWS_EXCEPTION(
            EFileEncryption, TFileEncryption::AesGcmDecrypt(key, QByteArray(8, 'n'), "opis", sealed, tag));
    }

    void deploymentSecretIsCreatedOnceOwnerOnly()
    {
        // Sealing needs the secret, so this first use is enough to make the settings file. Later
        // calls must return the same secret, or what was sealed before could no longer be opened.
        const QByteArray envelope = TDeploymentSettings::Encrypt(QByteArray("dane"));
        const QString fileName = TDeploymentSettings::FileName();
        QVERIFY(QFileInfo::exists(fileName));
        // The mask picks out reading by group and others and writing by others; the empty set on
        // the right says that none of these may be granted.
        QCOMPARE(QFileInfo(fileName).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QByteArray secret = TDeploymentSettings::EnvelopeSecret();
        QCOMPARE(secret.size(), 32);
        QCOMPARE(TDeploymentSettings::EnvelopeSecret(), secret);
        QCOMPARE(TDeploymentSettings::Decrypt(envelope), QByteArray("dane"));
        // Opening the envelope directly with the secret shows that the settings class adds no
        // format of its own around it.
        QCOMPARE(TFileEncryption::Decrypt(envelope, secret), QByteArray("dane"));
        // WipeBytes also empties the array, so the secret cannot be used after this line.
        WipeBytes(secret);
        QVERIFY(secret.isEmpty());
    }

    // A settings file that exists without a readable secret is damaged: refused with its name,
    // left as it is, no new secret. Only a file an administrator wrote with known settings alone
    // gets a secret added.
    void damagedDeploymentSettingsKeepTheirSecret_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("random bytes") << TFileEncryption::RandomBytes(300) << true;
        // The secret itself is whole in this row and the next, but its section or key is misspelt.
        // It must count as unreadable, and must not be taken for a file without a secret.
        QTest::newRow("section mangled")
            << QByteArray("[Wdrozeni]\r\nEnvelopeSecret=" + Secret.toBase64() + "\r\n") << true;
        QTest::newRow("key mangled") << QByteArray("[Wdrozenie]\r\nEnvelopeSecre=" + Secret.toBase64() +
                                                   "\r\n")
                                     << true;
        // The file breaks off in the middle of the key name. The known setting before it is not
        // enough to treat the file as one written by hand.
        QTest::newRow("secret line lost")
            << QByteArray("[Wdrozenie]\r\nServiceAddress=https://serwis.example/api/\r\nEnvelope") << true;
        QTest::newRow("written by hand before the first start")
            << QByteArray("; ustawienia\r\n[Wdrozenie]\r\nInitialAdminPassword=Start#2024\r\n") << false;
    }

    void damagedDeploymentSettingsKeepTheirSecret()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, refused);
        const QString fileName = TDeploymentSettings::FileName();
        // A failing check returns before the removal at the end, so a file from an earlier row or
        // test may still be here.
        QFile::remove(fileName);
        QVERIFY(WriteFileAtomic(fileName, content));
        if (refused) {
            try {
                // Needs the secret and so meets the damaged file. Making a new one at this point
                // would cut off the data sealed under the old secret.
                TDeploymentSettings::Encrypt(QByteArray("dane"));
                QFAIL("a new secret was made");
            } catch (const EDeploymentSettings& e) {
                QCOMPARE(e.Message(),
                         QStringLiteral("Plik ustawień wdrożenia \"") + fileName +
                             QStringLiteral(
                                 "\" jest uszkodzony - brak w nim czytelnego ustawienia EnvelopeSecret. "
                                 "Bez niego nie można odczytać zaszyfrowanych plików i ustawień tego "
                                 "komputera; przywróć ten plik z kopii zapasowej. Nowy sekret nie "
                                 "został utworzony."));
            }
            QFile file(fileName);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Compared byte for byte, so even a rewrite that kept the meaning would fail.
            QCOMPARE(file.readAll(), content);
        } else {
            QByteArray secret = TDeploymentSettings::EnvelopeSecret();
            QCOMPARE(secret.size(), 32);
            QCOMPARE(TDeploymentSettings::EnvelopeSecret(), secret);
            // Adding the secret must keep the setting the administrator wrote.
            QCOMPARE(TDeploymentSettings::InitialAdminPassword(), QStringLiteral("Start#2024"));
            WipeBytes(secret);
        }
        QFile::remove(fileName);
    }

    void independentImplementationInterop()
    {
        QTemporaryDir dir;
        // The directory comes from a macro that expands to a string literal and is joined to the
        // path when compiling.
        const QString script = QStringLiteral(ORVELA_TESTS_DIR "/foundation/data/envelope.py");
        QVERIFY(QFileInfo::exists(script));
        const QString ours = dir.filePath(QStringLiteral("ours.bin"));
        const QString opened = dir.filePath(QStringLiteral("opened.bin"));
        const QByteArray plain = QStringLiteral("Połączenie: hasło ąę").toUtf8();
        QFile f(ours);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(TFileEncryption::Encrypt(plain, Secret));
        // Closed before the script starts, so that the buffered bytes are in the file it reads.
        f.close();
        // An empty text means success. Otherwise the script's error output and exit code are
        // returned, so that QCOMPARE prints them; a python3 that cannot be started or runs longer
        // than 60 seconds ends here too.
        auto run = [&](const QStringList& AArgs) {
            QProcess p;
            p.start(QStringLiteral("python3"), QStringList{script} + AArgs);
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return QString::fromUtf8(p.readAllStandardError()) + QStringLiteral(" exit ") +
                       QString::number(p.exitCode());
            return QString();
        };
        // First direction: our envelope is opened by the script, with the secret passed in hex and
        // the result read from a file.
        QCOMPARE(run({QStringLiteral("decrypt"), QString::fromLatin1(Secret.toHex()), ours, opened}),
                 QString());
        QFile o(opened);
        QVERIFY(o.open(QIODevice::ReadOnly));
        QCOMPARE(o.readAll(), plain);

        const QString plainFile = dir.filePath(QStringLiteral("plain.bin"));
        const QString theirs = dir.filePath(QStringLiteral("theirs.bin"));
        QFile p(plainFile);
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write(plain);
        p.close();
        // The other direction. 100000 is the lowest count Decrypt accepts, and it differs from the
        // 600000 of Encrypt, so the test also proves that the count is read from the header.
        QCOMPARE(run({QStringLiteral("encrypt"), QString::fromLatin1(Secret.toHex()), plainFile, theirs,
                      QStringLiteral("100000")}),
                 QString());
        QFile t(theirs);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(TFileEncryption::Decrypt(t.readAll(), Secret), plain);
    }
};

ORVELA_TEST_MAIN(TestFileEncryption)
#include "tst_uFileEncryption.moc"
