#include "uCompanyForm.h"

#include "uCommandGuard.h"

#include "access/uCompanyRepository.h"
#include "ui/uAppControls.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 640;
constexpr int ClientHeight = 600;
constexpr int MinimumWidth = 560;
constexpr int MinimumHeight = 420;
constexpr int KindWidth = 260;
constexpr int WideEditWidth = 260;
constexpr int NumberEditWidth = 160;
constexpr int NameEditWidth = 220;
constexpr int DateWidth = 130;
constexpr int RegionEditWidth = 220;
constexpr int RegistryButtonWidth = 190;
constexpr int FooterButtonWidth = 110;

QDateTime DateValue(const TAppDateEdit* AEdit)
{
    return AEdit->IsEmpty() ? QDateTime() : AEdit->Date().startOfDay();
}

QDate DateOf(const QDateTime& AValue)
{
    return AValue.isValid() ? AValue.date() : QDate();
}

} // namespace

TfrmCompany::TfrmCompany(QWidget* AOwner) : TAppCodeForm(AOwner, QStringLiteral("Firma"))
{
    setObjectName(QStringLiteral("frmCompany"));
    resize(ClientWidth, ClientHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);
    BuildControls();
    InitCompany(FCompany, ckBusiness);
    SetControlVisible(btnRegistry, false);
    Initialize(FCompany, nullptr);
}

