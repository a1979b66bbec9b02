// Why the search finds no receiver, in words for the user: permission with the group to join, a
// device in use with the program that holds it, the kinds searched when nothing is wrong, and the
// search's report to the main window.
#include <MessageCodes.h>
#include <ReceiverDiagnosis.h>
#include <SearchReporter.h>

#include <ChildProcess.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <Looper.h>

#include <grp.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tovaris_test;

namespace {

std::string GroupOfFile(const std::string& path)
{
	struct stat info;
	if (stat(path.c_str(), &info) != 0)
		return "";
	group* owner = getgrgid(info.st_gid);
	return owner != nullptr ? owner->gr_name : "";
}

// Permission problems name the device and the group that may open it, as far as its mode tells.
TEST(ReceiverDiagnosis, PermissionDenied_NamesTheDeviceAndTheGroupToJoin)
{
	TempDir dir;
	std::string shared = dir.Write("ttyUSB0", "");
	chmod(shared.c_str(), 0660);
	std::string closed = dir.Write("ttyUSB1", "");
	chmod(closed.c_str(), 0600);
	ASSERT_FALSE(GroupOfFile(shared).empty());
	struct Case {
		SourceKind kind;
		std::string name;
		std::string status;
		std::string detailPart;
	} cases[] = {
		{SourceKind::kSerialPort, shared,
			"No permission for " + shared + " (join \"" + GroupOfFile(shared) + "\")",
			"sudo usermod -a -G " + GroupOfFile(shared) + " $USER"},
		{SourceKind::kSerialPort, closed,
			"No permission for " + closed + " (ask the administrator)",
			"ask the administrator for access"},
		// Nothing to look at: the group serial ports have on most systems.
		{SourceKind::kSerialPort, dir.File("gone"),
			"No permission for " + dir.File("gone") + " (join \"dialout\")", "dialout"},
		{SourceKind::kKernelDevice, dir.File("lirc0"), "No permission for " + dir.File("lirc0"),
			"then log in again"},
		{SourceKind::kDaemonSocket, "lircd:" + shared,
			"No permission for " + shared + " (join \"" + GroupOfFile(shared) + "\")",
			"cannot connect to the LIRC daemon at " + shared + ": permission denied."},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ReceiverDiagnosis diagnosis = DiagnoseDevice(c.kind, c.name, B_PERMISSION_DENIED);
		EXPECT_EQ(diagnosis.status, c.status);
		EXPECT_NE(diagnosis.detail.find(c.detailPart), std::string::npos) << diagnosis.detail;
	}
}

// A device in use names the program that holds it, when this account can see it.
TEST(ReceiverDiagnosis, DeviceInUse_NamesTheProgramThatHoldsIt)
{
	TempDir dir;
	std::string device = dir.Write("ttyACM0", "");
	EXPECT_EQ(DiagnoseDevice(SourceKind::kSerialPort, device, B_BUSY).status,
		device + " is in use by another program");
	ChildProcess holder({"/bin/sh", "-c", "exec 3<'" + device + "'; echo held; exec sleep 30"});
	std::string line;
	ASSERT_TRUE(holder.ReadOutputLine(&line));
	std::string expected = device + " is in use by sleep (process " + std::to_string(holder.Pid())
		+ ")";
	EXPECT_TRUE(WaitUntil([&] {
		return DiagnoseDevice(SourceKind::kSerialPort, device, B_BUSY).status == expected;
	})) << DiagnoseDevice(SourceKind::kSerialPort, device, B_BUSY).status;
	EXPECT_EQ(DiagnoseDevice(SourceKind::kSerialPort, device, B_BUSY).detail, expected + ".");
}

// The status line shows the device the user can do most about; while every device is merely
// silent or absent, it names what is searched.
TEST(ReceiverDiagnosis, SearchStatus_ShowsTheMostTellingDevice_OrWhatIsSearched)
{
	struct Case {
		std::vector<SerPortDeviceResult> pass;
		std::string status;
	} cases[] = {
		{{}, "No receiver: no serial port, lirc device, input remote or LIRC daemon"},
		{{{"/dev/ttyS0", B_OK}}, "Searching receiver (IRMAN)"},
		{{{"/dev/ttyS0", B_OK}, {"/dev/lirc0", B_ENTRY_NOT_FOUND}, {"lircd", B_ENTRY_NOT_FOUND}},
			"Searching receiver (IRMAN, /dev/lirc0, LIRC daemon)"},
		{{{"/dev/lirc1", B_UNSUPPORTED}, {"/dev/ttyS0", B_OK}},
			"/dev/lirc1 cannot decode key codes"},
		{{{"/dev/ttyS0", B_BUSY}, {"/nonexistent/ttyUSB9", B_PERMISSION_DENIED},
			 {"/dev/lirc1", B_UNSUPPORTED}},
			"No permission for /nonexistent/ttyUSB9 (join \"dialout\")"},
		{{{"lircd:/nonexistent/lircd", B_TIMED_OUT}},
			"The LIRC daemon at /nonexistent/lircd does not answer"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.status);
		EXPECT_EQ(SearchStatusText(c.pass), c.status);
	}
}

class Recorder : public BLooper {
public:
	void MessageReceived(BMessage* message) override
	{
		const char* text = nullptr;
		if (message->what == kMsgReceiverSearching
			&& message->FindString("status", &text) == B_OK) {
			std::lock_guard<std::mutex> lock(fLock);
			fTexts.push_back(text);
		}
	}

	std::vector<std::string> Texts()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fTexts;
	}

private:
	std::mutex fLock;
	std::vector<std::string> fTexts;
};

// The main window hears of a pass only when it differs from the last one told, and again after a
// receiver came and went.
TEST(SearchReporter, TellsEachChangeOnce_AndAgainAfterAReceiver)
{
	Recorder* recorder = new Recorder;
	recorder->Run();
	SearchReporter reporter;
	std::vector<SerPortDeviceResult> silent = {{"/nonexistent/ttyS0", B_OK}};
	std::vector<SerPortDeviceResult> denied = {{"/nonexistent/ttyS0", B_PERMISSION_DENIED}};
	reporter.SearchPassEnded(silent);
	reporter.SetTarget(BMessenger(recorder));
	for (const auto* pass : {&silent, &silent, &denied, &denied, &silent})
		reporter.SearchPassEnded(*pass);
	reporter.ReceiverFound("/nonexistent/ttyS0");
	reporter.ReadFailed("/nonexistent/ttyS0", B_IO_ERROR);
	reporter.SearchPassEnded(silent);
	const std::vector<std::string> expected = {"Searching receiver (IRMAN)",
		"No permission for /nonexistent/ttyS0 (join \"dialout\")", "Searching receiver (IRMAN)",
		"Searching receiver (IRMAN)"};
	EXPECT_TRUE(WaitUntil([&] { return recorder->Texts().size() >= expected.size(); }));
	EXPECT_EQ(recorder->Texts(), expected);
	if (recorder->Lock())
		recorder->Quit();
}

} // namespace
