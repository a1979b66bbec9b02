/*
 * Checks the source that reads key presses from a daemon over a Unix socket, from connecting to
 * losing it. A fake daemon, or one end of a socket pair, plays the peer and sends chosen bytes;
 * the tests then call Wait, which appends the codes it decoded to a list and returns an error once
 * the connection is lost. Connecting means asking for the version and getting a well-formed reply,
 * so both the ways this fails and the keys that arrive around the reply are covered. Codes are
 * compared with fingerprints made from remote and button, not with the number at the start of a
 * key line.
 */
#include <DaemonSource.h>
#include <KeyNames.h>

#include <ChildProcess.h>
#include <FakeLircd.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tovaris_test;

namespace {

// A key line holds a hexadecimal code, a hexadecimal repeat count, the button and the remote. The
// fingerprint below takes the last two in the opposite order, remote first.
const std::string kUpLine = "000000037ff07bef 00 KEY_UP myremote\n";
const std::string kDownLine = "000000037ff07bee 00 KEY_DOWN myremote\n";
const KeyCode kUp = DaemonFingerprint("myremote", "KEY_UP");
const KeyCode kDown = DaemonFingerprint("myremote", "KEY_DOWN");

const std::chrono::seconds kDeadline(5);

// Waits until `count` codes have come, the source is lost or the deadline passes.
status_t CollectCodes(KeySource* source, size_t count, std::vector<KeyCode>* codes)
{
	// Codes are appended to the list, so those from earlier calls count towards the number wanted.
	// Running out of time gives B_OK as well, which is why callers compare the codes and not just
	// the status.
	auto deadline = std::chrono::steady_clock::now() + kDeadline;
	while (codes->size() < count && std::chrono::steady_clock::now() < deadline) {
		// Waits are cut into slices of 100000 microseconds, a tenth of a second, so that the
		// deadline is looked at even when nothing arrives.
		if (status_t status = source->Wait(100000, codes); status != B_OK)
			return status;
	}
	return B_OK;
}

// Waits until the source is lost or the deadline passes; B_OK in the latter case.
status_t WaitForLoss(KeySource* source, std::vector<KeyCode>* codes)
{
	// No list reaches SIZE_MAX codes, so only a loss or the deadline ends the loop.
	return CollectCodes(source, SIZE_MAX, codes);
}

// The socket a daemon that was killed leaves behind: nothing listens on it any more.
void LeaveSocketBehind(const std::string& path)
{
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	// Copies the terminating zero too. The path has to fit into sun_path, which is not checked
	// here.
	memcpy(address.sun_path, path.c_str(), path.size() + 1);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(fd, 0);
	// Binding creates the socket file, and closing the descriptor does not remove it. As listen
	// was never called, a connection to it is refused.
	EXPECT_EQ(bind(fd, (const sockaddr*)&address, sizeof(address)), 0);
	close(fd);
}

class DaemonSourceTest : public testing::Test {
protected:
	std::string SocketPath() const { return fFolder.File("lircd"); }

	// A daemon at SocketPath(), and the source connected to it.
	status_t Connect(FakeLircdOptions options = {})
	{
		// The daemon has to exist before the source connects, as the path would otherwise lead
		// nowhere.
		fDaemon = std::make_unique<FakeLircd>(SocketPath(), std::move(options));
		return ConnectDaemonSource(SocketPath().c_str(), &fSource);
	}

	// Members are destroyed from the last to the first: the source lets go of its connection, then
	// the daemon ends, and the folder with the socket goes last.
	TempDir fFolder;
	std::unique_ptr<FakeLircd> fDaemon;
	std::unique_ptr<KeySource> fSource;
};

} // namespace

TEST(DaemonFingerprintTest, IsTheTopOfTheHashOfRemoteAndButton)
{
	// FNV-1a 64 of "<remote> <button>", worked out apart from the code under test.
	const struct {
		const char* remote;
		const char* button;
		uint64 hash;
	} cases[] = {
		{"myremote", "KEY_UP", 0xa2f362920ad80952ULL},
		{"myremote", "KEY_DOWN", 0xf037f93493123813ULL},
		{"KEY_UP", "myremote", 0xa6f75d574b95b884ULL},
		{"MyRemote", "KEY_UP", 0x0cd45973b2bc2492ULL},
		{"tv", "1", 0x7ce81cef63fd81e4ULL},
	};
	std::set<KeyCode> distinct;
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.remote) + " " + c.button);
		KeyCode expected;
		// Takes the hash from its highest byte down, by shifts of 56, 48 and so on. For a six-byte
		// code, 0xa2f362920ad80952 gives a2 f3 62 92 0a d8, and the lowest two bytes are left out.
		for (size_t i = 0; i < expected.size(); i++)
			expected[i] = (uchar)(c.hash >> (56 - 8 * i));
		KeyCode code = DaemonFingerprint(c.remote, c.button);
		EXPECT_EQ(code, expected);
		distinct.insert(code);
	}
	EXPECT_EQ(distinct.size(), std::size(cases));
}

