/*
 * Builds the frame that hand-coded windows share, a root group stacking header, line, body, line
 * and footer, and supplies the builders that fill it. A builder creates a control owned by the
 * window, names it and puts it into a layout item of the group it is given; the overloads without
 * a name forward to the named ones with an empty TAppControlName. A footer button stores its
 * result in FModalResult, runs its handler and then ends the modal window with whatever result is
 * left there. Status text passes through SetStatus, which colours the label, re-decides a compact
 * footer and calls the process-wide sink. A descendant adds its controls in its own constructor,
 * so scaling is queued until afterwards and showEvent does the last fit and sets the focus.
 */
#include "uAppCodeForm.h"

#include "uAppDefaultButton.h"
#include "uAppGridGrouping.h"
#include "uAppScale.h"
#include "uAppSearchCombo.h"
#include "uAppTheme.h"
#include "uAppUi.h"
#include "uAppWindowFrame.h"

#include "foundation/uAppText.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Shared by every window and empty until SetStatusSink is called. While it is set, status text
// alone no longer keeps a compact footer visible.
TAppStatusSink GStatusSink;

// Sizes at 100 %.
constexpr int ClientWidth = 640;
// The size a window starts with. FitToContent begins from it, so a window with little content
// stays 640 x 480 on a screen that has the room.
constexpr int ClientHeight = 480;
constexpr int LogoSize = 52;
constexpr int ButtonHeight = 32;
constexpr int FooterButtonWidth = 120;
// Added to the measured caption when no width is given: a caption 60 wide makes a button 116 wide.
constexpr int ButtonTextPadding = 56;
constexpr int DateWidth = 120;
// The least a list may be given at 100 %: its header and three rows (the fit measures it exactly).
constexpr int GridMinimumHeight = 3 * 26 + 30;

// A one pixel separator. Its colour is a palette role rather than a fixed value, so it follows a
// change of palette.
QFrame* CreateLine(QWidget* AParent)
{
    auto* line = new QFrame(AParent);
    line->setFixedHeight(1);
    line->setBackgroundRole(QPalette::Midlight);
    // A plain QFrame without a frame style paints nothing, so the line shows only because its
    // background is filled.
    line->setAutoFillBackground(true);
    return line;
}

} // namespace

// A null name or an empty tool tip leaves that property of the control alone. The name is read as
// Latin-1, so keep it to plain ASCII; the tool tip is a QString and may hold Polish letters.
void TAppControlName::ApplyTo(QWidget* AControl) const
{
    if (Name)
        AControl->setObjectName(QLatin1String(Name));
    if (!ToolTip.isEmpty())
        AControl->setToolTip(ToolTip);
}

// An empty function removes the sink. Windows already open take the change into account at their
// next SetStatus or UpdateFooter.
void SetStatusSink(TAppStatusSink ASink)
{
    GStatusSink = std::move(ASink);
}

