#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceRsp.h"

// The failure of a request, carrying the error and whether the members that
// applied the request must undo it.
class SpaceNack : public SpaceRsp {
public:
    SpaceNack();
    // The answer to request: its identity, a copy of error and the request's
    // undo flag.
    SpaceNack(const SpaceReq* request, Core::Exception* error);
    // Without a request id: completes a request on the member that made it
    // and is never written.
    explicit SpaceNack(Core::Exception* error);
    ~SpaceNack() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    Core::Exception* getException() const { return m_exception.get(); }
    void setException(Core::Exception* error) {
        m_exception = Core::Ref<Core::Exception>::share(error);
    }
    bool isUndoOnFailure() const { return m_undoOnFailure; }
    void setUndoOnFailure(bool v) { m_undoOnFailure = v; }

    static const Core::Type TYPE;
    static const Core::TClass<SpaceNack> CLASS;

private:
    Core::Ref<Core::Exception> m_exception;
    bool m_undoOnFailure;

    static const MessageItem<SpaceNack> ITEMS[];
};
