#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The re-keying maps of a receive: named maps from a key of the received package to the key it gets here.
// A receive fills the organisation maps from its tree matching; the person and record keys are made on first
// sight, so one old key gets the same new key in every table.

// A map from text to text: a fixed number of buckets, each a chain of items; no rehashing. Keys compare exactly.
class THashTable {
public:
    explicit THashTable(int Size);
    virtual ~THashTable();
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    // Start at 0; for every byte b of Key: h := (h rotated left by 2 bits) XOR b.
    virtual std::uint32_t HashOf(std::string_view Key) const;

    // A new item at the head of its chain; no check for an existing key.
    void Add(std::string_view Key, std::string_view Value);
    // Sets the value of the first item of Key; false when there is none.
    bool Modify(std::string_view Key, std::string_view Value);
    // The value of the first item of Key; empty when there is none.
    std::string ValueOf(std::string_view Key) const;
    // True when Key has an item (found: Value := its value).
    bool Find(std::string_view Key, std::string* Value = nullptr) const;
    // The value of Key's first item; when there is none, a new item with the value MakeValue() returns is added
    // first (at the head of its chain). The key is hashed once for both. The answer stays valid until the map
    // changes.
    template <class MakeValue> std::string_view FindOrAdd(std::string_view Key, MakeValue&& Make)
    {
        const std::uint32_t h = HashOf(Key);
        if (const Item* p = findItem(h, Key))
            return p->Value.View();
        return addItem(h, Key, Make());
    }
    // Discards every item; the bucket count stays.
    void Clear();

    int BucketCount() const { return static_cast<int>(buckets_.size()); }
    // True when the map holds no item.
    bool Empty() const { return count_ == 0; }

private:
    // The text of an item: up to 39 bytes (every GUID and organisation code) are held in the item itself, so that
    // filling and emptying a map of a large receive costs no allocation per key; longer text goes to the heap.
    class Text {
    public:
        explicit Text(std::string_view S) { Assign(S); }
        std::string_view View() const
        {
            return size_ <= kInPlace ? std::string_view(inPlace_, size_) : std::string_view(long_);
        }
        void Assign(std::string_view S)
        {
            if (S.size() <= kInPlace) {
                std::copy(S.begin(), S.end(), inPlace_);
                size_ = static_cast<std::uint8_t>(S.size());
                long_ = std::string();
            } else {
                long_.assign(S);
                size_ = kInPlace + 1;
            }
        }

    private:
        static constexpr std::size_t kInPlace = 39;
        std::uint8_t size_ = 0; // kInPlace + 1: the text is in long_
        char inPlace_[kInPlace] = {};
        std::string long_;
    };
    struct Item {
        Text Key;
        Text Value;
    };
    // One chain: HashOf of every item's key, compared before the key, beside the items in the same order. Both
    // are arrays with the head of the chain at the back, so that a look-up scans adjacent hashes instead of
    // following pointers, and an item costs no allocation of its own.
    struct Chain {
        std::vector<std::uint32_t> Hashes;
        std::vector<Item> Items;
    };
    Item* findItem(std::uint32_t Hash, std::string_view Key) const;
    Item* findItem(std::string_view Key) const { return findItem(HashOf(Key), Key); }
    std::string_view addItem(std::uint32_t Hash, std::string_view Key, std::string_view Value);

    std::vector<Chain> buckets_;
    std::size_t count_ = 0;
};

// The named maps of one receive; names compare without regard to letter case.
class TNewIdCreator {
public:
    explicit TNewIdCreator(int HashSize);
    ~TNewIdCreator();
    TNewIdCreator(const TNewIdCreator&) = delete;
    TNewIdCreator& operator=(const TNewIdCreator&) = delete;

    int HashSize() const { return hashSize_; }

    // Adds an empty map under Name unless one of that name exists.
    void AddTable(std::string_view Name);
    // The map of that name, or null.
    THashTable* FindTable(std::string_view Name) const;
    // Names of the maps in the order they were added.
    const std::vector<std::string>& TableNames() const { return names_; }
    // Empties every map and keeps them all.
    void ClearMaps();
    // Discards all maps.
    void FreeMaps();

    // 0: no map Table, NewId := OldId. 1: no entry for OldId, NewId := empty. 2: NewId := the entry.
    int GetNewId(std::string_view Table, std::string_view OldId, std::string& NewId) const;
    // 0: no map Table, NewId unchanged. 1: NewId := the entry for OldId, made (a new GUID) when there is none.
    int GetOrCreateNewId(std::string_view Table, std::string_view OldId, std::string& NewId);
    // False when there is no map Table; otherwise the entry for OldId becomes NewId (replaced or added).
    bool SetNewId(std::string_view Table, std::string_view OldId, std::string_view NewId);

private:
    int hashSize_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::unique_ptr<THashTable>> tables_; // by upper-cased name
};
