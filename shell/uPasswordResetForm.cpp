/*
 * Shows the reset as one modal window: a login with a send button, then the code and the new
 * password typed twice. The window itself remembers just the login last sent for and whether it
 * succeeded; codes, limits and saving belong to the borrowed TPasswordReset, which must outlive
 * it. UpdateCodeControls derives the state of the second step from both and runs after a login
 * edit, a send and a failed save. Execute wraps the whole for a caller and hands back the
 * account's login.
 */
#include "uPasswordResetForm.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppText.h"
#include "ui/uAppUi.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 560;
constexpr int LoginEditWidth = 200;
constexpr int CodeEditWidth = 120;
constexpr int PasswordEditWidth = 240;

// Setting the text also drops the edit's undo history, which clear() would leave holding it.
void ClearSecret(QLineEdit* AEdit)
{
    AEdit->setText(QString());
}

} // namespace

TfrmPasswordReset::TfrmPasswordReset(QWidget* AOwner, TPasswordReset* AReset, const QString& ALogin)
    : TAppCodeForm(AOwner, QStringLiteral("Nie pamiętam hasła"),
                   QStringLiteral("nowe hasło kodem wysłanym e-mailem")),
      FReset(AReset)
{
    // Must come before the first use of FReset, which UpdateCodeControls makes at the end of this
    // constructor.
    if (!AReset)
        throw EArgumentNilException(
            QStringLiteral("Okno resetu hasła wymaga obsługi resetu (TPasswordReset)."));
    setObjectName(QStringLiteral("frmPasswordReset"));
    Root()->setMinimumWidth(ClientWidth);

    TAppLayoutGroup* mail = AddGroup(Body(), QStringLiteral("1. Kod na adres e-mail"), ldVertical);
    TAppLayoutGroup* row = AddPanel(mail, ldHorizontal);
    FLoginEdit = AddText(row, QStringLiteral("Login:"), 50, LoginEditWidth);
    FLoginEdit->setText(TrimText(ALogin));
    FSendButton = AddButton(row, QStringLiteral("Wyślij kod"), aiMail, [this] { SendCode(); });
    AddLabel(
        mail,
        QStringLiteral("Kod zostanie wysłany na adres e-mail użytkownika zapisany w kartotece użytkowników. "
                       "Kod jest ważny 15 minut."),
        true);

    FCodeGroup = AddGroup(Body(), QStringLiteral("2. Kod i nowe hasło"), ldVertical);
    FCodeEdit = AddText(FCodeGroup, QStringLiteral("Kod z e-maila:"), 10, CodeEditWidth);
    FPasswordEdit = AddText(FCodeGroup, QStringLiteral("Nowe hasło:"), 0, PasswordEditWidth);
    FPasswordEdit->setEchoMode(QLineEdit::Password);
    FConfirmEdit =
        AddText(FCodeGroup, "edPasswordConfirm", QStringLiteral("Powtórz nowe hasło:"), 0, PasswordEditWidth);
    FConfirmEdit->setEchoMode(QLineEdit::Password);

    FSaveButton = AddFooterButton(QStringLiteral("Zapisz nowe hasło"), aiSave, [this] { SavePassword(); });
    AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    SetStatus(QStringLiteral("Podaj login i wyślij kod na adres e-mail."), false);

    // Connected after all controls exist, because the handler touches the code and password edits;
    // the login set above therefore does not trigger it. The direct call then starts the second
    // step disabled, as FSentLogin is empty, even if AReset still has a code from an earlier
    // window.
    connect(FLoginEdit, &QLineEdit::textChanged, this, [this] { UpdateCodeControls(); });
    UpdateCodeControls();
}

bool TfrmPasswordReset::Execute(TPasswordReset* AReset, QString& ALogin)
{
    InitializeAppUi();
    TfrmPasswordReset form(nullptr, AReset, ALogin);
    form.exec();
    // ALogin is changed on success alone. User() still holds the account then, because clearing
    // the used code does not touch it.
    if (!form.Done())
        return false;
    ALogin = AReset->User().Login;
    return true;
}

