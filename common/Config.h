#pragma once

#include <string>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

class MemberDef;
class SiteDef;

// Building and showing configuration maps: the ordered maps (keyed by the
// texts of ConfigKeys) from which a metaspace is created.
class Config {
public:
    // A new map holding exactly the 15 defaults, with a site definition of its
    // own under ConfigKeys::SITE_DEF.
    static Core::Ref<Core::Map> defaultConfig();

    // Fills the process configuration from the environment: "data_store" gets
    // the value of XQ_DATA_STORE when that variable is set, even when empty.
    static void initConfig(Core::Map* processConfig);
    // The same with the variable's value given; null means unset.
    static void initConfig(Core::Map* processConfig, const char* dataStore);

    // Replaces config with a map built from the defaults, the metaspace name,
    // the member definition (its URLs going through UrlParser) and, when
    // given, the site definition (shared, not copied). A null memberDef
    // fails with CommonErrors::COMMAND_LINE_ARG_INVALID. A refused URL fails with CommonErrors::COMMAND_LINE_ARG_INVALID
    // naming the field and its untrimmed text; config then holds the map as
    // far as it was built. It does not touch the process context: the
    // process context's wrapper stores the definition's process name as the
    // process name after a success.
    static Core::Ref<Core::Exception> createConfig(Core::Ref<Core::Map>& config,
                                                   const Core::StringValue& metaspaceName,
                                                   MemberDef* memberDef, SiteDef* siteDef);

    // Secrets. A key (a configuration key or an option name such as
    // "-identity_password") is secret when its value is a password. Every
    // path that shows, logs or dumps a configuration goes through these.
    static constexpr const char* MASK = "****";
    static bool isSecretKey(const Core::Value& key);
    static bool isSecretKey(const char* key);
    // A copy of the map (same kind, values shared) in which every present
    // value under a secret key is the text MASK. Null for a null map.
    static Core::Ref<Core::Map> maskSecrets(const Core::Map* config);
    // One "key=value" line per entry in the map's order, secrets masked.
    static std::string toText(const Core::Map* config);
    // An option text with the token after each secret option name replaced
    // by MASK; blanks and newlines between tokens are kept.
    static std::string maskOptionText(const char* text);
};
