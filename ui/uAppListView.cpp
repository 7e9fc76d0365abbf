#include "uAppListView.h"

#include "uAppControls.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppText.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

constexpr int DefaultColumnWeight = 100;
constexpr int RowHeight = 26; // at 100 %

QString DefaultFormat(TAppValueType AType)
{
    return AType == vtMoney ? QStringLiteral(",0.00") : QString();
}

QString FloatText(double AValue)
{
    QString text = QString::number(AValue, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// Whole-row lists: no focus frame around one cell, check marks centred in their column.
class TAppListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
               const QModelIndex& AIndex) const override
    {
        QStyleOptionViewItem option(AOption);
        initStyleOption(&option, AIndex);
        option.state &= ~QStyle::State_HasFocus;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (option.features & QStyleOptionViewItem::HasCheckIndicator && option.text.isEmpty()) {
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, APainter, widget);
            QStyleOptionViewItem check(option);
            const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
            check.rect = QRect(QPoint(0, 0), box.size());
            check.rect.moveCenter(option.rect.center());
            check.state &= ~(QStyle::State_On | QStyle::State_Off);
            check.state |= option.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, APainter, widget);
            return;
        }
        style->drawControl(QStyle::CE_ItemViewItem, &option, APainter, widget);
    }
};

} // namespace

int TAppListModel::AddColumn(const TAppListColumn& AColumn)
{
    const int position = int(FColumns.size());
    beginInsertColumns(QModelIndex(), position, position);
    FColumns.push_back(AColumn);
    for (auto& row : FRows)
        row.resize(FColumns.size());
    endInsertColumns();
    return position;
}

void TAppListModel::SetRecordCount(int ACount)
{
    Flush();
    // Rows go and come rather than the model being reset: a reset makes the header lose the
    // place of hidden columns.
    if (!FRows.empty()) {
        beginRemoveRows(QModelIndex(), 0, RecordCount() - 1);
        FRows.clear();
        endRemoveRows();
    }
    if (ACount > 0) {
        beginInsertRows(QModelIndex(), 0, ACount - 1);
        FRows.assign(size_t(ACount), std::vector<QVariant>(FColumns.size()));
        endInsertRows();
    }
}

void TAppListModel::SetValue(int ARecord, int AColumn, const QVariant& AValue)
{
    if (ARecord < 0 || ARecord >= RecordCount() || AColumn < 0 || AColumn >= ColumnCount())
        return;
    // Money is kept as its count of 1/10000, so it sorts and formats like the other numbers.
    if (AValue.typeId() == qMetaTypeId<Currency>())
        FRows[size_t(ARecord)][size_t(AColumn)] = QVariant(AValue.value<Currency>().Raw());
    else
        FRows[size_t(ARecord)][size_t(AColumn)] = AValue;
    MarkDirty(ARecord);
}

QVariant TAppListModel::Value(int ARecord, int AColumn) const
{
    if (ARecord < 0 || ARecord >= RecordCount() || AColumn < 0 || AColumn >= ColumnCount())
        return {};
    return FRows[size_t(ARecord)][size_t(AColumn)];
}

void TAppListModel::MarkDirty(int ARecord)
{
    FDirtyFirst = FDirtyFirst < 0 ? ARecord : qMin(FDirtyFirst, ARecord);
    FDirtyLast = qMax(FDirtyLast, ARecord);
    if (!FFlushQueued) {
        FFlushQueued = true;
        QTimer::singleShot(0, this, &TAppListModel::Flush);
    }
}

void TAppListModel::Flush()
{
    FFlushQueued = false;
    if (FDirtyFirst < 0)
        return;
    const int first = FDirtyFirst;
    const int last = qMin(FDirtyLast, RecordCount() - 1);
    FDirtyFirst = FDirtyLast = -1;
    if (first <= last && ColumnCount() > 0)
        Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount() - 1));
}

bool TAppListModel::IsNumeric(TAppValueType AType)
{
    return AType == vtInteger || AType == vtFloat || AType == vtMoney;
}

