#pragma once

#include <cstdint>
#include <cstdio>

#include "core/lang/StringValue.h"

namespace Core {

// How a file is opened or created. Any other value is refused.
enum FileAccess : int32_t {
    READ_ONLY = 1,
    READ_WRITE = 2,
};

// What happens after writes. Only WRITE_BUFFERED changes the handle (a
// buffered stream); the block file adds a sync after every write under
// WRITE_SYNC. The value 1 is accepted and behaves as WRITE_NONE.
enum FileWritePolicy : int32_t {
    WRITE_NONE = 0,
    WRITE_SYNC = 2,
    WRITE_DEFERRED = 3,
    WRITE_BUFFERED = 4,
};

// Thin handle over one operating-system file: a buffered stream under
// WRITE_BUFFERED, a plain descriptor otherwise. Nothing here logs or builds
// errors: results are 0 / -1 (or counts) and the thread's errno, which every
// member operation clears on entry so that the caller can build its message
// from it right after a failure (0 when the handle refused by itself).
// Not thread-safe; the owner closes it (with its sync) before reusing it;
// destruction closes without a sync whatever is still open.
class OsFile {
public:
    enum Origin : int32_t { ORIGIN_START = 0, ORIGIN_CURRENT = 1, ORIGIN_END = 2 };

    OsFile() = default;
    ~OsFile();
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    // Opens an existing file; READ_ONLY makes the handle non-writable for
    // good (its sync does nothing).
    int openFile(const StringValue& path, FileAccess access, FileWritePolicy policy);
    // Creates or truncates; READ_WRITE only. New files get mode 0600 under
    // every policy (before the umask).
    int create(const StringValue& path, FileAccess access, FileWritePolicy policy);
    // Gives an open stream a zeroed, fully buffered buffer of size bytes; -1
    // without a stream.
    int setStreamBuffer(uint64_t size);
    int sync();
    int seek(Origin origin, int64_t offset);
    // The current position, -1 without an open file.
    int64_t tell();
    // The size of the open file as the system sees it (stream buffers are
    // flushed first), -1 without an open file.
    int64_t size();
    // Whole-request transfers: retried after EINTR/EAGAIN; a short count at
    // the end of the file, 0, or -1 on failure. length <= 0 returns 0.
    int64_t read(void* buffer, int32_t length);
    int64_t write(const void* buffer, int32_t length);
    // Syncs, then closes; a failed sync leaves the file open.
    int close();
    // Makes the file reach origin + length bytes (writes one zero byte at the
    // last offset) and leaves the position at origin.
    int allocate(Origin origin, uint64_t length);

    bool isOpen() const { return m_stream != nullptr || m_fd >= 0; }
    bool isWritable() const { return m_writable; }

    static bool isExists(const StringValue& path);
    static bool remove(const StringValue& path);
    // With the target present: false unless replace, which removes it first.
    static bool rename(const StringValue& from, const StringValue& to, bool replace);
    // 0 when the path cannot be examined.
    static int64_t getFileSize(const StringValue& path);
    static int openFile(const char* path, int flags, int mode);
    static int64_t writeFile(int fd, const void* buffer, int32_t length);
    static int closeFile(int fd);

private:
    enum LastOp : int32_t { OP_NONE = 0, OP_READ = 1, OP_WRITE = 2 };

    // A stream must be repositioned between a write and a read.
    void switchStream(LastOp op);
    int64_t transfer(void* buffer, int32_t length, bool writing);

    bool m_writable = true;
    FILE* m_stream = nullptr;
    int32_t m_fd = -1;
    void* m_buffer = nullptr;
    LastOp m_lastOp = OP_NONE;
};

}  // namespace Core
