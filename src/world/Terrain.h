#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector2.h"
#include "platform/engine/Vector3.h"
#include "util/TPooledValueList.h"
#include "world/MaskData.h"
#include "world/TerrainCellSet.h"

namespace Platform { class Asset; class Mesh; class SceneObject; }

namespace Engine {

class CombinedMesh;
class MapActor;
class TimerManager;
class World;

// How an aiming line marks the map elements in its way.
enum class BLOCKBYMAPACTOR_LINEMODE : int { NONE = 0, NORMAL = 1, INDEPENDENT = 2 };

// The map of one battle world: the cell grid from the mask file with one map element per
// non-empty cell, the friendly view counts of grass cells and their fades, the safe-area smog,
// the distance field of the tutorial's movement, and the spatial queries of the battle.
// Position queries take a cell as one world unit (they do not divide by the tile size); only the
// placement of elements, the line search and the smog multiply by it. Owned by its world,
// created at InitWorld, ticked after the actors, disposed at Cleanup. Main thread only.
class Terrain {
public:
    static constexpr int16_t version = 1;                // the mask version
    static constexpr float CREATE_SMOG_INTERVAL = 2.0f;  // seconds between the ring and the static fill
    static const int Multiplier[4][8];                   // octant transforms of the sector search

    // Inclusive cell bounds; y stands for the grid row z.
    struct MapRect {
        int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        MapRect() = default;
        // pos already in cell coordinates (position - corner - 0.5); clamped to the grid.
        MapRect(const Platform::Vector3& pos, const MaskData& grid, float fRange);
        // Bounding cells of the first nCount points, clamped to the grid (an empty rect when the
        // points miss it: xmin > xmax).
        MapRect(const Platform::Vector2* pPos, int nCount, const MaskData& grid);
        static bool Equal(const MapRect& lh, const MapRect& rh) {
            return lh.xmin == rh.xmin && lh.ymin == rh.ymin && lh.xmax == rh.xmax && lh.ymax == rh.ymax;
        }
        bool Contains(int x, int z) const { return xmin <= x && x <= xmax && ymin <= z && z <= ymax; }
    };

    // How the terrain asks for its assets (terrain model, shadow meshes, shadow material):
    // load kind, bundle name, and the completion, which gets the asset or null. The default asks
    // the model manager and gives the bundle back after the completion.
    using AssetDone = std::function<void(const std::shared_ptr<Platform::Asset>& pAsset)>;
    using AssetRequester = std::function<void(int nType, const std::string& strBundle, AssetDone fnDone)>;
    // How map sounds reach the sound manager: sound id, looping forced off.
    using SoundPlayer = std::function<void(int nSoundID, bool bForceNotLoop)>;

    explicit Terrain(World* pWorld);
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // -- life cycle --
    void Load(const std::string& strPath);  // the terrain model, under the world's terrain root
    // Parses the mask; only a valid file replaces the grid (old elements destroyed, new ones
    // built). False, with one log line, and the old grid kept, otherwise.
    bool LoadMask(const uint8_t* pData, size_t nLength);
    bool LoadMask(const std::vector<uint8_t>& data) { return LoadMask(data.data(), data.size()); }
    // The distance field; it must match the grid (W, H = width + 2, height + 2). False and the
    // field unchanged otherwise.
    bool LoadSDF(const uint8_t* pData, size_t nLength);
    bool LoadSDF(const std::vector<uint8_t>& data) { return LoadSDF(data.data(), data.size()); }
    void ClearAllModel();
    void Tick(float fDeltaSeconds);
    void Dispose();

