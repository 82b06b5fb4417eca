#include "quarn/collada/CAnimationStreamingManager.h"

namespace quarn {
namespace collada {

CAnimationStreamingManager* CAnimationStreamingManager::s_instance = 0;

CAnimationStreamingManager::CAnimationStreamingManager() { s_instance = this; }

CAnimationStreamingManager::~CAnimationStreamingManager() {
    if (s_instance == this)
        s_instance = 0;
}

} // namespace collada
} // namespace quarn
