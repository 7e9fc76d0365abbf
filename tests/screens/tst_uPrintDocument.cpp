/*
 * Checks the model of a printed document: the builders refuse a malformed table at once, Validate
 * finds what a later direct edit has broken, and the text form and the amount and date formats
 * match fixed strings. The data-driven slots start from a good section or document made by the
 * helpers, apply the change held in the data row and compare the message. The messages are
 * compared word for word, so the titles and captions used in the helpers are part of what the
 * cases expect.
 */
#include "uTestSupport.h"

#include "screens/uPrintDocument.h"
#include "uTestCurrency.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

// A section with a table of two columns and one row.
TPrintSection TwoColumnSection(const QString& ATitle = QStringLiteral("Pozycje"))
{
    // The builders' messages quote this default title and the count of two columns, so changing
    // either here means changing the expected texts below. The columns must come first, because
    // AddColumn refuses once there is a row.
    TPrintSection section = TPrintSection::Make(ATitle);
    section.AddColumn(QStringLiteral("Lp."), 5, paRight);
    section.AddColumn(QStringLiteral("Opis"), 95, paLeft);
    section.AddRow({QStringLiteral("1"), QStringLiteral("Projekt")});
    return section;
}

// The starting point of the validation cases. The "valid" data row proves that Validate accepts
// it, so an error in another row comes from that row's own change.
TPrintDocument ValidDocument()
{
    TPrintDocument document =
        TPrintDocument::Make(QStringLiteral("Zestawienie"), QStringLiteral("Firma"), false);
    AddSection(document.Sections, TwoColumnSection());
    return document;
}

// Returns the message of the error that the action throws, or an empty text when it throws none. A
// builder that accepts bad input therefore fails the comparison with the expected message.
QString BuilderError(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EPrintDocumentError& AError) {
        return AError.Message();
    }
    return QString();
}

} // namespace

