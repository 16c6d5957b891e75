#include "common/space/system/MemberSpace.h"

#include "common/gmp/MemberEvent.h"
#include "common/gmp/Route.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

MemberSpace::MemberSpace() = default;

MemberSpace::~MemberSpace() = default;

SystemSpace::Settings MemberSpace::getSettings() const {
    Settings s;
    s.name = "$members";
    s.distribution = SpaceDef::ADDRESSED;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.virtualNodes = 1;
    return s;
}

Core::Ref<FullSpaceDef> MemberSpace::createDefinition() const {
    return recordDefinition({{"member_id", Core::FieldDef::FIELD_STRING, false},
                             {"member_name", Core::FieldDef::FIELD_STRING, false},
                             {"role", Core::FieldDef::FIELD_INTEGER, false},
                             {"weight", Core::FieldDef::FIELD_INTEGER, false},
                             {"context", Core::FieldDef::FIELD_BLOB, true},
                             {"process_id", Core::FieldDef::FIELD_LONG, false},
                             {"process_name", Core::FieldDef::FIELD_STRING, false}},
                            "member_id");
}

Core::Ref<Core::Exception> MemberSpace::initialize(Metaspace* metaspace, Gmp* gmp, Core::Dispatcher* dispatcher,
                                                   Core::Map* config) {
    XQ_RETURN_IF_ERROR(SystemSpace::initialize(metaspace, gmp, dispatcher, config));
    if (SpaceActor* actor = getSpaceActor()) actor->setMemberSpace(this);
    return nullptr;
}

Core::Ref<Core::Exception> MemberSpace::toTuple(Core::Ref<Core::Tuple>& out, MemberDescriptor* d) const {
    if (!d) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no member descriptor");
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("member_id"), Core::Value::fromString(d->getMemberId().toString()));
    values->insert(Core::Value("member_name"), Core::Value::fromString(d->getMemberName()));
    values->insert(Core::Value("role"), Core::Value(static_cast<int32_t>(d->getRole())));
    values->insert(Core::Value("weight"), Core::Value(static_cast<int32_t>(d->getWeight())));
    values->insert(Core::Value("process_id"), Core::Value(d->getProcessId()));
    values->insert(Core::Value("process_name"), Core::Value::fromString(d->getProcessName()));
    if (d->getContext()) values->insert(Core::Value("context"), Core::Value(d->getContext()));
    out = new Core::Tuple(def->getTupleDef());
    XQ_RETURN_IF_ERROR(out->fromMap(values.get(), false));
    return nullptr;
}

Core::Ref<Core::Exception> MemberSpace::keyTuple(Core::Ref<Core::Tuple>& out, const Core::MemberId& id) const {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("member_id"), Core::Value::fromString(id.toString()));
    out = new Core::Tuple(def->getTupleDef());
    XQ_RETURN_IF_ERROR(out->fromMap(values.get(), false));
    return nullptr;
}

Core::Ref<Core::Exception> MemberSpace::write(MemberDescriptor* descriptor, bool remove, const char* operation) {
    if (!descriptor) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no member descriptor");
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    if (!spaceDef || !m_idFactory) return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, operation);
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(m_idFactory->createRequestId(requestId));
    Core::Ref<Core::Tuple> tuple;
    Core::Ref<SpaceReq> message;
    if (remove) {
        XQ_RETURN_IF_ERROR(keyTuple(tuple, descriptor->getMemberId()));
        message = new TakeReq(requestId.get(), tuple.get(), nullptr, nullptr, spaceDef->getLockTtl(),
                              Core::StringValue(), nullptr);
    } else {
        XQ_RETURN_IF_ERROR(toTuple(tuple, descriptor));
        message = new PutReq(requestId.get(), tuple.get(), nullptr, nullptr, spaceDef->getTtl(),
                             spaceDef->getLockTtl(), Core::StringValue(), nullptr);
    }
    // Each member keeps its own copy: the write goes to this member alone.
    Core::Ref<Route> route(new Route());
    route->pushBack(m_idFactory->getLocalMemberId());
    route->setFixed(true);
    message->setRoute(route.get());
    Core::Ref<SpaceRequest> request(new SpaceRequest(message.get(), getRequestLock(), DEFAULT_PROTOCOL_LIFE,
                                                     DEFAULT_SPACE_LIFE));
    request->setRetry(true);
    request->setLocalClient(true);
    // Queued behind the events at level 1, so a burst of events is taken
    // before its writes run, and the writes keep the events' order.
    XQ_RETURN_IF_ERROR(postToActor(request.get(), 2, operation));
    return nullptr;
}

Core::Ref<Core::Exception> MemberSpace::putMember(MemberDescriptor* descriptor) {
    if (descriptor)
        XQ_LOG(m_logModule, Core::LogDefs::INFO, "member joined: " << descriptor->getMemberName() << " "
                                                                   << descriptor->getMemberId().toString());
    return write(descriptor, false, "putMember");
}

Core::Ref<Core::Exception> MemberSpace::updateMember(MemberDescriptor* descriptor) {
    return write(descriptor, false, "updateMember");
}

Core::Ref<Core::Exception> MemberSpace::removeMember(MemberDescriptor* descriptor) {
    if (descriptor)
        XQ_LOG(m_logModule, Core::LogDefs::INFO, "member left: " << descriptor->getMemberName() << " "
                                                                 << descriptor->getMemberId().toString());
    return write(descriptor, true, "removeMember");
}

Core::Ref<Core::Exception> MemberSpace::processMemberEvent(MemberEvent* event) {
    MemberDescriptor* descriptor = event ? event->getMemberDescriptor() : nullptr;
    if (!descriptor) return nullptr;
    Core::Ref<Core::Exception> dropped;
    switch (event->getEvent()) {
        case MemberEvent::add_member_event:
            dropped = putMember(descriptor);
            break;
        case MemberEvent::update_member_event:
            dropped = updateMember(descriptor);
            break;
        case MemberEvent::remove_member_event:
            // The metaspace is not told of the departure from here: its
            // transactions ask the member group who manages, which only the
            // membership actor may read.
            dropped = removeMember(descriptor);
            break;
        default:
            break;
    }
    return nullptr;
}
