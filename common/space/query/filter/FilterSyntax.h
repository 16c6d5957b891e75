#pragma once

#include <cstdint>
#include <string>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The runtime's types, declared here so that users of the tree need not pull
// the runtime's macros in (FilterGrammar.h has them for those who must).
struct ANTLR3_INPUT_STREAM_struct;
struct ANTLR3_COMMON_TOKEN_STREAM_struct;
struct ANTLR3_BASE_TREE_struct;
struct SpaceFilterLexer_Ctx_struct;
struct SpaceFilterParser_Ctx_struct;

class QueryParser;

// The syntax tree of one filter text together with everything it lives in:
// the text, the input stream, the lexer, the token stream and the parser.
// Tree nodes belong to the parser and their texts to the input stream, so
// the tree is readable exactly as long as this object lives; releasing it
// frees the runtime objects in the reverse order of their creation, or keeps
// them for the next parse of the releasing thread, which sets them up anew.
//
// Made only by QueryParser::parse. Nodes are read through the static
// accessors; token types are the generated TOK_ names of FilterGrammar.h.
class FilterSyntax : public Core::Object {
public:
    using Node = ANTLR3_BASE_TREE_struct;

    ~FilterSyntax() override;

    // The root: TOK_STMT (query or bare condition: its children are the
    // TOK_SELECT, TOK_WHERE and TOK_ORDERBY clauses present), TOK_UPDATE
    // (the SET list, then the TOK_WHERE clause if any) or a childless
    // TOK_STAR.
    Node* getRoot() const { return m_root; }
    const Core::StringValue& getText() const { return m_text; }

    static uint32_t getType(const Node* node);
    // The node's text: the token as written for nodes made from input,
    // the token name for imaginary nodes ("TOK_NOT_IN").
    static Core::StringValue getText(const Node* node);
    static uint32_t getChildCount(const Node* node);
    // Null when index is out of range.
    static Node* getChild(const Node* node, uint32_t index);
    // Where the node's token starts, as an offset into the whole text; an
    // imaginary node answers for its first child, -1 when none has a place
    // (the childless TOK_STMT of an empty text).
    static int32_t getCharPosition(const Node* node);

    // The nested text form used in logs and tests: a leaf as its text, any
    // other node as "(" text children... ")"; nodes with children at depth
    // maxDepth or deeper (the root has depth 0) are written as "{}", which
    // also bounds the recursion.
    static std::string toStringTree(const Node* node, int maxDepth = 300);

private:
    friend class QueryParser;

    explicit FilterSyntax(const Core::StringValue& text);

    // Takes the runtime objects this thread kept from a released syntax and
    // sets them up afresh over m_text, as if just made. False when the
    // thread kept none (or they could not be set up): then nothing is set.
    bool renewKeptRuntime();
    // Frees the runtime objects, or keeps a complete set for the thread's
    // next parse (one set per thread).
    void releaseRuntime();

    // The input stream reads the text's bytes in place.
    Core::StringValue m_text;
    ANTLR3_INPUT_STREAM_struct* m_input;
    SpaceFilterLexer_Ctx_struct* m_lexer;
    ANTLR3_COMMON_TOKEN_STREAM_struct* m_tokens;
    SpaceFilterParser_Ctx_struct* m_parser;
    Node* m_root;
};
