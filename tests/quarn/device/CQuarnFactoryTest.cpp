#include "quarn/device/CQuarnFactory.h"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

struct AppFactory : public CQuarnFactory {
    boost::intrusive_ptr<io::IFileSystem> createFileSystem() override {
        ++m_fileSystems;
        return CQuarnFactory::createFileSystem();
    }
    int m_fileSystems = 0;
};

// One test: the default factory lives for the whole program.
TEST(CQuarnFactory, TheLastConstructedLiveFactoryIsTheInstance) {
    CQuarnFactory* builtIn = CQuarnFactory::getInstance();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(CQuarnFactory::getInstance(), builtIn);
    {
        AppFactory first;
        EXPECT_EQ(CQuarnFactory::getInstance(), &first);
        {
            AppFactory second;
            EXPECT_EQ(CQuarnFactory::getInstance(), &second);

            // Virtual: callers going through the instance reach the override.
            boost::intrusive_ptr<io::IFileSystem> fs = CQuarnFactory::getInstance()->createFileSystem();
            ASSERT_TRUE(fs);
            EXPECT_EQ(fs->getReferenceCount(), 1);
            EXPECT_EQ(second.m_fileSystems, 1);
            EXPECT_EQ(CQuarnFactory::getInstance()->createGUIEnvironment(fs, nullptr, nullptr), nullptr);
        }
        // The destroyed one is not handed out; the earlier one is not revived
        // either (registration is not a stack).
        EXPECT_EQ(CQuarnFactory::getInstance(), builtIn);
    }
    EXPECT_EQ(CQuarnFactory::getInstance(), builtIn);
}

} // namespace
