// Encode, decode and compare costs of Core::Value across its kinds.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lang/Blob.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Exception.h"
#include "core/lang/Value.h"

namespace {

using Core::Value;

// An object of two values, registered here so that values nest in values.
class BenchPair : public Core::Object {
public:
    BenchPair() = default;
    BenchPair(const Value& a, const Value& b) : m_first(a), m_second(b) {}

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& e) const override {
        e.writeObjectHeader(TYPE.getName());
        m_first.serialize(e);
        m_second.serialize(e);
        e.writeEnd();
    }
    int32_t deserialize(Core::Decoder& d) override {
        const char* name = nullptr;
        if (d.readObjectHeader(name) != 0) return -1;
        if (name && std::strcmp(name, TYPE.getName()) != 0) return -1;
        if (m_first.deserialize(d, false) != 0 || m_second.deserialize(d, false) != 0) return -1;
        return d.decodeSequenceEnd();
    }

    Value m_first;
    Value m_second;

    static const Core::Type TYPE;
    static const Core::TClass<BenchPair> CLASS;
};

const Core::Type BenchPair::TYPE("BenchPair");
const Core::TClass<BenchPair> BenchPair::CLASS(BenchPair::TYPE);

enum Sample { INT32, FLOAT64, STRING32, BLOB256, EXCEPTION, PAIRS8, SAMPLE_COUNT };

const char* const kSampleNames[] = {"int32",     "float64",          "string32",
                                    "blob256",   "exception4frames", "nested8pairs"};

Value makeSample(int which) {
    switch (which) {
        case INT32: return Value(123456789);
        case FLOAT64: return Value(3.141592653589793);
        case STRING32: return Value(std::string(31, 's').c_str());
        case BLOB256: {
            std::vector<char> data(256);
            for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
            return Value(Core::Ref<Core::Blob>(new Core::Blob(data.data(), data.size())));
        }
        case EXCEPTION: {
            Core::Ref<Core::Exception> e(new Core::Exception("bad_object", "the root cause",
                                                             "value_bench.cpp", 10, "makeSample"));
            for (int i = 0; i < 3; ++i) e->trace("value_bench.cpp", 20 + i, "caller");
            e->setObject(Core::Ref<Core::Object>(new BenchPair(Value(7), Value("attached"))));
            return Value(e);
        }
        case PAIRS8: {
            Value v(1);
            for (int i = 0; i < 8; ++i)
                v = Value(Core::Ref<BenchPair>(new BenchPair(Value(i), v)));
            return v;
        }
        default: return Value();
    }
}

std::vector<char> encodeSample(const Value& v) {
    Core::Encoder e;
    e.initialize(128);
    v.serialize(e);
    return std::vector<char>(e.getBuffer(), e.getBuffer() + e.getLength());
}

void BM_ValueEncode(benchmark::State& state) {
    Value v = makeSample(static_cast<int>(state.range(0)));
    size_t size = encodeSample(v).size();
    for (auto _ : state) {
        Core::Encoder e;
        e.initialize(128);
        v.serialize(e);
        benchmark::DoNotOptimize(e.getBuffer());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.SetLabel(kSampleNames[state.range(0)]);
}

void BM_ValueDecode(benchmark::State& state) {
    std::vector<char> buf = encodeSample(makeSample(static_cast<int>(state.range(0))));
    Value v;
    for (auto _ : state) {
        Core::Decoder d(buf.data(), static_cast<uint32_t>(buf.size()));
        if (v.deserialize(d, true) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
    state.SetLabel(kSampleNames[state.range(0)]);
}

BENCHMARK(BM_ValueEncode)->DenseRange(0, SAMPLE_COUNT - 1);
BENCHMARK(BM_ValueDecode)->DenseRange(0, SAMPLE_COUNT - 1);

struct ComparePair {
    const char* name;
    Value a;
    Value b;
};

std::vector<ComparePair> comparePairs() {
    Value bounded(42);
    bounded.setBound(Value::BOUND_EXCLUSIVE_LOWER);
    std::string text(31, 'k');
    return {
        {"int32/int32", Value(42), Value(43)},
        {"int32/int64", Value(42), Value(int64_t(42))},
        {"uint64/int8", Value(uint64_t(42)), Value(int8_t(42))},
        {"int32/float64", Value(42), Value(42.5)},
        {"float32/float64", Value(1.5f), Value(1.5)},
        {"bound tie", Value(42), bounded},
        {"string32/string32", Value(text.c_str()), Value(text.c_str())},
        {"int32/string", Value(42), Value("42")},
        {"none/any", Value(), []() { Value v; v.cast(Core::TYPE_ANY); return v; }()},
    };
}

void BM_ValueCompare(benchmark::State& state) {
    std::vector<ComparePair> pairs = comparePairs();
    const ComparePair& p = pairs[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.a.compare(p.b));
    }
    state.SetLabel(p.name);
}

BENCHMARK(BM_ValueCompare)->DenseRange(0, 8);

}  // namespace
