#include "common/space/main/SpaceDefaults.h"
#include "common/site/GlobalSpace.h"

#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/AsyncResponse.h"
#include "core/collection/Map.h"
#include "core/lang/CoreErrors.h"

GlobalSpace::GlobalSpace(Space* backup) : m_backup(Core::Ref<Space>::share(backup)) {}

GlobalSpace::~GlobalSpace() = default;

Core::Ref<Core::Exception> GlobalSpace::nextLogNumAsync(Core::ObjectHandler*, Core::Object*) {
    return XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "the global log counter is not set up");
}

Core::Ref<Core::Exception> GlobalSpace::backupPut(Core::Tuple*) { return Core::Ref<Core::Exception>(); }

Core::Ref<Core::Exception> GlobalSpace::extractLogNum(int64_t& logNum, AsyncResponse* response) {
    SpaceRequest* request = response ? response->getSpaceRequest() : nullptr;
    SpaceRsp* answer = request ? request->getResponse() : nullptr;
    if (auto* nack = dynamic_cast<SpaceNack*>(answer)) {
        if (!nack->getException()) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "failure without an error");
        return nextLogNum(logNum);
    }
    auto* ack = dynamic_cast<ObjectAck*>(answer);
    auto* map = ack ? dynamic_cast<Core::Map*>(ack->getObject()) : nullptr;
    Core::Value* value = map ? map->getValue(Core::Value("log_num")) : nullptr;
    if (!value || value->isNone()) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "answer without a log number");
    logNum = value->getInt64();
    return nullptr;
}

Core::Ref<Core::Exception> GlobalSpace::nextLogNum(int64_t&) {
    return XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "the global log counter is not set up");
}

SystemSpace::Settings GlobalSpace::getSettings() const {
    Settings s;
    // The backup keeps a copy on every seeder; the counters one each.
    s.name = m_backup ? "$globals" : "$backup_globals";
    s.replicationCount = m_backup ? 0 : -1;
    s.virtualNodes = 1;
    return s;
}
