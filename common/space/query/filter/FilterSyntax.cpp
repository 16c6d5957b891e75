#include "common/space/query/filter/FilterSyntax.h"

#include <cstring>
#include <new>

#include "common/space/query/filter/FilterGrammar.h"

FilterSyntax::FilterSyntax(const Core::StringValue& text)
    : m_text(text),
      m_input(nullptr),
      m_lexer(nullptr),
      m_tokens(nullptr),
      m_parser(nullptr),
      m_root(nullptr) {}

namespace {

// The runtime objects of one parse. Making them costs more than parsing a
// short text: each of the two token factories clears a pool of 1024 tokens,
// and the allocator gives those pages back to the system when they are
// freed. So every thread keeps the set of the last syntax it released and
// renews it for its next parse.
struct RuntimeSet {
    pANTLR3_INPUT_STREAM input = nullptr;
    pSpaceFilterLexer lexer = nullptr;
    pANTLR3_COMMON_TOKEN_STREAM tokens = nullptr;
    pSpaceFilterParser parser = nullptr;
};

// Frees in the reverse order of creation: the parser's tree adaptor owns the
// nodes, the token stream reads the lexer's tokens, and the tokens' texts
// come from the input stream.
void freeRuntime(const RuntimeSet& set) {
    if (set.parser) {
        set.parser->free(set.parser);
    }
    if (set.tokens) {
        set.tokens->free(set.tokens);
    }
    if (set.lexer) {
        set.lexer->free(set.lexer);
    }
    if (set.input) {
        set.input->close(set.input);
    }
}

// The set a thread keeps. A plain pointer, readable even while the thread's
// objects are being destroyed; the holder frees it at thread exit and closes
// the slot, so a syntax released after that frees its own set.
thread_local RuntimeSet* keptSet = nullptr;
thread_local bool keptSetClosed = false;

struct KeptSetHolder {
    ~KeptSetHolder() {
        if (keptSet) {
            freeRuntime(*keptSet);
            delete keptSet;
            keptSet = nullptr;
        }
        keptSetClosed = true;
    }
};
thread_local KeptSetHolder keptSetHolder;

// Keeps the first pool of a token factory only, zeroes the tokens it handed
// out from it, and starts again there: a zeroed token is set up in full on
// its next use, exactly like one of a new factory (the runtime's own reset
// keeps each token's former input stream and string factory, and its close
// would leave the pools past the current one behind). A long text's pools
// are not kept for the thread's later parses.
void clearTokenFactory(pANTLR3_TOKEN_FACTORY factory) {
    if (factory->maxPool < 0) {
        return;
    }
    for (ANTLR3_INT32 pool = 1; pool <= factory->maxPool; ++pool) {
        ANTLR3_FREE(factory->pools[pool]);
        factory->pools[pool] = nullptr;
    }
    const ANTLR3_UINT32 used =
        factory->thisPool == 0 ? factory->nextToken : ANTLR3_FACTORY_POOL_SIZE;
    memset(factory->pools[0], 0, sizeof(ANTLR3_COMMON_TOKEN) * used);
    factory->maxPool = 0;
    factory->reset(factory);
}

// Clears what a recogniser keeps from its last run: errors and recovery.
void clearRecognizer(pANTLR3_BASE_RECOGNIZER rec) {
    pANTLR3_RECOGNIZER_SHARED_STATE state = rec->state;
    if (state->exception) {
        state->exception->freeEx(state->exception);
        state->exception = nullptr;
    }
    state->error = ANTLR3_FALSE;
    state->errorRecovery = ANTLR3_FALSE;
    state->lastErrorIndex = -1;
    state->failed = ANTLR3_FALSE;
    state->errorCount = 0;
    state->backtracking = 0;
}

// Sets a kept set up over a new text. False, with the set still whole (fit
// to be freed), when memory runs out.
bool renew(RuntimeSet& set, const Core::StringValue& text) {
    // The tree factory has no reset of its own: a new one replaces it, over
    // the same string factory. Made first, so that a failure changes nothing.
    pANTLR3_STRING_FACTORY strings = set.input->strFactory;
    pANTLR3_ARBORETUM trees = antlr3ArboretumNew(strings);
    if (!trees) {
        return false;
    }
    pANTLR3_BASE_TREE_ADAPTOR adaptor = set.parser->adaptor;
    auto* common = static_cast<pANTLR3_COMMON_TREE_ADAPTOR>(adaptor->super);
    common->arboretum->close(common->arboretum);
    common->arboretum = trees;
    clearTokenFactory(adaptor->tokenFactory);
    clearRecognizer(set.parser->pParser->rec);
    set.parser->reset(set.parser);

    clearRecognizer(set.lexer->pLexer->rec);
    // Every string made during the last parse (token and node texts, the
    // stream name) goes with it; nothing that read them is left.
    strings->strings->clear(strings->strings);
    strings->index = 0;
    pANTLR3_INPUT_STREAM input = set.input;
    input->istream->streamName = nullptr;
    input->fileName = nullptr;
    static char streamName[] = "";
    input->reuse(input, reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(text.c_str())),
                 static_cast<ANTLR3_UINT32>(text.length()), reinterpret_cast<pANTLR3_UINT8>(streamName));

