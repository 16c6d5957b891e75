#include "core/services/file/File.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lang/CoreErrors.h"
#include "core/lang/Encoder.h"
#include "core/lang/Value.h"
#include "core/services/file/FileBlockArray.h"
#include "core/services/file/FileErrors.h"
#include "core/services/file/FileUtils.h"
#include "core/system/Logger.h"

namespace Core {

namespace {

// Through the process logger when there is one; without it only warnings and
// worse reach standard error, so the FINEST traces of every write stay quiet.
void logLine(LogDefs::Level level, int line, const char* function, const std::string& text) {
    Logger* logger = Log::m_logger;
    if (logger) {
        const StringValue module;
        if (logger->isLogEnabled(module, level))
            logger->log(module, level, LogDefs::NORMAL, XQ_FILE, line, function, text);
        return;
    }
    if (level <= LogDefs::WARNING) std::fprintf(stderr, "%s %s\n", function, text.c_str());
}

#define XQ_FILE_LOG(level, text) logLine((level), __LINE__, __func__, (text))

Ref<Exception> systemError() { return XQ_ERROR(FileErrors::FILE_ERROR, FileUtils::getSystemError(errno)); }

// The largest transfer handed to the system at once.
constexpr int64_t CHUNK = 1 << 30;

// Blocks read at a time while rebuilding the map, zeroed at a time by erase.
constexpr int REBUILD_BATCH = 512;
constexpr int32_t ERASE_BATCH = 512;

}  // namespace

void File::growToCover(uint64_t blocks) {
    while (m_blockManager.getBlockCount() < blocks) m_blockManager.grow(GROW_STEP);
}

int64_t File::readFully(void* buffer, int64_t size) {
    char* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < size) {
        const int64_t want = size - done < CHUNK ? size - done : CHUNK;
        const int64_t got = m_osFile.read(out + done, static_cast<int32_t>(want));
        if (got < 0) return done > 0 ? done : -1;
        done += got;
        if (got < want) break;
    }
    return done;
}

Ref<Exception> File::writeAt(int64_t position, const void* bytes, int64_t size) {
    if (m_osFile.seek(OsFile::ORIGIN_START, position) != 0) return systemError();
    const char* in = static_cast<const char*>(bytes);
    int64_t done = 0;
    while (done < size) {
        const int64_t want = size - done < CHUNK ? size - done : CHUNK;
        const int64_t put = m_osFile.write(in + done, static_cast<int32_t>(want));
        if (put != want)
            return XQ_ERROR(FileErrors::FILE_ERROR,
                            StringValue(" short_write, ") + FileUtils::getSystemError(errno));
        done += put;
    }
    if (m_writePolicy == WRITE_SYNC) XQ_RETURN_IF_ERROR(sync());
    return Ref<Exception>();
}

Ref<Exception> File::create(const StringValue& name, FileAccess access, FileWritePolicy policy,
                            bool preallocate) {
    m_name = name;
    m_access = access;
    m_writePolicy = policy;
    m_fileSize = 0;
    m_preallocate = preallocate;
    m_scanPos = 0;
    if (m_osFile.create(name, access, policy) != 0) return systemError();
    // A reopened file starts from a new map.
    m_blockManager.reset();
    m_blockManager.grow(GROW_STEP);
    if (policy == WRITE_BUFFERED && m_osFile.setStreamBuffer(m_streamBufferSize) != 0) return systemError();
    if (preallocate) {
        if (m_osFile.allocate(OsFile::ORIGIN_START, static_cast<uint64_t>(m_preallocSize)) != 0)
            return systemError();
        m_fileSize += m_preallocSize;
    }
    return Ref<Exception>();
}

Ref<Exception> File::openFile(const StringValue& name, FileAccess access, FileWritePolicy policy,
                              bool rebuild) {
    m_name = name;
    m_access = access;
    m_writePolicy = policy;
    m_scanPos = 0;
    if (m_osFile.openFile(name, access, policy) != 0) return systemError();
    // A reopened file starts from a new map.
    m_blockManager.reset();
    m_fileSize = m_osFile.size();
    if (m_fileSize < 0) m_fileSize = 0;
    if (policy == WRITE_BUFFERED && m_osFile.setStreamBuffer(m_streamBufferSize) != 0) return systemError();
    if (rebuild) allocateBits();
    if (m_osFile.seek(OsFile::ORIGIN_START, 0) != 0) return systemError();
    return Ref<Exception>();
}

