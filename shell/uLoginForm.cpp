/*
 * Runs the sign-in dialog as a small state machine: credentials first, then a new password if one
 * is due, then finished. Execute builds the window on the stack, wires it to a user repository
 * through callbacks, runs it modally and returns an outcome. The typed password, the remembered
 * sign-in and the new password each end in Finish, which stores the user's choices and closes with
 * success. Too many wrong passwords end in LockOut, where a one-second timer closes the window.
 * Closing in any other way goes through done(), which turns a pending outcome into a cancelled
 * one. FStage decides what the main button does and which optional controls show, so it has to be
 * set before the controls are refreshed.
 */
#include "uLoginForm.h"

#include "ui/uAppCommand.h"

#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"
#include "ui/uAppWindowFrame.h"

#include "foundation/uAppFiles.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDbSchema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

namespace {

// Used when the caller gives no title or one made of blanks only.
const QString DefaultProgramTitle = QStringLiteral("Varno Software");

// Sizes at 100 %.
constexpr int ClientWidth = 480;
constexpr int CredentialEditWidth = 330;
constexpr int NewPasswordEditWidth = 300;
constexpr int ScaleComboWidth = 100;
constexpr int ThemeComboWidth = 130;
constexpr int FooterButtonWidth = 110;
constexpr int RememberedButtonWidth = 200;
constexpr int ForgetButtonWidth = 110;
constexpr int ResetButtonWidth = 150;
constexpr int ResetButtonHeight = 26;
constexpr int StatusMinWidth = 260;
constexpr int ChangeInfoWidth = 430;
constexpr int ThemeCaptionIndent = 10;
constexpr int OneTimePasswordWidth = 200;

// Gives the reason as it is written to the log, where an unknown login and a wrong password are
// told apart. The window itself shows LoginResultText instead. Results without a reason of their
// own give an empty text.
QString FailureReason(TLoginResult AResult)
{
    switch (AResult) {
    case lrUnknownUser:
        return QStringLiteral("nieznany login");
    case lrWrongPassword:
        return QStringLiteral("błędne hasło");
    case lrInactive:
        return QStringLiteral("konto nieaktywne");
    default:
        return QString();
    }
}

// A sentence of the window: it wraps, and the window grows to its lines.
// Empties a password edit. Setting the text also drops the edit's undo history, which clear()
// would leave holding the password.
void ClearSecret(QLineEdit* AEdit)
{
    if (AEdit)
        AEdit->setText(QString());
}

QLabel* NewWrappedLabel(QWidget* AParent, const TAppControlName& AName)
{
    auto* label = new QLabel(AParent);
    AName.ApplyTo(label);
    // Plain text keeps a login or an error message containing angle brackets from being read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Chooses the first-start sentence. A reissued start wins over the one-time flag, so with both set
// the text speaks of the initial password from the deployment settings. ALogin fills the %s of
// whichever sentence is chosen.
QString FirstStartText(const QString& ALogin, bool AOneTimePassword, bool AReissued)
{
    if (AReissued)
        return Format(QStringLiteral("Administrator %s nie ustawił jeszcze własnego hasła - obowiązuje hasło "
                                     "początkowe podane w ustawieniach wdrożenia programu. Po zalogowaniu "
                                     "trzeba ustawić nowe hasło."),
                      {ALogin});
    if (AOneTimePassword)
        return Format(
            QStringLiteral("Utworzono konto administratora %s z jednorazowym hasłem pokazanym poniżej - "
                           "tylko teraz, nie jest nigdzie zapisane. Po zalogowaniu trzeba ustawić "
                           "nowe hasło."),
            {ALogin});
    return Format(
        QStringLiteral("Utworzono konto administratora %s z hasłem początkowym podanym w ustawieniach "
                       "wdrożenia programu. Po zalogowaniu trzeba ustawić nowe hasło."),
        {ALogin});
}

TfrmLogin::TfrmLogin(QWidget* AOwner)
    : TAppCodeForm(AOwner, QStringLiteral("Logowanie"), QStringLiteral("Zaloguj się do programu"))
{
    setObjectName(QStringLiteral("frmLogin"));
    // A dialog: a close box, no maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Always exactly as large as its content: the stages show and hide groups (the first start,
    // the remembered login, the new password) and the status line wraps, and the window grows
    // and shrinks with them at every scale. The width below is its least, at 100 %.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    Root()->setMinimumWidth(ClientWidth);
    // Everything below touches controls created here: SetProgramTitle, ShowStatus and the two
    // Select methods would meet missing controls if they ran earlier.
    BuildControls();

    SetProgramTitle(ApplicationTitle());
    for (QLabel* label : {lblFirstStart, lblChangeInfo})
        SetTextColor(label, ThemeInfoTextColor());
    ShowStatus(QString(), false);

    InstallScaling();
    SelectCurrentScale();
    SelectCurrentTheme();
    UpdateOptionalControls();
}

// The edits are children of the window and still exist here, since Qt deletes children only in the
// base destructor. Clearing them at this point also covers a window closed by Cancel or by the
// countdown, which do not pass through Finish.
TfrmLogin::~TfrmLogin()
{
    tmrClose->stop();
    ClearPasswords();
}

// Creates the groups for all stages at once and hides those that are not due yet; later stages
// only switch visibility. It runs once, from the constructor.
void TfrmLogin::BuildControls()
{
    grpFirstStart = AddGroup(Body(), "grpFirstStart", QStringLiteral("Pierwsze uruchomienie"), ldVertical);
    lblFirstStart = NewWrappedLabel(this, "lblFirstStart");
    grpFirstStart->AddItem(lblFirstStart, QString(), ahClient);
    lblFirstStart->setMinimumWidth(ChangeInfoWidth);
    // Read-only but selectable: the password is read off the screen or copied into the sign-in.
    edOneTimePassword = AddText(grpFirstStart, "edOneTimePassword", QStringLiteral("Hasło jednorazowe:"), 0,
                                OneTimePasswordWidth);
    edOneTimePassword->setReadOnly(true);
    QFont passwordFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    passwordFont.setBold(true);
    edOneTimePassword->setFont(passwordFont);
    // Stays hidden until ShowFirstStart fills it.
    SetControlVisible(grpFirstStart, false);

    grpCredentials = AddGroup(Body(), "grpCredentials", QStringLiteral("Logowanie"), ldVertical);

    FRememberedGroup = AddPanel(grpCredentials, "grpRemembered", ldHorizontal);
    FRememberedButton = AddButton(
        FRememberedGroup, "btnRemembered", QStringLiteral("Zaloguj jako"), aiLogin,
        [this] { RunCommand([this] { TryRememberedLogin(); }); }, RememberedButtonWidth);
    FForgetButton = AddButton(
        FRememberedGroup, {"btnForget", QStringLiteral("Usuń zapamiętane logowanie z tego komputera")},
        QStringLiteral("Zapomnij"), aiDelete, [this] { RunCommand([this] { ForgetClicked(); }); },
        ForgetButtonWidth);

    edLogin =
        AddText(grpCredentials, "edLogin", QStringLiteral("Login:"), MaxLoginLength, CredentialEditWidth);
    edPassword = AddText(grpCredentials, "edPassword", QStringLiteral("Hasło:"), 0, CredentialEditWidth);
    edPassword->setEchoMode(QLineEdit::Password);

    // A blank caption keeps the row under the edits rather than under their captions.
    FOptionsRow = new TAppLayoutGroup(ldHorizontal, QString(), grpCredentials);
    FOptionsRow->SetPanel(true);
    FOptionsRow->setObjectName(QStringLiteral("grpOptions"));
    grpCredentials->AddItem(FOptionsRow, QStringLiteral(" "), ahClient);
    FRememberCheck = AddCheck(
        FOptionsRow,
        {"chRemember",
         QStringLiteral(
             "Następne logowanie na tym komputerze bez hasła (przycisk „Zaloguj jako …”); ważne 30 dni "
             "od ostatniego użycia, do zmiany hasła albo „Zapomnij”. Nie zaznaczaj na komputerze "
             "używanym przez inne osoby.")},
        QStringLiteral("Zapamiętaj mnie na tym komputerze"));
    FResetButton = new QPushButton(QStringLiteral("Nie pamiętam hasła"), this);
    FResetButton->setObjectName(QStringLiteral("btnResetPassword"));
    FResetButton->setFlat(true);
    // A push button in a dialog is an auto-default one unless told otherwise, and Enter would then
    // press it when it has the focus, instead of btnLogin.
    FResetButton->setAutoDefault(false);
    FResetButton->setFocusPolicy(Qt::StrongFocus);
    FResetButton->setCursor(Qt::PointingHandCursor);
    FResetButton->setFixedSize(ResetButtonWidth, ResetButtonHeight);
    FResetButton->setToolTip(QStringLiteral("Nowe hasło kodem wysłanym na adres e-mail użytkownika"));
    FOptionsRow->AddItem(FResetButton, QString(), ahRight, avCenter);
    connect(FResetButton, &QPushButton::clicked, this,
            [this] { RunCommand([this] { TryResetPassword(); }); });

    // The appearance sits on the scale's line, so the captions of the form keep one column.
    cbScale = AddCombo(grpCredentials,
                       {"cbScale", QStringLiteral("Wielkość okien programu - zapamiętana przy użytkowniku")},
                       QStringLiteral("Wielkość okien:"), ScaleItems(), ScaleComboWidth);
    auto* themeCaption = new QLabel(QStringLiteral("Wygląd:"), this);
    themeCaption->setObjectName(QStringLiteral("lblTheme"));
    themeCaption->setIndent(ThemeCaptionIndent);
    FThemeCombo = new QComboBox(this);
    FThemeCombo->setObjectName(QStringLiteral("cbTheme"));
    // Filled before the signal is connected below, because adding the first item already changes
    // the current index. The items have to follow the order of TAppThemeMode, as the index is cast
    // to and from that type.
    FThemeCombo->addItems(ThemeModeItems());
    FThemeCombo->setFixedWidth(ThemeComboWidth);
    FThemeCombo->setToolTip(
        QStringLiteral("Wygląd programu: jak w Windows, jasny lub ciemny - zapamiętany na tym komputerze"));
    themeCaption->setBuddy(FThemeCombo);
    TAppLayoutItem* scaleItem = TAppLayoutGroup::FindItem(cbScale);
    scaleItem->AddCompanion(themeCaption);
    scaleItem->AddCompanion(FThemeCombo);
    connect(cbScale, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { RunCommand([this, AIndex] { ScaleChanged(AIndex); }); });
    connect(FThemeCombo, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { RunCommand([this, AIndex] { ThemeModeChanged(AIndex); }); });

    grpChangePassword = AddGroup(Body(), "grpChangePassword", QStringLiteral("Zmiana hasła"), ldVertical);
    lblChangeInfo = NewWrappedLabel(this, "lblChangeInfo");
    grpChangePassword->AddItem(lblChangeInfo, QString(), ahClient);
    lblChangeInfo->setMinimumWidth(ChangeInfoWidth);
    edNewPassword =
        AddText(grpChangePassword, "edNewPassword", QStringLiteral("Nowe hasło:"), 0, NewPasswordEditWidth);
    edNewPassword->setEchoMode(QLineEdit::Password);
    edConfirmPassword = AddText(grpChangePassword, "edConfirmPassword", QStringLiteral("Powtórz hasło:"), 0,
                                NewPasswordEditWidth);
    edConfirmPassword->setEchoMode(QLineEdit::Password);
    // EnterChangePassword shows this group in place of the credentials.
    SetControlVisible(grpChangePassword, false);

    // The status line wraps: the window's messages (the attempts left, the countdown, the first
    // start) are sentences, not one-word states. It can be selected, so the one-time password of
    // the first start can be copied.
    SetControlVisible(StatusLabel(), false);
    lblMessage = NewWrappedLabel(this, "lblMessage");
    lblMessage->setMinimumWidth(StatusMinWidth);
    lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Footer()->AddItem(lblMessage, QString(), ahClient, avCenter);

    // Neither footer button has a modal result of its own. The window has to stay open after a
    // refused password, so it closes only when a handler calls done().
    btnLogin = AddFooterButton(
        "btnLogin", QStringLiteral("Zaloguj"), aiLogin, [this] { RunCommand([this] { LoginClicked(); }); },
        mrNone);
    btnLogin->setFixedWidth(FooterButtonWidth);
    btnLogin->setDefault(true);
    btnCancel = AddFooterButton(
        "btnCancel", QStringLiteral("Anuluj"), aiCancel, [this] { CancelClicked(); }, mrNone);
    btnCancel->setFixedWidth(FooterButtonWidth);
    SetCancelButton(btnCancel);

    tmrClose = new QTimer(this);
    tmrClose->setObjectName(QStringLiteral("tmrClose"));
    // One tick a second, matching the countdown in seconds that LockOut starts.
    tmrClose->setInterval(1000);
    connect(tmrClose, &QTimer::timeout, this, [this] { CloseTimerTick(); });
}

// Shows the window and waits for it. AUser is emptied first and filled only on success, so after a
// cancelled or locked sign-in the caller holds an empty user. The repository is wired before
// AConfigure runs, which lets AConfigure replace single callbacks.
TLoginOutcome TfrmLogin::Execute(TUserRepository* ARepository, TUser& AUser, const QString& AProgramTitle,
                                 const TLoginConfigureProc& AConfigure)
{
    AUser = TUser();
    InitializeAppUi();
    TfrmLogin form(nullptr);
    if (ARepository)
        form.UseRepository(ARepository);
    if (!AProgramTitle.isEmpty())
        form.SetProgramTitle(AProgramTitle);
    if (AConfigure)
        AConfigure(&form);
    form.exec();
    // A window still pending after exec() counts as cancelled, so the caller never receives
    // loPending.
    const TLoginOutcome outcome = form.Outcome() == loPending ? loCancelled : form.Outcome();
    if (outcome == loSuccess)
        AUser = form.User();
    return outcome;
}

// Reuses the sign-in window to change a known user's password: the current password is checked by
// TryLogin, and EnterChangePassword then asks for the new one. The signed-in copy is thrown away,
// so the caller's AUser stays as it was, including its MustChangePassword flag.
TLoginOutcome TfrmLogin::ExecuteChangePassword(TUserRepository* ARepository, const TUser& AUser,
                                               const QString& AProgramTitle)
{
    TUser discarded;
    const QString login = AUser.Login;
    return Execute(ARepository, discarded, AProgramTitle, [login](TfrmLogin* AForm) {
        AForm->SetInitialLogin(login);
        AForm->SetChangePasswordMode(true);
    });
}

// Turns the repository into the three callbacks the window works with. The lambdas keep the bare
// pointer and do not own it, so the repository has to live as long as the window can call them. A
// null pointer throws.
void TfrmLogin::UseRepository(TUserRepository* ARepository)
{
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno logowania wymaga repozytorium użytkowników."));
    FAuthenticateFunc = [ARepository](const QString& ALogin, const QString& APassword, TUser& AUser) {
        return ARepository->Authenticate(ALogin, APassword, AUser);
    };
    FChangePasswordProc = [ARepository](int AUserId, const QString& ANewPassword) {
        ARepository->ChangePassword(AUserId, ANewPassword);
    };
    FSaveScaleProc = [ARepository](int AUserId, int AScale) { ARepository->SetWindowScale(AUserId, AScale); };
}

// This setter and the two after it may come in any order, before or after SetRemembered: each
// recomputes which optional controls show. Setting an empty function hides the matching control
// again.
void TfrmLogin::SetRememberedAuthenticateFunc(TRememberedAuthenticateFunc AFunc)
{
    FRememberedAuthenticateFunc = std::move(AFunc);
    UpdateOptionalControls();
}

void TfrmLogin::SetRememberUserProc(TRememberUserProc AProc)
{
    FRememberUserProc = std::move(AProc);
    UpdateOptionalControls();
}

void TfrmLogin::SetResetPasswordFunc(TResetPasswordFunc AFunc)
{
    FResetPasswordFunc = std::move(AFunc);
    UpdateOptionalControls();
}

QString TfrmLogin::ProgramTitle() const
{
    return TitleText()->text();
}

void TfrmLogin::SetProgramTitle(const QString& ATitle)
{
    // Blanks are trimmed only for the test; a title with content is shown exactly as given.
    TitleText()->setText(TrimText(ATitle).isEmpty() ? DefaultProgramTitle : ATitle);
    UpdateCaption();
}

QString TfrmLogin::InitialLogin() const
{
    return edLogin->text();
}

void TfrmLogin::SetInitialLogin(const QString& ALogin)
{
    edLogin->setText(ALogin);
}

// Switches the credentials stage between signing in and confirming the current password. The login
// is locked in this mode because the password to be changed belongs to that user. The stage itself
// does not move: the new password is asked for only after TryLogin accepts the current one.
void TfrmLogin::SetChangePasswordMode(bool AOn)
{
    FChangePasswordMode = AOn;
    edLogin->setEnabled(!AOn);
    SubtitleText()->setText(AOn ? QStringLiteral("Zmiana hasła - podaj obecne hasło")
                                : QStringLiteral("Zaloguj się do programu"));
    grpCredentials->SetCaption(AOn ? QStringLiteral("Obecne hasło") : QStringLiteral("Logowanie"));
    btnLogin->setText(AOn ? QStringLiteral("Dalej") : QStringLiteral("Zaloguj"));
    UpdateCaption();
    UpdateOptionalControls();
}

void TfrmLogin::UpdateCaption()
{
    setWindowTitle(
        (FChangePasswordMode ? QStringLiteral("Zmiana hasła - ") : QStringLiteral("Logowanie - ")) +
        TitleText()->text());
}

// Never negative. With a limit of 3 and one failure it gives 2; at or past the limit it gives 0.
int TfrmLogin::RemainingAttempts() const
{
    return qMax(0, LoginMaxAttempts - FFailedAttempts);
}

// Shows a message in the wrapping label and refits the window, as a longer text can add lines. The
// base class gets the same text and flag, and ThemeChanged passes them back in here to recolour
// the message. An empty text clears the line.
void TfrmLogin::ShowStatus(const QString& AText, bool AIsError)
{
    SetStatus(AText, AIsError);
    SetTextColor(lblMessage, AIsError ? ThemeErrorColor() : ThemeInfoTextColor());
    lblMessage->setText(AText);
    FitToStage();
}

void TfrmLogin::FitToStage()
{
    // The layout gives the window its size; asked now rather than at the next pass of the event
    // loop, so no stage is ever drawn at the size of the previous one.
    layout()->activate();
}

void TfrmLogin::resizeEvent(QResizeEvent* AEvent)
{
    TAppCodeForm::resizeEvent(AEvent);
    // The window is as large as its content: every change of size is a stage (the first start's
    // panel going, a longer message, another scale). It keeps its centre rather than its top
    // left corner, inside the monitor's work area.
    const QSize before = AEvent->oldSize();
    // Before the window is shown there is no position to keep, and the first resize event carries
    // an invalid old size.
    if (!isVisible() || !before.isValid() || before == size())
        return;
    // The frame as the window manager draws it, so that its title bar stays on the screen too.
    const QRect shown = WindowFrameRect(this);
    QRect frame = shown;
    // Half of the growth goes to each side. Growing from 480 x 400 to 480 x 500 gives (0, -50), so
    // the window moves up by 50 and its centre stays in place.
    frame.translate((before.width() - width()) / 2, (before.height() - height()) / 2);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. With a work area from 0 to 1919
        // and a frame 500 wide, the left edge may reach 1920 - 500 = 1420. The outer qMax comes
        // last, so a frame larger than the area keeps its left and top edges visible.
        frame.moveLeft(qMax(qMin(frame.left(), area.right() + 1 - frame.width()), area.left()));
        frame.moveTop(qMax(qMin(frame.top(), area.bottom() + 1 - frame.height()), area.top()));
    }
    // A frame already in its place is left alone, which spares the window manager a needless move.
    if (frame.topLeft() != shown.topLeft())
        MoveWindowFrame(this, frame.topLeft());
}

// Opens the first-start panel above the credentials and fills in the administrator's login. With
// an empty one-time password its row is hidden and the sentence speaks of an initial password
// instead.
void TfrmLogin::ShowFirstStart(const QString& ALogin, const QString& AOneTimePassword, bool AReissued)
{
    SetInitialLogin(ALogin);
    lblFirstStart->setText(FirstStartText(ALogin, !AOneTimePassword.isEmpty(), AReissued));
    edOneTimePassword->setText(AOneTimePassword);
    SetControlVisible(edOneTimePassword, !AOneTimePassword.isEmpty());
    SetControlVisible(grpFirstStart, true);
    FitToStage();
}

// Text colours set by hand do not follow the theme, so they are applied again. The status is shown
// once more with its own text and flag for the same reason, and the combo is set to the mode now
// in use.
void TfrmLogin::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    for (QLabel* label : {lblFirstStart, lblChangeInfo})
        SetTextColor(label, ThemeInfoTextColor());
    ShowStatus(StatusText(), StatusIsError());
    SelectCurrentTheme();
}

