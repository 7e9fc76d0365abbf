/*
 * Drives the company editor through its real controls and compares the fields, the status text and
 * the record it hands back. Tests that need a store build a fresh TCompanyDatabase and pass its
 * repository to Initialize; the others leave the store out, in which case saving only checks the
 * input and returns the record. Input goes in by object name through FindControl, then Save or a
 * button click moves it from the fields to Company(). For the modal Execute, an action has to be
 * queued with WhenEditorShown beforehand, because Execute blocks until the window closes.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uTestScreenshots.h"

#include "uShellTestSupport.h"

#include "access/uCompanyRepository.h"
#include "shell/uCompanyForm.h"
#include "uTestDatabase.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Valid tax numbers (their check digits add up).
const QString NipA = QStringLiteral("5260250274");
// The first nine digits weighted 6, 5, 7, 2, 3, 4, 5, 6, 7 add up to 118 here, and 118 mod 11 is
// 8, the last digit. For NipA the sum is 169, which leaves 4; ending it in 5 instead gives the
// wrong number used below.
const QString NipB = QStringLiteral("1234563218");

// Gives a test its own database with the company tables in place, so that counts and duplicate
// checks start from zero.
class TCompanyDatabase : public TTestDatabase
{
public:
    // The base class is constructed before the member, so Connection() can already be used in the
    // initializer. The schema is created here because the tests save and search right away.
    TCompanyDatabase() : FCompanies(&Connection()) { FCompanies.CreateSchema(); }
    TCompanyRepository& Companies() { return FCompanies; }

private:
    // Holds a pointer to the base class's connection. As a member it is destroyed before the base,
    // so the connection outlives it.
    TCompanyRepository FCompanies;
};

// Sets just the three text fields and leaves the kind as it is. The full name is derived, "Biuro"
// giving "Biuro sp. z o.o."; with an empty short name it still is not empty, so a test of the
// missing short name meets no second gap.
void FillNewBusiness(TfrmCompany& AForm, const QString& AShortName, const QString& ANip)
{
    FindControl<QLineEdit>(&AForm, "edShortName")->setText(AShortName);
    FindControl<QLineEdit>(&AForm, "edName")->setText(AShortName + QStringLiteral(" sp. z o.o."));
    FindControl<QLineEdit>(&AForm, "edNip")->setText(ANip);
}

// The caption belongs to the layout item around the control, not to the control. A control without
// such an item yields an empty string.
QString ItemCaption(QWidget* AControl)
{
    TAppLayoutItem* item = TAppLayoutGroup::FindItem(AControl);
    return item ? item->Caption() : QString();
}

// Asks whether the control would be visible if AWindow were, so the answer reflects hiding inside
// the form and does not depend on the window being on screen.
bool ShownIn(const QWidget* AControl, const QWidget* AWindow)
{
    return AControl->isVisibleTo(AWindow);
}

// Call this before Execute: the timer fires inside the modal event loop that Execute starts.
// AAction is captured by value because this function has returned by then, and it must end by
// closing the editor, or Execute does not come back.
void WhenEditorShown(std::function<void(TfrmCompany*)> AAction)
{
    QTimer::singleShot(0, [AAction] {
        auto* form = qobject_cast<TfrmCompany*>(QApplication::activeModalWidget());
        if (!form) {
            QFAIL("no company editor");
            return;
        }
        AAction(form);
    });
}

} // namespace

class TTestCompanyForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests, so the company schema is registered before the first
    // TCompanyDatabase creates its tables.
    void initTestCase()
    {
        SetApplicationTitle(QStringLiteral("Orvela"));
        RegisterCompanySchema();
        InitializeAppUi();
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    // Qt Test calls this after each test row, also a failed one, so a dark or enlarged screenshot
    // row does not leak into the next test.
    void cleanup()
    {
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    void aNewCompanyIsStoredAndShownAgainAsStored()
    {
        TCompanyDatabase db;
        TfrmCompany form;
        TCompany company;
        InitCompany(company, ckBusiness);
        form.Initialize(company, &db.Companies());
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Nowa firma"));
        QVERIFY(FindControl<QComboBox>(&form, "cbKind")->isEnabled());
        QVERIFY(FindControl<TAppDateEdit>(&form, "deStartDate")->IsEmpty());

        // The separators are mixed on purpose. The record must hold the bare digits 5260250274,
        // and the reopened editor must show 526-025-02-74.
        FillNewBusiness(form, QStringLiteral("Biuro"), QStringLiteral("526-025 02 74"));
        FindControl<TAppDateEdit>(&form, "deBirthDate")->SetDate(QDate(1980, 5, 17));
        QVERIFY(form.Save());
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano firmę."));
        QVERIFY(!form.StatusIsError());
        const TCompany saved = form.Company();
        QVERIFY(saved.Id > 0);
        QCOMPARE(saved.Nip, NipA);
        // A date left empty must stay an invalid date and not turn into today or some default; the
        // same is checked below after reading the record back.
        QVERIFY(!saved.StartDate.isValid());
        QCOMPARE(saved.BirthDate.date(), QDate(1980, 5, 17));

        TCompany stored;
        // Reads the record from the database instead of reusing the form's copy, so the second
        // editor shows what was really written.
        QVERIFY(db.Companies().FindById(saved.Id, stored));
        QVERIFY(!stored.StartDate.isValid());
        TfrmCompany again;
        again.Initialize(stored, &db.Companies());
        QCOMPARE(again.TitleText()->text(), QStringLiteral("Firma Biuro"));
        QCOMPARE(FindControl<QLineEdit>(&again, "edNip")->text(), QStringLiteral("526-025-02-74"));
        QVERIFY(FindControl<TAppDateEdit>(&again, "deStartDate")->IsEmpty());
        QCOMPARE(FindControl<TAppDateEdit>(&again, "deBirthDate")->Date(), QDate(1980, 5, 17));
        // The kind of a stored company cannot change here.
        QVERIFY(!FindControl<QComboBox>(&again, "cbKind")->isEnabled());
    }

    void revenueRecordsHideWhatOnlyBusinessesHave()
    {
        TfrmCompany form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(ItemCaption(FindControl<QLineEdit>(&form, "edNip")), QStringLiteral("NIP:"));
        QVERIFY(ShownIn(FindControl<QLineEdit>(&form, "edBdo"), &form));
        // Both fields are filled while they are still visible. Otherwise their being empty after
        // the change of kind would prove nothing: EditedCompany must drop values that the chosen
        // kind does not have, even though they were typed.
        FindControl<QLineEdit>(&form, "edBdo")->setText(QStringLiteral("000012345"));
        FindControl<QLineEdit>(&form, "edZusShortName")->setText(QStringLiteral("BIURO"));

        FindControl<QComboBox>(&form, "cbKind")->setCurrentIndex(1);
        QCOMPARE(ItemCaption(FindControl<QLineEdit>(&form, "edNip")), QStringLiteral("NIP (opcjonalnie):"));
        QVERIFY(!ShownIn(FindControl<QLineEdit>(&form, "edBdo"), &form));
        QVERIFY(!ShownIn(FindControl<QLineEdit>(&form, "edZusShortName"), &form));
        const TCompany edited = form.EditedCompany();
        QCOMPARE(edited.Kind, ckRevenueRecords);
        QVERIFY(edited.Bdo.isEmpty());
        QVERIFY(edited.ZusShortName.isEmpty());
    }

    // The focus column holds the object name of the control that must have the focus after the
    // refusal. Each row breaks one rule and keeps the other values acceptable, so the expected
    // message cannot be masked by another.
    void validationErrorsPointAtTheirField_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("nip");
        QTest::addColumn<QString>("bdo");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no short name")
            << int(ckBusiness) << QString() << NipA << QString()
            << QStringLiteral("Podaj skróconą nazwę firmy - pokazywana na liście firm.")
            << QStringLiteral("edShortName");
        QTest::newRow("wrong NIP") << int(ckBusiness) << QStringLiteral("Biuro")
                                   << QStringLiteral("5260250275") << QString()
                                   << QStringLiteral("NIP 526-025-02-75 jest niepoprawny - sprawdź cyfry.")
                                   << QStringLiteral("edNip");
        QTest::newRow("wrong BDO") << int(ckBusiness) << QStringLiteral("Biuro") << NipA
                                   << QStringLiteral("12")
                                   << QStringLiteral(
                                          "Numer rejestrowy BDO 12 jest niepoprawny - ma 9 cyfr (np. "
                                          "000012345).")
                                   << QStringLiteral("edBdo");
        // The empty NIP is no error for this kind, where it is optional; the e-mail, which the
        // test leaves unset, is what is missing.
        QTest::newRow("revenue records without e-mail")
            << int(ckRevenueRecords) << QStringLiteral("Jan") << QString() << QString()
            << QStringLiteral("Podaj adres e-mail - wyróżnia ewidencję przychodów na liście firm.")
            << QStringLiteral("edEmail");
    }

    void validationErrorsPointAtTheirField()
    {
        QFETCH(int, kind);
        QFETCH(QString, shortName);
        QFETCH(QString, nip);
        QFETCH(QString, bdo);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TCompanyDatabase db;
        TfrmCompany form;
        form.Initialize(TCompany(), &db.Companies());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The enum value serves directly as the combo box index, so the order of the items must
        // match the order of the kinds.
        FindControl<QComboBox>(&form, "cbKind")->setCurrentIndex(kind);
        FillNewBusiness(form, shortName, nip);
        FindControl<QLineEdit>(&form, "edBdo")->setText(bdo);
        // Goes through the button, not Save(), to cover the path on which a successful save could
        // close the window; after a refusal it must stay open.
        FindControl<QPushButton>(&form, "btnSave")->click();
        QCOMPARE(form.StatusText(), message);
        QVERIFY(form.StatusIsError());
        QVERIFY(form.focusWidget());
        QCOMPARE(form.focusWidget()->objectName(), focus);
        QCOMPARE(db.Companies().CompanyCount(), 0);
        QVERIFY(form.isVisible());
    }

    void aRefusalOfTheStoreKeepsTheInput()
    {
        TCompanyDatabase db;
        TCompany first = Business(QStringLiteral("Biuro"), NipA);
        db.Companies().Save(first);
        TfrmCompany form;
        form.Initialize(TCompany(), &db.Companies());
        FillNewBusiness(form, QStringLiteral("Drugie biuro"), NipA);
        // The fields themselves are valid here. The refusal comes from the repository, which
        // already has a company with this NIP, and must reach the user as a status text while the
        // record keeps id 0.
        QVERIFY(!form.Save());
        QVERIFY(form.StatusIsError());
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Firma z NIP 526-025-02-74 już istnieje")));
        QCOMPARE(form.Company().Id, 0);
        QCOMPARE(FindControl<QLineEdit>(&form, "edShortName")->text(), QStringLiteral("Drugie biuro"));

        // Without a store the caller saves: the editor only hands the checked record back.
        TfrmCompany unsaved;
        FillNewBusiness(unsaved, QStringLiteral("Trzecie"), NipB);
        QVERIFY(unsaved.Save());
        QCOMPARE(unsaved.Company().Nip, NipB);
        QCOMPARE(unsaved.Company().Id, 0);
    }

    // Follows the lookup through its states in order: not set, set but without a NIP, successful,
    // and failing by exception.
    void theRegistryFillsTheFormOnlyWhenAsked()
    {
        TfrmCompany form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!ShownIn(FindControl<QPushButton>(&form, "btnRegistry"), &form));
        QVERIFY(!form.FetchFromRegistry());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Pobieranie danych z rejestrów nie jest dostępne w tym programie."));

        QString askedNip;
        bool fail = false;
        form.SetRegistryLookup([&](TCompany& ACompany, QString& AMessage) {
            // Keeps what the form passed in. It stays empty if the form refuses before calling,
            // and otherwise shows that "526 025 02 74" arrives as plain digits.
            askedNip = ACompany.Nip;
            if (fail)
                throw EAppException(QStringLiteral("Rejestr nie odpowiada."));
            // The lookup changes the record it is given, and the form then copies the values into
            // its fields. AMessage becomes the status text.
            ACompany.Name = QStringLiteral("Biuro Rachunkowe Jan Nowak");
            ACompany.AddressLine1 = QStringLiteral("ul. Długa 5");
            AMessage = QStringLiteral("Pobrano dane z CEIDG.");
            return true;
        });
        QVERIFY(ShownIn(FindControl<QPushButton>(&form, "btnRegistry"), &form));
        FindControl<QPushButton>(&form, "btnRegistry")->click();
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Wpisz NIP firmy - dane z rejestrów są pobierane po NIP."));
        QCOMPARE(form.focusWidget(), FindControl<QLineEdit>(&form, "edNip"));
        QVERIFY(askedNip.isEmpty());

        FindControl<QLineEdit>(&form, "edNip")->setText(QStringLiteral("526 025 02 74"));
        FindControl<QPushButton>(&form, "btnRegistry")->click();
        QCOMPARE(askedNip, NipA);
        QCOMPARE(FindControl<QLineEdit>(&form, "edName")->text(),
                 QStringLiteral("Biuro Rachunkowe Jan Nowak"));
        QCOMPARE(FindControl<QLineEdit>(&form, "edAddressLine1")->text(), QStringLiteral("ul. Długa 5"));
        QCOMPARE(form.StatusText(), QStringLiteral("Pobrano dane z CEIDG."));
        QVERIFY(!form.StatusIsError());
        QVERIFY(form.Company().Name.isEmpty()); // changes only when saved

        // The next call throws. The form has to turn the exception into an error status and a
        // false result instead of letting it escape.
        fail = true;
        QVERIFY(!form.FetchFromRegistry());
        QCOMPARE(form.StatusText(), QStringLiteral("Rejestr nie odpowiada."));
        QVERIFY(form.StatusIsError());
    }

    void executeReturnsTheSavedRecordOnly()
    {
        TCompanyDatabase db;
        TCompany company = Business(QStringLiteral("Biuro"), NipA);
        // Kept for comparison: after Escape the caller's record must be untouched, although the
        // short name was edited in the window.
        const TCompany original = company;
        WhenEditorShown([](TfrmCompany* AForm) {
            FindControl<QLineEdit>(AForm, "edShortName")->setText(QStringLiteral("Zmienione"));
            QTest::keyClick(FindControl<QLineEdit>(AForm, "edShortName"), Qt::Key_Escape);
        });
        QVERIFY(!TfrmCompany::Execute(company, &db.Companies()));
        QCOMPARE(company, original);

        WhenEditorShown([](TfrmCompany* AForm) {
            FindControl<QLineEdit>(AForm, "edShortName")->setText(QStringLiteral("Biuro Nowak"));
            QTest::keyClick(FindControl<QLineEdit>(AForm, "edShortName"), Qt::Key_Return);
        });
        QVERIFY(TfrmCompany::Execute(company, &db.Companies()));
        // The id and the creation time are set during saving and come back through the reference
        // parameter.
        QVERIFY(company.Id > 0);
        QCOMPARE(company.ShortName, QStringLiteral("Biuro Nowak"));
        QVERIFY(company.CreatedAt.isValid());
    }

    void screenshots_data() { AddThemeScaleRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TCompany company = Business(QStringLiteral("Biuro Nowak"), NipA);
        company.Id = 3;
        company.Name = QStringLiteral("Biuro Rachunkowe Jan Nowak");
        company.Regon = QStringLiteral("123456785");
        company.Email = QStringLiteral("biuro@nowak.pl");
        company.FirstName = QStringLiteral("Jan");
        company.LastName = QStringLiteral("Nowak");
        company.Phone = QStringLiteral("600100200");
        company.AddressLine1 = QStringLiteral("ul. Długa 5");
        company.AddressLine2 = QStringLiteral("00-950 Warszawa");
        company.Voivodeship = QStringLiteral("mazowieckie");
        company.County = QStringLiteral("Warszawa");
        company.Commune = QStringLiteral("Śródmieście");
        company.StartDate = QDate(2015, 3, 1).startOfDay();
        TfrmCompany form;
        form.Initialize(company, nullptr);
        // A lookup that does nothing is enough to make the registry button appear in the picture.
        form.SetRegistryLookup([](TCompany&, QString&) { return false; });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The unfinished address makes the save fail, so the picture includes the error state.
        FindControl<QLineEdit>(&form, "edEmail")->setText(QStringLiteral("biuro@"));
        FindControl<QPushButton>(&form, "btnSave")->click();
        QCoreApplication::processEvents();
        QCOMPARE(FormScalePercent(&form), scale);
        // As on a monitor large enough for the window (the test's screen is 800 x 600).
        form.resize(form.size().expandedTo(form.sizeHint()));
        // Lets the resize and the layout work it causes finish before the window is captured.
        QCoreApplication::processEvents();
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("company-editor"), dark, scale));
    }
};

// The moc output is included after this because a class with Q_OBJECT is defined in a .cpp file
// and not in a header.
ORVELA_TEST_MAIN(TTestCompanyForm)
#include "tst_uCompanyForm.moc"
