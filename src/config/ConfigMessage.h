#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "config/Int32List.h"
#include "util/ProtoWire.h"

// The message layer of the configuration tables: proto3 rows of int32 and string fields (plus
// one repeated field of each kind), described by one field list per row type. The list drives
// parsing, writing, sizes, equality, hashing, the diagnostic JSON text, the JSON reader of the
// table tools, and field access by name for scripts.
namespace Config {

// A row field's value as scripts read it by name: a number, a text, or one of the two lists.
// Views into the row: valid while the row is.
using ConfigFieldValue = std::variant<int32_t, std::string_view, std::span<const int32_t>, std::span<const std::string>>;

// Every table and row message.
class IConfigMessage {
public:
    virtual ~IConfigMessage() = default;

    virtual std::string_view FullName() const = 0;  // "Config.ConfigSoundUnit"
    // Merges the whole input into this message. False: malformed input; what was read so far
    // stays merged, so callers parse into a fresh message and drop it on failure.
    virtual bool MergeFrom(Util::ProtoReader& input) = 0;
    // Known fields in number order, defaults skipped, then the unknown fields as they came in.
    virtual void WriteTo(Util::ProtoWriter& output) const = 0;
    virtual size_t CalculateSize() const = 0;
    // The diagnostic JSON text: `{ "Id": 1, "Desc": "x" }`, defaults omitted.
    virtual void AppendJson(std::string& strOut) const = 0;
    std::string ToString() const {
        std::string s;
        AppendJson(s);
        return s;
    }
    std::vector<uint8_t> ToBytes() const;
    // The row field of that schema name ("Optype", "FxCp"); nothing for an unknown name and
    // for tables, whose only field is their row collection.
    virtual std::optional<ConfigFieldValue> GetField(std::string_view strName) const {
        (void)strName;
        return std::nullopt;
    }

protected:
    IConfigMessage() = default;
    IConfigMessage(const IConfigMessage&) = default;
    IConfigMessage(IConfigMessage&&) = default;
    IConfigMessage& operator=(const IConfigMessage&) = default;
    IConfigMessage& operator=(IConfigMessage&&) = default;
};

enum class FieldKind : uint8_t { Int32, String, RepeatedInt32, RepeatedString };

// One row field: its schema name (also the JSON and script name), number, kind and member.
template <class Row>
struct FieldInfo {
    std::string_view strName;
    uint32_t nNumber = 0;
    FieldKind eKind = FieldKind::Int32;
    int32_t Row::*pInt = nullptr;
    std::string Row::*pStr = nullptr;
    Int32List Row::*pInts = nullptr;  // written packed; the unpacked form is read too
    std::vector<std::string> Row::*pStrs = nullptr;
};

template <class Row>
constexpr FieldInfo<Row> Int32Field(std::string_view strName, uint32_t nNumber, int32_t Row::*p) {
    return {strName, nNumber, FieldKind::Int32, p, nullptr, nullptr, nullptr};
}
template <class Row>
constexpr FieldInfo<Row> StringField(std::string_view strName, uint32_t nNumber, std::string Row::*p) {
    return {strName, nNumber, FieldKind::String, nullptr, p, nullptr, nullptr};
}
template <class Row>
constexpr FieldInfo<Row> RepeatedInt32Field(std::string_view strName, uint32_t nNumber, Int32List Row::*p) {
    return {strName, nNumber, FieldKind::RepeatedInt32, nullptr, nullptr, p, nullptr};
}
template <class Row>
constexpr FieldInfo<Row> RepeatedStringField(std::string_view strName, uint32_t nNumber,
                                             std::vector<std::string> Row::*p) {
    return {strName, nNumber, FieldKind::RepeatedString, nullptr, nullptr, nullptr, p};
}

// The fields of one row type in ascending number order, with a direct lookup by number.
template <class Row>
class FieldTable {
public:
    static constexpr uint32_t kMaxNumber = 64;  // row field numbers stay small; larger ones are unknown fields