QWidget* TfrmLogin::InitialFocusControl()
{
    // isVisibleTo() asks whether the button would show once the window does; isVisible() would
    // still be false if the focus is chosen before the window appears.
    if (FRememberedButton->isVisibleTo(this) && FRememberedButton->isEnabled())
        return FRememberedButton;
    return TrimText(edLogin->text()).isEmpty() ? edLogin : edPassword;
}

void TfrmLogin::SelectCurrentScale()
{
    // The flag makes ScaleChanged ignore this change. Without it, merely showing the current scale
    // would set FScaleChosen, and SaveScale would overwrite the user's stored scale.
    FLoadingScale = true;
    cbScale->setCurrentIndex(IndexOfScale(CurrentScale()));
    FLoadingScale = false;
}

void TfrmLogin::SelectCurrentTheme()
{
    // As with the scale, the flag tells a selection made by the program from one made by the user.
    FLoadingTheme = true;
    FThemeCombo->setCurrentIndex(int(ThemeMode()));
    FLoadingTheme = false;
}

// Shows each optional control only when its callback is set and the window is at the credentials
// stage of an ordinary sign-in. It has to be called after any change of FStage, the mode, the
// callbacks or the remembered name.
void TfrmLogin::UpdateOptionalControls()
{
    const bool normal = !FChangePasswordMode && FStage == lsCredentials;
    SetControlVisible(FRememberedGroup,
                      normal && !FRememberedName.isEmpty() && bool(FRememberedAuthenticateFunc));
    FRememberedButton->setText(QStringLiteral("Zaloguj jako ") +
                               (FRememberedLogin.isEmpty() ? FRememberedName : FRememberedLogin));
    FRememberedButton->setToolTip(QStringLiteral("Logowanie bez hasła: ") + FRememberedName);
    const bool remember = normal && bool(FRememberUserProc);
    const bool reset = normal && bool(FResetPasswordFunc);
    SetControlVisible(FRememberCheck, remember);
    SetControlVisible(FResetButton, reset);
    // The row stays while either control needs it. With only the reset callback set, the check box
    // is hidden and the row still shows the button.
    SetControlVisible(FOptionsRow, remember || reset);
    FitToStage();
}

