#include "core/collection/TupleList.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

#include "core/collection/IndexDef.h"
#include "core/collection/MemberIdList.h"
#include "core/collection/MemberIdSet.h"
#include "core/collection/ResultList.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

using Core::Exception;
using Core::FieldDef;
using Core::MemberId;
using Core::MemberIdList;
using Core::MemberIdSet;
using Core::Ref;
using Core::ResultList;
using Core::StringValue;
using Core::TRef;
using Core::Tuple;
using Core::TupleDef;
using Core::TupleList;
using Core::Value;

namespace {

using TestWire::bytes;

using TestWire::encode;

using TestWire::decode;

std::string dump(const Core::Object& object, int indent) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

// id long, name string; key id.
Ref<TupleDef> exampleDef() {
    Ref<TupleDef> def(new TupleDef());
    def->putFieldDef(Ref<FieldDef>(new FieldDef("id", FieldDef::FIELD_LONG)).get());
    def->putFieldDef(Ref<FieldDef>(new FieldDef("name", FieldDef::FIELD_STRING, true)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("id");
    EXPECT_FALSE(def->build(key.get()));
    return def;
}

Ref<Tuple> tupleOf(TupleDef* def, long id, const char* name) {
    Ref<Core::TreeMap> map(new Core::TreeMap());
    map->insert(Value("id"), Value(id));
    map->insert(Value("name"), Value(name));
    Ref<Tuple> t(new Tuple(def));
    EXPECT_FALSE(t->fromMap(map.get(), false));
    return t;
}

const char* kListHeader = "10 0000000A 5475706C654C69737400";
const char* kTupleHeader = "10 00000006 5475706C6500";

const MemberId kFirst(0xff, 0x0a000001, 0xc350, 0x7b);
const MemberId kSecond(0x100, 0x0a000002, 0x1f90, 0x1);

}  // namespace

TEST(TupleListTest, NullElementsTravelAsNoneItems) {
    const std::string wire = bytes(kListHeader) + bytes("00 11");
    TupleList list;
    ASSERT_EQ(0, decode(list, wire));
    ASSERT_EQ(1u, list.size());
    EXPECT_FALSE(list[0]);
    EXPECT_EQ(wire, encode(list));
}

TEST(TupleListTest, TuplesReadBackWithTheListsDefinition) {
    Ref<TupleDef> def = exampleDef();
    TupleList list(def.get());
    list.push_back(TRef<Tuple>(tupleOf(def.get(), 1, "a")));
    list.push_back(TRef<Tuple>());
    list.push_back(TRef<Tuple>(tupleOf(def.get(), 2, "b")));
    const std::string wire = encode(list);

    TupleList back(def.get());
    back.push_back(TRef<Tuple>(tupleOf(def.get(), 0, "kept")));  // reading appends
    ASSERT_EQ(0, decode(back, wire));
    ASSERT_EQ(4u, back.size());
    EXPECT_FALSE(back[2]);
    EXPECT_EQ(def.get(), back[3]->getTupleDef());
    EXPECT_EQ(Value("b"), back[3]->getValueByName("name"));
    EXPECT_TRUE(back[1]->isClone(list[0].get()));
    TupleList again(def.get());
    ASSERT_EQ(0, decode(again, wire));
    EXPECT_EQ(wire, encode(again));

    EXPECT_EQ("\t<TupleList>\n"
              "<Tuple>\n"
              "\t<value type=\"int64\" pos=\"0\" name=\"id\"> 1 </value>\n"
              "\t<value type=\"string\" pos=\"1\" name=\"name\"> a </value>\n"
              "</Tuple>\n"
              "NULL\n"
              "<Tuple>\n"
              "\t<value type=\"int64\" pos=\"0\" name=\"id\"> 2 </value>\n"
              "\t<value type=\"string\" pos=\"1\" name=\"name\"> b </value>\n"
              "</Tuple>\n"
              "\t</TupleList>",
              dump(list, 1));
}

TEST(TupleListTest, BadElementsFailTheRead) {
    Ref<TupleDef> def = exampleDef();
    struct Case {
        const char* what;
        std::string wire;
        uint64_t kept;
    } cases[] = {
        {"another list's header", bytes("10 0000000B 526573756C744C69737400 11"), 0},
        {"a tag above the end", bytes(kListHeader) + bytes("00 12 11"), 1},
        {"a scalar element", bytes(kListHeader) + bytes("04 00000001 11"), 0},
        {"no end", bytes(kListHeader) + bytes("00"), 1},
        // The image names a string field whose bytes have no terminator.
        {"a malformed image", bytes(kListHeader) + bytes("00") + bytes(kTupleHeader) +
             bytes("0D 0000001C 00000000 00000002 03 0000000000000005 00000019 00000003 616263 11 11"), 1},
    };
    for (const Case& c : cases) {
        TupleList list(def.get());
        EXPECT_EQ(-1, decode(list, c.wire)) << c.what;
        EXPECT_EQ(c.kept, list.size()) << c.what;
    }
}

TEST(ResultListTest, ElementsAreRegisteredObjectsOrNull) {
    Ref<TupleDef> def = exampleDef();
    ResultList results;
    Ref<Tuple> tuple = tupleOf(def.get(), 7, "x");
    Ref<Exception> error = XQ_ERROR(Core::CoreErrors::INVALID_ARG, "bad entry");
    results.push_back(TRef<Core::Object>(tuple));
    results.push_back(TRef<Core::Object>());
    results.push_back(TRef<Core::Object>(error));
    const std::string wire = encode(results);
    EXPECT_EQ(bytes("10 0000000B 526573756C744C69737400") + encode(*tuple) + bytes("00") + encode(*error) +
                  bytes("11"),
              wire);

    ResultList back;
    ASSERT_EQ(0, decode(back, wire));
    ASSERT_EQ(3u, back.size());
    Tuple* t = dynamic_cast<Tuple*>(back[0].get());
    ASSERT_NE(nullptr, t);
    EXPECT_TRUE(t->isClone(tuple.get()));
    EXPECT_FALSE(back[1]);
    ASSERT_NE(nullptr, dynamic_cast<Exception*>(back[2].get()));
    EXPECT_EQ(wire, encode(back));

    const std::string header = bytes("10 0000000B 526573756C744C69737400");
    const std::string bad[] = {
        header + bytes("0E 00000002 6100 11"),                 // a string item
        header + bytes("04 00000001 11"),                      // a scalar
        header + bytes("10 00000005 4E6F706500 11 11"),        // an unregistered type
        header + bytes("12 11"),                               // not a tag
    };
    for (const std::string& b : bad) {
        ResultList r;
        EXPECT_EQ(-1, decode(r, b));
    }
}

TEST(MemberIdListTest, TextFormRoundTrips) {
    MemberIdList list;
    EXPECT_EQ(StringValue(""), list.toString());
    EXPECT_FALSE(list.isExists(kFirst));
    list.push_back(kFirst);
    list.push_back(kSecond);
    const StringValue text = list.toString();
    EXPECT_EQ(StringValue("a000001-c350-ff-7b;a000002-1f90-100-1;"), text);
    EXPECT_TRUE(list.isExists(kSecond));

    MemberIdList back;
    back.push_back(MemberId(9, 9, 9, 9));
    back.fromString(text);
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(kFirst, back[0]);
    EXPECT_EQ(kSecond, back[1]);
    back.fromString(";;");
    EXPECT_EQ(0u, back.size());

    Ref<Core::StringList> texts(new Core::StringList());
    texts->push_back("a000002-1f90-100-1");
    MemberIdList fromTexts(texts.get());
    ASSERT_EQ(1u, fromTexts.size());
    EXPECT_EQ(kSecond, fromTexts[0]);

    EXPECT_EQ("\t<MemberIdList>\n"
              "\t\t<MemberId>a000001-c350-ff-7b</MemberId>\n"
              "\t\t<MemberId>a000002-1f90-100-1</MemberId>\n"
              "\t</MemberIdList>",
              dump(list, 1));
}

TEST(MemberIdListTest, ReadingReplacesTheIdentities) {
    MemberIdList list;
    list.push_back(kFirst);
    list.push_back(kSecond);
    const std::string wire = encode(list);
    EXPECT_EQ(bytes("10 0000000D 4D656D62657249644C69737400"
                    "09 00000000000000FF 08 0A000001 07 C350 07 007B"
                    "09 0000000000000100 08 0A000002 07 1F90 07 0001 11"),
              wire);
    MemberIdList back;
    back.push_back(MemberId(9, 9, 9, 9));
    ASSERT_EQ(0, decode(back, wire));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(kFirst, back[0]);
    EXPECT_EQ(kSecond, back[1]);

    MemberIdList bad;
    EXPECT_EQ(-1, decode(bad, bytes("10 0000000D 4D656D62657249644C69737400 04 00000001 11")));
}

TEST(MemberIdSetTest, KeepsEachIdentityOnce) {
    MemberIdList twice;
    twice.push_back(kFirst);
    twice.push_back(kFirst);
    std::string wire = encode(twice);
    // The same items under the set's name.
    wire = bytes("10 0000000C 4D656D626572496453657400") + wire.substr(18);

    MemberIdSet set;
    set.insert(kSecond);
    ASSERT_EQ(0, decode(set, wire));
    EXPECT_EQ(1u, set.size());
    EXPECT_TRUE(set.contains(kFirst));
    EXPECT_FALSE(set.contains(kSecond));

    MemberIdSet back;
    ASSERT_EQ(0, decode(back, encode(set)));
    EXPECT_EQ(1u, back.size());
    EXPECT_EQ("<MemberIdSet>\n\t<MemberId>a000001-c350-ff-7b</MemberId>\n</MemberIdSet>", dump(set, 0));
    EXPECT_STREQ("MemberIdSet", Core::Factory::create("MemberIdSet")->getCommonType().getName());
}
