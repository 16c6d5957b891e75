#include "common/space/main/message/SpaceReq.h"

#include <ostream>

#include "core/lang/Assert.h"

const Core::Type SpaceReq::TYPE("SpaceReq");

using namespace MessageItems;

// The instance number comes before the digest, and the objects are not in
// field order: both are part of the format.
const MessageItem<SpaceReq> SpaceReq::ITEMS[] = {
    object<&SpaceReq::m_requestId, REQUIRED>(),
    object<&SpaceReq::m_keyTuple, OPTIONAL>(),
    object<&SpaceReq::m_entryRequestId, OPTIONAL>(),
    object<&SpaceReq::m_route, OPTIONAL>(),
    object<&SpaceReq::m_entryId, OPTIONAL>(),
    scalar<&SpaceReq::m_instanceNum>(),
    scalar<&SpaceReq::m_digest>(),
    scalar<&SpaceReq::m_viewNum>(),
    scalar<&SpaceReq::m_isViewNumSet>(),
    scalar<&SpaceReq::m_isSynced>(),
    scalar<&SpaceReq::m_isLockWait>(),
    scalar<&SpaceReq::m_isRetry>(),
    scalar<&SpaceReq::m_forLoading>(),
    scalar<&SpaceReq::m_forReady>(),
    scalar<&SpaceReq::m_isRouted>(),
    scalar<&SpaceReq::m_undoOnFailure>(),
};

SpaceReq::SpaceReq()
    : m_digest(0),
      m_spaceRequest(nullptr),
      m_instanceNum(UINT32_MAX),
      m_viewNum(UINT32_MAX),
      m_isViewNumSet(false),
      m_isSynced(false),
      m_isLockWait(false),
      m_isRetry(false),
      m_forLoading(false),
      m_forReady(false),
      m_isRouted(false),
      m_undoOnFailure(false) {}

SpaceReq::SpaceReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest) : SpaceReq() {
    m_requestId = Core::Ref<Core::ResourceId>::share(requestId);
    m_keyTuple = Core::Ref<Core::Tuple>::share(keyTuple);
    m_digest = digest;
}

SpaceReq::~SpaceReq() = default;

Core::Ref<Core::Object> SpaceReq::clone() const {
    Core::Ref<Core::Object> copy = Core::Object::clone();
    SpaceReq* request = dynamic_cast<SpaceReq*>(copy.get());
    if (request && m_keyTuple) request->setTupleDef(m_keyTuple->getTupleDef());
    return copy;
}

Core::Ref<StoreRequest> SpaceReq::cloneRequest() const {
    Core::Ref<Core::Object> copy = clone();
    StoreRequest* request = dynamic_cast<StoreRequest*>(copy.get());
    return Core::Ref<StoreRequest>::share(request);
}

std::vector<Core::MemberId> SpaceReq::getRouteMembers() const {
    std::vector<Core::MemberId> members;
    if (!m_route) return members;
    const Route::Entries& entries = m_route->getEntries();
    for (uint64_t i = 0; i < entries.size(); ++i)
        if (entries[i].m_position != -1) members.push_back(entries[i].m_memberId);
    return members;
}

void SpaceReq::dropFromRoute(const Core::MemberId& member) {
    if (!m_route) return;
    Route::Entries& entries = m_route->getEntries();
    for (uint64_t i = 0; i < entries.size(); ++i)
        if (entries[i].m_memberId == member) entries[i].m_position = -1;
}

void SpaceReq::streamOutRoute(std::ostream& out) const {
    if (m_route) m_route->streamOut(out, Core::FORMAT_EXPANDED, 0);
}

bool SpaceReq::isWritable(Core::Encoder& encoder) const {
    if (m_requestId) return true;
    // Only a request made to fail locally lacks an id; it must never leave
    // its member.
    Core::assertionReport(XQ_FILE, __LINE__, "serialize", "m_requestId != nullptr", false, 0);
    refuse(encoder);
    return false;
}

void SpaceReq::serialize(Core::Encoder& encoder) const {
    if (!isWritable(encoder)) return;
    encoder.writeObjectHeader(TYPE.getName());
    writeItems(encoder, *this, ITEMS);
    encoder.writeEnd();
}

int32_t SpaceReq::deserialize(Core::Decoder& decoder) {
    if (readHeader(decoder, TYPE) != 0) return -1;
    if (readItems(decoder, *this, ITEMS) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

namespace {
const char* boolText(bool v) { return v ? "true" : "false"; }
}  // namespace

void SpaceReq::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SpaceReq>\n";
    Core::writeIndent(out, indent);
    out << "\t<request_id> ";
    if (m_requestId) m_requestId->streamOut(out, Core::FORMAT_EXPANDED, 0);
    out << " </request_id>\n";
    Core::writeIndent(out, indent);
    out << "\t<digest> " << m_digest << " </digest>\n";
    Core::writeIndent(out, indent);
    out << "\t<instance_num> " << m_instanceNum << " </instance_num>\n";
    Core::writeIndent(out, indent);
    out << "\t<view_num> " << m_viewNum << " </view_num>\n";
    const struct {
        const char* name;
        bool value;
    } flags[] = {
        {"is_view_num_set", m_isViewNumSet}, {"is_synced", m_isSynced},
        {"is_lock_wait", m_isLockWait},      {"is_retry", m_isRetry},
        {"for_loading", m_forLoading},       {"for_ready", m_forReady},
        {"is_routed", m_isRouted},           {"undo_on_failure", m_undoOnFailure},
    };
    for (const auto& flag : flags) {
        Core::writeIndent(out, indent);
        out << "\t<" << flag.name << "> " << boolText(flag.value) << " </" << flag.name << ">\n";
    }
    if (m_route) {
        Core::writeIndent(out, indent);
        out << "\t<route>\n";
        m_route->streamOut(out, format, indent + 2);
        out << "\n";
        Core::writeIndent(out, indent);
        out << "\t</route>\n";
    }
    Core::writeIndent(out, indent);
    out << "</SpaceReq>";
}

void SpaceReq::streamTransaction(std::ostream& out, const Core::ResourceId* transactionId, int indent) {
    Core::writeIndent(out, indent);
    if (transactionId) {
        out << "\t<transaction>";
        transactionId->streamOut(out, Core::FORMAT_EXPANDED, 0);
        out << "</transaction>\n";
    } else {
        out << "\t</transaction>\n";
    }
}

void SpaceReq::setFrom(const SpaceReq& other) {
    m_isLockWait = other.m_isLockWait;
    m_forLoading = other.m_forLoading;
    m_forReady = other.m_forReady;
    m_isRouted = other.m_isRouted;
    m_undoOnFailure = other.m_undoOnFailure;
}

void SpaceReq::reset() {
    m_instanceNum = UINT32_MAX;
    m_viewNum = UINT32_MAX;
    m_isSynced = false;
    m_isViewNumSet = false;
    if (m_route && !m_route->isFixed()) m_route = nullptr;
}

void SpaceReq::setTupleDef(Core::TupleDef* def) {
    if (def && m_keyTuple && !m_keyTuple->getTupleDef()) m_keyTuple->setTupleDef(def);
}

Core::Ref<Core::Exception> SpaceReq::accept(SpaceReqVisitor*) { return nullptr; }

bool SpaceReq::isWriteReq() const { return false; }
