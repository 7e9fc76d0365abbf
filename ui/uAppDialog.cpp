/*
 * Shows message boxes described by a TAppDialogOptions and returns the button that answered. The
 * Show functions and Confirm fill the options and pass them to ShowAppDialog, which prepares a
 * dialog, runs it modally and maps its raw result to an offered button. The constructor creates
 * every control once, and Prepare then sets texts, icons and visibility from a stored copy of the
 * options. Sizes that depend on text are computed in Prepare and again on showing or on a change
 * of scale. An event filter on the window and its controls turns Ctrl+C into a copy of the whole
 * message.
 */
#include "uAppDialog.h"

#include "uAppClipboard.h"
#include "uAppControls.h"
#include "uAppDefaultButton.h"
#include "uAppScale.h"
#include "uAppTheme.h"
#include "uAppWindowFrame.h"

#include "foundation/uAppText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <climits>

namespace {

const QString ShowDetailsText = QStringLiteral("Pokaż szczegóły");
const QString HideDetailsText = QStringLiteral("Ukryj szczegóły");
// The order in which buttons are laid out, and in which a replacement is sought when the requested
// default is not offered.
constexpr TAppDialogButton ButtonOrder[] = {dbYes, dbNo, dbOk, dbCancel};
// The order of preference for the button that stands for closing the window without an answer.
constexpr TAppDialogButton CancelOrder[] = {dbCancel, dbNo, dbOk, dbYes};

QString DefaultCaption(TAppDialogButton AButton)
{
    switch (AButton) {
    case dbYes:
        return QStringLiteral("Tak");
    case dbNo:
        return QStringLiteral("Nie");
    case dbOk:
        return QStringLiteral("OK");
    case dbCancel:
        return QStringLiteral("Anuluj");
    }
    return {};
}

TAppIcon DefaultGlyph(TAppDialogButton AButton)
{
    switch (AButton) {
    case dbYes:
    case dbOk:
        return aiOk;
    case dbNo:
        return aiNo;
    case dbCancel:
        return aiCancel;
    }
    return aiOk;
}

TAppIcon KindIcon(TAppDialogKind AKind)
{
    switch (AKind) {
    case dkInformation:
        return aiInfo;
    case dkSuccess:
        return aiSuccess;
    case dkWarning:
        return aiWarning;
    case dkError:
        return aiError;
    case dkConfirmation:
        return aiQuestion;
    }
    return aiInfo;
}

QColor KindColor(TAppDialogKind AKind)
{
    switch (AKind) {
    case dkSuccess:
        return ThemeSuccessColor();
    case dkWarning:
        return ThemeWarningColor();
    case dkError:
        return ThemeErrorColor();
    case dkInformation:
    case dkConfirmation:
        break;
    }
    return ThemeInfoTextColor();
}

// A caption that is blank after trimming falls back to the standard one, so a button cannot end up
// without text.
QString ButtonCaption(const TAppDialogOptions& AOptions, TAppDialogButton AButton)
{
    const QString& caption = AOptions.Captions[AButton];
    return TrimText(caption).isEmpty() ? DefaultCaption(AButton) : caption;
}

QString DialogTitle(const TAppDialogOptions& AOptions)
{
    return TrimText(AOptions.Title).isEmpty() ? DialogKindTitle(AOptions.Kind) : AOptions.Title;
}

} // namespace

// Everything set before is discarded by the reset, so captions, icons, details and a different
// default must be set after this call.
void InitDialogOptions(TAppDialogOptions& AOptions, TAppDialogKind AKind, const QString& AMessage,
                       const QString& ATitle)
{
    AOptions = TAppDialogOptions();
    AOptions.Kind = AKind;
    AOptions.Message = AMessage;
    AOptions.Title = ATitle;
    if (AKind == dkConfirmation) {
        AOptions.Buttons = {dbYes, dbNo};
        AOptions.DefaultButton = dbYes;
    } else {
        AOptions.Buttons = {dbOk};
        AOptions.DefaultButton = dbOk;
    }
}

