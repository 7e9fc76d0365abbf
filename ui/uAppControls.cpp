/*
 * Formats and parses numbers and dates for the user interface and builds the edits and the label
 * that use them. Numbers are held as whole counts of 1/10000, so the number edit rounds, compares
 * and prints without floating point. Each edit keeps a committed value apart from its text: typed
 * text is parsed on commit, goes through the setter, which rounds or normalises it and signals a
 * change only when the value differs, and is then written back in standard form. Text that can't
 * be parsed leaves the value alone, and the old value is shown again. The date edit sends typing,
 * arrow keys and its popup calendar through one setter, and the label cuts its text to the width
 * it has.
 */
#include "uAppControls.h"

#include "uAppIcons.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The most integer digits a number edit takes: 10^14 in 1/10000 still fits 64 bits with room.
constexpr int MaxIntegerDigits = 14;

// The callers here pass 0 to 4, the number of decimal places dropped from or missing in a value; a
// negative exponent would give 1.
qint64 PowerOfTen(int AExponent)
{
    qint64 result = 1;
    for (int i = 0; i < AExponent; ++i)
        result *= 10;
    return result;
}

// One section of a display pattern, taken apart. ",0.0## kg" gives no prefix, the suffix " kg",
// grouping, at least one integer digit, at least one decimal and at most three.
struct TNumberSection
{
    QString Prefix;
    QString Suffix;
    bool Grouped = false;
    int MinIntegerDigits = 0;
    int MinDecimals = 0;
    int MaxDecimals = 0;
};

// Everything from the first to the last of the four placeholder characters counts as the number
// part, so the literal text around the number must not contain a comma, a dot, '0' or '#'.
TNumberSection ParseSection(const QString& ASection)
{
    TNumberSection section;
    static const QString placeholders = QStringLiteral(",0#.");
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < ASection.size(); ++i)
        if (placeholders.contains(ASection.at(i))) {
            if (first < 0)
                first = i;
            last = i;
        }
    // With no placeholder the whole section is prefix, and the zero defaults ask for no grouping
    // and no decimals.
    if (first < 0) {
        section.Prefix = ASection;
        return section;
    }
    section.Prefix = ASection.left(first);
    section.Suffix = ASection.mid(last + 1);
    const QString number = ASection.mid(first, last - first + 1);
    section.Grouped = number.contains(QLatin1Char(','));
    const qsizetype dot = number.indexOf(QLatin1Char('.'));
    const QString integer = dot < 0 ? number : number.left(dot);
    const QString decimals = dot < 0 ? QString() : number.mid(dot + 1);
    // Only '0' sets a minimum of integer digits; a '#' before the dot merely widens the number
    // part, while one after the dot permits a decimal that is dropped when it is a trailing zero.
    section.MinIntegerDigits = int(integer.count(QLatin1Char('0')));
    section.MinDecimals = int(decimals.count(QLatin1Char('0')));
    section.MaxDecimals = section.MinDecimals + int(decimals.count(QLatin1Char('#')));
    return section;
}

