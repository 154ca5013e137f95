#pragma once
#include <string>
#include <string_view>

namespace Platform {

// Registers with ComponentRegistry the factories of the engine's own component types that model
// records name: "Animator" (its controller's states, with their events and behaviours),
// "Animation" (clips with curves), "Renderer", "MeshRenderer" and "LineRenderer" (materials
// written in the record), "MeshFilter" and "Image". Once per process; later calls do nothing.
//
// Record forms (all keys optional):
//   Renderer: {"materials": [{"name", "shader", "renderQueue", "floats", "colors", "keywords"}]}
//   Animator: {"culling": 0..2, "states": [{"name", "trigger", "exit", "length",
//              "events": [{"time", "function", "int", "float", "string"}],
//              "behaviours": [{"type": T, ...}]}]}
//   Animation: {"playAutomatically": true, "clips": [{"name", "length", "loop",
//               "curves": [{"component", "field", "keys": [[time, value], ...], "smooth": true}]}]}
//   Image: {"color": [r, g, b, a]}
void RegisterEngineComponents();

}  // namespace Platform
