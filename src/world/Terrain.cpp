#include "world/Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "actors/CombinedMesh.h"
#include "actors/FxActor.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigMap.h"
#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "core/GameTimers.h"
#include "core/RunReport.h"
#include "core/TimerManager.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "resources/ModelLoad.h"
#include "resources/ModelManager.h"
#include "util/MathUtils.h"
#include "world/MapActor.h"
#include "world/MapActorRenderComponent.h"
#include "world/MapBlockActor.h"
#include "world/MapEffectActor.h"
#include "world/MapFiles.h"
#include "world/MapMultiActor.h"
#include "world/World.h"

namespace Engine {

using Platform::Mathf;
using Platform::Vector2;
using Platform::Vector3;

const int Terrain::Multiplier[4][8] = {
    {0, 1, -1, 0, 0, -1, 1, 0},   // xx
    {1, 0, 0, -1, -1, 0, 0, 1},   // xy
    {1, 0, 0, 1, -1, 0, 0, -1},   // yx
    {0, 1, 1, 0, 0, -1, -1, 0},   // yy
};

namespace {

constexpr float kPi = 3.1415927f;
constexpr const char* kDefaultDestroyFx = "Sence/FX_sence_die";
constexpr size_t kSpareRemains = 32;  // most remains a map keeps spare actors for
constexpr size_t kViewerRoom = 16;    // friendly viewers a map keeps room for

template <class List>
auto FindViewer(List& lst, int nId) {
    return std::find_if(lst.begin(), lst.end(), [nId](const auto& entry) { return entry.first == nId; });
}

Terrain::AssetRequester g_fnDefaultAssetRequester;
Terrain::SoundPlayer g_fnSoundPlayer;

void RequestFromModelManager(int nType, const std::string& strBundle, Terrain::AssetDone fnDone) {
    ModelManager* pManager = ModelManager::Instance();
    if (pManager == nullptr) {
        fnDone(nullptr);
        return;
    }
    pManager->AsyncLoadModel(
        static_cast<MODEL_LOAD_TYPE>(nType), strBundle, std::any{},
        [fnDone](const std::shared_ptr<ModelLoad>& pLoader, const std::shared_ptr<AssetBundleInfo>&,
                 const std::shared_ptr<Platform::Asset>& pAsset) {
            try {
                fnDone(pAsset);
            } catch (const std::exception& e) {
                MLOG_ERROR_FMT("Terrain: asset completion failed {0}", e.what());
            }
            if (pLoader && ModelManager::Instance()) ModelManager::Instance()->ClearModel(pLoader->strAssetBundle);
        },
        "", -1, false, false);
}

// Truncation toward zero that never turns an infinite or huge slope into undefined behaviour.
int TruncToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 1e9f) return 1000000000;
    if (f <= -1e9f) return -1000000000;
    return static_cast<int>(f);
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Mathf::RoundToInt of a finite value. The processor's conversion rounds in the same mode as
// nearbyint (halves to even by default), without the library call and the saturation checks:
// every participant's cell is looked up several times a frame.
int RoundFiniteToInt(float f) {
#if defined(__SSE__)
    if (std::fabs(f) < 2147483648.f) return _mm_cvtss_si32(_mm_set_ss(f));
#endif
    return Mathf::RoundToInt(f);
}

std::shared_ptr<const Config::ConfigMapUnit> ElementRow(int nKey) {
    auto pTable = ConfigDataGroup<Config::ConfigMapUnit>::Instance();
    return pTable ? pTable->Get(nKey) : nullptr;
}

}  // namespace

// -- MaskUnit --

MapActor* MaskUnit::Element() const { return actor.GetAs<MapActor>(); }

bool MaskUnit::AddRefCount() {
    if (destroyed || Kind() != 6) return false;
    const int16_t nBefore = refCount++;
    return nBefore <= 0 && Element() != nullptr;
}

bool MaskUnit::SubRefCount() {
    if (destroyed || Kind() != 6) return false;
    const int16_t nBefore = refCount--;
    return nBefore == 1 && Element() != nullptr;
}

bool MaskUnit::IncrTrans(float fValue) {
    MapActor* pElement = Element();
    if (destroyed || pElement == nullptr) return true;
    return pElement->AddAlpha(fValue) >= 1.f;
}

bool MaskUnit::DescTrans(float fValue, float /*fMinValue*/) {
    MapActor* pElement = Element();
    if (destroyed || pElement == nullptr) return true;
    return pElement->AddAlpha(-fValue) <= 0.2f;
}

// -- MapRect --

Terrain::MapRect::MapRect(const Vector3& pos, const MaskData& grid, float fRange) {
    xmin = std::max(0, Mathf::RoundToInt(pos.x - fRange));
    xmax = std::min(grid.width - 1, Mathf::RoundToInt(pos.x + fRange));
    ymin = std::max(0, Mathf::RoundToInt(pos.z - fRange));
    ymax = std::min(grid.height - 1, Mathf::RoundToInt(pos.z + fRange));
}

Terrain::MapRect::MapRect(const Vector2* pPos, int nCount, const MaskData& grid) {
    xmin = grid.width - 1;
    xmax = 0;
    ymin = grid.height - 1;
    ymax = 0;
    for (int i = 0; pPos != nullptr && i < nCount; ++i) {
        xmin = std::min(xmin, TruncToInt(pPos[i].x));
        xmax = std::max(xmax, Mathf::CeilToInt(pPos[i].x));
        ymin = std::min(ymin, TruncToInt(pPos[i].y));
        ymax = std::max(ymax, Mathf::CeilToInt(pPos[i].y));
    }
    // Points off the grid must not index outside it.
    xmin = std::max(0, xmin);
    ymin = std::max(0, ymin);
    xmax = std::min(grid.width - 1, xmax);
    ymax = std::min(grid.height - 1, ymax);
}

// -- construction and services --

Terrain::Terrain(World* pWorld) : m_pWorld(pWorld), m_fnAssetRequester(g_fnDefaultAssetRequester) {
    if (!m_fnAssetRequester) m_fnAssetRequester = &RequestFromModelManager;
}

Terrain::~Terrain() { Dispose(); }

