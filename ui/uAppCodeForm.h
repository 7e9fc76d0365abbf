#pragma once
// The base of every window built in code: a header with the logo, a title and a subtitle; a
// body the window fills through the builders below; a footer with the status line and buttons
// on the right. Windows are built at 100 %; the show pipeline scales and prepares them.
//
//   class TfrmExample : public TAppCodeForm
//   {
//   public:
//       explicit TfrmExample(QWidget* AOwner) : TAppCodeForm(AOwner, "Przykład", "")
//       {
//           TAppLayoutGroup* data = AddGroup(Body(), "Dane", ldVertical);
//           edName = AddText(data, {"edName", "Nazwa z dokumentów"}, "Nazwa:", 100);
//           SetCommandRefusals(RefusalsOf<EProjectError>());
//           AddEditorFooter([this] { return Save(); });
//       }
//       static bool Execute(TExample& AExample)
//       {
//           return ExecuteEditor<TfrmExample>(AExample, &TfrmExample::Example, {});
//       }
//   protected:
//       QWidget* InitialFocusControl() override { return edName; }
//   };

#include "uAppCommand.h"
#include "uAppControls.h"
#include "uAppFormHeader.h"
#include "uAppIcons.h"
#include "uAppLayout.h"
#include "uAppListView.h"
#include "uAppModalResult.h"
#include "uAppUi.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton> // held in a QPointer, which needs the complete type in every window's moc
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The name a builder gives its control and, when not empty, the control's tool tip.
struct TAppControlName
{
    TAppControlName() = default;
    TAppControlName(const char* AName, const QString& AToolTip = QString()) : Name(AName), ToolTip(AToolTip)
    {
    }

    const char* Name = nullptr;
    QString ToolTip;

    // Names the control and gives it the tool tip.
    void ApplyTo(QWidget* AControl) const;
};

class TAppCodeForm : public QDialog
{
    Q_OBJECT
public:
    // An empty ASubtitle stands for the application's title.
    TAppCodeForm(QWidget* AOwner, const QString& ATitle, const QString& ASubtitle = QString());
    ~TAppCodeForm() override;

    TAppLayoutGroup* Root() const { return FRoot; }
    TAppLayoutGroup* Header() const { return FHeader; }
    TAppLayoutGroup* Body() const { return FBody; }
    TAppLayoutGroup* Footer() const { return FFooter; }
    TAppImage* Logo() const { return FLogo; }
    QLabel* TitleText() const { return FTitle; }
    QLabel* SubtitleText() const { return FSubtitle; }
    TAppElidedLabel* StatusLabel() const { return FStatus; }
    QString StatusText() const;
    bool StatusIsError() const { return FStatusIsError; }
    bool IsCompactFooter() const { return FCompactFooter; }

    // Grows the window to its content (never shrinks it, never beyond the monitor's work area);
    // true when the size changed.
    bool FitToContent();
    // Focuses the control when it exists, is shown and can take the focus.
    bool FocusControl(QWidget* AControl);
    // Caption and title; a non-empty ASubtitle replaces the subtitle.
    void SetTitle(const QString& ATitle, const QString& ASubtitle = QString());
    // The status line, in the error colour when AIsError.
    void SetStatus(const QString& AText, bool AIsError = false);
    // Docked as a tab of the main window: the footer shows only when it has something to show.
    void CompactFooter(bool ACompact);
    void UpdateFooter();
    // Shows or hides the header with the line under it; true when that changed anything.
    bool SetHeaderVisible(bool AVisible);
    bool IsHeaderVisible() const;
    void SetControlVisible(QWidget* AControl, bool AVisible);
    void SetControlEnabled(QWidget* AControl, bool AEnabled);

