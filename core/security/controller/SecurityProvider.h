#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

namespace Core {

class Subject;
class X509Identity;

// The security interface of a metaspace, implemented by the security
// controller and consulted by the grid and by secure connections: encryption
// of tuple fields, whether data is protected, access checks and trust checks.
//
// The defaults fail closed: without a controller that overrides them every
// access check is denied ("acl_error") and every identity refused
// ("security_error"), nothing counts as protected, and encryption passes the
// value through (reports success, leaves out as it was), so tuples of a
// process without security read as written.
class SecurityProvider : public Object {
public:
    SecurityProvider() = default;
    ~SecurityProvider() override;

    // Encrypts in into out, a blob value holding the encrypted bytes. With raw
    // false, in is first written in the tagged encoding.
    virtual Ref<Exception> encryptValue(const Value& in, Value& out, bool raw);
    // The inverse: in is a blob value of encrypted bytes; with raw false they
    // are read back as one tagged value into out.
    virtual Ref<Exception> decryptValue(const Value& in, Value& out, bool raw);
    // Whether encrypted fields stay encrypted in memory, and in persisted data.
    virtual bool isMemoryProtected() const;
    virtual bool isPersistenceProtected() const;
    // Whether this provider checks access rights itself.
    virtual bool isAclVerifier() const;
    // The data context: what the keys of this provider's encryption belong to.
    virtual const StringValue& getDataCtx() const;
    // Grants access bits on a resource (named by the two strings), for the
    // process itself or on behalf of subject; null when granted.
    virtual Ref<Exception> checkAccess(const StringValue& resource, const StringValue& name,
                                       int access);
    virtual Ref<Exception> checkAccess(const StringValue& resource, const StringValue& name,
                                       Subject* subject, int access);
    // Null when the identity is trusted.
    virtual Ref<Exception> checkTrusted(X509Identity* identity);
    // Whether a controller is in force.
    virtual bool isActive() const;

protected:
    StringValue m_dataCtx;
};

}  // namespace Core