void Terrain::SetDefaultAssetRequester(AssetRequester fn) { g_fnDefaultAssetRequester = std::move(fn); }
void Terrain::SetSoundPlayer(SoundPlayer fn) { g_fnSoundPlayer = std::move(fn); }
void Terrain::PlaySound(int nSoundID, bool bForceNotLoop) {
    if (g_fnSoundPlayer) g_fnSoundPlayer(nSoundID, bForceNotLoop);
}
TimerManager* Terrain::Timers() { return GameTimers(); }
void Terrain::SetTimerManagerForTest(TimerManager* pTimers) { SetGameTimersForTest(pTimers); }

void Terrain::RequestAsset(int nType, const std::string& strBundle, AssetDone fnDone) {
    if (!m_fnAssetRequester) return;
    // The completion may come after the terrain is gone: it checks the terrain's liveness first.
    std::weak_ptr<const char> wpAlive = m_pAlive;
    m_fnAssetRequester(nType, strBundle, [wpAlive, fnDone](const std::shared_ptr<Platform::Asset>& pAsset) {
        if (wpAlive.expired()) return;
        fnDone(pAsset);
    });
}

Platform::SceneObject* Terrain::TerrainObject() const {
    if (terrainObj == nullptr || m_wpTerrainObj.expired() || terrainObj->IsDestroyed()) return nullptr;
    return terrainObj;
}

void Terrain::Load(const std::string& strPath) {
    RequestAsset(MODEL_LOAD_TYPE_TERRAIN, strPath, [this](const std::shared_ptr<Platform::Asset>& pAsset) {
        auto pPrefab = std::dynamic_pointer_cast<Platform::PrefabAsset>(pAsset);
        if (!pPrefab || pPrefab->root() == nullptr || m_pWorld == nullptr) return;
        if (Platform::SceneObject* pOld = TerrainObject()) Platform::SceneObject::DestroyImmediate(pOld);
        terrainObj = Platform::SceneObject::Instantiate(*pPrefab->root(), m_pWorld->transTerrainRoot());
        m_wpTerrainObj = terrainObj->Weak();
        terrainObj->transform()->SetPosition(Vector3::zero);
    });
}

// -- mask and elements --

bool Terrain::LoadMask(const uint8_t* pData, size_t nLength) {
    MapFiles::Error eError = MapFiles::Error::None;
    std::optional<MapFiles::Mask> mask = MapFiles::ParseMask(pData, nLength, &eError);
    if (!mask) {
        if (eError == MapFiles::Error::Version) {
            MLOG_ERROR("The version dismatched!");
        } else {
            MLOG_ERROR_FMT("Terrain.LoadMask: refused a mask file of {0} bytes ({1}), the grid is kept", nLength,
                           eError == MapFiles::Error::TooShort ? "too short" : "bad corners, tile size or size");
        }
        return false;
    }
    if (!shadowMesh && m_pWorld != nullptr) {
        shadowMesh = std::make_unique<CombinedMesh>(512, 32);
        shadowMesh->Init(m_pWorld->transTerrainRoot());
        if (Platform::SceneObject* pObject = shadowMesh->meshGO()) pObject->transform()->SetLocalPosition(Vector3(0, 0.001f, 0));
    }
    if (m_pMaskData) ClearAllModel();
    auto pGrid = std::make_unique<MaskData>();
    pGrid->lbMapPos = Vector2(mask->lbX, mask->lbY);
    pGrid->rtMapPos = Vector2(mask->rtX, mask->rtY);
    pGrid->tileSize = mask->tileSize;
    pGrid->width = mask->width;
    pGrid->height = mask->height;
    pGrid->arrData.resize(mask->cells.size());
    pGrid->arrGrassCells.resize(mask->cells.size() + MaskData::kGrassPadding);
    pGrid->arrGrassRows.resize(mask->cells.size() + MaskData::kGrassPadding);
    // The parse gives width * height cells, both at least 1.
    const size_t nHeight = static_cast<size_t>(pGrid->height), nWidth = static_cast<size_t>(pGrid->width);
    for (size_t i = 0; i < mask->cells.size(); ++i) {
        pGrid->arrData[i].type = mask->cells[i];
        const uint8_t nGrass = pGrid->arrData[i].IsGrass() ? 1 : 0;
        pGrid->arrGrassCells[i] = nGrass;
        pGrid->arrGrassRows[(i % nHeight) * nWidth + i / nHeight] = nGrass;
    }
    pGrid->arrSmogData.resize(mask->cells.size());
    m_pMaskData = std::move(pGrid);
    // Whatever referred to the old cells by index is stale now.
    heroRect.clear();
    heroRect.reserve(kViewerRoom);
    incrAlphaList.Clear();
    decrAlphaList.Clear();
    foundActors.Clear();
    foundActors.Reserve(static_cast<size_t>(m_pMaskData->Count()));
    m_lstBlockers.clear();
    m_lstBlockers.reserve(static_cast<size_t>(m_pMaskData->Count()));
    // The safe area's ring (CreateSmogDiffuse) holds at most a unit every other cell of each
    // side, out to four cells past the border: its list is sized before the fight draws it in.
    m_pMaskData->lstSmogDataDiffuse.reserve(nWidth + nHeight + 16);
    sdf.clear();
    size_t nRemains = 0;  // cells that leave a piece of their own once broken
    for (int i = 0; i < m_pMaskData->Count(); ++i) {
        const uint8_t nType = m_pMaskData->arrData[static_cast<size_t>(i)].type;
        if (nType == 0) continue;
        BuildElement(i);
        if (auto pRow = ElementRow(nType); pRow && !pRow->Remains.empty()) ++nRemains;
    }
    // Built after the map's own pieces, which would take them first: what the fight's broken
    // cells leave is then no new actor. A large map makes the rest as it breaks.
    if (m_pWorld != nullptr) m_pWorld->KeepSpareActors<MapActor>(std::min(nRemains, kSpareRemains));
    return true;
}

