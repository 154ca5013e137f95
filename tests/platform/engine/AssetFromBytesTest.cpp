// Assets made from bytes that stay in the bundle's buffer: the kinds that keep their bytes own a
// copy (the buffer may change or go), the kinds read from them give what the owned form gives,
// malformed records included.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Asset.h"
#include "util/alloc/AllocationCount.h"

using namespace Platform;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(AssetFromBytes, AKeptTextOwnsItsBytes) {
    std::vector<uint8_t> buffer = Bytes("hello bundle");
    std::string strError;
    auto pText = std::dynamic_pointer_cast<TextAsset>(MakeAsset("t", AssetType::Text, std::span<const uint8_t>(buffer), strError));
    ASSERT_NE(pText, nullptr) << strError;
    std::fill(buffer.begin(), buffer.end(), uint8_t('x'));
    buffer.clear();
    buffer.shrink_to_fit();
    EXPECT_EQ(pText->text(), "hello bundle") << "the text asset points into the bundle's buffer";
}

TEST(AssetFromBytes, ReadKindsGiveWhatTheOwnedFormGives) {
    struct Case {
        AssetType eType;
        std::string strPayload;
    };
    const Case kCases[] = {
        {AssetType::Audio, "{\"length\": 2.5}"},     {AssetType::Audio, "{\"length\": -1}"},
        {AssetType::Audio, "not json"},              {AssetType::Texture, "{\"width\": 64, \"height\": 32}"},
        {AssetType::Texture, "[1, 2]"},              {AssetType::Shader, "{\"name\": \"Map/Arrow\"}"},
        {AssetType::Material, "{\"shader\": \"x\"}"}, {AssetType::Material, "{"},
        {AssetType::Prefab, "{}"},                   {AssetType::Manifest, "{\"bundles\": {\"a.bin\": [\"b.bin\"]}}"},
        {AssetType::Manifest, "{\"bundles\": 3}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.strPayload);
        std::string strErrorOwned, strErrorRead;
        const std::vector<uint8_t> buffer = Bytes(c.strPayload);
        auto pOwned = MakeAsset("a", c.eType, Bytes(c.strPayload), strErrorOwned);
        auto pRead = MakeAsset("a", c.eType, std::span<const uint8_t>(buffer), strErrorRead);
        EXPECT_EQ(pRead == nullptr, pOwned == nullptr);
        EXPECT_EQ(strErrorRead, strErrorOwned);
        if (!pRead || !pOwned) continue;
        EXPECT_EQ(pRead->type(), pOwned->type());
        if (auto pClip = std::dynamic_pointer_cast<AudioClip>(pRead)) {
            EXPECT_EQ(pClip->length(), std::dynamic_pointer_cast<AudioClip>(pOwned)->length());
        }
        if (auto pTex = std::dynamic_pointer_cast<Texture2D>(pRead)) {
            EXPECT_EQ(pTex->width(), std::dynamic_pointer_cast<Texture2D>(pOwned)->width());
            EXPECT_EQ(pTex->height(), std::dynamic_pointer_cast<Texture2D>(pOwned)->height());
        }
    }
}

TEST(AssetFromBytes, AClipReadInPlaceTakesOnlyItsOwnBlocks) {
    // The clip's record is read where it lies: the clip object, the record's small tree and
    // the JSON reader's own buffers are all it allocates once warm, not a copy of its bytes.
    const std::vector<uint8_t> buffer = Bytes("{\"length\": 1.75, \"note\": \"a field nobody reads, long enough\"}");
    std::string strError;
    ASSERT_NE(MakeAsset("clip_with_a_long_enough_name", AssetType::Audio, std::span<const uint8_t>(buffer), strError), nullptr);
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    auto pClip = std::dynamic_pointer_cast<AudioClip>(MakeAsset("clip_with_a_long_enough_name", AssetType::Audio, std::span<const uint8_t>(buffer), strError));
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    ASSERT_NE(pClip, nullptr);
    EXPECT_EQ(pClip->length(), 1.75f);
    // The clip (one block with its handle), its name, the record's object, its two members'
    // nodes and the long text value, the tree builder's list, the tree's teardown list and the
    // component name; the scope's asset name; the library reader's token and state buffers. A
    // copy of the bytes would add one more.
    EXPECT_LE(nAllocs, 21u);
}

}  // namespace
