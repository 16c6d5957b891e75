#include "common/space/query/filter/QueryParser.h"

#include <atomic>
#include <string>
#include <vector>

#include "common/space/query/filter/FilterTranslator.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/filter/UpdateStmt.h"
#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/OrderByNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"
// Last: the runtime and the generated headers define macros.
#include "common/space/query/filter/FilterGrammar.h"

namespace {

// The size hint the runtime's lexer and token stream take.
constexpr ANTLR3_UINT32 RUNTIME_SIZE_HINT = 1025;

// Where the recogniser's most recent error was raised, as an offset into
// the whole text: the lexer's exception records the input position, the
// parser's the index of the offending token in the token stream (past the
// last token: the end of the input). The runtime's position within the line
// is not used: on the first line it is one short, and it restarts on every
// line. -1 without a record.
int lastErrorPosition(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_INPUT_STREAM input,
                      pANTLR3_COMMON_TOKEN_STREAM tokens) {
    pANTLR3_EXCEPTION ex = recognizer->state->exception;
    if (!ex) {
        return -1;
    }
    const auto base = reinterpret_cast<ANTLR3_MARKER>(input->data);
    if (recognizer->type != ANTLR3_TYPE_PARSER) {
        return ex->index < base ? -1 : static_cast<int>(ex->index - base);
    }
    pANTLR3_VECTOR all = tokens->tokens;
    if (ex->index >= all->size(all)) {
        return static_cast<int>(input->sizeBuf);
    }
    auto* token = static_cast<pANTLR3_COMMON_TOKEN>(all->get(all, static_cast<ANTLR3_UINT32>(ex->index)));
    return static_cast<int>(token->getStartIndex(token) - base);
}

bool endsOperand(ANTLR3_UINT32 type) {
    switch (type) {
        case TOK_RP:
        case TOK_NULL:
        case BOOLEANLITERAL:
        case STRINGLITERAL:
        case INTLITERAL:
        case HEXLITERAL:
        case LONGLITERAL:
        case FLOATLITERAL:
        case DOUBLELITERAL:
        case CHARLITERAL:
        case DATELITERAL:
        case TIMELITERAL:
        case DATETIMELITERAL:
        case IDENTIFIER:
            return true;
        default:
            return false;
    }
}

// The nesting of the tokens seen so far. Every opening bracket is one level
// for what it encloses, and so is each prefix operator (ABS, unary minus
// and plus, NOT) for its operand; the prefix operators in front of a
// bracket stay in force until it closes.
struct Nesting {
    std::vector<int> open;  // levels each open bracket added
    int depth = 0;
    int prefixes = 0;
    int deepest = 0;
    bool afterOperand = false;

