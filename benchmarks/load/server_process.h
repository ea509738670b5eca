// A server program the benchmark starts as a child on a loopback port, its output discarded,
// stopped at the end (and at once if the benchmark dies).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace load {

class ServerProcess {
  public:
    // Starts `program` with `arguments` and waits until 127.0.0.1:port accepts connections;
    // throws when the program ends first or does not listen within ten seconds.
    ServerProcess(const std::string& program, const std::vector<std::string>& arguments, int port);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// The most resident memory a process has had (VmHWM), in KiB; 0 when it cannot be read.
long peak_rss_kib(pid_t pid);
// The same, summed over the process and its children (nginx's master and workers).
long peak_rss_with_children_kib(pid_t pid);
// The processor time, user and system, a process and its children now running have spent.
double cpu_seconds_with_children(pid_t pid);

} // namespace load
