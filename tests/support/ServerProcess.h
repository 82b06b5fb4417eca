#pragma once

// A test server run as a helper process (the Python servers of
// tests/servers): started with an argument vector (no shell), its standard
// input and output held by the test. The servers print their ports first
// ("lobby-server port 40123"), then answer one line per command line, and
// stop at the end of their input, so closing our end of the pipe stops them;
// the destructor does that, waits a little, and kills what is left. Every
// read has a time limit.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kvtest {

class ServerProcess {
public:
    // argv[0] is looked up on PATH.
    explicit ServerProcess(const std::vector<std::string>& argv) {
        int toChild[2] = {-1, -1};
        int fromChild[2] = {-1, -1};
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
    }
    ~ServerProcess() {
        if (m_in >= 0)
            close(m_in);
        if (m_pid > 0) {
            int status = 0;
            bool gone = false;
            for (int waited = 0; waited < 5000 && !gone; waited += 10) {
                gone = waitpid(m_pid, &status, WNOHANG) == m_pid;
                if (!gone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!gone) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        if (m_out >= 0)
            close(m_out);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool running() const { return m_pid > 0; }
    // Holds the server still (it answers nothing, what is sent to it waits
    // in its sockets) or lets it go on. The signal is only queued when kill
    // returns; the wait returns once the server has really stopped (or goes
    // on), so nothing sent after the call is answered before it is let go.
    void hold(bool on) {
        if (m_pid > 0) {
            kill(m_pid, on ? SIGSTOP : SIGCONT);
            int status = 0;
            waitpid(m_pid, &status, on ? WUNTRACED : WCONTINUED);
        }
    }

    // The next output line within the time, without its newline; false at
    // the end of the output or when the time runs out.
    bool readLine(std::string& line, int milliseconds = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            const size_t newline = m_pending.find('\n');
            if (newline != std::string::npos) {
                line = m_pending.substr(0, newline);
                m_pending.erase(0, newline + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || m_out < 0)
                return false;
            pollfd entry{m_out, POLLIN, 0};
            if (poll(&entry, 1, static_cast<int>(left)) <= 0)
                return false;
            char buffer[512];
            const ssize_t count = read(m_out, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            m_pending.append(buffer, static_cast<size_t>(count));
        }
    }

    // The port of the first line "<name> port <n>" among the next lines, or 0.
    int readPort(const std::string& name, int lines = 8) {
        const std::string prefix = name + " port ";
        std::string line;
        for (int i = 0; i < lines && readLine(line); ++i) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                return std::atoi(line.c_str() + prefix.size());
        }
        return 0;
    }

    // One command line and its one answer line ("" when none came in time).
    std::string command(const std::string& text) {
        const std::string line = text + "\n";
        if (m_in < 0 || write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "";
        std::string answer;
        return readLine(answer) ? answer : "";
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};

} // namespace kvtest
