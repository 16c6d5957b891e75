// The filter language: filter conditions, queries and updates.
//
// ANTLR 3 numbers tokens in the order in which the file first names them,
// and the lexer tries its rules in the order of definition. Both orders are
// part of the language (the syntax trees carry the numbers, the rule order
// settles ties between tokens), so keep every rule where it stands: the
// tokens section, the letter fragments, the keyword and operator tokens, the
// parser rules (whose value rules name the literal tokens first), then the
// remaining lexer rules.
grammar SpaceFilter;

options {
    language = C;
    output = AST;
    ASTLabelType = pANTLR3_BASE_TREE;
    tokenVocab = SpaceFilterVocab;
}

// Node types of the syntax trees; the lexer never produces them.
tokens {
    TOK_DATE;
    TOK_DATETIME;
    TOK_TIME;
    TOK_STRING;
    TOK_CHAR;
    TOK_BOOL;
    TOK_INT;
    TOK_HEX;
    TOK_LONG;
    TOK_FLOAT;
    TOK_DOUBLE;
    TOK_ID;
    TOK_UNARY;
    TOK_BINARY;
    TOK_TRINARY;
    TOK_METHOD;
    TOK_LITERAL;
    TOK_LIST;
    TOK_GROUP;
    TOK_IS_NOT;
    TOK_NOT_LIKE;
    TOK_NOT_BETWEEN;
    TOK_NOT_IN;
    TOK_NAME;
    TOK_STMT;
    TOK_UPDATE;
    TOK_SELECT;
    TOK_WHERE;
    TOK_ORDERBY;
    TOK_ORDER_DIR;
}

// Keywords are spelled with these, so they match in any mix of case.
fragment A : 'A' | 'a' ;
fragment B : 'B' | 'b' ;
fragment C : 'C' | 'c' ;
fragment D : 'D' | 'd' ;
fragment E : 'E' | 'e' ;
fragment F : 'F' | 'f' ;
fragment G : 'G' | 'g' ;
fragment H : 'H' | 'h' ;
fragment I : 'I' | 'i' ;
fragment J : 'J' | 'j' ;
fragment K : 'K' | 'k' ;
fragment L : 'L' | 'l' ;
fragment M : 'M' | 'm' ;
fragment N : 'N' | 'n' ;
fragment O : 'O' | 'o' ;
fragment P : 'P' | 'p' ;
fragment Q : 'Q' | 'q' ;
fragment R : 'R' | 'r' ;
fragment S : 'S' | 's' ;
fragment T : 'T' | 't' ;
fragment U : 'U' | 'u' ;
fragment V : 'V' | 'v' ;
fragment W : 'W' | 'w' ;
fragment X : 'X' | 'x' ;
fragment Y : 'Y' | 'y' ;
fragment Z : 'Z' | 'z' ;

fragment TOK_TRUE : T R U E ;
fragment TOK_FALSE : F A L S E ;

TOK_NULL : N U L L ;
TOK_ABS : A B S ;
TOK_NOT : N O T ;
TOK_IN : I N ;
TOK_BETWEEN : B E T W E E N ;
TOK_LIKE : L I K E ;
TOK_IS : I S ;
// The date-time separator and the zone mark are case-sensitive but GMT.
TOK_DTSEP : 'T' ;
TOK_GMTSEP : G M T | 'Z' ;
TOK_COMMA : ',' ;
TOK_LP : '(' ;
TOK_RP : ')' ;
TOK_DOT : '.' ;
TOK_COLON : ':' ;
TOK_MINUS : '-' ;
TOK_PLUS : '+' ;
TOK_EQ : '=' ;
TOK_MOD : '%' ;
TOK_NEQ : '!=' | '<>' ;
TOK_DQUOTE : '"' ;
TOK_SQUOTE : '\'' ;
TOK_GT : '>' ;
TOK_GTE : '>=' ;
TOK_LT : '<' ;
TOK_LTE : '<=' ;
TOK_AND : A N D ;
TOK_OR : O R ;
TOK_NAND : N A N D ;
TOK_NOR : N O R ;
TOK_CONCAT : '||' ;
TOK_SLASH : '/' ;
TOK_STAR : '*' ;
TOK_ASC : A S C ;
TOK_DESC : D E S C ;
SELECT : S E L E C T ;
SET : S E T ;
ORDER : O R D E R ;
BY : B Y ;
WHERE : W H E R E ;
FROM : F R O M ;

// ---- Statements ------------------------------------------------------------

// The form is chosen by the first token. Every form must reach the end of
// the input: text after a complete statement is an error, not ignored.
statement
    : selectStmt? (WHERE whereStmt)? orderStmt? EOF
        -> ^(TOK_STMT selectStmt? whereStmt? orderStmt?)
    | whereStmt orderStmt? EOF
        -> ^(TOK_STMT whereStmt orderStmt?)
    | updateStmt (WHERE whereStmt)? EOF
        -> ^(TOK_UPDATE updateStmt whereStmt?)
    | TOK_STAR EOF
        -> TOK_STAR
    ;

