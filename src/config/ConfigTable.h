#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigIndex.h"
#include "config/ConfigMessage.h"

namespace Config {

namespace Detail {
// Counts the top-level length-delimited items with field 1 so a parse can reserve once.
size_t CountDataEntries(std::span<const uint8_t> bytes);
// Asks for large pages under a fresh, untouched block of many megabytes (a row list of a
// million rows is 300 MB): filled row by row, it would otherwise take one page fault per 4 KB.
// Only the whole large pages inside the block are advised; a small block is left alone.
void AdviseLargePages(const void* pBlock, size_t nBytes);
}  // namespace Detail

// What the loader needs of every loaded table.
class ConfigBase {
public:
    virtual ~ConfigBase() = default;
    // The row under the key (map tables) or at the position (the list table), or null.
    virtual const IConfigMessage* Get(int nKey) const = 0;
    // Map tables: the keys in the order they first appear in the file. The list table: the
    // positions 0 to Count - 1, or nothing when the list is empty. A copy: keep it in a local
    // before iterating (`for (k : *t.Keys())` would walk a destroyed temporary).
    virtual std::optional<std::vector<int32_t>> Keys() const = 0;
    virtual int Count() const = 0;
};

// The map field `data` of a table: rows by int32 key, enumerated in the order the keys first
// appeared. A later row under a known key replaces the row and keeps the key's position.
template <class Row>
class OrderedRowMap {
public:
    int Count() const { return static_cast<int>(m_nLive); }
    bool Empty() const { return m_nLive == 0; }
    const std::vector<int32_t>& Keys() const { return m_keys; }
    int32_t KeyAt(size_t i) const { return m_keys[i]; }
    const Row& RowAt(size_t i) const { return m_rows[i]; }
    const Row* Find(int32_t nKey) const {
        const uint32_t nPos = m_index.Find(nKey);
        return nPos == ConfigIndex::kNone ? nullptr : &m_rows[nPos];
    }
    Row& Set(int32_t nKey, Row row) {
        Begin() = std::move(row);
        return Commit(nKey);
    }
    void Reserve(size_t nCount) {
        m_keys.reserve(nCount);
        const bool bFresh = m_rows.capacity() < nCount;
        m_rows.reserve(nCount);
        if (bFresh) Detail::AdviseLargePages(m_rows.data(), m_rows.capacity() * sizeof(Row));
        m_index.Reserve(nCount);
    }
    void Prefetch(int32_t nKey) const { m_index.Prefetch(nKey); }  // the key's index slot, before its Commit
    // Empty. The rows stay constructed as spares, with their texts' and lists' storage, for the
    // rows parsed in next: a table parsed again neither frees nor allocates per row.
    void Clear() {
        m_keys.clear();
        m_nLive = 0;
        m_index.Clear();
    }

    // Parsing in place: Begin gives a fresh row at the end, Commit files it under its key
    // (known only once the whole entry is read), Abort drops it.
    Row& Begin() {
        // The row after next, a few hundred bytes on: parsing one row takes long enough for its
        // lines to arrive, which the hardware's stride detection does not manage across the
        // rows' strings and lists.
        if (m_nLive + 2 < m_rows.capacity()) {
            const char* pNext = reinterpret_cast<const char*>(m_rows.data() + m_nLive + 2);
            for (size_t i = 0; i < sizeof(Row); i += 64) __builtin_prefetch(pNext + i, 1);
        }
        if (m_nLive < m_rows.size()) {
            Row& row = m_rows[m_nLive++];
            if constexpr (requires { row.ClearKeepingStorage(); }) {
                row.ClearKeepingStorage();
            } else {
                row = Row();
            }
            return row;
        }
        ++m_nLive;
        return m_rows.emplace_back();
    }
    Row& Commit(int32_t nKey) {
        const uint32_t nNew = static_cast<uint32_t>(m_nLive - 1);
        const uint32_t nOld = m_index.InsertIfAbsent(nKey, nNew);
        if (nOld == ConfigIndex::kNone) {
            m_keys.push_back(nKey);
            return m_rows[nNew];
        }
        // The replaced row's storage goes to the spare, which the next Begin clears anyway.
        std::swap(m_rows[nOld], m_rows[nNew]);
        --m_nLive;
        return m_rows[nOld];
    }
    void Abort() { --m_nLive; }

private:
    std::vector<int32_t> m_keys;  // first-appearance order, parallel to the live rows
    std::vector<Row> m_rows;      // [0, m_nLive) live, the rest spares kept by Clear
    size_t m_nLive = 0;
    ConfigIndex m_index;          // key -> position in m_rows
};

// A table whose field 1 is `map<int32, Row> data`. Self is the table class itself.
// A table handed out by the loader is never changed again; rows are shared from it.
template <class Self, class Row>
class ConfigMapTable : public ConfigBase, public IConfigMessage {
public:
    using RowType = Row;

