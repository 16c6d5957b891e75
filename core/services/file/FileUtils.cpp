#include "core/services/file/FileUtils.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/lang/CoreErrors.h"
#include "core/services/file/OsFile.h"
#include "core/services/file/User.h"

namespace Core {

const StringValue FileUtils::STORE_FILE_SUFFIX("_store");
const StringValue FileUtils::LOAD_FILE_SUFFIX("_load");
const StringValue FileUtils::SNAP_FILE_SUFFIX("_snap");
const StringValue FileUtils::TMP_FILE_SUFFIX("_tmp");
const StringValue FileUtils::INVALID_FILE_SUFFIX("INVALID");

namespace {

// The last part of text split at sep: runs of separators at the end add
// nothing, so it is the text after the last separator once those are gone.
// Empty when the text is empty or holds only separators.
std::string lastPart(const StringValue& value, char sep) {
    const std::string text = value.str();
    size_t end = text.size();
    while (end > 0 && text[end - 1] == sep) --end;
    if (end == 0) return std::string();
    const size_t begin = text.rfind(sep, end - 1);
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
                       end - (begin == std::string::npos ? 0 : begin + 1));
}

// Path components with "." dropped and ".." applied as text.
std::vector<std::string> normalise(const std::string& path) {
    std::vector<std::string> parts;
    const bool absolute = !path.empty() && path[0] == '/';
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        const std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    return parts;
}

// Never echo a NUL or a control byte into a message.
std::string printable(const StringValue& value) {
    std::string text(value.c_str(), value.length());
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return text;
}

std::string join3(const StringValue& a, const StringValue& b, const StringValue& c) {
    std::string out(a.c_str(), a.length());
    out += '/';
    out.append(b.c_str(), b.length());
    out += '/';
    out.append(c.c_str(), c.length());
    return out;
}

Ref<Exception> buildUnder(StringValue& out, const StringValue& root, const StringValue* names,
                          int count, const std::string& path) {
    out = StringValue();
    for (int i = 0; i < count; ++i) {
        if (!FileUtils::isSafePathPart(names[i]))
            return XQ_ERROR(CoreErrors::INVALID_ARG,
                            StringValue("unsafe path part \"" + printable(names[i]) + "\""));
    }
    if (std::memchr(root.c_str(), 0, root.length()) != nullptr)
        return XQ_ERROR(CoreErrors::INVALID_ARG, StringValue("unsafe root \"" + printable(root) + "\""));
    const StringValue candidate(path);
    if (!FileUtils::isUnderRoot(candidate, root))
        return XQ_ERROR(CoreErrors::INVALID_ARG,
                        StringValue("path \"" + printable(candidate) + "\" leaves \"" + printable(root) + "\""));
    out = candidate;
    return Ref<Exception>();
}

template <class R>
const char* pickErrorText(R result, const char* buffer);
// GNU strerror_r returns the text, POSIX strerror_r fills the buffer.
template <>
[[maybe_unused]] const char* pickErrorText<char*>(char* result, const char*) {
    return result;
}
template <>
[[maybe_unused]] const char* pickErrorText<int>(int result, const char* buffer) {
    return result == 0 ? buffer : "";
}

std::atomic<uint64_t> g_lastStamp{0};

// A timestamp greater than every one handed out before by this process.
uint64_t claimStamp(uint64_t atLeast) {
    uint64_t last = g_lastStamp.load();
    uint64_t stamp;
    do {
        stamp = atLeast > last ? atLeast : last + 1;
    } while (!g_lastStamp.compare_exchange_weak(last, stamp));
    return stamp;
}

}  // namespace

Ref<Exception> FileUtils::getDirTree(StringValue& out, const StringValue& root, const StringValue& b,
                                     const StringValue& c) {
    const StringValue names[2] = {b, c};
    return buildUnder(out, root, names, 2, join3(root, b, c));
}

Ref<Exception> FileUtils::getStoreFile(StringValue& out, const StringValue& root, const StringValue& b,
                                       const StringValue& c) {
    const StringValue names[2] = {b, c};
    return buildUnder(out, root, names, 2, join3(root, b, c) + STORE_FILE_SUFFIX.str());
}

Ref<Exception> FileUtils::getLoadFile(StringValue& out, const StringValue& root, const StringValue& b,
                                      const StringValue& c) {
    const StringValue names[2] = {b, c};
    return buildUnder(out, root, names, 2, join3(root, b, c) + LOAD_FILE_SUFFIX.str());
}

