#include "common/space/main/SpaceStateManager.h"

#include <sstream>
#include <string>

#include "common/space/SpaceManager.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/String.h"
#include "core/system/Log.h"

using Core::LogDefs;

namespace {

typedef Core::Ref<Core::Exception> Err;
constexpr int32_t X = SpaceStateManager::NO_TRANSITION;

// Rows: quorum-ok, load-ok, data-lost (mask bits 5-3); columns: loaded,
// persist-and-route, seed-ok (bits 2-0).
const int32_t INITIAL_TABLE[64] = {
    0, 0, 0, 0, 0, 3, 0, 2,  4, 4, 4, 4, 4, 4, 4, 4,  0, 0, 0, 0, 0, 3, 0, 2,  4, 4, 4, 4, 4, 4, 4, 4,
    0, 0, 0, 0, 0, 3, 0, 2,  4, 4, 4, 4, 4, 4, 4, 4,  0, 0, 0, 1, 0, 3, 0, 2,  4, 4, 4, 1, 4, 4, 4, 4,
};
const int32_t LOADING_TABLE[64] = {
    X, X, X, X, X, X, X, X,  X, X, X, 4, X, X, X, X,  0, 4, 4, 0, X, X, 4, 2,  X, X, 4, 4, X, X, 4, 4,
    X, X, X, X, X, X, X, X,  X, X, X, 4, X, X, X, X,  0, 4, 4, 1, X, X, 4, 2,  X, X, 4, 1, X, X, 4, 4,
};
const int32_t READY_TABLE[64] = {
    X, X, 0, X, 4, 3, 4, 2,  X, X, 4, 4, 4, 4, 4, 4,  X, X, X, X, 0, 3, 0, 2,  X, X, X, X, 4, 4, 4, 4,
    X, X, 0, X, 4, 3, 4, 2,  X, X, 4, 4, 4, 4, 4, 4,  X, X, X, X, 0, 3, 0, 2,  X, X, X, X, 4, 4, 4, 4,
};
const int32_t SUSPEND_TABLE[64] = {
    X, X, X, X, 4, 3, 4, 2,  4, 4, 4, 4, 4, 4, 4, 4,  0, 0, 0, 3, 0, 3, 4, 2,  4, 4, 4, 4, 4, 4, 4, 4,
    X, X, X, X, 4, 3, 4, 2,  4, 4, 4, 4, 4, 4, 4, 4,  0, 0, 0, 1, 0, 3, 4, 2,  4, 4, 4, 4, 4, 4, 4, 4,
};
const int32_t RECOVER_TABLE[64] = {
    4, 0, 0, 0, X, X, 4, 2,  4, 4, 4, 4, X, X, X, X,  0, X, 4, 4, 0, X, 0, 2,  4, 4, 4, 4, 4, 4, 4, 4,
    4, 0, 0, 0, X, X, 4, 2,  4, 4, 4, 4, X, X, X, X,  0, X, 4, 0, 0, X, 0, 2,  4, 4, 4, 4, 4, 4, 4, 4,
};

void lookUp(const int32_t* table, int32_t& state, int mask) {
    if (mask >= 0 && mask < 64) state = table[mask];
}

}  // namespace

SpaceStateManager::SpaceStateManager() = default;

SpaceStateManager::~SpaceStateManager() = default;

void SpaceStateManager::initialize(SpaceComponents* components) {
    m_components = Core::Ref<SpaceComponents>::share(components);
    if (!components) {
        m_noState = true;
        return;
    }
    m_logName = components->m_moduleName.isEmpty() ? Core::StringValue::getEmptyString()
                                                   : components->m_moduleName;
    m_spaceStateSpace = components->m_spaceManager ? components->m_spaceManager->getSpaceStateSpace() : nullptr;
    m_spaceName = components->m_spaceName;
    // Without a state space there is nowhere to keep a record either.
    if (!components->m_hasSpaceState || !m_spaceStateSpace) m_noState = true;
}

SpaceDef* SpaceStateManager::spaceDef() const {
    return m_components ? m_components->m_spaceDef.get() : nullptr;
}

