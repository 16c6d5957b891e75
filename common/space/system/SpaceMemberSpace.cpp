#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/SpaceMemberSpace.h"

#include "common/gmp/SpaceMemberEvent.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/collection/HashMap.h"
#include "core/collection/TupleAdapter.h"

namespace {

const Core::MemberId& idOf(const SpaceMemberDescriptor* d) {
    static const Core::MemberId none;
    return d->getMemberDescriptor() ? d->getMemberDescriptor()->getMemberId() : none;
}

}  // namespace

SpaceMemberSpace::SpaceMemberSpace() = default;

SpaceMemberSpace::~SpaceMemberSpace() = default;

void SpaceMemberSpace::putSpaceMember(SpaceMemberDescriptor* descriptor) {
    if (!descriptor) return;
    std::lock_guard<std::mutex> guard(m_lock);
    for (Core::Ref<SpaceMemberDescriptor>& record : m_records) {
        if (record->getSpaceName() == descriptor->getSpaceName() && idOf(record.get()) == idOf(descriptor)) {
            record = Core::Ref<SpaceMemberDescriptor>::share(descriptor);
            return;
        }
    }
    m_records.push_back(Core::Ref<SpaceMemberDescriptor>::share(descriptor));
}

void SpaceMemberSpace::removeSpaceMember(const Core::StringValue& spaceName, const Core::MemberId& member) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if ((*it)->getSpaceName() == spaceName && idOf(it->get()) == member) {
            m_records.erase(it);
            return;
        }
    }
}

Core::Ref<Core::Exception> SpaceMemberSpace::processSpaceMemberEvent(SpaceMemberEvent* event) {
    if (!event) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space member event");
    SpaceMemberDescriptor* descriptor = event->getSpaceMemberDescriptor();
    switch (event->getEvent()) {
        case SpaceMemberEvent::add_member_event:
        case SpaceMemberEvent::update_member_event:
            if (!descriptor) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space member descriptor");
            putSpaceMember(descriptor);
            return nullptr;
        case SpaceMemberEvent::remove_member_event:
            if (!descriptor) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space member descriptor");
            removeSpaceMember(event->getSpaceName(), idOf(descriptor));
            return nullptr;
        case SpaceMemberEvent::update_connection_event:
            return nullptr;
        default:
            return XQ_ERROR(SpaceErrors::BAD_EVENT, "bad event=" + std::to_string(static_cast<int32_t>(event->getEvent())));
    }
}

Core::Ref<Core::Exception> SpaceMemberSpace::getMembers(Core::MemberIdList& members,
                                                        const QueryNode* condition) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Core::Ref<SpaceMemberDescriptor>& record : m_records) {
        Core::Ref<Core::Map> fields(new Core::HashMap());
        fields->insert(Core::Value("space_name"), Core::Value::fromString(record->getSpaceName()));
        fields->insert(Core::Value("member_id"), Core::Value::fromString(idOf(record.get()).toString()));
        fields->insert(Core::Value("peer_state"), Core::Value(static_cast<int32_t>(record->getPeerState())));
        bool holds = true;
        if (condition) {
            Core::Value result;
            Core::Ref<Core::Exception> err = condition->visit(Core::TupleAdapter(nullptr, fields.get()), result);
            if (err) return XQ_TRACE(err);
            holds = !result.isNone() && result.getBool();
        }
        if (holds) members.push_back(idOf(record.get()));
    }
    return nullptr;
}

SystemSpace::Settings SpaceMemberSpace::getSettings() const {
    Settings s;
    s.name = "$space_members";
    s.distribution = SpaceDef::ADDRESSED;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.virtualNodes = 1;
    return s;
}
