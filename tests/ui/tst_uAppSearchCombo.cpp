/*
 * Drives a search combo box with key events and checks which entry is highlighted and which one
 * Enter takes. TComboWindow builds a form with four city names and sends keys to the popup while
 * it is open, otherwise to the line edit. Two tests look up the TAppSearchCombo that belongs to
 * the combo and compare its highlight with the combo's current index. The last test works on bare
 * combo boxes and checks which of them receive such a helper.
 */
#include "uTestSupport.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppSearchCombo.h"
#include "ui/uAppUi.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

namespace {

class TComboWindow : public TAppCodeForm
{
public:
    QComboBox* Cities;

    TComboWindow() : TAppCodeForm(nullptr, QStringLiteral("Miasta"))
    {
        TAppLayoutGroup* data = AddGroup(Body(), QStringLiteral("Dane"), ldVertical);
        // The tests compare indexes, so the order counts: Gdańsk 0, Kraśnik 1, Warszawa 2, Kraków
        // 3.
        Cities = AddSearchCombo(data, QStringLiteral("Miasto:"),
                                {QStringLiteral("Gdańsk"), QStringLiteral("Kraśnik"),
                                 QStringLiteral("Warszawa"), QStringLiteral("Kraków")},
                                200);
    }

    QAbstractItemView* Popup() const { return Cities->completer()->popup(); }

    // Keys go where the user's would: to the open list while it is open.
    void Key(Qt::Key AKey)
    {
        // The cast gives both branches one type; a view pointer and a line edit pointer do not
        // convert to each other.
        QWidget* target = Popup()->isVisible() ? static_cast<QWidget*>(Popup()) : Cities->lineEdit();
        QTest::keyClick(target, AKey);
    }
    void Type(const QString& AText)
    {
        for (const QChar letter : AText) {
            // Chosen again for each letter, because one letter can open the list and the next must
            // then go there. A letter outside Latin-1, such as ś, would become 0 below, so the
            // tests type plain ones.
            QWidget* target = Popup()->isVisible() ? static_cast<QWidget*>(Popup()) : Cities->lineEdit();
            QTest::keyClick(target, letter.toLatin1());
        }
    }
};

} // namespace

class TTestAppSearchCombo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeAppUi(); }

    void firstMatchIsHighlightedAndEnterTakesIt()
    {
        TComboWindow window;
        window.show();
        window.activateWindow();
        // The line edit gets keyboard focus only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TAppSearchCombo* search = TAppSearchCombo::Find(window.Cities);
        QVERIFY(search);
        // Starting at Warszawa, which does not match "kra", means that index 1 further down can
        // only come from Enter.
        window.Cities->setCurrentIndex(2);
        window.Cities->lineEdit()->setFocus();
        window.Cities->lineEdit()->selectAll();
        window.Type(QStringLiteral("kra"));
        QTRY_VERIFY(window.Popup()->isVisible());
        // Kraśnik and Kraków match. The highlight is reported as an index of the combo, not as a
        // row of the popup.
        QCOMPARE(window.Popup()->model()->rowCount(), 2);
        QCOMPARE(search->HighlightedIndex(), 1);
        // Highlighting leaves the typed text alone; a further key filters again.
        QCOMPARE(window.Cities->lineEdit()->text(), QStringLiteral("kra"));
        // "krak" leaves Kraków alone: row 0 of the popup, but index 3 of the combo.
        window.Type(QStringLiteral("k"));
        QCOMPARE(window.Popup()->model()->rowCount(), 1);
        QCOMPARE(search->HighlightedIndex(), 3);
        window.Key(Qt::Key_Backspace);
        QCOMPARE(window.Popup()->model()->rowCount(), 2);
        QCOMPARE(search->HighlightedIndex(), 1);
        window.Key(Qt::Key_Return);
        QVERIFY(!window.Popup()->isVisible());
        QCOMPARE(window.Cities->currentIndex(), 1);
        QCOMPARE(window.Cities->currentText(), QStringLiteral("Kraśnik"));

        // A text that names no item is not kept: the list is fixed.
        window.Cities->lineEdit()->selectAll();
        // Nothing matches, so the list closes and Return goes to the line edit.
        window.Type(QStringLiteral("xyz"));
        QVERIFY(!window.Popup()->isVisible());
        window.Key(Qt::Key_Return);
        QCOMPARE(window.Cities->currentText(), QStringLiteral("Kraśnik"));
        QCOMPARE(window.Cities->currentIndex(), 1);
    }

    void enterKeepsTheUsersOwnHighlight()
    {
        TComboWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TAppSearchCombo* search = TAppSearchCombo::Find(window.Cities);
        window.Cities->lineEdit()->setFocus();
        window.Cities->lineEdit()->selectAll();
        window.Type(QStringLiteral("kra"));
        QTRY_VERIFY(window.Popup()->isVisible());
        window.Key(Qt::Key_Down);
        QCOMPARE(search->HighlightedIndex(), 3);
        // The refusal must also leave the highlight on Kraków; otherwise Return would take
        // Kraśnik.
        QVERIFY(!search->SelectFirst(true));
        window.Key(Qt::Key_Return);
        QCOMPARE(window.Cities->currentText(), QStringLiteral("Kraków"));
        QCOMPARE(window.Cities->currentIndex(), 3);
        // With the list closed there is nothing to highlight.
        QVERIFY(!search->SelectFirst(false));
        QCOMPARE(search->HighlightedIndex(), -1);
    }

    void onlyCombosThatFilterGetIt()
    {
        QWidget window;
        auto* plain = new QComboBox(&window);
        plain->addItems({QStringLiteral("a"), QStringLiteral("b")});
        auto* editable = new QComboBox(&window);
        editable->setEditable(true);
        // Editable alone is not enough: this combo completes inside its field and has no list to
        // highlight in.
        editable->completer()->setCompletionMode(QCompleter::InlineCompletion);
        auto* filtering = new QComboBox(&window);
        filtering->setEditable(true);
        filtering->completer()->setCompletionMode(QCompleter::PopupCompletion);
        TAppSearchCombo::AttachAll(&window);
        QCOMPARE(TAppSearchCombo::Find(plain), nullptr);
        QCOMPARE(TAppSearchCombo::Find(editable), nullptr);
        TAppSearchCombo* attached = TAppSearchCombo::Find(filtering);
        QVERIFY(attached);
        // Attaching again must return the existing helper, which is a child of the combo, and not
        // add a second one.
        TAppSearchCombo::AttachAll(&window);
        QCOMPARE(TAppSearchCombo::Attach(filtering), attached);
        QCOMPARE(filtering->findChildren<TAppSearchCombo*>().size(), 1);
    }
};

ORVELA_TEST_MAIN(TTestAppSearchCombo)
#include "tst_uAppSearchCombo.moc"