// Picks the section for the sign and composes the text from the digits of the absolute value.
QString Compose(const QString& APattern, bool ANegative, const std::function<QString(int)>& ADigits)
{
    const QStringList sections = APattern.split(QLatin1Char(';'));
    // A second section brings its own sign, so no minus is added for it. When it is absent or
    // empty, a negative value uses the first section with "-" in front.
    const bool ownNegative = ANegative && sections.size() > 1 && !sections.at(1).isEmpty();
    TNumberSection section = ParseSection(ownNegative ? sections.at(1) : sections.at(0));
    // The digits are asked for only once the section is known, because its decimals decide where
    // the value is rounded.
    const QString digits = ADigits(section.MaxDecimals); // "1234.5600": integer, '.', MaxDecimals digits
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    QString integer = dot < 0 ? digits : digits.left(dot);
    QString decimals = dot < 0 ? QString() : digits.mid(dot + 1);
    // Removes only the optional zeros: with ",0.0##" the digits "5.500" become 5.5, and "5.000"
    // stops at 5.0.
    while (decimals.size() > section.MinDecimals && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    while (integer.startsWith(QLatin1Char('0')) && integer.size() > qMax(section.MinIntegerDigits, 1))
        integer.remove(0, 1);
    // A pattern such as "#.00" shows one half without the leading zero. When no decimals are left
    // the "0" stays, so that zero isn't shown as nothing.
    if (section.MinIntegerDigits == 0 && integer == QLatin1String("0") && !decimals.isEmpty())
        integer.clear();
    while (integer.size() < section.MinIntegerDigits)
        integer.prepend(QLatin1Char('0'));
    const TFormatSettings& settings = PolishFormatSettings();
    if (section.Grouped)
        integer = GroupThousands(integer, settings);
    QString text = integer;
    if (!decimals.isEmpty())
        text += settings.DecimalSeparator + decimals;
    // A value that rounds to zero shows no minus sign.
    // (A list formats thousands of numbers: no pattern is compiled for each.)
    const auto nonZero = [](QChar AChar) { return AChar >= QLatin1Char('1') && AChar <= QLatin1Char('9'); };
    // The test looks at the digits after rounding, not at the value, and skips the group
    // separators already inserted.
    const bool zero = std::none_of(integer.cbegin(), integer.cend(), nonZero) &&
                      std::none_of(decimals.cbegin(), decimals.cend(), nonZero);
    const QString sign = ANegative && !ownNegative && !zero ? QStringLiteral("-") : QString();
    // The negative section's prefix would put a minus before a zero. With ",0.00;-,0.00" a value
    // of -0.001 rounds to zero, so the prefix and suffix come from the first section instead; the
    // digits are already composed and don't change.
    if (ownNegative && zero)
        section = ParseSection(sections.at(0));
    return sign + section.Prefix + text + section.Suffix;
}

// Restricts what can be typed into a number edit. ParseNumberText turns the text into a value
// later, so the two must agree on spaces, signs and both decimal separators.
class TNumberValidator : public QValidator
{
public:
    TNumberValidator(int ADecimals, QObject* AParent) : QValidator(AParent), FDecimals(ADecimals) {}

    State validate(QString& AInput, int&) const override
    {
        QString text = AInput;
        // Drops plain, no-break and narrow no-break spaces from a copy, so grouped text passes and
        // the user's text keeps its spaces.
        text.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
        // An empty text or a lone sign has to be allowed on the way to a number, but it isn't
        // acceptable as a finished input.
        if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+"))
            return Intermediate;
        // An edit without decimals gets no separator in its pattern at all, so even "5," is
        // refused there.
        const QString decimals =
            FDecimals > 0 ? QStringLiteral("([.,]\\d{0,%1})?").arg(FDecimals) : QString();
        const QRegularExpression pattern(
            QStringLiteral("^[-+]?\\d{0,%1}%2$").arg(MaxIntegerDigits).arg(decimals));
        return pattern.match(text).hasMatch() ? Acceptable : Invalid;
    }

private:
    int FDecimals;
};

} // namespace

// The character after an '&' is copied without being examined, so "&&" yields one '&': "A && &B"
// becomes "A & B". An '&' at the very end has nothing to mark and is kept.
QString CaptionWithoutHotKey(const QString& ACaption)
{
    QString text;
    for (qsizetype i = 0; i < ACaption.size(); ++i) {
        if (ACaption.at(i) == QLatin1Char('&') && i + 1 < ACaption.size())
            ++i;
        text += ACaption.at(i);
    }
    return text;
}

