/*
 * Checks how a CEIDG token goes into the program parameters and comes back. Each test opens its
 * own parameters database, saves or plants a value under "ceidg_token", and reads it through
 * LoadCeidgToken, which reports a bad value as text in its error argument, while SaveCeidgToken
 * throws. The row function pairs damaged values with the reason expected for each.
 */
#include "uTestSupport.h"

#include "admindata/uCeidgSettings.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uFileEncryption.h"
#include "uParametersDatabase.h"

class TestCeidgSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The table holds Base64 of an envelope of the deployment's secret, never the token; blanks
    // around the token are not kept, and a blank token removes the value.
    void storedOnlySealed()
    {
        TParametersDatabase db;
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.tajny.token");
        SaveCeidgToken(db.Parameters.get(), QStringLiteral("  ") + token + QStringLiteral(" "));
        const QString stored = db.Parameters->GetString(QStringLiteral("ceidg_token"));
        QVERIFY(!stored.contains(QStringLiteral("tajny")));
        const QByteArray envelope = QByteArray::fromBase64(stored.toLatin1());
        // QByteArray::fromBase64 skips foreign characters by default, so encoding the bytes again
        // and comparing is what proves the stored text is clean Base64.
        QCOMPARE(envelope.toBase64(), stored.toLatin1());
        QVERIFY(envelope.startsWith("VRNE"));
        QVERIFY(!envelope.contains("tajny"));
        // Opening the envelope directly shows that the blanks were cut before encryption, not
        // while loading.
        QCOMPARE(QString::fromUtf8(TDeploymentSettings::Decrypt(envelope)), token);
        QString error;
        QCOMPARE(LoadCeidgToken(db.Parameters.get(), error), token);
        QVERIFY(error.isEmpty());

        SaveCeidgToken(db.Parameters.get(), QStringLiteral("   "));
        QVERIFY(!db.Parameters->Exists(QStringLiteral("ceidg_token")));
        QCOMPARE(LoadCeidgToken(db.Parameters.get(), error), QString());
        QVERIFY(error.isEmpty());
        SaveCeidgToken(db.Parameters.get(), QString()); // nothing to remove
        QVERIFY(!db.Parameters->Exists(QStringLiteral("ceidg_token")));
    }

    void lengthAndMissingStore()
    {
        TParametersDatabase db;
        SaveCeidgToken(db.Parameters.get(), QString(2000, QLatin1Char('t')));
        QString error;
        QCOMPARE(LoadCeidgToken(db.Parameters.get(), error).size(), 2000);
        QCOMPARE(
            ExceptionMessage([&] { SaveCeidgToken(db.Parameters.get(), QString(2001, QLatin1Char('t'))); }),
            QStringLiteral("Token CEIDG może mieć najwyżej 2000 znaków."));
        // The refused save of 2001 characters has left the earlier token of 2000 in place.
        QCOMPARE(LoadCeidgToken(db.Parameters.get(), error).size(), 2000);

        // Without a store, loading gives an empty token and no error, while saving throws.
        QCOMPARE(LoadCeidgToken(nullptr, error), QString());
        QVERIFY(error.isEmpty());
        QCOMPARE(ExceptionMessage([] { SaveCeidgToken(nullptr, QStringLiteral("t")); }),
                 QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    }

    // A value that does not open reads as no token with the reason; a new token replaces it.
    void damagedValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("reason");
        const QByteArray otherSecret(32, 'x');
        // A lenient decoder would drop these characters and return empty data, so the expected
        // reason needs a strict check.
        QTest::newRow("not Base64") << "###"
                                    << "Nieprawidłowy zapis Base64.";
        // An empty reason means that the test checks just the common opening and that some further
        // text follows it.
        QTest::newRow("another installation's secret")
            << QString::fromLatin1(TFileEncryption::Encrypt("token", otherSecret).toBase64()) << "";
        QTest::newRow("no envelope") << QString::fromLatin1(QByteArray("token w jawnej postaci").toBase64())
                                     << "";
        // The bytes FF FE cannot occur in UTF-8, so this envelope opens correctly and fails at the
        // later text conversion.
        QTest::newRow("not UTF-8") << QString::fromLatin1(TDeploymentSettings::Encrypt("\xff\xfe").toBase64())
                                   << "Token nie jest tekstem UTF-8.";
    }
    void damagedValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, reason);
        TParametersDatabase db;
        db.Parameters->SetString(QStringLiteral("ceidg_token"), stored);
        QString error;
        QCOMPARE(LoadCeidgToken(db.Parameters.get(), error), QString());
        const QString prefix =
            QStringLiteral("Nie można odczytać zapisanego tokenu CEIDG (dane uszkodzone lub zapisane innym "
                           "programem) - wpisz token ponownie w „Parametrach programu”. ");
        QVERIFY2(error.startsWith(prefix) && error.size() > prefix.size(), qPrintable(error));
        if (!reason.isEmpty())
            QCOMPARE(error, prefix + reason);
        // DecodeCeidgToken throws the same full text that LoadCeidgToken hands back in its error
        // argument.
        QVERIFY(ExceptionMessage([&] { DecodeCeidgToken(stored); }) == error);

        SaveCeidgToken(db.Parameters.get(), QStringLiteral("nowy"));
        // The error still holds the text of the failed load, so finding it empty afterwards proves
        // that a successful load clears it.
        QCOMPARE(LoadCeidgToken(db.Parameters.get(), error), QStringLiteral("nowy"));
        QVERIFY(error.isEmpty());
    }
};

ORVELA_TEST_MAIN(TestCeidgSettings)
#include "tst_uCeidgSettings.moc"
