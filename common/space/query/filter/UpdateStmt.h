#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

class QueryStmt;

// The compiled form of an update text (SET assignments, optionally WHERE and
// a condition): the assignments in the order of the text and the condition
// that chooses the entries (the constant true when the text has none).
//
// Built by the translation or decoded from a request, checked once where the
// update is issued (verify) and afterwards only read: each member that holds
// entries turns the condition into a query statement (getQueryStmt) and
// applies the assignments to what it finds. The space name does not travel.
class UpdateStmt : public Core::Object {
public:
    // The registry's instance: no assignments, no condition, empty strings.
    UpdateStmt();
    UpdateStmt(const Core::StringValue& spaceName, const Core::StringValue& text);
    ~UpdateStmt() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the assignment list (always present), the text as a string,
    // the condition's node object or none, end.
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 when the header does not name UpdateStmt, the list is absent
    // or does not read, the text is not a string, or the condition is
    // missing or not a query node (a statement that could not choose its
    // entries is refused here rather than failing where it is applied).
    int32_t deserialize(Core::Decoder& decoder) override;
    // <UpdateStmt>, the list at indent + 1, the condition at indent + 1 and a
    // newline when there is one, </UpdateStmt>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Checks the assignments (FieldValueNodeList::validate, in order, the
    // first failure ends it) and then the condition, both against a probe
    // tuple of def; inPlace says the assignments are to be written into the
    // stored entry. The condition must evaluate to a bool: none fails with
    // BAD_OPERAND "invalid query=" and the text, another kind with "root node
    // does not evaluate to boolean type, value=" and its type. The statement
    // is not changed.
    Core::Ref<Core::Exception> verify(Core::TupleDef* def, bool inPlace) const;
    // Replaces the condition by its normalised form; on failure it stays.
    Core::Ref<Core::Exception> initialize();
    // A new statement over the same condition (shared, not copied), with no
    // select list or ORDER BY, this statement's space name and text.
    Core::Ref<QueryStmt> getQueryStmt() const;

    FieldValueNodeList* getUpdateList() const { return m_updateList.get(); }
    void setUpdateList(FieldValueNodeList* list) {
        m_updateList = Core::Ref<FieldValueNodeList>::share(list);
    }
    QueryNode* getWhereNode() const { return m_whereNode.get(); }
    void setWhereNode(QueryNode* node) { m_whereNode = Core::Ref<QueryNode>::share(node); }
    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    const Core::StringValue& getStatementText() const { return m_statementText; }

    static const Core::Type TYPE;
    static const Core::TClass<UpdateStmt> CLASS;

private:
    Core::Ref<FieldValueNodeList> m_updateList;
    Core::Ref<QueryNode> m_whereNode;
    Core::StringValue m_spaceName;
    Core::StringValue m_statementText;
};