    FieldTable(std::initializer_list<FieldInfo<Row>> fields) : FieldTable(std::span<const FieldInfo<Row>>(fields)) {}
    explicit FieldTable(std::span<const FieldInfo<Row>> fields) : m_fields(fields.begin(), fields.end()) {
        for (const FieldInfo<Row>& f : m_fields) {
            if (f.nNumber < kMaxNumber) m_byNumber[f.nNumber] = static_cast<uint8_t>(&f - m_fields.data() + 1);
            const bool bVarint = f.eKind == FieldKind::Int32;
            m_tags.push_back(Util::ProtoWire::MakeTag(
                f.nNumber, bVarint ? Util::ProtoWire::WIRETYPE_VARINT : Util::ProtoWire::WIRETYPE_LENGTH_DELIMITED));
        }
    }
    const std::vector<FieldInfo<Row>>& All() const { return m_fields; }
    // The key each field is written with, by position; parsing checks the next one first.
    const std::vector<uint32_t>& Tags() const { return m_tags; }
    const FieldInfo<Row>* ByNumber(uint32_t nNumber) const {
        const size_t i = IndexOf(nNumber);
        return i == kNone ? nullptr : &m_fields[i];
    }
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // The position of the field with that number, or kNone.
    size_t IndexOf(uint32_t nNumber) const {
        if (nNumber >= kMaxNumber || m_byNumber[nNumber] == 0) return kNone;
        return m_byNumber[nNumber] - 1u;
    }
    const FieldInfo<Row>* Find(std::string_view strName) const {
        for (const FieldInfo<Row>& f : m_fields)
            if (f.strName == strName) return &f;
        return nullptr;
    }

private:
    std::vector<FieldInfo<Row>> m_fields;
    std::vector<uint32_t> m_tags;
    std::array<uint8_t, kMaxNumber> m_byNumber{};  // field number -> position + 1, 0 for none
};

// Shared pieces of the message code, not tied to a row type.
namespace Detail {
// The reads of the row parser. They work on a bare position and end, which the compiler keeps
// in registers across a whole row (a reader passed by reference is stored and reloaded at every
// field), and decode the short forms that make up most of a table in place; the reader's own
// varint code is too large to be inlined at every field. Each returns the position after the
// item, or null where the ProtoReader read of the same item fails.
const uint8_t* ReadInt32Long(const uint8_t* p, const uint8_t* pEnd, int32_t& nOut);
const uint8_t* ReadLengthLong(const uint8_t* p, const uint8_t* pEnd, size_t& nOut);

// Reads that know at least kRoom bytes lie ahead: a key of up to two bytes and then the short
// forms of a value all fit, so only what a length or a long varint spans is checked against
// the end. A row's fields are all read this way but for its last few bytes.
inline constexpr ptrdiff_t kRoom = 16;

// The position after the key nTag when it comes next in its shortest form, the form every writer
// uses, else null: a key in any other form is left for the general loop.
template <uint32_t nTag, bool bRoom = false>
[[gnu::always_inline]] inline const uint8_t* ConsumeTag(const uint8_t* p, const uint8_t* pEnd) {
    static_assert(nTag < 0x4000, "keys of row fields take one or two bytes");
    if constexpr (nTag < 0x80) {
        if ((!bRoom && pEnd - p < 1) || p[0] != nTag) return nullptr;
        return p + 1;
    } else {
        if ((!bRoom && pEnd - p < 2) || p[0] != ((nTag & 0x7F) | 0x80) || p[1] != (nTag >> 7)) return nullptr;
        return p + 2;
    }
}
template <bool bRoom = false>
[[gnu::always_inline]] inline const uint8_t* ReadRowInt32(const uint8_t* p, const uint8_t* pEnd, int32_t& nOut) {
    const ptrdiff_t nLeft = pEnd - p;
    if ((bRoom || nLeft >= 1) && p[0] < 0x80) {
        nOut = p[0];
        return p + 1;
    }
    if ((bRoom || nLeft >= 2) && p[1] < 0x80) {
        nOut = static_cast<int32_t>((p[0] & 0x7Fu) | (static_cast<uint32_t>(p[1]) << 7));
        return p + 2;
    }
    if ((bRoom || nLeft >= 3) && p[2] < 0x80) {
        nOut = static_cast<int32_t>((p[0] & 0x7Fu) | ((p[1] & 0x7Fu) << 7) | (static_cast<uint32_t>(p[2]) << 14));
        return p + 3;
    }
    return ReadInt32Long(p, pEnd, nOut);
}
// A length past the end is malformed.
template <bool bRoom = false>
[[gnu::always_inline]] inline const uint8_t* ReadRowLength(const uint8_t* p, const uint8_t* pEnd, size_t& nOut) {
    const size_t nLeft = static_cast<size_t>(pEnd - p);
    if ((bRoom || nLeft >= 1) && p[0] < 0x80 && p[0] < nLeft) {
        nOut = p[0];
        return p + 1;
    }
    if ((bRoom || nLeft >= 2) && p[0] >= 0x80 && p[1] < 0x80) {
        const size_t n = (p[0] & 0x7Fu) | (static_cast<size_t>(p[1]) << 7);
        if (n <= nLeft - 2) {
            nOut = n;
            return p + 2;
        }
    }
    return ReadLengthLong(p, pEnd, nOut);
}
// The bytes stay in the input: out is a view of them.
template <bool bRoom = false>
[[gnu::always_inline]] inline const uint8_t* ReadRowBytes(const uint8_t* p, const uint8_t* pEnd, std::string_view& out) {
    size_t n = 0;
    p = ReadRowLength<bRoom>(p, pEnd, n);
    if (!p) return nullptr;
    out = std::string_view(reinterpret_cast<const char*>(p), n);
    return p + n;
}
// Appends the values of a packed int32 list that fills [p, pEnd); false: a value is malformed,
// and then the values before it stay appended.
inline bool MergePackedInt32(const uint8_t* p, const uint8_t* pEnd, Int32List& list) {
    // Table lists are a few ids as a rule: those are read into a buffer and then copied in at
    // once. Only a longer list's rest is counted (one varint ends at each byte below 0x80), so
    // that its room is made once too.
    constexpr size_t kShort = 8;
    int32_t aShort[kShort];
    size_t nShort = 0;
    while (p < pEnd && nShort < kShort) {
        p = ReadRowInt32(p, pEnd, aShort[nShort]);
        if (!p) {
            list.append(aShort, aShort + nShort);
            return false;
        }
        ++nShort;
    }
    size_t nRest = 0;
    for (const uint8_t* q = p; q < pEnd; ++q) nRest += *q < 0x80;
    const size_t nOld = list.size();
    int32_t* pOut = list.extend(nShort + nRest);
    for (size_t k = 0; k < nShort; ++k) pOut[k] = aShort[k];
    pOut += nShort;
    size_t i = 0;
    for (; i < nRest; ++i) {
        p = ReadRowInt32(p, pEnd, pOut[i]);
        if (!p) break;
    }
    if (i == nRest && p == pEnd) return true;
    list.resize_down(nOld + nShort + i);  // bytes after the last value's end are a value cut short
    return false;
}

// The same reads on a reader, for the table parsers: on failure the reader stays where it was.
template <uint32_t nTag>
[[gnu::always_inline]] inline bool ConsumeTag(Util::ProtoReader& in) {
    const uint8_t* p = ConsumeTag<nTag>(in.Current(), in.Current() + in.Remaining());
    return p && in.SkipRawBytes(static_cast<size_t>(p - in.Current()));
}
[[gnu::always_inline]] inline bool ReadRowInt32(Util::ProtoReader& in, int32_t& nOut) {
    const uint8_t* p = ReadRowInt32(in.Current(), in.Current() + in.Remaining(), nOut);
    return p && in.SkipRawBytes(static_cast<size_t>(p - in.Current()));
}
[[gnu::always_inline]] inline bool ReadRowLength(Util::ProtoReader& in, size_t& nOut) {
    const uint8_t* p = ReadRowLength(in.Current(), in.Current() + in.Remaining(), nOut);
    return p && in.SkipRawBytes(static_cast<size_t>(p - in.Current()));
}
[[gnu::always_inline]] inline bool ReadRowSubReader(Util::ProtoReader& in, Util::ProtoReader& sub) {
    size_t n = 0;
    if (!ReadRowLength(in, n)) return false;
    sub = Util::ProtoReader(in.Current(), n);
    return in.SkipRawBytes(n);
}
void AppendJsonString(std::string& strOut, std::string_view str);  // quoted, escaped, invalid UTF-8 replaced
int32_t HashBytes(std::string_view bytes);
int32_t HashInt(int32_t n);
}  // namespace Detail

// The fields of a row class that lists them in `static constexpr auto FieldList()`.
template <class D>
inline constexpr auto kRowFields = D::FieldList();

// The generated surface of a row message, for a row class D that declares its fields,
// `static constexpr std::string_view kFullName` and either `static constexpr auto FieldList()`
// (an array of FieldInfo<D>) or, for rows built at run time, `static const FieldTable<D>& Fields()`.
template <class D>
class RowMessage : public IConfigMessage {
public:
    // The run-time view of the field list: lookup by name and number.
    static const FieldTable<D>& Fields() {
        static const FieldTable<D> kTable{std::span<const FieldInfo<D>>(kRowFields<D>)};
        return kTable;
    }

