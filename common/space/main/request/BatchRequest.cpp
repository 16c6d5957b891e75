#include "common/space/main/request/BatchRequest.h"

#include "common/space/main/RequestManager.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeAck.h"
#include "core/lang/Assert.h"

BatchRequest::BatchRequest(Core::Lock* lock, int32_t items)
    : SpaceRequest(nullptr, lock, ETERNAL_LIFE, ETERNAL_LIFE),
      m_results(static_cast<size_t>(items < 0 ? 0 : items)),
      m_itemObjects(static_cast<size_t>(items < 0 ? 0 : items)) {
    m_response = new SpaceAck();
}

BatchRequest::BatchRequest(Core::ObjectHandler* handler, Core::Object* closure, Core::Lock* lock,
                           int32_t items)
    : SpaceRequest(handler, closure, nullptr, lock, ETERNAL_LIFE, ETERNAL_LIFE),
      m_results(static_cast<size_t>(items < 0 ? 0 : items)),
      m_itemObjects(static_cast<size_t>(items < 0 ? 0 : items)) {
    m_response = new SpaceAck();
}

BatchRequest::~BatchRequest() = default;

void BatchRequest::addItem(int32_t index, SpaceRequest* child) {
    child->setIndex(index);
    addChild(child);
}

Core::Ref<Core::TreeSet> BatchRequest::getChildSet() const {
    Core::Ref<Core::TreeSet> set(new Core::TreeSet());
    for (const Core::Ref<SpaceRequest>& child : m_children) set->insert(Core::Value(child.get()));
    return set;
}

void BatchRequest::completeChildRequest(SpaceRequest* child, RequestManager*) {
    Core::Ref<SpaceRequest> keep = Core::Ref<SpaceRequest>::share(child);
    int32_t index = child->getIndex();
    // An index outside the batch would write past the slots.
    if (index >= 0 && static_cast<size_t>(index) < m_results.size())
        m_results[static_cast<size_t>(index)] = Core::Ref<SpaceRsp>::share(child->getResponse());
    child->setParent(nullptr);
    removeChild(child);
}

void BatchRequest::cleanupChildRequest(SpaceRequest*, RequestManager*) {}

void BatchRequest::cleanup(RequestManager*) {}

void BatchRequest::acknowledge(SpaceAck*, RequestManager* manager) {
    if (isComplete()) complete(manager);
}

void BatchRequest::acknowledge(SpaceNack*, RequestManager* manager) {
    if (isComplete()) complete(manager);
}

void BatchRequest::acknowledge(RequestManager* manager) { complete(manager); }

void BatchRequest::complete(RequestManager* manager) {
    XQ_ASSERT(! hasChildRequest());
    Core::Ref<SpaceRequest> self = Core::Ref<SpaceRequest>::share(this);
    ++m_completions;
    if (m_stopwatch) {
        stopStopwatch();
        SpaceRsp* first = m_results.empty() ? nullptr : m_results[0].get();
        if (first && manager &&
            (dynamic_cast<GetAck*>(first) || dynamic_cast<PutAck*>(first) ||
             dynamic_cast<TakeAck*>(first)))
            manager->recordBatchStats(first, getElapsedMicros(),
                                      static_cast<int32_t>(m_results.size()));
    }
    wakeCaller();
}
