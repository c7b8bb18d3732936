#pragma once
// Starts a real RFC 2217 server for a test (a script in peers/) and ends it: the script prints
// one line of KEY=VALUE words (a value may be quoted), including PIDS="..." for processes it
// leaves running, or the server itself stays in the foreground and is ended by its PID.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

class PeerProcess {
 public:
  // Runs `command` with /bin/sh; reads its first line of output.
  explicit PeerProcess(const std::string& command) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    Parse(line);
  }

  ~PeerProcess() {
    for (const pid_t pid : pids_) kill(pid, SIGTERM);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string Get(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
  }

 private:
  void Parse(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      const std::size_t equals = line.find('=', i);
      if (equals == std::string::npos) break;
      const std::string key = line.substr(i, equals - i);
      std::string value;
      i = equals + 1;
      if (i < line.size() && line[i] == '"') {
        const std::size_t end = line.find('"', i + 1);
        value = line.substr(i + 1, end - i - 1);
        i = end == std::string::npos ? line.size() : end + 1;
      } else {
        const std::size_t end = line.find(' ', i);
        value = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? line.size() : end;
      }
      values_[key] = value;
    }
    std::istringstream pids(Get("PIDS"));
    for (pid_t pid; pids >> pid;) pids_.push_back(pid);
  }

  pid_t pid_ = -1;
  std::map<std::string, std::string> values_;
  std::vector<pid_t> pids_;
};
