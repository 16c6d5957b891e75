// The work of the statistics timers: client statistics and the history of
// space statistics.

#include <iostream>

#include "common/space/SpaceManager.h"
#include "common/space/main/Space.h"
#include "common/space/system/ClientStatsSpace.h"
#include "common/space/system/SpaceStats.h"
#include "common/space/system/SpaceStatsLogSpace.h"
#include "core/collection/Vector.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

void SpaceManager::updateClientStats() {
    Core::Ref<ClientStatsSpace> records = Core::Ref<ClientStatsSpace>::share(getClientStatsSpace());
    if (!records) return;
    Core::Ref<Core::Exception> err = records->updateClientStats();
    if (!err) return;
    if (!Core::Log::m_logger.load()) {
        std::cerr << "updateClientStats " << err->toString() << "\n";
        return;
    }
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "Exception in updating the client stats");
}

Core::Ref<Core::Exception> SpaceManager::logSpaceStatsHistory() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "log space stats history");
    // The walk runs over a copy of the registry: the writes below are
    // requests to another space, never made while the registry is locked.
    const std::vector<Core::Ref<Space>> spaces = copySpaces();
    Core::Ref<Space> logSpace = getSystemSpace("$space_stats_log");
    auto* log = dynamic_cast<SpaceStatsLogSpace*>(logSpace.get());
    for (const Core::Ref<Space>& space : spaces) {
        if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
        const Core::StringValue& name = space->getSpaceName();
        if (Space::isPersisterSpaceName(name) || Space::isRouterSpaceName(name) || space->isSystemSpace()) continue;
        SpaceStats* stats = space->getSpaceStats();
        if (!stats) continue;
        // Without the log space (the system spaces were released) nothing
        // is moved, so no snapshot is lost.
        if (!log) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "not connected to metaspace ($space_stats_log)");
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, " collect space stats history: space=" << name);
        Core::Ref<Core::Vector> history(new Core::Vector());
        Core::Ref<Core::Exception> ignored = stats->takeHistory(history.get());
        Core::Ref<Core::Collection> copy = history->copy();
        Core::Ref<Core::Exception> err = log->putSpaceStatsLog(dynamic_cast<Core::Vector*>(copy.get()));
        history->clear();
        if (err) return XQ_TRACE(err);
    }
    return nullptr;
}
