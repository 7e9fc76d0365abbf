/*
 * Runs the windows of the two-factor sign-in: asking for a code, setting up a key, showing
 * recovery codes and managing a user's settings, together with the ribbon button that opens the
 * last of these. Static methods run each window modally and read the outcome from its members
 * after it closes, not from the dialog result. Switching on goes through the set-up window, then
 * the recovery codes, then the trust of this computer. New recovery codes and switching off must
 * first pass the code window. The code and set-up windows borrow the TUserTwoFactor they are
 * given, so it must outlive them.
 */
#include "uTwoFactorForms.h"

#include "uTrustedComputer.h"

#include "access/uTotp.h"
#include "access/uUserRepository.h"
#include "foundation/uAppDate.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"
#include "ui/uAppClipboard.h"
#include "ui/uAppDialog.h"
#include "ui/uAppQrCode.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppUi.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

const QString Issuer = QStringLiteral("Varno Software");
constexpr int CodeWidth = 540;
constexpr int SetupWidth = 660;
constexpr int RecoveryWidth = 520;
constexpr int AccountWidth = 700;
constexpr int CodeEditWidth = 130;
constexpr int QrSide = 180;
constexpr int KeyEditMargins = 16; // the frame and the edit's own margins round the key
constexpr int RecoveryListHeight = 300;
// The code window tells the user to enter either length and rejects all others before asking the
// store; the set-up window accepts only the first.
constexpr int TotpDigits = 6;
constexpr int RecoveryDigits = 8;

const QString LoginRefusal = QStringLiteral("Logowanie przerwane - bez kodu z aplikacji Google Authenticator "
                                            "nie ma możliwości zalogowania na tym komputerze.");

// The initial value of FCopyText in the set-up and recovery windows, which copy through that
// member instead of calling the clipboard directly.
void CopyToClipboard(const QString& AText)
{
    TAppClipboard::SetText(AText);
}

