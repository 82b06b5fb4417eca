#include "quarn/core/quarnAssert.h"

#include "quarn/core/Printer.h"

#include <cstdio>
#include <cstdlib>

namespace quarn {
namespace core {

void assertionFailed(const char* condition, const char* file, int line) {
    // Without a logger that shows errors, standard error still sees it.
    if (os::Printer::getLogLevel() <= ELL_ERROR) {
        os::Printer::logf(ELL_ERROR, "assertion failed: %s (%s:%d)", condition, file, line);
    } else {
        std::fprintf(stderr, "assertion failed: %s (%s:%d)\n", condition, file, line);
        std::fflush(stderr);
    }
    std::abort();
}

} // namespace core
} // namespace quarn
