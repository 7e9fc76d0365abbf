#pragma once
// An editor's fields as one table. Each entry ties a control to what it edits in the record: how
// the record is shown in it, how it is read back, when the user may change it and which
// validation errors point to it. Showing, reading, making read-only and focusing an error run
// over the table, so a field is written once, where its control is built:
//
//   TAppFieldTable<TProject, TProjectField> FFields;
//
//   FFields.Text(AddText(names, "edCode", "Kod:", 20, 120), &TProject::Code).Error(pjfCode);
//   FFields.Money(AddNumber(rates, "neClientRate", "Stawka:", 2, 110), &TProject::ClientRate)
//       .Error(pjfRates)
//       .Guard([this] { return FAccess.CanEditBilling(); });
//
//   FFields.Show(FProject);                        // every control shows the record
//   TProject edited = FProject;
//   FFields.Read(edited);                          // what the controls hold, over the record
//   FFields.SetEditable(this, FCanEdit);           // read-only: every field disabled
//   FFields.FocusError(this, validation.Field);    // its tab brought up, its control focused
//
// Showing leaves the controls' signals alone: a window that reacts to changes of its fields
// guards those reactions while it shows a record, as it would setting the controls one by one,
// and works out what depends on the fields once after Show. A guarded field the user may not
// change keeps the record's value: it is disabled and never read, whatever its control shows. The
// entries are shown and read in the order they were added, so a field whose reading depends on
// another (a kind that decides which numbers count) is added after it.

#include "uAppCodeForm.h"
#include "uAppControls.h"

#include "foundation/uCurrency.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Brings up every tab page that holds the control, then focuses it; false (nothing changed) when
// one of those pages is a tab the user does not see, and false when the control cannot take the
// focus.
bool FocusFieldControl(TAppCodeForm* AForm, QWidget* AControl);

