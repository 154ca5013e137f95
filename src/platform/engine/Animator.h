#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"

namespace Platform {

// When an animator evaluates: always, or only while one of its renderers is visible.
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

// The engine animator of a model: trigger, bool and float parameters by name hash, and the
// evaluations it was asked for. There is no state machine here: a trigger stays pending from
// SetTrigger until ResetTrigger or the next Update, which consumes every pending trigger the way
// a transition would. While recording is on, the latest parameter writes (kMaxEvents of them) are
// recorded in order so tests can read what the game asked of the animator; the record reuses its
// slots, so a steady stream of writes neither grows memory nor allocates. Main thread only.
class Animator final : public ComponentT<Animator> {
public:
    struct Event {
        std::string strKind;  // "SetTrigger", "ResetTrigger", "SetBool", "SetFloat", "Update"
        std::string strName;  // parameter name ("" for Update)
        float fValue = 0;     // bool as 0/1, float value, Update's delta
    };

    static int StringToHash(std::string_view strName);  // stable for the process; same name, same hash

    void SetTrigger(std::string_view strName);
    void ResetTrigger(std::string_view strName);
    void SetBool(std::string_view strName, bool bValue);
    bool GetBool(std::string_view strName) const;  // a trigger reads true while pending
    void SetFloat(std::string_view strName, float fValue);
    void SetFloat(int nHash, float fValue);
    float GetFloat(std::string_view strName) const { return GetFloat(StringToHash(strName)); }
    float GetFloat(int nHash) const;  // 0 when never set
    bool IsTriggerPending(std::string_view strName) const;

    AnimatorCullingMode cullingMode() const { return m_eCulling; }
    void SetCullingMode(AnimatorCullingMode eMode) { m_eCulling = eMode; }
    // Evaluates once: consumes the pending triggers (each recorded as a played trigger).
    void Update(float fDeltaTime);
    // Its owner drives Update(float); the frame has nothing to call (the class is final, and this
    // Update hides the frame's, which ComponentT would read as an override).
    bool HasFrameCalls() const override { return false; }

    // -- recording, for tests --
    // Off unless a test switches it on: every write would otherwise move the animator's ring on,
    // and in a battle of many pawns each frame's writes then land on lines no cache still holds.
    static void SetRecording(bool bOn);
    static bool Recording();
    static constexpr size_t kMaxEvents = 256;  // older writes are forgotten
    std::vector<Event> Events() const;         // oldest first
    const std::vector<std::string>& PlayedTriggers() const { return m_lstPlayed; }
    AnimatorCullingMode LastUpdateCulling() const { return m_eLastUpdateCulling; }
    void ClearEvents() {
        m_nEvents = 0;
        m_lstPlayed.clear();
    }

    const char* TypeName() const override { return "Animator"; }

private:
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

    // A handful of parameters per model: a flat list reads faster than a tree.
    std::vector<std::pair<int, bool>> m_lstBools;
    std::vector<std::pair<int, float>> m_lstFloats;
    std::vector<std::string> m_lstPending;  // fired and not yet consumed, in firing order
    AnimatorCullingMode m_eCulling = AnimatorCullingMode::CullUpdateTransforms;
    AnimatorCullingMode m_eLastUpdateCulling = AnimatorCullingMode::AlwaysAnimate;
    std::vector<Slot> m_lstEvents;       // a ring of up to kMaxEvents slots
    std::vector<std::string> m_lstNames;  // the names the slots refer to; trimmed to those in use when it grows
    size_t m_nNextEvent = 0;         // the slot the next write goes to
    size_t m_nEvents = 0;            // writes held, at most kMaxEvents
    std::vector<std::string> m_lstPlayed;  // triggers consumed by Update, in order (the last kMaxEvents)
};

}  // namespace Platform
