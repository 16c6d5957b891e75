#include "common/gmp/transport/GmpTransport.h"

#include <ostream>

#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Assert.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

using Core::Ref;
using Core::Value;
using Core::LogDefs;

namespace {

bool sameCreator(const GmpMsgId* a, const GmpMsgId* b) { return a->getId() == b->getId(); }

}  // namespace

GmpTransport::GmpTransport()
    : m_group(nullptr), m_actor(nullptr), m_role(MemberDescriptor::no_role), m_sequenceNum(0), m_drops(0) {}

GmpTransport::~GmpTransport() {
    if (m_timer) m_timer->cancel();
}

void GmpTransport::init(const Core::StringValue& name, Group* group, GmpActor* actor) {
    m_name = name;
    m_group = group;
    m_actor = actor;
    if (m_timer) m_timer->cancel();
    m_timer.reset();
    if (actor) {
        Ref<Core::Map> map(new Core::TreeMap());
        map->insert(Value("name"), Value("gmp.metaspace.update_chain_timeout"));
        m_timer = new Core::Timer(actor, map.get(), 1);
    }
}

void GmpTransport::stop() {
    m_outbox.clear();
    // A timer left armed would post to an actor that may be gone.
    stopUpdateChainTimer();
}

// ---------------------------------------------------------------- role

Ref<Core::Exception> GmpTransport::setRole(MemberDescriptor::Role role) {
    XQ_LOG(m_name, LogDefs::FINE,
           "GmpTransport::setRole old role = " << MemberDescriptor::getRoleAsString(m_role)
                                               << " new role = "
                                               << MemberDescriptor::getRoleAsString(role));
    switch (m_role) {
        case MemberDescriptor::no_role:
            m_role = role;
            break;
        case MemberDescriptor::member:
            if (role == MemberDescriptor::manager) {
                LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
                if (local && local->getDescriptor()) {
                    Ref<Core::Exception> err = resetRoute(local->getDescriptor()->getMemberId());
                    if (err) return XQ_TRACE(err);
                    resendMsg();
                }
            }
            m_role = role;
            break;
        case MemberDescriptor::manager:
            // A demoted manager's updates are no longer its to complete; left
            // a manager chain it would judge the new manager's updates as its
            // own and never keep them.
            if (role == MemberDescriptor::member) m_outbox.clear();
            m_role = role;
            break;
        default:
            break;
    }
    return nullptr;
}

// ---------------------------------------------------------------- sending

Ref<Core::Exception> GmpTransport::createGmpMsgId(Ref<GmpMsgId>& id) {
    LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
    if (!local || !local->getDescriptor())
        return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "Couldn't get local member");
    const uint64_t number = m_sequenceNum.fetch_add(1) + 1;
    id = new GmpMsgId(local->getDescriptor()->getMemberId(), number);
    return nullptr;
}

void GmpTransport::post(GmpMsg* msg) {
    if (m_actor) m_actor->handleObject(msg, 1);
}

Ref<Core::Exception> GmpTransport::sendMsg(const Value& payload, GmpRoute* route) {
    Ref<GmpMsgId> id;
    Ref<Core::Exception> err = createGmpMsgId(id);
    if (err) return XQ_TRACE(err);
    Ref<GmpRoute> r = route ? Ref<GmpRoute>::share(route) : Ref<GmpRoute>(new GmpRoute());
    Ref<GmpMsg> msg(new GmpMsg(id.get(), r.get(), GmpMsg::UPDATE));
    msg->setPayload(payload);
    m_outbox.push_back(msg);
    if (r->size() == 1) {
        post(msg.get());
    } else if (r->size() == 0) {
        m_outbox.pop_back();
    } else {
        startUpdateChainTimer();
        sendToFirst(msg.get());
    }
    return nullptr;
}

