#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/SpaceStateSpace.h"

#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/system/SpaceStateListener.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/TakeOptions.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/model/ObjectHandler.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/BasicType.h"
#include "core/lang/String.h"
#include "core/lang/Utils.h"
#include "core/system/Log.h"

using Core::LogDefs;

namespace {

const Core::StringValue MODULE;
typedef Core::Ref<Core::Exception> Err;

struct FieldError {
    std::string name;
};

const Core::Value* field(const SpaceStateSpace::Image* image, const char* name, Core::BasicType type) {
    auto it = image->m_fields.find(name);
    if (it == image->m_fields.end()) return nullptr;
    if (it->second.getType() != type) throw FieldError{name};
    return &it->second;
}

Core::StringValue text(const Core::Value& v) {
    return Core::StringValue(Core::Ref<Core::String>::share(v.getString()));
}

// The fields of a record's tuple, in the record's order.
const struct {
    const char* name;
    Core::FieldDef::Type type;
} FIELDS[] = {{"member_id", Core::FieldDef::FIELD_STRING},     {"space_name", Core::FieldDef::FIELD_STRING},
              {"exception", Core::FieldDef::FIELD_STRING},     {"state", Core::FieldDef::FIELD_INTEGER},
              {"load_view_num", Core::FieldDef::FIELD_UINT32}, {"num_seeders", Core::FieldDef::FIELD_UINT32},
              {"quorum", Core::FieldDef::FIELD_INTEGER},       {"view_num", Core::FieldDef::FIELD_UINT32},
              {"recovery_policy", Core::FieldDef::FIELD_INTEGER}, {"is_seed_ok", Core::FieldDef::FIELD_BOOL},
              {"is_quorum_ok", Core::FieldDef::FIELD_BOOL},    {"is_persist_ok", Core::FieldDef::FIELD_BOOL},
              {"is_loaded", Core::FieldDef::FIELD_BOOL},       {"is_data_lost", Core::FieldDef::FIELD_BOOL},
              {"is_load_ok", Core::FieldDef::FIELD_BOOL},      {"is_loadable", Core::FieldDef::FIELD_BOOL},
              {"is_route_ok", Core::FieldDef::FIELD_BOOL},     {"is_keep_files", Core::FieldDef::FIELD_BOOL},
              {"is_fast_load", Core::FieldDef::FIELD_BOOL}};

// The answers of the writes made into the space without waiting: a refusal
// is logged, as nobody waits for it.
class PublishHandler : public Core::ObjectHandler {
public:
    Core::Ref<Core::Exception> handleObject(Core::Object* object, int32_t) override {
        auto* nack = dynamic_cast<SpaceNack*>(object);
        if (nack && nack->getException())
            XQ_LOG(Core::StringValue("$space_state"), LogDefs::WARNING,
                   "space_state write refused " << nack->getException()->toString());
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
};

Core::ObjectHandler* publishHandler() {
    static Core::Ref<PublishHandler> handler(new PublishHandler());
    return handler.get();
}

}  // namespace

SpaceStateSpace::SpaceStateSpace() = default;

SpaceStateSpace::~SpaceStateSpace() {
    // The listener reaches into this object; it ends before the object does.
    if (SystemSpaceListener* listener = getListener()) (void)listener->stop();
}

Core::Ref<FullSpaceDef> SpaceStateSpace::createDefinition() const {
    std::vector<RecordField> fields;
    // A record without a member set leaves "member_id" out.
    for (const auto& f : FIELDS) fields.push_back({f.name, f.type, std::string(f.name) == "member_id"});
    return recordDefinition(fields, "space_name");
}

Core::Ref<SpaceStateSpace::Image> SpaceStateSpace::imageOf(Core::Tuple* tuple) {
    if (!tuple) return nullptr;
    Core::Ref<Image> image(new Image());
    for (const auto& f : FIELDS) {
        Core::Value value = tuple->getValueByName(f.name);
        if (!value.isNone()) image->m_fields[f.name] = value;
    }
    if (image->m_fields.find("space_name") == image->m_fields.end()) return nullptr;
    return image;
}

std::string SpaceStateSpace::textOf(const Image* image) {
    std::string text;
    for (const auto& field : image->m_fields) {
        Core::StringValue value;
        (void)field.second.asString(value, true);
        text += field.first + "=" + value.str() + ";";
    }
    return text;
}

void SpaceStateSpace::publish(const Core::StringValue& name, Image* image) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    if (!def) return;
    Core::Ref<Core::HashMap> values(new Core::HashMap());
    if (image) {
        for (const auto& field : image->m_fields) values->insert(Core::Value(field.first.c_str()), field.second);
    } else {
        values->insert(Core::Value("space_name"), Core::Value::fromString(name));
    }
    Core::Ref<Core::Tuple> tuple(new Core::Tuple(def->getTupleDef()));
    Err err = tuple->fromMap(values.get(), image == nullptr);
    if (!err && image) {
        PutOptions options;
        err = putAsync(publishHandler(), nullptr, tuple.get(), nullptr, options);
    } else if (!err) {
        TakeOptions options;
        options.m_lockWait = 0;
        err = takeAsync(publishHandler(), nullptr, tuple.get(), nullptr, options);
    }
    if (err) {
        XQ_LOG(m_logModule, LogDefs::WARNING, "space_state write of " << name << " not sent " << err->toString());
        return;
    }
    m_published[name.str()].push_back(image ? textOf(image) : std::string());
}

