#include "common/space/system/SpaceState.h"

#include <ostream>
#include <sstream>

#include "core/lang/Utils.h"

SpaceState::SpaceState(const Core::StringValue& spaceName) : m_spaceName(spaceName) {}

SpaceState::~SpaceState() = default;

const char* SpaceState::getStateAsString(int32_t state) {
    switch (state) {
        case initial: return "initial";
        case loading: return "loading";
        case ready: return "ready";
        case suspended: return "suspended";
        case recover: return "recover";
        default: return "unknown_state";
    }
}

const char* SpaceState::getRecoveryPolicyAsString(int32_t policy) {
    switch (policy) {
        case 0: return "without_data";
        case 1: return "data_loss";
        case 2: return "no_data_loss";
        case 3: return "fast_load_only";
        case 4: return "robust_load_only";
        case 5: return "force_load";
        default: return "unknown_policy";
    }
}

std::string SpaceState::getMemberIdText() const {
    std::string text;
    for (const std::string& id : m_memberIds) {
        if (!text.empty()) text += ",";
        text += id;
    }
    return text;
}

void SpaceState::insertMemberViewInfo(const std::string& name, Core::Object* info) {
    m_hasLoadViewInfo = true;
    m_loadViewInfo[name] = Core::Ref<Core::Object>::share(info);
}

void SpaceState::streamOut(std::ostream& out, Core::Format, int indent) const {
    auto line = [&](const char* tag) -> std::ostream& {
        Core::writeIndent(out, indent);
        return out << "\t<" << tag << "> ";
    };
    auto flag = [](bool on) { return on ? "true" : "false"; };
    Core::writeIndent(out, indent);
    out << "<SpaceState>\n";
    line("space_name") << m_spaceName << " </space_name>\n";
    line("state") << getStateAsString(m_state) << " </state>\n";
    line("member_id") << getMemberIdText() << " </member_id>\n";
    line("load_view_num") << m_loadViewNum << " </load_view_num>\n";
    line("num_seeders") << m_numSeeders << " </num_seeders>\n";
    line("is_seed_ok") << flag(m_isSeedOk) << " </is_seed_ok>\n";
    line("quorum") << m_quorum << " </quorum>\n";
    line("view_num") << m_viewNum << " </view_num>\n";
    line("is_quorum_ok") << flag(m_isQuorumOk) << " </is_quorum_ok>\n";
    line("is_persist_ok") << flag(m_isPersistOk) << " </is_persist_ok>\n";
    line("is_loaded") << flag(m_isLoaded) << " </is_loaded>\n";
    line("is_data_lost") << flag(m_isDataLost) << " </is_data_lost>\n";
    line("is_load_ok") << flag(m_isLoadOk) << " </is_load_ok>\n";
    line("recovery_policy") << getRecoveryPolicyAsString(m_recoveryPolicy) << " </recovery_policy>\n";
    line("is_loadable") << flag(m_isLoadable) << " </is_loadable>\n";
    line("is_route_ok") << flag(m_isRouteOk) << " </is_route_ok>\n";
    line("is_keep_files") << flag(m_isKeepFiles) << " </is_keep_files>\n";
    line("is_fast_load") << flag(m_isFastLoad) << " </is_fast_load>\n";
    Core::writeIndent(out, indent);
    out << "</SpaceState>";
}

std::string SpaceState::toString() const {
    std::ostringstream out;
    streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}
