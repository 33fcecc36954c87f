/*
 * Keeps named maps from old keys to new ones, each map a fixed array of buckets. A key's hash
 * picks its bucket, and a chain is two parallel arrays, hashes and items, where one index means
 * one entry. TNewIdCreator finds a map by its upper-cased name before it touches a key, so
 * AddTable has to run before SetNewId or GetOrCreateNewId can store anything under that name.
 */
#include "uNewIdCreator.h"

#include "uHelper.h"

// A size of zero or less becomes one bucket, so the modulo by the bucket count never divides by
// zero.
THashTable::THashTable(int Size)
    : buckets_(static_cast<std::size_t>(Size > 0 ? Size : 1))
{
}

THashTable::~THashTable()
{
    Clear();
}

std::uint32_t THashTable::HashOf(std::string_view Key) const
{
    std::uint32_t h = 0;
    // The cast keeps bytes above 127 from being sign-extended into the upper bits. For "AB": h is
    // 65 after the first byte, then 260 XOR 66 = 326.
    for (const char c : Key)
        h = ((h << 2) | (h >> 30)) ^ static_cast<unsigned char>(c);
    return h;
}

void THashTable::Add(std::string_view Key, std::string_view Value)
{
    addItem(HashOf(Key), Key, Value);
}

std::string_view THashTable::addItem(std::uint32_t Hash, std::string_view Key, std::string_view Value)
{
    Chain& chain = buckets_[Hash % buckets_.size()];
    chain.Hashes.push_back(Hash); // the new head of the chain
    chain.Items.push_back({ Text(Key), Text(Value) });
    ++count_;
    return chain.Items.back().Value.View();
}

THashTable::Item* THashTable::findItem(std::uint32_t Hash, std::string_view Key) const
{
    const Chain& chain = buckets_[Hash % buckets_.size()];
    // Going from the back finds the newest of several items with the same key, so a later Add
    // hides an earlier one. The test comes before the decrement, so an empty chain ends at once.
    for (std::size_t i = chain.Hashes.size(); i-- > 0;) // from the head
        if (chain.Hashes[i] == Hash && chain.Items[i].Key.View() == Key)
            return const_cast<Item*>(&chain.Items[i]);
    return nullptr;
}

bool THashTable::Find(std::string_view Key, std::string* Value) const
{
    const Item* p = findItem(Key);
    if (p && Value)
        Value->assign(p->Value.View());
    return p != nullptr;
}

bool THashTable::Modify(std::string_view Key, std::string_view Value)
{
    Item* p = findItem(Key);
    if (!p)
        return false;
    p->Value.Assign(Value);
    return true;
}

std::string THashTable::ValueOf(std::string_view Key) const
{
    const Item* p = findItem(Key);
    return p ? std::string(p->Value.View()) : std::string();
}

void THashTable::Clear()
{
    for (Chain& chain : buckets_)
        chain = Chain();
    count_ = 0;
}

TNewIdCreator::TNewIdCreator(int HashSize)
    : hashSize_(HashSize)
{
}

TNewIdCreator::~TNewIdCreator()
{
    FreeMaps();
}

void TNewIdCreator::AddTable(std::string_view Name)
{
    std::string key = UpperName(Name);
    // A name differing only in letter case ends here too; the existing map keeps its entries and
    // names_ its first spelling.
    if (tables_.count(key))
        return;
    tables_.emplace(std::move(key), std::make_unique<THashTable>(hashSize_));
    names_.emplace_back(Name);
}

THashTable* TNewIdCreator::FindTable(std::string_view Name) const
{
    const auto it = tables_.find(UpperName(Name));
    return it == tables_.end() ? nullptr : it->second.get();
}

void TNewIdCreator::ClearMaps()
{
    for (auto& entry : tables_)
        entry.second->Clear();
}

void TNewIdCreator::FreeMaps()
{
    tables_.clear();
    names_.clear();
}

int TNewIdCreator::GetNewId(std::string_view Table, std::string_view OldId, std::string& NewId) const
{
    const THashTable* map = FindTable(Table);
    if (!map) {
        NewId = OldId;
        return 0;
    }
    if (!map->Find(OldId, &NewId)) {
        // Find writes its output only on a hit, so the caller's old text has to be removed here.
        NewId.clear();
        return 1;
    }
    return 2;
}

int TNewIdCreator::GetOrCreateNewId(std::string_view Table, std::string_view OldId, std::string& NewId)
{
    THashTable* map = FindTable(Table);
    if (!map)
        return 0;
    if (!map->Find(OldId, &NewId)) {
        NewId = TStringHelper::NewGuid();
        map->Add(OldId, NewId);
    }
    return 1;
}

bool TNewIdCreator::SetNewId(std::string_view Table, std::string_view OldId, std::string_view NewId)
{
    THashTable* map = FindTable(Table);
    if (!map)
        return false;
    // Replacing comes first so that a key set twice keeps a single item.
    if (!map->Modify(OldId, NewId))
        map->Add(OldId, NewId);
    return true;
}
