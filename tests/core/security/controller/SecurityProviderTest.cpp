#include <gtest/gtest.h>

#include "core/lang/Value.h"
#include "core/security/controller/Controller.h"
#include "core/security/controller/SecurityProvider.h"
#include "core/security/cred/X509Identity.h"
#include "core/security/utils/SecurityErrors.h"

namespace {

using Core::Exception;
using Core::Ref;
using Core::SecurityErrors;
using Core::SecurityProvider;
using Core::StringValue;
using Core::Value;

// Without a controller that overrides them, the checks fail closed: each
// access form is denied and every identity refused, with the codes and
// messages callers report; nothing counts as protected.
TEST(SecurityProviderTest, DefaultsDenyAndRefuse) {
    Ref<SecurityProvider> plain(new SecurityProvider());
    Ref<SecurityProvider> controller(new Core::Controller());
    for (SecurityProvider* provider : {plain.get(), controller.get()}) {
        Ref<Exception> denied = provider->checkAccess("space", "orders", 1);
        ASSERT_TRUE(denied);
        EXPECT_EQ(denied->getRootCause(), SecurityErrors::ACL_ERROR);
        EXPECT_EQ(denied->getRootMsg(), "Privilege denied");

        denied = provider->checkAccess("space", "orders", nullptr, 0);
        ASSERT_TRUE(denied);
        EXPECT_EQ(denied->getRootCause(), "acl_error");
        EXPECT_EQ(denied->getRootMsg(), "Privilege denied");

        Ref<Core::X509Identity> identity(new Core::X509Identity());
        for (Core::X509Identity* id : {identity.get(), Core::X509Identity::BLIND,
                                       static_cast<Core::X509Identity*>(nullptr)}) {
            Ref<Exception> refused = provider->checkTrusted(id);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->getRootCause(), "security_error");
            EXPECT_EQ(refused->getRootMsg(), "Untrusted identity");
        }

        EXPECT_FALSE(provider->isActive());
        EXPECT_FALSE(provider->isAclVerifier());
        EXPECT_FALSE(provider->isMemoryProtected());
        EXPECT_FALSE(provider->isPersistenceProtected());
        EXPECT_TRUE(provider->getDataCtx().isEmpty());
    }
}

// Encryption passes values through: success, and out left as it was.
TEST(SecurityProviderTest, DefaultEncryptionLeavesTheOutputAlone) {
    Ref<SecurityProvider> provider(new SecurityProvider());
    for (bool raw : {false, true}) {
        Value out(static_cast<int32_t>(7));
        EXPECT_FALSE(provider->encryptValue(Value(static_cast<int32_t>(42)), out, raw));
        EXPECT_EQ(out, Value(static_cast<int32_t>(7)));
        EXPECT_FALSE(provider->decryptValue(Value(static_cast<int32_t>(42)), out, raw));
        EXPECT_EQ(out, Value(static_cast<int32_t>(7)));
    }
}

// A controller overrides what it implements; the rest keeps failing closed.
TEST(SecurityProviderTest, OverridesReplaceOnlyTheirOwnDefaults) {
    class Granting : public SecurityProvider {
    public:
        Granting() { m_dataCtx = "tenant-a"; }
        Ref<Exception> checkAccess(const StringValue&, const StringValue&, int) override {
            return nullptr;
        }
        bool isActive() const override { return true; }
    };
    Ref<SecurityProvider> provider(new Granting());
    EXPECT_FALSE(provider->checkAccess("space", "orders", 1));
    EXPECT_TRUE(provider->checkAccess("space", "orders", nullptr, 1));
    EXPECT_TRUE(provider->checkTrusted(nullptr));
    EXPECT_TRUE(provider->isActive());
    EXPECT_EQ(provider->getDataCtx(), "tenant-a");
}

}  // namespace