int32_t SpaceStateManager::persistenceType() const {
    SpaceDef* def = spaceDef();
    return def ? def->getPersistenceType() : 0;
}

int SpaceStateManager::getAttributeMask(const SpaceState& r) {
    return (r.m_isSeedOk ? 1 : 0) | (r.m_isPersistOk && r.m_isRouteOk ? 2 : 0) | (r.m_isLoaded ? 4 : 0) |
           (r.m_isDataLost ? 8 : 0) | (r.m_isLoadOk ? 16 : 0) | (r.m_isQuorumOk ? 32 : 0);
}

void SpaceStateManager::processInitialState(int32_t& state, int mask) { lookUp(INITIAL_TABLE, state, mask); }
void SpaceStateManager::processLoadingState(int32_t& state, int mask) { lookUp(LOADING_TABLE, state, mask); }
void SpaceStateManager::processReadyState(int32_t& state, int mask) { lookUp(READY_TABLE, state, mask); }
void SpaceStateManager::processSuspendState(int32_t& state, int mask) { lookUp(SUSPEND_TABLE, state, mask); }
void SpaceStateManager::processRecoverState(int32_t& state, int mask) { lookUp(RECOVER_TABLE, state, mask); }

void SpaceStateManager::moveSpaceState(SpaceState* record) const {
    if (!record) return;
    const int32_t oldState = record->m_state;
    int32_t newState = oldState;
    const int mask = getAttributeMask(*record);
    XQ_LOG(m_logName, LogDefs::FINE, "space_name=" << m_spaceName << " attributes=" << mask);
    XQ_LOG(m_logName, LogDefs::FINE, "spaceState=" << record->toString());
    switch (oldState) {
        case SpaceState::initial: processInitialState(newState, mask); break;
        case SpaceState::loading: processLoadingState(newState, mask); break;
        case SpaceState::ready: processReadyState(newState, mask); break;
        case SpaceState::suspended: processSuspendState(newState, mask); break;
        case SpaceState::recover: processRecoverState(newState, mask); break;
        default: break;
    }
    if (newState == NO_TRANSITION) {
        XQ_LOG(m_logName, LogDefs::FINE,
               "----------------------------\nold_state=" << oldState << "\nspace_state\n"
                                                         << record->toString() << "\nattributes=" << mask);
        newState = SpaceState::suspended;
    }
    record->m_state = newState;
    if (newState == SpaceState::recover) {
        if (oldState != SpaceState::recover && persistenceType() != SpaceDef::NO_PERSISTENCE)
            resetSpaceState(record);
    } else if (newState != oldState && newState <= SpaceState::ready) {
        record->m_memberIds.clear();
        if (newState == SpaceState::ready) {
            record->m_exception = Core::StringValue::getEmptyString();
            record->m_hasLoadViewInfo = false;
            record->m_loadViewInfo.clear();
        }
        if (newState != SpaceState::initial) record->m_quorum = -1;
    }
    XQ_LOG(m_logName, LogDefs::FINEST,
           " space_name=" << m_spaceName << " old_state=" << oldState << " new_state=" << newState);
    XQ_LOG(m_logName, LogDefs::FINEST, record->toString());
}

void SpaceStateManager::resetSpaceState(SpaceState* r) const {
    r->m_recoveryPolicy = 0;
    r->m_isLoadOk = false;
    r->m_isQuorumOk = false;
    r->m_quorum = -1;
    r->m_isLoaded = false;
    r->m_loadViewNum = 0;
    r->m_viewNum = 0;
    r->m_isLoadable = persistenceType() == SpaceDef::SHARED_NOTHING;
    r->m_isKeepFiles = false;
    r->m_isFastLoad = false;
    r->m_hasLoadViewInfo = false;
    r->m_loadViewInfo.clear();
}

int32_t SpaceStateManager::getState() const {
    if (m_noState) return 0;
    Core::Ref<SpaceState> record;
    Err err = m_spaceStateSpace->getSpaceState(record, m_spaceName);
    if (record) return record->m_state;
    if (err)
        XQ_LOG(m_logName, LogDefs::WARNING, "error getting state " << err->toString());
    else
        XQ_LOG(m_logName, LogDefs::WARNING, "error getting state ");
    return 0;
}

