// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// Maps a Windows path, relative to the current directory ("data\\stdconfig\\engine.ini"), onto
// this file system. Backslashes and slashes both separate folders. Installations copied from
// Windows often differ in case ("Data" against "data"), so each component is taken as written
// when it exists, and otherwise matched ignoring ASCII case among the entries of its folder (the
// first match in byte order wins). A component that matches nothing is kept as written, and so
// are the components after it, so the result can name a file that is yet to be created.
std::string MapWindowsPath(const std::string& windowsPath);

} // namespace platform
