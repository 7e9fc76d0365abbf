/*
 * Adds grouping by column, automatic sums and a footer bar to the list grids of a form when it is
 * shown. A form hook walks the widget tree and, for a grid, stretches its layout, sets up the
 * group box and refreshes the automatic summary items. Dragging a header onto the box, or a box
 * button out of it, ends in SetGridGrouping, which sets the group columns of the proxy model,
 * hides them in the view and refreshes the box. The summary items live in the proxy: a change
 * copies both lists, edits them and hands both back. The footer bar paints from the proxy and
 * takes its cell positions from the header.
 */
#include "uAppGridGrouping.h"
#include "uAppControls.h"

#include "uAppLayout.h"
#include "uAppScale.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>

namespace {

// Parts of a caption that mark a column whose values do not add up: prices, rates, balances,
// running totals, limits and levels, shares.
const QStringList& ExclusionWords()
{
    // Entries must be lower case, because IsSummable lowers the caption and then compares
    // case-sensitively. They match anywhere in the caption, so a stem such as "stawk" covers
    // "stawka" and "stawki".
    static const QStringList words = {
        QStringLiteral("cena"),        QStringLiteral("ceny"),        QStringLiteral("kurs"),
        QStringLiteral("stawk"),       QStringLiteral("stopa"),       QStringLiteral("procent"),
        QStringLiteral("saldo"),       QStringLiteral("narastająco"), QStringLiteral("licznik"),
        QStringLiteral("przelicznik"), QStringLiteral("limit"),       QStringLiteral("próg"),
        QStringLiteral("poziom"),      QStringLiteral("wymagany"),    QStringLiteral("osiągnięty"),
        QStringLiteral("marża"),       QStringLiteral("narzut"),      QStringLiteral("udział"),
        QStringLiteral("wskaźnik"),    QStringLiteral("nexus"),       QStringLiteral("stan min")};
    return words;
}

// Parts of a caption that mark an integer column as a count of things (which adds up), unlike
// other integers such as years, numbers or identifiers.
const QStringList& CountWords()
{
    // Consulted for integer columns only, and after the exclusion words: "Limit dokumentów"
    // contains "dokument" but is already ruled out by "limit".
    static const QStringList words = {
        QStringLiteral("szt"),           QStringLiteral("liczba"),     QStringLiteral("ilość"),
        QStringLiteral("osób"),          QStringLiteral("pracowni"),   QStringLiteral("dokument"),
        QStringLiteral("pozycji"),       QStringLiteral("pozycje"),    QStringLiteral("towarów"),
        QStringLiteral("kontrahen"),     QStringLiteral("zadań"),      QStringLiteral("zadania"),
        QStringLiteral("spisanych"),     QStringLiteral("z różnicą"),  QStringLiteral("do przyjęcia"),
        QStringLiteral("do realizacji"), QStringLiteral("przypisane"), QStringLiteral("składniki"),
        QStringLiteral("wydane")};
    return words;
}

bool ContainsAny(const QString& AText, const QStringList& AWords)
{
    return std::any_of(AWords.begin(), AWords.end(),
                       [&](const QString& AWord) { return AText.contains(AWord); });
}

// The proxy's group columns are checked separately from Hidden: SetGridGrouping hides a grouped
// column in the view only and leaves the model's flag as it was.
bool IsGroupable(const TAppListView* AView, int AColumn)
{
    const TAppListModelBase* model = AView->SourceModel();
    return AColumn >= 0 && AColumn < model->ColumnCount() && !model->Column(AColumn).Hidden &&
           !AView->GroupModel()->GroupColumns().contains(AColumn);
}

// Keeps, adds or drops the automatic items of one list (see RefreshAutoSummaries).
QList<TAppGridSummaryItem> WithAutoSummaries(QList<TAppGridSummaryItem> AItems,
                                             const TAppListModelBase* AModel, bool AEnabled)
{
    // A window's own item takes precedence: where a column has one in this list, the automatic
    // item is dropped. The two lists are judged apart, so an own item in the footer leaves the
    // group sum alone.
    auto ownItemFor = [&](int AColumn) {
        return std::any_of(AItems.begin(), AItems.end(), [&](const TAppGridSummaryItem& AItem) {
            return !AItem.IsAutomatic() && AItem.Column == AColumn;
        });
    };
    // Runs backwards so that removing an item does not shift those still to be checked. An
    // automatic item goes when sums are off, its column no longer exists or is no longer summable,
    // or an own item covers the column.
    for (qsizetype i = AItems.size() - 1; i >= 0; --i) {
        const TAppGridSummaryItem& item = AItems.at(i);
        if (!item.IsAutomatic())
            continue;
        const bool valid = item.Column >= 0 && item.Column < AModel->ColumnCount();
        if (!AEnabled || !valid || !IsSummable(AModel->Column(item.Column)) || ownItemFor(item.Column))
            AItems.removeAt(i);
    }
    if (!AEnabled)
        return AItems;
    for (int column = 0; column < AModel->ColumnCount(); ++column) {
        if (!IsSummable(AModel->Column(column)))
            continue;
        // Finds the first item of the column, whoever added it. An own item found here blocks the
        // automatic one; an automatic one that survived the loop above is reused, so repeated
        // calls add no duplicates.
        auto found = std::find_if(AItems.begin(), AItems.end(),
                                  [&](const TAppGridSummaryItem& AItem) { return AItem.Column == column; });
        if (found == AItems.end()) {
            TAppGridSummaryItem item;
            item.Column = column;
            item.Kind = skSum;
            item.Tag = AutoSummaryTag;
            AItems << item;
            // Appending may reallocate the list, so the iterator is taken again.
            found = AItems.end() - 1;
        }
        // The format is set again even on a kept item, since the column's display pattern may
        // differ from the last call. Formats of own items are left as given.
        if (found->IsAutomatic())
            found->Format = AutoSummaryFormat(AModel->Column(column));
    }
    return AItems;
}

} // namespace

