#include "core/services/file/File.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"
#include "core/lang/Value.h"
#include "core/services/file/FileBlockArray.h"
#include "core/services/file/FileErrors.h"

using Core::Blob;
using Core::File;
using Core::FileBlock;
using Core::FileBlockArray;
using Core::FileData;
using Core::FileErrors;
using Core::Ref;
using Core::StringValue;

namespace {

typedef Ref<Core::Exception> Error;

std::string errorText(const Error& err) { return err ? err->toString() : std::string("no error"); }

// Record bytes that tell their own length and position apart.
std::string pattern(int length, int seed) {
    std::string s(static_cast<size_t>(length), '\0');
    for (int i = 0; i < length; ++i) s[static_cast<size_t>(i)] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
}

std::vector<unsigned char> countBytes(const FileBlock& block) {
    return std::vector<unsigned char>(block.m_count, block.m_count + 4);
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/xq-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override {
        ::nftw(m_root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
               16, FTW_DEPTH | FTW_PHYS);
    }
    StringValue path(const std::string& name) const { return StringValue(m_root + "/" + name); }
    std::string contents(const std::string& name) const {
        std::ifstream in(path(name).c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void putContents(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path(name).c_str(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Overwrites one block of the file behind the block file's back.
    void putBlock(const std::string& name, int64_t index, const FileBlock& block) const {
        const int fd = ::open(path(name).c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, &block, sizeof block, index * FileBlock::SIZE), FileBlock::SIZE);
        ::close(fd);
    }

    // Writes the records one after another into a new file and closes it.
    std::vector<Ref<FileData>> writeRecords(const std::string& name, const std::vector<std::string>& records,
                                            Core::FileWritePolicy policy = Core::WRITE_DEFERRED) {
        Ref<File> file(new File());
        EXPECT_FALSE(file->create(path(name), Core::READ_WRITE, policy));
        std::vector<Ref<FileData>> handles;
        for (const std::string& r : records) {
            Ref<FileData> data;
            Error err = file->write(data, r.data(), static_cast<int>(r.size()));
            EXPECT_FALSE(err) << errorText(err);
            handles.push_back(data);
        }
        EXPECT_FALSE(file->close());
        return handles;
    }

    struct Scan {
        std::vector<std::string> records;
        std::vector<int64_t> positions;
        std::vector<std::string> errors;  // "code/message" of each failed call
    };
    // Scans the whole file; every call either yields a record, fails, or ends
    // the scan, and the scan must end within a call per block.
    Scan scan(File& file) {
        Scan out;
        file.reset();
        const int64_t limit = File::getFileSize(file.getName()) / FileBlock::SIZE + 2;
        for (int64_t calls = 0;; ++calls) {
            EXPECT_LE(calls, limit) << "the scan does not end";
            if (calls > limit) break;
            Ref<FileData> data;
            Ref<Blob> bytes;
            Error err = file.readNext(data, bytes);
            if (err) {
                out.errors.push_back(err->getRootCause().str() + "/" + err->getRootMsg().str());
                continue;
            }
            if (!data) break;
            out.records.push_back(std::string(bytes->getData(), bytes->getLength()));
            out.positions.push_back(data->getPos());
        }
        return out;
    }

    std::string m_root;
};

TEST(FileBlockArrayTest, FramesRecordsIntoBlocks) {
    const struct {
        int length;
        std::vector<std::vector<unsigned char>> counts;
    } cases[] = {
        {1, {{0x80, 0x00, 0x00, 0x01}}},
        {116, {{0x80, 0x00, 0x00, 0x74}}},
        {117, {{0x80, 0x00, 0x00, 0x75}, {0x00, 0x00, 0x00, 0x01}}},
        {200, {{0x80, 0x00, 0x00, 0xC8}, {0x00, 0x00, 0x00, 0x54}}},
    };
    for (const auto& c : cases) {
        const std::string record = pattern(c.length, c.length);
        FileBlockArray blocks(record.data(), c.length);
        ASSERT_EQ(blocks.getCount(), static_cast<int>(c.counts.size())) << c.length;
        std::string payloads;
        for (int i = 0; i < blocks.getCount(); ++i) {
            const FileBlock& b = blocks.getBlocks()[i];
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.m_head), 4), "hEaD");
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.m_tail), 4), "tAiL");
            EXPECT_EQ(countBytes(b), c.counts[static_cast<size_t>(i)]) << c.length << " block " << i;
            payloads.append(reinterpret_cast<const char*>(b.m_payload), FileBlock::PAYLOAD);
        }
        // The record, then zeros to the end of the last payload.
        EXPECT_EQ(payloads.substr(0, static_cast<size_t>(c.length)), record);
        EXPECT_EQ(payloads.substr(static_cast<size_t>(c.length)),
                  std::string(payloads.size() - static_cast<size_t>(c.length), '\0'));
        EXPECT_TRUE(blocks.checkBlocks());

        void* buffer = nullptr;
        int length = 0;
        blocks.copyData(buffer, length);
        ASSERT_EQ(length, c.length);
        EXPECT_EQ(std::string(static_cast<char*>(buffer), static_cast<size_t>(length)), record);
        delete[] static_cast<char*>(buffer);
    }
    EXPECT_EQ(FileBlockArray("x", 0).getCount(), 0);
}

