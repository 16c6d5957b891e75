#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace {

using Core::FieldDef;
using Core::Ref;

struct Field {
    const char* name;
    bool nullable;
};

// The five parts of a definition, to be changed by a test before use.
struct Parts {
    Ref<SpaceDef> space{new SpaceDef()};
    Ref<Core::TupleDef> tuple{new Core::TupleDef()};
    Ref<Core::IndexDef> key{new Core::IndexDef()};
    Ref<Core::StringList> distribution{new Core::StringList()};
    Ref<Core::IndexDefList> indexes{new Core::IndexDefList()};

    // Fields a..d (d nullable), key (a, b), distribution (a), one index on c.
    Parts() {
        space->setSpaceName("orders");
        setFields({{"a", false}, {"b", false}, {"c", false}, {"d", true}});
        setKey({"a", "b"});
        distribution->push_back("a");
        addIndex("by_c", {"c"});
    }
    void setFields(const std::vector<Field>& fields) {
        tuple = new Core::TupleDef();
        for (const Field& f : fields) {
            Ref<FieldDef> def(new FieldDef(f.name, FieldDef::FIELD_STRING, f.nullable));
            tuple->putFieldDef(def.get());
        }
    }
    void setKey(const std::vector<const char*>& names) {
        key = new Core::IndexDef();
        key->setName("key");
        for (const char* n : names) key->addFieldName(n);
    }
    void addIndex(const char* name, const std::vector<const char*>& names) {
        Ref<Core::IndexDef> index(new Core::IndexDef());
        index->setName(name);
        for (const char* n : names) index->addFieldName(n);
        indexes->addIndexDef(index.get());
    }
    Ref<Core::Exception> initialize(FullSpaceDef& def) const {
        return def.initialize(space.get(), tuple.get(), key.get(), distribution.get(),
                              indexes.get());
    }
    Ref<FullSpaceDef> make() const {
        Ref<FullSpaceDef> def(new FullSpaceDef());
        Ref<Core::Exception> e = initialize(*def);
        EXPECT_FALSE(e) << (e ? e->toString() : "");
        return def;
    }
};

std::string names(const Core::FieldDefList* list) {
    std::string out;
    for (uint64_t i = 0; i < list->size(); ++i) out += (*list)[i]->getName().str();
    return out;
}

std::string encode(const Core::Object& object) {
    Core::Encoder e;
    e.initialize(256);
    object.serialize(e);
    EXPECT_FALSE(e.hasFailed());
    return std::string(e.getBuffer(), e.getLength());
}