// Offers a sign-in without a password for the given user. A blank display name falls back to the
// login, and when both are blank nothing is offered, as the button depends on the name.
void TfrmLogin::SetRemembered(const QString& ALogin, const QString& ADisplayName)
{
    FRememberedLogin = TrimText(ALogin);
    FRememberedName = TrimText(ADisplayName);
    if (FRememberedName.isEmpty())
        FRememberedName = FRememberedLogin;
    // Fills only an empty edit, so a login set or typed earlier is kept. In change-password mode
    // the login belongs to the caller and is not touched.
    if (!FRememberedLogin.isEmpty() && TrimText(edLogin->text()).isEmpty() && !FChangePasswordMode)
        edLogin->setText(FRememberedLogin);
    UpdateOptionalControls();
}

// Removes the remembered sign-in through the callback and withdraws the button. A failing callback
// is only logged, and the button goes all the same. FRememberedLogin stays; clearing the name is
// enough to switch the offer off.
void TfrmLogin::ForgetRemembered()
{
    if (FForgetUserProc) {
        try {
            FForgetUserProc();
        } catch (const std::exception& e) {
            LogWarningFmt(QStringLiteral("Nie udało się usunąć zapamiętanego logowania %s: %s"),
                          {FRememberedLogin, ExceptionText(e)});
        }
    }
    FRememberedName.clear();
    UpdateOptionalControls();
}