TEST(FileBlockArrayTest, CheckBlocksRejectsBrokenImages) {
    const std::string record = pattern(300, 1);  // three blocks
    {
        FileBlockArray blocks(record.data(), 300);
        blocks.getBlocks()[1].setCountField(true, 300 - 116);  // a second first block
        EXPECT_FALSE(blocks.checkBlocks());
        EXPECT_EQ(blocks.getValidPrefix(), 1);
    }
    {
        FileBlockArray blocks(record.data(), 300);
        blocks.getBlocks()[2].setCountField(false, 67);  // should be 68
        EXPECT_FALSE(blocks.checkBlocks());
        EXPECT_EQ(blocks.getValidPrefix(), 2);
    }
    {
        FileBlockArray blocks(record.data(), 300);
        blocks.getBlocks()[1].m_tail[0] = 'T';
        EXPECT_FALSE(blocks.checkBlocks());
    }
    EXPECT_FALSE(FileBlockArray().checkBlocks());  // no blocks at all
    FileBlock one;
    EXPECT_TRUE(FileBlockArray(&one, 0).checkBlocks());

    // A view never frees what it looks at; copyData never writes past the
    // length of block 0 even when later counts lie.
    FileBlockArray blocks(record.data(), 300);
    blocks.getBlocks()[0].setCountField(true, 10);
    void* buffer = nullptr;
    int length = 0;
    FileBlockArray(blocks.getBlocks(), 3).copyData(buffer, length);
    EXPECT_EQ(length, 10);
    delete[] static_cast<char*>(buffer);
    FileBlockArray().copyData(buffer, length);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, -1);
}

