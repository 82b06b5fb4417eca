#pragma once

// A TCP server on 127.0.0.1 for the online tests, on a port of the
// kernel's choice. It serves one scripted reply per connection on a thread
// of its own, records what each request sent, and stops by itself when the
// object goes (or after its time limit, whichever comes first).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

// A listening socket on loopback; the backlog is the kernel's accept queue.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 8) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(m_fd, backlog) == 0) {
            socklen_t length = sizeof address;
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
            m_port = ntohs(address.sin_port);
        }
    }
    ~LoopbackListener() {
        if (m_fd >= 0)
            close(m_fd);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return m_port; }
    int fd() const { return m_fd; }
    // A connection within the time, or -1.
    int accept(int milliseconds) {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, milliseconds) <= 0)
            return -1;
        return ::accept(m_fd, nullptr, nullptr);
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Reads a request's header and the body its Content-Length announces.
inline std::string readRequest(int fd, int milliseconds) {
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    size_t wanted = std::string::npos;
    while (std::chrono::steady_clock::now() < deadline) {
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && wanted == std::string::npos) {
            wanted = end + 4;
            const size_t at = request.find("Content-Length: ");
            if (at != std::string::npos && at < end)
                wanted += std::stoul(request.substr(at + 16));
        }
        if (wanted != std::string::npos && request.size() >= wanted)
            break;
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<size_t>(got));
    }
    return request;
}

// Serves each connection with the next reply of the script: the reply's
// pieces are written in order with a short pause between them, then the
// connection is closed (unless the reply says to keep it open until the
// client goes).
class ScriptedHttpServer {
public:
    struct SReply {
        std::vector<std::string> pieces;
        bool keepOpen = false;
    };

    explicit ScriptedHttpServer(std::vector<SReply> script, int limitMs = 20000)
        : m_script(std::move(script)), m_limitMs(limitMs) {
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedHttpServer() {
        m_stop = true;
        m_thread.join();
    }

    int port() const { return m_listener.port(); }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void serve() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limitMs);
        size_t next = 0;
        while (!m_stop && next < m_script.size() && std::chrono::steady_clock::now() < deadline) {
            const int fd = m_listener.accept(50);
            if (fd < 0)
                continue;
            const std::string request = readRequest(fd, 5000);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
            }
            const SReply& reply = m_script[next++];
            for (const std::string& piece : reply.pieces) {
                send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            while (reply.keepOpen && !m_stop && std::chrono::steady_clock::now() < deadline) {
                pollfd entry{fd, POLLIN, 0};
                char byte;
                if (poll(&entry, 1, 50) > 0 && recv(fd, &byte, 1, 0) <= 0)
                    break;
            }
            close(fd);
        }
    }

    LoopbackListener m_listener;
    std::vector<SReply> m_script;
    int m_limitMs;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace kvtest
