// A library that loads but is no discovery plug-in: it lacks createTransport.

extern "C" int xqTestNoEntry() { return 7; }