TAppCodeForm::TAppCodeForm(QWidget* AOwner, const QString& ATitle, const QString& ASubtitle) : QDialog(AOwner)
{
    // Theme, scale and the window-wide behaviours exist before anything is built.
    InitializeAppUi();
    // Qt::CustomizeWindowHint drops the default title bar hints, so the bar gets just what is
    // listed here, which leaves out a minimise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(ATitle);
    setSizeGripEnabled(false);
    FollowFocusWithDefault(this);
    QFont font = this->font();
    // Set before any control exists, because CreateButton measures captions with the font the
    // button inherits from the window.
    font.setPointSizeF(9);
    setFont(font);
    resize(ClientWidth, ClientHeight);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    FRoot = new TAppLayoutGroup(ldVertical, QString(), this);
    FRoot->setObjectName(QStringLiteral("grpRoot"));
    FRoot->SetPanel(true);
    FRoot->SetSpacing(0, 0);
    frame->addWidget(FRoot);

    // The order in which items are added to FRoot is their order from top to bottom, so header,
    // line, body, line and footer must be created in this sequence.
    FHeader = AddPanel(FRoot, ldHorizontal);
    FHeader->setObjectName(QStringLiteral("grpHeader"));
    FHeader->SetPanelMargins(QMargins(16, 12, 16, 12));
    FHeader->SetSpacing(14, 0);
    FHeader->setBackgroundRole(QPalette::Base);
    FHeader->setAutoFillBackground(true);
    FHeaderLine = CreateLine(FRoot);
    FRoot->AddItem(FHeaderLine, QString(), ahClient);

    FLogo = new TAppImage(this);
    FLogo->setObjectName(QStringLiteral("imgLogo"));
    FLogo->setFixedSize(LogoSize, LogoSize);
    FLogo->SetLogo();
    FHeader->AddItem(FLogo, QString(), ahLeft, avCenter);

    TAppLayoutGroup* titles = AddPanel(FHeader, ldVertical);
    titles->setObjectName(QStringLiteral("grpTitles"));
    titles->SetSpacing(0, 2);
    titles->OwnItem()->SetAlignHorz(ahClient);
    titles->OwnItem()->SetAlignVert(avCenter);
    FTitle = new QLabel(ATitle, this);
    FTitle->setObjectName(QStringLiteral("lblTitle"));
    FTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = this->font();
    titleFont.setPointSizeF(18);
    titleFont.setBold(true);
    FTitle->setFont(titleFont);
    titles->AddItem(FTitle, QString(), ahClient);
    // An empty subtitle is replaced here by the application's title, while in SetTitle it means
    // that the present subtitle stays.
    FSubtitle = new QLabel(ASubtitle.isEmpty() ? ApplicationTitle() : ASubtitle, this);
    FSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
    FSubtitle->setTextFormat(Qt::PlainText);
    FSubtitle->setForegroundRole(QPalette::PlaceholderText);
    titles->AddItem(FSubtitle, QString(), ahClient);

    FBody = AddPanel(FRoot, ldVertical);
    FBody->setObjectName(QStringLiteral("grpBody"));
    FBody->SetPanelMargins(QMargins(16, 14, 16, 14));
    FBody->SetSpacing(10, 10);
    // The body takes the free height; the line and the footer below it are aligned to the bottom.
    FBody->OwnItem()->SetAlignVert(avClient);

    FFooterLine = CreateLine(FRoot);
    FRoot->AddItem(FFooterLine, QString(), ahClient, avBottom);
    FFooter = AddPanel(FRoot, ldHorizontal);
    FFooter->setObjectName(QStringLiteral("grpFooter"));
    FFooter->SetPanelMargins(QMargins(16, 10, 16, 12));
    FFooter->OwnItem()->SetAlignVert(avBottom);
    FStatus = new TAppElidedLabel(this);
    FStatus->setObjectName(QStringLiteral("lblStatus"));
    ApplyInfoColor(FStatus);
    FInfoLabels.push_back(FStatus);
    FFooter->AddItem(FStatus, QString(), ahClient, avCenter);

    // The callback captures this window, so it must be withdrawn before the window is gone; the
    // destructor does that.
    AddThemeListener(this, [this] { ThemeChanged(); });
    // Brought to the current scale once the descendant has built its controls; the show
    // pipeline does the same for a window shown before that.
    QMetaObject::invokeMethod(
        this, [this] { ApplyScale(this); }, Qt::QueuedConnection);
}

TAppCodeForm::~TAppCodeForm()
{
    // Without this a later change of theme would call into a destroyed window.
    RemoveThemeListener(this);
}

// The label is the only store of the status text. UpdateFooter and ThemeChanged read it back from
// here.
QString TAppCodeForm::StatusText() const
{
    return FStatus->text();
}

// Measures the content, widens the present size to it, cuts the result to the work area, then
// moves the window if its new size sticks out.
bool TAppCodeForm::FitToContent()
{
    // Applies pending layout changes first; otherwise sizeHint could still describe the content
    // before the latest controls were added or hidden.
    if (QLayout* frame = layout())
        frame->activate();
    const QSize content = sizeHint();
    // A layout without a usable hint gives zero or negative sizes, and the window then keeps the
    // size it has.
    if (content.width() <= 0 || content.height() <= 0)
        return false;
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), content);
    const QSize frameExtra = WindowFrameExtra(this);
    // The limit is the work area less the window's frame, as resize sets the inner size. With
    // content 700 x 1100, a window of 640 x 480, an area of 1920 x 1040 and a frame of 16 x 39,
    // the result is 700 x 1001. A present size above the limit is cut as well.
    QSize needed = content.expandedTo(size());
    needed = needed.boundedTo(area.size() - frameExtra);
    if (needed == size())
        return false;
    resize(needed);
    // Keep the window inside the work area.
    const QRect outer = WindowFrameRect(this);
    // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 1919, a window
    // 600 wide at 1500 moves to 1920 - 600 = 1320. The area's left edge is applied last, so a
    // window wider than the area lines up with that edge and its beginning stays reachable; the
    // same holds for the top.
    const int left = qMax(qMin(outer.left(), area.right() + 1 - outer.width()), area.left());
    const int top = qMax(qMin(outer.top(), area.bottom() + 1 - outer.height()), area.top());
    if (left != outer.left() || top != outer.top())
        MoveWindowFrame(this, QPoint(left, top));
    return true;
}

