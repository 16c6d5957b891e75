#include "core/algorithms/Cha.h"

#include <algorithm>
#include <ostream>

namespace Core {

namespace {

// Distance from x up to y across the top of the ring: one less than the
// plain modular difference.
inline uint64_t wrapDifference(uint64_t x, uint64_t y) { return ~x + y; }

// One position down; off the bottom wraps to the highest position.
inline void goLeft(const Cha::VirtualNodeMap& map, Cha::Position*& cursor, bool& wrapped) {
    Cha::Position* prev = Cha::VirtualNodeMap::prevNode(cursor);
    if (!prev) {
        prev = map.last();
        wrapped = true;
    }
    cursor = prev;
}

// One position up; off the top wraps to the lowest position.
inline void goRight(const Cha::VirtualNodeMap& map, Cha::Position*& cursor, bool& wrapped) {
    Cha::Position* next = Cha::VirtualNodeMap::nextNode(cursor);
    if (!next) {
        next = map.first();
        wrapped = true;
    }
    cursor = next;
}

TRef<ChaNode> keyOf(ChaNode* node) { return TRef<ChaNode>(Ref<ChaNode>::share(node)); }

}  // namespace

Cha::iterator::iterator(const Cha* cha) : m_cha(Ref<const Cha>::share(cha)) {}

Cha::iterator::iterator(const Cha* cha, uint64_t hash) : m_cha(Ref<const Cha>::share(cha)), m_key(hash) {
    if (cha) cha->position(*this);
}

ChaNode* Cha::iterator::operator*() const { return m_cha ? m_cha->get(*this) : nullptr; }

Cha::iterator& Cha::iterator::operator++() {
    if (m_cha) m_cha->next(*this);
    return *this;
}

Cha::iterator Cha::iterator::next() {
    ++*this;
    return *this;
}

const VirtualNode* Cha::iterator::getVirtualNode() const {
    if (!m_left) return nullptr;
    return (m_leftDistance < m_rightDistance ? m_left : m_right)->m_pair.m_value.get();
}

Cha::Cha() = default;

Cha::~Cha() {
    m_positions.clear();
    m_nodes.clear();
}

uint32_t Cha::insertNode(ChaNode* node, uint32_t count) {
    if (count == 0 || !node) return 0;
    uint32_t first = 0;
    NodeInfo* info = m_nodes.find(keyOf(node));
    if (info) {
        first = info->m_count;
        // A count that would wrap is refused whole: a wrapped count would
        // make removeNode stop short and leave positions of a removed member
        // on the ring.
        if (first + count < first) return 0;
        info->m_count += count;
    } else {
        NodeInfo fresh;
        fresh.m_count = count;
        m_nodes.insert(keyOf(node), fresh);
    }

    uint32_t taken = 0;
    bool added = false;
    for (uint32_t i = first; i != first + count; ++i) {
        const uint64_t pos = node->hash(i);
        Position* holder = m_positions.findNode(pos);
        if (!holder) {
            m_positions.insert(pos, Ref<VirtualNode>(new VirtualNode(node, i)));
            ++taken;
            added = true;
        } else if (node->compare(holder->m_pair.m_value->getNode()) > 0) {
            // Settled by order, not by arrival, so every insertion order
            // ends with the same ring. The loser's count is not lowered.
            holder->m_pair.m_value = Ref<VirtualNode>(new VirtualNode(node, i));
            ++taken;
        }
    }
    if (added) reindex();
    return taken;
}

uint32_t Cha::removeNode(ChaNode* node) {
    if (!node) return 0;
    const TRef<ChaNode> key = keyOf(node);
    const NodeInfo* info = m_nodes.find(key);
    if (!info) return 0;
    uint32_t removed = 0;
    for (uint32_t i = 0; i < info->m_count; ++i) {
        Position* p = m_positions.findNode(node->hash(i));
        if (p && p->m_pair.m_value->getNode()->compare(node) == 0) {
            m_positions.eraseNode(p);
            ++removed;
        }
    }
    m_nodes.erase(key);
    if (removed) reindex();
    return removed;
}

void Cha::reindex() {
    m_keys.clear();
    m_order.clear();
    m_keys.reserve(m_positions.size());
    m_order.reserve(m_positions.size());
    for (Position* p = m_positions.first(); p; p = VirtualNodeMap::nextNode(p)) {
        m_keys.push_back(p->m_pair.m_key);
        m_order.push_back(p);
    }
}

void Cha::position(iterator& it) const {
    it.m_left = it.m_right = nullptr;
    it.m_leftWrapped = it.m_rightWrapped = false;
    it.m_leftDistance = it.m_rightDistance = 0;
    if (m_nodes.empty() || m_keys.empty()) return;

    // Left: the last position at or below the hash; right: the first above
    // it. Either wraps across the top of the ring when there is none.
    const size_t count = m_keys.size();
    const size_t above = static_cast<size_t>(std::upper_bound(m_keys.begin(), m_keys.end(), it.m_key) - m_keys.begin());
    it.m_rightWrapped = above == count;
    it.m_right = m_order[it.m_rightWrapped ? 0 : above];
    it.m_leftWrapped = above == 0;
    it.m_left = m_order[it.m_leftWrapped ? count - 1 : above - 1];
    computeDistances(it);
}

void Cha::computeDistances(iterator& it) {
    const uint64_t left = it.m_left->m_pair.m_key;
    const uint64_t right = it.m_right->m_pair.m_key;
    it.m_leftDistance = it.m_leftWrapped ? wrapDifference(left, it.m_key) : it.m_key - left;
    it.m_rightDistance = it.m_rightWrapped ? wrapDifference(it.m_key, right) : right - it.m_key;
}

ChaNode* Cha::get(const iterator& it) const {
    if (!it.m_left) return nullptr;
    // At equal distances the position above the hash wins.
    const Position* p = it.m_leftDistance < it.m_rightDistance ? it.m_left : it.m_right;
    return p->m_pair.m_value->getNode();
}

void Cha::next(iterator& it) const {
    if (!it.m_left) return;
    if (it.m_leftDistance < it.m_rightDistance)
        goLeft(m_positions, it.m_left, it.m_leftWrapped);
    else
        goRight(m_positions, it.m_right, it.m_rightWrapped);
    computeDistances(it);
}

ChaNode* Cha::findClosestNode(uint64_t hash) const {
    // A cursor without the ring's reference: nothing escapes this call.
    iterator it(nullptr);
    it.m_key = hash;
    position(it);
    return get(it);
}

Ref<Cha> Cha::copy() const {
    Ref<Cha> ring(new Cha());
    ring->m_nodes = m_nodes;
    ring->m_positions = m_positions;
    ring->reindex();
    return ring;
}

const Cha::NodeInfo* Cha::getNodeInfo(ChaNode* node) const {
    return node ? m_nodes.find(keyOf(node)) : nullptr;
}

void Cha::calcDistances() const {
    for (auto& entry : m_nodes) entry.m_value.m_distance = 0;
    if (m_positions.empty()) return;

    const Position* lowest = m_positions.first();
    const Position* highest = m_positions.last();
    for (const Position* p = lowest; p; p = VirtualNodeMap::nextNode(p)) {
        const Position* prev = VirtualNodeMap::prevNode(p);
        const Position* next = VirtualNodeMap::nextNode(p);
        if (!prev) prev = highest;
        if (!next) next = lowest;
        const uint64_t span = (p == lowest || p == highest)
                                  ? wrapDifference(prev->m_pair.m_key, next->m_pair.m_key)
                                  : next->m_pair.m_key - prev->m_pair.m_key;
        NodeInfo* info = m_nodes.find(keyOf(p->m_pair.m_value->getNode()));
        if (info) info->m_distance += span / 2;
    }
}

void Cha::getStats(Stats& stats) const {
    stats = Stats();
    for (const auto& entry : m_nodes) {
        // Upper half of the share: the squares stay exact in a double.
        const double value = static_cast<double>(entry.m_value.m_distance >> 32);
        if (stats.m_first) {
            stats.m_min = stats.m_max = value;
            stats.m_first = false;
        } else {
            if (value < stats.m_min) stats.m_min = value;
            if (value > stats.m_max) stats.m_max = value;
        }
        stats.m_sum += value;
        stats.m_sumOfSquares += value * value;
        ++stats.m_count;
    }
}

void Cha::streamOut(std::ostream& out, Format format, int indent) const {
    calcDistances();
    writeIndent(out, indent);
    out << "<Cha>\n";
    writeIndent(out, indent);
    out << "\t<virtual_node_count> " << m_positions.size() << " </virtual_node_count>\n";
    writeIndent(out, indent);
    out << "\t<NodeInfoMap>\n";
    for (const auto& entry : m_nodes) {
        writeIndent(out, indent);
        out << "\t\t<NodeInfo>\n";
        entry.m_key->streamOut(out, format, indent + 3);
        out << "\n";
        writeIndent(out, indent);
        out << "\t\t\t<distance> " << entry.m_value.m_distance << " </distance>\n";
        writeIndent(out, indent);
        out << "\t\t</NodeInfo>\n";
    }
    writeIndent(out, indent);
    out << "\t</NodeInfoMap>\n";
    writeIndent(out, indent);
    out << "</Cha>";
}

}  // namespace Core
