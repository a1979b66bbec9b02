#include "SerialPort.h"

#include <Timeout.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using BPrivate::DeadlineFor;
using BPrivate::PollTimeout;

namespace {

// Families of serial devices a real machine has. ttyS* also lists UARTs that are not fitted, so
// those are checked for a known UART type.
const char* const kDeviceFamilies[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "rfcomm"};

bool IsFamilyMember(const char* name, bool* isLegacyUart)
{
	for (const char* family : kDeviceFamilies) {
		size_t length = strlen(family);
		if (strncmp(name, family, length) != 0)
			continue;
		const char* number = name + length;
		if (*number == '\0')
			return false;
		for (const char* c = number; *c != '\0'; c++) {
			if (*c < '0' || *c > '9')
				return false;
		}
		*isLegacyUart = strcmp(family, "ttyS") == 0;
		return true;
	}
	return false;
}

// A ttyS device exists for every UART slot the driver reserved; only a fitted one has a type. The
// kernel shows it in sysfs to everyone; without sysfs the device itself is asked. A device the
// account may not open is kept, so that the user hears about the permission problem.
bool IsFittedUart(const char* name)
{
	std::string typePath = std::string("/sys/class/tty/") + name + "/type";
	int typeFile = open(typePath.c_str(), O_RDONLY | O_CLOEXEC);
	if (typeFile >= 0) {
		char text[16] = {};
		ssize_t length = read(typeFile, text, sizeof(text) - 1);
		close(typeFile);
		if (length > 0)
			return atoi(text) != PORT_UNKNOWN;
	}

	std::string devicePath = std::string("/dev/") + name;
	int device = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (device < 0)
		return errno == EACCES || errno == EPERM;
	serial_struct info = {};
	bool fitted = ioctl(device, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
	close(device);
	return fitted;
}

// Natural order: runs of digits compare by value, so ttyS2 comes before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b)
{
	size_t i = 0;
	size_t j = 0;
	while (i < a.size() && j < b.size()) {
		bool aDigit = a[i] >= '0' && a[i] <= '9';
		bool bDigit = b[j] >= '0' && b[j] <= '9';
		if (aDigit && bDigit) {
			size_t aEnd = a.find_first_not_of("0123456789", i);
			size_t bEnd = b.find_first_not_of("0123456789", j);
			if (aEnd == std::string::npos)
				aEnd = a.size();
			if (bEnd == std::string::npos)
				bEnd = b.size();
			size_t aStart = a.find_first_not_of('0', i);
			size_t bStart = b.find_first_not_of('0', j);
			aStart = std::min(aStart == std::string::npos ? aEnd : aStart, aEnd);
			bStart = std::min(bStart == std::string::npos ? bEnd : bStart, bEnd);
			std::string aNumber = a.substr(aStart, aEnd - aStart);
			std::string bNumber = b.substr(bStart, bEnd - bStart);
			if (aNumber.size() != bNumber.size())
				return aNumber.size() < bNumber.size();
			if (aNumber != bNumber)
				return aNumber < bNumber;
			i = aEnd;
			j = bEnd;
			continue;
		}
		if (a[i] != b[j])
			return a[i] < b[j];
		i++;
		j++;
	}
	return a.size() - i < b.size() - j;
}

speed_t SpeedFor(data_rate rate)
{
	switch (rate) {
		case B_0_BPS:
			return B0;
		case B_50_BPS:
			return B50;
		case B_75_BPS:
			return B75;
		case B_110_BPS:
			return B110;
		case B_134_BPS:
			return B134;
		case B_150_BPS:
			return B150;
		case B_200_BPS:
			return B200;
		case B_300_BPS:
			return B300;
		case B_600_BPS:
			return B600;
		case B_1200_BPS:
			return B1200;
		case B_1800_BPS:
			return B1800;
		case B_2400_BPS:
			return B2400;
		case B_4800_BPS:
			return B4800;
		case B_9600_BPS:
			return B9600;
		case B_19200_BPS:
			return B19200;
		case B_38400_BPS:
			return B38400;
		case B_57600_BPS:
			return B57600;
		case B_115200_BPS:
			return B115200;
		case B_230400_BPS:
			return B230400;
		// 31250 bit/s (MIDI) has no termios speed.
		case B_31250_BPS:
			break;
	}
	return (speed_t)-1;
}

status_t WaitFor(int descriptor, short events, bigtime_t timeout)
{
	bigtime_t deadline = DeadlineFor(timeout);
	for (;;) {
		bigtime_t remaining = deadline >= B_INFINITE_TIMEOUT ? B_INFINITE_TIMEOUT
															 : deadline - system_time();
		pollfd entry = {descriptor, events, 0};
		int result = poll(&entry, 1, PollTimeout(remaining));
		if (result < 0) {
			if (errno == EINTR)
				continue;
			return status_from_errno(errno);
		}
		if (result == 0) {
			if (remaining > 0 && deadline < B_INFINITE_TIMEOUT && system_time() < deadline)
				continue;
			return B_TIMED_OUT;
		}
		if ((entry.revents & events) != 0)
			return B_OK;
		if ((entry.revents & POLLNVAL) != 0)
			return B_FILE_ERROR;
		// POLLHUP or POLLERR without data: the device has gone away.
		return B_IO_ERROR;
	}
}

} // namespace

BSerialPort::BSerialPort() = default;

BSerialPort::~BSerialPort()
{
	Close();
}

status_t BSerialPort::Open(const char* portName)
{
	Close();
	if (portName == nullptr || portName[0] == '\0')
		return B_BAD_VALUE;

	// Not blocking even for the open itself: a modem port would otherwise wait for its carrier.
	int descriptor;
	do {
		descriptor = open(portName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	} while (descriptor < 0 && errno == EINTR);
	if (descriptor < 0) {
		// A ttyS or USB node whose hardware is gone is as absent as a missing node.
		if (errno == ENXIO || errno == ENODEV)
			return B_ENTRY_NOT_FOUND;
		return status_from_errno(errno);
	}
	// Success is a positive value, as on the platform, so descriptor 0 is not handed out.
	if (descriptor == 0) {
		int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
		close(descriptor);
		if (moved < 0)
			return status_from_errno(errno);
		descriptor = moved;
	}

	if (!isatty(descriptor)) {
		close(descriptor);
		return B_DEV_INVALID_IOCTL;
	}
	// The port is ours alone: the lock keeps out other programs (root included) that lock as we
	// do; TIOCEXCL keeps out every other open by an unprivileged program.
	if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
		status_t error = errno == EWOULDBLOCK ? B_BUSY : status_from_errno(errno);
		close(descriptor);
		return error;
	}
	ioctl(descriptor, TIOCEXCL);

	fDescriptor = descriptor;
	status_t status = _ApplySettings(TCSAFLUSH);
	if (status != B_OK) {
		Close();
		return status;
	}
	ClearInput();
	ClearOutput();

	// An IRman takes its power from DTR and RTS. Devices without modem lines refuse the request,
	// which is no reason to refuse the device.
	int lines = TIOCM_DTR | TIOCM_RTS;
	ioctl(fDescriptor, TIOCMBIS, &lines);
	return fDescriptor;
}

void BSerialPort::Close()
{
	if (fDescriptor < 0)
		return;
	// The terminal's exclusive flag outlives our descriptor while anyone else holds the device
	// open (the virtual receiver holds its pseudo-terminal); left set, it would refuse every later
	// open by an unprivileged account, our own next search pass included.
	ioctl(fDescriptor, TIOCNXCL);
	// close() is not retried on EINTR: on Linux the descriptor is gone either way.
	close(fDescriptor);
	fDescriptor = -1;
}

status_t BSerialPort::_ApplySettings(int when)
{
	if (fDescriptor < 0)
		return B_OK;
	speed_t speed = SpeedFor(fDataRate);
	if (speed == (speed_t)-1)
		return B_UNSUPPORTED;

	termios settings;
	if (tcgetattr(fDescriptor, &settings) != 0)
		return status_from_errno(errno);
	cfmakeraw(&settings);
	settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
	settings.c_cflag |= CLOCAL | CREAD | (fDataBits == B_DATA_BITS_7 ? CS7 : CS8);
	if (fStopBits == B_STOP_BITS_2)
		settings.c_cflag |= CSTOPB;
	if (fParity != B_NO_PARITY) {
		settings.c_cflag |= PARENB | (fParity == B_ODD_PARITY ? PARODD : 0);
		settings.c_iflag |= INPCK;
	}
	settings.c_iflag &= ~(IXON | IXOFF | IXANY);
	if ((fFlowControl & B_SOFTWARE_CONTROL) != 0)
		settings.c_iflag |= IXON | IXOFF;
	if ((fFlowControl & B_HARDWARE_CONTROL) != 0)
		settings.c_cflag |= CRTSCTS;
	// One byte completes a read; waiting is done with poll(), and O_NONBLOCK makes an empty read
	// return at once, so a read of 0 bytes can only mean a hang-up.
	settings.c_cc[VMIN] = 1;
	settings.c_cc[VTIME] = 0;
	cfsetispeed(&settings, speed);
	cfsetospeed(&settings, speed);

	int result;
	do {
		result = tcsetattr(fDescriptor, when, &settings);
	} while (result != 0 && errno == EINTR);
	return result == 0 ? B_OK : status_from_errno(errno);
}

ssize_t BSerialPort::Read(void* buffer, size_t count)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (count == 0)
		return 0;

