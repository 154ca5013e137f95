#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"

namespace Platform {

class Animator;

// A behaviour attached to a state of an animator's controller: the engine calls it when the
// state is entered. Each animator holds its own copies, as each engine animator instantiates
// its controller's behaviours.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual std::shared_ptr<StateMachineBehaviour> Clone() const = 0;
    virtual const char* TypeName() const = 0;
    virtual void OnStateEnter(Animator* /*pAnimator*/) {}
};

// One state of an animator's controller. The first state of a controller is its default.
struct AnimatorState {
    std::string strName;
    std::string strTrigger;      // the trigger whose transition enters it; empty: none does
    std::string strExitTrigger;  // the trigger that leaves it for the default state ("stopStun")
    float fLength = 0;           // seconds until it goes back to the default state; 0: stays
    std::vector<AnimationEvent> lstEvents;  // in time order
    std::vector<std::shared_ptr<StateMachineBehaviour>> lstBehaviours;
};

// When an animator evaluates: always, or only while one of its renderers is visible.
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

// The engine animator of a model: trigger, bool and float parameters by name hash, and the
// evaluations it was asked for. Without a controller (no states) a trigger stays pending from
// SetTrigger until ResetTrigger or the next Update(float), which consumes every pending trigger
// the way a transition would. With a controller (from the model's record) the animator also
// evaluates once per frame, as the engine's does: a pending trigger that a state's transition
// uses is consumed and enters that state (its behaviours are told, its events fire as its time
// passes them, and at its length it goes back to the default state); a trigger no transition
// uses stays pending, as on the engine. While recording is on, the latest parameter writes (kMaxEvents of them) are
// recorded in order so tests can read what the game asked of the animator; the record reuses its
// slots, so a steady stream of writes neither grows memory nor allocates. Main thread only.
class Animator final : public ComponentT<Animator> {
public:
    struct Event {
        std::string strKind;  // "SetTrigger", "ResetTrigger", "SetBool", "SetFloat", "Update"
        std::string strName;  // parameter name ("" for Update)
        float fValue = 0;     // bool as 0/1, float value, Update's delta
    };

    Animator() = default;
    // A copy for Instantiate: the parameters, culling and controller, with behaviours of its own;
    // nothing pending, played or recorded.
    Animator(const Animator& other);

    // Stable for the process; same name, same hash. FNV-1a: cheap, stable across runs, good
    // enough to key a handful of parameters, and known when compiling for a literal name.
    static constexpr int StringToHash(std::string_view strName) {
        uint32_t nHash = 2166136261u;
        for (char c : strName) {
            nHash ^= static_cast<uint8_t>(c);
            nHash *= 16777619u;
        }
        return static_cast<int>(nHash);
    }

    void SetTrigger(std::string_view strName);
    void ResetTrigger(std::string_view strName);
    void SetBool(std::string_view strName, bool bValue);
    bool GetBool(std::string_view strName) const;  // a trigger reads true while pending
    void SetFloat(std::string_view strName, float fValue);
    // Every pawn writes its walk's floats each frame: a float the animator holds in itself is
    // written here without a call (recording, or a float kept apart, takes the slow way).
    void SetFloat(int nHash, float fValue) {
        if (!s_bRecording) {
            for (uint8_t i = 0; i < m_hot.nInlineFloats; ++i) {
                if (m_aInlineFloats[i].first == nHash) {
                    m_aInlineFloats[i].second = fValue;
                    return;
                }
            }
        }
        SetFloatSlow(nHash, fValue);
    }
    // Three floats at once, as SetFloat one after the other would write them: the walk's three,
    // which a pawn's first writes put in the held slots in this order, go in without a search.
    void SetFloats(int nHash0, float f0, int nHash1, float f1, int nHash2, float f2) {
        if (!s_bRecording && m_hot.nInlineFloats == kInlineFloats && m_aInlineFloats[0].first == nHash0 &&
            m_aInlineFloats[1].first == nHash1 && m_aInlineFloats[2].first == nHash2) {
            m_aInlineFloats[0].second = f0;
            m_aInlineFloats[1].second = f1;
            m_aInlineFloats[2].second = f2;
            return;
        }
        SetFloat(nHash0, f0);
        SetFloat(nHash1, f1);
        SetFloat(nHash2, f2);
    }
    float GetFloat(std::string_view strName) const { return GetFloat(StringToHash(strName)); }
    float GetFloat(int nHash) const;  // 0 when never set
    bool IsTriggerPending(std::string_view strName) const;

    AnimatorCullingMode cullingMode() const { return m_eCulling; }
    void SetCullingMode(AnimatorCullingMode eMode) { m_eCulling = eMode; }
    // Evaluates once: the controller's transitions and time, then consumes the pending triggers
    // left (each recorded as a played trigger).
    void Update(float fDeltaTime);
    // Only an animator with a controller has anything to do in a frame.
    bool HasFrameCalls() const override { return m_hot.bHasStates; }

    // -- controller --
    void SetStates(std::vector<AnimatorState> lstStates);  // the first is the default; restarts it
    bool HasController() const { return m_hot.bHasStates; }
    const std::vector<AnimatorState>& States() const { return m_lstStates; }
    // The state playing, or null before the first evaluation and without a controller.
    const AnimatorState* CurrentState() const;
    // Seconds in the current state. A resting animator (below) works it out when asked, from the
    // exact clock: the same as the frames' sum but for rounding.
    float StateTime() const { return m_hot.bResting ? RestingTime() : m_hot.fStateTime; }

