#include "core/security/cred/X509Identity.h"

#include <cstring>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type X509Identity::TYPE("X509Identity");

// Never released: it stays valid while the process exits.
X509Identity* const X509Identity::BLIND = new X509Identity();

X509Identity::X509Identity(Blob* certificate, const StringValue& subject)
    : m_certificate(Ref<Blob>::share(certificate)), m_subject(subject) {}

void X509Identity::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    if (m_certificate)
        m_certificate->serialize(encoder);
    else
        encoder.writeBlob(nullptr, 0);
    m_subject.serialize(encoder);
    encoder.writeEnd();
}

int32_t X509Identity::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER) return -1;
    if (decoder.readObjectHeader(name) != 0 || !name || std::strcmp(name, TYPE.getName()) != 0) return -1;
    Ref<Blob> certificate(new Blob());
    if (certificate->deserialize(decoder) != 0) return -1;
    StringValue subject;
    if (decoder.peekTag() != TAG_END && subject.deserialize(decoder) != 0) return -1;
    m_certificate = certificate;
    m_subject = subject;
    return decoder.decodeSequenceEnd();
}

}  // namespace Core