// A null control is accepted and gives false, which showEvent relies on when InitialFocusControl
// names none. isVisibleTo asks whether the control would show once the window does, so the check
// also works before the window is on screen.
bool TAppCodeForm::FocusControl(QWidget* AControl)
{
    if (!AControl || !AControl->isVisibleTo(this) || !AControl->isEnabled() ||
        AControl->focusPolicy() == Qt::NoFocus)
        return false;
    AControl->setFocus(Qt::OtherFocusReason);
    return true;
}

void TAppCodeForm::SetTitle(const QString& ATitle, const QString& ASubtitle)
{
    setWindowTitle(ATitle);
    FTitle->setText(ATitle);
    if (!ASubtitle.isEmpty())
        ApplySubtitle(FSubtitle, ASubtitle);
}

// The flag and the label are set before the last steps because those read them: UpdateFooter looks
// at StatusText, and the sink receives only the window and must ask it for the text and the error
// state.
void TAppCodeForm::SetStatus(const QString& AText, bool AIsError)
{
    FStatusIsError = AIsError;
    FStatus->setText(AText);
    FStatus->setToolTip(AText);
    SetTextColor(FStatus, AIsError ? ThemeErrorColor() : ThemeInfoTextColor());
    FStatus->update();
    UpdateFooter();
    // An ordinary footer shows its own status, so the sink is called for compact ones only. It is
    // called for an empty text too, which lets it clear what it showed before.
    if (FCompactFooter && GStatusSink)
        GStatusSink(this);
}

// Leaving compact mode brings the footer back even when it is empty.
void TAppCodeForm::CompactFooter(bool ACompact)
{
    FCompactFooter = ACompact;
    if (ACompact)
        UpdateFooter();
    else
        SetFooterVisible(true);
}

void TAppCodeForm::UpdateFooter()
{
    if (!FCompactFooter)
        return;
    // With a sink the text is shown elsewhere and does not need the footer. A visible control
    // other than the status label keeps it open, while a nested group does not count by itself: a
    // footer with only a hidden button and a status text closes when a sink is set and stays open
    // when none is.
    bool visible = !StatusText().isEmpty() && !GStatusSink;
    for (const auto& item : FFooter->Items())
        if (item->Control() != FStatus && item->IsVisible() &&
            !qobject_cast<TAppLayoutGroup*>(item->Control()))
            visible = true;
    SetFooterVisible(visible);
}

// The footer's item holds the state for both the footer and its line. Changing either one
// elsewhere would let them drift apart, as the early return looks only at the footer.
void TAppCodeForm::SetFooterVisible(bool AVisible)
{
    TAppLayoutItem* footer = FFooter->OwnItem();
    if (footer->IsVisible() == AVisible)
        return;
    footer->SetVisible(AVisible);
    if (TAppLayoutItem* line = TAppLayoutGroup::FindItem(FFooterLine))
        line->SetVisible(AVisible);
}

// Compares with the header's own item, so a repeated call changes nothing and answers false.
bool TAppCodeForm::SetHeaderVisible(bool AVisible)
{
    TAppLayoutItem* header = FHeader->OwnItem();
    if (header->IsVisible() == AVisible)
        return false;
    header->SetVisible(AVisible);
    if (TAppLayoutItem* line = TAppLayoutGroup::FindItem(FHeaderLine))
        line->SetVisible(AVisible);
    return true;
}

bool TAppCodeForm::IsHeaderVisible() const
{
    return FHeader->OwnItem()->IsVisible();
}

// A control placed by a builder is switched through its layout item, which was also given its
// caption. The control itself is switched only when it has no item.
void TAppCodeForm::SetControlVisible(QWidget* AControl, bool AVisible)
{
    if (!AControl)
        return;
    if (TAppLayoutItem* item = TAppLayoutGroup::FindItem(AControl))
        item->SetVisible(AVisible);
    else
        AControl->setVisible(AVisible);
}

