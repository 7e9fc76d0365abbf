/*
 * Checks the message dialog in both ways it is used: through blocking calls such as ShowError,
 * Confirm and ShowAppDialog, and as a TfrmAppDialog prepared by hand. For a blocking call a test
 * first queues its checks with WhenShown and then makes the call. The checks run while the dialog
 * is open and end by closing it, after which the call returns its answer. The rules for the
 * default button, for the answer given by Esc and for the result are also tested without a window.
 * Theme and scale are shared by the whole program, so cleanup puts them back.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uTestScreenshots.h"

#include "ui/uAppClipboard.h"
#include "ui/uAppDialog.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Runs ACheck on the message dialog once it is shown modally.
void WhenShown(std::function<void(TfrmAppDialog*)> ACheck)
{
    // The zero timer fires only when an event loop runs, and the next one is that of the modal
    // dialog the caller opens, so WhenShown must come before the blocking call. ACheck is copied
    // into the timer because this function has returned by then. It has to close the dialog
    // itself, or the caller stays blocked.
    QTimer::singleShot(0, [ACheck] {
        auto* dialog = qobject_cast<TfrmAppDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QFAIL("no message dialog");
            return;
        }
        ACheck(dialog);
    });
}

// The order is fixed as Yes, No, OK, Cancel and says nothing about places on the screen. Captions
// are read from the buttons, so custom texts show up as well.
QStringList VisibleButtons(const TfrmAppDialog* ADialog)
{
    QStringList captions;
    for (TAppDialogButton button : {dbYes, dbNo, dbOk, dbCancel})
        if (ADialog->IsButtonVisible(button))
            captions << ADialog->ButtonControl(button)->text();
    return captions;
}

void PressCopy(QWidget* AWidget, Qt::KeyboardModifiers AModifiers = Qt::ControlModifier)
{
    QTest::keyClick(AWidget, Qt::Key_C, AModifiers);
}

} // namespace

class TTestAppDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The title is the dialog's window title and the first line of the copied text, so the
        // expected texts below depend on it.
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
    }

    // Qt Test runs this after every test and every data row, also after a failed one, so the dark
    // row at 150 cannot change the widths and colours that other tests compare.
    void cleanup()
    {
        SetScale(100, false);
        SetThemeMode(tmLight, false);
    }

    void errorWithDetailsCopiesTheWholeMessage()
    {
        WhenShown([](TfrmAppDialog* ADialog) {
            QCOMPARE(ADialog->windowTitle(), QStringLiteral("Orvela"));
            QCOMPARE(FindControl<QLabel>(ADialog, "lblTitle")->text(), QStringLiteral("Błąd"));
            QCOMPARE(VisibleButtons(ADialog), QStringList({QStringLiteral("OK")}));
            QVERIFY(ADialog->ButtonControl(dbOk)->isDefault());
            QVERIFY(FindControl<QPushButton>(ADialog, "btnDetails")->isVisible());
            QCOMPARE(FindControl<QLabel>(ADialog, "lblTitle")->palette().color(QPalette::WindowText),
                     ThemeErrorColor());
            // Clearing first proves that the text found afterwards came from this key press. The
            // details are still folded away when it is made, yet they belong to the copy.
            QGuiApplication::clipboard()->clear();
            PressCopy(ADialog->ButtonControl(dbOk));
            QCOMPARE(QGuiApplication::clipboard()->text(),
                     QStringLiteral("Orvela\r\n\r\nBłąd\r\nX\r\n\r\nSzczegóły:\r\nD"));
            FindControl<QPushButton>(ADialog, "btnDetails")->click();
            QVERIFY(FindControl<QPlainTextEdit>(ADialog, "memDetails")->isVisible());
            QCOMPARE(FindControl<QPushButton>(ADialog, "btnDetails")->text(),
                     QStringLiteral("Ukryj szczegóły"));
            QTest::keyClick(ADialog->ButtonControl(dbOk), Qt::Key_Return);
        });
        // The empty title makes the dialog fall back to the heading of its kind, which is Błąd for
        // an error.
        ShowError(QStringLiteral("X"), QString(), QStringLiteral("D"));
    }

    void confirmDefaultsToNoAndEscAnswersNo()
    {
        WhenShown([](TfrmAppDialog* ADialog) {
            QCOMPARE(VisibleButtons(ADialog), QStringList({QStringLiteral("Tak"), QStringLiteral("Nie")}));
            QVERIFY(ADialog->ButtonControl(dbNo)->isDefault());
            QVERIFY(!ADialog->ButtonControl(dbYes)->isDefault());
            QCOMPARE(FindControl<QLabel>(ADialog, "lblTitle")->text(), QStringLiteral("Potwierdzenie"));
            QTest::keyClick(ADialog, Qt::Key_Escape);
        });
        QVERIFY(!Confirm(QStringLiteral("Usunąć projekt?"), QString(), false));

        WhenShown([](TfrmAppDialog* ADialog) {
            QCOMPARE(ADialog->ButtonControl(dbYes)->text(), QStringLiteral("Usuń"));
            QVERIFY(ADialog->ButtonControl(dbYes)->isDefault());
            QTest::keyClick(ADialog->focusWidget(), Qt::Key_Return);
        });
        QVERIFY(Confirm(QStringLiteral("Usunąć projekt?"), QStringLiteral("Usuwanie"), true,
                        QStringLiteral("Usuń")));

        // The caption passed below is only spaces, so the button falls back to Tak. Closing the
        // window answers No although Yes is the default.
        WhenShown([](TfrmAppDialog* ADialog) {
            QCOMPARE(ADialog->ButtonControl(dbYes)->text(), QStringLiteral("Tak"));
            ADialog->close();
        });
        QVERIFY(!Confirm(QStringLiteral("Zamknąć?"), QString(), true, QStringLiteral("  ")));
    }

    // Enter answers with the button that has the focus: a user who tabbed away from the default
    // answer gets the one he chose; back on the default, Enter gives the default again.
    void enterAnswersWithTheFocusedButton_data()
    {
        QTest::addColumn<int>("focused");
        QTest::addColumn<bool>("answer");
        QTest::newRow("default \"Nie\"") << int(dbNo) << false;
        QTest::newRow("tabbed to \"Tak\"") << int(dbYes) << true;
    }

    void enterAnswersWithTheFocusedButton()
    {
        QFETCH(int, focused);
        QFETCH(bool, answer);
        WhenShown([focused](TfrmAppDialog* ADialog) {
            // A widget gets the keyboard focus only in an active window, so the test waits for
            // that before moving it.
            QVERIFY(QTest::qWaitForWindowActive(ADialog));
            QPushButton* button = ADialog->ButtonControl(TAppDialogButton(focused));
            button->setFocus();
            // The default mark follows the focus: with Yes focused, No loses it although Confirm
            // was told to default to No.
            QVERIFY(button->isDefault());
            const QPushButton* other = ADialog->ButtonControl(focused == dbYes ? dbNo : dbYes);
            QVERIFY(!other->isDefault());
            QTest::keyClick(button, Qt::Key_Return);
        });
        QCOMPARE(Confirm(QStringLiteral("Usunąć projekt?"), QString(), false), answer);
    }

    void buttonRules_data()
    {
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("expectedDefault");
        QTest::addColumn<int>("expectedCancel");
        QTest::addColumn<int>("closedWith");
        QTest::addColumn<int>("result");
        // An empty set counts as OK alone. The requested default Yes is then not offered, so OK is
        // both default and cancel button, and a dialog closed with 0 gives mrOk.
        QTest::newRow("no buttons: OK") << QList<int>() << int(dbYes) << int(dbOk) << int(dbOk) << 0 << mrOk;
        // Without a Cancel button, No is the one that closing stands for: 0 means no button was
        // pressed and maps to mrNo.
        QTest::newRow("yes/no closed")
            << QList<int>{dbYes, dbNo} << int(dbYes) << int(dbYes) << int(dbNo) << 0 << mrNo;
        // OK is not offered, so the default moves to the first button that is, No. mrYes belongs
        // to no offered button either, so the result becomes that of the cancel button, mrCancel.
        QTest::newRow("default not offered")
            << QList<int>{dbNo, dbCancel} << int(dbOk) << int(dbNo) << int(dbCancel) << mrYes << mrCancel;
        QTest::newRow("ok/cancel answered")
            << QList<int>{dbOk, dbCancel} << int(dbCancel) << int(dbCancel) << int(dbCancel) << mrOk << mrOk;
        QTest::newRow("yes only") << QList<int>{dbYes} << int(dbNo) << int(dbYes) << int(dbYes) << 0 << mrYes;
    }

    void buttonRules()
    {
        QFETCH(QList<int>, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, expectedDefault);
        QFETCH(int, expectedCancel);
        QFETCH(int, closedWith);
        QFETCH(int, result);
        TAppDialogOptions options;
        for (int button : buttons)
            options.Buttons.Include(TAppDialogButton(button));
        options.DefaultButton = TAppDialogButton(defaultButton);
        QCOMPARE(int(EffectiveDefaultButton(options)), expectedDefault);
        QCOMPARE(int(CancelButton(options)), expectedCancel);
        QCOMPARE(MapDialogResult(options, closedWith), result);
    }

    void emptyButtonSetShowsOkAndEscAnswersOk()
    {
        TAppDialogOptions options;
        options.Kind = dkWarning;
        options.Message = QStringLiteral("Uwaga na dane.");
        // A title or caption of nothing but spaces counts as missing: the heading of the warning
        // kind and the standard OK appear instead.
        options.Title = QStringLiteral("   ");
        options.Captions[dbOk] = QStringLiteral(" ");
        WhenShown([](TfrmAppDialog* ADialog) {
            QCOMPARE(VisibleButtons(ADialog), QStringList({QStringLiteral("OK")}));
            QCOMPARE(FindControl<QLabel>(ADialog, "lblTitle")->text(), QStringLiteral("Uwaga"));
            QVERIFY(!FindControl<QPushButton>(ADialog, "btnDetails")->isVisible());
            QTest::keyClick(ADialog, Qt::Key_Escape);
        });
        QCOMPARE(ShowAppDialog(options), mrOk);
    }

    void customCaptionsAndGlyphs()
    {
        TAppDialogOptions options;
        InitDialogOptions(options, dkConfirmation, QStringLiteral("Zapisać zmiany?"), QString());
        options.Buttons = {dbYes, dbNo, dbCancel};
        options.Captions[dbYes] = QStringLiteral("&Zapisz");
        options.Captions[dbNo] = QStringLiteral("Nie zapisuj");
        SetDialogButtonIcon(options, dbYes, aiSave);
        QVERIFY(options.CustomIcons.Contains(dbYes));
        TfrmAppDialog dialog;
        dialog.Prepare(options);
        QCOMPARE(dialog.ButtonControl(dbYes)->text(), QStringLiteral("&Zapisz"));
        const QImage glyph = dialog.ButtonControl(dbYes)->icon().pixmap(16).toImage();
        // QImage comparison fails on different pixel formats even when the picture is the same, so
        // the expected icon is converted first.
        QCOMPARE(glyph, RenderIconImage(aiSave, 16).convertToFormat(glyph.format()));
        // Buttons are at least 110 wide, and wider for a long caption.
        QCOMPARE(dialog.ButtonControl(dbYes)->width(), 110);
        const QString longCaption = QStringLiteral("Zapisz i wyślij do klienta wszystkie zestawienia");
        options.Captions[dbNo] = longCaption;
        dialog.Prepare(options);
        // The width is the text plus 52, capped at 320: a text of 200 pixels would give 252 and
        // one of 300 would give 320. The dialog was prepared once before, so Prepare has to work
        // the widths out anew each time.
        QCOMPARE(dialog.ButtonControl(dbNo)->width(),
                 qMin(dialog.ButtonControl(dbNo)->fontMetrics().horizontalAdvance(longCaption) + 52, 320));
    }

    void copyKeyLeavesMemosAlone()
    {
        TAppDialogOptions options;
        InitDialogOptions(options, dkInformation, QStringLiteral("Kopia gotowa."), QString());
        options.Details = QStringLiteral("Plik: baza.zip");
        TfrmAppDialog dialog;
        dialog.Prepare(options);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The marker text shows whether a key press wrote to the clipboard: Ctrl+Shift+C must
        // leave it as it is.
        clipboard->setText(QStringLiteral("przedtem"));
        PressCopy(dialog.ButtonControl(dbOk), Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("przedtem"));
        dialog.SetDetailsVisible(true);
        FindControl<QPlainTextEdit>(&dialog, "memDetails")->setFocus();
        FindControl<QPlainTextEdit>(&dialog, "memDetails")->selectAll();
        // A memo with a selection keeps Ctrl+C for itself, so only the selected text is copied.
        // Pressed on the button, the same keys copy the whole message.
        PressCopy(FindControl<QPlainTextEdit>(&dialog, "memDetails"));
        QCOMPARE(clipboard->text(), QStringLiteral("Plik: baza.zip"));
        dialog.ButtonControl(dbOk)->setFocus();
        PressCopy(dialog.ButtonControl(dbOk));
        QCOMPARE(clipboard->text(),
                 QStringLiteral("Orvela\r\n\r\nInformacja\r\nKopia gotowa.\r\n\r\nSzczegóły:\r\nPlik: "
                                "baza.zip"));
    }

    void blankDetailsGiveNoDetailsPart()
    {
        TAppDialogOptions options;
        InitDialogOptions(options, dkSuccess, QStringLiteral("Zapisano."), QString());
        options.Details = QStringLiteral("  \t ");
        TfrmAppDialog dialog;
        dialog.Prepare(options);
        // The test asks isHidden, not isVisible: this dialog is never shown, so isVisible would be
        // false for any child.
        QVERIFY(FindControl<QPushButton>(&dialog, "btnDetails")->isHidden());
        dialog.SetDetailsVisible(true);
        QVERIFY(!dialog.DetailsVisible());
        QCOMPARE(dialog.ClipboardText(), QStringLiteral("Orvela\r\n\r\nGotowe\r\nZapisano."));
    }

    void longMessageScrollsAndTakesTheFocus()
    {
        QStringList lines;
        for (int i = 1; i <= 400; ++i)
            lines << QStringLiteral("Wiersz %1 bardzo długiego komunikatu o błędzie.").arg(i);
        WhenShown([](TfrmAppDialog* ADialog) {
            QVERIFY(ADialog->MessageScrolls());
            QVERIFY(!ADialog->MessageLabel()->isVisible());
            // Four hundred lines do not fit, so the memo stands in for the label and stops growing
            // at the height limit.
            QCOMPARE(ADialog->MessageMemo()->height(), ADialog->MaxMessageHeight());
            // The focus may arrive only after this check has started, so the test waits for it.
            QTRY_COMPARE(QApplication::focusWidget(), ADialog->MessageMemo());
            // Ctrl+C in the memo without a selection copies the whole message.
            PressCopy(ADialog->MessageMemo());
            QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("Wiersz 400 bardzo długiego "
                                                                                 "komunikatu o błędzie.")));
            ADialog->close();
        });
        ShowWarning(lines.join(QLatin1Char('\n')));

        TfrmAppDialog shortOne;
        TAppDialogOptions options;
        InitDialogOptions(options, dkInformation, QStringLiteral("Krótko."), QString());
        shortOne.Prepare(options);
        QVERIFY(!shortOne.MessageScrolls());
        QVERIFY(shortOne.MaxMessageHeight() >= 120);
    }

    void dialogScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("scale");
        QTest::newRow("light 100") << false << 100;
        QTest::newRow("dark 150") << true << 150;
    }

    void dialogScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        TAppDialogOptions options;
        InitDialogOptions(
            options, dkError,
            QStringLiteral("Nie można zapisać projektu „Wdrożenie systemu rozliczeń”: inny użytkownik "
                           "zmienił go w międzyczasie. Odśwież dane i spróbuj ponownie."),
            QString());
        options.Details = QStringLiteral("EProjectConflictError: wersja 7, oczekiwano 6");
        TfrmAppDialog dialog;
        dialog.Prepare(options);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.SetDetailsVisible(true);
        // Unfolding the details changes the layout, so pending events are handled before the size
        // is measured and the picture taken.
        QCoreApplication::processEvents();
        QCOMPARE(FormScalePercent(&dialog), scale);
        // The button is 32 high at scale 100, and 32 * 150 / 100 = 48 at scale 150.
        QCOMPARE(dialog.ButtonControl(dbOk)->height(), 32 * scale / 100);
        SaveScreenshot(&dialog, ScreenshotName(QStringLiteral("dialog"), dark, scale));

        TfrmAppDialog question;
        InitDialogOptions(options, dkConfirmation, QStringLiteral("Usunąć zadanie „Analiza wymagań”?"),
                          QString());
        question.Prepare(options);
        question.show();
        QVERIFY(QTest::qWaitForWindowExposed(&question));
        SaveScreenshot(&question, ScreenshotName(QStringLiteral("question"), dark, scale));
    }
};

ORVELA_TEST_MAIN(TTestAppDialog)
#include "tst_uAppDialog.moc"
