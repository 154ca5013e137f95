#pragma once
#include <nlohmann/json.hpp>

namespace NetDriver {

// Lobby messages are JSON objects whose key order is part of the wire form (the schema encoder
// writes fields in key order), so the ordered variant is used throughout.
using Json = nlohmann::ordered_json;

}  // namespace NetDriver
