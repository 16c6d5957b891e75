#include "common/space/query/filter/FilterSyntax.h"

#include "common/space/query/filter/FilterGrammar.h"

FilterSyntax::FilterSyntax(const Core::StringValue& text)
    : m_text(text),
      m_input(nullptr),
      m_lexer(nullptr),
      m_tokens(nullptr),
      m_parser(nullptr),
      m_root(nullptr) {}

FilterSyntax::~FilterSyntax() {
    // The parser's tree adaptor owns the nodes, the token stream reads the
    // lexer's tokens, and the tokens' texts come from the input stream.
    if (m_parser) {
        m_parser->free(m_parser);
    }
    if (m_tokens) {
        m_tokens->free(m_tokens);
    }
    if (m_lexer) {
        m_lexer->free(m_lexer);
    }
    if (m_input) {
        m_input->close(m_input);
    }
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
