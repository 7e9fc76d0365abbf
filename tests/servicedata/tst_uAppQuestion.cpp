/*
 * Checks the question model and its helper functions on plain values, with no database or service
 * involved: texts are cleaned, cut and validated, and threads, limits, enumeration texts, privacy
 * wording and the system description are derived from small inputs. Where a test has a _data
 * partner, Qt Test calls that partner first and then runs the test once per row, fetching the
 * columns by name. The other tests hold their values inline. Expected Polish wording is compared
 * literally, so a changed message has to be changed here as well. No test leaves state behind for
 * another.
 */
#include "uTestSupport.h"

#include "foundation/uAppDate.h"
#include "servicedata/uAppQuestion.h"

namespace {

// Sets only the number and the sender, because the thread rules tested below look at who wrote and
// in which order, not at author, time or content.
TAppQuestionEntry Entry(int AId, TAppQuestionSender AFrom)
{
    TAppQuestionEntry e;
    e.Id = AId;
    e.From = AFrom;
    return e;
}

// The letter is one UTF-16 unit, so the result's size() equals ACount and the length limits can be
// hit exactly.
QString Repeat(int ACount)
{
    return QString(ACount, QLatin1Char('a'));
}

// This character lies outside the 16-bit range, so QString holds it as a surrogate pair and size()
// gives 2. Added to a text one unit short of a limit, it straddles that limit.
const QString Emoji = QStringLiteral("\U0001F600");

} // namespace

