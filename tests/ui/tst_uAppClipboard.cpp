/*
 * Tests copying text to the clipboard and picking a folder or a file into an edit. The clipboard
 * cases put a fake writer and sleeper in place of the real ones; the fake runs on its own clock,
 * so a second of retries passes at once. Those hooks belong to the whole process, so cleanup takes
 * them out after each case. The picking cases go from the plain helpers for the start folder and
 * the filters, through the button's place and state in its layout group, to real clicks whose
 * modal dialog is answered by a timer set beforehand.
 */
#include "uTestSupport.h"

#include "ui/uAppClipboard.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A clipboard that another program holds open until a time, on a clock the waits advance.
struct TBusyClipboard
{
    // The first moment at which a write succeeds: one made when Now equals BusyUntil already goes
    // through.
    int BusyUntil = 0;
    // Moved on by the waits the retry loop asks for, not by real time.
    int Now = 0;
    int Attempts = 0;
    QString Text;

    // Both hooks capture this object, so it has to live as long as anything may be copied through
    // them. Installing a second one replaces the first.
    void Install()
    {
        TAppClipboard::SetWriter([this](const QString& AText) {
            ++Attempts;
            if (Now < BusyUntil)
                return false;
            Text = AText;
            return true;
        });
        TAppClipboard::SetSleeper([this](int AMilliseconds) { Now += AMilliseconds; });
    }
};

void DoubleClick(QWidget* AWidget)
{
    QTest::mouseDClick(AWidget, Qt::LeftButton, Qt::NoModifier, QPoint(4, AWidget->height() / 2));
}

