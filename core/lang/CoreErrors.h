#pragma once

#include "core/lang/StringValue.h"

namespace Core {

// Error codes of the core runtime.
class CoreErrors {
public:
    static const StringValue ASSERTION_FAILURE;
    static const StringValue UNHANDLED_ERROR;
    static const StringValue UNHANDLED_EXCEPTION;
    static const StringValue OUT_OF_MEMORY;
    static const StringValue OUT_OF_BOUNDS;
    static const StringValue FACTORY_CREATE_FAILURE;
    static const StringValue NOT_SUPPORTED_BY_OS;
    static const StringValue OS_ERROR;
    static const StringValue CREATE_THREAD_FAILURE;
    static const StringValue PERMISSION_DENIED;
    static const StringValue LIBRARY_LOAD_FAILURE;
    static const StringValue LIBRARY_UNLOAD_FAILURE;
    static const StringValue LIBRARY_NOT_KNOWN;
    static const StringValue GET_PROCESS_ADDRESS_FAILURE;
    static const StringValue FILE_OPEN_FAILURE;
    static const StringValue FILE_READ_FAILURE;
    static const StringValue BAD_STATE;
    static const StringValue BAD_OBJECT;
    static const StringValue OBJECT_NOT_INITIALIZED;
    static const StringValue THREAD_ALREADY_ACTIVE;
    static const StringValue TIMER_ALREADY_ACTIVE;
    static const StringValue SIGNAL_TIMEOUT;
    static const StringValue SEMAPHORE_TIMEOUT;
    static const StringValue DESERIALIZE_FAILURE;
    static const StringValue METASPACE_NAME_MISMATCH;
    static const StringValue QUEUE_FULL;
    static const StringValue ACTOR_STOPPED;
    static const StringValue DATETIME_INVALID;
    static const StringValue NO_KEY_FIELD_DEFINED;
    static const StringValue NO_INDEX_FIELD_DEFINED;
    static const StringValue BAD_KEY_TYPE;
    static const StringValue BAD_FIELD_TYPE;
    static const StringValue UNKNOWN_FIELD;
    static const StringValue FIELD_NOT_FOUND;
    static const StringValue TUPLE_FIELD_NOT_FOUND;
    static const StringValue INVALID_ARG;
    static const StringValue NULL_OBJECT;
};

}  // namespace Core
