// The render-target stack on its own: the order it binds and unbinds in, the
// bottom it keeps, and the references it holds.
#include "CTracingTarget.h"

#include "quarn/video/driver/CRenderTargetStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace video {
namespace {

TEST(RenderTargetStack, EmptyStackAnswersNull) {
    CRenderTargetStack stack;
    EXPECT_EQ(nullptr, stack.top());
    EXPECT_EQ(nullptr, stack.bottom());
    EXPECT_FALSE(stack.pop());
    EXPECT_EQ(0u, stack.size());
    EXPECT_FALSE(stack.aboveBottom());
}

TEST(RenderTargetStack, PopUnbindsTheTopBeforeBindingTheOneBelowAndKeepsTheBottom) {
    std::vector<std::string> trace;
    const boost::intrusive_ptr<IRenderTarget> screen(new CTracingTarget(0, "screen", trace));
    const boost::intrusive_ptr<IRenderTarget> a(new CTracingTarget(0, "a", trace));
    const boost::intrusive_ptr<IRenderTarget> b(new CTracingTarget(0, "b", trace));
    CRenderTargetStack stack;
    stack.push(screen);
    stack.push(a);
    stack.push(b);
    EXPECT_EQ(b.get(), stack.top());
    EXPECT_EQ(screen.get(), stack.bottom());
    EXPECT_TRUE(stack.aboveBottom());
    EXPECT_EQ(b, stack.pop());
    EXPECT_EQ(a, stack.pop());
    EXPECT_FALSE(stack.aboveBottom());
    // The bottom alone is answered, not unbound, and stays.
    EXPECT_EQ(screen, stack.pop());
    EXPECT_EQ(1u, stack.size());
    EXPECT_EQ(screen.get(), stack.top());
    const std::vector<std::string> expected = {"bind screen", "bind a", "bind b", "unbind b",
                                               "bind a",      "unbind a", "bind screen"};
    EXPECT_EQ(expected, trace);
    // Popped targets are no longer held; clearing lets the bottom go unbound.
    EXPECT_EQ(1, a->getReferenceCount());
    trace.clear();
    stack.clear();
    EXPECT_EQ(1, screen->getReferenceCount());
    EXPECT_TRUE(trace.empty());
}

// One target twice on the stack is bound each time it becomes the top.
TEST(RenderTargetStack, SameTargetPushedTwiceIsHeldTwice) {
    std::vector<std::string> trace;
    const boost::intrusive_ptr<IRenderTarget> screen(new CTracingTarget(0, "screen", trace));
    const boost::intrusive_ptr<IRenderTarget> a(new CTracingTarget(0, "a", trace));
    CRenderTargetStack stack;
    stack.push(screen);
    stack.push(a);
    stack.push(a);
    EXPECT_EQ(3, a->getReferenceCount());
    stack.pop();
    EXPECT_EQ(a.get(), stack.top());
    stack.pop();
    const std::vector<std::string> expected = {"bind screen", "bind a", "bind a", "unbind a",
                                               "bind a",      "unbind a", "bind screen"};
    EXPECT_EQ(expected, trace);
}

} // namespace
} // namespace video
} // namespace quarn
