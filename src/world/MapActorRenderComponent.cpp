/*
 * Fades a map element by switching its main material between the normal one and a transparent
 * copy, and by writing its own alpha into the renderer's property block. SetRenderer finds the
 * main material and creates the block; without that material the alpha calls change nothing
 * visible. SetAlpha chooses the render type first, and SetRenderType swaps the material only when
 * the type changes. The copies sit in a static map that all components share, so Dispose leaves
 * them alone.
 */
#include "world/MapActorRenderComponent.h"

#include "platform/engine/Mathf.h"
#include "platform/engine/Shader.h"

namespace Engine {

namespace {
void SetBlend(Platform::MaterialPropertyBlock& block, float fAlpha, float fSrc, float fDst, float fZWrite) {
    block.SetFloat("_Alpha", fAlpha);
    block.SetFloat("_SrcBlend", fSrc);
    block.SetFloat("_DstBlend", fDst);
    block.SetFloat("_ZWrite", fZWrite);
}
}  // namespace

int MapActorRenderComponent::PropAlpha() {
    static const int s_nId = Platform::Shader::PropertyToID("_Alpha");
    return s_nId;
}

// The base gets null so that the renderer passes through this class's SetRenderer, which needs the
// fields below to exist.
MapActorRenderComponent::MapActorRenderComponent(Platform::Renderer* r) : RenderComponent(nullptr) {
    m_rType = RenderType::NORMAL;
    SetRenderer(r);
}

void MapActorRenderComponent::SetRenderer(Platform::Renderer* r) {
    RenderComponent::SetRenderer(r);
    // A new model brings new materials: nothing of the previous renderer's may stay.
    mainMatIndex = -1;
    normalSharedMat.reset();
    sharedMats.clear();
    mpb.reset();
    m_rType = RenderType::NORMAL;
    if (r == nullptr) return;
    const std::vector<std::shared_ptr<Platform::Material>> lst = r->sharedMaterials();
    for (size_t i = 0; i < lst.size(); ++i) {
        if (lst[i] && lst[i]->shader() && lst[i]->shader()->name() == kShaderName) {
            normalSharedMat = lst[i];
            mainMatIndex = static_cast<int>(i);
            mpb.emplace();
            break;
        }
    }
}

void MapActorRenderComponent::SetRenderType(RenderType type) {
    // A running fade calls this with the same type again and again; the slots are rewritten only
    // when the type flips.
    if (type == m_rType) return;
    m_rType = type;
    if (type != RenderType::TRANSPARENT && type != RenderType::NORMAL) return;
    const bool bTransparent = type == RenderType::TRANSPARENT;
    Platform::Renderer* pRen = GetRenderer();
    if (mainMatIndex >= 0 && pRen != nullptr) {
        // Filled once per renderer, then edited and written back whole, so the other slots keep
        // their materials.
        if (sharedMats.empty()) sharedMats = pRen->sharedMaterials();
        if (mainMatIndex < static_cast<int>(sharedMats.size())) {
            sharedMats[static_cast<size_t>(mainMatIndex)] = bTransparent ? GetTransparentMat(normalSharedMat) : normalSharedMat;
            pRen->SetSharedMaterials(sharedMats);
        }
    }
    if (mpb) {
        if (bTransparent) {
            SetBlend(*mpb, 0.7f, 5, 10, 0);
        } else {
            SetBlend(*mpb, 1, 1, 0, 1);
        }
        ApplyBlock();
    }
}

void MapActorRenderComponent::SetAlpha(float fAlpha) {
    // Must come before the alpha is written: a change of type puts 0.7 or 1 into the block. For
    // 0.4 on an opaque element the block first gets 0.7, then 0.4.
    SetRenderType(fAlpha < 1.f ? RenderType::TRANSPARENT : RenderType::NORMAL);
    if (mpb) {
        mpb->SetFloat(PropAlpha(), fAlpha);
        ApplyBlock();
    }
}

float MapActorRenderComponent::AddAlpha(float fDelta) {
    if (!mpb) return 0.f;
    // The block holds the current alpha: 0.3 with -0.2 stops at 0.2, and 0.9 with 0.2 stops at 1,
    // which also brings the normal material back.
    const float a = Platform::Mathf::Clamp(mpb->GetFloat(PropAlpha()) + fDelta, minAlpha, maxAlpha);
    SetAlpha(a);
    return a;
}

void MapActorRenderComponent::ApplyBlock() {
    Platform::Renderer* pRen = GetRenderer();
    if (pRen != nullptr && mpb) pRen->SetPropertyBlock(*mpb);
}

std::shared_ptr<Platform::Material> MapActorRenderComponent::GetTransparentMat(const std::shared_ptr<Platform::Material>& pMaterial) {
    if (!pMaterial) return nullptr;
    auto it = dicMaterial.find(pMaterial.get());
    if (it != dicMaterial.end()) return it->second.second;
    // The copy carries the source's main texture, its offset and scale along with everything else.
    auto pCopy = std::make_shared<Platform::Material>(*pMaterial);
    pCopy->SetFloat("_Alpha", 0.7f);
    pCopy->SetFloat("_SrcBlend", 5);
    pCopy->SetFloat("_DstBlend", 10);
    pCopy->SetFloat("_ZWrite", 0);
    pCopy->SetRenderQueue(2550);
    // The source is kept with its copy: a reused address must never find another material's copy.
    dicMaterial[pMaterial.get()] = {pMaterial, pCopy};
    return pCopy;
}

// A renderer component that is faded now still holds its copy through sharedMats; the next new
// fade makes a fresh one.
void MapActorRenderComponent::ClearDicMaterial() { dicMaterial.clear(); }

void MapActorRenderComponent::Dispose() {
    normalSharedMat.reset();
    sharedMats.clear();
    mpb.reset();
    RenderComponent::Dispose();
}

void MapBlockActorRenderComponent::TriggerShakeEffect(const Platform::Vector3& dir) {
    if (!normalSharedMat || !mpb) return;
    normalSharedMat->EnableKeyword("WAVE");  // on the shared material itself, as the wave needs the variant
    // A bump during a running wave starts it again at full strength.
    shakeScale = 0.15f;
    m_bShaking = true;
    mpb->SetFloat("_Scale", shakeScale);
    mpb->SetVector("_Dir", Platform::Vector4(dir.x, dir.y, dir.z, 0));
    ApplyBlock();
}

void MapBlockActorRenderComponent::Tick(float fDeltaSeconds) {
    MapActorRenderComponent::Tick(fDeltaSeconds);
    if (!m_bShaking || !mpb) return;
    // From 0.15 at 0.3 a second the wave lasts half a second. MapBlockActor ticks for a second
    // after a bump, which at ordinary frame rates leaves time to reach the branch that switches
    // the keyword off.
    shakeScale -= 0.3f * fDeltaSeconds;
    if (shakeScale > 0) {
        mpb->SetFloat("_Scale", shakeScale);
        ApplyBlock();
    } else {
        if (normalSharedMat) normalSharedMat->DisableKeyword("WAVE");
        m_bShaking = false;
    }
}

}  // namespace Engine
