/*
 * Builds the message shown when a port fails to open, in Russian. It starts with a line naming the
 * port, as the user wrote it and as the system knows it. Next comes an explanation chosen from the
 * system cause's code, errno or Windows, for ports that are not network ports. Last comes the
 * system's own description whenever the cause is known.
 */
#include "ports/open_failure_details.h"

#include <cerrno>

#include "ports/port_access.h"
#include "ports/port_system.h"
#include "serial/network/network_port_name.h"
#include "serial/port_names.h"
#include "sim/sim_port_name.h"

namespace {
// Windows system error codes the open of a COM port meets.
constexpr std::int64_t kWindowsFileNotFound = 2;
constexpr std::int64_t kWindowsPathNotFound = 3;
constexpr std::int64_t kWindowsAccessDenied = 5;
constexpr std::int64_t kWindowsSharingViolation = 32;

// Names each program that holds the device, comma separated: two programs give ": a, b".
std::string InUseText(const std::string& systemName) {
  std::string text = "Занят другой программой";
  const std::vector<std::string> users = ProgramsUsingDevice(systemName);
  for (std::size_t i = 0; i < users.size(); ++i) text += (i == 0 ? ": " : ", ") + users[i];
  return text + ".\nЧто сделать: закройте эту программу или выберите другой порт.";
}

std::string NoPermissionText(const std::string& systemName) {
  // Uses the node's ownership text when rights on the node explain the refusal.
  const std::string problem = PortAccessProblem(systemName);
  if (!problem.empty()) return problem;
  // The node's rights look right now (a group joined since login, or a rule applied since): the
  // running session still has the old rights.
  return "Нет прав на открытие этого порта.\n"
         "Что сделать: sudo usermod -aG dialout $USER, затем выйдите из сеанса и войдите снова.";
}

const char* kNoSuchDevice = "Нет такого устройства: на это имя никто не отвечает (адаптер отключён или имя набрано с ошибкой).";
const char* kNotSerial = "Не COM-порт: под этим именем нет последовательного порта.";

// Codes not listed give an empty reason, so only the system's description follows the port line.
std::string ErrnoReason(const std::string& systemName, std::int64_t code) {
  switch (code) {
    case EACCES:
    case EPERM:
      return NoPermissionText(systemName);
    case EBUSY:
    case EWOULDBLOCK:
      return InUseText(systemName);
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return kNoSuchDevice;
    case ENOTTY:
    case EISDIR:
    case ENOTDIR:
    case EINVAL:
      return kNotSerial;
    default:
      return {};
  }
}

std::string WindowsReason(const std::string& systemName, std::int64_t code) {
  switch (code) {
    case kWindowsAccessDenied:  // Windows opens COM ports exclusively: denied means held
    case kWindowsSharingViolation:
      return InUseText(systemName);
    case kWindowsFileNotFound:
    case kWindowsPathNotFound:
      return kNoSuchDevice;
    default:
      return {};
  }
}
}  // namespace

std::string OpenFailureDetails(const std::string& portName, const SystemCause& cause) {
  // With no name there is nothing to look up, so only this single line is returned.
  if (portName.empty()) return "Имя порта не задано.";
  const std::string systemName = PortSystemName(portName);
  std::string text = "Порт: ";
  if (IsSimulatedPortName(portName)) {
    text += "имитация шлагбаума";
    std::string problem;
    // A simulated name that does not parse also shows what is wrong with it.
    if (!ParseSimPortName(portName, &problem)) text += "\nВ имени: " + problem;
  } else if (systemName.empty() || systemName == portName) {
    text += portName;
  } else {
    text += systemName + " (" + portName + ")";
  }
  // A network port's errors are the network's: the system's words say it best.
  std::string reason;
  if (!IsNetworkPortName(portName)) {
    if (cause.kind == SystemCause::Kind::Errno) reason = ErrnoReason(systemName, cause.code);
    if (cause.kind == SystemCause::Kind::Windows) reason = WindowsReason(systemName, cause.code);
  }
  if (!reason.empty()) text += "\n" + reason;
  // The system line is added even when a reason was found, so the raw cause stays visible.
  if (cause.Known()) text += "\nСистема: " + DescribeCause(cause);
  return text;
}