// TOK_NAME is a marker: the space name is its next sibling, not its child.
selectStmt
    : SELECT stringlist (FROM spaceName)?
        -> ^(TOK_SELECT (TOK_NAME spaceName)? stringlist)
    ;

orderStmt
    : ORDER BY stringlist orderdir?
        -> ^(TOK_ORDERBY stringlist orderdir?)
    ;

whereStmt
    : expression
        -> ^(TOK_WHERE expression)
    ;

spaceName
    : idVal
    | stringVal
    ;

updateStmt
    : SET update (TOK_COMMA update)*
        -> ^(TOK_UPDATE update+)
    ;

// The name's subtree becomes the root: ^(TOK_ID IDENTIFIER value).
update
    : idVal TOK_EQ expression
        -> ^(idVal expression)
    ;

// ---- Expressions, loosest binding first -------------------------------------

expression
    : orExpr
    ;

orExpr
    : (andExpr -> andExpr)
      ( (op=TOK_OR | op=TOK_NOR) r=andExpr
        -> ^(TOK_BINARY $op $orExpr $r)
      )*
    ;

andExpr
    : (relation -> relation)
      ( (op=TOK_AND | op=TOK_NAND) r=relation
        -> ^(TOK_BINARY $op $andExpr $r)
      )*
    ;

relation
    : (add -> add)
      ( op=relOp r=add
        -> ^(TOK_BINARY $op $relation $r)
      )*
    ;

add
    : (mult -> mult)
      ( op=addOp r=mult
        -> ^(TOK_BINARY $op $add $r)
      )*
    ;

mult
    : (inExpr -> inExpr)
      ( op=multOp r=inExpr
        -> ^(TOK_BINARY $op $mult $r)
      )*
    ;

// Each suffix's list is a rule of its own, so that a second suffix
// («a IN (1) IN (2)») holds only its own values.
inExpr
    : (btwExp -> btwExp)
      ( op=TOK_IN l=inList
        -> ^(TOK_BINARY $op $inExpr $l)
      | TOK_NOT TOK_IN l=inList
        -> ^(TOK_BINARY TOK_NOT_IN $inExpr $l)
      )*
    ;

inList
    : TOK_LP expression (TOK_COMMA expression)* TOK_RP
        -> ^(TOK_LIST expression+)
    ;

// The bounds are unary operands: «a BETWEEN 1 AND 2 AND b = 3» is an AND.
btwExp
    : (likeExp -> likeExp)
      ( op=TOK_BETWEEN lo=unary TOK_AND hi=unary
        -> ^(TOK_TRINARY $op $btwExp $lo $hi)
      | TOK_NOT TOK_BETWEEN lo=unary TOK_AND hi=unary
        -> ^(TOK_TRINARY TOK_NOT_BETWEEN $btwExp $lo $hi)
      )*
    ;

likeExp
    : (isExp -> isExp)
      ( op=TOK_LIKE p=primitive
        -> ^(TOK_BINARY $op $likeExp $p)
      | TOK_NOT TOK_LIKE p=primitive
        -> ^(TOK_BINARY TOK_NOT_LIKE $likeExp $p)
      )*
    ;

isExp
    : (unary -> unary)
      ( op=TOK_IS p=primitive
        -> ^(TOK_BINARY $op $isExp $p)
      | TOK_IS TOK_NOT p=primitive
        -> ^(TOK_BINARY TOK_IS_NOT $isExp $p)
      )*
    ;

unary
    : negation
    | op=unaryOp u=unary
        -> ^(TOK_UNARY $op $u)
    ;

// NOT applies to one primitive: «NOT a = 1» is (NOT a) = 1.
negation
    : primitive
    | op=TOK_NOT p=primitive
        -> ^(TOK_UNARY $op $p)
    ;

// A literal followed by an opening parenthesis is a call; which names are
// functions is for the translation to say.
primitive
    : literal
        -> ^(TOK_LITERAL literal)
    | literal TOK_LP (expression (TOK_COMMA expression)*)? TOK_RP
        -> ^(TOK_METHOD literal ^(TOK_LIST expression*))
    | TOK_LP expression TOK_RP
        -> ^(TOK_GROUP expression)
    ;

// ---- Operators, values and names --------------------------------------------

unaryOp
    : TOK_ABS | TOK_MINUS | TOK_PLUS
    ;

multOp
    : TOK_MOD | TOK_SLASH | TOK_STAR
    ;

addOp
    : TOK_MINUS | TOK_PLUS | TOK_CONCAT
    ;

relOp
    : TOK_EQ | TOK_NEQ | TOK_GT | TOK_GTE | TOK_LT | TOK_LTE
    ;

// A negative number is one token, so a literal has no sign of its own.
literal
    : datetimeVal
    | dateVal
    | timeVal
    | charVal
    | stringVal
    | booleanVal
    | integerVal
    | hexVal
    | longVal
    | floatVal
    | doubleVal
    | idVal
    | TOK_NULL
    ;

