// Needs a symbol that no library defines: opening it with every symbol bound
// at load must fail.

extern "C" int xqUndefinedSymbol();

extern "C" int xqTestMissing() { return xqUndefinedSymbol(); }
