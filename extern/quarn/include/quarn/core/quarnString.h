#pragma once

#include "quarn/core/SAllocator.h"

#include <string>

namespace quarn {
namespace core {

// The engine's narrow and wide strings, allocated through the engine hooks.
typedef std::basic_string<char, std::char_traits<char>, SAllocator<char> > stringc;
typedef std::basic_string<wchar_t, std::char_traits<wchar_t>, SAllocator<wchar_t> > stringw;

} // namespace core
} // namespace quarn