    std::string_view FullName() const override { return D::kFullName; }
    bool MergeFrom(Util::ProtoReader& input) override;
    void WriteTo(Util::ProtoWriter& output) const override;
    size_t CalculateSize() const override;
    void AppendJson(std::string& strOut) const override;
    std::optional<ConfigFieldValue> GetField(std::string_view strName) const override {
        const FieldInfo<D>* f = D::Fields().Find(strName);
        if (!f) return std::nullopt;
        const D& self = Self();
        switch (f->eKind) {
            case FieldKind::Int32: return ConfigFieldValue(self.*(f->pInt));
            case FieldKind::String: return ConfigFieldValue(std::string_view(self.*(f->pStr)));
            case FieldKind::RepeatedInt32: return ConfigFieldValue(std::span<const int32_t>(self.*(f->pInts)));
            case FieldKind::RepeatedString: return ConfigFieldValue(std::span<const std::string>(self.*(f->pStrs)));
        }
        return std::nullopt;
    }

    // Every field of other that holds a non-default value overwrites this one's; lists append;
    // unknown fields append.
    void MergeFrom(const D& other);
    // Field by field in number order, then the unknown fields; texts compared byte for byte.
    bool Equals(const D& other) const;
    friend bool operator==(const D& a, const D& b) { return a.Equals(b); }
    // 1, combined by exclusive or with the hash of every non-default field and the unknown fields.
    int32_t GetHashCode() const;
    D Clone() const { return Self(); }

