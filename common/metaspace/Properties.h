#pragma once

#include "core/collection/TreeMap.h"
#include "core/lang/Exception.h"

namespace XQ {

// An ordered map of values with a serialised form of its own: the data-store
// files keep their file and record headers as property maps. It also reads
// the image of a plain TreeMap.
class Properties : public Core::TreeMap {
public:
    Properties() = default;
    ~Properties() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Writes nothing more once the encoder has failed, so a cut image never
    // carries entries past the gap; callers learn of it through write().
    void serialize(Core::Encoder& encoder) const override;
    // Adds the entries of one image at the decoder's position; entries held
    // before stay unless a read key replaces them. -1 on a malformed image.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // serialize, and an error when the encoder could not hold all of it.
    Core::Ref<Core::Exception> write(Core::Encoder& encoder) const;

    static const Core::Type TYPE;
    static const Core::TClass<Properties> CLASS;
};

}  // namespace XQ
