#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/query/filter/QueryParser.h"
// Last: the runtime and the generated headers define macros.
#include "common/space/query/filter/FilterGrammar.h"

namespace {

// The tree of a text in nested form, or "error: " and the message.
std::string tree(const char* text) {
    QueryParser parser("grammar");
    Core::Ref<FilterSyntax> syntax;
    Core::Ref<Core::Exception> err = parser.parse(syntax, text);
    if (err) {
        return "error: " + err->getRootMsg().str();
    }
    return FilterSyntax::toStringTree(syntax->getRoot());
}

struct TreeCase {
    const char* text;
    const char* tree;
};

void expectTrees(const std::vector<TreeCase>& cases) {
    for (const TreeCase& c : cases) {
        EXPECT_EQ(c.tree, tree(c.text)) << "text: " << c.text;
    }
}

bool refused(const char* text) {
    return tree(text).rfind("error: ", 0) == 0;
}

}  // namespace

TEST(GrammarTest, StatementForms) {
    expectTrees({
        {"", "TOK_STMT"},
        {" /* only */ // comments\n", "TOK_STMT"},
        {"*", "*"},
        {"x = 1", "(TOK_STMT (TOK_WHERE (TOK_BINARY = (TOK_LITERAL (TOK_ID x)) (TOK_LITERAL (TOK_INT 1)))))"},
        {"WHERE x = 1", "(TOK_STMT (TOK_WHERE (TOK_BINARY = (TOK_LITERAL (TOK_ID x)) (TOK_LITERAL (TOK_INT 1)))))"},
        {"SELECT a, b FROM s WHERE c > 1 ORDER BY a DESC",
         "(TOK_STMT (TOK_SELECT TOK_NAME (TOK_ID s) (TOK_ID a) (TOK_ID b)) "
         "(TOK_WHERE (TOK_BINARY > (TOK_LITERAL (TOK_ID c)) (TOK_LITERAL (TOK_INT 1)))) "
         "(TOK_ORDERBY (TOK_ID a) (TOK_ORDER_DIR DESC)))"},
        {"select a b", "(TOK_STMT (TOK_SELECT (TOK_ID a) (TOK_ID b)))"},
        {"SELECT a, FROM 'my space'", "(TOK_STMT (TOK_SELECT TOK_NAME (TOK_STRING 'my space') (TOK_ID a)))"},
        {"ORDER BY a, b asc", "(TOK_STMT (TOK_ORDERBY (TOK_ID a) (TOK_ID b) (TOK_ORDER_DIR asc)))"},
        {"k = 2 order by k",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY = (TOK_LITERAL (TOK_ID k)) (TOK_LITERAL (TOK_INT 2)))) "
         "(TOK_ORDERBY (TOK_ID k)))"},
        {"SET a = 1, b = b + 1 WHERE k = 2",
         "(TOK_UPDATE (TOK_UPDATE (TOK_ID a (TOK_LITERAL (TOK_INT 1))) "
         "(TOK_ID b (TOK_BINARY + (TOK_LITERAL (TOK_ID b)) (TOK_LITERAL (TOK_INT 1))))) "
         "(TOK_WHERE (TOK_BINARY = (TOK_LITERAL (TOK_ID k)) (TOK_LITERAL (TOK_INT 2)))))"},
        {"set $ttl = 5", "(TOK_UPDATE (TOK_UPDATE (TOK_ID $ttl (TOK_LITERAL (TOK_INT 5)))))"},
    });
}

