#pragma once
// The company choice: after sign-in the user works in one company of the database. The window
// lists the companies the signed-in user may use and returns the chosen one. An administrator
// can also add a company ("Nowa firma") or change the data of the selected one ("Dane firmy")
// in the company editor; other users only choose among the companies given to them.
//
//   TCompany company = session.Company; // preselected when still listed
//   if (TfrmCompanySelect::Execute(&companies, company, nullptr, filter, user.IsAdmin))
//       ...;

#include "uCompanyForm.h"
#include "uCompanyListModel.h"

#include "access/uCompany.h"
#include "ui/uAppCodeForm.h"

#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class TCompanyRepository;

class TfrmCompanySelect : public TAppCodeForm
{
    Q_OBJECT
public:
    explicit TfrmCompanySelect(QWidget* AOwner = nullptr);

    // Shows the window modally with ACompany preselected; true with ACompany the chosen company,
    // false (ACompany unchanged) when the user cancelled. ACanManage offers adding and editing
    // companies (administrators). Errors of the store while listing leave the call.
    static bool Execute(TCompanyRepository* ARepository, TCompany& ACompany,
                        const TCompanyRegistryLookupFunc& ARegistryLookup, const TCompanyFilterFunc& AFilter,
                        bool ACanManage);

    void Initialize(TCompanyRepository* ARepository, int ASelectedId);
    void LoadCompanies(int ASelectedId);
    void SelectById(int AId);
    // The company of the focused row; false and a cleared record when none is focused.
    bool SelectedCompany(TCompany& ACompany) const;
    void UpdateInfo();

    bool AddCompany();
    bool EditSelected();
    bool ConfirmSelection();

    // Which companies the user may see; none shows every company.
    void SetFilter(TCompanyFilterFunc AFilter) { FFilter = std::move(AFilter); }
    void SetRegistryLookup(TCompanyRegistryLookupFunc ALookup) { FRegistryLookup = std::move(ALookup); }
    // The company editor; by default the editor window over this window's store. Empty: the
    // user may not add or change companies, and their buttons are hidden.
    void SetEditCompanyFunc(TCompanyEditFunc AEdit);
    bool CanManage() const { return bool(FEditCompany); }

    // The companies listed, in the list's order.
    const TCompanies& Companies() const { return FCompanies->Records(); }
    int HiddenCount() const { return FHiddenCount; }

    TAppListView* Grid() const { return grdCompanies; }
    QPushButton* CloseButton() const { return btnCancel; }
    QLabel* InfoLabel() const { return lblInfo; }

protected:
    void ThemeChanged() override;
    QWidget* InitialFocusControl() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildControls();
    void ChooseAndClose();
    // The identity and kind columns as wide as their texts; the name takes the rest.
    void FitColumns();

    TCompanyRepository* FRepository = nullptr;
    TCompanyListModel* FCompanies = nullptr;
    TCompanyEditFunc FEditCompany;
    TCompanyRegistryLookupFunc FRegistryLookup;
    TCompanyFilterFunc FFilter;
    QList<int> FAddedIds;
    int FHiddenCount = 0;

    TAppListView* grdCompanies = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* btnChoose = nullptr;
    QPushButton* btnCancel = nullptr;
};
