#include "VirtualReceiverProcess.h"

#include <SerialPort.h>

#include <ChildProcess.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using tovaris_test::ChildProcess;
using tovaris_test::ReadAll;
using tovaris_test::TempDir;
using tovaris_test::VirtualReceiverProcess;
using tovaris_test::WaitUntil;

namespace {

class ScopedPortList {
public:
	explicit ScopedPortList(const char* value) : fVariable(TOVARIS_SERIAL_PORTS_VARIABLE, value) {}

private:
	tovaris_test::ScopedEnv fVariable;
};

} // namespace

TEST(SerialPortDeviceList, ConfiguredList_IsTakenInOrderWithoutEmptyEntries)
{
	ScopedPortList list("/dev/a::/dev/b:/dev/c:");
	BSerialPort port;
	ASSERT_EQ(port.CountDevices(), 3);
	char name[B_OS_NAME_LENGTH];
	const char* expected[] = {"/dev/a", "/dev/b", "/dev/c"};
	for (int32 i = 0; i < 3; i++) {
		ASSERT_EQ(port.GetDeviceName(i, name), B_OK);
		EXPECT_STREQ(name, expected[i]);
	}
	EXPECT_EQ(port.GetDeviceName(3, name), B_BAD_INDEX);
	EXPECT_EQ(port.GetDeviceName(-1, name), B_BAD_INDEX);
}

TEST(SerialPortDeviceList, SetButEmpty_IsAnEmptyList)
{
	ScopedPortList list("");
	BSerialPort port;
	char name[B_OS_NAME_LENGTH];
	EXPECT_EQ(port.CountDevices(), 0);
	EXPECT_EQ(port.GetDeviceName(0, name), B_BAD_INDEX);
}

TEST(SerialPortDeviceList, NameLongerThanTheBuffer_IsRefusedWithAnEmptyBuffer)
{
	ScopedPortList list("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1234567-if00-port0:/dev/x");
	BSerialPort port;
	char name[B_OS_NAME_LENGTH] = "untouched";
	EXPECT_EQ(port.GetDeviceName(0, name, sizeof(name)), B_NAME_TOO_LONG);
	EXPECT_STREQ(name, "");
	EXPECT_EQ(port.GetDeviceName(1, name, sizeof(name)), B_OK);
	EXPECT_STREQ(name, "/dev/x");
	char big[256];
	EXPECT_EQ(port.GetDeviceName(0, big, sizeof(big)), B_OK);
}

TEST(SerialPortDeviceList, IndexZero_TakesTheListAfresh)
{
	BSerialPort port;
	char name[B_OS_NAME_LENGTH];
	{
		ScopedPortList list("/dev/first");
		ASSERT_EQ(port.GetDeviceName(0, name), B_OK);
		EXPECT_STREQ(name, "/dev/first");
	}
	ScopedPortList list("/dev/second:/dev/third");
	// Index 1 still reads the list taken at index 0.
	EXPECT_EQ(port.GetDeviceName(1, name), B_BAD_INDEX);
	ASSERT_EQ(port.GetDeviceName(0, name), B_OK);
	EXPECT_STREQ(name, "/dev/second");
	ASSERT_EQ(port.GetDeviceName(1, name), B_OK);
	EXPECT_STREQ(name, "/dev/third");
}

TEST(SerialPortDeviceList, MachineList_HoldsOnlySerialCharacterDevicesInNaturalOrder)
{
	ScopedPortList list(nullptr);
	BSerialPort port;
	int32 count = port.CountDevices();
	std::string previous;
	for (int32 i = 0; i < count; i++) {
		char name[256];
		ASSERT_EQ(port.GetDeviceName(i, name, sizeof(name)), B_OK);
		std::string path = name;
		bool family = false;
		for (const char* prefix :
			{"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyAMA", "/dev/rfcomm"})
			family = family || path.rfind(prefix, 0) == 0;
		EXPECT_TRUE(family) << path;
		struct stat info;
		ASSERT_EQ(stat(name, &info), 0) << path;
		EXPECT_TRUE(S_ISCHR(info.st_mode)) << path;
		if (!previous.empty() && previous.substr(0, 9) == path.substr(0, 9)
			&& previous.size() == path.size()) {
			EXPECT_LT(previous, path);
		}
		previous = path;
	}
}