void TfrmLogin::ForgetClicked()
{
    ForgetRemembered();
    ShowStatus(QStringLiteral("Usunięto zapamiętane logowanie z tego komputera."), false);
    FocusControl(TrimText(edLogin->text()).isEmpty() ? edLogin : edPassword);
}

void TfrmLogin::LoginClicked()
{
    switch (FStage) {
    case lsCredentials:
        TryLogin();
        break;
    case lsChangePassword:
        TryChangePassword();
        break;
    case lsFinished:
        break;
    }
}

// A locked window answers mrAbort, the same result the countdown gives, so closing it early
// changes nothing for the caller.
void TfrmLogin::CancelClicked()
{
    done(FOutcome == loLocked ? mrAbort : mrCancel);
}

// Checks the typed login and password and moves the window on. True means the password was
// accepted, although the window may still be asking for a new one. Empty logins, errors and users
// turned down by FCheckUserFunc do not count as attempts; any other result but success does.
bool TfrmLogin::TryLogin()
{
    if (FStage != lsCredentials)
        return false;
    const QString login = TrimText(edLogin->text());
    if (login.isEmpty()) {
        ShowStatus(QStringLiteral("Podaj login."), true);
        FocusControl(edLogin);
        return false;
    }
    // Tested before the password is read, so this exception leaves no copy behind.
    if (!FAuthenticateFunc)
        throw EUserError(
            QStringLiteral("Okno logowania nie ma ustawionego sprawdzania hasła (UseRepository)."));

    QString password = edPassword->text();
    TUser user;
    TLoginResult result;
    try {
        result = FAuthenticateFunc(login, password, user);
    } catch (const std::exception& e) {
        // The local copy is wiped on this path and again after a normal return, before anything
        // else can leave the method. The edit keeps its text here, so the user can simply try
        // again.
        WipeText(password);
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Błąd podczas logowania użytkownika %s: %s"), {login, message});
        ShowStatus(QStringLiteral("Nie można sprawdzić hasła: ") + message, true);
        return false;
    }
    WipeText(password);

    if (result != lrSuccess) {
        // Counted before the comparison. With a limit of 3, the first two failures leave 2 and 1
        // attempts, and the third makes the count 3 and locks the window.
        ++FFailedAttempts;
        ClearSecret(edPassword);
        LogWarningFmt(QStringLiteral("Nieudane logowanie (login: %s, %s) - próba %d z %d."),
                      {login, FailureReason(result), FFailedAttempts, LoginMaxAttempts});
        if (FFailedAttempts < LoginMaxAttempts) {
            ShowStatus(Format(QStringLiteral("%s Pozostało prób: %d."),
                              {LoginResultText(result), RemainingAttempts()}),
                       true);
            FocusControl(edPassword);
        } else {
            LockOut();
        }
        return false;
    }

    // A correct password may still be refused here, with the callback's own message. The attempt
    // count stays as it is and the stage does not change, so another user can sign in.
    // Change-password mode skips this check.
    if (!FChangePasswordMode && FCheckUserFunc) {
        QString message;
        if (!FCheckUserFunc(user, message)) {
            ClearSecret(edPassword);
            ShowStatus(message, true);
            FocusControl(edLogin);
            return false;
        }
    }

    // Set only once every check has passed; EnterChangePassword, Finish and the log lines below
    // read the user from here.
    FUser = user;
    FUsedRemembered = false;
    if (!FChangePasswordMode)
        LogInfoFmt(QStringLiteral("Zalogowano użytkownika %s."), {FUser.Login});
    if (FUser.MustChangePassword || FChangePasswordMode)
        EnterChangePassword();
    else
        Finish(loSuccess);
    return true;
}

