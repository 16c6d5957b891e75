#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/metaspace/MemberLookups.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"

using Core::Ref;
using Core::Value;

namespace {

const Core::MemberId ALPHA(1, 1, 1, 1);
const Core::MemberId BETA(2, 2, 2, 2);
const Core::MemberId CLIENT(3, 3, 3, 3);
const Core::MemberId NOBODY(4, 4, 4, 4);

Ref<Core::Exception> notFound() { return XQ_ERROR(SpaceErrors::ENTRY_NOT_FOUND, "no entry"); }

// Rows of a two-field string space; a local query runs the real filter on
// them, so a text that could bend the filter would show here.
class Rows {
public:
    Rows(const char* idField, const char* nameField) : m_idField(idField) {
        for (const char* field : {idField, nameField})
            m_def->putFieldDef(
                Ref<Core::FieldDef>(new Core::FieldDef(field, Core::FieldDef::FIELD_STRING, true, false)).get());
        m_key->addFieldName(idField);
        EXPECT_FALSE(m_def->build(m_key.get()));
        m_nameField = nameField;
    }
    void add(const Core::MemberId& id, const std::string& name) {
        Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Value(m_idField.c_str()), Value(id.toString().c_str()));
        values->insert(Value(m_nameField.c_str()), Value(name.c_str()));
        Ref<Core::Tuple> tuple(new Core::Tuple(m_def.get()));
        EXPECT_FALSE(tuple->fromMap(values.get(), false));
        m_rows.push_back(std::make_pair(id, tuple));
    }
    Ref<Core::Exception> first(const Core::StringValue& filterText, Core::StringValue& value, bool& found) {
        Ref<SpaceFilter> filter(new SpaceFilter(filterText));
        XQ_RETURN_IF_ERROR(filter->initialize("rows"));
        for (auto& row : m_rows) {
            bool match = false;
            XQ_RETURN_IF_ERROR(filter->evaluate(Core::TupleAdapter(row.second.get(), nullptr), match));
            if (match) {
                value = row.first.toString();
                found = true;
                return nullptr;
            }
        }
        return nullptr;
    }

private:
    std::string m_idField, m_nameField;
    Ref<Core::TupleDef> m_def{new Core::TupleDef()};
    Ref<Core::IndexDef> m_key{new Core::IndexDef()};
    std::vector<std::pair<Core::MemberId, Ref<Core::Tuple>>> m_rows;
};

class FakeMemberSpaces : public MemberSpaces {
public:
    bool holds(SystemSpace space) const override { return joined.count(space) != 0; }
    Ref<Core::Exception> getMember(Ref<MemberDescriptor>& member, const Core::MemberId& id) override {
        for (auto& m : members)
            if (m->getMemberId() == id) {
                member = m;
                return nullptr;
            }
        return notFound();
    }
    Ref<Core::Exception> getSpaceMember(Ref<SpaceMemberDescriptor>& member, const Core::StringValue& space,
                                        const Core::MemberId& id) override {
        auto it = peerStates.find(std::make_pair(space.str(), id.toString().str()));
        if (it == peerStates.end()) return notFound();
        member = Ref<SpaceMemberDescriptor>(new SpaceMemberDescriptor());
        member->setPeerState(it->second);
        return nullptr;
    }
    Ref<Core::Exception> getRemoteMemberName(Core::StringValue& name, const Core::MemberId& id) override {
        if (!(id == CLIENT)) return notFound();
        name = "client";
        return nullptr;
    }
    Ref<Core::Exception> getRemoteContext(Ref<Core::Blob>& context, const Core::MemberId& id) override {
        if (!(id == CLIENT)) return notFound();
        context = Ref<Core::Blob>(new Core::Blob("ctx", 3));
        return nullptr;
    }
    Ref<Core::Exception> remoteClientExists(bool& exists, const Core::MemberId& id) override {
        exists = id == CLIENT;
        return nullptr;
    }
    Ref<Core::Exception> queryFirst(SystemSpace space, const Core::StringValue& filter, int32_t instance,
                                    const Core::StringValue&, Core::StringValue& value, bool& found) override {
        queries.push_back(filter.str() + " @" + std::to_string(instance));
        return (space == MEMBERS ? memberRows : clientRows).first(filter, value, found);
    }
    Ref<Core::Exception> browseSpaceNames(const Core::StringValue& filter,
                                          Ref<Core::StringList>& names) override {
        queries.push_back(filter.str());
        names = Ref<Core::StringList>(new Core::StringList());
        names->push_back("orders");
        return nullptr;
    }
    Ref<Core::Exception> getTupleSize(Ref<Core::Map>& sizes, Core::Map*) override {
        sizes = Ref<Core::Map>(new Core::HashMap());
        return nullptr;
    }

    std::set<SystemSpace> joined{MEMBERS, SPACE_MEMBERS, REMOTE_CLIENT, SPACE_DEFS};
    std::vector<Ref<MemberDescriptor>> members;
    std::map<std::pair<std::string, std::string>, SpaceMemberDescriptor::PeerState> peerStates;
    Rows memberRows{"member_id", "member_name"};
    Rows clientRows{"remote_member_id", "remote_member_name"};
    std::vector<std::string> queries;
};

class MemberLookupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ref<MemberDescriptor> alpha(new MemberDescriptor());
        alpha->setMemberId(ALPHA);
        alpha->setMemberName("alpha");
        alpha->setRole(MemberDescriptor::manager);
        Ref<Core::Blob> context(new Core::Blob("a-ctx", 5));
        alpha->setContext(context.get());
        spaces.members.push_back(alpha);
        spaces.peerStates[std::make_pair(std::string("orders"), ALPHA.toString().str())] =
            SpaceMemberDescriptor::seeder_state;
    }
    FakeMemberSpaces spaces;
    MemberLookups lookups{&spaces};
};