Core::Ref<SpaceState> SpaceStateManager::getSpaceState() const {
    if (m_noState) return Core::Ref<SpaceState>();
    Core::Ref<SpaceState> record;
    m_spaceStateSpace->getSpaceState(record, m_spaceName);
    return record;
}

Core::Ref<SpaceState> SpaceStateManager::getSpaceStateCopy() {
    if (m_noState) return Core::Ref<SpaceState>();
    if (!m_spaceState && m_spaceStateSpace) {
        if (Err err = m_spaceStateSpace->getSpaceState(m_spaceState, m_spaceName))
            XQ_LOG(m_logName, LogDefs::WARNING, "error getting state " << err->toString());
    }
    return m_spaceState;
}

Core::StringValue SpaceStateManager::getStateCause() {
    Core::Ref<SpaceState> r = getSpaceStateCopy();
    if (!r) return Core::StringValue::getEmptyString();
    std::ostringstream text;
    if (!r->m_isSeedOk) {
        SpaceDef* def = spaceDef();
        text << "not enough seeders, min_seeder_count=" << (def ? def->getMinSeeders() : 0)
             << ", seeder_count=" << r->m_numSeeders;
    } else if (!r->m_isPersistOk) {
        text << "no persisters";
    } else if (!r->m_isRouteOk) {
        text << "no routers";
    } else if (r->m_isDataLost) {
        text << "recovery needed due to data loss";
    } else if (r->m_isQuorumOk) {
        text << r->toString();
    } else {
        text << "waiting for quorum size=" << r->m_quorum << " current size=" << r->m_numSeeders;
    }
    const std::string cause = text.str();
    return cause.empty() ? Core::StringValue::getEmptyString() : Core::StringValue(cause);
}

namespace {
// A record written by another member can arrive while this member holds the
// record's lock: the write then finds it changed and is made again from
// what arrived, rather than failing the caller's change.
constexpr int WRITE_ATTEMPTS = 64;

bool changedUnderLock(const Core::Ref<Core::Exception>& err) {
    return err && err->getLastCause() == SpaceErrors::ENTRY_MISMATCH;
}
}  // namespace

Core::Ref<Core::Exception> SpaceStateManager::tryInitial() {
    if (m_noState) return Err();
    Err err;
    for (int attempt = 0; attempt < WRITE_ATTEMPTS; ++attempt)
        if (!changedUnderLock(err = tryInitialOnce())) break;
    return err;
}

Core::Ref<Core::Exception> SpaceStateManager::tryInitialOnce() {
    Core::Ref<SpaceStateSpace::Image> locked;
    if (Err err = m_spaceStateSpace->lockSpaceState(locked, m_spaceName, "tryInitial")) return XQ_TRACE(err);
    if (!locked) {
        Core::Ref<SpaceState> record(new SpaceState(m_spaceName));
        SpaceDef* def = spaceDef();
        if (!def || def->getPersistenceType() == SpaceDef::NO_PERSISTENCE) {
            record->m_isPersistOk = true;
            record->m_isQuorumOk = true;
            record->m_isLoaded = true;
            record->m_isLoadOk = true;
        }
        if (!def || !def->isRouted()) record->m_isRouteOk = true;
        if (Err err = m_spaceStateSpace->updateAndUnlockSpaceState(nullptr, record.get())) return XQ_TRACE(err);
        return Err();
    }
    Core::Ref<SpaceState> record;
    if (Err err = SpaceStateSpace::fromTuple(record, locked.get())) {
        // A record that cannot be read must not keep every member's later
        // change waiting on its lock.
        m_spaceStateSpace->unlockSpaceState(m_spaceName);
        return XQ_TRACE(err);
    }
    Err result;
    if (record->m_state == SpaceState::recover && !record->m_isDataLost &&
        (record->m_isLoadable || record->m_quorum <= 0)) {
        moveSpaceState(record.get());
        result = m_spaceStateSpace->updateAndUnlockSpaceState(locked.get(), record.get());
    } else {
        result = m_spaceStateSpace->unlockSpaceState(m_spaceName);
    }
    if (result) return XQ_TRACE(result);
    return Err();
}

