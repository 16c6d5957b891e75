#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// The state record of one space, shared by every member of the metaspace as
// one entry of "$space_state". Fields are public: the space state manager
// reads and changes them under the entry's lock.
class SpaceState : public Core::Object {
public:
    enum State : int32_t { initial = 0, loading = 1, ready = 2, suspended = 3, recover = 4 };

    // The per-member view information of a load, by member name.
    typedef std::map<std::string, Core::Ref<Core::Object>> ViewInfoMap;

    // State 0, numbers 0, no quorum, empty texts, no member set or view
    // information; every flag false but is_loadable.
    explicit SpaceState(const Core::StringValue& spaceName = Core::StringValue());
    ~SpaceState() override;

    // The text form used in logs and as a state cause.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    std::string toString() const;

    static const char* getStateAsString(int32_t state);
    static const char* getRecoveryPolicyAsString(int32_t policy);
    // The member ids joined by ","; empty without a set.
    std::string getMemberIdText() const;
    // Stores the information under the member name it holds, creating the map.
    void insertMemberViewInfo(const std::string& name, Core::Object* info);

    Core::StringValue m_spaceName;
    int32_t m_state = initial;
    bool m_hasMemberIds = false;
    std::set<std::string> m_memberIds;
    bool m_hasLoadViewInfo = false;
    ViewInfoMap m_loadViewInfo;
    Core::StringValue m_exception;
    uint32_t m_loadViewNum = 0;
    uint32_t m_numSeeders = 0;
    uint32_t m_viewNum = 0;
    int32_t m_quorum = -1;
    int32_t m_recoveryPolicy = 0;
    bool m_isSeedOk = false;
    bool m_isQuorumOk = false;
    bool m_isPersistOk = false;
    bool m_isLoaded = false;
    bool m_isDataLost = false;
    bool m_isLoadOk = false;
    bool m_isLoadable = true;
    bool m_isRouteOk = false;
    bool m_isKeepFiles = false;
    bool m_isFastLoad = false;
};