// Replaces the credentials with the new-password group. FUser has to be set already, as the text
// names the user. Cancelling from here still ends as loCancelled, even though the old password was
// accepted.
void TfrmLogin::EnterChangePassword()
{
    // First, because UpdateOptionalControls hides the remembered sign-in, the check box and the
    // reset button according to the stage.
    FStage = lsChangePassword;
    UpdateOptionalControls();
    ClearSecret(edPassword);
    SetControlVisible(grpCredentials, false);
    // Signed in: the one-time password has served its purpose.
    SetControlVisible(grpFirstStart, false);
    ClearSecret(edOneTimePassword);
    SetControlVisible(grpChangePassword, true);
    SubtitleText()->setText(QStringLiteral("Ustaw nowe hasło"));
    lblChangeInfo->setText(
        Format(FChangePasswordMode
                   ? QStringLiteral("Podaj nowe hasło użytkownika %s.")
                   : QStringLiteral("Użytkownik %s musi ustawić nowe hasło przed rozpoczęciem pracy."),
               {FUser.DisplayName()}));
    btnLogin->setText(QStringLiteral("Zapisz"));
    LoadIconGlyph(btnLogin, aiSave, 16);
    // ShowStatus also refits the window, so it takes the new stage's size after all the groups
    // have been switched.
    ShowStatus(QStringLiteral("Wymagana zmiana hasła."), false);
    FocusControl(edNewPassword);
}