booleanVal : BOOLEANLITERAL -> ^(TOK_BOOL BOOLEANLITERAL) ;
stringVal : STRINGLITERAL -> ^(TOK_STRING STRINGLITERAL) ;
integerVal : INTLITERAL -> ^(TOK_INT INTLITERAL) ;
hexVal : HEXLITERAL -> ^(TOK_HEX HEXLITERAL) ;
longVal : LONGLITERAL -> ^(TOK_LONG LONGLITERAL) ;
floatVal : FLOATLITERAL -> ^(TOK_FLOAT FLOATLITERAL) ;
doubleVal : DOUBLELITERAL -> ^(TOK_DOUBLE DOUBLELITERAL) ;
charVal : CHARLITERAL -> ^(TOK_CHAR CHARLITERAL) ;
dateVal : DATELITERAL -> ^(TOK_DATE DATELITERAL) ;
timeVal : TIMELITERAL -> ^(TOK_TIME TIMELITERAL) ;
datetimeVal : DATETIMELITERAL -> ^(TOK_DATETIME DATETIMELITERAL) ;
idVal : IDENTIFIER -> ^(TOK_ID IDENTIFIER) ;

// Names with optional commas; the caller receives the names as siblings.
stringlist
    : (idVal TOK_COMMA?)+
        -> idVal+
    ;

orderdir
    : (dir=TOK_ASC | dir=TOK_DESC)
        -> ^(TOK_ORDER_DIR $dir)
    ;

// ---- Comments, white space, literals and identifiers -------------------------

// Comments and white space are kept as tokens on the hidden channel.
MULTILINE_C
    : '/*' (options {greedy=false;} : .)* '*/' { $channel = HIDDEN; }
    ;

SINGLELINE_C
    : '//' ~('\n' | '\r')* ('\r\n' | '\r' | '\n') { $channel = HIDDEN; }
    | '//' ~('\n' | '\r')* { $channel = HIDDEN; }
    ;

WS
    : (' ' | '\r' | '\t' | '\u000C' | '\n') { $channel = HIDDEN; }
    ;

HEXLITERAL : HexPrefix HexDigit+ ;

BOOLEANLITERAL : TOK_TRUE | TOK_FALSE ;

INTLITERAL : TOK_MINUS? IntegerNumber ;

LONGLITERAL : TOK_MINUS? IntegerNumber LongSuffix ;

FLOATLITERAL : TOK_MINUS? NonIntegerNumber FloatSuffix ;

DOUBLELITERAL : TOK_MINUS? NonIntegerNumber DoubleSuffix? ;

fragment IntegerNumber
    : '0'
    | '1'..'9' ('0'..'9')*
    | '0' ('0'..'9')+
    ;

// The last form is a hexadecimal floating-point number, which needs its
// binary exponent.
fragment NonIntegerNumber
    : ('0'..'9')+ '.' ('0'..'9')* Exponent?
    | '.' ('0'..'9')+ Exponent?
    | ('0'..'9')+ Exponent
    | ('0'..'9')+
    | HexPrefix HexDigit* ('.' HexDigit*)? ('p' | 'P') ('+' | '-')? ('0'..'9')+
    ;

fragment Exponent : ('e' | 'E') ('+' | '-')? ('0'..'9')+ ;

fragment HexPrefix : '0x' | '0X' ;

fragment HexDigit : '0'..'9' | 'a'..'f' | 'A'..'F' ;

fragment LongSuffix : 'l' | 'L' ;

fragment FloatSuffix : 'f' | 'F' ;

fragment DoubleSuffix : 'd' | 'D' ;

// Not used by any rule: string literals have no escapes.
fragment EscapeSequence
    : '\\'
      ( 'b' | 't' | 'n' | 'f' | 'r' | '\"' | '\'' | '\\'
      | ('0'..'3') ('0'..'7') ('0'..'7')
      | ('0'..'7') ('0'..'7')
      | ('0'..'7')
      )
    ;

// Unquoted dates and times are tokens that no parser rule accepts; only
// their quoted forms are literals. The shape is checked here, the ranges by
// the translation.
Date : INTLITERAL TOK_MINUS INTLITERAL TOK_MINUS INTLITERAL ;

Time : INTLITERAL TOK_COLON INTLITERAL TOK_COLON INTLITERAL (TOK_DOT INTLITERAL)? TOK_GMTSEP? ;

Datetime : Date TOK_DTSEP Time ;

DATELITERAL : TOK_SQUOTE Date TOK_SQUOTE ;

TIMELITERAL : TOK_SQUOTE Time TOK_SQUOTE ;

DATETIMELITERAL : TOK_SQUOTE Datetime TOK_SQUOTE ;

CHARLITERAL : TOK_SQUOTE ~('\'') TOK_SQUOTE ;

STRINGLITERAL
    : TOK_DQUOTE ~('"')* TOK_DQUOTE
    | TOK_SQUOTE ~('\'')* TOK_SQUOTE
    | '$$' (options {greedy=false;} : .)+ '$$'
    ;

IDENTIFIER : IdentifierStart IdentifierPart* ;

fragment IdentifierStart : '$' | 'A'..'Z' | 'a'..'z' ;

fragment IdentifierPart : '$' | '-' | '0'..'9' | 'A'..'Z' | '_' | 'a'..'z' ;
