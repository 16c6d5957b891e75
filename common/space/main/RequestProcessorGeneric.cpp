#include <string>

#include "common/space/main/EntryManager.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/message/GenericAck.h"
#include "common/space/main/message/GenericManyReq.h"
#include "common/space/main/message/GenericReq.h"
#include "common/space/main/message/InvokeKeyReq.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/MapAck.h"
#include "common/space/main/message/MapReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/MemberIdList.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/String.h"
#include "core/model/WorkerPool.h"

namespace {

constexpr uint32_t NOT_ROUTED = 0xFFFFFFFFu;

std::string textOf(const Core::Value& value) {
    Core::String* text = value.getString();
    return text ? text->c_str() : "";
}

const Core::Value& argOf(Core::Map* args, const char* key) {
    static const Core::Value none;
    if (!args) return none;
    const Core::Value* value = args->getValue(Core::Value(key));
    return value ? *value : none;
}

Core::Ref<Core::Exception> noStore() {
    return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no entry store");
}

}  // namespace

Core::Ref<Core::Exception> RequestProcessor::process(MapReq* request) {
    bool goOn = false;
    XQ_RETURN_IF_ERROR(beginSeederReq(request, goOn));
    if (!goOn || !request->getMap()) return nullptr;
    const std::string name = textOf(request->getName());
    Core::Ref<MapAck> ack;
    if (name == "tuple_size") {
        EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
        if (!store) return noStore();
        unsigned long size = 0;
        unsigned long count = 0;
        store->getTupleSize(size, count);
        ack = Core::Ref<MapAck>(new MapAck(request));
        ack->getMap()->insert(Core::Value("size"), Core::Value(static_cast<uint64_t>(size)));
        ack->getMap()->insert(Core::Value("count"), Core::Value(static_cast<uint64_t>(count)));
    } else if (name == "space.get_seeders") {
        Core::Ref<Core::MemberIdList> seeders(new Core::MemberIdList());
        if (request->getValue("entry_scope").getInt32() == 1) {
            // Seeded entries only: this member answers for itself alone.
            int32_t state = m_host->getLocalPeerState();
            if (state == SpaceMemberDescriptor::leech_to_seeder_state ||
                state == SpaceMemberDescriptor::seeder_state ||
                state == SpaceMemberDescriptor::seeder_to_leech_state)
                seeders->push_back(m_host->getLocalMemberId());
        } else {
            for (const Core::MemberId& seeder : m_host->getSeederMembers()) seeders->push_back(seeder);
        }
        ack = Core::Ref<MapAck>(new MapAck(request));
        ack->getMap()->insert(Core::Value("seeder_list"), Core::Value(seeders.get()));
        ack->getMap()->insert(Core::Value("view_num"), Core::Value(static_cast<uint32_t>(m_host->getCurrentViewNum())));
    } else {
        // Other questions are answered elsewhere, or by no one.
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(sendSpaceRsp(ack.get(), request->getConnection()));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(InvokeKeyReq* request) {
    if (!m_host) return nullptr;
    if (request->getInstanceNum() == NOT_ROUTED) {
        bool isLocal = false;
        XQ_RETURN_IF_ERROR(routeFromRequester(request, isLocal));
        // The owner runs it and answers the requester.
        if (!isLocal) return nullptr;
    }
    if (request->getInstanceNum() == 0 && dropSpaceReqAsOwner(request)) return nullptr;
    m_host->countSeederInvoke();
    XQ_RETURN_IF_ERROR(queueInvocation(request));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::queueInvocation(InvokeReq* request) {
    request->setSpace(m_host->getSpace());
    Core::WorkerPool* pool = m_host->getWorkerPool();
    if (!pool) return XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, "no worker pool for invocations");
    XQ_RETURN_IF_ERROR(pool->handleObject(request, pool->getDefaultPriority()));
    return nullptr;
}

Core::StringValue RequestProcessor::getWorkerPoolKey() const {
    if (Core::WorkerPool* pool = m_host ? m_host->getWorkerPool() : nullptr)
        if (!pool->getModuleName().isEmpty()) return pool->getModuleName();
    // The module name is the metaspace's name, "." and the space's name.
    std::string module = m_moduleName.str();
    std::string space = m_components ? m_components->m_spaceName.str() : std::string();
    std::string metaspace = module;
    if (!space.empty() && module.size() > space.size() &&
        module.compare(module.size() - space.size() - 1, std::string::npos, "." + space) == 0)
        metaspace = module.substr(0, module.size() - space.size() - 1);
    return Core::StringValue((metaspace + ".workerpool").c_str());
}

Core::Ref<Core::Exception> RequestProcessor::process(InvokeMemberReq* request) {
    if (!m_host) return nullptr;
    m_host->countSeederInvoke();
    request->setSpace(m_host->getSpace());
    const Core::MemberId& target = request->getMemberId();
    if (target == m_host->getLocalMemberId()) {
        XQ_RETURN_IF_ERROR(queueInvocation(request));
        return nullptr;
    }
    ResponseHost::NodeKind kind = m_host->getNodeKind(target);
    if (kind == ResponseHost::NO_NODE) {
        std::string text = "member_id=" + target.toString().str();
        return XQ_ERROR(SpaceErrors::PEER_NOT_FOUND, text.c_str());
    }
    if (kind == ResponseHost::REMOTE_CLIENT_NODE) {
        // The copy relayed through the client's proxies travels with the
        // flag cleared, so that a proxy delivers it rather than relays it.
        if (request->isDoRelay()) {
            request->setDoRelay(false);
            (void)m_host->sendToClient(target, m_moduleName, request, true, true);
            request->setDoRelay(true);
        } else {
            (void)m_host->sendToClient(target, getWorkerPoolKey(), request, false, false);
        }
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(m_host->sendObject(target, kind, m_moduleName, request));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(GenericManyReq* request) {
    if (!m_host) return nullptr;
    SpaceRequest* record = request->getSpaceRequest();
    SpaceDef* def = spaceDef();
    const int32_t protocolLives = SpaceRequest::toLives(def ? def->getWriteTimeout() : -1);
    const int32_t spaceLives = SpaceRequest::toLives(def ? def->getSpaceWait() : -1);
    FanOutMaker make = [&](const Core::MemberId&, Core::ResourceId* id) {
        Core::Ref<GenericReq> child(new GenericReq(id, request));
        Core::Ref<SpaceRequest> waiting(new SpaceRequest(child.get(), record->getLock(), protocolLives, spaceLives));
        return FanOutChild{child, waiting};
    };
    // Each seeder's result map is filed here under its member id text.
    Core::Ref<Core::TreeMap> answers(new Core::TreeMap());
    Core::Ref<ObjectAck> collecting(new ObjectAck(request, answers.get()));
    Core::Ref<SpaceReq> local;
    XQ_RETURN_IF_ERROR(fanOutToSeeders(request, make, collecting.get(), local));
    if (local) XQ_RETURN_IF_ERROR(process(static_cast<GenericReq*>(local.get())));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(GenericReq* request) {
    if (!m_host) return nullptr;
    Core::Map* args = request->getParams();
    const Core::Value& method = args ? request->getMethod() : argOf(nullptr, "");
    if (method.isNone()) return XQ_ERROR(SpaceErrors::UNEXPECTED_MSG, "no method name provided");
    const std::string name = textOf(method);
    const bool size = name == "size";
    const bool min = name == "min";
    const bool max = name == "max";
    const bool explain = name == "explainQuery";
    if (!size && !min && !max && !explain) {
        std::string text = "not implemented method " + name;
        return XQ_ERROR(SpaceErrors::UNEXPECTED_MSG, text.c_str());
    }
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (!store) return noStore();
    const Core::Value& instanceArg = argOf(args, "instance_num");
    const uint32_t instance = instanceArg.isNone() ? 0 : instanceArg.getUint32();
    const Core::StringValue filter(textOf(argOf(args, "filter")).c_str());
    Core::Ref<GenericAck> ack(new GenericAck(request, m_host->getLocalMemberId()));
    Core::Map* result = ack->getResultMap();
    if (size) {
        long count = 0;
        XQ_RETURN_IF_ERROR(store->getEntryHandlesCount(count, request->getRequestId(),
                                                       request->getParentRequestId(), instance, filter));
        result->insert(Core::Value("count"), Core::Value(static_cast<int64_t>(count)));
    } else if (min || max) {
        const Core::StringValue field(textOf(argOf(args, "field")).c_str());
        Core::Value extreme;
        if (min)
            store->getMin(extreme, field);
        else
            store->getMax(extreme, field);
        result->insert(Core::Value("result"), extreme);
    } else {
        Core::Ref<Core::Map> plan;
        XQ_RETURN_IF_ERROR(store->explainQuery(plan, instance, filter, request->getRequestId(),
                                               request->getParentRequestId()));
        if (plan) plan->insert(Core::Value("member_name"), Core::Value::fromString(m_host->getLocalMemberName()));
        result->insert(Core::Value("plan"), Core::Value(plan.get()));
    }
    XQ_RETURN_IF_ERROR(sendSpaceRsp(ack.get(), request->getConnection()));
    return nullptr;
}
