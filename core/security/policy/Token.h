#pragma once

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/security/cred/X509Identity.h"

namespace Core {

// A requestor's security token as the transports see it: present in the
// configuration, it makes every outgoing TCP connection a secure one. The
// policy layer gives it its contents.
class Token : public Object {
public:
    Token() = default;
    ~Token() override = default;

    // The token's own certificate, or none.
    Ref<X509Identity> getCertificate() const { return m_certificate; }
    void setCertificate(X509Identity* certificate) { m_certificate = Ref<X509Identity>::share(certificate); }

protected:
    Ref<X509Identity> m_certificate;
};

}  // namespace Core
