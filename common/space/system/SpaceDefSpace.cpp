#include "common/space/system/SpaceDefSpace.h"

#include "common/clients/common/ApiErrors.h"
#include "common/space/main/Entry.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/TakeOptions.h"
#include "common/space/query/main/result/ResultSet.h"
#include "common/space/system/SpaceDefSpaceListener.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/collection/Vector.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/system/Log.h"

namespace {

typedef Core::Ref<Core::Exception> Err;

// One lock for every definitions space of the process: it orders the
// definition changes and reads of this process; the entry lock of the name
// in the space orders them across members.
std::recursive_mutex& classLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool notFound(const Err& err) { return err && err->getRootCause() == SpaceErrors::ENTRY_NOT_FOUND; }

}  // namespace

SystemSpace::Settings SpaceDefSpace::getSettings() const {
    Settings s;
    s.name = "$spacedef_space";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.insertion = SpaceDef::INSERT_UNIQUE;
    s.virtualNodes = 1;
    s.lockTtl = SYSTEM_SPACE_LOCK_TTL;
    return s;
}

Core::Ref<FullSpaceDef> SpaceDefSpace::createDefinition() const {
    return recordDefinition({{"space_name", Core::FieldDef::FIELD_STRING, false},
                             {"space_data", Core::FieldDef::FIELD_BLOB, false},
                             {"space_version", Core::FieldDef::FIELD_INTEGER, false},
                             {"tuple_version", Core::FieldDef::FIELD_INTEGER, false}},
                            "space_name");
}

Core::Ref<Core::Exception> SpaceDefSpace::toTuple(Core::Ref<Core::Tuple>& out, FullSpaceDef* def,
                                                  Core::TupleDef* tupleDef) {
    SpaceDef* space = def ? def->getSpaceDef() : nullptr;
    if (!space || !tupleDef) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    Core::Encoder encoder;
    encoder.initialize(128);
    def->serialize(encoder);
    if (encoder.hasFailed()) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "space definition cannot be encoded");
    const uint32_t length = encoder.getLength();
    Core::Ref<Core::Blob> data(new Core::Blob());
    data->giveData(encoder.takeBuffer(), length, Core::Blob::DEALLOC_FREE);
    Core::Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("space_name"), Core::Value::fromString(space->getSpaceName()));
    values->insert(Core::Value("space_data"), Core::Value(data));
    values->insert(Core::Value("space_version"), Core::Value(space->getVersionNum()));
    values->insert(Core::Value("tuple_version"),
                   Core::Value(def->getTupleDef() ? def->getTupleDef()->getVersionNum() : 0));
    out = new Core::Tuple(tupleDef);
    XQ_RETURN_IF_ERROR(out->fromMap(values.get(), false));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::fromTuple(Core::Ref<FullSpaceDef>& out, Core::Tuple* tuple) {
    out = nullptr;
    Core::Value data = tuple ? tuple->getValueByName("space_data") : Core::Value();
    auto* blob = dynamic_cast<Core::Blob*>(data.getObject());
    if (!blob) return XQ_ERROR(Core::CoreErrors::DESERIALIZE_FAILURE, Core::StringValue());
    Core::Ref<FullSpaceDef> def(new FullSpaceDef());
    Core::Decoder decoder(blob->getData(), static_cast<uint32_t>(blob->getLength()));
    if (def->deserialize(decoder) != 0) {
        if (Core::Exception* own = def->getInitError()) return XQ_TRACE(Core::Ref<Core::Exception>::share(own));
        return XQ_ERROR(Core::CoreErrors::DESERIALIZE_FAILURE, Core::StringValue());
    }
    out = def;
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::keyTuple(Core::Ref<Core::Tuple>& out, const Core::StringValue& name) const {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    if (!def) return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "$spacedef_space");
    Core::Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("space_name"), Core::Value::fromString(name));
    out = new Core::Tuple(def->getTupleDef());
    XQ_RETURN_IF_ERROR(out->fromMap(values.get(), true));
    return nullptr;
}

// ---- The records of the joined space ----