MapActor* Terrain::BuildElement(int nIndex) {
    MaskUnit* pUnit = Unit(nIndex);
    if (pUnit == nullptr || m_pWorld == nullptr) return nullptr;
    auto pRow = ElementRow(pUnit->type);
    if (!pRow) return nullptr;
    const Vector3 c = IndexToPosition(nIndex);
    MapActor* pElement = nullptr;
    if (pRow->Path.size() == 1) {
        if (pUnit->IsWall()) {
            pElement = m_pWorld->SpawnActor<MapBlockActor>(pRow->Path[0], c, Platform::Quaternion::identity);
        } else {
            pElement = m_pWorld->SpawnActor<MapActor>(pRow->Path[0], c, Platform::Quaternion::identity);
        }
        pUnit->actor = ActorHandle(pElement);
        if (!pRow->Shadow.empty()) {
            ActorHandle hElement(pElement);
            RequestAsset(MODEL_LOAD_TYPE_MAPELEMENT, pRow->Shadow, [this, hElement](const std::shared_ptr<Platform::Asset>& pAsset) {
                OnLoadShadowDone(hElement.GetAs<MapActor>(), pAsset);
            });
        }
        const bool bNeedMat = shadowMesh && shadowMesh->meshRenderer() && !shadowMesh->meshRenderer()->sharedMaterial();
        if (!pRow->Shadowmat.empty() && bNeedMat) {
            RequestAsset(MODEL_LOAD_TYPE_MAPELEMENT, pRow->Shadowmat,
                         [this](const std::shared_ptr<Platform::Asset>& pAsset) { OnLoadShadowMatDone(pAsset); });
        }
        return pElement;
    }
    // The water build reads four tile assets; any other count would index past the list.
    if (pRow->Path.size() < 4) {
        MLOG_ERROR_FMT("Terrain: element row {0} has {1} paths (water needs 4), cell {2} left without element",
                       static_cast<int>(pUnit->type), pRow->Path.size(), nIndex);
        return nullptr;
    }
    auto* pMulti = m_pWorld->SpawnActor<MapMultiActor>(MapMultiActor::kName, c, Platform::Quaternion::identity);
    pUnit->actor = ActorHandle(pMulti);
    pMulti->Init(*m_pMaskData, nIndex, pRow->Path);
    return pMulti;
}

void Terrain::ClearAllModel() {
    if (!m_pMaskData) return;
    for (MaskUnit& unit : m_pMaskData->arrData) {
        if (Actor* pElement = unit.actor.Get()) {
            if (m_pWorld) m_pWorld->DestroyActor(pElement);
        }
        unit.actor = ActorHandle();
        unit.type = 0;
    }
}

void Terrain::OnLoadShadowDone(MapActor* pActor, const std::shared_ptr<Platform::Asset>& pAsset) {
    if (!pAsset || pActor == nullptr) return;
    std::shared_ptr<Platform::Mesh>& pShared = dicShadow[pActor->GetName()];
    if (!pShared) pShared = std::dynamic_pointer_cast<Platform::Mesh>(pAsset);
    if (pShared) pActor->SetShadow(pShared);
}

void Terrain::OnLoadShadowMatDone(const std::shared_ptr<Platform::Asset>& pAsset) {
    auto pMaterial = std::dynamic_pointer_cast<Platform::Material>(pAsset);
    if (!pMaterial || !shadowMesh) return;
    Platform::MeshRenderer* pRenderer = shadowMesh->meshRenderer();
    if (pRenderer != nullptr && !pRenderer->sharedMaterial()) pRenderer->SetSharedMaterial(pMaterial);  // first wins
}

int Terrain::AddShadow(MapActor* pActor, const std::shared_ptr<Platform::Mesh>& pMesh) {
    if (!pMesh || !shadowMesh || pActor == nullptr) return -1;
    const int nSlot = shadowMesh->AddQuad(pActor->Position(), pActor->Rotation(), pMesh->vertices(), pMesh->uv(), pMesh->triangles());
    shadowMesh->Validate();
    return nSlot;
}

void Terrain::RemoveShadow(int nSlot) {
    if (!shadowMesh) return;
    shadowMesh->RemoveQuad(nSlot);
    shadowMesh->Validate();
}

// -- grid accessors --

MaskUnit* Terrain::Unit(int nIndex) {
    if (!m_pMaskData || !m_pMaskData->ValidIndex(nIndex)) return nullptr;
    return &m_pMaskData->arrData[static_cast<size_t>(nIndex)];
}

const MaskUnit* Terrain::GetUnit(int nIndex) const {
    if (!m_pMaskData || !m_pMaskData->ValidIndex(nIndex)) return nullptr;
    return &m_pMaskData->arrData[static_cast<size_t>(nIndex)];
}

Vector2 Terrain::LeftBottom() const { return m_pMaskData ? m_pMaskData->lbMapPos : Vector2::zero; }
Vector2 Terrain::RightTop() const { return m_pMaskData ? m_pMaskData->rtMapPos : Vector2::zero; }
float Terrain::tileSize() const { return m_pMaskData ? m_pMaskData->tileSize : 1.f; }
int Terrain::Width() const { return m_pMaskData ? m_pMaskData->width : 0; }
int Terrain::Height() const { return m_pMaskData ? m_pMaskData->height : 0; }

Vector3 Terrain::IndexToPosition(int nIndex) const {
    if (!m_pMaskData || !m_pMaskData->ValidIndex(nIndex)) return Vector3::zero;
    const MaskData& g = *m_pMaskData;
    const int x = nIndex / g.height, z = nIndex % g.height;
    return Vector3((x + 0.5f) * g.tileSize + g.lbMapPos.x, 0.f, (z + 0.5f) * g.tileSize + g.lbMapPos.y);
}

bool Terrain::PositionToCell(const Vector3& pos, int& x, int& z) const {
    if (!m_pMaskData || !Finite(pos)) return false;
    x = RoundFiniteToInt(pos.x - (m_pMaskData->lbMapPos.x + 0.5f));
    z = RoundFiniteToInt(pos.z - (m_pMaskData->lbMapPos.y + 0.5f));
    return m_pMaskData->InGrid(x, z);
}

uint8_t Terrain::GetBrushType(int nIndex) const {
    const MaskUnit* p = GetUnit(nIndex);
    return p ? p->type : 255;
}

bool Terrain::IsWater(int nIndex) const {
    const MaskUnit* p = GetUnit(nIndex);
    return p != nullptr && p->IsWater();
}

bool Terrain::IsGadget(int nIndex) const {
    const MaskUnit* p = GetUnit(nIndex);
    return p != nullptr && p->IsGadget();
}

bool Terrain::IsWallOrGadgetInIndex(int nIndex) const {
    const MaskUnit* p = GetUnit(nIndex);
    return p != nullptr && (p->IsWall() || p->IsGadget());
}

bool Terrain::IsCanWalk(const Vector3& pos) const {
    int x = 0, z = 0;
    if (!PositionToCell(pos, x, z)) return false;
    return m_pMaskData->arrData[static_cast<size_t>(x) * m_pMaskData->height + z].CanMove();
}

