#pragma once

#include <cstdint>

#include "common/space/query/filter/FilterSyntax.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

struct ANTLR3_BASE_RECOGNIZER_struct;
class QueryNode;
class QueryStmt;
class UpdateStmt;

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
    // Most tokens of one text, white space and comments not counted (they
    // are dropped as they are lexed), and most list elements (commas). The
    // runtime's token, tree node and rule objects take one to two KB per
    // token, so a text costs at most about 15 MB (an IN list at its limit
    // about 7 MB) instead of hundreds.
    static constexpr uint32_t MAX_TOKENS = 8192;
    static constexpr uint32_t MAX_LIST_ELEMENTS = 2048;
    // Deepest nesting accepted: brackets (groups, argument and IN lists) and
    // prefix operators, each one level. The parser is recursive, so this is
    // checked on the tokens before it runs; the translation allows the same
    // depth to its expression nodes. Measured: the deepest texts take about
    // 300 KiB of stack to parse, normalise, check, evaluate and encode in the
    // address-sanitizer build, a third of an actor's 1 MiB, and much less
    // optimised; and their encoded
    // trees, at most two objects per level, stay far inside the decoder's
    // nesting limit.
    static constexpr int MAX_DEPTH = 48;

    explicit QueryParser(const Core::StringValue& spaceName);
    ~QueryParser() override;

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    // The text of the latest parse; empty before the first.
    const Core::StringValue& getQueryText() const { return m_queryText; }

    // ---- Entry points ------------------------------------------------------
    //
    // A query or filter text into a new statement, stored in result at once
    // (so after a failure result holds the new, still empty statement). An
    // empty text gives the constant condition true without running the
    // parser; a text without WHERE does too. A text with a SET clause fails
    // with BAD_QUERY "Invalid query filter: " and the text.
    Core::Ref<Core::Exception> parse(Core::Ref<QueryStmt>& result, const Core::StringValue& text);
    // Only the condition of a filter text; result is untouched on failure.
    Core::Ref<Core::Exception> parse(Core::Ref<QueryNode>& result, const Core::StringValue& text);
    // An update text into a new update statement, stored in result at once.
    // A text without a SET clause (an empty one included) fails with
    // BAD_QUERY "Invalid update statement: " and the text.
    Core::Ref<Core::Exception> parse(Core::Ref<UpdateStmt>& result, const Core::StringValue& text);

    // Lexes and parses text into result, which is replaced only on success.
    // Fails with QueryErrors::BAD_OPERAND and the position text of
    // getError for a lexical error (reported before any syntax error) or a
    // syntax error, text left after a complete statement included; with
    // QueryErrors::BAD_QUERY when the text is longer than MAX_TEXT_LENGTH,
    // has more than MAX_TOKENS tokens or MAX_LIST_ELEMENTS list elements
    // (checked as it is lexed, before anything else), or is nested deeper
    // than MAX_DEPTH; with Core::CoreErrors::OUT_OF_MEMORY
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
