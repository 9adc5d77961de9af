/*
 * Scans the status text line by line and converts the first match: 2048 kB gives 2.
 */
#include "bench/support/process_status.h"

#include <fstream>

namespace bench {

double status_megabytes(const std::string& process, const std::string& field) {
  std::ifstream status("/proc/" + process + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  // Also reached when the file cannot be opened, as for an ended process.
  return 0;
}

}  // namespace bench
