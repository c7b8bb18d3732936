// What the operator reads beneath the busy-or-missing box: the port's system name and the cause in
// words with the remedy. Permission notes for real device nodes as another user are checked in
// port_permission_test.sh and the first-start window test.
#include "ports/open_failure_details.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "ports/port_system.h"

namespace {
struct DetailsCase {
  const char* name;
  std::string port;
  SystemCause cause;
  std::vector<std::string> expectedLines;  // each a prefix of the text's line at that place
};
void PrintTo(const DetailsCase& c, std::ostream* os) { *os << c.name; }

SystemCause WindowsCause(std::int64_t code, const char* text) { return {SystemCause::Kind::Windows, code, text}; }

// The first line for a name the system calls otherwise ("/dev/ttyS0" here, "\\.\COM1" on Windows).
std::string PortLine(const std::string& name) {
  const std::string system = PortSystemName(name);
  return system == name ? "Порт: " + name : "Порт: " + system + " (" + name + ")";
}

class OpenFailureDetailsCases : public ::testing::TestWithParam<DetailsCase> {};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

TEST_P(OpenFailureDetailsCases, SayWhichPortAndWhy) {
  const std::vector<std::string> lines = Lines(OpenFailureDetails(GetParam().port, GetParam().cause));
  const std::vector<std::string>& expected = GetParam().expectedLines;
  ASSERT_EQ(lines.size(), expected.size()) << OpenFailureDetails(GetParam().port, GetParam().cause);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, OpenFailureDetailsCases,
    ::testing::Values(
        // A node whose rights look right now: the session still has the rights it began with.
        DetailsCase{"permission", "/nonexistent/ttyUSB0", ErrnoCause(EACCES),
                    {PortLine("/nonexistent/ttyUSB0"), "Нет прав на открытие этого порта.",
                     "Что сделать: sudo usermod -aG dialout $USER, затем выйдите из сеанса и войдите снова.",
                     "Система: " + DescribeCause(ErrnoCause(EACCES))}},
        DetailsCase{"com_name", "COM1", ErrnoCause(ENOENT),
                    {PortLine("COM1"), "Нет такого устройства", "Система: "}},
        DetailsCase{"no_hardware", "ttyS7", ErrnoCause(ENXIO), {PortLine("ttyS7"), "Нет такого устройства", "Система: "}},
        DetailsCase{"not_a_tty", "/dev/null", ErrnoCause(ENOTTY), {PortLine("/dev/null"), "Не COM-порт", "Система: "}},
        DetailsCase{"busy", "/nonexistent/ttyACM0", ErrnoCause(EBUSY),
                    {PortLine("/nonexistent/ttyACM0"), "Занят другой программой.", "Что сделать: закройте эту программу",
                     "Система: "}},
        DetailsCase{"locked", "/nonexistent/ttyACM0", ErrnoCause(EWOULDBLOCK),
                    {PortLine("/nonexistent/ttyACM0"), "Занят другой программой.", "Что сделать: ", "Система: "}},
        DetailsCase{"windows_held", "COM3", WindowsCause(5, "Access is denied."),
                    {PortLine("COM3"), "Занят другой программой.", "Что сделать: ",
                     "Система: Access is denied. (Windows error 5)"}},
        DetailsCase{"windows_missing", "COM3", WindowsCause(2, "The system cannot find the file specified."),
                    {PortLine("COM3"), "Нет такого устройства", "Система: "}},
        // A network port's errors are the network's: the system's words alone.
        DetailsCase{"network", "rfc2217://127.0.0.1:1", ErrnoCause(ECONNREFUSED),
                    {"Порт: rfc2217://127.0.0.1:1", "Система: " + DescribeCause(ErrnoCause(ECONNREFUSED))}},
        DetailsCase{"sim_refusal", "SIM", SystemCause{}, {"Порт: имитация шлагбаума"}},
        DetailsCase{"unknown_errno", "/nonexistent/ttyUSB1", ErrnoCause(EIO), {PortLine("/nonexistent/ttyUSB1"), "Система: "}},
        DetailsCase{"empty_name", "", ErrnoCause(ENOENT), {"Имя порта не задано."}}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Busy, and by whom: a process of this user holding the device open is named with its number.
TEST(OpenFailureDetails, ABusyPortNamesTheProgramHoldingIt) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  // A "sleep" whose standard input is the device: another program, as a terminal would be.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  char sleepName[] = "sleep", seconds[] = "60";
  char* argv[] = {sleepName, seconds, nullptr};
  pid_t holder = 0;
  ASSERT_EQ(posix_spawnp(&holder, "sleep", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const std::string expected = "sleep (process " + std::to_string(holder) + ")";
  // The child opens the device on its own time: look until it holds it (a bounded wait on a sign).
  std::vector<std::string> users;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    users = ProgramsUsingDevice(slave);
    if (!users.empty()) break;
  }
  EXPECT_EQ(users, std::vector<std::string>{expected});
  const std::string text = OpenFailureDetails(slave, ErrnoCause(EBUSY));
  EXPECT_NE(text.find("Занят другой программой: " + expected + "."), std::string::npos) << text;
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(master);
  EXPECT_TRUE(ProgramsUsingDevice(slave).empty()) << "this process itself is never named";
}
#endif
}  // namespace
