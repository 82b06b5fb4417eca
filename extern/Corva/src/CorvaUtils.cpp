/*
 * Turns a file path into a data source handle by choosing one of the manager's load paths:
 * straight from the file, from a copy in memory, from decoded samples, or queued for the sources
 * pass. The Ex variant chooses by flags, and the auto-detect variants first derive the decoder
 * type from the file extension. A missing manager, a null path or an unknown extension gives a
 * default DataHandle.
 */
#include "corva/CorvaUtils.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"
#include "corva/DataSourceManager.h"
#include "corva/DecoderInterface.h"
#include "corva/FileSystemInterface.h"
#include "corva/StreamInterface.h"

#include <cstring>

namespace corva {

DataHandle CorvaUtils::LoadDataSourceFromFile(const char* path, int decoderType, int group) {
    DataSourceManager* manager = DataSourceManager::GetInstance();
    if (!manager || !path)
        return DataHandle();
    return manager->LoadDataSource(EST_FILE, const_cast<char*>(path), decoderType, nullptr, group);
}

// The manager is checked before the file is read, so no block is allocated without someone to take
// it. After LoadDataSourceFromBlock the block is no longer this function's to free.
DataHandle CorvaUtils::LoadDataSourceFromFileToRAM(const char* path, int decoderType, int group) {
    DataSourceManager* manager = DataSourceManager::GetInstance();
    unsigned char* block = nullptr;
    int size = 0;
    if (!manager || !ReadWholeFile(path, block, size))
        return DataHandle();
    return manager->LoadDataSourceFromBlock(block, size, decoderType, nullptr, group);
}

DataHandle CorvaUtils::LoadDataSourceFromFileAsRAW(const char* path, int decoderType, int group) {
    DataSourceManager* manager = DataSourceManager::GetInstance();
    if (!manager)
        return DataHandle();
    // The file source is only a step on the way: its handle ends with this function, while the
    // caller gets the handle of the raw copy. A failed load needs no test here, since the
    // conversion returns a default handle when it cannot resolve its source.
    DataHandle file = LoadDataSourceFromFile(path, decoderType, group);
    return manager->ConvertToRawSource(file);
}

DataHandle CorvaUtils::LoadDataSourceFromFileEx(const char* path, int decoderType, CorvaSourceLoadingFlags flags,
                                                int group) {
    if (flags & CSLF_ASYNC) {
        DataSourceManager* manager = DataSourceManager::GetInstance();
        if (!manager || !path)
            return DataHandle();
        return manager->LoadDataSourceAsync(EST_FILE, const_cast<char*>(path), decoderType, nullptr, group, flags);
    }
    // This is a bit test and comes before the exact comparison below, so flags that contain the
    // copy bit go to memory whatever else is set. Decoding to raw needs the flags to equal that
    // one mode.
    if (flags & ELM_COPY_TO_MEMORY)
        return LoadDataSourceFromFileToRAM(path, decoderType, group);
    if (flags == ELM_DECODE_TO_RAW)
        return LoadDataSourceFromFileAsRAW(path, decoderType, group);
    return LoadDataSourceFromFile(path, decoderType, group);
}

DataHandle CorvaUtils::LoadDataSourceFromFileAutoDetectDecoder(const char* path, int group) {
    const int decoderType = DecoderTypeFromExtension(path);
    if (decoderType < 0)
        return DataHandle();
    return LoadDataSourceFromFile(path, decoderType, group);
}

DataHandle CorvaUtils::LoadDataSourceFromFileAutoDetectDecoderEx(const char* path, int group,
                                                                 CorvaSourceLoadingFlags flags, DataHandleUserData*) {
    const int decoderType = DecoderTypeFromExtension(path);
    if (decoderType < 0)
        return DataHandle();
    return LoadDataSourceFromFileEx(path, decoderType, flags, group);
}

// On success the caller owns the block and must free it or hand it on. On failure block stays null
// and size 0, and the file is closed on each path that opened it.
bool CorvaUtils::ReadWholeFile(const char* path, unsigned char*& block, int& size) {
    block = nullptr;
    size = 0;
    FileSystemInterface* fileSystem = FileSystemInterface::GetInstance();
    if (!fileSystem || !path)
        return false;
    FileInterface* file = fileSystem->OpenFile(path, CFAM_RB);
    if (!file)
        return false;
    int measured = 0;
    if (file->Seek(0, CFSO_END) == 0)
        measured = file->Tell();
    if (measured <= 0 || file->Seek(0, CFSO_START) != 0) {
        fileSystem->CloseFile(file);
        return false;
    }
    unsigned char* data = static_cast<unsigned char*>(CorvaAlloc(static_cast<std::size_t>(measured)));
    if (!data) {
        fileSystem->CloseFile(file);
        return false;
    }
    // Read may return less than asked, so the loop goes on until the measured size is reached or a
    // read gives nothing. A file that ends early is kept, with size set to the bytes really read.
    int total = 0;
    while (total < measured) {
        const int left = measured - total;
        const int got = file->Read(data + total, 1, left < READ_CHUNK ? left : READ_CHUNK);
        if (got <= 0)
            break;
        total += got;
    }
    // One more byte is tried after a full read to notice a file longer than measured; the block
    // itself keeps the measured length.
    unsigned char probe = 0;
    if (total == measured && file->Read(&probe, 1, 1) > 0)
        CorvaAssertFailed("LoadDataSourceFromFileToRAM", __LINE__, "Read more data from file then size\n");
    fileSystem->CloseFile(file);
    if (total == 0) {
        CorvaFree(data);
        return false;
    }
    block = data;
    size = total;
    return true;
}

// Takes the text after the last dot, lowercases A to Z and looks it up: "a.WAV" becomes "wav" and
// gives EDT_WAV. No dot, more than three characters or an unlisted extension gives -1, which the
// callers test as a negative type.
int CorvaUtils::DecoderTypeFromExtension(const char* path) {
    if (!path)
        return -1;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return -1;
    // Four zeroed bytes for at most three characters, so the text always ends in a null for
    // strcmp.
    char extension[4] = {};
    int length = 0;
    for (const char* c = dot + 1; *c; ++c, ++length) {
        if (length >= 3)
            return -1;
        extension[length] = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    struct SExtension {
        const char* text;
        int type;
    };
    static const SExtension EXTENSIONS[] = {
        {"wav", EDT_WAV},
        {"ogg", EDT_OGG_VORBIS},
        {"mpc", EDT_MPC},
        {"crn", EDT_NATIVE_MUSIC},
    };
    for (const SExtension& known : EXTENSIONS) {
        if (std::strcmp(extension, known.text) == 0)
            return known.type;
    }
    return -1;
}

} // namespace corva