    // Builders: each control belongs to the window and sits in a new item of AParent. Each takes
    // the control's name first (what tests and saved settings find it by) and, optionally, its tool
    // tip: AddText(data, {"edCode", "Kod projektu"}, "Kod:", 20). The forms without a name are
    // for controls nobody looks up.
    TAppLayoutGroup* AddGroup(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption,
                              TAppLayoutDirection ADirection);
    TAppLayoutGroup* AddGroup(TAppLayoutGroup* AParent, const QString& ACaption,
                              TAppLayoutDirection ADirection);
    TAppLayoutGroup* AddPanel(TAppLayoutGroup* AParent, const TAppControlName& AName,
                              TAppLayoutDirection ADirection);
    TAppLayoutGroup* AddPanel(TAppLayoutGroup* AParent, TAppLayoutDirection ADirection);
    TAppLayoutItem* AddItem(TAppLayoutGroup* AParent, QWidget* AControl, const QString& ACaption,
                            TAppAlignHorz AAlignHorz);
    // AWidth > 0: that width, on the left; otherwise the edit stretches.
    QLineEdit* AddText(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption,
                       int AMaxLength, int AWidth = 0);
    QLineEdit* AddText(TAppLayoutGroup* AParent, const QString& ACaption, int AMaxLength, int AWidth = 0);
    QPlainTextEdit* AddMemo(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption,
                            int AHeight);
    QPlainTextEdit* AddMemo(TAppLayoutGroup* AParent, const QString& ACaption, int AHeight);
    TAppDateEdit* AddDate(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption);
    TAppDateEdit* AddDate(TAppLayoutGroup* AParent, const QString& ACaption);
    TAppMoneyEdit* AddNumber(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption,
                             int ADecimals, int AWidth);
    TAppMoneyEdit* AddNumber(TAppLayoutGroup* AParent, const QString& ACaption, int ADecimals, int AWidth);
    QComboBox* AddCombo(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption,
                        const QStringList& AItems, int AWidth = 0);
    QComboBox* AddCombo(TAppLayoutGroup* AParent, const QString& ACaption, const QStringList& AItems,
                        int AWidth = 0);
    // AddCombo whose list filters as the user types (any part of an item, ignoring case), the
    // first match highlighted so Enter takes it; a typed text that names no item is not kept.
    QComboBox* AddSearchCombo(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption,
                              const QStringList& AItems, int AWidth = 0);
    QComboBox* AddSearchCombo(TAppLayoutGroup* AParent, const QString& ACaption, const QStringList& AItems,
                              int AWidth = 0);
    QCheckBox* AddCheck(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption);
    QCheckBox* AddCheck(TAppLayoutGroup* AParent, const QString& ACaption);
    // An info label wraps its words and takes the theme's information colour.
    QLabel* AddLabel(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& AText,
                     bool AInfo);
    QLabel* AddLabel(TAppLayoutGroup* AParent, const QString& AText, bool AInfo);
    // AWidth 0: as wide as the caption needs.
    QPushButton* AddButton(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& ACaption,
                           TAppIcon AIcon, std::function<void()> AOnClick, int AWidth = 0);
    QPushButton* AddButton(TAppLayoutGroup* AParent, const QString& ACaption, TAppIcon AIcon,
                           std::function<void()> AOnClick, int AWidth = 0);
    TAppListView* AddGrid(TAppLayoutGroup* AParent, const TAppControlName& AName, int AHeight);
    TAppListView* AddGrid(TAppLayoutGroup* AParent, int AHeight);
    // A 120 wide button on the right of the footer. A modal result other than mrNone closes a
    // modal window with it after AOnClick, unless AOnClick sets the modal result to mrNone
    // (a failed check). A button with mrCancel is the window's Esc button. The button carries
    // its modal result and whether it has a handler as the properties ModalResultProperty and
    // HasOnClickProperty, for hosts that show the window other than modally.
    QPushButton* AddFooterButton(const TAppControlName& AName, const QString& ACaption, TAppIcon AIcon,
                                 std::function<void()> AOnClick, TModalResult AModalResult = mrNone);
    QPushButton* AddFooterButton(const QString& ACaption, TAppIcon AIcon, std::function<void()> AOnClick,
                                 TModalResult AModalResult = mrNone);
    // A footer button that ends the window's work (saves, chooses): ASave runs through the window's
    // command boundary and the modal window closes with mrOk when it answers true; it stays open
    // on false or on an error.
    QPushButton* AddSaveButton(const TAppControlName& AName, const QString& ACaption, TAppIcon AIcon,
                               std::function<bool()> ASave);
    // The footer of an editor: "Zapisz" (btnSave, AddSaveButton, the default button) and "Anuluj"
    // (btnCancel, the Esc button, closing without saving). Returns the save button.
    QPushButton* AddEditorFooter(std::function<bool()> ASave);

