#pragma once

#include "core/lang/StringValue.h"

// The error codes of the space layer. An error carries one of these texts as
// its cause; members, clients and the client status mapping recognise a
// failure only by comparing that text byte for byte, so the texts never
// change. Most texts are the constant's name in lower case; the exceptions
// are noted beside them. Codes that nothing raises today stay in the
// vocabulary because older or newer members may send them.
class SpaceErrors {
public:
    SpaceErrors() = delete;

    static const Core::StringValue PROTOCOL_TIMEOUT;
    static const Core::StringValue PROTOCOL_STATE_INVALID;
    static const Core::StringValue STATE_INVALID;
    static const Core::StringValue ENTRY_ALREADY_EXISTS;
    static const Core::StringValue ENTRY_ALREADY_LOCKED;
    static const Core::StringValue ENTRY_ALREADY_SYNCED;
    static const Core::StringValue ENTRY_BAD_STATE;  // "bad_entry_state"
    static const Core::StringValue ENTRY_EXPECTED_NOT_FOUND;
    static const Core::StringValue ENTRY_LOCK_TIMEOUT;
    static const Core::StringValue ENTRY_LOCK_MISMATCH;
    static const Core::StringValue ENTRY_LOCK_NOT_EXPIRED;
    static const Core::StringValue ENTRY_LOCKED;
    static const Core::StringValue ENTRY_MISMATCH;
    static const Core::StringValue ENTRY_NOT_FOUND;
    static const Core::StringValue ENTRY_NOT_LOCKED;
    static const Core::StringValue ENTRY_NOT_PERSISTED;
    static const Core::StringValue ENTRY_TRANSACTED;
    static const Core::StringValue ENTRY_TRANSITION_STATE;
    static const Core::StringValue ENTRY_TRANSACTION_MISMATCH;
    static const Core::StringValue ENTRY_ALREADY_PERSISTED;
    static const Core::StringValue TUPLE_INVALID;
    static const Core::StringValue TUPLE_MISMATCH;
    static const Core::StringValue PEER_ALREADY_EXISTS;
    static const Core::StringValue PEER_ALREADY_LEECH;
    static const Core::StringValue PEER_ALREADY_SEEDER;
    static const Core::StringValue PEER_INVALID;
    static const Core::StringValue PEER_NOT_FOUND;
    static const Core::StringValue PEER_NOT_INITIALIZED;
    static const Core::StringValue PEER_NOT_LEECH;
    static const Core::StringValue PEER_NOT_SEEDER;
    static const Core::StringValue PEER_STATE_INVALID;
    static const Core::StringValue BAD_LEECH_OPERATION;
    static const Core::StringValue BAD_SEEDER_OPERATION;
    static const Core::StringValue NOT_ENOUGH_SEEDERS;
    static const Core::StringValue NOT_ENOUGH_HOSTS;
    static const Core::StringValue NOT_ENOUGH_PERSISTERS;
    static const Core::StringValue NOT_SPACE_MEMBER;
    static const Core::StringValue WRONG_OWNER;
    static const Core::StringValue SEEDER_LIST_MISMATCH;
    static const Core::StringValue SEEDER_LIST_EMPTY;
    static const Core::StringValue INCARNATION_MISMATCH;
    static const Core::StringValue VIEW_NUM_MISMATCH;  // "view_number_mismatch"
    static const Core::StringValue INCARNATION_CONFLICT;
    static const Core::StringValue SPACE_INIT_FAILED;
    static const Core::StringValue SPACE_ACTOR_NOT_FOUND;
    static const Core::StringValue SPACE_DEF_NOT_FOUND;
    static const Core::StringValue TUPLE_DEF_NOT_FOUND;
    static const Core::StringValue INDEX_DEF_NOT_FOUND;
    static const Core::StringValue SPACE_DEF_MISMATCH;
    static const Core::StringValue TUPLE_DEF_MISMATCH;
    static const Core::StringValue INDEX_DEF_MISMATCH;
    static const Core::StringValue SPACE_NOT_READY;
    static const Core::StringValue SPACE_WAIT_TIMEOUT;
    static const Core::StringValue SPACE_DROP_FAIL;
    static const Core::StringValue SPACE_NOT_PERSISTED;
    static const Core::StringValue SPACE_NOT_ROUTED;
    static const Core::StringValue CAPACITY_EXCEEDED;
    static const Core::StringValue ACTION_FAILED;
    static const Core::StringValue SPACE_NOT_FOUND;
    static const Core::StringValue INVALID_SPACE_STATE;
    static const Core::StringValue SPACE_MEMBER_DEF_MISMATCH;
    static const Core::StringValue SPACE_STATE_NOT_FOUND;
    static const Core::StringValue INCONSISTENCY_DETECTED;
    static const Core::StringValue REDISTRIBUTION_NOT_COMPLETE;
    static const Core::StringValue BAD_INSTANCE_NUM;  // "bad_instance_number"
    static const Core::StringValue SPACE_DEF_INVALID;
    static const Core::StringValue OPERATION_OUTDATED;
    static const Core::StringValue REPLICATE_FAILURE;
    static const Core::StringValue INVOCABLE_NOT_FOUND;
    static const Core::StringValue METHOD_NOT_SUPPORTED;
    static const Core::StringValue LISTENER_NOT_ATTACHED;
    static const Core::StringValue BAD_BROWSER_CONFIG;
    static const Core::StringValue PERSISTER_ALREADY_ATTACHED;
    static const Core::StringValue PERSISTER_NOT_ATTACHED;
    static const Core::StringValue PERSISTER_FAILURE;  // "persistence_failure"
    static const Core::StringValue PERSISTER_OFFLINE;
    static const Core::StringValue ROUTE_FAILURE;
    static const Core::StringValue ROUTER_ON_WRITE_FAILURE;
    static const Core::StringValue ROUTER_TIMEOUT;  // "router_on_write_timeout"
    static const Core::StringValue ROUTER_ALREADY_ATTACHED;
    static const Core::StringValue ROUTER_NOT_ATTACHED;
    static const Core::StringValue SITE_NOT_ROUTED;
    static const Core::StringValue SITE_ALREADY_DEFINED;
    static const Core::StringValue BAD_REQUEST_STATE;  // "illegal_request_state"
    static const Core::StringValue REQUEST_NOT_FOUND;
    static const Core::StringValue REQUESTID_NOT_AVAILABLE;
    static const Core::StringValue REQUEST_CANCELLED;
    static const Core::StringValue UNEXPECTED_MSG;  // "unexpected_message"
    static const Core::StringValue BAD_REQUEST;  // "bad request", with a blank
    static const Core::StringValue BAD_REQ;
    static const Core::StringValue BAD_RSP;
    static const Core::StringValue NO_RSP;
    static const Core::StringValue BAD_EVENT;
    static const Core::StringValue BAD_UPDATE;
    static const Core::StringValue SPACE_REQ_NOT_FOUND;
    static const Core::StringValue CONTEXT_NOT_FOUND;
    static const Core::StringValue ACTION_INVALID;
    static const Core::StringValue SPACE_REQ_ALREADY_COMPLETE;
    static const Core::StringValue BAD_TRANSACTION_STATE;
    static const Core::StringValue TRANSACTION_NOT_FOUND;
    static const Core::StringValue TRANSACTION_ID_MISMATCH;
    static const Core::StringValue TRANSACTION_STATE_INVALID;
    static const Core::StringValue NO_CONNECTION;
    static const Core::StringValue INVALID_DATA_STORE;
    static const Core::StringValue DATA_STORE_NOT_FOUND;
    static const Core::StringValue DATA_STORE_CREATION_FAILED;
    static const Core::StringValue FILE_HEADER_INVALID;
    static const Core::StringValue PARTIAL_SPACE_LOAD;
    static const Core::StringValue RECOVER_NOT_SUPPORTED;
    static const Core::StringValue RECOVERY_FAILED;
    static const Core::StringValue SUSPEND_NOT_SUPPORTED;
    static const Core::StringValue RESUME_NOT_SUPPORTED;
    static const Core::StringValue ABORT_LOAD;
    static const Core::StringValue NO_FAST_LOAD;
    static const Core::StringValue DATA_LOSS;
    static const Core::StringValue FILE_OFFSET_INVALID;
    static const Core::StringValue PERSISTENCE_SUSPENDED;
};
