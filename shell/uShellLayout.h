#pragma once
// Layout helpers of the shell's windows, whose content changes while they are open (a stage
// replaces a group, a message grows by a line).
//
// Qt invalidates only a widget's top layout when a child changes, and the grids and rows nested
// in a group's frame keep their cached sizes, so a window that shows another group or a longer
// text asks RefreshLayouts to lay everything out afresh. Wrapped texts use TWrapLabel: Qt lays
// wrapped labels out through height-for-width, which those nested layouts do not pass on to the
// window; this label tells the lines it needs through its ordinary size hints instead.

#include <QLabel>

// Invalidates every layout of the window (nested ones included), lays it out again and, for a
// shown TAppCodeForm, grows the window to its content.
void RefreshLayouts(QWidget* AWindow);

class TWrapLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TWrapLabel(QWidget* AParent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    int LineWidth() const;
};