QWidget* TfrmPasswordReset::InitialFocusControl()
{
    // With a login already filled in, the next step is the button. The cast is needed because the
    // two pointer types have no common type of their own.
    return TrimText(FLoginEdit->text()).isEmpty() ? static_cast<QWidget*>(FLoginEdit) : FSendButton;
}

void TfrmPasswordReset::UpdateCodeControls()
{
    const QString login = TrimText(FLoginEdit->text());
    // Typing another login disables the second step and typing the first one back enables it
    // again. No timer runs this, so an expiry shows at the next edit or action.
    const bool active =
        FReset->HasCode() && !FSentLogin.isEmpty() && login.compare(FSentLogin, Qt::CaseInsensitive) == 0;
    for (QWidget* control :
         std::initializer_list<QWidget*>{FCodeEdit, FPasswordEdit, FConfirmEdit, FSaveButton})
        control->setEnabled(active);
}

void TfrmPasswordReset::FocusField(TPasswordResetField AField)
{
    switch (AField) {
    case prfLogin:
        FocusControl(FLoginEdit);
        break;
    case prfCode:
        FocusControl(FCodeEdit);
        break;
    case prfPassword:
        FocusControl(FPasswordEdit);
        break;
    case prfPasswordConfirm:
        FocusControl(FConfirmEdit);
        break;
    case prfNone:
        break;
    }
}

void TfrmPasswordReset::ClearSecrets()
{
    for (QLineEdit* edit : {FCodeEdit, FPasswordEdit, FConfirmEdit})
        ClearSecret(edit);
}

bool TfrmPasswordReset::SendCode()
{
    QString message;
    TPasswordResetField field = prfNone;
    bool sent = false;
    {
        // The block ends the wait cursor before the status and the focus change.
        const TAppWaitCursor wait;
        sent = FReset->SendCode(FLoginEdit->text(), message, field);
    }
    SetStatus(message, !sent);
    if (sent) {
        // Kept as typed, since it is compared with the text of the same edit.
        FSentLogin = TrimText(FLoginEdit->text());
        // A new code has replaced the old one, so what was typed from an earlier mail is dropped;
        // the passwords may stay.
        ClearSecret(FCodeEdit);
        // Has to come before the focus call, as a disabled edit cannot take the focus.
        UpdateCodeControls();
        FocusControl(FCodeEdit);
    } else {
        // After a failed send an earlier code may still be active, so the controls are worked out
        // again rather than just disabled.
        UpdateCodeControls();
        FocusField(field);
    }
    return sent;
}

bool TfrmPasswordReset::SavePassword()
{
    // Asked again here because the code can expire while the button is still enabled, and the
    // method can be called without the button.
    if (!FReset->HasCode() || FSentLogin.isEmpty() ||
        TrimText(FLoginEdit->text()).compare(FSentLogin, Qt::CaseInsensitive) != 0) {
        SetStatus(QStringLiteral("Najpierw wyślij kod na adres e-mail."), true);
        UpdateCodeControls();
        return false;
    }
    // Named copies, so that they can be wiped after the call whatever its result.
    QString password = FPasswordEdit->text();
    QString confirm = FConfirmEdit->text();
    QString message;
    TPasswordResetField field = prfNone;
    const bool saved = FReset->ResetPassword(FCodeEdit->text(), password, confirm, message, field);
    WipeText(password);
    WipeText(confirm);
    SetStatus(message, !saved);
    if (saved) {
        // Execute reads this flag, not the result of exec().
        FDone = true;
        ClearSecrets();
        done(mrOk);
        return true;
    }
    UpdateCodeControls();
    // After an expiry or the last allowed miss the code edits are disabled, so the focus goes to
    // the login, where a new code starts.
    if (FReset->HasCode())
        FocusField(field);
    else
        FocusControl(FLoginEdit);
    return false;
}
