#include "common/MemberOptions.h"

#include <cstring>
#include <sstream>
#include <string>

#include "common/CommonErrors.h"
#include "common/Config.h"
#include "common/ConfigKeys.h"
#include "common/UrlParser.h"
#include "common/site/SiteDef.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Utils.h"

namespace {

typedef Core::Ref<Core::Exception> Error;

// How a row reads its value and where it puts it.
enum Form {
    TEXT_WHEN_SET,   // text; an empty or absent value keeps the default
    TEXT_ALWAYS,     // text; empty or absent writes the empty text
    AS_GIVEN,        // the value unchanged, whatever its kind
    OBJECT,          // the value's object itself, shared
    INT32,
    INT64,
    UINT16,
    UINT64,
    BOOL,
    LOG_LEVEL,       // int32 from 0 (fatal) to 6 (finest)
    ADVISORY_LEVEL,  // int32 from 1 to 3
    URL,             // handed to the row's parser
    DEPRECATED,      // always refused with the row's label as the message
    SYSTEM_SITE_ROUTER,
    DEBUG_PORT,
    SITE_NAME,
    SITE_ROUTED,
    SITE_LOG_ON_RECEIVE,
    SITE_REPLICATION_POLICY,
    SITE_REPLICATION_FAILURE_POLICY,
    SITE_ROUTER_TYPE,
};

struct Row {
    const char* option;
    Form form;
    const char* key;    // configuration key, where the form writes one
    const char* label;  // start of the refusal message; null: the option's name and "="
    int32_t (*parse)(Core::Map*, Core::String*);
};

const Row ROWS[] = {
    {"-metaspace", TEXT_WHEN_SET, ConfigKeys::METASPACE_NAME, "", nullptr},
    {"-space", TEXT_WHEN_SET, ConfigKeys::SPACE_NAME, "", nullptr},
    {"-name", URL, nullptr, "", &UrlParser::parseMemberName},
    {"-pname", TEXT_ALWAYS, ConfigKeys::PROCESS_NAME, "", nullptr},
    {"-context", OBJECT, ConfigKeys::NODE_CONTEXT, "", nullptr},
    {"-data_store", TEXT_WHEN_SET, ConfigKeys::XQ_DATA_STORE, "", nullptr},
    {"-file", TEXT_WHEN_SET, ConfigKeys::STORE_FILE, "", nullptr},
    {"-compact", TEXT_WHEN_SET, ConfigKeys::FILE_COMPACT, "", nullptr},
    {"-dry_run", TEXT_WHEN_SET, ConfigKeys::DRY_RUN, "", nullptr},
    {"-verbose", TEXT_WHEN_SET, ConfigKeys::VERBOSE, "", nullptr},
    {"-discovery", URL, nullptr, "discovery=", &UrlParser::parseDiscovery},
    {"-listen", URL, nullptr, "listen=", &UrlParser::parseListen},
    {"-remote_discovery", URL, nullptr, "remote_discovery=", &UrlParser::parseRemoteDiscovery},
    {"-remote_listen", URL, nullptr, "remote_listen=", &UrlParser::parseRemoteListen},
    {"-router_listen", URL, nullptr, "router_listen=", &UrlParser::parseRouterListen},
    {"-multicast", DEPRECATED, nullptr, "-multicast deprecated: use -discovery instead", nullptr},
    {"-unicast", DEPRECATED, nullptr, "-unicast deprecated: use -listen instead", nullptr},
    {"-worker_thread_count", INT32, ConfigKeys::WORKER_THREAD_COUNT, "worker_thread_count=", nullptr},
    {"-transport_thread_count", INT32, ConfigKeys::TRANSPORT_THREAD_COUNT, "transport_thread_count=",
     nullptr},
    {"-rx_buffer_size", UINT64, ConfigKeys::RX_BUFFER_SIZE, "rx_buffer_size=", nullptr},
    {"-connect_timeout", INT64, ConfigKeys::CONNECT_TIMEOUT, "connect_timeout=", nullptr},
    {"-member_timeout", INT64, ConfigKeys::MEMBER_TIMEOUT, "member_timeout=", nullptr},
    {"-cluster_suspend_threshold", INT64, ConfigKeys::CLUSTER_SUSPEND_THRESHOLD,
     "cluster_suspend_threshold=", nullptr},
    {"-client_timeout", INT64, ConfigKeys::REMOTE_CLIENT_TIMEOUT, "client_timeout=", nullptr},
    {"-system_seeder", BOOL, ConfigKeys::SYSTEM_SEEDER, "system_seeder=", nullptr},
    {"-system_site_router", SYSTEM_SITE_ROUTER, ConfigKeys::SYSTEM_SITE_ROUTER,
     "system_site_router=", nullptr},
    {"-autojoin", TEXT_ALWAYS, ConfigKeys::SPACE_AUTOJOIN, "", nullptr},
    {"-autojoin.role", TEXT_ALWAYS, ConfigKeys::SPACE_AUTOJOIN_ROLE, "", nullptr},
    {"-advisory_level", ADVISORY_LEVEL, ConfigKeys::ADVISORY_LEVEL, "advisory_level=", nullptr},
    {"-security_policy", AS_GIVEN, ConfigKeys::SECURITY_POLICY_FILE, "", nullptr},
    {"-security_token", AS_GIVEN, ConfigKeys::SECURITY_TOKEN_FILE, "", nullptr},
    {"-identity_password", AS_GIVEN, ConfigKeys::SECURITY_IDENTITY_PASSWORD, "", nullptr},
    {"-authentication_domain", AS_GIVEN, ConfigKeys::SECURITY_AUTHENTICATION_DOMAIN, "", nullptr},
    {"-authentication_username", AS_GIVEN, ConfigKeys::SECURITY_AUTHENTICATION_USERNAME, "",
     nullptr},
    {"-authentication_keyfile", AS_GIVEN, ConfigKeys::SECURITY_AUTHENTICATION_KEYFILE, "", nullptr},
    {"-authentication_password", AS_GIVEN, ConfigKeys::SECURITY_AUTHENTICATION_PASSWORD, "",
     nullptr},
    {"-log", TEXT_WHEN_SET, ConfigKeys::LOG_FILE, "", nullptr},
    {"-debug", LOG_LEVEL, ConfigKeys::LOG_LEVEL, "debug log_level=", nullptr},
    {"-security_debug", LOG_LEVEL, ConfigKeys::SECURITY_LOG_LEVEL, "security log_level=", nullptr},
    {"-log_debug", LOG_LEVEL, ConfigKeys::LOG_FILE_LEVEL, nullptr, nullptr},
    {"-filedebug", LOG_LEVEL, ConfigKeys::LOG_FILE_LEVEL, nullptr, nullptr},
    {"-log_count", INT32, ConfigKeys::LOG_FILE_COUNT, "log_count=", nullptr},
    {"-log_limit", INT32, ConfigKeys::LOG_FILE_LIMIT, "log_limit=", nullptr},
    {"-log_append", BOOL, ConfigKeys::LOG_FILE_APPEND, "log_append=", nullptr},
    {"-monitor_system", BOOL, ConfigKeys::ENABLE_PERFORMANCE_MONITOR, "-monitor_system value=",
     nullptr},
    {"-xq.debug.port", DEBUG_PORT, ConfigKeys::PROCESS_DEBUG_PORT, "debug_port=", nullptr},
    {"-site_name", SITE_NAME, nullptr, "", nullptr},
    {"-site_routed", SITE_ROUTED, nullptr, "site_routed=", nullptr},
    {"-site_log_on_receive", SITE_LOG_ON_RECEIVE, nullptr, "site_log_on_receive=", nullptr},
    {"-site_replication_policy", SITE_REPLICATION_POLICY, nullptr, "site_replication_policy=",
     nullptr},
    {"-site_replication_failure_policy", SITE_REPLICATION_FAILURE_POLICY, nullptr,
     "site_replication_failure_policy=", nullptr},
    {"-site_router_type", SITE_ROUTER_TYPE, nullptr, "site_router_type=", nullptr},
};

static_assert(sizeof(ROWS) / sizeof(ROWS[0]) == 52, "the option vocabulary has 52 names");

Error refuse(const std::string& message) {
    return Error(new Core::Exception(CommonErrors::COMMAND_LINE_ARG_INVALID,
                                     Core::StringValue(message), XQ_FILE, __LINE__, "parseArgs"));
}

// The value as it prints itself: a text as its characters, a number in
// decimal, an absent value as nothing.
std::string printed(const Core::Value& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Rows that take text also take other values, as the text they print.
std::string textOf(const Core::Value& value) {
    const Core::String* s = value.getString();
    if (s) return s->c_str();
    return value.isNone() ? std::string() : printed(value);
}

Core::Value textValue(const std::string& text) {
    // Empty texts all share the one empty string.
    if (text.empty()) return Core::Value(static_cast<Core::Object*>(Core::String::getEmptyString()));
    return Core::Value(text.c_str());
}

const Row* findRow(const Core::Value& name) {
    const Core::String* s = name.getString();
    if (!s) return nullptr;
    // Exact bytes: no case folding, no abbreviations.
    for (const Row& row : ROWS)
        if (std::strcmp(row.option, s->c_str()) == 0) return &row;
    return nullptr;
}

// An enumeration named by text, compared after lowering ASCII capitals.
template <class TEnum>
bool enumByName(const Core::Value& value, const char* const* names, int32_t count, TEnum& out) {
    std::string text = textOf(value);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (int32_t i = 0; i < count; ++i) {
        if (text == names[i]) {
            out = static_cast<TEnum>(i);
            return true;
        }
    }
    return false;
}

class OptionWalk {
public:
    OptionWalk(Core::Map* config, const MemberOptions::DebugPortHook& debugPort)
        : m_config(config),
          m_site(dynamic_cast<SiteDef*>(config->getValue(Core::Value(ConfigKeys::SITE_DEF))->getObject())),
          m_debugPort(debugPort) {}

    Error apply(const Core::Value& name, const Core::Value& value) {
        const Row* row = findRow(name);
        if (!row) return refuse("arg=" + printed(name));
        m_row = row;
        return applyRow(value);
    }

private:
    void put(const char* key, const Core::Value& value) { m_config->insert(Core::Value(key), value); }

    std::string label() const {
        return m_row->label ? std::string(m_row->label) : std::string(m_row->option) + "=";
    }
    Error refuseValue(const Core::Value& value) const { return refuse(label() + printed(value)); }
    Error refuseNumber(int64_t number) const { return refuse(label() + std::to_string(number)); }
    // A number or flag read from value, text included, stored under key.
    template <class T>
    Error putRead(const char* key, const Core::Value& value, int32_t (Core::Value::*read)(T&, bool, bool) const) {
        T number{};
        if ((value.*read)(number, true, true) != 0) return refuseValue(value);
        put(key, Core::Value(number));
        return Error();
    }

    Error applyRow(const Core::Value& value);
    Error applySite(const Core::Value& value);

    Core::Map* m_config;
    SiteDef* m_site;
    const MemberOptions::DebugPortHook& m_debugPort;
    const Row* m_row = nullptr;
};

Error OptionWalk::applyRow(const Core::Value& value) {
    const char* key = m_row->key;
    switch (m_row->form) {
        case TEXT_WHEN_SET: {
            std::string text = textOf(value);
            if (!text.empty()) put(key, textValue(text));
            return Error();
        }
        case TEXT_ALWAYS: put(key, textValue(textOf(value))); return Error();
        case AS_GIVEN: put(key, value); return Error();
        case OBJECT: {
            if (value.isObjectKind()) {
                put(key, Core::Value(value.getObject()));
            } else if (value.isNone()) {
                put(key, Core::Value(static_cast<Core::Object*>(nullptr)));
            } else {
                put(key, textValue(textOf(value)));
            }
            return Error();
        }
        case INT32: return putRead(key, value, &Core::Value::asInt32);
        case INT64: return putRead(key, value, &Core::Value::asInt64);
        case UINT64: return putRead(key, value, &Core::Value::asUint64);
        case BOOL: return putRead(key, value, &Core::Value::asBool);
        case LOG_LEVEL: {
            int32_t n = 0;
            if (value.asInt32(n, true, true) != 0) return refuseValue(value);
            // Unsigned, so the disabled level -1 is refused as well.
            if (static_cast<uint32_t>(n) > 6) return refuseNumber(n);
            put(key, Core::Value(n));
            return Error();
        }
        case ADVISORY_LEVEL: {
            int32_t n = 0;
            if (value.asInt32(n, true, true) != 0) return refuseValue(value);
            if (n < 1 || n > 3) return refuseNumber(n);
            put(key, Core::Value(n));
            return Error();
        }
        case URL: {
            // A parser's own reason is not carried: the row names the field.
            Core::Ref<Core::String> text(new Core::String(textOf(value).c_str()));
            if (m_row->parse(m_config, text.get()) != 0) return refuseValue(value);
            return Error();
        }
        case DEPRECATED: return refuse(m_row->label);
        case SYSTEM_SITE_ROUTER: {
            bool b = false;
            if (value.asBool(b, true, true) != 0) return refuseValue(value);
            put(key, Core::Value(b));
            // The router process always runs under its own name.
            if (m_config->getValue(Core::Value(key))->getBool())
                put(ConfigKeys::PROCESS_NAME, Core::Value("xq-router"));
            return Error();
        }
        case DEBUG_PORT: {
            uint16_t port = 0;
            if (value.asUint16(port, true, true) != 0) return refuseValue(value);
            put(key, Core::Value(port));
            // Switched on at once; a port that does not open fails nothing.
            if (m_debugPort) {
                const Core::String* s = value.getString();
                m_debugPort(s ? Core::StringValue(s->c_str()) : Core::StringValue(std::to_string(port)));
            }
            return Error();
        }
        default: return applySite(value);
    }
}

Error OptionWalk::applySite(const Core::Value& value) {
    static const char* const REPLICATION[] = {"async", "sync"};
    static const char* const FAILURE[] = {"continue_write", "rollback_write"};
    static const char* const ROUTER[] = {"none", "default", "user_defined"};
    if (!m_site) return refuseValue(value);
    switch (m_row->form) {
        case SITE_NAME:
            m_site->setSiteName(Core::StringValue(textOf(value)));
            // A named site takes part in routing unless told otherwise.
            m_site->setRouted(true);
            break;
        case SITE_ROUTED:
        case SITE_LOG_ON_RECEIVE: {
            bool b = false;
            if (value.asBool(b, true, true) != 0) return refuseValue(value);
            if (m_row->form == SITE_ROUTED)
                m_site->setRouted(b);
            else
                m_site->setLogOnReceive(b);
            break;
        }
        case SITE_REPLICATION_POLICY: {
            SiteDef::SiteReplicationPolicy p;
            if (!enumByName(value, REPLICATION, 2, p)) return refuseValue(value);
            m_site->setReplicationPolicy(p);
            break;
        }
        case SITE_REPLICATION_FAILURE_POLICY: {
            SiteDef::SiteReplicationFailurePolicy p;
            if (!enumByName(value, FAILURE, 2, p)) return refuseValue(value);
            m_site->setReplicationFailurePolicy(p);
            break;
        }
        case SITE_ROUTER_TYPE: {
            SiteDef::SiteRouterType t;
            if (!enumByName(value, ROUTER, 3, t)) return refuseValue(value);
            m_site->setRouterType(t);
            break;
        }
        default: return refuseValue(value);
    }
    m_site->setDefault(false);
    return Error();
}

// The last token of an option text, cut as Core::Map::loadProperties cuts.
std::string lastToken(const char* text) {
    Core::TVector<std::string> tokens = Core::Utils::tokenize(text ? text : "", " \n");
    if (tokens.size() == 0) return std::string();
    std::string last = tokens[tokens.size() - 1];
    return Core::Utils::trim(last);
}

// The text and argument-vector forms add their own frame to what the map
// form returns.
Error traced(Error err) {
    if (err && !err->isNoTrace())
        err->addExceptionFrame(Core::StringValue(), Core::StringValue(XQ_FILE), __LINE__,
                               Core::StringValue("parseArgs"));
    return err;
}

}  // namespace

Core::Ref<Core::Exception> MemberOptions::parseArgs(Core::Ref<Core::Map>& config,
                                                    Core::Map* options,
                                                    const DebugPortHook& debugPort) {
    config = Config::defaultConfig();
    if (!options) return Error();
    OptionWalk walk(config.get(), debugPort);
    for (Core::MapConstIter it = static_cast<const Core::Map*>(options)->begin();
         it != static_cast<const Core::Map*>(options)->end(); ++it) {
        Error err = walk.apply(*it.key(), *it.value());
        if (err) return err;
    }
    return Error();
}

Core::Ref<Core::Exception> MemberOptions::parseArgs(Core::Ref<Core::Map>& config,
                                                    const char* text,
                                                    const DebugPortHook& debugPort) {
    Core::Ref<Core::Map> options(new Core::TreeMap());
    if (options->loadProperties(text, 0, ~uint64_t(0)) != 0) {
        // A name without its value is a mistake of the caller's, never a
        // configuration made of the other options.
        return refuse("missing value for arg=" + lastToken(text));
    }
    return traced(parseArgs(config, options.get(), debugPort));
}

Core::Ref<Core::Exception> MemberOptions::parseArgs(Core::Ref<Core::Map>& config, int argc,
                                                    char** argv, const DebugPortHook& debugPort) {
    if (argc < 1 || argc % 2 == 0 || (argc > 1 && !argv))
        return Error(new Core::Exception(CommonErrors::COMMAND_LINE_ARG_INVALID, XQ_FILE, __LINE__,
                                         "parseArgs"));
    Core::Ref<Core::Map> options(new Core::TreeMap());
    for (int i = 1; i + 1 < argc; i += 2)
        options->insert(textValue(argv[i] ? argv[i] : ""), textValue(argv[i + 1] ? argv[i + 1] : ""));
    return traced(parseArgs(config, options.get(), debugPort));
}