// AUnits counts 1/10000. For 12345678 at two decimals the divisor is 100: 123456 with remainder 78
// rounds up to 123457, which the scale of 100 splits into "1234.57".
QString FormatDisplayNumber(const QString& APattern, qint64 AUnits)
{
    const bool negative = AUnits < 0;
    // The magnitude as an unsigned count, so the smallest value has one too.
    const quint64 magnitude = negative ? quint64(0) - quint64(AUnits) : quint64(AUnits);
    return Compose(APattern, negative, [&](int ADecimals) {
        // The units hold four decimals, so a pattern that asks for more gets zeros appended.
        const int kept = qMin(ADecimals, 4);
        const quint64 divisor = quint64(PowerOfTen(4 - kept));
        const quint64 rounded = magnitude / divisor + (magnitude % divisor * 2 >= divisor ? 1 : 0);
        const quint64 scale = quint64(PowerOfTen(kept));
        QString text = QString::number(rounded / scale);
        // The remainder loses its leading zeros as a number; padding to the kept width turns 5
        // hundredths into "05" rather than "5".
        if (ADecimals > 0)
            text += QLatin1Char('.') +
                    QString::number(rounded % scale).rightJustified(kept, QLatin1Char('0')) +
                    QString(ADecimals - kept, QLatin1Char('0'));
        return text;
    });
}

QString FormatDisplayNumber(const QString& APattern, double AValue)
{
    return Compose(APattern, AValue < 0, [&](int ADecimals) {
        // Half away from zero on the magnitude.
        const double scale = std::pow(10.0, ADecimals);
        const double rounded = std::floor(std::fabs(AValue) * scale + 0.5) / scale;
        return QString::number(rounded, 'f', ADecimals);
    });
}

// Lengths are in QChar units. The memo is the context of the connection, so the connection ends
// with it.
void LimitMemoLength(QPlainTextEdit* AMemo, int AMaxLength)
{
    QObject::connect(AMemo, &QPlainTextEdit::textChanged, AMemo, [AMemo, AMaxLength] {
        const QString text = AMemo->toPlainText();
        if (text.size() <= AMaxLength)
            return;
        // Replacing the text would emit textChanged and enter this lambda again. The block also
        // means that other listeners get no signal for the shortened text.
        const QSignalBlocker blocker(AMemo);
        AMemo->setPlainText(CutText(text, AMaxLength));
        // setPlainText puts the cursor at the start, which would send further typing to the wrong
        // place.
        AMemo->moveCursor(QTextCursor::End);
    });
}

