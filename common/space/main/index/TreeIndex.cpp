#include "common/space/main/index/TreeIndex.h"

#include <ostream>
#include <sstream>

#include "core/system/Log.h"

namespace {

// Rewrites the last marker of a copy of key's values for one end of the
// range; false when no value remains (the range runs to that end).
bool rewrite(const IndexKey& key, bool begin, Core::Ref<Core::Vector>& copy) {
    copy = new Core::Vector();
    Core::Vector::Container& values = copy->getContainer();
    if (key.getValues()) values = key.getValues()->getContainer();
    if (values.empty()) return false;
    const int32_t marker = values.back().getBound();
    const int32_t equalSide = begin ? Core::Value::BOUND_EXCLUSIVE_LOWER : Core::Value::BOUND_EXCLUSIVE_UPPER;
    const int32_t otherSide = begin ? Core::Value::BOUND_EXCLUSIVE_UPPER : Core::Value::BOUND_EXCLUSIVE_LOWER;
    // The markers that keep the last value at this end: 0 and the own
    // inclusive one; the own exclusive one moves across the equal values.
    const int32_t own = begin ? Core::Value::BOUND_INCLUSIVE_LOWER : Core::Value::BOUND_INCLUSIVE_UPPER;
    const int32_t ownExclusive = begin ? Core::Value::BOUND_EXCLUSIVE_LOWER : Core::Value::BOUND_EXCLUSIVE_UPPER;
    if (marker == Core::Value::BOUND_NONE || marker == own) {
        values.back().setBound(equalSide);
        return true;
    }
    if (marker == ownExclusive) {
        values.back().setBound(otherSide);
        return true;
    }
    // The other side's marker: this end is that of the leading values.
    values.pop_back();
    if (values.empty()) return false;
    values.back().setBound(equalSide);
    return true;
}

}  // namespace

void TreeIndex::Map::put(const IndexKey& key, const Core::Ref<StoredEntry>& entry) {
    Node* parent = nullptr;
    Node* cur = m_root;
    int32_t c = 0;
    while (cur) {
        c = key.compare(cur->m_pair.m_key);
        if (c == 0) {
            cur->m_pair.m_key = key;
            cur->m_pair.m_value = entry;
            return;
        }
        parent = cur;
        cur = c < 0 ? cur->m_left : cur->m_right;
    }
    Node* n = new Node(Core::TMapConstPairRef<IndexKey, Core::Ref<StoredEntry>>(key, entry));
    ++m_count;
    if (!parent) {
        n->m_color = BLACK;
        m_root = m_first = m_last = n;
        return;
    }
    n->m_parent = parent;
    if (c < 0) {
        parent->m_left = n;
        if (parent == m_first) m_first = n;
    } else {
        parent->m_right = n;
        if (parent == m_last) m_last = n;
    }
    insertFixup(n);
}

TreeIndex::Node* TreeIndex::Map::exact(const IndexKey& key) const {
    Node* cur = m_root;
    while (cur) {
        const int32_t c = key.compare(cur->m_pair.m_key);
        if (c == 0) return cur;
        cur = c < 0 ? cur->m_left : cur->m_right;
    }
    return nullptr;
}

TreeIndex::Node* TreeIndex::Map::near(const IndexKey& key) const {
    Node* cur = m_root;
    while (cur) {
        const int32_t c = key.compare(cur->m_pair.m_key);
        Node* next = c < 0 ? cur->m_left : cur->m_right;
        if (c == 0 || !next) return cur;
        cur = next;
    }
    return nullptr;
}

TreeIndex::TreeIndex() = default;

TreeIndex::TreeIndex(Core::IndexDef* def) : Index(def) {}

TreeIndex::~TreeIndex() { m_map.clear(); }

void TreeIndex::streamOut(std::ostream& out, Core::Format, int indent) const {
    streamOutAs(out, indent, "TreeIndex");
}

StoredEntry* TreeIndex::get(Core::Tuple* tuple) const {
    const Node* found = m_map.exact(keyOf(tuple));
    return found ? found->m_pair.m_value.get() : nullptr;
}

TreeIndex::Node* TreeIndex::nearWithEstimates(const IndexKey& key, uint64_t& ltSize,
                                              uint64_t& gtSize) const {
    uint64_t right = 0;
    uint64_t left = 0;
    Node* last = nullptr;
    Node* cur = m_map.root();
    while (cur) {
        last = cur;
        const int32_t c = key.compare(cur->m_pair.m_key);
        if (c < 0) {
            right *= 2;
            left = left * 2 + 1;
            cur = cur->m_left;
        } else if (c == 0) {
            break;
        } else {
            right = right * 2 + 1;
            left *= 2;
            cur = cur->m_right;
        }
    }
    const uint64_t sum = right + left;
    if (sum == 0) {
        ltSize = 0;
        gtSize = 0;
        return last;
    }
    // The path as a base-2 fraction of the in-order place; 128-bit products
    // so deep trees over many entries cannot wrap.
    const unsigned __int128 size = m_map.size();
    ltSize = static_cast<uint64_t>(right * size / sum);
    gtSize = static_cast<uint64_t>(left * size / sum);
    if (ltSize == 0 && right != 0) ltSize = 1;
    if (gtSize == 0 && left != 0) gtSize = 1;
    return last;
}

