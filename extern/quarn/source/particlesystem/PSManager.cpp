#include "quarn/particlesystem/PSManager.h"

namespace quarn {
namespace ps {

PSManager& PSManager::getInstance() {
    static PSManager manager;
    return manager;
}

} // namespace ps
} // namespace quarn
