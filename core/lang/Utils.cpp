#include "core/lang/Utils.h"

#include <cstdio>

namespace Core {

thread_local Utils::Status Utils::m_dontCare = 0;

namespace {

// Reads octal digits from the last character back to first; T's width drops
// whatever overflows.
template <class T>
T readOctal(const std::string& text, size_t maxLength, Utils::Status& status) {
    const size_t n = text.size();
    if (n > maxLength || (n == maxLength && text[0] != '0')) {
        status = -1;
        return 0;
    }
    const size_t first = (n > 0 && text[0] == '0') ? 1 : 0;
    T value = 0;
    T weight = 1;
    for (size_t i = n; i > first; --i) {
        const char c = text[i - 1];
        if (c < '0' || c > '7') {
            status = -1;
            return 0;
        }
        value += static_cast<T>(c - '0') * weight;
        weight *= 8;
    }
    return value;
}

// Reads hexadecimal digits after an optional prefix; maxDigits bounds a text
// without prefix, maxDigits + 2 one with it.
template <class T>
T readHex(const std::string& text, size_t maxDigits, T tooLong, Utils::Status& status) {
    const size_t n = text.size();
    if (n > maxDigits + 2) {
        status = -1;
        return tooLong;
    }
    const bool prefix = n >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!prefix && n > maxDigits) {
        status = -1;
        return 0;
    }
    const size_t first = prefix ? 2 : 0;
    T value = 0;
    T weight = 1;
    for (size_t i = n; i > first; --i) {
        const char c = text[i - 1];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else {
            status = -1;
            return 0;
        }
        value += static_cast<T>(digit) * weight;
        weight *= 16;
    }
    return value;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void appendHex8(std::string& out, unsigned long value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%08lx", value);
    out += buffer;
}

}  // namespace

uint32_t Utils::otoi32(const std::string& text, Status& status) {
    return readOctal<uint32_t>(text, 12, status);
}

uint64_t Utils::otoi64(const std::string& text, Status& status) {
    return readOctal<uint64_t>(text, 23, status);
}

uint32_t Utils::xtoi32(const std::string& text, Status& status) {
    return readHex<uint32_t>(text, 8, 0xFFFFFFFFu, status);
}

uint64_t Utils::xtoi64(const std::string& text, Status& status) {
    return readHex<uint64_t>(text, 16, 0, status);
}

std::string& Utils::trim(std::string& text) {
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && isBlank(text[begin])) ++begin;
    text.erase(end);
    text.erase(0, begin);
    return text;
}

std::string Utils::hexDump(const void* data, unsigned long count, const std::string& lineEnd,
                           unsigned long perLine) {
    static const char DIGITS[] = "0123456789abcdef";
    if (perLine == 0) perLine = 1;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (!bytes) count = 0;
    const size_t width = 3 * perLine - 2 + 2 * (perLine / 8);

    std::string out;
    std::string hex;
    std::string chars;
    std::string lastHex;
    bool skipped = false;
    for (unsigned long i = 0; i <= count; ++i) {
        const unsigned long column = i % perLine;
        if (i < count) {
            const unsigned char b = bytes[i];
            hex += DIGITS[b >> 4];
            hex += DIGITS[b & 15];
            hex += ' ';
            if (column != perLine - 1 && (column & 7) == 7) hex += "- ";
            chars += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
        }
        if (hex == lastHex) {
            // A full line equal to the last one written is left out.
            hex.clear();
            chars.clear();
            skipped = true;
            if (i + 1 == count) out += "*\n";
            continue;
        }
        const bool full = column == perLine - 1;
        const bool last = i == count;
        // An empty column is never written (only one byte per line can leave
        // it empty at the end).
        if (hex.empty() || !(full || last)) continue;
        if (skipped) out += "*\n";
        appendHex8(out, i - column);
        out += "  ";
        out += hex;
        if (hex.size() < width) out.append(width - hex.size(), ' ');
        out += " |";
        out += chars;
        out += "|";
        out += lineEnd;
        lastHex.swap(hex);
        hex.clear();
        chars.clear();
        skipped = false;
    }
    appendHex8(out, count);
    out += lineEnd;
    return out;
}

TVector<std::string> Utils::tokenize(const std::string& text, const std::string& delimiters,
                                     int max, bool keepEmpty) {
    TVector<std::string> tokens;
    const size_t n = text.size();
    size_t position = 0;
    while (position < n) {
        if (keepEmpty && delimiters.find(text[position]) != std::string::npos) {
            tokens.push_back(std::string());
            ++position;
            continue;
        }
        const size_t start = text.find_first_not_of(delimiters, position);
        if (start == std::string::npos) break;
        const size_t end = text.find_first_of(delimiters, start);
        // Once max - 1 tokens are there the rest stays whole; empty tokens
        // may already have passed that count.
        if (end == std::string::npos ||
            (max > 0 && tokens.size() >= static_cast<uint64_t>(max) - 1)) {
            tokens.push_back(text.substr(start));
            break;
        }
        tokens.push_back(text.substr(start, end - start));
        position = end + 1;
    }
    return tokens;
}

TVector<std::string> Utils::tokenize(const std::string& text, const std::string& delimiters,
                                     int max) {
    return tokenize(text, delimiters, max, false);
}

TVector<std::string> Utils::tokenize(const std::string& text, const std::string& delimiters) {
    return tokenize(text, delimiters, 0, false);
}

TVector<std::string> Utils::tokenize2(const std::string& text, const std::string& delimiters) {
    TVector<std::string> tokens;
    const size_t n = text.size();
    size_t position = 0;
    while (position < n) {
        const size_t start = text.find_first_not_of(delimiters, position);
        if (start == std::string::npos) break;
        for (size_t i = position; i < start; ++i) tokens.push_back(std::string());
        const size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos) {
            tokens.push_back(text.substr(start));
            break;
        }
        tokens.push_back(text.substr(start, end - start));
        position = end + 1;
    }
    return tokens;
}

}  // namespace Core
