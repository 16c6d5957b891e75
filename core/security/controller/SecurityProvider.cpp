#include "core/security/controller/SecurityProvider.h"

#include "core/security/utils/SecurityErrors.h"

namespace Core {

SecurityProvider::~SecurityProvider() = default;

Ref<Exception> SecurityProvider::encryptValue(const Value&, Value&, bool) { return nullptr; }

Ref<Exception> SecurityProvider::decryptValue(const Value&, Value&, bool) { return nullptr; }

bool SecurityProvider::isMemoryProtected() const { return false; }

bool SecurityProvider::isPersistenceProtected() const { return false; }

bool SecurityProvider::isAclVerifier() const { return false; }

const StringValue& SecurityProvider::getDataCtx() const { return m_dataCtx; }

Ref<Exception> SecurityProvider::checkAccess(const StringValue&, const StringValue&, int) {
    return XQ_ERROR(SecurityErrors::ACL_ERROR, StringValue("Privilege denied"));
}

Ref<Exception> SecurityProvider::checkAccess(const StringValue&, const StringValue&, Subject*,
                                             int) {
    return XQ_ERROR(SecurityErrors::ACL_ERROR, StringValue("Privilege denied"));
}

Ref<Exception> SecurityProvider::checkTrusted(X509Identity*) {
    return XQ_ERROR(SecurityErrors::SECURITY_ERROR, StringValue("Untrusted identity"));
}

bool SecurityProvider::isActive() const { return false; }

}  // namespace Core
