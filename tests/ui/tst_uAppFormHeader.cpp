/*
 * Checks that a shown window gets a one-line header and that its subtitle is stripped of the
 * chosen company name. The two table-driven tests call CleanSubtitle and IsRedundantSubtitle
 * directly; the others build forms and read the outcome from their labels and layout items. The
 * company name and the main window are application-wide settings, so init sets the name before a
 * test or table row runs and cleanup clears both after it.
 */
#include "uTestSupport.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppFormHeader.h"
#include "ui/uAppLayout.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QLabel>

namespace {

// The brackets and hyphens belong to the name and must be matched literally, although a hyphen
// after the name is a separator that cleaning drops.
const QString Company = QStringLiteral("ACME (NIP 123-456-78-90)");

class TfrmHeaderSample : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmHeaderSample(const QString& ASubtitle)
        : TAppCodeForm(nullptr, QStringLiteral("Projekty"), ASubtitle)
    {
        AddText(Body(), QStringLiteral("Nazwa:"), 100);
    }
};

// Asks the layout item, not the widget. A control that has no item counts as not visible, so a
// negated check passes for it too.
bool ItemVisible(QWidget* AControl)
{
    const TAppLayoutItem* item = TAppLayoutGroup::FindItem(AControl);
    return item && item->IsVisible();
}

} // namespace

class TTestAppFormHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Needed by the redundancy table: its "ORVELA" row is matched against this title.
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
    }

    void init() { SetSubtitleCompanyName(Company); }
    void cleanup()
    {
        SetSubtitleCompanyName(QString());
        // A main window registered by a test is a local of that test and already destroyed here,
        // so the setting must not outlive it.
        SetAppMainWindow(nullptr);
    }

    void subtitleLosesTheCompanyName_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("cleaned");
        // Removing prefix and name leaves " - projekty"; then the separator and blanks go, and the
        // first letter is raised.
        QTest::newRow("prefix, name, hyphen, word")
            << Company << QStringLiteral("Firma: ") + Company + QStringLiteral(" - projekty")
            << QStringLiteral("Projekty");
        QTest::newRow("prefix in other case, comma")
            << Company << QStringLiteral("FIRMA: ") + Company + QStringLiteral(", zadania")
            << QStringLiteral("Zadania");
        QTest::newRow("en dash and a separator at the end")
            << Company << Company + QStringLiteral(" – rozliczenia;") << QStringLiteral("Rozliczenia");
        QTest::newRow("name only") << Company << QStringLiteral("Firma: ") + Company << QString();
        // The prefix matches in any case, the name only exactly. Without a match the text comes
        // back untouched, small first letter included.
        QTest::newRow("name in other case: unchanged, not capitalised")
            << Company << QStringLiteral("acme (nip 123-456-78-90) - projekty")
            << QStringLiteral("acme (nip 123-456-78-90) - projekty");
        // With no company nothing is cleaned: even the outer blanks stay.
        QTest::newRow("no company chosen")
            << QString() << QStringLiteral(" projekty ") << QStringLiteral(" projekty ");
        QTest::newRow("name padded with blanks is trimmed first")
            << QStringLiteral("  ") + Company + QStringLiteral(" ")
            << QStringLiteral("Firma: ") + Company + QStringLiteral(": łąki") << QStringLiteral("Łąki");
    }
    void subtitleLosesTheCompanyName()
    {
        QFETCH(QString, company);
        QFETCH(QString, subtitle);
        QFETCH(QString, cleaned);
        SetSubtitleCompanyName(company);
        QCOMPARE(CleanSubtitle(subtitle), cleaned);
    }

    void redundantSubtitles_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("redundant");
        // Cleaning leaves nothing of this text, and an empty subtitle is redundant.
        QTest::newRow("company only") << QStringLiteral("Firma: ") + Company << true;
        QTest::newRow("program title in other case") << QStringLiteral("ORVELA") << true;
        // Matched after trimming and regardless of case.
        QTest::newRow("maker") << QStringLiteral(" varno software ") << true;
        QTest::newRow("blank") << QStringLiteral("   ") << true;
        QTest::newRow("says something")
            << QStringLiteral("Firma: ") + Company + QStringLiteral(" - projekty") << false;
    }
    void redundantSubtitles()
    {
        QFETCH(QString, subtitle);
        QFETCH(bool, redundant);
        QCOMPARE(IsRedundantSubtitle(subtitle), redundant);
    }

    void shownWindowGetsOneLineHeader()
    {
        TfrmHeaderSample form(QStringLiteral("Firma: ") + Company + QStringLiteral(" - projekty"));
        form.show();
        QCoreApplication::processEvents();
        QVERIFY(!ItemVisible(form.Logo()));
        // The compact size; a header left alone keeps 18 points, as the main window's test shows.
        QCOMPARE(form.TitleText()->font().pointSizeF(), 13.0);
        const TAppLayoutItem* title = TAppLayoutGroup::FindItem(form.TitleText());
        QCOMPARE(title->Group()->Direction(), ldHorizontal);
        QCOMPARE(form.SubtitleText()->text(), QStringLiteral("Projekty"));
        QVERIFY(ItemVisible(form.SubtitleText()));
        // Beside the title, on its baseline.
        const QRect titleBox = form.TitleText()->geometry();
        const QRect subtitleBox = form.SubtitleText()->geometry();
        QVERIFY(subtitleBox.left() >= titleBox.right());
        // A baseline is the label's bottom less the font's descent, and for the subtitle also less
        // its bottom margin. With both bottoms at 40, a title descent of 5 and a subtitle descent
        // of 3 plus a margin of 2 both give 35. Mapping to the form makes the two heights
        // comparable.
        QCOMPARE(form.TitleText()->mapTo(&form, QPoint(0, titleBox.height())).y() -
                     form.TitleText()->fontMetrics().descent(),
                 form.SubtitleText()->mapTo(&form, QPoint(0, subtitleBox.height())).y() -
                     form.SubtitleText()->contentsMargins().bottom() -
                     form.SubtitleText()->fontMetrics().descent());
        // A second run finds nothing to do.
        QVERIFY(!CompactHeader(&form));
    }

    void laterSubtitlesAreCleanedToo()
    {
        TfrmHeaderSample form(QStringLiteral("Lista"));
        form.show();
        QCoreApplication::processEvents();
        QVERIFY(ItemVisible(form.SubtitleText()));
        // SetTitle cleans at once: the text is compared before any event is processed.
        form.SetTitle(QStringLiteral("Projekty"),
                      QStringLiteral("Firma: ") + Company + QStringLiteral(" - zadania"));
        QCOMPARE(form.SubtitleText()->text(), QStringLiteral("Zadania"));
        // Set on the label itself: cleaned once the header is laid out again; a subtitle that
        // then says nothing is hidden.
        form.SubtitleText()->setText(QStringLiteral("Firma: ") + Company);
        // setText on the label bypasses SetTitle, so the check must keep the event loop running
        // until the header is laid out.
        QTRY_VERIFY(!ItemVisible(form.SubtitleText()));
        QCOMPARE(form.SubtitleText()->text(), QString());
        form.SetTitle(QStringLiteral("Projekty"), QStringLiteral("Rozliczenia"));
        QVERIFY(ItemVisible(form.SubtitleText()));
        // Redundant and unchanged by cleaning: the subtitle is left as it was.
        form.SetTitle(QStringLiteral("Projekty"), QStringLiteral("Orvela"));
        QVERIFY(ItemVisible(form.SubtitleText()));
    }

    void mainWindowAndWindowsWithoutLogoKeepTheirHeader()
    {
        TfrmHeaderSample main(QStringLiteral("Firma: ") + Company);
        SetAppMainWindow(&main);
        // The main window is exempt even though its subtitle is nothing but the company name.
        QVERIFY(!CompactHeader(&main));
        QVERIFY(ItemVisible(main.Logo()));
        QCOMPARE(main.TitleText()->font().pointSizeF(), 18.0);
        QWidget plain;
        auto* title = new QLabel(QStringLiteral("Tytuł"), &plain);
        title->setObjectName(QStringLiteral("lblTitle"));
        // A label named as the title is not enough: without a logo the call returns false, as it
        // does for null.
        QVERIFY(!CompactHeader(&plain));
        QVERIFY(!CompactHeader(nullptr));
    }
};

ORVELA_TEST_MAIN(TTestAppFormHeader)
#include "tst_uAppFormHeader.moc"
