#include <gtest/gtest.h>

#include "common/metaspace/MetaspaceErrors.h"

namespace {

// Interfaces and peers match these texts byte for byte, including the codes
// that nothing raises yet.
TEST(MetaspaceErrorsTest, CodeTexts) {
    struct Case {
        const Core::StringValue& code;
        const char* text;
    } cases[] = {
        {MetaspaceErrors::NO_LOCAL_NODE, "no_local_node"},
        {MetaspaceErrors::INVALID_METASPACE_NAME, "invalid_metaspace_name"},
        {MetaspaceErrors::METASPACE_NOT_FOUND, "metaspace_not_found"},
        {MetaspaceErrors::METASPACE_ALREADY_EXISTS, "metaspace_already_exists"},
        {MetaspaceErrors::METASPACE_ALREADY_JOINED, "metaspace_already_joined"},
        {MetaspaceErrors::NO_RESPONSE, "no_response"},
        {MetaspaceErrors::UNKNOWN_RESPONSE, "unknown_response"},
        {MetaspaceErrors::REQUEST_NOT_COMPLETE, "request_not_complete"},
        {MetaspaceErrors::PROXY_NOT_CONNECTED, "proxy_not_connected"},
        {MetaspaceErrors::PROXY_NOT_READY, "proxy_not_ready"},
        {MetaspaceErrors::METASPACE_SUSPENDED, "metaspace_suspended"},
        {MetaspaceErrors::DISCOVERY_URL_MISMATCH, "discovery_url_mismatch"},
        {MetaspaceErrors::REMOTE_CLIENT_TIMED_OUT, "remote_client_timed_out"},
        {MetaspaceErrors::SITE_DEF_MISMATCH, "site_def_mismatch"},
        {MetaspaceErrors::SITE_NOT_FOUND, "site_not_found"},
        {MetaspaceErrors::REQ_NOT_SUPPORTED, "request_not_supported"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, c.text) << c.text;
}

}  // namespace