    void add(ANTLR3_UINT32 type) {
        switch (type) {
            case TOK_LP:
                open.push_back(prefixes + 1);
                depth += prefixes + 1;
                prefixes = 0;
                afterOperand = false;
                break;
            case TOK_RP:
                if (!open.empty()) {
                    depth -= open.back();
                    open.pop_back();
                }
                prefixes = 0;
                afterOperand = true;
                break;
            case TOK_ABS:
            case TOK_MINUS:
            case TOK_PLUS:
            case TOK_NOT:
                // After an operand these are infix (a - b, a NOT IN ...).
                prefixes = afterOperand ? 0 : prefixes + 1;
                afterOperand = false;
                break;
            default:
                prefixes = 0;
                afterOperand = endsOperand(type);
                break;
        }
        if (depth + prefixes > deepest) {
            deepest = depth + prefixes;
        }
    }
};

// What the lexing pass of the parse running on this thread may still make.
// The runtime lexes the whole text into its token stream before the parser
// starts; the budget stops it there, so a text costs at most what its
// first MAX_TOKENS tokens cost.
struct LexBudget {
    pANTLR3_TOKEN_FACTORY factory = nullptr;
    uint32_t tokens = 0;
    uint32_t elements = 0;
    Nesting nesting;
    // Set when a limit was passed: the error's message.
    std::string exceeded;
};

thread_local LexBudget* currentBudget = nullptr;

// The runtime's own token source function, which budgetedNextToken wraps
// (the same for every lexer; set by each thread's first parse).
using NextToken = pANTLR3_COMMON_TOKEN (*)(pANTLR3_TOKEN_SOURCE);
std::atomic<NextToken> runtimeNextToken{nullptr};

pANTLR3_COMMON_TOKEN budgetedNextToken(pANTLR3_TOKEN_SOURCE source) {
    LexBudget* budget = currentBudget;
    for (;;) {
        pANTLR3_COMMON_TOKEN token = runtimeNextToken.load(std::memory_order_acquire)(source);
        if (!budget || !token || token->getType(token) == ANTLR3_TOKEN_EOF) return token;
        if (token->getChannel(token) != ANTLR3_TOKEN_DEFAULT_CHANNEL) {
            // White space and comments: never read by the parser; the last
            // token made goes back to the factory, so one character of
            // blank costs nothing that stays.
            pANTLR3_TOKEN_FACTORY factory = budget->factory;
            if (factory && factory->nextToken > 0 &&
                token == factory->pools[factory->thisPool] + factory->nextToken - 1) {
                --factory->nextToken;
            }
            continue;
        }
        if (++budget->tokens > QueryParser::MAX_TOKENS) {
            budget->exceeded = "Filter too long: more than " +
                               std::to_string(QueryParser::MAX_TOKENS) + " tokens";
        } else if (token->getType(token) == TOK_COMMA &&
                   ++budget->elements >= QueryParser::MAX_LIST_ELEMENTS) {
            budget->exceeded = "Filter too long: more than " +
                               std::to_string(QueryParser::MAX_LIST_ELEMENTS) + " list elements";
        }
        budget->nesting.add(token->getType(token));
        if (budget->nesting.deepest > QueryParser::MAX_DEPTH) {
            budget->exceeded = "Filter too deep, use IN clause?";
        }
        if (!budget->exceeded.empty()) {
            // The end of the input: the token stream stops filling.
            return &source->eofToken;
        }
        return token;
    }
}

}  // namespace

QueryParser::QueryParser(const Core::StringValue& spaceName) : m_spaceName(spaceName) {}

QueryParser::~QueryParser() = default;

Core::Ref<Core::Exception> QueryParser::parse(Core::Ref<QueryStmt>& result,
                                              const Core::StringValue& text) {
    m_queryText = text;
    result = new QueryStmt(m_spaceName, text);
    Core::Ref<QueryNode> where(new LiteralNode(m_spaceName, Core::Value(true)));
    if (text.isEmpty()) {
        result->setWhereNode(where.get());
        return nullptr;
    }
    Core::Ref<FilterSyntax> syntax;
    XQ_RETURN_IF_ERROR(parse(syntax, text));
    FilterTranslator translator(m_spaceName);
    translator.setQueryText(text);
    Core::Ref<Core::StringList> selectList;
    Core::Ref<OrderByNode> orderBy;
    Core::Ref<FieldValueNodeList> updateList;
    XQ_RETURN_IF_ERROR(translator.translate(syntax->getRoot(), selectList, where, orderBy, updateList));
    if (updateList) {
        return XQ_ERROR(QueryErrors::BAD_QUERY, Core::StringValue("Invalid query filter: ") + text);
    }
    result->setSelectList(selectList.get());
    result->setWhereNode(where.get());
    result->setOrderBy(orderBy.get());
    return nullptr;
}

Core::Ref<Core::Exception> QueryParser::parse(Core::Ref<QueryNode>& result,
                                              const Core::StringValue& text) {
    Core::Ref<QueryStmt> stmt;
    XQ_RETURN_IF_ERROR(parse(stmt, text));
    result = Core::Ref<QueryNode>::share(stmt->getWhereNode());
    return nullptr;
}

Core::Ref<Core::Exception> QueryParser::parse(Core::Ref<UpdateStmt>& result,
                                              const Core::StringValue& text) {
    m_queryText = text;
    result = new UpdateStmt(m_spaceName, text);
    Core::Ref<QueryNode> where(new LiteralNode(m_spaceName, Core::Value(true)));
    Core::Ref<FilterSyntax> syntax;
    XQ_RETURN_IF_ERROR(parse(syntax, text));
    FilterTranslator translator(m_spaceName);
    translator.setQueryText(text);
    Core::Ref<Core::StringList> selectList;
    Core::Ref<OrderByNode> orderBy;
    Core::Ref<FieldValueNodeList> updateList;
    XQ_RETURN_IF_ERROR(translator.translate(syntax->getRoot(), selectList, where, orderBy, updateList));
    if (!updateList) {
        return XQ_ERROR(QueryErrors::BAD_QUERY, Core::StringValue("Invalid update statement: ") + text);
    }
    result->setUpdateList(updateList.get());
    result->setWhereNode(where.get());
    return nullptr;
}