// ---- TAppGridGroupBox ----

TAppGridGroupBox::TAppGridGroupBox(TAppListView* AView)
    : QFrame(AView), FView(AView), FHeaderViewport(AView->horizontalHeader()->viewport())
{
    setObjectName(QStringLiteral("AppGridGroupBox"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    FLayout = new QHBoxLayout(this);
    FLayout->setContentsMargins(6, 4, 6, 4);
    FLayout->setSpacing(4);
    // On a narrow list the hint ends in "…" rather than being cut.
    FEmpty = new TAppElidedLabel(this);
    FEmpty->setText(EmptyText());
    FEmpty->setObjectName(QStringLiteral("lblEmpty"));
    FEmpty->setForegroundRole(QPalette::PlaceholderText);
    FLayout->addWidget(FEmpty);
    // Refresh inserts the buttons by index from 0, so they stay in front of the hint and of this
    // stretch, which keeps them packed to the left.
    FLayout->addStretch(1);
    AView->horizontalHeader()->viewport()->installEventFilter(this);
    AView->SetGroupPanel(this);
}

QString TAppGridGroupBox::EmptyText()
{
    return QStringLiteral("Przeciągnij tutaj nagłówek kolumny, aby pogrupować według niej");
}

// Rebuilds the buttons from the group columns, one per column and in the same order. ButtonMouse
// relies on that order to turn a button's position into a position in the column list.
void TAppGridGroupBox::Refresh()
{
    const QList<int>& columns = FView->GroupModel()->GroupColumns();
    QStringList captions;
    for (const int column : columns)
        captions << FView->SourceModel()->headerData(column, Qt::Horizontal).toString();
    QStringList shown;
    for (const QPushButton* button : std::as_const(FButtons))
        shown << button->text();
    // Unchanged captions leave the buttons alone. On the first call without grouping both lists
    // are empty, and the hint stays visible as it was constructed.
    if (shown == captions)
        return;
    // A button may be the one whose event led here: it goes once that event is done.
    for (QPushButton* button : std::as_const(FButtons)) {
        button->hide();
        button->deleteLater();
    }
    FButtons.clear();
    for (const QString& caption : std::as_const(captions)) {
        auto* button = new QPushButton(caption, this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(caption);
        button->installEventFilter(this);
        FLayout->insertWidget(int(FButtons.size()), button);
        button->show();
        FButtons << button;
    }
    FEmpty->setVisible(FButtons.isEmpty());
    FLayout->activate();
    FView->PanelsChanged();
}

// A hidden box is never under the mouse, so while grouping is not allowed a header drag stays a
// plain column move.
bool TAppGridGroupBox::UnderMouse(const QPointF& AGlobal) const
{
    return isVisible() && rect().contains(mapFromGlobal(AGlobal.toPoint()));
}

bool TAppGridGroupBox::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Compared by the pointer kept, not asked of the view: the view's children still get events
    // while the view itself is being destroyed.
    if (AWatched == FHeaderViewport)
        return HeaderMouse(AEvent);
    // Buttons already dropped by Refresh but not yet deleted are no longer in FButtons, so their
    // late events pass through untouched.
    if (auto* button = qobject_cast<QPushButton*>(AWatched); button && FButtons.contains(button))
        return ButtonMouse(button, AEvent);
    return QFrame::eventFilter(AWatched, AEvent);
}

// Watches a left-button drag from the header to the box. The press is only noted and still reaches
// the header; the release is consumed only when it drops a groupable column on the box.
bool TAppGridGroupBox::HeaderMouse(QEvent* AEvent)
{
    const QEvent::Type type = AEvent->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(AEvent);
    if (mouse->button() != Qt::LeftButton)
        return false;
    QHeaderView* header = FView->horizontalHeader();
    if (type == QEvent::MouseButtonPress) {
        FPressedSection = header->logicalIndexAt(mouse->position().toPoint());
        FPressedAt = mouse->position().toPoint();
        return false;
    }
    const int section = FPressedSection;
    // Cleared before anything else. The release sent to the viewport below comes back through this
    // filter, and with no pressed section it falls through to the header instead of grouping a
    // second time.
    FPressedSection = -1;
    if (section < 0 || !UnderMouse(mouse->globalPosition()) || !IsGroupable(FView, section))
        return false;
    // The header takes the drag for a move of the column: it ends with the column back where it
    // was, and the release lands outside every section so that it does not sort either.
    QWidget* viewport = header->viewport();
    QMouseEvent back(QEvent::MouseMove, QPointF(FPressedAt), viewport->mapToGlobal(QPointF(FPressedAt)),
                     Qt::NoButton, Qt::LeftButton, mouse->modifiers());
    QCoreApplication::sendEvent(viewport, &back);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), viewport->mapToGlobal(QPointF(-1, -1)),
                        Qt::LeftButton, Qt::NoButton, mouse->modifiers());
    QCoreApplication::sendEvent(viewport, &release);
    // The new column becomes the innermost level: dropping column 4 on a grid grouped by 1 and 2
    // gives 1, 2, 4. This comes after the header has finished its drag, because SetGridGrouping
    // hides the dragged section.
    QList<int> columns = FView->GroupModel()->GroupColumns();
    columns << section;
    SetGridGrouping(FView, columns);
    return true;
}