// Answers the next folder or file dialog with a choice, or cancels it when AChoice is empty.
void AnswerFileDialog(const QString& AChoice, QString* AStartFolder)
{
    // The click that opens the dialog blocks in the dialog's event loop, so this has to be queued
    // before it. The zero timer then fires inside that loop, when the dialog is the active modal
    // widget.
    QTimer::singleShot(0, [AChoice, AStartFolder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        *AStartFolder = dialog->directory().absolutePath();
        if (AChoice.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(AChoice);
        // QFileDialog keeps accept protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

class TTestAppClipboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void cleanup()
    {
        // The hooks of a finished case point at a TBusyClipboard on its stack, which no longer
        // exists.
        TAppClipboard::SetWriter(nullptr);
        TAppClipboard::SetSleeper(nullptr);
    }

    void retriesWithinOneSecond()
    {
        const std::vector<int> waits = TAppClipboard::RetryWaits();
        // The waits double from 10 ms to a cap of 100, and the last is cut to 50 so that the sum
        // is exactly 1000: 150 + 800 + 50.
        QCOMPARE(waits, std::vector<int>({10, 20, 40, 80, 100, 100, 100, 100, 100, 100, 100, 100, 50}));

        TBusyClipboard held300;
        held300.BusyUntil = 300;
        held300.Install();
        QVERIFY(TAppClipboard::TrySetText(QStringLiteral("Tekst")));
        QCOMPARE(held300.Text, QStringLiteral("Tekst"));
        // Attempts fall at 0, 10, 30, 70, 150, 250 and 350 ms; the last of these is the first one
        // past 300.
        QCOMPARE(held300.Attempts, 7);
        QCOMPARE(held300.Now, 350);

        TBusyClipboard held2000;
        held2000.BusyUntil = 2000;
        held2000.Install();
        QVERIFY(!TAppClipboard::TrySetText(QStringLiteral("Tekst")));
        // Thirteen waits give fourteen attempts: one before the first wait and one after each.
        QCOMPARE(held2000.Attempts, 14);
        QCOMPARE(held2000.Now, 1000);
        // Without the reset the clock would run on from 1000 and the last attempt, at 2000, would
        // succeed.
        held2000.Now = 0;
        try {
            TAppClipboard::SetText(QStringLiteral("Tekst"));
            QFAIL("no exception");
        } catch (const EAppClipboardBusy& AError) {
            QCOMPARE(AError.Message(),
                     QStringLiteral("Schowek jest zajęty przez inny program - spróbuj ponownie za chwilę."));
        }
    }

    void doubleClickCopiesALabel()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("  Numer konta: 12 3456  "), &window);
        auto* blank = new QLabel(QStringLiteral("   "), &window);
        auto* selectable = new QLabel(QStringLiteral("Zaznaczalny"), &window);
        selectable->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* own = new QLabel(QStringLiteral("Własny"), &window);
        own->setProperty("AppNoLabelCopy", true);
        auto* disabled = new QLabel(QStringLiteral("Wyłączony"), &window);
        disabled->setEnabled(false);
        for (QLabel* each : {label, blank, selectable, own, disabled})
            layout->addWidget(each);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QClipboard* clipboard = QGuiApplication::clipboard();

        clipboard->setText(QStringLiteral("przedtem"));
        DoubleClick(label);
        QCOMPARE(clipboard->text(), QStringLiteral("Numer konta: 12 3456"));
        QLabel* hint = TAppLabelCopyEvents::Instance()->HintWindow();
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("Skopiowano do schowka"));
        // The hint stands 12 to the right of and 16 below the point DoubleClick hits, which is 4
        // from the left edge at half height.
        QCOMPARE(hint->pos(), label->mapToGlobal(QPoint(4, label->height() / 2)) + QPoint(12, 16));
        QTRY_VERIFY_WITH_TIMEOUT(!TAppLabelCopyEvents::Instance()->HintWindow(), 3000);

        for (QLabel* nothing : {blank, selectable, own}) {
            // Set again before each click, so that a copy made by any one of the three labels
            // would show.
            clipboard->setText(QStringLiteral("przedtem"));
            DoubleClick(nothing);
            QCOMPARE(clipboard->text(), QStringLiteral("przedtem"));
        }
        // The clipboard still holds the old text here, so the new text proves that a disabled
        // label is copied too.
        DoubleClick(disabled);
        QCOMPARE(clipboard->text(), QStringLiteral("Wyłączony"));
    }

    void busyClipboardSaysSoAndCopiesNothing()
    {
        QLabel label(QStringLiteral("Tekst"));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        TBusyClipboard busy;
        // Longer than the 1000 ms of waits, so all attempts fail and the hint shows the error
        // instead of the confirmation.
        busy.BusyUntil = 5000;
        busy.Install();
        DoubleClick(&label);
        QVERIFY(busy.Text.isEmpty());
        QCOMPARE(TAppLabelCopyEvents::Instance()->HintWindow()->text(),
                 QStringLiteral("Schowek jest zajęty przez inny program - spróbuj ponownie za chwilę."));
    }

    // The text is trimmed, and then it or its direct parent has to be an existing folder. One
    // missing level under the home folder gives the home folder, several missing levels give an
    // empty result. A bare name gives an empty result too, not the working directory.
    void startFolderOfADialog_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        const QString root = QDir::homePath();
        QTest::newRow("existing folder") << QStringLiteral("  %1  ").arg(root) << root;
        QTest::newRow("missing last folder") << root + QStringLiteral("/brak") << root;
        QTest::newRow("file in a folder") << root + QStringLiteral("/kopia.zip") << root;
        QTest::newRow("missing drive") << QStringLiteral("/nie/ma/takiego/miejsca") << QString();
        QTest::newRow("bare name") << QStringLiteral("kopia.zip") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void startFolderOfADialog()
    {
        QFETCH(QString, text);
        QFETCH(QString, folder);
        QCOMPARE(PickStartFolder(text), folder);
    }

    // The text alternates captions and masks, so a last caption without a mask is dropped. Each
    // pair becomes one Qt filter: semicolons between masks turn into spaces, and *.* turns into *,
    // which also matches names without a dot.
    void fileFiltersComeInPairs()
    {
        QCOMPARE(PickFileFilters(QStringLiteral(
                     "Kopie bazy danych (*.bak; *.zip)|*.bak;*.zip|Wszystkie pliki (*.*)|*.*|Bez maski")),
                 QStringList({QStringLiteral("Kopie bazy danych (*.bak *.zip)"),
                              QStringLiteral("Wszystkie pliki (*)")}));
        QVERIFY(PickFileFilters(QString()).isEmpty());
    }

    void pickButtonFollowsItsEdit()
    {
        TAppCodeForm form(nullptr, QStringLiteral("Kopia"));
        TAppLayoutGroup* group = form.AddGroup(form.Body(), QString(), ldVertical);
        QLineEdit* edit = form.AddText(group, QStringLiteral("Katalog kopii:"), 260);
        QLineEdit* after = form.AddText(group, QStringLiteral("Plik:"), 260);
        // Disabled before the button exists, so the button must take over the edit's state when it
        // is made and not only follow later changes.
        edit->setEnabled(false);
        QPushButton* button = AddPickButton(nullptr, edit, QStringLiteral("Katalog kopii bazy danych"));
        QCOMPARE(button->text(), QStringLiteral("Wybierz..."));
        QCOMPARE(button->size(), QSize(105, 25));
        QCOMPARE(button->toolTip(), QStringLiteral("Katalog kopii bazy danych"));
        QVERIFY(!button->isEnabled());
        edit->setEnabled(true);
        QVERIFY(button->isEnabled());
        QCOMPARE(edit->nextInFocusChain(), button);
        // The caption stays in its column; the edit and the button share its row.
        TAppLayoutItem* item = TAppLayoutGroup::FindItem(edit);
        QCOMPARE(item->Caption(), QStringLiteral("Katalog kopii:"));
        QCOMPARE(button->parentWidget(), item->Host());
        form.SetControlVisible(edit, false);
        // Nothing is visible before the window is shown, so without this the check on the hidden
        // button would prove nothing.
        form.show();
        QVERIFY(!button->isVisible());
        QVERIFY(after->isVisible());
    }

    void pickButtonNeedsAnEditInAGroup()
    {
        QLineEdit loose;
        try {
            AddPickButton(nullptr, &loose, QStringLiteral("Katalog"));
            QFAIL("no exception");
        } catch (const EArgumentException& AError) {
            QCOMPARE(AError.Message(), QStringLiteral("Przycisk wyboru wymaga pola w grupie układu okna."));
        }
        QVERIFY_THROWS_EXCEPTION(EArgumentException,
                                 AddPickButton(nullptr, nullptr, QStringLiteral("Katalog")));
    }

    void pickingWritesTheChoiceIntoTheEdit()
    {
        const QString home = QDir::homePath();
        QDir(home).mkpath(QStringLiteral("kopie"));
        QFile file(home + QStringLiteral("/kopie/baza.zip"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        TAppCodeForm form(nullptr, QStringLiteral("Kopia"));
        QLineEdit* folder = form.AddText(form.Body(), QStringLiteral("Katalog:"), 260);
        QLineEdit* archive = form.AddText(form.Body(), QStringLiteral("Plik:"), 260);
        QPushButton* folderButton = AddPickButton(nullptr, folder, QStringLiteral("Katalog kopii"));
        QPushButton* fileButton = AddPickButton(nullptr, archive, QStringLiteral("Plik kopii"),
                                                QStringLiteral("Kopie bazy danych (*.zip)|*.zip"));
        form.show();

        QString started;
        // Only kopie exists, not brak below it, so the dialog has to open one level up, in kopie.
        folder->setText(home + QStringLiteral("/kopie/brak"));
        AnswerFileDialog(home, &started);
        folderButton->click();
        QCOMPARE(started, home + QStringLiteral("/kopie"));
        QCOMPARE(folder->text(), home);

        // An empty choice makes the helper reject the dialog, and the edit must keep its text.
        AnswerFileDialog(QString(), &started);
        folderButton->click();
        QCOMPARE(folder->text(), home);

        AnswerFileDialog(home + QStringLiteral("/kopie/baza.zip"), &started);
        fileButton->click();
        QCOMPARE(archive->text(), home + QStringLiteral("/kopie/baza.zip"));
    }
};

ORVELA_TEST_MAIN(TTestAppClipboard)
#include "tst_uAppClipboard.moc"
