#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/lang/Assert.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// The reading and writing rules of the space protocol's message blocks, kept
// in one place. A message class lists its own items, in wire order, in a
// static table of MessageItem; the helpers at the end write and read a whole
// block from it:
//
//   tag 16, the class's name, the base's complete block, the items, tag 17.
//
// What each item kind does when its bytes are not what the writer of this
// version would put there is fixed here, per item kind, so that every class
// that uses a kind behaves alike.
template <class M>
struct MessageItem {
    void (*write)(Core::Encoder& encoder, const M& message);
    // 0, or -1 to refuse the whole message.
    int32_t (*read)(Core::Decoder& decoder, M& message);
};

namespace MessageItems {

// How an object item is read.
enum ObjectRule : int32_t {
    // A block of the item's class that must read; the absent byte, the end
    // item or anything else refuses the message.
    REQUIRED,
    // The absent byte (consumed), or a block that must read as the item's
    // class; anything else, the end item included, refuses the message.
    OPTIONAL,
    // Read as a value: an object of the item's class is taken; the absent
    // byte, an object of another class or a scalar leave the item absent.
    // The end item refuses the message (it stands where an item is due).
    VALUE,
    // As VALUE, but the end item leaves the item absent: for the last item
    // of a block, which older writers did not know.
    VALUE_LAST,
    // As VALUE for the absent byte and the item's class, but an object of
    // another class or a scalar refuses the message: the item is a
    // condition (a filter, a transaction, a compare tuple), and reading a
    // damaged one as absent would run the request without it.
    CONDITION,
    // As CONDITION, with the end item leaving the item absent.
    CONDITION_LAST,
    // The absent byte, or a block of any registered class derived from the
    // item's class, created by its name; an unknown name, a class of another
    // family or a failed read refuse the message.
    ANY_OF_CLASS,
};

template <class P>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};
template <class P>
struct RefTarget;
template <class T>
struct RefTarget<Core::Ref<T>> {
    using Type = T;
};

inline void writeScalar(Core::Encoder& e, bool v) { e.writeBool(v); }
inline void writeScalar(Core::Encoder& e, int32_t v) { e.writeInt32(v); }
inline void writeScalar(Core::Encoder& e, uint32_t v) { e.writeUint32(v); }
inline void writeScalar(Core::Encoder& e, int64_t v) { e.writeInt64(v); }
inline void writeScalar(Core::Encoder& e, uint64_t v) { e.writeUint64(v); }
inline void writeScalar(Core::Encoder& e, const Core::StringValue& v) { v.serialize(e); }

inline int32_t readScalar(Core::Decoder& d, bool& v) { return d.readBool(v); }
inline int32_t readScalar(Core::Decoder& d, int32_t& v) { return d.readInt32(v); }
inline int32_t readScalar(Core::Decoder& d, uint32_t& v) { return d.readUint32(v); }
inline int32_t readScalar(Core::Decoder& d, int64_t& v) { return d.readInt64(v); }
inline int32_t readScalar(Core::Decoder& d, uint64_t& v) { return d.readUint64(v); }

// A scalar of another tag refuses the message. The end item means that the
// writer knew fewer items: the field, and every later scalar of the block,
// keeps the value the decoding constructor gave it.
template <class T>
int32_t readKept(Core::Decoder& d, T& field) {
    if (d.peekTag() == Core::TAG_END) {
        d.noteEnd();
        return 0;
    }
    return readScalar(d, field);
}

// A text item; the end item gives the empty text.
inline int32_t readKept(Core::Decoder& d, Core::StringValue& field) { return field.deserialize(d); }

// Writes an object item: the object's block, or the absent byte.
inline void writeObject(Core::Encoder& e, const Core::Object* object) {
    if (object) object->serialize(e); else e.writeNone();
}

// Reads one object item under rule into out (replaced only on success).
// make creates an empty object of the item's class; isClass tells whether
// an object belongs to it. What it gives on success is null or of the class.
int32_t readObject(Core::Decoder& d, ObjectRule rule, Core::Ref<Core::Object>& out,
                   Core::Ref<Core::Object> (*make)(), bool (*isClass)(const Core::Object*));

template <class T>
Core::Ref<Core::Object> makeObject() {
    return Core::Ref<Core::Object>(new T());
}
template <class T>
bool isObjectOf(const Core::Object* object) {
    return dynamic_cast<const T*>(object) != nullptr;
}