class TestPrintDocument : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildersGuardTheTableShape_data()
    {
        QTest::addColumn<std::function<void(TPrintSection&)>>("action");
        QTest::addColumn<QString>("error");
        using TAction = std::function<void(TPrintSection&)>;
        // The lambda is wrapped in TAction because a data row stores a value under its exact type,
        // and a bare lambda has a type of its own that does not match the column.
        QTest::newRow("column after a row")
            << TAction([](TPrintSection& S) { S.AddColumn(QStringLiteral("VAT"), 5, paCenter); })
            << QStringLiteral("Kolumny dodaje się przed wierszami tabeli.");
        // The row is removed first, so the total alone has to close the list of columns.
        QTest::newRow("column after a total") << TAction([](TPrintSection& S) {
            S.Rows.clear();
            S.AddTotal({QString(), QStringLiteral("Razem")});
            S.AddColumn(QStringLiteral("VAT"), 5, paCenter);
        }) << QStringLiteral("Kolumny dodaje się przed wierszami tabeli.");
        QTest::newRow("width 0") << TAction([](TPrintSection& S) {
            S.AddColumn(QStringLiteral("VAT"), 0, paLeft);
        }) << QStringLiteral("Kolumna \"VAT\" musi mieć dodatnią szerokość.");
        QTest::newRow("negative width")
            << TAction([](TPrintSection& S) { S.AddColumn(QStringLiteral("VAT"), -1, paLeft); })
            << QStringLiteral("Kolumna \"VAT\" musi mieć dodatnią szerokość.");
        // Every ordered comparison with NaN is false, so a check written as "width <= 0" would let
        // this value through.
        QTest::newRow("width not a number") << TAction([](TPrintSection& S) {
            S.AddColumn(QStringLiteral("VAT"), std::numeric_limits<double>::quiet_NaN(), paLeft);
        }) << QStringLiteral("Kolumna \"VAT\" musi mieć dodatnią szerokość.");
        QTest::newRow("row with a cell too many") << TAction([](TPrintSection& S) {
            S.AddRow({QStringLiteral("2"), QStringLiteral("a"), QStringLiteral("b")});
        }) << QStringLiteral("Wiersz tabeli \"Pozycje\" ma 3 komórek, a tabela 2 kolumn.");
        QTest::newRow("total with a cell too few")
            << TAction([](TPrintSection& S) { S.AddTotal({QStringLiteral("Razem")}); })
            << QStringLiteral("Podsumowanie tabeli \"Pozycje\" ma 1 komórek, a tabela 2 kolumn.");
        // The row has 0 cells and the table 0 columns, so comparing the counts cannot refuse it;
        // the lack of columns needs a check of its own.
        QTest::newRow("row before any column") << TAction([](TPrintSection& S) {
            S = TPrintSection::Make(QStringLiteral("Pusta"));
            S.AddRow({});
        }) << QStringLiteral("Kolumny dodaje się przed wierszami tabeli.");
        // Here the counts do differ, 1 against 0, yet the missing columns are what must be
        // reported, so that check has to come before the count.
        QTest::newRow("total before any column") << TAction([](TPrintSection& S) {
            S = TPrintSection::Make(QStringLiteral("Pusta"));
            S.AddTotal({QStringLiteral("Razem")});
        }) << QStringLiteral("Kolumny dodaje się przed wierszami tabeli.");
    }

    void buildersGuardTheTableShape()
    {
        QFETCH(std::function<void(TPrintSection&)>, action);
        QFETCH(QString, error);
        TPrintSection section = TwoColumnSection();
        const QList<TPrintRow> rows = section.Rows;
        QCOMPARE(BuilderError([&] { action(section); }), error);
        // A refused column or row leaves nothing behind.
        QVERIFY(section.Columns.size() <= 2);
        // An upper bound, not an equality: some actions clear the rows or put an empty section in
        // place, and end with 0 rows where the section began with 1.
        QVERIFY(section.Rows.size() <= rows.size());
    }

    void buildersAppendCopies()
    {
        TPrintSection section = TPrintSection::Make(QStringLiteral("Pozycje"));
        // The first column is what makes a table: the answer is false on a fresh section and true
        // below before any row exists.
        QVERIFY(!section.HasTable());
        section.AddPair(QStringLiteral("Klient"), QStringLiteral("Firma"));
        section.AddColumn(QStringLiteral("Opis"), 1, paLeft);
        QVERIFY(section.HasTable());
        // A row is bold only when asked for with the second argument, while the total on the next
        // line gets bold without asking.
        section.AddRow({QStringLiteral("a")}, true);
        section.AddTotal({QStringLiteral("Razem")});
        QCOMPARE(section.Rows.first().Bold, true);
        QCOMPARE(section.Totals.first().Bold, true);

        TPrintDocument document = TPrintDocument::Make(QStringLiteral("T"), QString(), true);
        QVERIFY(document.Landscape);
        QVERIFY(document.Footer.isEmpty());
        AddSection(document.Sections, section);
        // Changes the caller's section after it was added. The document must still show "a", so a
        // caller may go on editing or reusing a section without altering the document.
        section.Rows.first().Cells[0] = QStringLiteral("zmienione");
        QCOMPARE(document.Sections.first().Rows.first().Cells.first(), QStringLiteral("a"));
    }

    void validateFindsTheFirstError_data()
    {
        QTest::addColumn<std::function<void(TPrintDocument&)>>("change");
        QTest::addColumn<QString>("error");
        using TChange = std::function<void(TPrintDocument&)>;
        QTest::newRow("valid") << TChange([](TPrintDocument&) {}) << QString();
        // Spaces and a tab count as no title, so a check for an empty string is not enough.
        QTest::newRow("title of blanks")
            << TChange([](TPrintDocument& D) { D.Title = QStringLiteral("  \t "); })
            << QStringLiteral("Wydruk nie ma tytułu.");
        QTest::newRow("no sections") << TChange([](TPrintDocument& D) { D.Sections.clear(); })
                                     << QStringLiteral("Wydruk \"Zestawienie\" nie ma treści.");
        // AddRow has already accepted this row with two cells. The edit goes past the builder, so
        // Validate has to count the cells again.
        QTest::newRow("cells changed after the row was added")
            << TChange([](TPrintDocument& D) { D.Sections[0].Rows[0].Cells.removeLast(); })
            << QStringLiteral("Tabela \"Pozycje\" ma wiersz z niepoprawną liczbą komórek.");
        QTest::newRow("total changed after it was added") << TChange([](TPrintDocument& D) {
            D.Sections[0].AddTotal({QString(), QStringLiteral("Razem")});
            D.Sections[0].Totals[0].Cells.append(QStringLiteral("x"));
        }) << QStringLiteral("Tabela \"Pozycje\" ma wiersz z niepoprawną liczbą komórek.");
        QTest::newRow("width changed to 0")
            << TChange([](TPrintDocument& D) { D.Sections[0].Columns[1].Width = 0; })
            << QStringLiteral("Kolumna \"Opis\" musi mieć dodatnią szerokość.");
        // Infinity is greater than 0, so the check must also demand a finite number.
        QTest::newRow("width changed to infinity")
            << TChange([](TPrintDocument& D) { D.Sections[0].Columns[0].Width = INFINITY; })
            << QStringLiteral("Kolumna \"Lp.\" musi mieć dodatnią szerokość.");
        // The cells are cleared together with the columns, which makes the counts agree at 0. Only
        // the rule that rows need columns can catch this.
        QTest::newRow("rows left without columns") << TChange([](TPrintDocument& D) {
            D.Sections[0].Columns.clear();
            D.Sections[0].Rows[0].Cells.clear();
        }) << QStringLiteral("Tabela \"Pozycje\" ma wiersze, ale nie ma kolumn.");
        // The first section stays valid, so the check must go on past it, and the title in the
        // message shows which table is meant.
        QTest::newRow("an error of the second section") << TChange([](TPrintDocument& D) {
            TPrintSection second = TwoColumnSection(QStringLiteral("Koszty"));
            second.Rows[0].Cells.append(QStringLiteral("x"));
            AddSection(D.Sections, second);
        }) << QStringLiteral("Tabela \"Koszty\" ma wiersz z niepoprawną liczbą komórek.");
        // Neither a title nor a table is required of a section that has notes.
        QTest::newRow("section of notes only") << TChange([](TPrintDocument& D) {
            TPrintSection notes = TPrintSection::Make(QString());
            notes.Notes = QStringLiteral("Uwagi");
            AddSection(D.Sections, notes);
        }) << QString();
        // Columns without rows are accepted: the expected error is empty.
        QTest::newRow("table without rows")
            << TChange([](TPrintDocument& D) { D.Sections[0].Rows.clear(); }) << QString();
    }

    void validateFindsTheFirstError()
    {
        QFETCH(std::function<void(TPrintDocument&)>, change);
        QFETCH(QString, error);
        TPrintDocument document = ValidDocument();
        change(document);
        // Validate returns its finding as text instead of throwing, and an empty text means that
        // the document is valid.
        QCOMPARE(document.Validate(), error);
    }

    void plainText()
    {
        TPrintDocument document = TPrintDocument::Make(QStringLiteral("Zestawienie"), QString(), true);
        // The footer is set only to show that Text leaves it out.
        document.Footer = QStringLiteral("nie w tekście");
        TPrintSection first = TPrintSection::Make(QStringLiteral("Prace"));
        first.AddPair(QStringLiteral("Klient"), QStringLiteral("Łódź S.A."));
        first.AddColumn(QStringLiteral("Lp."), 5, paRight);
        first.AddColumn(QStringLiteral("Opis"), 95, paLeft);
        first.AddRow({QStringLiteral("1"), QStringLiteral("Projekt")});
        first.AddTotal({QString(), QStringLiteral("Razem")});
        first.Notes = QStringLiteral("Uwaga");
        AddSection(document.Sections, first);
        TPrintSection second = TPrintSection::Make(QStringLiteral("Bez tabeli"));
        second.AddPair(QStringLiteral("A"), QStringLiteral("B"));
        AddSection(document.Sections, second);

        // Each section gives its title, pairs, captions, rows, totals and notes in that order.
        // Cells are joined with " | ", so the total's empty first cell leaves a line that begins
        // with the separator. A section without columns gives no caption line.
        QCOMPARE(document.Text(), QStringLiteral("Zestawienie\n"
                                                 "\n" // the empty subtitle
                                                 "Prace\n"
                                                 "Klient: Łódź S.A.\n"
                                                 "Lp. | Opis\n"
                                                 "1 | Projekt\n"
                                                 " | Razem\n"
                                                 "Uwaga\n"
                                                 "Bez tabeli\n"
                                                 "A: B\n"));
    }

    void printFormats_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousands") << QStringLiteral("1234,5") << QStringLiteral("1 234,50");
        // The third decimal is rounded away: 1234567,891 becomes 1 234 567,89.
        QTest::newRow("millions") << QStringLiteral("1234567,891") << QStringLiteral("1 234 567,89");
        QTest::newRow("negative") << QStringLiteral("-1234,5") << QStringLiteral("-1 234,50");
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("0,00");
        QTest::newRow("quarter hour") << QStringLiteral("0,25") << QStringLiteral("0,25");
        // 0,125 lies exactly between 0,12 and 0,13. Rounding half to even would give 0,12.
        QTest::newRow("half away from zero") << QStringLiteral("0,125") << QStringLiteral("0,13");
    }

    void printFormats()
    {
        QFETCH(QString, amount);
        QFETCH(QString, text);
        QCOMPARE(FormatPrintAmount(Currency::Parse(amount)), text);
    }

    void printDates()
    {
        // Full stops and a colon whatever the locale says.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The month, day, hour and minute that need a leading zero are here on purpose, and 59
        // seconds show that the time is cut to 09:05, not rounded to 09:06.
        const QDateTime time(QDate(2026, 3, 2), QTime(9, 5, 59));
        QCOMPARE(FormatPrintDate(time.date()), QStringLiteral("2026.03.02"));
        QCOMPARE(FormatPrintDate(time), QStringLiteral("2026.03.02"));
        QCOMPARE(FormatPrintDateTime(time), QStringLiteral("2026.03.02 09:05"));
        // An invalid date or time gives an empty text, not zeros or a placeholder.
        QCOMPARE(FormatPrintDate(QDate()), QString());
        QCOMPARE(FormatPrintDate(QDateTime()), QString());
        QCOMPARE(FormatPrintDateTime(QDateTime()), QString());
        // The default locale belongs to the whole process, so it must not stay American for code
        // that runs after this slot.
        QLocale::setDefault(QLocale::c());
    }
};

// The test class is declared in a source file, so the moc output included below has to follow it;
// Qt Test finds the slots through that meta-object.
ORVELA_TEST_MAIN(TestPrintDocument)
#include "tst_uPrintDocument.moc"
