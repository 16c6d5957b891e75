// libFuzzer target: arbitrary bytes read as a tuple image, or as a list of
// serialised tuples, under one of a few fixed definitions. Images arrive from
// peers and from data-store files, and other components read their fields in
// place, so every image that is accepted must be readable field by field
// without reading outside it; everything else must be refused.
//
// Input: byte 0 picks the definition, byte 1 the form of the rest (even: a
// bare image, odd: the serialised form of a tuple list).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/collection/TupleList.h"
#include "core/lang/Blob.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/security/controller/SecurityProvider.h"
#include "core/system/Logger.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

// Encryption stand-in: the value's tagged encoding with every byte flipped.
// Decrypting damaged bytes fails, as a real provider's would.
class FlipProvider : public Core::SecurityProvider {
public:
    Core::Ref<Core::Exception> encryptValue(const Core::Value& in, Core::Value& out, bool) override
    {
        Core::Encoder encoder;
        encoder.initialize(32);
        in.serialize(encoder);
        std::string data(encoder.getBuffer(), encoder.getLength());
        for (char& c : data) c = static_cast<char>(~c);
        out = Core::Value(Core::Ref<Core::Blob>(new Core::Blob(data.data(), data.size())));
        return nullptr;
    }

    Core::Ref<Core::Exception> decryptValue(const Core::Value& in, Core::Value& out, bool) override
    {
        const Core::Blob* blob = dynamic_cast<const Core::Blob*>(in.getObject());
        if (!blob) return XQ_ERROR("decrypt_failed", "no bytes");
        std::string data(blob->getData(), blob->getLength());
        for (char& c : data) c = static_cast<char>(~c);
        Core::Decoder decoder(data.data(), static_cast<uint32_t>(data.size()));
        if (out.deserialize(decoder, true) != 0) return XQ_ERROR("decrypt_failed", "damaged");
        return nullptr;
    }
};

// Damaged encrypted bytes are common here; their reports would only slow the
// run down.
class QuietLogger : public Core::Logger {
public:
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level) const override { return false; }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string&) override {}
};

struct FieldDesc {
    const char* name;
    Core::FieldDef::Type type;
    bool nullable;
    bool encrypted;
};

Core::TupleDef* makeDef(std::initializer_list<FieldDesc> fields, std::initializer_list<const char*> keys,
                        std::initializer_list<const char*> distribution, bool secured)
{
    Core::TupleDef* def = new Core::TupleDef();
    for (const FieldDesc& f : fields)
        def->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, f.nullable, f.encrypted)).get());
    Core::Ref<Core::IndexDef> key(new Core::IndexDef());
    for (const char* k : keys) key->addFieldName(k);
    Core::Ref<Core::StringList> dist(new Core::StringList());
    for (const char* d : distribution) dist->push_back(d);
    check(!def->build(key.get(), dist.get()));
    if (secured) def->setSecurityProvider(Core::Ref<Core::SecurityProvider>(new FlipProvider()).get());
    return def;
}

// Made once and kept for the whole run.
Core::TupleDef* const* definitions()
{
    using FD = Core::FieldDef;
    static Core::TupleDef* const defs[] = {
        makeDef({{"id", FD::FIELD_LONG, false, false},
                 {"name", FD::FIELD_STRING, false, false},
                 {"flag", FD::FIELD_BOOL, true, false}},
                {"id"}, {}, false),
        makeDef({{"b", FD::FIELD_BOOL, true, false},
                 {"c", FD::FIELD_CHAR, true, false},
                 {"s", FD::FIELD_SHORT, true, false},
                 {"i", FD::FIELD_INTEGER, true, false},
                 {"l", FD::FIELD_LONG, false, false},
                 {"u8", FD::FIELD_UINT8, true, false},
                 {"u16", FD::FIELD_UINT16, true, false},
                 {"u32", FD::FIELD_UINT32, true, false},
                 {"u64", FD::FIELD_UINT64, true, false},
                 {"f", FD::FIELD_FLOAT, true, false},
                 {"d", FD::FIELD_DOUBLE, true, false},
                 {"bl", FD::FIELD_BLOB, true, false},
                 {"st", FD::FIELD_STRING, false, false},
                 {"dt", FD::FIELD_DATETIME, true, false}},
                {"st", "l", "dt"}, {"st"}, false),
        makeDef({{"id", FD::FIELD_LONG, false, false},
                 {"pin", FD::FIELD_INTEGER, true, true},
                 {"note", FD::FIELD_STRING, true, true}},
                {"id"}, {}, true),
    };
    return defs;
}
constexpr size_t kDefinitionCount = 3;

