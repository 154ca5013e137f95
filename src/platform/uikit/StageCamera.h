#pragma once

namespace Platform {
class Camera;
}

namespace Platform::UI {

// The camera the interface is seen through: orthographic, looking along +z at the interface
// plane, one screen pixel being Stage::unitsPerPixel() world units, and the screen's top-left
// corner at the world origin (interface y grows downwards, world y upwards). Made on first use
// on a persistent host object and fitted to the root's screen size on every call, so a resize
// needs no listener. Main thread only.
class StageCamera {
public:
    static Camera* main();  // never null: a destroyed camera is made again
};

}  // namespace Platform::UI