TEST(FileDataTest, SerialisedAndTextForms) {
    FileData data(5, 2);
    Core::Encoder encoder;
    encoder.initialize(16);
    data.serialize(encoder);
    const std::string expected("\x10\x00\x00\x00\x09"
                               "FileData\x00"
                               "\x09\x00\x00\x00\x00\x00\x00\x00\x05"
                               "\x04\x00\x00\x00\x02"
                               "\x11",
                               29);
    EXPECT_EQ(std::string(encoder.getBuffer(), encoder.getLength()), expected);

    Core::Decoder decoder(encoder.getBuffer(), encoder.getLength());
    Core::Value value;
    ASSERT_EQ(value.deserialize(decoder, true), 0);  // found through the type registry
    FileData* back = dynamic_cast<FileData*>(value.getObject());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getPos(), 5);
    EXPECT_EQ(back->getNumBlocks(), 2);

    // Fields missing at the end read as 0; other tags or names fail.
    const std::string header("\x10\x00\x00\x00\x09"
                             "FileData\x00",
                             14);
    const struct {
        std::string body;
        int32_t result;
        int64_t pos;
    } cases[] = {
        {"\x11", 0, 0},
        {std::string("\x09\x00\x00\x00\x00\x00\x00\x00\x07\x11", 10), 0, 7},
        {std::string("\x05\x00\x00\x00\x00\x00\x00\x00\x07\x11", 10), -1, 0},
        {std::string("\x09\x00\x00\x00\x00\x00\x00\x00\x07", 9), -1, 0},
    };
    for (const auto& c : cases) {
        const std::string bytes = header + c.body;
        Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
        FileData f(9, 9);
        EXPECT_EQ(f.deserialize(d), c.result);
        if (c.result == 0) {
            EXPECT_EQ(f.getPos(), c.pos);
            EXPECT_EQ(f.getNumBlocks(), 0);
        }
    }
    const std::string other("\x10\x00\x00\x00\x09"
                            "FileDatb\x00\x11",
                            15);
    Core::Decoder d(other.data(), static_cast<uint32_t>(other.size()));
    FileData f;
    EXPECT_EQ(f.deserialize(d), -1);

    std::ostringstream text;
    data.streamOut(text, Core::FORMAT_JSON, 1);
    EXPECT_EQ(text.str(), "\t<FileData>\n\t\t<pos> 5 </pos>\n\t\t<num_blocks> 2 </num_blocks>\n\t</FileData>");
}

TEST_F(FileTest, RecordsAreWrittenAndScannedBackInOrder) {
    const std::vector<std::string> records = {pattern(1, 1), pattern(116, 2), pattern(117, 3), pattern(200, 4),
                                              pattern(1000, 5)};
    for (Core::FileWritePolicy policy : {Core::WRITE_DEFERRED, Core::WRITE_SYNC, Core::WRITE_BUFFERED}) {
        const std::string name = "records" + std::to_string(policy);
        std::vector<Ref<FileData>> handles = writeRecords(name, records, policy);
        ASSERT_EQ(handles.size(), records.size());
        const std::vector<int64_t> positions = {0, 1, 2, 4, 6};
        for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i]->getPos(), positions[i]);
        EXPECT_EQ(handles[4]->getNumBlocks(), 9);
        EXPECT_EQ(File::getFileSize(path(name)), 15 * 128);

        // The 200-byte record on disk, byte for byte.
        const std::string disk = contents(name);
        const std::string second = disk.substr(5 * 128, 128);
        EXPECT_EQ(second.substr(0, 8), std::string("hEaD\x00\x00\x00\x54", 8));
        EXPECT_EQ(second.substr(8, 84), records[3].substr(116));
        EXPECT_EQ(second.substr(92, 32), std::string(32, '\0'));
        EXPECT_EQ(second.substr(124), "tAiL");

        Ref<File> file(new File());
        ASSERT_FALSE(file->openFile(path(name), Core::READ_ONLY, policy));
        const Scan s = scan(*file);
        EXPECT_EQ(s.records, records);
        EXPECT_EQ(s.positions, positions);
        EXPECT_TRUE(s.errors.empty());

        // At the end: no handle, bytes untouched; reset starts again.
        Ref<FileData> data(new FileData());
        Ref<Blob> bytes(new Blob("keep", 4));
        ASSERT_FALSE(file->readNext(data, bytes));
        EXPECT_FALSE(data);
        EXPECT_EQ(std::string(bytes->getData(), 4), "keep");
        EXPECT_EQ(file->reset(), 0);
        ASSERT_FALSE(file->readNext(data, bytes));
        ASSERT_TRUE(data);
        EXPECT_EQ(std::string(bytes->getData(), bytes->getLength()), records[0]);

        // Read by handle, and at the current position.
        void* buffer = nullptr;
        int length = 0;
        int count = 0;
        ASSERT_FALSE(file->read(buffer, length, count, 4 * 128));
        EXPECT_EQ(count, 2);
        EXPECT_EQ(std::string(static_cast<char*>(buffer), static_cast<size_t>(length)), records[3]);
        delete[] static_cast<char*>(buffer);
        count = 0;
        ASSERT_FALSE(file->read(buffer, length, count, -1));
        EXPECT_EQ(std::string(static_cast<char*>(buffer), static_cast<size_t>(length)), records[4]);
        delete[] static_cast<char*>(buffer);
        // A count below the record's is refused rather than half filled.
        count = 1;
        Error err = file->read(buffer, length, count, 4 * 128);
        ASSERT_TRUE(err);
        EXPECT_EQ(err->getRootCause(), FileErrors::FILE_BLOCK_INVALID);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_FALSE(file->close());
    }
}