void SetDialogButtonIcon(TAppDialogOptions& AOptions, TAppDialogButton AButton, TAppIcon AIcon)
{
    // Both writes are needed: Prepare looks at Icons only for buttons in CustomIcons, and
    // otherwise takes the standard glyph.
    AOptions.Icons[AButton] = AIcon;
    AOptions.CustomIcons.Include(AButton);
}

// An empty set means a lone OK button, so the dialog always has something to answer with. Other
// code asks here rather than reading Buttons directly.
TAppDialogButtons OfferedButtons(const TAppDialogOptions& AOptions)
{
    return AOptions.Buttons.IsEmpty() ? TAppDialogButtons{dbOk} : AOptions.Buttons;
}

// The requested default counts only if it is offered. With dbNo and dbOk offered and dbYes
// requested, the search through ButtonOrder gives dbNo.
TAppDialogButton EffectiveDefaultButton(const TAppDialogOptions& AOptions)
{
    const TAppDialogButtons offered = OfferedButtons(AOptions);
    if (offered.Contains(AOptions.DefaultButton))
        return AOptions.DefaultButton;
    for (TAppDialogButton button : ButtonOrder)
        if (offered.Contains(button))
            return button;
    return dbOk;
}

// Picks the least committing button on offer: dbNo for a Yes/No question, dbOk for a plain
// message.
TAppDialogButton CancelButton(const TAppDialogOptions& AOptions)
{
    const TAppDialogButtons offered = OfferedButtons(AOptions);
    for (TAppDialogButton button : CancelOrder)
        if (offered.Contains(button))
            return button;
    return dbOk;
}

TModalResult DialogButtonResult(TAppDialogButton AButton)
{
    switch (AButton) {
    case dbYes:
        return mrYes;
    case dbNo:
        return mrNo;
    case dbOk:
        return mrOk;
    case dbCancel:
        return mrCancel;
    }
    return mrNone;
}

QString DialogKindTitle(TAppDialogKind AKind)
{
    switch (AKind) {
    case dkInformation:
        return QStringLiteral("Informacja");
    case dkSuccess:
        return QStringLiteral("Gotowe");
    case dkWarning:
        return QStringLiteral("Uwaga");
    case dkError:
        return QStringLiteral("Błąd");
    case dkConfirmation:
        return QStringLiteral("Potwierdzenie");
    }
    return {};
}

// A result that belongs to no offered button, as when the window is closed by its title bar,
// becomes that of CancelButton. Closing a Yes/No question therefore returns mrNo, and callers only
// have to handle the buttons they offered.
TModalResult MapDialogResult(const TAppDialogOptions& AOptions, int AResult)
{
    const TAppDialogButtons offered = OfferedButtons(AOptions);
    for (TAppDialogButton button : ButtonOrder)
        if (offered.Contains(button) && DialogButtonResult(button) == AResult)
            return AResult;
    return DialogButtonResult(CancelButton(AOptions));
}

TModalResult ShowAppDialog(const TAppDialogOptions& AOptions)
{
    InitializeAppWindows();
    TfrmAppDialog dialog;
    dialog.Prepare(AOptions);
    return MapDialogResult(AOptions, dialog.exec());
}

void ShowInfo(const QString& AMessage, const QString& ATitle)
{
    TAppDialogOptions options;
    InitDialogOptions(options, dkInformation, AMessage, ATitle);
    ShowAppDialog(options);
}

void ShowSuccess(const QString& AMessage, const QString& ATitle)
{
    TAppDialogOptions options;
    InitDialogOptions(options, dkSuccess, AMessage, ATitle);
    ShowAppDialog(options);
}

void ShowWarning(const QString& AMessage, const QString& ATitle, const QString& ADetails)
{
    TAppDialogOptions options;
    InitDialogOptions(options, dkWarning, AMessage, ATitle);
    options.Details = ADetails;
    ShowAppDialog(options);
}

