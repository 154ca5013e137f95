/*
 * Turns simulation packets, mask files and fog files into bytes and back. Writer and Reader do the
 * little-endian work for all three formats. For packets, DecodeInto checks the header first, then
 * reads the body by id and demands that it is used up exactly; Encode writes the same layouts and
 * Framed puts the header in front. The file parsers check sizes and values before they copy cells
 * or return settings. Failures come back as false or nullopt with an optional reason, and no state
 * is kept between calls.
 */
#include "platform/bs/RtsProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace RtsProto {

namespace {

// Shifts out the lowest byte first, so the result does not depend on the host's byte order:
// U16(10030), which is 0x272E, appends 2E 27.
class Writer {
public:
    void U8(uint8_t v) { m_out.push_back(v); }
    void U16(uint16_t v) { for (int i = 0; i < 2; ++i) m_out.push_back(static_cast<uint8_t>(v >> (8 * i))); }
    void U32(uint32_t v) { for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<uint8_t>(v >> (8 * i))); }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // Returned as a mutable reference so that callers can append raw blocks or move the finished
    // buffer out.
    std::vector<uint8_t>& Bytes() { return m_out; }

private:
    std::vector<uint8_t> m_out;
};

// Reads within [p, end); any read past the end sets the failure and yields 0.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : m_p(p), m_end(p + n) {}
    bool Ok() const { return m_bOk; }
    size_t Left() const { return static_cast<size_t>(m_end - m_p); }
    // Take has already advanced m_p on success, so the bytes just read lie at negative offsets.
    uint8_t U8() { return Take(1) ? m_p[-1] : 0; }
    uint16_t U16() { return Take(2) ? static_cast<uint16_t>(m_p[-2] | (m_p[-1] << 8)) : 0; }
    uint32_t U32() {
        if (!Take(4)) return 0;
        return static_cast<uint32_t>(m_p[-4]) | (static_cast<uint32_t>(m_p[-3]) << 8) | (static_cast<uint32_t>(m_p[-2]) << 16) |
               (static_cast<uint32_t>(m_p[-1]) << 24);
    }
    float F32() {
        const uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // Points into the caller's buffer without copying, so it is valid only as long as that input
    // is.
    const uint8_t* Bytes(size_t n) { return Take(n) ? m_p - n : nullptr; }

private:
    // Failure sticks: with 3 bytes left a U32 fails, and a U8 after it fails too although it would
    // fit. Callers can therefore read a whole layout and test Ok() once at the end.
    bool Take(size_t n) {
        if (!m_bOk || Left() < n) {
            m_bOk = false;
            return false;
        }
        m_p += n;
        return true;
    }
    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_bOk = true;
};

std::vector<uint8_t> Framed(uint16_t nId, Writer& body) {
    std::vector<uint8_t> out;
    // The length field counts the header as well: a spawn body of 16 bytes gives 20, so the packet
    // starts 14 00 2F 27.
    const size_t nTotal = body.Bytes().size() + kHeadSize;
    out.reserve(nTotal);
    out.push_back(static_cast<uint8_t>(nTotal));
    out.push_back(static_cast<uint8_t>(nTotal >> 8));
    out.push_back(static_cast<uint8_t>(nId));
    out.push_back(static_cast<uint8_t>(nId >> 8));
    out.insert(out.end(), body.Bytes().begin(), body.Bytes().end());
    return out;
}

// The reason is optional, so a null pWhy is fine. Functions that return an optional ignore the
// false and return nullopt themselves.
bool Fail(std::string* pWhy, const char* szWhy) {
    if (pWhy) *pWhy = szWhy;
    return false;
}

bool AllFinite(std::initializer_list<float> values) {
    for (float f : values) {
        if (!std::isfinite(f)) return false;
    }
    return true;
}

}  // namespace

HeaderCheck CheckHeader(const uint8_t* p, size_t n, uint16_t* pId) {
    // Must come first, since the four header bytes are read right after it. On this result *pId is
    // left untouched.
    if (p == nullptr || n < kHeadSize) return HeaderCheck::Short;
    const uint16_t nLength = static_cast<uint16_t>(p[0] | (p[1] << 8));
    const uint16_t nId = static_cast<uint16_t>(p[2] | (p[3] << 8));
    // Stored before the remaining checks, so the caller learns the id even when the packet is then
    // refused.
    if (pId) *pId = nId;
    if (nLength != n) return HeaderCheck::LengthMismatch;
    if (nId < kIdFirst || nId > kIdLast) return HeaderCheck::NotSimulation;
    // The limit is on the body alone, so the largest accepted packet is 1028 bytes.
    if (n - kHeadSize > kMaxBody) return HeaderCheck::BodyTooLong;
    return HeaderCheck::Ok;
}

