/*
 * Tests the base class of the program's windows through two sample windows and a few bare ones.
 * TfrmSample is filled by the base's builders, and the cases read its controls back for texts,
 * focus, visibility, fitting and scaling. TfrmSampleEditor runs an editor's save, from the footer
 * button through the command boundary to the value handed back. Modal cases queue their steps on a
 * zero timer first, because the window then blocks in its event loop. Theme, scale, status sink
 * and stored window placements are shared between cases, so cleanup resets them after each one.
 */
#include "uTestSupport.h"

#include "uTestScreenshots.h"

#include "ui/uAppClipboard.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <stdexcept>

namespace {

// One row of the sample grid, with one field for each kind of column the model declares.
// TfrmSample fills it by position, so the order of the fields matters.
struct TSampleTask
{
    int Id = 0;
    QString Name;
    QDate Due;
    double Hours = 0;
    Currency Amount;
    bool Done = false;
};

// Turns a sample record into cells by column number, so that the grid in TfrmSample has real
// values of each kind to show.
class TSampleTaskModel : public TAppRecordListModel<TSampleTask>
{
public:
    // The numbers have to follow the order of the list given to SetColumns; a column moved in one
    // place only would show its values under another header.
    enum TColumn
    {
        tcId,
        tcName,
        tcDue,
        tcHours,
        tcAmount,
        tcDone
    };

    explicit TSampleTaskModel(QObject* AParent) : TAppRecordListModel(AParent)
    {
        SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                    ListColumn(QStringLiteral("Zadanie"), vtString, 220),
                    ListColumn(QStringLiteral("Termin"), vtDate, 90),
                    ListColumn(QStringLiteral("Godziny"), vtFloat, 70),
                    ListColumn(QStringLiteral("Kwota"), vtMoney, 100),
                    ListColumn(QStringLiteral("Zakończone"), vtBoolean, 80)});
    }

protected:
    // Each field is returned in its own type, not as text, so the column's kind can decide how it
    // looks. A number without a case gives an empty cell.
    TAppCell Value(const TSampleTask& ATask, int AColumn) const override
    {
        switch (TColumn(AColumn)) {
        case tcId:
            return ATask.Id;
        case tcName:
            return ATask.Name;
        case tcDue:
            return ATask.Due;
        case tcHours:
            return ATask.Hours;
        case tcAmount:
            return ATask.Amount;
        case tcDone:
            return ATask.Done;
        }
        return {};
    }
};