int File::allocateBits() {
    m_osFile.seek(OsFile::ORIGIN_START, 0);
    FileBlockArray batch(REBUILD_BATCH);
    uint64_t index = 0;
    for (;;) {
        const int64_t got = readFully(batch.getBlocks(), batch.getByteSize());
        // A tail shorter than a block holds no record.
        const int64_t blocks = got > 0 ? got / FileBlock::SIZE : 0;
        for (int64_t i = 0; i < blocks; ++i, ++index) {
            const FileBlock& block = batch.getBlocks()[i];
            if (index >= m_blockManager.getBlockCount()) m_blockManager.grow(GROW_STEP);
            if (block.hasMarks() || block.getRemaining() != 0) m_blockManager.set(index, 1);
        }
        if (got < batch.getByteSize()) break;
    }
    unsigned long start = 0;
    unsigned long length = 0;
    m_blockManager.getTreeInfo(start, length);
    XQ_FILE_LOG(LogDefs::FINEST, "free_pos=" + std::to_string(start) + " free_count=" + std::to_string(length));
    return m_osFile.seek(OsFile::ORIGIN_START, 0);
}

Ref<Exception> File::write(Ref<FileData>& data, const Value& value) {
    Encoder encoder;
    encoder.initialize(128);
    value.serialize(encoder);
    if (encoder.hasFailed())
        return XQ_ERROR(CoreErrors::INVALID_ARG, StringValue("value cannot be encoded"));
    XQ_RETURN_IF_ERROR(write(data, encoder.getBuffer(), static_cast<int>(encoder.getLength())));
    return Ref<Exception>();
}

Ref<Exception> File::write(Ref<FileData>& data, const void* bytes, int length) {
    if (!m_osFile.isOpen()) return XQ_ERROR(FileErrors::FILE_ERROR, StringValue("not_open"));
    if (!bytes || length <= 0)
        return XQ_ERROR(CoreErrors::INVALID_ARG, StringValue("length = " + std::to_string(length)));
    FileBlockArray blocks(bytes, length);
    const int n = blocks.getCount();

    unsigned long position = 0;
    XQ_RETURN_IF_ERROR(m_blockManager.allocate(position, n));

    const int64_t start = static_cast<int64_t>(position) * FileBlock::SIZE;
    if (m_preallocate && start + blocks.getByteSize() >= m_fileSize) {
        int64_t step = m_preallocSize;
        if (step < length) step = static_cast<int64_t>(length) * 8;
        XQ_FILE_LOG(LogDefs::FINEST, "prealloc_size=" + std::to_string(step));
        if (m_osFile.allocate(OsFile::ORIGIN_END, static_cast<uint64_t>(step)) != 0) {
            XQ_FILE_LOG(LogDefs::FINEST, "prealloc_failed, error=" + std::to_string(errno));
        } else {
            m_fileSize += step;
            XQ_FILE_LOG(LogDefs::FINEST, "file_size=" + std::to_string(m_fileSize) +
                                             " os_file_size=" + std::to_string(m_osFile.size()));
        }
    }

    XQ_RETURN_IF_ERROR(writeAt(start, blocks.getBlocks(), blocks.getByteSize()));
    data = new FileData(static_cast<int64_t>(position), n);
    return Ref<Exception>();
}

Ref<Exception> File::write(int blockIndex, const Value& value) {
    if (!m_osFile.isOpen()) return XQ_ERROR(FileErrors::FILE_ERROR, StringValue("not_open"));
    Encoder encoder;
    encoder.initialize(128);
    value.serialize(encoder);
    if (encoder.hasFailed())
        return XQ_ERROR(CoreErrors::INVALID_ARG, StringValue("value cannot be encoded"));
    // A longer encoding would spill into the next block, which may hold data.
    if (encoder.getLength() > static_cast<uint32_t>(FileBlock::PAYLOAD))
        return XQ_ERROR(CoreErrors::INVALID_ARG,
                        StringValue("encoding of " + std::to_string(encoder.getLength()) +
                                    " bytes does not fit in one block"));
    FileBlock block;
    std::memset(static_cast<void*>(&block), 0, sizeof block);
    block.setMarks();
    block.setCountField(true, FileBlock::PAYLOAD);
    std::memcpy(block.m_payload, encoder.getBuffer(), encoder.getLength());

    // A negative index turns into one far past the map and is refused there.
    const unsigned long index = static_cast<unsigned long>(static_cast<long>(blockIndex));
    XQ_RETURN_IF_ERROR(m_blockManager.set(index, 1));
    XQ_RETURN_IF_ERROR(writeAt(static_cast<int64_t>(blockIndex) * FileBlock::SIZE, &block, sizeof block));
    return Ref<Exception>();
}

Ref<Exception> File::read(void*& buffer, int& length, int& blockCount, long offset) {
    int64_t consumed = 0;
    XQ_RETURN_IF_ERROR(readRecord(buffer, length, blockCount, offset, consumed));
    return Ref<Exception>();
}