const char* HeaderCheckText(HeaderCheck c) {
    switch (c) {
        case HeaderCheck::Ok: return "ok";
        case HeaderCheck::Short: return "shorter than its header";
        case HeaderCheck::LengthMismatch: return "length field differs from the packet size";
        case HeaderCheck::NotSimulation: return "id outside 10030-10099";
        case HeaderCheck::BodyTooLong: return "body longer than 1024 bytes";
    }
    return "?";
}

bool DecodeInto(const uint8_t* p, size_t n, Packet& out, std::string* pWhy) {
    uint16_t nId = 0;
    const HeaderCheck check = CheckHeader(p, n, &nId);
    if (check != HeaderCheck::Ok) {
        Fail(pWhy, HeaderCheckText(check));
        return false;
    }
    // Covers the body only. Reads past its end yield 0 here and are caught by the shared checks
    // after the switch.
    Reader r(p + kHeadSize, n - kHeadSize);
    switch (nId) {
        case SIM_FRAME: {
            // A frame packet decoded over the last one keeps its mover list's storage.
            FramePacket* pFrame = std::get_if<FramePacket>(&out);
            // f refers into out itself, so a failure further down leaves out partly overwritten.
            FramePacket& f = pFrame ? *pFrame : out.emplace<FramePacket>();
            f.frame = r.U32();
            const uint16_t nCount = r.U16();
            // Checked before the resize so that a false count cannot cause an allocation: 2 movers
            // need exactly 42 remaining bytes. It also means that the reads in the loop below
            // cannot run short.
            if (!r.Ok() || r.Left() != static_cast<size_t>(nCount) * kMoverStateSize) {
                Fail(pWhy, "frame: mover count does not match the body");
                return false;
            }
            f.movers.resize(nCount);
            for (MoverState& m : f.movers) {
                m.id = r.U32();
                m.x = r.F32();
                m.y = r.F32();
                m.face = r.F32();
                m.dir = r.F32();
                m.flags = r.U8();
                if (!AllFinite({m.x, m.y, m.face, m.dir})) {
                    Fail(pWhy, "frame: a mover value is not finite");
                    return false;
                }
            }
            break;
        }
        case SIM_SPAWN: {
            // Braces matter here: initialisers in a braced list are evaluated left to right, which
            // keeps the reads in wire order. Function arguments would not give that guarantee.
            SpawnPacket s{r.U32(), r.F32(), r.F32(), r.F32()};
            // A short body skips the finite test, so it is reported by its length and not by a
            // value that was only partly there.
            if (r.Ok() && !AllFinite({s.x, s.y, s.face})) {
                Fail(pWhy, "spawn: a value is not finite");
                return false;
            }
            out = s;
            break;
        }
        case SIM_REMOVE: out = RemovePacket{r.U32()}; break;
        case SIM_REMOVE_MASK: {
            RemoveMaskPacket m;
            m.x = r.U16();
            m.y = r.U16();
            out = m;
            break;
        }
        case SIM_SAFE_AREA: {
            SafeAreaPacket s{r.F32(), r.F32(), r.F32(), r.F32()};
            if (r.Ok() && !AllFinite({s.left, s.right, s.top, s.bottom})) {
                Fail(pWhy, "safe area: a bound is not finite");
                return false;
            }
            out = s;
            break;
        }
        case SIM_MOVE_TO: {
            MoveToPacket m{r.U32(), r.F32(), r.F32()};
            if (r.Ok() && !AllFinite({m.x, m.y})) {
                Fail(pWhy, "move to: the goal is not finite");
                return false;
            }
            out = m;
            break;
        }
        case SIM_GOAL_END: {
            GoalEndPacket g;
            g.id = r.U32();
            // Any byte is accepted as the type; it is not compared with GoalType.
            g.type = r.U8();
            out = g;
            break;
        }
        case SIM_GO_FORWARD: {
            GoForwardPacket g;
            g.id = r.U32();
            g.dir = r.F32();
            g.go = r.U8();
            if (r.Ok() && !std::isfinite(g.dir)) {
                Fail(pWhy, "go forward: the direction is not finite");
                return false;
            }
            out = g;
            break;
        }
        // Reached by ids that are inside the range but have no layout, such as 10050.
        default:
            Fail(pWhy, "unknown simulation packet id");
            return false;
    }
    if (!r.Ok()) {
        Fail(pWhy, "body shorter than its layout");
        return false;
    }
    // The body must be used up exactly: a remove packet with 5 body bytes leaves 1 and is refused.
    if (r.Left() != 0) {
        Fail(pWhy, "body longer than its layout");
        return false;
    }
    return true;
}