TEST_F(MemberLookupsTest, MembersRemoteClientsAndStrangers) {
    struct Case {
        Core::MemberId id;
        int management, distribution;
        const char* name;  // null: "entry_not_found"
        const char* context;
    } cases[] = {
        {ALPHA, MemberDescriptor::manager, SpaceMemberDescriptor::seeder_state, "alpha", "a-ctx"},
        {CLIENT, 10, 10, "client", "ctx"},
        {NOBODY, 0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        int role = -1;
        ASSERT_FALSE(lookups.getManagementRole(role, c.id));
        EXPECT_EQ(role, c.management);
        ASSERT_FALSE(lookups.getDistributionRole(role, "orders", c.id));
        EXPECT_EQ(role, c.distribution);

        Core::StringValue name("before");
        Ref<Core::Exception> err = lookups.getMemberName(name, c.id);
        Ref<Core::Blob> context(new Core::Blob("old", 3));
        Ref<Core::Exception> contextErr = lookups.getMemberContext(context, c.id);
        if (c.name) {
            ASSERT_FALSE(err);
            EXPECT_EQ(name, c.name);
            ASSERT_FALSE(contextErr);
            EXPECT_EQ(std::string(static_cast<const char*>(context->getData()), context->getLength()), c.context);
        } else {
            ASSERT_TRUE(err);
            EXPECT_EQ(err->getLastCause(), SpaceErrors::ENTRY_NOT_FOUND);
            EXPECT_EQ(name, "before");
            ASSERT_TRUE(contextErr);
            EXPECT_FALSE(context);
        }
    }
    // A member outside the space that is no remote client has no role there.
    int role = -1;
    ASSERT_FALSE(lookups.getDistributionRole(role, "trades", ALPHA));
    EXPECT_EQ(role, 0);
    // A client's role is 10 in any space, also one it never used.
    ASSERT_FALSE(lookups.getDistributionRole(role, "trades", CLIENT));
    EXPECT_EQ(role, 10);
}

TEST_F(MemberLookupsTest, WithoutTheSystemSpaces) {
    int role = 0;
    Core::StringValue name;
    Ref<Core::Blob> context;
    Ref<Core::StringList> names;
    spaces.joined = {MemberSpaces::MEMBERS, MemberSpaces::SPACE_MEMBERS};
    EXPECT_EQ(lookups.getMemberName(name, NOBODY)->getRootMsg(), "not connected to metaspace ($remote_client)");
    spaces.joined.clear();
    const std::pair<Ref<Core::Exception>, const char*> cases[] = {
        {lookups.getMemberName(name, ALPHA), "not connected to metaspace ($members)"},
        {lookups.getManagementRole(role, ALPHA), "not connected to metaspace ($members)"},
        {lookups.getMemberContext(context, ALPHA), "not connected to metaspace ($members)"},
        {lookups.getDistributionRole(role, "orders", ALPHA), "not connected to metaspace ($space_members)"},
        {lookups.getUserSpaceNames(names, ""), "not connected to metaspace ($spacedef)"},
        {lookups.getRemoteMemberName(name, CLIENT), "not connected to metaspace ($remote_client)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.first) << c.second;
        EXPECT_EQ(c.first->getRootCause(), SpaceErrors::PEER_INVALID);
        EXPECT_EQ(c.first->getRootMsg(), c.second);
    }
}

TEST_F(MemberLookupsTest, MemberIdByNameOrIdText) {
    spaces.memberRows.add(ALPHA, "alpha");
    // BETA's name is ALPHA's id text: the first row of the local result wins.
    spaces.memberRows.add(BETA, ALPHA.toString().str());
    spaces.clientRows.add(CLIENT, "client");
    const std::string hostile = "x\" or member_name != \"";
    spaces.memberRows.add(NOBODY, hostile);

    struct Case {
        std::string text;
        Core::MemberId expected;
    } cases[] = {
        {"alpha", ALPHA},
        {ALPHA.toString().str(), ALPHA},
        {BETA.toString().str(), BETA},
        {"client", CLIENT},
        {hostile, NOBODY},
        {"y\" or member_name != \"", Core::MemberId(9, 9, 9, 9)},  // nobody: unchanged
    };
    for (const Case& c : cases) {
        Core::MemberId id(9, 9, 9, 9);
        ASSERT_FALSE(lookups.getMemberId(id, Core::StringValue(c.text))) << c.text;
        EXPECT_EQ(id, c.expected) << c.text;
    }
    // Remote clients are asked with any instance, members with instance 0.
    EXPECT_EQ(spaces.queries.back().substr(spaces.queries.back().size() - 4), " @-1");
    EXPECT_EQ(spaces.queries.front().substr(spaces.queries.front().size() - 3), " @0");
}

TEST_F(MemberLookupsTest, UserSpaceNames) {
    Ref<Core::StringList> names;
    ASSERT_FALSE(lookups.getUserSpaceNames(names, ""));
    ASSERT_FALSE(lookups.getUserSpaceNames(names, "'ord%'"));
    ASSERT_FALSE(lookups.getUserSpaceNames(names, "'a' or 1 = 1"));
    EXPECT_EQ(spaces.queries, (std::vector<std::string>{"", "space_name like 'ord%'",
                                                        "space_name like \"'a' or 1 = 1\""}));
    ASSERT_EQ(names->size(), 1u);
}

}  // namespace
