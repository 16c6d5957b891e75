#pragma once

// The vocabulary of configuration maps: every key that a member's
// configuration may hold, and the field names of the entry records' map forms.
// The texts are external (the member command line shows configurations with
// them and the client layer maps them back to option names), so they never
// change. They are constant data, usable from any unit's static initialisers.
//
// Code names a key through these constants, never by writing its text out.
// The process context derives from this class, so the same constants are also
// reachable as Common::METASPACE_NAME and so on.
class ConfigKeys {
public:
    // Member configuration.
    static constexpr const char* METASPACE_NAME = "metaspace.name";
    static constexpr const char* NODE_NAME = "node.name";
    static constexpr const char* PROCESS_NAME = "process.name";
    static constexpr const char* PROCESS_DEBUG_PORT = "process.debug.port";
    static constexpr const char* NODE_CONTEXT = "node.context";
    static constexpr const char* SITE_DEF = "site_def";
    static constexpr const char* SYSTEM_SEEDER = "system_seeder";
    static constexpr const char* SYSTEM_SITE_ROUTER = "system_site_router";
    static constexpr const char* SPACE_AUTOJOIN = "space.autojoin";
    static constexpr const char* SPACE_AUTOJOIN_ROLE = "space.autojoin.role";
    static constexpr const char* METASPACE_WEIGHT = "metaspace.weight";
    static constexpr const char* WORKER_THREAD_COUNT = "workerthread.count";
    static constexpr const char* TRANSPORT_THREAD_COUNT = "transport_thread_count";
    static constexpr const char* RX_BUFFER_SIZE = "rx_buffer_size";
    static constexpr const char* CONNECT_TIMEOUT = "connect.timeout";
    static constexpr const char* MEMBER_TIMEOUT = "member.timeout";
    static constexpr const char* CLUSTER_SUSPEND_THRESHOLD = "cluster.suspend_threshold";
    static constexpr const char* REMOTE_CLIENT_TIMEOUT = "remote_client.timeout";
    static constexpr const char* NUM_CONNECTIONS = "remote_client.num_connections";
    static constexpr const char* ADVISORY_LEVEL = "advisory_level";

    // Endpoints (written by the URL parsers).
    static constexpr const char* TRANSPORT_LISTEN_URL = "transport.listen.url";
    static constexpr const char* TRANSPORT_LISTEN = "transport.listen";
    static constexpr const char* TRANSPORT_DISCOVERY_URL = "transport.discovery.url";
    static constexpr const char* TRANSPORT_DISCOVERY = "transport.discovery";
    static constexpr const char* GMP_TRANSPORT = "gmp.transport";
    static constexpr const char* GMP_TRANSPORT_URL = "gmp.transport_url";
    static constexpr const char* TRANSPORT_REMOTE_DISCOVERY_URL = "transport.remote.discovery.url";
    static constexpr const char* REMOTE_ADDRESS = "transport.remote.address";
    static constexpr const char* REMOTE_PORT = "transport.remote.port";
    static constexpr const char* TCP_REMOTE_LISTEN_URL = "tcp.remote.listen.url";
    static constexpr const char* TCP_REMOTE_LISTEN_INTERFACE = "tcp.remote.listen.interface";
    static constexpr const char* TCP_REMOTE_LISTEN_PORT = "tcp.remote.listen.port";
    static constexpr const char* TCP_ROUTER_LISTEN_URL = "tcp.router.listen.url";
    static constexpr const char* TCP_ROUTER_LISTEN_INTERFACE = "tcp.router.listen.interface";
    static constexpr const char* TCP_ROUTER_LISTEN_PORT = "tcp.router.listen.port";
    static constexpr const char* ZANPGM_DPORT = "transport.multicast.zanpgm.dport";
    static constexpr const char* ZANPGM_MULTICAST_NETWORK = "transport.multicast.zanpgm.network";
    static constexpr const char* ZANPGM_USER_CONFIG = "transport.multicast.zanpgm.user_config";
    static constexpr const char* ZANKX_SERVICE = "transport.multicast.zankx.service";
    static constexpr const char* ZANKX_NETWORK = "transport.multicast.zankx.network";
    static constexpr const char* ZANKX_DAEMON = "transport.multicast.zankx.daemon";
    static constexpr const char* ZANXQM_DPORT = "transport.multicast.zanxqm.dport";
    static constexpr const char* ZANXQM_MULTICAST_NETWORK = "transport.multicast.zanxqm.network";
    static constexpr const char* ZANXQM_USER_CONFIG = "transport.multicast.zanxqm.user_config";
    static constexpr const char* TCP_DEFAULT_INTERFACE = "transport.unicast.tcp.default_interface";

