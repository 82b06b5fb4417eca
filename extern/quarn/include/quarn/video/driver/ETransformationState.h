#pragma once

namespace quarn {
namespace video {

enum E_TRANSFORMATION_STATE {
    ETS_VIEW = 0,
    ETS_WORLD,
    ETS_PROJECTION,
    ETS_COUNT
};

} // namespace video
} // namespace quarn