Core::Ref<Core::Exception> SpaceStateManager::update(const char* caller, const char* ignoring,
                                                     const Rule& rule) {
    if (m_noState) {
        XQ_LOG(m_logName, LogDefs::FINEST, m_logName << ignoring);
        return Err();
    }
    Err err;
    for (int attempt = 0; attempt < WRITE_ATTEMPTS; ++attempt)
        if (!changedUnderLock(err = updateOnce(caller, rule))) break;
    return err;
}

Core::Ref<Core::Exception> SpaceStateManager::updateOnce(const char* caller, const Rule& rule) {
    Core::Ref<SpaceStateSpace::Image> locked;
    if (Err err = m_spaceStateSpace->lockSpaceState(locked, m_spaceName, caller)) return XQ_TRACE(err);
    if (!locked) {
        if (Err err = m_spaceStateSpace->unlockSpaceState(m_spaceName)) return XQ_TRACE(err);
        XQ_LOG(m_logName, LogDefs::WARNING, "space state not found");
        return Err();
    }
    Core::Ref<SpaceState> record;
    if (Err err = SpaceStateSpace::fromTuple(record, locked.get())) {
        // Released before the error returns: a lock kept here would block
        // every member's later change of this space's state.
        m_spaceStateSpace->unlockSpaceState(m_spaceName);
        return XQ_TRACE(err);
    }
    const Outcome outcome = rule(*record);
    Err result;
    if (outcome == UNLOCK) {
        result = m_spaceStateSpace->unlockSpaceState(m_spaceName);
    } else {
        if (outcome == MOVE_AND_WRITE) moveSpaceState(record.get());
        result = m_spaceStateSpace->updateAndUnlockSpaceState(locked.get(), record.get());
    }
    if (result) return XQ_TRACE(result);
    return Err();
}

void SpaceStateManager::addMember(SpaceState& record, const Core::MemberId& member) {
    record.m_hasMemberIds = true;
    record.m_memberIds.insert(member.toString().str());
}

bool SpaceStateManager::isViewNumAhead(uint32_t n, uint32_t m) {
    if (n == m) return false;
    return n > m ? n - m < 0x80000000u : m - n >= 0x80000000u;
}

