// libFuzzer target: arbitrary bytes read as a space protocol message (or a
// mutation record, which travels the same way). The
// first byte picks the registered class; the rest is its block as a peer
// would send it. Every message a member receives comes through these
// readers, so they must refuse bad input, never crash, over-read or leak.
// What they accept must dump, be accepted by a visitor, and write bytes that
// read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/message/SpaceReqVisitor.h"
#include "common/space/main/message/SpaceRsp.h"
#include "common/space/main/message/SpaceRspVisitor.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "common/space/main/message/SpaceUpdateVisitor.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"

namespace {

// The message classes, in a fixed order: the seeds' first bytes index it.
// A name not registered (yet) is skipped.
const char* const kMessages[] = {
    "SpaceAck",   "SpaceNack", "ForwardReq", "CompleteReq", "CommitReq", "RollbackReq",
    "CancelReq",  "CancelAck", "PutReq",     "PutAck",      "TakeReq",   "TakeAck",
    "LockReq",    "LockAck",   "UnlockReq",  "UnlockAck",   "GetReq",    "GetAck",
    "SyncGetReq", "UpdateReq", "UpdateKeyReq", "UpdateAllReq", "CleanReq",  "CleanAck",
    "ClearAllReq", "ClearReq", "ClearAck",   "LoadReq",     "SyncReq",   "SyncAck",
    "TriggerSyncReq", "TriggerSyncAck", "GetAllEntryCountReq", "GetEntryCountReq", "GetEntryCountAck",
    "MapReq",     "MapAck",    "GenericManyReq", "GenericReq", "GenericAck", "ObjectAck",
    "GetEntriesReq", "GetSpaceStateReq", "InvokeReq", "InvokeKeyReq", "InvokeMemberReq", "InvokeRsp",
    "QueryReq",   "QueryAllReq", "QueryAck",     "QueryAllAck", "CursorReq", "CursorAllReq",
    "CursorAck",  "PutUpdate", "TakeUpdate",   "LockUpdate",  "UnlockUpdate", "RollbackUpdate",
    "PutEvent",   "TakeEvent", "UnlockEvent",  "ExpireEvent", "PutOp",        "TakeOp",
    "PutEntryOp", "TakeEntryOp", "OpList", "CursorNodeState",
};
constexpr size_t kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

#define XQ_FUZZ_CHECK(cond)                                                    \
    do {                                                                       \
        if (!(cond)) {                                                         \
            std::fprintf(stderr, "fuzz_messages: check failed at %s:%d: %s\n", \
                         __FILE__, __LINE__, #cond);                           \
            std::abort();                                                      \
        }                                                                      \
    } while (0)

// The definition the seeds' tuples were made with: id long (the key), name
// string.
Core::TupleDef* definition() {
    static Core::TupleDef* def = [] {
        auto* d = new Core::TupleDef();
        d->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
        d->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("name", Core::FieldDef::FIELD_STRING, true)).get());
        Core::Ref<Core::IndexDef> key(new Core::IndexDef());
        key->addFieldName("id");
        d->build(key.get());
        return d;
    }();
    return def;
}

bool canonical(const char* name) {
    static const char* const kWithMaps[] = {
        "SpaceNack", "MapReq",       "MapAck",          "GenericManyReq", "GenericReq", "GenericAck",
        "ObjectAck", "GetEntriesReq", "InvokeReq",      "InvokeKeyReq",   "InvokeMemberReq", "InvokeRsp",
        "PutOp",     "TakeOp",        "OpList",
    };
    for (const char* n : kWithMaps)
        if (std::strcmp(n, name) == 0) return false;
    return true;
}

bool encode(const Core::Object& o, Core::Encoder& e) {
    e.initialize(256);
    o.serialize(e);
    return !e.hasFailed();
}

bool sameBytes(const Core::Encoder& a, const Core::Encoder& b) {
    return a.getLength() == b.getLength() && std::memcmp(a.getBuffer(), b.getBuffer(), a.getLength()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 24)) return 0;
    const char* name = kMessages[data[0] % kMessageCount];
    Core::Ref<Core::Object> message = Core::Factory::create(name);
    if (!message) return 0;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const uint32_t length = static_cast<uint32_t>(size - 1);
    Core::Decoder decoder(body, length);
    if (message->deserialize(decoder) != 0) return 0;

    // The registry's path, by the block's own name, agrees with the class's
    // (the events that share the base's block have no name of their own).
    if (std::strcmp(name, "ExpireEvent") != 0) {
        Core::Decoder byName(body, length);
        Core::Value value;
        XQ_FUZZ_CHECK(value.deserialize(byName, true) == 0);
        XQ_FUZZ_CHECK(byName.getPosition() == decoder.getPosition());
    }

    std::ostringstream text;
    message->streamOut(text, Core::FORMAT_EXPANDED, 0);

    // Tuples that came without their definition take the space's, which
    // checks their images; the default visitors refuse every message.
    SpaceReqVisitor requests;
    SpaceRspVisitor responses;
    if (auto* request = dynamic_cast<SpaceReq*>(message.get())) {
        request->setTupleDef(definition());
        XQ_FUZZ_CHECK(static_cast<bool>(request->accept(&requests)));
    } else if (auto* response = dynamic_cast<SpaceRsp*>(message.get())) {
        response->setTupleDef(definition());
        XQ_FUZZ_CHECK(static_cast<bool>(response->accept(&responses)));
    } else if (auto* update = dynamic_cast<SpaceUpdate*>(message.get())) {
        SpaceUpdateVisitor updates;
        update->setTupleDef(definition());
        XQ_FUZZ_CHECK(static_cast<bool>(update->accept(&updates)));
    }

    // Whatever was read writes a block that reads back. The bytes are the
    // same unless the message carries a map (a hashed one may iterate in
    // another order once rebuilt, keys equal across kinds merge) or an error
    // (whose attached object may be such a map).
    Core::Encoder first;
    if (!encode(*message, first)) return 0;
    Core::Ref<Core::Object> again = Core::Factory::create(name);
    Core::Decoder d2(first.getBuffer(), first.getLength());
    XQ_FUZZ_CHECK(again->deserialize(d2) == 0);
    XQ_FUZZ_CHECK(d2.remaining() == 0);
    Core::Encoder second;
    XQ_FUZZ_CHECK(encode(*again, second));
    if (canonical(name)) XQ_FUZZ_CHECK(sameBytes(first, second));

    Core::Ref<Core::Object> copy = message->clone();
    XQ_FUZZ_CHECK(static_cast<bool>(copy));
    return 0;
}
