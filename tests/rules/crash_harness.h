#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Runs a piece of work in a child process that is killed with SIGKILL at a
// chosen system-call boundary, the way a crash or a power cut would stop it.
// Stepping the boundary from 1 upwards stops the work before and after each
// of its system calls in turn, so a test can look at the files after every
// possible interruption.
namespace burnbox::testing {

enum class CrashRun { Killed, Finished, NotTraceable };

// Kills the child at its `boundary`-th system-call stop (entry and exit of
// each call count separately); Finished when the work ended first.
inline CrashRun run_and_kill_at(int boundary, const std::function<void()>& work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
    ::raise(SIGSTOP);
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) return CrashRun::NotTraceable;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  int stops = 0;
  int pass_signal = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass_signal)));
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) || WIFSIGNALED(status)) return CrashRun::Finished;
    pass_signal = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_signal = WSTOPSIG(status);
      continue;
    }
    if (++stops == boundary) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return CrashRun::Killed;
    }
  }
}

}  // namespace burnbox::testing
