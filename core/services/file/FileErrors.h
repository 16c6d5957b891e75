#pragma once

#include "core/lang/StringValue.h"

namespace Core {

// Error codes of the block file and of the data-store directory reader.
class FileErrors {
public:
    // A system call on a block file failed, or a record read stopped short at
    // the end of the file (message "short_read").
    static const StringValue FILE_ERROR;
    static const StringValue DIRECTORY_DOES_NOT_EXIST;
    static const StringValue DIRECTORY_ERROR;
    // A block or record is not well formed where a record was expected.
    static const StringValue FILE_BLOCK_INVALID;
    // Reserved; nothing raises it.
    static const StringValue FILE_TIMESTAMP_INVALID;

    // The message of a record cut off by the end of its file. The data-store
    // loader recognises FILE_ERROR with exactly this message and goes on.
    static const StringValue SHORT_READ;
};

}  // namespace Core
