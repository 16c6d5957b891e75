#pragma once

namespace Core {

// The source file name without its directories.
constexpr const char* fileBaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/') base = p + 1;
    return base;
}

// Writes the report of a failed internal check through the process logger at
// FATAL under the empty module, or to standard error when there is none.
void assertionReport(const char* file, int line, const char* function, const char* condition,
                     bool hasError, long error);

}  // namespace Core

#define XQ_FILE (::Core::fileBaseName(__FILE__))

#define XQ_ASSERT(cond)                                                                \
    do {                                                                               \
        if (!(cond)) ::Core::assertionReport(XQ_FILE, __LINE__, __func__, #cond, false, 0); \
    } while (0)

// Checks a platform call's result; function names the operation in the report.
#define XQ_CHECK_ERROR(function, error)                                                        \
    do {                                                                                       \
        long _xq_error = static_cast<long>(error);                                             \
        if (_xq_error != 0)                                                                    \
            ::Core::assertionReport(XQ_FILE, __LINE__, function, "error == 0", true, _xq_error); \
    } while (0)
