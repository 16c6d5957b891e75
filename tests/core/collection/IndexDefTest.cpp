#include "core/collection/IndexDef.h"

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

using Core::Decoder;
using Core::Encoder;
using Core::FieldDef;
using Core::IndexDef;
using Core::IndexDefList;
using Core::Ref;
using Core::StringList;
using Core::StringValue;
using Core::TupleDef;

namespace {

using TestWire::bytes;

using TestWire::encode;

using TestWire::decode;

std::string message(const Ref<Core::Exception>& e) { return e ? e->getRootMsg().str() : "null"; }

Ref<IndexDef> index(const char* name, IndexDef::IndexType type,
                    std::initializer_list<const char*> fields) {
    Ref<IndexDef> def(new IndexDef());
    def->setName(name);
    def->setIndexType(type);
    for (const char* f : fields) def->addFieldName(f);
    return def;
}

std::vector<std::string> names(const IndexDefList& list) {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < list.size(); ++i) out.push_back(list[i]->getName().str());
    return out;
}

const char* const INDEX_DEF_HEADER = "10 00 00 00 09 49 6E 64 65 78 44 65 66 00";
const char* const EMPTY_STRING_LIST = "10 00 00 00 0B 53 74 72 69 6E 67 4C 69 73 74 00 11";

TEST(IndexDef, DefaultSerialisesAndReadsBack) {
    IndexDef def;
    EXPECT_EQ(IndexDef::TREE_INDEX, def.getIndexType());
    EXPECT_STREQ("tree_index", IndexDef::getIndexTypeAsStr(def.getIndexType()));
    EXPECT_EQ(0u, def.getFieldCount());

    std::string expected = bytes(INDEX_DEF_HEADER) + bytes("0E 00 00 00 01 00 | 04 00 00 00 01") +
                           bytes(EMPTY_STRING_LIST) + bytes("11");
    EXPECT_EQ(expected, encode(def));
    IndexDef back;
    back.setIndexType(IndexDef::HASH_INDEX);
    ASSERT_EQ(0, decode(back, expected));
    EXPECT_TRUE(back.isClone(&def));

    Ref<IndexDef> full = index("byName", IndexDef::HASH_INDEX, {"last", "first"});
    IndexDef fullBack;
    ASSERT_EQ(0, decode(fullBack, encode(*full)));
    EXPECT_TRUE(fullBack.isClone(full.get()));
    EXPECT_EQ(2u, fullBack.getFieldCount());
}

TEST(IndexDef, ReadingNeedsTheFieldListAndStaysInsideTheBytes) {
    std::string header = bytes(INDEX_DEF_HEADER);
    std::string name = bytes("0E 00 00 00 02 6B 00");
    std::string type = bytes("04 00 00 00 00");
    std::string list =
        bytes("10 00 00 00 0B 53 74 72 69 6E 67 4C 69 73 74 00 0E 00 00 00 02 61 00 11");
    struct Case {
        const char* name;
        std::string data;
        int32_t result;
    };
    const Case cases[] = {
        {"whole", header + name + type + list + bytes("11"), 0},
        {"extra member after the list", header + name + type + list + bytes("01 01 11"), 0},
        {"ends before the list", header + name + type + bytes("11"), -1},
        {"ends before the name", header + bytes("11"), -1},
        {"int where the name is", header + type + list + bytes("11"), -1},
        {"string where the type is", header + name + name + list + bytes("11"), -1},
        {"a blob among the field names",
         header + name + type +
             bytes("10 00 00 00 0B 53 74 72 69 6E 67 4C 69 73 74 00 0D 00 00 00 01 61 11") +
             bytes("11"),
         -1},
        {"other type name", bytes("10 00 00 00 09 49 6E 64 65 78 44 65 67 00") + name + bytes("11"),
         -1},
        {"list length past the end", header + name + type + bytes("10 00 00 FF FF 53"), -1},
    };
    for (const Case& c : cases) {
        IndexDef def;
        EXPECT_EQ(c.result, decode(def, c.data)) << c.name;
        if (c.result == 0) {
            EXPECT_EQ("k", def.getName().str()) << c.name;
            EXPECT_EQ(IndexDef::HASH_INDEX, def.getIndexType()) << c.name;
            ASSERT_EQ(1u, def.getFieldCount()) << c.name;
            EXPECT_EQ("a", (*def.getFieldNames())[0].str()) << c.name;
        }
    }
    std::string whole = cases[0].data;
    for (size_t n = 0; n < whole.size(); ++n) {
        IndexDef def;
        EXPECT_EQ(-1, decode(def, whole.substr(0, n))) << "cut at " << n;
    }
}

