#include "core/lang/CoreErrors.h"

namespace Core {

const StringValue CoreErrors::ASSERTION_FAILURE("assertion_failure");
const StringValue CoreErrors::UNHANDLED_ERROR("unhandled_error");
const StringValue CoreErrors::UNHANDLED_EXCEPTION("unhandled_exception");
const StringValue CoreErrors::OUT_OF_MEMORY("out_of_memory");
const StringValue CoreErrors::OUT_OF_BOUNDS("out_of_bounds");
const StringValue CoreErrors::FACTORY_CREATE_FAILURE("factory_create_error");
const StringValue CoreErrors::NOT_SUPPORTED_BY_OS("not_supported_by_os");
const StringValue CoreErrors::OS_ERROR("os_error");
const StringValue CoreErrors::CREATE_THREAD_FAILURE("create_thread_failure");
const StringValue CoreErrors::PERMISSION_DENIED("permission_denied");
const StringValue CoreErrors::LIBRARY_LOAD_FAILURE("library_load_failure");
const StringValue CoreErrors::LIBRARY_UNLOAD_FAILURE("library_unload_failure");
const StringValue CoreErrors::LIBRARY_NOT_KNOWN("library_not_known");
const StringValue CoreErrors::GET_PROCESS_ADDRESS_FAILURE("get_process_address_failure");
const StringValue CoreErrors::FILE_OPEN_FAILURE("file_open_failure");
const StringValue CoreErrors::FILE_READ_FAILURE("file_read_failure");
const StringValue CoreErrors::BAD_STATE("bad_state");
const StringValue CoreErrors::BAD_OBJECT("bad_object");
const StringValue CoreErrors::OBJECT_NOT_INITIALIZED("object_not_initialized");
const StringValue CoreErrors::THREAD_ALREADY_ACTIVE("thread_already_active");
const StringValue CoreErrors::TIMER_ALREADY_ACTIVE("timer_already_active");
const StringValue CoreErrors::SIGNAL_TIMEOUT("signal_timeout");
const StringValue CoreErrors::SEMAPHORE_TIMEOUT("semaphore_timeout");
const StringValue CoreErrors::DESERIALIZE_FAILURE("deserialize_failure");
const StringValue CoreErrors::METASPACE_NAME_MISMATCH("metaspace_name_mismatch");
const StringValue CoreErrors::QUEUE_FULL("queue_full");
const StringValue CoreErrors::ACTOR_STOPPED("actor_stopped");
const StringValue CoreErrors::DATETIME_INVALID("datetime_invalid");
const StringValue CoreErrors::NO_KEY_FIELD_DEFINED("no_key_field_defined");
const StringValue CoreErrors::NO_INDEX_FIELD_DEFINED("no_index_field_defined");
const StringValue CoreErrors::BAD_KEY_TYPE("bad_key_type");
const StringValue CoreErrors::BAD_FIELD_TYPE("bad_field_type");
const StringValue CoreErrors::UNKNOWN_FIELD("unknown_field");
const StringValue CoreErrors::FIELD_NOT_FOUND("field_not_found");
const StringValue CoreErrors::TUPLE_FIELD_NOT_FOUND("tuple_field_not_found");
const StringValue CoreErrors::INVALID_ARG("invalid_arg");
const StringValue CoreErrors::NULL_OBJECT("null_object");

}  // namespace Core
