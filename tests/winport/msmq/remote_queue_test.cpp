// Queues on other computers, without a broker: their names, the module's way to them, the
// broker's URL, and what holds while no broker can be reached.
#include <gtest/gtest.h>

#include <tuple>

#include <winport/registry.h>
#include <winport/scoped_hkey.h>

#include "msmq_test_support.h"

namespace msmq_tests {
namespace {

namespace msmq = winport::msmq;
using RemoteQueueTest = InstalledMachine;

struct NameCase {
  const char16_t* path_name;
  HRESULT created;
  HRESULT named;
  const char16_t* format_name;
};

TEST_F(RemoteQueueTest, PathNamesOfOtherComputersNameThemDirectly) {
  const NameCase cases[] = {
      {u"CENTRAL\\PRIVATE$\\Reports", MQ_ERROR_QUEUE_EXISTS, MQ_OK,
       u"DIRECT=OS:CENTRAL\\PRIVATE$\\Reports"},
      {u"central\\Reports", MQ_ERROR_NO_DS, MQ_ERROR_NO_DS, nullptr},
  };
  for (const NameCase& test : cases) {
    const std::string shown = winport::WideToUtf8(test.path_name);
    EXPECT_EQ(CreateQueue(test.path_name), test.created) << shown;
    WideString format_name;
    EXPECT_EQ(FormatName(test.path_name, &format_name), test.named) << shown;
    if (test.format_name != nullptr) {
      EXPECT_EQ(format_name, test.format_name) << shown;
    }
  }
  // Naming another computer's queue makes nothing here.
  EXPECT_EQ(CreateQueue(u".\\PRIVATE$\\Reports"), MQ_OK);
}

TEST_F(RemoteQueueTest, DirectFormatNamesOpenForSendingOrAreRefused) {
  const std::pair<const char16_t*, HRESULT> cases[] = {
      {u"DIRECT=OS:central\\PRIVATE$\\Reports", MQ_OK},
      {u"direct=os:CENTRAL\\private$\\Reports", MQ_OK},
      {u"DIRECT=TCP:10.1.2.3\\PRIVATE$\\Reports", MQ_OK},
      {u"DIRECT=OS:central\\PUBLIC$\\Reports", MQ_ERROR_ILLEGAL_FORMATNAME},
      {u"DIRECT=TCP:10.1.2.3\\PRIVATE$", MQ_ERROR_ILLEGAL_FORMATNAME},
  };
  for (const auto& [format_name, expected] : cases) {
    QUEUEHANDLE queue = nullptr;
    EXPECT_EQ(MQOpenQueue(format_name, MQ_SEND_ACCESS, MQ_DENY_NONE, &queue), expected)
        << winport::WideToUtf8(format_name);
    if (queue != nullptr) MQCloseQueue(queue);
  }
  EXPECT_EQ(MQDeleteQueue(u"DIRECT=OS:central\\PRIVATE$\\Reports"), MQ_ERROR_UNSUPPORTED_OPERATION);
}

// The module's sequence: create (there already), name, open, count, send; the message waits
// here while no broker is set, and is counted.
TEST_F(RemoteQueueTest, SendsWaitHereWhileNoBrokerIsSet) {
  const WideString path = u"CENTRAL\\PRIVATE$\\Reports";
  ASSERT_EQ(CreateQueue(path), MQ_ERROR_QUEUE_EXISTS);
  WideString format_name;
  ASSERT_EQ(FormatName(path, &format_name), MQ_OK);
  QUEUEHANDLE sender = OpenQueue(format_name, MQ_SEND_ACCESS);
  EXPECT_EQ(Send(sender, "first"), MQ_OK);
  EXPECT_EQ(Send(sender, "second"), MQ_OK);
  EXPECT_EQ(Count(format_name), 2u);
  // Named the other way, it is the same outgoing queue.
  EXPECT_EQ(Count(u"DIRECT=OS:central\\private$\\REPORTS"), 2u);

  MQCloseQueue(sender);
}

TEST_F(RemoteQueueTest, FullOutgoingStoreRefusesWithInsufficientResources) {
  winport::ScopedHkey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\MSMQ\\Parameters", 0,
                          KEY_WRITE, key.Receive()),
            ERROR_SUCCESS);
  const DWORD quota_kb = 1;
  ASSERT_EQ(RegSetValueExW(key.Get(), u"MachineQuota", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&quota_kb), sizeof quota_kb),
            ERROR_SUCCESS);
  QUEUEHANDLE sender = OpenQueue(u"DIRECT=OS:central\\PRIVATE$\\Small", MQ_SEND_ACCESS);
  const std::string body(600, 'x');
  EXPECT_EQ(Send(sender, body), MQ_OK);
  EXPECT_EQ(Send(sender, body), MQ_ERROR_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(Send(sender, std::string(400, 'y')), MQ_OK);
  EXPECT_EQ(Count(u"DIRECT=OS:central\\PRIVATE$\\Small"), 2u);
  MQCloseQueue(sender);
}

