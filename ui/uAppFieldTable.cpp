#include "uAppFieldTable.h"

#include <QStackedWidget>
#include <QTabWidget>

#include <utility>
#include <vector>

bool FocusFieldControl(TAppCodeForm* AForm, QWidget* AControl)
{
    if (!AForm || !AControl)
        return false;
    // The tab pages around the control, innermost first: a page is the child of a tab widget's
    // stack.
    std::vector<std::pair<QTabWidget*, int>> pages;
    for (QWidget* widget = AControl; widget && widget != AForm; widget = widget->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (!tabs)
            continue;
        const int index = tabs->indexOf(widget);
        // A field on a tab the user does not see is reported, not shown.
        if (index < 0 || !tabs->isTabVisible(index))
            return false;
        pages.emplace_back(tabs, index);
    }
    for (auto page = pages.rbegin(); page != pages.rend(); ++page)
        page->first->setCurrentIndex(page->second);
    return AForm->FocusControl(AControl);
}
