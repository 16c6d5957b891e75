// Placing a key on the consistent-hash ring: the nearest member of a key
// hash, with every member at the default 1000 virtual nodes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/algorithms/Cha.h"
#include "core/algorithms/Lookup3.h"

namespace {

class BenchNode : public Core::ChaNode {
public:
    explicit BenchNode(std::string name) : m_name(std::move(name)) {}
    uint64_t hash(uint64_t seed) const override { return Core::hashBytes(m_name.data(), m_name.size(), seed); }
    int64_t compare(const Object* other) const override {
        return m_name.compare(static_cast<const BenchNode*>(other)->m_name);
    }
    int64_t compareHost(const ChaNode*) const override { return 0; }
    Core::StringValue getHostName() const override { return Core::StringValue("localhost"); }

private:
    std::string m_name;
};

Core::Ref<Core::Cha> makeRing(int members) {
    Core::Ref<Core::Cha> ring(new Core::Cha());
    for (int i = 0; i < members; ++i) {
        Core::Ref<BenchNode> node(new BenchNode("member-" + std::to_string(i)));
        ring->insertNode(node.get(), 1000);
    }
    return ring;
}

// Key hashes drawn up front, so the loop measures the ring alone.
std::vector<uint64_t> keyHashes() {
    std::vector<uint64_t> hashes(4096);
    for (uint64_t k = 0; k < hashes.size(); ++k) hashes[k] = Core::hashBytes(&k, sizeof k);
    return hashes;
}

void BM_ChaFindClosestNode(benchmark::State& state) {
    Core::Ref<Core::Cha> ring = makeRing(int(state.range(0)));
    const std::vector<uint64_t> hashes = keyHashes();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring->findClosestNode(hashes[i++ & (hashes.size() - 1)]));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_ChaFindClosestNode)->ArgName("members")->Arg(3)->Arg(10)->Arg(100);

// An owner and two replicas: walk until three distinct members are seen.
void BM_ChaWalkThreeMembers(benchmark::State& state) {
    Core::Ref<Core::Cha> ring = makeRing(int(state.range(0)));
    const std::vector<uint64_t> hashes = keyHashes();
    size_t i = 0;
    for (auto _ : state) {
        Core::ChaNode* seen[3] = {nullptr, nullptr, nullptr};
        int distinct = 0;
        for (Core::Cha::iterator it = ring->find(hashes[i++ & (hashes.size() - 1)]); distinct < 3; ++it) {
            Core::ChaNode* n = *it;
            if (n != seen[0] && n != seen[1]) seen[distinct++] = n;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_ChaWalkThreeMembers)->ArgName("members")->Arg(3)->Arg(10)->Arg(100);

}  // namespace