// A window built only with the base's builders, as the program's editors are.
class TfrmSample : public TAppCodeForm
{
public:
    // The default subtitle applies only when the argument is left out; an explicit QString()
    // reaches the base as an empty subtitle, which the base treats in its own way.
    explicit TfrmSample(const QString& ASubtitle = QStringLiteral("Firma: Przykładowa sp. z o.o."))
        : TAppCodeForm(nullptr, QStringLiteral("Projekt"), ASubtitle)
    {
        TAppLayoutGroup* data = AddGroup(Body(), QStringLiteral("Dane projektu"), ldVertical);
        edName = AddText(data, QStringLiteral("Nazwa:"), 100);
        edName->setText(QStringLiteral("Wdrożenie systemu rozliczeń"));
        cbKind = AddCombo(data, QStringLiteral("Rodzaj:"),
                          {QStringLiteral("Zlecenie"), QStringLiteral("Prace badawczo-rozwojowe"),
                           QStringLiteral("Projekt współfinansowany")},
                          260);
        // The panel puts both dates and the budget in one row inside the otherwise vertical group.
        TAppLayoutGroup* dates = AddPanel(data, ldHorizontal);
        deStart = AddDate(dates, QStringLiteral("Początek:"));
        deStart->SetDate(QDate(2024, 3, 1));
        deEnd = AddDate(dates, QStringLiteral("Koniec:"));
        neBudget = AddNumber(dates, QStringLiteral("Budżet:"), 2, 140);
        // Raw values count ten-thousandths, so this is 1 234 567.89.
        neBudget->SetValue(Currency::FromRaw(12345678900));
        edFolder = AddText(data, QStringLiteral("Katalog dokumentów:"), 260);
        AddPickButton(nullptr, edFolder, QStringLiteral("Katalog dokumentów projektu"));
        chActive = AddCheck(data, QStringLiteral("Projekt aktywny"));
        chActive->setChecked(true);

        TAppLayoutGroup* pages = AddGroup(Body(), QString(), ldTabbed);
        TAppLayoutGroup* tasks = AddGroup(pages, QStringLiteral("Zadania"), ldVertical);
        TAppLayoutGroup* notes = AddGroup(pages, QStringLiteral("Uwagi"), ldVertical);
        memNotes = AddMemo(notes, QStringLiteral("Uwagi:"), 80);
        grid = AddGrid(tasks, 160);
        const QStringList names = {QStringLiteral("Analiza wymagań"), QStringLiteral("Projekt bazy danych"),
                                   QStringLiteral("Moduł rozliczeń"), QStringLiteral("Testy z klientem"),
                                   QStringLiteral("Szkolenie użytkowników")};
        QList<TSampleTask> rows;
        // Hours grow by 12.5 a row and raw amounts by 1500000. The first row has 12.5 hours and
        // raw 1502500, which is 150.25; the second has 25 hours and 300.25. The first two rows are
        // marked as done.
        for (int i = 0; i < names.size(); ++i)
            rows << TSampleTask{100 + i,
                                names.at(i),
                                i == 3 ? QDate() : QDate(2024, 3, 4 + 7 * i),
                                12.5 * (i + 1),
                                Currency::FromRaw(1500000 * (i + 1) + 2500),
                                i < 2};
        auto* model = new TSampleTaskModel(grid);
        model->SetRecords(rows);
        grid->SetSourceModel(model);
        lblNote = AddLabel(Body(), QStringLiteral("Zmiany zapisują się po naciśnięciu „Zapisz”."), true);
        // The mrOk result is in place when the handler runs, which lets OnSave take it back. The
        // cancel button needs no handler, as its result alone closes the window.
        btnSave = AddFooterButton(
            QStringLiteral("Zapisz"), aiSave, [this] { OnSave(); }, mrOk);
        btnCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
        SetStatus(QStringLiteral("Wczytano 5 zadań."));
    }

    // Set by a case before it clicks Save, to make OnSave turn the save down.
    bool RefuseSave = false;
    int Saves = 0;
    QLineEdit* edName;
    QComboBox* cbKind;
    TAppDateEdit* deStart;
    TAppDateEdit* deEnd;
    TAppMoneyEdit* neBudget;
    QLineEdit* edFolder;
    QCheckBox* chActive;
    TAppListView* grid;
    QPlainTextEdit* memNotes;
    QLabel* lblNote;
    QPushButton* btnSave;
    QPushButton* btnCancel;

protected:
    QWidget* InitialFocusControl() override { return edName; }

private:
    void OnSave()
    {
        ++Saves;
        if (RefuseSave) {
            SetStatus(QStringLiteral("Podaj nazwę projektu."), true);
            // Clearing the result keeps the window open; otherwise the button's mrOk would close
            // it although the save was refused.
            SetModalResult(mrNone);
        }
    }
};

ORVELA_EXCEPTION(ESampleRefusal, EAppException);
// Derived from ESampleRefusal so that a case can check that naming the base class covers its
// descendants.
ORVELA_EXCEPTION(ESampleStrictRefusal, ESampleRefusal);

