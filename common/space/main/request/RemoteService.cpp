#include "common/space/main/request/RemoteService.h"

#include <algorithm>
#include <sstream>

#include "common/Common.h"
#include "common/admin/AdminInvocable.h"
#include "common/clients/c/CRemoteService.h"
#include "common/clients/common/ApiErrors.h"
#include "common/clients/dotnet/DRemoteService.h"
#include "common/clients/java/JRemoteService.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceWorkerPool.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/InvocationResult.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/InvokeKeyReq.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/InvokeRsp.h"
#include "common/space/main/message/LockAck.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/BatchRequest.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/system/SpaceStats.h"
#include "core/lang/CoreErrors.h"
#include "core/services/file/Directory.h"
#include "core/services/transport/base/Connection.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/TransportErrors.h"
#include "core/system/Log.h"
#include "core/time/Timer.h"

const char* const RemoteService::ENABLE_EVENT_LOGGER = "enable_event_logger";
const char* const RemoteService::TUPLE_SIZE = "tuple_size";

namespace {

std::string dumpOf(const Core::Object* object) {
    std::ostringstream out;
    if (object) object->streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}

// The tuple of an entry that is there and not a tombstone.
Core::Tuple* liveTuple(Entry* entry) { return entry && !entry->isNull() ? entry->getValueTuple() : nullptr; }

Core::Ref<InvocationResult> failedResult(const Core::MemberId& member, Core::Exception* error) {
    Core::Ref<Core::Exception> copied = error ? error->copy() : nullptr;
    return Core::Ref<InvocationResult>(new InvocationResult(member, nullptr, copied.get()));
}

Core::StringValue textOf(const Core::Map* context, const char* key) {
    const Core::Value* value = context->getValue(Core::Value(key));
    Core::StringValue text;
    if (!value || value->isNone() || value->getType() != Core::TYPE_STRING || value->asString(text, false) < 0)
        return Core::StringValue();
    return text;
}

struct LevelName {
    const char* text;
    int level;
};

const LevelName LEVELS[] = {
    {"disabled", -1}, {"DISABLED", -1}, {"none", -1},    {"NONE", -1},    {"fatal", 0},    {"FATAL", 0},
    {"error", 1},     {"ERROR", 1},     {"warning", 2},  {"WARNING", 2},  {"warn", 2},     {"WARN", 2},
    {"info", 3},      {"INFO", 3},      {"fine", 4},     {"FINE", 4},     {"finer", 5},    {"FINER", 5},
    {"finest", 6},    {"FINEST", 6},
};

// A path below the log directory: relative, no "..", no empty or "."
// parts that could hide one.
bool isBelow(const std::string& path) {
    if (path.empty()) return true;
    if (path[0] == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") return false;
        start = end + 1;
    }
    return path.find('\0') == std::string::npos;
}

}  // namespace

RemoteService::RemoteService() : m_metaspace(nullptr), m_invokeService(nullptr), m_isRemoteClient(false) {}

RemoteService::~RemoteService() {
    stop();
    std::vector<Core::Ref<Core::Timer>> retries;
    {
        std::lock_guard<std::mutex> guard(m_retryLock);
        retries.swap(m_retries);
    }
    for (auto& timer : retries) timer->cancel();
    if (m_invokeService) m_invokeService->close();
}

Core::Ref<Core::Exception> RemoteService::initialize(Metaspace* metaspace, const Core::StringValue& name,
                                                     const Core::MemberId& localMemberId, bool isRemoteClient) {
    setModuleName(name);
    if (getThreadName().isEmpty()) setThreadName(name);
    m_localMemberId = localMemberId;
    m_metaspace = metaspace;
    m_isRemoteClient = isRemoteClient;
    m_invokeService = JRemoteService::instance();
    if (!m_invokeService) m_invokeService = DRemoteService::instance();
    if (!m_invokeService) m_invokeService = CRemoteService::instance();
    return nullptr;
}

void RemoteService::processStop(Core::Stop* stop) {
    XQ_LOG(getModuleName(), Core::LogDefs::FINE, "stopping worker thread " << getThreadName());
    if (m_invokeService) m_invokeService->close();
    Core::Worker::processStop(stop);
}

