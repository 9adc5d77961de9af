// What /proc says of a process's memory, for the memory benchmarks.
#pragma once

#include <string>

namespace bench {

// A field of /proc/<process>/status ("VmHWM", given in kB) in megabytes; `process` is a pid or
// "self". 0 when the field is not there.
double status_megabytes(const std::string& process, const std::string& field);

}  // namespace bench