void ShowError(const QString& AMessage, const QString& ATitle, const QString& ADetails)
{
    TAppDialogOptions options;
    InitDialogOptions(options, dkError, AMessage, ATitle);
    options.Details = ADetails;
    ShowAppDialog(options);
}

// True only for the Yes button; No and closing the window both give false.
bool Confirm(const QString& AMessage, const QString& ATitle, bool ADefaultYes, const QString& AYesCaption)
{
    TAppDialogOptions options;
    InitDialogOptions(options, dkConfirmation, AMessage, ATitle);
    // With ADefaultYes false, Enter answers No until the user moves the focus.
    options.DefaultButton = ADefaultYes ? dbYes : dbNo;
    if (!TrimText(AYesCaption).isEmpty())
        options.Captions[dbYes] = AYesCaption;
    return ShowAppDialog(options) == mrYes;
}

// Creates all four answer buttons and both forms of the message, whatever the options will be;
// Prepare later hides what is not needed. Signals, tab order and event filters are thus connected
// just once.
TfrmAppDialog::TfrmAppDialog(QWidget* AParent) : QDialog(AParent)
{
    InitializeAppWindows();
    setObjectName(QStringLiteral("frmAppDialog"));
    FollowFocusWithDefault(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QString title = TrimText(ApplicationTitle());
    setWindowTitle(title.isEmpty() ? QStringLiteral("Varno Software") : ApplicationTitle());
    QFont font = this->font();
    font.setPointSizeF(9);
    setFont(font);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The layout holds the window at its size hint, so it grows and shrinks by itself when the
    // details or the message memo appear or vanish, and the user cannot resize it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    // The message on the base colour, the buttons on a band of the window colour below it.
    pnlBody = new QWidget(this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    pnlBody->setBackgroundRole(QPalette::Base);
    pnlBody->setAutoFillBackground(true);
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(20, 20, 20, 16);
    body->setSpacing(12);
    root->addWidget(pnlBody);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    body->addLayout(header);
    imgIcon = new TAppImage(pnlBody);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setFixedSize(48, 48);
    header->addWidget(imgIcon, 0, Qt::AlignLeft | Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    header->addLayout(text, 1);
    lblTitle = new QLabel(pnlBody);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // Titles and messages are plain text, so characters such as "<" in a message are shown as
    // written instead of being read as markup.
    lblTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = font;
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblTitle->setMinimumHeight(28);
    lblTitle->setFixedWidth(380);
    lblTitle->setWordWrap(true);
    text->addWidget(lblTitle);
    lblMessage = new QLabel(pnlBody);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Only a starting height; LayoutMessage replaces it with the height the text needs.
    lblMessage->setFixedSize(380, 38);
    text->addWidget(lblMessage);
    // Stands in for lblMessage when the text is too tall for the screen. Both hold the same
    // message and LayoutMessage shows one of them.
    FMessageMemo = new QPlainTextEdit(pnlBody);
    FMessageMemo->setObjectName(QStringLiteral("memMessage"));
    FMessageMemo->setReadOnly(true);
    FMessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMessageMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab would otherwise stay within the memo, and the keyboard could not move on to the buttons.
    FMessageMemo->setTabChangesFocus(true);
    FMessageMemo->setFixedWidth(380);
    FMessageMemo->hide();
    text->addWidget(FMessageMemo);

    memDetails = new QPlainTextEdit(pnlBody);
    memDetails->setObjectName(QStringLiteral("memDetails"));
    memDetails->setReadOnly(true);
    memDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memDetails->setTabChangesFocus(true);
    memDetails->setFixedHeight(140);
    memDetails->hide();
    body->addWidget(memDetails);

    pnlFooter = new QWidget(this);
    pnlFooter->setObjectName(QStringLiteral("pnlFooter"));
    pnlFooter->setBackgroundRole(QPalette::Window);
    pnlFooter->setAutoFillBackground(true);
    auto* footer = new QHBoxLayout(pnlFooter);
    footer->setContentsMargins(20, 14, 20, 14);
    footer->setSpacing(8);
    root->addWidget(pnlFooter);

    btnDetails = new QPushButton(ShowDetailsText, pnlFooter);
    btnDetails->setObjectName(QStringLiteral("btnDetails"));
    btnDetails->setAutoDefault(false);
    btnDetails->setFixedSize(140, 32);
    LoadIconGlyph(btnDetails, aiInfo, 16);
    btnDetails->hide();
    connect(btnDetails, &QPushButton::clicked, this, [this] { SetDetailsVisible(!FDetailsVisible); });
    footer->addWidget(btnDetails, 0, Qt::AlignLeft | Qt::AlignVCenter);
    footer->addStretch(1);

    // Indexed by the enum's value, not by the position in ButtonOrder, so these names must follow
    // the declaration order of TAppDialogButton.
    const char* names[] = {"btnYes", "btnNo", "btnOk", "btnCancel"};
    for (TAppDialogButton button : ButtonOrder) {
        auto* control = new QPushButton(DefaultCaption(button), pnlFooter);
        control->setObjectName(QLatin1String(names[button]));
        // Push buttons in a QDialog are auto-default unless told otherwise. Switching this off
        // leaves the choice of default to Prepare and to the focus follower.
        control->setAutoDefault(false);
        control->setFixedSize(110, 32);
        LoadIconGlyph(control, DefaultGlyph(button), 16);
        // Captured by value for the handler; done() closes the dialog and hands this number to
        // exec().
        const TModalResult result = DialogButtonResult(button);
        connect(control, &QPushButton::clicked, this, [this, result] { done(result); });
        footer->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
        FButtons[button] = control;
    }
    // The calls form one chain and each continues from the control before it, so their order
    // matters: answers first, then the details button and its memo.
    setTabOrder(FButtons[dbYes], FButtons[dbNo]);
    setTabOrder(FButtons[dbNo], FButtons[dbOk]);
    setTabOrder(FButtons[dbOk], FButtons[dbCancel]);
    setTabOrder(FButtons[dbCancel], btnDetails);
    setTabOrder(btnDetails, memDetails);

    // Ctrl+C is seen first here, whichever control has the focus.
    installEventFilter(this);
    // Runs after all controls exist, because a child created later would not get the filter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    AddThemeListener(this, [this] { ApplyColors(); });
    // Button widths and the message height are fixed pixel values derived from the scale, so they
    // have to be computed again whenever it changes. Both toggle captions are measured, as in
    // Prepare.
    if (TAppScaleMarker* marker = TAppScaleMarker::Ensure(this))
        connect(marker, &TAppScaleMarker::Rescaled, this, [this] {
            for (TAppDialogButton button : ButtonOrder)
                FitButtonWidth(FButtons[button], {ButtonCaption(FOptions, button)});
            FitButtonWidth(btnDetails, {ShowDetailsText, HideDetailsText});
            LayoutMessage(lblMessage->width());
        });

    // Gives the dialog valid options before Prepare is called, since the handlers above and
    // showEvent read FOptions.
    InitDialogOptions(FOptions, dkInformation, QString(), QString());
}

TfrmAppDialog::~TfrmAppDialog()
{
    // The listener's lambda holds this dialog, so it must not outlive it.
    RemoveThemeListener(this);
}

void TfrmAppDialog::Prepare(const TAppDialogOptions& AOptions)
{
    // Stored first, because ApplyColors, LayoutMessage and HasDetails below read FOptions rather
    // than the argument.
    FOptions = AOptions;
    imgIcon->SetIcon(KindIcon(AOptions.Kind));
    lblTitle->setText(DialogTitle(AOptions));
    lblMessage->setText(AOptions.Message);
    FMessageMemo->setPlainText(AOptions.Message);
    ApplyColors();
    // Zero asks for the design width, as the label may not be laid out yet; showEvent repeats the
    // measurement with the real width.
    LayoutMessage(0);

    const TAppDialogButtons offered = OfferedButtons(AOptions);
    const TAppDialogButton defaultButton = EffectiveDefaultButton(AOptions);
    for (TAppDialogButton button : ButtonOrder) {
        QPushButton* control = FButtons[button];
        const QString caption = ButtonCaption(AOptions, button);
        control->setText(caption);
        // Set for every button on each call, so a custom icon from an earlier Prepare does not
        // linger.
        LoadIconGlyph(control,
                      AOptions.CustomIcons.Contains(button) ? AOptions.Icons[button] : DefaultGlyph(button),
                      16);
        control->setDefault(button == defaultButton);
        control->setHidden(!offered.Contains(button));
        FitButtonWidth(control, {caption});
    }

    memDetails->setPlainText(AOptions.Details);
    btnDetails->setHidden(!HasDetails());
    // Measured for both captions, so the button keeps its width when the text switches between
    // them.
    FitButtonWidth(btnDetails, {ShowDetailsText, HideDetailsText});
    // Each prepared message starts with its details folded, even if the previous one had them
    // open.
    SetDetailsVisible(false);
}

QPushButton* TfrmAppDialog::ButtonControl(TAppDialogButton AButton) const
{
    return FButtons[AButton];
}

bool TfrmAppDialog::IsButtonVisible(TAppDialogButton AButton) const
{
    // Tests the hidden flag, not isVisible(), which would be false for every button until the
    // dialog itself is on screen.
    return !FButtons[AButton]->isHidden();
}

// Joins window title, heading and message with CRLF line ends, and adds the details even while
// they are folded.
QString TfrmAppDialog::ClipboardText() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = windowTitle() + crlf + crlf + lblTitle->text() + crlf + FOptions.Message;
    if (HasDetails())
        text += crlf + crlf + QStringLiteral("Szczegóły:") + crlf + FOptions.Details;
    return text;
}

int TfrmAppDialog::MaxMessageHeight() const
{
    const QWidget* main = AppMainWindow();
    // Measured on the main window's screen, where the dialog will be centred, or on the primary
    // screen when there is no main window.
    const QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    const int area = screen ? screen->availableGeometry().height() : 0;
    // At most 55 % of the usable screen height: 1040 pixels allow 572. Without a screen the area
    // is 0 and the scaled 120 applies, which is also the lower limit on very low screens.
    return qMax(area * 55 / 100, ScaledPixels(this, 120));
}

bool TfrmAppDialog::MessageScrolls() const
{
    return !FMessageMemo->isHidden();
}

void TfrmAppDialog::SetDetailsVisible(bool AVisible)
{
    // A request to open is ignored when there are no details, so an empty memo is never unfolded.
    FDetailsVisible = AVisible && HasDetails();
    memDetails->setHidden(!FDetailsVisible);
    btnDetails->setText(FDetailsVisible ? HideDetailsText : ShowDetailsText);
}

bool TfrmAppDialog::HasDetails() const
{
    return !TrimText(FOptions.Details).isEmpty();
}

void TfrmAppDialog::ApplyColors()
{
    SetTextColor(lblMessage, ThemeInfoTextColor());
    SetTextColor(lblTitle, KindColor(FOptions.Kind));
}

// Measures the wrapped message and decides between label and memo. A width of 0 or less means the
// design width: at 100 % that wraps at 380 - 6 = 374 pixels, while a real width of 380 wraps at
// 380 - 12 = 368.
void TfrmAppDialog::LayoutMessage(int AWidth)
{
    const int spacing = ScaledPixels(this, 6);
    const int stored = ScaledPixels(this, 380);
    const int textWidth = qMax(1, AWidth <= 0 ? stored - spacing : AWidth - 2 * spacing);
    const QFontMetrics metrics(lblMessage->font());
    // The rectangle is practically bottomless, so only the width limits the text; half of INT_MAX
    // leaves room for arithmetic on the edges without overflow.
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, textWidth, INT_MAX / 2), Qt::TextWordWrap, FOptions.Message)
            .height();
    // The height of "Ag" is the minimum, so an empty message still takes up one line.
    const int needed = qMax(textHeight, metrics.boundingRect(QStringLiteral("Ag")).height()) + spacing;
    const int maximum = MaxMessageHeight();
    // A text exactly as high as the maximum still fits the label. Each branch sets both
    // visibilities, so repeated calls can switch either way.
    if (needed > maximum) {
        lblMessage->hide();
        FMessageMemo->setFixedHeight(maximum);
        FMessageMemo->show();
    } else {
        lblMessage->setFixedHeight(qMin(needed, maximum));
        lblMessage->show();
        FMessageMemo->hide();
    }
}