void SpaceStateSpace::applyHeard(const Core::StringValue& name, Image* image) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const std::string text = image ? textOf(image) : std::string();
    auto own = m_published.find(name.str());
    if (own != m_published.end()) {
        std::vector<std::string>& sent = own->second;
        for (size_t i = 0; i < sent.size(); ++i) {
            if (sent[i] != text) continue;
            // This member's own write, and those it made before it: what is
            // held here is that write or a later one.
            sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            if (sent.empty()) m_published.erase(own);
            return;
        }
    }
    if (image) {
        m_entries[name.str()].m_image = Core::Ref<Image>::share(image);
    } else {
        auto it = m_entries.find(name.str());
        if (it != m_entries.end() && !it->second.m_locked) m_entries.erase(it);
    }
    m_released.notify_all();
}

void SpaceStateSpace::setLockWait(int64_t waitMs, int64_t retryMs) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lockWaitMs = waitMs;
    m_retryMs = retryMs;
}

void SpaceStateSpace::setResetting(bool on) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_resetting = on;
    m_released.notify_all();
}

uint64_t SpaceStateSpace::getWriteCount(const Core::StringValue& name) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_entries.find(name.str());
    return it == m_entries.end() ? 0 : it->second.m_writes;
}

Core::Ref<SystemSpaceListener> SpaceStateSpace::createListener() {
    return Core::Ref<SystemSpaceListener>(new SpaceStateListener(this));
}

void SpaceStateSpace::putImage(const Core::StringValue& name, Image* image) {
    std::lock_guard<std::mutex> guard(m_mutex);
    Core::Ref<Image>& stored = m_entries[name.str()].m_image;
    // Told under the lock, so the listener hears the writes in their order.
    if (image && isShared())
        publish(name, image);
    else if (image)
        notifyPut(image, stored.get());
    stored = Core::Ref<Image>::share(image);
    m_released.notify_all();
}