void TfrmCompany::BuildControls()
{
    TAppLayoutGroup* columns = AddPanel(Body(), ldHorizontal);
    columns->setObjectName(QStringLiteral("grpColumns"));
    columns->SetSpacing(12, 0);
    TAppLayoutGroup* left = AddPanel(columns, ldVertical);
    TAppLayoutGroup* right = AddPanel(columns, ldVertical);
    left->OwnItem()->SetAlignHorz(ahClient);
    right->OwnItem()->SetAlignHorz(ahClient);

    TAppLayoutGroup* company = AddGroup(left, QStringLiteral("Firma"), ldVertical);
    company->setObjectName(QStringLiteral("grpCompany"));
    cbKind = AddCombo(company, QStringLiteral("Rodzaj:"),
                      {CompanyKindText(ckBusiness), CompanyKindText(ckRevenueRecords)}, KindWidth);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { UpdateKindItems(); });
    edShortName = AddText(company, QStringLiteral("Nazwa skrócona:"), 100, WideEditWidth);
    edShortName->setObjectName(QStringLiteral("edShortName"));
    edShortName->setToolTip(QStringLiteral("Nazwa pokazywana na liście firm i w pasku stanu"));
    edName = AddText(company, QStringLiteral("Pełna nazwa:"), 512);
    edName->setObjectName(QStringLiteral("edName"));
    edNip = AddText(company, QStringLiteral("NIP:"), 20, NumberEditWidth);
    edNip->setObjectName(QStringLiteral("edNip"));
    edRegon = AddText(company, QStringLiteral("REGON:"), 17, NumberEditWidth);
    edRegon->setObjectName(QStringLiteral("edRegon"));
    edRegon->setToolTip(QStringLiteral("REGON firmy - 9 lub 14 cyfr, opcjonalny (np. deklaracje ZUS)"));
    FZusShortName = AddText(company, QStringLiteral("Nazwa skrócona w ZUS:"), 31, WideEditWidth);
    FZusShortName->setObjectName(QStringLiteral("edZusShortName"));
    FZusShortName->setToolTip(QStringLiteral(
        "Nazwa skrócona płatnika tak jak w ZUS (PUE/eZUS - dane płatnika), do 31 znaków - trafia do "
        "plików KEDU (DRA, zgłoszenia); inna niż w ZUS - ePłatnik przy imporcie tworzy ZUS ZIPA. "
        "Puste - nazwa skrócona firmy."));
    edBdo = AddText(company, QStringLiteral("Numer BDO:"), 11, NumberEditWidth);
    edBdo->setObjectName(QStringLiteral("edBdo"));
    edBdo->setToolTip(QStringLiteral(
        "Numer rejestrowy BDO - 9 cyfr, opcjonalny; firma wpisana do rejestru BDO podaje go na fakturach"));
    deStartDate = AddDate(company, QStringLiteral("Rozpoczęcie działalności:"));
    deStartDate->setObjectName(QStringLiteral("deStartDate"));
    deStartDate->setFixedWidth(DateWidth);
    deStartDate->setToolTip(
        QStringLiteral("Data rozpoczęcia działalności (CEIDG) - np. nowa działalność w rozliczeniach PIT"));
    edEmail = AddText(company, QStringLiteral("E-mail:"), 255, WideEditWidth);
    edEmail->setObjectName(QStringLiteral("edEmail"));
    btnRegistry = AddButton(
        company, QStringLiteral("Pobierz z rejestrów"), aiDownload,
        [this] { RunCommand([this] { FetchFromRegistry(); }); }, RegistryButtonWidth);
    btnRegistry->setObjectName(QStringLiteral("btnRegistry"));
    btnRegistry->setToolTip(
        QStringLiteral("Nazwa, właściciel, adres, REGON i data rozpoczęcia działalności z CEIDG, "
                       "REGON (GUS) i Wykazu podatników VAT - po NIP firmy"));

    TAppLayoutGroup* owner = AddGroup(right, QStringLiteral("Właściciel"), ldVertical);
    owner->setObjectName(QStringLiteral("grpOwner"));
    edFirstName = AddText(owner, QStringLiteral("Imię:"), 100, NameEditWidth);
    edFirstName->setObjectName(QStringLiteral("edFirstName"));
    edLastName = AddText(owner, QStringLiteral("Nazwisko:"), 100, NameEditWidth);
    edLastName->setObjectName(QStringLiteral("edLastName"));
    deBirthDate = AddDate(owner, QStringLiteral("Data urodzenia:"));
    deBirthDate->setObjectName(QStringLiteral("deBirthDate"));
    deBirthDate->setFixedWidth(DateWidth);
    deBirthDate->setToolTip(
        QStringLiteral("Data urodzenia właściciela - dane autoryzujące przy wysyłce JPK"));
    edPhone = AddText(owner, QStringLiteral("Telefon:"), 50, NumberEditWidth);
    edPhone->setObjectName(QStringLiteral("edPhone"));

    TAppLayoutGroup* address = AddGroup(right, QStringLiteral("Adres"), ldVertical);
    address->setObjectName(QStringLiteral("grpAddress"));
    edAddressLine1 = AddText(address, QStringLiteral("Adres:"), 512);
    edAddressLine1->setObjectName(QStringLiteral("edAddressLine1"));
    edAddressLine1->setToolTip(QStringLiteral("Ulica i numer"));
    edAddressLine2 = AddText(address, QStringLiteral("Kod i miejscowość:"), 512);
    edAddressLine2->setObjectName(QStringLiteral("edAddressLine2"));
    edAddressLine2->setToolTip(QStringLiteral("Kod pocztowy i miejscowość"));
    edVoivodeship = AddText(address, QStringLiteral("Województwo:"), 36, RegionEditWidth);
    edVoivodeship->setObjectName(QStringLiteral("edVoivodeship"));
    edVoivodeship->setToolTip(QStringLiteral(
        "Województwo siedziby - adres podmiotu w plikach JPK_MAG i JPK_FA (pobierane z CEIDG / REGON)"));
    edCounty = AddText(address, QStringLiteral("Powiat:"), 36, RegionEditWidth);
    edCounty->setObjectName(QStringLiteral("edCounty"));
    edCounty->setToolTip(QStringLiteral(
        "Powiat siedziby - adres podmiotu w plikach JPK_MAG i JPK_FA (pobierany z CEIDG / REGON)"));
    edCommune = AddText(address, QStringLiteral("Gmina:"), 36, RegionEditWidth);
    edCommune->setObjectName(QStringLiteral("edCommune"));
    edCommune->setToolTip(QStringLiteral(
        "Gmina siedziby - adres podmiotu w plikach JPK_MAG i JPK_FA (pobierana z CEIDG / REGON)"));

    TAppLayoutGroup* correspondence =
        AddGroup(right, QStringLiteral("Adres do korespondencji (jeśli inny)"), ldVertical);
    correspondence->setObjectName(QStringLiteral("grpCorrespondence"));
    edCorrAddressLine1 = AddText(correspondence, QStringLiteral("Adres:"), 512);
    edCorrAddressLine1->setObjectName(QStringLiteral("edCorrAddressLine1"));
    edCorrAddressLine1->setToolTip(QStringLiteral(
        "Adres do korespondencji, jeśli inny niż adres firmy - ulica i numer (FA(3): AdresKoresp)"));
    edCorrAddressLine2 = AddText(correspondence, QStringLiteral("Kod i miejscowość:"), 512);
    edCorrAddressLine2->setObjectName(QStringLiteral("edCorrAddressLine2"));
    edCorrAddressLine2->setToolTip(QStringLiteral("Adres do korespondencji - kod pocztowy i miejscowość"));

    btnSave = AddFooterButton(
        QStringLiteral("Zapisz"), aiSave,
        [this] {
            bool saved = false;
            RunCommand([&] { saved = Save(); });
            if (!saved)
                SetModalResult(mrNone);
        },
        mrOk);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setFixedWidth(FooterButtonWidth);
    btnSave->setDefault(true);
    btnCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedWidth(FooterButtonWidth);
}

