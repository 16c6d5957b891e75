#pragma once

#include <cstdint>

#include "core/concurrency/Mutex.h"
#include "core/lang/StringValue.h"
#include "core/services/ioserver/IoObject.h"

namespace Core {

// An end point on one file path: a log output that rotates by size, or a file
// read in one piece. A log output with a limit switches files once a write has
// taken it to the limit: name becomes name.1, older files move up one number,
// the one beyond the count is deleted, and a fresh file opens under the name.
//
//   Ref<FileIo> file(new FileIo("/var/log/xq.log", 1, 10 << 20, 5, true));
//   XQ_RETURN_IF_ERROR(file->openFile(true));
//   System::instance()->getSysLogger()->addIoObject(file.get(), LogDefs::INFO);
class FileIo : public IoObject {
public:
    // limit: size in bytes that makes the file switch, -1 for none. count: the
    // older files kept, name.1 .. name.count (-1 for no bound). append: an
    // opened file keeps its content. Opens nothing.
    FileIo(const StringValue& name, DataType type, int32_t limit, int32_t count, bool append);
    ~FileIo() override;

    // Two file end points are one when their paths are the same text.
    int64_t compare(const Object* other) const override;

    // Opens the file for reading and writing; create makes it when missing
    // (emptied unless append), otherwise it must exist. "file_open_failure"
    // with "file_path=<name>" when either side cannot be opened. Files are
    // created with mode 0600 before the process's mask.
    Ref<Exception> openFile(bool create);
    // Appends the text up to its NUL, then switches files when the limit is
    // reached. A file that is not open writes nothing and reports nothing.
    Ref<Exception> output(Blob* text) override;
    // Every byte from the read position to the end, with one NUL after them.
    Ref<Blob> read();
    // read(), handed once to the input handler; the handler's error back.
    Ref<Exception> readToInput();
    // Rotates the files and reopens the name (see above).
    Ref<Exception> switchFile();

    const StringValue& getFileName() const { return m_fileName; }
    int32_t getLimit() const { return m_limit; }
    int32_t getCount() const { return m_count; }
    bool isAppend() const { return m_append; }
    bool isOpen() const;

private:
    void closeFiles();

    StringValue m_fileName;
    int m_input;
    int m_output;
    Ref<Mutex> m_lock;
    int32_t m_limit;
    int32_t m_count;
    // Grows to the count (or to its own range) and stays there: only whether
    // it has reached the count matters.
    int16_t m_switches;
    bool m_append;
};

}  // namespace Core
