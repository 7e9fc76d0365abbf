/*
 * Checks the pure helpers behind the messages: folding text for search, splitting a query into
 * words, the list functions and the JSON writer. None of these tests needs a database or a server.
 * Folding and word splitting are tried with tables of rows, each a fresh call. The two have to
 * agree, because a query word can only be found in a message if both were folded alike.
 */
#include "uTestSupport.h"

#include "servicedata/uAppJsonWriter.h"
#include "servicedata/uAppMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

class TestAppMessage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("Polish") << QStringLiteral("Zażółć GĘŚLĄ jaźń") << QStringLiteral("zazolc gesla jazn");
        QTest::newRow("neighbours") << QStringLiteral("Über Čeřšť Ďůň Ôë éèáíúý Ž")
                                    << QStringLiteral("uber cerst dun oe eeaiuy z");
        // Other characters stay: digits, Markdown, letters outside the table.
        QTest::newRow("kept") << QStringLiteral("**100%** ß ñ") << QStringLiteral("**100%** ß ñ");
    }
    void fold()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(FoldForSearch(text), folded);
    }

    // The comparison is exact, so both blanks between the words count. Category is left unset
    // here.
    void searchText()
    {
        TAppMessage m;
        m.Title = QStringLiteral("Żółw");
        m.Content = QStringLiteral("Treść");
        QCOMPARE(MessageSearchText(m), QStringLiteral("zolw  tresc"));
    }

    void words_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("words");
        // The pattern characters act as blanks and never reach a word, so "100%" gives "100" and
        // "_test_" gives "test".
        QTest::newRow("pattern characters")
            << QStringLiteral("100% _test_ [a]") << QStringList{"100", "test", "a"};
        QTest::newRow("blanks and tabs") << QStringLiteral(" \t \r\n ") << QStringList();
        // Repeated words are kept, in the order typed: both spellings fold to "zolw" and both
        // stay.
        QTest::newRow("order and repeats")
            << QStringLiteral("ŻÓŁW\tżółw kot") << QStringList{"zolw", "zolw", "kot"};
    }
    void words()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, words);
        QCOMPARE(SearchWords(query), words);
    }

    void arrays()
    {
        TAppMessages list;
        QCOMPARE(IndexOfMessage(list, 1), -1);
        TAppMessage a;
        a.Id = 7;
        a.Title = QStringLiteral("pierwsza");
        AddMessage(list, a);
        // The list holds a copy: changing a.Title here leaves the first entry as it was.
        // AddMessage does not look for duplicates either, so Id 7 ends up in the list twice and
        // IndexOfMessage gives the first, at 0.
        a.Title = QStringLiteral("druga");
        AddMessage(list, a);
        QCOMPARE(MessageCount(list), 2);
        QCOMPARE(IndexOfMessage(list, 7), 0);
        QCOMPARE(list[0].Title, QStringLiteral("pierwsza"));
    }

    // The service's request bodies: members in the order written, pure ASCII.
    void jsonWriter()
    {
        TAppJsonWriter json;
        json.BeginObject()
            .Add(QStringLiteral("product"), QStringLiteral("VARNO_ORVELA"))
            .Add(QStringLiteral("token"), QStringLiteral("zażółć \"q\" \\ \n\x01😀\x7f"))
            .Add(QStringLiteral("since"), qint64(9007199254740993))
            .Name(QStringLiteral("author"))
            .BeginObject()
            .Add(QStringLiteral("id"), 3)
            .Add(QStringLiteral("admin"), false)
            .EndObject()
            .Name(QStringLiteral("list"))
            .BeginArray()
            .Value(QStringLiteral("a"))
            .Null()
            .EndArray()
            .EndObject();
        QVERIFY(json.IsComplete());
        QCOMPARE(json.Bytes(),
                 QByteArray("{\"product\":\"VARNO_ORVELA\",\"token\":\"za\\u017c\\u00f3\\u0142\\u0107 "
                            "\\\"q\\\" \\\\ \\u000a\\u0001\\ud83d\\ude00\x7f\",\"since\":"
                            "9007199254740993,\"author\":{\"id\":3,\"admin\":false},\"list\":"
                            "[\"a\",null]}"));
        // The text is ASCII and reads back as it was meant.
        const QJsonObject back = QJsonDocument::fromJson(json.Bytes()).object();
        QCOMPARE(back.value(QStringLiteral("token")).toString(),
                 QStringLiteral("zażółć \"q\" \\ \n\x01😀\x7f"));

        TAppJsonWriter misuse;
        misuse.BeginObject();
        // Inside an object a value needs a name first, and only the innermost open level can be
        // closed, here an object and not an array.
        QVERIFY_THROWS_EXCEPTION(EArgumentException, misuse.Value(QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(EArgumentException, misuse.EndArray());
    }
};

ORVELA_TEST_MAIN(TestAppMessage)
#include "tst_uAppMessage.moc"