Core::Ref<Core::Exception> SpaceStateSpace::getSpaceState(Core::Ref<SpaceState>& out,
                                                          const Core::StringValue& name) {
    Core::Ref<Image> image;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_entries.find(name.str());
        if (it != m_entries.end()) image = it->second.m_image;
    }
    out.reset();
    if (!image) return Err();
    if (Err err = fromTuple(out, image.get())) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> SpaceStateSpace::lockSpaceState(Core::Ref<Image>& out,
                                                           const Core::StringValue& name,
                                                           const char* caller) {
    XQ_LOG(MODULE, LogDefs::FINEST, "locking space_state " << name << " for " << caller);
    std::unique_lock<std::mutex> lock(m_mutex);
    Entry& entry = m_entries[name.str()];
    if (entry.m_locked && entry.m_owner == std::this_thread::get_id())
        return XQ_ERROR(SpaceErrors::ENTRY_ALREADY_LOCKED,
                        "space_state " + name.str() + " is already locked by this thread");
    while (entry.m_locked) {
        if (m_resetting)
            return XQ_ERROR(SpaceErrors::ENTRY_LOCKED, "space_state " + name.str() +
                                                           " is locked and the spaces are resetting");
        const bool freed = m_released.wait_for(lock, std::chrono::milliseconds(m_lockWaitMs),
                                               [&] { return !entry.m_locked || m_resetting; });
        if (freed) continue;
        XQ_LOG(MODULE, LogDefs::WARNING,
               "failed to lock space_state, retrying, cause=" << SpaceErrors::ENTRY_LOCK_TIMEOUT);
        m_released.wait_for(lock, std::chrono::milliseconds(m_retryMs),
                            [&] { return !entry.m_locked || m_resetting; });
    }
    entry.m_locked = true;
    entry.m_owner = std::this_thread::get_id();
    out = entry.m_image;
    XQ_LOG(MODULE, LogDefs::FINEST, "locked space_state " << name);
    return Err();
}

Core::Ref<Core::Exception> SpaceStateSpace::unlockSpaceState(const Core::StringValue& name) {
    XQ_LOG(MODULE, LogDefs::FINEST, "Unlocking space state " << name);
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_entries.find(name.str());
    if (it == m_entries.end() || !it->second.m_locked)
        return XQ_ERROR(SpaceErrors::ENTRY_NOT_LOCKED, "space_state " + name.str() + " is not locked");
    if (it->second.m_owner != std::this_thread::get_id())
        return XQ_ERROR(SpaceErrors::ENTRY_LOCK_MISMATCH,
                        "space_state " + name.str() + " is locked by another thread");
    it->second.m_locked = false;
    m_released.notify_all();
    XQ_LOG(MODULE, LogDefs::FINEST, "Unlocked space state " << name);
    return Err();
}

Core::Ref<Core::Exception> SpaceStateSpace::updateAndUnlockSpaceState(const Image* locked,
                                                                      SpaceState* record) {
    if (!record) return XQ_ERROR(SpaceErrors::TUPLE_INVALID, "no space_state record to write");
    Core::Ref<Image> image = toTuple(*record);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_entries.find(record->m_spaceName.str());
        if (it == m_entries.end() || !it->second.m_locked ||
            it->second.m_owner != std::this_thread::get_id())
            return XQ_ERROR(SpaceErrors::ENTRY_NOT_LOCKED,
                            "space_state " + record->m_spaceName.str() + " is not locked by the writer");
        if (it->second.m_image.get() != locked) {
            // The failed write still ends the writer's hold, or every later
            // change would wait on it.
            it->second.m_locked = false;
            m_released.notify_all();
            return XQ_ERROR(SpaceErrors::ENTRY_MISMATCH,
                            "space_state " + record->m_spaceName.str() + " changed under its lock");
        }
        if (isShared())
            publish(record->m_spaceName, image.get());
        else
            notifyPut(image.get(), it->second.m_image.get());
        it->second.m_image = image;
        it->second.m_locked = false;
        ++it->second.m_writes;
        m_released.notify_all();
    }
    XQ_LOG(MODULE, LogDefs::FINEST, "successfully updated and unlocked the state to " << record->toString());
    return Err();
}

