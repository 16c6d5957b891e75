#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>

#include "core/collection/TupleAdapter.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

class QueryNodeList;
class QueryCost;

// The abstract node of every query tree (filters, queries, updates).
//
// A tree is built (or read back), normalised once through reduceNode on its
// root, and from then on only read: evaluated (visit), costed (getCost) and
// dumped (streamOut), possibly by several threads at once. Everything that
// changes a node (reduceNot, applyNot, reduceAnd, reduceOr, flatten,
// simplify) belongs to normalisation and runs before the tree is shared.
//
// A concrete node class:
//   - declares `static const Core::Type TYPE; static const Core::TClass<X> CLASS;`
//     (defined in its .cpp, so the class is registered at load) and returns
//     TYPE from getCommonType;
//   - is default-constructible (the registry's instance: empty module name,
//     height 0) and has a building constructor that takes the module name and
//     sets the height from its children (computeHeight);
//   - overrides visit, reduceNot, applyNot, reduceAnd, reduceOr, flatten,
//     simplify, getCost, streamOut, serialize, deserialize (and allowNull,
//     checkLock when it has something to say);
//   - serialize: writeHeader(encoder) (or encoder.writeObjectHeader(TYPE...)),
//     QueryNode::serialize(encoder) for the base block, its own fields
//     (children through writeChild), encoder.writeEnd();
//   - deserialize: readHeader(TYPE, decoder) then QueryNode::deserialize,
//     its own fields (children through readChild), and finally
//     decoder.decodeSequenceEnd(); any -1 fails the read.
class QueryNode : public Core::Object {
public:
    QueryNode();
    explicit QueryNode(const Core::StringValue& moduleName, int32_t height = 0);
    ~QueryNode() override;

    // The base block: the module name (string item) and the height (int32).
    void serialize(Core::Encoder& encoder) const override;
    // Reads the base block: 0, or -1 when the module name does not read or
    // the height is wrongly tagged. An end item in place of the height leaves
    // it 0 and ends the object (the decoder's end rule).
    int32_t deserialize(Core::Decoder& decoder) override;
    // Every concrete node writes its own XML-like element.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override = 0;

    // Evaluates the subtree against one tuple (or map) into result. Only
    // reads the tree. An absent or null field yields a none value.
    virtual Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                             Core::Value& result) const = 0;
    // out = this subtree with every NOT below it pushed down.
    virtual Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) = 0;
    // out = the NOT-free negation of this subtree; BAD_OPERAND when there is
    // none.
    virtual Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) = 0;
    // AND (resp. OR) absorption: an AND (OR) node hands its flattened child
    // list back through out; other inner nodes recurse with a fresh list of
    // their own; leaves do nothing.
    virtual void reduceAnd(Core::Ref<QueryNodeList>& out) = 0;
    virtual void reduceOr(Core::Ref<QueryNodeList>& out) = 0;
    // Brings the node's operands into the shape the cost model expects.
    virtual void flatten() = 0;
    // Folds and merges what can be settled before evaluation.
    virtual void simplify() = 0;
    // A new cost object for this (normalised) subtree, carrying the module
    // name of the node that made it.
    virtual Core::Ref<QueryCost> getCost() const = 0;
    // Default false.
    virtual bool allowNull() const;
    // Default false.
    virtual bool checkLock() const;

    // Normalises the tree rooted here: reduceNot, reduceAnd, reduceOr,
    // flatten, simplify, in that order. root is the caller's reference to
    // this node; it is replaced when the root changes, and left alone on
    // error.
    Core::Ref<Core::Exception> reduceNode(Core::Ref<QueryNode>& root);

    // The statement's answer for one tuple: visit, then the value's truth
    // (a none value, or any value with a zero payload, does not match).
    Core::Ref<Core::Exception> eval(const Core::TupleAdapter& tuple, bool& matches) const;

    const Core::StringValue& getModuleName() const { return m_moduleName; }
    void setModuleName(const Core::StringValue& moduleName) { m_moduleName = moduleName; }
    int32_t getHeight() const { return m_height; }
    void setHeight(int32_t height) { m_height = height; }

    // One more than the largest height among the given children (null ones
    // are skipped); 0 when there are none.
    static int32_t computeHeight(const QueryNode* a, const QueryNode* b = nullptr,
                                 const QueryNode* c = nullptr);

    // Writes a child as a complete object; a null child as a none item.
    static void writeChild(Core::Encoder& encoder, const QueryNode* child);
    // Reads one item that must be a non-null object that is a query node;
    // 0, or -1 (out stays null) for anything else, a missing item included.
    static int32_t readChild(Core::Decoder& decoder, Core::Ref<QueryNode>& out);
    // Reads an object header that must name type; 0 or -1.
    static int32_t readHeader(const Core::Type& type, Core::Decoder& decoder);
    // Writes this node's object header (its registered type name).
    void writeHeader(Core::Encoder& encoder) const;

    // Text dump helper: the child at indent, or "<NULL/>" for a null child.
    static void streamOutChild(std::ostream& out, const QueryNode* child, Core::Format format,
                               int indent);

protected:
    // Reduces the nots below each present operand, replacing it by its
    // reduced form when there is one; the first error stops the walk.
    static Core::Ref<Core::Exception> reduceNotEach(std::initializer_list<Core::Ref<QueryNode>*> operands);
    // Each present operand reduces its own chain into a list of its own,
    // which is not kept.
    static void reduceAndEach(std::initializer_list<QueryNode*> operands);
    static void reduceOrEach(std::initializer_list<QueryNode*> operands);

    Core::StringValue m_moduleName;
    int32_t m_height;
};

using QueryNodeRef = Core::Ref<QueryNode>;