TEST(FullSpaceDefTest, InitializeRefusesABadSchemaWithTheProblemAndItsOwnFrame) {
    struct Case {
        std::function<void(Parts&)> change;
        const char* message;
    };
    const Case cases[] = {
        {[](Parts& p) { p.setKey({"a", "z"}); },
         "for keydef, field name='z' is not found in spacedef"},
        {[](Parts& p) { p.setKey({}); }, "no key field provided"},
        {[](Parts& p) { p.setKey({""}); }, "for keydef, empty field name is provided"},
        {[](Parts& p) { p.distribution->push_back("c"); },
         "for distribution definition, field name='c' is not found in keydef"},
        {[](Parts& p) { p.distribution->push_back("z"); },
         "for distribution definition, field name='z' is not found in spacedef"},
        {[](Parts& p) { p.addIndex("", {"c"}); }, "index name is not provided"},
        {[](Parts& p) { p.addIndex("ix", {}); }, "no index field is provided for index name=ix"},
        {[](Parts& p) { p.addIndex("ix", {"c", ""}); }, "for index 'ix', field name is empty"},
        {[](Parts& p) { p.addIndex("ix", {"z"}); },
         "for index 'ix', field name='z' is not found in spacedef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Parts parts;
        parts.space->setPersistenceType(SpaceDef::SHARED_NOTHING);
        c.change(parts);
        FullSpaceDef def;
        Ref<Core::Exception> e = parts.initialize(def);
        ASSERT_TRUE(e);
        EXPECT_EQ(Core::CoreErrors::INVALID_ARG, e->getRootCause());
        EXPECT_EQ(c.message, e->getRootMsg().str());
        ASSERT_EQ(2u, e->getTraceSize());
        EXPECT_EQ("initialize", e->getTrace()[1]->getFunction().str());
        // The parts stay taken; nothing after the failing check ran.
        EXPECT_EQ(parts.tuple.get(), def.getTupleDef());
        EXPECT_EQ(nullptr, def.getIndexFieldDefList());
        EXPECT_EQ(SpaceDef::LOAD_AUTO, parts.space->getLoadPolicy());
        EXPECT_EQ(SpaceDef::PERSISTENCE_NONE, parts.space->getPersistencePolicy());
    }
}

TEST(FullSpaceDefTest, InitializeCompletesThePersistenceSettingsInTheGivenObject) {
    struct Case {
        SpaceDef::PersistenceType type;
        SpaceDef::PersistencePolicy policy;
        SpaceDef::LoadPolicy load;
        SpaceDef::PersistencePolicy policyAfter;
        SpaceDef::LoadPolicy loadAfter;
    };
    const Case cases[] = {
        {SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_NONE, SpaceDef::LOAD_AUTO,
         SpaceDef::PERSISTENCE_ASYNC, SpaceDef::LOAD_MANUAL},
        {SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_SYNC, SpaceDef::LOAD_AUTO,
         SpaceDef::PERSISTENCE_SYNC, SpaceDef::LOAD_MANUAL},
        {SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_NONE, SpaceDef::LOAD_AUTO,
         SpaceDef::PERSISTENCE_SYNC, SpaceDef::LOAD_AUTO},
        {SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_NONE, SpaceDef::LOAD_MANUAL,
         SpaceDef::PERSISTENCE_SYNC, SpaceDef::LOAD_MANUAL},
        {SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_ASYNC, SpaceDef::LOAD_AUTO,
         SpaceDef::PERSISTENCE_ASYNC, SpaceDef::LOAD_AUTO},
        {SpaceDef::NO_PERSISTENCE, SpaceDef::PERSISTENCE_NONE, SpaceDef::LOAD_AUTO,
         SpaceDef::PERSISTENCE_NONE, SpaceDef::LOAD_AUTO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.policy));
        Parts parts;
        parts.space->setPersistenceType(c.type);
        parts.space->setPersistencePolicy(c.policy);
        parts.space->setLoadPolicy(c.load);
        Ref<FullSpaceDef> def = parts.make();
        ASSERT_EQ(parts.space.get(), def->getSpaceDef());
        EXPECT_EQ(c.policyAfter, parts.space->getPersistencePolicy());
        EXPECT_EQ(c.loadAfter, parts.space->getLoadPolicy());
    }
}

TEST(FullSpaceDefTest, IndexFieldListHoldsKeyFieldsThenIndexFieldsEachOnce) {
    Parts parts;
    parts.indexes = new Core::IndexDefList();
    parts.addIndex("bc", {"b", "c"});
    parts.addIndex("cd", {"c", "d"});
    Ref<FullSpaceDef> def = parts.make();
    const Core::FieldDefList* list = def->getIndexFieldDefList();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ("abcd", names(list));
    // The tuple definition's own field definitions, not copies.
    EXPECT_EQ(parts.tuple->getFieldDef(Core::StringValue("d")), (*list)[3].get());

    // Built again from scratch, not appended to.
    def->setIndexFieldDefList();
    EXPECT_EQ("abcd", names(def->getIndexFieldDefList()));
}