void TAppCodeForm::SetControlEnabled(QWidget* AControl, bool AEnabled)
{
    if (!AControl)
        return;
    if (TAppLayoutItem* item = TAppLayoutGroup::FindItem(AControl))
        item->SetEnabled(AEnabled);
    // Unlike visibility, the enabled state is set on the control even when it has an item.
    AControl->setEnabled(AEnabled);
}

TAppLayoutGroup* TAppCodeForm::AddGroup(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                        const QString& ACaption, TAppLayoutDirection ADirection)
{
    auto* group = new TAppLayoutGroup(ADirection, ACaption, AParent);
    AName.ApplyTo(group);
    // A new group stretches across its parent but stays at the top with its own height;
    // StretchParents is what gives it the free height.
    AParent->AddItem(group, QString(), ahClient, avTop);
    return group;
}

TAppLayoutGroup* TAppCodeForm::AddGroup(TAppLayoutGroup* AParent, const QString& ACaption,
                                        TAppLayoutDirection ADirection)
{
    return AddGroup(AParent, TAppControlName(), ACaption, ADirection);
}

// A panel is a group with an empty caption and SetPanel on, used for arranging controls.
TAppLayoutGroup* TAppCodeForm::AddPanel(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                        TAppLayoutDirection ADirection)
{
    TAppLayoutGroup* group = AddGroup(AParent, AName, QString(), ADirection);
    group->SetPanel(true);
    return group;
}

TAppLayoutGroup* TAppCodeForm::AddPanel(TAppLayoutGroup* AParent, TAppLayoutDirection ADirection)
{
    return AddPanel(AParent, TAppControlName(), ADirection);
}

TAppLayoutItem* TAppCodeForm::AddItem(TAppLayoutGroup* AParent, QWidget* AControl, const QString& ACaption,
                                      TAppAlignHorz AAlignHorz)
{
    return AParent->AddItem(AControl, ACaption, AAlignHorz, avTop);
}

QLineEdit* TAppCodeForm::AddText(TAppLayoutGroup* AParent, const QString& ACaption, int AMaxLength,
                                 int AWidth)
{
    return AddText(AParent, TAppControlName(), ACaption, AMaxLength, AWidth);
}

QLineEdit* TAppCodeForm::AddText(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                 const QString& ACaption, int AMaxLength, int AWidth)
{
    auto* edit = new QLineEdit(this);
    AName.ApplyTo(edit);
    // Zero or less keeps the line edit's default limit.
    if (AMaxLength > 0)
        edit->setMaxLength(AMaxLength);
    if (AWidth > 0)
        edit->setFixedWidth(AWidth);
    // An edit of fixed width cannot stretch, so it is placed on the left; the same rule serves
    // AddCombo.
    AddItem(AParent, edit, ACaption, AWidth > 0 ? ahLeft : ahClient);
    return edit;
}

QPlainTextEdit* TAppCodeForm::AddMemo(TAppLayoutGroup* AParent, const QString& ACaption, int AHeight)
{
    return AddMemo(AParent, TAppControlName(), ACaption, AHeight);
}

QPlainTextEdit* TAppCodeForm::AddMemo(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                      const QString& ACaption, int AHeight)
{
    auto* memo = new QPlainTextEdit(this);
    AName.ApplyTo(memo);
    memo->setFixedHeight(AHeight);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves to the next control instead of typing a tab character, so the memo does not trap
    // keyboard users.
    memo->setTabChangesFocus(true);
    AddItem(AParent, memo, ACaption, ahClient);
    return memo;
}

TAppDateEdit* TAppCodeForm::AddDate(TAppLayoutGroup* AParent, const QString& ACaption)
{
    return AddDate(AParent, TAppControlName(), ACaption);
}

TAppDateEdit* TAppCodeForm::AddDate(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                    const QString& ACaption)
{
    auto* edit = new TAppDateEdit(this);
    AName.ApplyTo(edit);
    edit->setFixedWidth(DateWidth);
    AddItem(AParent, edit, ACaption, ahLeft);
    return edit;
}

TAppMoneyEdit* TAppCodeForm::AddNumber(TAppLayoutGroup* AParent, const QString& ACaption, int ADecimals,
                                       int AWidth)
{
    return AddNumber(AParent, TAppControlName(), ACaption, ADecimals, AWidth);
}

