#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/main/tree/QueryErrors.h"
// Last: the runtime and the generated headers define macros.
#include "common/space/query/filter/FilterGrammar.h"

namespace {

Core::Ref<Core::Exception> parse(const std::string& text, Core::Ref<FilterSyntax>& syntax) {
    QueryParser parser("driver");
    return parser.parse(syntax, text);
}

Core::Ref<Core::Exception> parse(const std::string& text) {
    Core::Ref<FilterSyntax> syntax;
    return parse(text, syntax);
}

std::string nested(int depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

// Runs fn on a thread with a 1 MiB stack, as the grid's worker threads have.
template <class TFn>
void onSmallStack(TFn fn) {
    pthread_attr_t attr;
    ASSERT_EQ(0, pthread_attr_init(&attr));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attr, 1024 * 1024));
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<TFn*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attr, run, &fn));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST(ParseDriverTest, ErrorPositionText) {
    EXPECT_EQ("Error at position: 2\n 'ab ^ cd '", QueryParser::getError("abcd", 2).str());
    EXPECT_EQ("Error at position: 0\n ' ^ abcd '", QueryParser::getError("abcd", 0).str());
    // At the end: the whole text before the caret, nothing after it.
    EXPECT_EQ("Error at position: 4\n 'abcd ^  '", QueryParser::getError("abcd", 4).str());
    EXPECT_EQ("abcd^", QueryParser::getError("abcd", 5).str());
    EXPECT_EQ("abcd", QueryParser::getError("abcd", -1).str());
}

TEST(ParseDriverTest, TokenTypeDescriptions) {
    const std::vector<std::pair<int, const char*>> cases = {
        {TOK_DATE, "date token"},          {TOK_INT, "int token"},
        {TOK_ID, "id token"},              {TOK_LITERAL, "literal token"},
        {TOK_NOT_LIKE, "not like token"},  {TOK_NOT_IN, "not in token"},
        {TOK_NOT_BETWEEN, "between token"}, {TOK_BETWEEN, "between token"},
        {TOK_GT, "greater than token"},    {TOK_GTE, "greater than token"},
        {TOK_LT, "less than token"},       {TOK_LTE, "less than token"},
        {TOK_DTSEP, "data time separator token"}, {TOK_COMMA, "commma token"},
        {TOK_LP, "left paran token"},      {TOK_RP, "right paren token"},
        {TOK_MOD, "modulo token"},         {TOK_STAR, "star token"},
        {60, "true token"},                {61, "false token"},
        {TOK_IS_NOT, "unknown token 23"},  {TOK_STMT, "unknown token 28"},
        {TOK_IS, "unknown token 68"},      {TOK_ASC, "unknown token 94"},
        {IDENTIFIER, "unknown token 113"}, {-1, "unknown token -1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, QueryParser::getTokenTypeAsStr(c.first).str()) << "type " << c.first;
    }
}

TEST(ParseDriverTest, ParsesAndKeepsTheText) {
    QueryParser parser("space1");
    EXPECT_EQ("space1", parser.getSpaceName().str());
    EXPECT_EQ("", parser.getQueryText().str());
    Core::Ref<FilterSyntax> syntax;
    ASSERT_FALSE(parser.parse(syntax, "a in (1, 2)"));
    EXPECT_EQ("a in (1, 2)", parser.getQueryText().str());
    ASSERT_TRUE(syntax);
    EXPECT_EQ("a in (1, 2)", syntax->getText().str());

    // Walking the tree the way the translation does.
    FilterSyntax::Node* root = syntax->getRoot();
    EXPECT_EQ(static_cast<uint32_t>(TOK_STMT), FilterSyntax::getType(root));
    ASSERT_EQ(1u, FilterSyntax::getChildCount(root));
    FilterSyntax::Node* where = FilterSyntax::getChild(root, 0);
    EXPECT_EQ(static_cast<uint32_t>(TOK_WHERE), FilterSyntax::getType(where));
    FilterSyntax::Node* in = FilterSyntax::getChild(where, 0);
    ASSERT_EQ(3u, FilterSyntax::getChildCount(in));
    FilterSyntax::Node* op = FilterSyntax::getChild(in, 0);
    EXPECT_EQ(static_cast<uint32_t>(TOK_IN), FilterSyntax::getType(op));
    EXPECT_EQ("in", FilterSyntax::getText(op).str());
    EXPECT_EQ(2, FilterSyntax::getCharPosition(op));
    FilterSyntax::Node* list = FilterSyntax::getChild(in, 2);
    EXPECT_EQ("TOK_LIST", FilterSyntax::getText(list).str());
    EXPECT_EQ(2u, FilterSyntax::getChildCount(list));
    EXPECT_EQ(nullptr, FilterSyntax::getChild(list, 2));

    // A failed parse leaves the former result alone.
    EXPECT_TRUE(parser.parse(syntax, "a ="));
    EXPECT_EQ("a in (1, 2)", syntax->getText().str());
    EXPECT_EQ("a =", parser.getQueryText().str());
}

// Lexical and syntax errors: BAD_OPERAND, the message cutting the text at
// the offending character, the frame naming parse.
TEST(ParseDriverTest, ErrorMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    const std::vector<Case> cases = {
        // A character that starts no token, though the rest would parse.
        {"a = 1 # 2", "Error at position: 6\n 'a = 1  ^ # 2 '"},
        {"#", "Error at position: 0\n ' ^ # '"},
        // The lexical error wins over the syntax error before it.
        {"= a #", "Error at position: 4\n '= a  ^ # '"},
        {"a = = 1", "Error at position: 4\n 'a =  ^ = 1 '"},
        // Text after a complete statement.
        {"a = 1) OR b = 2", "Error at position: 5\n 'a = 1 ^ ) OR b = 2 '"},
        // After a literal the choice between a value and a call looks at
        // the next token, and fails on the literal.
        {"x = 1 y", "Error at position: 4\n 'x =  ^ 1 y '"},
        {"SELECT a FROM s t", "Error at position: 16\n 'SELECT a FROM s  ^ t '"},
        // Missing text at the end: the caret after the whole text.
        {"a IN (1", "Error at position: 7\n 'a IN (1 ^  '"},
        {"a =", "Error at position: 3\n 'a = ^  '"},
        // Positions count from the start of the text, across lines.
        {"a = 1\nAND b = = 2", "Error at position: 14\n 'a = 1\nAND b =  ^ = 2 '"},
    };
    for (const Case& c : cases) {
        Core::Ref<Core::Exception> err = parse(c.text);
        ASSERT_TRUE(err) << c.text;
        EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause()) << c.text;
        EXPECT_EQ(c.message, err->getRootMsg().str()) << c.text;
        EXPECT_EQ("parse", err->getTrace()[0]->getFunction().str()) << c.text;
    }
}

