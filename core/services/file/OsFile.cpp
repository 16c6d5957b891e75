#include "core/services/file/OsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Core {

namespace {

// Data files are private to the process's user.
constexpr int FILE_MODE = 0600;
// A bound on EINTR/EAGAIN retries of one request, so a descriptor that keeps
// answering EAGAIN cannot spin for ever.
constexpr int MAX_RETRIES = 1000;

int toWhence(OsFile::Origin origin) {
    switch (origin) {
        case OsFile::ORIGIN_CURRENT: return SEEK_CUR;
        case OsFile::ORIGIN_END: return SEEK_END;
        default: return SEEK_SET;
    }
}

bool isValidAccess(FileAccess access) { return access == READ_ONLY || access == READ_WRITE; }

}  // namespace

OsFile::~OsFile() {
    // Closing is the owner's duty; a handle dropped open (after a failed
    // open step, say) must still not leak its descriptor, nor release the
    // buffer under an open stream.
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (m_fd >= 0) ::close(m_fd);
    std::free(m_buffer);
}

int OsFile::openFile(const StringValue& path, FileAccess access, FileWritePolicy policy) {
    errno = 0;
    if (!isValidAccess(access)) return -1;
    if (access == READ_ONLY) m_writable = false;
    if (isOpen()) return -1;  // the owner closes before reusing the handle
    m_lastOp = OP_NONE;
    if (policy == WRITE_BUFFERED) {
        m_stream = std::fopen(path.c_str(), access == READ_ONLY ? "re" : "r+e");
        return m_stream ? 0 : -1;
    }
    m_fd = ::open(path.c_str(), (access == READ_ONLY ? O_RDONLY : O_RDWR) | O_LARGEFILE | O_CLOEXEC);
    return m_fd >= 0 ? 0 : -1;
}

int OsFile::create(const StringValue& path, FileAccess access, FileWritePolicy policy) {
    errno = 0;
    if (access != READ_WRITE) return -1;
    if (isOpen()) return -1;
    m_lastOp = OP_NONE;
    // Both paths go through open() so that a new file gets mode 0600; a
    // stream opened by name would be created readable by everyone.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_LARGEFILE | O_CLOEXEC, FILE_MODE);
    if (fd < 0) return -1;
    if (policy != WRITE_BUFFERED) {
        m_fd = fd;
        return 0;
    }
    m_stream = ::fdopen(fd, "w+");
    if (!m_stream) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return 0;
}

int OsFile::setStreamBuffer(uint64_t size) {
    errno = 0;
    if (!m_stream || size == 0) return -1;
    void* buffer = std::calloc(1, size);
    if (!buffer) return -1;
    if (std::setvbuf(m_stream, static_cast<char*>(buffer), _IOFBF, size) != 0) {
        std::free(buffer);
        return -1;
    }
    // A buffer of an earlier stream of this handle is no longer in use.
    std::free(m_buffer);
    m_buffer = buffer;
    return 0;
}

int OsFile::sync() {
    errno = 0;
    if (!m_writable) return 0;
    if (m_stream) {
        if (std::fflush(m_stream) != 0) return -1;
        return ::fsync(::fileno(m_stream)) == 0 ? 0 : -1;
    }
    if (m_fd < 0) return -1;
    return ::fsync(m_fd) == 0 ? 0 : -1;
}

int OsFile::seek(Origin origin, int64_t offset) {
    errno = 0;
    if (m_stream) {
        m_lastOp = OP_NONE;
        return ::fseeko(m_stream, static_cast<off_t>(offset), toWhence(origin)) == 0 ? 0 : -1;
    }
    if (m_fd < 0) return -1;
    return ::lseek(m_fd, static_cast<off_t>(offset), toWhence(origin)) < 0 ? -1 : 0;
}

int64_t OsFile::tell() {
    errno = 0;
    if (m_stream) return static_cast<int64_t>(::ftello(m_stream));
    if (m_fd < 0) return -1;
    return static_cast<int64_t>(::lseek(m_fd, 0, SEEK_CUR));
}

int64_t OsFile::size() {
    errno = 0;
    int fd = m_fd;
    if (m_stream) {
        if (std::fflush(m_stream) != 0) return -1;
        fd = ::fileno(m_stream);
    }
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

void OsFile::switchStream(LastOp op) {
    if (m_lastOp != OP_NONE && m_lastOp != op) ::fseeko(m_stream, 0, SEEK_CUR);
    m_lastOp = op;
}

int64_t OsFile::transfer(void* buffer, int32_t length, bool writing) {
    errno = 0;
    if (length <= 0) return 0;
    for (int attempt = 0;; ++attempt) {
        int64_t count = 0;
        if (m_stream) {
            switchStream(writing ? OP_WRITE : OP_READ);
            count = static_cast<int64_t>(
                writing ? std::fwrite(buffer, 1, static_cast<size_t>(length), m_stream)
                        : std::fread(buffer, 1, static_cast<size_t>(length), m_stream));
        } else if (m_fd >= 0) {
            count = static_cast<int64_t>(writing ? ::write(m_fd, buffer, static_cast<size_t>(length))
                                                 : ::read(m_fd, buffer, static_cast<size_t>(length)));
        }
        if (count == length) return count;
        const int error = errno;
        if ((error != EINTR && error != EAGAIN) || attempt >= MAX_RETRIES) return count;
        // The request is retried whole from where it started.
        if (count > 0 && seek(ORIGIN_CURRENT, -count) != 0) return count;
        errno = 0;
    }
}

int64_t OsFile::read(void* buffer, int32_t length) { return transfer(buffer, length, false); }

int64_t OsFile::write(const void* buffer, int32_t length) {
    return transfer(const_cast<void*>(buffer), length, true);
}

int OsFile::close() {
    errno = 0;
    if (m_stream) {
        if (sync() != 0) return -1;
        const int rc = std::fclose(m_stream);
        m_stream = nullptr;
        std::free(m_buffer);
        m_buffer = nullptr;
        return rc == 0 ? 0 : -1;
    }
    if (m_fd < 0) return 0;
    if (sync() != 0) return -1;
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0 ? 0 : -1;
}

int OsFile::allocate(Origin origin, uint64_t length) {
    errno = 0;
    if (length == 0) return 0;
    seek(origin, static_cast<int64_t>(length - 1));  // a failure shows in the write
    const char zero = 0;
    if (write(&zero, 1) < 0) return -1;
    seek(ORIGIN_CURRENT, -static_cast<int64_t>(length));
    return 0;
}

bool OsFile::isExists(const StringValue& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool OsFile::remove(const StringValue& path) {
    if (!isExists(path)) return false;
    return std::remove(path.c_str()) == 0;
}

bool OsFile::rename(const StringValue& from, const StringValue& to, bool replace) {
    if (isExists(to)) {
        if (!replace) return false;
        if (std::remove(to.c_str()) != 0) return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

int64_t OsFile::getFileSize(const StringValue& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

int OsFile::openFile(const char* path, int flags, int mode) {
    return ::open(path, flags | O_LARGEFILE, mode);
}

int64_t OsFile::writeFile(int fd, const void* buffer, int32_t length) {
    if (length <= 0) return 0;
    return static_cast<int64_t>(::write(fd, buffer, static_cast<size_t>(length)));
}

int OsFile::closeFile(int fd) { return ::close(fd); }

}  // namespace Core
