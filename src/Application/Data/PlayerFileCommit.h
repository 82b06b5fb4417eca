#pragma once

#include "quarn/core/quarnString.h"

// Puts a player file written to "NAME.tmp" in place of NAME. stdio keeps a
// small file in its buffer until the stream is closed, so a full disk can
// only show after the last write reported success: the temporary must be a
// regular file of exactly the bytes written, or it is removed and NAME kept.
// The temporary must already be closed. It is synced to the disk before the
// rename and the folder after it. True when NAME now holds the new file.
bool CommitPlayerFile(const quarn::core::stringc& temporary, unsigned long long expectedSize);
