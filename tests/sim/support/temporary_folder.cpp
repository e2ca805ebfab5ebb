/*
 * Gives each test a uniquely named folder under the system temp directory and deletes it with its
 * contents on destruction, ignoring errors.
 */
#include "support/temporary_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenmar-sim-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the created path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