struct UrlCase {
  const char* url;
  const char* redacted;  // null: refused
  const char* password;
};

TEST(BrokerUrlTest, UrlsAreReadOrRefusedWithAReason) {
  const UrlCase cases[] = {
      {"amqp://fleet:s3cret@broker.example:5673/farm", "amqp://fleet@broker.example:5673/farm",
       "s3cret"},
      {"amqp://broker", "amqp://guest@broker:5672/", "guest"},
      {"amqp://u:p%40ss@10.0.0.5/%2Ffarm", "amqp://u@10.0.0.5:5672//farm", "p@ss"},
      {"amqp://u:@host:1/", "amqp://u@host:1/", ""},
      {"amqp://a%20b:p%40s%3As%2F%25~@host/v%20h", "amqp://a b@host:5672/v h", "p@s:s/%~"},
      {"amqps://u:p@host", "amqps://u@host:5671/", "p"},
      {"amqps://u:p@host/farm?cacertfile=/etc/fleet%20ca.pem",
       "amqps://u@host:5671/farm?cacertfile=/etc/fleet ca.pem", "p"},
      {"amqps://u:p@host?keyfile=/k.pem&cacertfile=/ca.pem&certfile=/c.pem",
       "amqps://u@host:5671/?cacertfile=/ca.pem&certfile=/c.pem&keyfile=/k.pem", "p"},
      {"amqp://u:p@host?cacertfile=/ca.pem", nullptr, nullptr},
      {"amqps://u:p@host?cacertfile=ca.pem", nullptr, nullptr},
      {"amqps://u:p@host?verify=verify_none", nullptr, nullptr},
      {"amqps://u:p@host?certfile=/c.pem", nullptr, nullptr},
      {"amqps://u:p@host?cacertfile", nullptr, nullptr},
      {"http://host", nullptr, nullptr},
      {"amqp://", nullptr, nullptr},
      {"amqp://u:p@host:0", nullptr, nullptr},
      {"amqp://u:p@host:70000", nullptr, nullptr},
      {"amqp://u:p%4@host", nullptr, nullptr},
      {"amqp://u:p@ho st", nullptr, nullptr},
      {"amqp://u:p@host/v%0a", nullptr, nullptr},
  };
  for (const UrlCase& test : cases) {
    std::string reason;
    const std::optional<msmq::BrokerAddress> address = msmq::ParseBrokerUrl(test.url, &reason);
    ASSERT_EQ(address.has_value(), test.redacted != nullptr) << test.url << ": " << reason;
    if (!address) {
      EXPECT_FALSE(reason.empty()) << test.url;
      continue;
    }
    EXPECT_EQ(address->Redacted(), test.redacted);
    EXPECT_EQ(address->password, test.password);
    // The URL the address writes reads back as the same address.
    const std::optional<msmq::BrokerAddress> again = msmq::ParseBrokerUrl(address->Url(), &reason);
    ASSERT_TRUE(again.has_value()) << address->Url() << ": " << reason;
    EXPECT_EQ(
        std::tie(again->user, again->password, again->host, again->port, again->vhost, again->tls,
                 again->ca_file, again->cert_file, again->key_file),
        std::tie(address->user, address->password, address->host, address->port, address->vhost,
                 address->tls, address->ca_file, address->cert_file, address->key_file))
        << address->Url();
  }
}

}  // namespace
}  // namespace msmq_tests