// Validates and stores the new password, then finishes the sign-in. Each refusal or failed save
// leaves the stage unchanged, so the user can correct the entry or save again.
bool TfrmLogin::TryChangePassword()
{
    if (FStage != lsChangePassword)
        return false;
    QString password = edNewPassword->text();
    QString confirm = edConfirmPassword->text();
    // Has to run before every exit below, the throw included; both copies of the password live in
    // local variables.
    const auto wipe = [&] {
        WipeText(password);
        WipeText(confirm);
    };

    const TUserValidationResult validation = ValidatePasswordConfirm(password, confirm);
    if (validation.HasError()) {
        wipe();
        ShowStatus(validation.Message, true);
        FocusControl(validation.Field == ufPasswordConfirm ? edConfirmPassword : edNewPassword);
        return false;
    }
    // Compares with the password held in FUser, which is why the user loaded at sign-in is kept
    // until this stage.
    if (FUser.CheckPassword(password)) {
        wipe();
        ShowStatus(QStringLiteral("Nowe hasło musi być inne niż dotychczasowe."), true);
        FocusControl(edNewPassword);
        return false;
    }
    if (!FChangePasswordProc) {
        wipe();
        throw EUserError(QStringLiteral("Okno logowania nie ma ustawionego zapisu hasła (UseRepository)."));
    }
    try {
        FChangePasswordProc(FUser.Id, password);
    } catch (const std::exception& e) {
        wipe();
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Nie udało się zmienić hasła użytkownika %s: %s"), {FUser.Login, message});
        ShowStatus(QStringLiteral("Nie udało się zapisać hasła: ") + message, true);
        return false;
    }
    wipe();

    // Execute hands FUser to the caller, who would otherwise still see a password change as due.
    FUser.MustChangePassword = false;
    LogInfoFmt(FChangePasswordMode ? QStringLiteral("Użytkownik %s zmienił hasło.")
                                   : QStringLiteral("Użytkownik %s zmienił hasło przy logowaniu."),
               {FUser.Login});
    Finish(loSuccess);
    return true;
}

