#pragma once

// The image-file writers are shared with the sample-data tools.
#include "writers/ImageFileWriters.h"

namespace kvtest {
using kvwriters::BmpFileFields;
using kvwriters::DdsFileFields;
using kvwriters::PvrFileFields;
using kvwriters::TgaFileFields;
using kvwriters::bmpPitch;
using kvwriters::makeBmp;
using kvwriters::makeDds;
using kvwriters::makePvr;
using kvwriters::makeTga;
} // namespace kvtest
