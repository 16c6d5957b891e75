#pragma once

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/security/policy/Token.h"

namespace Core {

// The token of a listening side: present in the configuration, it makes every
// TCP server a secure one. The policy layer gives it its contents.
class ServerToken : public Object {
public:
    ServerToken() = default;
    explicit ServerToken(Token* token) : m_token(Ref<Token>::share(token)) {}
    ~ServerToken() override = default;

    Ref<Token> getToken() const { return m_token; }

protected:
    Ref<Token> m_token;
};

}  // namespace Core
