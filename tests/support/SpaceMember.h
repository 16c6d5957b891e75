#pragma once

// One member of a metaspace on 127.0.0.1 holding one space through the space
// object, as an application holds it: the metaspace is joined over a TCP
// discovery list, the space initialised, registered, started, joined and
// seeded. Used by tests, benchmarks and the member program alike, so it
// reports failures as text. The space is "s" with a long key "k", a long
// "v" and a string "text"; a system-space kind of space keeps no state
// record.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Common.h"
#include "common/ConfigKeys.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceManager.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "examples/FreePort.h"

namespace SpaceTest {

// A space whose member keeps no "$space_state" record, as the grid's own
// spaces do; readiness then follows the seeders alone.
class PlainSystemSpace : public Space {
public:
    bool isSystemSpace() const override { return true; }
};

struct SpaceMemberOptions {
    int32_t replicationCount = 1;
    SpaceDef::ReplicationPolicy replication = SpaceDef::SYNC_REPLICATION;
    SpaceDef::LockScope lockScope = SpaceDef::LOCK_SCOPE_THREAD;
    bool systemKind = false;
    int64_t memberTimeoutMs = 0;  // 0: the default
    int32_t minSeeders = 1;
    int64_t spaceWaitMs = -2;  // -2: the default
    std::string metaspace = "ks";
    // Makes the space object in place of the two kinds above, for a test
    // that needs a space of its own making.
    std::function<Core::Ref<Space>()> makeSpace;
};

class SpaceMember {
public:
    static constexpr const char* METASPACE = "ks";
    static constexpr const char* SPACE = "s";

    ~SpaceMember() { stop(); }

    // A port for a member that must find itself in its own discovery list.
    static uint16_t freePort() { return Example::freePort(); }

    static Core::Ref<FullSpaceDef> makeDef(const SpaceMemberOptions& o) {
        Core::Ref<SpaceDef> sd(new SpaceDef());
        sd->setSpaceName(SPACE);
        sd->setMinSeeders(o.minSeeders);
        if (o.spaceWaitMs != -2) sd->setSpaceWait(o.spaceWaitMs);
        sd->setReplicationCount(o.replicationCount);
        sd->setReplicationPolicy(o.replication);
        sd->setLockScope(o.lockScope);
        Core::Ref<Core::TupleDef> t(new Core::TupleDef());
        t->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_LONG)).get());
        t->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("v", Core::FieldDef::FIELD_LONG, true)).get());
        t->putFieldDef(
            Core::Ref<Core::FieldDef>(new Core::FieldDef("text", Core::FieldDef::FIELD_STRING, true)).get());
        Core::Ref<Core::IndexDef> key(new Core::IndexDef());
        key->setName("$key");
        key->setIndexType(Core::IndexDef::HASH_INDEX);
        key->addFieldName("k");
        Core::Ref<Core::StringList> distribution(new Core::StringList());
        Core::Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
        Core::Ref<FullSpaceDef> def(new FullSpaceDef());
        if (def->initialize(sd.get(), t.get(), key.get(), distribution.get(), indexes.get())) return nullptr;
        return def;
    }

    // Joins the options' metaspace ("ks" unless set) as name, listening on port (0: kernel's choice)
    // and discovering through the given ports, then seeds space "s". Empty
    // on success, else what failed.
    std::string start(const std::string& name, uint16_t port, const std::vector<uint16_t>& discovery,
                      const SpaceMemberOptions& options = SpaceMemberOptions()) {
        std::string list;
        for (uint16_t p : discovery) list += (list.empty() ? "" : ";") + std::string("127.0.0.1:") + std::to_string(p);
        std::string args = "-metaspace " + options.metaspace + " -name " + name +
                           " -listen tcp://127.0.0.1:" + std::to_string(port) + " -discovery tcp://" + list +
                           " -worker_thread_count 2";
        Core::Ref<Core::Exception> err = Common::parseArgs(m_config, args.c_str());
        if (err) return "arguments: " + err->toString();
        if (options.memberTimeoutMs > 0)
            m_config->insert(Core::Value(ConfigKeys::MEMBER_TIMEOUT), Core::Value(options.memberTimeoutMs));
        m_def = makeDef(options);
        if (!m_def) return "bad space definition";
        m_registry = new MetaspaceManager();
        if ((err = m_registry->createMetaspace(m_metaspace, m_config.get(), nullptr)))
            return "metaspace: " + err->toString();
        if ((err = m_metaspace->join())) return "join: " + err->toString();
        if (options.makeSpace)
            m_space = options.makeSpace();
        else
            m_space = options.systemKind ? Core::Ref<Space>(new PlainSystemSpace()) : Core::Ref<Space>(new Space());
        if ((err = m_space->initialize(SPACE, m_metaspace.get(), m_def.get(), m_metaspace->getGmp(),
                                       m_metaspace->getDispatcher(), m_config.get())))
            return "space: " + err->toString();
        m_metaspace->getSpaceManager()->addSpace(m_space.get());
        if ((err = m_space->start())) return "space start: " + err->toString();
        if ((err = m_space->join())) return "space join: " + err->toString();
        if ((err = m_space->toSeeder())) return "seeder: " + err->toString();
        return std::string();
    }

    void stop() {
        if (m_space) m_space->stop();
        m_space = nullptr;
        if (m_metaspace) {
            m_metaspace->leave();
            if (m_registry) m_registry->removeMetaspace(m_metaspace->getName());
        }
        m_metaspace = nullptr;
    }

    Space* space() const { return m_space.get(); }
    Metaspace* metaspace() const { return m_metaspace.get(); }
    FullSpaceDef* def() const { return m_def.get(); }

    Core::Ref<Core::Tuple> tuple(int64_t k, int64_t v, const char* text = nullptr) const {
        Core::Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value("k"), Core::Value(k));
        values->insert(Core::Value("v"), Core::Value(v));
        if (text) values->insert(Core::Value("text"), Core::Value(text));
        Core::Ref<Core::Tuple> t(new Core::Tuple(m_def->getTupleDef()));
        (void)t->fromMap(values.get(), false);
        return t;
    }
    Core::Ref<Core::Tuple> key(int64_t k) const {
        Core::Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value("k"), Core::Value(k));
        Core::Ref<Core::Tuple> t(new Core::Tuple(m_def->getTupleDef()));
        (void)t->fromMap(values.get(), false);
        return t;
    }

private:
    Core::Ref<Core::Map> m_config;
    Core::Ref<FullSpaceDef> m_def;
    Core::Ref<MetaspaceManager> m_registry;
    Core::Ref<Metaspace> m_metaspace;
    Core::Ref<Space> m_space;
};

}  // namespace SpaceTest
