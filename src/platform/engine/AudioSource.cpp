/*
 * Keeps a sound source's settings within their ranges as they are stored, and counts the plays and
 * stops it was told.
 */
#include "platform/engine/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Asset.h"

namespace Platform {
namespace {
// NaN would pass every clamp unchanged; the engine reads it as the low end.
float ClampOrLow(float f, float fLow, float fHigh) { return std::isnan(f) ? fLow : std::clamp(f, fLow, fHigh); }
}  // namespace

void AudioSource::SetVolume(float fVolume) { m_fVolume = ClampOrLow(fVolume, 0.f, 1.f); }
// An int has no NaN, so a plain clamp is enough: 300 becomes 256 and -5 becomes 0.
void AudioSource::SetPriority(int nPriority) { m_nPriority = std::clamp(nPriority, 0, 256); }
void AudioSource::SetPitch(float fPitch) { m_fPitch = ClampOrLow(fPitch, -3.f, 3.f); }
void AudioSource::SetPanStereo(float fPan) { m_fPanStereo = ClampOrLow(fPan, -1.f, 1.f); }
void AudioSource::SetReverbZoneMix(float fMix) { m_fReverbZoneMix = ClampOrLow(fMix, 0.f, 1.1f); }

void AudioSource::Play() {
    if (!m_pClip) return;
    m_bPlaying = true;
    ++m_nPlays;
}

void AudioSource::Stop() {
    m_bPlaying = false;
    // Counted even when nothing was playing, so stops can outnumber plays.
    ++m_nStops;
}

}  // namespace Platform
