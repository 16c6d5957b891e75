#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/query/filter/QueryParser.h"
// Last: the runtime and the generated headers define macros.
#include "common/space/query/filter/FilterGrammar.h"

namespace {

// What the lexer makes of a text: its tokens as "NAME=number:text" joined by
// " | " (hidden-channel tokens only when asked for, marked "~"), and the
// number of lexical errors.
struct Lexed {
    std::string tokens;
    unsigned errors = 0;
};

Lexed lex(const std::string& text, bool withHidden = false) {
    static char name[] = "";
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(
        reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(text.data())), ANTLR3_ENC_8BIT,
        static_cast<ANTLR3_UINT32>(text.size()), reinterpret_cast<pANTLR3_UINT8>(name));
    pSpaceFilterLexer lexer = SpaceFilterLexerNew(input);
    lexer->pLexer->rec->displayRecognitionError = &QueryParser::displayRecognitionError;
    pANTLR3_COMMON_TOKEN_STREAM stream = antlr3CommonTokenStreamSourceNew(1025, TOKENSOURCE(lexer));
    stream->tstream->_LT(stream->tstream, 1);

    Lexed out;
    pANTLR3_VECTOR tokens = stream->tokens;
    for (ANTLR3_UINT32 i = 0; i < tokens->size(tokens); ++i) {
        auto* token = static_cast<pANTLR3_COMMON_TOKEN>(tokens->get(tokens, i));
        const bool hidden = token->getChannel(token) == HIDDEN;
        if (hidden && !withHidden) {
            continue;
        }
        const ANTLR3_UINT32 type = token->getType(token);
        pANTLR3_STRING tokenText = token->getText(token);
        if (!out.tokens.empty()) {
            out.tokens += " | ";
        }
        out.tokens += std::string(hidden ? "~" : "") +
                      reinterpret_cast<const char*>(SpaceFilterParserTokenNames[type]) + "=" +
                      std::to_string(type) + ":" +
                      std::string(reinterpret_cast<const char*>(tokenText->chars), tokenText->len);
    }
    out.errors = lexer->pLexer->rec->state->errorCount;

    stream->free(stream);
    lexer->free(lexer);
    input->close(input);
    return out;
}

struct LexCase {
    const char* text;
    const char* tokens;
    unsigned errors;
};

void expectLexes(const std::vector<LexCase>& cases, bool withHidden = false) {
    for (const LexCase& c : cases) {
        Lexed lexed = lex(c.text, withHidden);
        EXPECT_EQ(c.tokens, lexed.tokens) << "text: " << c.text;
        EXPECT_EQ(c.errors, lexed.errors) << "text: " << c.text;
    }
}

}  // namespace

