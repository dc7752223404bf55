// The ROM file layer and what only Windows has: device names that are no file.
#include "tests/rom/rom_file_fixture.h"

namespace zarvo {

std::vector<PathCase> platformPathCases(const fs::path&, const fs::path&) {
    std::vector<PathCase> cases;
    cases.push_back({"a device", [] { return std::string("NUL"); }, false});
    cases.push_back({"the console", [] { return std::string("CON"); }, false});
    return cases;
}

}  // namespace zarvo