    const IConfigMessage* Get(int nKey) const override { return m_data.Find(nKey); }
    const Row* GetRow(int nKey) const { return m_data.Find(nKey); }
    std::optional<std::vector<int32_t>> Keys() const override { return m_data.Keys(); }
    int Count() const override { return m_data.Count(); }
    const OrderedRowMap<Row>& Data() const { return m_data; }
    OrderedRowMap<Row>& Data() { return m_data; }

    std::string_view FullName() const override { return Self::kFullName; }
    bool MergeFrom(Util::ProtoReader& input) override;
    void WriteTo(Util::ProtoWriter& output) const override;
    size_t CalculateSize() const override;
    void AppendJson(std::string& strOut) const override;

    void MergeFrom(const Self& other);
    // Same rows under the same keys (key order is not compared), then the unknown fields.
    bool Equals(const Self& other) const;
    friend bool operator==(const Self& a, const Self& b) { return a.Equals(b); }
    int32_t GetHashCode() const;
    Self Clone() const { return static_cast<const Self&>(*this); }
    const std::string& UnknownFields() const { return m_strUnknownFields; }

    // The table parsed from a whole file, or null when the bytes do not parse.
    static std::shared_ptr<Self> GetNewConfig(std::span<const uint8_t> bytes);
    // This table's rows replaced by the file's, into the storage its row list already has: a
    // table parsed again and again (a reload into a table nobody shares yet) maps no fresh row
    // memory each time. False when the bytes do not parse; the table then holds what was read.
    bool ParseAgain(std::span<const uint8_t> bytes);

private:
    bool MergeEntry(const uint8_t* p, const uint8_t* pEnd);  // one `data` entry's bytes
    static size_t EntrySize(int32_t nKey, const Row& row) {
        using namespace Util::ProtoWire;
        return 1 + Int32Size(nKey) + 1 + LengthDelimitedSize(row.CalculateSize());
    }

    OrderedRowMap<Row> m_data;
    std::string m_strUnknownFields;  // top-level fields other than data, written back last
};

// A table whose field 1 is `repeated Row data`, addressed by position.
template <class Self, class Row>
class ConfigListTable : public ConfigBase, public IConfigMessage {
public:
    using RowType = Row;

    const IConfigMessage* Get(int nKey) const override { return GetRow(nKey); }
    const Row* GetRow(int nKey) const {
        if (nKey < 0 || static_cast<size_t>(nKey) >= m_data.size()) return nullptr;
        return &m_data[static_cast<size_t>(nKey)];
    }
    std::optional<std::vector<int32_t>> Keys() const override;
    int Count() const override { return static_cast<int>(m_data.size()); }
    const std::vector<Row>& Data() const { return m_data; }
    std::vector<Row>& Data() { return m_data; }

    std::string_view FullName() const override { return Self::kFullName; }
    bool MergeFrom(Util::ProtoReader& input) override;
    void WriteTo(Util::ProtoWriter& output) const override;
    size_t CalculateSize() const override;
    void AppendJson(std::string& strOut) const override;

