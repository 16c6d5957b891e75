#include "core/system/FileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lang/CoreErrors.h"
#include "core/services/file/FileUtils.h"

namespace Core {

namespace {

constexpr mode_t FILE_MODE = 0600;

Ref<Exception> openFailure(const StringValue& name) {
    return XQ_ERROR(CoreErrors::FILE_OPEN_FAILURE, StringValue("file_path=") + name);
}

// name.n, and the name itself for 0.
std::string numbered(const StringValue& name, int64_t n) {
    if (n == 0) return name.str();
    return name.str() + "." + std::to_string(n);
}

}  // namespace

FileIo::FileIo(const StringValue& name, DataType type, int32_t limit, int32_t count, bool append)
    : IoObject(type),
      m_fileName(name),
      m_input(-1),
      m_output(-1),
      m_lock(new Mutex()),
      m_limit(limit),
      m_count(count == -1 ? INT32_MAX : count),
      m_switches(0),
      m_append(append) {}

FileIo::~FileIo() { closeFiles(); }

void FileIo::closeFiles() {
    if (m_output >= 0) ::close(m_output);
    if (m_input >= 0) ::close(m_input);
    m_output = -1;
    m_input = -1;
}

bool FileIo::isOpen() const {
    LockGuard guard(m_lock.get());
    return m_output >= 0;
}

int64_t FileIo::compare(const Object* other) const {
    const FileIo* file = dynamic_cast<const FileIo*>(other);
    if (!file) return Object::compare(other);
    return m_fileName.compare(file->m_fileName);
}

Ref<Exception> FileIo::openFile(bool create) {
    LockGuard guard(m_lock.get());
    closeFiles();
    const char* path = m_fileName.c_str();
    // Always appending: the write position is then the file's size, also when
    // another process writes to the same file.
    if (create)
        m_output = ::open(path,
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (m_append ? 0 : O_TRUNC),
                          FILE_MODE);
    m_input = ::open(path, O_RDONLY | O_CLOEXEC);
    if (m_input < 0) {
        closeFiles();
        return openFailure(m_fileName);
    }
    if (!create) m_output = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_output < 0) {
        closeFiles();
        return openFailure(m_fileName);
    }
    return nullptr;
}

Ref<Exception> FileIo::output(Blob* text) {
    if (!text || !text->getData()) return nullptr;
    LockGuard guard(m_lock.get());
    if (m_output < 0) return nullptr;
    const char* data = text->getData();
    const void* nul = std::memchr(data, 0, text->getLength());
    size_t left =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : text->getLength();
    while (left > 0) {
        const ssize_t n = ::write(m_output, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return XQ_ERROR(CoreErrors::OS_ERROR, FileUtils::getSystemError(errno) +
                                                      StringValue(", file_path=") + m_fileName);
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (m_limit == -1) return nullptr;
    const off_t position = ::lseek(m_output, 0, SEEK_CUR);
    if (position < static_cast<off_t>(m_limit)) return nullptr;
    XQ_RETURN_IF_ERROR(switchFile());
    return nullptr;
}

Ref<Exception> FileIo::switchFile() {
    LockGuard guard(m_lock.get());
    closeFiles();
    const int64_t count = m_count;
    const int64_t switches = m_switches;
    // A missing file is simply skipped, so the results are not looked at.
    // name.N, also for a count of 0 (never the current file itself).
    if (switches >= count) ::unlink((m_fileName.str() + "." + std::to_string(count)).c_str());
    const int64_t newest = switches < count - 1 ? switches : count - 1;
    for (int64_t n = newest; n >= 0; --n)
        ::rename(numbered(m_fileName, n).c_str(), numbered(m_fileName, n + 1).c_str());
    if (switches < count && m_switches < INT16_MAX) ++m_switches;
    XQ_RETURN_IF_ERROR(openFile(true));
    return nullptr;
}

Ref<Blob> FileIo::read() {
    LockGuard guard(m_lock.get());
    std::string bytes;
    if (m_input >= 0) {
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(m_input, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    return Ref<Blob>(new Blob(bytes.c_str(), bytes.size() + 1));
}

Ref<Exception> FileIo::readToInput() {
    Ref<Blob> text = read();
    Ref<Exception> err = input(text.get());
    if (err) {
        err->addExceptionFrame(StringValue(), "FileIo", __LINE__, "readToInput");
        return err;
    }
    return nullptr;
}

}  // namespace Core