// An editor on the scaffold: its footer, its command boundary with the module errors it shows, and
// an Execute made by the scaffold's helper.
class TfrmSampleEditor : public TAppCodeForm
{
public:
    // The owner comes first because ExecuteEditor supplies it; Execute passes only the name and
    // the save function.
    TfrmSampleEditor(QWidget* AOwner, const QString& AName, std::function<bool()> ASave)
        : TAppCodeForm(AOwner, QStringLiteral("Edytor")), FSave(std::move(ASave))
    {
        // Names the errors meant for the user: these and classes derived from them go to the
        // status line, while others go to the error handler.
        SetCommandRefusals(RefusalsOf<ESampleRefusal>());
        edName = AddText(Body(), "edName", QStringLiteral("Nazwa:"), 50);
        edName->setText(AName);
        // The name is taken and the editor marked as saved only after FSave answers true. When it
        // answers false or throws, both fields stay as they were, so nothing is handed back.
        btnSave = AddEditorFooter([this] {
            ++Saves;
            if (!FSave())
                return false;
            FName = edName->text();
            FWasSaved = true;
            return true;
        });
    }

    // AName is both the starting text and the place for the result: it receives Name() after a
    // successful save and is left alone otherwise. AStep gets the finished editor before its modal
    // loop starts, so it can queue what the user would do.
    static bool Execute(QString& AName, std::function<bool()> ASave,
                        std::function<void(TfrmSampleEditor&)> AStep)
    {
        return ExecuteEditor<TfrmSampleEditor>(AName, &TfrmSampleEditor::Name, AStep, AName,
                                               std::move(ASave));
    }

    bool WasSaved() const { return FWasSaved; }
    const QString& Name() const { return FName; }

    QLineEdit* edName;
    QPushButton* btnSave;
    int Saves = 0;

private:
    std::function<bool()> FSave;
    bool FWasSaved = false;
    QString FName;
};

// Geometry and font of the window and its controls, to compare two states of it.
QStringList Snapshot(QWidget* AWindow, const QList<QPointer<QWidget>>& AControls)
{
    // Lines follow the order of AControls, so two snapshots of one list can be compared line by
    // line. A control deleted between them leaves no line, and the shorter list then fails the
    // comparison.
    QStringList lines;
    lines << QStringLiteral("window %1x%2").arg(AWindow->width()).arg(AWindow->height());
    for (QWidget* widget : AControls) {
        if (!widget)
            continue;
        // A hidden widget keeps whatever geometry it last had (a grid's scroll bar, and the
        // container it sits in, that a step of the scaling needed for a moment): only that it is
        // hidden counts.
        if (widget->isHidden() || (qobject_cast<QScrollBar*>(widget) && !widget->isVisibleTo(AWindow))) {
            lines << QStringLiteral("%1 %2 hidden")
                         .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
            continue;
        }
        // Where it stands in the window: a body too large for the screen at 150 % moved into a
        // scroll area, which at 100 % takes the body's place.
        const QPoint at = widget->mapTo(AWindow, QPoint(0, 0));
        // The font size is part of the line because a control can get its old box back while its
        // text keeps a wrong size.
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                     .arg(at.x())
                     .arg(at.y())
                     .arg(widget->width())
                     .arg(widget->height())
                     .arg(widget->font().pointSizeF());
    }
    return lines;
}

} // namespace

class TTestAppCodeForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Windows without a subtitle of their own show this title, and
        // emptySubtitleShowsApplicationTitle relies on it.
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
        SetThemeMode(tmLight, false);
    }

    void cleanup()
    {
        // Each case opens its windows with their fitted placement, not one an earlier case left.
        const auto registry = OpenUserRegistry();
        registry->remove(QStringLiteral("Okna"));
        registry->sync();
        // A sink may capture a case's local list, which is gone by now, so no later window may
        // call it.
        SetStatusSink(nullptr);
        SetScale(100, false);
        SetThemeMode(tmLight, false);
    }

    void emptySubtitleShowsApplicationTitle()
    {
        TfrmSample withOwn;
        QCOMPARE(withOwn.SubtitleText()->text(), QStringLiteral("Firma: Przykładowa sp. z o.o."));
        // An explicit empty subtitle, unlike the left out argument above, makes the header fall
        // back to the application title. The window title is not affected.
        TfrmSample withNone{QString()};
        QCOMPARE(withNone.SubtitleText()->text(), QStringLiteral("Orvela"));
        QCOMPARE(withNone.windowTitle(), QStringLiteral("Projekt"));
    }

    // SetTitle with one argument changes the window title and the header's title only; the
    // subtitle changes only when a second argument is given.
    void setTitleWithoutSubtitleKeepsSubtitle()
    {
        TfrmSample form;
        form.SetTitle(QStringLiteral("Projekt 2024/7"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Projekt 2024/7"));
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Projekt 2024/7"));
        QCOMPARE(form.SubtitleText()->text(), QStringLiteral("Firma: Przykładowa sp. z o.o."));
        form.SetTitle(QStringLiteral("Projekt"), QStringLiteral("Klient: Alfa"));
        QCOMPARE(form.SubtitleText()->text(), QStringLiteral("Klient: Alfa"));
    }

    // The builders' labels (texts, group and item captions) often carry what a user typed: markup
    // in them is shown as typed.
    void labelsShowMarkupAsTyped()
    {
        const QString typed = QStringLiteral("<b>Alfa</b> & <i>syn</i>");
        TfrmSample form(typed);
        TAppLayoutGroup* group = form.AddGroup(form.Body(), typed, ldVertical);
        form.AddLabel(group, typed, true);
        form.AddLabel(group, typed, false);
        form.AddText(group, typed, 100);
        int labels = 0;
        for (const QLabel* label : form.findChildren<QLabel*>())
            if (label->text() == typed) {
                ++labels;
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
            }
        // The five are the window's subtitle, the group's caption, the two added labels and the
        // caption of the edit. The exact count catches a builder that alters the text, since such
        // a label would no longer match and its format would go unchecked.
        QCOMPARE(labels, 5);
    }

    // A missing caption removes the border only from a tabbed group. A vertical group keeps its
    // border without one, and a panel has none.
    void tabbedGroupHasBorderOnlyWithCaption()
    {
        TAppCodeForm form(nullptr, QStringLiteral("Okno"));
        TAppLayoutGroup* plain = form.AddGroup(form.Body(), QString(), ldTabbed);
        TAppLayoutGroup* titled = form.AddGroup(form.Body(), QStringLiteral("Strony"), ldTabbed);
        TAppLayoutGroup* vertical = form.AddGroup(form.Body(), QString(), ldVertical);
        QVERIFY(!plain->HasBorder());
        QVERIFY(titled->HasBorder());
        QVERIFY(vertical->HasBorder());
        QVERIFY(!form.AddPanel(form.Body(), ldVertical)->HasBorder());
        // Groups added to a tabbed group are its pages, named by their captions.
        form.AddGroup(titled, QStringLiteral("Ogólne"), ldVertical);
        form.AddGroup(titled, QStringLiteral("Uwagi"), ldVertical);
        QCOMPARE(titled->Tabs()->count(), 2);
        QCOMPARE(titled->Tabs()->tabText(1), QStringLiteral("Uwagi"));
    }

    void numberWithoutDecimalsGroupsIntegers()
    {
        TAppCodeForm form(nullptr, QStringLiteral("Okno"));
        TAppMoneyEdit* edit = form.AddNumber(form.Body(), QStringLiteral("Ilość:"), 0, 100);
        QCOMPARE(edit->DisplayFormat(), QStringLiteral(",0.;-,0."));
        // Raw -12345000 is -1234.5. With no decimals it rounds away from zero to -1235.
        edit->SetValue(Currency::FromRaw(-12345000));
        QCOMPARE(edit->text(), QStringLiteral("-1 235"));
        // The stored value is rounded too, not just the text, so what the user sees is what gets
        // saved: raw -12350000 is exactly -1235.
        QCOMPARE(edit->Value().Raw(), qint64(-12350000));
        QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }

    void buttonWidthFollowsCaptionWithoutHotKey()
    {
        TAppCodeForm form(nullptr, QStringLiteral("Okno"));
        QPushButton* button =
            form.AddButton(form.Body(), QStringLiteral("&Zapisz zmiany"), aiSave, nullptr, 0);
        // A width of 0 asks for a fitted button: the caption measured without its & sign, plus 56.
        // Measuring the & as well would make the button too wide.
        QCOMPARE(button->width(),
                 button->fontMetrics().horizontalAdvance(QStringLiteral("Zapisz zmiany")) + 56);
        QCOMPARE(button->height(), 32);
        QCOMPARE(button->iconSize(), QSize(16, 16));
        QPushButton* fixed = form.AddButton(form.Body(), QStringLiteral("OK"), aiOk, nullptr, 90);
        // A width other than 0 is used as it stands, even though a fitted button for so short a
        // caption would differ.
        QCOMPARE(fixed->width(), 90);
        QCOMPARE(form.AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr)->width(), 120);
    }

    void hidingAControlHidesItsCaption()
    {
        TfrmSample form;
        // isVisible is false for any control of a window not yet shown, so the checks below need
        // the window on screen.
        form.show();
        TAppLayoutItem* item = TAppLayoutGroup::FindItem(form.edName);
        QVERIFY(item && item->CaptionLabel());
        form.SetControlVisible(form.edName, false);
        QVERIFY(!form.edName->isVisible());
        QVERIFY(!item->CaptionLabel()->isVisible());
        // Done while the control is still hidden: disabling reaches the caption all the same, and
        // showing the control later brings the caption back.
        form.SetControlEnabled(form.edName, false);
        QVERIFY(!form.edName->isEnabled());
        QVERIFY(!item->CaptionLabel()->isEnabled());
        form.SetControlVisible(form.edName, true);
        QVERIFY(item->CaptionLabel()->isVisible());
    }

    void statusLineColoursAndCompactFooter()
    {
        TAppCodeForm form(nullptr, QStringLiteral("Lista"));
        form.show();
        form.SetStatus(QStringLiteral("Nie zapisano."), true);
        QVERIFY(form.StatusIsError());
        QCOMPARE(form.StatusLabel()->toolTip(), QStringLiteral("Nie zapisano."));
        QCOMPARE(form.StatusLabel()->palette().color(QPalette::WindowText), ThemeErrorColor());
        form.SetStatus(QStringLiteral("Zapisano."), false);
        QCOMPARE(form.StatusLabel()->palette().color(QPalette::WindowText), ThemeInfoTextColor());

        // Docked without buttons: the footer shows only a status that has nowhere else to go.
        form.CompactFooter(true);
        // With no buttons and no text the footer has nothing to show and goes away.
        form.SetStatus(QString());
        QVERIFY(!form.Footer()->isVisible());
        form.SetStatus(QStringLiteral("Wczytano."));
        QVERIFY(form.Footer()->isVisible());
        // Once a sink is set, the status has another place to go, so the compact footer hides even
        // with a text in it.
        QStringList sunk;
        SetStatusSink([&](TAppCodeForm* AForm) { sunk << AForm->StatusText(); });
        form.SetStatus(QStringLiteral("Przeniesiono."));
        QVERIFY(!form.Footer()->isVisible());
        form.SetStatus(QStringLiteral("Usunięto."), true);
        QCOMPARE(sunk, QStringList({QStringLiteral("Przeniesiono."), QStringLiteral("Usunięto.")}));
        // The full footer shows itself whether or not a sink is set.
        form.CompactFooter(false);
        QVERIFY(form.Footer()->isVisible());

        // A theme change re-colours the status line and passes it to the sink again.
        SetThemeMode(tmDark, false);
        // The last status was an error, so the dark theme has to repaint it in its own error
        // colour without a new SetStatus call.
        QCOMPARE(form.StatusLabel()->palette().color(QPalette::WindowText), QColor(0xFF, 0x6B, 0x6B));
        form.CompactFooter(true);
        SetThemeMode(tmLight, false);
        QCOMPARE(sunk.last(), QStringLiteral("Usunięto."));
        // Two entries were there already. Leaving the compact footer, going dark, going compact
        // and going light again add just one between them.
        QCOMPARE(sunk.size(), 3);
    }

    // An empty status and a sink would hide a compact footer without buttons; a single button is
    // enough to keep it.
    void compactFooterStaysForButtons()
    {
        TAppCodeForm form(nullptr, QStringLiteral("Lista"));
        form.AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr);
        form.show();
        SetStatusSink([](TAppCodeForm*) {});
        form.CompactFooter(true);
        form.SetStatus(QString());
        QVERIFY(form.Footer()->isVisible());
    }

    // FocusControl answers false for a null, a disabled or a hidden control, so a caller can tell
    // that the focus did not move.
    void focusControlNeedsAShownEnabledControl()
    {
        TfrmSample form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The initial focus control has the focus once the window is shown.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.edName));
        QVERIFY(!form.FocusControl(nullptr));
        form.cbKind->setEnabled(false);
        QVERIFY(!form.FocusControl(form.cbKind));
        form.SetControlVisible(form.edFolder, false);
        QVERIFY(!form.FocusControl(form.edFolder));
        QVERIFY(form.FocusControl(form.chActive));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.chActive));
    }

    void footerButtonsEndTheModalWindow()
    {
        TfrmSample form;
        // Queued before exec, which returns only once the window is closed.
        QTimer::singleShot(0, &form, [&] { form.btnSave->click(); });
        QCOMPARE(form.exec(), mrOk);

        // A handler that takes the result back keeps the window open.
        TfrmSample refusing;
        refusing.RefuseSave = true;
        QTimer::singleShot(0, &refusing, [&] {
            refusing.btnSave->click();
            QVERIFY(refusing.isVisible());
            QVERIFY(refusing.StatusIsError());
            // The window is still open after the refused save, so something has to end the modal
            // loop; Esc does it through the cancel button.
            QTest::keyClick(&refusing, Qt::Key_Escape);
        });
        QCOMPARE(refusing.exec(), mrCancel);
        // Esc must not run the save again on its way out.
        QCOMPARE(refusing.Saves, 1);

        // Without a cancel button Esc does nothing; the close box still answers Cancel.
        TAppCodeForm plain(nullptr, QStringLiteral("Okno"));
        QTimer::singleShot(0, &plain, [&] {
            QTest::keyClick(&plain, Qt::Key_Escape);
            QVERIFY(plain.isVisible());
            plain.close();
        });
        QCOMPARE(plain.exec(), mrCancel);
    }

    // The editor's footer runs its save through the command boundary: a module error the window
    // names is the user's to read on the status line, anything else goes to the reporter; either
    // way, and on a save that answers false, the editor stays open and hands nothing back.
    void editorScaffold_data()
    {
        // The outcome picks what the save function does, and the other columns say what must
        // follow. For example, outcome 3 throws the derived refusal: nothing is saved, its message
        // stands on the status line and the error handler hears nothing. An abort is silent on
        // both sides.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("saved") << 0 << true << QString() << QStringList();
        QTest::newRow("refused by its checks")
            << 1 << false << QStringLiteral("Podaj nazwę.") << QStringList();
        QTest::newRow("a module error it names")
            << 2 << false << QStringLiteral("Nazwa jest już zajęta.") << QStringList();
        QTest::newRow("a class derived from it")
            << 3 << false << QStringLiteral("Zapis zablokowany.") << QStringList();
        QTest::newRow("an error of another module")
            << 4 << false << QString() << QStringList{QStringLiteral("EInvalidOperation: Brak połączenia.")};
        QTest::newRow("an error of another kind")
            << 5 << false << QString() << QStringList{QStringLiteral("std::runtime_error: disk I/O error")};
        QTest::newRow("an abort") << 6 << false << QString() << QStringList();
    }
    void editorScaffold()
    {
        QFETCH(int, outcome);
        QFETCH(bool, saved);
        QStringList reported;
        SetCommandErrorHandler([&](const QString& AClassName, const QString& AMessage) {
            reported << AClassName + QStringLiteral(": ") + AMessage;
        });
        // The handler captures the local list, so it has to go even when a failed check returns
        // early.
        const auto restore = qScopeGuard([] { SetCommandErrorHandler({}); });
        QString name = QStringLiteral("Stara");
        QString status;
        bool statusIsError = false;
        bool openAfterSave = false;
        const bool result = TfrmSampleEditor::Execute(
            name,
            [&]() -> bool {
                // The saved row uses 0, which matches no case and falls through to the plain true
                // below.
                switch (outcome) {
                case 1:
                    return false;
                case 2:
                    throw ESampleRefusal(QStringLiteral("Nazwa jest już zajęta."));
                case 3:
                    throw ESampleStrictRefusal(QStringLiteral("Zapis zablokowany."));
                case 4:
                    throw EInvalidOperation(QStringLiteral("Brak połączenia."));
                case 5:
                    throw std::runtime_error("disk I/O error");
                case 6:
                    throw EAbort(QStringLiteral("cicho"));
                }
                return true;
            },
            [&](TfrmSampleEditor& AEditor) {
                QVERIFY(AEditor.btnSave->isDefault());
                QCOMPARE(AEditor.CancelButton()->objectName(), QStringLiteral("btnCancel"));
                // Runs once the modal loop has started. The step itself is called before that, so
                // a click made directly in it would come too early.
                QTimer::singleShot(0, &AEditor, [&] {
                    AEditor.edName->setText(QStringLiteral("Nowa"));
                    // Stands for a save function whose own checks write the message and then
                    // answer false. The text has to survive the save, so the boundary must not
                    // clear the status on false.
                    if (outcome == 1)
                        AEditor.SetStatus(QStringLiteral("Podaj nazwę."), true);
                    AEditor.btnSave->click();
                    // The click runs the save before it returns, so the window's state can be read
                    // straight away.
                    openAfterSave = AEditor.isVisible();
                    status = AEditor.StatusText();
                    statusIsError = AEditor.StatusIsError();
                    // A window that refused the save would stay in its modal loop forever, so it
                    // is closed here; after a good save it is closed already.
                    if (AEditor.isVisible())
                        QTest::keyClick(&AEditor, Qt::Key_Escape);
                });
            });
        QCOMPARE(result, saved);
        // The caller's variable changes only on a successful save; in the other rows the typed
        // text is dropped with the editor.
        QCOMPARE(name, saved ? QStringLiteral("Nowa") : QStringLiteral("Stara"));
        QCOMPARE(openAfterSave, !saved);
        QTEST(status, "status");
        // The texts that reach the status line here are all errors, so a status without the error
        // flag would be wrong.
        QCOMPARE(statusIsError, !status.isEmpty());
        QTEST(reported, "reported");
    }

    // A window's refusal that cannot even be shown is reported, never lost nor raised further.
    void aRefusalThatFailsToShowIsReported()
    {
        QStringList reported;
        SetCommandErrorHandler([&](const QString& AClassName, const QString& AMessage) {
            reported << AClassName + QStringLiteral(": ") + AMessage;
        });
        const auto restore = qScopeGuard([] { SetCommandErrorHandler({}); });
        // RunCommand answers false and lets nothing out, even when the function meant to show the
        // refusal throws in its turn; an exception that got past it would fail the case.
        QVERIFY(
            !RunCommand([] { throw ESampleRefusal(QStringLiteral("Odmowa.")); }, RefusalsOf<ESampleRefusal>(),
                        [](const EAppException&) { throw EInvalidOperation(QStringLiteral("Brak okna.")); }));
        // Without a window to show it, a refusal is reported like any error.
        QVERIFY(!RunCommand([] { throw ESampleRefusal(QStringLiteral("Odmowa.")); },
                            RefusalsOf<ESampleRefusal>()));
        // In the first call the handler gets the error raised while showing, not the refusal
        // behind it. In the second there is no function to show it, so the refusal itself is
        // reported.
        QCOMPARE(reported, (QStringList{QStringLiteral("EInvalidOperation: Brak okna."),
                                        QStringLiteral("ESampleRefusal: Odmowa.")}));
    }

    // FitToContent answers whether it changed the size. It therefore gives false for the roomy
    // window, true for the one of 200 by 150, and false again when called on the result.
    void fitNeverShrinksNorExceedsTheWorkArea()
    {
        TfrmSample form;
        form.show();
        const QRect area = form.screen()->availableGeometry();
        // What the title bar and borders add around the form's own size; the work area has to hold
        // both together.
        const QSize frame = form.frameGeometry().size() - form.size();
        // Larger than its content: the fit leaves it alone.
        const QSize roomy = form.size() + QSize(40, 30);
        form.resize(roomy);
        QVERIFY(!form.FitToContent());
        QCOMPARE(form.size(), roomy);
        // Smaller than its content: it grows, and a window too large for the monitor comes back
        // into the work area.
        form.resize(200, 150);
        QVERIFY(form.FitToContent());
        QVERIFY(form.width() > 200 && form.height() > 150);
        QVERIFY(!form.FitToContent());
        form.resize(area.size() * 2);
        form.FitToContent();
        QVERIFY(form.width() + frame.width() <= area.width());
        QVERIFY(form.height() + frame.height() <= area.height());
        QVERIFY(area.contains(form.frameGeometry()));
    }

    // Checks that scaling leaves no rounding behind: 150 % must look the same whether reached from
    // 100 % or from 125 %, and the way back to 100 % must restore each control.
    void scaleRoundTripRestoresEverySize()
    {
        TfrmSample form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        QList<QPointer<QWidget>> controls;
        // Child widgets that are windows of their own, such as popups, have no place in the form's
        // layout and are left out. The list is taken once, so that all the snapshots describe the
        // same controls.
        for (QWidget* widget : form.findChildren<QWidget*>())
            if (!widget->isWindow())
                controls << widget;
        const QStringList at100 = Snapshot(&form, controls);
        const QSize size100 = form.size();
        SetScale(150, false);
        // Lets pending layout and resize events finish, so the snapshot does not catch a
        // half-arranged window.
        QCoreApplication::processEvents();
        QCOMPARE(FormScalePercent(&form), 150);
        const QStringList at150 = Snapshot(&form, controls);
        QVERIFY(at150 != at100);
        // A footer button is 120 by 32 at 100 %, and half as much again gives 180 by 48.
        QCOMPARE(form.btnSave->size(), QSize(180, 48));
        QCOMPARE(form.Logo()->size(), QSize(78, 78));
        // Shown on its own, the header is compact: a 13 point title at 100 %.
        QCOMPARE(form.TitleText()->font().pointSizeF(), 19.5);
        // The detour through 125 % would show up if sizes were scaled from the current ones
        // instead of from the original ones.
        SetScale(125, false);
        SetScale(150, false);
        QCoreApplication::processEvents();
        QCOMPARE(Snapshot(&form, controls), at150);
        SetScale(100, false);
        QCoreApplication::processEvents();
        // At 150 % the window is cut to the work area of the test screen, so at 100 % its own
        // size comes from its content again, inside the work area; at its first size every
        // control is back where and as it was.
        QVERIFY(form.width() >= form.minimumSizeHint().width() && form.height() >= form.sizeHint().height());
        QVERIFY(form.screen()->availableGeometry().contains(form.frameGeometry()));
        form.resize(size100);
        QCoreApplication::processEvents();
        QCOMPARE(Snapshot(&form, controls), at100);
    }

    void sampleWindowScreenshots_data() { AddThemeScaleRows(); }

    // Each data row brings a theme and a scale. Both are set before the window is made, so the
    // picture shows a window built in them and not one switched over later.
    void sampleWindowScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TfrmSample form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Puts a selected row into the picture, so that the selection colours are covered too.
        form.grid->selectRow(1);
        QCoreApplication::processEvents();
        QCOMPARE(FormScalePercent(&form), scale);
        // Makes sure the theme reached the window's body before the picture is taken.
        QCOMPARE(form.Body()->palette().color(QPalette::Window), ThemePalette(dark).color(QPalette::Window));
        SaveScreenshot(&form, ScreenshotName(QStringLiteral("code-form"), dark, scale));
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
ORVELA_TEST_MAIN(TTestAppCodeForm)
#include "tst_uAppCodeForm.moc"
