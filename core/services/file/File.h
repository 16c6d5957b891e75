#pragma once

#include <cstdint>

#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/file/FileBlockManager.h"
#include "core/services/file/FileData.h"
#include "core/services/file/OsFile.h"

namespace Core {

class Value;

// A block file: an operating-system file cut into 128-byte blocks holding
// records (see FileBlock for the layout). New records go to free runs found
// through the in-memory allocation map; records are read back by handle,
// scanned in order, and erased by zeroing their blocks. Two fixed
// single-block records may be written at given indexes (header blocks).
//
// The map lives only in memory: after opening an existing file, rebuild it
// (openFile with rebuild, allocateBits, or a full readNext scan) before
// writing new records. Failures come back as "file_error" (system calls,
// and "short_read" for a record cut off by the end of the file) or
// "file_block_invalid" (a damaged block or record). Not thread-safe; the
// owner closes the file before the last reference goes.
class File : public Object {
public:
    // The map grows by this many blocks' worth at each scan step (257 pages).
    static constexpr int GROW_STEP = 65536;
    static constexpr int64_t PREALLOC_SIZE = 1048576;
    static constexpr uint64_t STREAM_BUFFER_SIZE = 65536;

    File() = default;
    ~File() override = default;

    // Creates or truncates the file (READ_WRITE only, mode 0600). With
    // preallocate, the file is extended ahead of the writes in 1 MiB steps.
    Ref<Exception> create(const StringValue& name, FileAccess access, FileWritePolicy policy,
                          bool preallocate = false);
    // Opens an existing file; with rebuild, the map is rebuilt from the file.
    Ref<Exception> openFile(const StringValue& name, FileAccess access, FileWritePolicy policy,
                            bool rebuild = false);
    // Rebuilds the map: every block bearing both marks or a non-zero count
    // is marked used. Returns the final seek's result (0 or -1).
    int allocateBits();

    // Writes the value's encoding, or length bytes, as a new record; data
    // receives its handle.
    Ref<Exception> write(Ref<FileData>& data, const Value& value);
    Ref<Exception> write(Ref<FileData>& data, const void* bytes, int length);
    // A single-block record at blockIndex. The encoding must fit in 116
    // bytes; the block always carries a remaining count of 116.
    Ref<Exception> write(int blockIndex, const Value& value);

    // Reads the record whose first block starts at offset (-1: the current
    // position). blockCount 0 takes the count from the first block and is set
    // on return; a count below the record's is refused. buffer receives
    // new char[] the caller deletes (delete[]).
    // A record claiming more blocks than the file holds is a cut record
    // ("file_error"/"short_read") when what is there is a consistent start of
    // it, and otherwise a damaged block: counted, and only that block is
    // passed over. Nothing is ever allocated beyond the file's size.
    Ref<Exception> read(void*& buffer, int& length, int& blockCount, long offset);
    // Back to block 0 for readNext; the seek's result.
    int reset();
    // The next record of the scan: data its handle, bytes its contents. At
    // the end data is null and bytes untouched. Free and damaged blocks are
    // passed over (and counted); a record that fails to read returns its
    // error and the next call goes on after it.
    Ref<Exception> readNext(Ref<FileData>& data, Ref<Blob>& bytes);
    // Zeroes the record's blocks, frees them and marks the handle erased.
    Ref<Exception> erase(FileData* data);
    Ref<Exception> sync();
    Ref<Exception> close();

    static int64_t getFileSize(const StringValue& path);
    static bool remove(const StringValue& path);
    static bool rename(const StringValue& from, const StringValue& to, bool replace);

    const StringValue& getName() const { return m_name; }
    FileAccess getAccess() const { return m_access; }
    FileWritePolicy getWritePolicy() const { return m_writePolicy; }
    const FileBlockManager& getBlockManager() const { return m_blockManager; }
    uint64_t getScanPos() const { return m_scanPos; }
    int64_t getKnownFileSize() const { return m_fileSize; }
    uint64_t getInvalidBlockCount() const { return m_invalidBlockCount; }
    uint64_t getFreeBlockCount() const { return m_freeBlockCount; }
    bool isOpen() const { return m_osFile.isOpen(); }

private:
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // read(), also telling how many blocks the file position moved past the
    // record's first block (for the scan to continue after them).
    Ref<Exception> readRecord(void*& buffer, int& length, int& blockCount, int64_t offset,
                              int64_t& consumed);
    // Counts a damaged record and moves past its well-formed start.
    Ref<Exception> damaged(int prefix, int64_t start, int64_t& consumed, const StringValue& message);
    Ref<Exception> writeAt(int64_t position, const void* bytes, int64_t size);
    int64_t readFully(void* buffer, int64_t size);
    void growToCover(uint64_t blocks);

    StringValue m_name;
    FileAccess m_access = static_cast<FileAccess>(0);
    FileWritePolicy m_writePolicy = WRITE_NONE;
    FileBlockManager m_blockManager;
    OsFile m_osFile;
    uint64_t m_scanPos = 0;
    int64_t m_fileSize = 0;
    int64_t m_preallocSize = PREALLOC_SIZE;
    uint64_t m_streamBufferSize = STREAM_BUFFER_SIZE;
    uint64_t m_invalidBlockCount = 0;
    uint64_t m_freeBlockCount = 0;
    bool m_preallocate = false;
};

}  // namespace Core
