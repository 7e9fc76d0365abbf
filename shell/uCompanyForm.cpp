/*
 * Edits one company in a form whose controls are bound to the members of a TCompany. Building the
 * form registers each binding in FFields; showing a company writes its members into the controls,
 * and reading them back yields a normalised copy. Saving validates that copy, stores it when there
 * is a repository, and then makes it the form's record. A registry lookup fills the controls
 * without touching that record. The chosen kind decides which numbers are visible and kept, so its
 * binding has to come before theirs.
 */
#include "uCompanyForm.h"

#include "ui/uAppCommand.h"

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

// An empty edit gives an invalid moment, which stands for no date. A filled one gives the start of
// that day in local time, so a stored 14:30 comes back as the day's start once the form is read.
QDateTime DateValue(const TAppDateEdit* AEdit)
{
    return AEdit->IsEmpty() ? QDateTime() : AEdit->Date().startOfDay();
}

// The opposite direction: an invalid moment becomes a null date, and the time of day is dropped.
QDate DateOf(const QDateTime& AValue)
{
    return AValue.isValid() ? AValue.date() : QDate();
}

} // namespace

// The controls are built first because Initialize writes into them. The form starts with a blank
// business company and no repository, so it holds a complete record before a caller passes its
// own.
TfrmCompany::TfrmCompany(QWidget* AOwner) : TAppCodeForm(AOwner, QStringLiteral("Firma"))
{
    setObjectName(QStringLiteral("frmCompany"));
    resize(ClientWidth, ClientHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);
    BuildControls();
    InitCompany(FCompany, ckBusiness);
    // Stays hidden until SetRegistryLookup receives a function to call.
    SetControlVisible(btnRegistry, false);
    Initialize(FCompany, nullptr);
}