void TreeIndex::findBegin(Traits::Iter& iter, const IndexKey& key, uint64_t& ltSize,
                          uint64_t& gtSize) const {
    ltSize = 0;
    gtSize = 0;
    Core::Ref<Core::Vector> copy;
    if (!rewrite(key, true, copy)) {
        iter = at(m_map.first());
        gtSize = m_map.size();
        return;
    }
    IndexKey probe(copy.get());
    iter = at(nearWithEstimates(probe, ltSize, gtSize));
    if (!iter.isEnd() && iter.key().compare(probe) < 0) ++iter;
}

void TreeIndex::findEnd(Traits::Iter& iter, const IndexKey& key, uint64_t& ltSize,
                        uint64_t& gtSize) const {
    ltSize = 0;
    gtSize = 0;
    Core::Ref<Core::Vector> copy;
    if (!rewrite(key, false, copy)) {
        iter = at(nullptr);
        ltSize = m_map.size();
        return;
    }
    IndexKey probe(copy.get());
    iter = at(nearWithEstimates(probe, ltSize, gtSize));
    if (!iter.isEnd() && iter.key().compare(probe) < 0) ++iter;
}

void TreeIndex::rangeFind(Traits::Iter& first, Traits::Iter& last, const IndexKey& key,
                          long& count) const {
    first = at(nullptr);
    last = at(nullptr);
    count = 0;
    uint64_t lt1, gt1, lt2, gt2;
    findBegin(first, key, lt1, gt1);
    if (first.isEnd()) return;
    findEnd(last, key, lt2, gt2);
    count = static_cast<long>(gt1) - static_cast<long>(gt2);
    if (Core::Log::isEnabled(m_name, Core::LogDefs::FINEST)) {
        std::ostringstream text;
        text << "lsSize1=" << lt1 << "\tgtSize1=" << gt1 << "\tltSize2=" << lt2 << "\tgtSize2=" << gt2;
        Core::Log::write(m_name, Core::LogDefs::FINEST, XQ_FILE, __LINE__, "find", text.str());
        text.str("");
        text << "size=" << count;
        Core::Log::write(m_name, Core::LogDefs::FINEST, XQ_FILE, __LINE__, "find", text.str());
    }
}

void TreeIndex::find(IndexIter& first, IndexIter& last, const IndexKey& key, long& count) {
    Traits::Iter a, b;
    rangeFind(a, b, key, count);
    first.setHolder(new Holder(a));
    last.setHolder(new Holder(b));
}

void TreeIndex::find(ConstIndexIter& first, ConstIndexIter& last, const IndexKey& key,
                     long& count) const {
    Traits::Iter a, b;
    rangeFind(a, b, key, count);
    first.setHolder(new ConstHolder(a));
    last.setHolder(new ConstHolder(b));
}

IndexIter TreeIndex::findNear(Core::Tuple* tuple) {
    return IndexIter(new Holder(at(m_map.near(keyOf(tuple)))));
}

ConstIndexIter TreeIndex::findNear(Core::Tuple* tuple) const {
    return ConstIndexIter(new ConstHolder(at(m_map.near(keyOf(tuple)))));
}

IndexIter TreeIndex::findNear(StoredEntry* entry) {
    return IndexIter(new Holder(at(m_map.near(keyOf(entry)))));
}

ConstIndexIter TreeIndex::findNear(StoredEntry* entry) const {
    return ConstIndexIter(new ConstHolder(at(m_map.near(keyOf(entry)))));
}

TreeIndex::Traits::Iter TreeIndex::nextOf(const IndexKey& key, bool forward) const {
    Node* near = m_map.near(key);
    if (!near) return at(nullptr);
    const int32_t c = near->m_pair.m_key.compare(key);
    if (forward) return at(c > 0 ? near : BaseMap::nextNode(near));
    return at(c < 0 ? near : BaseMap::prevNode(near));
}

IndexIter TreeIndex::begin() { return IndexIter(new Holder(at(m_map.first()))); }

IndexIter TreeIndex::end() { return IndexIter(new Holder(at(nullptr))); }

ConstIndexIter TreeIndex::begin() const { return ConstIndexIter(new ConstHolder(at(m_map.first()))); }

ConstIndexIter TreeIndex::end() const { return ConstIndexIter(new ConstHolder(at(nullptr))); }

void TreeIndex::erase(IndexIter& pos) {
    Holder* holder = dynamic_cast<Holder*>(pos.getHolder());
    if (!holder || holder->isEnd()) return;
    m_map.eraseNode(holder->getIter().node());
}
