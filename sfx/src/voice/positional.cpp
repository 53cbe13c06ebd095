/*
 * Computes how a positional sound reaches the listener: speaker gains, a Doppler rate and a
 * high-frequency gain. UpdatePositionalMatrices is the entry; it copies the listener, limits the
 * inputs, translates open flags into computation flags and calls ComputePositionalGains, which
 * carries one running gain J and one high-frequency factor H through its numbered steps. Distance
 * sets J first, cones and direct gains then scale it, and the final J feeds the panning lookup.
 * Results land in the state and in the matrices it points to, so the filter can be handed to the
 * sound only after the computation.
 */
#include "voice/positional.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/services.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();

// The listener cone axes of both conventions, set at library start.
float g_cone_axis_z[2] = {kListenerConeAxisZ, -kListenerConeAxisZ};

struct V3 {
    float x, y, z;
};

V3 Load(const float* v) { return {v[0], v[1], v[2]}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Scale(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// One refined step of the classic inverse square root estimate.
float InvSqrtEstimate(float x) {
    const uint32_t bits = 0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1);
    const float y = std::bit_cast<float>(bits);
    return y * (1.5f - 0.5f * x * y * y);
}

// Vectors shorter than 0.001 come back unscaled, so a zero vector stays zero. The estimate leaves
// other lengths within about 0.2 percent of 1.
V3 Normalised(V3 v) {
    const float len2 = Dot(v, v);
    return len2 > 1e-6f ? Scale(v, InvSqrtEstimate(len2)) : v;
}

bool Finite(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// One bad component replaces the whole vector, since the remaining two would no longer describe a
// direction or place.
void FixVector(float* v) {
    if (Finite(v)) return;
    v[0] = 1.0f;
    v[1] = 0.0f;
    v[2] = 0.0f;
}

// Infinity becomes 0 and not `hi`. An infinite Doppler factor thus switches Doppler off instead of
// making it extreme.
float LimitFinite(float v, float lo, float hi) {
    if (!std::isfinite(v)) return 0.0f;
    return std::min(hi, std::max(lo, v));
}

struct ConeResult {
    float gain;
    float hf;
};

// The block holds the inner and outer angle in radians, then the gains inside and outside, then
// the high-frequency gains inside and outside. Between the angles the result runs from 1 to the
// outside value: with 60 and 120 degrees and an outside gain of 0.5, an angle of 90 gives 0.75.
ConeResult Cone(const float* block, float angle_degrees) {
    const float inner = block[0] * 57.29578f;
    const float outer = block[1] * 57.29578f;
    if (inner - 1e-6f <= angle_degrees && angle_degrees <= outer + 1e-6f) {
        const float span = outer - inner;
        // Equal angles: the source is on the cone's edge and takes gain 1.
        const float t = span != 0.0f ? (angle_degrees - inner) / span : 0.0f;
        return {1.0f + t * (block[3] - 1.0f), 1.0f + t * (block[5] - 1.0f)};
    }
    if (angle_degrees > outer) return {block[3], block[5]};
    return {block[2], block[4]};
}

// Rounding can push a dot product slightly past 1, for which acos would answer NaN.
float SafeAcos(float c) { return std::acos(std::min(1.0f, std::max(-1.0f, c))); }

}  // namespace

void InitPositionalDefaults() {
    g_cone_axis_z[0] = kListenerConeAxisZ;
    g_cone_axis_z[1] = -kListenerConeAxisZ;
}

uint32_t ValidateDistanceCurve(const float* points, uint32_t count) {
    if (points == nullptr || count < 2) return result::kBadArgument;
    for (uint32_t k = 1; k < count; ++k)
        if (!std::isfinite(points[2 * k + 1])) return result::kBadArgument;
    return result::kOk;
}

// The segment is found from the point count alone, so the x values must be spaced evenly over
// 0..1. With points (0, 1), (0.5, 0.4), (1, 0), a range of 1..11 and d = 8.5, t is 0.75, the
// segment is 1 and the gain 0.2.
float EvaluateDistanceCurve(const SDistanceCurveView& curve, float d, float r0, float r1) {
    const float* p = curve.points;
    const uint32_t n = curve.count;
    if (p == nullptr || n == 0) return 1.0f;
    if (n == 1 || d < r0) return p[1];
    const float t = (d - r0) / (r1 - r0);
    const double k = std::floor(static_cast<double>(n - 1) * static_cast<double>(t));
    // An empty or reversed range gives no usable segment: the ends stand.
    if (!(k >= 0.0)) return p[1];
    if (k + 1.0 >= static_cast<double>(n)) return p[2 * (n - 1) + 1];
    const uint32_t i = static_cast<uint32_t>(k);
    const float x0 = p[2 * i], y0 = p[2 * i + 1];
    const float x1 = p[2 * i + 2], y1 = p[2 * i + 3];
    return y0 + (t - x0) * (y1 - y0) / (x1 - x0);
}

SDistanceGain DistanceAttenuation(uint32_t model, float d, float r0, float r1, float rolloff) {
    SDistanceGain r{1.0f, d, false};
    // A reversed range or unknown model leaves the gain at 1, and `far` false also keeps air
    // absorption out.
    if (r1 < r0 || model > kDistanceExponentialClamped) return r;
    const float clamped = std::min(std::max(d, r0), r1);
    switch (model) {
        case kDistanceInverse:
        case kDistanceInverseClamped: {
            float e = model == kDistanceInverse ? d : clamped;
            if (r0 > 0.0f) {
                e = std::max(e, 0.01f);
                // With r0 = 1 and rolloff 1, distance 4 gives 1 / 4. Without clamping, a distance
                // inside r0 can raise the gain above 1 or, at a high rolloff, make q negative; the
                // latter falls back to 1.
                const float q = r0 + rolloff * (e - r0);
                r.gain = q > 0.0f ? r0 / q : 1.0f;
            }
            r.effective = e;
            break;
        }
        case kDistanceLinear:
        case kDistanceLinearClamped: {
            const float e = model == kDistanceLinear ? std::min(d, r1) : clamped;
            r.effective = e;
            if (r1 == r0) return r;  // gain 1 and not far
            // For the range 2..10 and rolloff 1, distance 6 gives 0.5. The default maximum
            // distance is so large that this model then hardly attenuates at all.
            r.gain = 1.0f + rolloff * (r0 - e) / (r1 - r0);
            break;
        }
        default: {
            const float e = model == kDistanceExponential ? d : clamped;
            r.effective = e;
            r.gain = e > 0.0f && r0 > 0.0f ? std::pow(e / r0, -rolloff) : 1.0f;
            break;
        }
    }
    r.far = std::fabs(r.effective) > 1e-6f;
    return r;
}

// Changes the sound's own record in place, but only the caller's copy of the listener.
void SanitisePositional(SPositionalParams& record, SListenerSnapshot& listener) {
    FixVector(record.front);
    FixVector(record.up);
    FixVector(record.position);
    FixVector(record.velocity);
    FixVector(listener.front);
    FixVector(listener.up);
    FixVector(listener.position);
    FixVector(listener.velocity);
    LimitDirectivity(record.directivity);
    LimitDirectivity(listener.directivity);
    record.reserved0 = LimitFinite(record.reserved0, 0.0f, kFloatMax);
    record.reserved1 = LimitFinite(record.reserved1, 0.0f, static_cast<float>(M_PI / 4));
    record.reserved2 = std::min<uint32_t>(record.reserved2, 255);
    record.reserved3 = LimitFinite(record.reserved3, 0.0f, kFloatMax);
    record.dopplerFactor = LimitFinite(record.dopplerFactor, 0.0f, kFloatMax);
}

uint32_t ComputePositionalGains(CSource& sound, SPositionalParams& record, SPositionalState& state,
                                const SPositionalInputs& in) {
    const SListenerSnapshot& lis = in.listener;
    const bool head_relative = record.headRelative != 0;
    const bool negative_z = (in.flags & kPosComputeNegativeZ) != 0;

    // 1. The sound in the listener's frame.
    V3 rel, src_vel, src_front, lis_vel{0, 0, 0};
    // A head-relative record already is in the listener's frame. The listener's velocity stays 0,
    // so only the sound's own motion causes Doppler.
    if (head_relative) {
        rel = Load(record.position);
        src_vel = Load(record.velocity);
        src_front = Load(record.front);
    } else {
        const V3 f = Normalised(Load(lis.front));
        const V3 u = Normalised(Load(lis.up));
        const V3 right = Normalised(Cross(Load(lis.front), Load(lis.up)));
        const V3 third = negative_z ? Scale(f, -1.0f) : f;
        auto project = [&](V3 v) { return V3{Dot(right, v), Dot(u, v), Dot(third, v)}; };
        rel = project(Sub(Load(record.position), Load(lis.position)));
        src_vel = project(Load(record.velocity));
        src_front = project(Load(record.front));
        lis_vel = project(Load(lis.velocity));
    }

    // 2. Direction from the sound to the listener.
    const float len2 = Dot(rel, rel);
    const bool any =
        std::fabs(rel.x) > 1e-6f || std::fabs(rel.y) > 1e-6f || std::fabs(rel.z) > 1e-6f;
    const float d = std::sqrt(len2);
    // The direction is divided by the distance itself (not the estimate), so
    // that the angles of the cones are exact on the axes.
    const V3 n = any && len2 > 1e-6f ? Scale(rel, -1.0f / d) : Scale(rel, -1.0f);
    const float front_len2 = Dot(src_front, src_front);
    const bool front_any = std::fabs(src_front.x) > 1e-6f || std::fabs(src_front.y) > 1e-6f ||
                           std::fabs(src_front.z) > 1e-6f;
    if (front_any && front_len2 > 1e-6f) src_front = Scale(src_front, InvSqrtEstimate(front_len2));

    // 3. Attenuation.
    const float r0 = record.minDistance;
    const float r1 = record.maxDistance;
    SDistanceGain att;
    // A curve replaces the distance model entirely, and the raw distance serves as the effective
    // one.
    if (in.curve.count != 0) {
        att = {EvaluateDistanceCurve(in.curve, d, r0, r1), d, std::fabs(d) > 1e-6f};
    } else {
        att = DistanceAttenuation(record.distanceModel, d, r0, r1, record.rolloff);
    }
    const float g = att.gain;
    const float e = att.effective;

    // 4. Distance and absorption distance.
    state.distance = e;
    const float absorption_distance =
        r0 > 0.0f && std::fabs(g) > 1e-6f ? lis.distanceScale * (r0 / g - r0) : 0.0f;

    // 5. Direct gain.
    const float volume = sound.Gain();
    const float vmin = sound.GainMinimum();
    const float vmax = sound.GainMaximum();
    // The maximum is applied last and wins if the limits cross. Direct and cone gains come after
    // this clamp, so they can still take J outside the limits.
    float J = std::min(std::max(g * volume, vmin), vmax);
    auto set_inaudible = [&sound](float j) {
        // The cast truncates, so gains below 0.001 count as silent.
        const bool silent = static_cast<int64_t>(j * 1000.0f) == 0;
        sound.ChangeVoiceStatus(silent ? kSoundInaudible : 0, silent ? 0 : kSoundInaudible);
        return silent;
    };
    float H = 1.0f;
    // For a silent sound the cone angle, the Doppler rate and both speeds keep the values of an
    // earlier update, and H stays 1.
    if (!set_inaudible(J)) {
        // 6. Air absorption, then the caller's direct gains.
        if (att.far && record.airAbsorption > 0.0f && std::fabs(absorption_distance) > 1e-6f)
            H = std::pow(10.0f, absorption_distance * -0.0025000002f * record.airAbsorption);
        if (record.directGainsOverride != 0) {
            J *= record.directGain;
            H *= record.filterGain;
        }

        // 7. Directivity of the sound and of the listener.
        const float alpha = SafeAcos(Dot(src_front, n));
        state.coneAngle = alpha;
        const V3 axis{0.0f, 0.0f, g_cone_axis_z[negative_z ? 1 : 0]};
        double beta = static_cast<double>(SafeAcos(Dot(axis, n))) * 57.29577951308232;
        // Inside the minimum distance the angle shrinks towards 0, so the listener's cone does not
        // jump as a sound passes through the head: at half of r0, 120 degrees count as 60.
        if (d < r0) beta *= static_cast<double>(d / r0);
        const ConeResult sc = Cone(record.directivity, alpha * 57.29578f);
        const ConeResult lc = Cone(lis.directivity, static_cast<float>(beta));
        // A high-frequency gain of 0 in a cone counts as 1 and leaves H as it is.
        H = (std::fabs(sc.hf) <= 1e-6f ? 1.0f : sc.hf) * H *
            (std::fabs(lc.hf) <= 1e-6f ? 1.0f : lc.hf);
        J = sc.gain * J * lc.gain;

        // 8. Doppler.
        const float D = record.dopplerFactor;
        if ((in.flags & kPosComputeDoppler) != 0 && std::fabs(D) > 1e-6f) {
            const float c = in.table->speedOfSound * in.table->dopplerSpeedFactor;
            // Speeds stay below L so that c - v * D cannot reach 0: at v = L - 1 it is still D.
            const float L = c / D;
            auto limit = [L](float v) {
                if (v >= L) return L - 1.0f;
                if (v <= -L) return 1.0f - L;
                return v;
            };
            const float vL = limit(head_relative ? 0.0f : Dot(n, lis_vel));
            const float vS = limit(Dot(n, src_vel));
            // n points to the listener, so an approaching sound has a positive vS and a higher
            // rate. With c = 343.5, D = 1 and vS = 34.35 the rate is about 1.11.
            state.rateFactor = (c - vL * D) / (c - vS * D);
            state.sourceSpeed = vS;
            state.listenerSpeed = vL;
        } else {
            state.rateFactor = 1.0f;
        }
    }

    // 9. Audibility from the final gain.
    set_inaudible(J);

    // 10. Panning.
    if ((in.flags & kPosComputePan) != 0 && in.table != nullptr) {
        const SPanTable& T = *in.table;
        bus_sample_t gains[SPanTable::kSpeakers];
        LookupPanGains(T, rel.x, rel.z, std::max(e, r0), J, gains);
        const bool fold = (in.flags & kPosComputeLfeFold) != 0 && (T.channelMask & 0x8) != 0;
        const bool clear_centre =
            (in.flags & kPosComputeClearCentre) != 0 && (T.channelMask & 0x4) != 0;
        for (uint32_t mi = 0; mi < state.matrixCount; ++mi) {
            CSourceOutputMatrix* om = state.matrices[mi];
            if (om == nullptr) continue;
            CVolumeMatrixT<bus_sample_t>& mx = om->matrix;
            for (uint32_t ch = 0; ch < in.channels && in.speakerMap != nullptr; ++ch) {
                const int32_t pc = in.speakerMap[ch];
                if (pc < 0) continue;
                const uint32_t col = static_cast<uint32_t>(pc);
                for (uint32_t k = 0; k < SPanTable::kSpeakers; ++k) mx.Set(k, col, gains[k]);
                // Runs before the centre is cleared, so speaker 2's share is still part of the sum
                // given to speaker 3.
                if (fold && col < mx.rowLength && 3 < mx.rowCount) {
                    bus_sample_t total = 0;
                    for (uint32_t k = 0; k < SPanTable::kSpeakers && k < mx.rowCount; ++k)
                        total += mx.At(k, col);
                    mx.Set(3, col, total);
                }
                if (clear_centre) mx.Set(2, col, bus_sample_t(0));
            }
            mx.changeStamp = NextChangeStamp();
        }
    }

    // 11. High-frequency gain for the occlusion filter.
    if ((in.flags & kPosComputeHighFrequency) != 0) {
        state.highFrequencyGain = H;
        // H = 0.5 gives about -6 dB. The constant takes over where H falls below the smallest
        // normal float, near the value the logarithm has there.
        state.filter.width =
            std::fabs(H) > 1.17549435e-38f ? 20.0f * std::log10(H) : kSilentHighFrequencyDb;
    }
    return 0;
}

uint32_t UpdatePositionalMatrices(CSource& sound, SPositionalParams& record,
                                  SPositionalState& state, const SPanTable& table,
                                  CSourceOutputMatrix** matrices, uint32_t count,
                                  const SPositionalUpdate& update) {
    SPositionalInputs in{};
    if (update.listener != nullptr) {
        in.listener = update.listener->Snapshot();
    } else {
        CListener fresh(nullptr, update.convention);
        in.listener = fresh.Snapshot();
    }
    // Taken from the same copy the gains are computed from, so a listener change after the copy
    // still shows as a different count.
    record.listenerCountSeen = in.listener.changeCount;
    record.changeFlags = 0;
    sound.ChangeVoiceStatus(0, kSoundPositionalFresh);
    // Both system values must be in the record before SanitisePositional, which limits the Doppler
    // factor.
    record.dopplerFactor = update.dopplerFactor;
    record.distanceModel = update.distanceModel;
    SanitisePositional(record, in.listener);
    state.matrices = matrices;
    state.matrixCount = count;

    uint32_t flags = kPosComputePan | kPosComputeDoppler;
    if (update.openFlags & 0x8) flags |= kPosComputeLfeFold;
    if (update.openFlags & 0x10) flags |= kPosComputeClearCentre;
    if (update.openFlags & 0x20) flags |= kPosComputeHighFrequency;
    if (update.convention == 1) flags |= kPosComputeNegativeZ;
    in.table = &table;
    in.flags = flags;
    in.curve = update.curve;
    in.speakerMap = update.speakerMap;
    in.channels = update.channels;
    ComputePositionalGains(sound, record, state, in);
    if (flags & kPosComputeHighFrequency) sound.SetFilterUnlocked(&state.filter);
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