bool Terrain::IsGrassInPosition(const Vector3& pos) const {
    int x = 0, z = 0;
    if (!PositionToCell(pos, x, z)) return false;
    return m_pMaskData->arrData[static_cast<size_t>(x) * m_pMaskData->height + z].IsGrass();
}

bool Terrain::IsWallOrGadgetInPosition(const Vector3& pos) const {
    int x = 0, z = 0;
    if (!PositionToCell(pos, x, z)) return false;
    const MaskUnit& u = m_pMaskData->arrData[static_cast<size_t>(x) * m_pMaskData->height + z];
    return u.IsWall() || u.IsGadget();
}

bool Terrain::IsInTeamateActorView(const Vector3& pos) const {
    if (!m_pMaskData || !Finite(pos)) return false;
    const int x = RoundFiniteToInt(pos.x - (m_pMaskData->lbMapPos.x + 0.5f));
    const int z = RoundFiniteToInt(pos.z - (m_pMaskData->lbMapPos.y + 0.5f));
    for (const auto& [nId, rect] : heroRect) {
        if (rect.Contains(x, z)) return true;
    }
    return false;
}

// -- circle queries --

namespace {
// Visits the cells whose unit square the circle touches, columns outer, rows inner, inside the
// grid only; fnVisit returns false to stop.
template <class Fn>
void VisitCircle(const MaskData& g, const Vector3& pos, float fRadius, Fn&& fnVisit) {
    const float lx = pos.x - g.lbMapPos.x, lz = pos.z - g.lbMapPos.y;
    if (!std::isfinite(lx) || !std::isfinite(lz) || !std::isfinite(fRadius) || fRadius < 0) return;
    const int i0 = std::max(0, Mathf::FloorToInt(lx - fRadius)), i1 = std::min(g.width - 1, Mathf::FloorToInt(lx + fRadius));
    const int j0 = std::max(0, Mathf::FloorToInt(lz - fRadius)), j1 = std::min(g.height - 1, Mathf::FloorToInt(lz + fRadius));
    const Vector2 circle(lx, lz), half(0.5f, 0.5f);
    for (int i = i0; i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
            if (!Util::MathUtils::AreRectangleCircleIntersection(Vector2(i + 0.5f, j + 0.5f), half, circle, fRadius)) continue;
            if (!fnVisit(i * g.height + j)) return;
        }
    }
}
}  // namespace

std::vector<int> Terrain::GetCanDestroyMapUnit(const Vector3& pos, float fRadius) const {
    std::vector<int> lst;
    if (!m_pMaskData) return lst;
    VisitCircle(*m_pMaskData, pos, fRadius, [&](int nIndex) {
        if (m_pMaskData->arrData[static_cast<size_t>(nIndex)].CanDestroy()) lst.push_back(nIndex);
        return true;
    });
    return lst;
}

const std::vector<MapActor*>& Terrain::GetCanBlockBulletMapActor(const Vector3& pos, float fRadius) {
    std::vector<MapActor*>& lst = m_lstBlockers;
    lst.clear();
    if (!m_pMaskData) return lst;
    VisitCircle(*m_pMaskData, pos, fRadius, [&](int nIndex) {
        MapActor* pElement = m_pMaskData->arrData[static_cast<size_t>(nIndex)].Element();
        if (pElement != nullptr && pElement->CanBlockBullet()) lst.push_back(pElement);
        return true;
    });
    return lst;
}

int Terrain::GetCanNotWorkMaskUnit(const Vector3& pos, float fRadius) const {
    int nFound = -1;
    if (!m_pMaskData) return nFound;
    VisitCircle(*m_pMaskData, pos, fRadius, [&](int nIndex) {
        const MaskUnit& u = m_pMaskData->arrData[static_cast<size_t>(nIndex)];
        if (!u.destroyed && (u.Kind() == 7 || u.Kind() == 4)) {
            nFound = nIndex;
            return false;
        }
        return true;
    });
    return nFound;
}

// -- line search --

bool Terrain::IsCrossMapActorsByLine(const Vector2& s, const Vector2& e, float x0, float y0, float x1, float y1) {
    if ((s.x < x0 && e.x < x0) || (s.x > x1 && e.x > x1) || (s.y < y0 && e.y < y0) || (s.y > y1 && e.y > y1)) return false;
    const Vector2 lb(x0, y0), lt(x0, y1), rt(x1, y1), rb(x1, y0);
    return Util::MathUtils::AreLineSegmentsCrossing2D(s, e, lb, lt) || Util::MathUtils::AreLineSegmentsCrossing2D(s, e, lt, rt) ||
           Util::MathUtils::AreLineSegmentsCrossing2D(s, e, rt, rb) || Util::MathUtils::AreLineSegmentsCrossing2D(s, e, rb, lb);
}