    // -- recording, for tests --
    // Off unless a test switches it on: every write would otherwise move the animator's ring on,
    // and in a battle of many pawns each frame's writes then land on lines no cache still holds.
    static void SetRecording(bool bOn) { s_bRecording = bOn; }
    static bool Recording() { return s_bRecording; }
    static constexpr size_t kMaxEvents = 256;  // older writes are forgotten
    std::vector<Event> Events() const;         // oldest first
    const std::vector<std::string>& PlayedTriggers() const { return m_lstPlayed; }
    AnimatorCullingMode LastUpdateCulling() const { return m_eLastUpdateCulling; }
    void ClearEvents() {
        m_nEvents = 0;
        m_lstPlayed.clear();
    }

    const char* TypeName() const override { return "Animator"; }

protected:
    // The frame's evaluation. In a state with nothing due (no event ahead, no end) and nothing
    // pending, the frame would only move the state's time on: the animator then rests, left out
    // of the frame's walk, until a trigger, new states, an evaluation asked for, or its
    // disabling wakes it. A battle's animators stand in their idle state most of the time.
    void Update() override;
    void OnDisable() override { Wake(); }  // a disabled animator's time stands still

private:
    // Rests from the frame's walk (see Update); Wake puts it back with its time brought up to now
    // (this frame's included), which the frame's evaluation, if it still comes in this frame,
    // does not add again.
    void Rest();
    void Wake();
    float RestingTime() const;
    static inline bool s_bRecording = false;
    void SetFloatSlow(int nHash, float fValue);
    void PutFloat(int nHash, float fValue);
    // The frame's step when it only moves the state's time on; false: Evaluate must run.
    bool QuietStep(float fDeltaTime);
    // bStepped: the state's time already holds this frame's (woken in the frame): only a state
    // entered now is stepped.
    void Evaluate(float fDeltaTime, bool bRecordPlayed, bool bStepped = false);
    void SyncPending() { m_hot.bPending = !m_lstPending.empty(); }
    void ReserveParams();  // the bools' and pending triggers' room, once there is a controller
    void EnterState(int nState);
    void FireEvents(float fFrom, float fTo, bool bFromInclusive);
    // A written slot of the record. Kept small and free of strings: every pawn writes a few each
    // frame, and a ring of string pairs spread those writes over tens of kilobytes per animator.
    struct Slot {
        const char* szKind = "";  // one of the literals above
        float fValue = 0;
        int32_t nName = kNoName;  // index into m_lstNames, or kNoName / kByHash
        int32_t nHash = 0;        // the parameter's hash when nName is kByHash
    };
    static constexpr int32_t kNoName = -1;
    static constexpr int32_t kByHash = -2;
    void Record(const char* szKind, std::string_view strName, float fValue);
    void RecordByHash(const char* szKind, int nHash, float fValue);
    Slot& NextSlot();
    int32_t NameIndex(std::string_view strName);

    // The state time of the next event or end of the current state; worked out when first
    // needed after anything but a quiet step.
    float NextDue() const;

    // What every frame's quiet step reads and writes, and the walk's floats that every pawn
    // writes, together and first: in a battle of many pawns each further line of an animator
    // that a frame touches is one more read from memory.
    struct Hot {
        float fStateTime = 0;
        float fNextDue = 0;        // NextDue(), while bNextDueKnown
        int32_t nState = -1;       // index of the current state; -1: not yet entered
        uint8_t nInlineFloats = 0;  // used entries of m_aInlineFloats
        bool bHasStates = false;   // !m_lstStates.empty()
        bool bPending = false;     // !m_lstPending.empty()
        bool bNextDueKnown = false;
        bool bStateFresh = false;  // entered since the last time step: events at 0 fire
        bool bResting = false;     // left out of the frame's walk; fStateTime is as it rested
        bool bWoken = false;       // woken in frame m_nWokeFrame, its time brought up to it
    };
    Hot m_hot;
    // A handful of parameters per model: a flat list reads faster than a tree. The first few
    // floats (the walk's three, written by every pawn every frame) sit right behind the hot
    // block, in the line the frame's step loads anyway, rather than in a block of their own.
    static constexpr uint8_t kInlineFloats = 3;
    std::pair<int, float> m_aInlineFloats[kInlineFloats] = {};  // the first m_hot.nInlineFloats are used
    std::vector<std::pair<int, float>> m_lstMoreFloats;         // past the first kInlineFloats names
    const float* FindFloat(int nHash) const;
    std::vector<AnimatorState> m_lstStates;  // the controller; a clone copies its behaviours
    std::vector<std::string> m_lstPending;   // fired and not yet consumed, in firing order
    std::vector<std::pair<int, bool>> m_lstBools;
    AnimatorCullingMode m_eCulling = AnimatorCullingMode::CullUpdateTransforms;
    AnimatorCullingMode m_eLastUpdateCulling = AnimatorCullingMode::AlwaysAnimate;
    std::vector<Slot> m_lstEvents;       // a ring of up to kMaxEvents slots
    std::vector<std::string> m_lstNames;  // the names the slots refer to; trimmed to those in use when it grows
    size_t m_nNextEvent = 0;         // the slot the next write goes to
    size_t m_nEvents = 0;            // writes held, at most kMaxEvents
    std::vector<std::string> m_lstPlayed;  // triggers consumed by Update, in order (the last kMaxEvents)
    double m_fRestClock = 0;      // Time::exactTime when it rested
    int64_t m_nWokeFrame = -1;    // Time::frameCount when it woke, while m_hot.bWoken
};

}  // namespace Platform