TEST(GrammarTest, Literals) {
    expectTrees({
        {"a = -42", "(TOK_STMT (TOK_WHERE (TOK_BINARY = (TOK_LITERAL (TOK_ID a)) (TOK_LITERAL (TOK_INT -42)))))"},
        {"0x1F", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_HEX 0x1F))))"},
        {"42L", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_LONG 42L))))"},
        {"1.5F", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_FLOAT 1.5F))))"},
        {"1.5", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_DOUBLE 1.5))))"},
        {"True", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_BOOL True))))"},
        {"'a'", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_CHAR 'a'))))"},
        {"'ab'", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_STRING 'ab'))))"},
        {"'2010-01-05'", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_DATE '2010-01-05'))))"},
        {"'10:00:00Z'", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_TIME '10:00:00Z'))))"},
        {"'2010-01-05T10:00:00'", "(TOK_STMT (TOK_WHERE (TOK_LITERAL (TOK_DATETIME '2010-01-05T10:00:00'))))"},
        {"x IS NULL", "(TOK_STMT (TOK_WHERE (TOK_BINARY IS (TOK_LITERAL (TOK_ID x)) (TOK_LITERAL NULL))))"},
    });
}

TEST(GrammarTest, OperatorForms) {
    expectTrees({
        {"a <> 5", "(TOK_STMT (TOK_WHERE (TOK_BINARY <> (TOK_LITERAL (TOK_ID a)) (TOK_LITERAL (TOK_INT 5)))))"},
        {"a BETWEEN 1 AND 5",
         "(TOK_STMT (TOK_WHERE (TOK_TRINARY BETWEEN (TOK_LITERAL (TOK_ID a)) (TOK_LITERAL (TOK_INT 1)) "
         "(TOK_LITERAL (TOK_INT 5)))))"},
        {"a not between 1 and 5",
         "(TOK_STMT (TOK_WHERE (TOK_TRINARY TOK_NOT_BETWEEN (TOK_LITERAL (TOK_ID a)) (TOK_LITERAL (TOK_INT 1)) "
         "(TOK_LITERAL (TOK_INT 5)))))"},
        {"a in (1, 2)",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY in (TOK_LITERAL (TOK_ID a)) "
         "(TOK_LIST (TOK_LITERAL (TOK_INT 1)) (TOK_LITERAL (TOK_INT 2))))))"},
        {"a NOT IN (1, 2)",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY TOK_NOT_IN (TOK_LITERAL (TOK_ID a)) "
         "(TOK_LIST (TOK_LITERAL (TOK_INT 1)) (TOK_LITERAL (TOK_INT 2))))))"},
        // Each IN list holds only its own values.
        {"a IN (1) IN (2)",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY IN (TOK_BINARY IN (TOK_LITERAL (TOK_ID a)) "
         "(TOK_LIST (TOK_LITERAL (TOK_INT 1)))) (TOK_LIST (TOK_LITERAL (TOK_INT 2))))))"},
        {"a NOT LIKE p",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY TOK_NOT_LIKE (TOK_LITERAL (TOK_ID a)) (TOK_LITERAL (TOK_ID p)))))"},
        {"a IS NOT NULL", "(TOK_STMT (TOK_WHERE (TOK_BINARY TOK_IS_NOT (TOK_LITERAL (TOK_ID a)) (TOK_LITERAL NULL))))"},
        {"ABS(a)", "(TOK_STMT (TOK_WHERE (TOK_UNARY ABS (TOK_GROUP (TOK_LITERAL (TOK_ID a))))))"},
        {"- 5", "(TOK_STMT (TOK_WHERE (TOK_UNARY - (TOK_LITERAL (TOK_INT 5)))))"},
        {"- -a", "(TOK_STMT (TOK_WHERE (TOK_UNARY - (TOK_UNARY - (TOK_LITERAL (TOK_ID a))))))"},
        {"NOT (a = 1)",
         "(TOK_STMT (TOK_WHERE (TOK_UNARY NOT (TOK_GROUP (TOK_BINARY = (TOK_LITERAL (TOK_ID a)) "
         "(TOK_LITERAL (TOK_INT 1)))))))"},
        {"f()", "(TOK_STMT (TOK_WHERE (TOK_METHOD (TOK_ID f) TOK_LIST)))"},
        {"f(1, a)",
         "(TOK_STMT (TOK_WHERE (TOK_METHOD (TOK_ID f) (TOK_LIST (TOK_LITERAL (TOK_INT 1)) (TOK_LITERAL (TOK_ID a))))))"},
        {"a || 'x'", "(TOK_STMT (TOK_WHERE (TOK_BINARY || (TOK_LITERAL (TOK_ID a)) (TOK_LITERAL (TOK_CHAR 'x')))))"},
    });
}

