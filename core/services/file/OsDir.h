#pragma once

#include <dirent.h>

#include "core/lang/StringValue.h"

namespace Core {

// One directory stream, used by value. Like OsFile it reports by result and
// errno only. The stream is closed on destruction.
class OsDir {
public:
    OsDir() = default;
    ~OsDir();
    OsDir(const OsDir&) = delete;
    OsDir& operator=(const OsDir&) = delete;

    // 0 when path is an existing directory and its stream opened; a stream
    // that was open before is closed first.
    int openDirectory(const StringValue& path);
    // The next entry name ("." and ".." included) in the system's order; the
    // empty string at the end, on an error and on a closed handle.
    StringValue read();
    void rewind();
    // 0, or -1 (the handle stays open). A closed handle gives 0.
    int close();
    bool isOpen() const { return m_open; }

    // Makes one directory, mode 0775 before the umask; an existing path
    // fails with EEXIST.
    static int create(const StringValue& path);
    static bool isExists(const StringValue& path);
    static bool isDirectory(const StringValue& path);
    // The target counts as present only when it is a directory; replacing
    // one works only when it is empty.
    static bool rename(const StringValue& from, const StringValue& to, bool replace);

private:
    DIR* m_dir = nullptr;
    bool m_open = false;
};

}  // namespace Core