    const std::string& UnknownFields() const { return m_strUnknownFields; }  // raw keys and values
    void AddUnknownFields(std::string_view raw) { m_strUnknownFields.append(raw); }
    // Back to an empty row that keeps the storage of its texts and lists, so a row parsed into
    // again allocates nothing for values no longer than the last ones.
    void ClearKeepingStorage();

private:
    const D& Self() const { return static_cast<const D&>(*this); }
    D& Self() { return static_cast<D&>(*this); }
    // The field at position I when it comes next: the position after it once read, p itself when
    // it did not come, null when it is malformed.
    template <size_t I, bool bRoom>
    [[gnu::always_inline]] const uint8_t* MergeInOrder(const uint8_t* p, const uint8_t* pEnd);
    // Any order, unknown fields, unpacked lists and keys in a longer form.
    bool MergeAnyOrder(Util::ProtoReader& input);
    template <FieldKind eKind>
    [[gnu::always_inline]] static void ClearField(D& self, const FieldInfo<D>& f) {
        if constexpr (eKind == FieldKind::Int32) self.*(f.pInt) = 0;
        else if constexpr (eKind == FieldKind::String) (self.*(f.pStr)).clear();
        else if constexpr (eKind == FieldKind::RepeatedInt32) (self.*(f.pInts)).clear();
        else (self.*(f.pStrs)).clear();
    }