Core::Ref<Core::Exception> SpaceDefSpace::getShared(Core::Ref<FullSpaceDef>& out,
                                                    const Core::StringValue& name) const {
    std::lock_guard<std::recursive_mutex> guard(classLock());
    out = nullptr;
    Core::Ref<Core::Tuple> key;
    XQ_RETURN_IF_ERROR(keyTuple(key, name));
    Core::Ref<Core::Tuple> stored;
    Err err = const_cast<SpaceDefSpace*>(this)->get(stored, key.get(), static_cast<Core::ResourceId*>(nullptr));
    // A name never defined reads as no definition.
    if (notFound(err)) return nullptr;
    if (err) return XQ_TRACE(err);
    if (!stored) return nullptr;
    XQ_RETURN_IF_ERROR(fromTuple(out, stored.get()));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::lockRecord(Core::Ref<Core::Tuple>& key, Core::Ref<Core::Tuple>& stored,
                                                     const Core::StringValue& name) {
    XQ_RETURN_IF_ERROR(keyTuple(key, name));
    XQ_RETURN_IF_ERROR(lock(stored, key.get(), nullptr, false, SYSTEM_SPACE_LOCK_WAIT, Core::StringValue(),
                            Core::StringValue()));
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "locked key");
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::writeLocked(Core::Tuple* expected, FullSpaceDef* def) {
    Core::Ref<FullSpaceDef> own = getFullSpaceDef();
    Core::Ref<Core::Tuple> record;
    XQ_RETURN_IF_ERROR(toTuple(record, def, own->getTupleDef()));
    PutOptions options;
    options.m_ttl = PutOptions::UNSET;
    options.m_lockWait = 0;
    options.m_doUnlock = true;
    XQ_RETURN_IF_ERROR(compareAndPut(expected, record.get(), nullptr, options));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::putShared(FullSpaceDef* def) {
    const Core::StringValue& name = def->getSpaceDef()->getSpaceName();
    std::lock_guard<std::recursive_mutex> guard(classLock());
    Core::Ref<Core::Tuple> key;
    Core::Ref<Core::Tuple> stored;
    XQ_RETURN_IF_ERROR(lockRecord(key, stored, name));
    if (stored) {
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "there is value, check compatibility and unlock");
        // The key is unlocked whatever the stored record holds.
        Core::Ref<FullSpaceDef> current;
        Err unreadable = fromTuple(current, stored.get());
        Core::Ref<Core::Tuple> unlocked;
        XQ_RETURN_IF_ERROR(unlock(unlocked, stored.get(), nullptr, 0));
        if (unreadable) return XQ_TRACE(unreadable);
        if (!current->isClone(def))
            return XQ_ERROR(SpaceErrors::SPACE_DEF_MISMATCH, "SpaceDef mismatch space=" + name.str());
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "define complete");
        return nullptr;
    }
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "no value, updating");
    XQ_RETURN_IF_ERROR(writeLocked(nullptr, def));
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "define complete");
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::updateShared(FullSpaceDef* def) {
    const Core::StringValue& name = def->getSpaceDef()->getSpaceName();
    std::lock_guard<std::recursive_mutex> guard(classLock());
    Core::Ref<Core::Tuple> key;
    Core::Ref<Core::Tuple> stored;
    XQ_RETURN_IF_ERROR(lockRecord(key, stored, name));
    Core::Ref<Core::Tuple> unlocked;
    if (!stored) {
        XQ_RETURN_IF_ERROR(unlock(unlocked, key.get(), nullptr, 0));
        return XQ_ERROR(ApiErrors::ARG_INVALID, "space definition not previously defined, name=" + name.str());
    }
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "there is value, check compatibility and unlock");
    Core::Ref<FullSpaceDef> current;
    if (Err unreadable = fromTuple(current, stored.get())) {
        XQ_RETURN_IF_ERROR(unlock(unlocked, stored.get(), nullptr, 0));
        return XQ_TRACE(unreadable);
    }
    if (current->isClone(def)) {
        XQ_RETURN_IF_ERROR(unlock(unlocked, stored.get(), nullptr, 0));
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "alter complete");
        return nullptr;
    }
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "they are not clone, checking compatibility");
    Core::Ref<FullSpaceDef> adopted;
    if (Err incompatible = current->getCompatible(adopted, def)) {
        XQ_RETURN_IF_ERROR(unlock(unlocked, stored.get(), nullptr, 0));
        return XQ_TRACE(incompatible);
    }
    // The versions count the alterations since the space was defined.
    adopted->getSpaceDef()->setVersionNum(current->getSpaceDef()->getVersionNum() + 1);
    adopted->getTupleDef()->setVersionNum(current->getTupleDef()->getVersionNum() + 1);
    XQ_RETURN_IF_ERROR(writeLocked(stored.get(), adopted.get()));
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "alter complete");
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::takeShared(Core::Ref<FullSpaceDef>& out, const Core::StringValue& name) {
    std::lock_guard<std::recursive_mutex> guard(classLock());
    out = nullptr;
    Core::Ref<Core::Tuple> key;
    XQ_RETURN_IF_ERROR(keyTuple(key, name));
    TakeOptions options;
    options.m_lockWait = 0;
    Core::Ref<Core::Tuple> taken;
    Err err = take(taken, key.get(), static_cast<Core::ResourceId*>(nullptr), options);
    if (notFound(err)) return nullptr;
    if (err) return XQ_TRACE(err);
    if (!taken) return nullptr;
    XQ_RETURN_IF_ERROR(fromTuple(out, taken.get()));
    return nullptr;
}