void Terrain::FindMapActorsByLine(const Vector3& position, const Vector3& forward, float fLength, float fSize, int nMode) {
    foundActors.Clear();
    static RunReport::Counter s_searched("terrain line search");  // each frame an aimed line is held
    s_searched.Count();
    if (!m_pMaskData || !Finite(position) || !Finite(forward) || !std::isfinite(fLength) || !std::isfinite(fSize)) return;
    const MaskData& g = *m_pMaskData;
    const Vector2 d = Vector2(forward.x, forward.z).normalized();
    const Vector2 s(position.x - g.lbMapPos.x, position.z - g.lbMapPos.y);
    const Vector2 e = s + d * fLength;
    const bool bBand = nMode == static_cast<int>(BLOCKBYMAPACTOR_LINEMODE::INDEPENDENT);
    float fMinX = std::min(s.x, e.x), fMaxX = std::max(s.x, e.x), fMinY = std::min(s.y, e.y), fMaxY = std::max(s.y, e.y);
    if (bBand) {
        const int n = std::max(Mathf::CeilToInt(2 * fSize), 2);
        const int nLines = std::min(n, 4096);  // a band wider than any map gains nothing from more lines
        const Vector2 b = s + Vector2(-forward.z, forward.x) / 2 * fSize;
        const Vector2 t = (Vector2(forward.z, -forward.x) * fSize) / static_cast<float>(n);
        lstCheckLineIndependentBegin.clear();
        lstCheckLineIndependentEnd.clear();
        for (int k = 0; k <= nLines; ++k) {
            const Vector2 begin = b + t * static_cast<float>(k);
            const Vector2 end = begin + d * fLength;
            lstCheckLineIndependentBegin.push_back(begin);
            lstCheckLineIndependentEnd.push_back(end);
            fMinX = std::min({fMinX, begin.x, end.x});
            fMaxX = std::max({fMaxX, begin.x, end.x});
            fMinY = std::min({fMinY, begin.y, end.y});
            fMaxY = std::max({fMaxY, begin.y, end.y});
        }
    }
    // Only cells whose square can touch the lines' box are tested: the same answer as walking
    // the whole grid, for a fraction of the work.
    // FloorToInt saturates a far point (or a tiny tile size from a damaged mask) at the int's
    // ends, where the one-cell margin would overflow: the margin is added in 64 bits.
    const float ts = g.tileSize;
    const auto Cell = [ts](float f, int nMargin) { return static_cast<int64_t>(Mathf::FloorToInt(f / ts)) + nMargin; };
    const int c0 = static_cast<int>(std::max<int64_t>(0, Cell(fMinX, -1)));
    const int c1 = static_cast<int>(std::min<int64_t>(g.width - 1, Cell(fMaxX, 1)));
    const int r0 = static_cast<int>(std::max<int64_t>(0, Cell(fMinY, -1)));
    const int r1 = static_cast<int>(std::min<int64_t>(g.height - 1, Cell(fMaxY, 1)));
    for (int col = c0; col <= c1; ++col) {
        for (int row = r0; row <= r1; ++row) {
            const int nIndex = col * g.height + row;
            MapActor* pElement = g.arrData[static_cast<size_t>(nIndex)].Element();
            if (pElement == nullptr || !pElement->CanBlockBullet()) continue;
            const float x0 = col * ts, x1 = (col + 1) * ts, y0 = row * ts, y1 = (row + 1) * ts;
            lbLine = Vector2(x0, y0);
            ltLine = Vector2(x0, y1);
            rtLine = Vector2(x1, y1);
            rbLine = Vector2(x1, y0);
            bool bFound = false;
            if (bBand) {
                for (size_t k = 0; k < lstCheckLineIndependentBegin.size() && !bFound; ++k)
                    bFound = IsCrossMapActorsByLine(lstCheckLineIndependentBegin[k], lstCheckLineIndependentEnd[k], x0, y0, x1, y1);
            } else {
                bFound = IsCrossMapActorsByLine(s, e, x0, y0, x1, y1);
            }
            if (bFound) foundActors.Insert(nIndex);
        }
    }
}

// -- sector search (recursive shadow casting) --

bool Terrain::IsBlocker(int gx, int gz) const {
    const MapActor* pElement = m_pMaskData->arrData[static_cast<size_t>(gx) * m_pMaskData->height + gz].Element();
    return pElement != nullptr && pElement->CanBlockBullet();
}

void Terrain::FindMapActorsBySector(const Vector3& position, const Vector3& forward, float fAngle, float fRadius) {
    foundActors.Clear();
    static RunReport::Counter s_searched("terrain sector search");  // each frame an aimed sector is held
    s_searched.Count();
    if (!m_pMaskData || !Finite(position) || !Finite(forward) || !std::isfinite(fAngle) || !std::isfinite(fRadius)) return;
    const MaskData& g = *m_pMaskData;
    float theta = std::atan2(forward.z, forward.x);
    forwardAngle = theta * Mathf::Rad2Deg;
    const float h = fAngle * 0.5f;
    if (theta - h < -0.001f) theta += 6.2831855f;
    const float fStart = theta - h, fEnd = theta + h;
    startAngle = fStart * Mathf::Rad2Deg;
    endAngle = fEnd * Mathf::Rad2Deg;
    const float lx = position.x - g.lbMapPos.x, lz = position.z - g.lbMapPos.y;
    // No radius beyond the map's size reaches anything more.
    CurRadius = std::clamp(TruncToInt(fRadius), 0, g.width + g.height + 2);
    CurRadiusSqr = CurRadius * CurRadius;
    CurPixelX = TruncToInt(lx);
    CurPixelY = TruncToInt(lz);
    point = Vector2(lx - CurPixelX, lz - CurPixelY);
    const float px = point.x, py = point.y;
    const int so = TruncToInt(fStart * 4 / kPi);
    int eo = TruncToInt(fEnd * 4 / kPi);
    if (so > eo) return;
    eo = std::min(eo, so + 8);  // a full turn and a little: every octant once
    for (int o = so; o <= eo; ++o) {
        const int f = ((o % 8) + 8) % 8;
        float a = 0, b = 0;
        switch (f) {
            case 0: a = py; b = px; break;
            case 1: a = px; b = py; break;
            case 2: a = 1 - px; b = py; break;
            case 3: a = py; b = 1 - px; break;
            case 4: a = 1 - py; b = 1 - px; break;
            case 5: a = 1 - px; b = 1 - py; break;
            case 6: a = px; b = 1 - py; break;
            default: a = 1 - py; b = px; break;
        }
        float s0 = 0, s1 = 1;
        if (o == so) {
            if (so % 2 != 0) {
                s0 = 0;
                s1 = std::tan((so + 1) * kPi / 4 - fStart);
            } else {
                s0 = std::tan(fStart - so * kPi / 4);
                s1 = 1;
            }
        } else if (o == eo) {
            if (f % 2 != 0) {
                s0 = std::tan((eo + 1) * kPi / 4 - fEnd);
                s1 = 1;
            } else {
                s0 = 0;
                s1 = std::tan(fEnd - eo * kPi / 4);
            }
        }
        CastLight(a, b, 1, s0, s1, Multiplier[0][f], Multiplier[1][f], Multiplier[2][f], Multiplier[3][f]);
    }
}