void TfrmCompany::BuildControls()
{
    TAppLayoutGroup* columns = AddPanel(Body(), "grpColumns", ldHorizontal);
    columns->SetSpacing(12, 0);
    TAppLayoutGroup* left = AddPanel(columns, ldVertical);
    TAppLayoutGroup* right = AddPanel(columns, ldVertical);
    left->OwnItem()->SetAlignHorz(ahClient);
    right->OwnItem()->SetAlignHorz(ahClient);
    // Ties an edit to one string member and to the field code that validation reports, so that
    // Save can send the focus to the edit at fault.
    const auto text = [this](QLineEdit* AEdit, QString TCompany::*AMember, TCompanyField AField) {
        FFields.Text(AEdit, AMember).Error(AField);
    };
    // The dates are stored as moments; the edits show their day.
    const auto date = [this](TAppDateEdit* AEdit, QDateTime TCompany::*AMember, TCompanyField AField) {
        // The date edit is a composite control, so besides its two conversions the binding names
        // the inner line edit as the place for the focus.
        AEdit->setFixedWidth(DateWidth);
        FFields
            .Add(
                AEdit,
                [AEdit, AMember](const TCompany& ACompany) { AEdit->SetDate(DateOf(ACompany.*AMember)); },
                [AEdit, AMember](TCompany& ACompany) { ACompany.*AMember = DateValue(AEdit); })
            .Error(AField)
            .FocusOn(AEdit->LineEdit());
    };

    TAppLayoutGroup* company = AddGroup(left, "grpCompany", QStringLiteral("Firma"), ldVertical);
    // The order of the texts matters: index 0 is the business kind and index 1 revenue records.
    // SelectedKind and the binding below rely on the same numbers.
    cbKind = AddCombo(company, "cbKind", QStringLiteral("Rodzaj:"),
                      {CompanyKindText(ckBusiness), CompanyKindText(ckRevenueRecords)}, KindWidth);
    // Connected after the combo has its texts, so filling it cannot call UpdateKindItems before
    // edNip, edBdo and FZusShortName are created.
    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { UpdateKindItems(); });
    // First: what the numbers below keep depends on the kind read.
    FFields
        .Add(
            cbKind,
            [this](const TCompany& ACompany) {
                cbKind->setCurrentIndex(ACompany.Kind == ckRevenueRecords ? 1 : 0);
            },
            [this](TCompany& ACompany) { ACompany.Kind = SelectedKind(); })
        .Error(cpfKind);
    edShortName =
        AddText(company, {"edShortName", QStringLiteral("Nazwa pokazywana na liście firm i w pasku stanu")},
                QStringLiteral("Nazwa skrócona:"), 100, WideEditWidth);
    text(edShortName, &TCompany::ShortName, cpfShortName);
    text(AddText(company, "edName", QStringLiteral("Pełna nazwa:"), 512), &TCompany::Name, cpfName);
    edNip = AddText(company, "edNip", QStringLiteral("NIP:"), 20, NumberEditWidth);
    // The number is shown formatted but read back just as it stands in the edit; EditedCompany
    // passes the result through NormalizeCompany before anything uses it.
    FFields
        .Add(
            edNip, [this](const TCompany& ACompany) { edNip->setText(ACompany.FormattedNip()); },
            [this](TCompany& ACompany) { ACompany.Nip = edNip->text(); })
        .Error(cpfNip);
    text(AddText(company,
                 {"edRegon", QStringLiteral("REGON firmy - 9 lub 14 cyfr, opcjonalny (np. deklaracje ZUS)")},
                 QStringLiteral("REGON:"), 17, NumberEditWidth),
         &TCompany::Regon, cpfRegon);
    // What the hidden edits of a revenue-records company still hold is not its data.
    const auto businessOnly = [this](QLineEdit* AEdit, QString TCompany::*AMember, TCompanyField AField) {
        FFields
            .Add(
                AEdit, [AEdit, AMember](const TCompany& ACompany) { AEdit->setText(ACompany.*AMember); },
                [AEdit, AMember](TCompany& ACompany) {
                    // Kind is already the one chosen in the combo here, because that binding is
                    // read first. With a BDO number typed and the kind switched to revenue
                    // records, the company gets an empty Bdo while the edit keeps its text, so
                    // switching back brings the number back.
                    ACompany.*AMember = ACompany.Kind == ckBusiness ? AEdit->text() : QString();
                })
            .Error(AField);
    };
    FZusShortName = AddText(
        company,
        {"edZusShortName",
         QStringLiteral(
             "Nazwa skrócona płatnika tak jak w ZUS (PUE/eZUS - dane płatnika), do 31 znaków - trafia do "
             "plików KEDU (DRA, zgłoszenia); inna niż w ZUS - ePłatnik przy imporcie tworzy ZUS ZIPA. "
             "Puste - nazwa skrócona firmy.")},
        QStringLiteral("Nazwa skrócona w ZUS:"), 31, WideEditWidth);
    businessOnly(FZusShortName, &TCompany::ZusShortName, cpfZusShortName);
    edBdo = AddText(
        company,
        {"edBdo", QStringLiteral("Numer rejestrowy BDO - 9 cyfr, opcjonalny; firma wpisana do rejestru "
                                 "BDO podaje go na fakturach")},
        QStringLiteral("Numer BDO:"), 11, NumberEditWidth);
    businessOnly(edBdo, &TCompany::Bdo, cpfBdo);
    date(AddDate(
             company,
             {"deStartDate", QStringLiteral("Data rozpoczęcia działalności (CEIDG) - np. nowa działalność w "
                                            "rozliczeniach PIT")},
             QStringLiteral("Rozpoczęcie działalności:")),
         &TCompany::StartDate, cpfStartDate);
    text(AddText(company, "edEmail", QStringLiteral("E-mail:"), 255, WideEditWidth), &TCompany::Email,
         cpfEmail);
    // The click goes through RunCommand, so an error that leaves the lookup is reported instead of
    // reaching Qt's event loop. The returned bool is not needed here: the status already tells the
    // outcome.
    btnRegistry = AddButton(
        company,
        {"btnRegistry",
         QStringLiteral("Nazwa, właściciel, adres, REGON i data rozpoczęcia działalności z CEIDG, "
                        "REGON (GUS) i Wykazu podatników VAT - po NIP firmy")},
        QStringLiteral("Pobierz z rejestrów"), aiDownload,
        [this] { RunCommand([this] { FetchFromRegistry(); }); }, RegistryButtonWidth);

    TAppLayoutGroup* owner = AddGroup(right, "grpOwner", QStringLiteral("Właściciel"), ldVertical);
    text(AddText(owner, "edFirstName", QStringLiteral("Imię:"), 100, NameEditWidth), &TCompany::FirstName,
         cpfFirstName);
    text(AddText(owner, "edLastName", QStringLiteral("Nazwisko:"), 100, NameEditWidth), &TCompany::LastName,
         cpfLastName);
    date(AddDate(owner,
                 {"deBirthDate",
                  QStringLiteral("Data urodzenia właściciela - dane autoryzujące przy wysyłce JPK")},
                 QStringLiteral("Data urodzenia:")),
         &TCompany::BirthDate, cpfBirthDate);
    text(AddText(owner, "edPhone", QStringLiteral("Telefon:"), 50, NumberEditWidth), &TCompany::Phone,
         cpfPhone);

    TAppLayoutGroup* address = AddGroup(right, "grpAddress", QStringLiteral("Adres"), ldVertical);
    text(AddText(address, {"edAddressLine1", QStringLiteral("Ulica i numer")}, QStringLiteral("Adres:"), 512),
         &TCompany::AddressLine1, cpfAddressLine1);
    text(AddText(address, {"edAddressLine2", QStringLiteral("Kod pocztowy i miejscowość")},
                 QStringLiteral("Kod i miejscowość:"), 512),
         &TCompany::AddressLine2, cpfAddressLine2);
    text(AddText(address,
                 {"edVoivodeship",
                  QStringLiteral("Województwo siedziby - adres podmiotu w plikach JPK_MAG i JPK_FA "
                                 "(pobierane z CEIDG / REGON)")},
                 QStringLiteral("Województwo:"), 36, RegionEditWidth),
         &TCompany::Voivodeship, cpfVoivodeship);
    text(AddText(address,
                 {"edCounty", QStringLiteral("Powiat siedziby - adres podmiotu w plikach JPK_MAG i JPK_FA "
                                             "(pobierany z CEIDG / REGON)")},
                 QStringLiteral("Powiat:"), 36, RegionEditWidth),
         &TCompany::County, cpfCounty);
    text(AddText(address,
                 {"edCommune", QStringLiteral("Gmina siedziby - adres podmiotu w plikach JPK_MAG i JPK_FA "
                                              "(pobierana z CEIDG / REGON)")},
                 QStringLiteral("Gmina:"), 36, RegionEditWidth),
         &TCompany::Commune, cpfCommune);

    TAppLayoutGroup* correspondence = AddGroup(
        right, "grpCorrespondence", QStringLiteral("Adres do korespondencji (jeśli inny)"), ldVertical);
    text(AddText(correspondence,
                 {"edCorrAddressLine1",
                  QStringLiteral("Adres do korespondencji, jeśli inny niż adres firmy - ulica "
                                 "i numer (FA(3): AdresKoresp)")},
                 QStringLiteral("Adres:"), 512),
         &TCompany::CorrAddressLine1, cpfCorrAddressLine1);
    text(AddText(
             correspondence,
             {"edCorrAddressLine2", QStringLiteral("Adres do korespondencji - kod pocztowy i miejscowość")},
             QStringLiteral("Kod i miejscowość:"), 512),
         &TCompany::CorrAddressLine2, cpfCorrAddressLine2);
    // The groups of the right-hand column read as one form: their fields start at one edge.
    TAppLayoutGroup::ShareCaptionColumn({owner, address, correspondence});

    // Save's result goes back to the footer: false after a refused field or a refused store, with
    // the reason already in the status.
    AddEditorFooter([this] { return Save(); })->setFixedWidth(FooterButtonWidth);
    CancelButton()->setFixedWidth(FooterButtonWidth);
}

