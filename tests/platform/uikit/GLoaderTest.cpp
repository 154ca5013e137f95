/*
 * Drives GLoader through a test subclass that serves external images from memory. Setting a url
 * leads to LoadExternal, which logs the request and then answers on the spot or queues the loader
 * for ServeQueue. The answer comes back through the success or failure callback, and an external
 * image that is let go passes to FreeExternal. The image table, queue and logs sit in one Shared
 * struct on the fixture, so a test can see what happened in loaders the factory made. Options must
 * be set before the url, because the url starts the load.
 */
#include <gtest/gtest.h>

#include <deque>

#include "platform/engine/Asset.h"
#include "platform/uikit/GLoader.h"
#include "support/LogCapture.h"
#include "UikitFixture.h"

using namespace Platform::UI;
using UikitTest::UikitFixture;

namespace {

// The program's loader class as a test sees it: sync-load answers at once from a table of
// known images, everything else waits in a queue that the test serves "on a later frame".
class TestLoader : public GLoader {
public:
    // Loaders hold this by reference, so it has to outlive them; as a fixture member it lasts
    // longer than the locals of a test body.
    struct Shared {
        std::map<std::string, std::shared_ptr<Platform::Texture2D>> mapImages;
        // Weak entries, so a waiting request does not keep its loader alive after the view has
        // dropped it.
        std::deque<std::weak_ptr<TestLoader>> queue;
        std::vector<std::string> lstAsked;    // "url|sync|priority|fixMode|save"
        std::vector<int> lstFreedWidths;
        int nMade = 0;
    };
    explicit TestLoader(Shared& shared) : m_shared(shared) { ++shared.nMade; }

    // Looks up the url the loader has now, not the one it had when it was queued, so changing the
    // url or the image table in between changes the answer. Using find instead of operator[] keeps
    // an unknown url from adding a null image to the table.
    void Answer() {
        auto it = m_shared.mapImages.find(url());
        if (it == m_shared.mapImages.end()) OnExternalLoadFailed();
        else OnExternalLoadSuccess(std::make_shared<NTexture>(it->second));
    }
    void AnswerWith(std::shared_ptr<NTexture> pTexture) { OnExternalLoadSuccess(std::move(pTexture)); }

protected:
    // The flags are written as four digits with no bar between them: sync and fixMode on, priority
    // and save off, gives "res/icon/a.png|1010".
    void LoadExternal() override {
        m_shared.lstAsked.push_back(url() + "|" + std::to_string(syncLoad) + std::to_string(priority) +
                                    std::to_string(fixMode) + std::to_string(save));
        // A sync answer runs inside this call, so the state is settled before SetUrl returns. The
        // queued path needs shared_from_this, which throws unless a shared_ptr already owns the
        // loader; the factories here use make_shared for that reason.
        if (syncLoad) Answer();
        else m_shared.queue.push_back(std::static_pointer_cast<TestLoader>(shared_from_this()));
    }
    // Records the width as the mark of which image was freed: 16 is a.png and 32 is b.png.
    // Disposing the wrapper lets a test that kept a pointer to it check isDisposed.
    void FreeExternal(const std::shared_ptr<NTexture>& pTexture) override {
        m_shared.lstFreedWidths.push_back(pTexture->width());
        pTexture->Dispose();
    }

private:
    Shared& m_shared;
};

struct GLoaderTest : UikitFixture {
    TestLoader::Shared shared;
    void SetUp() override {
        UikitFixture::SetUp();
        shared.mapImages["res/icon/a.png"] = std::make_shared<Platform::Texture2D>("a", 16, 16);
        shared.mapImages["res/icon/b.png"] = std::make_shared<Platform::Texture2D>("b", 32, 32);
        // The lambda captures the fixture, so the factory must not call it once the fixture is
        // gone.
        UIObjectFactory::SetLoaderExtension([this] { return std::make_shared<TestLoader>(shared); });
    }
    // Stands for the later frame. An entry is copied and popped before its loader answers, so a
    // request queued during an answer goes to the back and is served in the same call. Loaders
    // that have died in the meantime fail to lock and are skipped.
    void ServeQueue() {
        while (!shared.queue.empty()) {
            auto wp = shared.queue.front();
            shared.queue.pop_front();
            if (auto p = wp.lock()) p->Answer();
        }
    }
};

TEST_F(GLoaderTest, PackageLoadersAreMadeByTheExtensionWithTheirOptions) {
    ASSERT_NE(UIPackage::AddPackage(PackageBundle("p", R"({"name": "P", "components": [{"name": "V", "children": [
        {"type": "loader", "name": "now", "url": "res/icon/a.png", "syncLoad": true, "fixMode": true},
        {"type": "loader", "name": "later", "url": "res/icon/b.png", "priority": true, "save": true},
        {"type": "loader", "name": "empty"}]}]})")), nullptr);
    auto pView = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("P", "V"));
    ASSERT_TRUE(pView);
    // The loader without a url is made by the extension too, but it asks for nothing, so three
    // loaders lead to two requests.
    EXPECT_EQ(shared.nMade, 3);
    auto pNow = pView->GetChild<TestLoader>("now");
    auto pLater = pView->GetChild<TestLoader>("later");
    ASSERT_TRUE(pNow && pLater);
    ASSERT_TRUE(pView->GetChild<TestLoader>("empty"));
    // The options were in place when the url started the load.
    EXPECT_EQ(shared.lstAsked, (std::vector<std::string>{"res/icon/a.png|1010", "res/icon/b.png|0101"}));
    EXPECT_EQ(GLoader::RequestedUrls(), (std::vector<std::string>{"res/icon/a.png", "res/icon/b.png"}));

    // Sync-load shows its image before creation returns; the queued one waits for its answer.
    EXPECT_EQ(pNow->state(), GLoader::State::Loaded);
    ASSERT_TRUE(pNow->texture());
    EXPECT_EQ(pNow->texture()->width(), 16);
    EXPECT_EQ(pLater->state(), GLoader::State::Loading);
    EXPECT_EQ(pLater->texture(), nullptr);
    ServeQueue();
    EXPECT_EQ(pLater->state(), GLoader::State::Loaded);
    EXPECT_EQ(pLater->texture()->width(), 32);
}