void Terrain::CastLight(float a, float b, int nRow, float fStartSlope, float fEndSlope, int xx, int xy, int yx, int yy) {
    if (fStartSlope > fEndSlope) return;
    const MaskData& g = *m_pMaskData;
    for (int r = nRow; r <= CurRadius; ++r) {
        const int c0 = TruncToInt(a + fStartSlope * (r - b));
        const int c1 = TruncToInt(a + fEndSlope * (r + 1 - b));
        bool bBlocked = false;
        if (c0 <= c1 && r * r + c0 * c0 <= CurRadiusSqr) {
            for (int c = c0; c <= c1 && r * r + c * c <= CurRadiusSqr; ++c) {
                const int gx = CurPixelX + c * xx + r * xy;
                const int gz = CurPixelY + c * yx + r * yy;
                if (!g.InGrid(gx, gz)) continue;
                const float fLeftSlope = (c - a) / (r + 1 - b);
                const float fRightSlope = (c + 1 - a) / (r - b);
                const bool bBlocker = IsBlocker(gx, gz);
                if (bBlocked) {
                    if (fLeftSlope >= fEndSlope) return;
                    if (fRightSlope <= fStartSlope) continue;
                    if (bBlocker) {
                        foundActors.Insert(gx * g.height + gz);
                        fStartSlope = fRightSlope;
                        if (fRightSlope > fEndSlope) return;
                        continue;
                    }
                    bBlocked = false;
                }
                if (bBlocker) {
                    foundActors.Insert(gx * g.height + gz);
                    if (fLeftSlope > fStartSlope) CastLight(a, b, r + 1, fStartSlope, fLeftSlope, xx, xy, yx, yy);
                    bBlocked = true;
                    fStartSlope = fRightSlope;
                    if (fRightSlope >= fEndSlope) return;
                }
            }
        }
        if (bBlocked) return;
    }
}

// -- friendly views and grass fading --

namespace {
// Calls fn(index) for each grass byte of bytes[from..to] (index as the caller counts it: the
// byte's offset times nStride, plus nBase). Most of a view is not grass: the bytes are read eight
// at a time and a word with no grass is passed over whole; the grass bytes end in a word of
// padding, so the last, partial word of a range is read whole and the bytes past it masked off.
// The mask of a word's first n bytes (n = 0..8) is the 8 bytes at kKeepBytes + 8 - n, in memory
// order, whatever the machine's byte order.
constexpr uint8_t kKeepBytes[16] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

template <class Fn>
void ForEachGrassByte(const uint8_t* pBytes, int nFrom, int nTo, size_t nBase, size_t nStride, Fn&& fn) {
    for (int i = nFrom; i <= nTo; i += 8) {
        const int nLeft = std::min(nTo - i + 1, 8);
        uint64_t nWord, nKeep;
        std::memcpy(&nWord, pBytes + i, sizeof nWord);
        std::memcpy(&nKeep, kKeepBytes + 8 - nLeft, sizeof nKeep);
        if ((nWord & nKeep) == 0) continue;
        for (int k = i; k < i + nLeft; ++k)
            if (pBytes[k] != 0) fn(nBase + static_cast<size_t>(k) * nStride);
    }
}

// Calls fn(cell, index) for each cell of x0..x1 by z0..z1 that the mask made grass, in no set
// order (a cell's count and fading stand alone). LoadMask sizes the grass bytes with the cells.
// A friend that steps on walks the edges of its view: columns, whose bytes lie together, and
// rows, which the cells keep a column apart, so a strip wider than tall is walked row by row in
// the bytes kept by row.
template <class Fn>
void ForEachGrassCell(MaskData& g, int x0, int x1, int z0, int z1, Fn&& fn) {
    auto Visit = [&](size_t nIndex) { fn(g.arrData[nIndex], static_cast<int>(nIndex)); };
    if (x1 - x0 > z1 - z0) {
        for (int z = z0; z <= z1; ++z)
            ForEachGrassByte(g.arrGrassRows.data() + static_cast<size_t>(z) * g.width, x0, x1, static_cast<size_t>(z),
                             static_cast<size_t>(g.height), Visit);
        return;
    }
    for (int x = x0; x <= x1; ++x) {
        const size_t nColumn = static_cast<size_t>(x) * g.height;
        ForEachGrassByte(g.arrGrassCells.data() + nColumn, z0, z1, nColumn, 1, Visit);
    }
}
}  // namespace

void Terrain::RectAddRefRange(int x0, int x1, int z0, int z1) {
    ForEachGrassCell(*m_pMaskData, x0, x1, z0, z1, [this](MaskUnit& unit, int nIndex) {
        if (unit.AddRefCount()) DecrTransparency(nIndex);
    });
}

void Terrain::RectSubRefRange(int x0, int x1, int z0, int z1) {
    ForEachGrassCell(*m_pMaskData, x0, x1, z0, z1, [this](MaskUnit& unit, int nIndex) {
        if (unit.SubRefCount()) IncrTransparency(nIndex);
    });
}

void Terrain::RectAddRef(const MapRect& rect) { RectAddRefRange(rect.xmin, rect.xmax, rect.ymin, rect.ymax); }
void Terrain::RectSubRef(const MapRect& rect) { RectSubRefRange(rect.xmin, rect.xmax, rect.ymin, rect.ymax); }

void Terrain::OnTeamateActorMove(int nId, const Vector3& position, float fViewDistance) {
    if (!m_pMaskData || !Finite(position) || !std::isfinite(fViewDistance)) return;
    const MaskData& g = *m_pMaskData;
    const MapRect rcNew(Vector3(position.x - (g.lbMapPos.x + 0.5f), position.y, position.z - (g.lbMapPos.y + 0.5f)), g,
                        fViewDistance);
    auto it = FindViewer(heroRect, nId);
    if (it == heroRect.end()) {
        heroRect.emplace_back(nId, rcNew);
        RectAddRef(rcNew);
        return;
    }
    const MapRect rcOld = it->second;
    if (MapRect::Equal(rcOld, rcNew)) return;
    MapRect i;
    i.xmin = std::max(rcOld.xmin, rcNew.xmin);
    i.ymin = std::max(rcOld.ymin, rcNew.ymin);
    i.xmax = std::min(rcOld.xmax, rcNew.xmax);
    i.ymax = std::min(rcOld.ymax, rcNew.ymax);
    if (i.xmin > i.xmax || i.ymin > i.ymax) {
        RectSubRef(rcOld);
        RectAddRef(rcNew);
    } else {
        // Only the difference is counted: the cells of the old rectangle outside the overlap
        // are released, then those of the new one are added.
        RectSubRefRange(rcOld.xmin, i.xmin - 1, rcOld.ymin, rcOld.ymax);
        RectSubRefRange(i.xmax + 1, rcOld.xmax, rcOld.ymin, rcOld.ymax);
        RectSubRefRange(i.xmin, i.xmax, rcOld.ymin, i.ymin - 1);
        RectSubRefRange(i.xmin, i.xmax, i.ymax + 1, rcOld.ymax);
        RectAddRefRange(rcNew.xmin, i.xmin - 1, rcNew.ymin, rcNew.ymax);
        RectAddRefRange(i.xmax + 1, rcNew.xmax, rcNew.ymin, rcNew.ymax);
        RectAddRefRange(i.xmin, i.xmax, rcNew.ymin, i.ymin - 1);
        RectAddRefRange(i.xmin, i.xmax, i.ymax + 1, rcNew.ymax);
    }
    it->second = rcNew;
}