// The numbering is shared by lexer, parser, syntax trees and the token-type
// descriptions of error messages: every name at its number.
TEST(LexerTest, TokenNumbering) {
    const std::vector<std::string> names = {
        "<invalid>", "<EOR>", "<DOWN>", "<UP>",
        // 4-33: node types of syntax trees
        "TOK_DATE", "TOK_DATETIME", "TOK_TIME", "TOK_STRING", "TOK_CHAR", "TOK_BOOL", "TOK_INT",
        "TOK_HEX", "TOK_LONG", "TOK_FLOAT", "TOK_DOUBLE", "TOK_ID", "TOK_UNARY", "TOK_BINARY",
        "TOK_TRINARY", "TOK_METHOD", "TOK_LITERAL", "TOK_LIST", "TOK_GROUP", "TOK_IS_NOT",
        "TOK_NOT_LIKE", "TOK_NOT_BETWEEN", "TOK_NOT_IN", "TOK_NAME", "TOK_STMT", "TOK_UPDATE",
        "TOK_SELECT", "TOK_WHERE", "TOK_ORDERBY", "TOK_ORDER_DIR",
        // 34-61: letter and keyword fragments
        "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
        "S", "T", "U", "V", "W", "X", "Y", "Z", "TOK_TRUE", "TOK_FALSE",
        // 62-101: keywords and operators
        "TOK_NULL", "TOK_ABS", "TOK_NOT", "TOK_IN", "TOK_BETWEEN", "TOK_LIKE", "TOK_IS",
        "TOK_DTSEP", "TOK_GMTSEP", "TOK_COMMA", "TOK_LP", "TOK_RP", "TOK_DOT", "TOK_COLON",
        "TOK_MINUS", "TOK_PLUS", "TOK_EQ", "TOK_MOD", "TOK_NEQ", "TOK_DQUOTE", "TOK_SQUOTE",
        "TOK_GT", "TOK_GTE", "TOK_LT", "TOK_LTE", "TOK_AND", "TOK_OR", "TOK_NAND", "TOK_NOR",
        "TOK_CONCAT", "TOK_SLASH", "TOK_STAR", "TOK_ASC", "TOK_DESC", "SELECT", "SET", "ORDER",
        "BY", "WHERE", "FROM",
        // 102-113: literals and identifiers
        "BOOLEANLITERAL", "STRINGLITERAL", "INTLITERAL", "HEXLITERAL", "LONGLITERAL",
        "FLOATLITERAL", "DOUBLELITERAL", "CHARLITERAL", "DATELITERAL", "TIMELITERAL",
        "DATETIMELITERAL", "IDENTIFIER",
        // 114-130: hidden-channel tokens, fragments, unquoted dates and times
        "MULTILINE_C", "SINGLELINE_C", "WS", "HexPrefix", "HexDigit", "IntegerNumber",
        "LongSuffix", "NonIntegerNumber", "FloatSuffix", "DoubleSuffix", "Exponent",
        "EscapeSequence", "Date", "Time", "Datetime", "IdentifierStart", "IdentifierPart"};
    ASSERT_EQ(131u, names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], reinterpret_cast<const char*>(SpaceFilterParserTokenNames[i]))
            << "token " << i;
    }
    // The generated names the other units use carry the same numbers.
    EXPECT_EQ(28, TOK_STMT);
    EXPECT_EQ(93, TOK_STAR);
    EXPECT_EQ(113, IDENTIFIER);
}

TEST(LexerTest, GrammarFileName) {
    static char name[] = "";
    static char text[] = "a";
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(text),
                                                       ANTLR3_ENC_8BIT, 1,
                                                       reinterpret_cast<pANTLR3_UINT8>(name));
    pSpaceFilterLexer lexer = SpaceFilterLexerNew(input);
    pANTLR3_COMMON_TOKEN_STREAM stream = antlr3CommonTokenStreamSourceNew(1025, TOKENSOURCE(lexer));
    pSpaceFilterParser parser = SpaceFilterParserNew(stream);
    EXPECT_STREQ("SpaceFilter.g", lexer->getGrammarFileName());
    EXPECT_STREQ("SpaceFilter.g", parser->getGrammarFileName());
    parser->free(parser);
    stream->free(stream);
    lexer->free(lexer);
    input->close(input);
}

TEST(LexerTest, KeywordsInAnyCase) {
    expectLexes({
        {"SELECT select SeLeCt", "SELECT=96:SELECT | SELECT=96:select | SELECT=96:SeLeCt", 0},
        {"selectx nullx", "IDENTIFIER=113:selectx | IDENTIFIER=113:nullx", 0},
        {"true TRUE True false",
         "BOOLEANLITERAL=102:true | BOOLEANLITERAL=102:TRUE | BOOLEANLITERAL=102:True | "
         "BOOLEANLITERAL=102:false",
         0},
        {"null NULL nUlL", "TOK_NULL=62:null | TOK_NULL=62:NULL | TOK_NULL=62:nUlL", 0},
        {"set order by where from asc desc",
         "SET=97:set | ORDER=98:order | BY=99:by | WHERE=100:where | FROM=101:from | "
         "TOK_ASC=94:asc | TOK_DESC=95:desc",
         0},
        {"abs not in between like is and or nand nor",
         "TOK_ABS=63:abs | TOK_NOT=64:not | TOK_IN=65:in | TOK_BETWEEN=66:between | "
         "TOK_LIKE=67:like | TOK_IS=68:is | TOK_AND=87:and | TOK_OR=88:or | TOK_NAND=89:nand | "
         "TOK_NOR=90:nor",
         0},
        // T and Z only in upper case, GMT in any case; longer words are names.
        {"T Z gmt", "TOK_DTSEP=69:T | TOK_GMTSEP=70:Z | TOK_GMTSEP=70:gmt", 0},
        {"t z T1 ZZ Gmtx",
         "IDENTIFIER=113:t | IDENTIFIER=113:z | IDENTIFIER=113:T1 | IDENTIFIER=113:ZZ | "
         "IDENTIFIER=113:Gmtx",
         0},
    });
}

