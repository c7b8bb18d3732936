/*
 * Builds the --diagnose report as text and writes it to a file. SelfCheckReport reads the
 * settings' port, lists each listed non-simulated port with what opening it answers, then opens
 * the settings' port and records its line events for the watch time. WriteSelfCheckReport stores
 * the text as self-check.txt and returns an exit code with a message for the user. A settings file
 * that cannot be read does not stop the report: the reason stands in for the port.
 */
#include "self_check.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <exception>
#include <memory>

#include "command_line.h"
#include "ports/open_serial_device.h"
#include "ports/port_check.h"
#include "serial/port_names.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "settings/settings_list.h"
#include "system_ports.h"

namespace {

// The settings' port, or why there is none.
std::string SettingsPort(const std::string& settingsPath, std::string& problem) {
  // Any exception while loading, such as an unreadable file, ends up in `problem` with an empty
  // port, so the report goes on.
  try {
    SettingsList settings;
    settings.LoadSettings(settingsPath);
    return TrimBlanksAndControls(settings.GetValue(settings_key::kPort.name));
  } catch (const std::exception& error) {
    problem = error.what();
    return {};
  }
}

}  // namespace

std::string SelfCheckReport(const SelfCheckPlaces& places, std::chrono::milliseconds watch) {
  std::string report = "barrier-emulator " + ProgramVersion() + " self-check, " +
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString() + "\n";
  report += "System: " + QSysInfo::prettyProductName().toStdString() + " (" + QSysInfo::kernelType().toStdString() +
            " " + QSysInfo::kernelVersion().toStdString() + ", " + QSysInfo::currentCpuArchitecture().toStdString() +
            ")\n";
  report += "Program: " + ExecutableDirectory() + "\n";
  report += "Settings: " + places.settingsPath + "\n";
  report += "Journal: " + places.journalFolder + "\n";
  std::string problem;
  const std::string port = SettingsPort(places.settingsPath, problem);
  // An empty problem means the file was read, though the port it holds may still be empty.
  report += "Port in the settings: " + (problem.empty() ? port : "(not read: " + problem + ")") + "\n";

  // Every opening uses default line settings; the port list and the watch share this one opener.
  const DeviceOpener open = [](const std::string& name) { return OpenSerialDevice(name, LineSettings{}); };
  report += "Serial ports:\n";
  const SystemPorts ports = MakeSystemPorts();
  for (const PortSuggestion& listed : ports.list()) {
    if (IsSimulatedPortName(listed.name)) continue;
    report += "  " + listed.name + " (" + listed.description + "): " + DescribeOpening(open, listed.name) + "\n";
  }
  // An empty or simulated settings' port ends the report here, without the watch.
  if (port.empty() || IsSimulatedPortName(port)) {
    report += "Line events: none watched (the settings' port is " + (port.empty() ? "empty" : port) + ")\n";
    return report;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(watch).count();
  report += "Line events on " + port + " for " + std::to_string(seconds) + " s:\n";
  std::unique_ptr<SerialDevice> device;
  try {
    device = open(port);
  } catch (const std::exception&) {
    report += "  " + DescribeOpening(open, port) + "\n";
    return report;
  }
  const std::string notice = device->TakeNotice();
  // A non-empty notice marks the device as data only, so its modem lines are not read at the
  // start.
  if (!notice.empty()) {
    report += "  data only: " + notice + "\n";
  } else {
    try {
      report += "  at the start: " + DescribeLines(device->GetModemStatus()) + "\n";
    } catch (const std::exception& error) {
      report += std::string("  the lines cannot be read: ") + error.what() + "\n";
    }
  }
  // Elapsed time comes from the steady clock, so a change of the wall clock during the watch does
  // not affect it.
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  };
  const std::vector<std::string> lines = WatchLineEvents(*device, watch, elapsed);
  for (const std::string& line : lines) report += "  " + line + "\n";
  // A quiet watch still gets a line, so the section never stands empty.
  if (lines.empty()) report += "  (none)\n";
  return report;
}

int WriteSelfCheckReport(const std::string& report, const std::string& folder, std::string& said) {
  // An empty folder means the current directory.
  const QString folderPath = QString::fromStdString(folder.empty() ? std::string(".") : folder);
  const QString path = QDir(folderPath).absoluteFilePath(QStringLiteral("self-check.txt"));
  QFile file(path);
  // Each step must succeed in turn: making the folder, opening the file truncated in text mode,
  // writing every byte, then flushing; the first failure skips the rest.
  if (!QDir().mkpath(folderPath) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
      file.write(QByteArray::fromStdString(report)) != static_cast<qint64>(report.size()) || !file.flush()) {
    said = "The report could not be written to " + QDir::toNativeSeparators(path).toStdString() + ": " +
           file.errorString().toStdString();
    return 1;
  }
  said = "The report is in " + QDir::toNativeSeparators(path).toStdString();
  return 0;
}
