#pragma once
// The window "Nie pamiętam hasła": the login and "Wyślij kod", then the code from the e-mail with
// the new password twice. The rules and the code itself live in TPasswordReset (borrowed).

#include "uPasswordReset.h"

#include "ui/uAppCodeForm.h"

class QLineEdit;
class QPushButton;

class TfrmPasswordReset : public TAppCodeForm
{
    Q_OBJECT
public:
    // Raises EArgumentNilException without AReset.
    TfrmPasswordReset(QWidget* AOwner, TPasswordReset* AReset, const QString& ALogin);

    // Modal; true when a new password was set, ALogin then the login of its account.
    static bool Execute(TPasswordReset* AReset, QString& ALogin);

    // "Wyślij kod" and "Zapisz nowe hasło".
    bool SendCode();
    bool SavePassword();
    bool Done() const { return FDone; }

    QLineEdit* LoginEdit() const { return FLoginEdit; }
    QPushButton* SendButton() const { return FSendButton; }
    QLineEdit* CodeEdit() const { return FCodeEdit; }
    QLineEdit* PasswordEdit() const { return FPasswordEdit; }
    QPushButton* SaveButton() const { return FSaveButton; }

protected:
    QWidget* InitialFocusControl() override;

private:
    // The code and the new password can be typed only while a code is active for the login shown.
    void UpdateCodeControls();
    void FocusField(TPasswordResetField AField);
    void ClearSecrets();

    TPasswordReset* FReset;
    QLineEdit* FLoginEdit = nullptr;
    QPushButton* FSendButton = nullptr;
    TAppLayoutGroup* FCodeGroup = nullptr;
    QLineEdit* FCodeEdit = nullptr;
    QLineEdit* FPasswordEdit = nullptr;
    QLineEdit* FConfirmEdit = nullptr;
    QPushButton* FSaveButton = nullptr;
    QString FSentLogin;
    bool FDone = false;
};
