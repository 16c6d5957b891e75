#pragma once

#include <cstdint>

#include "common/space/query/filter/FilterSyntax.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

struct ANTLR3_BASE_RECOGNIZER_struct;

// Compiles texts of the filter language (filters, queries, updates). One
// parser per text in practice: make it with the name of the space the text
// is for (the log module of its lines and of everything it builds), call one
// entry point, release it. Not for several threads at once.
//
// parse(Ref<FilterSyntax>&, text) runs the generated lexer and parser and
// hands back the syntax tree; the translation into query nodes walks that
// tree while the FilterSyntax is held.
class QueryParser : public Core::Object {
public:
    // Longest text accepted, in bytes. Every character, white space
    // included, becomes a token that lives until the tree is released.
    static constexpr uint64_t MAX_TEXT_LENGTH = 256 * 1024;
    // Deepest nesting accepted: brackets (groups, argument and IN lists) and
    // prefix operators, each one level. The parser is recursive, so this is
    // checked on the tokens before it runs; the translation allows the same
    // depth to its expression nodes.
    static constexpr int MAX_DEPTH = 300;

    explicit QueryParser(const Core::StringValue& spaceName);
    ~QueryParser() override;

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    // The text of the latest parse; empty before the first.
    const Core::StringValue& getQueryText() const { return m_queryText; }

    // Lexes and parses text into result, which is replaced only on success.
    // Fails with QueryErrors::BAD_OPERAND and the position text of
    // getError for a lexical error (reported before any syntax error) or a
    // syntax error, text left after a complete statement included; with
    // QueryErrors::BAD_QUERY when the text is longer than MAX_TEXT_LENGTH
    // or nested deeper than MAX_DEPTH; with Core::CoreErrors::OUT_OF_MEMORY
    // when the runtime cannot make one of its objects. Whatever was made is
    // released on every failure. Logs the tree at FINEST under the space
    // name.
    Core::Ref<Core::Exception> parse(Core::Ref<FilterSyntax>& result,
                                     const Core::StringValue& text);

    // A fixed description of a token type for error messages; "unknown
    // token " and the number for types without one.
    static Core::StringValue getTokenTypeAsStr(int type);

    // The position text of an error: "Error at position: " p, then on a new
    // line the text in quotes, cut at p by " ^ ". A negative position gives
    // the text alone; one past the end appends "^" to it. p counts bytes
    // from the start of the whole text.
    static Core::StringValue getError(const Core::StringValue& text, int position);

    // Installed as the error display of the lexer's and the parser's
    // recogniser: prints nothing. Errors reach the caller only as the
    // messages of parse.
    static void displayRecognitionError(ANTLR3_BASE_RECOGNIZER_struct* recognizer,
                                        unsigned char** tokenNames);

private:
    static Core::Ref<Core::Exception> makeRuntime(FilterSyntax& syntax);

    Core::StringValue m_spaceName;
    Core::StringValue m_queryText;
};
