#include "common/space/main/MemberDescriptor.h"

#include <gtest/gtest.h>

#include <string>

#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace {

using Core::Ref;
using Core::StringValue;

std::string encode(const Core::Object& object) {
    Core::Encoder encoder;
    encoder.initialize(128);
    object.serialize(encoder);
    return std::string(encoder.getBuffer(), encoder.getLength());
}

TEST(MemberDescriptorTest, HostNamesRolesAndText) {
    const struct {
        const char* name;
        const char* host;
    } names[] = {{"alpha", "alpha"}, {"host1.member1", "host1"}, {"a.b.c", "b"}, {"", ""}};
    for (const auto& n : names) {
        MemberDescriptor md(n.name, 0x0A010203, 5000, 1, 2, 1);
        EXPECT_STREQ(n.host, md.getHostName().c_str()) << n.name;
    }
    EXPECT_STREQ("remote", MemberDescriptor::getRoleAsString(10));
    EXPECT_STREQ("bad_role", MemberDescriptor::getRoleAsString(7));
    EXPECT_STREQ("bad peer_state", SpaceMemberDescriptor::getPeerStateAsString(6));
    MemberDescriptor md("m1", 0x0A010203, 5000, 1, 2, 1);
    EXPECT_EQ("m1 (" + md.getMemberId().toString().str() + ", 10.1.2.3:5000)", md.getInfo().str());
}

TEST(MemberDescriptorTest, TravelsWithoutRoleAndSubject) {
    Ref<MemberDescriptor> md(new MemberDescriptor("h.m", 0x7F000001, 4000, 99, 7, 3));
    md->setSeqNum(12);
    md->setProcessId(321);
    md->setProcessName("proc");
    md->setRole(MemberDescriptor::manager);
    Ref<Core::Subject> subject(new Core::Subject("s"));
    md->setSubject(subject.get());
    SpaceMemberDescriptor smd("orders", md.get(), SpaceMemberDescriptor::seeder_state);
    const std::string bytes = encode(smd);

    Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SpaceMemberDescriptor back;
    ASSERT_EQ(0, back.deserialize(decoder));
    EXPECT_EQ(SpaceMemberDescriptor::seeder_state, back.getPeerState());
    EXPECT_EQ(StringValue("orders"), back.getSpaceName());
    MemberDescriptor* got = back.getMemberDescriptor();
    ASSERT_TRUE(got);
    EXPECT_EQ(0, got->compare(md.get()));
    EXPECT_EQ(md->getMemberId(), got->getMemberId());
    EXPECT_EQ(StringValue("h"), got->getHostName());
    EXPECT_EQ(321, got->getProcessId());
    EXPECT_EQ(StringValue("proc"), got->getProcessName());
    EXPECT_EQ(MemberDescriptor::no_role, got->getRole());
    EXPECT_EQ(nullptr, got->getSubject());
}

}  // namespace
