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
#include "ui/uAppFieldTable.h"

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

    TAppFieldTable<TCompany, TCompanyField> FFields;
    QComboBox* cbKind = nullptr;
    QLineEdit* edShortName = nullptr;
    QLineEdit* edNip = nullptr;
    QLineEdit* edBdo = nullptr;
    QPushButton* btnRegistry = nullptr;
};