template <typename TRecord, typename TField = int> class TAppFieldTable
{
public:
    using TShow = std::function<void(const TRecord&)>;
    using TRead = std::function<void(TRecord&)>;
    using TCondition = std::function<bool()>;

    class TEntry
    {
    public:
        // A validation error of AField points to this control (only while ACondition holds, when
        // given; otherwise a later entry of the field is taken).
        TEntry& Error(TField AField, TCondition ACondition = {})
        {
            FErrors.push_back({AField, std::move(ACondition)});
            return *this;
        }
        // The user may change the field only while AGuard holds; otherwise it is disabled and
        // the record keeps its value.
        TEntry& Guard(TCondition AGuard)
        {
            FGuard = std::move(AGuard);
            return *this;
        }
        // Enabled only while ACondition holds as well; read whatever it holds.
        TEntry& EnabledWhen(TCondition ACondition)
        {
            FEnabledWhen = std::move(ACondition);
            return *this;
        }
        // Focused in place of the control on an error (the edit inside a compound control).
        TEntry& FocusOn(QWidget* AControl)
        {
            FFocus = AControl;
            return *this;
        }
        QWidget* Control() const { return FControl; }

    private:
        friend class TAppFieldTable;
        struct TError
        {
            TField Field;
            TCondition Condition;
        };
        bool Guarded() const { return FGuard && !FGuard(); }
        bool Points(TField AField) const
        {
            for (const TError& error : FErrors)
                if (error.Field == AField && (!error.Condition || error.Condition()))
                    return true;
            return false;
        }

        QWidget* FControl = nullptr;
        QWidget* FFocus = nullptr;
        TShow FShow;
        TRead FRead;
        TCondition FGuard;
        TCondition FEnabledWhen;
        std::vector<TError> FErrors;
    };

    // A field of its own kind: AShow puts the record's value into the control, ARead takes the
    // control's value into the record.
    TEntry& Add(QWidget* AControl, TShow AShow, TRead ARead)
    {
        TEntry& entry = FEntries.emplace_back();
        entry.FControl = AControl;
        entry.FShow = std::move(AShow);
        entry.FRead = std::move(ARead);
        return entry;
    }
    TEntry& Text(QLineEdit* AEdit, QString TRecord::*AMember)
    {
        return Add(
            AEdit, [AEdit, AMember](const TRecord& ARecord) { AEdit->setText(ARecord.*AMember); },
            [AEdit, AMember](TRecord& ARecord) { ARecord.*AMember = AEdit->text(); });
    }
    TEntry& Memo(QPlainTextEdit* AMemo, QString TRecord::*AMember)
    {
        return Add(
            AMemo, [AMemo, AMember](const TRecord& ARecord) { AMemo->setPlainText(ARecord.*AMember); },
            [AMemo, AMember](TRecord& ARecord) { ARecord.*AMember = AMemo->toPlainText(); });
    }
    TEntry& Check(QCheckBox* ACheck, bool TRecord::*AMember)
    {
        return Add(
            ACheck, [ACheck, AMember](const TRecord& ARecord) { ACheck->setChecked(ARecord.*AMember); },
            [ACheck, AMember](TRecord& ARecord) { ARecord.*AMember = ACheck->isChecked(); });
    }
    TEntry& Money(TAppMoneyEdit* AEdit, Currency TRecord::*AMember)
    {
        return Add(
            AEdit, [AEdit, AMember](const TRecord& ARecord) { AEdit->SetValue(ARecord.*AMember); },
            [AEdit, AMember](TRecord& ARecord) { ARecord.*AMember = AEdit->Value(); });
    }
    // A date that is not valid shows as an empty edit.
    TEntry& Date(TAppDateEdit* AEdit, QDate TRecord::*AMember)
    {
        return Add(
            AEdit, [AEdit, AMember](const TRecord& ARecord) { AEdit->SetDate(ARecord.*AMember); },
            [AEdit, AMember](TRecord& ARecord) { ARecord.*AMember = AEdit->Date(); });
    }
    // A value of an enumeration shown as the combo's item of that position. With no item chosen
    // the record takes AUnchosen when given, and otherwise keeps its value.
    template <typename TEnum>
    TEntry& Index(QComboBox* ACombo, TEnum TRecord::*AMember, std::optional<TEnum> AUnchosen = std::nullopt)
    {
        return Add(
            ACombo,
            [ACombo, AMember](const TRecord& ARecord) { ACombo->setCurrentIndex(int(ARecord.*AMember)); },
            [ACombo, AMember, AUnchosen](TRecord& ARecord) {
                if (ACombo->currentIndex() >= 0)
                    ARecord.*AMember = TEnum(ACombo->currentIndex());
                else if (AUnchosen)
                    ARecord.*AMember = *AUnchosen;
            });
    }

    void Show(const TRecord& ARecord) const
    {
        for (const TEntry& entry : FEntries)
            entry.FShow(ARecord);
    }
    void Read(TRecord& ARecord) const
    {
        for (const TEntry& entry : FEntries)
            if (!entry.Guarded())
                entry.FRead(ARecord);
    }

    // Every field enabled as its guard and condition allow while AEditable; all disabled otherwise.
    void SetEditable(TAppCodeForm* AForm, bool AEditable)
    {
        FEditable = AEditable;
        UpdateEnabled(AForm);
    }
    // Again after a guard or condition may have changed.
    void UpdateEnabled(TAppCodeForm* AForm) const
    {
        for (const TEntry& entry : FEntries)
            AForm->SetControlEnabled(entry.FControl, FEditable && !entry.Guarded() &&
                                                         (!entry.FEnabledWhen || entry.FEnabledWhen()));
    }

    // The control a validation error of the field points to; none when no entry takes it.
    QWidget* ControlOf(TField AField) const
    {
        for (const TEntry& entry : FEntries)
            if (entry.Points(AField))
                return entry.FFocus ? entry.FFocus : entry.FControl;
        return nullptr;
    }
    // Shows the field's control (its tab brought up) and focuses it; false when no entry takes
    // the field or its tab is one the user does not see.
    bool FocusError(TAppCodeForm* AForm, TField AField) const
    {
        QWidget* control = ControlOf(AField);
        return control && FocusFieldControl(AForm, control);
    }

private:
    // References handed out by Add stay valid as entries are added.
    std::deque<TEntry> FEntries;
    bool FEditable = true;
};