TAppMoneyEdit* TAppCodeForm::AddNumber(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                       const QString& ACaption, int ADecimals, int AWidth)
{
    auto* edit = new TAppMoneyEdit(ADecimals, this);
    AName.ApplyTo(edit);
    edit->SetDisplayFormat(NumberDisplayPattern(ADecimals));
    if (AWidth > 0)
        edit->setFixedWidth(AWidth);
    AddItem(AParent, edit, ACaption, ahLeft);
    return edit;
}

QComboBox* TAppCodeForm::AddCombo(TAppLayoutGroup* AParent, const QString& ACaption,
                                  const QStringList& AItems, int AWidth)
{
    return AddCombo(AParent, TAppControlName(), ACaption, AItems, AWidth);
}

QComboBox* TAppCodeForm::AddCombo(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                  const QString& ACaption, const QStringList& AItems, int AWidth)
{
    auto* combo = new QComboBox(this);
    AName.ApplyTo(combo);
    combo->setEditable(false);
    combo->setMaxVisibleItems(20);
    {
        // The first item added to an empty combo becomes the current one and would raise a change
        // signal. Blocking keeps the filling silent; a combo built with items starts on index 0.
        const QSignalBlocker blocker(combo);
        combo->addItems(AItems);
    }
    if (AWidth > 0)
        combo->setFixedWidth(AWidth);
    AddItem(AParent, combo, ACaption, AWidth > 0 ? ahLeft : ahClient);
    return combo;
}

QComboBox* TAppCodeForm::AddSearchCombo(TAppLayoutGroup* AParent, const QString& ACaption,
                                        const QStringList& AItems, int AWidth)
{
    return AddSearchCombo(AParent, TAppControlName(), ACaption, AItems, AWidth);
}

QComboBox* TAppCodeForm::AddSearchCombo(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                        const QString& ACaption, const QStringList& AItems, int AWidth)
{
    QComboBox* combo = AddCombo(AParent, AName, ACaption, AItems, AWidth);
    // Must come before the completer and the connection below, since a combo has a line edit only
    // while it is editable.
    combo->setEditable(true);
    // Otherwise Enter would add the typed text to the list as a new item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Works on the combo's own model, so items added to that model later are suggested as well.
    // The combo owns the completer.
    auto* completer = new QCompleter(combo->model(), combo);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(combo->maxVisibleItems());
    combo->setCompleter(completer);
    // The list stays fixed: leaving the edit with a text that names no item brings back the
    // chosen item's text, so the window never reads a free text.
    connect(combo->lineEdit(), &QLineEdit::editingFinished, combo, [combo] {
        // MatchFixedString compares whole texts ignoring case. With the items "Alfa" and "Beta",
        // typing "beta" chooses "Beta", while "bet" matches nothing and the chosen item's text
        // returns. With no item chosen the index is -1, its text is empty and the edit is cleared.
        const int found = combo->findText(combo->lineEdit()->text(), Qt::MatchFixedString);
        if (found >= 0)
            combo->setCurrentIndex(found);
        else
            combo->setEditText(combo->itemText(combo->currentIndex()));
    });
    TAppSearchCombo::Attach(combo);
    return combo;
}

QCheckBox* TAppCodeForm::AddCheck(TAppLayoutGroup* AParent, const QString& ACaption)
{
    return AddCheck(AParent, TAppControlName(), ACaption);
}

QCheckBox* TAppCodeForm::AddCheck(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                  const QString& ACaption)
{
    auto* check = new QCheckBox(ACaption, this);
    AName.ApplyTo(check);
    // The check box carries its caption itself, so its item gets none.
    AddItem(AParent, check, QString(), ahLeft);
    return check;
}

QLabel* TAppCodeForm::AddLabel(TAppLayoutGroup* AParent, const QString& AText, bool AInfo)
{
    return AddLabel(AParent, TAppControlName(), AText, AInfo);
}

QLabel* TAppCodeForm::AddLabel(TAppLayoutGroup* AParent, const TAppControlName& AName, const QString& AText,
                               bool AInfo)
{
    auto* label = new QLabel(AText, this);
    AName.ApplyTo(label);
    // A label's text often carries what a user typed (a name, a folder): it is never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(AInfo);
    if (AInfo) {
        ApplyInfoColor(label);
        // Remembered so that ThemeChanged can colour the label again; other labels are not
        // tracked.
        FInfoLabels.push_back(label);
    }
    AddItem(AParent, label, QString(), ahClient);
    return label;
}

