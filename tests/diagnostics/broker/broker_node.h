// A RabbitMQ node of the test's own: its own node name, ports, Erlang port mapper and
// data folder under a temporary directory, started at construction, waited for, and
// stopped (with its port mapper) at destruction. The management plugin stays off.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace broker_tests {

inline constexpr const char* kServer = "/usr/lib/rabbitmq/bin/rabbitmq-server";
inline constexpr const char* kControl = "/usr/lib/rabbitmq/bin/rabbitmqctl";

inline bool BrokerInstalled() {
  return ::access(kServer, X_OK) == 0 && ::access(kControl, X_OK) == 0;
}

// Whether a TCP socket binds to the port (listen false, any address) or connects to it
// (listen true, loopback).
inline bool Try(int port, bool listen) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{AF_INET,
                      htons(static_cast<uint16_t>(port)),
                      {htonl(listen ? INADDR_LOOPBACK : INADDR_ANY)},
                      {}};
  const auto* at = reinterpret_cast<sockaddr*>(&address);
  const bool done =
      (listen ? ::connect(probe, at, sizeof address) : ::bind(probe, at, sizeof address)) == 0;
  ::close(probe);
  return done;
}

// A port nobody listens on now, below the range the system hands out to outgoing
// connections (32768 and up), so that none takes it before the node does.
inline int FreePort() {
  static std::minstd_rand random(static_cast<unsigned>(::getpid() ^ ::time(nullptr)));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int port = 20000 + static_cast<int>(random() % 12000);
    if (Try(port, false)) return port;
  }
  return 0;
}

