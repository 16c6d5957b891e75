#include "common/space/main/PeerChangeProcessor.h"

#include <ostream>

#include "common/space/main/LocalNode.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/SpaceAck.h"
#include "core/lang/Assert.h"
#include "core/system/Log.h"

using Core::LogDefs;

namespace {

typedef Core::Ref<Core::Exception> Err;
typedef SpaceMemberDescriptor SMD;

const char* nameOf(SMD::PeerState state) { return SMD::getPeerStateAsString(state); }

}  // namespace

PeerChangeProcessor::PeerChangeProcessor() = default;

PeerChangeProcessor::~PeerChangeProcessor() = default;

void PeerChangeProcessor::initialize(SpaceComponents* components, PeerChangeHost* host) {
    m_components = components;
    m_host = host;
    m_moduleName = components ? components->m_moduleName : Core::StringValue();
    m_spaceName = components ? components->m_spaceName : Core::StringValue();
}

RequestManager* PeerChangeProcessor::requestManager() const {
    return m_components ? m_components->m_requestManager.get() : nullptr;
}

bool PeerChangeProcessor::isOtherRequest(SpaceRequest* request) const {
    return m_localRequest && m_localRequest.get() != request;
}

void PeerChangeProcessor::answer(SpaceRequest* request) {
    if (!request) return;
    Core::Ref<SpaceAck> ack(new SpaceAck(request->getMessage()));
    request->acknowledge(ack.get(), requestManager());
}

void PeerChangeProcessor::count(PeerChangeReq* req, uint64_t& counter, int delta) {
    if (req->isCounted()) return;
    counter += static_cast<uint64_t>(static_cast<int64_t>(delta));
    req->setCounted(true);
}

Core::Ref<Core::Exception> PeerChangeProcessor::badOperation() const {
    return XQ_ERROR(SpaceErrors::BAD_SEEDER_OPERATION,
                    "space_name=" + m_spaceName.str() + " peer_state=" + nameOf(m_peerState));
}

void PeerChangeProcessor::setPeerState(SMD::PeerState state) {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "peer state " << nameOf(m_peerState) << " --> " << nameOf(state));
    m_peerState = state;
}

Core::Ref<Core::Exception> PeerChangeProcessor::processPeerChangeReq(PeerChangeReq* req) {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    SpaceRequest* request = req ? req->getSpaceRequest() : nullptr;
    if (!request) return Err();
    // Offered again once the change under way is over.
    if (ignoresAnother(request)) return Err();
    const bool force = req->isForced();
    Err err;
    switch (req->getChangeKind()) {
        case PeerChangeReq::JOIN:
            if (m_peerState == SMD::leech_state || m_peerState == SMD::leech_to_seeder_state ||
                m_peerState == SMD::seeder_state || m_peerState == SMD::seeder_to_leech_state) {
                count(req, m_leechCount, 1);
                answer(request);
            } else {
                err = join(request);
            }
            break;
        case PeerChangeReq::TO_SEEDER:
            if (m_peerState == SMD::no_peer_state) return badOperation();
            if (m_peerState == SMD::leech_to_seeder_state) break;
            if (m_peerState == SMD::seeder_state || m_peerState == SMD::seeder_to_leech_state) {
                count(req, m_seederCount, 1);
                answer(request);
            } else {
                err = toSeeder(request);
            }
            break;
        case PeerChangeReq::TO_LEECH:
            if (m_seederCount == 0 && force) {
                answer(request);
                break;
            }
            if (m_peerState != SMD::leech_to_seeder_state && m_peerState != SMD::seeder_state &&
                m_peerState != SMD::seeder_to_leech_state)
                return badOperation();
            if (m_peerState == SMD::seeder_to_leech_state) break;
            if (force || m_seederCount <= 1) {
                err = toLeech(request);
            } else {
                count(req, m_seederCount, -1);
                answer(request);
            }
            break;
        case PeerChangeReq::LEAVE:
            if (m_seederCount == 0 && m_leechCount == 0 && force) {
                answer(request);
                break;
            }
            if (m_peerState == SMD::no_peer_state) return badOperation();
            if (force) {
                err = leave(request);
            } else if (m_leechCount > 1 || (m_seederCount != 0 && m_leechCount == 1)) {
                count(req, m_leechCount, -1);
                answer(request);
            } else if (m_seederCount != 0) {
                // Still seeding with no join left to count: the member must
                // stop seeding before it can leave.
                return badOperation();
            } else {
                err = leave(request);
            }
            break;
        default:
            break;
    }
    if (err) return XQ_TRACE(err);
    return Err();
}

