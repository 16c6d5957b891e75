#pragma once

#include "core/lang/StringValue.h"

// The error codes of the metaspace layer. Interfaces map an error to their
// own status by comparing these texts, so the texts never change. Codes that
// nothing raises today stay, since peers and clients may still send them.
class MetaspaceErrors {
public:
    MetaspaceErrors() = delete;

    static const Core::StringValue NO_LOCAL_NODE;
    static const Core::StringValue INVALID_METASPACE_NAME;
    static const Core::StringValue METASPACE_NOT_FOUND;
    static const Core::StringValue METASPACE_ALREADY_EXISTS;
    static const Core::StringValue METASPACE_ALREADY_JOINED;
    static const Core::StringValue NO_RESPONSE;
    static const Core::StringValue UNKNOWN_RESPONSE;
    static const Core::StringValue REQUEST_NOT_COMPLETE;
    static const Core::StringValue PROXY_NOT_CONNECTED;
    static const Core::StringValue PROXY_NOT_READY;
    static const Core::StringValue METASPACE_SUSPENDED;
    static const Core::StringValue DISCOVERY_URL_MISMATCH;
    static const Core::StringValue REMOTE_CLIENT_TIMED_OUT;
    static const Core::StringValue SITE_DEF_MISMATCH;
    static const Core::StringValue SITE_NOT_FOUND;
    static const Core::StringValue REQ_NOT_SUPPORTED;  // "request_not_supported"
};
