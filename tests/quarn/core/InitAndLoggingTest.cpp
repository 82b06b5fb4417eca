/*
 * Checks the counted init and exit pair, the static Printer that passes messages to the current
 * logger, and the console logger's output format. The Printer tests depend on global state: a
 * capture logger becomes current when constructed and gives way to the previous one when
 * destroyed. Each test therefore has to leave the logger, the init count and the step list as it
 * found them.
 */
#include "support/CCaptureLogger.h"
#include "quarn/core/CConsoleLogger.h"
#include "quarn/core/Printer.h"
#include "quarn/core/quarnInit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace quarn;

namespace {

// Records the order in which the steps run; clear it before each sequence that is compared.
std::string s_journal;
void stepA(bool init) { s_journal += init ? "A+" : "A-"; }
void stepB(bool init) { s_journal += init ? "B+" : "B-"; }

} // namespace

TEST(InitializationSteps, OnlyTheOutermostPairRunsTheSteps) {
    // Steps may already be registered, so the expectations are relative to the current length.
    const int before = (int)getInitializationSteps().size();
    EXPECT_EQ(before + 1, registerInitStep(stepA));
    EXPECT_EQ(before + 2, registerInitStep(stepB));

    s_journal.clear();
    EXPECT_TRUE(quarn::init());
    // The nested call only raises the count to 2 and returns false, so the first exit must also do
    // nothing but count down. The second exit brings it to 0 and runs the steps in reverse,
    // undoing B before A.
    EXPECT_FALSE(quarn::init());
    EXPECT_EQ("A+B+", s_journal);
    EXPECT_FALSE(quarn::exit());
    EXPECT_EQ("A+B+", s_journal);
    EXPECT_TRUE(quarn::exit());
    EXPECT_EQ("A+B+B-A-", s_journal);
    EXPECT_EQ(0, InitializationCount);

    // An exit without init only counts down; the next init merely counts up.
    s_journal.clear();
    EXPECT_FALSE(quarn::exit());
    EXPECT_EQ(-1, InitializationCount);
    EXPECT_FALSE(quarn::init());
    EXPECT_EQ("", s_journal);
    EXPECT_EQ(0, InitializationCount);

    // Leave the list as it was for the other tests.
    getInitializationSteps().resize(before);
}

TEST(Printer, WithoutALoggerOnlyPrintWrites) {
    ASSERT_EQ(nullptr, os::Printer::getLogger());
    EXPECT_EQ(ELL_NONE, os::Printer::getLogLevel());
    os::Printer::log("dropped", ELL_ERROR);
    os::Printer::logf(ELL_ERROR, "dropped %d", 1);
    // With no logger to hold it, the level is dropped and still reads as ELL_NONE.
    os::Printer::setLogLevel(ELL_DEBUG);
    EXPECT_EQ(ELL_NONE, os::Printer::getLogLevel());

    testing::internal::CaptureStdout();
    os::Printer::print("value %d of %s", 3, "four");
    EXPECT_EQ("value 3 of four\n", testing::internal::GetCapturedStdout());
}

TEST(Printer, ForwardsEveryCallUnchanged) {
    CCaptureLogger logger(ELL_DEBUG);
    os::Printer::log("plain", ELL_DEBUG);
    os::Printer::log("cannot open", "a.zip", ELL_WARNING);
    os::Printer::log(L"wide", ELL_ERROR);
    // Without an explicit level, logf uses ELL_INFORMATION, as the fourth expected entry shows.
    os::Printer::logf("count %d", 5);
    os::Printer::logf(ELL_ERROR, "code %s", "x");
    os::Printer::setLogLevel(ELL_WARNING);
    EXPECT_EQ(ELL_WARNING, os::Printer::getLogLevel());
    os::Printer::log("filtered by the logger", ELL_INFORMATION);

    const CCaptureLogger::SEntry expected[] = {
        {ELL_DEBUG, "plain"},     {ELL_WARNING, "cannot open: a.zip"}, {ELL_ERROR, "wide"},
        {ELL_INFORMATION, "count 5"}, {ELL_ERROR, "code x"},
    };
    // Must be fatal: with more entries than expected, the loop below would read past the end of
    // the array.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), logger.entries().size());
    for (std::size_t i = 0; i < logger.entries().size(); ++i) {
        EXPECT_EQ(expected[i].level, logger.entries()[i].level) << i;
        EXPECT_EQ(expected[i].text, logger.entries()[i].text) << i;
    }
}

TEST(Printer, NestedLoggersPutThePreviousOneBack) {
    CCaptureLogger outer(ELL_DEBUG);
    {
        CCaptureLogger inner(ELL_DEBUG);
        EXPECT_EQ(&inner, os::Printer::getLogger());
        os::Printer::log("to inner", ELL_ERROR);
    }
    EXPECT_EQ(&outer, os::Printer::getLogger());
    os::Printer::log("to outer", ELL_ERROR);
    EXPECT_FALSE(outer.contains("to inner"));
    EXPECT_TRUE(outer.contains("to outer"));
    // setLogger hands back the logger it replaces, and null is accepted to detach it.
    EXPECT_EQ(&outer, os::Printer::setLogger(nullptr));
    EXPECT_EQ(nullptr, os::Printer::getLogger());
    // Makes outer current again before its destructor runs, the state that scope exit normally
    // finds.
    os::Printer::setLogger(&outer);
}

TEST(ConsoleLogger, WritesLevelAndTextAtOrAboveItsThreshold) {
    FILE* stream = std::tmpfile();
    ASSERT_NE(nullptr, stream);
    CConsoleLogger logger(ELL_WARNING, stream);
    logger.log("hidden", ELL_INFORMATION);
    logger.log("shown", ELL_WARNING);
    logger.log("bad file", "x.dat", ELL_ERROR);
    logger.log(L"wid\xE9", ELL_ERROR);
    logger.logf(ELL_ERROR, "%d items", 3);
    // A message whose own level is ELL_NONE is not written, even though the threshold lets errors
    // through.
    logger.log("never", ELL_NONE);
    logger.setLogLevel(ELL_DEBUG);
    logger.log("now shown", ELL_DEBUG);

    // C requires a flush or a repositioning between writing and reading the same stream; rewinding
    // also brings the read back to the first message.
    std::rewind(stream);
    char buffer[512] = {};
    const std::size_t read = std::fread(buffer, 1, sizeof(buffer) - 1, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string("warning: shown\nerror: bad file: x.dat\nerror: wid\xE9\nerror: 3 items\ndebug: now shown\n"),
              std::string(buffer, read));
}
