#pragma once

#include <string>

// The program's door for a test's input script (CInputScript): the file
// named by the environment variable KV_INPUT_SCRIPT, which only tests set.
// The script's fingers and keys go through the platform layer's event
// queue, its screenshots are read from the drawn frames, its checkpoints
// log the running match's state hash and dump lines, and its sound capture
// selects the null sink. Files it writes lie beside the script.
namespace InputScriptHook {

const char* const ENVIRONMENT_VARIABLE = "KV_INPUT_SCRIPT";

// Installs the script the variable names; false when none is set or it is
// refused (logged with the line at fault), and then the program runs as
// without it. Call before the application starts: the sound capture must
// be chosen before the sound channel opens.
bool InstallFromEnvironment();
// The same for a script file given directly.
bool Install(const std::string& path);

// Writes a frame of RGBA rows (bottom row first, as OpenGL reads them) as a
// binary PPM picture, top row first; false when the file cannot be written.
bool WritePpm(const std::string& path, const unsigned char* rgba, int width, int height);

} // namespace InputScriptHook