TEST_F(GLoaderTest, WithoutAnExtensionExternalImagesFail) {
    // Takes out the factory that SetUp installed.
    UIObjectFactory::SetLoaderExtension(nullptr);
    EXPECT_FALSE(UIObjectFactory::hasLoaderExtension());
    auto pLoader = UIObjectFactory::NewLoader();
    EXPECT_EQ(dynamic_cast<TestLoader*>(pLoader.get()), nullptr);
    pLoader->SetUrl("res/icon/a.png");
    EXPECT_EQ(pLoader->state(), GLoader::State::Failed);
    EXPECT_EQ(pLoader->texture(), nullptr);
    // The request is recorded even though the plain loader has no way to fetch the image.
    EXPECT_EQ(GLoader::RequestedUrls(), std::vector<std::string>{"res/icon/a.png"});

    // A factory that makes nothing falls back to the plain loader, with a log line.
    UIObjectFactory::SetLoaderExtension([] { return std::shared_ptr<GLoader>(); });
    TestSupport::LogCapture log;
    EXPECT_TRUE(UIObjectFactory::NewLoader());
    EXPECT_TRUE(log.Contains("made no loader"));
}

TEST_F(GLoaderTest, LateAnswersAreDroppedAndBadAnswersFail) {
    // fnBetween runs while the load is pending, between SetUrl and the answer; eState is what must
    // remain after the answer.
    struct Case { const char* strName; std::function<void(TestLoader&)> fnBetween; GLoader::State eState; };
    const Case kCases[] = {
        {"answer after dispose", [](TestLoader& l) { l.Dispose(); }, GLoader::State::Empty},
        {"answer after the url was cleared", [](TestLoader& l) { l.SetUrl(""); }, GLoader::State::Empty},
        {"no image for the url", [this](TestLoader&) { shared.mapImages.clear(); }, GLoader::State::Failed},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Put back on each pass, because the last case empties the table.
        shared.mapImages["res/icon/a.png"] = std::make_shared<Platform::Texture2D>("a", 16, 16);
        auto pLoader = std::static_pointer_cast<TestLoader>(UIObjectFactory::NewLoader());
        pLoader->SetUrl("res/icon/a.png");
        ASSERT_EQ(pLoader->state(), GLoader::State::Loading);
        c.fnBetween(*pLoader);
        // Answers directly instead of through ServeQueue, so the loader itself has to reject a
        // late answer. Staying Empty, rather than turning Loaded or Failed, shows that it did.
        pLoader->Answer();
        EXPECT_EQ(pLoader->state(), c.eState);
        EXPECT_EQ(pLoader->texture(), nullptr);
        // The direct answer left the queued entry behind; drop it so it does not carry over to the
        // next case.
        shared.queue.clear();
    }

    // A null texture, or a wrapper around nothing, is the failure path.
    for (std::shared_ptr<NTexture> pBad : {std::shared_ptr<NTexture>(), std::make_shared<NTexture>(nullptr)}) {
        auto pLoader = std::static_pointer_cast<TestLoader>(UIObjectFactory::NewLoader());
        pLoader->SetUrl("res/icon/a.png");
        pLoader->AnswerWith(pBad);
        EXPECT_EQ(pLoader->state(), GLoader::State::Failed);
        EXPECT_EQ(pLoader->texture(), nullptr);
    }
}