std::optional<Packet> Decode(const uint8_t* p, size_t n, std::string* pWhy) {
    // A default Packet holds an empty FramePacket, the variant's first alternative.
    Packet out;
    if (!DecodeInto(p, n, out, pWhy)) return std::nullopt;
    return out;
}

std::vector<uint8_t> Encode(const Packet& packet) {
    Writer w;
    uint16_t nId = 0;
    // Each branch must write its fields in the order DecodeInto reads them. A new packet type
    // needs a branch here and a case there; without the branch it would go out with id 0, which
    // CheckHeader refuses.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, FramePacket>) {
                nId = SIM_FRAME;
                w.U32(v.frame);
                w.U16(static_cast<uint16_t>(v.movers.size()));
                for (const MoverState& m : v.movers) {
                    w.U32(m.id);
                    w.F32(m.x);
                    w.F32(m.y);
                    w.F32(m.face);
                    w.F32(m.dir);
                    w.U8(m.flags);
                }
            } else if constexpr (std::is_same_v<T, SpawnPacket>) {
                nId = SIM_SPAWN;
                w.U32(v.id);
                w.F32(v.x);
                w.F32(v.y);
                w.F32(v.face);
            } else if constexpr (std::is_same_v<T, RemovePacket>) {
                nId = SIM_REMOVE;
                w.U32(v.id);
            } else if constexpr (std::is_same_v<T, RemoveMaskPacket>) {
                nId = SIM_REMOVE_MASK;
                w.U16(v.x);
                w.U16(v.y);
            } else if constexpr (std::is_same_v<T, SafeAreaPacket>) {
                nId = SIM_SAFE_AREA;
                w.F32(v.left);
                w.F32(v.right);
                w.F32(v.top);
                w.F32(v.bottom);
            } else if constexpr (std::is_same_v<T, MoveToPacket>) {
                nId = SIM_MOVE_TO;
                w.U32(v.id);
                w.F32(v.x);
                w.F32(v.y);
            } else if constexpr (std::is_same_v<T, GoalEndPacket>) {
                nId = SIM_GOAL_END;
                w.U32(v.id);
                w.U8(v.type);
            } else if constexpr (std::is_same_v<T, GoForwardPacket>) {
                nId = SIM_GO_FORWARD;
                w.U32(v.id);
                w.F32(v.dir);
                w.U8(v.go);
            }
        },
        packet);
    return Framed(nId, w);
}

std::vector<std::vector<uint8_t>> EncodeFrames(uint32_t frame, const std::vector<MoverState>& movers) {
    std::vector<std::vector<uint8_t>> out;
    size_t nAt = 0;
    // Runs at least once, so an empty list still yields one packet that carries the frame number.
    // 100 movers become packets of 48, 48 and 4, all with the same number; ApplyFrame refuses only
    // lower numbers, so the later parts are still applied.
    do {
        const size_t nTake = std::min(kMaxMoversPerFrame, movers.size() - nAt);
        FramePacket f;
        f.frame = frame;
        f.movers.assign(movers.begin() + static_cast<std::ptrdiff_t>(nAt), movers.begin() + static_cast<std::ptrdiff_t>(nAt + nTake));
        out.push_back(Encode(f));
        nAt += nTake;
    } while (nAt < movers.size());
    return out;
}

