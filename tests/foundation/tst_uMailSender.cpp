#include "foundation/uMailSender.h"
#include "uTestSmtpServer.h"
#include "uTestSupport.h"

#include <QTemporaryFile>

namespace {

// A complete account that passes validation. Tests start from it and spoil one field, so the
// message they get can come from that field alone.
TMailSettings Account()
{
    TMailSettings s;
    s.Host = QStringLiteral("smtp.firma.pl");
    s.Port = 587;
    s.UseSsl = true;
    s.UserName = QStringLiteral("biuro@firma.pl");
    s.Password = QStringLiteral("tajne");
    s.FromAddress = QStringLiteral("biuro@firma.pl");
    return s;
}

// Returns the message of an EMailError, or an empty string when the action finishes. An exception
// of another type is not caught here and fails the test.
QString ExceptionText(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EMailError& e) {
        return e.Message();
    }
    return QString();
}

QString CheckError(const TMailSettings& ASettings, const TMailMessage& AMessage)
{
    return ExceptionText([&] { TSmtpMailSender::CheckMessage(ASettings, AMessage); });
}

} // namespace

// Lets QTest::addColumn and QFETCH carry the settings in a QVariant. The macro specialises a Qt
// template, so it has to stand outside the namespace above.
Q_DECLARE_METATYPE(TMailSettings)

