#include "common/space/main/RequestManager.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/system/Log.h"

Core::Ref<Core::Exception> RequestProcessor::fanOutToSeeders(SpaceReq* parent, const FanOutMaker& make,
                                                             SpaceAck* collecting, Core::Ref<SpaceReq>& localChild) {
    std::vector<Core::MemberId> seeders;
    if (m_host) seeders = m_host->getSeederMembers();
    XQ_RETURN_IF_ERROR(fanOutTo(seeders, parent, make, collecting, localChild));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::fanOutTo(const std::vector<Core::MemberId>& members, SpaceReq* parent,
                                                      const FanOutMaker& make, SpaceAck* collecting,
                                                      Core::Ref<SpaceReq>& localChild) {
    localChild = nullptr;
    SpaceRequest* record = parent ? parent->getSpaceRequest() : nullptr;
    if (!record || !m_host)
        // Only the member where the request was issued (or that it was
        // forwarded to) can gather the answers.
        return XQ_ERROR(SpaceErrors::UNEXPECTED_MSG, "a request over all seeders needs its local request");
    Core::Ref<SpaceRequest> keep = Core::Ref<SpaceRequest>::share(record);
    RequestManager* manager = m_components ? m_components->m_requestManager.get() : nullptr;
    const uint32_t view = m_host->getCurrentViewNum();
    const Core::MemberId self = m_host->getLocalMemberId();
    for (const Core::MemberId& seeder : members) {
        Core::Ref<Core::ResourceId> id;
        XQ_RETURN_IF_ERROR(m_host->createRequestId(id));
        FanOutChild child = make(seeder, id.get());
        child.message->setInstanceNum(0);
        child.message->setViewNum(view);
        child.message->setViewNumSet(true);
        child.request->setRetry(false);
        record->addChild(child.request.get());
        if (seeder == self) {
            localChild = child.message;
            if (manager) manager->addRequest(id.get(), child.request.get());
            continue;
        }
        Core::Ref<Core::Exception> err =
            m_host->sendObject(seeder, m_host->getNodeKind(seeder), m_moduleName, child.message.get());
        if (err) {
            XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "ignoring node due to send failure\n" << err->toString());
            // The child leaves its parent now, failed with the send error;
            // the caller's error then fails the parent as a whole.
            Core::Ref<SpaceNack> nack(new SpaceNack(child.message.get(), err->copy().get()));
            child.request->acknowledge(nack.get(), manager);
            localChild = nullptr;
            return XQ_TRACE(err);
        }
        if (manager) manager->addRequest(id.get(), child.request.get());
    }
    record->acknowledge(collecting, manager);
    return nullptr;
}
