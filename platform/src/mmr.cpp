// The multimedia renderer without a decoder. A context publishes its state
// ("state::idle", "state::stopped", "state::playing") and its status
// ("position::<ms>") as objects under the renderer's folder. A clip that
// plays is finished at once unless a test asked for a clip length, counted
// in reads of the state object.

#include "platform/mmr.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "PlatformInternal.h"

// Owns its contexts: mmr_disconnect destroys those still listed.
struct mmr_connection {
    std::vector<mmr_context_t*> contexts;
};

// An empty input means that nothing is attached. The order of E_STATE must match the names in
// publishState, which the state indexes.
struct mmr_context {
    enum E_STATE { ES_IDLE, ES_STOPPED, ES_PLAYING };

    mmr_connection_t* connection = nullptr;
    std::string name;
    std::string input;
    std::vector<unsigned> outputs;
    unsigned nextOutput = 0;
    E_STATE state = ES_IDLE;
    // State reads left before a playing clip ends; filled when an input is attached.
    int remainingReads = 0;
    int positionMs = 0;
    mmr_error_info_t error = {MMR_ERROR_NONE};
};

namespace kvplatform {
namespace detail {
namespace {

// A context named "intro" publishes its state under this folder as "intro/state".
const char* const s_folder = "/pps/services/multimedia/renderer/context/";
const int s_positionStepMs = 40;

// Recursive, so that a read hook reached on a thread already inside one of these calls can lock it
// again.
std::recursive_mutex s_mutex;
// Names are unique across all connections, not just within one.
std::map<std::string, mmr_context_t*> s_contexts;
std::set<const mmr_context_t*> s_live; // a stale handle is refused before it is followed
int s_clipLength = 0;

std::string statePath(const mmr_context_t* context) {
    return s_folder + context->name + "/state";
}

std::string statusPath(const mmr_context_t* context) {
    return s_folder + context->name + "/status";
}

void publishState(const mmr_context_t* context) {
    static const char* const names[] = {"idle", "stopped", "playing"};
    ppsPublish(statePath(context), "@state\nstate::" + std::string(names[context->state]) + "\n");
}

void publishStatus(const mmr_context_t* context) {
    ppsPublish(statusPath(context), "@status\nposition::" + std::to_string(context->positionMs) + "\n");
}

void publish(const mmr_context_t* context) {
    publishState(context);
    publishStatus(context);
}

// Records the code for mmr_error_info and returns the -1 that callers pass straight on.
int fail(mmr_context_t* context, mmr_error_code_t code) {
    if (context)
        context->error.error_code = code;
    return -1;
}

int succeed(mmr_context_t* context) {
    context->error.error_code = MMR_ERROR_NONE;
    return 0;
}

// Compares the address without following it, so a destroyed context can be asked about. Call it
// with s_mutex held, and keep the lock while using the context.
bool isLive(mmr_context_t* context) {
    return context && s_live.count(context) != 0;
}

// Runs as the read hook of the state object. With two reads remaining, the first two only count
// down and the third stops the clip; with none, the first read stops it.
void onStateRead(mmr_context_t* context) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context) || context->state != mmr_context::ES_PLAYING)
        return;
    // Only the end of the clip is published, so that a text written into the
    // object from outside stands until then.
    if (context->remainingReads > 0) {
        --context->remainingReads;
        return;
    }
    context->state = mmr_context::ES_STOPPED;
    publishState(context);
}

// Time passes only through reads: starting at 0, successive status reads while playing move the
// position to 40, 80 and 120.
void onStatusRead(mmr_context_t* context) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context) || context->state != mmr_context::ES_PLAYING)
        return;
    context->positionMs += s_positionStepMs;
    publishStatus(context);
}

// The caller holds s_mutex. The name is needed for the map and both paths, so the delete comes
// last.
void destroyContext(mmr_context_t* context) {
    s_contexts.erase(context->name);
    s_live.erase(context);
    ppsRemove(statePath(context));
    ppsRemove(statusPath(context));
    // Without this removal the loop in mmr_disconnect would meet the deleted context again and not
    // end properly.
    std::vector<mmr_context_t*>& owned = context->connection->contexts;
    for (size_t i = 0; i < owned.size(); ++i) {
        if (owned[i] == context) {
            owned.erase(owned.begin() + static_cast<long>(i));
            break;
        }
    }
    delete context;
}

std::string pathOfUrl(const char* url) {
    if (std::strncmp(url, "file://", 7) == 0)
        return url + 7;
    return url;
}

} // namespace

// Contexts that exist stay as they are; only inputs attached later see the reset length.
void resetRenderer() {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    s_clipLength = 0;
}

} // namespace detail

// Negative lengths count as 0. The value is picked up by the next mmr_input_attach, not by a clip
// already attached.
void setVideoClipLength(int stateReads) {
    std::lock_guard<std::recursive_mutex> lock(detail::s_mutex);
    detail::s_clipLength = stateReads < 0 ? 0 : stateReads;
}

} // namespace kvplatform

using namespace kvplatform::detail;