QLabel* WrappedLabel(TAppCodeForm* AForm, TAppLayoutGroup* AGroup, const QString& AText)
{
    QLabel* label = AForm->AddLabel(AGroup, AText, false);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- Code window ----------------------------------------------------------------------------

TfrmTwoFactorCode::TfrmTwoFactorCode(QWidget* AOwner, TUserTwoFactor* ATwoFactor, const TUser& AUser,
                                     TTwoFactorCodeMode AMode, const QString& AAction)
    : TAppCodeForm(AOwner,
                   AMode == tcmLogin ? QStringLiteral("Logowanie dwuetapowe")
                                     : QStringLiteral("Potwierdź kodem z aplikacji"),
                   AUser.DisplayName()),
      FTwoFactor(ATwoFactor), FUser(AUser), FMode(AMode)
{
    // Confirm uses the pointer without a test, so the window must not come into being without it.
    if (!ATwoFactor)
        throw EArgumentNilException(
            QStringLiteral("Okno kodu wymaga logowania dwuetapowego (TUserTwoFactor)."));
    setObjectName(QStringLiteral("frmTwoFactorCode"));
    Root()->setMinimumWidth(CodeWidth);
    // The action text belongs to confirmations only; a blank one adds no label, so no empty line
    // appears above the code group.
    if (AMode == tcmConfirm && !TrimText(AAction).isEmpty())
        WrappedLabel(this, Body(), TrimText(AAction));
    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Kod z aplikacji"), ldVertical);
    AddLabel(group,
             QStringLiteral(
                 "Otwórz aplikację Google Authenticator na telefonie i wpisz 6-cyfrowy kod widoczny przy "
                 "koncie „Varno Software” (kod zmienia się co 30 sekund)."),
             true);
    FCodeEdit = AddText(group, QStringLiteral("Kod z aplikacji Google Authenticator:"), 11, CodeEditWidth);
    FCodeEdit->setToolTip(
        QStringLiteral("Kod z aplikacji (6 cyfr) albo kod zapasowy (8 cyfr, np. 1234-5678)"));
    AddLabel(group,
             QStringLiteral(
                 "Nie masz telefonu? W tym samym polu wpisz kod zapasowy (8 cyfr, np. 1234-5678) - każdy "
                 "kod zapasowy działa tylko raz."),
             true);
    // This is only a notice. The window checks the code and stores no trust itself; that is left
    // to the code that asked for the sign-in.
    if (AMode == tcmLogin)
        FTrustLabel =
            AddLabel(Body(), "lblTrust",
                     Format(QStringLiteral("Na tym komputerze kod nie będzie potrzebny przez %d dni."),
                            {TUserTwoFactor::TrustedDays}),
                     true);
    // The button has no dialog result of its own: Confirm closes the window, and only for an
    // accepted code or a lock. After a mistyped code the window stays open for another try.
    FOkButton = AMode == tcmLogin ? AddFooterButton(QStringLiteral("Zaloguj"), aiLogin, [this] { Confirm(); })
                                  : AddFooterButton(QStringLiteral("Potwierdź"), aiOk, [this] { Confirm(); });
    FOkButton->setDefault(true);
    AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    SetStatus(AMode == tcmLogin ? QStringLiteral("Podaj kod z aplikacji, aby dokończyć logowanie.")
                                : QStringLiteral("Podaj kod z aplikacji albo kod zapasowy, aby potwierdzić."),
              false);
}

// The result of exec is ignored on purpose: closing the window in any way without an accepted code
// leaves Verified false. AMessage then holds the reason to show, and is empty on success.
bool TfrmTwoFactorCode::ExecuteLogin(TUserTwoFactor* ATwoFactor, const TUser& AUser, QString& AMessage)
{
    InitializeAppUi();
    TfrmTwoFactorCode form(nullptr, ATwoFactor, AUser, tcmLogin);
    form.exec();
    AMessage = form.RefusalMessage();
    return form.Verified();
}

// Works like ExecuteLogin, except that a plain cancel returns false with an empty AMessage, so the
// caller can tell a change of mind from a lock.
bool TfrmTwoFactorCode::ExecuteConfirm(TUserTwoFactor* ATwoFactor, const TUser& AUser, const QString& AAction,
                                       QString& AMessage)
{
    InitializeAppUi();
    TfrmTwoFactorCode form(nullptr, ATwoFactor, AUser, tcmConfirm, AAction);
    form.exec();
    AMessage = form.RefusalMessage();
    return form.Verified();
}

QWidget* TfrmTwoFactorCode::InitialFocusControl()
{
    return FCodeEdit;
}

// An accepted code gives no message and a lock gives the text saved by Confirm. Otherwise the user
// gave up: that needs an explanation at sign-in, where it ends the login, but not when confirming
// an action.
QString TfrmTwoFactorCode::RefusalMessage() const
{
    if (FVerified)
        return QString();
    if (FLocked)
        return FRefusal;
    return FMode == tcmLogin ? LoginRefusal : QString();
}

bool TfrmTwoFactorCode::Confirm()
{
    // Once the outcome is settled, a repeated click or Enter must not send another code to the
    // store.
    if (FVerified || FLocked)
        return false;
    // The length is tested after normalizing because the hints show a recovery code as 1234-5678,
    // which is 9 typed characters for 8 digits.
    QString code = NormalizeOtpCode(FCodeEdit->text());
    const TWipeOnExit wipeCode(code);
    if (code.size() != TotpDigits && code.size() != RecoveryDigits) {
        SetStatus(Format(QStringLiteral("Wpisz %d-cyfrowy kod z aplikacji albo %d-cyfrowy kod zapasowy."),
                         {TotpDigits, RecoveryDigits}),
                  true);
        FocusControl(FCodeEdit);
        return false;
    }
    TTwoFactorCheck check;
    try {
        // A failed check says nothing about the code, so the window stays open and the field keeps
        // its text; the user can press the button again without retyping. The failure is both
        // logged and shown.
        check = FTwoFactor->Verify(FUser.Id, code);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Nie sprawdzono kodu logowania dwuetapowego użytkownika %s: %s"),
                    {FUser.Login, message});
        SetStatus(QStringLiteral("Nie można sprawdzić kodu: ") + message, true);
        return false;
    }
    // Only a wrong code leaves the switch by break and reaches the lines below; the other answers
    // close the window and return.
    switch (check) {
    case tfcOk:
    case tfcNotEnabled: // switched off meanwhile: no code is needed any more
        FVerified = true;
        done(mrOk);
        return true;
    case tfcLocked:
        // The flag and the text are set for RefusalMessage, which the static methods call after
        // exec returns. Without the flag, a lock at sign-in would be reported as an ordinary
        // cancel.
        FLocked = true;
        FRefusal = TwoFactorCheckText(tfcLocked);
        LogWarningFmt(QStringLiteral("Logowanie dwuetapowe użytkownika %s zablokowane po błędnych kodach."),
                      {FUser.Login});
        done(mrAbort);
        return false;
    case tfcWrongCode:
        break;
    }
    // No attempts are counted here. The user may go on trying until Verify itself answers
    // tfcLocked, so the limit also holds when the window is closed and opened again.
    LogWarningFmt(QStringLiteral("Błędny kod logowania dwuetapowego użytkownika %s."), {FUser.Login});
    FCodeEdit->setText(QString());
    SetStatus(TwoFactorCheckText(tfcWrongCode), true);
    FocusControl(FCodeEdit);
    return false;
}