    void MergeFrom(const Self& other);
    bool Equals(const Self& other) const { return m_data == other.m_data && m_strUnknownFields == other.m_strUnknownFields; }
    friend bool operator==(const Self& a, const Self& b) { return a.Equals(b); }
    int32_t GetHashCode() const;
    Self Clone() const { return static_cast<const Self&>(*this); }
    const std::string& UnknownFields() const { return m_strUnknownFields; }

    static std::shared_ptr<Self> GetNewConfig(std::span<const uint8_t> bytes);

private:
    std::vector<Row> m_data;
    std::string m_strUnknownFields;
};

// ---- implementation ----

template <class Self, class Row>
bool ConfigMapTable<Self, Row>::MergeEntry(const uint8_t* p, const uint8_t* const pEnd) {
    using namespace Util::ProtoWire;
    int32_t nKey = 0;  // a missing key is 0, a missing value an empty row
    Row& row = m_data.Begin();
    // Writers put the key, then the value: those two are read in place, on the bare position,
    // anything else (another order, repeats, unknown fields) by the general loop after them,
    // merging as it would.
    bool bOk = true;
    if (const uint8_t* q = Detail::ConsumeTag<MakeTag(1, WIRETYPE_VARINT)>(p, pEnd)) {
        p = Detail::ReadRowInt32(q, pEnd, nKey);
        bOk = p != nullptr;
    }
    m_data.Prefetch(nKey);
    if (bOk) {
        if (const uint8_t* q = Detail::ConsumeTag<MakeTag(2, WIRETYPE_LENGTH_DELIMITED)>(p, pEnd)) {
            size_t nLength = 0;
            q = Detail::ReadRowLength(q, pEnd, nLength);
            if (q == nullptr) {
                bOk = false;
            } else {
                Util::ProtoReader value(q, nLength);
                bOk = row.MergeFrom(value);
                p = q + nLength;
            }
        }
    }
    if (bOk && p != pEnd) {
        Util::ProtoReader e(p, static_cast<size_t>(pEnd - p));
        while (bOk && !e.AtEnd()) {
            uint32_t nTag = 0;
            bOk = e.ReadTag(nTag);
            if (bOk) {
                if (nTag == MakeTag(1, WIRETYPE_VARINT)) {
                    bOk = e.ReadInt32(nKey);
                } else if (nTag == MakeTag(2, WIRETYPE_LENGTH_DELIMITED)) {
                    Util::ProtoReader value;
                    bOk = e.ReadSubReader(value) && row.MergeFrom(value);
                } else {
                    bOk = e.SkipField(nTag);
                }
            }
        }
    }
    if (!bOk) {
        m_data.Abort();
        return false;
    }
    m_data.Commit(nKey);
    return true;
}

template <class Self, class Row>
bool ConfigMapTable<Self, Row>::MergeFrom(Util::ProtoReader& in) {
    using namespace Util::ProtoWire;
    while (!in.AtEnd()) {
        // The entries, in their shortest key, on the bare position; the reader takes the rest.
        const uint8_t* p = in.Current();
        const uint8_t* const pEnd = p + in.Remaining();
        while (const uint8_t* q = Detail::ConsumeTag<MakeTag(1, WIRETYPE_LENGTH_DELIMITED)>(p, pEnd)) {
            size_t nLength = 0;
            q = Detail::ReadRowLength(q, pEnd, nLength);
            if (q == nullptr || !MergeEntry(q, q + nLength)) return false;
            p = q + nLength;
        }
        if (!in.SkipRawBytes(static_cast<size_t>(p - in.Current()))) return false;
        if (in.AtEnd()) break;
        const uint8_t* pStart = in.Current();
        uint32_t nTag = 0;
        if (!in.ReadTag(nTag)) return false;
        if (nTag == MakeTag(1, WIRETYPE_LENGTH_DELIMITED)) {
            Util::ProtoReader entry;
            if (!Detail::ReadRowSubReader(in, entry) || !MergeEntry(entry.Current(), entry.Current() + entry.Remaining()))
                return false;
            continue;
        }
        if (!in.SkipField(nTag)) return false;
        m_strUnknownFields.append(reinterpret_cast<const char*>(pStart), static_cast<size_t>(in.Current() - pStart));
    }
    return true;
}

template <class Self, class Row>
void ConfigMapTable<Self, Row>::WriteTo(Util::ProtoWriter& out) const {
    using namespace Util::ProtoWire;
    // Map entries always carry both key and value, even when they hold defaults.
    for (size_t i = 0; i < m_data.Keys().size(); ++i) {
        const int32_t nKey = m_data.KeyAt(i);
        const Row& row = m_data.RowAt(i);
        const size_t nRow = row.CalculateSize();
        out.WriteTag(1, WIRETYPE_LENGTH_DELIMITED);
        out.WriteVarint64(1 + Int32Size(nKey) + 1 + LengthDelimitedSize(nRow));
        out.WriteTag(1, WIRETYPE_VARINT);
        out.WriteInt32(nKey);
        out.WriteTag(2, WIRETYPE_LENGTH_DELIMITED);
        out.WriteVarint64(nRow);
        row.WriteTo(out);
    }
    out.WriteRaw(m_strUnknownFields.data(), m_strUnknownFields.size());
}

template <class Self, class Row>
size_t ConfigMapTable<Self, Row>::CalculateSize() const {
    using namespace Util::ProtoWire;
    size_t nSize = 0;
    for (size_t i = 0; i < m_data.Keys().size(); ++i)
        nSize += 1 + LengthDelimitedSize(EntrySize(m_data.KeyAt(i), m_data.RowAt(i)));
    return nSize + m_strUnknownFields.size();
}

template <class Self, class Row>
void ConfigMapTable<Self, Row>::AppendJson(std::string& s) const {
    if (m_data.Empty()) {
        s += "{ }";
        return;
    }
    s += "{ \"data\": {";
    for (size_t i = 0; i < m_data.Keys().size(); ++i) {
        s += i ? ", \"" : " \"";
        s += std::to_string(m_data.KeyAt(i));
        s += "\": ";
        m_data.RowAt(i).AppendJson(s);
    }
    s += " } }";
}

template <class Self, class Row>
void ConfigMapTable<Self, Row>::MergeFrom(const Self& other) {
    const Self copy = other;  // other may be this table
    for (size_t i = 0; i < copy.m_data.Keys().size(); ++i) m_data.Set(copy.m_data.KeyAt(i), copy.m_data.RowAt(i));
    m_strUnknownFields += copy.m_strUnknownFields;
}

template <class Self, class Row>
bool ConfigMapTable<Self, Row>::Equals(const Self& other) const {
    if (&other == this) return true;
    if (m_data.Count() != other.m_data.Count()) return false;
    for (size_t i = 0; i < m_data.Keys().size(); ++i) {
        const Row* pOther = other.m_data.Find(m_data.KeyAt(i));
        if (!pOther || !(*pOther == m_data.RowAt(i))) return false;
    }
    return m_strUnknownFields == other.m_strUnknownFields;
}

template <class Self, class Row>
int32_t ConfigMapTable<Self, Row>::GetHashCode() const {
    // Order-free, like the equality: each entry's hash is combined by exclusive or.
    uint32_t nData = 0;
    for (size_t i = 0; i < m_data.Keys().size(); ++i)
        nData ^= static_cast<uint32_t>(Detail::HashInt(m_data.KeyAt(i))) * 31u +
                 static_cast<uint32_t>(m_data.RowAt(i).GetHashCode());
    uint32_t h = 1u ^ nData;
    if (!m_strUnknownFields.empty()) h ^= static_cast<uint32_t>(Detail::HashBytes(m_strUnknownFields));
    return static_cast<int32_t>(h);
}

template <class Self, class Row>
std::shared_ptr<Self> ConfigMapTable<Self, Row>::GetNewConfig(std::span<const uint8_t> bytes) {
    auto pTable = std::make_shared<Self>();
    pTable->m_data.Reserve(Detail::CountDataEntries(bytes));
    Util::ProtoReader in(bytes);
    if (!pTable->MergeFrom(in)) return nullptr;
    return pTable;
}

template <class Self, class Row>
bool ConfigMapTable<Self, Row>::ParseAgain(std::span<const uint8_t> bytes) {
    m_data.Clear();
    m_strUnknownFields.clear();
    m_data.Reserve(Detail::CountDataEntries(bytes));
    Util::ProtoReader in(bytes);
    return MergeFrom(in);
}

template <class Self, class Row>
std::optional<std::vector<int32_t>> ConfigListTable<Self, Row>::Keys() const {
    if (m_data.empty()) return std::nullopt;
    std::vector<int32_t> keys(m_data.size());
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int32_t>(i);
    return keys;
}

template <class Self, class Row>
bool ConfigListTable<Self, Row>::MergeFrom(Util::ProtoReader& in) {
    using namespace Util::ProtoWire;
    while (!in.AtEnd()) {
        const uint8_t* pStart = in.Current();
        uint32_t nTag = 0;
        if (!in.ReadTag(nTag)) return false;
        if (nTag == MakeTag(1, WIRETYPE_LENGTH_DELIMITED)) {
            Util::ProtoReader item;
            if (!in.ReadSubReader(item)) return false;
            if (!m_data.emplace_back().MergeFrom(item)) {
                m_data.pop_back();
                return false;
            }
            continue;
        }
        if (!in.SkipField(nTag)) return false;
        m_strUnknownFields.append(reinterpret_cast<const char*>(pStart), static_cast<size_t>(in.Current() - pStart));
    }
    return true;
}

template <class Self, class Row>
void ConfigListTable<Self, Row>::WriteTo(Util::ProtoWriter& out) const {
    using namespace Util::ProtoWire;
    for (const Row& row : m_data) {
        out.WriteTag(1, WIRETYPE_LENGTH_DELIMITED);
        out.WriteVarint64(row.CalculateSize());
        row.WriteTo(out);
    }
    out.WriteRaw(m_strUnknownFields.data(), m_strUnknownFields.size());
}

template <class Self, class Row>
size_t ConfigListTable<Self, Row>::CalculateSize() const {
    size_t nSize = 0;
    for (const Row& row : m_data) nSize += 1 + Util::ProtoWire::LengthDelimitedSize(row.CalculateSize());
    return nSize + m_strUnknownFields.size();
}

template <class Self, class Row>
void ConfigListTable<Self, Row>::AppendJson(std::string& s) const {
    if (m_data.empty()) {
        s += "{ }";
        return;
    }
    s += "{ \"data\": [";
    for (size_t i = 0; i < m_data.size(); ++i) {
        s += i ? ", " : " ";
        m_data[i].AppendJson(s);
    }
    s += " ] }";
}

template <class Self, class Row>
void ConfigListTable<Self, Row>::MergeFrom(const Self& other) {
    const Self copy = other;
    m_data.insert(m_data.end(), copy.m_data.begin(), copy.m_data.end());
    m_strUnknownFields += copy.m_strUnknownFields;
}

template <class Self, class Row>
int32_t ConfigListTable<Self, Row>::GetHashCode() const {
    uint32_t nData = 0;
    for (const Row& row : m_data) nData = nData * 31u + static_cast<uint32_t>(row.GetHashCode());
    uint32_t h = 1u ^ nData;
    if (!m_strUnknownFields.empty()) h ^= static_cast<uint32_t>(Detail::HashBytes(m_strUnknownFields));
    return static_cast<int32_t>(h);
}

template <class Self, class Row>
std::shared_ptr<Self> ConfigListTable<Self, Row>::GetNewConfig(std::span<const uint8_t> bytes) {
    auto pTable = std::make_shared<Self>();
    pTable->m_data.reserve(Detail::CountDataEntries(bytes));
    Util::ProtoReader in(bytes);
    if (!pTable->MergeFrom(in)) return nullptr;
    return pTable;
}

}  // namespace Config
