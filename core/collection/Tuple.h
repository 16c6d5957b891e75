#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "core/collection/FieldDef.h"
#include "core/collection/TPair.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/String.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

namespace Core {

class FieldDefList;
class Map;
class StringList;

// One row of a space: the values of the fields of one tuple definition held
// as one packed, big-endian byte block, the image. The image layout is read in
// place by other components and crosses the wire and the disk unchanged:
//
//   0      4  version of the definition the image was built with
//   4      4  N, the field count
//   8      B  presence bitmap, B = ceil(N / 8); field i is bit (i % 8) of
//             byte 8 + i / 8; bits from N on are clear
//   8 + B     one fixed-size slot per present field, in position order
//   ...       the bytes of present blob, string and encrypted fields
//
// Absent means null. Blob, string and encrypted slots hold a 4-byte offset
// and a 4-byte length into the variable area; a string's bytes keep their
// terminating NUL.
//
// A tuple is built in one step (fromMap) and then only read, by any number of
// threads; nothing here takes a lock. Images that arrive from a peer or a
// file are checked against their definition (checkImage) before any field is
// read, so a malformed image is refused instead of being over-read.
class Tuple : public Object {
public:
    Tuple();
    // Takes a reference of its own to def; no image until fromMap.
    explicit Tuple(TupleDef* def);
    ~Tuple() override;

    const Core::Type& getCommonType() const override;
    // The root object's clone; the clone shares this tuple's definition.
    Ref<Object> clone() const override;
    // Order over the key fields against another tuple or a map.
    int64_t compare(const Object* other) const override;
    // Header "Tuple", the image as one blob item when there is one, end.
    void serialize(Encoder& encoder) const override;
    // 0, or -1 when the bytes are not a tuple or the image is malformed (it
    // is then checked against the definition when the tuple has one). On
    // failure the tuple keeps what it had.
    int32_t deserialize(Decoder& decoder) override;
    // Formats 1 and 3: tagged lines; 2: quoted values; 4: JSON; others: none.
    void streamOut(std::ostream& out, Format format, int indent) const override;
    // Sum of the key fields' hashes; the seed is not used.
    uint64_t hash(uint64_t seed) const override;

    // An empty reference: tuples are shared, never copied.
    virtual Ref<Tuple> copy() const;
    // The value of the named field; none when unknown or absent.
    virtual Value getValueByName(const StringValue& name) const;
    // Sum of the distribution fields' hashes (the key fields' when the
    // definition has no distribution field): places the tuple on a member.
    virtual uint64_t getDigest() const;

    TupleDef* getTupleDef() const { return m_tupleDef.get(); }
    // Attaches def (a reference of its own) after checking the image, if
    // there is one, against it. A malformed image is refused with an error
    // and the tuple keeps its previous definition.
    Ref<Exception> setTupleDef(TupleDef* def);
    const char* getImage() const { return m_image; }
    uint32_t getImageSize() const { return m_imageSize; }

    // Null when image[0, size) is a well-formed tuple image for def: at
    // least the header and bitmap, no bit set beyond N and, with def, N not
    // above its field count, a readable field behind every set bit, every
    // slot and variable range inside the image and every string terminated
    // within its stored length. Without def only the header is checked.
    static Ref<Exception> checkImage(const char* image, uint64_t size, const TupleDef* def);

    uint32_t getVersion() const;
    uint32_t getFieldCount() const;
    // Number of present fields.
    uint64_t size() const;
    // Offset of the slot of the field at pos (where it is or would be).
    uint32_t getBodyPos(uint32_t pos) const;
    // The slot of the field at pos, or null when it is not present. The
    // non-const form lets in-place updates rewrite a numeric slot.
    const char* getDataByPos(uint32_t pos) const;
    char* getDataByPos(uint32_t pos);
    const char* getDataByName(const StringValue& name) const;
    // A uint32 value is a position, a string value a name; else false.
    bool isExist(const Value& field) const;
    // This tuple and the position that field names (0xFFFFFFFF when none).
    TPair<Tuple*, uint32_t> find(const Value& field);

