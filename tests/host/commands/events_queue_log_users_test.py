"""`quillmere events | queue | log | users` end to end, each test on a fresh prefix."""
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM, FIXTURE = sys.argv[1], sys.argv[2]


class Commands(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="quillmere-cli-")
        self.env = dict(os.environ, QUILLMERE_PREFIX=self.prefix)
        self.followers = []

    def tearDown(self):
        for process in self.followers:
            process.kill()
            process.wait()
            process.stdout.close()
        shutil.rmtree(self.prefix, ignore_errors=True)

    def run_cli(self, *arguments, stdin="", status=0):
        done = subprocess.run([PROGRAM, *arguments], env=self.env, input=stdin, text=True,
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, status, done.stdout + done.stderr)
        return done

    def fail_with(self, reason, *arguments, stdin=""):
        self.assertEqual(self.run_cli(*arguments, stdin=stdin, status=1).stderr,
                         "quillmere: " + reason + "\n")

    def fixture(self, *arguments):
        subprocess.run([FIXTURE, *arguments], env=self.env, check=True, timeout=120)

    def follow(self, *arguments):
        process = subprocess.Popen([PROGRAM, *arguments], env=self.env, text=True,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.followers.append(process)
        return process

    def log_folder(self):
        folder = os.path.join(self.prefix, "windows", "system32", "LogFiles", "Quillmere")
        os.makedirs(folder, exist_ok=True)
        return folder

    def test_mistakes_show_usage_and_fail(self):
        for arguments in (["queue", "frobnicate"], ["events", "--colour"],
                          ["events", "--level", "fatal"], ["log", "activity", "--date", "2401"],
                          ["users", "add"], ["queue", "count"], ["log"]):
            with self.subTest(arguments=arguments):
                done = subprocess.run([PROGRAM, *arguments], env=self.env, text=True,
                                      capture_output=True, timeout=120)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("--help", done.stdout + done.stderr)

    def test_queue_lifecycle(self):
        self.assertEqual(self.run_cli("queue", "status").stdout,
                         "installed  running  queues  outgoing  broker  storage\n"
                         "no         no       -       -         -       -\n")
        self.fail_with("message queuing is not installed (quillmere queue install)",
                       "queue", "count", "Reports")
        self.run_cli("queue", "install")
        self.fixture("send", ".\\PRIVATE$\\Reports", "<r n='1'/>", "<r n='2'>é</r>", "<r n='3'/>")
        self.fixture("send", ".\\PRIVATE$\\Audit", "<a/>")
        listed = json.loads(self.run_cli("queue", "list", "--json").stdout)
        self.assertEqual([(q["name"], q["messages"]) for q in listed],
                         [("Audit", "1"), ("Reports", "3")])
        self.assertRegex(listed[1]["path"], r"^[^\\]+\\private\$\\Reports$")
        self.assertEqual(self.run_cli("queue", "peek", "reports").stdout, "<r n='1'/>\n")
        self.assertEqual(self.run_cli("queue", "count", "Reports").stdout, "3\n")
        self.assertEqual(self.run_cli("queue", "receive", "Reports").stdout,
                         "<r n='1'/>\n<r n='2'>é</r>\n<r n='3'/>\n")
        self.assertEqual(self.run_cli("queue", "count", "Reports").stdout, "0\n")
        self.assertEqual(self.run_cli("queue", "purge", "Audit").stdout,
                         "Purged 1 message from Audit.\n")
        self.fail_with("no queue named Nope", "queue", "receive", "Nope")
        self.fail_with("not a private queue name: a\\b", "queue", "count", "a\\b")
        self.run_cli("queue", "stop")
        self.fail_with("message queuing is stopped (quillmere queue start)",
                       "queue", "peek", "Reports")
        self.run_cli("queue", "start")
        self.run_cli("queue", "uninstall")
        self.assertIn("\nno ", self.run_cli("queue", "status").stdout)

    def test_broker_is_set_without_showing_its_password_and_messages_wait(self):
        self.run_cli("queue", "install")
        self.assertEqual(self.run_cli("queue", "broker", "show").stdout, "No broker is set.\n")
        self.fail_with("the broker URL must begin with amqp:// or amqps://",
                       "queue", "broker", "set", "http://broker")
        self.fail_with("the URL holds a password; leave it out with --password-stdin",
                       "queue", "broker", "set", "amqp://fleet:s3cret@127.0.0.1:1/farm",
                       "--password-stdin", stdin="s3cret\n")
        self.fail_with("no password on standard input",
                       "queue", "broker", "set", "amqp://fleet@127.0.0.1:1/farm", "--password-stdin")
        in_url = self.run_cli("queue", "broker", "set", "amqp://fleet:s3cret@127.0.0.1:1/farm")
        self.assertIn("can be read by other users", in_url.stderr)
        set_broker = self.run_cli("queue", "broker", "set", "amqp://fleet@127.0.0.1:1/farm",
                                  "--password-stdin", stdin="s3cret\n")
        self.assertEqual((set_broker.stdout, set_broker.stderr),
                         ("Queues on other computers go through amqp://fleet@127.0.0.1:1/farm.\n",
                          ""))
        self.assertEqual(self.run_cli("queue", "broker", "show").stdout,
                         "amqp://fleet@127.0.0.1:1/farm\n")
        # The module's sequence to a queue on another computer succeeds with no broker up.
        self.fixture("send", "CENTRAL\\PRIVATE$\\Reports", "<r n='1'/>")
        outgoing = json.loads(self.run_cli("queue", "outgoing", "--json").stdout)
        self.assertEqual([(q["queue"], q["state"], q["waiting here"]) for q in outgoing],
                         [("DIRECT=OS:CENTRAL\\PRIVATE$\\Reports", "INACTIVE", "1")])
        self.fail_with("the broker holding CENTRAL\\PRIVATE$\\Reports cannot be reached "
                       "(quillmere queue outgoing shows why)",
                       "queue", "receive", "CENTRAL\\PRIVATE$\\Reports")
        status = json.loads(self.run_cli("queue", "status", "--json").stdout)[0]
        self.assertEqual((status["outgoing"], status["broker"]),
                         ("1", "amqp://fleet@127.0.0.1:1/farm"))
        self.assertNotIn("s3cret", self.run_cli("queue", "outgoing").stdout)
        self.assertEqual(self.run_cli("queue", "broker", "clear").stdout, "No broker is set.\n")

    def test_receive_shows_progress_and_follows_new_messages(self):
        self.run_cli("queue", "install")
        self.fixture("send", ".\\PRIVATE$\\Reports", *["<r n='%d'/>" % n for n in range(150)])
        done = self.run_cli("queue", "receive", "Reports")
        self.assertEqual(done.stdout.splitlines(), ["<r n='%d'/>" % n for n in range(150)])
        self.assertTrue(done.stderr.endswith("received: 150 of 150, done\n"), done.stderr)
        follower = self.follow("queue", "receive", "Reports", "--follow")
        self.fixture("send", ".\\PRIVATE$\\Reports", "<late/>")
        self.assertEqual(follower.stdout.readline(), "<late/>\n")

    def test_events_filtered_by_source_level_and_time(self):
        self.fixture("event", "SOAP Service", "1", "0xC0000154", "COM failed", "0x80004005")
        self.fixture("event", "SOAP Service", "2", "0x80000152", "queue manager stopped")
        self.fixture("event", "Quillmere", "4", "0x40000220", "report")
        events = json.loads(self.run_cli("events", "--json").stdout)
        sid = "S-1-22-1-%d" % os.getuid()
        self.assertEqual([{k: v for k, v in e.items() if k != "time"} for e in events], [
            {"id": "340", "type": "Error", "source": "SOAP Service", "user": sid,
             "text": "COM failed\n0x80004005"},
            {"id": "338", "type": "Warning", "source": "SOAP Service", "user": sid,
             "text": "queue manager stopped"},
            {"id": "544", "type": "Information", "source": "Quillmere", "user": sid,
             "text": "report"}])
        self.assertRegex(events[0]["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        table = self.run_cli("events", "--level", "error").stdout.splitlines()
        self.assertEqual(table[0], "id   type   source        time                      user"
                         + " " * (len(sid) - 2) + "text")
        self.assertEqual(len(table), 2)
        self.assertTrue(table[1].endswith("COM failed 0x80004005"), table[1])
        for options, count in ((["--level", "warning"], 2), (["--source", "quillmere"], 1),
                               (["--since", "2999-01-01"], 0), (["--since", "1h"], 3)):
            with self.subTest(options=options):
                self.assertEqual(len(json.loads(self.run_cli("events", "--json", *options).stdout)),
                                 count)
        self.fail_with("--since yesterday: expected a UTC time YYYY-MM-DD[THH:MM[:SS]] or a span"
                       " such as 30m, 2h or 7d", "events", "--since", "yesterday")
        follower = self.follow("events", "--follow", "--json", "--level", "error")
        self.assertEqual(json.loads(follower.stdout.readline())["text"], "COM failed\n0x80004005")
        self.fixture("event", "SOAP Service", "4", "0x40000220", "not an error")
        self.fixture("event", "SOAP Service", "1", "0xC0000007", "later")
        self.assertEqual(json.loads(follower.stdout.readline())["text"], "later")

    def test_logs(self):
        with open(os.path.join(self.log_folder(), "sw240501.log"), "wb") as log:
            log.write(b"#Version:\t7.0\r\n\r\n12:00:01  alice               Logon\r\n")
        self.assertEqual(self.run_cli("log", "activity", "--date", "240501").stdout,
                         "#Version:\t7.0\n\n12:00:01  alice               Logon\n")
        self.fail_with("no user activity logged on 240502 (%s/sw240502.log)" % self.log_folder(),
                       "log", "activity", "--date", "240502")
        today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d")
        reports = os.path.join(self.log_folder(), "reports-%s.log" % today)
        self.fail_with("no reports logged today (%s)" % reports, "log", "reports")
        with open(reports, "w") as log:
            log.write("<r n='1'/>\n")
        self.assertEqual(self.run_cli("log", "reports").stdout, "<r n='1'/>\n")
        follower = self.follow("log", "reports", "--follow")
        self.assertEqual(follower.stdout.readline(), "<r n='1'/>\n")
        with open(reports, "a") as log:
            log.write("<r n='2'/>\n")
        self.assertEqual(follower.stdout.readline(), "<r n='2'/>\n")

    def test_users(self):
        self.assertEqual(self.run_cli("users", "add", "alice", "--groups", "admin,batch",
                                      "--password-stdin", stdin="secret one\n").stdout,
                         "Added alice (admin,batch).\n")
        self.run_cli("users", "add", "bob", "--groups", "0x40", stdin="secret two\n")
        self.run_cli("users", "groups", "bob", "upload-data,portal")
        self.run_cli("users", "passwd", "bob", stdin="secret three\n")
        self.assertEqual(self.run_cli("users", "list").stdout,
                         "name   groups              bits\nalice  admin,batch         0x03\n"
                         "bob    upload-data,portal  0x44\n")
        self.fail_with("user alice exists", "users", "add", "alice", stdin="x\n")
        self.fail_with("no user named carol", "users", "passwd", "carol", stdin="x\n")
        self.fail_with("no password on standard input", "users", "add", "carol",
                       "--password-stdin")
        for markup in ("a<b>", "AT&T", 'say "hi"', "new\nline"):  # every UserList would break
            self.fail_with('a user name may not contain <, >, &, " or control characters',
                           "users", "add", markup, "--password-stdin", stdin="x\n")
        self.fail_with("groups 300: a number from 0 to 127 or names such as admin,batch",
                       "users", "groups", "bob", "300")
        self.assertIn("no group named root (admin, batch, ",
                      self.run_cli("users", "add", "carol", "--groups", "root", status=1).stderr)
        self.run_cli("users", "remove", "alice")
        self.assertEqual(json.loads(self.run_cli("users", "list", "--json").stdout),
                         [{"name": "bob", "groups": "upload-data,portal", "bits": "0x44"}])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])  # the test cases to run, or all