// Opens the form modally on a copy of ACompany and writes the result back only after mrOk, so a
// cancelled form leaves the caller's company as it was. With a null repository the form validates
// but stores nothing, and keeping the returned company is up to the caller.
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

// Makes ACompany the form's record and resets the controls, title and status to match. It can be
// called again: a form opened by Execute gets here first from the constructor and then with the
// caller's company. The repository is kept as a plain pointer, so it must stay alive as long as
// the form may save.
void TfrmCompany::Initialize(const TCompany& ACompany, TCompanyRepository* ARepository)
{
    FCompany = ACompany;
    FRepository = ARepository;
    ShowCompany(FCompany);
    // The kind decides which number identifies the company; a stored company keeps its kind.
    SetControlEnabled(cbKind, FCompany.Id == 0);
    // An Id of 0 marks a company not stored yet; it also leaves the kind open to change above and
    // sets where the focus starts.
    const QString title =
        FCompany.Id == 0 ? QStringLiteral("Nowa firma") : QStringLiteral("Firma ") + FCompany.ShortName;
    TitleText()->setText(title);
    setWindowTitle(title);
    // Clears a message left from the record shown before.
    SetStatus(QString(), false);
}

void TfrmCompany::SetRegistryLookup(TCompanyRegistryLookupFunc ALookup)
{
    FRegistryLookup = std::move(ALookup);
    // An empty function hides the button again.
    SetControlVisible(btnRegistry, bool(FRegistryLookup));
}

