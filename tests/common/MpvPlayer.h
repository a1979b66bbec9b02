// mpv with its MPRIS plug-in (mpv-mpris), a real media player for the bridges' tests: silent
// files to play, and its command line on the session bus the environment names.
#pragma once

#include <string>
#include <vector>

namespace tovaris_test {

// The full path of `program` in PATH, or empty.
std::string FindInPath(const std::string& program);

// Where the MPRIS plug-in of mpv is installed, or empty when it is not.
std::string MprisPlugin();

// Writes a.wav and b.wav (a minute of silence each) into `folder` and returns the command line
// of mpv playing them, paused at the start of a.wav at half volume, without sound or video
// output and without the user's configuration. Empty when mpv or its plug-in is missing.
std::vector<std::string> MpvCommand(const std::string& folder);

} // namespace tovaris_test