void RemoteService::processObject(Core::Object* object) {
    Core::Ref<Core::Exception> err = dispatch(object);
    if (err) logError(err.get());
}

void RemoteService::logError(Core::Exception* error) {
    const Core::StringValue code = error->getLastCause();
    if (code == Core::TransportErrors::SOCKET_CLOSED)
        XQ_LOG(getModuleName(), Core::LogDefs::FINEST, "cannot send reply due to socket closed");
    else if (code == ApiErrors::SPACE_INVALID)
        XQ_LOG(getModuleName(), Core::LogDefs::FINEST, "Space invalid");
    else
        XQ_LOG(getModuleName(), Core::LogDefs::ERROR,
               "[" << Core::CoreErrors::UNHANDLED_EXCEPTION << "] \n" << error->toString());
}

Core::Ref<Core::Exception> RemoteService::dispatch(Core::Object* object) {
    if (auto* event = dynamic_cast<Core::ReceiveEvent*>(object)) {
        Core::Object* received = event->getBody().getObject();
        auto* request = dynamic_cast<InvokeReq*>(received);
        if (!request) {
            if (!received) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "\n" + dumpOf(object));
            object = received;
        } else {
            request->setConnection(event->getConnection().get());
            SpaceManager* manager = m_metaspace ? m_metaspace->getSpaceManager() : nullptr;
            Core::Ref<Space> space = manager ? manager->getSpace(request->getSpaceName()) : nullptr;
            if (!space) {
                Core::Ref<Core::Exception> missing = XQ_ERROR(
                    SpaceErrors::PEER_NOT_FOUND, "space not found " + request->getSpaceName().str());
                Core::Ref<SpaceNack> nack(new SpaceNack(request, missing.get()));
                const Core::StringValue header(
                    (m_metaspace ? m_metaspace->getName().str() : std::string()) + "." +
                    request->getSpaceName().str());
                if (Core::Connection* connection = request->getConnection())
                    (void)connection->sendMsg(Core::Value::fromString(header), Core::Value(nack.get()));
                return nullptr;
            }
            request->setSpace(space.get());
            XQ_RETURN_IF_ERROR(processInvokeReq(request));
            return nullptr;
        }
    }
    if (auto* request = dynamic_cast<InvokeReq*>(object)) {
        XQ_RETURN_IF_ERROR(processInvokeReq(request));
        return nullptr;
    }
    if (auto* batch = dynamic_cast<BatchRequest*>(object)) {
        XQ_RETURN_IF_ERROR(handleBatchRequestReply(batch));
        return nullptr;
    }
    if (auto* async = dynamic_cast<AsyncResponse*>(object)) {
        SpaceRequest* request = async->getSpaceRequest();
        if (auto* batch = dynamic_cast<BatchRequest*>(request)) {
            XQ_RETURN_IF_ERROR(handleBatchRequestReply(batch));
        } else {
            XQ_RETURN_IF_ERROR(handleSpaceRequestReply(request));
        }
        return nullptr;
    }
    return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "\n" + dumpOf(object));
}

