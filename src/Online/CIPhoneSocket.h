#pragma once

// The POSIX implementation of the online client's socket (IPv4).

#include "Online/KestrelSocket.h"

#include <string>

class CIPhoneSocket : public KestrelSocket {
public:
    CIPhoneSocket(const char* host, int port);
    ~CIPhoneSocket() override;

    // Once per process before the first socket: empties the host cache and
    // ignores SIGPIPE (every send also says MSG_NOSIGNAL). The signal call's
    // result.
    static int Startup();
    // After the last socket: empties the host cache.
    static void Clearup();

    const SKestrelHostEntry* GetHostByName(const char* name) override;
    int CreateSocket() override;
    int CreateIcmpSocket() override;
    int GetLastError() const override;
    int SetNonBlocking() override;
    int Connect() override;
    int ConnectByName(const char* name, int port) override;
    int CloseSocket() override;
    int Select(int flag) override;
    bool IsReadyForRW() const override { return m_ready; }
    int Send(const void* data, int length) override;
    int Recv(void* buffer, int size) override;
    int SendTo(const void* data, int length, const char* address, int port) override;
    int RecvFrom(void* buffer, int size, char* source) override;

private:
    void EnterErrorState();
    // Step 1 of a connect: non-blocking connect to the address (network
    // order) and port. The context names the caller in the log lines.
    void IssueConnect(uint32_t address, int port, bool byName);
    // Step 2: poll for the end of the connect.
    int FinishConnect();
    // Sends what earlier Sends kept; false on an error.
    bool FlushKept();

    bool m_ready = false;
    bool m_sendFailed = false;
    std::string m_kept; // bytes accepted by Send, not yet taken by the kernel
};
