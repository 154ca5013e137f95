#pragma once
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Platform {

// Reads JSON text and hands its values to a SAX handler as nlohmann::json::sax_parse does (strict:
// the same texts taken and refused, the same events in the same order, the same number kinds),
// but with its text and nesting buffers kept per thread between calls: nlohmann's reader grows a
// fresh token buffer, a token copy and a nesting list for every text, and every bundle open and
// every record a bundle carries is one. The handler is nlohmann's (json_sax or the tree builder).
class JsonScan {
public:
    template <class Sax>
    static bool Parse(std::string_view strText, Sax& sax) {
        JsonScan scan(strText);
        return scan.Run(sax);
    }

private:
    using Json = nlohmann::json;
    explicit JsonScan(std::string_view strText)
        : m_p(strText.data()), m_pEnd(strText.data() + strText.size()), m_pBegin(strText.data()),
          m_strToken(Token()), m_lstNest(Nest()) {
        m_lstNest.clear();
    }

    static std::string& Token() {
        thread_local std::string s;
        return s;
    }
    static std::vector<char>& Nest() {
        thread_local std::vector<char> lst;
        return lst;
    }

    template <class Sax>
    bool Error(Sax& sax) {
        const auto e = nlohmann::detail::parse_error::create(101, static_cast<std::size_t>(m_p - m_pBegin), "syntax error", nullptr);
        return sax.parse_error(static_cast<std::size_t>(m_p - m_pBegin), std::string(), e);
    }
    void SkipSpace() {
        while (m_p < m_pEnd && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }
    bool Literal(std::string_view strWord) {
        if (static_cast<size_t>(m_pEnd - m_p) < strWord.size() || std::string_view(m_p, strWord.size()) != strWord) return false;
        m_p += strWord.size();
        return true;
    }
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool Hex4(uint32_t& n) {
        if (m_pEnd - m_p < 4) return false;
        n = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = Hex(m_p[i]);
            if (h < 0) return false;
            n = n * 16 + static_cast<uint32_t>(h);
        }
        m_p += 4;
        return true;
    }
    void PutUtf8(uint32_t n) {
        if (n < 0x80) {
            m_strToken.push_back(static_cast<char>(n));
        } else if (n < 0x800) {
            m_strToken.push_back(static_cast<char>(0xC0 | (n >> 6)));
            m_strToken.push_back(static_cast<char>(0x80 | (n & 0x3F)));
        } else if (n < 0x10000) {
            m_strToken.push_back(static_cast<char>(0xE0 | (n >> 12)));
            m_strToken.push_back(static_cast<char>(0x80 | ((n >> 6) & 0x3F)));
            m_strToken.push_back(static_cast<char>(0x80 | (n & 0x3F)));
        } else {
            m_strToken.push_back(static_cast<char>(0xF0 | (n >> 18)));
            m_strToken.push_back(static_cast<char>(0x80 | ((n >> 12) & 0x3F)));
            m_strToken.push_back(static_cast<char>(0x80 | ((n >> 6) & 0x3F)));
            m_strToken.push_back(static_cast<char>(0x80 | (n & 0x3F)));
        }
    }
    // A string after its opening quote, into the token; false when malformed.
    bool String() {
        m_strToken.clear();
        while (m_p < m_pEnd) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++m_p == m_pEnd) return false;
                const char e = *m_p++;
                switch (e) {
                    case '"': m_strToken.push_back('"'); break;
                    case '\\': m_strToken.push_back('\\'); break;
                    case '/': m_strToken.push_back('/'); break;
                    case 'b': m_strToken.push_back('\b'); break;
                    case 'f': m_strToken.push_back('\f'); break;
                    case 'n': m_strToken.push_back('\n'); break;
                    case 'r': m_strToken.push_back('\r'); break;
                    case 't': m_strToken.push_back('\t'); break;
                    case 'u': {
                        uint32_t n = 0;
                        if (!Hex4(n)) return false;
                        if (n >= 0xDC00 && n <= 0xDFFF) return false;  // a low half alone
                        if (n >= 0xD800 && n <= 0xDBFF) {
                            uint32_t nLow = 0;
                            if (m_pEnd - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') return false;
                            m_p += 2;
                            if (!Hex4(nLow) || nLow < 0xDC00 || nLow > 0xDFFF) return false;
                            n = 0x10000 + ((n - 0xD800) << 10) + (nLow - 0xDC00);
                        }
                        PutUtf8(n);
                        break;
                    }
                    default: return false;
                }
                continue;
            }
            if (c < 0x80) {
                m_strToken.push_back(static_cast<char>(c));
                ++m_p;
                continue;
            }
            // A UTF-8 sequence, well formed (no overlong forms, no halves, at most U+10FFFF).
            int nMore = 0;
            unsigned char lo = 0x80, hi = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) nMore = 1;
            else if (c == 0xE0) { nMore = 2; lo = 0xA0; }
            else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) nMore = 2;
            else if (c == 0xED) { nMore = 2; hi = 0x9F; }
            else if (c == 0xF0) { nMore = 3; lo = 0x90; }
            else if (c >= 0xF1 && c <= 0xF3) nMore = 3;
            else if (c == 0xF4) { nMore = 3; hi = 0x8F; }
            else return false;
            if (m_pEnd - m_p <= nMore) return false;
            for (int i = 1; i <= nMore; ++i) {
                const auto d = static_cast<unsigned char>(m_p[i]);
                if (d < (i == 1 ? lo : 0x80) || d > (i == 1 ? hi : 0xBF)) return false;
            }
            m_strToken.append(m_p, static_cast<size_t>(nMore + 1));
            m_p += nMore + 1;
        }
        return false;
    }
    static bool Digit(char c) { return c >= '0' && c <= '9'; }
    // A number, handed on in the kind nlohmann gives it: unsigned, signed, or floating when it
    // has a fraction or exponent or does not fit 64 bits.
    template <class Sax>
    bool Number(Sax& sax, bool& bMalformed) {
        const char* pStart = m_p;
        bool bFloat = false;
        const bool bMinus = *m_p == '-';
        if (bMinus) ++m_p;
        if (m_p == m_pEnd || !Digit(*m_p)) return !(bMalformed = true);
        if (*m_p == '0') ++m_p;
        else while (m_p < m_pEnd && Digit(*m_p)) ++m_p;
        if (m_p < m_pEnd && *m_p == '.') {
            bFloat = true;
            ++m_p;
            if (m_p == m_pEnd || !Digit(*m_p)) return !(bMalformed = true);
            while (m_p < m_pEnd && Digit(*m_p)) ++m_p;
        }
        if (m_p < m_pEnd && (*m_p == 'e' || *m_p == 'E')) {
            bFloat = true;
            ++m_p;
            if (m_p < m_pEnd && (*m_p == '+' || *m_p == '-')) ++m_p;
            if (m_p == m_pEnd || !Digit(*m_p)) return !(bMalformed = true);
            while (m_p < m_pEnd && Digit(*m_p)) ++m_p;
        }
        m_strToken.assign(pStart, static_cast<size_t>(m_p - pStart));
        char* pNumEnd = nullptr;
        if (!bFloat) {
            errno = 0;
            if (bMinus) {
                const long long n = std::strtoll(m_strToken.c_str(), &pNumEnd, 10);
                if (errno == 0) return sax.number_integer(static_cast<Json::number_integer_t>(n));
            } else {
                const unsigned long long n = std::strtoull(m_strToken.c_str(), &pNumEnd, 10);
                if (errno == 0) return sax.number_unsigned(static_cast<Json::number_unsigned_t>(n));
            }
        }
        const double d = std::strtod(m_strToken.c_str(), &pNumEnd);
        if (!std::isfinite(d)) return !(bMalformed = true);  // beyond a double: refused, as the library does
        return sax.number_float(d, m_strToken);
    }

    // One value at the reading place; containers open here and close in Run.
    template <class Sax>
    bool Value(Sax& sax, bool& bMalformed) {
        SkipSpace();
        if (m_p == m_pEnd) return !(bMalformed = true);
        switch (*m_p) {
            case '{':
                ++m_p;
                m_lstNest.push_back('{');
                return sax.start_object(static_cast<std::size_t>(-1));
            case '[':
                ++m_p;
                m_lstNest.push_back('[');
                return sax.start_array(static_cast<std::size_t>(-1));
            case '"':
                ++m_p;
                if (!String()) return !(bMalformed = true);
                return sax.string(m_strToken);
            case 't':
                if (!Literal("true")) return !(bMalformed = true);
                return sax.boolean(true);
            case 'f':
                if (!Literal("false")) return !(bMalformed = true);
                return sax.boolean(false);
            case 'n':
                if (!Literal("null")) return !(bMalformed = true);
                return sax.null();
            default:
                if (*m_p == '-' || Digit(*m_p)) return Number(sax, bMalformed);
                return !(bMalformed = true);
        }
    }
    // A key after '{' or ',' in an object, with its ':'.
    template <class Sax>
    bool Key(Sax& sax, bool& bMalformed) {
        SkipSpace();
        if (m_p == m_pEnd || *m_p != '"') return !(bMalformed = true);
        ++m_p;
        if (!String()) return !(bMalformed = true);
        if (!sax.key(m_strToken)) return false;
        SkipSpace();
        if (m_p == m_pEnd || *m_p != ':') return !(bMalformed = true);
        ++m_p;
        return true;
    }

    template <class Sax>
    bool Run(Sax& sax) {
        bool bMalformed = false;
        auto Fail = [&]() { return bMalformed ? Error(sax) : false; };
        // A byte order mark may lead the text, whole.
        if (m_p < m_pEnd && static_cast<unsigned char>(*m_p) == 0xEF) {
            if (m_pEnd - m_p < 3 || static_cast<unsigned char>(m_p[1]) != 0xBB || static_cast<unsigned char>(m_p[2]) != 0xBF) return Error(sax);
            m_p += 3;
        }
        if (!Value(sax, bMalformed)) return Fail();
        bool bJustOpened = true;  // the last value opened the container on top (none read in it yet)
        while (!m_lstNest.empty()) {
            const char cOpen = m_lstNest.back();
            SkipSpace();
            if (m_p == m_pEnd) {
                bMalformed = true;
                return Fail();
            }
            const char cClose = cOpen == '{' ? '}' : ']';
            const bool bOpened = bJustOpened;
            bJustOpened = false;
            if (*m_p == cClose && bOpened) {
                // Empty container.
                ++m_p;
                m_lstNest.pop_back();
                if (!(cOpen == '{' ? sax.end_object() : sax.end_array())) return false;
                continue;
            }
            if (!bOpened) {
                // After a member: ',' and the next one, or the close.
                if (*m_p == cClose) {
                    ++m_p;
                    m_lstNest.pop_back();
                    if (!(cOpen == '{' ? sax.end_object() : sax.end_array())) return false;
                    continue;
                }
                if (*m_p != ',') {
                    bMalformed = true;
                    return Fail();
                }
                ++m_p;
            }
            if (cOpen == '{' && !Key(sax, bMalformed)) return Fail();
            const size_t nDepth = m_lstNest.size();
            if (!Value(sax, bMalformed)) return Fail();
            bJustOpened = m_lstNest.size() > nDepth;
        }
        SkipSpace();
        // Something after the value is refused; a zero byte ends the text there, as it does for
        // the library's reader (it reads one as the end of its input).
        if (m_p != m_pEnd && *m_p != '\0') return Error(sax);
        return true;
    }

    const char* m_p;
    const char* m_pEnd;
    const char* m_pBegin;
    std::string& m_strToken;
    std::vector<char>& m_lstNest;
};

}  // namespace Platform
