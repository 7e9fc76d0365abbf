/*
 * Lets the user pick one company from a filtered list, and adds or edits companies through a
 * replaceable editor function. Execute sets the lookup, filter and editor first and calls
 * Initialize last, since loading applies the filter. Loading goes through LoadCompanies, which
 * fills the model, fits the columns and restores the focus. The focused row is the whole selection
 * state: the info panel, the edit command and the confirmation read it through SelectedCompany,
 * and Execute reads it once more after the window closes.
 */
#include "uCompanySelectForm.h"

#include "ui/uAppCommand.h"

#include "access/uCompanyRepository.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppFormat.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 840;
constexpr int ClientHeight = 480;
constexpr int GridHeight = 260;
constexpr int SideButtonWidth = 170;
constexpr int FooterButtonWidth = 110;
constexpr int ColumnPadding = 20;

const QString ChooseFromListText = QStringLiteral("Wybierz firmę z listy.");

} // namespace

TfrmCompanySelect::TfrmCompanySelect(QWidget* AOwner) : TAppCodeForm(AOwner, QStringLiteral("Wybór firmy"))
{
    setObjectName(QStringLiteral("frmCompanySelect"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(ClientWidth, ClientHeight);
    BuildControls();
    // The lambda reads FRepository and FRegistryLookup when it is called, not here, so both may be
    // set later. SetEditCompanyFunc touches the buttons and the info label, so BuildControls must
    // have run.
    SetEditCompanyFunc(
        [this](TCompany& ACompany) { return TfrmCompany::Execute(ACompany, FRepository, FRegistryLookup); });
    UpdateInfo();
}

void TfrmCompanySelect::BuildControls()
{
    TAppLayoutGroup* companies = AddGroup(Body(), "grpCompanies", QStringLiteral("Firmy"), ldHorizontal);
    grdCompanies = AddGrid(companies, "grdCompanies", GridHeight);
    grdCompanies->SetEmptyText(QStringLiteral("Brak firm w bazie danych."));
    FCompanies = new TCompanyListModel(this);
    grdCompanies->SetSourceModel(FCompanies);
    // The short columns are as wide as what they show; the name takes the rest. The widths
    // follow the texts and the scale, and nothing reaches past the list's right edge.
    grdCompanies->SetColumnAutoWidth(false);
    QHeaderView* header = grdCompanies->horizontalHeader();
    header->setSectionResizeMode(TCompanyListModel::ccShortName, QHeaderView::Stretch);
    header->setSectionResizeMode(TCompanyListModel::ccIdentity, QHeaderView::Fixed);
    header->setSectionResizeMode(TCompanyListModel::ccKind, QHeaderView::Fixed);
    // A new scale gives the list a new font and its header new sizes: the texts take new widths.
    connect(TAppScaleMarker::Ensure(this), &TAppScaleMarker::Rescaled, this, [this] { FitColumns(); });
    // The company's details wait while the user runs through the list.
    grdCompanies->SetOnFocusedRecordChanged(
        [this](TAppListView*, int, int) { RunCommand([this] { UpdateInfo(); }); });
    connect(grdCompanies, &TAppListView::RecordActivated, this, [this] { ChooseAndClose(); });
    // A double click on the empty part of the list answers as "Wybierz" too.
    grdCompanies->viewport()->installEventFilter(this);

    TAppLayoutGroup* side = AddPanel(companies, "grpSide", ldVertical);
    side->OwnItem()->SetAlignHorz(ahLeft);
    side->OwnItem()->SetAlignVert(avClient);
    btnAdd = TAppCodeForm::AddButton(
        side, "btnAdd", QStringLiteral("Nowa firma"), aiAdd, [this] { RunCommand([this] { AddCompany(); }); },
        SideButtonWidth);
    btnEdit = TAppCodeForm::AddButton(
        side, "btnEdit", QStringLiteral("Dane firmy"), aiSettings,
        [this] { RunCommand([this] { EditSelected(); }); }, SideButtonWidth);
    auto* info = new QLabel(this);
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    info->setObjectName(QStringLiteral("lblInfo"));
    info->setMinimumWidth(SideButtonWidth);
    info->setMaximumWidth(SideButtonWidth);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    side->AddItem(info, QString(), ahClient, avClient);
    lblInfo = info;

    btnChoose =
        AddSaveButton("btnChoose", QStringLiteral("Wybierz"), aiOk, [this] { return ConfirmSelection(); });
    btnChoose->setFixedWidth(FooterButtonWidth);
    btnChoose->setDefault(true);
    btnCancel = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    btnCancel->setFixedWidth(FooterButtonWidth);
}

bool TfrmCompanySelect::Execute(TCompanyRepository* ARepository, TCompany& ACompany,
                                const TCompanyRegistryLookupFunc& ARegistryLookup,
                                const TCompanyFilterFunc& AFilter, bool ACanManage)
{
    InitializeAppUi();
    TfrmCompanySelect form(nullptr);
    form.SetRegistryLookup(ARegistryLookup);
    form.SetFilter(AFilter);
    // An empty function makes CanManage false, which hides both buttons and makes AddCompany and
    // EditSelected refuse.
    if (!ACanManage)
        form.SetEditCompanyFunc(TCompanyEditFunc());
    form.Initialize(ARepository, ACompany.Id);
    if (form.exec() != mrOk)
        return false;
    // A local record takes the answer because SelectedCompany clears its argument before looking;
    // passing ACompany directly would wipe the caller's company on failure.
    TCompany chosen;
    if (!form.SelectedCompany(chosen))
        return false;
    ACompany = chosen;
    return true;
}

void TfrmCompanySelect::Initialize(TCompanyRepository* ARepository, int ASelectedId)
{
    FRepository = ARepository;
    LoadCompanies(ASelectedId);
}

void TfrmCompanySelect::SetEditCompanyFunc(TCompanyEditFunc AEdit)
{
    FEditCompany = std::move(AEdit);
    SetControlVisible(btnAdd, CanManage());
    SetControlVisible(btnEdit, CanManage());
    UpdateInfo();
}

void TfrmCompanySelect::LoadCompanies(int ASelectedId)
{
    TCompanies shown;
    // Counted afresh at each load. UpdateInfo uses it to tell an empty database from one whose
    // companies are all filtered out.
    FHiddenCount = 0;
    const TCompanies stored = FRepository ? FRepository->GetCompanies() : TCompanies();
    for (const TCompany& company : stored) {
        // The order matters: added companies pass before the filter is asked, and an empty FFilter
        // is never called. With five stored companies, a filter accepting two and one added
        // company outside it, three are shown and FHiddenCount is 2.
        if (FAddedIds.contains(company.Id) || !FFilter || FFilter(company))
            shown.append(company);
        else
            ++FHiddenCount;
    }
    FCompanies->SetRecords(shown);
    FitColumns();

    // When the wanted id is not listed, for example because the filter hides it, the first row is
    // located instead. SelectById still follows, as it also refreshes the info panel.
    if (!shown.isEmpty() && IndexOfCompany(shown, ASelectedId) < 0)
        LocateListId(grdCompanies, shown.first().Id);
    SelectById(ASelectedId);
}

void TfrmCompanySelect::FitColumns()
{
    QHeaderView* header = grdCompanies->horizontalHeader();
    const QFontMetrics cells(grdCompanies->font());
    const QFontMetrics captions(header->font());
    // Room on both sides of the text, so neighbouring columns never touch.
    const int padding = ScaledPixels(this, ColumnPadding);
    for (const int column : {TCompanyListModel::ccIdentity, TCompanyListModel::ccKind}) {
        // Starting from the caption keeps the header readable when the list is empty; rows can
        // only widen the column. A caption of 60 pixels with texts of 90 and 120 and a padding of
        // 20 gives 140.
        int width = captions.horizontalAdvance(FCompanies->Column(column).Caption);
        for (int row = 0; row < FCompanies->RecordCount(); ++row)
            width = qMax(width, cells.horizontalAdvance(FCompanies->DisplayText(row, column)));
        header->resizeSection(column, width + padding);
    }
}

void TfrmCompanySelect::SelectById(int AId)
{
    LocateListId(grdCompanies, AId);
    UpdateInfo();
}

bool TfrmCompanySelect::SelectedCompany(TCompany& ACompany) const
{
    ACompany = TCompany();
    // The record is found by its id rather than by its position in the view, so the answer does
    // not depend on how the view orders its rows.
    const int record = FCompanies->RowOfId(ListFocusedId(grdCompanies));
    if (record < 0)
        return false;
    ACompany = FCompanies->Record(record);
    return true;
}

void TfrmCompanySelect::UpdateInfo()
{
    TCompany company;
    const bool focused = SelectedCompany(company);
    SetControlEnabled(btnEdit, focused);
    SetControlEnabled(btnChoose, focused);

    QString text;
    QColor color = ThemeInfoTextColor();
    // Four cases in this order: a focused company, rows without focus, nothing stored, and
    // companies stored but all hidden. The last one alone uses the warning colour, as the user
    // cannot solve it in this window.
    if (focused) {
        QStringList lines{CompanyKindText(company.Kind)};
        if (!company.Nip.isEmpty())
            lines << QStringLiteral("NIP: ") + company.FormattedNip();
        if (!company.Email.isEmpty())
            lines << QStringLiteral("E-mail: ") + company.Email;
        text = lines.join(QStringLiteral("\r\n"));
    } else if (FCompanies->RecordCount() > 0) {
        text = ChooseFromListText;
    } else if (FHiddenCount == 0) {
        text =
            CanManage()
                ? QStringLiteral("Brak firm w bazie danych - dodaj pierwszą firmę przyciskiem „Nowa firma”.")
                : QStringLiteral("Brak firm w bazie danych - firmy dodaje administrator programu.");
    } else {
        text = QStringLiteral(
            "Nie masz dostępu do żadnej firmy z bazy danych - firmy przydziela administrator w "
            "oknie użytkownika (zakładka „Firmy”).");
        color = ThemeWarningColor();
    }
    lblInfo->setText(text);
    SetTextColor(lblInfo, color);
}

bool TfrmCompanySelect::AddCompany()
{
    // The buttons are hidden without an editor, but the method is public and must refuse by
    // itself; calling an empty function would throw.
    if (!FEditCompany) {
        SetStatus(QStringLiteral("Firmy dodaje i zmienia administrator programu."), true);
        return false;
    }
    TCompany company;
    InitCompany(company, ckBusiness);
    // On success the editor has put the stored record, with its id, into company. The lines below
    // depend on that id.
    if (!FEditCompany(company))
        return false;
    // Shown even when the filter would hide it: whoever added it chooses it next.
    FAddedIds.append(company.Id);
    LoadCompanies(company.Id);
    // Back on the list: Enter now chooses the company just added, not another new one.
    Grid()->setFocus(Qt::OtherFocusReason);
    SetStatus(Format(QStringLiteral("Dodano firmę %s."), {company.ShortName}), false);
    return true;
}

bool TfrmCompanySelect::EditSelected()
{
    if (!FEditCompany) {
        SetStatus(QStringLiteral("Firmy dodaje i zmienia administrator programu."), true);
        return false;
    }
    TCompany company;
    if (!SelectedCompany(company)) {
        SetStatus(ChooseFromListText, true);
        return false;
    }
    if (!FEditCompany(company))
        return false;
    // The filter is applied again to the changed record, so an edit can take the company off the
    // list unless its id is in FAddedIds.
    LoadCompanies(company.Id);
    Grid()->setFocus(Qt::OtherFocusReason);
    SetStatus(Format(QStringLiteral("Zapisano firmę %s."), {company.ShortName}), false);
    return true;
}

bool TfrmCompanySelect::ConfirmSelection()
{
    // The record read here is dropped: this method checks that a choice exists and explains a
    // refusal, while Execute fetches the company itself.
    TCompany company;
    if (SelectedCompany(company))
        return true;
    if (FCompanies->RecordCount() > 0)
        SetStatus(ChooseFromListText, true);
    else if (CanManage())
        SetStatus(QStringLiteral("Dodaj firmę, aby rozpocząć pracę."), true);
    else
        SetStatus(QStringLiteral("Brak firm do wyboru - firmy dodaje administrator programu."), true);
    return false;
}

void TfrmCompanySelect::ChooseAndClose()
{
    // The result comes out by reference. If the command ends without setting it, chosen stays
    // false and the window stays open.
    bool chosen = false;
    RunCommand([&] { chosen = ConfirmSelection(); });
    if (chosen) {
        SetModalResult(mrOk);
        done(mrOk);
    }
}

void TfrmCompanySelect::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The info label carries a colour taken from the previous theme, so it has to be set again.
    UpdateInfo();
}

QWidget* TfrmCompanySelect::InitialFocusControl()
{
    return grdCompanies;
}

bool TfrmCompanySelect::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Mouse events of an item view arrive at its viewport, so the filter is installed there and
    // compares with it.
    if (AWatched == grdCompanies->viewport() && AEvent->type() == QEvent::MouseButtonDblClick) {
        const auto* event = static_cast<QMouseEvent*>(AEvent);
        // A double click on a row reaches the list, which opens the record itself.
        if (!grdCompanies->indexAt(event->position().toPoint()).isValid()) {
            ChooseAndClose();
            return true;
        }
    }
    return TAppCodeForm::eventFilter(AWatched, AEvent);
}
