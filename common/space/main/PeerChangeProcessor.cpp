#include "common/space/main/PeerChangeProcessor.h"

PeerChangeProcessor::~PeerChangeProcessor() = default;

Core::Ref<Core::Exception> PeerChangeProcessor::completeJoin() { return Core::Ref<Core::Exception>(); }

Core::Ref<Core::Exception> PeerChangeProcessor::completeLeave() { return Core::Ref<Core::Exception>(); }

void PeerChangeProcessor::setSyncHost(SyncHost* host) {
    m_sync = host ? Core::Ref<RedistributionSync>(new RedistributionSync(host)) : Core::Ref<RedistributionSync>();
}

Core::Ref<Core::Exception> PeerChangeProcessor::startSync(SyncType) {
    if (!m_sync) return Core::Ref<Core::Exception>();
    if (Core::Ref<Core::Exception> err = m_sync->startSync()) return XQ_TRACE(err);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> PeerChangeProcessor::syncAnswered(const Core::ResourceId* requestId) {
    if (!m_sync) return Core::Ref<Core::Exception>();
    if (Core::Ref<Core::Exception> err = m_sync->syncAnswered(requestId)) return XQ_TRACE(err);
    return Core::Ref<Core::Exception>();
}

void PeerChangeProcessor::cancelSync() {
    if (m_sync) m_sync->cancelSync();
}