    // The boundary of the window's commands (RunCommand of uAppCommand.h): a refusal of the
    // window's modules (SetCommandRefusals) shows on the status line through ShowRefusal, any
    // other error is reported. False when the command raised.
    bool RunCommand(const std::function<void()>& ACommand);
    void SetCommandRefusals(TCommandRefusals ARefusals) { FRefusals = std::move(ARefusals); }

    void SetModalResult(TModalResult AResult) { FModalResult = AResult; }
    // The button Esc presses; none: Esc does nothing.
    void SetCancelButton(QPushButton* AButton) { FCancelButton = AButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    // Closing a modal window otherwise than by its buttons answers mrCancel.
    void reject() override;

    // Whether the window may close now (unsaved changes, a running job). Asked before every close
    // by its close box, its tab or the main window's closing, never by its own buttons; an
    // override may ask the user. The base agrees.
    virtual bool CloseQuery();

    // Every enclosing item of the control takes the free height.
    static void StretchParents(QWidget* AControl);

protected:
    // Re-colours the window after a change of theme; an override calls this first.
    virtual void ThemeChanged();
    // The control focused when the window is shown; none in the base.
    virtual QWidget* InitialFocusControl();
    // A command's refusal: its Polish message on the status line, in the error colour.
    virtual void ShowRefusal(const EAppException& AError);

    void showEvent(QShowEvent* AEvent) override;
    // Esc presses the cancel button (Enter presses the focused push button, or else the default one).
    void keyPressEvent(QKeyEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void ApplyInfoColor(QWidget* AWidget) const;
    QPushButton* CreateButton(QWidget* AParent, const QString& ACaption, TAppIcon AIcon, int AWidth);
    void SetFooterVisible(bool AVisible);

    TAppLayoutGroup* FRoot = nullptr;
    TAppLayoutGroup* FHeader = nullptr;
    TAppLayoutGroup* FBody = nullptr;
    TAppLayoutGroup* FFooter = nullptr;
    QFrame* FHeaderLine = nullptr;
    QFrame* FFooterLine = nullptr;
    TAppImage* FLogo = nullptr;
    QLabel* FTitle = nullptr;
    QLabel* FSubtitle = nullptr;
    TAppElidedLabel* FStatus = nullptr;
    bool FStatusIsError = false;
    bool FCompactFooter = false;
    std::vector<QPointer<QWidget>> FInfoLabels;
    TModalResult FModalResult = mrNone;
    QPointer<QPushButton> FCancelButton;
    TCommandRefusals FRefusals;
};

// The body of an editor's Execute: prepares the program's windows, makes the editor (no owner,
// then AArgs), lets AConfigure finish it when given, shows it modally and, when it saved
// (WasSaved), hands back what it saved (AResult of the editor) in ARecord.
//
//   return ExecuteEditor<TfrmTask>(ATask, &TfrmTask::Task, {}, ARepository, ATask, AAccess, AUsers);
template <typename TEditor, typename TRecord, typename TResult, typename... TArgs>
bool ExecuteEditor(TRecord& ARecord, TResult AResult, const std::function<void(TEditor&)>& AConfigure,
                   TArgs&&... AArgs)
{
    InitializeAppUi();
    TEditor editor(nullptr, std::forward<TArgs>(AArgs)...);
    if (AConfigure)
        AConfigure(editor);
    editor.exec();
    if (!editor.WasSaved())
        return false;
    ARecord = std::invoke(AResult, editor);
    return true;
}

// Properties of footer buttons (see AddFooterButton).
inline constexpr const char* ModalResultProperty = "AppModalResult";
inline constexpr const char* HasOnClickProperty = "AppHasOnClick";

// Where a docked window's status texts go (the main window's status bar); set by the shell.
using TAppStatusSink = std::function<void(TAppCodeForm*)>;
void SetStatusSink(TAppStatusSink ASink);