TEST_F(FileTest, ValuesAndFixedHeaderBlocks) {
    Ref<File> file(new File());
    ASSERT_FALSE(file->create(path("values"), Core::READ_WRITE, Core::WRITE_DEFERRED));
    // An 87-byte encoding: tag, length, 81 characters and the NUL.
    const std::string text(81, 'h');
    Error err = file->write(0, Core::Value(text.c_str()));
    ASSERT_FALSE(err) << errorText(err);
    ASSERT_FALSE(file->write(1, Core::Value(static_cast<int64_t>(42))));
    Ref<FileData> data;
    ASSERT_FALSE(file->write(data, Core::Value(3.5)));
    EXPECT_EQ(data->getPos(), 2);  // after the two header blocks

    // A fixed record always reads back as 116 bytes: the encoding, then zeros.
    void* buffer = nullptr;
    int length = 0;
    int count = 0;
    ASSERT_FALSE(file->read(buffer, length, count, 0));
    ASSERT_EQ(length, 116);
    Core::Encoder encoder;
    encoder.initialize(128);
    Core::Value(text.c_str()).serialize(encoder);
    ASSERT_EQ(encoder.getLength(), 87u);
    const std::string got(static_cast<char*>(buffer), 116);
    EXPECT_EQ(got.substr(0, 87), std::string(encoder.getBuffer(), 87));
    EXPECT_EQ(got.substr(87), std::string(29, '\0'));
    delete[] static_cast<char*>(buffer);

    // The scan decodes each record as a value.
    const Scan s = scan(*file);
    ASSERT_EQ(s.records.size(), 3u);
    Core::Decoder decoder(s.records[2].data(), static_cast<uint32_t>(s.records[2].size()));
    Core::Value value;
    ASSERT_EQ(value.deserialize(decoder, true), 0);
    EXPECT_EQ(value.getFloat64(), 3.5);

    // An encoding longer than a block is refused and nothing is written.
    err = file->write(5, Core::Value(std::string(200, 'x').c_str()));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), Core::CoreErrors::INVALID_ARG);
    EXPECT_FALSE(file->getBlockManager().isUsed(5));
    ASSERT_FALSE(file->close());

    // A file opened without rebuild has a map of 256 blocks.
    ASSERT_FALSE(file->openFile(path("values"), Core::READ_WRITE, Core::WRITE_DEFERRED));
    EXPECT_FALSE(file->write(1, Core::Value(7)));
    err = file->write(300, Core::Value(7));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), Core::CoreErrors::OUT_OF_BOUNDS);
    EXPECT_EQ(File::getFileSize(path("values")), 3 * 128);
    ASSERT_FALSE(file->close());
}