// The Enter of the numeric keypad carries KeypadModifier, so that one is masked out; Shift, Ctrl
// or Alt make the answer false.
bool IsPlainEnter(const QKeyEvent* AEvent)
{
    return (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
           (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Two decimals give ",0.00;-,0.00". Zero decimals leave a bare dot, ",0.", which ParseSection
// reads as no decimals, so no separator is printed.
QString NumberDisplayPattern(int ADecimals)
{
    const QString zeros(qMax(ADecimals, 0), QLatin1Char('0'));
    return QStringLiteral(",0.") + zeros + QStringLiteral(";-,0.") + zeros;
}

// Returns units of 1/10000, or nothing for text that isn't a number. Either side of the separator
// may be missing ("5," and ",5" are numbers), but not both.
std::optional<qint64> ParseNumberText(const QString& AText, int ADecimals)
{
    QString text = TrimText(AText);
    text.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
    static const QRegularExpression pattern(QStringLiteral("^([-+]?)(\\d*)(?:[.,](\\d*))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        return std::nullopt;
    const QString integer = match.captured(2);
    // The limit keeps the multiplication below within 64 bits. Leading zeros count towards it.
    if (integer.size() > MaxIntegerDigits)
        return std::nullopt;
    const int decimals = qBound(0, ADecimals, 4);
    QString fraction = match.captured(3);
    // Digits past the edit's decimals are rounded half away from zero.
    bool roundUp = false;
    // Only the first dropped digit decides. "1,005" at two decimals keeps "00", sees the 5 and
    // adds a step of 100 to 10000, giving 10100, which is 1.01. Cutting first also keeps long
    // fractions from overflowing the conversion.
    if (fraction.size() > decimals) {
        roundUp = fraction.at(decimals) >= QLatin1Char('5');
        fraction.truncate(decimals);
    }
    const qint64 step = PowerOfTen(4 - decimals);
    // The fraction is scaled by its own length: "5" counts as 5 * 1000 units and "05" as 5 * 100.
    qint64 units = integer.toLongLong() * MoneyUnitsPerOne +
                   (fraction.isEmpty() ? 0 : fraction.toLongLong() * PowerOfTen(4 - int(fraction.size())));
    if (roundUp)
        units += step;
    // The sign goes on after rounding, so "-1,005" becomes -10100, the mirror of the positive
    // case.
    return match.captured(1) == QLatin1String("-") ? -units : units;
}

// Reads year-month-day with dashes, day-month with an optional year, or six or eight bare digits
// with the day first: "05012025" is 5 January 2025. Unknown forms and impossible days such as
// 31.02 both come back as an invalid date, so callers must test isValid().
QDate ParseDateText(const QString& AText, const QDate& AToday)
{
    const QString text = TrimText(AText);
    static const QRegularExpression dotted(
        QStringLiteral("^(\\d{1,2})[.\\-/](\\d{1,2})(?:[.\\-/](\\d{2}|\\d{4}))?\\.?$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
    // No year means that of AToday, and two digits fall in 2000 to 2099.
    auto year = [&](const QString& AYear) {
        if (AYear.isEmpty())
            return AToday.year();
        const int value = AYear.toInt();
        return AYear.size() == 2 ? 2000 + value : value;
    };
    QRegularExpressionMatch match = iso.match(text);
    if (match.hasMatch())
        return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    match = dotted.match(text);
    if (!match.hasMatch())
        match = digits.match(text);
    if (!match.hasMatch())
        return {};
    return QDate(year(match.captured(3)), match.captured(2).toInt(), match.captured(1).toInt());
}

// The decimals are limited to the four that the units can hold. The display pattern is built from
// FDecimals, so that member must be declared before FDisplayFormat.
TAppMoneyEdit::TAppMoneyEdit(int ADecimals, QWidget* AParent)
    : QLineEdit(AParent), FDecimals(qBound(0, ADecimals, 4)), FDisplayFormat(NumberDisplayPattern(FDecimals))
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new TNumberValidator(FDecimals, this));
    // After Enter the focus stays in the edit, so the plain editing form is shown again; once
    // focus has gone it is the display form.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        Commit();
        ShowValue(hasFocus());
    });
}

// The width reserved for the largest value depends on the pattern, so it is worked out again.
void TAppMoneyEdit::SetDisplayFormat(const QString& APattern)
{
    FDisplayFormat = APattern;
    ShowValue(hasFocus());
    FitLargest();
}

// Comparing after rounding means that a difference below the edit's precision sends no signal. The
// text is rewritten even for an equal value, which brings typed text into standard form, and the
// signal comes last so that listeners find value and text up to date.
void TAppMoneyEdit::SetValue(Currency AValue)
{
    const std::optional<qint64> value = Round(AValue.Raw());
    const bool changed = value != FValue;
    FValue = value;
    ShowValue(hasFocus());
    if (changed)
        Q_EMIT ValueChanged();
}

// Reserves room for this value on screen; it doesn't limit what can be typed or set.
void TAppMoneyEdit::SetLargestValue(Currency AValue)
{
    FLargest = Round(AValue.Raw());
    FitLargest();
}

// Measures the display form, with its grouping and suffix, and returns 0 when no largest value is
// set.
int TAppMoneyEdit::LargestValueWidth() const
{
    if (!FLargest)
        return 0;
    const QString largest = FormatDisplayNumber(FDisplayFormat, *FLargest);
    // As QLineEdit measures its own hint: the text, its fixed side margins, the cursor and the
    // text and content margins, then the style's frame round them.
    constexpr int SideMargins = 2 * 2 + 2;
    const QMargins text = textMargins();
    const QMargins content = contentsMargins();
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QSize inner(fontMetrics().horizontalAdvance(largest) + SideMargins + text.left() + text.right() +
                          content.left() + content.right(),
                      fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, inner, this).width();
}

void TAppMoneyEdit::changeEvent(QEvent* AEvent)
{
    QLineEdit::changeEvent(AEvent);
    if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::StyleChange)
        QueueFitLargest();
}

// By now the widget has been polished, so its font and style are the ones the text will be drawn
// with.
void TAppMoneyEdit::showEvent(QShowEvent* AEvent)
{
    QLineEdit::showEvent(AEvent);
    FitLargest();
}

// Several font or style events in a row lead to one fit, made when control returns to the event
// loop. The edit is the context object, so the call is dropped if the edit is destroyed first.
void TAppMoneyEdit::QueueFitLargest()
{
    if (!FLargest || FFitQueued)
        return;
    FFitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before fitting, so that a change caused by the fit can queue another.
            FFitQueued = false;
            FitLargest();
        },
        Qt::QueuedConnection);
}