// The parser is recursive: depth is bounded on the tokens before it runs.
// Brackets of every kind and prefix operators count; MAX_DEPTH levels pass.
TEST(ParseDriverTest, NestingDepth) {
    struct Case {
        std::string text;
        bool passes;
    };
    const int most = QueryParser::MAX_DEPTH;
    const std::vector<Case> cases = {
        {nested(most, "(", "a", ")"), true},
        {nested(most + 1, "(", "a", ")"), false},
        {nested(most, "f(", "a", ")"), true},
        {nested(most + 1, "f(", "a", ")"), false},
        {nested(most, "- ", "a", ""), true},
        {nested(most + 1, "- ", "a", ""), false},
        {nested(most / 2, "-(", "a", ")"), true},
        {nested(most / 2 + 1, "-(", "a", ")"), false},
        {"a IN " + nested(most + 1, "(", "1", ")"), false},
        // Long flat texts are not deep: each operand ends its prefixes and
        // each bracket closes before the next opens.
        {nested(2000, "(a) OR ", "b", ""), true},
        {nested(2000, "-a - ", "b", ""), true},
    };
    for (const Case& c : cases) {
        Core::Ref<Core::Exception> err = parse(c.text);
        if (c.passes) {
            EXPECT_FALSE(err) << c.text.substr(0, 20) << ": " << err->toString();
        } else {
            ASSERT_TRUE(err) << c.text.substr(0, 20);
            EXPECT_EQ(QueryErrors::BAD_QUERY, err->getRootCause());
            EXPECT_EQ("Filter too deep, use IN clause?", err->getRootMsg().str());
        }
    }
}

// Refused as they are lexed, before the parser recurses.
TEST(ParseDriverTest, DeepTextsFailOnASmallStack) {
    Core::Ref<Core::Exception> brackets;
    Core::Ref<Core::Exception> prefixes;
    onSmallStack([&] {
        brackets = parse(nested(10000, "(", "a", ")"));
        prefixes = parse(nested(10000, "- ", "a", ""));
    });
    ASSERT_TRUE(brackets);
    EXPECT_EQ("Filter too deep, use IN clause?", brackets->getRootMsg().str());
    ASSERT_TRUE(prefixes);
    EXPECT_EQ("Filter too deep, use IN clause?", prefixes->getRootMsg().str());
}

