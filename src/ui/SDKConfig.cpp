/*
 * Turns the SDK's JSON configuration into notices and version limits, and converts the time texts
 * it carries into Unix milliseconds. Apply fills local copies and hands both over at the very end,
 * so a refused text leaves the caller's values alone. ParseTime moves a cursor through the text
 * once, checks each part as it is read, and then joins a day count, the time of day and the
 * offset. Nothing is kept between calls.
 */
#include "ui/SDKConfig.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Application.h"
#include "util/Utils.h"

namespace {

using Json = nlohmann::json;

// The pointer leads into the parent, so it is valid only while the parsed root lives.
const Json* Member(const Json& parent, const char* pKey) {
    const auto it = parent.find(pKey);
    return it != parent.end() && it->is_object() ? &*it : nullptr;
}

std::string Text(const Json& obj, const char* pKey) { return Util::Utils::GetString(obj, pKey); }

// Off only for "0": a configuration that names the object but not its switch means "on".
bool Flag(const Json& obj, const char* pKey) { return Text(obj, pKey) != "0"; }

// A cursor over the time text; every read either consumes what it names or leaves it alone.
struct Reader {
    std::string_view s;
    size_t n = 0;

    bool End() const { return n >= s.size(); }
    bool Peek(char c) const { return n < s.size() && s[n] == c; }
    bool Take(char c) {
        if (!Peek(c)) return false;
        ++n;
        return true;
    }
    void Blanks() {
        while (n < s.size() && (s[n] == ' ' || s[n] == '\t')) ++n;
    }
    // nMin to nMax decimal digits.
    std::optional<int> Digits(size_t nMin, size_t nMax) {
        size_t i = 0;
        int v = 0;
        while (i < nMax && n + i < s.size() && s[n + i] >= '0' && s[n + i] <= '9') {
            v = v * 10 + (s[n + i] - '0');
            ++i;
        }
        // The cursor moves only after enough digits were found. Digits(2, 2) on "5:00" returns
        // nullopt and still stands on the 5.
        if (i < nMin) return std::nullopt;
        n += i;
        return v;
    }
};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, which puts the leap day at the end of the year. For
    // 2026-03-01, era is 5, yoe 26, doy 0 and doe 9496, so the result is 730485 + 9496 - 719468 =
    // 20513.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

bool SDKConfig::Apply(std::string_view strJson, Platform::RuntimePlatform ePlatform, SDKNotices& notices,
                      SDKVersionLimits& limits) {
    // The last argument turns exceptions off: malformed text gives a discarded value, tested on
    // the next line.
    const Json root = Json::parse(strJson.begin(), strJson.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) return false;
    // The notices start from the caller's values, so a skipped section keeps them. The limits
    // start empty, so a skipped section clears them.
    SDKNotices next = notices;
    SDKVersionLimits fresh;
    if (const Json* pUpdate = Member(root, "Update")) {
        if (ePlatform == Platform::RuntimePlatform::Android) fresh.strAppStoreURL = Text(*pUpdate, "googleUrl");
        if (ePlatform == Platform::RuntimePlatform::IPhonePlayer) fresh.strAppStoreURL = Text(*pUpdate, "appleUrl");
        if (const Json* pMaintain = Member(*pUpdate, "isMaintain")) {
            next.bMaintain = Flag(*pMaintain, "state");
            next.strMaintainStartAt = Text(*pMaintain, "startAt");
            next.strMaintainEndAt = Text(*pMaintain, "endAt");
        }
    }
    if (const Json* pLogin = Member(root, "LoginBox")) {
        fresh.strUpdateURL = Text(*pLogin, "resUpdateUrl");
        fresh.strLimitAppVersion = Text(*pLogin, "forceVersion");
        fresh.strReviewAppVersion = Text(*pLogin, "nextVersion");
        fresh.strLimitResVersion = Text(*pLogin, "resLimitVersion");
        next.bLoginBox = Flag(*pLogin, "showLoginPop");
        next.strLoginBoxStartAt = Text(*pLogin, "startTime");
        next.strLoginBoxEndAt = Text(*pLogin, "endTime");
        next.nUpdateAwardAmonut = Util::Utils::GetInt(Text(*pLogin, "maintenanceAwardNum"));
        next.strMaintainURL = Text(*pLogin, "facebookUrl");
    }
    if (const Json* pMessages = Member(root, "Messages")) {
        if (const Json* pContent = Member(*pMessages, "content")) {
            next.strMaintainContent = LineBreaks(Text(*pContent, "maintain"));
            next.strLoginBoxContent = LineBreaks(Text(*pContent, "login"));
            next.strUpdateContent = LineBreaks(Text(*pContent, "update"));
            next.strForceUpdateContent = LineBreaks(Text(*pContent, "forceUpdate"));
        }
    }
    notices = std::move(next);
    limits = std::move(fresh);
    return true;
}

std::optional<int64_t> SDKConfig::ParseTime(std::string_view strText) {
    Reader r{strText};
    r.Blanks();
    const auto year = r.Digits(4, 4);
    if (!year || *year < 1) return std::nullopt;
    // The first separator fixes the second: "2026-03/01" is refused.
    const char chDateSep = r.Peek('/') ? '/' : '-';
    if (!r.Take(chDateSep)) return std::nullopt;
    const auto month = r.Digits(1, 2);
    if (!month || !r.Take(chDateSep)) return std::nullopt;
    const auto day = r.Digits(1, 2);
    // The month range must be tested before DaysInMonth, which uses the month as an array index.
    // 2024-02-29 passes and 2026-02-29 does not.
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month)) return std::nullopt;

    int nHour = 0, nMinute = 0, nSecond = 0, nMillis = 0;
    const size_t nBeforeTime = r.n;
    if (r.Take('T') || r.Take(' ')) {
        r.Blanks();
        const auto hour = r.Digits(1, 2);
        if (!hour) {
            // The blank in "2026-03-01 -5:00" belongs to the offset, so the cursor goes back to
            // it. A 'T' without an hour is put back as well and then fails the sign test.
            r.n = nBeforeTime;  // only blanks before the offset
        } else {
            // An hour needs its minutes: "08" alone is refused.
            const auto minute = r.Take(':') ? r.Digits(2, 2) : std::nullopt;
            if (!minute || *hour > 23 || *minute > 59) return std::nullopt;
            nHour = *hour;
            nMinute = *minute;
            if (r.Take(':')) {
                const auto second = r.Digits(2, 2);
                if (!second || *second > 59) return std::nullopt;
                nSecond = *second;
                if (r.Take('.')) {
                    size_t nDigits = 0;
                    int nScale = 100;
                    while (!r.End() && r.s[r.n] >= '0' && r.s[r.n] <= '9') {
                        // Only the first three digits count, the rest are consumed and dropped:
                        // ".5" gives 500 and ".1234567" gives 123.
                        if (nDigits < 3) nMillis += (r.s[r.n] - '0') * nScale;
                        nScale /= 10;
                        ++nDigits;
                        ++r.n;
                    }
                    if (nDigits == 0 || nDigits > 7) return std::nullopt;
                }
            }
        }
    }
    r.Blanks();
    // Noted before Take moves the cursor past the sign. A text without an offset is refused, since
    // its moment would be ambiguous.
    const bool bNegative = r.Peek('-');
    if (!r.Take('-') && !r.Take('+')) return std::nullopt;
    const auto offHour = r.Digits(1, 2);
    if (!offHour || *offHour > 14) return std::nullopt;
    int nOffMinute = 0;
    if (r.Take(':')) {
        const auto offMinute = r.Digits(2, 2);
        if (!offMinute || *offMinute > 59) return std::nullopt;
        nOffMinute = *offMinute;
    }
    r.Blanks();
    if (!r.End()) return std::nullopt;

    // The sign covers the minutes too: "-5:30" is -19800 seconds.
    const int64_t nOffsetSeconds = (bNegative ? -1 : 1) * (static_cast<int64_t>(*offHour) * 3600 + nOffMinute * 60);
    const int64_t nLocalSeconds =
        DaysFromCivil(*year, *month, *day) * 86400 + nHour * 3600 + nMinute * 60 + nSecond;
    // Local time minus offset is UTC. "2026-03-01 08:30:00-5:00" is 1772353800 local seconds, plus
    // 18000, which gives 1772371800000 ms.
    return (nLocalSeconds - nOffsetSeconds) * 1000 + nMillis;
}

std::string SDKConfig::LineBreaks(std::string_view strText) {
    std::string out;
    out.reserve(strText.size());
    for (size_t i = 0; i < strText.size(); ++i) {
        // The length test comes before the look at the next character, so a lone backslash at the
        // end is copied as it is.
        if (strText[i] == '\\' && i + 1 < strText.size() && strText[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += strText[i];
        }
    }
    return out;
}
