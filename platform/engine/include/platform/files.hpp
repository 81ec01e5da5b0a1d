#pragma once
// Files of the world folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Replaces a file by one holding text: writes "<file>.tmp", flushes it to the disk, renames it
// over the file and flushes the folder, so that a crash or a power loss leaves the old file or
// the new one, never an empty or cut one. Returns "" on success, otherwise why it failed; a
// failure before the rename leaves the old file as it was and removes the temporary file.
std::string replace_file(const std::filesystem::path& file, std::string_view text);

}  // namespace platform
