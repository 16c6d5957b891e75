#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/algorithms/ChaNode.h"
#include "core/algorithms/VirtualNode.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"

namespace Core {

// Summary of the members' shares, as getStats gives it.
struct Stats {
    bool m_first = true;
    double m_min = 0;
    double m_max = 0;
    double m_sum = 0;
    double m_sumOfSquares = 0;
    uint64_t m_count = 0;
};

// Consistent-hash ring of virtual nodes over 2^64 positions. Each member
// takes a number of positions (its hash with seeds 0, 1, ...); a key's 64-bit
// hash is served by the members whose positions lie nearest to it.
//
// Contested positions go to the member that compare orders last, so the same
// members with the same counts build the same ring in any insertion order.
//
// No lock: callers serialise access, and an iterator must not outlive a
// change of the ring.
class Cha : public Object {
public:
    struct NodeInfo {
        // Virtual nodes requested so far, positions lost to others included.
        uint32_t m_count = 0;
        // Length of ring nearest to the member; valid right after
        // calcDistances.
        uint64_t m_distance = 0;
    };

    typedef TMap<TRef<ChaNode>, NodeInfo> NodeInfoMap;
    typedef TMap<uint64_t, Ref<VirtualNode>> VirtualNodeMap;
    typedef VirtualNodeMap::Node Position;

    // Walks outwards from a hash, yielding members in order of growing
    // distance and taking turns between the two sides. It never ends by
    // itself: once both sides have wrapped it keeps cycling, and a member
    // comes back once per virtual node.
    class iterator {
    public:
        // Empty: yields null.
        explicit iterator(const Cha* cha);
        iterator(const Cha* cha, uint64_t hash);

        // The member at the current element, not counted; null when empty.
        ChaNode* operator*() const;
        iterator& operator++();
        // Moves on and returns a copy of the moved iterator.
        iterator next();

        // The virtual node at the current element, null when empty.
        const VirtualNode* getVirtualNode() const;
        uint64_t getKey() const { return m_key; }
        uint64_t getLeftDistance() const { return m_leftDistance; }
        uint64_t getRightDistance() const { return m_rightDistance; }
        bool isLeftWrapped() const { return m_leftWrapped; }
        bool isRightWrapped() const { return m_rightWrapped; }

    private:
        friend class Cha;

        Ref<const Cha> m_cha;
        Position* m_left = nullptr;
        Position* m_right = nullptr;
        uint64_t m_key = 0;
        uint64_t m_leftDistance = 0;
        uint64_t m_rightDistance = 0;
        bool m_leftWrapped = false;
        bool m_rightWrapped = false;
    };

    Cha();
    ~Cha() override;

    // Adds count virtual nodes for the member at its next indexes; returns
    // how many positions it took or won from another member. A count that
    // would take the member's total past 2^32 - 1 changes nothing.
    uint32_t insertNode(ChaNode* node, uint32_t count);
    // Removes the member and every position it still holds; returns the
    // number of positions removed (0 for a member not in the ring).
    uint32_t removeNode(ChaNode* node);

    iterator find(uint64_t hash) const { return iterator(this, hash); }
    // The member nearest to the hash; null for an empty ring.
    ChaNode* findClosestNode(uint64_t hash) const;

    // The current element of a walk and the step to the next one.
    ChaNode* get(const iterator& it) const;
    void next(iterator& it) const;

    // A new ring with copies of both maps; members and virtual nodes are
    // shared.
    Ref<Cha> copy() const;

    // Recomputes every member's share: each position owns half the gap to
    // each of its neighbours.
    void calcDistances() const;
    void getStats(Stats& stats) const;

    void streamOut(std::ostream& out, Format format, int indent) const override;

    uint64_t getNodeCount() const { return m_nodes.size(); }
    uint64_t getVirtualNodeCount() const { return m_positions.size(); }
    // The member's record, null when it is not in the ring.
    const NodeInfo* getNodeInfo(ChaNode* node) const;
    const NodeInfoMap& getNodes() const { return m_nodes; }
    const VirtualNodeMap& getPositions() const { return m_positions; }

private:
    void position(iterator& it) const;
    static void computeDistances(iterator& it);
    // Lists the positions in ring order again, after one came or went.
    void reindex();

    // Distances are refreshed by the const dumps.
    mutable NodeInfoMap m_nodes;
    VirtualNodeMap m_positions;
    // The positions in ring order, keys apart: a hash is placed by a binary
    // search of the keys, which reads far fewer cache lines than a walk down
    // the tree of thousands of positions.
    std::vector<uint64_t> m_keys;
    std::vector<Position*> m_order;
};

}  // namespace Core