void TfrmAppDialog::FitButtonWidth(QPushButton* AButton, const QStringList& ACaptions)
{
    const QFontMetrics metrics(AButton->font());
    int widest = 0;
    // The marker of a keyboard shortcut is not drawn as a character, so it is removed before
    // measuring.
    for (const QString& caption : ACaptions)
        widest = qMax(widest, metrics.horizontalAdvance(CaptionWithoutHotKey(caption)));
    // At 100 %, a text of 40 pixels gives 92 and is raised to 110, one of 100 gives 152, and one
    // of 300 gives 352 and is cut to 320.
    const int width =
        qBound(ScaledPixels(this, 110), widest + ScaledPixels(this, 52), ScaledPixels(this, 320));
    AButton->setFixedWidth(width);
}

void TfrmAppDialog::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    if (lblMessage->width() > 0)
        LayoutMessage(lblMessage->width());
    // Centred on the main window once there is one.
    if (QWidget* main = AppMainWindow(); main && main->isVisible()) {
        // The final size must be settled before centring, or the window would be placed by an
        // outdated one. Frame rectangles are used on both sides so that title bars and borders
        // count.
        adjustSize();
        QRect frame = WindowFrameRect(this);
        frame.moveCenter(WindowFrameRect(main).center());
        MoveWindowFrame(this, frame.topLeft());
    }
    // A long message is read first; otherwise Enter answers with the default button.
    if (MessageScrolls() && FMessageMemo->isEnabled() && FMessageMemo->focusPolicy() != Qt::NoFocus)
        FMessageMemo->setFocus();
    else
        FButtons[EffectiveDefaultButton(FOptions)]->setFocus();
    // Success messages and questions appear silently.
    if (FOptions.Kind == dkInformation || FOptions.Kind == dkWarning || FOptions.Kind == dkError)
        QApplication::beep();
}

