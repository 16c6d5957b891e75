#pragma once

// The generated lexer and parser of the filter language, for the few units
// that drive the ANTLR 3 runtime or read the token types of syntax trees.
// Include it last: the runtime and the generated headers define macros with
// ordinary names (HIDDEN, EOF, SELECT, WHERE, the TOK_ names...), and the
// generated headers also define one macro per lexer fragment and for the
// unquoted date and time tokens. Those (single letters such as T, and names
// such as Date or Time) are removed here: no caller needs them, and they
// would break any later template parameter or type of the same name. Their
// numbers stay in SpaceFilterParserTokenNames.
#include "SpaceFilterLexer.h"
#include "SpaceFilterParser.h"

// The parser's table of token names by number, for error texts and tests.
#ifdef __cplusplus
extern "C" {
#endif
extern pANTLR3_UINT8 SpaceFilterParserTokenNames[];
#ifdef __cplusplus
}
#endif

#undef A
#undef B
#undef C
#undef D
#undef E
#undef F
#undef G
#undef H
#undef I
#undef J
#undef K
#undef L
#undef M
#undef N
#undef O
#undef P
#undef Q
#undef R
#undef S
#undef T
#undef U
#undef V
#undef W
#undef X
#undef Y
#undef Z
#undef HexPrefix
#undef HexDigit
#undef IntegerNumber
#undef LongSuffix
#undef NonIntegerNumber
#undef FloatSuffix
#undef DoubleSuffix
#undef Exponent
#undef EscapeSequence
#undef IdentifierStart
#undef IdentifierPart
#undef Date
#undef Time
#undef Datetime
