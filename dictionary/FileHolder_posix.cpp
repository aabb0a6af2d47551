/*
 * Names the programs holding locks on a file by matching its device and inode against the lines of
 * /proc/locks, then reading each holder's name from /proc/<process>/comm. A failed stat, or any
 * exception while reading, yields "".
 */
#include "dictionary/FileHolder.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace glidra {

std::string FileHolder(const std::string& fileName) noexcept {
  try {
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0) return "";
    // Lines of /proc/locks: "1: FLOCK  ADVISORY  READ 4242 08:01:1234 0 EOF", the device's
    // numbers in hexadecimal; waiting locks carry "->" after the number.
    char device[64];
    // Device 8:1 and inode 1234 give "08:01:1234", the form /proc/locks uses for the file.
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::set<long> processes;
    for (std::string line; std::getline(locks, line);) {
      std::istringstream fields(line);
      std::string number, kind, advisory, access, file;
      long process = 0;
      // A waiting lock has "->" in the second field, so only granted locks are named.
      if (!(fields >> number >> kind) || kind == "->") continue;
      if (!(fields >> advisory >> access >> process >> file)) continue;
      if (file == device && process > 0) processes.insert(process);
    }
    std::string holders;
    for (const long process : processes) {
      std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
      std::string name;
      // A process that has exited since, or has an empty comm, is listed as "a program".
      if (!std::getline(comm, name) || name.empty()) name = "a program";
      holders +=
          (holders.empty() ? "" : ", ") + name + " (process " + std::to_string(process) + ")";
    }
    return holders;
  } catch (...) {
    return "";
  }
}

} // namespace glidra