    // Decoded on demand; none when the field is not there. An encrypted
    // field is decrypted; a decryption failure is logged and gives none.
    Value getValueByPos(uint32_t pos) const;
    // A uint32 value reads by position, a string value by name (virtual).
    Value getValue(const Value& field) const;
    // A new string of the named string field's text; the empty text when
    // the field is not a present string.
    Ref<String> getStringByName(const StringValue& name) const;

    // Builds a new image from field name -> value and replaces the old one.
    // With keyOnly only the definition's key fields are taken. On failure
    // the old image stays.
    Ref<Exception> fromMap(Map* values, bool keyOnly);

    // Encrypt and decrypt one value through the definition's provider; with
    // no provider the result is null and out is left as it was.
    Ref<Exception> secureData(const Value& in, Value& out) const;
    Ref<Exception> unsecureData(const Value& in, Value& out) const;

    // A blob holding this tuple's serialised form.
    Ref<Blob> createTupleBlob() const;

    // The two tuples hold the same values.
    bool isClone(Tuple* other) const;
    // Only the named fields present (this tuple itself for null or empty).
    Ref<Tuple> toSubTuple(StringList* names);
    // Only the listed fields present.
    Ref<Tuple> toSubTuple(FieldDefList* fields) const;
    Ref<Tuple> toKeyTuple() const;
    // One entry (name, value) per present field.
    void toMap(Map* map) const;
    // Null when every non-nullable field is present.
    Ref<Exception> validate() const;

    // Slot sizes by field type; an encrypted field takes entry 13.
    static const int32_t m_sizeTable[16];
    static constexpr uint32_t NO_POS = 0xFFFFFFFFu;

    static const Core::Type TYPE;
    static const TClass<Tuple> CLASS;

private:
    friend class TupleBuilder;
    friend class TupleDef;
    friend class TupleReader;

    // The slot layout of an image holding every field of def, for its build.
    static std::unique_ptr<const TupleDef::FullLayout> makeFullLayout(const TupleDef* def);
    // def's full layout when the image (whose header and bitmap of n fields
    // lie within its bytes) holds exactly def's fields, all present; else null.
    static const TupleDef::FullLayout* fullLayoutOf(const char* image, uint32_t n,
                                                    const TupleDef* def);

    // checkImage, noting on the way the slot offset of every present field
    // in slots (which holds an entry per field of the image when not null).
    static Ref<Exception> checkImage(const char* image, uint64_t size, const TupleDef* def,
                                     uint32_t* slots);
    uint32_t bitmapBytes() const;
    bool isPresent(uint32_t pos) const;
    // The slot size of a field as the image lays it out.
    static uint32_t slotSize(const FieldDef* field) {
        if (!field) return 0;
        if (field->isEncrypted()) return 8;
        const int32_t type = field->getType();
        return type >= 0 && type < 16 ? static_cast<uint32_t>(m_sizeTable[type]) : 0;
    }
    // The value of the field whose slot is at offset slot of image; a
    // decryption failure gives none and is handed back in decryptError.
    static Value valueAt(const char* image, uint32_t imageSize, const TupleDef* def,
                         const FieldDef* field, uint64_t slot, Ref<Exception>* decryptError);
    static void logDecryptFailure(const Exception* err, const FieldDef* field, int line,
                                  const char* function);
    // Hash of the field at pos as getValueByPos would give it, without
    // making objects for strings and blobs.
    uint64_t fieldHash(const FieldDef* field) const;
    uint64_t sumHashes(const FieldDefList* fields) const;
    Ref<Tuple> subTuple(const uint32_t* positions, uint64_t count) const;
    void replaceImage(char* image, uint32_t size);

    Ref<TupleDef> m_tupleDef;
    char* m_image;
    uint32_t m_imageSize;
};

}  // namespace Core
