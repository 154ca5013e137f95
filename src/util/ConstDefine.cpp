#include "util/ConstDefine.h"

#include "platform/engine/Shader.h"

namespace Engine {

// The registry behind PropertyToID is built on first call, so asking it during static
// initialisation is safe.
const int ConstDefine::TINT_COLOR_ID = Platform::Shader::PropertyToID("_TintColor");
const int ConstDefine::COLOR_ID = Platform::Shader::PropertyToID("_Color");

}  // namespace Engine
