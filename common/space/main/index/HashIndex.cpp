#include "common/space/main/index/HashIndex.h"

HashIndex::HashIndex() = default;

HashIndex::HashIndex(Core::IndexDef* def) : Index(def) {}

HashIndex::~HashIndex() = default;

void HashIndex::streamOut(std::ostream& out, Core::Format, int indent) const {
    streamOutAs(out, indent, "HashIndex");
}