bool TAppGridGroupBox::ButtonMouse(QPushButton* AButton, QEvent* AEvent)
{
    if (AEvent->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(AEvent);
    if (mouse->button() != Qt::LeftButton || UnderMouse(mouse->globalPosition()))
        return false;
    // Dragged out of the box: the grid is no longer grouped by that column.
    const int index = int(FButtons.indexOf(AButton));
    QList<int> columns = FView->GroupModel()->GroupColumns();
    if (index >= 0 && index < columns.size())
        columns.removeAt(index);
    // The release is swallowed by returning true, so the button would not see it and would stay
    // pressed without this.
    AButton->setDown(false);
    SetGridGrouping(FView, columns);
    return true;
}

// ---- TAppGridFooterBar ----

TAppGridFooterBar::TAppGridFooterBar(TAppListView* AView) : QWidget(AView), FView(AView)
{
    setObjectName(QStringLiteral("AppGridFooterBar"));
    QHeaderView* header = AView->horizontalHeader();
    // CellRect reads the header at paint time, so whatever resizes, moves or scrolls the sections,
    // or changes the values, has to trigger a repaint; otherwise sums would stand under the wrong
    // columns.
    auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(AView->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(AView->GroupModel(), &TAppGridGroupModel::SummariesChanged, this, repaint);
    AView->SetFooterPanel(this);
}

// Takes a model column, not its place on screen; the header's viewport position already accounts
// for moved sections and scrolling. A section at 120 with width 80 gives x 120 and width 80 over
// the full bar height. Hidden columns, grouped ones included, give an empty rectangle and are not
// painted.
QRect TAppGridFooterBar::CellRect(int AColumn) const
{
    const QHeaderView* header = FView->horizontalHeader();
    if (AColumn < 0 || AColumn >= header->count() || header->isSectionHidden(AColumn))
        return {};
    return QRect(header->sectionViewportPosition(AColumn), 0, header->sectionSize(AColumn), height());
}

QSize TAppGridFooterBar::sizeHint() const
{
    return QSize(100, fontMetrics().height() + ScaledPixels(this, 8));
}

void TAppGridFooterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(palette().color(QPalette::Text));
    const TAppListModelBase* model = FView->SourceModel();
    const int padding = ScaledPixels(this, 4);
    for (int column = 0; column < model->ColumnCount(); ++column) {
        const QRect cell = CellRect(column);
        const QString text = FView->GroupModel()->FooterText(column);
        if (cell.isEmpty() || text.isEmpty())
            continue;
        const bool right = TAppListModelBase::IsNumeric(model->Column(column).ValueType);
        painter.drawText(cell.adjusted(padding, 0, -padding, 0),
                         (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
    }
}

// ---- the grid behaviours ----

void TAppGridGrouping::Initialize()
{
    // Once: later steps of the pipeline (the grids' saved layouts) chain after this one.
    static bool installed = false;
    // Each installation wraps the previous hook, so a second one would prepare every form twice.
    // The earlier hook runs first, before the grids are prepared.
    if (installed)
        return;
    installed = true;
    TFormHook previous = FormShowingHook();
    SetFormShowingHook([previous](QWidget* AForm) {
        if (previous)
            previous(AForm);
        PrepareGrids(AForm);
    });
}

int PrepareGrids(QWidget* AControl)
{
    if (!AControl)
        return 0;
    int prepared = 0;
    if (auto* view = qobject_cast<TAppListView*>(AControl)) {
        StretchParents(view);
        EnableGrouping(view);
        RefreshAutoSummaries(view);
        ++prepared;
    }
    // Also descends into a grid's own children. Children that are windows of their own are
    // skipped, as they do not belong to this form's surface.
    for (QObject* child : AControl->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            prepared += PrepareGrids(widget);
    return prepared;
}

void EnableGrouping(TAppListView* AView)
{
    if (!AView)
        return;
    if (!AView->GroupingAllowed()) {
        if (auto* box = AView->findChild<TAppGridGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
            box->hide();
        return;
    }
    auto* box = AView->findChild<TAppGridGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!box) {
        box = new TAppGridGroupBox(AView);
        // Columns come with a typed model or are added after the window was shown.
        auto refresh = [AView] {
            // Queued, so that the summaries are refreshed after the model has finished the change
            // it is signalling. The connections are made only along with a new box, which keeps
            // them to one set per grid however often this runs.
            QMetaObject::invokeMethod(
                AView, [AView] { RefreshAutoSummaries(AView); }, Qt::QueuedConnection);
        };
        QObject::connect(AView->GroupModel(), &QAbstractItemModel::columnsInserted, box, refresh);
        QObject::connect(AView->GroupModel(), &QAbstractItemModel::modelReset, box, refresh);
    }
    box->show();
    box->Refresh();
    AView->horizontalHeader()->setSectionsMovable(true);
    AView->horizontalHeader()->setFirstSectionMovable(true);
}

// Climbs from the control's layout item through the item of each enclosing group. An item already
// aligned to the client area does not stop the climb, since an outer one may still need
// stretching. Returns whether anything changed.
bool StretchParents(QWidget* AControl)
{
    bool changed = false;
    for (TAppLayoutItem* item = TAppLayoutGroup::FindItem(AControl); item; item = item->Group()->OwnItem()) {
        if (item->AlignVert() == avClient)
            continue;
        item->SetAlignVert(avClient);
        changed = true;
    }
    return changed;
}

// Decides by flags, then caption, then type, and exclusions win. A money column "Wartość" is
// summed and "Cena netto" is not; an integer column needs a counting word, so "Liczba osób" is
// summed and "Rok" is not.
bool IsSummable(const TAppListColumn& AColumn)
{
    if (AColumn.Hidden || AColumn.SummaryExcluded)
        return false;
    const QString caption = QLocale(QLocale::Polish, QLocale::Poland).toLower(AColumn.Caption);
    // "%" alone marks a percentage; after a digit it is part of a name ("VAT 23%").
    static const QRegularExpression percent(QStringLiteral("(?<!\\d)%"));
    if (percent.match(caption).hasMatch() || ContainsAny(caption, ExclusionWords()))
        return false;
    if (AColumn.ValueType == vtMoney || AColumn.ValueType == vtFloat)
        return true;
    if (AColumn.ValueType == vtInteger)
        return caption == QStringLiteral("dni") || ContainsAny(caption, CountWords());
    return false;
}

// Brings both item lists in line with the current columns, and can be called again at any time.
// The footer bar is created when the footer first has items and afterwards only shown or hidden.
void RefreshAutoSummaries(TAppListView* AView)
{
    if (!AView)
        return;
    const TAppListModelBase* model = AView->SourceModel();
    bool enabled = true;
    // One text column captioned "pozycja", in any case, turns automatic sums off for the whole
    // grid; the items added by a window stay.
    for (int column = 0; column < model->ColumnCount() && enabled; ++column)
        enabled =
            !(model->Column(column).ValueType == vtString &&
              model->Column(column).Caption.compare(QStringLiteral("pozycja"), Qt::CaseInsensitive) == 0);
    TAppGridGroupModel* groups = AView->GroupModel();
    const QList<TAppGridSummaryItem> footer =
        WithAutoSummaries(groups->SummaryItems(slFooter), model, enabled);
    const QList<TAppGridSummaryItem> group = WithAutoSummaries(groups->SummaryItems(slGroup), model, enabled);
    groups->SetSummaryItems(footer, group);
    groups->SetGroupFooters(!group.isEmpty());
    auto* bar = AView->findChild<TAppGridFooterBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar && !footer.isEmpty())
        bar = new TAppGridFooterBar(AView);
    if (bar)
        bar->setVisible(!footer.isEmpty());
}

// Affects automatic sums only: an item the window added for the column stays. The flag is kept on
// the model's column, so later refreshes respect it.
void ExcludeFromSummaries(TAppListView* AView, int AColumn)
{
    TAppListModelBase* model = AView->SourceModel();
    if (AColumn < 0 || AColumn >= model->ColumnCount() || model->Column(AColumn).SummaryExcluded)
        return;
    model->Column(AColumn).SummaryExcluded = true;
    RefreshAutoSummaries(AView);
}

void AddGridSummary(TAppListView* AView, TAppSummaryList AList, int AColumn, TAppSummaryKind AKind,
                    const QString& AFormat)
{
    TAppGridGroupModel* groups = AView->GroupModel();
    QList<TAppGridSummaryItem> footer = groups->SummaryItems(slFooter);
    QList<TAppGridSummaryItem> group = groups->SummaryItems(slGroup);
    // The tag stays 0, which marks the item as the window's own. The refresh at the end then
    // removes the automatic item of the same column from that list.
    TAppGridSummaryItem item;
    item.Column = AColumn;
    item.Kind = AKind;
    item.Format = AFormat;
    (AList == slFooter ? footer : group) << item;
    groups->SetSummaryItems(footer, group);
    RefreshAutoSummaries(AView);
}

void SetGridGrouping(TAppListView* AView, const QList<int>& AColumns)
{
    TAppGridGroupModel* groups = AView->GroupModel();
    const TAppListModelBase* model = AView->SourceModel();
    // Invalid, hidden and repeated columns are dropped and the order is kept: with five visible
    // columns, 2, 2, 9 becomes 2.
    QList<int> columns;
    for (const int column : AColumns)
        if (column >= 0 && column < model->ColumnCount() && !model->Column(column).Hidden &&
            !columns.contains(column))
            columns << column;
    // Must run before SetGroupColumns, while the model still holds the old list. Going from 1, 3
    // to 3 gives column 1 back the visibility its model flag asks for, rather than showing it
    // regardless. Columns that no longer exist are skipped.
    for (const int column : groups->GroupColumns())
        if (!columns.contains(column) && column < model->ColumnCount())
            AView->setColumnHidden(column, model->Column(column).Hidden);
    groups->SetGroupColumns(columns);
    for (const int column : std::as_const(columns))
        AView->setColumnHidden(column, true);
    if (auto* box = AView->findChild<TAppGridGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
        box->Refresh();
    AView->FitColumns();
}

// Turns a model column into its current place in the header: column 0 dragged to the third place
// gives 2. Hidden sections count as places too. Without a view, or out of range, the argument
// comes back unchanged.
int GridColumnIndex(const TAppListView* AView, int APosition)
{
    if (!AView || APosition < 0 || APosition >= AView->horizontalHeader()->count())
        return APosition;
    return AView->horizontalHeader()->visualIndex(APosition);
}

int GridFocusedRecordIndex(const TAppListView* AView)
{
    return AView ? AView->RecordOf(AView->currentIndex()) : -1;
}
