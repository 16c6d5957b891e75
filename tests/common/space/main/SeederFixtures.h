#pragma once

// The request processor's tests of requests over every seeder: the shared
// route host with a seeder map, fresh request ids, sends that can be made to
// fail, and a processor wired to it with a request manager.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "RequestFixtures.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/request/SpaceRequest.h"

namespace SeederFix {

using ReqTest::member;

class SeederHost : public ReqFix::RouteHost {
public:
    std::vector<Core::MemberId> getSeederMembers() const override {
        std::vector<Core::MemberId> out;
        for (uint16_t port : seederPorts) out.push_back(member(port));
        return out;
    }
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& out) override {
        if (idsRefused) return XQ_ERROR(SpaceErrors::REQUESTID_NOT_AVAILABLE, "no ids");
        out = ReqTest::id(++lastId);
        return nullptr;
    }
    Core::Ref<Core::Exception> sendObject(const Core::MemberId& m, NodeKind kind, const Core::StringValue& key,
                                          Core::Object* object) override {
        if (failSends.count(m.getPort())) return XQ_ERROR("socket_closed", "peer went away");
        return RouteHost::sendObject(m, kind, key, object);
    }

    std::vector<uint16_t> seederPorts;
    std::set<uint16_t> failSends;
    bool idsRefused = false;
    uint64_t lastId = 1000;
};

// A processor of class P over a seeder host.
template <class P>
struct SeederFixture : ::testing::Test {
    SeederFixture() {
        TestLog::CaptureLogger::install();
        manager->initialize(host.get());
        components->m_moduleName = "ms.space";
        components->m_spaceName = "space";
        components->m_spaceDef = def;
        components->m_requestManager = manager;
        components->m_responseHost = host;
        processor->initialize(components.get());
    }

    // A request issued on this member: its record, as the space makes it.
    template <class R = SpaceRequest>
    Core::Ref<R> issue(SpaceReq* message) {
        Core::Ref<R> record(new R(message, lock.get(), SpaceRequest::ETERNAL_LIFE, SpaceRequest::ETERNAL_LIFE));
        manager->addRequest(message->getRequestId(), record.get());
        return record;
    }

    // The objects sent to remote seeders, in order, with their ports.
    std::vector<uint16_t> sentPorts() const {
        std::vector<uint16_t> out;
        for (const auto& s : host->sends) out.push_back(s.port);
        return out;
    }

    Core::Ref<SeederHost> host{new SeederHost()};
    Core::Ref<RequestManager> manager{new RequestManager()};
    Core::Ref<SpaceDef> def{new SpaceDef()};
    Core::Ref<SpaceComponents> components{new SpaceComponents()};
    Core::Ref<P> processor{new P()};
    Core::Ref<Core::Mutex> lock{new Core::Mutex()};
};

}  // namespace SeederFix