TEST(IndexDef, FieldNameListIsSharedNotCopied) {
    IndexDef def;
    def.addFieldName("a");
    def.addFieldName("a");
    EXPECT_EQ(2u, def.getFieldCount());

    Ref<StringList> shared(new StringList());
    shared->push_back("x");
    def.setFieldNames(shared.get());
    EXPECT_EQ(shared.get(), def.getFieldNames());
    def.addFieldName("y");
    EXPECT_EQ(2u, shared->size());
    def.setFieldNames(nullptr);  // ignored: the definition always has a list
    def.setFieldNames(shared.get());
    EXPECT_EQ(shared.get(), def.getFieldNames());
    def.clearFieldNames();
    EXPECT_EQ(shared.get(), def.getFieldNames());
    EXPECT_EQ(0u, shared->size());
}

TEST(IndexDef, CompatibilityTables) {
    struct Case {
        Ref<IndexDef> mine, other;
        const char* compatible;  // "" for null
        const char* recovery;
    };
    const Case cases[] = {
        {index("k", IndexDef::HASH_INDEX, {"a"}), index("k", IndexDef::TREE_INDEX, {"a"}),
         "index types are different for [k] current=hash_index other tree_index", ""},
        {index("k", IndexDef::TREE_INDEX, {"a", "b"}), index("k", IndexDef::TREE_INDEX, {"a", "c"}),
         "index field names do not match current=b other=c",
         "index field names do not match current=b other=c"},
        {index("k", IndexDef::TREE_INDEX, {"a", "b"}), index("k", IndexDef::HASH_INDEX, {"a"}),
         "index types are different for [k] current=tree_index other hash_index",
         "index field counts are different current=2, other=1"},
        {index("k", IndexDef::HASH_INDEX, {"a", "b"}), index("j", IndexDef::TREE_INDEX, {"z"}),
         "index names are different", "index names are different"},
        {index("k", IndexDef::TREE_INDEX, {}), index("k", IndexDef::TREE_INDEX, {}), "", ""},
        {index("k", IndexDef::TREE_INDEX, {"a"}), index("k", IndexDef::TREE_INDEX, {"a"}), "", ""},
    };
    for (const Case& c : cases) {
        Ref<Core::Exception> e = c.mine->isCompatible(c.other.get());
        Ref<Core::Exception> r = c.mine->isRecoveryCompatible(c.other.get());
        EXPECT_EQ(*c.compatible ? c.compatible : "null", message(e));
        EXPECT_EQ(*c.recovery ? c.recovery : "null", message(r));
        if (e) {
            EXPECT_EQ(Core::CoreErrors::INVALID_ARG, e->getRootCause());
            EXPECT_EQ("isCompatible", e->getTrace()[0]->getFunction().str());
            EXPECT_EQ("IndexDef", e->getTrace()[0]->getFile().str());
        }
        if (r) {
            EXPECT_EQ("isRecoveryCompatible", r->getTrace()[0]->getFunction().str());
            EXPECT_EQ("IndexDef", r->getTrace()[0]->getFile().str());
        }
        EXPECT_EQ(!e, c.mine->isClone(c.other.get()));
    }

    EXPECT_STREQ("hash_index", IndexDef::getIndexTypeAsStr(0));
    EXPECT_STREQ("unknown index type", IndexDef::getIndexTypeAsStr(2));
    EXPECT_STREQ("unknown index type", IndexDef::getIndexTypeAsStr(-1));
}