// UpdateKindItems is called directly because the combo signals only a change of index. Showing a
// second company of the same kind would otherwise not refresh the caption and the visible numbers.
void TfrmCompany::ShowCompany(const TCompany& ACompany)
{
    FFields.Show(ACompany);
    UpdateKindItems();
}

// Any index but 1, including -1 for no selection, counts as a business.
TCompanyKind TfrmCompany::SelectedKind() const
{
    return cbKind->currentIndex() == 1 ? ckRevenueRecords : ckBusiness;
}

// Adjusts the form to the chosen kind: the NIP caption says whether the number is optional, and
// the BDO and ZUS name edits appear for a business only. Hiding them does not clear them; their
// bindings drop the text on reading.
void TfrmCompany::UpdateKindItems()
{
    const bool business = SelectedKind() == ckBusiness;
    if (TAppLayoutItem* item = TAppLayoutGroup::FindItem(edNip); item && item->CaptionLabel())
        item->CaptionLabel()->setText(business ? QStringLiteral("NIP:")
                                               : QStringLiteral("NIP (opcjonalnie):"));
    SetControlVisible(edBdo, business);
    SetControlVisible(FZusShortName, business);
}

// Starts from the form's record, so members without a control, such as Id, keep their values.
// FCompany itself is not changed.
TCompany TfrmCompany::EditedCompany() const
{
    TCompany company = FCompany;
    FFields.Read(company);
    return NormalizeCompany(company);
}

// Works on a local copy until everything has succeeded. A failed validation or a refused store
// returns false with FCompany as it was, so the user can correct the fields and try again from the
// same record.
bool TfrmCompany::Save()
{
    TCompany company = EditedCompany();
    const TCompanyValidationResult validation = ValidateCompany(company);
    if (validation.HasError()) {
        SetStatus(validation.Message, true);
        // Moves the focus to the control whose binding carries this field code.
        FFields.FocusError(this, validation.Field);
        return false;
    }
    // Without a repository a valid company is simply taken over for Execute to return.
    if (!FRepository) {
        FCompany = company;
        return true;
    }
    // Only ECompanyError is turned into a status message here; other exceptions leave Save.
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

// Looks the company up by its NIP and shows the result, returning whether anything was found. A
// missing function or an empty NIP ends it before the lookup is called.
bool TfrmCompany::FetchFromRegistry()
{
    if (!FRegistryLookup) {
        SetStatus(QStringLiteral("Pobieranie danych z rejestrów nie jest dostępne w tym programie."), true);
        return false;
    }
    // The lookup gets the values now in the controls, not the last saved ones, so what the user
    // has typed is part of the company it fills and is shown again afterwards.
    TCompany company = EditedCompany();
    if (company.Nip.isEmpty()) {
        SetStatus(QStringLiteral("Wpisz NIP firmy - dane z rejestrów są pobierane po NIP."), true);
        FocusControl(edNip);
        return false;
    }
    QString message;
    bool found = false;
    {
        // The block limits the wait cursor to the lookup; it is gone before the form shows the
        // result.
        const TAppWaitCursor wait;
        try {
            found = FRegistryLookup(company, message);
        } catch (const std::exception& e) {
            // Whatever the lookup had filled in before it failed is discarded with the local copy,
            // and the controls keep what the user typed.
            found = false;
            message = ExceptionText(e);
        }
    }
    // The form shows what was found; the record changes only when the user saves.
    if (found)
        ShowCompany(company);
    // A message that comes with nothing found is shown as an error.
    SetStatus(message, !found);
    return found;
}

// A new company starts at its kind, on which the other fields depend. For a stored one that combo
// is disabled, so the short name takes the focus.
QWidget* TfrmCompany::InitialFocusControl()
{
    return FCompany.Id == 0 ? static_cast<QWidget*>(cbKind) : edShortName;
}
