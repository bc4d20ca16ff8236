#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/temporary_signals.h"

namespace ovpack {

namespace {

// SIGABRT among them: a library that aborts (libgcrypt out of file
// descriptors) must not leave the temporary.
const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT};

// The handler may touch nothing else, so the name is kept in a fixed
// buffer; a name too long for it is not removed by a signal.
char pending_temporary[4096];
volatile sig_atomic_t temporary_pending = 0;

extern "C" void remove_temporary_and_resignal(int signo) {
  if (temporary_pending)
    unlink(pending_temporary);
  // The handler was reset to the default on entry (SA_RESETHAND): the
  // signal, raised again, is delivered when the handler returns and ends
  // the process as it would have, so the caller still sees which it was.
  raise(signo);
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : kEndingSignals)
    sigaddset(&set, signo);
  return set;
}

}  // namespace

void guard_temporary() {
  sigset_t blocked = ending_signals();
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  for (int signo : kEndingSignals) {
    struct sigaction action;
    if (sigaction(signo, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
      continue;
    action.sa_handler = remove_temporary_and_resignal;
    // One handler at a time: a second signal waits until the first has
    // removed the file and ended the process.
    action.sa_mask = blocked;
    action.sa_flags = SA_RESETHAND;
    sigaction(signo, &action, nullptr);
  }
}

void temporary_created(const std::string& path) {
  if (!path.empty() && path.size() < sizeof pending_temporary) {
    memcpy(pending_temporary, path.c_str(), path.size() + 1);
    temporary_pending = 1;
  }
  sigset_t blocked = ending_signals();
  sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
}

void temporary_gone() {
  temporary_pending = 0;
}

void hold_signals() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace ovpack
