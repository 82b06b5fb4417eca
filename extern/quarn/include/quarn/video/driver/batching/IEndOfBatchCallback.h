#pragma once

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class CAppendMeshBuffer;
class CMaterial;

// Given every append buffer the batch-recording driver empties with
// something in it, and the batch material the baker made for it; the
// buffer is cleared when the call returns.
class IEndOfBatchCallback {
public:
    virtual ~IEndOfBatchCallback() {}
    virtual void operator()(const CAppendMeshBuffer& buffer, const boost::intrusive_ptr<CMaterial>& material) = 0;
};

} // namespace video
} // namespace quarn