class TestAppQuestion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Any run of blanks, tabs and line breaks shrinks to one blank and the ends are trimmed: CR,
    // LF together give one blank between "wydruku" and "faktury", not two.
    void singleLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clean");
        QTest::newRow("blanks, tab, line break") << QStringLiteral("  Błąd\twydruku\r\nfaktury  za  marzec ")
                                                 << QStringLiteral("Błąd wydruku faktury za marzec");
        // QCOMPARE treats a null and an empty QString as equal, so this row does not fix which of
        // the two comes back.
        QTest::newRow("blanks only") << QStringLiteral(" \t \n") << QString();
        QTest::newRow("long run") << QStringLiteral("a      b") << QStringLiteral("a b");
    }
    void singleLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, clean);
        QCOMPARE(QuestionSingleLineText(text), clean);
    }

    void multiLine()
    {
        // Line breaks of every kind become LF, the tab a blank, the bell goes, the ends go.
        QCOMPARE(QuestionMultiLineText(QStringLiteral("\r\nPierwsza\r\ndruga\rtrzecia\tz\a tabem\x7F\r\n")),
                 QStringLiteral("Pierwsza\ndruga\ntrzecia z tabem"));
        // The length is that of the cleaned text: seven units come in, the outer blanks go and CR
        // LF becomes one LF, which leaves "ab", LF and "c", so 4.
        QCOMPARE(QuestionContentLength(QStringLiteral(" ab\r\nc ")), 4);
    }

    void cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("cut");
        // The first five units are "abc" and two blanks; blanks left at the end by the cut are
        // dropped, so the result may be shorter than the limit.
        QTest::newRow("blanks before the cut") << QStringLiteral("abc   ghi") << 5 << QStringLiteral("abc");
        // Four units are within five, so nothing is cut and the trailing blanks stay. Trimming
        // belongs to the cut, not to the function as a whole.
        QTest::newRow("shorter kept with its blanks")
            << QStringLiteral("ab  ") << 5 << QStringLiteral("ab  ");
        QTest::newRow("exact") << QStringLiteral("abcde") << 5 << QStringLiteral("abcde");
        // An emoji is two UTF-16 units: the cut through it drops it whole.
        QTest::newRow("emoji at the cut") << QStringLiteral("abcd") + Emoji << 5 << QStringLiteral("abcd");
        // Three letters and the pair make exactly five units, so the emoji stays whole and only
        // the "x" goes.
        QTest::newRow("emoji fits") << QStringLiteral("abc") + Emoji + QStringLiteral("x") << 5
                                    << QStringLiteral("abc") + Emoji;
    }
    void cut()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, cut);
        QCOMPARE(CutQuestionText(text, max), cut);
    }

    void normalizedNeverSplitsPairs()
    {
        // Author names and technical texts are cut: an emoji standing across the limit goes whole,
        // so no lone surrogate reaches the service or the database.
        TAppQuestionRequest request;
        // 99 letters and the pair make 101 units. A plain cut at 100 would keep the first half of
        // the pair, so the text has to end at 99.
        request.AuthorName = Repeat(99) + Emoji;
        // The same with a limit of 40 for the program version: 39 letters remain out of 41 units.
        request.Technical.AppVersion = Repeat(39) + Emoji;
        const TAppQuestionRequest n = request.Normalized();
        QCOMPARE(n.AuthorName, Repeat(99));
        QCOMPARE(n.Technical.AppVersion, Repeat(39));
        // Area names obey their limit of 50 in the list of areas too, not only in a request.
        QCOMPARE(QuestionAreas({Repeat(49) + Emoji}), QStringList{Repeat(49)});
    }

    // An empty error means that the request is acceptable. The rows around a limit come in pairs,
    // one at the last allowed length and one a unit above it.
    void fields_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("error");
        const QString area = QStringLiteral("Ogólne");
        const QString text = QStringLiteral("Treść");
        QTest::newRow("acceptable") << QStringLiteral("Temat") << area << text << QString();
        // Two fields are wrong here, but only one message is returned: the subject is checked
        // before the area.
        QTest::newRow("blank subject and area: the subject")
            << QStringLiteral("   ") << QString() << text << "Wpisz temat pytania.";
        QTest::newRow("no area") << QStringLiteral("Temat") << QStringLiteral(" \t") << text
                                 << "Wybierz obszar pytania.";
        // The limit applies to the cleaned subject. 154 units are typed, the four outer blanks do
        // not count, and 150 is still allowed.
        QTest::newRow("subject 150 after cleaning")
            << QStringLiteral("  ") + Repeat(150) + QStringLiteral("  ") << area << text << QString();
        QTest::newRow("subject 151") << Repeat(151) << area << text
                                     << "Temat może mieć najwyżej 150 znaków (wpisano 151).";
        // Unlike the messages for subject and content, this one does not report the typed length.
        QTest::newRow("area 51") << QStringLiteral("Temat") << Repeat(51) << text
                                 << "Obszar może mieć najwyżej 50 znaków.";
        // The leading line break is trimmed before counting, so 1002 units come down to the
        // allowed 1000.
        QTest::newRow("content 1000")
            << QStringLiteral("Temat") << area << QStringLiteral("\r\n") + Repeat(1000) << QString();
        QTest::newRow("content 1001") << QStringLiteral("Temat") << area << Repeat(1001)
                                      << "Treść może mieć najwyżej 1000 znaków (wpisano 1001).";
        // A content made only of breaks, blanks and a tab cleans to nothing and counts as missing,
        // not as too short.
        QTest::newRow("content of line breaks")
            << QStringLiteral("Temat") << area << QStringLiteral("\r\n \n\t") << "Wpisz treść.";
    }
    void fields()
    {
        QFETCH(QString, subject);
        QFETCH(QString, area);
        QFETCH(QString, content);
        QFETCH(QString, error);
        TAppQuestionRequest request;
        request.Subject = subject;
        request.Area = area;
        request.Content = content;
        // Validate() gets the raw fields, without a call of Normalized() before it, so the rows
        // also show that it judges the cleaned texts itself.
        QCOMPARE(request.Validate(), error);
    }

    // Normalized() returns a cleaned copy. Subject, area, author and technical texts become single
    // lines, while the content keeps its inner line break as LF.
    void normalized()
    {
        TAppQuestionRequest request;
        request.Subject = QStringLiteral(" Temat\tpytania ");
        request.Area = QStringLiteral(" Kadry  i płace ");
        request.Content = QStringLiteral("Linia 1\r\nLinia 2\r\n");
        request.AuthorId = 7;
        request.AuthorName = QStringLiteral(" Jan\nKowalski ");
        // The values stand in the order program version, system, database. The last has 31
        // letters, one above its limit.
        request.Technical = {QStringLiteral(" 1.2.3.4 "), QStringLiteral("Debian\n12"), Repeat(31)};
        const TAppQuestionRequest n = request.Normalized();
        QCOMPARE(n.Subject, QStringLiteral("Temat pytania"));
        QCOMPARE(n.Area, QStringLiteral("Kadry i płace"));
        QCOMPARE(n.Content, QStringLiteral("Linia 1\nLinia 2"));
        QCOMPARE(n.AuthorId, 7);
        QCOMPARE(n.AuthorName, QStringLiteral("Jan Kowalski"));
        QCOMPARE(n.Technical.Os, QStringLiteral("Debian 12"));
        QCOMPARE(n.Technical.Database, Repeat(30));
        // Summary() is called on the raw request, not on n, and still gives trimmed, single-line
        // and shortened values, so a caller need not normalize first.
        QCOMPARE(request.Technical.Summary(),
                 QStringLiteral("Wersja programu: 1.2.3.4; system: Debian 12; baza: ") + Repeat(30));
        // A part without a value is named as unknown instead of being left out, so the line keeps
        // its three parts.
        QCOMPARE(TAppQuestionTechnical().Summary(),
                 QStringLiteral("Wersja programu: nieznana; system: nieznany; baza: nieznana"));
    }

    void threads_data()
    {
        // The senders of the entries, oldest first. An empty list stands for a thread as a list
        // query delivers it, without its entries, where only LastFrom can tell who wrote last.
        QTest::addColumn<QList<int>>("from"); // 0 client, 1 maker
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("lastFrom");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<bool>("canReply");
        QTest::addColumn<bool>("canClose");
        QTest::newRow("client, maker, client")
            << QList<int>{0, 1, 0} << int(aqsAnswered) << 0 << 1 << true << true;
        // Waiting entries are the client's entries after the maker's last one. Here two follow the
        // answer, which gives 2, and no further reply is allowed, though the thread can still be
        // closed.
        QTest::newRow("client, maker, client, client")
            << QList<int>{0, 1, 0, 0} << int(aqsInProgress) << 0 << 2 << false << true;
        // A closed thread takes neither a reply nor a second closing, although the maker wrote
        // last and nothing waits.
        QTest::newRow("closed") << QList<int>{0, 1} << int(aqsClosed) << 1 << 0 << false << false;
        // With no entries to count, the number comes from LastFrom: 1 if the client wrote last, 0
        // if the maker did.
        QTest::newRow("list thread, user last") << QList<int>{} << int(aqsNew) << 0 << 1 << true << true;
        QTest::newRow("list thread, maker last")
            << QList<int>{} << int(aqsAnswered) << 1 << 0 << true << true;
    }
    void threads()
    {
        QFETCH(QList<int>, from);
        QFETCH(int, status);
        QFETCH(int, lastFrom);
        QFETCH(int, waiting);
        QFETCH(bool, canReply);
        QFETCH(bool, canClose);
        TAppQuestionThread thread;
        thread.Id = 3;
        thread.Status = TAppQuestionStatus(status);
        // The numbers of the rows are cast straight to the enumerations, so 0 and 1 must stay the
        // values of client and maker. The entries below are mapped by name instead.
        thread.LastFrom = TAppQuestionSender(lastFrom);
        for (int i = 0; i < from.size(); ++i)
            AddQuestionEntry(thread.Entries, Entry(i + 1, from[i] ? aqfVarno : aqfClient));
        QCOMPARE(thread.WaitingEntries(), waiting);
        QCOMPARE(thread.CanReply(), canReply);
        QCOMPARE(thread.CanClose(), canClose);
    }

    // An answer is new if the maker wrote last and the thread's revision is above the one last
    // read: 5 against the initial value is new, 5 against 5 is not.
    void newAnswer()
    {
        TAppQuestionThread thread;
        thread.Id = 1;
        thread.Revision = 5;
        thread.LastFrom = aqfVarno;
        QVERIFY(thread.HasNewAnswer());
        thread.ReadRevision = 5;
        QVERIFY(!thread.HasNewAnswer());
        thread.ReadRevision = 0;
        thread.LastFrom = aqfClient; // the user's own entry is no answer, even never read
        QVERIFY(!thread.HasNewAnswer());

        TAppQuestionThreads threads;
        AddQuestionThread(threads, thread);
        thread.Id = 9;
        AddQuestionThread(threads, thread);
        QCOMPARE(QuestionThreadCount(threads), 2);
        // Threads keep the order in which they were added, so number 9 is found at index 1. An
        // unknown number gives -1, which must be checked before indexing.
        QCOMPARE(IndexOfQuestionThread(threads, 9), 1);
        QCOMPARE(IndexOfQuestionThread(threads, 4), -1);
    }

    void limit_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("nextAtDays"); // from today; -100: none
        QTest::addColumn<int>("nowDays");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("summary");
        // Must equal the test's own "today" plus one day, 10 May 2026 at 9:30, because the
        // expected summary is built from it.
        const QDateTime tomorrow = QDateTime(QDate(2026, 5, 11), QTime(9, 30));
        QTest::newRow("used up, no next time")
            << 5 << 5 << -100 << 0 << true << 0 << "Wykorzystano limit 5 pytań w ciągu 14 dni";
        QTest::newRow("next time tomorrow: reached today")
            << 5 << 5 << 1 << 0 << true << 0
            << QStringLiteral("Kolejne pytanie od ") + DateTimeText(tomorrow);
        // Once the next allowed time has passed, the stored count of 5 used is out of date: one
        // question is free again although Used still equals Max.
        QTest::newRow("next time passed: free again")
            << 5 << 5 << 1 << 2 << false << 1 << "Zostało pytań: 1 z 5";
        QTest::newRow("two left") << 5 << 3 << -100 << 0 << false << 2 << "Zostało pytań: 2 z 5";
        // A maximum of 0 means that no limit is known. The default of 5 questions in 7 days then
        // applies, and both the 9 used and the 14 days set by the test are ignored.
        QTest::newRow("unknown") << 0 << 9 << -100 << 0 << false << 5 << "Limit: 5 pytań w ciągu 7 dni";
    }
    void limit()
    {
        QFETCH(int, max);
        QFETCH(int, used);
        QFETCH(int, nextAtDays);
        QFETCH(int, nowDays);
        QFETCH(bool, reached);
        QFETCH(int, remaining);
        QFETCH(QString, summary);
        const QDateTime today(QDate(2026, 5, 10), QTime(9, 30));
        TAppQuestionLimit limit;
        limit.Max = max;
        limit.Days = 14;
        limit.Used = used;
        // Without a day offset NextAt stays an invalid QDateTime, which stands for "no next time
        // given".
        if (nextAtDays != -100)
            limit.NextAt = today.addDays(nextAtDays);
        const QDateTime now = today.addDays(nowDays);
        QCOMPARE(limit.Reached(now), reached);
        QCOMPARE(limit.Remaining(now), remaining);
        QCOMPARE(limit.Summary(now), summary);
    }

    void enumerationTexts()
    {
        // Starts at a value other than the expected one, so that a parser which returned true
        // without writing its result would be noticed.
        TAppQuestionStatus status = aqsClosed;
        QVERIFY(TryQuestionStatusFromWire(QStringLiteral(" INPROGRESS "), status));
        QCOMPARE(status, aqsInProgress);
        // On an unknown text the parser returns false and also resets the result to aqsNew. A
        // caller must not expect its earlier value to survive.
        QVERIFY(!TryQuestionStatusFromWire(QStringLiteral("waiting"), status));
        QCOMPARE(status, aqsNew);
        QVERIFY(TryQuestionStatusFromDb(QStringLiteral("Zamkniete"), status));
        QCOMPARE(status, aqsClosed);
        // The database has texts of its own; the word used on the wire is refused here, so the two
        // pairs of functions cannot be swapped.
        QVERIFY(!TryQuestionStatusFromDb(QStringLiteral("closed"), status));
        // Each status must survive the way out and back in both notations, which also catches two
        // statuses sharing one text.
        for (TAppQuestionStatus s : {aqsNew, aqsInProgress, aqsAnswered, aqsClosed}) {
            TAppQuestionStatus back = aqsNew;
            QVERIFY(TryQuestionStatusFromWire(QuestionStatusToWire(s), back) && back == s);
            QVERIFY(TryQuestionStatusFromDb(QuestionStatusToDb(s), back) && back == s);
        }
        QCOMPARE(QuestionStatusCaption(aqsNew), QStringLiteral("Czeka na odpowiedź"));
        QCOMPARE(QuestionStatusToDb(aqsInProgress), QStringLiteral("w_toku"));

        TAppQuestionSender sender = aqfVarno;
        QVERIFY(TryQuestionSenderFromWire(QStringLiteral(" Client"), sender));
        QCOMPARE(sender, aqfClient);
        QVERIFY(TryQuestionSenderFromDb(QStringLiteral("VARNO"), sender));
        QCOMPARE(sender, aqfVarno);
        // A failed sender lookup falls back to the client: the result goes from aqfVarno to
        // aqfClient together with the false.
        QVERIFY(!TryQuestionSenderFromDb(QStringLiteral("client"), sender));
        QCOMPARE(sender, aqfClient);
        QVERIFY(!TryQuestionSenderFromWire(QStringLiteral("maker"), sender));
        QCOMPARE(QuestionSenderToDb(aqfClient), QStringLiteral("klient"));
        QCOMPARE(QuestionSenderToWire(aqfClient), QStringLiteral("client"));
    }

    void areas()
    {
        // Names are trimmed, empty ones dropped and repeats found regardless of case, Polish
        // letters included. The first spelling wins and the order is kept.
        QCOMPARE(QuestionAreas({QStringLiteral("  Łódź  "), QStringLiteral("ŁÓDŹ"), QString(),
                                QStringLiteral("Druga")}),
                 (QStringList{QStringLiteral("Łódź"), QStringLiteral("Druga")}));
        QCOMPARE(QuestionAreas({}), DefaultQuestionAreas());
        // Input with nothing usable in it counts as no input, so the caller gets the default areas
        // and never an empty choice.
        QCOMPARE(QuestionAreas({QStringLiteral(" "), QStringLiteral("\t")}), DefaultQuestionAreas());
        QCOMPARE(DefaultQuestionAreas().size(), 12);
        QCOMPARE(DefaultQuestionAreas().first(), QStringLiteral("Ogólne"));
    }

    void privacy()
    {
        // 0 days means no automatic deletion, so the hint ends without a period; with 90 the
        // period is added to the same sentence.
        QVERIFY(QuestionPrivacyHint(0).endsWith(QStringLiteral("danych osobowych.")));
        QVERIFY(QuestionPrivacyHint(90).endsWith(
            QStringLiteral("danych osobowych; usunięcie po 90 dniach od ostatniego wpisu.")));
        // The administrator's text is trimmed before it is put into the sentence. The empty
        // contact is replaced by the address of the privacy policy.
        const QString notice = QuestionPrivacyNotice(30, QStringLiteral(" Firma X, ul. Y 1 "), QString());
        QVERIFY(notice.contains(QStringLiteral("w tym oknie. Pytanie z odpowiedzią albo zamknięte zostanie "
                                               "usunięte z serwera i z programu po 30 dniach od ostatniego "
                                               "wpisu. Administratorem danych jest Firma X, ul. Y 1. Dane")));
        QVERIFY(notice.contains(QStringLiteral("(pomoc techniczna - art. 6")));
        QVERIFY(notice.endsWith(QStringLiteral("Kontakt w sprawach danych: ") + PrivacyPolicyAddress() +
                                QStringLiteral(".")));
        // The opposite case: no retention period and no administrator, so the maker stands in for
        // both, while the given contact address is used as it is.
        const QString noRetention = QuestionPrivacyNotice(0, QString(), QStringLiteral("rodo@firma.pl"));
        QVERIFY(
            noRetention.contains(QStringLiteral("dopóki nie usunie go Varno Software. Administratorem danych "
                                                "jest Varno Software (dane na stronie ") +
                                 PrivacyPolicyAddress() + QStringLiteral(").")));
        QVERIFY(noRetention.endsWith(QStringLiteral(": rodo@firma.pl.")));
    }

    void databaseId()
    {
        const QString id = NewQuestionDatabaseId();
        // 32 hexadecimal digits and four hyphens. QUuid's default text has braces and would be 38
        // long; that form is refused below, as are capitals.
        QCOMPARE(id.size(), 36);
        QVERIFY(IsQuestionDatabaseId(id));
        QVERIFY(id != NewQuestionDatabaseId());
        QVERIFY(!IsQuestionDatabaseId(QLatin1Char('{') + id + QLatin1Char('}')));
        QVERIFY(!IsQuestionDatabaseId(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
        // A pattern ending in "$" would also match before a final line break, so this form needs a
        // check of its own.
        QVERIFY(!IsQuestionDatabaseId(id + QLatin1Char('\n')));
        QVERIFY(!IsQuestionDatabaseId(QString()));
    }

    void osText_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("is32");
        QTest::addColumn<QString>("text");
        // Windows 11 keeps the product name "Windows 10" in the registry, so the build number
        // decides: 22631 is above 22000, where Windows 11 starts. The display version is preferred
        // to the release id.
        QTest::newRow("Windows 11 reported as 10") << "Windows 10 Pro" << 22631 << "23H2"
                                                   << "2009" << false << "Windows 11 Pro 23H2 (64-bit)";
        // Without a display version the release id takes its place, and build 19045 leaves the
        // product name as it is.
        QTest::newRow("Windows 10, release id") << "Windows 10 Home" << 19045 << ""
                                                << "2009" << true << "Windows 10 Home 2009 (32-bit)";
        // Without a product name the other values are not used at all, and the fallback text is
        // returned with no bitness added.
        QTest::newRow("no product name: the platform's text") << "" << 22631 << "23H2"
                                                              << "" << false << "inny";
    }
    void osText()
    {
        QFETCH(QString, product);
        QFETCH(int, build);
        QFETCH(QString, display);
        QFETCH(QString, release);
        QFETCH(bool, is32);
        QFETCH(QString, text);
        TAppOsVersionValues values{true, product, build, display, release, is32};
        QCOMPARE(QuestionOsTextOf(values, QStringLiteral("inny")), text);
        // This platform: a one-line description of the system with its bitness.
        const QString own = QuestionOsText();
        QVERIFY(!own.isEmpty() && own.size() <= 100 && own == QuestionSingleLineText(own));
        QVERIFY(own.endsWith(QStringLiteral("-bit)")));
        // Three dots mean a version of four parts.
        QVERIFY(ProgramFileVersion().count(QLatin1Char('.')) == 3);
    }
};

// The class is declared in a source file, so the output of moc has to be included after it;
// without that its Q_OBJECT members stay undefined at link time.
ORVELA_TEST_MAIN(TestAppQuestion)
#include "tst_uAppQuestion.moc"
