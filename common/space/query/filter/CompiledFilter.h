#pragma once

#include <cstdint>
#include <memory>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/TupleAdapter.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/Value.h"

// A condition tree prepared for one tuple definition: every field it names
// is resolved to its position and type once, values are read in place from
// the tuple's image (strings as views into it, nothing allocated), and each
// comparison of a field with a literal runs the one operator its field and
// literal types call for.
//
// It answers exactly what the tree answers (QueryNode::visit), value and
// error alike. Parts it cannot prepare (arithmetic, functions, IN, NOT
// before normalisation, fields of other types...) are evaluated through the
// tree. AND and OR stop at the first decisive operand only where none of
// their operands can fail for this definition; elsewhere every operand is
// evaluated in order as the tree does. Whenever a part fails or yields
// something other than a truth value or none, the whole tree is evaluated
// instead, so errors carry the tree's own frames.
//
// Built once, then only read: any number of threads may evaluate at once.
class CompiledFilter : public Core::Object {
public:
    // The tree is shared, not copied; it must not change any more (it has
    // been normalised). def is shared too.
    static Core::Ref<CompiledFilter> compile(const QueryNode* condition, Core::TupleDef* def);
    ~CompiledFilter() override;

    // The condition's value for tuple, as condition->visit would give it.
    // Tuples of another definition, of a derived class or read from a map
    // take the tree.
    Core::Ref<Core::Exception> eval(const Core::TupleAdapter& tuple, Core::Value& result) const;

    Core::TupleDef* getTupleDef() const { return m_def.get(); }
    const QueryNode* getCondition() const { return m_condition.get(); }
    // How many parts run prepared rather than through the tree (for tests).
    uint32_t getPreparedCount() const { return m_prepared; }

    struct Program;

private:
    CompiledFilter(const QueryNode* condition, Core::TupleDef* def);

    Core::Ref<QueryNode> m_condition;
    Core::Ref<Core::TupleDef> m_def;
    std::unique_ptr<Program> m_program;
    uint32_t m_prepared = 0;
};
