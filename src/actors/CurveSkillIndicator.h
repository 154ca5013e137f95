#pragma once
#include "actors/SkillIndicator.h"

namespace Engine {

// The curved double and triple arrows: placed, turned and coloured as every indicator, and never
// masked, whatever block mode the skill row gives.
class CurveSkillIndicator : public SkillIndicator {};

}  // namespace Engine
