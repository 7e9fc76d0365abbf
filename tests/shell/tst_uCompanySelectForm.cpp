/*
 * Tests the window in which the user picks a company: its sorted list, filter, preselection,
 * texts, rights and keyboard use. Companies are stored first through TCompanyDatabase, and
 * Initialize then loads them and focuses the row with the given id. Filters and editor functions
 * are set before the action that uses them, and a test either calls the form directly or runs it
 * modally through Execute. In the modal case the steps are queued with WhenShown before Execute is
 * called, and they must close the window. Results are read from the grid, the info label, the
 * status text and the company returned to the caller.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uTestScreenshots.h"

#include "access/uCompanyRepository.h"
#include "shell/uCompanySelectForm.h"
#include "uTestDatabase.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {

const QString NipA = QStringLiteral("5260250274");
const QString NipB = QStringLiteral("1234563218");
// Passes the NIP check as well: the weighted sum of the first nine digits is 144, and 144 mod 11
// is 1, the last digit. It is kept for companies added during a test, since a NIP already stored
// would be refused.
const QString NipC = QStringLiteral("7770001111");

// A fresh database for a test, with shortcuts that store a company of either kind and return its
// id for preselection and comparison.
class TCompanyDatabase : public TTestDatabase
{
public:
    TCompanyDatabase() : FCompanies(&Connection()) { FCompanies.CreateSchema(); }
    TCompanyRepository& Companies() { return FCompanies; }

    // Save writes the new id into the local record, which is why it can be returned afterwards.
    // ANip must differ from those already stored.
    int AddBusiness(const QString& AShortName, const QString& ANip)
    {
        TCompany company;
        InitCompany(company, ckBusiness);
        company.ShortName = AShortName;
        company.Name = AShortName + QStringLiteral(" sp. z o.o.");
        company.Nip = ANip;
        FCompanies.Save(company);
        return company.Id;
    }
    // Leaves the NIP empty, which this kind allows. The e-mail takes its place as the text that
    // tells such companies apart in the list.
    int AddRevenueRecords(const QString& AShortName, const QString& AEmail)
    {
        TCompany company;
        InitCompany(company, ckRevenueRecords);
        company.ShortName = AShortName;
        company.Name = AShortName;
        company.Email = AEmail;
        FCompanies.Save(company);
        return company.Id;
    }

private:
    TCompanyRepository FCompanies;
};

// An editor that stores the company it is given after AChange, as the editor window would.
TCompanyEditFunc StoringEditor(TCompanyRepository& ACompanies, std::function<void(TCompany&)> AChange)
{
    // The repository is captured by reference and must outlive the returned function; AChange is
    // copied. Returning true tells the form that the company was stored, and by then Save has put
    // the id into ACompany, so the form can find the row.
    return [&ACompanies, AChange](TCompany& ACompany) {
        AChange(ACompany);
        ACompanies.Save(ACompany);
        return true;
    };
}

// Reads the rows in the order the grid shows them, so one comparison covers sorting, filtering and
// formatting. A row looks like "Zeta | NIP 526-025-02-74 | Działalność gospodarcza".
QStringList ShownRows(const TfrmCompanySelect& AForm)
{
    QStringList rows;
    for (int i = 0; i < ListRecordCount(AForm.Grid()); ++i)
        rows << GetListValue(AForm.Grid(), i, TCompanyListModel::ccShortName).toString() +
                    QStringLiteral(" | ") +
                    GetListValue(AForm.Grid(), i, TCompanyListModel::ccIdentity).toString() +
                    QStringLiteral(" | ") +
                    GetListValue(AForm.Grid(), i, TCompanyListModel::ccKind).toString();
    return rows;
}

// Turns "nothing selected" into 0, the same value that Initialize takes for no preselection.
int FocusedId(const TfrmCompanySelect& AForm)
{
    TCompany company;
    return AForm.SelectedCompany(company) ? company.Id : 0;
}

bool ShownIn(const QWidget* AControl, const QWidget* AWindow)
{
    return AControl->isVisibleTo(AWindow);
}

// The window type is a parameter because the calls can be nested: an action for the selection
// window may queue another for the editor it opens. The timer fires once a modal event loop runs,
// so this has to be called before the blocking call. If the active modal window is of another
// type, the test fails and AAction is not run.
template <typename TForm> void WhenShown(std::function<void(TForm*)> AAction)
{
    QTimer::singleShot(0, [AAction] {
        auto* form = qobject_cast<TForm*>(QApplication::activeModalWidget());
        if (!form) {
            QFAIL("the window is not shown");
            return;
        }
        AAction(form);
    });
}

} // namespace

class TTestCompanySelectForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SetApplicationTitle(QStringLiteral("Orvela"));
        RegisterCompanySchema();
        InitializeAppUi();
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    // Puts back what the scale loop and the screenshot rows change, even when a check in them
    // fails.
    void cleanup()
    {
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    void anEmptyDatabaseAsksForTheFirstCompany()
    {
        TCompanyDatabase db;
        TfrmCompanySelect form;
        form.Initialize(&db.Companies(), 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(ListRecordCount(form.Grid()), 0);
        QCOMPARE(form.Grid()->EmptyText(), QStringLiteral("Brak firm w bazie danych."));
        QCOMPARE(form.InfoLabel()->text(),
                 QStringLiteral("Brak firm w bazie danych - dodaj pierwszą firmę przyciskiem „Nowa firma”."));
        QVERIFY(!FindControl<QPushButton>(&form, "btnChoose")->isEnabled());
        QVERIFY(!FindControl<QPushButton>(&form, "btnEdit")->isEnabled());
        QVERIFY(ShownIn(FindControl<QPushButton>(&form, "btnAdd"), &form));

        // A double click in an empty list takes the same path as choosing. With nothing to choose
        // it must leave a message and keep the window open.
        QTest::mouseDClick(form.Grid()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(form.StatusText(), QStringLiteral("Dodaj firmę, aby rozpocząć pracę."));
        QVERIFY(form.StatusIsError());
        QVERIFY(form.isVisible());
    }

    void theListShowsIdentitiesAndPreselects()
    {
        TCompanyDatabase db;
        // Stored in an order that is neither alphabetical nor its reverse, so the expected rows
        // can only come from sorting. A plain comparison of character codes would put "Ąlfa" last,
        // because "Ą" comes after "Z" there.
        const int zeta = db.AddBusiness(QStringLiteral("Zeta"), NipA);
        const int jan = db.AddRevenueRecords(QStringLiteral("Jan Nowak"), QStringLiteral("jan@nowak.pl"));
        const int alfa = db.AddBusiness(QStringLiteral("Ąlfa"), NipB);
        TfrmCompanySelect form;
        form.Initialize(&db.Companies(), jan);
        // Polish order: "Ąlfa" before "Jan Nowak".
        QCOMPARE(ShownRows(form),
                 (QStringList{
                     QStringLiteral("Ąlfa | NIP 123-456-32-18 | Działalność gospodarcza"),
                     QStringLiteral("Jan Nowak | jan@nowak.pl | Ewidencja przychodów (bez rozliczeń z US)"),
                     QStringLiteral("Zeta | NIP 526-025-02-74 | Działalność gospodarcza")}));
        QCOMPARE(FocusedId(form), jan);
        QCOMPARE(form.InfoLabel()->text(),
                 QStringLiteral("Ewidencja przychodów (bez rozliczeń z US)\r\nE-mail: jan@nowak.pl"));
        QVERIFY(FindControl<QPushButton>(&form, "btnChoose")->isEnabled());

        // Moving the focus from code must refresh the info label just as a preselection does.
        form.SelectById(zeta);
        QCOMPARE(form.InfoLabel()->text(), QStringLiteral("Działalność gospodarcza\r\nNIP: 526-025-02-74"));

        // A company that is no longer listed gives way to the first row.
        TfrmCompanySelect other;
        other.Initialize(&db.Companies(), 999);
        QCOMPARE(FocusedId(other), alfa);

        // Without a NIP the identity is the bare prefix with its trailing space, not an empty
        // text.
        TCompany noNip;
        noNip.ShortName = QStringLiteral("X");
        QCOMPARE(TCompanyListModel::IdentityText(noNip), QStringLiteral("NIP "));
    }

    // The keyboard alone chooses: the list has the focus on the company in use (the first one
    // without it), the arrows move, Enter chooses.
    void theListHasTheFocusFromTheStart_data()
    {
        // The chosen company is the one below the starting row, since the test presses Down once
        // before Enter. The list reads Alfa, Jan Nowak, Zeta: starting on Jan Nowak gives Zeta,
        // and starting on the first row gives Jan Nowak.
        QTest::addColumn<bool>("preselect");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("company in use") << true << "Zeta";
        QTest::newRow("none in use") << false << "Jan Nowak";
    }

    void theListHasTheFocusFromTheStart()
    {
        QFETCH(bool, preselect);
        QFETCH(QString, chosen);
        TCompanyDatabase db;
        db.AddBusiness(QStringLiteral("Zeta"), NipA);
        const int jan = db.AddRevenueRecords(QStringLiteral("Jan Nowak"), QStringLiteral("jan@nowak.pl"));
        db.AddBusiness(QStringLiteral("Alfa"), NipB);
        // Only the id matters on the way in, where it names the row to preselect. On success
        // Execute fills the record with the chosen company.
        TCompany company;
        company.Id = preselect ? jan : 0;
        WhenShown<TfrmCompanySelect>([](TfrmCompanySelect* AForm) {
            // Checked before any key is sent: the keys below go straight to the grid and would
            // work there even if another control had the focus.
            QCOMPARE(AForm->focusWidget(), static_cast<QWidget*>(AForm->Grid()));
            QVERIFY(AForm->Grid()->currentIndex().isValid());
            QTest::keyClick(AForm->Grid(), Qt::Key_Down);
            QTest::keyClick(AForm->Grid(), Qt::Key_Return);
        });
        QVERIFY(TfrmCompanySelect::Execute(&db.Companies(), company, nullptr, nullptr, true));
        QCOMPARE(company.ShortName, chosen);
    }

    // Short columns are as wide as their texts, the name takes the rest, and the columns end
    // within the list, at the window's default size and every scale.
    void columnsFitTheirTexts()
    {
        TCompanyDatabase db;
        db.AddBusiness(QStringLiteral("Biuro Nowak"), NipA);
        const int jan = db.AddRevenueRecords(QStringLiteral("Jan Nowak - najem"),
                                             QStringLiteral("jan.nowak@przyklad.pl"));
        for (const int scale : {100, 150}) {
            SetScale(scale, false);
            TfrmCompanySelect form;
            form.Initialize(&db.Companies(), jan);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Enlarges the window to its designed size where the test's screen made it smaller; a
            // dimension that is already larger is kept.
            form.resize(form.size().expandedTo(QSize(ScaledPixels(&form, 840), ScaledPixels(&form, 480))));
            QCoreApplication::processEvents();
            TAppListView* grid = form.Grid();
            const QHeaderView* header = grid->horizontalHeader();
            const QFontMetrics metrics(grid->font());
            int total = 0;
            // Relies on the column constants being consecutive from ccShortName to ccKind. The
            // widths are summed on the way for the check that they fit the list.
            for (int column = TCompanyListModel::ccShortName; column <= TCompanyListModel::ccKind; ++column) {
                total += header->sectionSize(column);
                for (int row = 0; row < ListRecordCount(grid); ++row) {
                    const QString text = GetListValue(grid, row, column).toString();
                    // The 8 scaled pixels stand for the space around a text. A column narrower
                    // than text plus margin would cut the text off.
                    QVERIFY2(metrics.horizontalAdvance(text) + ScaledPixels(&form, 8) <=
                                 header->sectionSize(column),
                             qPrintable(QStringLiteral("%1 at %2 %").arg(text).arg(scale)));
                }
            }
            QVERIFY(header->sectionSize(TCompanyListModel::ccShortName) >
                    header->sectionSize(TCompanyListModel::ccIdentity));
            // Compared with the viewport and not the grid, because the frame and a vertical scroll
            // bar take room that the columns cannot use.
            QVERIFY(total <= grid->viewport()->width());
            QVERIFY(!grid->horizontalScrollBar()->isVisible());
        }
    }

    void companiesOutsideTheUsersAccessAreHidden()
    {
        TCompanyDatabase db;
        db.AddBusiness(QStringLiteral("Alfa"), NipA);
        db.AddBusiness(QStringLiteral("Beta"), NipB);
        TfrmCompanySelect form;
        // Rejects each company, so both stored ones count as hidden. It is set before Initialize,
        // which loads the list and applies it.
        form.SetFilter([](const TCompany&) { return false; });
        form.SetEditCompanyFunc(StoringEditor(db.Companies(), [](TCompany& ACompany) {
            ACompany.ShortName = QStringLiteral("Gamma");
            ACompany.Name = QStringLiteral("Gamma S.A.");
            ACompany.Nip = NipC;
        }));
        form.Initialize(&db.Companies(), 0);
        QCOMPARE(ListRecordCount(form.Grid()), 0);
        QCOMPARE(form.HiddenCount(), 2);
        QCOMPARE(form.InfoLabel()->text(),
                 QStringLiteral(
                     "Nie masz dostępu do żadnej firmy z bazy danych - firmy przydziela administrator w "
                     "oknie użytkownika (zakładka „Firmy”)."));
        // The label must use the warning colour here, so that a lack of access stands out from
        // ordinary company details.
        QCOMPARE(form.InfoLabel()->palette().color(QPalette::WindowText), ThemeWarningColor());
        QVERIFY(!FindControl<QPushButton>(&form, "btnChoose")->isEnabled());
        QVERIFY(!FindControl<QPushButton>(&form, "btnEdit")->isEnabled());

        // What the user adds here stays in the list although the filter would hide it.
        FindControl<QPushButton>(&form, "btnAdd")->click();
        // Alfa and Beta stay hidden after the reload; the exception covers just the company added
        // in this window.
        QCOMPARE(ShownRows(form),
                 QStringList{QStringLiteral("Gamma | NIP 777-000-11-11 | Działalność gospodarcza")});
        QCOMPARE(form.StatusText(), QStringLiteral("Dodano firmę Gamma."));
        QVERIFY(!form.StatusIsError());
        // The added company is also selected, so it can be confirmed at once without a click in
        // the list.
        QVERIFY(form.ConfirmSelection());
        QCOMPARE(db.Companies().CompanyCount(), 3);
    }

    void editingReloadsTheList()
    {
        TCompanyDatabase db;
        const int alfa = db.AddBusiness(QStringLiteral("Alfa"), NipA);
        db.AddBusiness(QStringLiteral("Beta"), NipB);
        TfrmCompanySelect form;
        // Renames Alfa to Omega, which moves it behind Beta from row 0 to row 1. The focus has to
        // follow the id and not the row number.
        form.SetEditCompanyFunc(StoringEditor(
            db.Companies(), [](TCompany& ACompany) { ACompany.ShortName = QStringLiteral("Omega"); }));
        form.Initialize(&db.Companies(), alfa);
        FindControl<QPushButton>(&form, "btnEdit")->click();
        QCOMPARE(form.StatusText(), QStringLiteral("Zapisano firmę Omega."));
        // Reordered by the new name, still focused.
        QCOMPARE(GetListValue(form.Grid(), 1, TCompanyListModel::ccShortName).toString(),
                 QStringLiteral("Omega"));
        QCOMPARE(FocusedId(form), alfa);

        bool asked = false;
        // The comma expression records the call and then returns false. The flag must stay false,
        // because without a selection the form has to refuse before it calls the editor.
        form.SetEditCompanyFunc([&](TCompany&) { return asked = true, false; });
        // Selection and current index are separate in a Qt view, so both are cleared to make sure
        // no row counts as chosen.
        form.Grid()->clearSelection();
        form.Grid()->setCurrentIndex(QModelIndex());
        QVERIFY(!form.EditSelected());
        QCOMPARE(form.StatusText(), QStringLiteral("Wybierz firmę z listy."));
        QVERIFY(form.StatusIsError());
        QVERIFY(!asked);
        QCOMPARE(form.InfoLabel()->text(), QStringLiteral("Wybierz firmę z listy."));
    }

    // The button that opened the editor keeps no focus afterwards: Enter chooses the company just
    // added or changed instead of opening the editor again.
    void enterAfterTheEditorChoosesTheCompany_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("added") << true;
        QTest::newRow("changed") << false;
    }

    void enterAfterTheEditorChoosesTheCompany()
    {
        QFETCH(bool, add);
        TCompanyDatabase db;
        db.AddBusiness(QStringLiteral("Alfa"), NipA);
        TCompany chosen;
        // Counts the calls of the editor. If Enter pressed the button again instead of choosing,
        // this would reach 2.
        int edits = 0;
        WhenShown<TfrmCompanySelect>([&](TfrmCompanySelect* AForm) {
            AForm->SetEditCompanyFunc(StoringEditor(db.Companies(), [&](TCompany& ACompany) {
                ++edits;
                ACompany.ShortName = QStringLiteral("Gamma");
                ACompany.Name = QStringLiteral("Gamma S.A.");
                ACompany.Nip = NipC;
            }));
            QPushButton* button =
                add ? FindControl<QPushButton>(AForm, "btnAdd") : FindControl<QPushButton>(AForm, "btnEdit");
            // The button is given the focus and pressed by keyboard, as a user without a mouse
            // would do. That makes the later move of the focus to the grid a real change.
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
            QCOMPARE(AForm->focusWidget(), static_cast<QWidget*>(AForm->Grid()));
            // Sent to whatever has the focus and not to the grid by name, so the key takes the way
            // a real Enter would.
            QTest::keyClick(AForm->focusWidget(), Qt::Key_Return);
        });
        QVERIFY(TfrmCompanySelect::Execute(&db.Companies(), chosen, nullptr, nullptr, true));
        QCOMPARE(edits, 1);
        QCOMPARE(chosen.ShortName, QStringLiteral("Gamma"));
        // Adding leaves Alfa and Gamma; changing turns Alfa itself into Gamma, so one company
        // remains.
        QCOMPARE(db.Companies().CompanyCount(), add ? 2 : 1);
    }

    // The last argument of Execute grants the right to manage companies, and false takes it away.
    void onlyAdministratorsAddOrChangeCompanies()
    {
        TCompanyDatabase db;
        WhenShown<TfrmCompanySelect>([](TfrmCompanySelect* AForm) {
            QVERIFY(!AForm->CanManage());
            QVERIFY(!ShownIn(FindControl<QPushButton>(AForm, "btnAdd"), AForm));
            QVERIFY(!ShownIn(FindControl<QPushButton>(AForm, "btnEdit"), AForm));
            QCOMPARE(AForm->InfoLabel()->text(),
                     QStringLiteral("Brak firm w bazie danych - firmy dodaje administrator programu."));
            // Called directly although its button is hidden: the method itself must refuse and say
            // why, so the right does not depend on the button.
            QVERIFY(!AForm->AddCompany());
            QCOMPARE(AForm->StatusText(), QStringLiteral("Firmy dodaje i zmienia administrator programu."));
            QVERIFY(!AForm->ConfirmSelection());
            QCOMPARE(AForm->StatusText(),
                     QStringLiteral("Brak firm do wyboru - firmy dodaje administrator programu."));
            AForm->CloseButton()->click();
        });
        TCompany company;
        QVERIFY(!TfrmCompanySelect::Execute(&db.Companies(), company, nullptr, nullptr, false));
        QCOMPARE(db.Companies().CompanyCount(), 0);
    }

    void executeReturnsTheChosenCompany()
    {
        TCompanyDatabase db;
        const int alfa = db.AddBusiness(QStringLiteral("Alfa"), NipA);
        const int beta = db.AddBusiness(QStringLiteral("Beta"), NipB);
        TCompany company;
        // Loads Alfa so that Execute starts with it preselected; choosing Beta below is then a
        // visible change.
        QVERIFY(db.Companies().FindById(alfa, company));

        // A double click on a row chooses it.
        WhenShown<TfrmCompanySelect>([beta](TfrmCompanySelect* AForm) {
            QCOMPARE(FocusedId(*AForm), AForm->Companies().first().Id);
            // Row 1 is Beta in the sorted list. visualRect returns viewport coordinates, which is
            // why the mouse events go to the viewport and not to the grid.
            const QRect row =
                AForm->Grid()->visualRect(AForm->Grid()->IndexOf(1, TCompanyListModel::ccShortName));
            // The single click must only move the focus. The double click that follows is what
            // chooses and closes the window.
            QTest::mouseClick(AForm->Grid()->viewport(), Qt::LeftButton, {}, row.center());
            QCOMPARE(FocusedId(*AForm), beta);
            QTest::mouseDClick(AForm->Grid()->viewport(), Qt::LeftButton, {}, row.center());
        });
        QVERIFY(TfrmCompanySelect::Execute(&db.Companies(), company, nullptr, nullptr, true));
        QCOMPARE(company.Id, beta);
        QCOMPARE(company.ShortName, QStringLiteral("Beta"));
        {
            // The window closed on the double click, before the button went up: let it go up.
            QWidget pad;
            pad.show();
            QVERIFY(QTest::qWaitForWindowExposed(&pad));
            QTest::mouseRelease(&pad, Qt::LeftButton);
        }
        // Confirms that no button still counts as pressed, since that state belongs to the
        // application and would carry over into the next window.
        QCOMPARE(QGuiApplication::mouseButtons(), Qt::NoButton);

        // Cancelling after adding a company through the editor: the company stays stored, the
        // caller's choice is unchanged.
        WhenShown<TfrmCompanySelect>([](TfrmCompanySelect* AForm) {
            // Queued before the click on btnAdd, because that click opens the editor modally and
            // returns only after it closes. No editor function was passed in, so the form opens
            // TfrmCompany itself.
            WhenShown<TfrmCompany>([](TfrmCompany* AEditor) {
                FindControl<QLineEdit>(AEditor, "edShortName")->setText(QStringLiteral("Gamma"));
                FindControl<QLineEdit>(AEditor, "edName")->setText(QStringLiteral("Gamma S.A."));
                FindControl<QLineEdit>(AEditor, "edNip")->setText(NipC);
                FindControl<QPushButton>(AEditor, "btnSave")->click();
            });
            FindControl<QPushButton>(AForm, "btnAdd")->click();
            QCOMPARE(AForm->StatusText(), QStringLiteral("Dodano firmę Gamma."));
            QCOMPARE(
                GetListValue(AForm->Grid(), ListFocusedIndex(AForm->Grid()), TCompanyListModel::ccShortName)
                    .toString(),
                QStringLiteral("Gamma"));
            QTest::keyClick(AForm->Grid(), Qt::Key_Escape);
        });
        QVERIFY(!TfrmCompanySelect::Execute(&db.Companies(), company, nullptr, nullptr, true));
        QCOMPARE(company.Id, beta);
        // Alfa and Beta plus Gamma: Escape undoes the choice, not the company saved by the editor.
        QCOMPARE(db.Companies().CompanyCount(), 3);
    }

    void screenshots_data() { AddThemeScaleRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TCompanyDatabase db;
        db.AddBusiness(QStringLiteral("Biuro Nowak"), NipA);
        const int jan =
            db.AddRevenueRecords(QStringLiteral("Jan Nowak - najem"), QStringLiteral("jan@nowak.pl"));
        db.AddBusiness(QStringLiteral("Warsztat Kowalski"), NipB);

        TfrmCompanySelect form;
        form.Initialize(&db.Companies(), jan);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A second, empty database lets the same row also capture the window as it looks before
        // the first company exists.
        TCompanyDatabase empty;
        TfrmCompanySelect first;
        first.Initialize(&empty.Companies(), 0);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        // Refused for lack of companies, which brings the error status into the second picture.
        first.ConfirmSelection();
        QCoreApplication::processEvents();
        QCOMPARE(FormScalePercent(&form), scale);
        // As on a monitor large enough for the window (the test's screen is 800 x 600).
        const QSize designed(ScaledPixels(&form, 840), ScaledPixels(&form, 480));
        // Both windows get at least the designed size, so the pictures do not depend on how far
        // the small screen shrank them.
        form.resize(form.size().expandedTo(designed));
        first.resize(first.size().expandedTo(designed));
        QCoreApplication::processEvents();
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("company-select"), dark, scale));
        SaveScreenshot(&first, ScreenshotName(QStringLiteral("company-select-empty"), dark, scale));
    }
};

ORVELA_TEST_MAIN(TTestCompanySelectForm)
#include "tst_uCompanySelectForm.moc"