QString TAppListModel::DisplayText(int ARecord, int AColumn) const
{
    const QVariant value = Value(ARecord, AColumn);
    if (value.isNull() || !value.isValid())
        return {};
    const TAppListColumn& column = Column(AColumn);
    const QString format =
        column.DisplayFormat.isEmpty() ? DefaultFormat(column.ValueType) : column.DisplayFormat;
    switch (column.ValueType) {
    case vtString:
        return value.toString();
    case vtInteger:
        return format.isEmpty() ? QString::number(value.toLongLong())
                                : FormatDisplayNumber(format, value.toLongLong() * MoneyUnitsPerOne);
    case vtFloat:
        return format.isEmpty() ? FloatText(value.toDouble()) : FormatDisplayNumber(format, value.toDouble());
    case vtMoney:
        return FormatDisplayNumber(format, value.toLongLong());
    case vtBoolean:
        return {};
    case vtDate:
        return value.typeId() == QMetaType::QDate ? DateText(value.toDate()) : DateText(value.toDateTime());
    case vtDateTime:
        return DateTimeText(value.toDateTime());
    }
    return value.toString();
}

int TAppListModel::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : RecordCount();
}

int TAppListModel::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : ColumnCount();
}

QVariant TAppListModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid())
        return {};
    const TAppListColumn& column = Column(AIndex.column());
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const QString text = DisplayText(AIndex.row(), AIndex.column());
        if (ARole == Qt::ToolTipRole && !column.WordWrap)
            return {};
        return text;
    }
    case Qt::EditRole:
    case Qt::UserRole:
        return Value(AIndex.row(), AIndex.column());
    case Qt::TextAlignmentRole:
        return int((IsNumeric(column.ValueType) ? Qt::AlignRight : Qt::AlignLeft) |
                   (column.WordWrap ? Qt::AlignTop : Qt::AlignVCenter));
    case Qt::CheckStateRole:
        if (column.ValueType == vtBoolean) {
            const QVariant value = Value(AIndex.row(), AIndex.column());
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    default:
        return {};
    }
}

