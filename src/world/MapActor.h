#pragma once
#include <memory>

#include "actors/GameActor.h"

namespace Platform { class Mesh; class Renderer; }

namespace Engine {

class MapActorRenderComponent;
class Terrain;

// Quarters and sides of a cell, as the water tiles name them.
enum Face : int {
    Face_North = 0, Face_South = 1, Face_East = 2, Face_West = 3,
    Face_NorthEast = 4, Face_NorthWest = 5, Face_SouthEast = 6, Face_SouthWest = 7, Face_All = 8,
};
// The four tile assets of a water row, in this order in its Path.
enum WaterType : int { Type_Fill = 0, Type_OuterCorner = 1, Type_Middle = 2, Type_InnerCorner = 3 };

// A map element standing on one cell: grass, gadgets, decorations and the remains of destroyed
// elements. Drives its materials through a render component (grass fades for friendly viewers)
// and adds its shadow to the terrain's combined shadow mesh once both the model and the shadow
// shape have arrived. Built and destroyed by the terrain through the world, which pools it.
class MapActor : public GameActor {
public:
    MapActor();
    ~MapActor() override;

    // -- added virtual operations --
    virtual void CreateRenderComp(Platform::Renderer* r);
    virtual bool CanBlockBullet() const { return false; }
    virtual void AddPulse(Actor* pInstigator, const Platform::Vector3& force) {
        (void)pInstigator;
        (void)force;
    }

    void Destroyed() override;
    void Dispose() override;
    bool ShouldDestroyWhenPaused() const override { return false; }  // map elements survive a world pause
    void SetSceneObject(Platform::SceneObject* pObject) override;
    ActorRoot RootKind() const override { return ActorRoot::Terrain; }
    int ModelLoadType() const override { return 5; }  // MODEL_LOAD_TYPE_MAPELEMENT

    void CreateShadow();
    void SetShadow(const std::shared_ptr<Platform::Mesh>& pMesh);
    void RemoveShadow();
    float AddAlpha(float fDelta);  // the element's alpha after the change

    float RenderCompAlpha() const { return renderCompAlpha; }
    MapActorRenderComponent* RenderComp() const { return renderComp.get(); }
    int ShadowVertIndex() const { return shadowVertIndex; }

protected:
    Terrain* GetTerrainOfWorld() const;

    std::unique_ptr<MapActorRenderComponent> renderComp;  // null without a renderer
    float renderCompAlpha = 1.f;                          // kept also without a component
    std::shared_ptr<Platform::Mesh> shadowMesh;           // the element's shadow shape
    int shadowVertIndex = -1;                             // its quad slot in the terrain's shadow mesh
};

}  // namespace Engine
