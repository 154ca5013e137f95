#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace GameMsg {

// A decode or encode failure of a battle message. Raised out of the message classes; the battle
// event handler catches it at the transport boundary, logs it and drops the message.
class ProtoException : public std::runtime_error {
public:
    explicit ProtoException(const std::string& strWhat) : std::runtime_error(strWhat) {}
};

// A readable stream over raw memory it does not own. Reading at or past the end gives -1 and
// does not move; the position may be set past the end, after which every read gives -1.
class MyUnmanagedMemoryStream {
public:
    enum FileAccess { AccessRead = 1, AccessWrite = 2, AccessReadWrite = 3 };

    explicit MyUnmanagedMemoryStream(FileAccess access = AccessRead) : m_fileaccess(access) {}
    MyUnmanagedMemoryStream(const uint8_t* pointer, int64_t length, FileAccess access = AccessRead) : m_fileaccess(access) {
        Reset(pointer, length);
    }

    // Re-points the stream at [pointer, pointer + length), position 0, open; the access stays.
    void Reset(const uint8_t* pointer, int64_t length) {
        m_length = length < 0 ? 0 : length;
        m_capacity = m_length;
        m_closed = false;
        m_initial_pointer = pointer;
        m_initial_position = 0;
        m_current_position = 0;
    }
    void Close() { m_closed = true; }
    bool IsClosed() const { return m_closed; }

    int64_t Length() const { return m_length; }
    int64_t Position() const { return m_current_position; }
    void SetPosition(int64_t nPosition) {
        CheckOpen();
        m_current_position = nPosition < 0 ? 0 : nPosition;
    }
    int64_t Remaining() const { return m_current_position < m_length ? m_length - m_current_position : 0; }
    // The first unread byte; only meaningful while Remaining() > 0.
    const uint8_t* Current() const { return m_initial_pointer + m_current_position; }
    // Moves forward by n bytes; a move past the end lands just past it (reads then give -1), so a
    // huge skip can neither wrap the position nor look like a short one.
    void Advance(uint64_t n) {
        const uint64_t nLeft = static_cast<uint64_t>(Remaining());
        m_current_position = n <= nLeft ? m_current_position + static_cast<int64_t>(n) : m_length + 1;
    }

    // Moves forward by n bytes known to be within the range.
    void AdvanceInRange(int64_t n) { m_current_position += n; }

    int ReadByte() {
        if (m_closed) ThrowClosed();
        if (m_current_position >= m_length) return -1;
        return m_initial_pointer[m_current_position++];
    }
    // Copies at most what is left; returns the count copied.
    int64_t Read(uint8_t* pDest, int64_t nCount) {
        CheckOpen();
        if (nCount <= 0) return 0;
        const int64_t n = nCount < Remaining() ? nCount : Remaining();
        if (n > 0) std::memcpy(pDest, Current(), static_cast<size_t>(n));
        m_current_position += n;
        return n;
    }

private:
    void CheckOpen() const {
        if (m_closed) ThrowClosed();
    }
    [[noreturn]] static void ThrowClosed();

    int64_t m_length = 0;                       // bytes readable
    bool m_closed = true;                       // closed until the first Reset
    int64_t m_capacity = 0;
    [[maybe_unused]] FileAccess m_fileaccess;  // as opened; no operation checks it yet
    const uint8_t* m_initial_pointer = nullptr; // not owned
    int64_t m_initial_position = 0;
    int64_t m_current_position = 0;
};

// A growable in-memory stream for encoding; writes append at the end. Space is reserved without
// being cleared first: the encoder writes every reserved byte.
class MemoryStream {
public:
    explicit MemoryStream(size_t nCapacity = 0) { Grow(nCapacity); }

    size_t Length() const { return m_nLength; }
    // Shrinks (or grows, with zeros) to n bytes.
    void SetLength(size_t n) {
        if (n > m_nCapacity) Grow(n);
        if (n > m_nLength) std::memset(m_pData.get() + m_nLength, 0, n - m_nLength);
        m_nLength = n;
    }
    const uint8_t* Data() const { return m_pData.get(); }
    std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(m_pData.get(), m_pData.get() + m_nLength); }

    // Space for n more bytes; returns where they go. The caller writes all n, or trims the
    // unwritten tail with SetLength.
    uint8_t* Reserve(size_t n) {
        if (m_nCapacity - m_nLength < n) Grow((m_nLength + n) * 2);
        uint8_t* p = m_pData.get() + m_nLength;
        m_nLength += n;
        return p;
    }
    void Write(const void* pData, size_t n) {
        if (n == 0) return;
        std::memcpy(Reserve(n), pData, n);
    }

private:
    void Grow(size_t nCapacity) {
        if (nCapacity <= m_nCapacity) return;
        std::unique_ptr<uint8_t[]> pNew(new uint8_t[nCapacity]);
        if (m_nLength > 0) std::memcpy(pNew.get(), m_pData.get(), m_nLength);
        m_pData = std::move(pNew);
        m_nCapacity = nCapacity;
    }

    std::unique_ptr<uint8_t[]> m_pData;
    size_t m_nLength = 0;
    size_t m_nCapacity = 0;
};

// The battle codec's process-wide streams. Decoding happens only on the reliable-UDP thread and
// encoding only on the main thread, so each stream has one user and needs no lock.
class MessageStreams {
public:
    // -- reliable-UDP thread --
    static MyUnmanagedMemoryStream& shareMem();  // every received body is decoded from it
    // -- main thread --
    static MemoryStream& shareMem2();            // every sent body is encoded into it
    // The shared send buffer, replaced by one of exactly nLength bytes when shorter (contents
    // are not kept). It never shrinks.
    static std::vector<uint8_t>& GetBuffer(int nLength);
};

}  // namespace GameMsg
