#pragma once

// The walks behind the scene manager's saveScene and loadScene.

namespace quarn {
namespace io {
class IQuarnXMLReader;
class IXMLWriter;
} // namespace io
namespace scene {

class CSceneManager;
class ISceneUserDataSerializer;

namespace sceneFile {

// Node elements nest at most this deep below the root; deeper ones are
// skipped with their content (logged once), so that a hostile file can
// neither overflow the reader's stack nor build a tree too deep for the
// scene graph's recursive walks.
const unsigned MaxNodeDepth = 256;

// Writes the manager's whole tree, the XML header first; userData may be null.
void write(CSceneManager& manager, io::IXMLWriter& writer, ISceneUserDataSerializer* userData);
// Adds the document's nodes under the manager's root. False (logged with
// fileName) when the document has no scene root element: nothing was read.
bool read(CSceneManager& manager, io::IQuarnXMLReader& reader, ISceneUserDataSerializer* userData,
          const char* fileName);

} // namespace sceneFile
} // namespace scene
} // namespace quarn