TEST(ConnectDaemonSourceTest, SaysWhyAPathHasNoDaemon)
{
	TempDir folder;
	std::string leftBehind = folder.File("dead");
	LeaveSocketBehind(leftBehind);
	// A missing file or folder, a path too long for a socket address, and a file nobody answers on
	// give three different errors, so a caller can tell them apart. The long case exceeds the
	// limit by its last name alone.
	const struct {
		const char* name;
		std::string path;
		status_t expected;
	} cases[] = {
		{"nothing there", folder.File("lircd"), B_ENTRY_NOT_FOUND},
		{"no such folder", folder.File("run/lircd"), B_ENTRY_NOT_FOUND},
		{"too long", folder.Path() + "/" + std::string(120, 'x'), B_NAME_TOO_LONG},
		{"a plain file", folder.Write("file", "BEGIN\n"), B_ERROR},
		{"a dead daemon's socket", leftBehind, B_ERROR},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<KeySource> source;
		EXPECT_EQ(ConnectDaemonSource(c.path.c_str(), &source), c.expected);
		EXPECT_EQ(source, nullptr);
	}
}

TEST(ConnectDaemonSourceTest, SaysWhyAPeerIsNoDaemon)
{
	const struct {
		const char* name;
		FakeLircdOptions options;
		status_t expected;
	} cases[] = {
		{"never answers", {.versionAnswer = ""}, B_TIMED_OUT},
		{"hangs up at once", {.closeOnAccept = true}, B_ERROR},
		{"another protocol", {.versionAnswer = "HTTP/1.0 400 Bad Request\r\n\r\n"}, B_BAD_REPLY},
		{"a malformed reply", {.versionAnswer = "BEGIN\nVERSION\nMAYBE\nEND\n"}, B_BAD_REPLY},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Every case gets its own folder, so no socket from the previous peer is in the way. It is
		// declared before the peer and therefore removed after it.
		TempDir folder;
		FakeLircd peer(folder.File("lircd"), c.options);
		std::unique_ptr<KeySource> source;
		EXPECT_EQ(ConnectDaemonSource(folder.File("lircd").c_str(), &source), c.expected);
		EXPECT_EQ(source, nullptr);
	}
}

TEST(ConnectDaemonSourceTest, SaysWhenTheSocketIsNotForThisUser)
{
	TempDir folder;
	FakeLircd daemon(folder.File("lircd"));
	// Connecting to a Unix socket needs write permission on its file, and mode 0 takes that away
	// from its owner too.
	ASSERT_EQ(chmod(folder.File("lircd").c_str(), 0), 0);
	// Root may connect to any socket: as root, another account tries.
	tovaris_test::ChildOptions options;
	if (geteuid() == 0)
		options.userId = 65534;
	std::string path = folder.File("lircd");
	// The attempt runs in a child process, so the change of user does not touch the test itself.
	// The verdict comes back as the exit code, because a failed expectation in the child would not
	// be counted here.
	tovaris_test::ChildProcess child(
		[&] {
			std::unique_ptr<KeySource> source;
			status_t status = ConnectDaemonSource(path.c_str(), &source);
			return status == B_PERMISSION_DENIED && source == nullptr ? 0 : 1;
		},
		options);
	EXPECT_EQ(child.WaitForExit(), 0);
}