// ---- Set-up window --------------------------------------------------------------------------

TfrmTwoFactorSetup::TfrmTwoFactorSetup(QWidget* AOwner, TUserTwoFactor* ATwoFactor, const TUser& AUser,
                                       const QString& AAccount, bool ARequired)
    : TAppCodeForm(AOwner, QStringLiteral("Włącz logowanie dwuetapowe"), AUser.DisplayName()),
      FTwoFactor(ATwoFactor), FUser(AUser), FAccount(AAccount), FCopyText(CopyToClipboard)
{
    // Has to come before BeginSetup below, which is the first use of the pointer.
    if (!ATwoFactor)
        throw EArgumentNilException(
            QStringLiteral("Okno włączania wymaga logowania dwuetapowego (TUserTwoFactor)."));
    setObjectName(QStringLiteral("frmTwoFactorSetup"));
    Root()->setMinimumWidth(SetupWidth);
    // Merely opening the window starts a new set-up in the store, even if the user then cancels.
    // The QR code, the key field and CopyKey all draw on this one secret, so it is fetched once
    // and kept until the window is destroyed. An exception here leaves the constructor and reaches
    // the caller of Execute.
    FSecret = FTwoFactor->BeginSetup(FUser.Id);
    FUri = TotpKeyUri(Issuer, FAccount, FSecret);

    // ARequired changes nothing but this notice. The Cancel button stays, and what a refusal leads
    // to is up to the caller, which learns of it from the false result of Execute.
    if (ARequired)
        WrappedLabel(
            this, Body(),
            QStringLiteral("Administrator wymaga logowania dwuetapowego dla tego konta. Włącz je teraz - bez "
                           "tego nie ma możliwości zalogowania."));
    TAppLayoutGroup* app = AddGroup(Body(), QStringLiteral("1. Aplikacja na telefonie"), ldVertical);
    AddLabel(app,
             QStringLiteral(
                 "Zainstaluj na telefonie bezpłatną aplikację Google Authenticator (Google Play albo App "
                 "Store). Działa też każda inna aplikacja kodów jednorazowych (TOTP), np. Microsoft "
                 "Authenticator."),
             true);

    TAppLayoutGroup* qr = AddGroup(Body(), QStringLiteral("2. Kod QR"), ldVertical);
    TAppLayoutGroup* row = AddPanel(qr, ldHorizontal);
    FQrCode = new TAppQrCode(this);
    FQrCode->setObjectName(QStringLiteral("qrKey"));
    FQrCode->setFixedSize(QrSide, QrSide);
    // The URI carries the issuer, the account and the secret. The hints beside it use the same
    // FAccount, so an account typed by hand gets the same name as a scanned one.
    FQrCode->SetText(FUri);
    AddItem(row, FQrCode, QString(), ahLeft);
    TAppLayoutGroup* side = AddPanel(row, ldVertical);
    AddLabel(
        side,
        QStringLiteral("W aplikacji naciśnij „+”, wybierz „Zeskanuj kod QR” i skieruj aparat telefonu na kod "
                       "obok. W aplikacji pojawi się konto „Varno Software” (") +
            FAccount + QStringLiteral(")."),
        true);
    AddLabel(side,
             QStringLiteral(
                 "Nie możesz zeskanować kodu? Wybierz „Wpisz klucz konfiguracji”, jako nazwę konta wpisz ") +
                 FAccount + QStringLiteral(", a jako klucz (rodzaj: oparty na czasie):"),
             true);
    TAppLayoutGroup* keyRow = AddPanel(side, ldHorizontal);
    FKeyEdit = AddText(keyRow, "edKey", QString(), 0);
    FKeyEdit->setReadOnly(true);
    FKeyEdit->setText(FormatTotpSecret(FSecret));
    // The key is typed off the screen: all of it shows, from its first character. The width is
    // taken in the window's 100 % font, as the scaling expects of a window being built.
    FKeyEdit->setCursorPosition(0);
    // Measured from the text just set, so it must follow setText: a key 300 pixels wide gives a
    // minimum width of 316.
    FKeyEdit->setMinimumWidth(FKeyEdit->fontMetrics().horizontalAdvance(FKeyEdit->text()) + KeyEditMargins);
    FCopyButton =
        AddButton(keyRow, "btnCopyKey", QStringLiteral("Kopiuj klucz"), aiCopy, [this] { CopyKey(); });

    TAppLayoutGroup* first = AddGroup(Body(), QStringLiteral("3. Pierwszy kod"), ldVertical);
    AddLabel(first,
             QStringLiteral(
                 "Wpisz 6-cyfrowy kod, który aplikacja pokazuje przy nowym koncie - potwierdzi, że kod QR "
                 "zeskanowano poprawnie."),
             true);
    FCodeEdit = AddText(first, QStringLiteral("Kod z aplikacji Google Authenticator:"), 11, CodeEditWidth);

    FEnableButton = AddFooterButton(QStringLiteral("Włącz"), aiOk, [this] { Confirm(); });
    FEnableButton->setDefault(true);
    AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    SetStatus(QStringLiteral("Zeskanuj kod QR aplikacją na telefonie i wpisz pierwszy kod."), false);
}