TEST(IndexDef, TextForm) {
    Ref<IndexDef> def = index("ix", IndexDef::HASH_INDEX, {"a", "b"});
    std::ostringstream out;
    def->streamOut(out, Core::FORMAT_EXPANDED, 0);
    EXPECT_EQ(
        "<IndexDef>\n"
        "\t<name> ix </name>\n"
        "\t<index_type> hash_index </index_type>\n"
        "\t<field_names> a,b </field_names>\n"
        "</IndexDef>",
        out.str());
}

TEST(IndexDefList, AddTakeAndFind) {
    IndexDefList list;
    Ref<IndexDef> k1 = index("k", IndexDef::TREE_INDEX, {"a"});
    list.addIndexDef(k1.get());
    list.addIndexDef(index("m", IndexDef::TREE_INDEX, {"b"}).get());
    EXPECT_EQ(2, k1->getRefCount());

    // A definition that replaces another moves to the end.
    Ref<IndexDef> k2 = index("k", IndexDef::HASH_INDEX, {"c"});
    list.addIndexDef(k2.get());
    EXPECT_EQ((std::vector<std::string>{"m", "k"}), names(list));
    EXPECT_EQ(k2.get(), list.getIndexDef("k"));
    EXPECT_EQ(1, k1->getRefCount());

    // Re-adding the list's own element keeps it alive.
    list.addIndexDef(list.getIndexDef("m"));
    EXPECT_EQ((std::vector<std::string>{"k", "m"}), names(list));

    EXPECT_FALSE(list.takeIndexDef("zz"));
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ(nullptr, list.getIndexDef("zz"));
    Ref<IndexDef> taken = list.takeIndexDef("k");
    EXPECT_EQ(k2.get(), taken.get());
    EXPECT_EQ((std::vector<std::string>{"m"}), names(list));
}

TEST(IndexDefList, CompatibilityComparesOnlySharedNames) {
    IndexDefList mine, other;
    mine.addIndexDef(index("a", IndexDef::TREE_INDEX, {"x"}).get());
    other.addIndexDef(index("b", IndexDef::HASH_INDEX, {"y"}).get());
    EXPECT_FALSE(mine.isCompatible(&other));
    EXPECT_FALSE(mine.isClone(&other));

    other.addIndexDef(index("a", IndexDef::TREE_INDEX, {"x", "z"}).get());
    Ref<Core::Exception> e = mine.isCompatible(&other);
    ASSERT_TRUE(e);
    EXPECT_EQ("index field counts are different current=1, other=2", message(e));
    // The list adds its own frame to the index's.
    ASSERT_EQ(2u, e->getTraceSize());
    EXPECT_EQ("isCompatible", e->getTrace()[1]->getFunction().str());
    EXPECT_EQ("CoreContainers", e->getTrace()[1]->getFile().str());
    EXPECT_TRUE(e->getTrace()[1]->getCause().isEmpty());

    IndexDefList same;
    same.addIndexDef(index("a", IndexDef::TREE_INDEX, {"x"}).get());
    EXPECT_TRUE(mine.isClone(&same));
}

