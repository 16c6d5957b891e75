// Tuple codec against msgpack-c on the same six values (long key, string
// name, double price, int quantity, date, boolean): building a tuple from
// field values, serialising a built tuple, and decoding the wire form and
// reading all six fields back. msgpack-c packs the six values as an array
// into a reused buffer and unpacks them into a reused zone, its fastest use.
// The ratios printed at the end are msgpack-c time / xq time (above 1: xq
// is faster).

#include <benchmark/benchmark.h>
#include <msgpack.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleBuilder.h"
#include "core/collection/TupleDef.h"
#include "core/collection/TupleReader.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace {

using Core::FieldDef;
using Core::Ref;

enum { KEY, NAME, PRICE, QTY, WHEN, FLAG };

const int64_t kKey = 123456789;
const char kName[] = "abacus widget";
const double kPrice = 12.75;
const int32_t kQty = 42;
const bool kFlag = true;
// 2016-03-07 14:05:09.045 (month from 0) as the seconds msgpack-c carries.
const int64_t kEpoch = 1457359509;
const uint32_t kNanos = 45000000;

struct Fixture {
    Ref<Core::TupleDef> def{new Core::TupleDef()};
    Ref<Core::Tuple> tuple;
    std::string wire;
    std::string packed;

    Fixture() {
        const struct {
            const char* name;
            FieldDef::Type type;
        } fields[] = {{"id", FieldDef::FIELD_LONG},      {"name", FieldDef::FIELD_STRING},
                      {"price", FieldDef::FIELD_DOUBLE}, {"qty", FieldDef::FIELD_INTEGER},
                      {"when", FieldDef::FIELD_DATETIME}, {"flag", FieldDef::FIELD_BOOL}};
        for (const auto& f : fields)
            def->putFieldDef(Ref<FieldDef>(new FieldDef(f.name, f.type, true)).get());
        Ref<Core::IndexDef> key(new Core::IndexDef());
        key->addFieldName("id");
        def->build(key.get());
        tuple = Ref<Core::Tuple>(new Core::Tuple(def.get()));
        Core::TupleBuilder builder(def.get());
        fill(builder);
        builder.build(tuple.get());
        Core::Encoder encoder;
        encoder.initialize(256);
        tuple->serialize(encoder);
        wire.assign(encoder.getBuffer(), encoder.getLength());

        msgpack_sbuffer sbuf;
        msgpack_sbuffer_init(&sbuf);
        msgpack_packer pk;
        msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
        pack(pk);
        packed.assign(sbuf.data, sbuf.size);
        msgpack_sbuffer_destroy(&sbuf);
    }

    static void fill(Core::TupleBuilder& b) {
        b.setInt64(KEY, kKey);
        b.setString(NAME, kName, sizeof kName - 1);
        b.setDouble(PRICE, kPrice);
        b.setInt32(QTY, kQty);
        b.setDateTime(WHEN, 2016, 2, 7, 14, 5, 9, 45);
        b.setBool(FLAG, kFlag);
    }

