// Where the link looks for the receiver, in the order it looks.
#pragma once

#include <string>
#include <vector>

// The device list of one pass: the serial kit's list (the entries of TOVARIS_SERIAL_PORTS when it
// is set, "lircd:PATH" and "evdev:PATH" taken as one entry; else the machine's serial ports), and
// without the variable also the machine's /dev/lirc* devices, its remotes among the input devices
// and the LIRC daemon's socket if there is one. With the variable and TOVARIS_INPUT_DEVICES, the
// remotes of that folder follow the entries.
std::vector<std::string> ReceiverDeviceList();
