// The test binary brings its own file-system factory, as a host does: plain
// stdio, with an optional delay and a count of the file systems made.
#include "corva/FileSystemStdio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::atomic<int> s_made{0};
std::atomic<int> s_delayMs{0};

} // namespace

namespace corva {

FileSystemInterface* CorvaNewFileSystem() {
    ++s_made;
    if (s_delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(s_delayMs.load()));
    return CorvaNew<FileSystemStdio>();
}

} // namespace corva

// Threads that ask for the singleton at once all get the one file system,
// and the host's factory runs once.
TEST(FileSystemSingletonTest, FirstUseFromManyThreadsMakesOne) {
    corva::FileSystemInterface::DestroyInstance();
    s_made = 0;
    s_delayMs = 30;
    std::vector<corva::FileSystemInterface*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = corva::FileSystemInterface::GetInstance(); });
    for (std::thread& thread : threads)
        thread.join();
    s_delayMs = 0;
    EXPECT_EQ(s_made.load(), 1);
    for (corva::FileSystemInterface* fs : seen)
        EXPECT_EQ(fs, seen[0]);
    corva::FileSystemInterface::DestroyInstance();
}