class TestMailSender : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "jan@firma.pl" << true;
        QTest::newRow("surrounding blanks") << "  jan@firma.pl  " << true;
        QTest::newRow("at first") << "@firma.pl" << false;
        QTest::newRow("two at") << "jan@fir@ma.pl" << false;
        QTest::newRow("no dot after at") << "jan.kowalski@firma" << false;
        QTest::newRow("dot right after at") << "jan@.firma.pl" << false;
        QTest::newRow("trailing dot") << "jan@firma.pl." << false;
        QTest::newRow("inner blank") << "jan kowalski@firma.pl" << false;
        // Accepted as it is, this address would start a header line of its own in the message.
        QTest::newRow("line break") << "jan@firma.pl\r\nBcc: x@y.pl" << false;
        // "@firma.pl" has 9 characters, so 246 + 9 = 255 is one too long, while 245 + 9 = 254 in
        // the next row is the longest address accepted.
        QTest::newRow("255 chars") << QString(246, QLatin1Char('a')) + "@firma.pl" << false;
        QTest::newRow("254 chars") << QString(245, QLatin1Char('a')) + "@firma.pl" << true;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(IsValidEmailAddress(address), valid);
    }

    void addressLists()
    {
        // Comma and semicolon both separate, and the blank entry between them is dropped. Joining
        // the same text gives one uniform separator, "; ".
        const QString text = QStringLiteral("  a@b.pl, ;c@d.pl  ");
        QCOMPARE(SplitMailAddresses(text), (QStringList{QStringLiteral("a@b.pl"), QStringLiteral("c@d.pl")}));
        QCOMPARE(JoinMailAddresses(text), QStringLiteral("a@b.pl; c@d.pl"));
        QVERIFY(AreValidMailAddresses(text));
        // A list of nothing but separators has no bad address in it, yet it must not count as
        // valid.
        QVERIFY(!AreValidMailAddresses(QStringLiteral(" ; , ")));
    }

    void fromHeader()
    {
        TMailSettings s = Account();
        QCOMPARE(s.FromHeader(), QStringLiteral("biuro@firma.pl"));
        // Quotes are taken out of the name. Here nothing remains, so the header falls back to the
        // bare address instead of showing an empty quoted name.
        s.FromName = QStringLiteral("\"\"");
        QCOMPARE(s.FromHeader(), QStringLiteral("biuro@firma.pl"));
        // The inner quotes go and the ends are trimmed before the whole name is quoted, so a name
        // cannot close the quotation early.
        s.FromName = QStringLiteral(" Biuro \"Varno\" ");
        QCOMPARE(s.FromHeader(), QStringLiteral("\"Biuro Varno\" <biuro@firma.pl>"));
    }

    void validationOrderAndTexts_data()
    {
        QTest::addColumn<TMailSettings>("settings");
        QTest::addColumn<QString>("message");
        TMailSettings s = Account();
        QTest::newRow("valid") << s << QString();
        // Each row stores its own copy of s, so s can be changed for the next row. It is reset to
        // Account() before a different field is spoiled.
        s.Host = QStringLiteral("  ");
        QTest::newRow("no host") << s
                                 << QStringLiteral(
                                        "Podaj serwer poczty wychodzącej (SMTP), np. smtp.twojafirma.pl.");
        s.Host = QStringLiteral("https://smtp.firma.pl");
        QTest::newRow("host with scheme")
            << s
            << QStringLiteral("Nieprawidłowa nazwa serwera SMTP - wpisz samą nazwę, np. smtp.gmail.com.");
        s = Account();
        s.Port = 0;
        QTest::newRow("port 0") << s << QStringLiteral("Podaj port serwera SMTP (zwykle 465 albo 587).");
        s.Port = 65536;
        QTest::newRow("port 65536") << s << QStringLiteral("Podaj port serwera SMTP (zwykle 465 albo 587).");
        s = Account();
        s.FromAddress = QStringLiteral("biuro");
        QTest::newRow("sender") << s
                                << QStringLiteral("Podaj prawidłowy adres e-mail nadawcy (skrzynka firmy).");
        s = Account();
        s.Password.clear();
        QTest::newRow("user without password")
            << s
            << QStringLiteral(
                   "Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga logowania).");
        // The user name is still set, and that is what makes encryption compulsory. Without a
        // login the same flag is accepted, as sendsToLoopbackSink relies on.
        s = Account();
        s.UseSsl = false;
        QTest::newRow("login without TLS")
            << s
            << QStringLiteral("Logowanie do serwera SMTP wymaga szyfrowania połączenia - zaznacz SSL/TLS "
                              "(port 465, albo 587 z STARTTLS).");
        s = Account();
        s.FromName = QStringLiteral("Biuro\r\nBcc: x@y.pl");
        QTest::newRow("name with line break")
            << s
            << QStringLiteral(
                   "Nazwa nadawcy nie może zawierać znaków końca wiersza ani innych znaków sterujących.");
    }
    void validationOrderAndTexts()
    {
        QFETCH(TMailSettings, settings);
        QFETCH(QString, message);
        QCOMPARE(ValidateMailSettings(settings), message);
    }

    void messageChecks()
    {
        // One message is repaired step by step: each fault is corrected before the next is added,
        // so every comparison meets a single fault.
        TMailMessage m;
        m.ToAddress = QStringLiteral(" ; ");
        QCOMPARE(CheckError(Account(), m), QStringLiteral("Podaj prawidłowy adres e-mail odbiorcy."));
        m.ToAddress = QStringLiteral("jan@firma.pl");
        m.CcAddress = QStringLiteral("zly adres");
        QCOMPARE(CheckError(Account(), m), QStringLiteral("Nieprawidłowy adres kopii wiadomości."));
        m.CcAddress.clear();
        m.Subject = QStringLiteral("Kod\nBcc: x@y.pl");
        QCOMPARE(CheckError(Account(), m),
                 QStringLiteral("Temat wiadomości nie może zawierać znaków końca wiersza."));
        m.Subject = QStringLiteral("Kod");
        m.Attachments << QStringLiteral("/nie/ma/takiego.pdf");
        QCOMPARE(CheckError(Account(), m), QStringLiteral("Brak pliku załącznika: /nie/ma/takiego.pdf"));
    }

    void serverAddressAndTls()
    {
        // UseSsl stays true for both ports. The port picks the scheme: 465 speaks TLS from the
        // first byte, 587 starts plain and goes over to TLS by STARTTLS.
        TMailSettings s = Account();
        s.Port = 465;
        QCOMPARE(TSmtpMailSender::ServerUrl(s), QStringLiteral("smtps://smtp.firma.pl:465"));
        s.Port = 587;
        QCOMPARE(TSmtpMailSender::ServerUrl(s), QStringLiteral("smtp://smtp.firma.pl:587"));
    }

    void encodedHeaders()
    {
        QCOMPARE(EncodeMailHeader(QStringLiteral("Kod resetu")), QStringLiteral("Kod resetu"));
        const QString encoded = EncodeMailHeader(QStringLiteral("Zażółć gęślą jaźń"));
        QVERIFY(encoded.startsWith(QStringLiteral("=?UTF-8?B?")));
        // The prefix "=?UTF-8?B?" takes 10 characters and the closing "?=" takes 2, hence mid(10,
        // size - 12). This works while the text comes out as a single encoded word.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(encoded.mid(10, encoded.size() - 12).toLatin1())),
                 QStringLiteral("Zażółć gęślą jaźń"));
    }

    void sendsToLoopbackSink()
    {
        TTestSmtpServer sink;
        TMailSettings s;
        // No user name is given, so plain SMTP passes validation and no login is attempted.
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = sink.Port();
        s.UseSsl = false;
        s.FromAddress = QStringLiteral("biuro@firma.pl");
        s.FromName = QStringLiteral("Biuro Łódź");
        s.CopyToSelf = true;
        TMailMessage m;
        m.ToAddress = QStringLiteral("jan@firma.pl, anna@firma.pl");
        m.CcAddress = QStringLiteral("kierownik@firma.pl");
        m.Subject = QStringLiteral("Kod resetu hasła");
        m.Body = QStringLiteral("Twój kod: 123456\nWażny 15 minut.");
        QTemporaryFile attachment;
        QVERIFY(attachment.open());
        attachment.write("PDF");
        // The sender gets only the file name, so the bytes must leave this object's buffer before
        // the file is read.
        attachment.flush();
        m.Attachments << attachment.fileName();
        CreateMailSender()->Send(s, m);
        sink.Finish();

        QCOMPARE(sink.MailFrom, QByteArray("<biuro@firma.pl>"));
        // The envelope order is To, Cc, then the copy to the sender. That last one appears in no
        // header, which the check for "Bcc" confirms.
        QCOMPARE(sink.Recipients, (QList<QByteArray>{"<jan@firma.pl>", "<anna@firma.pl>",
                                                     "<kierownik@firma.pl>", "<biuro@firma.pl>"}));
        const QByteArray data = sink.Data;
        // The comma typed between the addresses has become "; ".
        QVERIFY(data.contains("To: jan@firma.pl; anna@firma.pl\r\n"));
        QVERIFY(data.contains("Cc: kierownik@firma.pl\r\n"));
        QVERIFY(!data.contains("Bcc"));
        // Only the name is encoded; the address beside it stays plain.
        QVERIFY(data.contains(
            ("From: " + EncodeMailHeader(QStringLiteral("Biuro Łódź")) + " <biuro@firma.pl>\r\n").toUtf8()));
        QVERIFY(data.contains(
            ("Subject: " + EncodeMailHeader(QStringLiteral("Kod resetu hasła")) + "\r\n").toUtf8()));
        QVERIFY(data.contains("Content-Type: text/plain; charset=utf-8"));
        QVERIFY(data.contains("Content-Transfer-Encoding: quoted-printable"));
        // In quoted-printable ó is =C3=B3 and ż is =C5=BC, the UTF-8 bytes of each. The lone LF of
        // the body is sent as CR LF.
        QVERIFY(data.contains("Tw=C3=B3j kod: 123456\r\nWa=C5=BCny 15 minut."));
        QVERIFY(data.contains("filename=\"" + QFileInfo(attachment.fileName()).fileName().toUtf8() + "\""));
    }

    // Login travels only inside TLS: STARTTLS first, the server's certificate and name verified.
    void logsInOverStartTls()
    {
        TTestSmtpServer server(true);
        TMailSettings s = Account();
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.Port();
        s.CopyToSelf = false;
        TMailMessage m;
        m.ToAddress = QStringLiteral("jan@firma.pl");
        m.Subject = QStringLiteral("Test");
        m.Body = QStringLiteral("Treść");
        // The server's own CA file is what lets its certificate pass here;
        // refusesAnUntrustedServer leaves it out.
        TSmtpMailSender(server.CaFile()).Send(s, m);
        server.Finish();

        // Index 1 is the second command received, so the upgrade comes before any login. With
        // fewer commands value() returns an empty default and the comparison fails.
        QCOMPARE(server.Commands.value(1), QByteArray("STARTTLS"));
        QCOMPARE(server.UserName, QByteArray("biuro@firma.pl"));
        QCOMPARE(server.Password, QByteArray("tajne"));
        QVERIFY(server.DataOverTls);
        QCOMPARE(server.Recipients, QList<QByteArray>{"<jan@firma.pl>"});
    }

    // A server whose certificate nothing vouches for gets neither the password nor the mail.
    void refusesAnUntrustedServer()
    {
        TTestSmtpServer server(true);
        TMailSettings s = Account();
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.Port();
        TMailMessage m;
        m.ToAddress = QStringLiteral("jan@firma.pl");
        // The account has a login and the server offers TLS as above, so the missing CA file is
        // the difference that stops the sending.
        const QString error = ExceptionText([&] { TSmtpMailSender().Send(s, m); });
        server.Finish();
        QVERIFY(error.startsWith(QStringLiteral("Nie udało się wysłać wiadomości: ")));
        QVERIFY(server.Password.isEmpty());
        QVERIFY(server.Data.isEmpty());
    }

    void unreachableServerGivesTheAdvice()
    {
        const int port = TTestSmtpServer::ClosedPort();
        TMailSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = port;
        s.UseSsl = false;
        s.FromAddress = QStringLiteral("biuro@firma.pl");
        TMailMessage m;
        m.ToAddress = QStringLiteral("jan@firma.pl");
        try {
            CreateMailSender()->Send(s, m);
            QFAIL("sending to a closed port succeeded");
        } catch (const EMailError& e) {
            // The middle of the message carries the cause, which can differ between systems, so
            // only the fixed beginning and the advice at the end are compared.
            QVERIFY(e.Message().startsWith(QStringLiteral("Nie udało się wysłać wiadomości: ")));
            QVERIFY(e.Message().endsWith(QStringLiteral(
                " Sprawdź ustawienia poczty (serwer, port, szyfrowanie, użytkownik i hasło).")));
        }
    }
};

ORVELA_TEST_MAIN(TestMailSender)
#include "tst_uMailSender.moc"
