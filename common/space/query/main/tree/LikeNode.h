#pragma once

#include <atomic>
#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

struct real_pcre;

// LIKE and NOT LIKE: a string tested against a Perl-compatible regular
// expression, matched anywhere in the string unless the pattern anchors
// itself, case-sensitively. "%" and "_" are ordinary characters.
//
// A literal pattern is compiled once, on first evaluation, and kept; several
// threads may evaluate one node at once. Matching runs under match and
// recursion limits, so a pattern that backtracks without end reports
// "pcre_exec failure" instead of holding the thread.
class LikeNode : public QueryNode {
public:
    enum OpType : int32_t {
        LIKE = 0,
        NOT_LIKE = 1,
    };

    // Limits handed to every match: steps of the matcher, and nesting depth
    // of its recursion (each level takes about half a kilobyte of the
    // calling thread's stack; space threads run on 1 MB stacks).
    static constexpr unsigned long MATCH_LIMIT = 1000000;
    static constexpr unsigned long MATCH_LIMIT_RECURSION = 1000;

    LikeNode();
    // Takes a reference of its own on each operand (both non-null): the
    // tested value, then the pattern.
    LikeNode(const Core::StringValue& moduleName, int32_t opType, QueryNode* left,
             QueryNode* right);
    ~LikeNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, left, right, operator (int32), end. The compiled
    // pattern is not written.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // <LikeNode OpType='LIKE'>, both operands, </LikeNode>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // LIKE <-> NOT LIKE; never fails.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    void simplify() override;
    // A LikeCost of the field and the pattern's fixed prefix when the tested
    // operand is a field and the literal pattern fixes one (getIndexPrefix);
    // else a LikeCost that offers no index.
    Core::Ref<QueryCost> getCost() const override;

    // matched = whether pattern rhs matches lhs. A none lhs never matches;
    // otherwise both must be strings (or any, which never matches), else
    // BAD_OPERAND; a pattern that does not compile, or a match that fails
    // (limits included), is BAD_QUERY.
    Core::Ref<Core::Exception> opLike(const Core::Value& lhs, const Core::Value& rhs,
                                      bool& matched) const;
    // The right operand is a literal string beginning with "^".
    bool isStartsWith() const;

    int32_t getOpType() const { return m_opType; }
    QueryNode* getLeft() const { return m_left.get(); }
    QueryNode* getRight() const { return m_right.get(); }

    // "LIKE", "NOT LIKE"; "unknown optype for LikeNode" otherwise.
    static const char* getOpTypeAsStr(int32_t opType);
    // The text every string matched by pattern begins with, as far as an
    // index scan may rely on it: the literal characters after a leading "^"
    // up to the first metacharacter, without the last one when a quantifier
    // follows it. Empty when the pattern is not anchored, contains an
    // alternation, or fixes no character.
    static Core::StringValue getIndexPrefix(const Core::StringValue& pattern);

    static const Core::Type TYPE;
    static const Core::TClass<LikeNode> CLASS;

private:
    // Drops the kept pattern when the pattern operand is replaced.
    void setRight(const Core::Ref<QueryNode>& right);
    void freeCompiled();

    int32_t m_opType;
    Core::Ref<QueryNode> m_left;
    Core::Ref<QueryNode> m_right;
    // The literal pattern compiled; the first evaluation that compiles it
    // installs it with a compare-and-swap, and a loser frees its own copy.
    mutable std::atomic<real_pcre*> m_compiled;
};