// Signs in with what this computer remembers, without the typed edits. It repeats the conditions
// that show the button, so a call at another stage does nothing. Failures here do not use up
// password attempts.
bool TfrmLogin::TryRememberedLogin()
{
    if (FStage != lsCredentials || FChangePasswordMode || FRememberedName.isEmpty() ||
        !FRememberedAuthenticateFunc)
        return false;
    TUser user;
    TLoginResult result;
    try {
        result = FRememberedAuthenticateFunc(user);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Błąd logowania zapamiętanym użytkownikiem %s: %s"),
                    {FRememberedLogin, message});
        // An error is not a refusal: the remembered sign-in is kept and the button can be used
        // again.
        ShowStatus(QStringLiteral("Nie można zalogować zapamiętanym użytkownikiem: ") + message, true);
        return false;
    }
    if (result != lrSuccess) {
        LogWarningFmt(QStringLiteral("Zapamiętane logowanie użytkownika %s odrzucone (%s)."),
                      {FRememberedLogin, result == lrInactive ? QStringLiteral("konto nieaktywne")
                                                              : QStringLiteral("wygasło albo cofnięte")});
        // A rejected sign-in would be rejected again, so it is removed and the user is sent to the
        // password.
        ForgetRemembered();
        ShowStatus(LoginResultText(result), true);
        FocusControl(TrimText(edLogin->text()).isEmpty() ? edLogin : edPassword);
        return false;
    }
    if (FCheckUserFunc) {
        QString message;
        if (!FCheckUserFunc(user, message)) {
            ShowStatus(message, true);
            return false;
        }
    }
    FUser = user;
    // Tells RememberUser that this sign-in is stored already, so it is not stored a second time.
    FUsedRemembered = true;
    LogInfoFmt(QStringLiteral("Zalogowano użytkownika %s (zapamiętane logowanie na tym komputerze)."),
               {FUser.Login});
    if (FUser.MustChangePassword)
        EnterChangePassword();
    else
        Finish(loSuccess);
    return true;
}

// Hands over to the reset callback and returns to the credentials; it does not sign the user in. A
// false answer leaves the window as it was, with no message.
bool TfrmLogin::TryResetPassword()
{
    if (FStage != lsCredentials || FChangePasswordMode || !FResetPasswordFunc)
        return false;
    // Kept apart from login so that the log names what was typed, whatever the callback does to
    // the variable. After a successful reset the edit takes the login as the callback left it.
    const QString typed = TrimText(edLogin->text());
    QString login = typed;
    bool passwordSet = false;
    try {
        passwordSet = FResetPasswordFunc(login);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Błąd resetu hasła (login: %s): %s"), {typed, message});
        ShowStatus(QStringLiteral("Nie można ustawić nowego hasła: ") + message, true);
        return false;
    }
    if (passwordSet) {
        edLogin->setText(login);
        ClearSecret(edPassword);
        // The earlier failures concerned the old password, so the new one starts with the full
        // number of attempts.
        FFailedAttempts = 0;
        ShowStatus(QStringLiteral("Ustawiono nowe hasło - zaloguj się nowym hasłem."), false);
        FocusControl(edPassword);
    }
    return passwordSet;
}

void TfrmLogin::Finish(TLoginOutcome AOutcome)
{
    // The stage and outcome are set before done(), which would otherwise take the pending outcome
    // for a cancelled one.
    FStage = lsFinished;
    FOutcome = AOutcome;
    if (AOutcome == loSuccess) {
        // Runs before RememberUser, so the user passed on there already carries a scale chosen in
        // this window.
        SaveScale();
        RememberUser();
    }
    ClearPasswords();
    done(AOutcome == loSuccess ? mrOk : mrCancel);
}

