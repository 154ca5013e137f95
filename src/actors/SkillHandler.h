#pragma once

namespace Engine {

class Controller;

// Plays a participant's skills in phases (effects, sounds, camera shakes). Owned by its
// controller. This is the part the controller's life cycle needs; the phases come with skill
// playback. Main thread only.
class SkillHandler {
public:
    explicit SkillHandler(Controller* pOwner) : m_pOwner(pOwner) {}
    // Ends every playing skill slot (a paused world).
    // TODO: no slot plays before skill playback lands, so there is nothing to end yet.
    void Reset() {}
    void Dispose() {}
    Controller* Owner() const { return m_pOwner; }

private:
    Controller* m_pOwner;  // owns us
};

}  // namespace Engine