Core::Ref<Core::Exception> RemoteService::processInvokeReq(InvokeReq* request) {
    Space* space = request->getSpace();
    if (!space) return XQ_ERROR(ApiErrors::SPACE_INVALID, "");
    Core::Ref<FullSpaceDef> def = space->getFullSpaceDef();
    SpaceComponents* components = space->getComponents();
    Metaspace* metaspace = components ? components->m_metaspace : nullptr;
    if (!metaspace) return XQ_ERROR(ApiErrors::METASPACE_INVALID, "");
    if (!m_invokeService) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no invocation service");

    Core::Ref<InvocationResult> result;
    if (auto* keyReq = dynamic_cast<InvokeKeyReq*>(request)) {
        if (def && def->getTupleDef()) keyReq->setTupleDef(def->getTupleDef());
        Core::Ref<Core::Map> answer;
        Core::Ref<Core::Exception> failed = m_invokeService->invoke(answer, space, keyReq);
        // A key invocation is not saved: a re-sent copy runs again.
        result = failed ? failedResult(m_localMemberId, failed.get())
                        : Core::Ref<InvocationResult>(new InvocationResult(m_localMemberId, answer.get(), nullptr));
    } else if (auto* memberReq = dynamic_cast<InvokeMemberReq*>(request)) {
        Core::Ref<Core::Object> saved;
        if (metaspace->isHandled(request->getRequestId(), saved)) {
            result = Core::Ref<InvocationResult>::share(dynamic_cast<InvocationResult*>(saved.get()));
            if (!result) {
                // The first copy still runs: look again later, with the
                // space and connection this copy carries.
                Core::Ref<Core::Timer> later(
                    new Core::Timer(metaspace->getWorkerPool(), request, 0));
                {
                    std::lock_guard<std::mutex> guard(m_retryLock);
                    m_retries.erase(std::remove_if(m_retries.begin(), m_retries.end(),
                                                   [](const Core::Ref<Core::Timer>& t) { return !t->isActive(); }),
                                    m_retries.end());
                    m_retries.push_back(later);
                }
                XQ_RETURN_IF_ERROR(later->start(RETRY_HANDLED_MS, false));
                return nullptr;
            }
        } else {
            const Core::StringValue& name = request->getInvocable();
            const bool internal =
                space->isSystemSpace()
                    ? (space->getName() == Core::StringValue("$members") &&
                       (name == Core::StringValue(ENABLE_EVENT_LOGGER) || name == Core::StringValue(TUPLE_SIZE) ||
                        name == Core::StringValue(AdminInvocable::NAME)))
                    : name == Core::StringValue(Space::SPACE_STATS_INVOCABLE_RESET);
            Core::Ref<Core::Map> answer;
            Core::Ref<Core::Exception> failed = internal ? processInternalInvocation(answer, memberReq)
                                                         : m_invokeService->invoke(answer, space, memberReq);
            result = failed ? failedResult(m_localMemberId, failed.get())
                            : Core::Ref<InvocationResult>(
                                  new InvocationResult(m_localMemberId, answer.get(), nullptr));
            metaspace->saveResult(request->getRequestId(), result.get());
        }
    } else {
        return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "");
    }

    Core::Ref<InvokeRsp> answer(new InvokeRsp(request, result.get(), m_isRemoteClient));
    if (Core::Connection* connection = request->getConnection()) {
        const Core::StringValue header(space->getMetaspaceName().str() + "." + space->getName().str());
        XQ_RETURN_IF_ERROR(connection->sendMsg(Core::Value::fromString(header), Core::Value(answer.get())));
        return nullptr;
    }
    SpaceActor* actor = space->getSpaceActor();
    if (!actor) return XQ_ERROR(ApiErrors::SPACE_INVALID, "space has no actor");
    XQ_RETURN_IF_ERROR(actor->handleObject(answer.get(), actor->getDefaultPriority()));
    return nullptr;
}

Core::Ref<Core::Exception> RemoteService::processInternalInvocation(Core::Ref<Core::Map>& result,
                                                                    InvokeMemberReq* request) {
    const Core::StringValue& name = request->getInvocable();
    if (name == Core::StringValue(ENABLE_EVENT_LOGGER)) {
        XQ_RETURN_IF_ERROR(enableEventLogger(result, request));
        return nullptr;
    }
    Space* space = request->getSpace();
    Metaspace* metaspace = space && space->getComponents() ? space->getComponents()->m_metaspace : nullptr;
    if (name == Core::StringValue(TUPLE_SIZE)) {
        if (!metaspace) return XQ_ERROR(ApiErrors::METASPACE_INVALID, "");
        XQ_RETURN_IF_ERROR(metaspace->getTupleSize(result, request->getContext()));
        return nullptr;
    }
    if (name == Core::StringValue(AdminInvocable::NAME)) {
        XQ_RETURN_IF_ERROR(AdminInvocable::AdminInternalMemberInvocation(result, request));
        return nullptr;
    }
    if (name == Core::StringValue(Space::SPACE_STATS_INVOCABLE_RESET)) {
        XQ_LOG(getModuleName(), Core::LogDefs::FINEST,
               "Processing space member stats reset request: space=[" << request->getSpaceName() << "] member=["
                                                                       << (metaspace ? metaspace->getMemberName()
                                                                                     : Core::StringValue())
                                                                       << "] ");
        if (space && space->getSpaceStats()) space->getSpaceStats()->reset();
        return nullptr;
    }
    return XQ_ERROR(ApiErrors::ARG_INVALID, "Unknown invocable " + name.str());
}

