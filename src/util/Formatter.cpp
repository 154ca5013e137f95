/*
 * Fills .NET-style composite format texts, leaving a bad placeholder in place instead of failing.
 * FormatListInto scans the text once, copies literal characters, splits each placeholder into
 * index, alignment and format, and asks the chosen argument for its text, which it then pads.
 * FormatArg::ToString reads the format as a letter with an optional precision and picks an integer
 * or floating form from it. No state is kept between calls.
 */
#include "util/Formatter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Util {
namespace {

// nMin is -1 when no precision was given, and the signed comparison then leaves the digits
// unchanged. With 3, "7" becomes "007".
std::string WithMinDigits(std::string digits, int nMin) {
    if (static_cast<int>(digits.size()) < nMin) digits.insert(0, nMin - digits.size(), '0');
    return digits;
}

// Takes bare digits: a leading sign would count as a digit and "-123" would come out as "-,123". A
// comma follows a digit when a nonzero multiple of three remains, so "1234567" gets one with 6
// left and one with 3 left: "1,234,567".
std::string GroupThousands(const std::string& strInt) {
    std::string out;
    const int n = static_cast<int>(strInt.size());
    for (int i = 0; i < n; ++i) {
        out += strInt[i];
        const int nLeft = n - 1 - i;
        if (nLeft > 0 && nLeft % 3 == 0) out += ',';
    }
    return out;
}

std::string Fixed(double v, int nDecimals, bool bGroup) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Large enough for any double: 309 integer digits, a sign, a point and the 99 decimals
    // ParseStandard can ask for make 410 characters.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", nDecimals, v);
    std::string s = buf;
    if (s == "-0" || s.rfind("-0.", 0) == 0) {
        // .NET prints a negative value that rounds to zero without its sign.
        bool bAllZero = true;
        for (char c : s.substr(1)) if (c != '0' && c != '.') bAllZero = false;
        // -0.004 with two decimals prints as "-0.00" and loses its sign here; "-0.01" keeps it.
        if (bAllZero) s.erase(0, 1);
    }
    if (!bGroup) return s;
    const bool bNeg = !s.empty() && s[0] == '-';
    if (bNeg) s.erase(0, 1);
    const size_t nDot = s.find('.');
    std::string strInt = s.substr(0, nDot);
    std::string strRest = nDot == std::string::npos ? "" : s.substr(nDot);
    // Appended, not "-" + string: g++ 12 takes that operator+ for an overlapping copy (-Wrestrict).
    std::string strOut = bNeg ? "-" : "";
    strOut += GroupThousands(strInt);
    strOut += strRest;
    return strOut;
}

// Parses "X12" into ('X', 12); nPrecision is -1 when absent. False when it is not of that shape.
bool ParseStandard(std::string_view f, char& cKind, int& nPrecision) {
    if (f.empty() || !std::isalpha(static_cast<unsigned char>(f[0]))) return false;
    cKind = f[0];
    nPrecision = -1;
    if (f.size() == 1) return true;
    // At most two digits may follow the letter, which keeps the precision at 99 or below.
    if (f.size() > 3) return false;
    int n = 0;
    for (size_t i = 1; i < f.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(f[i]))) return false;
        n = n * 10 + (f[i] - '0');
    }
    nPrecision = n;
    return true;
}

}  // namespace

std::string FloatToString(double fValue, bool bSingle) {
    if (std::isnan(fValue)) return "NaN";
    if (std::isinf(fValue)) return fValue > 0 ? "Infinity" : "-Infinity";
    if (fValue == 0) return std::signbit(fValue) ? "-0" : "0";
    char buf[64];
    const int nMax = bSingle ? 9 : 17;
    // Tries one more digit each time until the text reads back to the same value; 9 are enough for
    // a float and 17 for a double. 1.5 fails at one digit ("2") and stops at two.
    for (int p = 1; p <= nMax; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, fValue);
        const double back = std::strtod(buf, nullptr);
        // A float is compared as a float: 0.1f widened to double differs from the double 0.1 and
        // would otherwise need many more digits.
        if (bSingle ? static_cast<float>(back) == static_cast<float>(fValue) : back == fValue) break;
    }
    std::string s = buf;
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        // "1e+20" -> "1E+20", the engine's exponent form.
        s[e] = 'E';
    }
    return s;
}