    static void pack(msgpack_packer& pk) {
        msgpack_pack_array(&pk, 6);
        msgpack_pack_int64(&pk, kKey);
        msgpack_pack_str(&pk, sizeof kName - 1);
        msgpack_pack_str_body(&pk, kName, sizeof kName - 1);
        msgpack_pack_double(&pk, kPrice);
        msgpack_pack_int32(&pk, kQty);
        msgpack_timestamp ts{kEpoch, kNanos};
        msgpack_pack_timestamp(&pk, &ts);
        if (kFlag)
            msgpack_pack_true(&pk);
        else
            msgpack_pack_false(&pk);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// What a reader does with the six values: sums them so none is dropped.
struct Sink {
    int64_t key = 0;
    uint64_t nameBytes = 0;
    double price = 0;
    int64_t qty = 0;
    int64_t when = 0;
    int64_t flags = 0;
};

void BM_Build_Xq(benchmark::State& state) {
    Fixture& f = fixture();
    Core::TupleBuilder builder(f.def.get());
    Core::Tuple t(f.def.get());
    for (auto _ : state) {
        Fixture::fill(builder);
        benchmark::DoNotOptimize(builder.build(&t).get());
        benchmark::DoNotOptimize(t.getImage());
    }
}
BENCHMARK(BM_Build_Xq);

void BM_Pack_Msgpack(benchmark::State& state) {
    msgpack_sbuffer sbuf;
    msgpack_sbuffer_init(&sbuf);
    msgpack_packer pk;
    msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
    for (auto _ : state) {
        msgpack_sbuffer_clear(&sbuf);
        Fixture::pack(pk);
        benchmark::DoNotOptimize(sbuf.data);
        benchmark::ClobberMemory();
    }
    msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_Pack_Msgpack);

void BM_Serialize_Xq(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Core::Encoder encoder;
        encoder.initialize(256);
        f.tuple->serialize(encoder);
        benchmark::DoNotOptimize(encoder.getBuffer());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Serialize_Xq);

void readSix(const Core::TupleReader& r, Sink& sink) {
    int64_t key = 0;
    const char* name = nullptr;
    uint32_t length = 0;
    double price = 0;
    int32_t qty = 0;
    Core::TupleReader::Date when{};
    bool flag = false;
    r.getInt64(KEY, key);
    r.getString(NAME, name, length);
    r.getDouble(PRICE, price);
    r.getInt32(QTY, qty);
    r.getDateTime(WHEN, when);
    r.getBool(FLAG, flag);
    sink.key += key;
    sink.nameBytes += length + static_cast<unsigned char>(name ? name[0] : 0);
    sink.price += price;
    sink.qty += qty;
    sink.when += when.year + when.millis;
    sink.flags += flag;
}

// A tuple decoded from the wire (checked, image copied), then read.
void BM_DecodeRead_Xq(benchmark::State& state) {
    Fixture& f = fixture();
    Sink sink;
    for (auto _ : state) {
        Core::Tuple t(f.def.get());
        Core::Decoder decoder(f.wire.data(), static_cast<uint32_t>(f.wire.size()));
        if (t.deserialize(decoder) != 0) state.SkipWithError("decode failed");
        Core::TupleReader reader(&t);
        readSix(reader, sink);
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DecodeRead_Xq);

// The image read where it lies in the received bytes, checked as it is indexed.
void BM_DecodeReadInPlace_Xq(benchmark::State& state) {
    Fixture& f = fixture();
    const Core::TupleDef* def = f.def.get();
    Sink sink;
    for (auto _ : state) {
        Core::Decoder decoder(f.wire.data(), static_cast<uint32_t>(f.wire.size()));
        const char* name = nullptr;
        const char* image = nullptr;
        uint32_t length = 0;
        if (decoder.readObjectHeader(name) != 0 || decoder.readBlob(image, length) != 0)
            state.SkipWithError("decode failed");
        Core::TupleReader reader(image, length, def);
        if (reader.getError()) state.SkipWithError("bad image");
        readSix(reader, sink);
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DecodeReadInPlace_Xq);

void BM_UnpackRead_Msgpack(benchmark::State& state) {
    Fixture& f = fixture();
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    Sink sink;
    for (auto _ : state) {
        size_t off = 0;
        if (msgpack_unpack_next(&result, f.packed.data(), f.packed.size(), &off) !=
                MSGPACK_UNPACK_SUCCESS ||
            result.data.type != MSGPACK_OBJECT_ARRAY || result.data.via.array.size != 6)
            state.SkipWithError("unpack failed");
        const msgpack_object* o = result.data.via.array.ptr;
        msgpack_timestamp ts{0, 0};
        msgpack_object_to_timestamp(&o[WHEN], &ts);
        sink.key += o[KEY].via.i64;
        sink.nameBytes += o[NAME].via.str.size + static_cast<unsigned char>(o[NAME].via.str.ptr[0]);
        sink.price += o[PRICE].via.f64;
        sink.qty += o[QTY].via.i64;
        sink.when += ts.tv_sec + ts.tv_nsec;
        sink.flags += o[FLAG].via.boolean;
    }
    msgpack_unpacked_destroy(&result);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_UnpackRead_Msgpack);

// Keeps each benchmark's time per iteration for the ratios: the median when
// the run is repeated (--benchmark_repetitions), which a loaded machine
// needs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> m_nanos;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            m_nanos[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const struct {
        const char* what;
        const char* xq;
        const char* baseline;
    } ratios[] = {
        {"build from field values vs msgpack pack", "BM_Build_Xq", "BM_Pack_Msgpack"},
        {"serialise a built tuple vs msgpack pack", "BM_Serialize_Xq", "BM_Pack_Msgpack"},
        {"decode + read six fields vs msgpack unpack + read", "BM_DecodeRead_Xq",
         "BM_UnpackRead_Msgpack"},
        {"in-place decode + read six fields vs msgpack unpack + read", "BM_DecodeReadInPlace_Xq",
         "BM_UnpackRead_Msgpack"},
    };
    std::printf("\nratio = msgpack-c time / xq time (1.0 or more: xq as fast or faster)\n");
    for (const auto& r : ratios) {
        auto xq = reporter.m_nanos.find(r.xq);
        auto base = reporter.m_nanos.find(r.baseline);
        if (xq == reporter.m_nanos.end() || base == reporter.m_nanos.end() || xq->second <= 0) continue;
        std::printf("  %-60s %5.2fx  (%.1f ns vs %.1f ns)\n", r.what, base->second / xq->second,
                    xq->second, base->second);
    }
    benchmark::Shutdown();
    return 0;
}