TEST(FullSpaceDefTest, AdoptedDefinitionKeepsCurrentFieldPositionsAndTakesTheNewParts) {
    Parts current;
    Ref<FullSpaceDef> currentDef = current.make();

    Parts next;
    // The added field first: it still goes after the current ones.
    next.setFields({{"x", true}, {"a", false}, {"b", false}, {"c", false}, {"d", true}});
    next.indexes = new Core::IndexDefList();
    next.addIndex("by_d", {"d"});  // by_c dropped, by_d added
    next.space->setPhaseCount(3);
    Ref<FullSpaceDef> newDef = next.make();

    Ref<FullSpaceDef> adopted;
    Ref<Core::Exception> e = currentDef->getCompatible(adopted, newDef.get());
    ASSERT_FALSE(e) << e->toString();
    ASSERT_TRUE(adopted);
    EXPECT_NE(currentDef.get(), adopted.get());
    EXPECT_EQ(next.space.get(), adopted->getSpaceDef());
    EXPECT_EQ("abcdx", names(adopted->getTupleDef()->getFieldDefList()));
    EXPECT_EQ(4u, adopted->getTupleDef()->getFieldPos(Core::StringValue("x")));
    EXPECT_EQ(next.key.get(), adopted->getKeyDef());
    EXPECT_EQ(next.indexes.get(), adopted->getIndexDefList());
    EXPECT_EQ("abd", names(adopted->getIndexFieldDefList()));
    // The current definition is untouched.
    EXPECT_EQ("abcd", names(currentDef->getTupleDef()->getFieldDefList()));
    EXPECT_EQ(current.tuple.get(), currentDef->getTupleDef());
}

TEST(FullSpaceDefTest, AlterationsThatBreakStoredDataAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Parts&)> change;
        const Core::StringValue& code;
        std::string message;  // the whole message, or its beginning when it ends in "="
        const char* firstFunction;
        uint64_t frames;  // the index list adds one of its own
    };
    const Case cases[] = {
        {"a settings change",
         [](Parts& p) { p.space->setCapacity(1000); }, SpaceErrors::SPACE_DEF_MISMATCH,
         "capacity mismatch, current=-1, other=1000", "isCompatible", 2},
        {"a key over other fields",
         [](Parts& p) { p.setKey({"a", "c"}); }, Core::CoreErrors::INVALID_ARG,
         "index field names do not match current=", "isCompatible", 2},
        {"other distribution fields",
         [](Parts& p) {
             p.distribution = new Core::StringList();
             p.distribution->push_back("b");
         },
         SpaceErrors::SPACE_DEF_MISMATCH, "string names do not match current=a other=b",
         "getCompatible", 1},
        {"no distribution fields",
         [](Parts& p) { p.distribution = new Core::StringList(); },
         SpaceErrors::SPACE_DEF_MISMATCH, "string list sizes are different current=1, other=0",
         "getCompatible", 1},
        {"an index over other fields of the same count",
         [](Parts& p) {
             p.indexes = new Core::IndexDefList();
             p.addIndex("by_c", {"d"});
         },
         Core::CoreErrors::INVALID_ARG, "index field names do not match current=", "isCompatible",
         3},
        {"an index over more fields",
         [](Parts& p) {
             p.indexes = new Core::IndexDefList();
             p.addIndex("by_c", {"c", "d"});
         },
         Core::CoreErrors::INVALID_ARG, "index field counts are different current=",
         "isCompatible", 3},
        {"a field left out",
         [](Parts& p) { p.setFields({{"a", false}, {"b", false}, {"c", false}}); },
         Core::CoreErrors::INVALID_ARG, "missing field in new SpaceDef, name=d", "merge", 2},
        {"an added field that is not nullable",
         [](Parts& p) {
             p.setFields({{"a", false}, {"b", false}, {"c", false}, {"d", true}, {"x", false}});
         },
         Core::CoreErrors::INVALID_ARG, "only nullable fields are allowed, name=x",
         "isCompatible", 2},
    };
    Parts current;
    Ref<FullSpaceDef> currentDef = current.make();
    const std::string before = encode(*currentDef);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parts next;
        c.change(next);
        Ref<FullSpaceDef> newDef = next.make();
        Ref<FullSpaceDef> adopted(new FullSpaceDef());
        FullSpaceDef* untouched = adopted.get();
        Ref<Core::Exception> e = currentDef->getCompatible(adopted, newDef.get());
        ASSERT_TRUE(e);
        EXPECT_EQ(c.code, e->getRootCause());
        if (c.message.back() == '=') {
            EXPECT_EQ(0u, e->getRootMsg().str().rfind(c.message, 0)) << e->getRootMsg();
        } else {
            EXPECT_EQ(c.message, e->getRootMsg().str());
        }
        ASSERT_EQ(c.frames, e->getTraceSize());
        EXPECT_EQ(c.firstFunction, e->getTrace()[0]->getFunction().str());
        EXPECT_EQ("getCompatible", e->getTrace()[c.frames - 1]->getFunction().str());
        EXPECT_EQ(untouched, adopted.get());
    }
    EXPECT_EQ(before, encode(*currentDef));
}

