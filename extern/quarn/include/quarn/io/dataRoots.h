#pragma once

// The two data roots, filled by the platform application object at start:
// the read-only data directory ("app/native/data/") and the save directory
// ("data/"). Defaults are the sandbox's relative paths, so the engine also
// works alone.
extern char m_gAppPath[512];
extern char m_savPath[512];
