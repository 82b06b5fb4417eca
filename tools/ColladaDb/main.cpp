// Makes binary Collada databases for sample data and lists containers, on
// the writers the tests use.
#include "writers/ColladaDbWriter.h"
#include "writers/ParticleDbWriter.h"
#include "writers/ResContainerWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Collects flags, refuses combinations that can't share one scene, builds a database in memory and
// writes it out. The base is the effect sample, the particle sample or the configurable mesh
// scene. Coronas, the modular skin and the vertex-input list are then added to the mesh scene at
// offsets reported when it was written, so they must come after it. The --dump option takes a
// separate path that reads a file and prints a listing.
const char* const USAGE =
    "usage: tool_ColladaDb [--interleaved] [--skinned] [--modular] [--animated] [--track-kinds] [--morphed]\n"
    "                      [--coronas] [--vertex-inputs] [--chunked] OUTPUT.bdae\n"
    "       tool_ColladaDb --effects OUTPUT.bdae\n"
    "       tool_ColladaDb --particles OUTPUT.bdae\n"
    "       tool_ColladaDb --dump FILE\n"
    "  writes the static mesh scene (one geometry, effect, material, visual scene and node);\n"
    "  --interleaved   one interleaved block of 16-bit quantised positions and texture coordinates\n"
    "  --skinned       the node instances a skin of the geometry over two joints\n"
    "  --modular       with the skin of --skinned, the node instances instead a modular skin (layer 3) of\n"
    "                  one category \"body\" whose only and default module is the skin \"#skin\"\n"
    "  --animated      clips, an animation of the node, an events track and a segment\n"
    "  --track-kinds   with the clips and events of --animated, one animation of each track kind in place\n"
    "                  of the node's: position, 16-bit rotation, 8-bit angle, scale Y in frames, visibility,\n"
    "                  the light \"lamp\"'s colour, the material's \"Diffuse\" colour, \"Shininess\" and\n"
    "                  texture transform\n"
    "  --morphed       a morph controller blending the geometry with itself as one target\n"
    "  --coronas       a child node of the mesh's node showing the corona \"glow\" with the material\n"
    "  --chunked       the vertex values, the indices and the embedded key data each in a chunk of their own\n"
    "  --vertex-inputs the instance material's GL ES 2 vertex-input list: in technique \"default\", the\n"
    "                  shader reads positions, and texture coordinates 1 from the mesh's coordinates 0\n"
    "  --effects       instead, an effect of two techniques (\"default\", \"wireframe\") in the null-driver\n"
    "                  and GL ES 2 blocks with a colour parameter, and a material \"mat\" choosing \"wireframe\"\n"
    "  --particles     instead, the static mesh scene with a node \"fx\" showing a billboard QNPS emitter\n"
    "                  \"sparks\" bound to the gravity force of the node \"pull\", and a basic billboard\n"
    "                  emitter \"smoke\", both with the material \"mat\"\n"
    "  --dump FILE     lists a container's header, offset table, strings and chunks\n";

// Prints the usage after the message for file errors as well as bad options, and returns 1 so that
// a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "tool_ColladaDb: %s\n%s", message.c_str(), USAGE);
    return 1;
}

