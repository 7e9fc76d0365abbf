/*
 * Builds the strip's controls and keeps the preset and the two ends in step. A preset writes both
 * ends, while an edited end switches the preset to drpCustom. Both paths set controls whose own
 * signals lead back here, so each change by code runs under a counter that mutes those signals and
 * then makes one call to ReportChange. Range() is read from the edits each time, so no second copy
 * of the range can go stale.
 */
#include "uAppDateRangeFilter.h"

#include "uAppControls.h"
#include "uAppLayout.h"

#include "foundation/uAppException.h"

#include <QComboBox>

namespace {

constexpr int KindWidth = 110;   // at 100 %
constexpr int PresetWidth = 140; // at 100 %
constexpr int DateWidth = 110;   // at 100 %
constexpr int PresetRows = 10;

// Holds back the reports of change (and the edits' own change events) while code sets controls.
class TUpdateScope
{
public:
    // A counter rather than a flag, because scopes nest: the constructor's scope is still open
    // when SetPreset opens and closes its own, and reports must stay muted after that.
    explicit TUpdateScope(int& ACounter) : FCounter(ACounter) { ++FCounter; }
    ~TUpdateScope() { --FCounter; }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    int& FCounter;
};

} // namespace

TAppDateRangeFilter::TAppDateRangeFilter(QWidget* AOwner, TAppLayoutGroup* AGroup,
                                         const QString& APresetCaption, TAppDateRangePreset AInitialPreset,
                                         const QStringList& ADateKinds, const QDate& AToday)
    : QObject(AOwner)
{
    if (!AGroup)
        throw EArgumentNilException(QStringLiteral("Filtr dat wymaga grupy układu okna."));
    // This scope lasts to the end of the constructor, so the SetPreset call at the bottom fills
    // the controls but its ReportChange emits nothing.
    const TUpdateScope updating(FUpdating);
    FToday = AToday.isValid() ? AToday : QDate::currentDate();

    if (ADateKinds.size() > 1) {
        FKind = new QComboBox(AOwner);
        FKind->setObjectName(QStringLiteral("cmbDateKind"));
        FKind->addItems(ADateKinds);
        FKind->setCurrentIndex(0);
        FKind->setFixedWidth(KindWidth);
        AGroup->AddItem(FKind, QStringLiteral("Data:"), ahLeft, avTop);
        connect(FKind, &QComboBox::currentIndexChanged, this, [this] { ReportChange(); });
    }

    FPreset = new QComboBox(AOwner);
    FPreset->setObjectName(QStringLiteral("cmbDatePreset"));
    FPreset->addItems(DateRangePresetCaptions());
    FPreset->setMaxVisibleItems(PresetRows);
    FPreset->setFixedWidth(PresetWidth);
    AGroup->AddItem(FPreset, APresetCaption, ahLeft, avTop);
    // The index is cast straight to the enum, so the captions must keep the order of
    // TAppDateRangePreset. The combo reports -1 when nothing is selected, which is ignored.
    connect(FPreset, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        // "Inny zakres" is what typed ends show; choosing it alone changes no day.
        if (FUpdating == 0 && AIndex >= 0 && AIndex != drpCustom)
            SetPreset(TAppDateRangePreset(AIndex));
    });

    FFrom = new TAppDateEdit(AOwner);
    FFrom->setObjectName(QStringLiteral("edtDateFrom"));
    FFrom->setFixedWidth(DateWidth);
    AGroup->AddItem(FFrom, QStringLiteral("Od:"), ahLeft, avTop);
    connect(FFrom, &TAppDateEdit::DateChanged, this, [this] { EndEdited(true); });

    FTo = new TAppDateEdit(AOwner);
    FTo->setObjectName(QStringLiteral("edtDateTo"));
    FTo->setFixedWidth(DateWidth);
    AGroup->AddItem(FTo, QStringLiteral("Do:"), ahLeft, avTop);
    connect(FTo, &TAppDateEdit::DateChanged, this, [this] { EndEdited(false); });

    SetPreset(AInitialPreset);
}

