#pragma once
// The list of companies as the company choice shows it: the short name, the identity (the NIP of
// a business, the e-mail address of revenue records) and the kind, one row per company with its
// id (AppListIdRole).

#include "access/uCompany.h"
#include "ui/uAppListModel.h"

class TCompanyListModel : public TAppRecordListModel<TCompany>
{
public:
    enum TColumn
    {
        ccShortName,
        ccIdentity,
        ccKind
    };

    explicit TCompanyListModel(QObject* AParent = nullptr);

    // "NIP 123-456-32-18" for a business, the e-mail address for revenue records.
    static QString IdentityText(const TCompany& ACompany);

protected:
    TAppCell Value(const TCompany& ACompany, int AColumn) const override;
};
