#include "core/services/file/OsDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Core {

OsDir::~OsDir() {
    if (m_dir) ::closedir(m_dir);
}

int OsDir::openDirectory(const StringValue& path) {
    errno = 0;
    if (m_dir) {
        ::closedir(m_dir);
        m_dir = nullptr;
        m_open = false;
        errno = 0;
    }
    if (!isDirectory(path)) {
        if (errno == 0) errno = ENOTDIR;
        return -1;
    }
    m_dir = ::opendir(path.c_str());
    m_open = m_dir != nullptr;
    return m_open ? 0 : -1;
}

StringValue OsDir::read() {
    errno = 0;
    if (!m_dir) return StringValue();
    struct dirent* entry = ::readdir(m_dir);
    if (!entry || entry->d_name[0] == 0) return StringValue();
    return StringValue(entry->d_name);
}

void OsDir::rewind() {
    errno = 0;
    if (m_dir) ::rewinddir(m_dir);
}

int OsDir::close() {
    errno = 0;
    if (!m_dir) return 0;
    if (::closedir(m_dir) != 0) return -1;
    m_dir = nullptr;
    m_open = false;
    return 0;
}

int OsDir::create(const StringValue& path) {
    errno = 0;
    return ::mkdir(path.c_str(), 0775) == 0 ? 0 : -1;
}

bool OsDir::isExists(const StringValue& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool OsDir::isDirectory(const StringValue& path) { return isExists(path); }

bool OsDir::rename(const StringValue& from, const StringValue& to, bool replace) {
    if (isExists(to)) {
        if (!replace) return false;
        if (::rmdir(to.c_str()) != 0) return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace Core