bool TfrmCompany::Execute(TCompany& ACompany, TCompanyRepository* ARepository,
                          const TCompanyRegistryLookupFunc& ARegistryLookup)
{
    InitializeAppUi();
    TfrmCompany form(nullptr);
    form.Initialize(ACompany, ARepository);
    form.SetRegistryLookup(ARegistryLookup);
    if (form.exec() != mrOk)
        return false;
    ACompany = form.Company();
    return true;
}

void TfrmCompany::Initialize(const TCompany& ACompany, TCompanyRepository* ARepository)
{
    FCompany = ACompany;
    FRepository = ARepository;
    ShowCompany(FCompany);
    // The kind decides which number identifies the company; a stored company keeps its kind.
    SetControlEnabled(cbKind, FCompany.Id == 0);
    const QString title =
        FCompany.Id == 0 ? QStringLiteral("Nowa firma") : QStringLiteral("Firma ") + FCompany.ShortName;
    TitleText()->setText(title);
    setWindowTitle(title);
    SetStatus(QString(), false);
}

void TfrmCompany::SetRegistryLookup(TCompanyRegistryLookupFunc ALookup)
{
    FRegistryLookup = std::move(ALookup);
    SetControlVisible(btnRegistry, bool(FRegistryLookup));
}

void TfrmCompany::ShowCompany(const TCompany& ACompany)
{
    {
        const QSignalBlocker blocker(cbKind);
        cbKind->setCurrentIndex(ACompany.Kind == ckRevenueRecords ? 1 : 0);
    }
    edShortName->setText(ACompany.ShortName);
    edName->setText(ACompany.Name);
    edNip->setText(ACompany.FormattedNip());
    edRegon->setText(ACompany.Regon);
    FZusShortName->setText(ACompany.ZusShortName);
    edBdo->setText(ACompany.Bdo);
    edEmail->setText(ACompany.Email);
    edFirstName->setText(ACompany.FirstName);
    edLastName->setText(ACompany.LastName);
    deBirthDate->SetDate(DateOf(ACompany.BirthDate));
    edPhone->setText(ACompany.Phone);
    edAddressLine1->setText(ACompany.AddressLine1);
    edAddressLine2->setText(ACompany.AddressLine2);
    edVoivodeship->setText(ACompany.Voivodeship);
    edCounty->setText(ACompany.County);
    edCommune->setText(ACompany.Commune);
    edCorrAddressLine1->setText(ACompany.CorrAddressLine1);
    edCorrAddressLine2->setText(ACompany.CorrAddressLine2);
    deStartDate->SetDate(DateOf(ACompany.StartDate));
    UpdateKindItems();
}

TCompanyKind TfrmCompany::SelectedKind() const
{
    return cbKind->currentIndex() == 1 ? ckRevenueRecords : ckBusiness;
}

void TfrmCompany::UpdateKindItems()
{
    const bool business = SelectedKind() == ckBusiness;
    if (TAppLayoutItem* item = TAppLayoutGroup::FindItem(edNip); item && item->CaptionLabel())
        item->CaptionLabel()->setText(business ? QStringLiteral("NIP:")
                                               : QStringLiteral("NIP (opcjonalnie):"));
    SetControlVisible(edBdo, business);
    SetControlVisible(FZusShortName, business);
}

