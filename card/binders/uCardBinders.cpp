#include "uCardBinders.h"

#include "uA01Common.h"
#include "uA02Common.h"
#include "uA06Common.h"
#include "uA08Common.h"
#include "uA11Common.h"
#include "uA14Z3Common.h"
#include "uA29Common.h"
#include "uA31Common.h"
#include "uA37Common.h"
#include "uA60Common.h"
#include "uA61Common.h"
#include "uHelper.h"

#include <charconv>
#include <map>
#include <stdexcept>

namespace {

class TA01Binder : public TCardBinder {
public:
    explicit TA01Binder(SheetModel* Sheet)
        : TCardBinder("A01")
        , Binder(Sheet)
    {
    }
    TBaseCommon& Base() override { return Binder; }
    bool CheckBeforeSave() override { return Binder.CheckBaseInfo() && Binder.CheckParty(); }
    bool SaveData() override
    {
        Binder.SaveData();
        return true;
    }
    TA01Common Binder;
};

bool ParseIndex(std::string_view Text, int& Value)
{
    if (Text.empty() || Text.front() < '0' || Text.front() > '9')
        return false;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return ec == std::errc() && end == Text.data() + Text.size();
}

} // namespace

int CardRowsOf(const std::string& SetId)
{
    static const std::map<std::string, int> rows
        = { { "A01", 1 }, { "A37", 1 }, { "A29", 1 }, { "A06", 4 }, { "A61", 15 }, { "A60", 7 }, { "A31", 1 },
              { "A08", 6 }, { "A02", 20 }, { "A14Z3", 10 }, { "A11", 10 }, { "A57", 1 } };
    const auto it = rows.find(SetId);
    return it == rows.end() ? 0 : it->second;
}

const std::vector<std::string>& CardBinderOrder()
{
    static const std::vector<std::string> order
        = { "A01", "A37", "A29", "A06", "A61", "A60", "A31", "A08", "A02", "A14Z3", "A11" };
    return order;
}

std::unique_ptr<TCardBinder> MakeCardBinder(const std::string& SetId, SheetModel* Sheet)
{
    if (SetId == "A01")
        return std::make_unique<TA01Binder>(Sheet);
    if (SetId == "A37")
        return std::make_unique<TCardBinderOf<TA37Common>>(SetId, Sheet);
    if (SetId == "A29")
        return std::make_unique<TCardBinderOf<TA29Common>>(SetId, Sheet);
    if (SetId == "A31")
        return std::make_unique<TCardBinderOf<TA31Common>>(SetId, Sheet);
    if (SetId == "A06")
        return std::make_unique<TCardBinderOf<TA06Common>>(SetId, Sheet);
    if (SetId == "A61")
        return std::make_unique<TCardBinderOf<TA61Common>>(SetId, Sheet);
    if (SetId == "A60")
        return std::make_unique<TCardBinderOf<TA60Common>>(SetId, Sheet);
    if (SetId == "A08")
        return std::make_unique<TCardBinderOf<TA08Common>>(SetId, Sheet);
    if (SetId == "A02")
        return std::make_unique<TCardBinderOf<TA02Common>>(SetId, Sheet);
    if (SetId == "A14Z3")
        return std::make_unique<TCardBinderOf<TA14Common>>(SetId, Sheet);
    if (SetId == "A11")
        return std::make_unique<TCardBinderOf<TA11Common>>(SetId, Sheet);
    throw std::invalid_argument("the card has no binder for the set " + SetId);
}

std::vector<TRecordCell> RecordCells(const SheetModel& Sheet, const TCommonStru& Set, int Row)
{
    std::vector<TRecordCell> cells;
    if (!CellPositions)
        return cells;
    const std::string& id = Set.TableId();
    for (int i = 0; i < CellPositions->Count(); ++i) {
        const std::string& name = CellPositions->Strings(i);
        if (name.compare(0, id.size(), id) != 0)
            continue;
        const std::size_t bar = name.find('_', 1);
        int n = 0;
        if (bar == std::string::npos || !ParseIndex(std::string_view(name).substr(bar + 1), n) || n != Row)
            continue;
        const std::string field = name.substr(0, bar);
        if (!Set.FindField(field))
            continue;
        const TcellPositioin* at = CellPositions->Objects(i);
        if (at)
            cells.push_back({ at->Col, at->Row, field });
    }
    return cells;
}