	if (fBlocking) {
		status_t status = _WaitReadable(fTimeout);
		if (status == B_TIMED_OUT)
			return 0;
		if (status != B_OK)
			return status;
	}
	for (;;) {
		ssize_t length = read(fDescriptor, buffer, count);
		if (length > 0)
			return length;
		if (length == 0)
			return B_IO_ERROR;
		if (errno == EINTR)
			continue;
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			return 0;
		return status_from_errno(errno);
	}
}

ssize_t BSerialPort::Write(const void* buffer, size_t count)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	if (buffer == nullptr)
		return B_BAD_VALUE;

	const uint8* bytes = static_cast<const uint8*>(buffer);
	size_t written = 0;
	while (written < count) {
		ssize_t length = write(fDescriptor, bytes + written, count - written);
		if (length > 0) {
			written += length;
			continue;
		}
		if (length < 0 && errno == EINTR)
			continue;
		if (length < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
			return written > 0 ? (ssize_t)written : (ssize_t)status_from_errno(errno);
		// The output buffer is full. Not blocking, the caller gets what went out; blocking, we wait
		// for room as long as a read would wait for data.
		if (!fBlocking)
			break;
		status_t status = _WaitWritable(fTimeout);
		if (status != B_OK)
			return written > 0 ? (ssize_t)written : (ssize_t)status;
	}
	return written;
}