TEST(LexerTest, IdentifiersAndOperators) {
    expectLexes({
        // The minus sign continues a name; before digits it belongs to them.
        {"a-b x--5 x-", "IDENTIFIER=113:a-b | IDENTIFIER=113:x--5 | IDENTIFIER=113:x-", 0},
        {"x -1", "IDENTIFIER=113:x | INTLITERAL=104:-1", 0},
        {"x - 5", "IDENTIFIER=113:x | TOK_MINUS=76:- | INTLITERAL=104:5", 0},
        {"a_b A1 $ $ttl", "IDENTIFIER=113:a_b | IDENTIFIER=113:A1 | IDENTIFIER=113:$ | IDENTIFIER=113:$ttl", 0},
        {"<> != || <= >= < > = % / * + , ( ) . :",
         "TOK_NEQ=80:<> | TOK_NEQ=80:!= | TOK_CONCAT=91:|| | TOK_LTE=86:<= | TOK_GTE=84:>= | "
         "TOK_LT=85:< | TOK_GT=83:> | TOK_EQ=78:= | TOK_MOD=79:% | TOK_SLASH=92:/ | "
         "TOK_STAR=93:* | TOK_PLUS=77:+ | TOK_COMMA=71:, | TOK_LP=72:( | TOK_RP=73:) | "
         "TOK_DOT=74:. | TOK_COLON=75::",
         0},
        {"--5", "TOK_MINUS=76:- | INTLITERAL=104:-5", 0},
    });
}

TEST(LexerTest, Numbers) {
    expectLexes({
        {"42 007 -42", "INTLITERAL=104:42 | INTLITERAL=104:007 | INTLITERAL=104:-42", 0},
        {"42L 42l", "LONGLITERAL=106:42L | LONGLITERAL=106:42l", 0},
        {"42f -1.5F", "FLOATLITERAL=107:42f | FLOATLITERAL=107:-1.5F", 0},
        {"42d 4.2 1. .5 1e3 1.5e-3d -.5",
         "DOUBLELITERAL=108:42d | DOUBLELITERAL=108:4.2 | DOUBLELITERAL=108:1. | "
         "DOUBLELITERAL=108:.5 | DOUBLELITERAL=108:1e3 | DOUBLELITERAL=108:1.5e-3d | "
         "DOUBLELITERAL=108:-.5",
         0},
        {"0x1F 0XabC", "HEXLITERAL=105:0x1F | HEXLITERAL=105:0XabC", 0},
        {"0x1fL", "HEXLITERAL=105:0x1f | IDENTIFIER=113:L", 0},
        {"0x1.8p1 -0x1p2", "DOUBLELITERAL=108:0x1.8p1 | DOUBLELITERAL=108:-0x1p2", 0},
        {"1a", "INTLITERAL=104:1 | IDENTIFIER=113:a", 0},
        {"1..2", "DOUBLELITERAL=108:1. | DOUBLELITERAL=108:.2", 0},
    });
}

TEST(LexerTest, StringsAndCharacters) {
    expectLexes({
        {"'a' '\\'", "CHARLITERAL=109:'a' | CHARLITERAL=109:'\\'", 0},
        {"'ab' '' \"\" \"x'y\"",
         "STRINGLITERAL=103:'ab' | STRINGLITERAL=103:'' | STRINGLITERAL=103:\"\" | "
         "STRINGLITERAL=103:\"x'y\"",
         0},
        {"'it''s'", "STRINGLITERAL=103:'it' | CHARLITERAL=109:'s'", 0},
        {"$$x$$ $$a'b\"c$$", "STRINGLITERAL=103:$$x$$ | STRINGLITERAL=103:$$a'b\"c$$", 0},
        // A text opening with $$ is a string up to the next $$ unless the
        // name characters run to the very end of the input.
        {"$$ab$$c x", "STRINGLITERAL=103:$$ab$$ | IDENTIFIER=113:c | IDENTIFIER=113:x", 0},
        {"$$ab$$c", "IDENTIFIER=113:$$ab$$c", 0},
        {"$$abc", "IDENTIFIER=113:$$abc", 0},
        {"'", "TOK_SQUOTE=82:'", 0},
    });
}