// The item makers take the message class from the member pointer; a member
// declared in a base class names the message class as the last argument.

// A bool, int32, uint32, int64, uint64 or text member.
template <auto F>
MessageItem<typename MemberOf<decltype(F)>::Class> scalar() {
    using M = typename MemberOf<decltype(F)>::Class;
    return MessageItem<M>{[](Core::Encoder& e, const M& m) { writeScalar(e, m.*F); },
                          [](Core::Decoder& d, M& m) { return readKept(d, m.*F); }};
}

// A bool read only when the item there is a bool: another item is left for
// the end of the block to skip, and the flag keeps its default.
template <auto F>
MessageItem<typename MemberOf<decltype(F)>::Class> boolIfPresent() {
    using M = typename MemberOf<decltype(F)>::Class;
    return MessageItem<M>{[](Core::Encoder& e, const M& m) { e.writeBool(m.*F); },
                          [](Core::Decoder& d, M& m) -> int32_t {
                              if (d.peekTag() == Core::TYPE_BOOL) return d.readBool(m.*F);
                              if (d.peekTag() == Core::TAG_END) d.noteEnd();
                              return 0;
                          }};
}

// A counted member Core::Ref<T> read under rule.
template <auto F, ObjectRule R>
MessageItem<typename MemberOf<decltype(F)>::Class> object() {
    using M = typename MemberOf<decltype(F)>::Class;
    using T = typename RefTarget<typename MemberOf<decltype(F)>::Type>::Type;
    return MessageItem<M>{[](Core::Encoder& e, const M& m) { writeObject(e, (m.*F).get()); },
                          [](Core::Decoder& d, M& m) -> int32_t {
                              // An abstract class (a query node) is only ever read as a
                              // value, by the name of its block.
                              Core::Ref<Core::Object> (*make)() = nullptr;
                              if constexpr (!std::is_abstract<T>::value) make = &makeObject<T>;
                              Core::Ref<Core::Object> read;
                              if (readObject(d, R, read, make, &isObjectOf<T>) != 0) return -1;
                              m.*F = Core::Ref<T>(static_cast<T*>(read.detach()));
                              return 0;
                          }};
}

// A counted member of a base class (a map) read into a new object of the
// concrete class Concrete: a block of another class refuses the message.
template <auto F, class Concrete, ObjectRule R, class M = typename MemberOf<decltype(F)>::Class>
MessageItem<M> objectAs() {
    using T = typename RefTarget<typename MemberOf<decltype(F)>::Type>::Type;
    return MessageItem<M>{[](Core::Encoder& e, const M& m) { writeObject(e, (m.*F).get()); },
                          [](Core::Decoder& d, M& m) -> int32_t {
                              Core::Ref<Core::Object> read;
                              if (readObject(d, R, read, &makeObject<Concrete>, &isObjectOf<Concrete>) != 0)
                                  return -1;
                              m.*F = Core::Ref<T>(static_cast<Concrete*>(read.detach()));
                              return 0;
                          }};
}

// A text that older writers may have left out: another item, or the end of
// the block, leaves it empty and is not consumed.
template <auto F, class M = typename MemberOf<decltype(F)>::Class>
MessageItem<M> textIfPresent() {
    return MessageItem<M>{[](Core::Encoder& e, const M& m) { (m.*F).serialize(e); },
                          [](Core::Decoder& d, M& m) -> int32_t {
                              if (d.peekTag() == Core::TYPE_STRING) return (m.*F).deserialize(d);
                              m.*F = Core::StringValue();
                              return 0;
                          }};
}