Core::Ref<Core::Exception> SpaceStateManager::setNumSeeders(int n) {
    const int32_t minSeeders = spaceDef() ? spaceDef()->getMinSeeders() : 0;
    const int32_t persistence = persistenceType();
    return update("setNumSeeders", "ignoring setNumSeeders", [&](SpaceState& r) {
        r.m_isSeedOk = n != 0 && n >= minSeeders;
        if (n == 0 && persistence == SpaceDef::SHARED_ALL) {
            r.m_isLoaded = false;
            r.m_isLoadOk = false;
            r.m_isDataLost = true;
        }
        r.m_numSeeders = static_cast<uint32_t>(n);
        return r.m_isDataLost || r.m_isLoadable || r.m_quorum <= 0 ? MOVE_AND_WRITE : WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setNumPersisters(int n) {
    const int32_t minSeeders = spaceDef() ? spaceDef()->getMinSeeders() : 0;
    const int32_t persistence = persistenceType();
    return update("setNumPersisters", "ignoring setNumPersisters", [&](SpaceState& r) {
        const bool ok = persistence == SpaceDef::SHARED_ALL      ? n > 0
                        : persistence == SpaceDef::SHARED_NOTHING ? n >= minSeeders
                                                                  : false;
        if (ok == r.m_isPersistOk) return UNLOCK;
        r.m_isPersistOk = ok;
        return r.m_isDataLost || r.m_isLoadable || r.m_quorum <= 0 ? MOVE_AND_WRITE : WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setNumRouters(int n) {
    const bool routed = spaceDef() && spaceDef()->isRouted();
    return update("setNumRouters", "ignoring setNumRouters", [&](SpaceState& r) {
        const bool ok = !routed || n > 0;
        if (ok == r.m_isRouteOk) return UNLOCK;
        r.m_isRouteOk = ok;
        return MOVE_AND_WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setLoaded(bool on) {
    return update("setLoaded", "ignoring setLoaded", [&](SpaceState& r) {
        if (on == r.m_isLoaded || r.m_state == SpaceState::recover) return UNLOCK;
        r.m_isLoaded = on;
        return MOVE_AND_WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setLoadOk(bool on) {
    if (Err err = setLoadOk(on, false)) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> SpaceStateManager::setLoadOk(bool on, bool force) {
    const int32_t persistence = persistenceType();
    return update("setLoadOk", "ignoring setLoadOk", [&](SpaceState& r) {
        bool quorumOk = true;
        if (r.m_quorum != -1 && persistence == SpaceDef::SHARED_NOTHING) {
            quorumOk = r.m_numSeeders >= static_cast<uint32_t>(r.m_quorum);
            if (!quorumOk) return UNLOCK;
        }
        if (persistence == SpaceDef::SHARED_ALL) {
            if (on == r.m_isLoadOk && !force) return UNLOCK;
            r.m_isLoadOk = on;
            r.m_isQuorumOk = quorumOk;
            r.m_isDataLost = false;
            return MOVE_AND_WRITE;
        }
        if (persistence != SpaceDef::SHARED_NOTHING) return UNLOCK;
        if (r.m_state == SpaceState::loading) return UNLOCK;
        bool compare = true;
        if (force) {
            if (r.m_state == SpaceState::initial) {
                if (!r.m_isSeedOk) return UNLOCK;
                compare = false;
            } else if (r.m_state == SpaceState::recover) {
                if (r.m_isDataLost && !r.m_exception.isEmpty()) return UNLOCK;
            }
        }
        if (compare && on == r.m_isLoadOk) return UNLOCK;
        r.m_isLoadOk = on;
        r.m_isQuorumOk = quorumOk;
        return MOVE_AND_WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setDataLost(bool on) {
    if (Err err = setDataLost(on, false)) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> SpaceStateManager::setDataLost(bool on, bool force) {
    const int32_t persistence = persistenceType();
    return update("setDataLost", "ignoring setNumDropped", [&](SpaceState& r) {
        if (on == r.m_isDataLost) return UNLOCK;
        if (!force && r.m_state == SpaceState::loading) return UNLOCK;
        if (persistence == SpaceDef::SHARED_NOTHING && !r.m_isDataLost && !r.m_isLoadable &&
            r.m_quorum > 0 && ((r.m_isQuorumOk && r.m_isLoadOk) || r.m_state == SpaceState::recover)) {
            XQ_LOG(m_logName, LogDefs::FINE, "NOT Overwriting data lost " << (on ? 1 : 0));
            return UNLOCK;
        }
        if (force) {
            resetSpaceState(&r);
            r.m_memberIds.clear();
        }
        XQ_LOG(m_logName, LogDefs::FINE, "Overwriting data lost " << (on ? 1 : 0));
        r.m_isDataLost = on;
        return MOVE_AND_WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setDataLost(const Core::StringValue& cause) {
    return update("setDataLost", "ignoring setNumDropped", [&](SpaceState& r) {
        XQ_LOG(m_logName, LogDefs::FINE, "Overwriting data lost " << cause);
        resetSpaceState(&r);
        r.m_memberIds.clear();
        r.m_isDataLost = true;
        r.m_exception = cause;
        return MOVE_AND_WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setReset(const Core::MemberId& member) {
    return update("setReset", "ignoring setLoadOk2", [&](SpaceState& r) {
        if (r.m_state != SpaceState::recover) return UNLOCK;
        if (r.m_hasMemberIds && r.m_memberIds.count(member.toString().str())) return UNLOCK;
        addMember(r, member);
        return WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setLoadOk(const Core::MemberId& member) {
    return update("setLoadOk", "ignoring setLoadOk2", [&](SpaceState& r) {
        addMember(r, member);
        r.m_isLoadable = false;
        return WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setLoaded(const Core::MemberId& member) {
    return update("setLoaded", "ignoring setLoaded2", [&](SpaceState& r) {
        addMember(r, member);
        return WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setLoadViewNum(uint32_t n) {
    return update("setLoadViewNum", "ignoring setLoadViewNum", [&](SpaceState& r) {
        if (r.m_state == SpaceState::recover) return UNLOCK;
        if (r.m_state == SpaceState::loading) {
            XQ_LOG(m_logName, LogDefs::WARNING, "Space already in LOADING state, ignoring view number " << n);
            return UNLOCK;
        }
        if (!isViewNumAhead(n, r.m_loadViewNum)) return UNLOCK;
        r.m_loadViewNum = n;
        return WRITE;
    });
}

std::string SpaceStateManager::viewInfoName(const Core::Map* info) {
    if (!info) return std::string();
    const Core::Value* name = info->getValue(Core::Value("name"));
    const Core::String* text = name ? name->getString() : nullptr;
    return text ? std::string(text->c_str()) : std::string();
}

Core::Ref<Core::Exception> SpaceStateManager::setFastLoad(bool fast, uint32_t viewNum, uint32_t loadViewNum,
                                                          const Core::Map* info,
                                                          const Core::StringValue& text) {
    // A view information without a member name could never be matched
    // against later reports: refused before the record is locked.
    const std::string name = viewInfoName(info);
    if (info && name.empty())
        return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "view information without a member name");
    return update("setFastLoad", "ignoring setLoadViewNum", [&](SpaceState& r) {
        if (r.m_state == SpaceState::loading) {
            XQ_LOG(m_logName, LogDefs::WARNING,
                   "Space already in LOADING state, ignoring view number " << loadViewNum);
            return UNLOCK;
        }
        if (!isViewNumAhead(loadViewNum, r.m_loadViewNum)) return UNLOCK;
        r.m_isFastLoad = fast;
        r.m_loadViewNum = loadViewNum;
        r.m_viewNum = viewNum;
        r.m_exception = text;
        r.m_hasLoadViewInfo = false;
        r.m_loadViewInfo.clear();
        if (info) r.insertMemberViewInfo(name, info->copy().get());
        return WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::setLoadViewInfo(Core::Map* info) {
    if (!info) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no view information");
    const std::string name = viewInfoName(info);
    if (name.empty()) return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "view information without a member name");
    return update("setLoadViewInfo", "ignoring setLoadViewNum", [&](SpaceState& r) {
        if (r.m_state != SpaceState::recover) return UNLOCK;
        if (r.m_isDataLost && !r.m_exception.isEmpty()) return UNLOCK;
        if (r.m_loadViewNum != 0 && r.m_viewNum != 0) {
            XQ_LOG(m_logName, LogDefs::WARNING, "Space already in LOADING state, ignoring view number update");
            return UNLOCK;
        }
        if (r.m_hasLoadViewInfo && r.m_loadViewInfo.count(name)) return UNLOCK;
        r.insertMemberViewInfo(name, info);
        return WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::updateSpaceState(SpaceState* given) {
    if (!given) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space state to adopt");
    return update("updateSpaceState", "ignoring setLoadViewNum", [&](SpaceState& r) {
        if (r.m_state == SpaceState::loading) {
            XQ_LOG(m_logName, LogDefs::WARNING, "Space already in LOADING state, ignoring update");
            return UNLOCK;
        }
        r.m_recoveryPolicy = given->m_recoveryPolicy;
        r.m_isDataLost = given->m_isDataLost;
        r.m_isLoadable = given->m_isLoadable;
        r.m_quorum = given->m_quorum;
        r.m_isKeepFiles = given->m_isKeepFiles;
        r.m_exception = given->m_exception;
        return WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::suspendSpace() {
    return update("suspendSpace", "ignoring suspendSpace", [&](SpaceState& r) {
        r.m_isLoadOk = false;
        r.m_state = SpaceState::suspended;
        return WRITE;
    });
}

Core::Ref<Core::Exception> SpaceStateManager::resumeSpace() {
    return update("resumeSpace", "ignoring resumeSpace", [&](SpaceState& r) {
        r.m_isLoadOk = true;
        r.m_recoveryPolicy = 0;
        r.m_state = SpaceState::ready;
        return WRITE;
    });
}
