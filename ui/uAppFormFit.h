#pragma once
// Window fit: no window carries hand-tuned sizes. When a top-level window is shown (the after-show
// step of the show pipeline), it is sized to what its content needs: fixed-width buttons and
// check boxes grow to their texts, wrapped labels get a readable width, list grids room for three
// rows; the window grows until nothing is squeezed (at most to the work area of its monitor),
// loses empty height when nothing in it could use it, and stays inside the work area. When even
// the work area is too small, the window's minimum gives way to it. Later, when the content of a
// shown window outgrows it (new rows, a longer text), it is fitted again.
//
// The rectangle rules are plain functions (FitWindowRect and its helpers) so they can be checked
// with tables; the window side only measures and applies them.

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QLayout;
class QWidget;

// Per fitted window: what the last fit found. A child object named "AppFormFitMarker".
class TAppFormFitMarker : public QObject
{
    Q_OBJECT
public:
    static TAppFormFitMarker* Find(const QWidget* AForm);
    static TAppFormFitMarker* Attach(QWidget* AForm);

    // The smallest window size the content allows (its client minimum plus the frame).
    QSize MinWindowSize() const;

    int MinClientWidth = 0;
    int MinClientHeight = 0;
    int Percent = 100;
    QSize GrownContent;
    std::optional<size_t> Signature; // of the layout when the window was last fitted

private:
    explicit TAppFormFitMarker(QWidget* AForm);
    QWidget* FForm;
};

// What the fit of a window in normal state decides, from measures only.
struct TFitInput
{
    QRect Frame;                  // the window with its frame, on the screen
    QSize FrameExtra;             // frame size minus client size
    QSize Needed;                 // client size the content needs (no squeezing)
    QSize Minimum;                // client size below which the content cannot go
    QSize Maximum;                // the window's maximum client size (QWIDGETSIZE_MAX when none)
    QRect WorkArea;               // of the window's monitor
    bool CanShrinkHeight = false; // nothing in the window takes free height
};
struct TFitResult
{
    QRect Frame;               // where the window goes, frame included
    bool TooSmallArea = false; // the work area cannot hold the content: the minimum gives way
};
TFitResult FitWindowRect(const TFitInput& AInput);
// The minimum width of a word-wrapping label whose natural width is AWidth, at APercent:
// between 300 and 600 at 100 %; a label narrower than 50 takes 300.
int WrappedLabelWidth(int AWidth, int APercent);

class TAppFormFit
{
public:
    static void Fit(QWidget* AForm);
    static bool AlreadyFitted(QWidget* AForm);
    // Fits the window once more after the events already waiting, when it is still shown and
    // has changed since.
    static void QueueFit(QWidget* AForm);
    // The smallest client size of the window's content; empty when it cannot be measured.
    static QSize ContentMinimum(QWidget* AForm);
    // A hash that changes with any change of size, scale, visibility, text or position of the
    // window's controls.
    static size_t LayoutSignature(QWidget* AForm);
};

// The window's main layout; none for a window laid out by hand.
QLayout* FindMainLayout(const QWidget* AForm);
// Whether anything in the window takes free height: a list, a text area, a browser, a scroll area.
bool HasStretchingControl(const QWidget* AForm);
// Whether the user can size the window (it has no fixed size).
bool IsResizableForm(const QWidget* AForm);
// The message dialog, which keeps the size it computes for itself.
bool IsMessageDialog(const QWidget* AForm);

// Runs AChange (a new text, a part shown or hidden, a resize) on a window and, when that made the
// window grow or shrink, moves it back round its old centre, inside the work area of its monitor:
// a window opened centred stays centred instead of growing from its top left corner.
void KeepWindowCentre(QWidget* AWindow, const std::function<void()>& AChange);

// The window has been placed on purpose (where the user left it): the centring of its first show
// is not made again when the window manager's frame of it becomes known.
void KeepPlacement(QWidget* AForm);

// Puts the body of a code-built window (between its header and footer) into a scroll area, so
// content that cannot shrink to the room the window gets scrolls instead of being squeezed over
// its neighbours; false when it has no such body or it scrolls already. With ADownOnly the body
// keeps asking for its content's width (a window of its own, which can be made wider).
bool ScrollFormBody(QWidget* AForm, bool ADownOnly = false);
// The after-show step: header compaction, the fit unless already fitted, a queued re-fit.
void FitShownForm(QWidget* AForm);
// Makes FitShownForm the after-show step and watches shown windows for content that outgrows
// them; once.
void InstallFormFit();
