#include "common/metaspace/MetaspaceErrors.h"

const Core::StringValue MetaspaceErrors::NO_LOCAL_NODE("no_local_node");
const Core::StringValue MetaspaceErrors::INVALID_METASPACE_NAME("invalid_metaspace_name");
const Core::StringValue MetaspaceErrors::METASPACE_NOT_FOUND("metaspace_not_found");
const Core::StringValue MetaspaceErrors::METASPACE_ALREADY_EXISTS("metaspace_already_exists");
const Core::StringValue MetaspaceErrors::METASPACE_ALREADY_JOINED("metaspace_already_joined");
const Core::StringValue MetaspaceErrors::NO_RESPONSE("no_response");
const Core::StringValue MetaspaceErrors::UNKNOWN_RESPONSE("unknown_response");
const Core::StringValue MetaspaceErrors::REQUEST_NOT_COMPLETE("request_not_complete");
const Core::StringValue MetaspaceErrors::PROXY_NOT_CONNECTED("proxy_not_connected");
const Core::StringValue MetaspaceErrors::PROXY_NOT_READY("proxy_not_ready");
const Core::StringValue MetaspaceErrors::METASPACE_SUSPENDED("metaspace_suspended");
const Core::StringValue MetaspaceErrors::DISCOVERY_URL_MISMATCH("discovery_url_mismatch");
const Core::StringValue MetaspaceErrors::REMOTE_CLIENT_TIMED_OUT("remote_client_timed_out");
const Core::StringValue MetaspaceErrors::SITE_DEF_MISMATCH("site_def_mismatch");
const Core::StringValue MetaspaceErrors::SITE_NOT_FOUND("site_not_found");
const Core::StringValue MetaspaceErrors::REQ_NOT_SUPPORTED("request_not_supported");
