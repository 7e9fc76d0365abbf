/*
 * Makes a window take up changed content: cached sizes are dropped first, then the top layout is
 * activated, and a visible form is fitted last, from the new sizes. The label reports its wrapped
 * height as a plain size hint and asks for a new layout when its width or font changes.
 */
#include "uShellLayout.h"

#include "ui/uAppCodeForm.h"

#include <QLayout>
#include <QResizeEvent>

void RefreshLayouts(QWidget* AWindow)
{
    if (!AWindow)
        return;
    for (QLayout* layout : AWindow->findChildren<QLayout*>())
        layout->invalidate();
    for (QWidget* widget : AWindow->findChildren<QWidget*>())
        if (!widget->isWindow())
            widget->updateGeometry();
    if (QLayout* layout = AWindow->layout())
        layout->activate();
    if (auto* form = qobject_cast<TAppCodeForm*>(AWindow); form && form->isVisible())
        form->FitToContent();
}

TWrapLabel::TWrapLabel(QWidget* AParent) : QLabel(AParent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(false);
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    setSizePolicy(policy);
}

int TWrapLabel::LineWidth() const
{
    // Before the first layout the label has no width of its own: its minimum stands for it.
    return qMax(width() > 1 && isVisible() ? width() : 0, minimumWidth());
}

QSize TWrapLabel::sizeHint() const
{
    // Before it is shown, a label with a minimum width of 500 answers the height its text takes
    // when wrapped at 500.
    const int width = LineWidth();
    return QSize(width, text().isEmpty() ? fontMetrics().height() : heightForWidth(width));
}

QSize TWrapLabel::minimumSizeHint() const
{
    return QSize(minimumWidth(), sizeHint().height());
}

void TWrapLabel::resizeEvent(QResizeEvent* AEvent)
{
    QLabel::resizeEvent(AEvent);
    // The hint depends on the width alone; reacting to height changes too would let each layout
    // pass request another.
    if (AEvent->oldSize().width() != AEvent->size().width())
        updateGeometry();
}

void TWrapLabel::changeEvent(QEvent* AEvent)
{
    QLabel::changeEvent(AEvent);
    if (AEvent->type() == QEvent::FontChange)
        updateGeometry();
}