// What one text may cost is bounded as it is lexed: tokens and list
// elements, with a message naming the limit; blanks and comments are free.
TEST(ParseDriverTest, TokenAndListElementLimits) {
    auto list = [](uint32_t elements) {
        std::string text = "a IN (1";
        for (uint32_t i = 1; i < elements; ++i) text += ",1";
        return text + ")";
    };
    EXPECT_FALSE(parse(list(QueryParser::MAX_LIST_ELEMENTS)));
    Core::Ref<Core::Exception> err = parse(list(QueryParser::MAX_LIST_ELEMENTS + 1));
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_QUERY, err->getRootCause());
    EXPECT_EQ("Filter too long: more than " + std::to_string(QueryParser::MAX_LIST_ELEMENTS) +
                  " list elements",
              err->getRootMsg().str());

    // "(a) OR " is four tokens.
    std::string text;
    for (uint32_t i = 0; i + 1 < QueryParser::MAX_TOKENS / 4; ++i) text += "(a) OR ";
    EXPECT_FALSE(parse(text + "b /* " + std::string(1000, '*') + " */"));
    err = parse(text + "(a) OR b");
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_QUERY, err->getRootCause());
    EXPECT_EQ("Filter too long: more than " + std::to_string(QueryParser::MAX_TOKENS) + " tokens",
              err->getRootMsg().str());

    // A lexical error in what was lexed still comes first.
    err = parse("a # " + list(QueryParser::MAX_LIST_ELEMENTS + 1));
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
}

TEST(ParseDriverTest, TextLength) {
    std::string longest(QueryParser::MAX_TEXT_LENGTH, ' ');
    longest.replace(0, 5, "a = 1");
    EXPECT_FALSE(parse(longest));
    Core::Ref<Core::Exception> err = parse(longest + " ");
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_QUERY, err->getRootCause());
    EXPECT_EQ("Filter too long: 262145 bytes, at most 262144", err->getRootMsg().str());
}

// The tree stays readable while the syntax is held, after the parser that
// made it is gone.
TEST(ParseDriverTest, SyntaxOutlivesTheParser) {
    Core::Ref<FilterSyntax> syntax;
    {
        QueryParser parser("driver");
        ASSERT_FALSE(parser.parse(syntax, std::string("SELECT a FROM s WHERE b = 'x'")));
    }
    EXPECT_EQ("(TOK_STMT (TOK_SELECT TOK_NAME (TOK_ID s) (TOK_ID a)) "
              "(TOK_WHERE (TOK_BINARY = (TOK_LITERAL (TOK_ID b)) (TOK_LITERAL (TOK_CHAR 'x')))))",
              FilterSyntax::toStringTree(syntax->getRoot()));
}

TEST(ParseDriverTest, TreeTextCutsDeepNodes) {
    Core::Ref<FilterSyntax> syntax;
    ASSERT_FALSE(parse("(a)", syntax));
    FilterSyntax::Node* root = syntax->getRoot();
    EXPECT_EQ("(TOK_STMT (TOK_WHERE (TOK_GROUP (TOK_LITERAL (TOK_ID a)))))",
              FilterSyntax::toStringTree(root));
    // Inner nodes at the cut depth become {}, leaves stay.
    EXPECT_EQ("(TOK_STMT (TOK_WHERE {}))", FilterSyntax::toStringTree(root, 2));
    EXPECT_EQ("{}", FilterSyntax::toStringTree(root, 0));
    ASSERT_FALSE(parse("*", syntax));
    EXPECT_EQ("*", FilterSyntax::toStringTree(syntax->getRoot(), 0));
}

