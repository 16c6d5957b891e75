#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/space/system/SpaceState.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

class SpaceComponents;
class SpaceDef;

// Decides and records the state of one space. The state lives in the
// space's "$space_state" record, shared by all members; every change is made
// between the record's lock and its write-back, so the members agree on it.
// Runs on its callers' threads and has no lock of its own.
class SpaceStateManager : public Core::Object {
public:
    // A table combination without a transition; stored as suspended.
    static constexpr int32_t NO_TRANSITION = 100;

    SpaceStateManager();
    ~SpaceStateManager() override;

    void initialize(SpaceComponents* components);

    // The six conditions of the record as a mask of 0-63.
    static int getAttributeMask(const SpaceState& record);
    // The transition tables: the state argument is overwritten with the
    // entry for the mask (0-4 or NO_TRANSITION); a mask outside 0-63 leaves
    // it as it is.
    static void processInitialState(int32_t& state, int mask);
    static void processLoadingState(int32_t& state, int mask);
    static void processReadyState(int32_t& state, int mask);
    static void processSuspendState(int32_t& state, int mask);
    static void processRecoverState(int32_t& state, int mask);

    // Recomputes the state of a locked record in place, with the effects of
    // entering the new state.
    void moveSpaceState(SpaceState* record) const;
    // Resets the load and recovery fields of a locked record.
    void resetSpaceState(SpaceState* record) const;

    int32_t getState() const;
    Core::Ref<SpaceState> getSpaceState() const;
    Core::Ref<SpaceState> getSpaceStateCopy();
    // Stored by the space actor with every new record it receives.
    void setSpaceStateCopy(SpaceState* record) { m_spaceState = Core::Ref<SpaceState>::share(record); }
    // Why the space is not ready.
    Core::StringValue getStateCause();
    // Creates the record when absent, or re-evaluates a recover state.
    Core::Ref<Core::Exception> tryInitial();

    Core::Ref<Core::Exception> setNumSeeders(int n);
    Core::Ref<Core::Exception> setNumPersisters(int n);
    Core::Ref<Core::Exception> setNumRouters(int n);
    Core::Ref<Core::Exception> setLoadOk(bool on, bool force);
    Core::Ref<Core::Exception> setLoadOk(bool on);
    Core::Ref<Core::Exception> setLoaded(bool on);
    Core::Ref<Core::Exception> setDataLost(bool on, bool force);
    Core::Ref<Core::Exception> setDataLost(bool on);
    Core::Ref<Core::Exception> setDataLost(const Core::StringValue& cause);
    Core::Ref<Core::Exception> setReset(const Core::MemberId& member);
    Core::Ref<Core::Exception> setLoadOk(const Core::MemberId& member);
    Core::Ref<Core::Exception> setLoaded(const Core::MemberId& member);
    Core::Ref<Core::Exception> setLoadViewNum(uint32_t n);
    // Records a load view decided by the seeder manager: the fast-load flag,
    // the view numbers, the cause text and the deciding member's view
    // information (which must name its member under "name").
    Core::Ref<Core::Exception> setFastLoad(bool fast, uint32_t viewNum, uint32_t loadViewNum,
                                           const Core::Map* info, const Core::StringValue& text);
    // Adds one member's view information while the space recovers.
    Core::Ref<Core::Exception> setLoadViewInfo(Core::Map* info);
    // Adopts the persister's fields of the given record.
    Core::Ref<Core::Exception> updateSpaceState(SpaceState* given);
    Core::Ref<Core::Exception> suspendSpace();
    Core::Ref<Core::Exception> resumeSpace();

    // Wrap-around order of view numbers: n is ahead of m when they differ
    // and n is larger by less than 2^31 or smaller by 2^31 or more.
    static bool isViewNumAhead(uint32_t n, uint32_t m);

    bool hasNoState() const { return m_noState; }

private:
    // What a rule does with the locked record.
    enum Outcome { UNLOCK, WRITE, MOVE_AND_WRITE };
    typedef std::function<Outcome(SpaceState&)> Rule;

    // Lock, convert, apply the rule, then write back or unlock.
    Core::Ref<Core::Exception> update(const char* caller, const char* ignoring, const Rule& rule);
    // One locked read, change and write of the record; update and
    // tryInitial make it again when another member's write came between.
    Core::Ref<Core::Exception> updateOnce(const char* caller, const Rule& rule);
    Core::Ref<Core::Exception> tryInitialOnce();
    SpaceDef* spaceDef() const;
    int32_t persistenceType() const;
    static void addMember(SpaceState& record, const Core::MemberId& member);
    // The member name a view information map holds under "name"; empty when
    // it holds none.
    static std::string viewInfoName(const Core::Map* info);

    Core::Ref<SpaceComponents> m_components;
    Core::StringValue m_logName;
    SpaceStateSpace* m_spaceStateSpace = nullptr;
    Core::Ref<SpaceState> m_spaceState;
    Core::StringValue m_spaceName;
    bool m_noState = false;
};