Core::Ref<Core::Exception> QueryParser::parse(Core::Ref<FilterSyntax>& result,
                                              const Core::StringValue& text) {
    m_queryText = text;
    const uint64_t length = text.length();
    if (length > MAX_TEXT_LENGTH) {
        return XQ_ERROR(QueryErrors::BAD_QUERY,
                        "Filter too long: " + std::to_string(length) + " bytes, at most " +
                            std::to_string(MAX_TEXT_LENGTH));
    }

    // The runtime objects go into syntax as soon as they exist, so that
    // dropping syntax on any way out releases (or keeps) what was made.
    Core::Ref<FilterSyntax> syntax(new FilterSyntax(text));
    if (!syntax->renewKeptRuntime()) {
        XQ_RETURN_IF_ERROR(makeRuntime(*syntax));
    }
    pANTLR3_BASE_RECOGNIZER lexerRec = syntax->m_lexer->pLexer->rec;

    // Lex the whole text first (the token stream buffers every token on its
    // first look-ahead): a lexical error wins over any syntax error, and the
    // nesting must be known before the recursive parser runs. The budget
    // counts the tokens and the nesting as they come and ends the input at
    // the first limit passed.
    pANTLR3_TOKEN_SOURCE source = TOKENSOURCE(syntax->m_lexer);
    if (source->nextToken != &budgetedNextToken) {
        runtimeNextToken.store(source->nextToken, std::memory_order_release);
        source->nextToken = &budgetedNextToken;
    }
    LexBudget budget;
    budget.factory = lexerRec->state->tokFactory;
    currentBudget = &budget;
    syntax->m_tokens->tstream->_LT(syntax->m_tokens->tstream, 1);
    currentBudget = nullptr;
    if (lexerRec->state->errorCount > 0) {
        return XQ_ERROR(QueryErrors::BAD_OPERAND, getError(text, lastErrorPosition(lexerRec, syntax->m_input, syntax->m_tokens)));
    }
    if (!budget.exceeded.empty()) {
        return XQ_ERROR(QueryErrors::BAD_QUERY, budget.exceeded);
    }

    pANTLR3_BASE_RECOGNIZER parserRec = syntax->m_parser->pParser->rec;

    SpaceFilterParser_statement_return statement = syntax->m_parser->statement(syntax->m_parser);
    if (parserRec->state->errorCount > 0) {
        return XQ_ERROR(QueryErrors::BAD_OPERAND, getError(text, lastErrorPosition(parserRec, syntax->m_input, syntax->m_tokens)));
    }
    if (!statement.tree) {
        return XQ_ERROR(Core::CoreErrors::OUT_OF_MEMORY,
                        "Error creating AST. Malloc failed:antlr3CommonTreeNodeStreamNewTree");
    }
    syntax->m_root = statement.tree;
    XQ_LOG(m_spaceName, Core::LogDefs::FINEST, FilterSyntax::toStringTree(syntax->m_root));
    result = syntax;
    return nullptr;
}

