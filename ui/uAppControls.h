#pragma once
// Controls Qt lacks in the form the program's windows need: a date edit that may be empty, a
// fixed-point number and money edit with Polish digits, and a one-line label that ends a text
// too long for it with an ellipsis. Also the number patterns of list columns and money edits.

#include <QCalendarWidget>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "foundation/uCurrency.h"

class QKeyEvent;
class QPlainTextEdit;
class QToolButton;

// Money and fixed-point numbers are counts of 1/10000.
constexpr qint64 MoneyUnitsPerOne = 10000;

// A caption as shown: "&Zapisz" is "Zapisz", "A && B" is "A & B".
QString CaptionWithoutHotKey(const QString& ACaption);

// A number through a display pattern of the kind ",0.00;-,0.00": "," groups thousands with a
// blank, "0" is a digit always shown, "#" a decimal shown only when not zero, and an optional
// second section after ";" formats negative values (without its own sign). Rounds half away
// from zero.
QString FormatDisplayNumber(const QString& APattern, qint64 AUnits);
QString FormatDisplayNumber(const QString& APattern, double AValue);
// The pattern of a number edit or list column with ADecimals decimals: ",0.00;-,0.00".
QString NumberDisplayPattern(int ADecimals);

// A memo has no length limit of its own: whatever is typed or pasted past AMaxLength is cut off,
// so the text never grows beyond what the store accepts.
void LimitMemoLength(QPlainTextEdit* AMemo, int AMaxLength);

// Return or Enter (also the keypad's) pressed without Shift, Ctrl or Alt: the key that opens the
// focused row of a grid instead of pressing the window's default button.
bool IsPlainEnter(const QKeyEvent* AEvent);

// Reads a number typed by the user ("1 234,5", "-12.75", "0,0001") as a count of 1/10000, with at
// most ADecimals decimals; nothing for text that is not such a number or is out of range.
std::optional<qint64> ParseNumberText(const QString& AText, int ADecimals);
// Reads a date typed by the user: "dd.MM.yyyy", "d.M.yy", "d.M" (this year), "ddMMyyyy",
// "ddMMyy" or "yyyy-MM-dd"; an invalid date for anything else.
QDate ParseDateText(const QString& AText, const QDate& AToday = QDate::currentDate());

// A fixed-point number edit: shows the value grouped ("1 234,56") and, while it has the focus,
// plainly ("1234,56") for editing. Empty text is no value (Value() 0).
class TAppMoneyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TAppMoneyEdit(int ADecimals = 2, QWidget* AParent = nullptr);

    int Decimals() const { return FDecimals; }
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& APattern);

    // The value, rounded to the edit's decimals (0 when empty).
    Currency Value() const { return Currency::FromRaw(FValue.value_or(0)); }
    bool IsEmpty() const { return !FValue.has_value(); }
    void SetValue(Currency AValue);
    void Clear();
    // The largest value the field takes: the edit is kept at least as wide as that value shown
    // in its font, at every scale, so no value it accepts loses a digit at its left edge.
    void SetLargestValue(Currency AValue);
    // The width that shows the largest value whole; 0 without one.
    int LargestValueWidth() const;

Q_SIGNALS:
    void ValueChanged();

protected:
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    // Widens the edit to LargestValueWidth(); after the event loop turns, so that a change of
    // scale has set the edit's sizes first and takes this width as one of the new scale.
    void QueueFitLargest();
    void FitLargest();

    void Commit();
    void ShowValue(bool AEditing);
    qint64 Round(qint64 AUnits) const;

    int FDecimals;
    QString FDisplayFormat;
    std::optional<qint64> FValue;
    std::optional<qint64> FLargest;
    bool FFitQueued = false;
};

// A date edit that may be empty (no date), with a calendar drop-down. Typing an invalid date and
// leaving the field says "Niepoprawna data" and brings back the last valid date.
class TAppDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TAppDateEdit(QWidget* AParent = nullptr);

    // A null date when the field is empty.
    QDate Date() const { return FDate; }
    bool IsEmpty() const { return FDate.isNull(); }
    void SetDate(const QDate& ADate);
    void Clear() { SetDate(QDate()); }
    void SetReadOnly(bool AReadOnly);

    QLineEdit* LineEdit() const { return FEdit; }
    // The calendar drop-down while it is open.
    QFrame* Popup() const { return FPopup; }
    void ShowCalendar();
    // Commits what was typed (as leaving the field does); false when it was not a date.
    bool CommitText();

    // Used by the date edit to tell an invalid entry; a test may read it.
    static QString InvalidDateText();

Q_SIGNALS:
    void DateChanged(const QDate& ADate);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    void ShowText();
    void ChooseFromCalendar(const QDate& ADate);

    QLineEdit* FEdit;
    QToolButton* FButton;
    QPointer<QFrame> FPopup;
    QPointer<QCalendarWidget> FCalendar;
    QDate FDate;
};

// The hourglass while work blocks the window, restored however the scope ends.
class TAppWaitCursor
{
public:
    TAppWaitCursor();
    ~TAppWaitCursor();
    TAppWaitCursor(const TAppWaitCursor&) = delete;
    TAppWaitCursor& operator=(const TAppWaitCursor&) = delete;
};

// A one-line label that shows as much of its text as fits and ends it with an ellipsis; a cut
// text is shown whole as its hint (unless it has a hint of its own). It never makes its window
// wider. Set to wrap its words (setWordWrap), it shows the whole text on as many lines as it
// needs instead, as a plain label does.
class TAppElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TAppElidedLabel(QWidget* AParent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as drawn at the current width.
    QString ShownText() const;

protected:
    bool event(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
};