TEST_F(GLoaderTest, ExternalImagesAreFreedWhenLetGoButPackageImagesAreNot) {
    Platform::BundleWriter writer("p");
    writer.Add("package", Platform::AssetType::UIPackage, std::string(R"({"name": "P", "components": []})"));
    // An 8 by 8 image, so its width differs from both external images.
    writer.AddTexture("inner", 8, 8);
    ASSERT_NE(UIPackage::AddPackage(Platform::AssetBundle::LoadFromMemory(writer.Build())), nullptr);

    auto pLoader = std::static_pointer_cast<TestLoader>(UIObjectFactory::NewLoader());
    pLoader->syncLoad = true;
    pLoader->SetUrl("res/icon/a.png");
    // Holding the wrapper here keeps it readable after the loader lets it go, which the isDisposed
    // check below relies on.
    std::shared_ptr<NTexture> pShown = pLoader->texture();
    ASSERT_TRUE(pShown);
    pLoader->SetUrl("res/icon/a.png");  // same url: nothing happens
    EXPECT_EQ(shared.lstAsked.size(), 1u);
    pLoader->SetUrl("res/icon/b.png");
    EXPECT_EQ(shared.lstFreedWidths, std::vector<int>{16});
    EXPECT_TRUE(pShown->isDisposed());
    // Leaving an external image for a package image still frees the external one, so b.png's 32
    // joins the list.
    pLoader->SetUrl("ui://P/inner");
    EXPECT_EQ(shared.lstFreedWidths, (std::vector<int>{16, 32}));
    EXPECT_EQ(pLoader->texture()->width(), 8);
    pLoader->Dispose();  // a package image is the package's: not freed
    EXPECT_EQ(shared.lstFreedWidths, (std::vector<int>{16, 32}));
    EXPECT_EQ(pLoader->texture(), nullptr);

    TestSupport::LogCapture log;
    auto pOther = UIObjectFactory::NewLoader();
    // An unknown item in a known package, an unknown package, and a url with no item part: each
    // must fail with a warning that names the url.
    for (const char* strUrl : {"ui://P/missing", "ui://Nope/inner", "ui://P"}) {
        SCOPED_TRACE(strUrl);
        pOther->SetUrl(strUrl);
        EXPECT_EQ(pOther->state(), GLoader::State::Failed);
        EXPECT_TRUE(log.Contains(std::string("no package image ") + strUrl, Platform::ILogSink::Warning));
    }
    EXPECT_EQ(shared.lstAsked.size(), 2u);  // package urls never reach the extension
}

TEST_F(GLoaderTest, AutoSizeTakesTheImageSize) {
    auto pLoader = std::static_pointer_cast<TestLoader>(UIObjectFactory::NewLoader());
    pLoader->SetSize(100, 50);
    // Loads a.png within SetUrl, so the size checks can follow at once.
    pLoader->syncLoad = true;
    pLoader->SetUrl("res/icon/a.png");
    EXPECT_EQ(pLoader->width(), 100.f);  // off: the control keeps its own size
    pLoader->SetAutoSize(true);          // on: resizes to the image already shown
    EXPECT_EQ(pLoader->width(), 16.f);
    EXPECT_EQ(pLoader->height(), 16.f);
    // Sends the next load through the queue, which exposes the gap in which the control must keep
    // the old 16 until b.png arrives.
    pLoader->syncLoad = false;
    pLoader->SetUrl("res/icon/b.png");
    EXPECT_EQ(pLoader->width(), 16.f);   // nothing shown yet
    ServeQueue();
    EXPECT_EQ(pLoader->width(), 32.f);
}

}  // namespace