    // -- grid --
    bool HasGrid() const { return m_pMaskData != nullptr; }
    const MaskData* GetMaskData() const { return m_pMaskData.get(); }
    float HorizonHeight() const { return 0.f; }
    Platform::Vector2 LeftBottom() const;  // zero without grid
    Platform::Vector2 RightTop() const;
    float tileSize() const;                // 1 without grid
    int Width() const;
    int Height() const;
    Platform::Vector2 Size() const { return Platform::Vector2(static_cast<float>(Width()), static_cast<float>(Height())); }
    Platform::Vector3 IndexToPosition(int nIndex) const;  // the cell centre; zero outside the grid
    // (x, z) of a world position: round(position - corner - 0.5), halves to even.
    bool PositionToCell(const Platform::Vector3& pos, int& x, int& z) const;
    const MaskUnit* GetUnit(int nIndex) const;  // null outside the grid
    uint8_t GetBrushType(int nIndex) const;     // 255 outside the grid
    bool IsWater(int nIndex) const;
    bool IsGadget(int nIndex) const;
    bool IsWallOrGadgetInIndex(int nIndex) const;
    bool IsCanWalk(const Platform::Vector3& pos) const;
    bool IsGrassInPosition(const Platform::Vector3& pos) const;
    bool IsWallOrGadgetInPosition(const Platform::Vector3& pos) const;
    bool IsInTeamateActorView(const Platform::Vector3& pos) const;

    // -- circle, line and sector queries --
    std::vector<int> GetCanDestroyMapUnit(const Platform::Vector3& pos, float fRadius) const;  // empty: none
    // The elements of the last call, kept for the next: a pawn asks each frame it moves.
    const std::vector<MapActor*>& GetCanBlockBulletMapActor(const Platform::Vector3& pos, float fRadius);
    int GetCanNotWorkMaskUnit(const Platform::Vector3& pos, float fRadius) const;  // -1: none
    void FindMapActorsByLine(const Platform::Vector3& position, const Platform::Vector3& forward, float fLength,
                             float fSize, int nMode);
    void FindMapActorsBySector(const Platform::Vector3& position, const Platform::Vector3& forward, float fAngle,
                               float fRadius);
    const TerrainCellSet& FoundActors() const { return foundActors; }

    // -- friendly views and grass fading --
    void OnTeamateActorMove(int nId, const Platform::Vector3& position, float fViewDistance);
    void OnTeamateActorRemove(int nId);
    const Util::TPooledValueList<int>& IncrAlphaList() const { return incrAlphaList; }
    const Util::TPooledValueList<int>& DecrAlphaList() const { return decrAlphaList; }

    // -- map changes --
    void SetFace(const Platform::Quaternion& rotation);
    const Platform::Quaternion& ActorFace() const { return actorFace; }
    void RemoveMask(uint32_t x, uint32_t y);
    void RemoveMask(int nIndex);
    void CreateMapEffectWithSmog(float fLeft, float fRight, float fTop, float fBottom);
    // Fills the world's pool with every smog unit the loaded map can show at once, their models
    // on the way: a safe area drawn in mid-battle then makes none. Once per map; nothing without one.
    void PreloadSmog();
    // The last safe area taken by CreateMapEffectWithSmog (left, right, top, bottom), bounded to
    // the map, for the log viewer and tests; empty until one was taken.
    struct SafeArea { float fLeft = 0, fRight = 0, fTop = 0, fBottom = 0; };
    const std::optional<SafeArea>& LastSafeArea() const { return m_lastSafeArea; }

    // -- shadows (map actors) --
    int AddShadow(MapActor* pActor, const std::shared_ptr<Platform::Mesh>& pMesh);  // slot, or -1
    void RemoveShadow(int nSlot);
    void OnLoadShadowDone(MapActor* pActor, const std::shared_ptr<Platform::Asset>& pAsset);
    void OnLoadShadowMatDone(const std::shared_ptr<Platform::Asset>& pAsset);
    CombinedMesh* GetShadowMesh() const { return shadowMesh.get(); }
    Platform::SceneObject* TerrainObject() const;

    // -- distance field and walkable search --
    float GetSDF(int x, int y) const;
    float Sample(const Platform::Vector3& pos);
    Platform::Vector3 Gradient(const Platform::Vector3& pos);
    Platform::Vector3 GetValidPostionBySDF(const Platform::Vector3& pos, const Platform::Vector3& dir, float fSpeed);
    static uint8_t FloatToByte(float fValue);
    void RecalcSDF();
    Platform::Vector3 GetValidPostionWithClose(const Platform::Vector3& newPos, const Platform::Vector3& posLast) const;
    const std::vector<uint8_t>& SDF() const { return sdf; }
    float playerRadius = 0.4f;  // clearance a moving player keeps, world units