Core::Ref<SpaceStateSpace::Image> SpaceStateSpace::toTuple(const SpaceState& r) {
    Core::Ref<Image> image(new Image());
    auto& f = image->m_fields;
    f["space_name"] = Core::Value::fromString(r.m_spaceName);
    f["state"] = Core::Value(r.m_state);
    if (r.m_hasMemberIds) f["member_id"] = Core::Value::fromString(Core::StringValue(r.getMemberIdText()));
    f["exception"] = Core::Value::fromString(r.m_exception);
    f["load_view_num"] = Core::Value(r.m_loadViewNum);
    f["num_seeders"] = Core::Value(r.m_numSeeders);
    f["view_num"] = Core::Value(r.m_viewNum);
    f["quorum"] = Core::Value(r.m_quorum);
    f["recovery_policy"] = Core::Value(r.m_recoveryPolicy);
    f["is_seed_ok"] = Core::Value(r.m_isSeedOk);
    f["is_quorum_ok"] = Core::Value(r.m_isQuorumOk);
    f["is_persist_ok"] = Core::Value(r.m_isPersistOk);
    f["is_loaded"] = Core::Value(r.m_isLoaded);
    f["is_data_lost"] = Core::Value(r.m_isDataLost);
    f["is_load_ok"] = Core::Value(r.m_isLoadOk);
    f["is_loadable"] = Core::Value(r.m_isLoadable);
    f["is_route_ok"] = Core::Value(r.m_isRouteOk);
    f["is_keep_files"] = Core::Value(r.m_isKeepFiles);
    f["is_fast_load"] = Core::Value(r.m_isFastLoad);
    image->m_hasLoadViewInfo = r.m_hasLoadViewInfo;
    image->m_loadViewInfo = r.m_loadViewInfo;
    return image;
}

Core::Ref<Core::Exception> SpaceStateSpace::fromTuple(Core::Ref<SpaceState>& out, const Image* image) {
    out.reset();
    if (!image) return XQ_ERROR(SpaceErrors::TUPLE_INVALID, "no space_state tuple");
    try {
        const Core::Value* name = field(image, "space_name", Core::TYPE_STRING);
        if (!name) return XQ_ERROR(SpaceErrors::TUPLE_INVALID, "space_state tuple without space_name");
        Core::Ref<SpaceState> r(new SpaceState(text(*name)));
        if (const Core::Value* v = field(image, "state", Core::TYPE_INT32)) r->m_state = v->getInt32();
        if (const Core::Value* v = field(image, "member_id", Core::TYPE_STRING)) {
            r->m_hasMemberIds = true;
            Core::TVector<std::string> ids = Core::Utils::tokenize(text(*v).str(), ",");
            for (uint64_t i = 0; i < ids.size(); ++i) r->m_memberIds.insert(ids[i]);
        }
        if (const Core::Value* v = field(image, "exception", Core::TYPE_STRING)) r->m_exception = text(*v);
        if (const Core::Value* v = field(image, "load_view_num", Core::TYPE_UINT32)) r->m_loadViewNum = v->getUint32();
        if (const Core::Value* v = field(image, "num_seeders", Core::TYPE_UINT32)) r->m_numSeeders = v->getUint32();
        if (const Core::Value* v = field(image, "view_num", Core::TYPE_UINT32)) r->m_viewNum = v->getUint32();
        if (const Core::Value* v = field(image, "quorum", Core::TYPE_INT32)) r->m_quorum = v->getInt32();
        if (const Core::Value* v = field(image, "recovery_policy", Core::TYPE_INT32)) r->m_recoveryPolicy = v->getInt32();
        const struct {
            const char* name;
            bool SpaceState::*flag;
        } flags[] = {{"is_seed_ok", &SpaceState::m_isSeedOk},       {"is_quorum_ok", &SpaceState::m_isQuorumOk},
                     {"is_persist_ok", &SpaceState::m_isPersistOk}, {"is_loaded", &SpaceState::m_isLoaded},
                     {"is_data_lost", &SpaceState::m_isDataLost},   {"is_load_ok", &SpaceState::m_isLoadOk},
                     {"is_loadable", &SpaceState::m_isLoadable},    {"is_route_ok", &SpaceState::m_isRouteOk},
                     {"is_keep_files", &SpaceState::m_isKeepFiles}, {"is_fast_load", &SpaceState::m_isFastLoad}};
        for (const auto& f : flags)
            if (const Core::Value* v = field(image, f.name, Core::TYPE_BOOL)) (*r).*f.flag = v->getBool();
        r->m_hasLoadViewInfo = image->m_hasLoadViewInfo;
        r->m_loadViewInfo = image->m_loadViewInfo;
        out = r;
        return Err();
    } catch (const FieldError& e) {
        return XQ_ERROR(SpaceErrors::TUPLE_INVALID, "space_state field " + e.name + " has the wrong type");
    }
}

