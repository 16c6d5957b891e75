#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "common/space/listener/ListenerDef.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

class Space;

// A browse of a space's entries as they stood when it began: getNext hands
// them out one at a time, then fails with "entry_not_found". Only the
// snapshot of the statistics space ("$space_stats") can be taken yet; the
// other spaces and the live forms come with the browsers.
class SpaceBrowser : public Core::Object {
public:
    SpaceBrowser();
    ~SpaceBrowser() override;

    // Binds to space and takes the snapshot of the entries condition holds
    // for (every entry without one). The condition is evaluated, never
    // parsed; def gives the entry scope, and its filter text must be empty
    // when a condition is given (the two would disagree).
    Core::Ref<Core::Exception> initialize(Space* space, ListenerDef* def, const QueryNode* condition = nullptr);
    // The next tuple of the snapshot; transactionId and wait are not read
    // by a snapshot. "entry_not_found" at the end, "bad_state" before
    // initialize or after stop.
    Core::Ref<Core::Exception> getNext(Core::Ref<Core::Tuple>& tuple, Core::ResourceId* transactionId,
                                       unsigned long wait);
    // Drops the snapshot; later getNext calls fail.
    void stop();

private:
    std::mutex m_lock;
    std::vector<Core::Ref<Core::Tuple>> m_snapshot;
    size_t m_next = 0;
    bool m_open = false;
};