extern "C" {

// The name is ignored and each call makes a separate connection, which the caller ends with
// mmr_disconnect.
mmr_connection_t* mmr_connect(const char*) {
    return new mmr_connection;
}

// The connection itself is not looked up as contexts are, so it must come from mmr_connect and not
// have been disconnected yet.
int mmr_disconnect(mmr_connection_t* connection) {
    if (!connection)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    // The renderer frees what a client left behind.
    while (!connection->contexts.empty())
        destroyContext(connection->contexts.back());
    delete connection;
    return 0;
}

mmr_context_t* mmr_context_create(mmr_connection_t* connection, const char* name, uint32_t, mode_t) {
    // A slash is refused because the name becomes one level of the object path.
    if (!connection || !name || !*name || std::strchr(name, '/')) {
        errno = EINVAL;
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (s_contexts.count(name)) {
        errno = EEXIST;
        return nullptr;
    }
    mmr_context_t* context = new mmr_context;
    context->connection = connection;
    context->name = name;
    // The context is entered in the name map, the live set and its connection's list;
    // destroyContext has to undo all three.
    s_contexts[name] = context;
    s_live.insert(context);
    connection->contexts.push_back(context);
    publish(context);
    // The hooks keep a bare pointer, which is why they check isLive before using it.
    ppsSetReadHook(statePath(context), [context] { onStateRead(context); });
    ppsSetReadHook(statusPath(context), [context] { onStatusRead(context); });
    return context;
}

int mmr_context_destroy(mmr_context_t* context) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context))
        return -1;
    destroyContext(context);
    return 0;
}

// Returns the new output's id, counting from 0. An id is not given out again after a detach, so an
// old one cannot hit a newer output. The address is only tested for null.
int mmr_output_attach(mmr_context_t* context, const char* url, const char* type) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context))
        return -1;
    if (!url || !type)
        return fail(context, MMR_ERROR_INVALID_PARAMETER);
    if (std::strcmp(type, "video") != 0 && std::strcmp(type, "audio") != 0)
        return fail(context, MMR_ERROR_UNSUPPORTED_MEDIA_TYPE);
    unsigned id = context->nextOutput++;
    context->outputs.push_back(id);
    succeed(context);
    return static_cast<int>(id);
}

int mmr_output_detach(mmr_context_t* context, unsigned output_id) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context))
        return -1;
    for (size_t i = 0; i < context->outputs.size(); ++i) {
        if (context->outputs[i] == output_id) {
            context->outputs.erase(context->outputs.begin() + static_cast<long>(i));
            return succeed(context);
        }
    }
    return fail(context, MMR_ERROR_INVALID_PARAMETER);
}

// The file has to be readable, but its content is not examined. A new input replaces the old one
// without a detach, and a refused one leaves the old in place.
int mmr_input_attach(mmr_context_t* context, const char* url, const char* type) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context))
        return -1;
    if (!url || !type)
        return fail(context, MMR_ERROR_INVALID_PARAMETER);
    if (std::strcmp(type, "track") != 0)
        return fail(context, MMR_ERROR_UNSUPPORTED_MEDIA_TYPE);
    std::string path = pathOfUrl(url);
    if (path.empty() || access(path.c_str(), R_OK) != 0)
        return fail(context, MMR_ERROR_MEDIA_UNAVAILABLE);
    context->input = path;
    context->state = mmr_context::ES_STOPPED;
    context->positionMs = 0;
    // Copied here, so a later setVideoClipLength does not change this clip.
    context->remainingReads = s_clipLength;
    publish(context);
    return succeed(context);
}

// Returns the context to idle at position 0; its outputs stay attached.
int mmr_input_detach(mmr_context_t* context) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context))
        return -1;
    if (context->input.empty())
        return fail(context, MMR_ERROR_INVALID_STATE);
    context->input.clear();
    context->state = mmr_context::ES_IDLE;
    context->positionMs = 0;
    publish(context);
    return succeed(context);
}

// Neither the position nor the remaining reads are reset: a clip stopped with one read left
// resumes with one left.
int mmr_play(mmr_context_t* context) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context))
        return -1;
    if (context->input.empty())
        return fail(context, MMR_ERROR_INVALID_STATE);
    context->state = mmr_context::ES_PLAYING;
    publish(context);
    return succeed(context);
}

// Stopping a context that is not playing succeeds and leaves its state alone. The state is
// published anyway, replacing any text written into the object from outside. The position is kept.
int mmr_stop(mmr_context_t* context) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context))
        return -1;
    if (context->state == mmr_context::ES_PLAYING)
        context->state = mmr_context::ES_STOPPED;
    publishState(context);
    return succeed(context);
}

// Moves the position in milliseconds without changing the state.
int mmr_seek(mmr_context_t* context, const char* position) {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context))
        return -1;
    if (context->input.empty())
        return fail(context, MMR_ERROR_INVALID_STATE);
    char* end = nullptr;
    long value = position ? std::strtol(position, &end, 10) : -1;
    // The whole text must be a number that fits a positive int: "1500" is taken, while an empty
    // text, "12ms" and "-5" are refused.
    if (!position || end == position || *end != '\0' || value < 0 || value > 0x7fffffffL)
        return fail(context, MMR_ERROR_INVALID_PARAMETER);
    context->positionMs = static_cast<int>(value);
    publish(context);
    return succeed(context);
}

// The result points into the context: it changes with later calls and is valid only until the
// context is destroyed. A handle that is not live gets the shared unknown error instead of null.
const mmr_error_info_t* mmr_error_info(mmr_context_t* context) {
    static const mmr_error_info_t s_unknown = {MMR_ERROR_UNKNOWN};
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (!isLive(context))
        return &s_unknown;
    return &context->error;
}

} // extern "C"