// Only widens: a smaller font or largest value leaves the earlier minimum. The maximum is raised
// too, so an edit fixed at 80 pixels that needs 100 ends up fixed at 100.
void TAppMoneyEdit::FitLargest()
{
    const int width = LargestValueWidth();
    if (width <= 0)
        return;
    if (minimumWidth() < width)
        setMinimumWidth(width);
    if (maximumWidth() < width)
        setMaximumWidth(width);
}

// No value is a state of its own, distinct from zero, and shows as empty text.
void TAppMoneyEdit::Clear()
{
    const bool changed = FValue.has_value();
    FValue.reset();
    ShowValue(hasFocus());
    if (changed)
        Q_EMIT ValueChanged();
}

// Rounds half away from zero. The remainder takes the sign of AUnits, hence the two branches: at
// two decimals 12350 leaves 50 and becomes 12400, and -12350 leaves -50 and becomes -12400. At
// four decimals the step is 1 and nothing changes.
qint64 TAppMoneyEdit::Round(qint64 AUnits) const
{
    const qint64 step = PowerOfTen(4 - FDecimals);
    const qint64 rest = AUnits % step;
    qint64 rounded = AUnits - rest;
    if (rest * 2 >= step)
        rounded += step;
    else if (rest * 2 <= -step)
        rounded -= step;
    return rounded;
}

void TAppMoneyEdit::Commit()
{
    // Emptying the edit removes the value instead of setting zero.
    if (TrimText(text()).isEmpty()) {
        Clear();
        return;
    }
    // Text the validator let through is always a number; keep the old value otherwise.
    if (const std::optional<qint64> value = ParseNumberText(text(), FDecimals))
        SetValue(Currency::FromRaw(*value));
}

// The editing form has no grouping or suffix, which the validator and the parser would have to
// deal with while the user types.
void TAppMoneyEdit::ShowValue(bool AEditing)
{
    QString text;
    if (FValue) {
        const QString zeros(FDecimals, QLatin1Char('0'));
        text = AEditing ? FormatDisplayNumber(QStringLiteral("0.") + zeros, *FValue)
                        : FormatDisplayNumber(FDisplayFormat, *FValue);
    }
    // setText moves the cursor and drops the selection and undo history, so it is skipped when
    // nothing differs.
    if (text != this->text())
        setText(text);
}

void TAppMoneyEdit::focusInEvent(QFocusEvent* AEvent)
{
    // The text must change before the base class handles the focus, since replacing it afterwards
    // would undo the select-all that comes with tabbing in.
    ShowValue(true);
    QLineEdit::focusInEvent(AEvent);
}

void TAppMoneyEdit::focusOutEvent(QFocusEvent* AEvent)
{
    QLineEdit::focusOutEvent(AEvent);
    // An emptied edit isn't acceptable to the validator, so editingFinished can't be relied on
    // here. The commit must come before ShowValue, which would overwrite the typed text.
    Commit();
    ShowValue(false);
}

QString TAppDateEdit::InvalidDateText()
{
    return QStringLiteral("Niepoprawna data");
}