// The shared step of the four starting operations: the request becomes the
// change under way and the membership front is asked for it.
Core::Ref<Core::Exception> PeerChangeProcessor::startChange(SpaceRequest* request,
                                                            Core::Ref<Core::Exception> (PeerChangeHost::*post)()) {
    m_localRequest = Core::Ref<SpaceRequest>::share(request);
    if (m_host)
        if (Err err = (m_host->*post)()) return XQ_TRACE(err);
    return Err();
}

bool PeerChangeProcessor::ignoresAnother(SpaceRequest* request) const {
    if (!isOtherRequest(request)) return false;
    XQ_LOG(m_moduleName, LogDefs::FINE, "ignoring multiple request");
    return true;
}

Core::Ref<Core::Exception> PeerChangeProcessor::join(SpaceRequest* request) {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    if (ignoresAnother(request)) return Err();
    XQ_ASSERT(m_peerState == SMD::no_peer_state);
    if (Err err = startChange(request, &PeerChangeHost::joinSpace)) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> PeerChangeProcessor::toSeeder(SpaceRequest* request) {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    if (ignoresAnother(request) || m_peerState == SMD::leech_to_seeder_state) return Err();
    XQ_ASSERT(m_peerState == SMD::leech_state || m_peerState == SMD::leech_to_seeder_state);
    if (Err err = startChange(request, &PeerChangeHost::prepareSeeder)) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> PeerChangeProcessor::toLeech(SpaceRequest* request) {
    XQ_LOG(m_moduleName, LogDefs::FINEST,
           "start " << (request && request->getMessage() && request->getMessage()->getRequestId()
                            ? request->getMessage()->getRequestId()->toString()
                            : Core::StringValue()));
    if (ignoresAnother(request)) return Err();
    if (m_peerState == SMD::leech_to_seeder_state || m_peerState == SMD::seeder_to_leech_state) return Err();
    XQ_ASSERT(m_peerState == SMD::seeder_state);
    if (Err err = startChange(request, &PeerChangeHost::prepareLeech)) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> PeerChangeProcessor::leave(SpaceRequest* request) {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    if (ignoresAnother(request)) return Err();
    XQ_ASSERT(m_peerState == SMD::leech_state);
    if (Err err = startChange(request, &PeerChangeHost::leaveSpace)) return XQ_TRACE(err);
    return Err();
}

void PeerChangeProcessor::acceptingPeerRoleChange(Node* node, SyncType type) {
    if (!dynamic_cast<LocalNode*>(node)) return;
    if (type == SEEDER_JOIN_SYNC) {
        XQ_ASSERT(m_peerState == SMD::leech_state);
        setPeerState(SMD::leech_to_seeder_state);
    } else if (type == SEEDER_LEAVE_SYNC) {
        XQ_ASSERT(m_peerState == SMD::seeder_state);
        setPeerState(SMD::seeder_to_leech_state);
    }
}

Core::Ref<Core::Exception> PeerChangeProcessor::acceptView() {
    if (!m_host) return Err();
    if (Err err = m_host->acceptedView(m_host->getAcceptedViewNum())) return XQ_TRACE(err);
    return Err();
}

void PeerChangeProcessor::answerLocalRequest() {
    if (!m_localRequest) return;
    if (PeerChangeReq* req = dynamic_cast<PeerChangeReq*>(m_localRequest->getMessage())) req->setCounted(true);
    answer(m_localRequest.get());
    XQ_ASSERT(m_localRequest->isComplete());
    m_localRequest.reset();
}

Core::Ref<Core::Exception> PeerChangeProcessor::completeJoin() {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    XQ_ASSERT(m_peerState == SMD::no_peer_state);
    setPeerState(SMD::leech_state);
    // A join the membership layer completes without a request of this
    // member (a rejoin after a reconnect) is counted all the same.
    ++m_leechCount;
    answerLocalRequest();
    if (m_host)
        if (Err err = m_host->sendViewNum()) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> PeerChangeProcessor::completeLeave() {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    XQ_ASSERT(m_peerState == SMD::leech_state);
    setPeerState(SMD::no_peer_state);
    m_leechCount = 0;
    answerLocalRequest();
    return Err();
}

Core::Ref<Core::Exception> PeerChangeProcessor::completeSync() {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    if (!m_localRequest) return Err();
    XQ_LOG(m_moduleName, LogDefs::FINEST, "local request is NOT null " << nameOf(m_peerState));
    PeerChangeReq* req = dynamic_cast<PeerChangeReq*>(m_localRequest->getMessage());
    if (m_peerState == SMD::leech_to_seeder_state) {
        setPeerState(SMD::seeder_state);
        if (req && req->isCounted()) {
            XQ_LOG(m_moduleName, LogDefs::WARNING, "peer count already updated leech-to-seeder");
        } else {
            if (m_leechCount > 0) --m_leechCount;
            ++m_seederCount;
            if (req) req->setCounted(true);
        }
    } else if (m_peerState == SMD::seeder_to_leech_state) {
        setPeerState(SMD::leech_state);
        if (req && req->isCounted()) {
            XQ_LOG(m_moduleName, LogDefs::WARNING, "peer count already updated seeder-to-leech");
        } else {
            ++m_leechCount;
            if (m_seederCount > 0) --m_seederCount;
            if (req) req->setCounted(true);
        }
        if (m_host) m_host->clearEntries();
    } else {
        if (Err err = retryLocalRequest()) return XQ_TRACE(err);
        return Err();
    }
    answer(m_localRequest.get());
    XQ_ASSERT(m_localRequest->isComplete());
    m_localRequest.reset();
    if (RequestManager* requests = requestManager())
        if (Err err = requests->revisitPeerRequests()) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> PeerChangeProcessor::retryLocalRequest() {
    if (!m_localRequest) return Err();
    XQ_LOG(m_moduleName, LogDefs::FINE, "retry local " << m_moduleName);
    m_localRequest->reset(requestManager());
    if (m_host)
        if (Err err = m_host->rehandle(m_localRequest.get())) return XQ_TRACE(err);
    return Err();
}

void PeerChangeProcessor::setSyncHost(SyncHost* host) {
    m_sync = host ? Core::Ref<RedistributionSync>(new RedistributionSync(host)) : Core::Ref<RedistributionSync>();
}

Core::Ref<Core::Exception> PeerChangeProcessor::startSync(SyncType) {
    if (!m_sync) return Err();
    if (Err err = m_sync->startSync()) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> PeerChangeProcessor::syncAnswered(const Core::ResourceId* requestId) {
    if (!m_sync) return Err();
    if (Err err = m_sync->syncAnswered(requestId)) return XQ_TRACE(err);
    return Err();
}

void PeerChangeProcessor::cancelSync() {
    if (m_sync) m_sync->cancelSync();
}

void PeerChangeProcessor::streamOut(std::ostream& out, Core::Format format, int indent) const {
    auto tab = [&]() -> std::ostream& {
        Core::writeIndent(out, indent);
        return out;
    };
    tab() << "<PeerChangeProcessor>\n";
    tab() << "\t<module_name> " << m_moduleName << " </module_name>\n";
    tab() << "\t<pending_sync> " << (m_sync ? m_sync->getPendingSync() : 0) << " </pending_sync>\n";
    tab() << "\t<space_name> " << m_spaceName << " </space_name>\n";
    tab() << "\t<leech_count> " << m_leechCount << " </leech_count>\n";
    tab() << "\t<seeder_count> " << m_seederCount << " </seeder_count>\n";
    if (m_localRequest) {
        tab() << "\t<local_request>\n";
        m_localRequest->streamOut(out, format, indent + 2);
        out << "\n";
        tab() << "\t</local_request>\n";
    }
    tab() << "</PeerChangeProcessor>";
}
