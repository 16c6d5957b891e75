#pragma once

#include <vector>

#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/TreeSet.h"

// One batch operation of the space facade: one child request per item, each
// child's answer kept at the item's position, the caller woken once when the
// last child has completed. A failed item fails only its slot. The batch has
// no message, is never registered, reset or re-sent.
class BatchRequest : public SpaceRequest {
public:
    // Blocking form with eternal lives; the batch's own empty SpaceAck is
    // recorded at once.
    BatchRequest(Core::Lock* lock, int32_t items);
    // Asynchronous form (invocations of several members).
    BatchRequest(Core::ObjectHandler* handler, Core::Object* closure, Core::Lock* lock,
                 int32_t items);
    ~BatchRequest() override;

    void acknowledge(SpaceAck* ack, RequestManager* manager) override;
    void acknowledge(SpaceNack* nack, RequestManager* manager) override;
    using SpaceRequest::acknowledge;
    void complete(RequestManager* manager) override;
    void cleanup(RequestManager* manager) override;
    void completeChildRequest(SpaceRequest* child, RequestManager* manager) override;
    void cleanupChildRequest(SpaceRequest* child, RequestManager* manager) override;
    virtual void acknowledge(RequestManager* manager);

    // Makes child the item at index: parent, index and a place in the set.
    void addItem(int32_t index, SpaceRequest* child);

    // The children not yet completed, as one set to hand to an actor.
    Core::Ref<Core::TreeSet> getChildSet() const;

    const std::vector<Core::Ref<SpaceRsp>>& getResults() const { return m_results; }
    std::vector<Core::Ref<Core::Object>>& getItemObjects() { return m_itemObjects; }

private:
    std::vector<Core::Ref<SpaceRsp>> m_results;
    std::vector<Core::Ref<Core::Object>> m_itemObjects;
};
