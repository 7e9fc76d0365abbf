#pragma once
// The one message dialog of the program: information, success, warning, error and yes/no
// questions, described by TAppDialogOptions. The message comes first, the title second; an
// empty title gives the kind's own title. Ctrl+C copies the whole message.

#include "uAppIcons.h"
#include "uAppModalResult.h"

#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

enum TAppDialogKind
{
    dkInformation,
    dkSuccess,
    dkWarning,
    dkError,
    dkConfirmation
};

enum TAppDialogButton
{
    dbYes,
    dbNo,
    dbOk,
    dbCancel
};

constexpr int DialogButtonCount = 4;

// A set of buttons.
class TAppDialogButtons
{
public:
    constexpr TAppDialogButtons() = default;
    constexpr TAppDialogButtons(std::initializer_list<TAppDialogButton> AButtons)
    {
        for (TAppDialogButton button : AButtons)
            FBits |= 1u << button;
    }
    constexpr bool Contains(TAppDialogButton AButton) const { return FBits & (1u << AButton); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr void Include(TAppDialogButton AButton) { FBits |= 1u << AButton; }
    constexpr bool operator==(const TAppDialogButtons&) const = default;

private:
    unsigned FBits = 0;
};

using TAppDialogCaptions = std::array<QString, DialogButtonCount>;
using TAppDialogIcons = std::array<TAppIcon, DialogButtonCount>;

struct TAppDialogOptions
{
    TAppDialogKind Kind = dkInformation;
    QString Title; // blank: the kind's own title
    QString Message;
    QString Details;           // blank: no details button
    TAppDialogButtons Buttons; // empty: OK only
    TAppDialogButton DefaultButton = dbYes;
    TAppDialogCaptions Captions; // blank: the button's own caption
    TAppDialogIcons Icons = {aiOk, aiNo, aiOk, aiCancel};
    TAppDialogButtons CustomIcons; // which entries of Icons apply
};

// Clears the options and sets kind, message and title: Yes and No (Yes default) for a
// confirmation, OK for every other kind.
void InitDialogOptions(TAppDialogOptions& AOptions, TAppDialogKind AKind, const QString& AMessage,
                       const QString& ATitle);
void SetDialogButtonIcon(TAppDialogOptions& AOptions, TAppDialogButton AButton, TAppIcon AIcon);

// Shows the dialog modally and returns the modal result of an offered button; closing it
// otherwise (Esc, the close box) answers as its cancel button.
TModalResult ShowAppDialog(const TAppDialogOptions& AOptions);
void ShowInfo(const QString& AMessage, const QString& ATitle = QString());
void ShowSuccess(const QString& AMessage, const QString& ATitle = QString());
void ShowWarning(const QString& AMessage, const QString& ATitle = QString(),
                 const QString& ADetails = QString());
void ShowError(const QString& AMessage, const QString& ATitle = QString(),
               const QString& ADetails = QString());
// True exactly when the answer is Yes. AYesCaption replaces "Tak" when it is not blank.
bool Confirm(const QString& AMessage, const QString& ATitle = QString(), bool ADefaultYes = true,
             const QString& AYesCaption = QString());

// The rules of the buttons, shared by the dialog and ShowAppDialog.
TAppDialogButtons OfferedButtons(const TAppDialogOptions& AOptions);
TAppDialogButton EffectiveDefaultButton(const TAppDialogOptions& AOptions);
TAppDialogButton CancelButton(const TAppDialogOptions& AOptions);
TModalResult DialogButtonResult(TAppDialogButton AButton);
QString DialogKindTitle(TAppDialogKind AKind);
// The result ShowAppDialog returns for the result the window closed with.
TModalResult MapDialogResult(const TAppDialogOptions& AOptions, int AResult);

class TfrmAppDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAppDialog(QWidget* AParent = nullptr);
    ~TfrmAppDialog() override;

    void Prepare(const TAppDialogOptions& AOptions);
    const TAppDialogOptions& Options() const { return FOptions; }

    QPushButton* ButtonControl(TAppDialogButton AButton) const;
    bool IsButtonVisible(TAppDialogButton AButton) const;
    QString ClipboardText() const;
    int MaxMessageHeight() const;
    bool MessageScrolls() const;
    bool DetailsVisible() const { return FDetailsVisible; }
    void SetDetailsVisible(bool AVisible);

    QLabel* MessageLabel() const { return lblMessage; }
    QPlainTextEdit* MessageMemo() const { return FMessageMemo; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ApplyColors();
    void LayoutMessage(int AWidth);
    void FitButtonWidth(QPushButton* AButton, const QStringList& ACaptions);
    bool HandleCopyKey(QObject* AWatched, QKeyEvent* AEvent);
    bool HasDetails() const;

    TAppDialogOptions FOptions;
    bool FDetailsVisible = false;
    QWidget* pnlBody = nullptr;
    QWidget* pnlFooter = nullptr;
    TAppImage* imgIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblMessage = nullptr;
    QPlainTextEdit* FMessageMemo = nullptr;
    QPlainTextEdit* memDetails = nullptr;
    QPushButton* btnDetails = nullptr;
    std::array<QPushButton*, DialogButtonCount> FButtons{};
};