QPushButton* TAppCodeForm::CreateButton(QWidget* AParent, const QString& ACaption, TAppIcon AIcon, int AWidth)
{
    auto* button = new QPushButton(ACaption, AParent);
    // Push buttons in a dialog are auto-default unless told otherwise, and Qt would then shift the
    // default button by itself as the focus moves.
    button->setAutoDefault(false);
    LoadIconGlyph(button, AIcon, 16);
    // The hot key mark is left out of the measure because it takes no room on the button.
    const int width = AWidth > 0 ? AWidth
                                 : button->fontMetrics().horizontalAdvance(CaptionWithoutHotKey(ACaption)) +
                                       ButtonTextPadding;
    button->setFixedSize(width, ButtonHeight);
    return button;
}

QPushButton* TAppCodeForm::AddButton(TAppLayoutGroup* AParent, const QString& ACaption, TAppIcon AIcon,
                                     std::function<void()> AOnClick, int AWidth)
{
    return AddButton(AParent, TAppControlName(), ACaption, AIcon, std::move(AOnClick), AWidth);
}

QPushButton* TAppCodeForm::AddButton(TAppLayoutGroup* AParent, const TAppControlName& AName,
                                     const QString& ACaption, TAppIcon AIcon, std::function<void()> AOnClick,
                                     int AWidth)
{
    QPushButton* button = CreateButton(this, ACaption, AIcon, AWidth);
    AName.ApplyTo(button);
    // An empty handler is not connected, since calling an empty std::function throws.
    if (AOnClick)
        connect(button, &QPushButton::clicked, this, [AOnClick] { AOnClick(); });
    // In a row the button is centred against its neighbours; in a column it keeps to the top.
    AParent->AddItem(button, QString(), ahLeft, AParent->Direction() == ldHorizontal ? avCenter : avTop);
    return button;
}

TAppListView* TAppCodeForm::AddGrid(TAppLayoutGroup* AParent, int AHeight)
{
    return AddGrid(AParent, TAppControlName(), AHeight);
}

TAppListView* TAppCodeForm::AddGrid(TAppLayoutGroup* AParent, const TAppControlName& AName, int AHeight)
{
    auto* view = new TAppListView(this);
    AName.ApplyTo(view);
    ConfigureListView(view);
    // The height a window is built with is what its list gets at its built size, not a floor: on a
    // low screen at a large scale the list gives up rows rather than push the window's footer off
    // the screen.
    view->setMinimumHeight(qMin(AHeight, GridMinimumHeight));
    AddItem(AParent, view, QString(), ahClient);
    // Has to follow AddItem, because the enclosing items exist for this control only once it is
    // placed.
    StretchParents(view);
    return view;
}

QPushButton* TAppCodeForm::AddFooterButton(const QString& ACaption, TAppIcon AIcon,
                                           std::function<void()> AOnClick, TModalResult AModalResult)
{
    return AddFooterButton(TAppControlName(), ACaption, AIcon, std::move(AOnClick), AModalResult);
}

// The button has a fixed width whatever its caption. Its result counts only for a modal window;
// otherwise the click just runs the handler and the host reads the properties set below.
QPushButton* TAppCodeForm::AddFooterButton(const TAppControlName& AName, const QString& ACaption,
                                           TAppIcon AIcon, std::function<void()> AOnClick,
                                           TModalResult AModalResult)
{
    QPushButton* button = CreateButton(this, ACaption, AIcon, FooterButtonWidth);
    AName.ApplyTo(button);
    connect(button, &QPushButton::clicked, this, [this, AOnClick, AModalResult] {
        // As a button with a modal result: the result is set first, so the handler can
        // take it back when its checks fail.
        FModalResult = AModalResult;
        if (AOnClick)
            AOnClick();
        // Read again after the handler, which may have changed it through SetModalResult: mrNone
        // keeps the window open, another value closes it with that value.
        if (FModalResult != mrNone && isModal())
            done(FModalResult);
    });
    button->setProperty(ModalResultProperty, AModalResult);
    // The lambda above copied AOnClick, so it can still be tested here; moving it there would make
    // this false.
    button->setProperty(HasOnClickProperty, bool(AOnClick));
    FFooter->AddItem(button, QString(), ahRight, avCenter);
    // The first button with mrCancel gets Esc, and a later one does not take it over.
    // SetCancelButton can still choose another.
    if (AModalResult == mrCancel && !FCancelButton)
        FCancelButton = button;
    // In a compact footer this button may be the first thing worth showing.
    UpdateFooter();
    return button;
}

