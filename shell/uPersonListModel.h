#pragma once

#include "uDtm.h"

#include <QAbstractTableModel>

// The main window's person list as a table model over the window's PersonList. Texts are made when a row is
// drawn, so a list of any length is shown at once. Sorting (a click on a header) reorders PersonList itself, so
// that the window's commands, which go by position in the list, follow the order on the screen.
class TPersonListModel : public QAbstractTableModel {
public:
    static constexpr int kColumns = 9;

    TPersonListModel(TPersonList& Rows, QObject* Parent);

    // The list changed wholly (a new query): the view shows it afresh, in the order the sort column gives.
    void Refill();

    // The text of one cell: name, sex, age, nationality, party, qualification, degree, post, post level.
    static QString CellText(const TPersonInfo& Person, int Column);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    // Column -1 keeps the order of the query.
    void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

private:
    TPersonList& rows_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// Orders the persons by one column, keeping the earlier order among equals: the age as a number, every text by
// its Chinese reading (names by pinyin), digits inside texts as numbers.
void SortPersonList(TPersonList& Rows, int Column, Qt::SortOrder Order);