TEST_F(FileTest, EraseZeroesAndFreesTheBlocks) {
    Ref<File> file(new File());
    ASSERT_FALSE(file->create(path("erase"), Core::READ_WRITE, Core::WRITE_SYNC));
    std::vector<Ref<FileData>> handles;
    for (int length : {100, 300, 50}) {
        Ref<FileData> data;
        const std::string r = pattern(length, length);
        ASSERT_FALSE(file->write(data, r.data(), length));
        handles.push_back(data);
    }
    ASSERT_EQ(handles[1]->getPos(), 1);
    ASSERT_EQ(handles[1]->getNumBlocks(), 3);
    ASSERT_FALSE(file->erase(handles[1].get()));
    EXPECT_EQ(handles[1]->getPos(), -1);
    EXPECT_EQ(handles[1]->getNumBlocks(), 0);
    for (uint64_t block : {1u, 2u, 3u}) EXPECT_FALSE(file->getBlockManager().isUsed(block)) << block;
    EXPECT_TRUE(file->getBlockManager().isUsed(0));
    EXPECT_TRUE(file->getBlockManager().isUsed(4));
    EXPECT_EQ(contents("erase").substr(128, 3 * 128), std::string(3 * 128, '\0'));

    // Again through the same handle: nothing happens.
    ASSERT_FALSE(file->erase(handles[1].get()));

    // Handles that point nowhere a seek can reach fail and touch nothing.
    const int64_t size = File::getFileSize(path("erase"));
    for (int64_t pos : {int64_t(-7), INT64_MAX / 2, INT64_MAX}) {
        Ref<FileData> bogus(new FileData(pos, 2));
        Error err = file->erase(bogus.get());
        ASSERT_TRUE(err) << pos;
        EXPECT_EQ(err->getRootCause(), FileErrors::FILE_ERROR) << pos;
        EXPECT_EQ(bogus->getPos(), pos);
        EXPECT_EQ(File::getFileSize(path("erase")), size);
    }

    // The scan passes over the zeroed blocks and counts them.
    const Scan s = scan(*file);
    EXPECT_EQ(s.records, (std::vector<std::string>{pattern(100, 100), pattern(50, 50)}));
    EXPECT_EQ(file->getFreeBlockCount(), 3u);
    EXPECT_EQ(file->getInvalidBlockCount(), 0u);
    EXPECT_TRUE(file->getBlockManager().validateTree());
    ASSERT_FALSE(file->close());
}

TEST_F(FileTest, CutLastRecordIsAShortRead) {
    writeRecords("cut", {pattern(50, 1), pattern(400, 2)});  // blocks 0 and 1-4
    putContents("cut", contents("cut").substr(0, 3 * 128));  // the record lost two blocks

    Ref<File> file(new File());
    ASSERT_FALSE(file->openFile(path("cut"), Core::READ_ONLY, Core::WRITE_NONE));
    void* buffer = nullptr;
    int length = 0;
    int count = 0;
    Error err = file->read(buffer, length, count, 128);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), FileErrors::FILE_ERROR);
    EXPECT_EQ(err->getRootMsg(), "short_read");
    EXPECT_EQ(buffer, nullptr);

    const Scan s = scan(*file);
    EXPECT_EQ(s.records, (std::vector<std::string>{pattern(50, 1)}));
    EXPECT_EQ(s.errors, (std::vector<std::string>{"file_error/short_read"}));
    EXPECT_EQ(file->getInvalidBlockCount(), 0u);
    ASSERT_FALSE(file->close());
}