TAppDateEdit::TAppDateEdit(QWidget* AParent) : QWidget(AParent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("edDate"));
    FEdit->setMaxLength(10);
    FEdit->installEventFilter(this);
    layout->addWidget(FEdit, 1);
    FButton = new QToolButton(this);
    FButton->setObjectName(QStringLiteral("btnCalendar"));
    // A click on the button leaves the focus in the edit, so it doesn't end editing; ShowCalendar
    // commits the text itself.
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setToolTip(QStringLiteral("Kalendarz"));
    LoadIconGlyph(FButton, aiCalendar, 16);
    layout->addWidget(FButton);
    setFocusProxy(FEdit);
    setFocusPolicy(Qt::StrongFocus);
    connect(FButton, &QToolButton::clicked, this, &TAppDateEdit::ShowCalendar);
    connect(FEdit, &QLineEdit::editingFinished, this, [this] { CommitText(); });
}

void TAppDateEdit::SetDate(const QDate& ADate)
{
    // Turns every invalid date into the null one, so that two of them compare equal and no change
    // is signalled.
    const QDate date = ADate.isValid() ? ADate : QDate();
    const bool changed = date != FDate;
    FDate = date;
    ShowText();
    if (changed)
        Q_EMIT DateChanged(FDate);
}

void TAppDateEdit::SetReadOnly(bool AReadOnly)
{
    FEdit->setReadOnly(AReadOnly);
    FButton->setEnabled(!AReadOnly);
}

void TAppDateEdit::ShowText()
{
    const QString text = FDate.isNull() ? QString() : FDate.toString(PolishFormatSettings().ShortDateFormat);
    if (FEdit->text() != text)
        FEdit->setText(text);
}

// True means that FDate now matches the text, with empty text standing for no date. On false the
// previous date is kept and shown again under a brief hint.
bool TAppDateEdit::CommitText()
{
    const QString text = TrimText(FEdit->text());
    if (text.isEmpty()) {
        SetDate(QDate());
        return true;
    }
    const QDate date = ParseDateText(text);
    if (!date.isValid()) {
        QToolTip::showText(FEdit->mapToGlobal(QPoint(0, FEdit->height())), InvalidDateText(), FEdit);
        ShowText();
        return false;
    }
    SetDate(date);
    return true;
}

