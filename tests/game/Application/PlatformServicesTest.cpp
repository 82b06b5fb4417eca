/*
 * Checks the clock, the opening of web addresses and a few fixed answers of the platform layer. In
 * the address tests a replacement launcher records the last argument of each command in m_opened,
 * so they see what would have been opened without starting a browser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/PlatformServices.h"
#include "platform/control.h"

namespace {

// Every test runs in a process of its own, so this is the first call.
TEST(PlatformServices, TimeStartsBelowOneSecondAndGoesOn) {
    int first = S_GetTime();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1000);
    EXPECT_GE(S_GetTime(), first);
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvplatform::resetForTest();
        kvplatform::setBrowserLauncher([this](const std::vector<std::string>& argv) {
            m_opened.push_back(argv.back());
            return 0;
        });
    }
    // The launcher captures this fixture's pointer, so it must not be called once the fixture is
    // gone.
    void TearDown() override { kvplatform::resetForTest(); }
    std::vector<std::string> m_opened;
};

TEST_F(BrowserTest, NullAndNonWebAddressesOpenNothing) {
    openBrowser(nullptr);
    openVelune(nullptr, 0);
    testing::internal::CaptureStdout();
    openBrowser("file:///etc/passwd");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_opened.empty());
    EXPECT_NE(out.find("could not open file:///etc/passwd"), std::string::npos) << out;

    // A web address does arrive, so the empty list above comes from refusal and not from a
    // launcher that is never reached.
    openBrowser("https://example.org/page");
    EXPECT_EQ(m_opened, std::vector<std::string>{"https://example.org/page"});
}

TEST_F(BrowserTest, PortalAddressCarriesLanguageAndGameId) {
    struct SCase {
        int language;
        const char* code;
    };
    // Indices outside 0 to 8, here -1 and 9, fall back to "en".
    const SCase cases[] = {{0, "en"}, {1, "fr"}, {2, "de"}, {3, "es"}, {4, "it"}, {5, "ja"},
                           {6, "br"}, {7, "ko"}, {8, "ch"}, {-1, "en"}, {9, "en"}};
    for (const SCase& c : cases) {
        std::string address = GetVeluneAddress("https://portal.example/g", c.language);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(address.rfind(std::string("https://portal.example/g?lg=") + c.code + "&QTI=", 0), 0u) << address;
        // The 5 skips the length of "&QTI=", leaving the id, which must be digits only.
        std::string id = address.substr(address.find("&QTI=") + 5);
        EXPECT_FALSE(id.empty());
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << address;
    }
    openVelune("https://portal.example/g", 5);
    ASSERT_EQ(m_opened.size(), 1u);
    // Equality with a freshly built address also requires the id to stay the same between calls.
    EXPECT_EQ(m_opened[0], GetVeluneAddress("https://portal.example/g", 5));
    openVelune("javascript:x", 0);
    // The count stays at 1 because the javascript address is refused.
    EXPECT_EQ(m_opened.size(), 1u);
}

TEST(PlatformServices, ConstantAnswers) {
    EXPECT_EQ(GetPlatform(), 13);
    EXPECT_EQ(GetDeviceScaleFactor(), 1.0f);
    EXPECT_TRUE(IsGameKitAvailable());
}

} // namespace
