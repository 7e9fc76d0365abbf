/*
 * Turns a company record into the three text cells of a list row, with the identity cell chosen by
 * the company's kind.
 */
#include "uCompanyListModel.h"

TCompanyListModel::TCompanyListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    // The order must match TColumn, because Value casts the column number straight to that enum.
    SetColumns({ListColumn(QStringLiteral("Firma"), vtString, 160),
                ListColumn(QStringLiteral("NIP / e-mail"), vtString, 140),
                ListColumn(QStringLiteral("Rodzaj"), vtString, 130)});
}

QString TCompanyListModel::IdentityText(const TCompany& ACompany)
{
    if (ACompany.Kind == ckRevenueRecords)
        return ACompany.Email;
    return QStringLiteral("NIP ") + ACompany.FormattedNip();
}

TAppCell TCompanyListModel::Value(const TCompany& ACompany, int AColumn) const
{
    switch (TColumn(AColumn)) {
    case ccShortName:
        return ACompany.ShortName;
    case ccIdentity:
        return IdentityText(ACompany);
    case ccKind:
        return CompanyKindText(ACompany.Kind);
    }
    return {};
}
