#include "uPersonListModel.h"

#include "uHelper.h"
#include "uOpenCode.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace {

const char* const kCaptions[TPersonListModel::kColumns]
    = { "姓名", "性别", "年龄", "民族", "政治面貌", "学历", "学位", "工作单位及职务", "职务层次" };

constexpr int kAgeColumn = 2;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

TPersonListModel::TPersonListModel(TPersonList& Rows, QObject* Parent)
    : QAbstractTableModel(Parent)
    , rows_(Rows)
{
}

void TPersonListModel::Refill()
{
    beginResetModel();
    if (sortColumn_ >= 0)
        SortPersonList(rows_, sortColumn_, sortOrder_);
    endResetModel();
}

QString TPersonListModel::CellText(const TPersonInfo& P, int Column)
{
    switch (Column) {
    case 0:
        return Q(P.A0101);
    case 1:
        return Q(CodeCaption("GB2261A", P.A0104));
    case 2:
        return QString::number(TDateHelper::GetAge(P.A0107));
    case 3:
        return Q(CodeCaption("GB3304", P.A0117));
    case 4:
        return Q(CodeCaption("GB4762", P.A0141A));
    case 5:
        return Q(P.XL);
    case 6:
        return Q(P.XW);
    case 7:
        return Q(P.A0192);
    case 8:
        return Q(P.A0149);
    default:
        return {};
    }
}

int TPersonListModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : int(rows_.size());
}

int TPersonListModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : kColumns;
}

QVariant TPersonListModel::data(const QModelIndex& Index, int Role) const
{
    if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() >= int(rows_.size()))
        return {};
    return CellText(rows_[std::size_t(Index.row())], Index.column());
}

QVariant TPersonListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= kColumns)
        return {};
    if (Role == Qt::DisplayRole)
        return QStringLiteral("  ") + QString::fromUtf8(kCaptions[Section]);
    if (Role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void TPersonListModel::sort(int Column, Qt::SortOrder Order)
{
    sortColumn_ = Column >= 0 && Column < kColumns ? Column : -1;
    sortOrder_ = Order;
    if (sortColumn_ < 0)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    SortPersonList(rows_, sortColumn_, sortOrder_);
    // Selections and the current row are not carried over: they went by position, and the positions changed.
    const QModelIndexList before = persistentIndexList();
    changePersistentIndexList(before, QModelIndexList(before.size()));
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SortPersonList(TPersonList& Rows, int Column, Qt::SortOrder Order)
{
    if (Column < 0 || Column >= TPersonListModel::kColumns || Rows.size() < 2)
        return;
    std::vector<std::size_t> order(Rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    const bool descending = Order == Qt::DescendingOrder;
    if (Column == kAgeColumn) {
        std::vector<int> ages(Rows.size());
        for (std::size_t i = 0; i < Rows.size(); ++i)
            ages[i] = TDateHelper::GetAge(Rows[i].A0107);
        std::stable_sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return descending ? ages[b] < ages[a] : ages[a] < ages[b]; });
    } else {
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        collator.setNumericMode(true);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(Rows.size());
        for (const TPersonInfo& p : Rows)
            keys.push_back(collator.sortKey(TPersonListModel::CellText(p, Column)));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return descending ? keys[b].compare(keys[a]) < 0 : keys[a].compare(keys[b]) < 0;
        });
    }
    TPersonList sorted;
    sorted.reserve(Rows.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(Rows[i]));
    Rows = std::move(sorted);
}
