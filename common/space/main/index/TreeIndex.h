#pragma once

#include "common/space/main/StoredEntry.h"
#include "common/space/main/index/Index.h"
#include "common/space/main/index/TIndexIterHolder.h"
#include "core/collection/TRbTree.h"

// The common base of the ordered indexes: a red-black tree map from key to
// entry in IndexKey order. A range search positions its two ends with one
// descent each and estimates the entry count from the descents' paths
// instead of walking the range.
class TreeIndex : public Index {
public:
    typedef Core::TMap<IndexKey, Core::Ref<StoredEntry>, Core::TComparator<IndexKey>> BaseMap;
    typedef BaseMap::Node Node;

    // The tree with descents that compare once per node: a key comparison
    // reads tuple fields, so the map's two less-than tests per node would
    // double the cost of every search and insert.
    class Map : public BaseMap {
    public:
        // Files key with entry; an equal key's node gets both replaced.
        void put(const IndexKey& key, const Core::Ref<StoredEntry>& entry);
        // The node of an equal key, or null.
        Node* exact(const IndexKey& key) const;
        // The equal node, else the last node of the descent; null when empty.
        Node* near(const IndexKey& key) const;
    };

    struct Traits {
        typedef Map::Iter Iter;
        static void next(Iter& it) { ++it; }
        static void prev(Iter& it) { --it; }
        static bool isValid(const Iter&) { return true; }
    };
    typedef TIndexIterHolder<Traits> Holder;
    typedef TIndexConstIterHolder<Traits> ConstHolder;

    TreeIndex();
    explicit TreeIndex(Core::IndexDef* def);
    ~TreeIndex() override;

    // "<TreeIndex>", the definition one level deeper, the size, "</TreeIndex>".
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    uint64_t size() const override { return m_map.size(); }
    StoredEntry* get(Core::Tuple* tuple) const override;
    void clear() override { m_map.clear(); }
    // The range of a value key whose last value carries a bound marker (0
    // equal, 1 at least, 2 at most, 3 above, 4 below); a key with fewer
    // values than the index has fields is a prefix.
    void find(IndexIter& first, IndexIter& last, const IndexKey& key, long& count) override;
    void find(ConstIndexIter& first, ConstIndexIter& last, const IndexKey& key,
              long& count) const override;
    IndexIter findNear(Core::Tuple* tuple) override;
    ConstIndexIter findNear(Core::Tuple* tuple) const override;
    IndexIter findNear(StoredEntry* entry) override;
    ConstIndexIter findNear(StoredEntry* entry) const override;
    IndexIter begin() override;
    IndexIter end() override;
    ConstIndexIter begin() const override;
    ConstIndexIter end() const override;
    void erase(IndexIter& pos) override;

    // The first entry of the range and the estimated entries below and above
    // that place.
    void findBegin(Traits::Iter& iter, const IndexKey& key, uint64_t& ltSize, uint64_t& gtSize) const;
    // The first entry past the range, with the same two estimates.
    void findEnd(Traits::Iter& iter, const IndexKey& key, uint64_t& ltSize, uint64_t& gtSize) const;

protected:
    // The key under which the index files, or probes for, a tuple or entry.
    virtual IndexKey keyOf(Core::Tuple* tuple) const = 0;
    virtual IndexKey keyOf(StoredEntry* entry) const = 0;

    Traits::Iter at(Node* node) const { return Traits::Iter(&m_map, node); }
    // The descent of a near search, counting right and left steps into the
    // two estimates; null for an empty tree.
    Node* nearWithEstimates(const IndexKey& key, uint64_t& ltSize, uint64_t& gtSize) const;
    // The node after (forward) or before the key's place.
    Traits::Iter nextOf(const IndexKey& key, bool forward) const;
    void rangeFind(Traits::Iter& first, Traits::Iter& last, const IndexKey& key, long& count) const;

    Map m_map;
};
