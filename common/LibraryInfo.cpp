// libxq-common's identity. It also gives the library a source of its own while
// the grid code has not arrived, since a shared library cannot be empty.
extern "C" const char* xq_common_library_name()
{
    return "xq-common";
}
