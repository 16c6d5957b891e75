#include "core/services/file/FileErrors.h"

namespace Core {

const StringValue FileErrors::FILE_ERROR("file_error");
const StringValue FileErrors::DIRECTORY_DOES_NOT_EXIST("directory_non_existent");
const StringValue FileErrors::DIRECTORY_ERROR("directory_error");
const StringValue FileErrors::FILE_BLOCK_INVALID("file_block_invalid");
const StringValue FileErrors::FILE_TIMESTAMP_INVALID("file_timestamp_invalid");
const StringValue FileErrors::SHORT_READ("short_read");

}  // namespace Core
