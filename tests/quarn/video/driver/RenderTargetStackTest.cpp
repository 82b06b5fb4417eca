// The render-target stack on its own: the order it binds and unbinds in, the
// bottom it keeps, and the references it holds.
#include "quarn/video/driver/CRenderTargetStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace video {
namespace {

class CTracingTarget : public IRenderTarget {
public:
    CTracingTarget(const char* name, std::vector<std::string>& trace)
        : IRenderTarget(0, core::dimension2di(8, 8)), m_name(name), m_trace(trace) {}
    void bind() override { m_trace.push_back(std::string("bind ") + m_name); }
    void unbind() override { m_trace.push_back(std::string("unbind ") + m_name); }

private:
    const char* m_name;
    std::vector<std::string>& m_trace;
};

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
    const boost::intrusive_ptr<IRenderTarget> screen(new CTracingTarget("screen", trace));
    const boost::intrusive_ptr<IRenderTarget> a(new CTracingTarget("a", trace));
    const boost::intrusive_ptr<IRenderTarget> b(new CTracingTarget("b", trace));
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
    const boost::intrusive_ptr<IRenderTarget> screen(new CTracingTarget("screen", trace));
    const boost::intrusive_ptr<IRenderTarget> a(new CTracingTarget("a", trace));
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
