#pragma once

// Multimedia renderer client. There is no video decoder on this system: a
// clip that plays reports itself finished at once, through the same state
// and status objects (platform/pps.h) that a real renderer publishes under
// "/pps/services/multimedia/renderer/context/<name>/".

#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mmr_connection mmr_connection_t;
typedef struct mmr_context mmr_context_t;

typedef enum {
    MMR_ERROR_NONE = 0,
    MMR_ERROR_UNKNOWN = 1,
    MMR_ERROR_INVALID_PARAMETER = 2,
    MMR_ERROR_INVALID_STATE = 3,
    MMR_ERROR_UNSUPPORTED_MEDIA_TYPE = 5,
    MMR_ERROR_MEDIA_UNAVAILABLE = 7
} mmr_error_code_t;

typedef struct {
    uint32_t error_code;
} mmr_error_info_t;

// Null name: the default renderer. Null on failure.
mmr_connection_t* mmr_connect(const char* name);
int mmr_disconnect(mmr_connection_t* connection);

// Null when the name is empty or already taken.
mmr_context_t* mmr_context_create(mmr_connection_t* connection, const char* name, uint32_t flags, mode_t mode);
int mmr_context_destroy(mmr_context_t* context);

// Output id (0 or more) or -1.
int mmr_output_attach(mmr_context_t* context, const char* url, const char* type);
int mmr_output_detach(mmr_context_t* context, unsigned output_id);
// Type "track" with the path of a file; -1 when the file cannot be read.
int mmr_input_attach(mmr_context_t* context, const char* url, const char* type);
int mmr_input_detach(mmr_context_t* context);

int mmr_play(mmr_context_t* context);
int mmr_stop(mmr_context_t* context);
// Position in milliseconds as decimal text.
int mmr_seek(mmr_context_t* context, const char* position);

// The error of the context's last failed call.
const mmr_error_info_t* mmr_error_info(mmr_context_t* context);

#ifdef __cplusplus
}
#endif
