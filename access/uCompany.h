#pragma once
// The company record every layer passes by value, its kind, its normalisation and its
// validation with the Polish identifiers NIP, REGON and BDO.

#include "foundation/uAppException.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <functional>

ORVELA_EXCEPTION(ECompanyError, EAppException);

enum TCompanyKind
{
    ckBusiness,
    ckRevenueRecords
};

struct TCompany
{
    int Id = 0;
    TCompanyKind Kind = ckBusiness;
    QString ShortName;
    QString Name;
    QString Nip;
    QString Regon;
    QString Bdo;
    QString Email;
    QString FirstName;
    QString LastName;
    QDateTime BirthDate;
    QString Phone;
    QString AddressLine1;
    QString AddressLine2;
    QString CorrAddressLine1;
    QString CorrAddressLine2;
    QString Voivodeship;
    QString County;
    QString Commune;
    QDateTime StartDate;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;
    QString ZusShortName;

    bool HasId() const { return Id != 0; }
    // "123-456-32-18" for ten digits; otherwise the digits as they are.
    QString FormattedNip() const;
    bool operator==(const TCompany&) const = default;
};

using TCompanies = QList<TCompany>;

enum TCompanyField
{
    cpfNone,
    cpfKind,
    cpfShortName,
    cpfName,
    cpfNip,
    cpfEmail,
    cpfFirstName,
    cpfLastName,
    cpfBirthDate,
    cpfPhone,
    cpfAddressLine1,
    cpfAddressLine2,
    cpfRegon,
    cpfStartDate,
    cpfBdo,
    cpfCorrAddressLine1,
    cpfCorrAddressLine2,
    cpfVoivodeship,
    cpfCounty,
    cpfCommune,
    cpfZusShortName
};

struct TCompanyValidationResult
{
    TCompanyField Field = cpfNone;
    QString Message;
    bool HasError() const { return !Message.isEmpty(); }
};

// Which companies the signed-in user may see; the shell supplies it.
using TCompanyFilterFunc = std::function<bool(const TCompany&)>;

// The application's own wording of the kinds, by kind; an empty caption falls back to the
// built-in text. Set once at the program's start.
const std::array<QString, 2>& CompanyKindCaptions();
void SetCompanyKindCaptions(const std::array<QString, 2>& ACaptions);

int CompanyKindValue(TCompanyKind AKind);
// Raises EArgumentOutOfRangeException "Nieznany rodzaj firmy: %d." for a value other than 1 or 2.
TCompanyKind CompanyKindFromValue(int AValue);
QString CompanyKindText(TCompanyKind AKind);
void InitCompany(TCompany& ACompany, TCompanyKind AKind);
TCompany NormalizeCompany(const TCompany& ACompany);
QString CompanyIdentity(const TCompany& ACompany);
int CompanyListCount(const TCompanies& AList);
void AddCompanyToList(TCompanies& AList, const TCompany& ACompany);
int IndexOfCompany(const TCompanies& AList, int AId);
TCompanyValidationResult CompanyValidationError(TCompanyField AField, const QString& AMessage);
QString DigitsOnly(const QString& AText);
bool IsValidNip(const QString& AText);
bool IsValidEmail(const QString& AText);
int RegonCheckDigit(const QString& ADigits, const QList<int>& AWeights);
bool IsValidRegon(const QString& AText);
bool IsValidBdo(const QString& AText);
// Validates the normalised copy; AToday replaces today's date in tests.
TCompanyValidationResult ValidateCompany(const TCompany& ACompany, const QDate& AToday = QDate());