QVariant TAppListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= ColumnCount())
        return {};
    if (ARole == Qt::DisplayRole)
        return Column(ASection).Caption;
    if (ARole == Qt::TextAlignmentRole)
        return int((IsNumeric(Column(ASection).ValueType) ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return {};
}

bool TAppListSortModel::lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const
{
    const QVariant left = ALeft.data(Qt::UserRole);
    const QVariant right = ARight.data(Qt::UserRole);
    const bool leftEmpty =
        left.isNull() || (left.typeId() == QMetaType::QString && left.toString().isEmpty());
    const bool rightEmpty =
        right.isNull() || (right.typeId() == QMetaType::QString && right.toString().isEmpty());
    if (leftEmpty || rightEmpty)
        return leftEmpty && !rightEmpty;
    if (left.typeId() == QMetaType::QString && right.typeId() == QMetaType::QString)
        return CompareTextLocale(left.toString(), right.toString()) < 0;
    return QVariant::compare(left, right) == QPartialOrdering::Less;
}

TAppListView::TAppListView(QWidget* AParent) : QTableView(AParent)
{
    FModel = new TAppListModel(this);
    FSort = new TAppListSortModel(this);
    FSort->setSourceModel(FModel);
    FSort->setSortRole(Qt::UserRole);
    setModel(FSort);
    setItemDelegate(new TAppListDelegate(this));
    verticalHeader()->setDefaultSectionSize(RowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorClearable(true);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TAppListView::ColumnResizedByUser);
    connect(FModel, &QAbstractItemModel::columnsInserted, this, [this] { FitColumns(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        if (const int record = RecordOf(AIndex); record >= 0)
            Q_EMIT RecordActivated(record);
    });
}

void TAppListView::SetEmptyText(const QString& AText)
{
    FEmptyText = AText;
    viewport()->update();
}

void TAppListView::SetColumnAutoWidth(bool AAutoWidth)
{
    FAutoWidth = AAutoWidth;
    horizontalHeader()->setStretchLastSection(false);
    FitColumns();
}

void TAppListView::SetMultiSelect(bool AMultiSelect)
{
    setSelectionMode(AMultiSelect ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
}

void TAppListView::SetRowsFitContent(bool AFit)
{
    setWordWrap(AFit);
    verticalHeader()->setSectionResizeMode(AFit ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
}

int TAppListView::RecordOf(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return -1;
    const QModelIndex source = AIndex.model() == FSort ? FSort->mapToSource(AIndex) : AIndex;
    return source.isValid() ? source.row() : -1;
}

QModelIndex TAppListView::IndexOf(int ARecord, int AColumn) const
{
    return FSort->mapFromSource(FModel->index(ARecord, AColumn));
}

int TAppListView::FirstVisibleColumn() const
{
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return 0;
}

void TAppListView::FitColumns()
{
    if (!FAutoWidth || FFitting)
        return;
    QHeaderView* header = horizontalHeader();
    std::vector<int> columns;
    qint64 total = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || logical >= FModel->ColumnCount())
            continue;
        columns.push_back(logical);
        const int width = FModel->Column(logical).Width;
        total += width > 0 ? width : DefaultColumnWeight;
    }
    const int available = viewport()->width();
    if (columns.empty() || total <= 0 || available <= 0)
        return;
    FFitting = true;
    int used = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int width = FModel->Column(columns[i]).Width;
        const qint64 weight = width > 0 ? width : DefaultColumnWeight;
        const int size = i + 1 == columns.size() ? available - used : int(available * weight / total);
        header->resizeSection(columns[i], qMax(size, header->minimumSectionSize()));
        used += size;
    }
    FFitting = false;
}

void TAppListView::ColumnResizedByUser(int AColumn, int AOldSize, int ANewSize)
{
    // Only a drag of a header border is the user's: hiding a column or laying the columns out
    // resizes sections too.
    if (FFitting || !FAutoWidth || AColumn >= FModel->ColumnCount() || ANewSize <= 0 ||
        horizontalHeader()->isSectionHidden(AColumn) || QGuiApplication::mouseButtons() == Qt::NoButton)
        return;
    // As in a list that fills its width: what one column gains, the next one gives up.
    QHeaderView* header = horizontalHeader();
    int next = -1;
    for (int visual = header->visualIndex(AColumn) + 1; visual < header->count() && next < 0; ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            next = header->logicalIndex(visual);
    FFitting = true;
    if (next >= 0) {
        const int minimum = header->minimumSectionSize();
        int nextSize = header->sectionSize(next) - (ANewSize - AOldSize);
        if (nextSize < minimum) {
            header->resizeSection(AColumn, ANewSize - (minimum - nextSize));
            nextSize = minimum;
        }
        header->resizeSection(next, nextSize);
    } else {
        header->resizeSection(AColumn, AOldSize);
    }
    // The new widths become the shares the columns keep when the list is resized.
    for (int column = 0; column < FModel->ColumnCount(); ++column)
        if (!header->isSectionHidden(column))
            FModel->Column(column).Width = header->sectionSize(column);
    FFitting = false;
}

void TAppListView::paintEvent(QPaintEvent* AEvent)
{
    QTableView::paintEvent(AEvent);
    if (FModel->RecordCount() > 0 || FEmptyText.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int margin = fontMetrics().height();
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop, FEmptyText);
}

void TAppListView::resizeEvent(QResizeEvent* AEvent)
{
    QTableView::resizeEvent(AEvent);
    FitColumns();
}

void TAppListView::keyPressEvent(QKeyEvent* AEvent)
{
    // Enter opens the focused record, also in a window with a default button.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        isSignalConnected(QMetaMethod::fromSignal(&TAppListView::RecordActivated))) {
        if (const int record = RecordOf(currentIndex()); record >= 0) {
            Q_EMIT RecordActivated(record);
            AEvent->accept();
            return;
        }
    }
    QTableView::keyPressEvent(AEvent);
}

void TAppListView::changeEvent(QEvent* AEvent)
{
    QTableView::changeEvent(AEvent);
    if (AEvent->type() == QEvent::FontChange)
        FitColumns();
}

void ConfigureListView(TAppListView* AView)
{
    if (!AView)
        return;
    AView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AView->setSelectionBehavior(QAbstractItemView::SelectRows);
    AView->SetMultiSelect(false);
    AView->verticalHeader()->hide();
    AView->SetColumnAutoWidth(true);
    AView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AView->setShowGrid(false);
    AView->setAlternatingRowColors(true);
    AView->setWordWrap(false);
    AView->setTextElideMode(Qt::ElideRight);
    AView->setSortingEnabled(true);
    AView->SetEmptyText(QStringLiteral("<Brak danych>"));
}

int AddListColumn(TAppListView* AView, const QString& ACaption, TAppValueType AValueType, int AWidth,
                  bool AHidden)
{
    TAppListColumn column;
    column.Caption = ACaption;
    column.ValueType = AValueType;
    column.Width = qMax(AWidth, 0);
    column.Hidden = AHidden;
    const int position = AView->ListModel()->AddColumn(column);
    AView->setColumnHidden(position, AHidden);
    AView->FitColumns();
    return position;
}

void SetListColumnFormat(TAppListView* AView, int AColumn, const QString& ADisplayFormat)
{
    TAppListModel* model = AView->ListModel();
    if (AColumn < 0 || AColumn >= model->ColumnCount())
        return;
    model->Column(AColumn).DisplayFormat = ADisplayFormat;
    if (model->RecordCount() > 0)
        Q_EMIT model->dataChanged(model->index(0, AColumn), model->index(model->RecordCount() - 1, AColumn));
}

int AddListDateColumn(TAppListView* AView, const QString& ACaption, int AWidth)
{
    return AddListColumn(AView, ACaption, vtDate, AWidth);
}

int AddListDateTimeColumn(TAppListView* AView, const QString& ACaption, int AWidth)
{
    return AddListColumn(AView, ACaption, vtDateTime, AWidth);
}

void SetListRecordCount(TAppListView* AView, int ACount)
{
    AView->ListModel()->SetRecordCount(ACount);
}

int ListRecordCount(const TAppListView* AView)
{
    return AView->ListModel()->RecordCount();
}

void SetListValue(TAppListView* AView, int ARecord, int AColumn, const QVariant& AValue)
{
    AView->ListModel()->SetValue(ARecord, AColumn, AValue);
}

void SetListDate(TAppListView* AView, int ARecord, int AColumn, const QDateTime& ADate)
{
    AView->ListModel()->SetValue(ARecord, AColumn, ADate.isNull() ? QVariant() : QVariant(ADate));
}

void SetListDate(TAppListView* AView, int ARecord, int AColumn, const QDate& ADate)
{
    AView->ListModel()->SetValue(ARecord, AColumn, ADate.isNull() ? QVariant() : QVariant(ADate));
}

QVariant GetListValue(const TAppListView* AView, int ARecord, int AColumn)
{
    return AView->ListModel()->Value(ARecord, AColumn);
}

int ListFocusedIndex(const TAppListView* AView)
{
    return AView->RecordOf(AView->currentIndex());
}

int ListFocusedInteger(const TAppListView* AView, int AColumn)
{
    const int record = ListFocusedIndex(AView);
    if (record < 0)
        return 0;
    bool ok = false;
    const int value = GetListValue(AView, record, AColumn).toInt(&ok);
    return ok ? value : 0;
}

bool LocateListInteger(TAppListView* AView, qint64 AValue, int AColumn)
{
    TAppListModel* model = AView->ListModel();
    for (int record = 0; record < model->RecordCount(); ++record) {
        bool ok = false;
        const qint64 value = model->Value(record, AColumn).toLongLong(&ok);
        if (!ok || value != AValue)
            continue;
        // The sorted view must know the record's place before it can focus it.
        model->Flush();
        const QModelIndex index = AView->IndexOf(record, AView->FirstVisibleColumn());
        AView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        AView->scrollTo(index);
        return true;
    }
    return false;
}

void AddKindDescriptionColumns(TAppListView* AView, int AKindWidth)
{
    AddListColumn(AView, QStringLiteral("Rodzaj"), vtString, AKindWidth);
    const int description = AddListColumn(AView, QStringLiteral("Opis"), vtString, 0);
    AView->ListModel()->Column(description).WordWrap = true;
    AView->SetRowsFitContent(true);
    AView->SetEmptyText(QStringLiteral("<Brak uwag>"));
}

void FillKindDescriptions(TAppListView* AView, const QStringList& AKinds, const QStringList& ADescriptions)
{
    TAppListModel* model = AView->ListModel();
    model->SetRecordCount(int(ADescriptions.size()));
    for (int i = 0; i < int(ADescriptions.size()); ++i) {
        model->SetValue(i, 0, i < AKinds.size() ? AKinds.at(i) : QString());
        model->SetValue(i, 1, ADescriptions.at(i));
    }
    model->Flush();
}
