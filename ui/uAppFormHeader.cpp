#include "uAppFormHeader.h"

#include "uAppLayout.h"
#include "uAppScale.h"
#include "uAppTheme.h"

#include "foundation/uAppText.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace {

QString GSubtitleCompanyName;

const QString CompanyPrefix = QStringLiteral("Firma: ");

bool IsSeparator(QChar AChar)
{
    return AChar == QLatin1Char(',') || AChar == QLatin1Char('-') || AChar == QLatin1Char(':') ||
           AChar == QLatin1Char(';') || AChar == QChar(0x2013);
}

// Watches the labels of a compacted header: the subtitle group's layout is asked again whenever
// one of its labels changes its text, and a subtitle set later is cleaned and shown or hidden
// like the first one.
class TSubtitleHook : public QObject
{
public:
    TSubtitleHook(QLabel* ASubtitle, QWidget* AGroup)
        : QObject(ASubtitle), FLabel(ASubtitle), FText(ASubtitle->text())
    {
        setObjectName(QStringLiteral("SubtitleHook"));
        AGroup->installEventFilter(this);
    }

    static void Attach(QLabel* ASubtitle)
    {
        QWidget* group = ASubtitle->parentWidget();
        if (!group || ASubtitle->findChild<TSubtitleHook*>(QString(), Qt::FindDirectChildrenOnly))
            return;
        new TSubtitleHook(ASubtitle, group);
    }

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::LayoutRequest && FLabel && FLabel->text() != FText) {
            const QString text = FLabel->text();
            FText = text;
            ApplySubtitle(FLabel, text);
            FText = FLabel->text();
        }
        return false;
    }

private:
    QPointer<QLabel> FLabel;
    QString FText;
};

template <typename T> T* Named(QWidget* AForm, const char* AName)
{
    return AForm->findChild<T*>(QLatin1String(AName));
}

} // namespace

void SetSubtitleCompanyName(const QString& AName)
{
    GSubtitleCompanyName = AName;
}

QString SubtitleCompanyName()
{
    return GSubtitleCompanyName;
}

QString CleanSubtitle(const QString& AText)
{
    const QString company = TrimText(GSubtitleCompanyName);
    const qsizetype at = company.isEmpty() ? -1 : AText.indexOf(company, 0, Qt::CaseSensitive);
    if (at < 0)
        return AText;
    QString rest = AText;
    rest.remove(at, company.size());
    const qsizetype prefix = at - CompanyPrefix.size();
    if (prefix >= 0 && SameTextAscii(rest.mid(prefix, CompanyPrefix.size()), CompanyPrefix))
        rest.remove(prefix, CompanyPrefix.size());
    rest = TrimText(rest);
    while (!rest.isEmpty() && IsSeparator(rest.front()))
        rest = TrimText(rest.mid(1));
    while (!rest.isEmpty() && IsSeparator(rest.back()))
        rest = TrimText(rest.left(rest.size() - 1));
    if (!rest.isEmpty())
        rest[0] = rest.at(0).toUpper();
    return rest;
}

bool IsRedundantSubtitle(const QString& AText)
{
    const QString text = TrimText(CleanSubtitle(AText));
    return text.isEmpty() || SameTextAscii(text, ApplicationTitle()) ||
           SameTextAscii(text, QStringLiteral("Varno Software"));
}

void ApplySubtitle(QWidget* ASubtitle, const QString& AText)
{
    auto* label = qobject_cast<QLabel*>(ASubtitle);
    if (!label)
        return;
    const QString cleaned = CleanSubtitle(AText);
    if (label->text() != cleaned)
        label->setText(cleaned);
    TAppLayoutItem* item = TAppLayoutGroup::FindItem(label);
    const bool redundant = IsRedundantSubtitle(cleaned);
    if (!redundant) {
        if (item)
            item->SetVisible(true);
        else
            label->setVisible(true);
    } else if (cleaned != AText) {
        if (item)
            item->SetVisible(false);
        else
            label->setVisible(false);
    }
}

bool CompactHeader(QWidget* AForm)
{
    if (!AForm || AForm == AppMainWindow())
        return false;
    bool changed = false;
    // The logo goes; a window without one (the message dialog) keeps the header it was built with.
    auto* logo = Named<QWidget>(AForm, "imgLogo");
    TAppLayoutItem* logoItem = TAppLayoutGroup::FindItem(logo);
    if (!logoItem)
        return false;
    if (logoItem->IsVisible()) {
        logoItem->SetVisible(false);
        changed = true;
    }
    auto* title = Named<QLabel>(AForm, "lblTitle");
    TAppLayoutItem* titleItem = TAppLayoutGroup::FindItem(title);
    if (!titleItem)
        return changed;
    TAppLayoutGroup* group = titleItem->Group();
    TAppLayoutItem* subtitleItem = nullptr;
    for (const auto& item : group->Items())
        if (item.get() != titleItem && qobject_cast<QLabel*>(item->Control())) {
            subtitleItem = item.get();
            break;
        }

    // 13 points at 100 %, in proportion at the other scales; not rounded to whole points, so the
    // title keeps its proportion to the window's font when the scale changes back and forth.
    const double largest = qMax(13.0 * FormScalePercent(AForm) / 100.0, 8.0);
    if (title->font().pointSizeF() > largest + 0.01) {
        QFont font = title->font();
        font.setPointSizeF(largest);
        title->setFont(font);
        changed = true;
    }
    if (group->Direction() != ldHorizontal) {
        group->SetDirection(ldHorizontal);
        changed = true;
    }
    // The title as wide as its text, the subtitle taking the rest, both on one baseline.
    if (titleItem->AlignHorz() != ahLeft || titleItem->AlignVert() != avBottom) {
        titleItem->SetAlignHorz(ahLeft);
        titleItem->SetAlignVert(avBottom);
        changed = true;
    }
    if (!subtitleItem)
        return changed;
    auto* subtitle = static_cast<QLabel*>(subtitleItem->Control());
    if (subtitleItem->AlignHorz() != ahClient || subtitleItem->AlignVert() != avBottom) {
        subtitleItem->SetAlignHorz(ahClient);
        subtitleItem->SetAlignVert(avBottom);
        changed = true;
    }
    const int offset = qMax(title->fontMetrics().descent() - subtitle->fontMetrics().descent(), 0);
    if (subtitle->contentsMargins().bottom() != offset) {
        subtitle->setContentsMargins(0, 0, 0, offset);
        changed = true;
    }
    const QString cleaned = CleanSubtitle(subtitle->text());
    if (cleaned != subtitle->text()) {
        subtitle->setText(cleaned);
        changed = true;
    }
    const bool visible = !IsRedundantSubtitle(subtitle->text());
    if (subtitleItem->IsVisible() != visible) {
        subtitleItem->SetVisible(visible);
        changed = true;
    }
    TSubtitleHook::Attach(subtitle);
    return changed;
}
