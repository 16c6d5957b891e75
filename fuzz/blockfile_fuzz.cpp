// libFuzzer target: arbitrary bytes read as a block file. A data-store file
// may be cut by a crash, damaged on disk or simply not one of ours; opening
// it, rebuilding its map and scanning it must end in records or errors,
// never in a crash, an endless scan or a buffer sized by a damaged count.
// Whatever the scan finds must also agree with the rebuilt map, so that a
// new record never lands on blocks that hold something.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lang/Blob.h"
#include "core/services/file/File.h"
#include "core/services/file/FileBlock.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::string g_dir;

void removeDir() {
    ::nftw(g_dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 8,
           FTW_DEPTH | FTW_PHYS);
}

const std::string& scratchFile() {
    static const std::string path = [] {
        // Memory-backed when there is such a file system: closing a block
        // file syncs it, and a disk sync per input would throttle the run.
        char shm[] = "/dev/shm/xq-fuzz-blockfile-XXXXXX";
        char tmp[] = "/tmp/xq-fuzz-blockfile-XXXXXX";
        const char* dir = ::mkdtemp(shm);
        if (!dir) dir = ::mkdtemp(tmp);
        check(dir != nullptr);
        g_dir = dir;
        std::atexit(removeDir);
        return g_dir + "/input";
    }();
    return path;
}

bool holdsSomething(const uint8_t* data, size_t size, uint64_t block) {
    const size_t at = static_cast<size_t>(block) * Core::FileBlock::SIZE;
    if (at + Core::FileBlock::SIZE > size) return false;
    Core::FileBlock b;
    std::memcpy(&b, data + at, sizeof b);
    return b.hasMarks() || b.getRemaining() != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string& path = scratchFile();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0);
    check(::write(fd, data, size) == static_cast<ssize_t>(size));
    ::close(fd);

    const Core::StringValue name(path);
    const int64_t blocks = static_cast<int64_t>(size) / Core::FileBlock::SIZE;
    Core::Ref<Core::File> file(new Core::File());
    if (file->openFile(name, Core::READ_WRITE, Core::WRITE_NONE, true)) return 0;
    check(file->getBlockManager().validateTree());

    // Every block the rebuild marked holds something, and the reverse.
    for (int64_t i = 0; i < blocks; ++i)
        check(file->getBlockManager().isUsed(static_cast<uint64_t>(i)) ==
              holdsSomething(data, size, static_cast<uint64_t>(i)));

    // The scan ends within one call per block and yields records that lie
    // inside the file.
    file->reset();
    for (int64_t calls = 0;; ++calls) {
        check(calls <= blocks + 1);
        Core::Ref<Core::FileData> record;
        Core::Ref<Core::Blob> bytes;
        if (file->readNext(record, bytes)) continue;
        if (!record) break;
        check(record->getNumBlocks() >= 1);
        check(record->getPos() + record->getNumBlocks() <= blocks);
        check(bytes->getLength() <= static_cast<uint64_t>(record->getNumBlocks()) * Core::FileBlock::PAYLOAD);
    }
    check(file->getBlockManager().validateTree());

    // Reads at every block, with the count from the disk and with one block.
    for (int64_t i = 0; i < blocks; ++i) {
        for (int given : {0, 1}) {
            void* buffer = nullptr;
            int length = 0;
            int count = given;
            Core::Ref<Core::Exception> err = file->read(buffer, length, count, static_cast<long>(i * 128));
            if (!err && buffer) check(length >= 0 && static_cast<size_t>(length) <= size);
            delete[] static_cast<char*>(buffer);
        }
    }

    // A new record goes to blocks that held nothing, and reads back.
    Core::Ref<Core::FileData> fresh;
    const char payload[] = "fuzz-record";
    if (!file->write(fresh, payload, sizeof payload)) {
        check(fresh->getNumBlocks() == 1);
        check(!holdsSomething(data, size, static_cast<uint64_t>(fresh->getPos())));
        void* buffer = nullptr;
        int length = 0;
        int count = 0;
        check(!file->read(buffer, length, count, static_cast<long>(fresh->getPos() * 128)));
        check(length == static_cast<int>(sizeof payload) && std::memcmp(buffer, payload, sizeof payload) == 0);
        delete[] static_cast<char*>(buffer);
        check(!file->erase(fresh.get()));
    }
    file->close();
    return 0;
}
