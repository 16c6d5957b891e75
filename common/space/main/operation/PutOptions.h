#pragma once

#include <cstdint>

#include "common/space/main/FullSpaceDef.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"

// The options of one put beyond its tuple. Times of -2 are unset and take
// the space's defaults in updateDefaults.
class PutOptions {
public:
    static constexpr int64_t UNSET = -2;

    PutOptions();
    virtual ~PutOptions();
    PutOptions(const PutOptions&) = default;
    PutOptions& operator=(const PutOptions&) = default;

    // Object "PutOptions": ttl, lock wait, load, lock, unlock, forget, routed,
    // filter. The tree, the log number and the last two flags stay home.
    virtual void serialize(Core::Encoder& encoder) const;
    // 0, or -1 on a malformed form (the fields read so far stay changed).
    virtual int32_t deserialize(Core::Decoder& decoder);

    // Unset times from the space's definition, then the filter compiled for
    // the space; the times stay applied when the filter fails.
    Core::Ref<Core::Exception> updateDefaults(const Core::StringValue& spaceName, FullSpaceDef* def);

    Core::StringValue m_filter;
    Core::Ref<QueryNode> m_filterTree;
    int64_t m_ttl;
    int64_t m_lockWait;
    int64_t m_logNum;
    bool m_isLoad;
    bool m_doLock;
    bool m_doUnlock;
    bool m_doForget;
    bool m_isRouted;
    bool m_hasLogNum;
    bool m_inPlace;
};
