// Writes an effect library "effects.bin": the sample effects (an explosion,
// a muzzle flash and smoke), or only the named ones, through the writer the
// tests use.
#include "writers/EffectsLibraryWriter.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: tool_EffectsWriter OUTPUT.bin [EFFECT...]\n"
                             "  effects: explosion, muzzle_flash, smoke (all by default)\n");
        return 2;
    }
    std::set<std::string> wanted(argv + 2, argv + argc);
    std::vector<kvwriters::SEffectRecipe> effects;
    for (const kvwriters::SEffectRecipe& e : kvwriters::SampleEffects())
        if (wanted.empty() || wanted.erase(e.name))
            effects.push_back(e);
    if (!wanted.empty()) {
        std::fprintf(stderr, "tool_EffectsWriter: no sample effect '%s'\n", wanted.begin()->c_str());
        return 1;
    }
    const std::vector<unsigned char> bytes = kvwriters::WriteEffectsLibrary(effects);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "tool_EffectsWriter: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