TfrmTwoFactorSetup::~TfrmTwoFactorSetup()
{
    // The URI is wiped along with the secret because it was built from it and contains it.
    WipeText(FSecret);
    WipeText(FUri);
}

bool TfrmTwoFactorSetup::Execute(TUserTwoFactor* ATwoFactor, const TUser& AUser, const QString& AAccount,
                                 bool ARequired, QStringList& ARecoveryCodes)
{
    // Cleared first, so a cancelled set-up or an exception from the constructor cannot leave the
    // caller with codes from an earlier call.
    ARecoveryCodes.clear();
    InitializeAppUi();
    TfrmTwoFactorSetup form(nullptr, ATwoFactor, AUser, AAccount, ARequired);
    form.exec();
    // Done reads the success flag, while done in Confirm closes the dialog; the two names differ
    // only in case.
    if (!form.Done())
        return false;
    ARecoveryCodes = form.RecoveryCodes();
    return true;
}

QWidget* TfrmTwoFactorSetup::InitialFocusControl()
{
    return FCodeEdit;
}

// Finishes the set-up begun in the constructor: the first code proves that the phone holds the
// same key, and ConfirmSetup then switches the sign-in on and fills in the recovery codes. Those
// codes do not exist before this point, so an 8-digit entry is refused.
bool TfrmTwoFactorSetup::Confirm()
{
    if (FDone)
        return false;
    // Normalizing serves only to count the digits; ConfirmSetup receives the text as typed.
    if (NormalizeOtpCode(FCodeEdit->text()).size() != TotpDigits) {
        SetStatus(Format(QStringLiteral("Wpisz %d-cyfrowy kod z aplikacji."), {TotpDigits}), true);
        FocusControl(FCodeEdit);
        return false;
    }
    TTwoFactorCheck check;
    QStringList codes;
    try {
        check = FTwoFactor->ConfirmSetup(FUser.Id, FCodeEdit->text(), codes);
    } catch (const std::exception& e) {
        // The pending set-up is not restarted after an error, so the QR code on screen stays the
        // one to confirm and the user can try the same code again.
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Nie włączono logowania dwuetapowego użytkownika %s: %s"),
                    {FUser.Login, message});
        SetStatus(QStringLiteral("Nie można włączyć logowania dwuetapowego: ") + message, true);
        return false;
    }
    if (check == tfcOk) {
        // The codes are kept in the window because Execute collects them only after exec has
        // returned.
        FRecoveryCodes = codes;
        FDone = true;
        done(mrOk);
        return true;
    }
    // The same answer means success in the code window but failure here: the set-up this window
    // began is no longer the pending one. Another code cannot help, since BeginSetup runs only in
    // the constructor, so the user is told to close the window and start again.
    if (check == tfcNotEnabled) {
        SetStatus(QStringLiteral(
                      "Kod QR jest nieaktualny (włączanie rozpoczęto ponownie w innym oknie). Zamknij okno "
                      "i włącz logowanie dwuetapowe jeszcze raz."),
                  true);
        return false;
    }
    // Whatever else ConfirmSetup answers is treated as a wrong code: the field is emptied for the
    // next one and the QR code stays valid.
    FCodeEdit->setText(QString());
    SetStatus(
        QStringLiteral("Niepoprawny kod. Sprawdź, czy zeskanowano kod QR z tego okna, i wpisz aktualny kod z "
                       "aplikacji (zmienia się co 30 sekund)."),
        true);
    FocusControl(FCodeEdit);
    return false;
}

// Copies the secret itself, not the formatted text of the key field. A failed copy is only
// reported in the status line, since the key can still be scanned or typed.
void TfrmTwoFactorSetup::CopyKey()
{
    try {
        if (FCopyText)
            FCopyText(FSecret);
        SetStatus(QStringLiteral(
                      "Skopiowano klucz do schowka - wklej go w aplikacji („Wpisz klucz konfiguracji”)."),
                  false);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie można skopiować klucza: ") + ExceptionText(e), true);
    }
}

// ---- Recovery codes -------------------------------------------------------------------------

TRecoveryCodeListModel::TRecoveryCodeListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    SetColumns({ListColumn(QStringLiteral("Kod zapasowy"), vtString)});
}

