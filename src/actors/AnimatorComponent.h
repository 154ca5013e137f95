#pragma once
#include <memory>
#include <string>

namespace Platform { class Animator; class Component; }

namespace Engine {

// Wraps the engine animator of a character's model. Keeps triggers from piling up: a trigger
// that was fired and not yet consumed is withdrawn before the next request. The animator
// belongs to the model; this only refers to it. Main thread only.
class AnimatorComponent {
public:
    static const int hashVelocity;   // "Velocity"
    static const int hashVelocityX;  // "VelocityX"
    static const int hashVelocityY;  // "VelocityY"

    explicit AnimatorComponent(Platform::Animator* pAnimator) { SetAnimator(pAnimator); }

    void SetAnimator(Platform::Animator* pAnimator);  // a new model
    Platform::Animator* GetAnimator() const;          // null once the model's animator is gone
    void Tick(float /*fDeltaSeconds*/) {}
    void SetVelocity(float fV, float fVX, float fVY);
    // Nothing on a missing, inactive or disabled animator.
    void Trigger(const std::string& strAnim);
    // Ends a looping animation through its "stop" transition ("stop" + strAnim).
    void StopTrigger(const std::string& strAnim);
    // Also sets an inactive animator.
    void SetBool(const std::string& strAnim, bool bValue);
    // Withdraws the last trigger while it is pending; the name is kept.
    void Reset();
    // One evaluation at the current frame time, also when the model is off screen, so that a
    // revived character has the right pose at once.
    void SimulateAnimator();
    const std::string& LastTriggerName() const { return m_strLastTriggerName; }

private:
    bool IsPending(const std::string& strName) const;
    void WithdrawLastPending();

    Platform::Animator* m_pAnimator = nullptr;  // the model's; valid while m_wpAnimator is
    std::weak_ptr<Platform::Component> m_wpAnimator;
    std::string m_strLastTriggerName;           // fired last; empty after a bool request
};

}  // namespace Engine
