// libFuzzer target: arbitrary bytes as the text of a filter, query or update.
// Every interface hands user text to the parser, so no text may crash it,
// leak, or recurse without bound; a text it accepts must give a tree that
// can be walked, and one it refuses must say why with a query error code.
// An accepted text then goes on the way a space takes it: translated and
// normalised into a filter (or an update), checked against a small tuple
// definition, evaluated against a small tuple (the update applied to it),
// encoded, decoded and evaluated again with the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/filter/UpdateStmt.h"
#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/DateTime.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/system/Logger.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Parses log every tree at the finest level; nothing is kept here.
class QuietLogger : public Core::Logger {
public:
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level) const override { return false; }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string&) override {}
};

// Visits every node the way the translation does, without recursion: a
// chain of operators builds a tree as deep as the chain is long.
void walk(const FilterSyntax::Node* root, const Core::StringValue& text) {
    std::vector<const FilterSyntax::Node*> pending{root};
    while (!pending.empty()) {
        const FilterSyntax::Node* node = pending.back();
        pending.pop_back();
        const int32_t position = FilterSyntax::getCharPosition(node);
        check(position >= -1 && position < static_cast<int32_t>(text.length()));
        FilterSyntax::getText(node);
        const uint32_t children = FilterSyntax::getChildCount(node);
        for (uint32_t i = 0; i < children; ++i) {
            const FilterSyntax::Node* child = FilterSyntax::getChild(node, i);
            check(child != nullptr);
            pending.push_back(child);
        }
        check(FilterSyntax::getChild(node, children) == nullptr);
    }
}

// A definition with a field of each common kind, keyed by k, and one tuple
// of it (b and s present, n absent).
struct Space {
    Core::Ref<Core::TupleDef> def{new Core::TupleDef()};
    Core::Ref<Core::IndexDef> key{new Core::IndexDef()};
    Core::Ref<Core::Tuple> tuple;

    Space() {
        const struct {
            const char* name;
            Core::FieldDef::Type type;
        } fields[] = {{"k", Core::FieldDef::FIELD_LONG},   {"a", Core::FieldDef::FIELD_INTEGER},
                      {"u", Core::FieldDef::FIELD_UINT64}, {"d", Core::FieldDef::FIELD_DOUBLE},
                      {"s", Core::FieldDef::FIELD_STRING}, {"b", Core::FieldDef::FIELD_BOOL},
                      {"t", Core::FieldDef::FIELD_DATETIME}, {"n", Core::FieldDef::FIELD_INTEGER}};
        for (const auto& f : fields)
            def->putFieldDef(
                Core::Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, true, false)).get());
        key->addFieldName("k");
        check(!def->build(key.get()));
        Core::Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value("k"), Core::Value(7L));
        values->insert(Core::Value("a"), Core::Value(-3));
        values->insert(Core::Value("u"), Core::Value(3UL));
        values->insert(Core::Value("d"), Core::Value(2.5));
        values->insert(Core::Value("s"), Core::Value("abc"));
        values->insert(Core::Value("b"), Core::Value(true));
        values->insert(Core::Value("t"), Core::Value(Core::Ref<Core::DateTime>(new Core::DateTime())));
        tuple = new Core::Tuple(def.get());
        check(!tuple->fromMap(values.get(), false));
    }
};

// Every failure names its cause.
bool isQueryError(const Core::StringValue& cause) { return !cause.isEmpty(); }

void runFilter(const Space& space, const Core::StringValue& text) {
    Core::Ref<SpaceFilter> filter(new SpaceFilter(text));
    Core::Ref<Core::Exception> err = filter->initialize("fuzz");
    if (err) {
        check(isQueryError(err->getRootCause()));
        return;
    }
    std::ostringstream dump;
    filter->streamOut(dump, Core::FORMAT_COMPACT, 0);
    err = filter->validate(space.def.get(), space.key.get());
    if (err) {
        check(isQueryError(err->getRootCause()));
        return;
    }
    const Core::TupleAdapter adapter(space.tuple.get(), nullptr);
    bool first = false;
    Core::Ref<Core::Exception> evalErr = filter->evaluate(adapter, first);

    Core::Encoder encoder;
    encoder.initialize(256);
    filter->serialize(encoder);
    check(!encoder.hasFailed());
    Core::Ref<SpaceFilter> decoded(new SpaceFilter());
    Core::Decoder decoder(encoder.getBuffer(), encoder.getLength());
    // Accepted here, so a peer must read it.
    check(decoded->deserialize(decoder) == 0);
    check(!decoded->validate(space.def.get(), space.key.get()));
    bool second = false;
    Core::Ref<Core::Exception> againErr = decoded->evaluate(adapter, second);
    check(!evalErr == !againErr);
    if (evalErr) {
        check(evalErr->getRootCause() == againErr->getRootCause());
        check(evalErr->getRootMsg() == againErr->getRootMsg());
    } else {
        check(first == second);
    }
}

void runUpdate(const Space& space, const Core::StringValue& text) {
    QueryParser parser("fuzz");
    Core::Ref<UpdateStmt> update;
    Core::Ref<Core::Exception> err = parser.parse(update, text);
    if (err) {
        check(isQueryError(err->getRootCause()));
        return;
    }
    for (bool inPlace : {false, true}) {
        if (update->verify(space.def.get(), inPlace)) continue;
        Core::Ref<Core::Tuple> copy(new Core::Tuple(space.def.get()));
        Core::Ref<Core::HashMap> values(new Core::HashMap());
        space.tuple->toMap(values.get());
        check(!copy->fromMap(values.get(), false));
        Core::Ref<Core::Tuple> result;
        long ttl = 0;
        update->getUpdateList()->visit(result, copy.get(), inPlace, space.def.get(), ttl);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Core::Log::m_logger = new QuietLogger(), true);
    (void)quiet;

    const Core::StringValue text(reinterpret_cast<const char*>(data), size);
    QueryParser parser("fuzz");
    Core::Ref<FilterSyntax> syntax;
    Core::Ref<Core::Exception> err = parser.parse(syntax, text);
    check(parser.getQueryText() == text);
    if (err) {
        check(!syntax);
        const Core::StringValue cause = err->getRootCause();
        check(cause == QueryErrors::BAD_OPERAND || cause == QueryErrors::BAD_QUERY);
        return 0;
    }
    check(syntax && syntax->getRoot());
    walk(syntax->getRoot(), text);
    check(!FilterSyntax::toStringTree(syntax->getRoot()).empty());
    syntax.reset();

    static const Space space;
    runFilter(space, text);
    runUpdate(space, text);
    return 0;
}