TEST(IndexDefList, SerialisedFormKeepsOrderAndDuplicates) {
    IndexDefList list;
    list.addIndexDef(index("a", IndexDef::TREE_INDEX, {"x"}).get());
    list.addIndexDef(index("b", IndexDef::HASH_INDEX, {"y", "z"}).get());
    std::string wire = encode(list);
    EXPECT_EQ(bytes("10 00 00 00 0D 49 6E 64 65 78 44 65 66 4C 69 73 74 00"), wire.substr(0, 18));

    // Reading appends, and keeps two definitions of one name.
    IndexDefList back;
    back.addIndexDef(index("a", IndexDef::TREE_INDEX, {}).get());
    ASSERT_EQ(0, decode(back, wire));
    EXPECT_EQ((std::vector<std::string>{"a", "a", "b"}), names(back));
    EXPECT_TRUE(back[2]->isClone(list[1].get()));

    struct Case {
        const char* name;
        std::string data;
        int32_t result;
        uint64_t read;
    };
    std::string header = wire.substr(0, 18);
    std::string first = encode(*list[0]);
    const Case cases[] = {
        {"empty", header + bytes("11"), 0, 0},
        {"a none item", header + first + bytes("00 11"), -1, 1},
        {"a string item", header + bytes("0E 00 00 00 01 00 11"), -1, 0},
        {"other type name", bytes("10 00 00 00 0B 53 74 72 69 6E 67 4C 69 73 74 00 11"), -1, 0},
        {"end of an enclosing object", bytes("11"), -1, 0},
        {"no end item", header + first, -1, 1},
    };
    for (const Case& c : cases) {
        IndexDefList l;
        EXPECT_EQ(c.result, decode(l, c.data)) << c.name;
        EXPECT_EQ(c.read, l.size()) << c.name;
    }
    for (size_t n = 0; n < wire.size(); ++n) {
        IndexDefList l;
        EXPECT_EQ(-1, decode(l, wire.substr(0, n))) << "cut at " << n;
    }

    Ref<Core::Object> made = Core::Factory::create("IndexDefList");
    ASSERT_TRUE(made);
    EXPECT_EQ(0, decode(*made, wire));
}

TEST(IndexDefList, TextForm) {
    IndexDefList list;
    list.addIndexDef(index("a", IndexDef::TREE_INDEX, {"x"}).get());
    std::ostringstream out;
    list.streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ(
        "\t<IndexDefList>\n"
        "\t\t<IndexDef>\n"
        "\t\t\t<name> a </name>\n"
        "\t\t\t<index_type> tree_index </index_type>\n"
        "\t\t\t<field_names> x </field_names>\n"
        "\t\t</IndexDef>\n"
        "\t</IndexDefList>",
        out.str());
}

TEST(IndexDefList, BuildChecksEveryIndexAgainstTheTupleDefinition) {
    Ref<TupleDef> tuple(new TupleDef());
    tuple->putFieldDef(Ref<FieldDef>(new FieldDef("a", FieldDef::FIELD_LONG)).get());
    tuple->putFieldDef(Ref<FieldDef>(new FieldDef("b", FieldDef::FIELD_STRING)).get());

    struct Case {
        std::vector<Ref<IndexDef>> indexes;
        const char* message;  // "" for null
    };
    const Case cases[] = {
        {{}, ""},
        {{index("ok", IndexDef::TREE_INDEX, {"a", "b"})}, ""},
        {{index("", IndexDef::TREE_INDEX, {"a"})}, "index name is not provided"},
        {{index("", IndexDef::TREE_INDEX, {})}, "index name is not provided"},
        {{index("k", IndexDef::TREE_INDEX, {})}, "no index field is provided for index name=k"},
        {{index("k", IndexDef::TREE_INDEX, {"a", ""})}, "for index 'k', field name is empty"},
        {{index("k", IndexDef::TREE_INDEX, {"a", "x"})},
         "for index 'k', field name='x' is not found in spacedef"},
        // Field by field: the missing one comes before the empty one.
        {{index("k", IndexDef::TREE_INDEX, {"x", ""})},
         "for index 'k', field name='x' is not found in spacedef"},
        {{index("ok", IndexDef::TREE_INDEX, {"b"}), index("k2", IndexDef::TREE_INDEX, {})},
         "no index field is provided for index name=k2"},
    };
    for (const Case& c : cases) {
        IndexDefList list;
        for (const Ref<IndexDef>& d : c.indexes) list.push_back(d);
        Ref<Core::Exception> e = list.build(tuple.get());
        EXPECT_EQ(*c.message ? c.message : "null", message(e));
        if (e) {
            EXPECT_EQ(Core::CoreErrors::INVALID_ARG, e->getRootCause());
            EXPECT_EQ("build", e->getTrace()[0]->getFunction().str());
            EXPECT_EQ("CoreContainers", e->getTrace()[0]->getFile().str());
        }
    }
}

}  // namespace
