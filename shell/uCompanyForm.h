#pragma once
// The company editor: kind, names, tax and registry numbers, owner, address and correspondence
// address of one company. It checks the data with the company rules, saves through the company
// store and hands back the stored record. A lookup function, when the caller supplies one,
// fills the form from public business registries by the company's NIP.
//
//   TCompany company;
//   InitCompany(company, ckBusiness);
//   if (TfrmCompany::Execute(company, &companies))
//       ...; // company is the stored record, with its id

#include "access/uCompany.h"
#include "ui/uAppCodeForm.h"

#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class TCompanyRepository;

// Fills the company (shown in the form, normalised) from the registries by its NIP; true when
// data were found and written into it. AMessage is for the user either way.
using TCompanyRegistryLookupFunc = std::function<bool(TCompany& ACompany, QString& AMessage)>;
// Opens the editor for a company; true when it was saved (the record is then the stored one).
using TCompanyEditFunc = std::function<bool(TCompany& ACompany)>;

class TfrmCompany : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmCompany(QWidget* AOwner = nullptr);

    // Shows the editor modally; true when it saved, and ACompany is then the saved record.
    // Without a store the edited record is handed back unsaved.
    static bool Execute(TCompany& ACompany, TCompanyRepository* ARepository,
                        const TCompanyRegistryLookupFunc& ARegistryLookup = TCompanyRegistryLookupFunc());

    void Initialize(const TCompany& ACompany, TCompanyRepository* ARepository);
    // "Pobierz z rejestrów" is shown exactly when a lookup is set.
    void SetRegistryLookup(TCompanyRegistryLookupFunc ALookup);

    // The record built from the controls, normalised.
    TCompany EditedCompany() const;
    // Validates and saves; a refusal goes to the status line and leaves the window open.
    bool Save();
    bool FetchFromRegistry();
    // The record being edited; after a successful save, the stored one.
    const TCompany& Company() const { return FCompany; }

    // The control a validation error of the field points to; none for cpfNone.
    QWidget* FieldControl(TCompanyField AField) const;

    QComboBox* KindCombo() const { return cbKind; }
    QLineEdit* ShortNameEdit() const { return edShortName; }
    QLineEdit* NameEdit() const { return edName; }
    QLineEdit* NipEdit() const { return edNip; }
    QLineEdit* ZusShortNameEdit() const { return FZusShortName; }
    QLineEdit* BdoEdit() const { return edBdo; }
    TAppDateEdit* StartDateEdit() const { return deStartDate; }
    QLineEdit* EmailEdit() const { return edEmail; }
    TAppDateEdit* BirthDateEdit() const { return deBirthDate; }
    QLineEdit* AddressLine1Edit() const { return edAddressLine1; }
    QPushButton* RegistryButton() const { return btnRegistry; }
    QPushButton* SaveButton() const { return btnSave; }
    QPushButton* CloseButton() const { return btnCancel; }

protected:
    QWidget* InitialFocusControl() override;

private:
    void BuildControls();
    void ShowCompany(const TCompany& ACompany);
    void UpdateKindItems();
    TCompanyKind SelectedKind() const;

    TCompany FCompany;
    TCompanyRepository* FRepository = nullptr;
    TCompanyRegistryLookupFunc FRegistryLookup;
    QLineEdit* FZusShortName = nullptr;

    QComboBox* cbKind = nullptr;
    QLineEdit* edShortName = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edNip = nullptr;
    QLineEdit* edRegon = nullptr;
    QLineEdit* edBdo = nullptr;
    TAppDateEdit* deStartDate = nullptr;
    QLineEdit* edEmail = nullptr;
    QPushButton* btnRegistry = nullptr;
    QLineEdit* edFirstName = nullptr;
    QLineEdit* edLastName = nullptr;
    TAppDateEdit* deBirthDate = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edAddressLine1 = nullptr;
    QLineEdit* edAddressLine2 = nullptr;
    QLineEdit* edVoivodeship = nullptr;
    QLineEdit* edCounty = nullptr;
    QLineEdit* edCommune = nullptr;
    QLineEdit* edCorrAddressLine1 = nullptr;
    QLineEdit* edCorrAddressLine2 = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};