SystemSpace::Settings SpaceStateSpace::getSettings() const {
    Settings s;
    s.name = "$space_state";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.virtualNodes = 1;
    s.lockTtl = SYSTEM_SPACE_LOCK_TTL;
    s.spaceWait = 3 * static_cast<int64_t>(DEFAULT_SPACE_TIMEOUT);
    s.writeTimeout = 3 * static_cast<int64_t>(DEFAULT_PROTOCOL_TIMEOUT);
    s.readTimeout = 3 * static_cast<int64_t>(DEFAULT_PROTOCOL_TIMEOUT);
    return s;
}

Core::Ref<Core::Exception> SpaceStateSpace::putSpaceState(FullSpaceDef* def) {
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    if (!spaceDef) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    const Core::StringValue& name = spaceDef->getSpaceName();
    if (Space::isSystemSpaceName(name)) return Err();
    if (isShared()) {
        // Another member may have written the record before this member
        // heard of it: the space's own record is taken then.
        Core::Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value("space_name"), Core::Value::fromString(name));
        Core::Ref<FullSpaceDef> own = getFullSpaceDef();
        Core::Ref<Core::Tuple> key(new Core::Tuple(own->getTupleDef()));
        if (Err err = key->fromMap(values.get(), true)) return XQ_TRACE(err);
        Core::Ref<Core::Tuple> stored;
        Err err = get(stored, key.get(), static_cast<Core::ResourceId*>(nullptr));
        if (err && err->getRootCause() != SpaceErrors::ENTRY_NOT_FOUND) return XQ_TRACE(err);
        if (Core::Ref<Image> image = stored ? imageOf(stored.get()) : nullptr) {
            std::lock_guard<std::mutex> guard(m_mutex);
            Entry& entry = m_entries[name.str()];
            if (!entry.m_image) entry.m_image = image;
            m_released.notify_all();
            return Err();
        }
    }
    Core::Ref<Image> locked;
    if (Err err = lockSpaceState(locked, name, "putSpaceState")) return XQ_TRACE(err);
    if (locked) {
        if (Err err = unlockSpaceState(name)) return XQ_TRACE(err);
        return Err();
    }
    Core::Ref<SpaceState> record(new SpaceState(name));
    if (spaceDef->getPersistenceType() == SpaceDef::NO_PERSISTENCE) {
        record->m_isPersistOk = true;
        record->m_isQuorumOk = true;
        record->m_isLoaded = true;
        record->m_isLoadOk = true;
    }
    record->m_isRouteOk = !spaceDef->isRouted();
    if (Err err = updateAndUnlockSpaceState(nullptr, record.get())) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> SpaceStateSpace::takeSpaceState(Core::Ref<SpaceState>& out,
                                                           const Core::StringValue& name) {
    Core::Ref<Image> image;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_entries.find(name.str());
        if (it == m_entries.end() || !it->second.m_image)
            return XQ_ERROR(SpaceErrors::ENTRY_NOT_FOUND, "space_state " + name.str() + " not found");
        if (it->second.m_locked)
            return XQ_ERROR(SpaceErrors::ENTRY_LOCKED, "space_state " + name.str() + " is locked");
        image = it->second.m_image;
        m_entries.erase(it);
        if (isShared()) publish(name, nullptr);
        m_released.notify_all();
    }
    out.reset();
    if (Err err = fromTuple(out, image.get())) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> SpaceStateSpace::clearSpaceState(const Core::StringValue& name, FullSpaceDef*) {
    SpaceState fresh;
    fresh.m_spaceName = name;
    putImage(name, toTuple(fresh).get());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceStateSpace::recover(const Core::StringValue& name, int32_t policy,
                                                    bool keepFiles, int32_t quorum) {
    Core::Ref<SpaceState> record;
    XQ_RETURN_IF_ERROR(getSpaceState(record, name));
    if (!record) return XQ_ERROR(SpaceErrors::SPACE_NOT_FOUND, "space_name=" + name.str());
    if (record->m_state == SpaceState::recover)
        return XQ_ERROR(SpaceErrors::INVALID_SPACE_STATE, "recovery under way: space_name=" + name.str());
    record->m_state = SpaceState::recover;
    record->m_recoveryPolicy = policy;
    record->m_isKeepFiles = keepFiles;
    record->m_quorum = quorum;
    record->m_viewNum = 0;
    record->m_exception = Core::StringValue();
    putImage(name, toTuple(*record).get());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceStateSpace::recoverNow(const Core::StringValue& name, int32_t policy,
                                                       bool keepFiles, int32_t quorum, uint32_t viewNum) {
    Core::Ref<SpaceState> record;
    XQ_RETURN_IF_ERROR(getSpaceState(record, name));
    if (!record) return XQ_ERROR(SpaceErrors::SPACE_NOT_FOUND, "space_name=" + name.str());
    record->m_state = SpaceState::recover;
    record->m_recoveryPolicy = policy;
    record->m_isKeepFiles = keepFiles;
    record->m_quorum = quorum;
    record->m_viewNum = viewNum;
    putImage(name, toTuple(*record).get());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceStateSpace::waitFor(const Core::StringValue& name, bool loadingDoes,
                                                    const std::atomic<bool>* cancel, int64_t pollMs) {
    for (;;) {
        Core::Ref<SpaceState> record;
        XQ_RETURN_IF_ERROR(getSpaceState(record, name));
        if (!record) return XQ_ERROR(SpaceErrors::SPACE_NOT_FOUND, "space_name=" + name.str());
        const int32_t state = record->m_state;
        if (state == SpaceState::ready || state == SpaceState::suspended ||
            (loadingDoes && state == SpaceState::loading))
            return nullptr;
        if (record->m_exception.length() > 0)
            return XQ_ERROR(SpaceErrors::INVALID_SPACE_STATE, record->m_exception);
        std::unique_lock<std::mutex> guard(m_mutex);
        if (m_resetting) return XQ_ERROR(SpaceErrors::INVALID_SPACE_STATE, "member resetting");
        if (cancel && cancel->load()) return XQ_ERROR(SpaceErrors::INVALID_SPACE_STATE, "recovery stopped");
        m_released.wait_for(guard, std::chrono::milliseconds(pollMs > 0 ? pollMs : 1));
    }
}

Core::Ref<Core::Exception> SpaceStateSpace::waitForReady(const Core::StringValue& name,
                                                         const std::atomic<bool>* cancel, int64_t pollMs) {
    return waitFor(name, false, cancel, pollMs);
}

Core::Ref<Core::Exception> SpaceStateSpace::waitForLoading(const Core::StringValue& name,
                                                           const std::atomic<bool>* cancel, int64_t pollMs) {
    return waitFor(name, true, cancel, pollMs);
}
