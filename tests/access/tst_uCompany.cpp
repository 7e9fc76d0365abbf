/*
 * Checks the company rules that need no database: identifier checksums, the clean-up of typed
 * text, the order and wording of validation errors, and the kind and list helpers. Two of the
 * tests are table-driven: a _data slot fills the rows and its namesake runs once for each row.
 * Validation rows mostly start from one valid company and break a single field, so the reported
 * field points at the rule under test. Dates are judged against a fixed day, so the results do not
 * depend on when the tests run.
 */
#include "access/uCompany.h"
#include "uTestSupport.h"

namespace {

const QDate Today(2026, 12, 17);

// A business that passes validation as it stands. Its NIP is written with blanks, so a test that
// uses it also goes through the digit clean-up; callers change the copy they get.
TCompany Business()
{
    TCompany c;
    InitCompany(c, ckBusiness);
    c.ShortName = QStringLiteral("Varno");
    c.Name = QStringLiteral("Varno Sp. z o.o.");
    c.Nip = QStringLiteral("123 456 32 18");
    return c;
}

} // namespace

// Qt Test keeps column values through the meta-type system, so TCompany is declared to it before
// addColumn and QFETCH use it; the macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TCompany)

class TestCompany : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void identifiers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The weights 6 5 7 2 3 4 5 6 7 over 123456321 give 118, and 118 % 11 = 8, the last digit.
        // The next row ends in 9 and so fails.
        QTest::newRow("NIP ok") << "nip"
                                << "1234563218" << true;
        QTest::newRow("NIP wrong check digit") << "nip"
                                               << "1234563219" << false;
        // The sum is 230 and 230 % 11 = 10, which no single digit can match, so such a number is
        // invalid whatever its last digit.
        QTest::newRow("NIP remainder 10") << "nip"
                                          << "1234567890" << false; // sum % 11 == 10
        QTest::newRow("NIP leading zero") << "nip"
                                          << "0234563218" << false;
        QTest::newRow("NIP second and third zero") << "nip"
                                                   << "1004563218" << false;
        QTest::newRow("NIP 9 digits") << "nip"
                                      << "123456321" << false;
        QTest::newRow("REGON 9") << "regon"
                                 << "123456785" << true;
        QTest::newRow("REGON 9 wrong") << "regon"
                                       << "123456786" << false;
        // A 14-digit REGON is checked twice: its first nine digits must form a valid short number,
        // and the thirteen leading digits with their own weights give 260, where 260 % 11 = 7 is
        // the last digit.
        QTest::newRow("REGON 14 ok") << "regon"
                                     << "12345678512347" << true;
        QTest::newRow("REGON 14 own digit wrong") << "regon"
                                                  << "12345678512348" << false;
        QTest::newRow("REGON 14 first nine wrong") << "regon"
                                                   << "12345678612347" << false;
        // The sum is 8 + 35 = 43 and 43 % 11 = 10. Unlike NIP, REGON turns a remainder of 10 into
        // check digit 0, so the same number ending in 1 fails.
        QTest::newRow("REGON remainder 10 needs 0") << "regon"
                                                    << "100000050" << true;
        QTest::newRow("REGON remainder 10, digit 1") << "regon"
                                                     << "100000051" << false;
        QTest::newRow("REGON 10 digits") << "regon"
                                         << "1234567850" << false;
        QTest::newRow("BDO leading zeros") << "bdo"
                                           << "000012345" << true;
        QTest::newRow("BDO 8") << "bdo"
                               << "12345678" << false;
        QTest::newRow("BDO 10") << "bdo"
                                << "1234567890" << false;
        QTest::newRow("mail ok") << "email"
                                 << "jan@firma.pl" << true;
        QTest::newRow("mail no dot") << "email"
                                     << "jan@firma" << false;
        QTest::newRow("mail blank") << "email"
                                    << "jan kowalski@firma.pl" << false;
        QTest::newRow("mail two at") << "email"
                                     << "a@b@c.pl" << false;
        // The part from the @ on has 12 characters, so 244 + 12 = 256 is one over the limit, and
        // the next row's 243 + 12 = 255 just fits.
        QTest::newRow("mail 256") << "email" << QString(244, QLatin1Char('a')) + "@example.com" << false;
        QTest::newRow("mail 255") << "email" << QString(243, QLatin1Char('a')) + "@example.com" << true;
    }
    void identifiers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        if (kind == QLatin1String("nip"))
            QCOMPARE(IsValidNip(text), valid);
        else if (kind == QLatin1String("regon"))
            QCOMPARE(IsValidRegon(text), valid);
        else if (kind == QLatin1String("bdo"))
            QCOMPARE(IsValidBdo(text), valid);
        else
            QCOMPARE(IsValidEmail(text), valid);
    }

    void normalisation()
    {
        TCompany c = Business();
        c.ShortName = QStringLiteral("  Varno\t");
        c.Regon = QStringLiteral(" 123-456-785 ");
        c.Bdo = QStringLiteral("000 012 345");
        c.Email = QStringLiteral(" Jan.Kowalski@Firma.PL ");
        c.Phone = QStringLiteral(" +48 600 100 200 ");
        c.BirthDate = QDateTime(QDate(1980, 5, 6), QTime(13, 45));
        const TCompany n = NormalizeCompany(c);
        QCOMPARE(n.ShortName, QStringLiteral("Varno"));
        QCOMPARE(n.Nip, QStringLiteral("1234563218"));
        QCOMPARE(n.Regon, QStringLiteral("123456785"));
        QCOMPARE(n.Bdo, QStringLiteral("000012345"));
        QCOMPARE(n.Email, QStringLiteral("jan.kowalski@firma.pl"));
        QCOMPARE(n.Phone, QStringLiteral("+48600100200"));
        QCOMPARE(n.BirthDate, QDateTime(QDate(1980, 5, 6), QTime(0, 0)));
        QCOMPARE(n.FormattedNip(), QStringLiteral("123-456-32-18"));
        QCOMPARE(CompanyIdentity(c), QStringLiteral("1234563218"));
        // The kind decides what identifies a company: the NIP digits for a business, the
        // lower-case e-mail for revenue records. The same data therefore gives a different
        // identity after the switch, although the NIP is still filled in.
        c.Kind = ckRevenueRecords;
        QCOMPARE(CompanyIdentity(c), QStringLiteral("jan.kowalski@firma.pl"));
        // A right-to-left mark in a name would turn the NIP shown after it round; a line break
        // would split the line.
        TCompany pasted = Business();
        pasted.ShortName = QStringLiteral("Alfa\u202E\u2067");
        // Both line-break characters vanish without leaving a blank, which is why the expected
        // name reads AlfaSp. with no gap.
        pasted.Name = QStringLiteral("Alfa\r\nSp. z o.o.\u200F\u061C\u2028");
        pasted.AddressLine1 = QStringLiteral("ul. Długa 1\u0085");
        pasted.Email = QStringLiteral("biuro@alfa.pl\u202D");
        const TCompany clean = NormalizeCompany(pasted);
        QCOMPARE(clean.ShortName, QStringLiteral("Alfa"));
        QCOMPARE(clean.Name, QStringLiteral("AlfaSp. z o.o."));
        QCOMPARE(clean.AddressLine1, QStringLiteral("ul. Długa 1"));
        QCOMPARE(clean.Email, QStringLiteral("biuro@alfa.pl"));
        // Ten digits are grouped 3-3-2-2 above. Four digits come back bare, and an empty NIP gives
        // an empty text, not a row of dashes.
        c.Nip = QStringLiteral("12-34");
        QCOMPARE(c.FormattedNip(), QStringLiteral("1234"));
        c.Nip.clear();
        QCOMPARE(c.FormattedNip(), QString());
    }

    void validationOrderAndTexts_data()
    {
        QTest::addColumn<TCompany>("company");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        TCompany c = Business();
        QTest::newRow("valid") << c << int(cpfNone) << QString();
        // Two faults at once: the result holds one field and one message, so this row fixes that
        // the short name is checked before the NIP.
        c.ShortName = QStringLiteral("   ");
        c.Nip = QStringLiteral("123-456-32-19");
        QTest::newRow("blank short name hides a wrong NIP")
            << c << int(cpfShortName)
            << QStringLiteral("Podaj skróconą nazwę firmy - pokazywana na liście firm.");
        c = Business();
        c.ShortName = QString(101, QLatin1Char('x'));
        QTest::newRow("short name 101")
            << c << int(cpfShortName) << QStringLiteral("Skrócona nazwa może mieć najwyżej 100 znaków.");
        c = Business();
        c.Nip = QStringLiteral("123-456-32-19");
        QTest::newRow("wrong NIP") << c << int(cpfNip)
                                   << QStringLiteral("NIP 123-456-32-19 jest niepoprawny - sprawdź cyfry.");
        c.Nip.clear();
        QTest::newRow("business without NIP")
            << c << int(cpfNip) << QStringLiteral("Podaj NIP firmy (10 cyfr).");
        c = Business();
        c.Regon = QStringLiteral("123-456-786");
        QTest::newRow("REGON")
            << c << int(cpfRegon)
            << QStringLiteral(
                   "REGON 123456786 jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry.");
        c = Business();
        c.Bdo = QStringLiteral("12345678");
        QTest::newRow("BDO")
            << c << int(cpfBdo)
            << QStringLiteral("Numer rejestrowy BDO 12345678 jest niepoprawny - ma 9 cyfr (np. 000012345).");
        c = Business();
        c.Kind = ckRevenueRecords;
        // Revenue records pass the NIP check without a NIP, so the missing e-mail is what gets
        // reported; c keeps this kind for the bad address below.
        c.Nip.clear();
        QTest::newRow("revenue records without e-mail")
            << c << int(cpfEmail)
            << QStringLiteral("Podaj adres e-mail - wyróżnia ewidencję przychodów na liście firm.");
        c.Email = QStringLiteral("jan@firma");
        QTest::newRow("bad e-mail") << c << int(cpfEmail) << QStringLiteral("Adres e-mail jest niepoprawny.");
        c = Business();
        c.BirthDate = Today.addDays(1).startOfDay();
        QTest::newRow("born tomorrow")
            << c << int(cpfBirthDate) << QStringLiteral("Data urodzenia jest niepoprawna.");
        // Today is the last day allowed. The hour 23:00 does not push it past the limit, because
        // only the date counts.
        c.BirthDate = QDateTime(Today, QTime(23, 0));
        QTest::newRow("born today") << c << int(cpfNone) << QString();
        c = Business();
        // Without blanks this is a plus and 16 digits, 17 characters against a limit of 16.
        c.Phone = QStringLiteral("+48 600 100 200 300 45");
        QTest::newRow("phone 17") << c << int(cpfPhone)
                                  << QStringLiteral("Telefon bez spacji może mieć najwyżej 16 znaków.");
        c = Business();
        c.CorrAddressLine2 = QStringLiteral("00-001 Warszawa");
        QTest::newRow("second correspondence line alone")
            << c << int(cpfCorrAddressLine1)
            << QStringLiteral(
                   "Uzupełnij pierwszą linię adresu do korespondencji (ulica i numer) albo usuń drugą.");
        c = Business();
        // A year ahead means 366 days here: that day still passes and the 367th fails. At the
        // other end the last day of 1899 is refused.
        c.StartDate = Today.addDays(367).startOfDay();
        QTest::newRow("start 367 days ahead")
            << c << int(cpfStartDate)
            << QStringLiteral(
                   "Data rozpoczęcia działalności jest niepoprawna (od 1900 roku do roku naprzód).");
        c.StartDate = Today.addDays(366).startOfDay();
        QTest::newRow("start 366 days ahead") << c << int(cpfNone) << QString();
        c.StartDate = QDate(1899, 12, 31).startOfDay();
        QTest::newRow("start 1899")
            << c << int(cpfStartDate)
            << QStringLiteral(
                   "Data rozpoczęcia działalności jest niepoprawna (od 1900 roku do roku naprzód).");
        c = Business();
        c.ZusShortName = QString(32, QLatin1Char('z'));
        QTest::newRow("ZUS name 32")
            << c << int(cpfZusShortName)
            << QStringLiteral("Nazwa skrócona w ZUS może mieć najwyżej 31 znaków - wpisz ją tak jak "
                              "w ZUS (PUE/eZUS, dane płatnika).");
        c = Business();
        c.Commune = QString(37, QLatin1Char('g'));
        QTest::newRow("commune 37") << c << int(cpfCommune)
                                    << QStringLiteral("Gmina może mieć najwyżej 36 znaków.");
    }
    void validationOrderAndTexts()
    {
        QFETCH(TCompany, company);
        QFETCH(int, field);
        QFETCH(QString, message);
        const TCompanyValidationResult result = ValidateCompany(company, Today);
        QCOMPARE(result.Message, message);
        QCOMPARE(int(result.Field), field);
        QCOMPARE(result.HasError(), !message.isEmpty());
    }

    void kindsAndLists()
    {
        QCOMPARE(CompanyKindValue(ckRevenueRecords), 2);
        QCOMPARE(CompanyKindFromValue(1), ckBusiness);
        // 0 and 3 lie just outside the two stored values 1 and 2. QFAIL leaves the test at once,
        // so a value accepted by mistake cannot slip through, and an exception of another type is
        // not caught here.
        for (int bad : {0, 3}) {
            try {
                CompanyKindFromValue(bad);
                QFAIL("an unknown kind was accepted");
            } catch (const EArgumentOutOfRangeException& e) {
                QCOMPARE(e.Message(), QStringLiteral("Nieznany rodzaj firmy: %1.").arg(bad));
            }
        }
        QCOMPARE(CompanyKindText(ckRevenueRecords),
                 QStringLiteral("Ewidencja przychodów (bez rozliczeń z US)"));
        SetCompanyKindCaptions({QStringLiteral("Firma"), QString()});
        QCOMPARE(CompanyKindText(ckBusiness), QStringLiteral("Firma"));
        SetCompanyKindCaptions({});
        TCompanies list;
        QCOMPARE(IndexOfCompany(list, 1), -1);
        TCompany c = Business();
        // Id 7 ends up at index 0: the search goes by Id and returns the position.
        c.Id = 7;
        AddCompanyToList(list, c);
        QCOMPARE(CompanyListCount(list), 1);
        QCOMPARE(IndexOfCompany(list, 7), 0);
    }
};

ORVELA_TEST_MAIN(TestCompany)
#include "tst_uCompany.moc"