class BrokerNode {
 public:
  // With tls, the node also listens for TLS on a port of its own, its certificate (for
  // "localhost") signed by an authority made for it; OtherAuthority() signed nothing of it.
  explicit BrokerNode(bool tls = false) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmere-broker-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    node_ = "qmtest" + std::to_string(::getpid()) + "@localhost";
    port_ = FreePort();
    const int mapper_port = FreePort();
    std::ofstream(directory_ / "enabled_plugins") << "[].\n";
    if (tls && !MakeCertificates()) return;
    // The node's own port mapper, a child of this process, so that it surely goes with it.
    mapper_ = ::fork();
    if (mapper_ == 0) {
      const std::string port = std::to_string(mapper_port);
      ::execl("/usr/bin/epmd", "epmd", "-port", port.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !Try(mapper_port, true); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    environment_ = "env HOME=" + directory_.string() + " RABBITMQ_NODENAME=" + node_ +
                   " RABBITMQ_NODE_PORT=" + std::to_string(port_) +
                   " RABBITMQ_DIST_PORT=" + std::to_string(FreePort()) +
                   " ERL_EPMD_PORT=" + std::to_string(mapper_port) +
                   " RABBITMQ_MNESIA_BASE=" + (directory_ / "mnesia").string() +
                   " RABBITMQ_LOG_BASE=" + (directory_ / "log").string() +
                   " RABBITMQ_PID_FILE=" + (directory_ / "pid").string() +
                   " RABBITMQ_ENABLED_PLUGINS_FILE=" + (directory_ / "enabled_plugins").string() +
                   " RABBITMQ_CONFIG_FILE=" + (directory_ / "rabbitmq").string() +
                   " RABBITMQ_ADVANCED_CONFIG_FILE=" + (directory_ / "advanced.config").string();
    Start();
  }
  ~BrokerNode() {
    // A node that never answered, or would not stop, is ended all the same.
    const bool answered = running_;
    pid_t node = 0;
    if ((!answered || !Stop()) && std::ifstream(directory_ / "pid") >> node && node > 0)
      ::kill(node, SIGKILL);
    if (mapper_ > 0) {
      ::kill(mapper_, SIGKILL);
      ::waitpid(mapper_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  BrokerNode(const BrokerNode&) = delete;
  BrokerNode& operator=(const BrokerNode&) = delete;

  bool running() const { return running_; }
  int port() const { return port_; }
  std::string Url(const std::string& credentials = "guest:guest") const {
    return "amqp://" + credentials + "@127.0.0.1:" + std::to_string(port_) + "/";
  }
  // The TLS listener, its certificate checked against the authorities in ca_file, with
  // the client's certificate or without. guest may log in from loopback only, which
  // "localhost" is.
  std::string TlsUrl(const std::filesystem::path& ca_file, bool client = true) const {
    const std::string d = directory_.string() + "/";
    return "amqps://guest:guest@localhost:" + std::to_string(tls_port_) +
           "/?cacertfile=" + ca_file.string() +
           (client ? "&certfile=" + d + "client.pem&keyfile=" + d + "client.key" : "");
  }
  std::filesystem::path Authority() const { return directory_ / "ca.pem"; }
  std::filesystem::path OtherAuthority() const { return directory_ / "other-ca.pem"; }

  // The whole node, as a machine restarting would; its durable queues come back.
  void Start() {
    Run("nice -n 10 " + environment_ + " " + kServer + " >>" +
        (directory_ / "server.log").string() + " 2>&1 &");
    running_ = AwaitStartup();
    if (!running_)
      (void)!std::system(("tail -n 20 " + (directory_ / "server.log").string()).c_str());
  }
  // Returns once the node's process has ended.
  bool Stop() {
    const bool stopped = !running_ || Control("stop " + (directory_ / "pid").string());
    running_ = false;
    return stopped;
  }
  // The broker's application only: clients are cut off and refused, the node stays.
  void StopApplication() { Control("stop_app"); }
  void StartApplication() { Control("start_app"); }
  bool Control(const std::string& command) {
    return Run(environment_ + " " + kControl + " -q -n " + node_ + " " + command) == 0;
  }

 private:
  static int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
  }
  // Two authorities, and the node's certificate and a client's, both signed by the first;
  // the node's configuration names them and asks every TLS client for its certificate.
  bool MakeCertificates() {
    const std::string d = directory_.string() + "/";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string ca = "openssl req -x509 -days 2" + key;
    if (Run(ca + " -keyout " + d + "ca.key -out " + d + "ca.pem -subj /CN=fleet-ca") != 0 ||
        Run(ca + " -keyout " + d + "other-ca.key -out " + d + "other-ca.pem -subj /CN=other") != 0)
      return false;
    std::ofstream(directory_ / "node.ext") << "subjectAltName=DNS:localhost\n";
    std::ofstream(directory_ / "client.ext") << "extendedKeyUsage=clientAuth\n";
    for (const std::string name : {"node", "client"}) {
      const std::string subject = name == "node" ? "/CN=localhost" : "/CN=fleet";
      if (Run("openssl req" + key + " -keyout " + d + name + ".key -out " + d + name +
              ".csr -subj " + subject) != 0 ||
          Run("openssl x509 -req -days 2 -in " + d + name + ".csr -CA " + d + "ca.pem -CAkey " + d +
              "ca.key -CAcreateserial -extfile " + d + name + ".ext -out " + d + name + ".pem") !=
              0)
        return false;
    }
    tls_port_ = FreePort();
    std::ofstream(directory_ / "rabbitmq.conf") << "listeners.ssl.default = " << tls_port_ << "\n"
                                                << "ssl_options.cacertfile = " << d << "ca.pem\n"
                                                << "ssl_options.certfile = " << d << "node.pem\n"
                                                << "ssl_options.keyfile = " << d << "node.key\n"
                                                << "ssl_options.verify = verify_peer\n"
                                                << "ssl_options.fail_if_no_peer_cert = true\n";
    return true;
  }
  bool AwaitStartup() {
    // The node answers await_startup only once it has registered with its port mapper.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Control("await_startup --timeout 60")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
  }

  std::filesystem::path directory_;
  std::string node_;
  std::string environment_;
  int port_ = 0;
  int tls_port_ = 0;
  pid_t mapper_ = -1;
  bool running_ = false;
};

}  // namespace broker_tests
