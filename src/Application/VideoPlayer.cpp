/*
 * Drives one multimedia renderer context from set-up to teardown. The constructor connects,
 * creates a named context, attaches the two outputs and opens the context's state and status
 * objects; play() then attaches a file to that context. From there the caller polls isPlaying(),
 * which also refreshes the position resume() seeks to. A touch release just sets a flag, so a skip
 * takes effect at the next poll.
 */
#include "Application/VideoPlayer.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Application/Screen.h"
#include "Application/Log/CGameLog.h"
#include "platform/pps.h"

int VideoPlayer::s_contextCounter = 0;

VideoPlayer::VideoPlayer() {
    snprintf(m_contextName, sizeof(m_contextName), "SampleVideoContext%i", s_contextCounter);
    ++s_contextCounter;

    m_connection = mmr_connect(nullptr);
    // An early return leaves the later handles at null or -1, the values the destructor and the
    // other methods test for.
    if (!m_connection) {
        CGameLog::error("VideoPlayer: no connection to the multimedia renderer");
        return;
    }
    m_context = mmr_context_create(m_connection, m_contextName, 0, 0777);
    if (!m_context) {
        CGameLog::error("VideoPlayer: context %s could not be created", m_contextName);
        return;
    }
    m_videoOutput = mmr_output_attach(m_context, "screen:?winid=screenGroup&wingrp=screenGroup", "video");
    // Set-up goes on without this output; its negative id tells the destructor that there is
    // nothing to detach.
    if (m_videoOutput < 0)
        report("video output attach");
    m_audioOutput = mmr_output_attach(m_context, "snd:/dev/snd/pcmPreferredp", "audio");
    if (m_audioOutput < 0)
        report("audio output attach");

    char path[256];
    snprintf(path, sizeof(path), "/pps/services/multimedia/renderer/context/%s/state", m_contextName);
    m_stateFile = pps_open(path, O_RDONLY);
    snprintf(path, sizeof(path), "/pps/services/multimedia/renderer/context/%s/status", m_contextName);
    m_statusFile = pps_open(path, O_RDONLY);
}

VideoPlayer::~VideoPlayer() {
    // Everything that was made is released, with or without an input.
    if (m_context && m_inputAttached && mmr_input_detach(m_context) < 0)
        report("input detach");
    if (m_stateFile >= 0)
        pps_close(m_stateFile);
    if (m_statusFile >= 0)
        pps_close(m_statusFile);
    // Outputs are detached before their context is destroyed, and the connection goes last because
    // the context was made on it.
    if (m_context) {
        if (m_audioOutput >= 0 && mmr_output_detach(m_context, static_cast<unsigned>(m_audioOutput)) < 0)
            report("audio output detach");
        if (m_videoOutput >= 0 && mmr_output_detach(m_context, static_cast<unsigned>(m_videoOutput)) < 0)
            report("video output detach");
        if (mmr_context_destroy(m_context) < 0)
            CGameLog::error("VideoPlayer: context %s could not be destroyed", m_contextName);
    }
    if (m_connection)
        mmr_disconnect(m_connection);
}

void VideoPlayer::report(const char* what) {
    const mmr_error_info_t* info = m_context ? mmr_error_info(m_context) : nullptr;
    CGameLog::error("VideoPlayer: %s failed (error %u)", what, info ? static_cast<unsigned>(info->error_code) : 0u);
}

void VideoPlayer::play(const char* path) {
    if (!m_context)
        return;
    m_inputAttached = true;
    if (mmr_input_attach(m_context, path ? path : "", "track") < 0) {
        // A missing clip is skipped: one line, and nothing plays, so the
        // caller's wait for the end returns at once.
        m_inputAttached = false;
        CGameLog::warning("VideoPlayer: skipping %s, it cannot be opened", path ? path : "(null)");
        return;
    }
    if (mmr_play(m_context) < 0)
        report("play");
}

void VideoPlayer::readObject(int fd, char* text) {
    text[0] = '\0';
    if (fd < 0)
        return;
    // One byte is held back for the terminator, so at most 199 bytes are read; a failed read has a
    // negative length and ends as an empty string.
    ssize_t length = pps_read(fd, text, kObjectTextSize - 1);
    text[length > 0 ? length : 0] = '\0';
}

bool VideoPlayer::isPlaying() {
    if (m_stateFile < 0)
        return false;
    readObject(m_statusFile, m_statusText);
    if (const char* marker = strstr(m_statusText, "position::")) {
        // Only a plain non-negative number that fits is taken.
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so it is zeroed first. The marker is
        // 10 characters long: "position::1500" gives 1500, and without digits after it the old
        // position stands.
        errno = 0;
        long value = strtol(marker + 10, &end, 10);
        if (end != marker + 10 && errno == 0 && value >= 0 && value <= 0x7fffffffL)
            m_position = static_cast<int>(value);
    }
    readObject(m_stateFile, m_stateText);
    // pause() stops the renderer, so m_paused has to stand in for the playing state, or a caller's
    // wait would end at a pause.
    bool playing = strstr(m_stateText, "state::playing") != nullptr || m_paused;
    return playing && !m_skipRequested;
}

void VideoPlayer::stop() {
    if (m_context && mmr_stop(m_context) < 0)
        report("stop");
}

void VideoPlayer::pause() {
    m_paused = true;
    stop();
}

void VideoPlayer::resume() {
    if (m_context) {
        if (mmr_play(m_context) < 0)
            report("play");
        char position[16];
        snprintf(position, sizeof(position), "%d", m_position);
        if (mmr_seek(m_context, position) < 0)
            report("seek");
    }
    m_paused = false;
}

void VideoPlayer::onFullScreen() {
    resume();
}

void VideoPlayer::onMinimizedOrInvisible() {
    pause();
}

void VideoPlayer::onScreenRotationChanged(int angle) {
    Screen::instance().setRotation(angle);
}

void VideoPlayer::onExit() {
    stop();
}

void VideoPlayer::onTouchRelease(int, int, int) {
    m_skipRequested = true;
}