bool TfrmAppDialog::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Key presses go to HandleCopyKey alone; when it returns false, the key continues to its
    // control as usual.
    if (AEvent->type() == QEvent::KeyPress)
        return HandleCopyKey(AWatched, static_cast<QKeyEvent*>(AEvent));
    return QDialog::eventFilter(AWatched, AEvent);
}

bool TfrmAppDialog::HandleCopyKey(QObject* AWatched, QKeyEvent* AEvent)
{
    // The keypad flag is ignored, but any other extra modifier, as in Ctrl+Shift+C, leaves the key
    // alone.
    if (AEvent->key() != Qt::Key_C || (AEvent->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return false;
    // A key reaches the focused control first, then the window: handle it once.
    if (AWatched != QApplication::focusWidget() && AWatched != this)
        return false;
    QWidget* focus = QApplication::focusWidget();
    // The details memo keeps its own Ctrl+C, so a part of the details can be copied. The message
    // memo does so only with a selection; without one the whole dialog is copied.
    if (focus == memDetails)
        return false;
    if (focus == FMessageMemo && FMessageMemo->textCursor().hasSelection())
        return false;
    if (!TAppClipboard::TrySetText(ClipboardText()))
        QApplication::beep();
    AEvent->accept();
    // The key counts as handled even when the clipboard could not be written and only the beep was
    // heard; otherwise it would travel on to the focused control.
    return true;
}