TAppDateRange TAppDateRangeFilter::Range() const
{
    return TAppDateRange::Make(FFrom->Date(), FTo->Date());
}

void TAppDateRangeFilter::SetRange(const TAppDateRange& ARange)
{
    {
        const TUpdateScope updating(FUpdating);
        FPreset->setCurrentIndex(ARange.IsAll() ? drpAll : drpCustom);
        FFrom->SetDate(ARange.DateFrom);
        FTo->SetDate(ARange.DateTo);
    }
    // The inner block has to end first: while its scope is alive the counter is above zero and
    // ReportChange would stay silent. SetPreset, SetDateKind and EndEdited follow the same
    // pattern.
    ReportChange();
}

TAppDateRangePreset TAppDateRangeFilter::Preset() const
{
    const int index = FPreset->currentIndex();
    // An index of -1, with nothing selected, falls outside the enum and reads as drpCustom.
    return index >= drpAll && index <= drpCustom ? TAppDateRangePreset(index) : drpCustom;
}

void TAppDateRangeFilter::SetPreset(TAppDateRangePreset APreset)
{
    {
        const TUpdateScope updating(FUpdating);
        FPreset->setCurrentIndex(APreset);
        // For drpCustom the ends keep the days they show, since ForPreset would return an open
        // range and empty both.
        if (APreset != drpCustom) {
            const TAppDateRange range = TAppDateRange::ForPreset(APreset, FToday);
            FFrom->SetDate(range.DateFrom);
            FTo->SetDate(range.DateTo);
        }
    }
    ReportChange();
}

int TAppDateRangeFilter::DateKind() const
{
    return FKind && FKind->currentIndex() > 0 ? FKind->currentIndex() : 0;
}

void TAppDateRangeFilter::SetDateKind(int AKind)
{
    // DateKind() is 0 without the combo, so the combo is tested on its own before its count is
    // read.
    if (!FKind || AKind == DateKind() || AKind < 0 || AKind >= FKind->count())
        return;
    {
        const TUpdateScope updating(FUpdating);
        FKind->setCurrentIndex(AKind);
    }
    ReportChange();
}

void TAppDateRangeFilter::SetDateFrom(const QDate& ADate)
{
    // No update scope is opened here, so a DateChanged from the edit reaches EndEdited like a
    // typed date.
    FFrom->SetDate(ADate);
}

void TAppDateRangeFilter::SetDateTo(const QDate& ADate)
{
    FTo->SetDate(ADate);
}

void TAppDateRangeFilter::EndEdited(bool AFrom)
{
    // Ends written by SetRange, SetPreset or the correction below also raise DateChanged; they
    // stop here, so the preset is not overwritten and nothing recurses.
    if (FUpdating > 0)
        return;
    {
        const TUpdateScope updating(FUpdating);
        FPreset->setCurrentIndex(drpCustom);
        const QDate from = FFrom->Date();
        const QDate to = FTo->Date();
        // The end typed last wins: the other end follows it.
        if (from.isValid() && to.isValid() && from > to) {
            // With 31.05 in the second edit, typing 10.06 in the first moves the second to 10.06,
            // leaving a range of one day. An open end is never moved.
            if (AFrom)
                FTo->SetDate(from);
            else
                FFrom->SetDate(to);
        }
    }
    ReportChange();
}

void TAppDateRangeFilter::ReportChange()
{
    if (FUpdating == 0)
        Q_EMIT Changed();
}

TAppLayoutGroup* TAppDateRangeFilter::AddPanel(TAppLayoutGroup* AParent, int AIndex)
{
    if (!AParent)
        throw EArgumentNilException(QStringLiteral("Filtr dat wymaga grupy układu okna."));
    auto* panel = new TAppLayoutGroup(ldHorizontal, QString(), AParent);
    panel->SetPanel(true);
    TAppLayoutItem* item = AParent->AddItem(panel, QString(), ahClient, avTop);
    if (AIndex >= 0)
        AParent->MoveItem(item, AIndex);
    return panel;
}
