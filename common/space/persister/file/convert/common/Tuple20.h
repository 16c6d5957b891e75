#pragma once

#include <cstdint>
#include <string>

#include "core/collection/Map.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

namespace Core {

// The tuple of version-1 data-store records: an object of any name holding
// one blob, the packed image, read against a definition that its creator sets
// and keeps alive (no reference is taken).
//
// For now the image is laid out as a current tuple's image; the converter of
// old data-store files replaces this with the older layout. Callers build and
// read images only through fromMap and toMap, so they do not depend on it.
class Tuple20 : public Object {
public:
    Tuple20();
    ~Tuple20() override;

    const Type& getCommonType() const override { return TYPE; }
    // Header "Tuple20", the image as a blob when there is one, end.
    void serialize(Encoder& encoder) const override;
    // Takes the header whatever its name and the blob; 0 or -1.
    int32_t deserialize(Decoder& decoder) override;

    TupleDef* getTupleDef() const { return m_tupleDef; }
    void setTupleDef(TupleDef* def) { m_tupleDef = def; }

    // Builds the image from field name -> value under the definition.
    Ref<Exception> fromMap(Map* values, bool keyOnly);
    // One entry (name, value) per present field; nothing without a
    // definition or an image.
    void toMap(Map* map) const;

    static const Type TYPE;
    static const TClass<Tuple20> CLASS;

private:
    TupleDef* m_tupleDef;
    std::string m_image;
    bool m_hasImage;
};

}  // namespace Core