TEST_F(FileTest, DamagedBlocksAreSkippedAndCounted) {
    writeRecords("damaged", {pattern(10, 1), pattern(10, 2), pattern(10, 3), pattern(200, 4), pattern(10, 5)});
    // Block 1: no marks but a count. Block 2: a first block claiming two
    // billion bytes in a file of six blocks; it must not size a buffer.
    FileBlock noMarks;
    std::memset(static_cast<void*>(&noMarks), 0, sizeof noMarks);
    noMarks.setCountField(false, 77);
    putBlock("damaged", 1, noMarks);
    FileBlock huge;
    std::memset(static_cast<void*>(&huge), 0, sizeof huge);
    huge.setMarks();
    huge.setCountField(true, 0x7FFFFFFF);
    putBlock("damaged", 2, huge);

    Ref<File> file(new File());
    ASSERT_FALSE(file->openFile(path("damaged"), Core::READ_ONLY, Core::WRITE_NONE));
    void* buffer = nullptr;
    int length = 0;
    int count = 0;
    Error err = file->read(buffer, length, count, 2 * 128);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), FileErrors::FILE_BLOCK_INVALID);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(file->getInvalidBlockCount(), 1u);

    const Scan s = scan(*file);
    // Records 2 and 3 are lost; everything after the damage still reads.
    EXPECT_EQ(s.records, (std::vector<std::string>{pattern(10, 1), pattern(200, 4), pattern(10, 5)}));
    EXPECT_EQ(s.positions, (std::vector<int64_t>{0, 3, 5}));
    EXPECT_EQ(s.errors, (std::vector<std::string>{"file_block_invalid/record of 18512791 blocks overruns the file"}));
    EXPECT_EQ(file->getInvalidBlockCount(), 3u);  // the read above, then both blocks
    EXPECT_EQ(file->getFreeBlockCount(), 1u);

    // A first block whose count is wrong but inside the file: only that
    // block is passed over, the records behind it survive.
    FileBlock wrong;
    std::memset(static_cast<void*>(&wrong), 0, sizeof wrong);
    wrong.setMarks();
    wrong.setCountField(true, 3 * 116);
    putBlock("damaged", 2, wrong);
    const Scan again = scan(*file);
    EXPECT_EQ(again.records, s.records);
    EXPECT_EQ(again.errors, (std::vector<std::string>{"file_block_invalid/"}));
    ASSERT_FALSE(file->close());
}

TEST_F(FileTest, RebuildMarksExactlyTheUsedAndDamagedBlocks) {
    Ref<File> file(new File());
    ASSERT_FALSE(file->create(path("map"), Core::READ_WRITE, Core::WRITE_DEFERRED));
    EXPECT_EQ(file->getBlockManager().getBlockCount(), 66048u);
    ASSERT_FALSE(file->write(0, Core::Value(1)));
    ASSERT_FALSE(file->write(1, Core::Value(2)));
    std::vector<Ref<FileData>> handles;
    for (int length : {100, 250, 30, 500, 5}) {
        Ref<FileData> data;
        const std::string r = pattern(length, length);
        ASSERT_FALSE(file->write(data, r.data(), length));
        handles.push_back(data);
    }
    // Blocks: 2 | 3-5 | 6 | 7-11 | 12; erase 3-5 and 12.
    ASSERT_FALSE(file->erase(handles[1].get()));
    ASSERT_FALSE(file->erase(handles[4].get()));
    ASSERT_FALSE(file->close());
    FileBlock damaged;
    std::memset(static_cast<void*>(&damaged), 0, sizeof damaged);
    damaged.setCountField(false, 9);
    putBlock("map", 4, damaged);

    const std::set<uint64_t> used = {0, 1, 2, 4, 6, 7, 8, 9, 10, 11};
    for (bool rebuild : {true, false}) {
        ASSERT_FALSE(file->openFile(path("map"), Core::READ_WRITE, Core::WRITE_DEFERRED, rebuild));
        if (!rebuild) {
            EXPECT_EQ(file->getBlockManager().getUsedCount(), 0u);
            scan(*file);  // a full scan rebuilds the map too
        }
        const Core::FileBlockManager& map = file->getBlockManager();
        for (uint64_t block = 0; block < 64; ++block)
            EXPECT_EQ(map.isUsed(block), used.count(block) == 1) << "block " << block << " rebuild " << rebuild;
        EXPECT_EQ(map.getUsedCount(), used.size());
        EXPECT_TRUE(map.validateTree());

        // A new record goes to free space, never over what is there.
        Ref<FileData> data;
        ASSERT_FALSE(file->write(data, "zz", 2));
        EXPECT_EQ(used.count(static_cast<uint64_t>(data->getPos())), 0u);
        ASSERT_FALSE(file->erase(data.get()));
        ASSERT_FALSE(file->close());
    }
}