Core::Ref<Core::Exception> RemoteService::enableEventLogger(Core::Ref<Core::Map>& result,
                                                           InvokeMemberReq* request) {
    Core::Map* context = request->getContext();
    if (!context) return XQ_ERROR(ApiErrors::ARG_INVALID, "missing context for arguments");
    const Core::Value* levelValue = context->getValue(Core::Value("log_level"));
    if (!levelValue || levelValue->isNone())
        return XQ_ERROR(ApiErrors::ARG_INVALID, "log_level is mandatory for " + request->getInvocable().str());
    const Core::StringValue file = textOf(context, "file_name");
    const Core::StringValue path = textOf(context, "path");
    const Core::StringValue levelText = textOf(context, "log_level");
    int level = 0;
    bool known = false;
    for (const LevelName& entry : LEVELS) {
        if (levelText == Core::StringValue(entry.text)) {
            level = entry.level;
            known = true;
            break;
        }
    }
    if (!known) return XQ_ERROR(ApiErrors::ARG_INVALID, "unknown log_level " + levelText.str());
    // Another member names the file: it stays below this member's log
    // directory, whatever the texts say.
    if (!isBelow(path.str()))
        return XQ_ERROR(ApiErrors::ARG_INVALID, "path must be relative to the log directory: " + path.str());
    if (file.str().find('/') != std::string::npos || file.str() == ".." || file.str() == "." ||
        file.str().find('\0') != std::string::npos)
        return XQ_ERROR(ApiErrors::ARG_INVALID, "file_name must be a plain file name: " + file.str());
    const std::string base = Common::getDefaultLogFileDir().str();
    const Core::StringValue directory(path.isEmpty() ? base : base + "/" + path.str());
    if (!path.isEmpty() && !Core::Directory::isExists(directory)) {
        // Each missing level below the log directory, which the event
        // log's start would not make in one go.
        Core::Directory maker;
        if (!Core::Directory::isExists(Core::StringValue(base))) (void)maker.create(Core::StringValue(base));
        (void)maker.create(Core::StringValue(base), path);
    }
    XQ_LOG(getModuleName(), Core::LogDefs::FINE,
           "using dir=" << directory << " file=" << file << " level=" << level);
    XQ_RETURN_IF_ERROR(
        Common::enableEventLogging(directory, file, static_cast<Core::LogDefs::Level>(level), result));
    return nullptr;
}