TEST(SerialPortOpen, MissingDevice_IsNotFound)
{
	BSerialPort port;
	EXPECT_EQ(port.Open("/dev/tovaris-no-such-device"), B_ENTRY_NOT_FOUND);
	EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPortOpen, RegularFile_IsRefusedAsNoTerminal)
{
	TempDir folder;
	std::string file = folder.Write("not-a-port", "OK");
	BSerialPort port;
	EXPECT_EQ(port.Open(file.c_str()), B_DEV_INVALID_IOCTL);
	EXPECT_FALSE(port.IsOpen());
	EXPECT_LT(port.Open(folder.Path().c_str()), 0);
	EXPECT_LT(port.Open(""), 0);
	EXPECT_LT(port.Open(nullptr), 0);
}

TEST(SerialPortOpen, PseudoTerminal_OpensPositiveAndIsExclusive)
{
	VirtualReceiverProcess receiver;
	ASSERT_FALSE(receiver.Device().empty());
	BSerialPort first;
	EXPECT_GT(first.Open(receiver.Device().c_str()), 0);
	EXPECT_TRUE(first.IsOpen());

	BSerialPort second;
	EXPECT_EQ(second.Open(receiver.Device().c_str()), B_BUSY);

	first.Close();
	EXPECT_FALSE(first.IsOpen());
	EXPECT_GT(second.Open(receiver.Device().c_str()), 0);
}

// Exclusive while open, and open to everyone again once closed, though the virtual receiver
// still holds the device. Root passes over a terminal's exclusive flag, so the opens are made by
// an unprivileged account.
TEST(SerialPortOpen, ClosedPort_CanBeOpenedAgainByAnUnprivilegedAccount)
{
	VirtualReceiverProcess receiver;
	const std::string device = receiver.Device();
	ASSERT_FALSE(device.empty());
	auto opens = [&device]() -> int {
		BSerialPort first;
		if (first.Open(device.c_str()) <= 0)
			return 1;
		BSerialPort second;
		if (second.Open(device.c_str()) != B_BUSY)
			return 2;
		first.Close();
		if (second.Open(device.c_str()) <= 0)
			return 3;
		// As the search does on its next pass: the same object opens the same device again.
		if (second.Open(device.c_str()) <= 0)
			return 4;
		return 0;
	};
	if (geteuid() != 0) {
		EXPECT_EQ(opens(), 0);
		return;
	}
	ASSERT_EQ(chown(device.c_str(), 65534, 65534), 0);
	ChildProcess child(opens, {.userId = 65534});
	EXPECT_EQ(child.WaitForExit(), 0);
}

TEST(SerialPortOpen, NoModemLines_IsNoReasonToRefuse)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	// A pseudo-terminal has no DTR or RTS; asking for them fails without harm.
	EXPECT_NE(port.SetDTR(true), B_OK);
	EXPECT_NE(port.SetRTS(false), B_OK);
	EXPECT_FALSE(port.IsCTS());
	EXPECT_TRUE(port.IsOpen());
}

TEST(SerialPortOpen, SecondOpen_ClosesTheFirstDevice)
{
	VirtualReceiverProcess one;
	VirtualReceiverProcess two;
	BSerialPort port;
	ASSERT_GT(port.Open(one.Device().c_str()), 0);
	ASSERT_GT(port.Open(two.Device().c_str()), 0);
	BSerialPort other;
	EXPECT_GT(other.Open(one.Device().c_str()), 0);
}

TEST(SerialPortOpen, WithoutPermission_IsReportedApartFromAbsence)
{
	VirtualReceiverProcess receiver;
	ASSERT_FALSE(receiver.Device().empty());
	const std::string device = receiver.Device();
	ASSERT_EQ(chmod(device.c_str(), 0600), 0);
	if (geteuid() != 0) {
		// Our own pseudo-terminal: without any permission bits even its owner may not open it.
		ASSERT_EQ(chmod(device.c_str(), 0), 0);
		BSerialPort port;
		EXPECT_EQ(port.Open(device.c_str()), B_PERMISSION_DENIED);
		return;
	}
	// Root opens everything; an unprivileged account tries instead, in a child process that does
	// nothing but the open.
	ChildProcess child(
		[&] {
			BSerialPort port;
			status_t status = port.Open(device.c_str());
			return status == B_PERMISSION_DENIED ? 0 : status > 0 ? 11 : 12;
		},
		{.userId = 65534});
	EXPECT_EQ(child.WaitForExit(), 0);
}