// A crash can cut the file at any block boundary: the reader must never fail
// hard, and only the record that was being written may be lost.
TEST_F(FileTest, CutAtEveryBlockBoundaryLosesOnlyTheCutRecord) {
    const std::vector<std::string> records = {pattern(10, 1),  pattern(200, 2), pattern(1, 3),
                                              pattern(350, 4), pattern(116, 5), pattern(117, 6)};
    writeRecords("full", records);
    const std::string full = contents("full");
    std::vector<int64_t> ends;  // block index after each record
    int64_t blocks = 0;
    for (const std::string& r : records) {
        blocks += FileBlock::blocksFor(static_cast<int64_t>(r.size()));
        ends.push_back(blocks);
    }
    ASSERT_EQ(static_cast<int64_t>(full.size()), blocks * FileBlock::SIZE);

    for (int64_t cut = 0; cut <= blocks; ++cut) {
        putContents("cut", full.substr(0, static_cast<size_t>(cut * FileBlock::SIZE)));
        Ref<File> file(new File());
        ASSERT_FALSE(file->openFile(path("cut"), Core::READ_ONLY, Core::WRITE_NONE, true));
        const Scan s = scan(*file);
        std::vector<std::string> whole;
        bool cutRecord = false;
        for (size_t i = 0; i < records.size(); ++i) {
            if (ends[i] <= cut)
                whole.push_back(records[i]);
            else if (ends[i] - FileBlock::blocksFor(static_cast<int64_t>(records[i].size())) < cut)
                cutRecord = true;
        }
        EXPECT_EQ(s.records, whole) << "cut at block " << cut;
        EXPECT_EQ(s.errors, cutRecord ? std::vector<std::string>{"file_error/short_read"} : std::vector<std::string>{})
            << "cut at block " << cut;
        EXPECT_EQ(file->getInvalidBlockCount(), 0u);
        ASSERT_FALSE(file->close());
    }
}

TEST_F(FileTest, PreallocationAndFailures) {
    Ref<File> file(new File());
    ASSERT_FALSE(file->create(path("pre"), Core::READ_WRITE, Core::WRITE_DEFERRED, true));
    EXPECT_EQ(File::getFileSize(path("pre")), 1048576);
    EXPECT_EQ(file->getKnownFileSize(), 1048576);
    Ref<FileData> data;
    ASSERT_FALSE(file->write(data, "abc", 3));
    EXPECT_EQ(File::getFileSize(path("pre")), 1048576);
    // The zeros ahead read as free blocks, not as records or damage.
    const Scan s = scan(*file);
    EXPECT_EQ(s.records, std::vector<std::string>{"abc"});
    EXPECT_EQ(file->getInvalidBlockCount(), 0u);
    ASSERT_FALSE(file->close());

    Error err = file->create(path("ro"), Core::READ_ONLY, Core::WRITE_NONE);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), FileErrors::FILE_ERROR);
    err = file->openFile(path("missing"), Core::READ_ONLY, Core::WRITE_NONE);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), FileErrors::FILE_ERROR);
    EXPECT_EQ(err->getRootMsg().str().rfind("2-", 0), 0u) << err->getRootMsg();
    EXPECT_EQ(file->getName(), path("missing"));

    ASSERT_FALSE(file->openFile(path("pre"), Core::READ_ONLY, Core::WRITE_NONE));
    err = file->write(data, "abc", 3);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), FileErrors::FILE_ERROR);
    EXPECT_EQ(err->getRootMsg().str().rfind(" short_write, ", 0), 0u) << err->getRootMsg();
    ASSERT_FALSE(file->close());

    EXPECT_TRUE(File::rename(path("pre"), path("pre2"), false));
    EXPECT_TRUE(File::remove(path("pre2")));
    EXPECT_FALSE(File::remove(path("pre2")));
}

}  // namespace