// The column number is ignored because the constructor defines just one column, and the record is
// the code itself.
TAppCell TRecoveryCodeListModel::Value(const QString& ACode, int) const
{
    return ACode;
}

TfrmTwoFactorRecoveryCodes::TfrmTwoFactorRecoveryCodes(QWidget* AOwner, const TUser& AUser,
                                                       const QStringList& ACodes)
    : TAppCodeForm(AOwner, QStringLiteral("Kody zapasowe"), AUser.DisplayName()), FCopyText(CopyToClipboard)
{
    setObjectName(QStringLiteral("frmTwoFactorRecoveryCodes"));
    Root()->setMinimumWidth(RecoveryWidth);
    WrappedLabel(
        this, Body(),
        QStringLiteral("Zapisz te kody w bezpiecznym miejscu (np. wydrukuj albo zapisz w menedżerze haseł) - "
                       "program nie pokaże ich ponownie. Gdy nie masz telefonu, wpisz kod zapasowy zamiast "
                       "kodu z aplikacji; każdy kod działa tylko raz. Nowe kody (poprzednie przestaną "
                       "działać) utworzysz w oknie „Logowanie dwuetapowe”."));
    FView = AddGrid(Body(), RecoveryListHeight);
    // Ten codes in one column: nothing to group by.
    FView->SetGroupingAllowed(false);
    // The window is the model's parent, so Qt deletes the model with it. CopyCodes reads the codes
    // back from here, as the window keeps no other list of its own.
    FCodes = new TRecoveryCodeListModel(this);
    FView->SetSourceModel(FCodes);
    FCodes->SetRecords(ACodes);
    AddFooterButton(QStringLiteral("Kopiuj kody"), aiCopy, [this] { CopyCodes(); });
    AddFooterButton(QStringLiteral("Gotowe"), aiOk, nullptr, mrOk)->setDefault(true);
}

// Returns nothing, for there is nothing to decide: the codes are already in force when the window
// opens, however it is closed.
void TfrmTwoFactorRecoveryCodes::Execute(const TUser& AUser, const QStringList& ACodes)
{
    InitializeAppUi();
    TfrmTwoFactorRecoveryCodes form(nullptr, AUser, ACodes);
    form.exec();
}

void TfrmTwoFactorRecoveryCodes::CopyCodes()
{
    try {
        // Joined with Windows line ends and none after the last code: two codes give
        // "1234-5678\r\n2345-6789". The list comes from the model, so a selection in the grid has
        // no effect on what is copied.
        if (FCopyText)
            FCopyText(FCodes->Records().join(QStringLiteral("\r\n")));
        SetStatus(QStringLiteral("Skopiowano kody zapasowe do schowka."), false);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie można skopiować kodów: ") + ExceptionText(e), true);
    }
}

// ---- The user's two-factor page -------------------------------------------------------------

TfrmTwoFactorAccount::TfrmTwoFactorAccount(QWidget* AOwner, TDbConnection* AConnection, const TUser& AUser)
    : TAppCodeForm(AOwner, QStringLiteral("Logowanie dwuetapowe"), AUser.DisplayName()),
      FConnection(AConnection), FUser(AUser)
{
    if (!AConnection)
        throw EArgumentNilException(
            QStringLiteral("Okno logowania dwuetapowego wymaga połączenia z bazą danych."));
    setObjectName(QStringLiteral("frmTwoFactorAccount"));
    Root()->setMinimumWidth(AccountWidth);
    // The window owns this object and lends the raw pointer to the code and set-up windows, which
    // run modally and close before it does.
    FTwoFactor = NewTwoFactor(AConnection);

    TAppLayoutGroup* state = AddGroup(Body(), QStringLiteral("Stan"), ldVertical);
    // This label and the computer label start empty; RefreshState fills them.
    FStateLabel = WrappedLabel(this, state, QString());
    FComputerLabel = AddLabel(state, "lblComputer", QString(), true);
    FRequiredLabel =
        AddLabel(state,
                 QStringLiteral("Administrator wymaga logowania dwuetapowego dla tego konta - po "
                                "wyłączeniu program poprosi o ponowne włączenie (nowy kod QR) przy "
                                "następnym logowaniu."),
                 true);
    TAppLayoutGroup* how = AddGroup(Body(), QStringLiteral("Jak to działa"), ldVertical);
    AddLabel(how,
             Format(QStringLiteral(
                        "Po haśle albo zapamiętanym logowaniu („Zaloguj jako...”) program prosi o 6-cyfrowy "
                        "kod z aplikacji Google Authenticator na telefonie - najwyżej raz na %d dni na "
                        "każdym komputerze. Bez telefonu wpisz kod zapasowy (8 cyfr, każdy działa tylko "
                        "raz)."),
                    {TUserTwoFactor::TrustedDays}),
             true);
    TAppLayoutGroup* buttons = AddPanel(Body(), ldHorizontal);
    FEnableButton = AddButton(buttons, QStringLiteral("Włącz..."), aiVerify, [this] { EnableTwoFactor(); });
    FNewCodesButton = AddButton(buttons, QStringLiteral("Nowe kody zapasowe..."), aiRefresh,
                                [this] { NewRecoveryCodes(); });
    FForgetButton = AddButton(buttons, QStringLiteral("Zapomnij zaufane komputery"), aiDelete,
                              [this] { ForgetTrusted(); });
    FDisableButton =
        AddButton(buttons, "btnDisable", QStringLiteral("Wyłącz..."), aiNo, [this] { DisableTwoFactor(); });
    AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // Must stay last: it writes to the labels and buttons created above without testing them.
    RefreshState();
}

