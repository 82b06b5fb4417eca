#include <cstdio>

#include "Application/KVGame.h"

int main() {
    // The log is plain text on standard output; keep whole lines even when
    // it goes to a pipe and the process is stopped from outside.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return KVGame::instance().start();
}
