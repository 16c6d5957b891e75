#pragma once

#include "core/lang/Blob.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

namespace Core {

// A certificate identity. The transports only pass identities on to secure
// sockets and trust checks; the credential layer gives them their contents.
// Until certificates are parsed here the subject travels beside the
// certificate bytes.
class X509Identity : public Object {
public:
    X509Identity() = default;
    X509Identity(Blob* certificate, const StringValue& subject);
    ~X509Identity() override = default;

    const Type& getCommonType() const override { return TYPE; }
    // An object item holding the certificate as a blob, then the subject.
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;

    // The certificate's subject as one line of text.
    StringValue getName() const { return m_subject; }
    Blob* getCertificate() const { return m_certificate.get(); }

    // The shared identity with which a secure connection accepts the peer's
    // certificate without comparing it with an expected one.
    static X509Identity* const BLIND;
    static const Type TYPE;

private:
    Ref<Blob> m_certificate;
    StringValue m_subject;
};

}  // namespace Core
