// Message queuing as a feature of this machine, which the queue manager's runtime
// (mqrt) and the operator's tools consult: installed or not (the registry key
// HKLM\SOFTWARE\Microsoft\MSMQ\Parameters, which programs test for, and the storage
// under machine::MessageQueueDirectory()), and running or stopped (a state kept in the
// storage, so that it holds for every process and survives restarts). A fresh machine
// has no message queuing; installing starts the queue manager.
// Not part of the Windows build: there the feature and its service are the real ones.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <winport/base_types.h>

namespace winport::msmq {

// ERROR_SUCCESS, or the Win32 error of the registry or file operation that failed.
// Installing an installed machine and uninstalling a bare one succeed and change nothing.
DWORD Install();
// Removes the key and the storage with every queue and message in it.
DWORD Uninstall();
// ERROR_SERVICE_DOES_NOT_EXIST when message queuing is not installed.
DWORD Start();
DWORD Stop();

bool IsInstalled();
bool IsRunning();

// Where the queue manager keeps its queues.
std::filesystem::path StorageDirectory();

// The AMQP 0-9-1 broker that carries the queues of other computers, named by a URL
// "amqp://user:password@host:port/vhost" (user, password and vhost percent-encoded; port
// 5672 and vhost "/" when left out), or "amqps://..." for TLS (port 5671), the broker's
// certificate checked against the system's certificate authorities or those of
// "?cacertfile=/absolute/path.pem", and its name against the URL's host. A broker that
// asks for the client's certificate gets "&certfile=/path.pem&keyfile=/path.pem".
struct BrokerAddress {
  std::string user = "guest";
  std::string password = "guest";
  std::string host;
  int port = 5672;
  std::string vhost = "/";
  bool tls = false;
  std::string ca_file;    // empty: the system's
  std::string cert_file;  // with key_file, or both empty
  std::string key_file;
  // The URL without its password, for messages, logs and listings.
  std::string Redacted() const;
  // The whole URL, its user, password and virtual host percent-encoded: ParseBrokerUrl
  // reads it back as this address.
  std::string Url() const;
};

// The address a URL names, or nullopt with a one-line reason in *reason.
std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url, std::string* reason);

// The broker's URL is kept with the queue manager's parameters (value "Broker"), in the
// registry, which only the machine's owner can read: it holds the password.
// ERROR_SERVICE_DOES_NOT_EXIST when message queuing is not installed; ERROR_INVALID_DATA
// for a URL that ParseBrokerUrl refuses.
DWORD SetBroker(std::string_view url);
DWORD ClearBroker();
// The URL set, or nullopt when none is.
std::optional<std::string> BrokerUrl();

// How much the outgoing queues may hold, in kilobytes (value "MachineQuota", as on
// Windows); 1 GB when the value is not set.
DWORD MachineQuotaKb();

}  // namespace winport::msmq