// The leading :: reaches the free function of the same name; without it the method would call
// itself without end.
void TAppCodeForm::StretchParents(QWidget* AControl)
{
    ::StretchParents(AControl);
}

void TAppCodeForm::ThemeChanged()
{
    // The pointers turn null when a label is deleted, so dead ones are passed over. The status
    // label is left out because it may be in the error colour; SetStatus below colours it by its
    // flag.
    for (const QPointer<QWidget>& label : FInfoLabels)
        if (label && label != FStatus)
            ApplyInfoColor(label);
    SetStatus(StatusText(), StatusIsError());
}

QWidget* TAppCodeForm::InitialFocusControl()
{
    return nullptr;
}

QPushButton* TAppCodeForm::AddSaveButton(const TAppControlName& AName, const QString& ACaption,
                                         TAppIcon AIcon, std::function<bool()> ASave)
{
    return AddFooterButton(
        AName, ACaption, AIcon,
        [this, ASave = std::move(ASave)] {
            // Starts as false so that an exception stopped by RunCommand counts as not saved. The
            // result mrOk is already set when this handler runs, and mrNone takes it back.
            bool saved = false;
            RunCommand([&] { saved = ASave(); });
            if (!saved)
                SetModalResult(mrNone);
        },
        mrOk);
}

QPushButton* TAppCodeForm::AddEditorFooter(std::function<bool()> ASave)
{
    QPushButton* save = AddSaveButton("btnSave", QStringLiteral("Zapisz"), aiSave, std::move(ASave));
    // Enter saves from a field that does not use the key itself, because the builders leave their
    // buttons without auto-default.
    save->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    return save;
}

bool TAppCodeForm::RunCommand(const std::function<void()>& ACommand)
{
    // The :: picks the free function, which decides by FRefusals which errors go to ShowRefusal.
    // The method stays the single entry, so an override of ShowRefusal affects all commands run
    // through it.
    return ::RunCommand(ACommand, FRefusals, [this](const EAppException& AError) { ShowRefusal(AError); });
}

void TAppCodeForm::ShowRefusal(const EAppException& AError)
{
    SetStatus(ExceptionText(AError), true);
}

void TAppCodeForm::ApplyInfoColor(QWidget* AWidget) const
{
    SetTextColor(AWidget, ThemeInfoTextColor());
}

void TAppCodeForm::showEvent(QShowEvent* AEvent)
{
    // The show pipeline fits top-level windows itself once an after-show step is installed; a
    // window placed inside another (a tab of the main window) takes the size it is given.
    CompactHeader(this);
    // When all three hold, the fit is left to the pipeline; a top-level window lacking either of
    // the first two fits itself below. The fit comes before QDialog::showEvent, which may position
    // the dialog and needs its final size for that.
    const bool pipelineFits = ScalingInstalled() && FormShownHook() && isWindow();
    if (!pipelineFits && isWindow())
        FitToContent();
    QDialog::showEvent(AEvent);
    FocusControl(InitialFocusControl());
}

// Esc clicks the cancel button, so its handler and modal result apply as with the mouse. A hidden
// or disabled button is not pressed.
void TAppCodeForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        if (FCancelButton && FCancelButton->isVisible() && FCancelButton->isEnabled())
            FCancelButton->click();
        // Accepted even when nothing was pressed; passed on, Esc would make QDialog reject the
        // window.
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

bool TAppCodeForm::CloseQuery()
{
    return true;
}

// The question comes first, and ignoring the event keeps the window open. Once agreed, QDialog
// turns the close of a visible dialog into reject, which ends in done(mrCancel).
void TAppCodeForm::closeEvent(QCloseEvent* AEvent)
{
    if (!CloseQuery()) {
        AEvent->ignore();
        return;
    }
    QDialog::closeEvent(AEvent);
}

// Overridden so that exec returns a TModalResult here too, as it does after a footer button,
// instead of Qt's own rejected code.
void TAppCodeForm::reject()
{
    // Closing a modal window with its close box answers as Cancel.
    done(mrCancel);
}
