#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Morvane::UI {

// One state of a SimpleState machine. A negative length is persistent: it never completes.
struct StateInfo {
    int id = 0;
    int group = 0;
    float length = -1;        // seconds
    float timer = 0;          // seconds in the state
    std::shared_ptr<void> payload;
    std::shared_ptr<void> token;
    bool isCompleted = false;
    bool exitWhenComplete = false;
    std::function<void()> onEnter;
    std::function<void(float delta)> onUpdate;
    std::function<void()> onComplete;
    std::function<void()> onExit;
};

struct StateGroupInfo {
    int group = 0;
    std::shared_ptr<void> payload;
    std::function<void()> onEnter;
    std::function<void()> onExit;
};

// The options of the next transition; reset after each one.
struct StatePayload {
    bool updateNow = false;
    std::shared_ptr<void> token;
    intptr_t data = 0;
    float timeLength = 0;
    bool restart = true;
    bool allowNullState = false;
    void Reset() {
        token.reset();
        updateNow = false;
        restart = true;
        allowNullState = false;
    }
};

class IState {
public:
    virtual ~IState() = default;
    virtual bool CanTransition(const StateInfo* currState, const StateInfo* nextState) = 0;
};

// A small state machine for interface flows: states with groups, timed completion, and a guard.
// States are owned by the machine (shared, so a callback may keep one). Main thread only.
class SimpleState {
public:
    using StatePtr = std::shared_ptr<StateInfo>;

    explicit SimpleState(int count = 4) { states.reserve(static_cast<size_t>(count)); }
    SimpleState(IState* stater, int count) : SimpleState(count) { m_Stater = stater; }
    virtual ~SimpleState() = default;

    // -- queries: false, 0 or null without a current state --
    int getId() const { return currentState ? currentState->id : 0; }
    bool IsState(int id) const { return currentState && currentState->id == id; }
    bool IsState(const std::vector<int>& ids) const;
    bool IsGroup(int group) const { return currentState && currentState->group == group; }
    bool IsStateBit(int mask) const { return currentState && (currentState->id & mask) != 0; }
    bool IsDefault() const { return currentState && defaultState && currentState->id == defaultState->id; }
    bool IsPersist() const { return currentState && currentState->length < 0; }
    bool IsComplete() const { return currentState && currentState->isCompleted; }
    bool LastIs(int id) const { return lastState && lastState->id == id; }
    bool HeadIs(int id) const { return headState && headState->id == id; }
    bool LastGroupIs(int groupId) const;
    StateGroupInfo* FindGroup(int groupId);
    std::shared_ptr<void> GetToken() const { return currentState ? currentState->token : nullptr; }
    StatePtr FindStateInfo(int id) const;
    void SetStateInfo(int id, StatePtr info);  // replaces the first state with that id, else nothing

    // -- building --
    void AddState(StatePtr info);  // a second state of the same id: "add state exist:" + id
    StatePtr AddState(int id);     // a new persistent state
    void AddDefaultState(StatePtr info);
    void SetFirstAsDefault();
    void AddGroup(int groupId, StateGroupInfo info);  // a second one: "group exists {0}"
    void AddOrSetStateInfo(StatePtr info);
    void Clear();

    // -- running --
    bool FireState(const StatePtr& state);
    bool FireState(int id);  // false for an id no state has
    void StartState(int id, std::shared_ptr<void> token);
    void CompleteState(int name, std::shared_ptr<void> token);
    void Restart();
    void Update(float deltaTime);

    StatePtr currentState, defaultState, lastState, nextState, headState;
    std::vector<StatePtr> states;
    StatePayload payload;
    std::function<void(const StatePtr& last, const StatePtr& current)> onStateChange;

protected:
    virtual void OnStateChange(int /*stateId*/) {}

private:
    void GoTo(const StatePtr& target);
    void Complete(const StatePtr& state);

    float m_DeltaTime = 0;
    IState* m_Stater = nullptr;  // not owned; outlives the machine
    std::map<int, StateGroupInfo> m_Groups;
};

}  // namespace Morvane::UI
