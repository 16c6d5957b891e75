#pragma once

#include <iosfwd>

#include "common/space/query/filter/Filter.h"
#include "common/space/query/filter/QueryStmt.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// The filter every interface builds from a filter text: compiled once for a
// space (initialize), checked against the space's tuple and key definitions
// (validate), then evaluated tuple by tuple, possibly by several threads.
// It travels compiled inside query, cursor and clear requests: the space
// name and the statement are written, the text is not, so a request that
// carries the text beside the filter puts it back after decoding.
class SpaceFilter : public Filter {
public:
    // The registry's instance: empty name and text, an empty statement.
    SpaceFilter();
    // Keeps the text (shared); no statement until initialize.
    explicit SpaceFilter(const Core::StringValue& text);
    ~SpaceFilter() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the space name, the statement's object, end.
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 when the header does not name SpaceFilter or the name or the
    // statement does not read. Nothing is parsed or normalised again.
    int32_t deserialize(Core::Decoder& decoder) override;
    // <SpaceFilter>\t<Filter>text</Filter>\n, the statement at indent + 1,
    // \n</SpaceFilter>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Takes spaceName, then compiles and normalises the text, or takes the
    // statement of the same space name and text from the process's
    // StatementCache. A failure keeps the former statement (the name is
    // already replaced). An empty text matches every tuple. Logs the text
    // and the statement at FINEST.
    Core::Ref<Core::Exception> initialize(const Core::StringValue& spaceName) override;
    // QueryStmt::verify (which prepares the condition for tupleDef, or takes
    // the one cached for this text and definition); on success a select
    // list holds the key fields.
    Core::Ref<Core::Exception> validate(Core::TupleDef* tupleDef,
                                        Core::IndexDef* keyIndexDef) override;
    // Whether tuple matches; false on error and when the condition's value
    // is none.
    Core::Ref<Core::Exception> evaluate(const Core::TupleAdapter& tuple, bool& result) override;
    // The statement's own list, not a copy; null without an ORDER BY.
    Core::StringList* getOrderFields() override;
    bool isAscending() override;
    // validate and evaluate on a filter without a statement (its initialize
    // failed or never ran) fail with the initialisation's error code and
    // message; getOrderFields answers null and isAscending true.

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    const Core::StringValue& getFilter() const { return m_filter; }
    // Puts the text back into a decoded filter and its statement.
    void setFilter(const Core::StringValue& text);
    // Null before a successful initialize of a text-made filter.
    QueryStmt* getQueryStmt() const { return m_queryStmt.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<SpaceFilter> CLASS;

private:
    // A new error for a filter without a statement: the code and message of
    // the failed initialisation, or NULL_OBJECT when there was none.
    Core::Ref<Core::Exception> notCompiled() const;

    Core::StringValue m_spaceName;
    Core::StringValue m_filter;
    Core::Ref<QueryStmt> m_queryStmt;
    // The latest failure of initialize, for calls made despite it.
    Core::Ref<Core::Exception> m_initError;
};
