/*
 * Wraps the system's UDP sockets so that what they send is dropped, doubled or held back, while
 * what they receive passes unchanged. Each wrapper shares the factory's clock, generator and
 * active flag by reference, so switching the flag also changes sockets already open, and the
 * factory must outlive them. There is no timer: each socket call first sends the held datagrams
 * that are due.
 */
#include "CImpairedUdpSockets.h"

#include "Multiplayer/CUdpSocket.h"

#include <deque>
#include <vector>

namespace {

class CImpairedSocket : public IDatagramSocket {
public:
    CImpairedSocket(std::unique_ptr<CUdpSocket> socket, const IClock& clock,
                    const CImpairedUdpSockets::SImpairment& impairment, std::mt19937& random,
                    const bool& active)
        : m_socket(std::move(socket)), m_clock(clock), m_impairment(impairment), m_random(random), m_active(active) {}

    E_WAIT waitWritable(int timeoutMs, int& errorNumber) override {
        flush();
        return m_socket->waitWritable(timeoutMs, errorNumber);
    }

    bool sendTo(const SSocketAddress& to, const quarn::u8* bytes, std::size_t length, int& errorNumber) override {
        flush();
        if (!m_active)
            return m_socket->sendTo(to, bytes, length, errorNumber);
        // Loss is reported as success, since a UDP sender does not learn of it either.
        if (chance(m_impairment.loss))
            return true;
        const int copies = chance(m_impairment.duplication) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            // Each copy draws its own wait: a jitter of 20 gives 0 to 40 ms.
            const quarn::u32 wait =
                m_impairment.jitterMs > 0 ? quarn::u32(m_random() % quarn::u32(2 * m_impairment.jitterMs + 1)) : 0;
            if (wait == 0) {
                if (!m_socket->sendTo(to, bytes, length, errorNumber))
                    return false;
                continue;
            }
            // The bytes are copied because the caller's buffer need not outlive the call.
            m_delayed.push_back(SDelayed{m_clock.nowMs() + wait, to, std::vector<quarn::u8>(bytes, bytes + length)});
        }
        return true;
    }

    E_RECEIVE receiveFrom(quarn::u8* buffer, std::size_t capacity, std::size_t& length, SSocketAddress& from,
                          int& errorNumber) override {
        flush();
        return m_socket->receiveFrom(buffer, capacity, length, from, errorNumber);
    }

private:
    struct SDelayed {
        quarn::u32 due;
        SSocketAddress to;
        std::vector<quarn::u8> bytes;
    };

    bool chance(double p) { return p > 0. && std::uniform_real_distribution<double>(0., 1.)(m_random) < p; }

    // Sends what is due; a refused one is lost.
    void flush() {
        const quarn::u32 now = m_clock.nowMs();
        // Walks the whole queue, as random waits leave it unordered by due time.
        for (auto it = m_delayed.begin(); it != m_delayed.end();) {
            // The signed difference survives the clock's wrap: now 0xFFFFFFFE and due 5 give -7,
            // so it still waits.
            if (static_cast<int>(now - it->due) < 0) {
                ++it;
                continue;
            }
            int errorNumber = 0;
            m_socket->sendTo(it->to, it->bytes.data(), it->bytes.size(), errorNumber);
            it = m_delayed.erase(it);
        }
    }

    std::unique_ptr<CUdpSocket> m_socket;
    const IClock& m_clock;
    CImpairedUdpSockets::SImpairment m_impairment;
    std::mt19937& m_random;
    const bool& m_active;
    std::deque<SDelayed> m_delayed;
};

} // namespace

std::unique_ptr<IDatagramSocket> CImpairedUdpSockets::open(bool host, bool broadcast, quarn::u16 port,
                                                           int& errorNumber, const char*& step, SSocketAddress& bound) {
    CUdpSocket::SOptions options;
    options.bind = host;
    options.bindPort = port;
    options.broadcast = broadcast;
    std::unique_ptr<CUdpSocket> socket = CUdpSocket::open(options, errorNumber, step);
    if (!socket)
        return nullptr;
    // Read before the move below empties the pointer.
    bound = socket->localAddress();
    return std::unique_ptr<IDatagramSocket>(new CImpairedSocket(std::move(socket), m_clock, m_impairment, m_random, m_active));
}