ssize_t BSerialPort::WaitForInput()
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	if (fBlocking) {
		status_t status = _WaitReadable(fTimeout);
		if (status == B_TIMED_OUT)
			return 0;
		if (status != B_OK)
			return status;
	}
	int waiting = 0;
	if (ioctl(fDescriptor, FIONREAD, &waiting) != 0)
		return status_from_errno(errno);
	return waiting;
}

status_t BSerialPort::_WaitReadable(bigtime_t timeout)
{
	return WaitFor(fDescriptor, POLLIN, timeout);
}

status_t BSerialPort::_WaitWritable(bigtime_t timeout)
{
	return WaitFor(fDescriptor, POLLOUT, timeout);
}

void BSerialPort::SetBlocking(bool blocking)
{
	fBlocking = blocking;
}

status_t BSerialPort::SetTimeout(bigtime_t microSeconds)
{
	if (microSeconds < 0)
		return B_BAD_VALUE;
	fTimeout = microSeconds;
	return B_OK;
}

void BSerialPort::ClearInput()
{
	if (fDescriptor >= 0)
		tcflush(fDescriptor, TCIFLUSH);
}

void BSerialPort::ClearOutput()
{
	if (fDescriptor >= 0)
		tcflush(fDescriptor, TCOFLUSH);
}