Core::Ref<Core::Exception> RemoteService::handleSpaceRequestReply(SpaceRequest* request) {
    if (!request->getClosure()) return XQ_ERROR(SpaceErrors::UNEXPECTED_MSG, "closure not present");
    auto* closure = dynamic_cast<Core::Map*>(request->getClosure());
    SpaceReq* message = request->getMessage();
    SpaceRsp* response = request->getResponse();
    Core::Ref<Core::Exception> err;
    if (auto* nack = dynamic_cast<SpaceNack*>(response)) {
        Core::Ref<Core::Exception> copied = nack->getException() ? nack->getException()->copy() : nullptr;
        if (auto* invoke = dynamic_cast<InvokeReq*>(message)) {
            Core::Ref<InvocationResult> failed(new InvocationResult(invoke->getMemberId(), nullptr, copied.get()));
            err = m_invokeService->notifyInvokeResult(failed.get(), closure);
        } else {
            err = m_invokeService->notifySpaceResult(copied.get(), closure);
        }
    } else if (dynamic_cast<InvokeReq*>(message)) {
        auto* rsp = dynamic_cast<InvokeRsp*>(response);
        if (!rsp) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "unexpected reply \n" + dumpOf(response));
        err = m_invokeService->notifyInvokeResult(rsp->getResult(), closure);
    } else {
        Core::Tuple* tuple = nullptr;
        bool matched = false;
        if (dynamic_cast<GetReq*>(message)) {
            auto* ack = dynamic_cast<GetAck*>(response);
            // A get's entry is passed whatever its null mark.
            if ((matched = ack != nullptr)) tuple = ack->getEntry() ? ack->getEntry()->getValueTuple() : nullptr;
        } else if (dynamic_cast<PutReq*>(message)) {
            auto* ack = dynamic_cast<PutAck*>(response);
            if ((matched = ack != nullptr)) tuple = liveTuple(ack->getOldEntry());
        } else if (dynamic_cast<TakeReq*>(message)) {
            auto* ack = dynamic_cast<TakeAck*>(response);
            if ((matched = ack != nullptr)) tuple = liveTuple(ack->getEntry());
        } else if (dynamic_cast<LockReq*>(message)) {
            auto* ack = dynamic_cast<LockAck*>(response);
            if ((matched = ack != nullptr)) tuple = liveTuple(ack->getEntry());
        } else if (dynamic_cast<UnlockReq*>(message)) {
            auto* ack = dynamic_cast<UnlockAck*>(response);
            if ((matched = ack != nullptr)) tuple = liveTuple(ack->getEntry());
        } else {
            return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "unexpected request type \n" + dumpOf(message));
        }
        if (!matched) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "unexpected reply \n" + dumpOf(response));
        err = m_invokeService->notifySpaceResult(tuple, closure);
    }
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> RemoteService::handleBatchRequestReply(BatchRequest* batch) {
    if (!batch->getClosure()) return XQ_ERROR(SpaceErrors::UNEXPECTED_MSG, "closure not present");
    // The worker's own hold while a self-managed batch lets go of itself.
    Core::Ref<BatchRequest> keep = Core::Ref<BatchRequest>::share(batch);
    Core::Ref<Core::ResultList> list(new Core::ResultList());
    const std::vector<Core::Ref<SpaceRsp>>& responses = batch->getResults();
    const std::vector<Core::Ref<SpaceReq>>& messages = batch->getItemMessages();
    for (size_t i = 0; i < responses.size(); ++i) {
        auto* invoke = i < messages.size() ? dynamic_cast<InvokeReq*>(messages[i].get()) : nullptr;
        if (!invoke)
            return XQ_ERROR(SpaceErrors::UNEXPECTED_MSG,
                            "unknown space_req " + dumpOf(i < messages.size() ? messages[i].get() : nullptr));
        SpaceRsp* response = responses[i].get();
        Core::Ref<InvocationResult> result;
        if (auto* rsp = dynamic_cast<InvokeRsp*>(response)) {
            result = Core::Ref<InvocationResult>::share(rsp->getResult());
        } else if (auto* nack = dynamic_cast<SpaceNack*>(response)) {
            result = failedResult(invoke->getMemberId(), nack->getException());
        }
        if (!result) {
            // Every member gets its place, so a missing or odd answer is
            // reported as that member's failure rather than dropped.
            XQ_LOG(getModuleName(), Core::LogDefs::FINEST,
                   "unexpected result, type=" << (response ? response->getCommonType().getName() : std::string("none")));
            Core::Ref<Core::Exception> odd = XQ_ERROR(
                SpaceErrors::UNEXPECTED_MSG,
                std::string("unexpected result, type=") + (response ? response->getCommonType().getName() : std::string("none")));
            result = failedResult(invoke->getMemberId(), odd.get());
        }
        list->push_back(Core::TRef<Core::Object>(Core::Ref<Core::Object>::share(result.get())));
    }
    Core::Ref<Core::Exception> err =
        m_invokeService->notifyInvokeResultList(list.get(), dynamic_cast<Core::Map*>(batch->getClosure()));
    if (err) return XQ_TRACE(err);
    return nullptr;
}