    std::string m_strUnknownFields;  // fields this row does not know, as read, written back last
};

// ---- implementation ----

template <class D>
bool RowMessage<D>::MergeFrom(Util::ProtoReader& in) {
    if constexpr (requires { D::FieldList(); }) {
        // Writers emit the fields in number order, each at most once: one pass of inlined reads,
        // one key compare per field, takes a whole row, and the general loop takes what is left.
        // The pass stops at the first field it does not expect, so each field is still merged in
        // input order, exactly as the general loop alone would merge it.
        // The position is threaded through by value: held by reference, it would be stored and
        // loaded again around every field.
        if (in.AtEnd()) return true;  // an empty reader may have no position at all, and null is the failure
        const uint8_t* const pBegin = in.Current();
        const uint8_t* const pEnd = pBegin + in.Remaining();
        const uint8_t* p = [this, pBegin, pEnd]<size_t... I>(std::index_sequence<I...>) {
            (void)this;  // a row without fields folds over nothing, and clang then calls the capture unused
            const uint8_t* q = pBegin;
            (void)((q = pEnd - q >= Detail::kRoom ? MergeInOrder<I, true>(q, pEnd) : MergeInOrder<I, false>(q, pEnd)) && ...);
            return q;
        }(std::make_index_sequence<kRowFields<D>.size()>{});
        if (!p) return false;
        if (!in.SkipRawBytes(static_cast<size_t>(p - in.Current()))) return false;
        if (in.AtEnd()) return true;
    }
    return MergeAnyOrder(in);
}

template <class D>
template <size_t I, bool bRoom>
inline const uint8_t* RowMessage<D>::MergeInOrder(const uint8_t* p, const uint8_t* pEnd) {
    using namespace Util::ProtoWire;
    constexpr FieldInfo<D> f = kRowFields<D>[I];
    // Larger numbers are unknown fields to the general loop, so they must be here too.
    static_assert(f.nNumber > 0 && f.nNumber < FieldTable<D>::kMaxNumber);
    D& self = Self();
    if constexpr (f.eKind == FieldKind::Int32) {
        const uint8_t* q = Detail::ConsumeTag<MakeTag(f.nNumber, WIRETYPE_VARINT), bRoom>(p, pEnd);
        if (!q) return p;
        return Detail::ReadRowInt32<bRoom>(q, pEnd, self.*(f.pInt));
    } else if constexpr (f.eKind == FieldKind::String) {
        const uint8_t* q = Detail::ConsumeTag<MakeTag(f.nNumber, WIRETYPE_LENGTH_DELIMITED), bRoom>(p, pEnd);
        if (!q) return p;
        std::string_view v;
        q = Detail::ReadRowBytes<bRoom>(q, pEnd, v);
        if (q) {
            // Appending to the emptied text takes the short copy; assign's overlap handling is
            // not needed for bytes that lie in the input.
            std::string& str = self.*(f.pStr);
            str.clear();
            str.append(v.data(), v.size());
        }
        return q;
    } else if constexpr (f.eKind == FieldKind::RepeatedInt32) {
        const uint8_t* q = Detail::ConsumeTag<MakeTag(f.nNumber, WIRETYPE_LENGTH_DELIMITED), bRoom>(p, pEnd);
        if (!q) return p;
        std::string_view v;
        q = Detail::ReadRowBytes<bRoom>(q, pEnd, v);
        if (!q) return nullptr;
        const uint8_t* pList = reinterpret_cast<const uint8_t*>(v.data());
        return Detail::MergePackedInt32(pList, pList + v.size(), self.*(f.pInts)) ? q : nullptr;
    } else {
        while (const uint8_t* q = Detail::ConsumeTag<MakeTag(f.nNumber, WIRETYPE_LENGTH_DELIMITED)>(p, pEnd)) {
            std::string_view v;
            p = Detail::ReadRowBytes(q, pEnd, v);
            if (!p) return nullptr;
            (self.*(f.pStrs)).emplace_back(v);
        }
        return p;
    }
}

template <class D>
void RowMessage<D>::ClearKeepingStorage() {
    D& self = Self();
    if constexpr (requires { D::FieldList(); }) {
        // Field by field at compile time: a row of thirty fields is cleared in a few stores.
        [&]<size_t... I>(std::index_sequence<I...>) {
            (ClearField<kRowFields<D>[I].eKind>(self, kRowFields<D>[I]), ...);
        }(std::make_index_sequence<kRowFields<D>.size()>{});
    } else {
        for (const FieldInfo<D>& f : D::Fields().All()) {
            switch (f.eKind) {
                case FieldKind::Int32: ClearField<FieldKind::Int32>(self, f); break;
                case FieldKind::String: ClearField<FieldKind::String>(self, f); break;
                case FieldKind::RepeatedInt32: ClearField<FieldKind::RepeatedInt32>(self, f); break;
                case FieldKind::RepeatedString: ClearField<FieldKind::RepeatedString>(self, f); break;
            }
        }
    }
    m_strUnknownFields.clear();
}

template <class D>
bool RowMessage<D>::MergeAnyOrder(Util::ProtoReader& in) {
    using namespace Util::ProtoWire;
    D& self = Self();
    const FieldTable<D>& table = D::Fields();
    const FieldInfo<D>* const pFields = table.All().data();
    const uint32_t* const pTags = table.Tags().data();
    const size_t nFields = table.All().size();
    size_t nNext = 0;  // writers emit fields in number order: try the one after the last first
    while (!in.AtEnd()) {
        const uint8_t* pStart = in.Current();
        uint32_t nTag = 0;
        if (!in.ReadTag(nTag)) return false;
        const WireType eType = TagWireType(nTag);
        size_t nIndex = nNext;
        if (nNext >= nFields || pTags[nNext] != nTag) nIndex = table.IndexOf(TagFieldNumber(nTag));
        if (nIndex != FieldTable<D>::kNone) {
            const FieldInfo<D>* f = &pFields[nIndex];
            nNext = nIndex + 1;
            switch (f->eKind) {
                case FieldKind::Int32:
                    if (eType == WIRETYPE_VARINT) {
                        if (!in.ReadInt32(self.*(f->pInt))) return false;
                        continue;
                    }
                    break;
                case FieldKind::String:
                    if (eType == WIRETYPE_LENGTH_DELIMITED) {
                        if (!in.ReadString(self.*(f->pStr))) return false;
                        continue;
                    }
                    break;
                case FieldKind::RepeatedInt32:
                    if (eType == WIRETYPE_VARINT) {
                        int32_t n = 0;
                        if (!in.ReadInt32(n)) return false;
                        (self.*(f->pInts)).push_back(n);
                        continue;
                    }
                    if (eType == WIRETYPE_LENGTH_DELIMITED) {
                        Util::ProtoReader packed;
                        if (!in.ReadSubReader(packed)) return false;
                        const uint8_t* pList = packed.Current();
                        if (!Detail::MergePackedInt32(pList, pList + packed.Remaining(), self.*(f->pInts))) return false;
                        continue;
                    }
                    break;
                case FieldKind::RepeatedString:
                    if (eType == WIRETYPE_LENGTH_DELIMITED) {
                        std::string_view v;
                        if (!in.ReadBytesView(v)) return false;
                        (self.*(f->pStrs)).emplace_back(v);
                        continue;
                    }
                    break;
            }
        }
        // Unknown number, or a known number with another wire type: kept as it came.
        if (!in.SkipField(nTag)) return false;
        m_strUnknownFields.append(reinterpret_cast<const char*>(pStart), static_cast<size_t>(in.Current() - pStart));
    }
    return true;
}

template <class D>
void RowMessage<D>::WriteTo(Util::ProtoWriter& out) const {
    using namespace Util::ProtoWire;
    const D& self = Self();
    for (const FieldInfo<D>& f : D::Fields().All()) {
        switch (f.eKind) {
            case FieldKind::Int32:
                if (const int32_t n = self.*(f.pInt); n != 0) {
                    out.WriteTag(f.nNumber, WIRETYPE_VARINT);
                    out.WriteInt32(n);
                }
                break;
            case FieldKind::String:
                if (const std::string& s = self.*(f.pStr); !s.empty()) {
                    out.WriteTag(f.nNumber, WIRETYPE_LENGTH_DELIMITED);
                    out.WriteString(s);
                }
                break;
            case FieldKind::RepeatedInt32: {
                const Int32List& list = self.*(f.pInts);
                if (list.empty()) break;
                size_t nLen = 0;
                for (int32_t n : list) nLen += Int32Size(n);
                out.WriteTag(f.nNumber, WIRETYPE_LENGTH_DELIMITED);
                out.WriteVarint64(nLen);
                for (int32_t n : list) out.WriteInt32(n);
                break;
            }
            case FieldKind::RepeatedString:
                for (const std::string& s : self.*(f.pStrs)) {
                    out.WriteTag(f.nNumber, WIRETYPE_LENGTH_DELIMITED);
                    out.WriteString(s);
                }
                break;
        }
    }
    out.WriteRaw(m_strUnknownFields.data(), m_strUnknownFields.size());
}

template <class D>
size_t RowMessage<D>::CalculateSize() const {
    using namespace Util::ProtoWire;
    const D& self = Self();
    size_t nSize = 0;
    for (const FieldInfo<D>& f : D::Fields().All()) {
        switch (f.eKind) {
            case FieldKind::Int32:
                if (const int32_t n = self.*(f.pInt); n != 0) nSize += TagSize(f.nNumber) + Int32Size(n);
                break;
            case FieldKind::String:
                if (const std::string& s = self.*(f.pStr); !s.empty())
                    nSize += TagSize(f.nNumber) + LengthDelimitedSize(s.size());
                break;
            case FieldKind::RepeatedInt32: {
                const Int32List& list = self.*(f.pInts);
                if (list.empty()) break;
                size_t nLen = 0;
                for (int32_t n : list) nLen += Int32Size(n);
                nSize += TagSize(f.nNumber) + LengthDelimitedSize(nLen);
                break;
            }
            case FieldKind::RepeatedString:
                for (const std::string& s : self.*(f.pStrs)) nSize += TagSize(f.nNumber) + LengthDelimitedSize(s.size());
                break;
        }
    }
    return nSize + m_strUnknownFields.size();
}

template <class D>
void RowMessage<D>::AppendJson(std::string& s) const {
    const D& self = Self();
    bool bFirst = true;
    auto name = [&](std::string_view strName) {
        s += bFirst ? " " : ", ";
        bFirst = false;
        Detail::AppendJsonString(s, strName);
        s += ": ";
    };
    s += "{";
    for (const FieldInfo<D>& f : D::Fields().All()) {
        switch (f.eKind) {
            case FieldKind::Int32:
                if (const int32_t n = self.*(f.pInt); n != 0) {
                    name(f.strName);
                    s += std::to_string(n);
                }
                break;
            case FieldKind::String:
                if (const std::string& v = self.*(f.pStr); !v.empty()) {
                    name(f.strName);
                    Detail::AppendJsonString(s, v);
                }
                break;
            case FieldKind::RepeatedInt32:
                if (const Int32List& list = self.*(f.pInts); !list.empty()) {
                    name(f.strName);
                    s += "[";
                    for (size_t i = 0; i < list.size(); ++i) s += (i ? ", " : " ") + std::to_string(list[i]);
                    s += " ]";
                }
                break;
            case FieldKind::RepeatedString:
                if (const std::vector<std::string>& list = self.*(f.pStrs); !list.empty()) {
                    name(f.strName);
                    s += "[";
                    for (size_t i = 0; i < list.size(); ++i) {
                        s += i ? ", " : " ";
                        Detail::AppendJsonString(s, list[i]);
                    }
                    s += " ]";
                }
                break;
        }
    }
    s += " }";
}

template <class D>
void RowMessage<D>::MergeFrom(const D& other) {
    D& self = Self();
    for (const FieldInfo<D>& f : D::Fields().All()) {
        switch (f.eKind) {
            case FieldKind::Int32:
                if (other.*(f.pInt) != 0) self.*(f.pInt) = other.*(f.pInt);
                break;
            case FieldKind::String:
                if (!(other.*(f.pStr)).empty()) self.*(f.pStr) = other.*(f.pStr);
                break;
            case FieldKind::RepeatedInt32: {
                const Int32List& add = other.*(f.pInts);  // other may be this row: append takes that
                (self.*(f.pInts)).append(add.begin(), add.end());
                break;
            }
            case FieldKind::RepeatedString: {
                const std::vector<std::string> add = other.*(f.pStrs);
                (self.*(f.pStrs)).insert((self.*(f.pStrs)).end(), add.begin(), add.end());
                break;
            }
        }
    }
    const std::string strUnknown = other.UnknownFields();
    m_strUnknownFields += strUnknown;
}

template <class D>
bool RowMessage<D>::Equals(const D& other) const {
    if (&other == &Self()) return true;
    const D& self = Self();
    for (const FieldInfo<D>& f : D::Fields().All()) {
        switch (f.eKind) {
            case FieldKind::Int32:
                if (self.*(f.pInt) != other.*(f.pInt)) return false;
                break;
            case FieldKind::String:
                if (self.*(f.pStr) != other.*(f.pStr)) return false;
                break;
            case FieldKind::RepeatedInt32:
                if (self.*(f.pInts) != other.*(f.pInts)) return false;
                break;
            case FieldKind::RepeatedString:
                if (self.*(f.pStrs) != other.*(f.pStrs)) return false;
                break;
        }
    }
    return m_strUnknownFields == other.UnknownFields();
}

template <class D>
int32_t RowMessage<D>::GetHashCode() const {
    // Unsigned arithmetic: the combination is meant to wrap.
    const D& self = Self();
    uint32_t h = 1;
    auto hi = [](int32_t n) { return static_cast<uint32_t>(Detail::HashInt(n)); };
    auto hs = [](std::string_view v) { return static_cast<uint32_t>(Detail::HashBytes(v)); };
    for (const FieldInfo<D>& f : D::Fields().All()) {
        switch (f.eKind) {
            case FieldKind::Int32:
                if (self.*(f.pInt) != 0) h ^= hi(self.*(f.pInt));
                break;
            case FieldKind::String:
                if (!(self.*(f.pStr)).empty()) h ^= hs(self.*(f.pStr));
                break;
            case FieldKind::RepeatedInt32: {
                uint32_t l = 0;
                for (int32_t n : self.*(f.pInts)) l = l * 31u + hi(n);
                h ^= l;
                break;
            }
            case FieldKind::RepeatedString: {
                uint32_t l = 0;
                for (const std::string& v : self.*(f.pStrs)) l = l * 31u + hs(v);
                h ^= l;
                break;
            }
        }
    }
    if (!m_strUnknownFields.empty()) h ^= hs(m_strUnknownFields);
    return static_cast<int32_t>(h);
}

}  // namespace Config