Ref<Exception> File::readRecord(void*& buffer, int& length, int& blockCount, int64_t offset,
                                int64_t& consumed) {
    buffer = nullptr;
    length = 0;
    consumed = 0;
    if (!m_osFile.isOpen()) return XQ_ERROR(FileErrors::FILE_ERROR, StringValue("not_open"));
    int64_t start = offset;
    if (offset != -1) {
        if (m_osFile.seek(OsFile::ORIGIN_START, offset) != 0) return systemError();
    } else {
        start = m_osFile.tell();
        if (start < 0) return systemError();
    }

    FileBlock first;
    const int64_t got = m_osFile.read(&first, FileBlock::SIZE);
    if (got > 0) consumed = 1;
    if (got != FileBlock::SIZE || !first.hasMarks()) {
        ++m_invalidBlockCount;
        return XQ_ERROR(FileErrors::FILE_BLOCK_INVALID, FileUtils::getSystemError(errno));
    }
    const int64_t remaining = first.getRemaining();
    // A first block that claims no bytes is never written; pass over it
    // rather than read zero blocks, which would look like the end of the file.
    if (remaining == 0 && blockCount <= 0) {
        ++m_invalidBlockCount;
        blockCount = 1;
        return XQ_ERROR(FileErrors::FILE_BLOCK_INVALID, StringValue("empty record"));
    }
    const int64_t recordBlocks = FileBlock::blocksFor(remaining);
    // Fewer blocks than the record has would leave the buffer (sized by the
    // record's count) partly unfilled, or sized by a damaged count.
    if (blockCount > 0 && blockCount < recordBlocks)
        return XQ_ERROR(FileErrors::FILE_BLOCK_INVALID,
                        StringValue("block count " + std::to_string(blockCount) + " below the record's " +
                                    std::to_string(recordBlocks)));
    const int64_t needed = blockCount > 0 ? blockCount : recordBlocks;
    blockCount = static_cast<int>(needed);

    // The count comes from the disk: never size a buffer by it beyond what
    // the file holds.
    if (needed > 1) {
        const int64_t fileSize = m_osFile.size();
        if (fileSize < 0) return systemError();
        const int64_t available = fileSize > start ? (fileSize - start) / FileBlock::SIZE : 1;
        if (needed > available) {
            // What follows the first block is either the start of the same
            // record, cut by the end of the file, or something else.
            FileBlockArray present(static_cast<int>(available));
            present.getBlocks()[0] = first;
            if (available > 1) {
                const int64_t rest = (available - 1) * FileBlock::SIZE;
                const int64_t read = readFully(present.getBlocks() + 1, rest);
                if (read != rest) {
                    consumed = 1 + (read > 0 ? read / FileBlock::SIZE : 0);
                    return XQ_ERROR(FileErrors::FILE_ERROR, FileErrors::SHORT_READ);
                }
            }
            const int prefix = present.getValidPrefix();
            if (prefix == available) {
                consumed = available;
                return XQ_ERROR(FileErrors::FILE_ERROR, FileErrors::SHORT_READ);
            }
            return damaged(prefix, start, consumed,
                           StringValue("record of " + std::to_string(needed) + " blocks overruns the file"));
        }
    }

    if (m_osFile.seek(OsFile::ORIGIN_CURRENT, -FileBlock::SIZE) != 0) return systemError();
    FileBlockArray blocks(static_cast<int>(needed));
    const int64_t read = readFully(blocks.getBlocks(), blocks.getByteSize());
    if (read == 0) {
        consumed = 0;
        return Ref<Exception>();
    }
    if (read != blocks.getByteSize()) {
        consumed = read > 0 ? read / FileBlock::SIZE : 0;
        return XQ_ERROR(FileErrors::FILE_ERROR, FileErrors::SHORT_READ);
    }
    const int prefix = blocks.getValidPrefix();
    if (prefix != needed) return damaged(prefix, start, consumed, StringValue());
    consumed = needed;
    blocks.copyData(buffer, length);
    return Ref<Exception>();
}

Ref<Exception> File::damaged(int prefix, int64_t start, int64_t& consumed, const StringValue& message) {
    // Only the well-formed start of the broken record is passed over: blocks
    // after it may be records of their own (a wrong count in one first block
    // must not hide them), and continuation blocks never read as records.
    consumed = prefix > 1 ? prefix : 1;
    m_invalidBlockCount += static_cast<uint64_t>(consumed);
    if (m_osFile.seek(OsFile::ORIGIN_START, start + consumed * FileBlock::SIZE) != 0) return systemError();
    return XQ_ERROR(FileErrors::FILE_BLOCK_INVALID, message);
}

int File::reset() {
    const int rc = m_osFile.seek(OsFile::ORIGIN_START, 0);
    m_scanPos = 0;
    return rc;
}