// ---- Either form ----

Core::Ref<Core::Exception> SpaceDefSpace::getSpaceDef(Core::Ref<FullSpaceDef>& out,
                                                      const Core::StringValue& name) const {
    if (isShared()) return getShared(out, name);
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_defs.find(name.str());
    if (it != m_defs.end()) out = it->second;
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::putSpaceDef(FullSpaceDef* def) {
    SpaceDef* space = def ? def->getSpaceDef() : nullptr;
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    if (isShared()) return putShared(def);
    const Core::StringValue& name = space->getSpaceName();
    std::lock_guard<std::mutex> guard(m_lock);
    Core::Ref<FullSpaceDef>& stored = m_defs[name.str()];
    if (!stored) {
        notifyPut(def, nullptr);
        stored = Core::Ref<FullSpaceDef>::share(def);
        return nullptr;
    }
    if (stored->isClone(def)) {
        // The listener sees the same definition and changes nothing.
        notifyPut(def, stored.get());
        return nullptr;
    }
    return XQ_ERROR(SpaceErrors::SPACE_DEF_MISMATCH, "SpaceDef mismatch space=" + name.str());
}

Core::Ref<Core::Exception> SpaceDefSpace::updateSpaceDef(FullSpaceDef* def) {
    SpaceDef* space = def ? def->getSpaceDef() : nullptr;
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    if (isShared()) return updateShared(def);
    const Core::StringValue& name = space->getSpaceName();
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_defs.find(name.str());
    if (it == m_defs.end())
        return XQ_ERROR(ApiErrors::ARG_INVALID, "space definition not previously defined, name=" + name.str());
    if (it->second->isClone(def)) return nullptr;
    Core::Ref<FullSpaceDef> adopted;
    XQ_RETURN_IF_ERROR(it->second->getCompatible(adopted, def));
    notifyPut(adopted.get(), it->second.get());
    it->second = adopted;
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::takeSpaceDef(Core::Ref<FullSpaceDef>& out, const Core::StringValue& name) {
    if (isShared()) return takeShared(out, name);
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_defs.find(name.str());
    out = nullptr;
    if (it == m_defs.end()) return nullptr;
    out = it->second;
    m_defs.erase(it);
    notifyTake(out.get());
    return nullptr;
}

Core::Ref<SystemSpaceListener> SpaceDefSpace::createListener() {
    return Core::Ref<SystemSpaceListener>(new SpaceDefSpaceListener());
}

std::vector<Core::Ref<FullSpaceDef>> SpaceDefSpace::getLocalSpaceDefs() const {
    std::vector<Core::Ref<FullSpaceDef>> defs;
    if (isShared()) {
        // This member keeps a copy of every record.
        Core::Ref<Core::Vector> entries(new Core::Vector());
        Core::Ref<Core::Object> result;
        if (Err err = const_cast<SpaceDefSpace*>(this)->getLocalEntries(result, entries.get(),
                                                                         ResultSet::ALL_INSTANCES,
                                                                         Core::StringValue())) {
            XQ_LOG(m_logModule, Core::LogDefs::WARNING, "getLocalSpaceDefs " << err->toString());
            return defs;
        }
        std::map<std::string, Core::Ref<FullSpaceDef>> byName;
        for (uint64_t i = 0; i < entries->size(); ++i) {
            const Core::Value* item = entries->getValueByPos(i);
            auto* entry = item ? dynamic_cast<Entry*>(item->getObject()) : nullptr;
            Core::Ref<FullSpaceDef> def;
            if (!entry || entry->isNull() || fromTuple(def, entry->getValueTuple()) || !def) continue;
            byName[def->getSpaceDef()->getSpaceName().str()] = def;
        }
        for (auto& named : byName) defs.push_back(named.second);
        return defs;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& entry : m_defs) defs.push_back(entry.second);
    return defs;
}
