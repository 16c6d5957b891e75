#include "common/space/main/message/TakeReq.h"

#include <ostream>
#include <string>

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type TakeReq::TYPE("TakeReq");
const Core::TClass<TakeReq> TakeReq::CLASS(TakeReq::TYPE);

using namespace MessageItems;

// The transaction and the filter are conditions of the take (see PutReq).
const MessageItem<TakeReq> TakeReq::ITEMS[] = {
    object<&TakeReq::m_transactionId, CONDITION>(),
    object<&TakeReq::m_lockId, VALUE>(),
    scalar<&TakeReq::m_lockTtl>(),
    scalar<&TakeReq::m_logNum>(),
    scalar<&TakeReq::m_lockScope>(),
    scalar<&TakeReq::m_doEvict>(),
    scalar<&TakeReq::m_doExpire>(),
    scalar<&TakeReq::m_doCompare>(),
    scalar<&TakeReq::m_doLock>(),
    scalar<&TakeReq::m_doUnlock>(),
    scalar<&TakeReq::m_doForget>(),
    scalar<&TakeReq::m_doClear>(),
    scalar<&TakeReq::m_hasLogNum>(),
    scalar<&TakeReq::m_doTombstone>(),
    scalar<&TakeReq::m_filter>(),
    object<&TakeReq::m_filterNode, CONDITION_LAST>(),
};

TakeReq::TakeReq()
    : m_lockTtl(-1),
      m_logNum(0),
      m_lockScope(false),
      m_doEvict(false),
      m_doExpire(false),
      m_doCompare(false),
      m_doLock(false),
      m_doUnlock(false),
      m_doForget(false),
      m_doClear(false),
      m_hasLogNum(false),
      m_doTombstone(false) {}

TakeReq::TakeReq(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
                 Core::ResourceId* lockId, int64_t lockTtl, const Core::StringValue& filter,
                 QueryNode* filterNode)
    : TakeReq() {
    m_requestId = Core::Ref<Core::ResourceId>::share(requestId);
    m_keyTuple = Core::Ref<Core::Tuple>::share(tuple);
    m_digest = tuple ? tuple->getDigest() : 0;
    m_transactionId = Core::Ref<Core::ResourceId>::share(transactionId);
    m_lockId = Core::Ref<Core::ResourceId>::share(lockId);
    m_lockTtl = lockTtl;
    m_filter = filter;
    m_filterNode = Core::Ref<QueryNode>::share(filterNode);
}

TakeReq::~TakeReq() = default;

void TakeReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t TakeReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

namespace {

void writeLine(std::ostream& out, int indent, const char* name, const char* value) {
    Core::writeIndent(out, indent);
    out << "\t<" << name << "> " << value << " </" << name << ">\n";
}

void writeId(std::ostream& out, int indent, const char* name, const Core::ResourceId* id) {
    Core::writeIndent(out, indent);
    out << "\t<" << name << "> ";
    if (id) id->streamOut(out, Core::FORMAT_EXPANDED, 0); else out << "null";
    out << " </" << name << ">\n";
}

}  // namespace

void TakeReq::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<TakeReq>\n";
    SpaceReq::streamOut(out, format, indent + 1);
    out << "\n";
    writeId(out, indent, "transactionId", m_transactionId.get());
    writeId(out, indent, "lockId", m_lockId.get());
    writeLine(out, indent, "lockTtl", std::to_string(m_lockTtl).c_str());
    writeLine(out, indent, "lockScope", m_lockScope ? "1" : "0");
    const struct {
        const char* name;
        bool value;
    } flags[] = {
        {"doEvict", m_doEvict}, {"doExpire", m_doExpire}, {"doCompare", m_doCompare},
        {"doLock", m_doLock},   {"doUnlock", m_doUnlock}, {"doForget", m_doForget},
        {"doClear", m_doClear}, {"doTombstone", m_doTombstone},
    };
    for (const auto& flag : flags) writeLine(out, indent, flag.name, flag.value ? "true" : "false");
    Core::writeIndent(out, indent);
    out << "</TakeReq>";
}

Core::Ref<Core::Exception> TakeReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