// Makes the input stream, lexer, token stream and parser of a parse over
// the syntax's text, each into syntax as soon as it exists (releasing syntax
// frees what was made).
Core::Ref<Core::Exception> QueryParser::makeRuntime(FilterSyntax& syntax) {
    const uint64_t length = syntax.m_text.length();
    // The input stream reads the bytes in place; syntax keeps the text.
    // One byte is one character. The runtime insists on a stream name.
    static char streamName[] = "";
    syntax.m_input = antlr3StringStreamNew(
        reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(syntax.m_text.c_str())),
        ANTLR3_ENC_8BIT, static_cast<ANTLR3_UINT32>(length),
        reinterpret_cast<pANTLR3_UINT8>(streamName));
    if (!syntax.m_input) {
        return XQ_ERROR(Core::CoreErrors::OUT_OF_MEMORY,
                        "Error creating InputStream. Malloc failed:antlr3NewAsciiStringInPlaceStream");
    }
    syntax.m_lexer = SpaceFilterLexerNew(syntax.m_input);
    if (!syntax.m_lexer) {
        return XQ_ERROR(Core::CoreErrors::OUT_OF_MEMORY,
                        "Error creating Lexer. Malloc failed:SpaceFilterLexerNew");
    }
    syntax.m_lexer->pLexer->rec->displayRecognitionError = &QueryParser::displayRecognitionError;
    syntax.m_tokens =
        antlr3CommonTokenStreamSourceNew(RUNTIME_SIZE_HINT, TOKENSOURCE(syntax.m_lexer));
    if (!syntax.m_tokens) {
        return XQ_ERROR(Core::CoreErrors::OUT_OF_MEMORY,
                        "Error creating TokenStream. Malloc failed:antlr3CommonTokenStreamSourceNew");
    }

    syntax.m_parser = SpaceFilterParserNew(syntax.m_tokens);
    if (!syntax.m_parser) {
        return XQ_ERROR(Core::CoreErrors::OUT_OF_MEMORY,
                        "Error creating Parser. Malloc failed:SpaceFilterParserNew");
    }
    syntax.m_parser->pParser->rec->displayRecognitionError = &QueryParser::displayRecognitionError;
    return nullptr;
}

Core::StringValue QueryParser::getTokenTypeAsStr(int type) {
    switch (type) {
        case TOK_DATE: return "date token";
        case TOK_DATETIME: return "datetime token";
        case TOK_TIME: return "time token";
        case TOK_STRING: return "string token";
        case TOK_CHAR: return "char token";
        case TOK_BOOL: return "bool token";
        case TOK_INT: return "int token";
        case TOK_HEX: return "hex token";
        case TOK_LONG: return "long token";
        case TOK_FLOAT: return "float token";
        case TOK_DOUBLE: return "double token";
        case TOK_ID: return "id token";
        case TOK_UNARY: return "unary token";
        case TOK_BINARY: return "binary token";
        case TOK_TRINARY: return "trinary token";
        case TOK_METHOD: return "method token";
        case TOK_LITERAL: return "literal token";
        case TOK_LIST: return "list token";
        case TOK_GROUP: return "group token";
        case TOK_NOT_LIKE: return "not like token";
        case TOK_NOT_BETWEEN: return "between token";
        case TOK_NOT_IN: return "not in token";
        case TOK_TRUE: return "true token";
        case TOK_FALSE: return "false token";
        case TOK_NULL: return "null token";
        case TOK_ABS: return "abs token";
        case TOK_NOT: return "not token";
        case TOK_IN: return "in token";
        case TOK_BETWEEN: return "between token";
        case TOK_LIKE: return "like token";
        case TOK_DTSEP: return "data time separator token";
        case TOK_GMTSEP: return "gmt separator token";
        case TOK_COMMA: return "commma token";
        case TOK_LP: return "left paran token";
        case TOK_RP: return "right paren token";
        case TOK_DOT: return "dot token";
        case TOK_COLON: return "colon token";
        case TOK_MINUS: return "minus token";
        case TOK_PLUS: return "plus token";
        case TOK_EQ: return "eq token";
        case TOK_MOD: return "modulo token";
        case TOK_NEQ: return "neq token";
        case TOK_DQUOTE: return "double quote token";
        case TOK_SQUOTE: return "single quote token";
        case TOK_GT: return "greater than token";
        case TOK_GTE: return "greater than token";
        case TOK_LT: return "less than token";
        case TOK_LTE: return "less than token";
        case TOK_AND: return "and token";
        case TOK_OR: return "or token";
        case TOK_NAND: return "nand token";
        case TOK_NOR: return "nor token";
        case TOK_CONCAT: return "concat token";
        case TOK_SLASH: return "slash token";
        case TOK_STAR: return "star token";
        default: return "unknown token " + std::to_string(type);
    }
}

Core::StringValue QueryParser::getError(const Core::StringValue& text, int position) {
    if (position < 0) {
        return text;
    }
    const std::string s = text.str();
    const size_t at = static_cast<size_t>(position);
    if (at > s.size()) {
        return s + "^";
    }
    return "Error at position: " + std::to_string(position) + "\n '" + s.substr(0, at) + " ^ " +
           s.substr(at) + " '";
}

void QueryParser::displayRecognitionError(ANTLR3_BASE_RECOGNIZER_struct*, unsigned char**) {}
