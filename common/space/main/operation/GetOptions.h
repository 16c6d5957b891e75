#pragma once

#include "common/space/main/FullSpaceDef.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/StringList.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"

// The options of one get: a filter and the fields to return (none or an
// empty list: every field).
class GetOptions {
public:
    GetOptions();
    // Shares fields (may be null).
    GetOptions(const Core::StringValue& filter, Core::StringList* fields);
    virtual ~GetOptions();
    GetOptions(const GetOptions&) = default;
    GetOptions& operator=(const GetOptions&) = default;

    // Object "GetOptions": the filter, the field list (an empty one when
    // there is none), end.
    virtual void serialize(Core::Encoder& encoder) const;
    // The list is read into the one the options hold, made when missing.
    virtual int32_t deserialize(Core::Decoder& decoder);

    // The filter compiled for the space, then the field list completed with
    // the key fields and checked.
    Core::Ref<Core::Exception> updateDefaults(const Core::StringValue& spaceName, FullSpaceDef* def);

    Core::StringValue m_filter;
    Core::Ref<Core::StringList> m_fields;
    Core::Ref<QueryNode> m_filterTree;
};