    pANTLR3_LEXER lexer = set.lexer->pLexer;
    clearTokenFactory(lexer->rec->state->tokFactory);
    lexer->setCharStream(lexer, input);

    set.tokens->reset(set.tokens);
    return true;
}

}  // namespace

FilterSyntax::~FilterSyntax() { releaseRuntime(); }

bool FilterSyntax::renewKeptRuntime() {
    if (!keptSet) {
        return false;
    }
    RuntimeSet* set = keptSet;
    keptSet = nullptr;
    const bool renewed = renew(*set, m_text);
    if (renewed) {
        m_input = set->input;
        m_lexer = set->lexer;
        m_tokens = set->tokens;
        m_parser = set->parser;
    } else {
        freeRuntime(*set);
    }
    delete set;
    return renewed;
}

void FilterSyntax::releaseRuntime() {
    RuntimeSet set;
    set.input = m_input;
    set.lexer = m_lexer;
    set.tokens = m_tokens;
    set.parser = m_parser;
    m_input = nullptr;
    m_lexer = nullptr;
    m_tokens = nullptr;
    m_parser = nullptr;
    m_root = nullptr;
    const bool complete = set.input && set.lexer && set.tokens && set.parser;
    if (complete && !keptSet && !keptSetClosed) {
        (void)&keptSetHolder;  // constructs the holder, which frees the set at thread exit
        keptSet = new (std::nothrow) RuntimeSet(set);
        if (keptSet) {
            return;
        }
    }
    freeRuntime(set);
}

uint32_t FilterSyntax::getType(const Node* node) {
    Node* n = const_cast<Node*>(node);
    return n->getType(n);
}

Core::StringValue FilterSyntax::getText(const Node* node) {
    Node* n = const_cast<Node*>(node);
    pANTLR3_STRING text = n->getText(n);
    if (!text || !text->chars) {
        return Core::StringValue();
    }
    return Core::StringValue(reinterpret_cast<const char*>(text->chars), text->len);
}

uint32_t FilterSyntax::getChildCount(const Node* node) {
    Node* n = const_cast<Node*>(node);
    return n->getChildCount(n);
}

FilterSyntax::Node* FilterSyntax::getChild(const Node* node, uint32_t index) {
    Node* n = const_cast<Node*>(node);
    if (index >= n->getChildCount(n)) {
        return nullptr;
    }
    return static_cast<Node*>(n->getChild(n, index));
}

int32_t FilterSyntax::getCharPosition(const Node* node) {
    // Nodes of imaginary tokens have no place in the text; they take that
    // of their first child, as the runtime does.
    Node* n = const_cast<Node*>(node);
    while (n) {
        pANTLR3_COMMON_TOKEN token = n->getToken(n);
        if (token && token->input) {
            return static_cast<int32_t>(token->getStartIndex(token) -
                                        reinterpret_cast<ANTLR3_MARKER>(token->input->data));
        }
        n = n->getChildCount(n) > 0 ? static_cast<Node*>(n->getChild(n, 0)) : nullptr;
    }
    return -1;
}

namespace {

void appendTree(std::string& out, const FilterSyntax::Node* node, int depth, int maxDepth) {
    const uint32_t count = FilterSyntax::getChildCount(node);
    if (count == 0) {
        out += FilterSyntax::getText(node).str();
        return;
    }
    if (depth >= maxDepth) {
        out += "{}";
        return;
    }
    out += '(';
    out += FilterSyntax::getText(node).str();
    for (uint32_t i = 0; i < count; ++i) {
        out += ' ';
        appendTree(out, FilterSyntax::getChild(node, i), depth + 1, maxDepth);
    }
    out += ')';
}

}  // namespace

std::string FilterSyntax::toStringTree(const Node* node, int maxDepth) {
    std::string out;
    if (node) {
        appendTree(out, node, 0, maxDepth);
    }
    return out;
}