TEST(FullSpaceDefTest, SerialisedDefinitionReadsBackAsACloneWithTheSameDerivedParts) {
    Parts parts;
    parts.addIndex("by_d", {"d", "a"});
    Ref<FullSpaceDef> def = parts.make();
    const std::string bytes = encode(*def);

    Ref<FullSpaceDef> read = Core::ref_cast<FullSpaceDef>(Core::Factory::create("FullSpaceDef"));
    ASSERT_TRUE(read);
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(0, read->deserialize(d));
    EXPECT_EQ(bytes.size(), d.getPosition());
    EXPECT_TRUE(def->isClone(read.get()));
    EXPECT_TRUE(read->isClone(def.get()));
    EXPECT_EQ(nullptr, read->getInitError());
    EXPECT_EQ("abcd", names(read->getIndexFieldDefList()));
    EXPECT_EQ("orders", read->getSpaceDef()->getSpaceName().str());

    Parts other;
    other.space->setTtl(5);
    EXPECT_FALSE(def->isClone(other.make().get()));
    EXPECT_FALSE(def->isClone(nullptr));
}

TEST(FullSpaceDefTest, ReadingKeepsTheValidationErrorOrRefusesAMissingPart) {
    // A definition whose key names a field its tuple definition lacks still
    // holds its parts and so can be written.
    Parts parts;
    parts.setKey({"z"});
    FullSpaceDef bad;
    ASSERT_TRUE(parts.initialize(bad));
    const std::string bytes = encode(bad);
    FullSpaceDef read;
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(-1, read.deserialize(d));
    ASSERT_NE(nullptr, read.getInitError());
    EXPECT_EQ("for keydef, field name='z' is not found in spacedef",
              read.getInitError()->getRootMsg().str());

    // Settings, tuple definition and key, then the end: the index list and
    // distribution fields are required.
    Parts good;
    Ref<FullSpaceDef> def = good.make();
    std::string cut = std::string("\x10\0\0\0\x0d", 5) + "FullSpaceDef" + '\0';
    cut += encode(*good.space) + encode(*good.tuple) + encode(*good.key) + "\x11";
    FullSpaceDef partial;
    Core::Decoder d2(cut.data(), static_cast<uint32_t>(cut.size()));
    EXPECT_EQ(-1, partial.deserialize(d2));
    EXPECT_EQ(nullptr, partial.getInitError());
    EXPECT_EQ(nullptr, partial.getSpaceDef());
}

TEST(FullSpaceDefTest, DumpNestsEachPartTwoLevelsDeeper) {
    Parts parts;
    Ref<FullSpaceDef> def = parts.make();
    auto dumpOf = [](const Core::Object* o, int indent) {
        std::ostringstream out;
        o->streamOut(out, Core::FORMAT_COMPACT, indent);
        return out.str();
    };
    std::string expected = "\t<FullSpaceDef>\n";
    const std::pair<const char*, const Core::Object*> order[] = {
        {"space_def", def->getSpaceDef()},
        {"tuple_def", def->getTupleDef()},
        {"key_def", def->getKeyDef()},
        {"distribution_def", def->getDistributionDef()},
        {"index_def_list", def->getIndexDefList()},
    };
    for (const auto& part : order) {
        expected += std::string("\t\t<") + part.first + ">\n" + dumpOf(part.second, 3) + "\n\t\t</" +
                    part.first + ">\n";
    }
    expected += "\t</FullSpaceDef>";
    EXPECT_EQ(expected, dumpOf(def.get(), 1));
}

}  // namespace