std::string encode(const Core::Object& object)
{
    Core::Encoder encoder;
    encoder.initialize(128);
    object.serialize(encoder);
    check(!encoder.hasFailed());
    return std::string(encoder.getBuffer(), encoder.getLength());
}

// Everything a reader may do with an accepted tuple.
void exercise(Core::Tuple& tuple, Core::TupleDef* def)
{
    const Core::FieldDefList* fields = def->getFieldDefList();
    for (uint32_t pos = 0; pos < fields->size() + 9; ++pos) {
        tuple.getValueByPos(pos);
        tuple.getDataByPos(pos);
        tuple.getBodyPos(pos);
    }
    for (uint64_t i = 0; i < fields->size(); ++i) tuple.getStringByName((*fields)[i]->getName());
    tuple.size();
    tuple.hash(0);
    tuple.getDigest();
    tuple.validate();

    Core::Ref<Core::HashMap> map(new Core::HashMap());
    tuple.toMap(map.get());
    tuple.compare(map.get());

    std::ostringstream text;
    for (Core::Format format : {Core::FORMAT_EXPANDED, Core::FORMAT_TUPLE_NAMES, Core::FORMAT_JSON})
        tuple.streamOut(text, format, 1);

    // A key tuple is built by the tuple itself, so it must pass the checks.
    Core::Ref<Core::Tuple> key = tuple.toKeyTuple();
    check(key->getImage() != nullptr);
    check(!Core::Tuple::checkImage(key->getImage(), key->getImageSize(), def));
    check(tuple.compare(key.get()) == 0);
    check(tuple.hash(0) == key->hash(0));

    // Writing and reading back gives the same bytes.
    const std::string wire = encode(tuple);
    Core::Ref<Core::Tuple> again(new Core::Tuple(def));
    Core::Decoder decoder(wire.data(), static_cast<uint32_t>(wire.size()));
    check(again->deserialize(decoder) == 0);
    check(encode(*again) == wire);
    // With encrypted fields the clone test compares decrypted values, and a
    // damaged field may decrypt to a NaN, which equals nothing.
    if (!def->hasSecuredFields()) check(again->isClone(&tuple));
}

void fuzzImage(Core::TupleDef* def, const char* data, uint32_t size)
{
    const bool accepted = !Core::Tuple::checkImage(data, size, def);

    // The same bytes as they arrive inside a message.
    std::string wire("\x10\0\0\0\x06Tuple\0\x0D", 12);
    for (int shift = 24; shift >= 0; shift -= 8) wire.push_back(static_cast<char>(size >> shift));
    wire.append(data, size);
    wire.push_back('\x11');

    Core::Ref<Core::Tuple> tuple(new Core::Tuple(def));
    Core::Decoder decoder(wire.data(), static_cast<uint32_t>(wire.size()));
    check((tuple->deserialize(decoder) == 0) == accepted);
    if (accepted) exercise(*tuple, def);

    // Decoded first and given its definition afterwards: the same verdict.
    Core::Ref<Core::Tuple> later(new Core::Tuple());
    Core::Decoder decoder2(wire.data(), static_cast<uint32_t>(wire.size()));
    if (later->deserialize(decoder2) == 0) {
        check(!later->setTupleDef(def) == accepted);
        if (!accepted) {
            check(later->getTupleDef() == nullptr);
            check(later->getValueByPos(0).isNone());
        }
    } else {
        check(!accepted);
    }
}

void fuzzList(Core::TupleDef* def, const char* data, uint32_t size)
{
    Core::Ref<Core::TupleList> list(new Core::TupleList(def));
    Core::Decoder decoder(data, size);
    if (list->deserialize(decoder) != 0) return;
    for (uint64_t i = 0; i < list->size(); ++i)
        if ((*list)[i]) exercise(*(*list)[i], def);
    std::ostringstream text;
    list->streamOut(text, Core::FORMAT_COMPACT, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (Core::Log::m_logger = new QuietLogger(), true);
    (void)quiet;
    if (size < 2 || size > (1u << 20)) return 0;
    Core::TupleDef* def = definitions()[data[0] % kDefinitionCount];
    const char* rest = reinterpret_cast<const char*>(data + 2);
    const uint32_t length = static_cast<uint32_t>(size - 2);
    if (data[1] % 2 == 0)
        fuzzImage(def, rest, length);
    else
        fuzzList(def, rest, length);
    return 0;
}
