#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/engine/Quaternion.h"
#include "world/MapActor.h"

namespace Engine {

struct MaskData;

// Water: a container without a model of its own that places four quarter tiles, each chosen
// and turned by the water around it (fill, outer corner, middle, inner corner).
class MapMultiActor : public MapActor {
public:
    static const Platform::Quaternion degree_90, degree_180, degree_270;  // about the up axis: 90, 180, -90
    static constexpr const char* kName = "MapMultiActor";

    void BeginPlay() override;  // no model and no ticking: only the life-cycle flags
    void Destroyed() override;
    void Dispose() override;
    bool ShouldDestroyWhenPaused() const override { return false; }
    // False, placing nothing, when paths does not hold the four tile assets.
    bool Init(const MaskData& grid, int nIndex, const std::vector<std::string>& paths);
    MapActor* SetupWater(const MaskData& grid, int nMapIndex, const std::vector<std::string>& paths, int nQuarter, Face face);
    MapActor* Tile(int nQuarter) const;

private:
    std::array<ActorHandle, 4> actors;  // the quarter tiles: north-west, north-east, south-west, south-east
};

}  // namespace Engine