void Terrain::OnTeamateActorRemove(int nId) {
    auto it = FindViewer(heroRect, nId);
    if (it == heroRect.end()) return;
    if (m_pMaskData) RectSubRef(it->second);
    // Order means nothing here (any rectangle that holds a cell shows it): the last fills the gap.
    if (it != heroRect.end() - 1) *it = heroRect.back();
    heroRect.pop_back();
}

namespace {
void RemoveLast(Util::TPooledValueList<int>& lst, int nValue) {
    for (int i = lst.size() - 1; i >= 0; --i) {
        if (lst[i] == nValue) {
            lst.RemoveAt(i);
            return;
        }
    }
}
}  // namespace

void Terrain::DecrTransparency(int nIndex) {
    RemoveLast(incrAlphaList, nIndex);
    if (!decrAlphaList.Contains(nIndex)) decrAlphaList.Add(nIndex);
}

void Terrain::IncrTransparency(int nIndex) {
    RemoveLast(decrAlphaList, nIndex);
    if (!incrAlphaList.Contains(nIndex)) incrAlphaList.Add(nIndex);
}

void Terrain::Tick(float fDeltaSeconds) {
    for (int i = decrAlphaList.size() - 1; i >= 0; --i) {
        MaskUnit* pUnit = Unit(decrAlphaList[i]);
        if (pUnit == nullptr || pUnit->DescTrans(2.f * fDeltaSeconds, 0.2f)) decrAlphaList.RemoveAt(i);
    }
    for (int i = incrAlphaList.size() - 1; i >= 0; --i) {
        MaskUnit* pUnit = Unit(incrAlphaList[i]);
        if (pUnit == nullptr || pUnit->IncrTrans(2.8f * fDeltaSeconds)) incrAlphaList.RemoveAt(i);
    }
}

// -- map changes --

void Terrain::SetFace(const Platform::Quaternion& rotation) {
    actorFace = rotation;
    if (!m_pMaskData) return;
    for (MaskUnit& unit : m_pMaskData->arrData) {
        MapActor* pElement = unit.Element();
        if (pElement != nullptr && pElement->gameObj() != nullptr) pElement->SetRotation(rotation);
    }
}

void Terrain::RemoveMask(uint32_t x, uint32_t y) {
    const int64_t nIndex = static_cast<int64_t>(y) + static_cast<int64_t>(x) * Height();
    if (nIndex > std::numeric_limits<int>::max()) {
        MLOG_ERROR_FMT("RemoveMask index {0}, outof range {1} ", nIndex, m_pMaskData ? m_pMaskData->Count() : 0);
        return;
    }
    RemoveMask(static_cast<int>(nIndex));
}

void Terrain::RemoveMask(int nIndex) {
    const int nCount = m_pMaskData ? m_pMaskData->Count() : 0;
    if (nIndex < 0 || nIndex >= nCount) {
        MLOG_ERROR_FMT("RemoveMask index {0}, outof range {1} ", nIndex, nCount);
        return;
    }
    MaskUnit& unit = m_pMaskData->arrData[static_cast<size_t>(nIndex)];
    // A destroyed cell holds its remains: a second removal must not destroy those as well.
    if (unit.destroyed) return;
    Actor* pElement = unit.actor.Get();
    if (pElement == nullptr) return;
    if (m_pWorld) m_pWorld->DestroyActor(pElement);
    unit.actor = ActorHandle();
    if (unit.type == 0) return;
    const bool bWall = unit.IsWall();
    if (unit.IsGrass()) {
        PlaySound(ConstDefine::GRASS_DESTROY_SOUNDID, true);
    } else if (bWall) {
        PlaySound(ConstDefine::WALL_DESTROY_SOUNDID, true);
    }
    unit.destroyed = true;
    if (bWall) RunReport::Instance().Count("wall opened");
    auto pRow = ElementRow(unit.type);
    if (!pRow || m_pWorld == nullptr) return;
    const Vector3 c = IndexToPosition(nIndex);
    // Both sides lvalues: the row's own name is not copied for the spawn.
    static const std::string strDefaultFx(kDefaultDestroyFx);
    const std::string& strFx = pRow->Destroyfx.empty() ? strDefaultFx : pRow->Destroyfx;
    if (auto* pFx = m_pWorld->SpawnActor<FxActor>(strFx, c, actorFace)) pFx->Init(0, 0.5f, 1, false);
    // A row without remains leaves the cell bare instead of loading a model with no name.
    if (!pRow->Remains.empty()) unit.actor = ActorHandle(m_pWorld->SpawnActor<MapActor>(pRow->Remains, c, actorFace));
}

// -- safe-area smog --

void Terrain::PreloadSmog() {
    if (!m_pMaskData || m_pWorld == nullptr) return;
    if (m_strSmogPath.empty()) {
        if (auto pRow = ElementRow(ConstDefine::SMOG_MAPID); pRow && !pRow->Path.empty()) m_strSmogPath = pRow->Path[0];
    }
    if (m_strSmogPath.empty()) return;
    // As many as the map can ever show at once: the fill of every block, the ring drawn in and the
    // ring it replaces, which stays until its units' delayed ends. Units already pooled count.
    const MaskData& g = *m_pMaskData;
    const int nFill = ((g.width + 1) / 2) * ((g.height + 1) / 2);
    const int nRing = 2 * ((g.width + 6) / 2 + 1) + 2 * ((g.height + 6) / 2 + 1);
    const int nWanted = nFill + 2 * nRing;
    if (m_nSmogPreloaded >= nWanted) return;
    std::vector<MapActor*> lstSpawned;
    lstSpawned.reserve(static_cast<size_t>(nWanted - m_nSmogPreloaded));
    for (; m_nSmogPreloaded < nWanted; ++m_nSmogPreloaded) {
        MapActor* pActor = SpawnSmog(g.lbMapPos.x, g.lbMapPos.y);
        if (pActor == nullptr) break;
        pActor->TimerToken();  // its timers' life count, made now rather than at its first show
        lstSpawned.push_back(pActor);
    }
    // All spawned before any goes back: a unit recycled at once would be taken again by the next spawn.
    for (MapActor* pActor : lstSpawned) m_pWorld->DestroyActor(pActor);
    // Each unit on show holds one timer (its hidden start or its delayed end): when the safe area
    // draws them in, the timers find their room taken already.
    if (TimerManager* pTimers = GameTimers()) pTimers->Reserve(static_cast<size_t>(nWanted));
}