Ref<Core::Exception> GmpTransport::sendToFirst(GmpMsg* msg) {
    LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
    if (!local) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "no local member");
    for (const Core::MemberId& id : msg->getRoute()->entries()) {
        Member* member = m_group->getMemberById(id);
        if (!member) continue;
        if (member == local) {
            post(msg);
        } else if (RemoteMember* remote = dynamic_cast<RemoteMember*>(member)) {
            remote->send(Value(static_cast<Core::Object*>(m_name.getString())), Value(msg));
        }
        return nullptr;
    }
    XQ_LOG(m_name, LogDefs::FINEST, "cannot find any member to send the update");
    return nullptr;
}

Ref<Core::Exception> GmpTransport::sendToNext(GmpMsg* msg) {
    LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
    if (!local || !local->getDescriptor()) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "no local member");
    GmpRoute* route = msg->getRoute();
    auto it = route->find(local->getDescriptor()->getMemberId());
    if (it == route->entries().end()) return nullptr;
    ++it;
    if (it == route->entries().end()) return nullptr;
    Member* member = m_group->getMemberById(*it);
    if (!member) {
        XQ_LOG(m_name, LogDefs::FINE, "cannot send to next, member not found " << it->toString().str());
        return nullptr;
    }
    RemoteMember* remote = dynamic_cast<RemoteMember*>(member);
    if (!remote) {
        Core::assertionReport(XQ_FILE, __LINE__, __func__, "remoteMember != NULL", false, 0);
        return nullptr;
    }
    remote->send(Value(static_cast<Core::Object*>(m_name.getString())), Value(msg));
    return nullptr;
}

// ---------------------------------------------------------------- receiving

Ref<Core::Exception> GmpTransport::receiveMsg(bool& consumed, GmpMsg* msg) {
    consumed = false;
    if (!msg || !msg->getMsgId() || !msg->getRoute()) {
        consumed = true;
        return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "chained message without id or route");
    }
    sendToNext(msg);
    if (msg->getKind() != GmpMsg::UPDATE) {
        if (m_role == MemberDescriptor::member) cleanupOutbox(msg);
        consumed = true;
        return nullptr;
    }
    const GmpMsgId* id = msg->getMsgId();
    if (m_role == MemberDescriptor::member) {
        if (m_outbox.empty() || !sameCreator(m_outbox.back()->getMsgId(), id)) {
            m_outbox.push_back(Ref<GmpMsg>::share(msg));
            return nullptr;
        }
        const GmpMsgId* last = m_outbox.back()->getMsgId();
        if (id->getNumber() <= last->getNumber()) {
            consumed = true;
        } else if (id->getNumber() == last->getNumber() + 1) {
            m_outbox.push_back(Ref<GmpMsg>::share(msg));
        } else {
            XQ_LOG(m_name, LogDefs::FINE,
                   "Received out of bound message front msg id = " << last->toString().str()
                                                                   << "recv msg id = "
                                                                   << id->toString().str());
            consumed = true;
        }
        return nullptr;
    }
    if (m_role == MemberDescriptor::manager && !m_outbox.empty()) {
        const GmpMsgId* first = m_outbox.front()->getMsgId();
        if (!sameCreator(first, id)) {
            XQ_LOG(m_name, LogDefs::FINE,
                   "Front message ID in Manager's outbox doesn't match with id from incoming "
                   "chain message");
        } else if (id->getNumber() == first->getNumber()) {
            consumed = true;
            sendCleanupMsg(msg);
            m_outbox.pop_front();
        } else if (id->getNumber() > first->getNumber()) {
            Ref<Core::Exception> err = resendMsg();
            if (err) return XQ_TRACE(err);
        }
    }
    return nullptr;
}

Ref<Core::Exception> GmpTransport::sendCleanupMsg(GmpMsg* msg) {
    msg->setKind(GmpMsg::CLEANUP);
    msg->clearPayload();
    const uint64_t size = msg->getRoute()->size();
    if (size == 0) XQ_LOG(m_name, LogDefs::FINE, "cleanup message route.size 0");
    else if (size >= 2) sendToFirst(msg);
    return nullptr;
}