    // Data store, logging, monitoring.
    static constexpr const char* XQ_DATA_STORE = "data_store";
    static constexpr const char* LOG_LEVEL = "log_level";
    static constexpr const char* SECURITY_LOG_LEVEL = "security_log_level";
    static constexpr const char* LOG_FILE = "log_file";
    static constexpr const char* LOG_FILE_LEVEL = "log_file_level";
    static constexpr const char* LOG_FILE_LIMIT = "log_file_limit";
    static constexpr const char* LOG_FILE_COUNT = "log_file_count";
    static constexpr const char* LOG_FILE_APPEND = "log_file_append";
    static constexpr const char* ENABLE_PERFORMANCE_MONITOR = "performance.monitor.enable";

    // Security. The two password keys are masked wherever a configuration is
    // shown (Config::isSecretKey).
    static constexpr const char* SECURITY_POLICY_FILE = "security.policy.file";
    static constexpr const char* SECURITY_TOKEN_FILE = "security.token.file";
    static constexpr const char* SECURITY_IDENTITY_PASSWORD = "security.identity.password";
    static constexpr const char* SECURITY_AUTHENTICATION_DOMAIN = "security.authentication.domain";
    static constexpr const char* SECURITY_AUTHENTICATION_USERNAME = "security.authentication.username";
    static constexpr const char* SECURITY_AUTHENTICATION_KEYFILE = "security.authentication.keyfile";
    static constexpr const char* SECURITY_AUTHENTICATION_PASSWORD = "security.authentication.password";

    // Conversion utility and file persister.
    static constexpr const char* SPACE_NAME = "space.name";
    static constexpr const char* STORE_FILE = "store_file";
    static constexpr const char* LOAD_FILE = "load_file";
    static constexpr const char* DRY_RUN = "dry_run";
    static constexpr const char* VERBOSE = "verbose";
    static constexpr const char* FILE_COMPACT = "file_compact";

    // Kept for the vocabulary; nothing reads or writes these keys.
    static constexpr const char* TCP_INTERFACE = "transport.unicast.tcp.interface";
    static constexpr const char* TCP_LISTEN_PORT = "transport.unicast.tcp.listen_port";
    static constexpr const char* DB_URL = "db.url";

    // Field names of the map forms of entries and entry locks.
    static constexpr const char* ENTRY_ID = "entry_id";
    static constexpr const char* ENTRY_DIGEST = "entry_digest";
    static constexpr const char* ENTRY_HASH = "entry_hash";
    static constexpr const char* KEY_TUPLE = "key_tuple";
    static constexpr const char* VALUE_TUPLE = "value_tuple";
    static constexpr const char* ENTRY_LOCK = "entry_lock";
    static constexpr const char* ENTRY_LOCK_ID = "entry_lock_id";
    static constexpr const char* LOCK_TIMESTAMP = "lock_timestamp";
    static constexpr const char* LOCK_TTL = "lock_ttl";
    static constexpr const char* ENTRY_TIME_STAMP = "entry_time_stamp";
    static constexpr const char* ENTRY_TTL = "entry_ttl";
    static constexpr const char* REQUEST_ID = "request_id";
    static constexpr const char* TRANSACTION_ID = "transaction_id";
    static constexpr const char* ROLLBACK_ENTRY = "rollback_entry";
    static constexpr const char* FILE_DATA = "file_data";
    static constexpr const char* IS_NULL = "is_null";
    static constexpr const char* IS_SYNC_NULL = "is_sync_null";
    static constexpr const char* IS_LOADED = "is_loaded";
    static constexpr const char* INSTANCE_NUM = "instance_num";
    static constexpr const char* WRITE_STATE = "write_state";
    static constexpr const char* LOCK_STATE = "lock_state";
    static constexpr const char* PERSIST_STATE = "persist_state";
    static constexpr const char* ENTRY_HANDLE = "entry_handle";  // unused
};