Ref<Exception> FileUtils::getMemberDirectory(StringValue& out, const StringValue& dataStore,
                                             const StringValue& metaspace, const StringValue& space,
                                             const StringValue& member) {
    const StringValue root = stripSlashes(dataStore);
    const StringValue names[3] = {metaspace, space, member};
    std::string path = root.str() + "/" + metaspace.str();
    path += "/" + space.str() + "/" + member.str();
    return buildUnder(out, root, names, 3, path);
}

void FileUtils::getSnapFile(StringValue& out, const StringValue& name) { out = name + SNAP_FILE_SUFFIX; }

void FileUtils::addFileTimestamp(StringValue& name) {
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    uint64_t stamp = claimStamp(now);
    // Another process, or an earlier run within the same second, may have
    // made the name already (possibly marked invalid since).
    for (;;) {
        const StringValue candidate = name + StringValue("_" + std::to_string(stamp));
        if (!OsFile::isExists(candidate) &&
            !OsFile::isExists(candidate + StringValue(".") + INVALID_FILE_SUFFIX)) {
            name = candidate;
            return;
        }
        stamp = claimStamp(stamp + 1);
    }
}

StringValue FileUtils::getFileTimestamp(const StringValue& name) { return StringValue(lastPart(name, '_')); }

int64_t FileUtils::compareFileTimestamp(const StringValue& a, const StringValue& b) {
    const std::string ta = lastPart(a, '_');
    const std::string tb = lastPart(b, '_');
    const long va = std::strtol(ta.c_str(), nullptr, 10);
    const long vb = std::strtol(tb.c_str(), nullptr, 10);
    return static_cast<int64_t>(va) - static_cast<int64_t>(vb);
}

bool FileUtils::isValidFile(const StringValue& name) {
    return lastPart(name, '.') != INVALID_FILE_SUFFIX.str();
}

bool FileUtils::isTimestamp(const StringValue& text, uint64_t& value) {
    const char* p = text.c_str();
    const char* end = p + text.length();
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p == end) return false;
    uint64_t v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (v == 0) return false;
    value = v;
    return true;
}

bool FileUtils::isSafePathPart(const StringValue& part) {
    const std::string text(part.c_str(), part.length());
    return text.find('/') == std::string::npos && text.find("..") == std::string::npos &&
           text.find('\0') == std::string::npos;
}

bool FileUtils::isUnderRoot(const StringValue& path, const StringValue& root) {
    const std::string p(path.c_str(), path.length());
    const std::string r(root.c_str(), root.length());
    if (p.find('\0') != std::string::npos || r.find('\0') != std::string::npos) return false;
    const bool absolute = !p.empty() && p[0] == '/';
    const bool rootAbsolute = !r.empty() && r[0] == '/';
    // An empty root is the file-system root for absolute paths.
    if (!r.empty() && absolute != rootAbsolute) return false;
    const std::vector<std::string> pp = normalise(p);
    const std::vector<std::string> rp = normalise(r);
    if (pp.size() < rp.size()) return false;
    for (size_t i = 0; i < rp.size(); ++i)
        if (pp[i] != rp[i]) return false;
    // A relative root cannot be left upwards either.
    for (size_t i = rp.size(); i < pp.size(); ++i)
        if (pp[i] == "..") return false;
    return true;
}

StringValue FileUtils::stripSlashes(const StringValue& path) {
    const std::string text = path.str();
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '/') --end;
    if (end == 0) return path;
    return StringValue(text.substr(0, end));
}

StringValue FileUtils::getBaseName(const StringValue& path) { return StringValue(lastPart(path, '/')); }

Ref<Exception> FileUtils::getSNVersion(int32_t& version, const StringValue& text) {
    version = 0;
    if (text == "2.0.0")
        version = 1;
    else if (text == "2.0.1")
        version = 2;
    else
        version = 3;
    return Ref<Exception>();
}

StringValue FileUtils::getErrorString(int error) {
    char buffer[256];
    buffer[0] = 0;
    const char* text = pickErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
    return StringValue(text ? text : "");
}

StringValue FileUtils::getSystemError(int error) {
    return StringValue(std::to_string(error) + "-") + getErrorString(error);
}

StringValue FileUtils::getHomeDirectory() { return User::getHomeDirectory(); }

StringValue FileUtils::getCurrentDirectory() {
    StringValue current = User::getCurrentDirectory();
    return current.isEmpty() ? getHomeDirectory() : current;
}

}  // namespace Core
