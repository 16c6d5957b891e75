// Opened by the library loader test by its short name "xqtestlib".

extern "C" int xqTestAnswer() { return 42; }