MapActor* Terrain::SpawnSmog(float x, float z) {
    if (m_pWorld == nullptr) return nullptr;
    return m_pWorld->SpawnActor<MapEffectActor>(m_strSmogPath, Vector3(x, 0, z), Platform::Quaternion::identity);
}

void Terrain::CreateMapEffectWithSmog(float fLeft, float fRight, float fTop, float fBottom) {
    if (!m_pMaskData) {
        MLOG_ERROR("CreateMapEffectWithSmog: no map loaded");
        return;
    }
    if (!std::isfinite(fLeft) || !std::isfinite(fRight) || !std::isfinite(fTop) || !std::isfinite(fBottom)) {
        MLOG_ERROR("CreateMapEffectWithSmog: the safe area is not finite");
        return;
    }
    // Onto the grid before any cell arithmetic: a bound far past the map (a typed command, a
    // server's packet) would saturate the cells and overflow the ring's offsets. An edge on the
    // map's border leaves that side of the map safe, as any bound beyond it would.
    const Vector2 lb = LeftBottom(), rt = RightTop();
    auto Bound = [](float f, float fLow, float fHigh) { return std::max(fLow, std::min(f, fHigh)); };
    fLeft = Bound(fLeft, lb.x, rt.x);
    fRight = Bound(fRight, lb.x, rt.x);
    fTop = Bound(fTop, lb.y, rt.y);
    fBottom = Bound(fBottom, lb.y, rt.y);
    m_lastSafeArea = SafeArea{fLeft, fRight, fTop, fBottom};
    RunReport::Instance().Count("safe area set");
    if (m_strSmogPath.empty()) {
        if (auto pRow = ElementRow(ConstDefine::SMOG_MAPID); pRow && !pRow->Path.empty()) m_strSmogPath = pRow->Path[0];
    }
    const int ltx = Mathf::RoundToInt(fLeft - lb.x), lty = Mathf::RoundToInt(fTop - lb.y);
    const int rbx = Mathf::RoundToInt(fRight - lb.x) - 1, rby = Mathf::RoundToInt(fBottom - lb.y) - 1;
    m_ltxSmog = ltx;
    m_ltySmog = lty;
    m_rbxSmog = rbx;
    m_rbySmog = rby;
    if (ltx % 2 != 0) {
        if (ltx - 2 < 0 || lty - 2 < 0) {
            CreateSmog();
            return;
        }
        CreateSmogDiffuse(ltx - 2, lty - 2, rbx + 3, rby + 3, 1.0f);
        if (TimerManager* pTimers = Timers()) {
            // Bound to this terrain's life: the fill never runs on a disposed map.
            pTimers->SetTimer(CREATE_SMOG_INTERVAL, Act<>::Bind(this, &Terrain::CreateSmog), OwnerToken(m_pAlive));
        } else {
            MLOG_ERROR("CreateMapEffectWithSmog: no game timers, the smog fill runs at once");
            CreateSmog();
        }
    } else {
        CreateSmogDiffuse(ltx - 1, lty - 1, rbx + 2, rby + 2, 0.5f);
    }
}

void Terrain::CreateSmogDiffuse(int ltx, int lty, int rbx, int rby, float fOffset) {
    if (lty < 0 || ltx < 0 || !m_pMaskData) return;
    for (MaskSmogUnit& unit : m_pMaskData->lstSmogDataDiffuse) {
        if (auto* pSmog = unit.actor.GetAs<MapEffectActor>()) pSmog->DelayDestroy();
    }
    m_pMaskData->lstSmogDataDiffuse.clear();
    const MaskData& g = *m_pMaskData;
    // A ring never needs to reach further out than the map's own border.
    rbx = std::min(rbx, g.width + 4);
    rby = std::min(rby, g.height + 4);
    auto Add = [&](float u, float v) {
        MaskSmogUnit unit;
        unit.actor = ActorHandle(SpawnSmog(u * g.tileSize + g.lbMapPos.x, v * g.tileSize + g.lbMapPos.y));
        m_pMaskData->lstSmogDataDiffuse.push_back(unit);
    };
    for (int i = ltx; i <= rbx; ++i) {
        if (i % 2 != 0) continue;
        Add(static_cast<float>(i), lty + fOffset);
        Add(static_cast<float>(i), rby - fOffset);
    }
    for (int j = lty; j <= rby; ++j) {
        if (j % 2 != 0) continue;
        Add(ltx + fOffset, static_cast<float>(j));
        Add(rbx - fOffset, static_cast<float>(j));
    }
}

void Terrain::CreateSmog() {
    if (!m_pMaskData) return;
    MaskData& g = *m_pMaskData;
    for (int i = 0; i < g.Count(); ++i) {
        const int x = i / g.height, z = i % g.height;
        if (x % 2 != 0 || z % 2 != 0 || g.arrSmogData[static_cast<size_t>(i)]) continue;
        if (x >= m_ltxSmog && z >= m_ltySmog && x + 2 <= m_rbxSmog && z + 2 <= m_rbySmog) continue;
        g.arrSmogData[static_cast<size_t>(i)] =
            MaskSmogUnit{i, ActorHandle(SpawnSmog((x + 1) * g.tileSize + g.lbMapPos.x, (z + 1) * g.tileSize + g.lbMapPos.y))};
    }
}

// -- end --

void Terrain::Dispose() {
    m_pAlive = std::make_shared<const char>(0);  // completions and timers of this life are dropped
    if (Platform::SceneObject* pObject = TerrainObject()) Platform::SceneObject::DestroyImmediate(pObject);
    terrainObj = nullptr;
    m_wpTerrainObj.reset();
    dicShadow.clear();
    if (m_pMaskData) m_pMaskData->Release();
    m_pMaskData.reset();
    incrAlphaList.Release();
    decrAlphaList.Release();
    heroRect.clear();
    sdf.clear();
    MapActorRenderComponent::ClearDicMaterial();
    if (shadowMesh) shadowMesh->Dispose();
    shadowMesh.reset();
}

}  // namespace Engine