// Sees the inner edit's keys before the edit does; returning true keeps them from it.
bool TAppDateEdit::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched != FEdit || AEvent->type() != QEvent::KeyPress || FEdit->isReadOnly())
        return QWidget::eventFilter(AWatched, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if ((key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) || key->key() == Qt::Key_F4) {
        ShowCalendar();
        return true;
    }
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
        // Arrows step through the days from the date shown, or from today.
        if (CommitText()) {
            const QDate base = FDate.isNull() ? QDate::currentDate() : FDate;
            SetDate(base.addDays(key->key() == Qt::Key_Up ? 1 : -1));
        }
        return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TAppDateEdit::changeEvent(QEvent* AEvent)
{
    QWidget::changeEvent(AEvent);
    // Also covers a parent being disabled while the calendar is open, as the date could otherwise
    // still be changed from it.
    if (AEvent->type() == QEvent::EnabledChange && !isEnabled() && FPopup)
        FPopup->close();
}

void TAppDateEdit::ShowCalendar()
{
    if (FEdit->isReadOnly() || !isEnabled())
        return;
    // The result isn't needed: after unreadable text the calendar opens on the date that was
    // restored.
    CommitText();
    if (FPopup)
        FPopup->close();
    FPopup = new QFrame(this, Qt::Popup);
    FPopup->setObjectName(QStringLiteral("DateEditPopup"));
    // The popup is destroyed after closing, and the tests of FPopup elsewhere rely on the pointer
    // then reading as null.
    FPopup->setAttribute(Qt::WA_DeleteOnClose);
    FPopup->setFrameShape(QFrame::StyledPanel);
    // A popup is a window of its own and doesn't inherit its parent's font by default.
    FPopup->setFont(font());
    auto* layout = new QVBoxLayout(FPopup);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    FCalendar = new QCalendarWidget(FPopup);
    FCalendar->setObjectName(QStringLiteral("DateEditCalendar"));
    FCalendar->setFirstDayOfWeek(Qt::Monday);
    FCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Today is only where an empty edit's calendar opens; the date stays empty until the user
    // picks one.
    FCalendar->setSelectedDate(FDate.isNull() ? QDate::currentDate() : FDate);
    layout->addWidget(FCalendar);
    auto* buttons = new QHBoxLayout;
    auto* today = new QPushButton(QStringLiteral("Dziś"), FPopup);
    today->setObjectName(QStringLiteral("btnToday"));
    auto* clear = new QPushButton(QStringLiteral("Wyczyść"), FPopup);
    clear->setObjectName(QStringLiteral("btnClear"));
    for (QPushButton* button : {today, clear})
        button->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(today);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    // The mouse chooses through clicked and Enter through activated; moving with the arrow keys
    // only changes the selection and leaves the popup open.
    connect(FCalendar, &QCalendarWidget::clicked, this, &TAppDateEdit::ChooseFromCalendar);
    connect(FCalendar, &QCalendarWidget::activated, this, &TAppDateEdit::ChooseFromCalendar);
    connect(today, &QPushButton::clicked, this, [this] { ChooseFromCalendar(QDate::currentDate()); });
    connect(clear, &QPushButton::clicked, this, [this] { ChooseFromCalendar(QDate()); });

    FPopup->adjustSize();
    // Opens below the edit, or just above it when the bottom would leave the screen's usable area.
    QRect frame(mapToGlobal(QPoint(0, height())), FPopup->sizeHint());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (frame.bottom() > area.bottom())
            frame.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 1);
        // Shifts the popup left to fit: on an area of 0 to 1919 a 300 pixel popup at 1700 moves to
        // 1620. The left edge is applied last, so it wins when the popup is wider than the area.
        frame.moveLeft(qMax(qMin(frame.left(), area.right() + 1 - frame.width()), area.left()));
    }
    FPopup->move(frame.topLeft());
    FPopup->show();
    FCalendar->setFocus();
}

void TAppDateEdit::ChooseFromCalendar(const QDate& ADate)
{
    SetDate(ADate);
    // Listeners to DateChanged have already run and may have closed the popup, for example by
    // disabling this widget.
    if (FPopup)
        FPopup->close();
    FEdit->setFocus();
}

// Qt keeps override cursors on a stack, so these objects can nest as long as each is destroyed
// once; the destructor removes the one pushed here, also when an exception ends the scope.
TAppWaitCursor::TAppWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TAppWaitCursor::~TAppWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

TAppElidedLabel::TAppElidedLabel(QWidget* AParent) : QLabel(AParent)
{
    setWordWrap(false);
    // Eliding cuts the raw string, which could split markup, so the text is taken literally.
    setTextFormat(Qt::PlainText);
}

// QLabel would ask for the width of its whole text and keep the layout from shrinking it; three
// ellipses are enough when the text may be cut.
QSize TAppElidedLabel::minimumSizeHint() const
{
    if (wordWrap())
        return QLabel::minimumSizeHint();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3,
                 QLabel::minimumSizeHint().height());
}

// Both painting and the tooltip use this result, so the tip appears just when the drawn text is
// cut.
QString TAppElidedLabel::ShownText() const
{
    if (wordWrap())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool TAppElidedLabel::event(QEvent* AEvent)
{
    // A tooltip set explicitly takes precedence and is left to QLabel. With word wrap ShownText
    // returns the full text, so no tip is shown.
    if (AEvent->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (ShownText() != text())
            QToolTip::showText(static_cast<QHelpEvent*>(AEvent)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(AEvent);
}

void TAppElidedLabel::paintEvent(QPaintEvent* AEvent)
{
    if (wordWrap()) {
        QLabel::paintEvent(AEvent);
        return;
    }
    // QLabel doesn't elide, so the shortened text is drawn here through the style, with the
    // label's alignment, palette and enabled state.
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(),
                          foregroundRole());
}
