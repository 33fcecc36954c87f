#pragma once

// The binders of the person card, one per information set, as the card window calls them: through one list, in
// the card's order A01, A37, A29, A06, A61, A60, A31, A08, A02, A14Z3, A11.
//
// Each binder class derives from TBaseCommon and brings its own operations (CheckBaseInfo and CheckParty of A01,
// SaveData of every set); TCardBinder adapts one to the list. MakeCardBinder knows which class binds which set.

#include "UBaseCommon.h"

#include <memory>
#include <string>
#include <vector>

class TCardBinder {
public:
    explicit TCardBinder(std::string SetId)
        : SetId(std::move(SetId))
    {
    }
    virtual ~TCardBinder() = default;
    TCardBinder(const TCardBinder&) = delete;
    TCardBinder& operator=(const TCardBinder&) = delete;

    const std::string SetId;

    // The binder itself (FSet, the cell lookups).
    virtual TBaseCommon& Base() = 0;
    // The checks that run before any set is saved (only A01 has them).
    virtual bool CheckBeforeSave() { return true; }
    // Checks, reads the cells into the set, gives keys, derives summaries, posts; false when a check failed
    // (the binder has shown its message and selected the cell).
    virtual bool SaveData() = 0;
};

// Adapts a binder class that has `bool SaveData()` (every binder but A01's).
template <class T> class TCardBinderOf : public TCardBinder {
public:
    TCardBinderOf(std::string SetId, SheetModel* Sheet)
        : TCardBinder(std::move(SetId))
        , Binder(Sheet)
    {
    }
    TBaseCommon& Base() override { return Binder; }
    bool SaveData() override { return Binder.SaveData(); }
    T Binder;
};

// The card's record rows per set: A01 1, A37 1, A29 1, A06 4, A61 15, A60 7, A31 1, A08 6, A02 20, A14Z3 10,
// A11 10, A57 1; 0 for other ids.
int CardRowsOf(const std::string& SetId);

// The ids of the bound sets in the card's order.
const std::vector<std::string>& CardBinderOrder();

// The binder of one set of CardBinderOrder on Sheet; another id throws std::invalid_argument.
std::unique_ptr<TCardBinder> MakeCardBinder(const std::string& SetId, SheetModel* Sheet);

// The named cells of record Row of a multi-record set: name without "@" is field + "_" + Row, the field
// belonging to the set. (column, row, field name) each.
struct TRecordCell {
    int Col;
    int Row;
    std::string Field;
};
std::vector<TRecordCell> RecordCells(const SheetModel& Sheet, const TCommonStru& Set, int Row);
