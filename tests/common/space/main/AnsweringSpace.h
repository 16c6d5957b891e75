#pragma once

// A space object whose actor is the test, for the facade's own steps: what
// each operation hands over and how it reads the answer.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/space/ResourceIdFactory.h"
#include "common/space/main/Space.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/TreeSet.h"
#include "core/concurrency/Semaphore.h"
#include "core/model/ObjectHandler.h"

namespace SpaceFacadeTest {

using Core::Ref;
using Core::StringValue;
typedef Ref<Core::Exception> Err;

inline Core::MemberId member(uint16_t port) { return Core::MemberId(1000, 0x7f000001, port, 1); }

// A space whose actor is the test: each request handed over is kept and
// answered at once with what the test chose for its message.
class AnsweringSpace : public Space {
public:
    AnsweringSpace() : Space(StringValue("s")) {
        m_idFactory = Ref<ResourceIdFactory>(new ResourceIdFactory());
        m_idFactory->setLocalMemberId(member(1));
    }
    std::function<Ref<SpaceRsp>(SpaceReq*)> answer = [](SpaceReq*) { return Ref<SpaceRsp>(); };
    std::vector<Ref<SpaceRequest>> posted;

protected:
    Err postToActor(Core::Object* object, int32_t priority, const char*) override {
        EXPECT_EQ(2, priority);
        if (auto* set = dynamic_cast<Core::TreeSet*>(object)) {
            std::vector<Ref<SpaceRequest>> children;
            for (auto it = set->begin(); it != set->end(); ++it)
                children.push_back(Ref<SpaceRequest>::share(dynamic_cast<SpaceRequest*>((*it).getObject())));
            for (auto& child : children) {
                posted.push_back(child);
                child->setResponse(answer(child->getMessage()).get());
                child->complete(nullptr);
            }
            return nullptr;
        }
        auto* request = dynamic_cast<SpaceRequest*>(object);
        posted.push_back(Ref<SpaceRequest>::share(request));
        Ref<SpaceRsp> rsp = answer(request->getMessage());
        if (dynamic_cast<Core::ObjectHandler*>(request->getHandler()))
            request->setResponse(rsp.get());
        else if (rsp)
            request->acknowledge(rsp.get());
        else
            static_cast<Core::Semaphore*>(request->getHandler())->give();
        return nullptr;
    }
};

inline Ref<SpaceRsp> nack(const char* code) {
    Err err = XQ_ERROR(StringValue(code), "refused");
    return Ref<SpaceRsp>(new SpaceNack(err.get()));
}

}  // namespace SpaceFacadeTest
