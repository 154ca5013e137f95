#include "actors/SkillFootIndicator.h"

#include "core/RunReport.h"

namespace Engine {

// The pause keeps the ring as it is (colour, spin, type); a run that reconnects shows here that
// the ring was still there for the pawn to go on with.
void SkillFootIndicator::ResetWhenPaused() { RunReport::Instance().Count("readiness ring kept over a pause"); }

}  // namespace Engine
