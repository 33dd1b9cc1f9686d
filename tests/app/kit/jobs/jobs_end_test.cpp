// The process's end with job workers still running, each case in a process of its own that ends
// the way the program does: through the job end, then std::exit, which tears the statics down.
#include "app/kit/jobs/jobs_end.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "app/kit/jobs/job.hpp"
#include "core/platform/thread_start.hpp"
#include "core/update/check.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

using std::chrono::milliseconds;

constexpr const char* kNotesVariable = "QUARREND_JOBS_END_NOTES";

// One line appended to the file the parent reads.
void note_at_end(const std::string& line) {
  const char* path = std::getenv(kNotesVariable);
  if (path == nullptr) return;
  std::ofstream(path, std::ios::app) << line << '\n';
}

// A table the process's end tears down, as the program's format and block tables are.
struct TornTable {
  std::string text = "alive, and long enough to live on the heap";
  ~TornTable() {
    note_at_end("torn down");
    text.assign("gone");
  }
};
TornTable& torn_table() {
  static TornTable t;
  return t;
}

// A job dropped while its worker still runs: the worker reads the table once its work is done.
void drop_a_job_that_reads_the_table_late(std::shared_ptr<std::atomic<bool>> stop, milliseconds work) {
  Job<int> job = Job<int>::start(
      [stop, work](io::Progress&) -> Result<int> {
        const auto until = std::chrono::steady_clock::now() + work;
        while (std::chrono::steady_clock::now() < until && !(stop && stop->load())) {
          std::this_thread::sleep_for(milliseconds(2));
        }
        note_at_end(std::string(stop && stop->load() ? "stopped, " : "worked, ") + "read: " + torn_table().text);
        return 0;
      },
      stop);
}

const test::ChildBody late_reader("jobs-end-late-reader", [] {
  (void)torn_table();
  drop_a_job_that_reads_the_table_late(nullptr, milliseconds(300));
  end_job_workers_or_exit(3, std::chrono::seconds(20));
  std::exit(0);
});

const test::ChildBody stoppable("jobs-end-stoppable", [] {
  (void)torn_table();
  drop_a_job_that_reads_the_table_late(std::make_shared<std::atomic<bool>>(false), std::chrono::seconds(60));
  end_job_workers_or_exit(3, std::chrono::seconds(20));
  std::exit(0);
});

// A thread nobody joins (as the update check's), still in its work when the end comes.
const test::ChildBody unjoined_reader("jobs-end-unjoined-reader", [] {
  (void)torn_table();
  core::threads::start_unjoined([] {
    std::this_thread::sleep_for(milliseconds(300));
    note_at_end("thread, read: " + torn_table().text);
  });
  end_job_workers_or_exit(3, std::chrono::seconds(20));
  std::exit(0);
});

// The update check of an application dropped before it answered, against a server that takes the
// connection and never answers: past the bound the end leaves without tearing anything down.
const test::ChildBody unanswered_check("jobs-end-unanswered-check", [] {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(server, 4) != 0 ||
      getsockname(server, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    std::exit(2);
  }
  setenv("QUARREND_WEB_HOST", ("https://127.0.0.1:" + std::to_string(ntohs(at.sin_port))).c_str(), 1);
  { (void)core::update::spawn_check(); }
  end_job_workers_or_exit(7, milliseconds(300));
  note_at_end("returned");
  std::exit(0);
});

const test::ChildBody stuck("jobs-end-stuck", [] {
  (void)torn_table();
  drop_a_job_that_reads_the_table_late(nullptr, std::chrono::seconds(60));
  end_job_workers_or_exit(7, milliseconds(200));
  note_at_end("returned");
  std::exit(0);
});

std::string read_notes(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(JobsEnd, TheEndWaitsForWorkersAsksStoppableOnesAndNeverTearsDownUnderAStuckOne) {
  struct Case {
    const char* child;
    int status;
    const char* notes;
  };
  const Case cases[] = {
      // the worker finishes its work and reads the table before it goes
      {"jobs-end-late-reader", 0, "worked, read: alive, and long enough to live on the heap\ntorn down\n"},
      // a minute of work, but it can stop: asked, it ends at once and the end goes on
      {"jobs-end-stoppable", 0, "stopped, read: alive, and long enough to live on the heap\ntorn down\n"},
      // past the bound the process ends with the status given, its table never torn down under the worker
      {"jobs-end-stuck", 7, ""},
      // a thread handed over to the end is joined before the teardown, as a job's worker is waited for
      {"jobs-end-unjoined-reader", 0, "thread, read: alive, and long enough to live on the heap\ntorn down\n"},
      // an update check nobody takes the answer of holds the end back as a stuck worker does
      {"jobs-end-unanswered-check", 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    test::TempDir tmp;
    const std::filesystem::path notes = tmp / "notes";
    const std::optional<int> status = test::run_child(c.child, {std::string(kNotesVariable) + "=" + notes.string()});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(read_notes(notes), c.notes);
  }
}

}  // namespace
}  // namespace quarrend::app
