#pragma once

#include <cstdint>

#include "common/space/main/FullSpaceDef.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"

// The options of one take; no time-to-live and no serialised form.
class TakeOptions {
public:
    static constexpr int64_t UNSET = -2;

    TakeOptions();
    ~TakeOptions();
    TakeOptions(const TakeOptions&) = default;
    TakeOptions& operator=(const TakeOptions&) = default;

    // An unset lock wait from the space's definition, then the filter.
    Core::Ref<Core::Exception> updateDefaults(const Core::StringValue& spaceName, FullSpaceDef* def);

    Core::StringValue m_filter;
    Core::Ref<QueryNode> m_filterTree;
    int64_t m_lockWait;
    int64_t m_logNum;
    bool m_doLock;
    bool m_doUnlock;
    bool m_doForget;
    bool m_isRouted;
    bool m_hasLogNum;
};
