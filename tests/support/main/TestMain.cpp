// The entry point of the test programs. CTest runs each program as one test
// (starting a sanitizer program once per test case cost more than most of
// the cases themselves), so a test that hangs is stopped here: each test may
// run for KV_TEST_CASE_TIMEOUT seconds (300 by default, 0 for no limit).
// Past that the program names the test and exits with a failure, and CTest's
// own limit on the whole program stays as the outer bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace kv_test_main {

// What the alarm handler prints, kept ready so that it only writes.
char g_runningTest[1024];
size_t g_runningTestLength = 0;
unsigned g_limitSeconds = 300;

void writeAll(const char* text, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) {
      return;
    }
    text += written;
    length -= static_cast<size_t>(written);
  }
}

extern "C" void onTestTimeLimit(int) {
  static const char prefix[] = "\n[ TIMEOUT  ] ";
  static const char suffix[] = " ran past the limit of each test (KV_TEST_CASE_TIMEOUT)\n";
  writeAll(prefix, sizeof prefix - 1);
  writeAll(g_runningTest, g_runningTestLength);
  writeAll(suffix, sizeof suffix - 1);
  ::_exit(124);
}

class TimeLimit : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& info) override {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    g_runningTestLength = std::min(name.size(), sizeof g_runningTest);
    std::memcpy(g_runningTest, name.data(), g_runningTestLength);
    ::alarm(g_limitSeconds);
  }
  void OnTestEnd(const testing::TestInfo&) override { ::alarm(0); }
};

unsigned limitFromEnvironment() {
  const char* text = std::getenv("KV_TEST_CASE_TIMEOUT");
  if (text == nullptr || *text == '\0') {
    return 300;
  }
  char* end = nullptr;
  unsigned long seconds = std::strtoul(text, &end, 10);
  if (*end != '\0' || seconds > 86400) {
    std::fprintf(stderr, "KV_TEST_CASE_TIMEOUT=%s is not a number of seconds; using 300\n", text);
    return 300;
  }
  return static_cast<unsigned>(seconds);
}

}  // namespace kv_test_main

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kv_test_main::g_limitSeconds = kv_test_main::limitFromEnvironment();
  if (kv_test_main::g_limitSeconds > 0) {
    struct sigaction action {};
    action.sa_handler = kv_test_main::onTestTimeLimit;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    testing::UnitTest::GetInstance()->listeners().Append(new kv_test_main::TimeLimit);
  }
  return RUN_ALL_TESTS();
}