Ref<Core::Exception> GmpTransport::cleanupOutbox(GmpMsg* msg) {
    if (m_outbox.empty()) return nullptr;
    const GmpMsgId* id = msg->getMsgId();
    const GmpMsgId* first = m_outbox.front()->getMsgId();
    if (first->compare(id) == 0) {
        m_outbox.pop_front();
    } else if (sameCreator(first, id)) {
        if (first->getNumber() < id->getNumber()) {
            while (!m_outbox.empty() && sameCreator(m_outbox.front()->getMsgId(), id) &&
                   m_outbox.front()->getMsgId()->getNumber() <= id->getNumber())
                m_outbox.pop_front();
        }
    } else {
        XQ_LOG(m_name, LogDefs::FINE,
               "Cleanup received message with different msg id. self id = "
                   << first->toString().str() << " received id = " << id->toString().str());
        bool found = false;
        for (const Ref<GmpMsg>& m : m_outbox)
            if (sameCreator(m->getMsgId(), id)) found = true;
        if (found)
            while (!sameCreator(m_outbox.front()->getMsgId(), id)) m_outbox.pop_front();
    }
    return nullptr;
}

// ---------------------------------------------------------------- time-outs and repair

Ref<Core::Exception> GmpTransport::resendMsg() {
    if (m_outbox.empty()) return nullptr;
    startUpdateChainTimer();
    // A copy: a locally posted message may come back before the walk ends.
    Core::TList<Ref<GmpMsg>> pending(m_outbox);
    for (const Ref<GmpMsg>& m : pending) {
        Ref<Core::Exception> err = sendToFirst(m.get());
        if (err) return XQ_TRACE(err);
    }
    return nullptr;
}

Ref<Core::Exception> GmpTransport::processChainTimeout() {
    if (m_outbox.empty()) return nullptr;
    XQ_LOG(m_name, LogDefs::FINE, "gmp metaspace update_chain_timeout");
    Ref<Core::Exception> err = resendMsg();
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Ref<Core::Exception> GmpTransport::startUpdateChainTimer() {
    if (!m_timer) return nullptr;
    if (m_timer->isActive()) m_timer->cancel();
    Ref<Core::Exception> err = m_timer->start(UPDATE_CHAIN_TIMEOUT, false);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

void GmpTransport::stopUpdateChainTimer() {
    if (m_timer) m_timer->cancel();
}

Ref<Core::Exception> GmpTransport::notifyDrop(const Core::MemberId& id) {
    ++m_drops;
    for (const Ref<GmpMsg>& m : m_outbox) m->getRoute()->eraseFirst(id);
    return nullptr;
}

Ref<Core::Exception> GmpTransport::resetRoute(const Core::MemberId& id) {
    XQ_LOG(m_name, LogDefs::FINEST, "Resetting Route");
    for (const Ref<GmpMsg>& m : m_outbox) {
        m->getRoute()->eraseFirst(id);
        m->getRoute()->pushBack(id);
    }
    return nullptr;
}

// ---------------------------------------------------------------- text form

void GmpTransport::streamOut(std::ostream& out, Core::Format format, int indent) const {
    out << "<GmpTransport>\n";
    Core::writeIndent(out, indent);
    out << "\t<role> " << MemberDescriptor::getRoleAsString(m_role) << " </role>\n";
    Core::writeIndent(out, indent);
    out << "\t<sequenceNum> " << m_sequenceNum.load() << " </sequenceNum>\n";
    Core::writeIndent(out, indent);
    out << "\t<outbox size='" << m_outbox.size() << "'> \n";
    for (const Ref<GmpMsg>& m : m_outbox) {
        m->streamOut(out, format, indent + 2);
        out << "\n";
    }
    Core::writeIndent(out, indent);
    out << "\t</outbox>\n";
    Core::writeIndent(out, indent);
    out << "\t<current_route>\n";
    if (m_group) m_group->getRoute()->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</current_route>\n";
    Core::writeIndent(out, indent);
    out << "</GmpTransport>\n";
}
