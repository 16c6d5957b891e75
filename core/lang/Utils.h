#pragma once

#include <cstdint>
#include <string>

#include "core/collection/TVector.h"

namespace Core {

// Static helpers for the system's text parsers: splitting at delimiter
// characters, trimming, octal and hexadecimal readers and the hex dump used
// by logs and blob dumps. Nothing here keeps state.
class Utils {
public:
    // Failure cell of the number readers: set to -1 on failure and never
    // written on success, so the caller sets it before the call.
    typedef int32_t Status;

    // For callers that ignore a parse failure. One cell per thread, so that
    // concurrent writers do not race; nothing reads it.
    static thread_local Status m_dontCare;

    // Octal text, optionally with one extra leading '0'. No overflow check:
    // digits beyond the width are lost.
    static uint32_t otoi32(const std::string& text, Status& status);
    static uint64_t otoi64(const std::string& text, Status& status);

    // Hexadecimal text, optionally prefixed by "0x" or "0X", either case. A
    // 32-bit read of more than 10 characters fails with 0xFFFFFFFF; every
    // other failure gives 0.
    static uint32_t xtoi32(const std::string& text, Status& status);
    static uint64_t xtoi64(const std::string& text, Status& status);

    // Removes leading and trailing blanks, tabs and line feeds in place;
    // carriage returns stay.
    static std::string& trim(std::string& text);

    // Offset, hex and character columns, perLine bytes to a line (at least 1).
    // Runs of identical full lines collapse into one "*" line; the dump ends
    // with the total count.
    static std::string hexDump(const void* data, unsigned long count, const std::string& lineEnd,
                               unsigned long perLine);

    // Splits at any character of delimiters. Without keepEmpty runs of
    // delimiters count as one and delimiters at the ends give nothing; with it
    // every delimiter that does not end a token gives an empty token. With
    // max > 0 the last of at most max tokens holds the unsplit rest.
    static TVector<std::string> tokenize(const std::string& text, const std::string& delimiters,
                                         int max, bool keepEmpty);
    static TVector<std::string> tokenize(const std::string& text, const std::string& delimiters,
                                         int max);
    static TVector<std::string> tokenize(const std::string& text, const std::string& delimiters);

    // One empty token for every extra delimiter between two tokens (and for
    // leading delimiters); trailing delimiters give nothing.
    static TVector<std::string> tokenize2(const std::string& text, const std::string& delimiters);
};

}  // namespace Core
