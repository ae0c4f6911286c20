/*
 * Creates a unique folder under the system temporary directory; path_ stays empty if mkdtemp
 * fails, and then nothing is removed.
 */
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <string>

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "exemusic-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}
