// Files written by an independent tool (ImageMagick), so that the readers are
// checked against what others write and not only against our own fixtures.
#include "ImageFileTestUtil.h"
#include "quarn/video/image/EPixelFormat.h"
#include "support/TempDataDir.h"

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable. It is handed to the child so that the
// tool runs in the test's own environment.
extern char** environ;

using namespace imagetest;
using namespace quarn;
using namespace quarn::video;

namespace {

// The path must be absolute because posix_spawn, unlike posix_spawnp, does not search PATH.
const char* const ImageMagick = "/usr/bin/convert";

// Runs the tool with an argument vector (no shell); true on exit status 0.
bool run(std::vector<std::string> args) {
    // The pointers lead into the strings of args, which is taken by value so that they are
    // writable and stay alive until the spawn. args must not change once they are collected.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns an error number rather than -1, so anything but 0 means that no child
    // exists to wait for.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A child ended by a signal has no exit status, so WIFEXITED must be tested before
    // WEXITSTATUS.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Brings any reader's pixel format to tightly packed RGBA, 24 bytes for a 3 x 2 image, so that one
// comparison serves all cases. EXPECT is used because ASSERT needs a function returning void; a
// failed conversion is recorded and the buffer is still returned.
std::vector<unsigned char> toRGBA(const CImage* image) {
    const core::dimension2d<s32> size = image->getDimension();
    std::vector<unsigned char> out(static_cast<size_t>(size.Width) * size.Height * 4);
    EXPECT_TRUE(pixel_format::convert(image->getPixelFormat(), image->getData(), image->getPitch(), EPF_R8G8B8A8,
                                      out.data(), 0, size.Width, size.Height, false));
    return out;
}

// 3 x 2 test picture, RGBA.
const std::vector<unsigned char> Picture = {255, 0,   0,  255, 0,   255, 0,  255, 0,   0,   255, 255,
                                            10,  20,  30, 255, 200, 100, 50, 255, 255, 255, 255, 255};
// The same picture upside down: ImageMagick keeps its raster order and marks a
// TGA as stored bottom row first unless told the orientation.
const std::vector<unsigned char> FlippedPicture = {10,  20,  30, 255, 200, 100, 50, 255, 255, 255, 255, 255,
                                                   255, 0,   0,  255, 0,   255, 0,  255, 0,   0,   255, 255};
const char PicturePPM[] = "P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n10 20 30  200 100 50  255 255 255\n";
// 2 x 1 with alpha.
const std::vector<unsigned char> AlphaPicture = {1, 2, 3, 128, 4, 5, 6, 255};
// 4 x 1 black and white.
const std::vector<unsigned char> BlackWhite = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};

// The tool gets bare file names, so its working directory must be the one that writeFile and
// readFile use.
class ExternalToolFiles : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        // A missing tool fails the test instead of skipping it, and a fatal failure here keeps the
        // test body from running.
        ASSERT_EQ(access(ImageMagick, X_OK), 0) << "ImageMagick is installed by scripts/install-deps.sh";
        ASSERT_TRUE(kvtest::writeFile("in.ppm", std::string(PicturePPM)));
        // PPM has no alpha channel, so the translucent picture is written as PAM: a text header
        // closed by ENDHDR, then the 8 raw bytes.
        std::string pam = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        pam.append(AlphaPicture.begin(), AlphaPicture.end());
        ASSERT_TRUE(kvtest::writeFile("in.pam", pam));
        ASSERT_TRUE(kvtest::writeFile("bw.ppm", std::string("P3\n4 1\n255\n0 0 0 255 255 255 0 0 0 255 255 255\n")));
    }
};

TEST_F(ExternalToolFiles, AreReadAsTheToolWroteThem) {
    struct Case {
        const char* input;
        std::vector<std::string> options;
        const char* output;
        IImageLoader* (*create)();
        // Points at the pictures above, which live as long as the program.
        const std::vector<unsigned char>* expected;
        int tolerance; // per channel: palettes of 5-bit entries lose the low bits
    };
    // A prefix such as BMP3: selects the tool's output format and is not part of the file name.
    // The tolerance of 7 is the most that dropping three low bits can cost: 30 becomes 24.
    const Case cases[] = {
        {"in.ppm", {}, "o24.tga", createImageLoaderTGA, &FlippedPicture, 0},
        {"in.ppm", {"-orient", "TopLeft"}, "o24top.tga", createImageLoaderTGA, &Picture, 0},
        {"in.ppm", {"-orient", "TopLeft", "-compress", "RLE"}, "orle.tga", createImageLoaderTGA, &Picture, 0},
        {"in.pam", {}, "o32.tga", createImageLoaderTGA, &AlphaPicture, 0},
        {"in.ppm", {}, "BMP3:o24.bmp", createImageLoaderBMP, &Picture, 0},
        {"in.ppm", {"-type", "Palette"}, "BMP3:o4.bmp", createImageLoaderBMP, &Picture, 7},
        {"in.ppm", {"-type", "Palette", "-compress", "RLE"}, "BMP3:o8rle.bmp", createImageLoaderBMP, &Picture, 7},
        {"bw.ppm", {"-type", "Bilevel"}, "BMP3:o1.bmp", createImageLoaderBMP, &BlackWhite, 0},
        {"in.ppm", {"-define", "bmp:subtype=RGB565"}, "BMP:o565.bmp", createImageLoaderBMP, &Picture, 7},
        {"in.pam", {}, "BMP:o32.bmp", createImageLoaderBMP, &AlphaPicture, 0},
        {"in.ppm", {}, "PNG24:o24.png", createImageLoaderPNG, &Picture, 0},
        {"in.ppm", {}, "PNG8:o8.png", createImageLoaderPNG, &Picture, 0},
        {"in.ppm", {"-interlace", "PNG"}, "PNG24:oint.png", createImageLoaderPNG, &Picture, 0},
        {"in.pam", {}, "PNG32:o32.png", createImageLoaderPNG, &AlphaPicture, 0},
        {"bw.ppm", {"-type", "Bilevel"}, "o1.png", createImageLoaderPNG, &BlackWhite, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args = {ImageMagick, c.input};
        // The options go after the input so that they act on the picture already read and on how
        // it is written.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.output);
        ASSERT_TRUE(run(args));
        std::string name = c.output;
        // Without a colon find gives npos, and npos + 1 wraps to 0, so the whole name is kept.
        name = name.substr(name.find(':') + 1);
        LoaderPtr loader(c.create());
        FilePtr file(kvtest::readFile(name), name.c_str());
        EXPECT_TRUE(loader->isALoadableFileExtension(name.c_str()));
        ImagePtr image = loader->loadImage(file);
        ASSERT_TRUE(image);
        const std::vector<unsigned char> rgba = toRGBA(image.get());
        // Must be fatal, as the loop indexes expected by the size of rgba.
        ASSERT_EQ(rgba.size(), c.expected->size());
        // Byte i is channel i % 4 of pixel i / 4, counted row by row: in a 3-wide picture byte 14
        // is the blue of the second row's first pixel.
        for (size_t i = 0; i < rgba.size(); ++i)
            EXPECT_NEAR(rgba[i], (*c.expected)[i], c.tolerance) << "byte " << i;
    }
}

} // namespace