    // -- services (the managers plug in here; tests give their own) --
    static void SetDefaultAssetRequester(AssetRequester fn);
    void SetAssetRequester(AssetRequester fn) { m_fnAssetRequester = std::move(fn); }
    // One asset through the terrain's requester (the aiming masks' material too); the completion
    // is dropped once the terrain is gone.
    void RequestAsset(int nType, const std::string& strBundle, AssetDone fnDone);
    static void SetSoundPlayer(SoundPlayer fn);
    static void PlaySound(int nSoundID, bool bForceNotLoop);
    static TimerManager* Timers();  // the game instance's, or the test's
    static void SetTimerManagerForTest(TimerManager* pTimers);
    World* GetWorld() const { return m_pWorld; }

private:
    MaskUnit* Unit(int nIndex);
    MapActor* BuildElement(int nIndex);
    void RectAddRef(const MapRect& rect);
    void RectSubRef(const MapRect& rect);
    void RectAddRefRange(int x0, int x1, int z0, int z1);
    void RectSubRefRange(int x0, int x1, int z0, int z1);
    void DecrTransparency(int nIndex);
    void IncrTransparency(int nIndex);
    static bool IsCrossMapActorsByLine(const Platform::Vector2& s, const Platform::Vector2& e, float x0, float y0,
                                       float x1, float y1);
    void CastLight(float a, float b, int nRow, float fStartSlope, float fEndSlope, int xx, int xy, int yx, int yy);
    bool IsBlocker(int gx, int gz) const;
    void CreateSmogDiffuse(int ltx, int lty, int rbx, int rby, float fOffset);
    void CreateSmog();
    MapActor* SpawnSmog(float x, float z);
    bool EnsureSDF();  // builds the field from the grid when none was loaded

    World* m_pWorld;                                  // the owning world
    Platform::SceneObject* terrainObj = nullptr;      // the instantiated terrain model
    std::weak_ptr<Platform::SceneObject> m_wpTerrainObj;
    std::unique_ptr<MaskData> m_pMaskData;            // null until a mask is loaded
    std::unique_ptr<CombinedMesh> shadowMesh;         // every element's shadow in one mesh
    Platform::Quaternion actorFace = Platform::Quaternion::identity;  // facing of elements and remains
    Util::TPooledValueList<int> incrAlphaList{32, -1};  // grass cells fading in (becoming opaque)
    Util::TPooledValueList<int> decrAlphaList{32, -1};  // grass cells fading out
    std::unordered_map<std::string, std::shared_ptr<Platform::Mesh>> dicShadow;  // by element name
    int m_ltxSmog = 0, m_ltySmog = 0, m_rbxSmog = 0, m_rbySmog = 0;  // the last safe area, cells
    std::optional<SafeArea> m_lastSafeArea;           // the same, bounded to the map (world units)
    std::string m_strSmogPath;                        // smog asset, looked up until found
    int m_nSmogPreloaded = 0;                         // smog units this terrain put into the world's pool
    std::vector<uint8_t> sdf;                         // (width + 2) x (height + 2), column by column
    // View rectangle of each friendly viewer, by net id. A handful of viewers: a flat list, given
    // its room with the map, so that a teammate who joins mid-fight adds its entry without the heap.
    std::vector<std::pair<int, MapRect>> heroRect;
    // State of the running sector search (kept in fields: the recursion allocates nothing).
    int CurRadius = 0, CurRadiusSqr = 0, CurPixelX = 0, CurPixelY = 0;
    float forwardAngle = 0, startAngle = 0, endAngle = 0;  // degrees
    Platform::Vector2 point;
    TerrainCellSet foundActors;                       // cells found by the last line or sector search
    std::vector<MapActor*> m_lstBlockers;             // the last GetCanBlockBulletMapActor's answer
    Platform::Vector2 lbLine, ltLine, rtLine, rbLine;  // corners of the cell tested by the line search
    std::vector<Platform::Vector2> lstCheckLineIndependentBegin, lstCheckLineIndependentEnd;
    AssetRequester m_fnAssetRequester;
    std::shared_ptr<const char> m_pAlive = std::make_shared<const char>(0);  // completions check it
};

}  // namespace Engine