// Binding from loosest to tightest: OR, AND, comparisons, + - ||, * / %,
// then the IN, BETWEEN, LIKE and IS suffixes, prefix operators, NOT.
TEST(GrammarTest, PrecedenceAndGrouping) {
    expectTrees({
        {"a NAND b NOR c",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY NOR (TOK_BINARY NAND (TOK_LITERAL (TOK_ID a)) "
         "(TOK_LITERAL (TOK_ID b))) (TOK_LITERAL (TOK_ID c)))))"},
        {"a OR b AND c",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY OR (TOK_LITERAL (TOK_ID a)) (TOK_BINARY AND "
         "(TOK_LITERAL (TOK_ID b)) (TOK_LITERAL (TOK_ID c))))))"},
        {"a - b - c",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY - (TOK_BINARY - (TOK_LITERAL (TOK_ID a)) "
         "(TOK_LITERAL (TOK_ID b))) (TOK_LITERAL (TOK_ID c)))))"},
        {"a + b * c",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY + (TOK_LITERAL (TOK_ID a)) (TOK_BINARY * "
         "(TOK_LITERAL (TOK_ID b)) (TOK_LITERAL (TOK_ID c))))))"},
        {"a * b IN (1)",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY * (TOK_LITERAL (TOK_ID a)) (TOK_BINARY IN "
         "(TOK_LITERAL (TOK_ID b)) (TOK_LIST (TOK_LITERAL (TOK_INT 1)))))))"},
        {"a BETWEEN 1 AND 2 AND b = 3",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY AND (TOK_TRINARY BETWEEN (TOK_LITERAL (TOK_ID a)) "
         "(TOK_LITERAL (TOK_INT 1)) (TOK_LITERAL (TOK_INT 2))) (TOK_BINARY = (TOK_LITERAL (TOK_ID b)) "
         "(TOK_LITERAL (TOK_INT 3))))))"},
        {"a BETWEEN 1 AND 2 + 3",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY + (TOK_TRINARY BETWEEN (TOK_LITERAL (TOK_ID a)) "
         "(TOK_LITERAL (TOK_INT 1)) (TOK_LITERAL (TOK_INT 2))) (TOK_LITERAL (TOK_INT 3)))))"},
        {"NOT a = 1",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY = (TOK_UNARY NOT (TOK_LITERAL (TOK_ID a))) (TOK_LITERAL (TOK_INT 1)))))"},
        {"NOT (NOT a)",
         "(TOK_STMT (TOK_WHERE (TOK_UNARY NOT (TOK_GROUP (TOK_UNARY NOT (TOK_LITERAL (TOK_ID a)))))))"},
        {"a < b < c",
         "(TOK_STMT (TOK_WHERE (TOK_BINARY < (TOK_BINARY < (TOK_LITERAL (TOK_ID a)) "
         "(TOK_LITERAL (TOK_ID b))) (TOK_LITERAL (TOK_ID c)))))"},
    });
}

TEST(GrammarTest, SyntaxErrors) {
    for (const char* text : {
             "SELECT * FROM s",  // the select list takes names only
             "NOT NOT a", "NOT -a", "a IN ()", "(a, b)", "a NOT b",
             "a -1",        // -1 is one literal: two operands in a row
             "2010-01-05",  // unquoted dates are no literal
             "SET", "SET a", "ORDER BY", "a =", "a = (1", "f(1,)",
             // Text after a complete statement.
             "a = 1) OR b = 2", "SELECT a FROM s t", "SET a = 1 ORDER BY a", "* *", "x = 1 x",
         }) {
        EXPECT_TRUE(refused(text)) << "text: " << text << " gives " << tree(text);
    }
}
