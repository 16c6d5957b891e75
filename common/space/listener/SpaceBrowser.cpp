#include "common/space/listener/SpaceBrowser.h"

#include "common/metaspace/MetaspaceErrors.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/system/SpaceStatsSpace.h"
#include "core/lang/CoreErrors.h"

SpaceBrowser::SpaceBrowser() = default;

SpaceBrowser::~SpaceBrowser() = default;

Core::Ref<Core::Exception> SpaceBrowser::initialize(Space* space, ListenerDef* def, const QueryNode* condition) {
    if (!space) return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no space to browse");
    if (!def) return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no listener definition");
    if (condition && !def->getFilter().isEmpty())
        return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "a browse takes a filter text or a condition, not both");
    auto* stats = dynamic_cast<SpaceStatsSpace*>(space);
    if (!stats)
        return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED, "browse of space " + space->getSpaceName().str());
    if (!def->getFilter().isEmpty())
        return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED, "browse by filter text");
    std::vector<Core::Ref<Core::Tuple>> snapshot;
    XQ_RETURN_IF_ERROR(stats->getRecords(snapshot, condition));
    std::lock_guard<std::mutex> guard(m_lock);
    m_snapshot.swap(snapshot);
    m_next = 0;
    m_open = true;
    return nullptr;
}

Core::Ref<Core::Exception> SpaceBrowser::getNext(Core::Ref<Core::Tuple>& tuple, Core::ResourceId*, unsigned long) {
    std::lock_guard<std::mutex> guard(m_lock);
    tuple = nullptr;
    if (!m_open) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "browser not running");
    if (m_next >= m_snapshot.size()) return XQ_ERROR(SpaceErrors::ENTRY_NOT_FOUND, "end of snapshot");
    tuple = m_snapshot[m_next++];
    return nullptr;
}

void SpaceBrowser::stop() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = false;
    m_snapshot.clear();
    m_next = 0;
}
