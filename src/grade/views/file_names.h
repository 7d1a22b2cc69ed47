#pragma once

#include <string>
#include <vector>

namespace vacuum::grade {

// File names made from submissions' names, for the pages written per
// submission: a name may hold blanks, accents and anything else a file or
// folder name may, which a link, a mail or another file system may not take.

// Returns, for each name, a file name stem of ASCII letters, digits, "-" and
// "_" only, never empty nor starting with "-": the name itself when it is
// one already, else the name with each other byte made "_", then "-" and
// eight hex digits of the name's hash. Two names whose stems would be equal
// but for case (as a file system that ignores case would take them) both get
// the hash. So the stems are unique, and a name's stem is the same on every
// grading of the same names.
std::vector<std::string> fileStems(const std::vector<std::string>& names);

}  // namespace vacuum::grade
