#include "uTestSupport.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace {

// A window sized to its content, as the sign-in windows are: a group holding a panel with a
// wrapped text, and a group of edits shown only later.
class TfrmGrowing : public TAppCodeForm
{
public:
    TfrmGrowing() : TAppCodeForm(nullptr, QStringLiteral("Okno"))
    {
        resize(480, 0);
        TAppLayoutGroup* data = AddGroup(Body(), QStringLiteral("Dane"), ldVertical);
        TAppLayoutGroup* panel = AddPanel(data, ldVertical);
        lblInfo = AddLabel(panel, QStringLiteral("Krótki tekst."), true);
        AddText(data, QStringLiteral("Nazwa:"), 50, 200);
        grpLater = AddGroup(Body(), QStringLiteral("Później"), ldVertical);
        TAppLayoutGroup* inner = AddPanel(grpLater, ldVertical);
        for (int i = 0; i < 6; ++i)
            edLater << AddText(inner, QStringLiteral("Pole %1:").arg(i + 1), 50, 200);
        SetControlVisible(grpLater, false);
    }

    QLabel* lblInfo;
    TAppLayoutGroup* grpLater;
    QList<QLineEdit*> edLater;
};

// The widget lies wholly inside the window's client area.
bool Inside(const QWidget* AWidget)
{
    const QRect rect(AWidget->mapTo(AWidget->window(), QPoint(0, 0)), AWidget->size());
    return AWidget->window()->rect().contains(rect);
}

// Counts the paint events of the widgets it watches.
class TPaintCount : public QObject
{
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

} // namespace

class TTestAppLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        InitializeAppUi();
        SetScale(100, false);
    }

    // One pass of the event loop lays the whole window out again: no nested group keeps the
    // size it had before its content changed.
    void nestedGroupsFollowTheirContentAtOnce()
    {
        TfrmGrowing form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        const int before = form.height();
        const int bodyBefore = form.Body()->sizeHint().height();

        form.lblInfo->setText(
            QStringLiteral("Tekst, który zawija się w wielu wierszach okna. ").repeated(12));
        // The enclosing group knows at once what its content needs.
        QVERIFY(form.Body()->sizeHint().height() > bodyBefore + 3 * form.lblInfo->fontMetrics().height());
        QCoreApplication::processEvents();
        QCOMPARE(form.lblInfo->height(), form.lblInfo->heightForWidth(form.lblInfo->width()));
        QVERIFY(form.height() > before);
        QVERIFY(Inside(form.lblInfo));

        form.SetControlVisible(form.grpLater, true);
        QCoreApplication::processEvents();
        for (QLineEdit* edit : form.edLater) {
            QCOMPARE(edit->height(), edit->sizeHint().height());
            QVERIFY(Inside(edit));
        }
        QCOMPARE(form.lblInfo->height(), form.lblInfo->heightForWidth(form.lblInfo->width()));
    }

    // A group whose caption changes on a window drawn at 150 % keeps the margins of that scale.
    void aNewCaptionKeepsTheScale()
    {
        TfrmGrowing form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QMargins atHundred = form.grpLater->layout()->contentsMargins();
        SetScale(150, false);
        QCoreApplication::processEvents();
        const QMargins scaled = form.grpLater->layout()->contentsMargins();
        QVERIFY(scaled.top() > atHundred.top());
        form.grpLater->SetCaption(QStringLiteral("Później (2)"));
        const QMargins after = form.grpLater->layout()->contentsMargins();
        SetScale(100, false);
        QCOMPARE(after, scaled);
        QCOMPARE(form.grpLater->layout()->contentsMargins(), atHundred);
    }

    // A group given the caption it has repaints nothing (a board sets every lane's caption at
    // each write, and a lane repainted whole repaints its cards); another caption repaints it.
    void theSameCaptionRepaintsNothing()
    {
        TfrmGrowing form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        TPaintCount paints;
        form.grpLater->installEventFilter(&paints);
        form.SetControlVisible(form.grpLater, true);
        QTRY_VERIFY(paints.Paints > 0);

        paints.Paints = 0;
        form.grpLater->SetCaption(QStringLiteral("Później"));
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(paints.Paints, 0);
        form.grpLater->SetCaption(QStringLiteral("Później (2)"));
        QTRY_VERIFY(paints.Paints > 0);
    }
};

ORVELA_TEST_MAIN(TTestAppLayout)
#include "tst_uAppLayout.moc"
