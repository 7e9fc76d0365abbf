/*
 * Drives the permission dialog through its real check boxes and buttons and compares the resulting
 * set, status line and titles with fixed Polish texts. A test loads a function's offered rights
 * and a starting set with LoadPermissions, changes them by clicks or SetPermission, and reads the
 * outcome back through Permissions. The form is never shown there, so visibility is asked relative
 * to the form. The last test takes the modal path through Execute, where the user's steps have to
 * be queued before the call because it returns only after the dialog closes.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "admin/uUserPermissionForm.h"
#include "uModalScript.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

// The code is fixed to PROJECTS while caption and group can be blanked, which lets a test see what
// the titles fall back to. AAvailable is the set of rights the function offers, not the set anyone
// holds.
TAppFunction Function(TUserPermissions AAvailable, const QString& ACaption = QStringLiteral("Projekty"),
                      const QString& AGroup = QStringLiteral("Projekty"))
{
    return TAppFunction{QStringLiteral("PROJECTS"), ACaption, AGroup, AAvailable};
}

} // namespace

// Lets the set travel in a QVariant, which addColumn and QFETCH need for a type of one's own. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TUserPermissions)

class TestUserPermissionForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Ticks and unticks by the view rule, through the real check boxes.
    void ticksFollowTheViewRule_data()
    {
        QTest::addColumn<TUserPermissions>("initial");
        // The enumerator is carried as int and cast back in the test, so the enum needs no
        // metatype of its own.
        QTest::addColumn<int>("box");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<TUserPermissions>("expected");
        QTest::addColumn<QString>("status");
        QTest::newRow("delete alone gains view")
            << TUserPermissions() << int(upDelete) << true << TUserPermissions{upView, upDelete}
            << QStringLiteral("Uprawnienia: podgląd, kasowanie");
        QTest::newRow("unticking view clears all")
            << TUserPermissions{upView, upAdd, upEdit} << int(upView) << false << TUserPermissions()
            << QStringLiteral("Uprawnienia: brak");
        // From {view, add, edit} a click on add leaves {view, edit}: only view pulls the other
        // rights down with it.
        QTest::newRow("unticking another keeps view")
            << TUserPermissions{upView, upAdd, upEdit} << int(upAdd) << false
            << TUserPermissions{upView, upEdit} << QStringLiteral("Uprawnienia: podgląd, edycja");
    }
    void ticksFollowTheViewRule()
    {
        QFETCH(TUserPermissions, initial);
        QFETCH(int, box);
        QFETCH(bool, checked);
        QFETCH(TUserPermissions, expected);
        QFETCH(QString, status);
        TfrmUserPermission form;
        form.LoadPermissions(Function(DefaultAvailablePermissions), initial, QStringLiteral("jan"), false);
        // click() toggles, so a row's "checked" must be the opposite of the box's state in
        // "initial". Delete is absent from the empty set, hence the click ticks it.
        form.CheckBox(TUserPermission(box))->click();
        QCOMPARE(form.CheckBox(TUserPermission(box))->isChecked(), checked);
        QCOMPARE(form.Permissions(), expected);
        QCOMPARE(form.StatusText(), status);
        // Boxes changed as a side effect count too: ticking delete must also show view as ticked.
        // The loop relies on the enumerators running from 0 to UserPermissionCount - 1.
        for (int index = 0; index < UserPermissionCount; ++index)
            QCOMPARE(form.CheckBox(TUserPermission(index))->isChecked(),
                     expected.Contains(TUserPermission(index)));
        QCOMPARE(form.StatusKind(), expected.IsEmpty() ? uskWarning : uskInfo);
    }

    // What the function does not offer can be neither shown nor granted; "Wszystkie" and "Brak"
    // switch themselves off once they have nothing left to do.
    void onlyOfferedRightsAndBulkButtons()
    {
        TfrmUserPermission form;
        // Add is asked for but not offered, and edit comes without view. Loading drops the first
        // and completes the second, so {add, edit} against an offer of {view, edit} becomes {view,
        // edit}.
        form.LoadPermissions(Function(TUserPermissions{upView, upEdit}), TUserPermissions{upAdd, upEdit},
                             QString(), true);
        QCOMPARE(form.Permissions(), (TUserPermissions{upView, upEdit}));
        QVERIFY(!form.CheckBox(upAdd)->isEnabled());
        QCOMPARE(form.CheckBox(upAdd)->toolTip(), QStringLiteral("Uprawnienie niedostępne dla tej funkcji."));
        // isVisible() would be false for any child of a window that is not shown; isVisibleTo asks
        // whether the box would appear together with the form.
        QVERIFY(!form.CheckBox(upSend)->isVisibleTo(&form));
        // The same limit holds for a grant made from code, where no disabled check box stands in
        // the way.
        form.SetPermission(upAdd, true);
        QCOMPARE(form.Permissions(), (TUserPermissions{upView, upEdit}));
        QVERIFY(!form.AllButton()->isEnabled());
        FindControl<QPushButton>(&form, "btnNone")->click();
        QVERIFY(form.Permissions().IsEmpty());
        QVERIFY(!FindControl<QPushButton>(&form, "btnNone")->isEnabled());
        // click() does nothing on a disabled button, so the full set coming back also proves that
        // "Wszystkie" was switched on again after "Brak" emptied the set.
        form.AllButton()->click();
        QCOMPARE(form.Permissions(), (TUserPermissions{upView, upEdit}));
        QVERIFY(form.HintLabel()->text().endsWith(QStringLiteral("Zmiany zostaną zapisane razem z rolą.")));
    }

    void titleAndSubtitle()
    {
        TfrmUserPermission offering;
        offering.LoadPermissions(Function(TUserPermissions{upView, upSend}), {}, QString(), false);
        QVERIFY(offering.CheckBox(upSend)->isVisibleTo(&offering));
        QVERIFY(!offering.CheckBox(upReceive)->isVisibleTo(&offering));

        TfrmUserPermission form;
        form.LoadPermissions(Function(DefaultAvailablePermissions, QString(), QString()), {}, QString(),
                             false);
        // With an empty caption the title falls back to the function code. With neither a group
        // nor a name the subtitle stays empty instead of showing bare labels.
        QCOMPARE(form.TitleText()->text(), QStringLiteral("PROJECTS"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Uprawnienia - PROJECTS"));
        QCOMPARE(form.SubtitleText()->text(), QString());
        form.LoadPermissions(Function(DefaultAvailablePermissions), {}, QStringLiteral("Księgowa"), true);
        QCOMPARE(form.SubtitleText()->text(), QStringLiteral("Grupa: Projekty · Rola: Księgowa"));
    }

    // Confirming hands the set back; cancelling leaves the caller's set alone.
    void executeReturnsOnlyConfirmedSets()
    {
        for (const bool confirm : {true, false}) {
            TModalScript script;
            // Queued before Execute, which blocks until the dialog is closed. Delete is clicked in
            // both passes, so the cancelling one has a real change to throw away.
            script.ThenWindow<TfrmUserPermission>([confirm](TfrmUserPermission* AForm) {
                AForm->CheckBox(upDelete)->click();
                if (confirm)
                    AForm->OkButton()->click();
                else
                    AForm->reject();
            });
            TUserPermissions set{upView, upPrint};
            const bool result = TfrmUserPermission::Execute(Function(DefaultAvailablePermissions), set,
                                                            QStringLiteral("jan"), false);
            // A cancelled pass expects false and an untouched set, which would also be the result
            // if no dialog had opened; this check rules that out.
            QVERIFY(script.Done());
            QCOMPARE(result, confirm);
            // Delete joins {view, print} only after OK.
            const TUserPermissions expected =
                confirm ? TUserPermissions{upView, upDelete, upPrint} : TUserPermissions{upView, upPrint};
            QCOMPARE(set, expected);
        }
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc code for it is included at the end,
// after the class definition it refers to.
ORVELA_TEST_MAIN(TestUserPermissionForm)
#include "tst_uUserPermissionForm.moc"
