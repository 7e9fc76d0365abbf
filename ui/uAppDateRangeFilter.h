#pragma once
// The date filter strip of list windows: an optional choice of which date to filter by ("Data:"),
// a preset ("Bieżący miesiąc", ...) and the two ends ("Od:", "Do:"), built into one of the
// window's layout groups. The window reads Range() (and DateKind()) whenever Changed() comes, and
// reads the initial range itself: building the strip reports nothing.
//
//   TAppLayoutGroup* strip = TAppDateRangeFilter::AddPanel(Body(), 0);
//   FDates = new TAppDateRangeFilter(this, strip, "Okres:", drpThisMonth, {"Utworzenia", "Wykonania"});
//   connect(FDates, &TAppDateRangeFilter::Changed, this, [this] { Reload(); });
//
// Typing an end that crosses the other end moves the other end along, so the range never turns
// inside out; any typed end shows the preset "Inny zakres".

#include "uAppDateRange.h"

#include <QDate>
#include <QObject>
#include <QStringList>

class QComboBox;
class QWidget;
class TAppDateEdit;
class TAppLayoutGroup;

class TAppDateRangeFilter : public QObject
{
    Q_OBJECT
public:
    // A missing group raises EArgumentNilException. Fewer than two date kinds show no "Data:"
    // choice. A null ATodayDate stands for the current date; the presets count from that day.
    TAppDateRangeFilter(QWidget* AOwner, TAppLayoutGroup* AGroup, const QString& APresetCaption,
                        TAppDateRangePreset AInitialPreset, const QStringList& ADateKinds = {},
                        const QDate& AToday = QDate());

    // What the ends show; an empty end is open.
    TAppDateRange Range() const;
    // Shows the range (preset "Wszystkie daty" for all, otherwise "Inny zakres") and reports once.
    void SetRange(const TAppDateRange& ARange);
    // The preset chosen; drpCustom when none is.
    TAppDateRangePreset Preset() const;
    // Shows the preset and, except for drpCustom, its days; reports once.
    void SetPreset(TAppDateRangePreset APreset);
    // The date kind chosen, by its position; 0 without a "Data:" choice.
    int DateKind() const;
    // Ignored without a "Data:" choice, for the kind already chosen and for one out of range.
    void SetDateKind(int AKind);
    QDate Today() const { return FToday; }

    // As if the user typed the end.
    void SetDateFrom(const QDate& ADate);
    void SetDateTo(const QDate& ADate);

    QComboBox* KindCombo() const { return FKind; }
    QComboBox* PresetCombo() const { return FPreset; }
    TAppDateEdit* FromEdit() const { return FFrom; }
    TAppDateEdit* ToEdit() const { return FTo; }

    // A group for a strip: a horizontal panel across the parent's width, at AIndex among the
    // parent's items (at the end when negative).
    static TAppLayoutGroup* AddPanel(TAppLayoutGroup* AParent, int AIndex);

Q_SIGNALS:
    void Changed();

private:
    void EndEdited(bool AFrom);
    void ReportChange();

    QComboBox* FKind = nullptr;
    QComboBox* FPreset = nullptr;
    TAppDateEdit* FFrom = nullptr;
    TAppDateEdit* FTo = nullptr;
    QDate FToday;
    int FUpdating = 0;
};