// Settings changed on an open port apply at once (TCSANOW): waiting for the output to drain could
// wait forever on a line whose flow control holds it.
status_t BSerialPort::SetDataRate(data_rate bitsPerSecond)
{
	if (SpeedFor(bitsPerSecond) == (speed_t)-1)
		return B_UNSUPPORTED;
	fDataRate = bitsPerSecond;
	return _ApplySettings(TCSANOW);
}

void BSerialPort::SetDataBits(data_bits numBits)
{
	fDataBits = numBits;
	_ApplySettings(TCSANOW);
}

void BSerialPort::SetStopBits(stop_bits numBits)
{
	fStopBits = numBits;
	_ApplySettings(TCSANOW);
}

void BSerialPort::SetParityMode(parity_mode mode)
{
	fParity = mode;
	_ApplySettings(TCSANOW);
}

void BSerialPort::SetFlowControl(uint32 mask)
{
	fFlowControl = mask;
	_ApplySettings(TCSANOW);
}

status_t BSerialPort::_SetModemLine(int line, bool asserted)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	if (ioctl(fDescriptor, asserted ? TIOCMBIS : TIOCMBIC, &line) != 0)
		return errno == EINVAL ? B_DEV_INVALID_IOCTL : status_from_errno(errno);
	return B_OK;
}

bool BSerialPort::_ModemLine(int line)
{
	int lines = 0;
	if (fDescriptor < 0 || ioctl(fDescriptor, TIOCMGET, &lines) != 0)
		return false;
	return (lines & line) != 0;
}

status_t BSerialPort::SetDTR(bool asserted)
{
	return _SetModemLine(TIOCM_DTR, asserted);
}

status_t BSerialPort::SetRTS(bool asserted)
{
	return _SetModemLine(TIOCM_RTS, asserted);
}

bool BSerialPort::IsCTS()
{
	return _ModemLine(TIOCM_CTS);
}

bool BSerialPort::IsDSR()
{
	return _ModemLine(TIOCM_DSR);
}

bool BSerialPort::IsRI()
{
	return _ModemLine(TIOCM_RI);
}

bool BSerialPort::IsDCD()
{
	return _ModemLine(TIOCM_CD);
}

void BSerialPort::_TakeDeviceList()
{
	fDevices.clear();
	fDeviceListTaken = true;

	const char* configured = getenv(TOVARIS_SERIAL_PORTS_VARIABLE);
	if (configured != nullptr) {
		std::string list = configured;
		size_t start = 0;
		while (start <= list.size()) {
			size_t end = list.find(':', start);
			if (end == std::string::npos)
				end = list.size();
			if (end > start)
				fDevices.push_back(list.substr(start, end - start));
			start = end + 1;
		}
		return;
	}

	DIR* directory = opendir("/dev");
	if (directory == nullptr)
		return;
	std::vector<std::string> names;
	while (dirent* entry = readdir(directory)) {
		bool isLegacyUart = false;
		if (!IsFamilyMember(entry->d_name, &isLegacyUart))
			continue;
		if (isLegacyUart && !IsFittedUart(entry->d_name))
			continue;
		names.push_back(entry->d_name);
	}
	closedir(directory);
	std::sort(names.begin(), names.end(), NaturalLess);
	for (const std::string& name : names)
		fDevices.push_back("/dev/" + name);
}

int32 BSerialPort::CountDevices()
{
	_TakeDeviceList();
	return (int32)fDevices.size();
}

status_t BSerialPort::GetDeviceName(int32 index, char* outName, size_t bufSize)
{
	if (index == 0 || !fDeviceListTaken)
		_TakeDeviceList();
	if (outName == nullptr)
		return B_BAD_VALUE;
	if (index < 0 || (size_t)index >= fDevices.size())
		return B_BAD_INDEX;
	const std::string& name = fDevices[index];
	if (name.size() + 1 > bufSize) {
		if (bufSize > 0)
			outName[0] = '\0';
		return B_NAME_TOO_LONG;
	}
	memcpy(outName, name.c_str(), name.size() + 1);
	return B_OK;
}