// An object item whose class is chosen by its block's name (no empty object
// of the item's class can be made, or any subclass may stand there). A
// required item refuses the absent byte too.
template <auto F, bool REQUIRED_ITEM = false>
MessageItem<typename MemberOf<decltype(F)>::Class> anyOf() {
    using M = typename MemberOf<decltype(F)>::Class;
    using T = typename RefTarget<typename MemberOf<decltype(F)>::Type>::Type;
    return MessageItem<M>{[](Core::Encoder& e, const M& m) { writeObject(e, (m.*F).get()); },
                          [](Core::Decoder& d, M& m) -> int32_t {
                              if (REQUIRED_ITEM && d.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
                              Core::Ref<Core::Object> read;
                              if (readObject(d, ANY_OF_CLASS, read, nullptr, &isObjectOf<T>) != 0)
                                  return -1;
                              m.*F = Core::ref_cast<T>(read);
                              return 0;
                          }};
}

// A place a writer always fills with the absent byte: the absent byte is
// consumed, the end of the block keeps the defaults, anything else refuses
// the message.
template <class M>
MessageItem<M> reserved() {
    return MessageItem<M>{[](Core::Encoder& e, const M&) { e.writeNone(); },
                          [](Core::Decoder& d, M&) -> int32_t {
                              if (d.peekTag() == Core::TYPE_NONE) return d.readNone();
                              if (d.peekTag() != Core::TAG_END) return -1;
                              d.noteEnd();
                              return 0;
                          }};
}

// A member id as its four items, without a block of its own; a cut block
// keeps the id's remaining parts.
template <auto F, class M = typename MemberOf<decltype(F)>::Class>
MessageItem<M> memberId() {
    return MessageItem<M>{[](Core::Encoder& e, const M& m) { (m.*F).serialize(e); },
                          [](Core::Decoder& d, M& m) { return (m.*F).deserialize(d); }};
}

// Reads the header of a block that must be named type.
int32_t readHeader(Core::Decoder& d, const Core::Type& type);

// Makes the encoder report failure without writing: a message that must not
// be written is then never taken for a whole one.
void refuse(Core::Encoder& e);

template <class M, size_t N>
void writeItems(Core::Encoder& e, const M& m, const MessageItem<M> (&items)[N]) {
    for (size_t i = 0; i < N; ++i) items[i].write(e, m);
}

template <class M, size_t N>
int32_t readItems(Core::Decoder& d, M& m, const MessageItem<M> (&items)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (items[i].read(d, m) != 0) return -1;
    return 0;
}

// The block of a class that nests its base's complete block. Base is the
// direct base whose serialize writes that block.
template <class Base, class M, size_t N>
void writeNested(Core::Encoder& e, const M& m, const MessageItem<M> (&items)[N]) {
    if (!m.isWritable(e)) return;
    e.writeObjectHeader(M::TYPE.getName());
    m.Base::serialize(e);
    writeItems(e, m, items);
    e.writeEnd();
}

template <class Base, class M, size_t N>
int32_t readNested(Core::Decoder& d, M& m, const MessageItem<M> (&items)[N]) {
    if (readHeader(d, M::TYPE) != 0) return -1;
    if (m.Base::deserialize(d) != 0) return -1;
    if (readItems(d, m, items) != 0) return -1;
    return d.decodeSequenceEnd() == 0 ? 0 : -1;
}

// The block of a class whose base writes items rather than a block of its
// own: header, the items (the base's among them), end.
template <class M, size_t N>
void writeFlat(Core::Encoder& e, const M& m, const MessageItem<M> (&items)[N]) {
    e.writeObjectHeader(M::TYPE.getName());
    writeItems(e, m, items);
    e.writeEnd();
}

template <class M, size_t N>
int32_t readFlat(Core::Decoder& d, M& m, const MessageItem<M> (&items)[N]) {
    if (readHeader(d, M::TYPE) != 0 || readItems(d, m, items) != 0) return -1;
    return d.decodeSequenceEnd() == 0 ? 0 : -1;
}

// The same for a class that adds nothing to its base's block.
template <class Base, class M>
void writeNested(Core::Encoder& e, const M& m) {
    if (!m.isWritable(e)) return;
    e.writeObjectHeader(M::TYPE.getName());
    m.Base::serialize(e);
    e.writeEnd();
}

template <class Base, class M>
int32_t readNested(Core::Decoder& d, M& m) {
    if (readHeader(d, M::TYPE) != 0) return -1;
    if (m.Base::deserialize(d) != 0) return -1;
    return d.decodeSequenceEnd() == 0 ? 0 : -1;
}

}  // namespace MessageItems

// accept of a message class: the visitor's operation, and one frame naming
// "accept" in this unit on its error unless the error forbids frames.
#define XQ_ACCEPT(visitor, self)                                       \
    do {                                                               \
        ::Core::Ref<::Core::Exception> _xq_err = (visitor)->process(self); \
        if (_xq_err) _xq_err->trace(XQ_FILE, __LINE__, "accept");      \
        return _xq_err;                                                \
    } while (0)
