#include "uTestSupport.h"

#include "shell/uAppStatusBar.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QHelpEvent>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolTip>

namespace {

QList<int> Widths(const QStatusBar* ABar)
{
    QList<int> widths;
    for (const TAppStatusPanel* panel : StatusPanels(ABar))
        widths << panel->width();
    return widths;
}

} // namespace

class TTestAppStatusBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        InitializeAppUi();
        SetThemeMode(tmLight, false);
    }

    void cleanup() { SetScale(100, false); }

    void setupCompletesFourPanels()
    {
        QStatusBar bar;
        TAppStatusPanel* first = AddStatusPanel(&bar);
        TAppStatusPanel* second = AddStatusPanel(&bar);
        first->SetText(QStringLiteral("Użytkownik"));
        SetupStatusPanels(&bar);
        const QList<TAppStatusPanel*> panels = StatusPanels(&bar);
        QCOMPARE(panels.size(), 4);
        QCOMPARE(panels.at(0), first);
        QCOMPARE(panels.at(1), second);
        QCOMPARE(first->Text(), QStringLiteral("Użytkownik"));
        QVERIFY(panels.at(0)->IsFixed() && panels.at(2)->IsFixed());
        QVERIFY(!panels.at(1)->IsFixed() && !panels.at(3)->IsFixed());
        QCOMPARE(panels.at(3)->PanelMinWidth(), 240);
        // A panel added later goes where it is asked to, after the standard four.
        TAppStatusPanel* notice = AddStatusPanel(&bar, 4);
        TAppStatusPanel* child = AddStatusPanel(&bar, 99);
        SetChildStatusPanelWidth(child);
        QCOMPARE(StatusPanels(&bar).indexOf(notice), 4);
        QCOMPARE(StatusPanel(&bar, 5), child);
        QCOMPARE(child->PanelWidth(), 240);
        QCOMPARE(child->PanelMinWidth(), 120);
        QVERIFY(!StatusPanel(&bar, 6));
        SetupStatusPanels(&bar);
        QCOMPARE(StatusPanels(&bar).size(), 6);
    }

    void panelWidths_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("wide") << 100 << 1800;
        QTest::newRow("narrow") << 100 << 880;
        QTest::newRow("wide at 150") << 150 << 2400;
    }

    void panelWidths()
    {
        QFETCH(int, scale);
        QFETCH(int, windowWidth);
        SetScale(scale, false);
        QMainWindow window;
        SetupStatusPanels(window.statusBar());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(windowWidth, 300);
        QTRY_COMPARE(window.width(), windowWidth);
        QCoreApplication::processEvents();
        const QList<int> widths = Widths(window.statusBar());
        const double s = scale / 100.0;
        QCOMPARE(widths.at(0), int(280 * s));
        QCOMPARE(widths.at(2), int(140 * s));
        QVERIFY(widths.at(1) >= int(120 * s));
        QVERIFY(widths.at(3) >= int(240 * s));
        if (windowWidth * 100 / scale > 1300) {
            // Room to spare: the growing panels share it as their widths stand, 200 to 560.
            QVERIFY(widths.at(1) >= int(200 * s) && widths.at(3) >= int(560 * s));
            QVERIFY(qAbs(widths.at(1) * 560 - widths.at(3) * 200) <= 560 * 2);
        }
    }

    // A laptop screen at 150 % with a notice and a tab's status beside the standard four: the
    // panels' least widths together exceed the bar. Each gives up the same share, so that all of
    // them stay on the bar, side by side, and the window is not pushed off the screen.
    void panelsStayOnABarNarrowerThanTheirLeastWidths()
    {
        SetScale(150, false);
        QMainWindow window;
        QStatusBar* bar = window.statusBar();
        SetupStatusPanels(bar);
        SetPanelFixedWidth(AddStatusPanel(bar), 226);
        SetChildStatusPanelWidth(AddStatusPanel(bar));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(1366, 300);
        QTRY_COMPARE(window.width(), 1366);
        QCoreApplication::processEvents();
        const QList<TAppStatusPanel*> panels = StatusPanels(bar);
        const QWidget* row = panels.first()->parentWidget();
        QVERIFY(row->width() <= bar->width());
        int left = 0;
        for (const TAppStatusPanel* panel : panels) {
            QCOMPARE(panel->x(), left);
            left += panel->width();
            // Their least widths at 100 % add up to 1126.
            const double share = double(row->width()) / 1126 / 1.5;
            QVERIFY2(qAbs(panel->width() - panel->minimumSizeHint().width() * share) <= 1.0,
                     qPrintable(QString::number(panel->width())));
        }
        QCOMPARE(left, row->width());
    }

    // A long message in a growing panel shows whole while the bar has room for it: the room goes
    // to the text that would be cut, not in shares to panels with room to spare.
    void longTextTakesTheFreeRoomFirst()
    {
        QMainWindow window;
        QStatusBar* bar = window.statusBar();
        SetupStatusPanels(bar);
        TAppStatusPanel* child = AddStatusPanel(bar);
        SetChildStatusPanelWidth(child);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(1600, 300);
        QTRY_COMPARE(window.width(), 1600);
        StatusPanel(bar, 1)->SetText(QStringLiteral("Baza danych: Orvela"));
        const QString refused =
            QStringLiteral("Zadanie WWW-12 może przenieść osoba z prawem edycji zadań albo jego wykonawca.");
        child->SetText(refused);
        QCoreApplication::processEvents();
        QCOMPARE(child->ShownText(), refused);
        QCOMPARE(StatusPanel(bar, 1)->ShownText(), QStringLiteral("Baza danych: Orvela"));
    }

    void panelTextAndHints()
    {
        QMainWindow window;
        QStatusBar* bar = window.statusBar();
        SetupStatusPanels(bar);
        bar->setToolTip(QStringLiteral("Pasek stanu"));
        window.resize(1200, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TAppStatusPanel* user = StatusPanel(bar, 0);
        user->SetText(
            QStringLiteral("Użytkownik: Anna Maria Kowalska-Wiśniewska (anna.kowalska) (administrator)"));
        QVERIFY(user->ShownText().endsWith(QChar(0x2026)));
        QVERIFY(user->ShownText().startsWith(QStringLiteral("Użytkownik: Anna")));

        auto hintOf = [](QWidget* AWidget) {
            QToolTip::hideText();
            const QPoint point = AWidget->rect().center();
            QHelpEvent help(QEvent::ToolTip, point, AWidget->mapToGlobal(point));
            QCoreApplication::sendEvent(AWidget, &help);
            return QToolTip::text();
        };
        SetStatusPanelHint(user, QStringLiteral("Zalogowany użytkownik"));
        QCOMPARE(StatusPanelHint(user), QStringLiteral("Zalogowany użytkownik"));
        QTRY_COMPARE(hintOf(user), QStringLiteral("Zalogowany użytkownik"));
        // Without a hint of its own the panel shows the bar's.
        SetStatusPanelHint(user, QString());
        QTRY_COMPARE(hintOf(user), QStringLiteral("Pasek stanu"));

        QSignalSpy clicked(user, &TAppStatusPanel::Clicked);
        QTest::mouseClick(user, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }
};

ORVELA_TEST_MAIN(TTestAppStatusBar)
#include "tst_uAppStatusBar.moc"
