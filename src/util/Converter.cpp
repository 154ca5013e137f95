#include "util/Converter.h"

namespace Util {

Platform::Quaternion Converter::QuatFromServer(float fRadian) {
    // 57.29578 is the single-precision 180 / pi the server side rounds with.
    return Platform::Quaternion::AngleAxis(90.f - fRadian * 57.29578f, Platform::Vector3::up);
}

}  // namespace Util
