#include "common/space/main/MemberDescriptor.h"

#include <gtest/gtest.h>

#include <sstream>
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

TEST(MemberDescriptorTest, IdentityTravelsAndDumpsItsSubjectLine) {
    MemberDescriptor md("h.m", 0x7F000001, 4000, 99, 7, 3);
    md.setProcessId(55);
    std::ostringstream plain;
    md.streamOut(plain, Core::Format(), 1);
    EXPECT_EQ(std::string::npos, plain.str().find("identity"));

    const char cert[] = {0x30, 0x00, 0x7F};
    Ref<Core::Blob> der(new Core::Blob(cert, sizeof(cert)));
    Ref<Core::X509Identity> identity(new Core::X509Identity(der.get(), "CN=node1,O=grid"));
    md.setIdentity(identity.get());
    std::ostringstream dumped;
    md.streamOut(dumped, Core::Format(), 1);
    EXPECT_NE(std::string::npos, dumped.str().find("\n\t\t<identity> BIN(CN=node1,O=grid) </identity>\n\t</MemberDescriptor>"))
        << dumped.str();

    const std::string bytes = encode(md);
    Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    MemberDescriptor back;
    ASSERT_EQ(0, back.deserialize(decoder));
    ASSERT_TRUE(back.getIdentity());
    EXPECT_EQ(StringValue("CN=node1,O=grid"), back.getIdentity()->getName());
    ASSERT_TRUE(back.getIdentity()->getCertificate());
    EXPECT_EQ(sizeof(cert), back.getIdentity()->getCertificate()->getLength());
    EXPECT_EQ(55, back.getProcessId());  // the fields after the identity still read
}

// Ends the encoding of md after `items` of its scalar and object slots
// (weight, seqNum, context, identity, process id) with the end tag.
std::string truncated(const MemberDescriptor& md, int items) {
    Core::Encoder encoder;
    encoder.initialize(128);
    encoder.writeObjectHeader(MemberDescriptor::TYPE.getName());
    md.getMemberName().serialize(encoder);
    md.getMemberId().serialize(encoder);
    if (items > 0) encoder.writeUint32(md.getWeight());
    if (items > 1) encoder.writeUint64(md.getSeqNum());
    if (items > 2) encoder.writeNone();
    if (items > 3) encoder.writeNone();
    if (items > 4) encoder.writeUint64(static_cast<uint64_t>(md.getProcessId()));
    encoder.writeEnd();
    return std::string(encoder.getBuffer(), encoder.getLength());
}

TEST(MemberDescriptorTest, ShortEncodingsDecodeOnlyPastTheIdentitySlot) {
    MemberDescriptor md("h.m", 0x0A000001, 7000, 5, 6, 4);
    md.setSeqNum(8);
    const struct {
        int items;
        bool ok;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, true}, {5, true}};
    for (const auto& c : cases) {
        const std::string bytes = truncated(md, c.items);
        Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
        MemberDescriptor back;
        back.setProcessId(77);
        EXPECT_EQ(c.ok ? 0 : -1, back.deserialize(decoder)) << c.items;
        if (!c.ok) continue;
        EXPECT_EQ(md.getMemberId(), back.getMemberId());
        EXPECT_EQ(0x0A000001u, back.getIp());
        if (c.items == 4) {
            EXPECT_EQ(77, back.getProcessId());
            EXPECT_TRUE(back.getProcessName().isEmpty());
        }
    }
}

TEST(MemberDescriptorTest, OrderTable) {
    struct Md {
        uint32_t weight;
        uint64_t seq;
        uint64_t sec;
        uint16_t msec;
        uint32_t ip;
        uint16_t port;
        int64_t pid;
    };
    // Each row: a sorts before b.
    const struct {
        const char* why;
        Md a;
        Md b;
    } rows[] = {
        {"weight", {1, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0}},
        {"larger seqNum first", {1, 9, 0, 0, 0, 0, 0}, {1, 5, 0, 0, 0, 0, 0}},
        {"later start first", {1, 5, 20, 0, 0, 0, 0}, {1, 5, 10, 0, 0, 0, 0}},
        {"later msec first", {1, 5, 10, 9, 0, 0, 0}, {1, 5, 10, 3, 0, 0, 0}},
        {"smaller ip", {1, 5, 10, 3, 1, 0, 0}, {1, 5, 10, 3, 2, 0, 0}},
        {"smaller port", {1, 5, 10, 3, 2, 80, 0}, {1, 5, 10, 3, 2, 81, 0}},
        {"larger pid first", {1, 5, 10, 3, 2, 81, 900}, {1, 5, 10, 3, 2, 81, 100}},
        {"weight beats seqNum", {1, 0, 0, 0, 0, 0, 0}, {2, 100, 0, 0, 0, 0, 0}},
    };
    auto make = [](const Md& m, const char* name) {
        Ref<MemberDescriptor> md(new MemberDescriptor(name, m.ip, m.port, m.sec, m.msec, m.weight));
        md->setSeqNum(m.seq);
        md->setProcessId(m.pid);
        return md;
    };
    for (const auto& r : rows) {
        Ref<MemberDescriptor> a = make(r.a, "a");
        Ref<MemberDescriptor> b = make(r.b, "b");
        EXPECT_LT(a->compare(b.get()), 0) << r.why;
        EXPECT_GT(b->compare(a.get()), 0) << r.why;
    }
    // Names, role and identity take no part; address and port alone name a member.
    Ref<MemberDescriptor> x(new MemberDescriptor("x", 0x7F000001, 9000, 0, 0, 0));
    Ref<MemberDescriptor> y(new MemberDescriptor("y.z", 0x7F000001, 9000, 0, 0, 0));
    y->setRole(MemberDescriptor::manager);
    EXPECT_EQ(0, x->compare(y.get()));
    EXPECT_NE(x->hash(0), y->hash(0));
}

TEST(MemberDescriptorTest, HashVectorsPlaceRingPointsAlikeEverywhere) {
    // Pinned: every member must compute the same ring positions.
    const struct {
        const char* name;
        uint32_t weight;
        uint64_t seed;
        uint64_t hash;
    } vectors[] = {
        {"alpha", 1, 0, 0x9538ed74e51528a8ull},
        {"alpha", 1, 1, 0x6b84878b4c6e4ad1ull},
        {"alpha", 2, 0, 0x10f32fa3bc809313ull},
        {"host1.member1", 1, 0, 0x7a76db7b09277249ull},
        {"", 0, 0, 0xe34155a88dff1c06ull},
    };
    for (const auto& v : vectors) {
        // Only the name and the weight count.
        MemberDescriptor a(v.name, 0x0A000001, 1, 2, 3, v.weight);
        MemberDescriptor b(v.name, 0x0A000009, 9, 8, 7, v.weight);
        b.setSeqNum(44);
        EXPECT_EQ(v.hash, a.hash(v.seed)) << v.name << " " << v.seed;
        EXPECT_EQ(a.hash(v.seed), b.hash(v.seed));
        SpaceMemberDescriptor s1("one", &a, SpaceMemberDescriptor::seeder_state);
        SpaceMemberDescriptor s2("two", &a, SpaceMemberDescriptor::leech_state);
        EXPECT_EQ(v.hash, s1.hash(v.seed));
        EXPECT_EQ(0, s1.compare(&s2));
        EXPECT_EQ(s1.hash(v.seed), s2.hash(v.seed));
    }
}

}  // namespace
