#include "uTestScreenshots.h"
#include "uTestSupport.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppFlowLayout.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// A window with a command row and a filter row as list windows have them, a grid and a text under
// them.
class TfrmRows : public TAppCodeForm
{
public:
    TfrmRows() : TAppCodeForm(nullptr, QStringLiteral("Zadania"))
    {
        grpRow = AddPanel(Body(), ldHorizontal);
        for (const QString& caption :
             {QStringLiteral("Dodaj zadanie"), QStringLiteral("Otwórz"), QStringLiteral("Usuń"),
              QStringLiteral("Odśwież"), QStringLiteral("Faktura spoza programu..."),
              QStringLiteral("Odłącz fakturę")})
            Buttons << AddButton(grpRow, caption, aiAdd, nullptr);
        cbProject =
            AddCombo(grpRow, QStringLiteral("Projekt:"), {QStringLiteral("Wszystkie bieżące projekty")}, 260);
        cbAssignee = AddCombo(grpRow, QStringLiteral("Wykonawca:"), {QStringLiteral("Wszyscy")}, 200);
        edSearch = AddText(grpRow, QStringLiteral("Szukaj:"), 100, 160);
        chkSubtasks = AddCheck(grpRow, QStringLiteral("Podzadania"));
        chkClosed = AddCheck(grpRow, QStringLiteral("Zakończone starsze niż 30 dni"));
        grid = AddGrid(Body(), 200);
        lblSummary = AddLabel(Body(), QStringLiteral("Zadań: 15, po terminie: 2."), true);
        for (const QString& caption : {QStringLiteral("Podgląd wydruku"), QStringLiteral("Drukuj..."),
                                       QStringLiteral("Zapisz HTML..."), QStringLiteral("Zamknij")})
            FooterButtons << AddFooterButton(caption, aiSave, nullptr);
        SetStatus(QStringLiteral("Nie udało się zapisać zadania: inny użytkownik zmienił je w tym czasie."),
                  true);
    }

    // The row's controls in reading order, each with its caption when it has one.
    QList<QWidget*> Controls() const
    {
        QList<QWidget*> controls;
        for (QPushButton* button : Buttons)
            controls << button;
        controls << cbProject << cbAssignee << edSearch << chkSubtasks << chkClosed;
        return controls;
    }

    TAppLayoutGroup* grpRow;
    QList<QPushButton*> Buttons;
    QList<QPushButton*> FooterButtons;
    QComboBox* cbProject;
    QComboBox* cbAssignee;
    QLineEdit* edSearch;
    QCheckBox* chkSubtasks;
    QCheckBox* chkClosed;
    TAppListView* grid;
    QLabel* lblSummary;
};

QRect InWindow(const QWidget* AWidget)
{
    return QRect(AWidget->mapTo(AWidget->window(), QPoint(0, 0)), AWidget->size());
}

QLabel* CaptionOf(QWidget* AControl)
{
    TAppLayoutItem* item = TAppLayoutGroup::FindItem(AControl);
    return item ? item->CaptionLabel() : nullptr;
}

} // namespace

class TTestAppFlowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        InitializeAppUi();
        SetThemeMode(tmLight, false);
    }

    void cleanup() { SetScale(100, false); }

    // At any width and scale the row's controls keep their order and never overlap one another or
    // what lies below the row; each caption stays beside its own control, on its line; everything
    // lies inside the window. A narrow window takes more lines, a wide one a single line.
    void rowsWrapWithoutOverlap_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("width");
        for (const int scale : {100, 125, 150})
            for (const int width : {2600, 1920, 1366, 900, 600})
                QTest::addRow("%d %% %d", scale, width) << scale << width;
    }

    void rowsWrapWithoutOverlap()
    {
        QFETCH(int, scale);
        QFETCH(int, width);
        SetScale(scale, false);
        TfrmRows form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Tall enough for every line: the test screen is lower than the screens the program meets.
        form.resize(width, 1000);
        // A window narrower than its widest control stops at that control.
        QTRY_COMPARE(form.width(), qMax(width, form.minimumWidth()));
        QVERIFY(EventLoopSettles({&form, form.grpRow}));
        QVERIFY(form.grpRow->Flow());
        const int lines = form.grpRow->Flow()->LineCount();
        QVERIFY(width > 2000 || lines > 1);
        QVERIFY(width < 2600 || scale > 100 || lines == 1);

        QList<QRect> placed;
        for (QWidget* control : form.Controls()) {
            const QRect rect = InWindow(control);
            QVERIFY2(form.rect().contains(rect),
                     qPrintable(control->objectName() + control->metaObject()->className()));
            if (QLabel* caption = CaptionOf(control)) {
                const QRect text = InWindow(caption);
                QVERIFY(text.right() < rect.left());
                QVERIFY(text.bottom() >= rect.top() && text.top() <= rect.bottom());
                QCOMPARE(caption->sizeHint().width() <= caption->width(), true);
                placed << text;
            }
            // Reading order: further right on the same line, or on a lower line.
            if (!placed.isEmpty()) {
                const QRect& previous = placed.last();
                QVERIFY(rect.left() > previous.right() || rect.top() > previous.bottom());
            }
            placed << rect;
        }
        for (int i = 0; i < placed.size(); ++i)
            for (int j = i + 1; j < placed.size(); ++j)
                QVERIFY2(!placed.at(i).intersects(placed.at(j)),
                         qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
        const QRect row = InWindow(form.grpRow);
        for (const QRect& rect : std::as_const(placed))
            QVERIFY2(row.contains(rect), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                        .arg(rect.x())
                                                        .arg(rect.y())
                                                        .arg(rect.width())
                                                        .arg(rect.height())
                                                        .arg(row.width())
                                                        .arg(form.width())));
        QVERIFY(InWindow(form.grid).top() > row.bottom());
        // The footer's buttons wrap too; the status text stays on the first line and elides.
        QList<QRect> footer{InWindow(form.StatusLabel())};
        for (QPushButton* button : std::as_const(form.FooterButtons))
            footer << InWindow(button);
        for (int i = 0; i < footer.size(); ++i) {
            QVERIFY(form.rect().contains(footer.at(i)));
            for (int j = i + 1; j < footer.size(); ++j)
                QVERIFY2(!footer.at(i).intersects(footer.at(j)),
                         qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
        }
        QVERIFY(footer.first().center().y() >= footer.at(1).top() &&
                footer.first().center().y() <= footer.at(1).bottom());
        SaveScreenshot(&form, QStringLiteral("flow-rows-%1-%2").arg(scale).arg(width));
    }

    // In a line the free width goes to a stretching control, or else pushes the entries on the
    // right to the line's end; a hidden control and its caption take no place.
    void freeWidthAndHiddenControls()
    {
        QWidget host;
        auto* flow = new TAppFlowLayout(&host);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(8);
        auto* left = new QLabel(QStringLiteral("Lewy"));
        left->setFixedSize(100, 20);
        auto* caption = new QLabel(QStringLiteral("Szukaj:"));
        auto* search = new QLineEdit;
        search->setFixedHeight(20);
        auto* right = new QLabel(QStringLiteral("Prawy"));
        right->setFixedSize(80, 20);
        flow->AddWidgetEntry(left);
        flow->AddWidgetEntry(right, nullptr, false, true);
        host.resize(600, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE(right->geometry().right(), 599);
        QCOMPARE(left->x(), 0);

        // The stretching edit goes between them: it takes the free width, the right one keeps the end.
        delete flow->takeAt(1);
        flow->AddWidgetEntry(search, caption, true);
        flow->AddWidgetEntry(right, nullptr, false, true);
        QTRY_COMPARE(search->geometry().right() + 1 + flow->spacing() * 3 / 2, right->x());
        QCOMPARE(right->geometry().right(), 599);
        QVERIFY(caption->geometry().right() < search->x());
        QVERIFY(left->geometry().right() < caption->x());
        QCOMPARE(flow->LinesForWidth(600), 1);
        QCOMPARE(flow->LinesForWidth(150), 3);
        search->hide();
        QCOMPARE(flow->LinesForWidth(150), 2);
        QCOMPARE(flow->heightForWidth(150), 20 + flow->spacing() + 20);
    }

    // Rows wrap by default only where every item is a plain control; a row holding a grid keeps
    // one line.
    void whichRowsWrap()
    {
        TfrmRows form;
        QVERIFY(form.grpRow->Flow());
        TAppLayoutGroup* withGrid = form.AddPanel(form.Body(), ldHorizontal);
        form.AddButton(withGrid, QStringLiteral("Dodaj"), aiAdd, nullptr);
        form.AddGrid(withGrid, 100);
        QVERIFY(!withGrid->Flow());
        withGrid->SetWrapMode(wmAllChildren);
        QVERIFY(withGrid->Flow());
        form.grpRow->SetWrapMode(wmNone);
        QVERIFY(!form.grpRow->Flow());
    }
};

ORVELA_TEST_MAIN(TTestAppFlowLayout)
#include "tst_uAppFlowLayout.moc"