std::string FormatArg::ToString(std::string_view strFormat) const {
    char cKind = 0;
    int nPrec = -1;
    const bool bStandard = ParseStandard(strFormat, cKind, nPrec);
    // cKind can be set although parsing failed ("Dxy" leaves 'D'), so the branches below test
    // bStandard before the letter.
    const char cUpper = static_cast<char>(std::toupper(static_cast<unsigned char>(cKind)));

    switch (m_kind) {
    case Kind::Text: return m_strText;
    case Kind::Bool: return m_nInt ? "True" : "False";
    case Kind::Int:
    case Kind::UInt: {
        const bool bNeg = m_kind == Kind::Int && m_nInt < 0;
        // Negating in unsigned arithmetic gives the smallest int64_t its magnitude of 2^63, which
        // a signed negation could not hold.
        const uint64_t nMag = m_kind == Kind::UInt ? m_nUInt
                              : bNeg ? (~static_cast<uint64_t>(m_nInt) + 1) : static_cast<uint64_t>(m_nInt);
        if (bStandard && cUpper == 'X') {
            char buf[32];
            const uint64_t nBits = m_kind == Kind::UInt ? m_nUInt : static_cast<uint64_t>(m_nInt);
            std::snprintf(buf, sizeof buf, cKind == 'X' ? "%llX" : "%llx", static_cast<unsigned long long>(nBits));
            return WithMinDigits(buf, nPrec);
        }
        // Built from the integer's own digits, without a detour through double, so large values
        // lose nothing. The sign goes on last, after grouping: -1234 with N1 becomes "-1,234.0".
        if (bStandard && (cUpper == 'F' || cUpper == 'N')) {
            std::string s = std::to_string(nMag);
            if (cUpper == 'N') s = GroupThousands(s);
            const int nDec = nPrec < 0 ? 2 : nPrec;
            if (nDec > 0) {
                s += '.';
                s.append(static_cast<size_t>(nDec), '0');
            }
            if (bNeg) s.insert(s.begin(), '-');
            return s;
        }
        std::string digits = std::to_string(nMag);
        if (bStandard && cUpper == 'D') digits = WithMinDigits(digits, nPrec);
        return (bNeg ? "-" : "") + digits;
    }
    case Kind::Double:
    case Kind::Float: {
        const bool bSingle = m_kind == Kind::Float;
        if (bStandard && cUpper == 'F') return Fixed(m_fDouble, nPrec < 0 ? 2 : nPrec, false);
        if (bStandard && cUpper == 'N') return Fixed(m_fDouble, nPrec < 0 ? 2 : nPrec, true);
        if (bStandard && cUpper == 'P') return Fixed(m_fDouble * 100, nPrec < 0 ? 2 : nPrec, true) + " %";
        return FloatToString(m_fDouble, bSingle);
    }
    }
    return {};
}

std::string FormatList(std::string_view f, std::span<const FormatArg> args) {
    std::string out;
    FormatListInto(out, f, args);
    return out;
}

void FormatListInto(std::string& out, std::string_view f, std::span<const FormatArg> args) {
    // f must not view out's own text, which is discarded here before f is read.
    out.clear();
    out.reserve(f.size() + 16);
    size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c == '}') {
            if (i + 1 < f.size() && f[i + 1] == '}') ++i;  // "}}" is one brace; a lone one stays
            out += '}';
            ++i;
            continue;
        }
        if (c != '{') { out += c; ++i; continue; }
        if (i + 1 < f.size() && f[i + 1] == '{') { out += '{'; i += 2; continue; }

        const size_t nClose = f.find('}', i + 1);
        const size_t nNextOpen = f.find('{', i + 1);
        // In "{ {0}" another opening brace comes before the close, so the first brace stays
        // literal and the second starts the placeholder.
        if (nClose == std::string_view::npos || (nNextOpen != std::string_view::npos && nNextOpen < nClose)) {
            out += c;  // no closing brace for this one: keep it literally
            ++i;
            continue;
        }
        const std::string_view body = f.substr(i + 1, nClose - i - 1);
        const std::string_view whole = f.substr(i, nClose - i + 1);

        // body = index [ "," alignment ] [ ":" format ]
        size_t p = 0;
        size_t nIndex = 0;
        bool bOk = p < body.size() && std::isdigit(static_cast<unsigned char>(body[p]));
        while (bOk && p < body.size() && std::isdigit(static_cast<unsigned char>(body[p]))) {
            nIndex = nIndex * 10 + (body[p] - '0');
            // The cap ends the digit loop long before the multiplication could overflow.
            if (nIndex > 1000000) bOk = false;
            ++p;
        }
        int nAlign = 0;
        while (bOk && p < body.size() && body[p] == ' ') ++p;
        if (bOk && p < body.size() && body[p] == ',') {
            ++p;
            while (p < body.size() && body[p] == ' ') ++p;
            bool bNeg = false;
            if (p < body.size() && body[p] == '-') { bNeg = true; ++p; }
            if (p >= body.size() || !std::isdigit(static_cast<unsigned char>(body[p]))) bOk = false;
            while (bOk && p < body.size() && std::isdigit(static_cast<unsigned char>(body[p]))) {
                nAlign = nAlign * 10 + (body[p] - '0');
                if (nAlign > 10000) bOk = false;
                ++p;
            }
            if (bNeg) nAlign = -nAlign;
        }
        while (bOk && p < body.size() && body[p] == ' ') ++p;
        std::string_view strSpec;
        if (bOk && p < body.size()) {
            if (body[p] == ':') strSpec = body.substr(p + 1);
            else bOk = false;
        }
        if (!bOk || nIndex >= args.size()) {
            out.append(whole);
            i = nClose + 1;
            continue;
        }
        std::string strValue = args[nIndex].ToString(strSpec);
        // A positive alignment pads on the left, a negative one on the right: 42 with 5 gets three
        // leading spaces, with -5 three trailing ones. The width counts bytes, and a longer value
        // is never cut.
        const int nPad = std::abs(nAlign) - static_cast<int>(strValue.size());
        if (nPad > 0) {
            if (nAlign > 0) strValue.insert(0, nPad, ' ');
            else strValue.append(nPad, ' ');
        }
        out += strValue;
        i = nClose + 1;
    }
}

}  // namespace Util