// Defaulted here, where TUserTwoFactor is a complete type, as the unique_ptr member needs in order
// to delete it.
TfrmTwoFactorAccount::~TfrmTwoFactorAccount() = default;

void TfrmTwoFactorAccount::Execute(TDbConnection* AConnection, const TUser& AUser)
{
    // Without a connection or a stored user there are no settings to show, so the call quietly
    // does nothing.
    if (!AConnection || AUser.Id == 0)
        return;
    // Checked with a temporary object before the window is built, because the window's constructor
    // already reads the user's state from the database.
    if (!NewTwoFactor(AConnection)->SchemaExists()) {
        ShowInfo(QStringLiteral("Logowanie dwuetapowe będzie dostępne po aktualizacji bazy danych programu."),
                 QStringLiteral("Logowanie dwuetapowe"));
        return;
    }
    InitializeAppUi();
    TfrmTwoFactorAccount form(nullptr, AConnection, AUser);
    form.exec();
}

// The one place that assigns FState. The actions call it before deciding anything, as the settings
// may have changed since the window opened, and again afterwards so that the labels and buttons
// match the result. It leaves the status line alone, so a message set before the call survives it.
bool TfrmTwoFactorAccount::RefreshState()
{
    FState = FTwoFactor->State(FUser.Id);
    FStateLabel->setText(QStringLiteral("Logowanie dwuetapowe: ") + TwoFactorStateText(FState) +
                         QStringLiteral("."));
    if (!FState.Enabled) {
        FComputerLabel->setText(
            QStringLiteral("Do zalogowania wystarczy hasło albo zapamiętane logowanie. Włącz "
                           "logowanie dwuetapowe, aby program prosił też o kod z telefonu."));
    } else {
        // Asked only when two-factor sign-in is on; otherwise trust has no meaning and the query
        // is spared.
        const QDateTime until = TrustedUntil(FTwoFactor.get(), FConnection, FUser.Id);
        FComputerLabel->setText(
            until.isValid()
                ? Format(QStringLiteral("Ten komputer jest zaufany do %s - do tego czasu kod z aplikacji nie "
                                        "jest potrzebny."),
                         {DateTimeText(until)})
                : QStringLiteral(
                      "Ten komputer nie jest zaufany - przy logowaniu program poprosi o kod z aplikacji."));
    }
    SetControlVisible(FRequiredLabel, FState.Required);
    // Exactly one side is usable: when it is on, "Włącz..." is disabled and the other three
    // buttons work; when it is off, the reverse.
    FEnableButton->setEnabled(!FState.Enabled);
    for (QPushButton* button : {FNewCodesButton, FForgetButton, FDisableButton})
        button->setEnabled(FState.Enabled);
    return FState.Enabled;
}

// Lets an action go ahead only after a good code. It relies on FState being fresh, so a caller
// runs RefreshState first. Any valid LockedUntil blocks the action at once, without comparing it
// with the clock and without opening a window that could only refuse.
bool TfrmTwoFactorAccount::ConfirmAction(const QString& AAction)
{
    if (FState.LockedUntil.isValid()) {
        SetStatus(TwoFactorLockedText(FState.LockedUntil), true);
        return false;
    }
    QString message;
    if (ConfirmWithCode(FTwoFactor.get(), FUser, AAction, message))
        return true;
    // An empty message means the user cancelled, so the status line keeps what it said.
    if (!message.isEmpty())
        SetStatus(message, true);
    return false;
}