TCompany TfrmCompany::EditedCompany() const
{
    TCompany company = FCompany;
    company.Kind = SelectedKind();
    company.ShortName = edShortName->text();
    company.Name = edName->text();
    company.Nip = edNip->text();
    company.Regon = edRegon->text();
    // What the hidden edits of a revenue-records company still hold is not its data.
    company.Bdo = company.Kind == ckBusiness ? edBdo->text() : QString();
    company.ZusShortName = company.Kind == ckBusiness ? FZusShortName->text() : QString();
    company.Email = edEmail->text();
    company.FirstName = edFirstName->text();
    company.LastName = edLastName->text();
    company.BirthDate = DateValue(deBirthDate);
    company.Phone = edPhone->text();
    company.AddressLine1 = edAddressLine1->text();
    company.AddressLine2 = edAddressLine2->text();
    company.Voivodeship = edVoivodeship->text();
    company.County = edCounty->text();
    company.Commune = edCommune->text();
    company.CorrAddressLine1 = edCorrAddressLine1->text();
    company.CorrAddressLine2 = edCorrAddressLine2->text();
    company.StartDate = DateValue(deStartDate);
    return NormalizeCompany(company);
}

QWidget* TfrmCompany::FieldControl(TCompanyField AField) const
{
    switch (AField) {
    case cpfNone:
        return nullptr;
    case cpfKind:
        return cbKind;
    case cpfShortName:
        return edShortName;
    case cpfName:
        return edName;
    case cpfNip:
        return edNip;
    case cpfEmail:
        return edEmail;
    case cpfFirstName:
        return edFirstName;
    case cpfLastName:
        return edLastName;
    case cpfBirthDate:
        return deBirthDate->LineEdit();
    case cpfPhone:
        return edPhone;
    case cpfAddressLine1:
        return edAddressLine1;
    case cpfAddressLine2:
        return edAddressLine2;
    case cpfRegon:
        return edRegon;
    case cpfStartDate:
        return deStartDate->LineEdit();
    case cpfBdo:
        return edBdo;
    case cpfCorrAddressLine1:
        return edCorrAddressLine1;
    case cpfCorrAddressLine2:
        return edCorrAddressLine2;
    case cpfVoivodeship:
        return edVoivodeship;
    case cpfCounty:
        return edCounty;
    case cpfCommune:
        return edCommune;
    case cpfZusShortName:
        return FZusShortName;
    }
    return nullptr;
}

bool TfrmCompany::Save()
{
    TCompany company = EditedCompany();
    const TCompanyValidationResult validation = ValidateCompany(company);
    if (validation.HasError()) {
        SetStatus(validation.Message, true);
        FocusControl(FieldControl(validation.Field));
        return false;
    }
    if (!FRepository) {
        FCompany = company;
        return true;
    }
    try {
        FRepository->Save(company);
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FCompany = company;
    SetStatus(QStringLiteral("Zapisano firmę."), false);
    return true;
}

bool TfrmCompany::FetchFromRegistry()
{
    if (!FRegistryLookup) {
        SetStatus(QStringLiteral("Pobieranie danych z rejestrów nie jest dostępne w tym programie."), true);
        return false;
    }
    TCompany company = EditedCompany();
    if (company.Nip.isEmpty()) {
        SetStatus(QStringLiteral("Wpisz NIP firmy - dane z rejestrów są pobierane po NIP."), true);
        FocusControl(edNip);
        return false;
    }
    QString message;
    bool found = false;
    {
        const TAppWaitCursor wait;
        try {
            found = FRegistryLookup(company, message);
        } catch (const std::exception& e) {
            found = false;
            message = ExceptionText(e);
        }
    }
    // The form shows what was found; the record changes only when the user saves.
    if (found)
        ShowCompany(company);
    SetStatus(message, !found);
    return found;
}

QWidget* TfrmCompany::InitialFocusControl()
{
    return FCompany.Id == 0 ? static_cast<QWidget*>(cbKind) : edShortName;
}