Ref<Exception> File::readNext(Ref<FileData>& data, Ref<Blob>& bytes) {
    data = nullptr;
    if (!m_osFile.isOpen()) return XQ_ERROR(FileErrors::FILE_ERROR, StringValue("not_open"));
    // The position may have moved since the last call (a write in between).
    if (m_osFile.seek(OsFile::ORIGIN_START, static_cast<int64_t>(m_scanPos) * FileBlock::SIZE) != 0)
        return systemError();
    for (;;) {
        FileBlock block;
        const int64_t got = m_osFile.read(&block, FileBlock::SIZE);
        if (got < 0) return systemError();
        // A tail shorter than a block holds no record: the end, like no bytes.
        if (got < FileBlock::SIZE) return Ref<Exception>();
        if (m_scanPos >= m_blockManager.getBlockCount()) m_blockManager.grow(GROW_STEP);

        if (block.hasMarks()) {
            void* buffer = nullptr;
            int length = 0;
            int count = 0;
            int64_t consumed = 0;
            Ref<Exception> err =
                readRecord(buffer, length, count, static_cast<int64_t>(m_scanPos) * FileBlock::SIZE, consumed);
            if (err) {
                // Keep what could not be read out of the way of new records.
                if (consumed > 0) {
                    growToCover(m_scanPos + static_cast<uint64_t>(consumed) + 1);
                    m_blockManager.set(m_scanPos, static_cast<int>(consumed));
                }
                m_scanPos += static_cast<uint64_t>(consumed > 0 ? consumed : 1);
                XQ_TRACE(err);
                return err;
            }
            if (!buffer) return Ref<Exception>();
            Ref<Blob> blob(new Blob());
            blob->giveData(buffer, static_cast<uint64_t>(length), Blob::DEALLOC_DELETE_ARRAY);
            bytes = blob;
            data = new FileData(static_cast<int64_t>(m_scanPos), count);
            growToCover(m_scanPos + static_cast<uint64_t>(count) + 1);
            m_blockManager.set(m_scanPos, count);
            m_scanPos += static_cast<uint64_t>(count);
            return Ref<Exception>();
        }

        if (block.getRemaining() != 0) {
            m_blockManager.set(m_scanPos, 1);
            ++m_invalidBlockCount;
        }
        ++m_freeBlockCount;
        ++m_scanPos;
    }
}

Ref<Exception> File::erase(FileData* data) {
    if (!data) return XQ_ERROR(CoreErrors::INVALID_ARG, StringValue("no record"));
    if (data->getPos() == -1) return Ref<Exception>();
    if (!m_osFile.isOpen()) return XQ_ERROR(FileErrors::FILE_ERROR, StringValue("not_open"));
    // A handle read back from elsewhere may hold anything: an offset past
    // what a seek can reach fails as such a seek would, before it overflows.
    if (data->getPos() > INT64_MAX / FileBlock::SIZE)
        return XQ_ERROR(FileErrors::FILE_ERROR, FileUtils::getSystemError(EINVAL));
    const int32_t count = data->getNumBlocks();
    if (count > 0) {
        // Zeros in bounded batches: the count may come from a stored handle.
        FileBlockArray zeros(count < ERASE_BATCH ? count : ERASE_BATCH);
        if (m_osFile.seek(OsFile::ORIGIN_START, data->getPos() * FileBlock::SIZE) != 0) return systemError();
        for (int32_t done = 0; done < count;) {
            const int32_t n = count - done < zeros.getCount() ? count - done : zeros.getCount();
            const int64_t size = static_cast<int64_t>(n) * FileBlock::SIZE;
            if (m_osFile.write(zeros.getBlocks(), static_cast<int32_t>(size)) != size)
                return XQ_ERROR(FileErrors::FILE_ERROR,
                                StringValue(" short_write, ") + FileUtils::getSystemError(errno));
            done += n;
        }
        if (m_writePolicy == WRITE_SYNC) XQ_RETURN_IF_ERROR(sync());
    }
    m_blockManager.free(static_cast<unsigned long>(data->getPos()), count);
    data->setPos(-1);
    data->setNumBlocks(0);
    return Ref<Exception>();
}

Ref<Exception> File::sync() {
    if (m_osFile.sync() != 0) return systemError();
    return Ref<Exception>();
}

Ref<Exception> File::close() {
    if (m_osFile.close() != 0) return systemError();
    return Ref<Exception>();
}

int64_t File::getFileSize(const StringValue& path) { return OsFile::getFileSize(path); }

bool File::remove(const StringValue& path) { return OsFile::remove(path); }

bool File::rename(const StringValue& from, const StringValue& to, bool replace) {
    return OsFile::rename(from, to, replace);
}

}  // namespace Core
