// libFuzzer target: arbitrary bytes as the text of a filter, query or update.
// Every interface hands user text to the parser, so no text may crash it,
// leak, or recurse without bound; a text it accepts must give a tree that
// can be walked, and one it refuses must say why with a query error code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/lang/CoreErrors.h"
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
    return 0;
}