namespace {

// What a parse gives, as text: the tree, or the error's code and message.
std::string outcome(const std::string& text) {
    Core::Ref<FilterSyntax> syntax;
    Core::Ref<Core::Exception> err = parse(text, syntax);
    if (err) {
        return "error " + err->getRootCause().str() + ": " + err->getRootMsg().str();
    }
    return FilterSyntax::toStringTree(syntax->getRoot());
}

// Texts whose parses leave different things behind in the runtime: lexical
// and syntax errors, a refusal before the parser runs, more tokens than one
// pool of the runtime holds, and the plain forms.
std::vector<std::pair<std::string, std::string>> mixedTexts() {
    std::string longList = "id IN (0";
    for (int i = 1; i < 800; ++i) {
        longList += ", " + std::to_string(i);
    }
    longList += ")";
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::string& text :
         {std::string("a = 1 # 2"), std::string("a = = 1"), std::string("x = 1"),
          nested(301, "(", "a", ")"), std::string("SELECT a, b FROM s WHERE c > 1 ORDER BY a DESC"),
          std::string("a IN (1"), longList, std::string("SET a = 1, b = b + 1 WHERE k = 2"),
          std::string(""), std::string("NOT (a LIKE 'x.*') AND b BETWEEN 1 AND 5")}) {
        texts.emplace_back(text, "");
    }
    return texts;
}

}  // namespace

// Each parse starts clean whatever came before it on the thread: errors
// after errors, a valid text after a refused one, a short text after a
// long one, all give what they give alone; and a syntax still held keeps
// its tree while later parses run.
TEST(ParseDriverTest, ParsesDoNotDependOnEarlierOnes) {
    std::vector<std::pair<std::string, std::string>> texts = mixedTexts();
    for (auto& t : texts) {
        t.second = outcome(t.first);
    }
    EXPECT_EQ("error " + QueryErrors::BAD_OPERAND.str() + ": Error at position: 6\n 'a = 1  ^ # 2 '", texts[0].second);
    EXPECT_EQ("(TOK_STMT (TOK_WHERE (TOK_BINARY = (TOK_LITERAL (TOK_ID x)) (TOK_LITERAL (TOK_INT 1)))))",
              texts[2].second);
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
            // Backwards on the odd rounds, so each text follows others.
            const auto& t = texts[round % 2 ? texts.size() - 1 - i : i];
            EXPECT_EQ(t.second, outcome(t.first)) << t.first.substr(0, 30);
        }
    }

    Core::Ref<FilterSyntax> held;
    ASSERT_FALSE(parse("a = 'x' OR b IN (1, 2)", held));
    const std::string heldTree = FilterSyntax::toStringTree(held->getRoot());
    for (const auto& t : texts) {
        EXPECT_EQ(t.second, outcome(t.first));
        EXPECT_EQ(heldTree, FilterSyntax::toStringTree(held->getRoot()));
    }
    // Two held at once, then released in the order they were made.
    Core::Ref<FilterSyntax> second;
    ASSERT_FALSE(parse("c = 3", second));
    EXPECT_EQ(heldTree, FilterSyntax::toStringTree(held->getRoot()));
    held = nullptr;
    EXPECT_EQ("(TOK_STMT (TOK_WHERE (TOK_BINARY = (TOK_LITERAL (TOK_ID c)) (TOK_LITERAL (TOK_INT 3)))))",
              FilterSyntax::toStringTree(second->getRoot()));
    second = nullptr;
    EXPECT_EQ(texts[2].second, outcome(texts[2].first));
}

// Threads parse at the same time, each with its own parsers, and get what a
// lone parse gets. A syntax made on one thread may be released on another.
TEST(ParseDriverTest, ParsesOnSeveralThreads) {
    std::vector<std::pair<std::string, std::string>> texts = mixedTexts();
    for (auto& t : texts) {
        t.second = outcome(t.first);
    }
    constexpr int THREADS = 6;
    std::vector<int> mismatches(THREADS, 0);
    std::vector<Core::Ref<FilterSyntax>> handedOver(THREADS);
    std::vector<std::thread> threads;
    for (int n = 0; n < THREADS; ++n) {
        threads.emplace_back([&, n] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < texts.size(); ++i) {
                    const auto& t = texts[(i + n + round) % texts.size()];
                    if (outcome(t.first) != t.second) {
                        ++mismatches[n];
                    }
                }
            }
            if (parse("h = " + std::to_string(n), handedOver[n])) {
                ++mismatches[n];
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int n = 0; n < THREADS; ++n) {
        EXPECT_EQ(0, mismatches[n]) << "thread " << n;
        ASSERT_TRUE(handedOver[n]);
        EXPECT_EQ("(TOK_STMT (TOK_WHERE (TOK_BINARY = (TOK_LITERAL (TOK_ID h)) (TOK_LITERAL (TOK_INT " +
                      std::to_string(n) + ")))))",
                  FilterSyntax::toStringTree(handedOver[n]->getRoot()));
    }
}
