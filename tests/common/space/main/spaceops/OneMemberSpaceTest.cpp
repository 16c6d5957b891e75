#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceManager.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/Space.h"
#include "common/space/main/operation/GetOptions.h"
#include "common/space/main/operation/PutOptions.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "tests/common/metaspace/MetaspaceTestSupport.h"

namespace {

using Core::Ref;
typedef Ref<Core::Exception> Err;

TEST(OneMemberSpaceTest, Scratch) {
    Ref<SpaceDef> sd(new SpaceDef());
    sd->setSpaceName("s");
    sd->setMinSeeders(1);
    Ref<Core::TupleDef> t(new Core::TupleDef());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_LONG)).get());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("v", Core::FieldDef::FIELD_LONG, true)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("$key");
    key->setIndexType(Core::IndexDef::HASH_INDEX);
    key->addFieldName("k");
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    Ref<FullSpaceDef> def(new FullSpaceDef());
    ASSERT_FALSE(def->initialize(sd.get(), t.get(), key.get(), distribution.get(), indexes.get()));

    const uint16_t port = MetaspaceTest::freePort();
    Ref<Core::Map> config = MetaspaceTest::memberConfig(MetaspaceTest::memberOptions("km", "a", port, {port}));
    Ref<MetaspaceManager> registry(new MetaspaceManager());
    Ref<Metaspace> ms;
    Err err = registry->createMetaspace(ms, config.get(), nullptr);
    ASSERT_FALSE(err) << err->toString();
    err = ms->join();
    ASSERT_FALSE(err) << err->toString();
    Ref<Space> space(new Space());
    err = space->initialize("s", ms.get(), def.get(), ms->getGmp(), ms->getDispatcher(), config.get());
    ASSERT_FALSE(err) << err->toString();
    ms->getSpaceManager()->addSpace(space.get());
    ASSERT_FALSE(space->start());
    std::cerr << "joining" << std::endl;
    err = space->join();
    ASSERT_FALSE(err) << err->toString();
    std::cerr << "seeding" << std::endl;
    err = space->toSeeder();
    ASSERT_FALSE(err) << err->toString();
    Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("k"), Core::Value(int64_t(1)));
    values->insert(Core::Value("v"), Core::Value(int64_t(10)));
    Ref<Core::Tuple> tuple(new Core::Tuple(def->getTupleDef()));
    ASSERT_FALSE(tuple->fromMap(values.get(), false));
    for (int i = 0; i < 20; ++i) {
        PutOptions o;
        Ref<Core::Tuple> old;
        err = space->put(old, tuple.get(), nullptr, o);
        std::cerr << "put: " << (err ? err->toString() : "ok") << std::endl;
        if (!err) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    Ref<Core::Tuple> got;
    err = space->get(got, tuple.get(), nullptr);
    std::cerr << "get: " << (err ? err->toString() : "ok") << std::endl;
    space->stop();
    ms->leave();
}

}  // namespace
