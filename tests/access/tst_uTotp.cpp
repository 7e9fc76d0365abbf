/*
 * Exercises the one-time codes of an authenticator app from secret to accepted code. A Base32
 * secret and the number of a 30-second step give a code; TotpVerify compares a typed code with the
 * steps around the given time and reports the one that matched. The caller hands that step back as
 * the last accepted one, which is how a used code is refused later, and 0 stands for none so far.
 * Key formatting, the otpauth address and recovery codes are checked as well.
 */
#include "access/uTotp.h"
#include "uTestSupport.h"

#include <QRegularExpression>

namespace {
// 20 bytes are 160 bits, which is exactly 32 letters of 5 bits, so no padding arises.
const QString RfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"); // "12345678901234567890"

QDateTime Utc(qint64 ASeconds)
{
    return QDateTime::fromSecsSinceEpoch(ASeconds, Qt::UTC);
}
} // namespace

class TestTotp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rfcVectors_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("code");
        QTest::newRow("59") << qint64(59) << QStringLiteral("287082");
        // 1111111109 / 30 gives step 37037036 and 1111111111 / 30 gives 37037037: two seconds
        // apart, yet with different codes. The leading zero shows why codes are text and not
        // numbers.
        QTest::newRow("1111111109") << qint64(1111111109) << QStringLiteral("081804");
        QTest::newRow("1111111111") << qint64(1111111111) << QStringLiteral("050471");
        QTest::newRow("1234567890") << qint64(1234567890) << QStringLiteral("005924");
        QTest::newRow("2000000000") << qint64(2000000000) << QStringLiteral("279037");
        // Too large for 32 bits, so the seconds have to stay 64-bit all the way.
        QTest::newRow("20000000000") << qint64(20000000000) << QStringLiteral("353130");
    }
    void rfcVectors()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, code);
        QCOMPARE(Base32Encode(QByteArray("12345678901234567890")), RfcSecret);
        QCOMPARE(TotpCode(RfcSecret, TotpTimeStep(Utc(seconds)), 6), code);
        qint64 step = -1;
        QVERIFY(TotpVerify(RfcSecret, code, Utc(seconds), 0, step));
        QCOMPARE(step, seconds / 30);
        // Replay: the accepted step never counts again.
        QVERIFY(!TotpVerify(RfcSecret, code, Utc(seconds), step, step));
    }

    void base32()
    {
        QCOMPARE(Base32Encode(QByteArray(20, 'x')).size(), 32);
        // 'f' is 01100110: 01100 is M, and the remaining 110 filled up to 11000 is Y.
        QCOMPARE(Base32Encode(QByteArray(1, 'f')), QStringLiteral("MY"));
        QCOMPARE(Base32Decode(QStringLiteral("my======")), QByteArray("f"));
        QCOMPARE(Base32Decode(QStringLiteral("gezd-gnbv\tgy3t qojq")), QByteArray("1234567890"));
        QVERIFY(Base32Decode(QStringLiteral(" - = ")).isEmpty());
        // Base32 uses A to Z and 2 to 7. The last item takes two bytes in UTF-8 and must come back
        // whole in the message.
        for (const char* bad : {"0", "1", "8", "9", "ą"}) {
            try {
                Base32Decode(QStringLiteral("AB") + QString::fromUtf8(bad));
                QFAIL("accepted a character outside the alphabet");
            } catch (const ETotpError& e) {
                QCOMPARE(e.Message(), QStringLiteral("Niepoprawny znak „") + QString::fromUtf8(bad) +
                                          QStringLiteral("” w kluczu aplikacji uwierzytelniającej."));
            }
        }
        QCOMPARE(NewTotpSecret().size(), 32);
        QVERIFY(IsValidTotpSecret(NewTotpSecret()));
    }

    void shortSecretIsNotUsable()
    {
        // 15 letters carry 75 bits, of which 72 make whole bytes.
        const QString secret = RfcSecret.left(15); // 9 bytes
        QVERIFY(!IsValidTotpSecret(secret));
        // 0 is outside the alphabet, but this check answers false and lets no ETotpError out.
        QVERIFY(!IsValidTotpSecret(QStringLiteral("0000")));
        // Starts at 5 to prove that a refusal sets the step to 0.
        qint64 step = 5;
        QVERIFY(!TotpVerify(secret, QStringLiteral("123456"), Utc(59), 0, step));
        QCOMPARE(step, 0);
        QVERIFY_THROWS_EXCEPTION(ETotpError, TotpCode(QString(), 1));
    }

    void codeNormalisationAndWindow()
    {
        const qint64 now = 1111111111;
        const qint64 t = now / 30;
        const QString current = TotpCode(RfcSecret, t);
        qint64 step = 0;
        QVERIFY(
            TotpVerify(RfcSecret, current.left(3) + QLatin1Char(' ') + current.mid(3), Utc(now), 0, step));
        // A letter voids the whole code; dropping it would turn the input into another number.
        QCOMPARE(NormalizeOtpCode(QStringLiteral("12a456")), QString());
        QVERIFY(!TotpVerify(RfcSecret, current.left(5) + QLatin1Char('a'), Utc(now), 0, step));
        // Previous and next steps pass with no step accepted yet.
        QVERIFY(TotpVerify(RfcSecret, TotpCode(RfcSecret, t - 1), Utc(now), 0, step));
        QCOMPARE(step, t - 1);
        QVERIFY(TotpVerify(RfcSecret, TotpCode(RfcSecret, t + 1), Utc(now), 0, step));
        QCOMPARE(step, t + 1);
        QVERIFY(!TotpVerify(RfcSecret, TotpCode(RfcSecret, t + 2), Utc(now), 0, step));
        // With the current step accepted only the next step's code can pass.
        QVERIFY(!TotpVerify(RfcSecret, current, Utc(now), t, step));
        // One step back lies inside the window but is older than the accepted step t, so it is
        // refused.
        QVERIFY(!TotpVerify(RfcSecret, TotpCode(RfcSecret, t - 1), Utc(now), t, step));
        QVERIFY(TotpVerify(RfcSecret, TotpCode(RfcSecret, t + 1), Utc(now), t, step));
    }

    void formatsAndAddress()
    {
        QCOMPARE(FormatTotpSecret(RfcSecret), QStringLiteral("GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ"));
        QCOMPARE(FormatTotpSecret(QStringLiteral("gezd gnbvgy3t qojqgezdgnbv gy3tqojq")),
                 QStringLiteral("GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ"));
        // A colon parts issuer and account in the label, so it is taken out of the account name.
        // Blanks become %20 and not a plus sign.
        QCOMPARE(
            TotpKeyUri(QStringLiteral(" Varno Orvela "), QStringLiteral("jan:kowalski"),
                       QStringLiteral("gezd gnbv")),
            QStringLiteral("otpauth://totp/Varno%20Orvela:jankowalski?secret=GEZDGNBV&issuer=Varno%20Orvela"
                           "&algorithm=SHA1&digits=6&period=30"));
        QCOMPARE(UrlEncodeUtf8(QStringLiteral("Łódź-1.~_")), QStringLiteral("%C5%81%C3%B3d%C5%BA-1.~_"));
    }

    void recoveryCodes()
    {
        const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{4}$"));
        // Repeated because a lost leading zero would show up in just some of the random codes.
        for (int i = 0; i < 50; ++i)
            QVERIFY(form.match(NewRecoveryCode()).hasMatch());
        QCOMPARE(RecoveryCodeHash(QStringLiteral("1234-5678")),
                 QStringLiteral("ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f"));
        QCOMPARE(RecoveryCodeHash(QStringLiteral("12345678")), RecoveryCodeHash(QStringLiteral("1234-5678")));
        // Seven or nine digits give an empty text, not a hash.
        QCOMPARE(RecoveryCodeHash(QStringLiteral("1234567")), QString());
        QCOMPARE(RecoveryCodeHash(QStringLiteral("123456789")), QString());
        QVERIFY(SameTextConstantTime(QStringLiteral("abc"), QStringLiteral("abc")));
        QVERIFY(!SameTextConstantTime(QStringLiteral("abc"), QStringLiteral("abd")));
        QVERIFY(!SameTextConstantTime(QStringLiteral("abc"), QStringLiteral("ab")));
    }
};

ORVELA_TEST_MAIN(TestTotp)
#include "tst_uTotp.moc"