int dump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read " + path);
    // The extra parentheses round the first iterator matter: without them this would declare a
    // function named bytes instead of reading the file.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fputs(kvwriters::dumpResContainer(bytes).c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool interleaved = false, skinned = false, modular = false, animated = false, morphed = false, coronas = false, vertexInputs = false,
         effects = false, chunked = false, trackKinds = false, particles = false;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Acts as soon as it is met: earlier options are dropped and whatever follows FILE is not
        // looked at.
        if (arg == "--dump")
            return i + 1 < argc ? dump(argv[i + 1]) : fail("--dump needs a file");
        // Since --modular also sets skinned and --track-kinds also sets animated, the conflict
        // checks below can name just the base flags. An unknown word is refused only if it starts
        // with two dashes; "-x" would become the output name.
        if (arg == "--interleaved")
            interleaved = true;
        else if (arg == "--skinned")
            skinned = true;
        else if (arg == "--modular")
            skinned = modular = true;
        else if (arg == "--animated")
            animated = true;
        else if (arg == "--track-kinds")
            animated = trackKinds = true;
        else if (arg == "--morphed")
            morphed = true;
        else if (arg == "--coronas")
            coronas = true;
        else if (arg == "--vertex-inputs")
            vertexInputs = true;
        else if (arg == "--chunked")
            chunked = true;
        else if (arg == "--effects")
            effects = true;
        else if (arg == "--particles")
            particles = true;
        else if (arg == "--help")
            return std::fputs(USAGE, stdout), 0;
        else if (arg.rfind("--", 0) == 0 || !output.empty())
            return fail("unexpected " + arg);
        else
            output = arg;
    }
    if (output.empty())
        return fail("no output file");
    kvwriters::SStaticSceneFixture fixture;
    fixture.interleaved = interleaved;
    fixture.skinned = skinned;
    fixture.animated = animated;
    fixture.morphed = morphed;
    fixture.chunked = chunked;
    // Like the flags above, this has to be set before fixture.write runs; animated is already true
    // here because --track-kinds sets it.
    if (trackKinds)
        fixture.animations = kvwriters::trackKindsSample();
    if (effects && (interleaved || skinned || animated || morphed || coronas || vertexInputs || chunked))
        return fail("--effects writes no mesh scene for the other options");
    // Testing effects here too refuses the two sample options together; otherwise effects would
    // win silently in the choice below.
    if (particles && (effects || interleaved || skinned || animated || morphed || coronas || vertexInputs || chunked))
        return fail("--particles writes its own scene without the other options");
    if (coronas && skinned)
        return fail("--coronas and --skinned both give the mesh's node its children");
    if (modular && vertexInputs)
        return fail("--vertex-inputs writes into the skin's own instance, which --modular replaces");
    // Filled in through fixture.write, which the effect and particle samples don't call. The
    // checks above keep the options that read it (--coronas, --modular, --vertex-inputs) from
    // being combined with those samples.
    kvwriters::SStaticSceneFixture::Offsets at;
    kvwriters::ColladaDbWriter db = effects     ? kvwriters::effectSample()
                                    : particles ? kvwriters::particleSample()
                                                : fixture.write(&at);
    if (coronas) {
        kvwriters::writeCoronas(db, {{"glow", "Glow", 0.5f, 0.5f, 1, 0}});
        // The child is allocated first because its offset is needed twice: to fill the node in,
        // and to link it as the one child of the mesh's node.
        const uint32_t lamp = db.array(1, 80);
        const float position[3] = {0.5f, 0.5f, 1};
        kvwriters::writeCoronasNode(db, lamp, "lamp", position, {{"#glow", {{"#mat", 0}}}});
        db.counted(at.node + 56, 1, lamp);
    }
    if (modular) {
        kvwriters::SModularSkinRecipe recipe;
        // The default and the only entry of the module list are the same "#skin", which the
        // fixture writes because --modular turned skinned on.
        recipe.categories = {{"body", "#skin", {"#skin"}}};
        kvwriters::writeModularSkin(db, at.node, recipe);
    }
    if (vertexInputs) {
        const uint8_t Position = 0, Texcoord0 = 1, Texcoord1 = 2; // vertex attribute numbers
        // Each pair names the shader's attribute, then the mesh's that feeds it: {0, 0} passes
        // positions through, {2, 1} feeds texture coordinates 1 from the mesh's coordinates 0.
        kvwriters::writeVertexInputs(db, at.instanceMaterial, kvwriters::VERTEX_INPUTS_GLES2,
                                     {{"default", {{{{Position, Position}, {Texcoord1, Texcoord0}}}}}});
    }
    const std::vector<unsigned char> bytes = db.build();
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        return fail("cannot write " + output);
    return 0;
}
