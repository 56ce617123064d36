#include "host/commands/queue_command.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include <winport/message_queuing.h>
#include <winport/windows.h>

#include "host/commands/command_support.h"
#include "queue_runtime.h"

namespace quillmere::host {
namespace {

struct QueueOptions {
  std::filesystem::path prefix;
  std::string name;
  std::string url;
  bool json = false;
  bool follow = false;
  bool untilEmpty = false;
  bool passwordStdin = false;
};

// How often `forward --until-empty` looks whether everything has left.
constexpr auto kForwardLook = std::chrono::milliseconds(200);

// Above this many waiting messages a receive shows how far it is.
constexpr ULONG kProgressFrom = 100;

void Check(DWORD error, const char* doing) {
  if (error == ERROR_SUCCESS) return;
  if (error == ERROR_SERVICE_DOES_NOT_EXIST)
    throw CommandFailure("message queuing is not installed (quillmere queue install)");
  throw CommandFailure(std::string(doing) + " failed with error " + std::to_string(error));
}

std::string ShortName(const std::string& pathName) {
  const size_t slash = pathName.rfind('\\');
  return slash == std::string::npos ? pathName : pathName.substr(slash + 1);
}

void PrintStatus(const QueueOptions& options, std::ostream& out) {
  const bool installed = winport::msmq::IsInstalled();
  const bool running = winport::msmq::IsRunning();
  std::string queues = "-";
  std::string outgoing = "-";
  if (running) {
    const QueueRuntime runtime;
    queues = std::to_string(runtime.PrivateQueues().size());
    ULONG waiting = 0;
    for (const OutgoingQueue& queue : runtime.OutgoingQueues())
      waiting += queue.waiting;
    outgoing = std::to_string(waiting);
  }
  // The broker without its password, as everywhere.
  std::string broker = "-";
  std::string reason;
  if (const std::optional<std::string> url = winport::msmq::BrokerUrl()) {
    const std::optional<winport::msmq::BrokerAddress> address =
        winport::msmq::ParseBrokerUrl(*url, &reason);
    broker = address ? address->Redacted() : "unusable: " + reason;
  }
  PrintTable({{"installed", "running", "queues", "outgoing", "broker", "storage"},
              {{installed ? "yes" : "no", running ? "yes" : "no", queues, outgoing, broker,
                installed ? winport::msmq::StorageDirectory().string() : "-"}}},
             options.json, out);
}

void PrintQueues(const QueueOptions& options, std::ostream& out) {
  const QueueRuntime runtime;
  Table table{{"name", "messages", "path"}, {}};
  for (const std::string& pathName : runtime.PrivateQueues()) {
    const ULONG count = runtime.Count(runtime.FormatName(pathName));
    table.rows.push_back({ShortName(pathName), std::to_string(count), pathName});
  }
  PrintTable(table, options.json, out);
}

void PrintOutgoing(const QueueOptions& options, std::ostream& out) {
  const QueueRuntime runtime;
  Table table{{"queue", "state", "waiting here", "messages", "duplicates dropped", "reason"}, {}};
  for (const OutgoingQueue& queue : runtime.OutgoingQueues()) {
    table.rows.push_back({queue.formatName, queue.state, std::to_string(queue.waiting),
                          std::to_string(queue.messages), std::to_string(queue.duplicatesDropped),
                          queue.reason.empty() ? "-" : queue.reason});
  }
  PrintTable(table, options.json, out);
}

// Whether a URL that ParseBrokerUrl read names a password ("amqp://user:password@...",
// "amqps://" alike).
bool HoldsPassword(std::string_view url) {
  std::string_view authority = url.substr(url.find("://") + 3);
  authority = authority.substr(0, authority.find('/'));
  const size_t at = authority.rfind('@');
  return at != std::string_view::npos &&
         authority.substr(0, at).find(':') != std::string_view::npos;
}

// A password in the URL is visible to every user of the machine while the command runs
// (ps) and stays in the shell's history: --password-stdin keeps it out of both.
void SetBroker(const QueueOptions& options, std::istream& in, std::ostream& out,
               std::ostream& warningOut) {
  std::string reason;
  std::optional<winport::msmq::BrokerAddress> address =
      winport::msmq::ParseBrokerUrl(options.url, &reason);
  if (!address) throw CommandFailure(reason);
  const bool passwordInUrl = HoldsPassword(options.url);
  if (options.passwordStdin) {
    if (passwordInUrl)
      throw CommandFailure("the URL holds a password; leave it out with --password-stdin");
    std::getline(in, address->password);
    if (!address->password.empty() && address->password.back() == '\r')
      address->password.pop_back();
    if (address->password.empty()) throw CommandFailure("no password on standard input");
  } else if (passwordInUrl) {
    warningOut << "warning: a password on the command line can be read by other users of "
                  "this machine; --password-stdin reads it from standard input\n";
  }
  Check(winport::msmq::SetBroker(address->Url()), "setting the broker");
  out << "Queues on other computers go through " << address->Redacted() << ".\n";
}

void ShowBroker(std::ostream& out) {
  if (!winport::msmq::IsInstalled())
    throw CommandFailure("message queuing is not installed (quillmere queue install)");
  const std::optional<std::string> url = winport::msmq::BrokerUrl();
  std::string reason;
  const std::optional<winport::msmq::BrokerAddress> address =
      url ? winport::msmq::ParseBrokerUrl(*url, &reason) : std::nullopt;
  if (!url)
    out << "No broker is set.\n";
  else if (!address)
    out << "The broker set is not usable: " << reason << "\n";
  else
    out << address->Redacted() << "\n";
}

// Forwards what waits in the outgoing queues: until they are empty, or until stopped.
void Forward(const QueueOptions& options, std::ostream& out) {
  const QueueRuntime runtime;
  const QueueRuntime::Forwarding forwarding(runtime);
  for (;;) {
    ULONG waiting = 0;
    for (const OutgoingQueue& queue : runtime.OutgoingQueues())
      waiting += queue.waiting;
    if (options.untilEmpty && waiting == 0) break;
    std::this_thread::sleep_for(kForwardLook);
  }
  out << "Every outgoing message has reached the broker.\n";
}

// Takes every waiting message (and with follow, every later one), printing each body on
// its own line as it comes, unless it is only purging.
size_t Receive(const QueueOptions& options, bool print, std::ostream& out,
               std::ostream& progressOut) {
  const QueueRuntime runtime;
  const ULONG waiting = runtime.Count(runtime.FormatName(options.name));
  QueueRuntime::Reader reader(runtime, options.name, MQ_RECEIVE_ACCESS);
  std::unique_ptr<Progress> progress;
  if (waiting >= kProgressFrom)
    progress = std::make_unique<Progress>(progressOut, "received", waiting);
  size_t received = 0;
  for (;;) {
    const bool caughtUp = received >= waiting;
    if (progress && caughtUp) {
      progress->Finish();
      progress.reset();
    }
    const std::optional<std::string> body =
        reader.Next(caughtUp && options.follow ? INFINITE : 0, true);
    if (!body) break;
    ++received;
    if (print) out << *body << "\n" << std::flush;
    if (progress) progress->Advance(received);
  }
  if (progress) progress->Finish();
  return received;
}

CLI::App* Command(CLI::App& queue, const char* name, const char* help,
                  const std::shared_ptr<QueueOptions>& options) {
  CLI::App* command = queue.add_subcommand(name, help);
  AddPrefixOption(*command, options->prefix);
  return command;
}

CLI::App* NamedCommand(CLI::App& queue, const char* name, const char* help,
                       const std::shared_ptr<QueueOptions>& options) {
  CLI::App* command = Command(queue, name, help, options);
  command
      ->add_option("name", options->name,
                   "The queue: its name (Reports) or path name (CENTRAL\\PRIVATE$\\Reports)")
      ->required();
  return command;
}

}  // namespace

void AddQueueCommand(CLI::App& app, std::istream& in, std::ostream& out,
                     std::ostream& progressOut) {
  auto options = std::make_shared<QueueOptions>();
  CLI::App* queue = app.add_subcommand("queue", "Message queuing and this machine's queues");
  queue->require_subcommand(1);
  AddPrefixOption(*queue, options->prefix);
  const auto run = [options](auto body) {
    return [options, body] {
      UsePrefix(options->prefix);
      body();
    };
  };

  Command(*queue, "install", "Install message queuing and start its queue manager", options)
      ->callback(run([&out] {
        Check(winport::msmq::Install(), "installing message queuing");
        out << "Message queuing is installed and running.\n";
      }));
  Command(*queue, "uninstall", "Uninstall message queuing, with every queue and message", options)
      ->callback(run([&out] {
        Check(winport::msmq::Uninstall(), "uninstalling message queuing");
        out << "Message queuing is uninstalled.\n";
      }));
  Command(*queue, "start", "Start the queue manager", options)->callback(run([&out] {
    Check(winport::msmq::Start(), "starting the queue manager");
    out << "Message queuing is running.\n";
  }));
  Command(*queue, "stop", "Stop the queue manager; queues keep their messages", options)
      ->callback(run([&out] {
        Check(winport::msmq::Stop(), "stopping the queue manager");
        out << "Message queuing is stopped.\n";
      }));
  CLI::App* status =
      Command(*queue, "status", "Whether message queuing is installed and running", options);
  AddJsonOption(*status, options->json);
  status->callback(run([options, &out] { PrintStatus(*options, out); }));
  CLI::App* list = Command(*queue, "list", "This machine's private queues", options);
  AddJsonOption(*list, options->json);
  list->callback(run([options, &out] { PrintQueues(*options, out); }));

  CLI::App* outgoing =
      Command(*queue, "outgoing", "Queues on other computers: their link to the broker and counts",
              options);
  AddJsonOption(*outgoing, options->json);
  outgoing->callback(run([options, &out] { PrintOutgoing(*options, out); }));
  CLI::App* forward =
      Command(*queue, "forward", "Forward outgoing messages to the broker until stopped", options);
  forward->add_flag("--until-empty", options->untilEmpty,
                    "Stop once every outgoing message has been confirmed by the broker");
  forward->callback(run([options, &out] { Forward(*options, out); }));

  CLI::App* broker =
      Command(*queue, "broker", "The AMQP broker that carries queues on other computers", options);
  broker->require_subcommand(1);
  CLI::App* setBroker =
      Command(*broker, "set", "Name the broker (its password is kept private)", options);
  setBroker->add_option("url", options->url, "amqp://user@host:port/vhost")->required();
  setBroker->add_flag("--password-stdin", options->passwordStdin,
                      "Read the user's password from the first line of standard input");
  setBroker->callback(
      run([options, &in, &out, &progressOut] { SetBroker(*options, in, out, progressOut); }));
  Command(*broker, "show", "Print the broker's URL without its password", options)
      ->callback(run([&out] { ShowBroker(out); }));
  Command(*broker, "clear", "Forget the broker; outgoing messages wait here", options)
      ->callback(run([&out] {
        Check(winport::msmq::ClearBroker(), "clearing the broker");
        out << "No broker is set.\n";
      }));

  NamedCommand(*queue, "count", "How many messages a queue holds", options)
      ->callback(run([options, &out] {
        const QueueRuntime runtime;
        out << runtime.Count(runtime.FormatName(options->name)) << "\n";
      }));
  NamedCommand(*queue, "peek", "Print the first message of a queue, leaving it there", options)
      ->callback(run([options, &out, &progressOut] {
        const QueueRuntime runtime;
        QueueRuntime::Reader reader(runtime, options->name, MQ_PEEK_ACCESS);
        if (const std::optional<std::string> body = reader.Next(0, false))
          out << *body << "\n";
        else
          progressOut << "Queue " << options->name << " is empty.\n";
      }));
  CLI::App* receive = NamedCommand(
      *queue, "receive", "Take a queue's messages out, printing each on its own line", options);
  receive->add_flag("--follow,-f", options->follow,
                    "Keep waiting and print messages as they arrive");
  receive->callback(
      run([options, &out, &progressOut] { Receive(*options, true, out, progressOut); }));
  NamedCommand(*queue, "purge", "Remove every message of a queue", options)
      ->callback(run([options, &out, &progressOut] {
        QueueOptions once = *options;
        once.follow = false;
        const size_t purged = Receive(once, false, out, progressOut);
        out << "Purged " << purged << (purged == 1 ? " message" : " messages") << " from "
            << options->name << ".\n";
      }));
}

}  // namespace quillmere::host
