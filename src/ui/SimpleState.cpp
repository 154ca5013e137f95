/*
 * Runs one current state at a time and moves between states on request or when a timed state
 * completes. FireState asks the guard, marks the target in headState and lets GoTo run the exit
 * and enter callbacks; afterwards the one-shot payload is reset. Update, called with the elapsed
 * time, drives the current state and its timer. Callbacks may fire further transitions, so the
 * code holds its own shared pointers and checks again after calling out.
 */
#include "ui/SimpleState.h"

#include <algorithm>

#include "util/EngineLogger.h"

namespace Morvane::UI {

bool SimpleState::IsState(const std::vector<int>& ids) const {
    return currentState && std::find(ids.begin(), ids.end(), currentState->id) != ids.end();
}

// A group that was never added with AddGroup gives false, even if the last state carries that
// number.
bool SimpleState::LastGroupIs(int groupId) const {
    return lastState && m_Groups.count(lastState->group) != 0 && lastState->group == groupId;
}

StateGroupInfo* SimpleState::FindGroup(int groupId) {
    auto it = m_Groups.find(groupId);
    return it == m_Groups.end() ? nullptr : &it->second;
}

SimpleState::StatePtr SimpleState::FindStateInfo(int id) const {
    for (const StatePtr& s : states)
        if (s && s->id == id) return s;
    return nullptr;
}

// Only the slot in the list changes. currentState and the other pointers keep the old object until
// the next transition to that id.
void SimpleState::SetStateInfo(int id, StatePtr info) {
    for (StatePtr& s : states) {
        if (s && s->id == id) {
            s = std::move(info);
            return;
        }
    }
}

void SimpleState::AddState(StatePtr info) {
    if (!info) return;
    if (FindStateInfo(info->id)) {
        Engine::EngineLogger::LogError("add state exist:" + std::to_string(info->id));
        return;
    }
    states.push_back(std::move(info));
}

SimpleState::StatePtr SimpleState::AddState(int id) {
    auto info = std::make_shared<StateInfo>();
    info->id = id;
    info->length = -1;
    AddState(info);
    return info;
}

void SimpleState::AddDefaultState(StatePtr info) {
    AddState(info);
    // The state becomes current directly: no guard is asked and no onEnter runs.
    currentState = defaultState = nextState = info;
}

void SimpleState::SetFirstAsDefault() {
    // Leaves currentState alone, so Update does nothing until a state is fired.
    nextState = defaultState = states.empty() ? nullptr : states.front();
}

void SimpleState::AddGroup(int groupId, StateGroupInfo info) {
    if (m_Groups.count(groupId) != 0) {
        Engine::EngineLogger::LogErrorFormat("group exists {0}", groupId);
        return;
    }
    m_Groups.emplace(groupId, std::move(info));
}

void SimpleState::AddOrSetStateInfo(StatePtr info) {
    if (!info) return;
    for (StatePtr& s : states) {
        if (s && s->id == info->id) {
            s = std::move(info);
            return;
        }
    }
    states.push_back(std::move(info));
}

void SimpleState::Clear() {
    currentState.reset();
    payload.Reset();
}

bool SimpleState::FireState(int id) {
    StatePtr target = FindStateInfo(id);
    if (!target) return false;  // an unknown id is refused, not a transition to nothing
    return FireState(target);
}

bool SimpleState::FireState(const StatePtr& state) {
    // The guard is asked only when there is a state to leave; the first transition goes through
    // without it.
    if (m_Stater && currentState) {
        if (!state || !m_Stater->CanTransition(currentState.get(), state.get())) return false;
    }
    if (!state) return false;
    const StatePtr target = state;  // a callback may fire again and replace headState
    headState = target;
    GoTo(target);
    payload.Reset();
    headState.reset();
    return true;
}

void SimpleState::GoTo(const StatePtr& target) {
    // With restart set, which is the default, firing the current state again runs its exit and
    // enter callbacks in full. Without it only the timer and the completed flag go back.
    if (!payload.restart && target == currentState) {
        target->timer = 0;
        target->isCompleted = false;
        return;
    }
    const StatePtr previous = currentState;
    const bool bGroupChanged = previous && previous->group != target->group;
    if (previous) {
        previous->token.reset();
        previous->isCompleted = false;
        if (previous->onExit) previous->onExit();
        if (bGroupChanged)
            if (StateGroupInfo* g = FindGroup(previous->group); g && g->onExit) g->onExit();
        // A nested FireState clears headState when it ends, so the mismatch shows that the machine
        // has already moved and this older transition must not overwrite it.
        if (headState != target) return;  // an exit callback started another transition
    }
    // Both pointers change before onEnter, so callbacks that query the machine see the new state.
    lastState = previous;
    currentState = target;
    target->token = payload.token;
    target->isCompleted = false;
    target->timer = 0;
    if (target->onEnter) target->onEnter();
    if (previous && bGroupChanged)
        if (StateGroupInfo* g = FindGroup(target->group); g && g->onEnter) g->onEnter();
    OnStateChange(target->id);
    if (onStateChange) onStateChange(lastState, target);
    if (payload.updateNow && target->onUpdate) target->onUpdate(m_DeltaTime);
}

void SimpleState::StartState(int id, std::shared_ptr<void> token) {
    payload.token = std::move(token);
    FireState(id);
}

// Completes even a persistent state, but does not follow exitWhenComplete as Complete does.
void SimpleState::CompleteState(int /*name*/, std::shared_ptr<void> /*token*/) {
    if (!currentState) return;
    const StatePtr state = currentState;
    state->token = payload.token;
    state->isCompleted = true;
    if (state->onComplete) state->onComplete();
    payload.Reset();
}

void SimpleState::Restart() {
    if (!currentState) return;
    const StatePtr state = currentState;
    state->isCompleted = false;
    state->timer = 0;
    if (state->onEnter) state->onEnter();
}

void SimpleState::Update(float deltaTime) {
    if (!currentState) return;
    m_DeltaTime = deltaTime;
    const StatePtr state = currentState;  // callbacks may change the current state
    if (state->length < 0) {
        if (state->onUpdate) state->onUpdate(deltaTime);
        return;
    }
    if (state->isCompleted) return;
    // Tested before time is added: with length 1 and steps of 0.5, two calls run onUpdate and the
    // third completes the state without it.
    if (state->timer >= state->length) {
        Complete(state);
        return;
    }
    if (state->onUpdate) state->onUpdate(deltaTime);
    state->timer += deltaTime;
}

void SimpleState::Complete(const StatePtr& state) {
    if (state != currentState) return;
    state->isCompleted = true;
    if (state->onComplete) state->onComplete();
    // If onComplete has already moved the machine elsewhere, that choice stands and nextState is
    // not fired.
    if (state->exitWhenComplete && state == currentState) FireState(nextState);
}

}  // namespace Morvane::UI