TEST(ConnectDaemonSocketTest, ChecksAConnectedSocketAsAPathIsChecked)
{
	int ends[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
	const std::string stream = kFakeLircdVersionReply + kUpLine;
	// The reply is written before anyone has asked. It waits in the socket's buffer, so one thread
	// can play both sides.
	ASSERT_EQ(write(ends[1], stream.data(), stream.size()), (ssize_t)stream.size());
	// Only the sending direction is shut. The source meets the end of the stream behind these
	// bytes, while the question it sends can still be read from this end.
	ASSERT_EQ(shutdown(ends[1], SHUT_WR), 0);
	std::unique_ptr<KeySource> source;
	ASSERT_EQ(ConnectDaemonSocket(ends[0], &source), B_OK);
	ASSERT_NE(source, nullptr);
	char asked[16] = {};
	EXPECT_EQ(read(ends[1], asked, sizeof(asked) - 1), 8);
	EXPECT_STREQ(asked, "VERSION\n");

	std::vector<KeyCode> codes;
	// The loss is reported, yet the key that came before it is handed over as well.
	EXPECT_EQ(WaitForLoss(source.get(), &codes), B_ERROR);
	EXPECT_EQ(codes, std::vector<KeyCode>{kUp});
	// The daemon's name of the button is the key's name.
	EXPECT_EQ(KeyNameOf(kUp.data()), "KEY_UP");
	close(ends[1]);
}

TEST(ConnectDaemonSocketTest, ClosesTheSocketOfAPeerThatDoesNotAnswerInTime)
{
	int ends[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
	std::unique_ptr<KeySource> source;
	// With a timeout of 0 there is no time for an answer, so the test needs no waiting. The
	// question has been sent all the same, as the first read below shows.
	EXPECT_EQ(ConnectDaemonSocket(ends[0], &source, 0), B_TIMED_OUT);
	EXPECT_EQ(source, nullptr);
	// Closed: the peer sees the end of the stream after the question.
	char asked[16];
	EXPECT_EQ(read(ends[1], asked, sizeof(asked)), 8);
	EXPECT_EQ(read(ends[1], asked, sizeof(asked)), 0);
	close(ends[1]);
}

TEST(ConnectDaemonSocketTest, RefusesNoSocketAndNoPlaceForTheSource)
{
	std::unique_ptr<KeySource> source;
	EXPECT_EQ(ConnectDaemonSocket(-1, &source), B_BAD_VALUE);
	int ends[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
	// The socket changes hands even when the call is refused: the read below returns 0, the end of
	// the stream, so it was closed and no question was sent.
	EXPECT_EQ(ConnectDaemonSocket(ends[0], nullptr), B_BAD_VALUE);
	char byte;
	EXPECT_EQ(read(ends[1], &byte, 1), 0);
	close(ends[1]);
}

TEST_F(DaemonSourceTest, HandsOverKeysThatCameWithTheReply)
{
	// One key comes before the version reply and one after, with an unrelated message between
	// them. Looking for the reply must skip that message and lose neither key.
	std::string answer = kUpLine + "BEGIN\nSIGHUP\nEND\n" + kFakeLircdVersionReply + kDownLine;
	ASSERT_EQ(Connect({.versionAnswer = answer}), B_OK);
	std::vector<KeyCode> codes;
	EXPECT_EQ(CollectCodes(fSource.get(), 2, &codes), B_OK);
	EXPECT_EQ(codes, (std::vector<KeyCode>{kUp, kDown}));
}

TEST_F(DaemonSourceTest, HandsOverEarlyKeysEvenWhenTheDaemonLeftRightAway)
{
	ASSERT_EQ(Connect({.versionAnswer = kFakeLircdVersionReply + kUpLine}), B_OK);
	fDaemon->DropClients();
	std::vector<KeyCode> codes;
	// An endless timeout must not block here, because there is a key to hand over and a closed
	// connection to report. The codes count even though the status is an error.
	EXPECT_EQ(fSource->Wait(B_INFINITE_TIMEOUT, &codes), B_ERROR);
	EXPECT_EQ(codes, std::vector<KeyCode>{kUp});
}

TEST_F(DaemonSourceTest, DecodesKeyLinesInOrderRepeatsIncluded)
{
	ASSERT_EQ(Connect(), B_OK);
	// The repeat counts are hexadecimal, as 1a shows, and each repeat is a key of its own. The
	// last line has a short code, tabs and extra spaces, and a carriage return before its newline,
	// and is still a key.
	ASSERT_EQ(fDaemon->Send(kUpLine + "000000037ff07bef 01 KEY_UP myremote\n"
				  + "000000037ff07bef 1a KEY_UP myremote\n" + "0000000000000001 00 KEY_POWER tv\n"
				  + "  2\t00   KEY_1  tv \r\n"),
		1);
	std::vector<KeyCode> codes;
	EXPECT_EQ(CollectCodes(fSource.get(), 5, &codes), B_OK);
	KeyCode power = DaemonFingerprint("tv", "KEY_POWER");
	KeyCode one = DaemonFingerprint("tv", "KEY_1");
	EXPECT_EQ(codes, (std::vector<KeyCode>{kUp, kUp, kUp, power, one}));
}

TEST_F(DaemonSourceTest, SkipsRepliesAndLinesThatAreNoKeys)
{
	// The second entry hides a proper key line inside a reply's data, where it must not count. The
	// others each break one thing, such as a missing remote, a digit that is not hexadecimal, one
	// digit too many or a field too many.
	const char* const notKeys[] = {
		"BEGIN\nSIGHUP\nEND\n",
		"BEGIN\nLIST myremote\nSUCCESS\nDATA\n1\n0000000000000001 00 KEY_LISTED tv\nEND\n",
		"0000000000000001 00 KEY_UP\n",
		"00000000000000zz 00 KEY_UP myremote\n",
		"0000000000000001 zz KEY_UP myremote\n",
		"00000000000000001 00 KEY_UP myremote\n",
		"0000000000000001 00 KEY_UP myremote spare\n",
		"\n",
		"hello\n",
	};
	// A real key stands in front of the bad lines and another behind them, so the test also shows
	// that none of them stops the reading.
	std::string bytes = kUpLine;
	for (const char* line : notKeys)
		bytes += line;
	ASSERT_EQ(Connect(), B_OK);
	ASSERT_EQ(fDaemon->Send(bytes + kDownLine), 1);
	std::vector<KeyCode> codes;
	EXPECT_EQ(CollectCodes(fSource.get(), 2, &codes), B_OK);
	EXPECT_EQ(codes, (std::vector<KeyCode>{kUp, kDown}));
}

TEST_F(DaemonSourceTest, DropsAnOverlongLineWhole)
{
	// Well formed but for its length, so only the bound keeps it from being a key.
	std::string line = "0000000000000001 00 " + std::string(5000, 'K') + " myremote\n";
	ASSERT_EQ(Connect(), B_OK);
	std::vector<KeyCode> codes;
	// The line comes in two parts with a Wait between, so the source has to remember that it is in
	// the middle of a line. What follows is dropped up to the newline, and the key right behind it
	// is read.
	ASSERT_EQ(fDaemon->Send(line.substr(0, 3000)), 1);
	EXPECT_EQ(fSource->Wait(1000000, &codes), B_OK);
	ASSERT_EQ(fDaemon->Send(line.substr(3000) + kDownLine), 1);
	EXPECT_EQ(CollectCodes(fSource.get(), 1, &codes), B_OK);
	EXPECT_EQ(codes, std::vector<KeyCode>{kDown});
}

TEST_F(DaemonSourceTest, CompletesAHalfLineFromALaterSend)
{
	ASSERT_EQ(Connect(), B_OK);
	std::vector<KeyCode> codes;
	// Twenty characters are the code, the repeat count and the spaces after them, so the cut falls
	// just before the button's name. The first part alone must give no key.
	ASSERT_EQ(fDaemon->Send(kUpLine.substr(0, 20)), 1);
	EXPECT_EQ(fSource->Wait(1000000, &codes), B_OK);
	EXPECT_TRUE(codes.empty());
	ASSERT_EQ(fDaemon->Send(kUpLine.substr(20)), 1);
	EXPECT_EQ(CollectCodes(fSource.get(), 1, &codes), B_OK);
	EXPECT_EQ(codes, std::vector<KeyCode>{kUp});
}

TEST_F(DaemonSourceTest, ReportsTheDaemonGoingAwayThenStaysLost)
{
	ASSERT_EQ(Connect(), B_OK);
	ASSERT_EQ(fDaemon->Send(kUpLine + kDownLine.substr(0, 20)), 1);
	fDaemon->DropClients();
	std::vector<KeyCode> codes;
	EXPECT_EQ(WaitForLoss(fSource.get(), &codes), B_ERROR);
	// The half line died with the connection.
	EXPECT_EQ(codes, std::vector<KeyCode>{kUp});

	// On a thread of its own, so that a source that polls on fails the check instead of holding
	// the test.
	auto later = std::async(std::launch::async, [&] { return fSource->Wait(30000000, &codes); });
	ASSERT_EQ(later.wait_for(kDeadline), std::future_status::ready);
	EXPECT_EQ(later.get(), B_ERROR);
	EXPECT_EQ(codes, std::vector<KeyCode>{kUp});
}

TEST_F(DaemonSourceTest, ReturnsWhileAPeerFloodsWithoutNewlines)
{
	ASSERT_EQ(Connect(), B_OK);
	// The first flag asks the flood to end; the second tells that its loop has really ended.
	std::atomic<bool> stop(false);
	std::atomic<bool> stopped(false);
	std::thread flood([&] {
		const std::string chunk(4096, 'x');
		while (!stop)
			fDaemon->Send(chunk);
		stopped = true;
	});
	// Every Wait ends while bytes keep coming, as each one reads once.
	std::vector<KeyCode> codes;
	for (int i = 0; i < 100; i++)
		ASSERT_EQ(fSource->Wait(B_INFINITE_TIMEOUT, &codes), B_OK);
	stop = true;
	// The flood's last Send may wait for room on the socket.
	EXPECT_TRUE(WaitUntil([&] { return stopped || fSource->Wait(1000, &codes) != B_OK; }));
	flood.join();
	EXPECT_TRUE(codes.empty());

	// The newline ends the endless line, and the key behind it shows that the source is still in
	// step after throwing the flood away.
	ASSERT_EQ(fDaemon->Send("\n" + kUpLine), 1);
	EXPECT_EQ(CollectCodes(fSource.get(), 1, &codes), B_OK);
	EXPECT_EQ(codes, std::vector<KeyCode>{kUp});
}
