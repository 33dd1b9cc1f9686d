#include "core/platform/panic_hook.hpp"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/platform/crash_handler.hpp"
#include "core/platform/thread_start.hpp"

namespace quarrend::core::log {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

std::atomic<bool> g_installed{false};
std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous[NSIG];

// Set on a thread once its failure has been reported, so that the abort() which ends a reported
// failure (terminate, panic) is not reported a second time as SIGABRT, and a fault inside the
// handler does not recurse.
thread_local bool t_failing = false;

// Room for the handler on the installing thread even when its own stack has overflowed.
alignas(16) char g_alt_stack[256 * 1024];

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "?";
  }
}

// "fatal signal SIGSEGV (address 0x10)"; the address only for faults that carry one.
void signal_reason(int sig, const siginfo_t* info, char* out, size_t capacity) {
  size_t n = 0;
  auto add = [&](const char* s) {
    while (*s && n + 1 < capacity) out[n++] = *s++;
  };
  add("fatal signal ");
  add(signal_name(sig));
  if (sig != SIGABRT && info != nullptr && info->si_code > 0) {
    add(" (address 0x");
    auto v = reinterpret_cast<uintptr_t>(info->si_addr);
    char digits[20];
    int k = 0;
    do {
      digits[k++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v != 0);
    char one[2] = {0, 0};
    while (k > 0) {
      one[0] = digits[--k];
      add(one);
    }
    add(")");
  }
  out[n] = '\0';
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (!t_failing) {
    t_failing = true;
    char reason[96];
    signal_reason(sig, info, reason, sizeof reason);
    crash::handle({reason, "<unknown>"});
  }
  // Hand the signal, and any repeat of it, to the handler that was there before.
  const struct sigaction& old = g_previous[sig];
  sigaction(sig, &old, nullptr);
  if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction != nullptr) {
    old.sa_sigaction(sig, info, context);
  } else if (old.sa_handler == SIG_DFL) {
    // The signal is blocked while this handler runs: it is delivered, now with its default
    // action, as soon as the handler returns (a fault would also repeat on return).
    raise(sig);
  } else if (old.sa_handler != SIG_IGN) {
    old.sa_handler(sig);
  }
  errno = saved_errno;
}

[[noreturn]] void on_terminate() {
  if (!t_failing) {
    t_failing = true;
    try {
      std::string reason = "<panic sans message>";
      if (std::exception_ptr current = std::current_exception()) {
        try {
          std::rethrow_exception(current);
        } catch (const std::exception& e) {
          reason = e.what();
        } catch (const std::string& s) {
          reason = s;
        } catch (const char* s) {
          if (s != nullptr) reason = s;
        } catch (...) {
        }
      }
      crash::handle({reason.c_str(), "<unknown>"});
    } catch (...) {
      crash::handle({"<panic sans message>", "<unknown>"});
    }
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

void install_panic_hook() {
  if (g_installed.exchange(true)) return;
  crash::prepare();

  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  sigaltstack(&alt, nullptr);
  // Other threads get theirs as they start (threads::start) or join a task pool used from here.
  threads::watch_pools();

  g_previous_terminate = std::set_terminate(on_terminate);

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &action, &g_previous[sig]);
}

void panic(std::string_view message, std::source_location where) {
  crash::prepare();
  const std::string reason(message);
  const std::string location =
      std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
  char thread[32];
  crash::current_thread_name(thread, sizeof thread);
  if (!t_failing) {
    t_failing = true;
    crash::handle({reason.c_str(), location.c_str()});
  }
  std::fprintf(stderr, "thread '%s' panicked at %s:\n%s\n", thread, location.c_str(), reason.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace quarrend::core::log
