#include "core/services/file/User.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <vector>

namespace Core {

int32_t User::getUserId() { return static_cast<int32_t>(::getuid()); }

bool User::getUserName(StringValue& name, int32_t& userId) {
    if (userId == 0) userId = getUserId();
    errno = 0;
    // The re-entrant lookup, so that two threads may ask at once.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    struct passwd entry;
    struct passwd* result = nullptr;
    const int rc = ::getpwuid_r(static_cast<uid_t>(userId), &entry, buffer.data(),
                                static_cast<size_t>(size), &result);
    if (rc != 0 || !result) return false;
    name = StringValue(result->pw_name ? result->pw_name : "");
    return true;
}

StringValue User::getHomeDirectory() {
    const char* home = std::getenv("HOME");
    return StringValue(home ? home : "");
}

StringValue User::getCurrentDirectory() {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return StringValue();
    return StringValue(buffer);
}

}  // namespace Core