std::optional<MaskGrid> ParseMask(const uint8_t* p, size_t n, std::string* pWhy) {
    // The 22 header bytes are the version and five floats, so once this passes the header reads
    // below cannot fail.
    if (p == nullptr || n < kMaskHeadSize) {
        Fail(pWhy, "mask shorter than its header");
        return std::nullopt;
    }
    Reader r(p, n);
    const int16_t nVersion = static_cast<int16_t>(r.U16());
    if (nVersion != kMaskVersion) {
        Fail(pWhy, "mask version is not 1");
        return std::nullopt;
    }
    MaskGrid g;
    g.lbX = r.F32();
    g.lbY = r.F32();
    g.rtX = r.F32();
    g.rtY = r.F32();
    g.tileSize = r.F32();
    if (!AllFinite({g.lbX, g.lbY, g.rtX, g.rtY, g.tileSize}) || !(g.tileSize > 0)) {
        Fail(pWhy, "mask corners or tile size not usable");
        return std::nullopt;
    }
    // Single precision, truncated: the terrain computes the same counts from the same bytes.
    const float fW = (g.rtX - g.lbX) / g.tileSize;
    const float fH = (g.rtY - g.lbY) / g.tileSize;
    // Has to precede the casts, because converting a float outside int's range is undefined.
    // Swapped corners give a negative count and fail the lower bound; a difference that overflows
    // to infinity fails the upper one.
    if (!(fW >= 1) || !(fH >= 1) || fW > static_cast<float>(kMaxMaskCells) || fH > static_cast<float>(kMaxMaskCells)) {
        Fail(pWhy, "mask has no cells or too many");
        return std::nullopt;
    }
    // The cast drops a partial cell: a span of 10 with tiles of 4 gives 2.5, so 2 cells.
    g.width = static_cast<int>(fW);
    g.height = static_cast<int>(fH);
    // Each side may pass alone while the product is too large: 5000 x 4000 is 20,000,000, above
    // 16,777,216. The product is taken in 64 bits because it can exceed an int.
    if (static_cast<int64_t>(g.width) * g.height > kMaxMaskCells) {
        Fail(pWhy, "mask has too many cells");
        return std::nullopt;
    }
    const size_t nCells = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
    // Bounds are checked before anything is copied. Bytes after the cells are ignored, unlike in a
    // packet.
    const uint8_t* pCells = r.Bytes(nCells);
    if (pCells == nullptr) {
        Fail(pWhy, "mask shorter than its cells");
        return std::nullopt;
    }
    g.cells.assign(pCells, pCells + nCells);
    return g;
}

// Width and height are not stored; ParseMask derives them again from the corners and tile size, so
// those must agree with the number of cells.
std::vector<uint8_t> WriteMask(const MaskGrid& grid) {
    Writer w;
    w.U16(static_cast<uint16_t>(kMaskVersion));
    w.F32(grid.lbX);
    w.F32(grid.lbY);
    w.F32(grid.rtX);
    w.F32(grid.rtY);
    w.F32(grid.tileSize);
    w.Bytes().insert(w.Bytes().end(), grid.cells.begin(), grid.cells.end());
    // Bytes() returns a reference, so without the move the whole buffer would be copied.
    return std::move(w.Bytes());
}

// The fields add up to kFogSize: 4 + 2 + 2 + 4 + 4 + 16 = 32. Values are written unchecked, and
// ParseFog refuses a file with, say, an interval of 0.
std::vector<uint8_t> WriteFog(const FogSettings& settings) {
    Writer w;
    for (char c : {'M', 'F', 'O', 'G'}) w.U8(static_cast<uint8_t>(c));
    w.U16(kFogVersion);
    w.U16(settings.nUpdateFrames);
    w.F32(settings.fViewRadius);
    w.F32(settings.fGrassViewRadius);
    for (uint8_t rule : settings.rules) w.U8(rule);
    return std::move(w.Bytes());
}

std::optional<FogSettings> ParseFog(const uint8_t* p, size_t n, std::string* pWhy) {
    if (p == nullptr || n < kFogSize) {
        Fail(pWhy, "fog file shorter than 32 bytes");
        return std::nullopt;
    }
    if (std::memcmp(p, "MFOG", 4) != 0) {
        Fail(pWhy, "fog file has no MFOG magic");
        return std::nullopt;
    }
    // Starts after the magic, so the reader's first byte is file offset 4.
    Reader r(p + 4, n - 4);
    if (r.U16() != kFogVersion) {
        Fail(pWhy, "fog file version is not 1");
        return std::nullopt;
    }
    FogSettings s;
    s.nUpdateFrames = r.U16();
    s.fViewRadius = r.F32();
    s.fGrassViewRadius = r.F32();
    const uint8_t* pRules = r.Bytes(16);
    // Ok() also vouches for pRules, which is null after a failed read. The grass radius may be 0,
    // but the view radius may not.
    if (!r.Ok() || s.nUpdateFrames < 1 || !std::isfinite(s.fViewRadius) || !(s.fViewRadius > 0) ||
        !std::isfinite(s.fGrassViewRadius) || s.fGrassViewRadius < 0) {
        Fail(pWhy, "fog file values out of range");
        return std::nullopt;
    }
    for (int i = 0; i < 16; ++i) {
        // One rule above 2 refuses the whole file, so settings are never returned half filled.
        if (pRules[i] > SIGHT_HIDE) {
            Fail(pWhy, "fog file has an unknown sight rule");
            return std::nullopt;
        }
        s.rules[i] = pRules[i];
    }
    return s;
}

}  // namespace RtsProto