TEST(SerialPortSettings, OpenSetsRawModeAndTheLineSettings)
{
	VirtualReceiverProcess receiver;
	// Opened before the port takes it exclusively, to look at the settings it makes.
	int observer = open(receiver.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
	ASSERT_GE(observer, 0);
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	ASSERT_EQ(port.SetDataRate(B_9600_BPS), B_OK);
	port.SetDataBits(B_DATA_BITS_8);
	port.SetStopBits(B_STOP_BITS_1);
	port.SetParityMode(B_NO_PARITY);
	port.SetFlowControl(0);

	termios settings;
	ASSERT_EQ(tcgetattr(observer, &settings), 0);
	EXPECT_EQ(cfgetospeed(&settings), (speed_t)B9600);
	EXPECT_EQ(settings.c_cflag & CSIZE, (tcflag_t)CS8);
	EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
	EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
	EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
	EXPECT_EQ(settings.c_iflag & (IXON | ICRNL), 0u);
	EXPECT_EQ(settings.c_oflag & OPOST, 0u);

	// A pseudo-terminal keeps 8 data bits without parity whatever it is told; the stop bits and
	// the flow control show that a change reaches an open device.
	port.SetStopBits(B_STOP_BITS_2);
	port.SetFlowControl(B_HARDWARE_CONTROL);
	ASSERT_EQ(tcgetattr(observer, &settings), 0);
	EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
	EXPECT_NE(settings.c_cflag & CRTSCTS, 0u);
	EXPECT_EQ(port.StopBits(), B_STOP_BITS_2);
	EXPECT_EQ(port.FlowControl(), (uint32)B_HARDWARE_CONTROL);

	EXPECT_EQ(port.SetDataRate(B_31250_BPS), B_UNSUPPORTED);
	EXPECT_EQ(port.DataRate(), B_9600_BPS);
	close(observer);
}

TEST(SerialPortReadWrite, BytesPassUntranslatedBothWays)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(false);

	// Carriage return, ^C, ^S, ^Q, DEL, NUL and a high byte: all would be eaten or changed by a
	// terminal not in raw mode.
	ASSERT_EQ(receiver.Command("raw 0d 03 13 11 7f 00 ff 0a"), "ok");
	EXPECT_EQ(ReadAll(port, 8), std::string("\r\x03\x13\x11\x7f\x00\xff\n", 8));

	ASSERT_EQ(port.Write("I", 1), 1);
	ASSERT_EQ(port.Write("R", 1), 1);
	EXPECT_EQ(ReadAll(port, 2), "OK");
	EXPECT_EQ(receiver.Number("probes"), 1);
}

TEST(SerialPortReadWrite, NonBlockingReadOfNothing_ReturnsZeroAtOnce)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(false);
	port.SetTimeout(B_INFINITE_TIMEOUT);
	char buffer[8];
	EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);
	EXPECT_EQ(port.WaitForInput(), 0);
}

TEST(SerialPortReadWrite, BlockingRead_WaitsForTheTimeoutThenReturnsZero)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(true);
	ASSERT_EQ(port.SetTimeout(100000), B_OK);
	EXPECT_EQ(port.SetTimeout(-1), B_BAD_VALUE);
	char buffer[8];
	bigtime_t start = system_time();
	EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);
	EXPECT_GE(system_time() - start, 100000);

	ASSERT_EQ(receiver.Command("raw 41 42 43"), "ok");
	ASSERT_EQ(port.SetTimeout(5000000), B_OK);
	std::string bytes = ReadAll(port, 3);
	EXPECT_EQ(bytes, "ABC");
}

TEST(SerialPortReadWrite, HungUpDevice_ReadsAsAnErrorNotAsSilence)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	ASSERT_EQ(receiver.Command("hangup"), "ok");
	char buffer[8];
	port.SetBlocking(false);
	EXPECT_EQ(port.Read(buffer, sizeof(buffer)), B_IO_ERROR);
	// Blocking with a long time-out, it must not wait for data that cannot come.
	port.SetBlocking(true);
	port.SetTimeout(30000000);
	bigtime_t start = system_time();
	EXPECT_EQ(port.Read(buffer, sizeof(buffer)), B_IO_ERROR);
	EXPECT_LT(system_time() - start, 10000000);
	EXPECT_LT(port.Write("I", 1), 0);
}

TEST(SerialPortReadWrite, ClearInput_DropsWhatWaits)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(false);
	ASSERT_EQ(receiver.Command("raw 01 02 03"), "ok");
	ASSERT_TRUE(WaitUntil([&] { return port.WaitForInput() == 3; }));
	port.ClearInput();
	EXPECT_EQ(port.WaitForInput(), 0);
}

TEST(SerialPortReadWrite, ClosedPort_RefusesReadAndWrite)
{
	BSerialPort port;
	char buffer[4];
	EXPECT_LT(port.Read(buffer, sizeof(buffer)), 0);
	EXPECT_LT(port.Write("x", 1), 0);
	EXPECT_LT(port.WaitForInput(), 0);
}
