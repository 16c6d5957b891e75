#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"

namespace Core {

// The security interface of a metaspace. The core only encrypts and decrypts
// the values of encrypted tuple fields through it; the security controller
// derives from it and adds the access and trust checks. The defaults do
// nothing and report success, leaving out as it was, so a process without
// security runs unchanged.
class SecurityProvider : public Object {
public:
    SecurityProvider() = default;
    ~SecurityProvider() override = default;

    // Encrypts in into out, a blob value holding the encrypted bytes. With raw
    // false, in is first written in the tagged encoding.
    virtual Ref<Exception> encryptValue(const Value& in, Value& out, bool raw) {
        (void)in;
        (void)out;
        (void)raw;
        return Ref<Exception>();
    }

    // The inverse: in is a blob value of encrypted bytes; with raw false they
    // are read back as one tagged value into out.
    virtual Ref<Exception> decryptValue(const Value& in, Value& out, bool raw) {
        (void)in;
        (void)out;
        (void)raw;
        return Ref<Exception>();
    }
};

}  // namespace Core
