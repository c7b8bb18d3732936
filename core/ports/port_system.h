#pragma once
// What the operating system calls a port, and who holds it: the platform's side of explaining why
// a port could not be opened (ports/open_failure_details.h). The POSIX answers are in
// ports/posix/, the Windows ones in ports/win32/.
#include <string>
#include <vector>

// The system's name of the device behind a port name: "/dev/ttyS0" for COM1 on Linux, "\\.\COM1"
// on Windows; a network port's address as written; empty for the simulated barrier.
std::string PortSystemName(const std::string& portName);

// The programs this user can see holding the device `systemName` open, each as
// "gtkterm (process 4242)"; empty where the system does not tell.
std::vector<std::string> ProgramsUsingDevice(const std::string& systemName);
