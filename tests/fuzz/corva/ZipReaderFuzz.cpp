// Zip archives from arbitrary bytes: the reader scans them from a file (its
// only input), then every probe name is looked up and opened as a window.
#include "corva/CZipReader.h"
#include "corva/Console.h"
#include "corva/FileSystemInterface.h"

#include "driver/FuzzSeeds.h"
#include "support/ZipBuilder.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvtest::ZipBuilder zip;
    // Two members share the bare name "a.wav", so they collide when paths are ignored, and "a" is
    // empty.
    zip.stored("a.wav", std::string(64, 'w')).stored("dir/a.wav", "RIFF").stored("a", "");
    kvfuzz::writeSeed("stored.zip", zip.build());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process id keeps parallel runs from overwriting each other's archive; within one process
    // every input reuses the file.
    static const std::string path = "/tmp/corva-zip-fuzz-" + std::to_string(getpid()) + ".zip";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    corva::FileSystemInterface* fs = corva::FileSystemInterface::GetInstance();
    // Exactly one of the two lookup options is on. The byte stays part of the archive: 'P' (0x50)
    // is even and selects the second, 'Q' (0x51) the first.
    const bool options = size > 0 && (data[0] & 1);
    if (fs->SetArchive(path.c_str(), options, !options, true) == 0) {
        static const char* const names[] = {"a", "a.wav", "dir/a.wav", "A.WAV", "-", ""};
        for (const char* name : names) {
            corva::FileInterface* member = fs->OpenFile(name, corva::CFAM_RB);
            if (!member)
                continue;
            unsigned char buffer[512];
            while (member->Read(buffer, 1, sizeof(buffer)) > 0) {
            }
            // Asks for 8 bytes with at most 3 left, and on a member shorter than 3 the seek aims
            // before its start.
            member->Seek(-3, corva::CFSO_END);
            member->Read(buffer, 1, 8);
            fs->CloseFile(member);
        }
    }
    fs->SetArchive(nullptr, false, false, false);
    corva::Console::DestroyInstance();
    return 0;
}