bool TfrmTwoFactorAccount::EnableTwoFactor()
{
    RefreshState();
    if (FState.Enabled)
        return false;
    bool enabled = false;
    try {
        // The leading "::" is needed: inside the class the plain name finds the member without
        // parameters, and the call would not compile.
        enabled = ::EnableTwoFactor(FTwoFactor.get(), FConnection, FUser, FState.Required);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Nie włączono logowania dwuetapowego użytkownika %s: %s"),
                    {FUser.Login, message});
        SetStatus(QStringLiteral("Nie można włączyć logowania dwuetapowego: ") + message, true);
    }
    // Runs after success, cancel and failure alike; the error text set above stays visible.
    RefreshState();
    if (enabled)
        SetStatus(
            Format(QStringLiteral("Włączono logowanie dwuetapowe. Ten komputer jest zaufany przez %d dni."),
                   {TUserTwoFactor::TrustedDays}),
            false);
    return enabled;
}

bool TfrmTwoFactorAccount::NewRecoveryCodes()
{
    RefreshState();
    // The order matters: with two-factor sign-in off, no code is asked for at all.
    if (!FState.Enabled ||
        !ConfirmAction(QStringLiteral("Nowe kody zapasowe - dotychczasowe kody zapasowe przestaną działać.")))
        return false;
    QStringList codes;
    try {
        codes = FTwoFactor->NewRecoveryCodes(FUser.Id);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Nie utworzono kodów zapasowych użytkownika %s: %s"),
                    {FUser.Login, message});
        SetStatus(QStringLiteral("Nie można utworzyć kodów zapasowych: ") + message, true);
        return false;
    }
    LogInfoFmt(QStringLiteral("Użytkownik %s utworzył nowe kody zapasowe logowania dwuetapowego."),
               {FUser.Login});
    // Blocks until the user closes the list, so the status about the new codes appears only after
    // they have been seen.
    ShowRecoveryCodes(FUser, codes);
    RefreshState();
    SetStatus(QStringLiteral("Utworzono nowe kody zapasowe - poprzednie przestały działać."), false);
    return true;
}

// Asks for no code, unlike new recovery codes and switching off, since forgetting the trust only
// makes later sign-ins ask for one.
bool TfrmTwoFactorAccount::ForgetTrusted()
{
    try {
        FTwoFactor->ForgetTrusted(FUser.Id);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie można zapomnieć zaufanych komputerów: ") + ExceptionText(e), true);
        return false;
    }
    // The local entry goes only after the database has forgotten the computers; if that fails, the
    // method has already returned and the entry is kept. A failure here is just logged and does
    // not change the result.
    ForgetThisComputer(FConnection, FUser.Id);
    LogInfoFmt(QStringLiteral("Użytkownik %s usunął zaufane komputery logowania dwuetapowego."),
               {FUser.Login});
    RefreshState();
    SetStatus(QStringLiteral(
                  "Zapomniano zaufane komputery (także ten) - przy następnym logowaniu program poprosi o "
                  "kod z aplikacji."),
              false);
    return true;
}

bool TfrmTwoFactorAccount::DisableTwoFactor()
{
    RefreshState();
    if (!FState.Enabled)
        return false;
    QString action = QStringLiteral("Wyłączenie logowania dwuetapowego.");
    // The user is warned before entering the code that the requirement outlasts the switching off,
    // so this sign-in will have to be set up again.
    if (FState.Required)
        action += QStringLiteral(" Administrator wymaga go dla tego konta - przy następnym logowaniu program "
                                 "poprosi o ponowne włączenie.");
    if (!ConfirmAction(action))
        return false;
    try {
        FTwoFactor->Disable(FUser.Id);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Nie wyłączono logowania dwuetapowego użytkownika %s: %s"),
                    {FUser.Login, message});
        SetStatus(QStringLiteral("Nie można wyłączyć logowania dwuetapowego: ") + message, true);
        return false;
    }
    // With two-factor sign-in off, the stored trust has no further use; it is dropped only once
    // Disable has succeeded.
    ForgetThisComputer(FConnection, FUser.Id);
    LogInfoFmt(QStringLiteral("Użytkownik %s wyłączył logowanie dwuetapowe."), {FUser.Login});
    RefreshState();
    SetStatus(
        FState.Required
            ? QStringLiteral("Wyłączono logowanie dwuetapowe. Administrator wymaga go dla tego konta - przy "
                             "następnym logowaniu program poprosi o ponowne włączenie (nowy kod QR).")
            : QStringLiteral("Wyłączono logowanie dwuetapowe - do logowania wystarczy hasło. Usuń konto "
                             "„Varno Software” z aplikacji na telefonie."),
        false);
    return true;
}

// ---- Ribbon item -----------------------------------------------------------------------------

