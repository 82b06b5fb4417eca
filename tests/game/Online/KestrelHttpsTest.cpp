// One https exchange against a python3 server (standard library only) whose
// certificate is made here with openssl: accepted when its authority is
// the one configured, refused with the system's store.
#include "Online/KestrelHttp.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// POSIX leaves the declaration of this variable to the program. It hands the child the same
// environment as the test.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Binding to port 0 lets the kernel choose a free port, which the script prints as its first line;
// the flush matters because output to a pipe is buffered. The 0.2 s timeout makes handle_request
// return when idle, so that the deadline is looked at again.
const char kServer[] = R"(import http.server, ssl, sys, time
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        body = b"secure"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 0.2
print(server.server_address[1], flush=True)
deadline = time.time() + float(sys.argv[3])
while time.time() < deadline:
    server.handle_request()
)";

// Waits for the command to end, so the files it makes exist for the next step. Its output is
// discarded and the exit status is the sole result.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The python server as a child of ours: its port, and the child ended by
// its id when the test is done (it also stops by itself after 30 s).
class TlsServer {
public:
    TlsServer(const std::string& certificate, const std::string& key) {
        int out[2];
        // Without a pipe no child is started and the port stays 0, which the test checks for.
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, and its copy of the read
        // end is closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = "server.py";
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                        const_cast<char*>(certificate.c_str()), const_cast<char*>(key.c_str()),
                        const_cast<char*>("30"), nullptr};
        // The id is not specified after a failed spawn, so it is set back to the value that means
        // no child.
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end before reading. Otherwise a child that died
        // without printing would never cause an end of file, and the read would block for good.
        close(out[1]);
        std::string line;
        char c;
        // Blocks until the port line is complete. The script prints it after its socket is
        // listening, so a connection can be made as soon as the constructor returns.
        while (m_pid > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        m_port = std::atoi(line.c_str());
    }
    ~TlsServer() {
        // The test for a positive id is essential: kill with -1 would signal all processes this
        // user may signal. The wait afterwards collects the child so that no zombie remains.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

class KestrelHttpsTest : public kvtest::TempDataDirTest {};

TEST_F(KestrelHttpsTest, TheConfiguredAuthorityIsTrustedAndNoOtherIs) {
    kvtest::writeFile("server.py", std::string(kServer));
    // The client connects by address, and an address is matched against an IP entry of this
    // extension. The signing step below has to add it, as the request itself carries none.
    kvtest::writeFile("ext.cnf", std::string("subjectAltName=IP:127.0.0.1\n"));
    // -nodes leaves the keys unencrypted, so neither openssl nor the server asks for a passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    ASSERT_TRUE(run("openssl req -x509" + ec + " -keyout ca.key -out ca.pem -days 2 -subj /CN=KVTestCA"));
    ASSERT_TRUE(run("openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1"));
    ASSERT_TRUE(run("openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
                    "-days 2 -extfile ext.cnf"));
    TlsServer server("server.pem", "server.key");
    ASSERT_GT(server.port(), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/k.php";

    const std::string ca = m_dir.path() + "/ca.pem";
    // Both rounds use the same server and certificate, so the configured authority is the one
    // difference between success and refusal.
    for (const bool trusted : {true, false}) {
        // A static setting that outlives the client objects, made before the client is built. Null
        // selects the system's store.
        KestrelHttp::SetTrustedCaFile(trusted ? ca.c_str() : nullptr);
        KestrelHttp http("127.0.0.1", "7", nullptr);
        http.sendByGet(url.c_str(), "b=x");
        for (int i = 0; i < 5000 && http.IsInProgress(); ++i) {
            http.UpdateRequest();
            std::this_thread::sleep_for(1ms);
        }
        if (trusted) {
            ASSERT_EQ(http.GetState(), KestrelHttp::E_STATE_DONE);
            EXPECT_STREQ(http.GetResponse(), "secure");
        } else {
            EXPECT_TRUE(http.IsErrorOccurred()) << "an authority the system does not know";
            EXPECT_EQ(http.GetResponse(), nullptr);
        }
    }
    KestrelHttp::SetTrustedCaFile(nullptr);
}

} // namespace
