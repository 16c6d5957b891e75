#include "core/model/InlineRun.h"

#include <vector>

#include "core/model/Actor.h"

namespace Core {

namespace {

struct Deferred {
    bool open = false;
    // Held until run: the actor's owner may let it go meanwhile.
    std::vector<Ref<Actor>> actors;
};

thread_local Deferred t_deferred;
thread_local Actor* t_running = nullptr;

}  // namespace

InlineRun::Scope::Scope() : m_outer(!t_deferred.open) { t_deferred.open = true; }

InlineRun::Scope::~Scope() {
    if (!m_outer) return;
    Deferred& deferred = t_deferred;
    // Closed first: what the work posts goes to the actors' threads.
    deferred.open = false;
    if (deferred.actors.empty()) return;
    std::vector<Ref<Actor>> actors;
    actors.swap(deferred.actors);
    for (Ref<Actor>& actor : actors) actor->runInline(BUDGET);
    actors.clear();
    // The room is kept for the next scope.
    if (deferred.actors.empty()) deferred.actors.swap(actors);
}

InlineRun::Running::Running(Actor* actor) : m_outer(t_running) { t_running = actor; }

InlineRun::Running::~Running() { t_running = m_outer; }

bool InlineRun::isOpen() { return t_deferred.open; }

Actor* InlineRun::running() { return t_running; }

void InlineRun::defer(Actor* actor) {
    std::vector<Ref<Actor>>& actors = t_deferred.actors;
    for (const Ref<Actor>& known : actors)
        if (known.get() == actor) return;
    actors.push_back(Ref<Actor>::share(actor));
}

}  // namespace Core