// Settles the window scale between the user and this window. A scale picked here wins and is
// stored for the user; otherwise the user's own scale is applied. With the window at 100 and a
// stored 125, an untouched combo leads to 125, while picking 150 stores 150. Neither failure stops
// the sign-in.
void TfrmLogin::SaveScale()
{
    if (FChangePasswordMode || FUser.Id == 0)
        return;
    if (FScaleChosen) {
        FUser.WindowScale = CurrentScale();
        if (FSaveScaleProc) {
            try {
                FSaveScaleProc(FUser.Id, FUser.WindowScale);
            } catch (const std::exception& e) {
                LogWarningFmt(QStringLiteral("Nie udało się zapisać skali okien użytkownika %s: %s"),
                              {FUser.Login, ExceptionText(e)});
            }
        }
    } else if (IsValidWindowScale(FUser.WindowScale) && FUser.WindowScale != CurrentScale()) {
        try {
            SetScale(FUser.WindowScale, true);
        } catch (const std::exception& e) {
            // The scale is in use; only remembering it on this computer failed.
            LogWarningFmt(QStringLiteral("Nie udało się zapisać skali okien użytkownika %s: %s"),
                          {FUser.Login, ExceptionText(e)});
        }
    }
}

// Stores the sign-in when the user ticked the box. It is skipped for a password change, a user
// without an Id and a sign-in that came from the remembered one. A failure is only logged, as the
// user is signed in either way.
void TfrmLogin::RememberUser()
{
    if (FChangePasswordMode || FUsedRemembered || FUser.Id == 0 || !FRememberUserProc ||
        !FRememberCheck->isChecked())
        return;
    try {
        FRememberUserProc(FUser);
        LogInfoFmt(QStringLiteral("Zapamiętano logowanie użytkownika %s na tym komputerze."), {FUser.Login});
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("Nie udało się zapamiętać logowania użytkownika %s: %s"),
                      {FUser.Login, ExceptionText(e)});
    }
}

// Ends the sign-in after the last allowed failure and starts the countdown. The outcome is set at
// once, so closing the window early by Cancel or the close box still reports loLocked.
void TfrmLogin::LockOut()
{
    FStage = lsFinished;
    FOutcome = loLocked;
    LogErrorFmt(
        QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (%d) - program zostanie zamknięty."),
        {LoginMaxAttempts});
    // Cancel is left out on purpose: it stays usable as the button that closes the window at once.
    for (QWidget* control : std::initializer_list<QWidget*>{edLogin, edPassword, btnLogin, FRememberedButton,
                                                            FForgetButton, FRememberCheck, FResetButton})
        control->setEnabled(false);
    btnCancel->setText(QStringLiteral("Zamknij"));
    LoadIconGlyph(btnCancel, aiExit, 16);
    // Set before the message, which prints it. Starting from 10, the window shows 10 now and 9
    // after the first tick, and closes on the tenth.
    FCloseCountdown = LoginCloseSeconds;
    ShowStatus(Format(QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (%d). Program zostanie "
                                     "zamknięty za %d s."),
                      {LoginMaxAttempts, FCloseCountdown}),
               true);
    FocusControl(btnCancel);
    tmrClose->start();
}

void TfrmLogin::CloseTimerTick()
{
    // Ignores a tick that comes when no countdown is running.
    if (FCloseCountdown <= 0)
        return;
    --FCloseCountdown;
    if (FCloseCountdown > 0) {
        ShowStatus(
            Format(QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (%d). Program zostanie "
                                  "zamknięty za %d s."),
                   {LoginMaxAttempts, FCloseCountdown}),
            true);
        return;
    }
    tmrClose->stop();
    done(mrAbort);
}

// Applies a scale the user picked and notes that it was a choice, which SaveScale later stores for
// that user. Selections made by the program and an index outside AppScales, such as -1 for no
// selection, are ignored.
void TfrmLogin::ScaleChanged(int AIndex)
{
    if (FLoadingScale || AIndex < 0 || AIndex >= ScaleCount)
        return;
    FScaleChosen = true;
    SetScale(AppScales[AIndex], true);
}

void TfrmLogin::ThemeModeChanged(int AIndex)
{
    // tmDark is taken as the last mode, so a larger index is refused before the cast below.
    if (FLoadingTheme || AIndex < 0 || AIndex > int(tmDark))
        return;
    const auto mode = TAppThemeMode(AIndex);
    // Picking the mode already in use neither sets it again nor writes to the log.
    if (mode == ThemeMode())
        return;
    SetThemeMode(mode, true);
    LogInfoFmt(QStringLiteral("Zmieniono wygląd programu w oknie logowania (Wygląd: %s)."),
               {ThemeModeName(mode)});
}

void TfrmLogin::ClearPasswords()
{
    // The edits keep no password once the window is done with it.
    for (QLineEdit* edit : {edPassword, edNewPassword, edConfirmPassword, edOneTimePassword})
        ClearSecret(edit);
}

// The common way out for the buttons, the countdown and the close box. It stops the timer so that
// no tick reaches a closed window, and an outcome already decided, success or lock-out, is left as
// it is.
void TfrmLogin::done(int AResult)
{
    tmrClose->stop();
    if (FOutcome == loPending) {
        FOutcome = loCancelled;
        FStage = lsFinished;
    }
    TAppCodeForm::done(AResult);
}