TTwoFactorButton* TTwoFactorButton::Attach(QAction* AAfter, std::function<TUser()> AUser,
                                           std::function<TUserRepository*()> AUsers)
{
    // The ribbon is found through the parent of the neighbouring action; a null action and an
    // action with another parent both end in the exception.
    auto* ribbon = AAfter ? qobject_cast<TAppRibbon*>(AAfter->parent()) : nullptr;
    if (!ribbon)
        throw EArgumentNilException(QStringLiteral(
            "Przycisk logowania dwuetapowego wymaga przycisku na wstążce (np. „Zmień hasło”)."));
    // The component gets the ribbon as its parent, so the caller must not delete the returned
    // pointer. The click handler below captures it and depends on it living as long as the button.
    auto* component = new TTwoFactorButton(ribbon);
    component->FUser = std::move(AUser);
    component->FUsers = std::move(AUsers);
    QAction* button = ribbon->AddItem(
        QStringLiteral("btnTwoFactor"), QStringLiteral("Logowanie dwuetapowe"),
        QStringLiteral(
            "Logowanie dwuetapowe: kod z aplikacji Google Authenticator na telefonie (najwyżej raz na ") +
            QString::number(TUserTwoFactor::TrustedDays) +
            QStringLiteral(" dni na komputerze), kody zapasowe, zaufane komputery"),
        aiVerify, [component] {
            // Looked up at each click, so a handler set after Attach still takes effect; it
            // replaces Click entirely.
            if (component->FOnClick)
                component->FOnClick();
            else
                component->Click();
        });
    component->FButton = button;
    for (TAppRibbonBar* bar : ribbon->BarsOf(AAfter)) {
        // The button joins each bar that shows the neighbour, right after it and at the same
        // level: a neighbour at index 2 puts it at 3. A negative index means the bar has no such
        // link.
        const int index = bar->IndexOfLink(AAfter);
        if (index >= 0)
            bar->InsertLink(button, bar->Links().at(size_t(index)).Level, index + 1);
    }
    for (QObject* holder : AAfter->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(holder);
        if (!menu)
            continue;
        const QList<QAction*> actions = menu->actions();
        const qsizetype index = actions.indexOf(AAfter);
        // insertAction places the button before the given action, or at the end for null. In a
        // menu of five, a neighbour at index 1 puts it before the action at 2, while one at index
        // 4 has no successor and the button is appended.
        menu->insertAction(index + 1 < actions.size() ? actions.at(index + 1) : nullptr, button);
    }
    return component;
}

void TTwoFactorButton::Click()
{
    // User and repository are fetched at each click, so the button follows a change of the
    // signed-in user. A missing callback, a user with Id 0 or a null repository makes the click do
    // nothing.
    const TUser user = FUser ? FUser() : TUser();
    TUserRepository* users = FUsers ? FUsers() : nullptr;
    if (user.Id != 0 && users)
        TfrmTwoFactorAccount::Execute(&users->Connection(), user);
}

// ---- Shared routines ------------------------------------------------------------------------

bool AskLoginCode(TUserTwoFactor* ATwoFactor, const TUser& AUser, QString& AMessage)
{
    return TfrmTwoFactorCode::ExecuteLogin(ATwoFactor, AUser, AMessage);
}

bool ConfirmWithCode(TUserTwoFactor* ATwoFactor, const TUser& AUser, const QString& AAction,
                     QString& AMessage)
{
    return TfrmTwoFactorCode::ExecuteConfirm(ATwoFactor, AUser, AAction, AMessage);
}

void ShowRecoveryCodes(const TUser& AUser, const QStringList& ACodes)
{
    // An empty list opens no window, so a caller may pass on whatever it received.
    if (!ACodes.isEmpty())
        TfrmTwoFactorRecoveryCodes::Execute(AUser, ACodes);
}

// Shared by the account window and other callers that need the whole switching-on. False means the
// user gave up in the set-up window, in which case nothing is logged, shown or trusted. Exceptions
// from the set-up pass through to the caller.
bool EnableTwoFactor(TUserTwoFactor* ATwoFactor, TDbConnection* AConnection, const TUser& AUser,
                     bool ARequired)
{
    const QString account = TwoFactorAccountName(AUser.Login, AConnection);
    QStringList codes;
    if (!TfrmTwoFactorSetup::Execute(ATwoFactor, AUser, account, ARequired, codes))
        return false;
    LogInfoFmt(QStringLiteral("Użytkownik %s włączył logowanie dwuetapowe (kod z aplikacji, konto %s)."),
               {AUser.Login, account});
    ShowRecoveryCodes(AUser, codes);
    // Comes after the recovery codes, so they are shown whatever happens here. The returned date
    // is ignored: TrustThisComputer logs its own failure, and two-factor sign-in is on either way.
    TrustThisComputer(ATwoFactor, AConnection, AUser.Id);
    return true;
}