TEST(LexerTest, DatesAndTimes) {
    expectLexes({
        {"'2010-01-05' '2010-1-5' '-10-01-05'",
         "DATELITERAL=110:'2010-01-05' | DATELITERAL=110:'2010-1-5' | DATELITERAL=110:'-10-01-05'",
         0},
        {"'12:30:00' '12:30:00.5Z' '12:30:00gmt'",
         "TIMELITERAL=111:'12:30:00' | TIMELITERAL=111:'12:30:00.5Z' | "
         "TIMELITERAL=111:'12:30:00gmt'",
         0},
        {"'2010-01-05T10:00:00' '2010-01-05T10:00:00.123Z'",
         "DATETIMELITERAL=112:'2010-01-05T10:00:00' | "
         "DATETIMELITERAL=112:'2010-01-05T10:00:00.123Z'",
         0},
        // Anything else between quotes is a string.
        {"'2010-01-05 10:00:00' '2010-01-05t10:00:00' '12:30' '12:30:00 GMT'",
         "STRINGLITERAL=103:'2010-01-05 10:00:00' | STRINGLITERAL=103:'2010-01-05t10:00:00' | "
         "STRINGLITERAL=103:'12:30' | STRINGLITERAL=103:'12:30:00 GMT'",
         0},
        // Unquoted forms are tokens of their own that no rule accepts.
        {"2010-01-05 12:30:00 2010-01-05T10:00:00 1-2-3",
         "Date=126:2010-01-05 | Time=127:12:30:00 | Datetime=128:2010-01-05T10:00:00 | "
         "Date=126:1-2-3",
         0},
    });
}

TEST(LexerTest, CommentsAndWhiteSpaceAreHidden) {
    expectLexes(
        {
            {"a/**/b", "IDENTIFIER=113:a | ~MULTILINE_C=114:/**/ | IDENTIFIER=113:b", 0},
            // Block comments do not nest.
            {"/* a /* b */x", "~MULTILINE_C=114:/* a /* b */ | IDENTIFIER=113:x", 0},
            {"a // c\r\nb", "IDENTIFIER=113:a | ~WS=116:  | ~SINGLELINE_C=115:// c\r\n | IDENTIFIER=113:b", 0},
            {"a //c", "IDENTIFIER=113:a | ~WS=116:  | ~SINGLELINE_C=115://c", 0},
            // One token per white-space character.
            {"\t\n\f", "~WS=116:\t | ~WS=116:\n | ~WS=116:\f", 0},
        },
        true);
    // Without the hidden channel the parser sees only the names.
    expectLexes({{"a /* x */ // y\n b", "IDENTIFIER=113:a | IDENTIFIER=113:b", 0}});
}

// A lexical error is counted, the bad text dropped, and lexing goes on.
TEST(LexerTest, LexicalErrors) {
    expectLexes({
        {"a # b", "IDENTIFIER=113:a | IDENTIFIER=113:b", 1},
        {"_x", "IDENTIFIER=113:x", 1},
        // A rule failing part-way drops what it read, the character it
        // failed at and the one after.
        {"a ! b c", "IDENTIFIER=113:a | IDENTIFIER=113:c", 1},
        {"a | b c", "IDENTIFIER=113:a | IDENTIFIER=113:c", 1},
        {"caf\xc3\xa9", "IDENTIFIER=113:caf", 2},
        // Digits then a minus sign commit to a date: only the 3 is dropped.
        {"3-5", "INTLITERAL=104:-5", 1},
        {"12:30", "", 1},
        // Where the token choice itself fails, only one character goes.
        {"0x", "IDENTIFIER=113:x", 1},
        {"1e", "IDENTIFIER=113:e", 1},
        {"-0x1F", "HEXLITERAL=105:0x1F", 1},
        {"$$$$ x", "IDENTIFIER=113:$ | IDENTIFIER=113:x", 1},
        {"\"abc", "", 1},
        {"/* open", "", 1},
        // An unterminated quote before one letter at the end loses the quote.
        {"'a", "IDENTIFIER=113:a", 1},
    });
}
