// The listening side against peers that do not play along: replies that are never read, peers
// by the hundred holding parts of frames, and a process out of descriptors.
#include "RosterConnection.h"
#include "RosterFolder.h"
#include "RosterFrames.h"
#include "RosterTestSupport.h"

#include <Looper.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace tovaris_test;
using namespace BPrivate;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-RosterBoundsTest";

// A looper that serves the roster's socket, as an application does, with its server in reach of
// the test. 'ECHO' is answered with itself, 'BIGR' with "size" bytes.
class ServerLooper : public BLooper {
public:
	ServerLooper() : BLooper("roster bounds")
	{
		fStatus = fServer.Start(this, kSignature);
		Run();
	}
	~ServerLooper() override { fServer.Stop(); }

	status_t Status() const { return fStatus; }

	// Runs `call` on the server with the looper locked.
	template <typename Call>
	auto Locked(Call call)
	{
		Lock();
		auto result = call(fServer);
		Unlock();
		return result;
	}

	size_t Count()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fWhats.size();
	}
	size_t CountOf(uint32 what)
	{
		std::lock_guard<std::mutex> lock(fLock);
		return std::count(fWhats.begin(), fWhats.end(), what);
	}

	void MessageReceived(BMessage* message) override
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			fWhats.push_back(message->what);
		}
		if (message->what == 'ECHO') {
			BMessage reply(*message);
			reply.what = B_REPLY;
			message->SendReply(&reply);
		} else if (message->what == 'BIGR') {
			BMessage reply(B_REPLY);
			std::vector<char> bytes(message->GetInt32("size", 0), 'r');
			reply.AddData("bytes", B_RAW_TYPE, bytes.data(), bytes.size());
			message->SendReply(&reply);
		}
	}

protected:
	void BeforeWait() override { fServer.ResumeStalled(); }

private:
	RosterServer fServer;
	status_t fStatus = B_NO_INIT;
	std::mutex fLock;
	std::vector<uint32> fWhats;
};

// The looper, quit from the test's thread.
struct ServerHandle {
	ServerHandle() : looper(new ServerLooper) {}
	~ServerHandle()
	{
		looper->Lock();
		looper->Quit();
	}
	ServerLooper* operator->() const { return looper; }
	ServerLooper* looper;
};

// Descriptors closed at the end of a test, before the server goes.
struct Descriptors {
	~Descriptors()
	{
		for (int fd : fds)
			close(fd);
	}
	std::vector<int> fds;
};

std::string SocketPath()
{
	std::string path;
	EXPECT_EQ(roster_socket_path(kSignature, &path), B_OK);
	return path;
}

bool ConnectTo(int fd, const std::string& path)
{
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
	return connect(fd, (const sockaddr*)&address, sizeof(address)) == 0;
}

int Connect(const std::string& path)
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd >= 0 && !ConnectTo(fd, path)) {
		close(fd);
		return -1;
	}
	return fd;
}

// True once the server has closed `fd`; what it wrote before is read and passed over.
bool ClosedByServer(int fd)
{
	char buffer[65536];
	for (;;) {
		ssize_t count = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
		if (count > 0)
			continue;
		return count == 0 || (errno != EAGAIN && errno != EINTR);
	}
}

// Bytes written to `fd` that the server has not read yet.
int Unread(int fd)
{
	int bytes = 0;
	return ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

void RaiseDescriptorLimit(rlim_t wanted)
{
	rlimit limit;
	getrlimit(RLIMIT_NOFILE, &limit);
	if (limit.rlim_cur < wanted) {
		limit.rlim_cur = std::min(wanted, limit.rlim_max);
		setrlimit(RLIMIT_NOFILE, &limit);
	}
}

double CpuSeconds()
{
	rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
		+ (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class RosterBounds : public testing::Test {
protected:
	RosterEnvironment fEnvironment;
};

} // namespace

TEST_F(RosterBounds, PeerThatNeverReadsItsRepliesIsDroppedWhileOthersAreServed)
{
	struct Case {
		const char* what;
		uint32 request;
		int32 replySize;
		int requests;
		// Zero keeps the server's own.
		bigtime_t patience;
	};
	const Case cases[] = {
		{"more unread replies than the bound", 'BIGR', 256 << 10, 40, 0},
		{"small replies left unread too long", 'ECHO', 0, 5000, 300000},
	};
	for (const Case& c : cases) {
		ServerHandle server;
		ASSERT_EQ(server->Status(), B_OK) << c.what;
		if (c.patience > 0)
			server->Locked([&](RosterServer& roster) {
				roster.SetReplyPatience(c.patience);
				return 0;
			});
		Descriptors bad;
		bad.fds.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
		int small = 4096;
		setsockopt(bad.fds[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
		ASSERT_TRUE(ConnectTo(bad.fds[0], SocketPath())) << c.what;

		BMessage request(c.request);
		request.AddInt32("size", c.replySize);
		std::vector<char> frames;
		for (int i = 0; i < c.requests; i++)
			ASSERT_EQ(append_frame(&frames, request, kFrameWantsReply, i + 1), B_OK);
		// A server stuck on its replies stops reading too: the sending gives up at a deadline.
		size_t written = 0;
		write_until(bad.fds[0], frames.data(), frames.size(), system_time() + 3000000, &written);

		// Another sender is served all the while.
		BMessenger messenger(kSignature);
		for (int i = 0; i < 3; i++) {
			BMessage echo('ECHO'), reply;
			echo.AddInt32("n", i);
			ASSERT_EQ(messenger.SendMessage(&echo, &reply, 2000000, 2000000), B_OK) << c.what;
			EXPECT_EQ(reply.GetInt32("n", -1), i) << c.what;
		}
		// The peer that does not read is dropped, and only it.
		EXPECT_TRUE(WaitUntil(
			[&] {
				return server->Locked([](RosterServer& roster) { return roster.CountPeers(); })
					== 1;
			},
			std::chrono::seconds(15)))
			<< c.what;
		EXPECT_TRUE(WaitUntil([&] { return ClosedByServer(bad.fds[0]); })) << c.what;
		BMessage echo('ECHO'), reply;
		EXPECT_EQ(messenger.SendMessage(&echo, &reply, 2000000, 2000000), B_OK) << c.what;
	}
}

TEST_F(RosterBounds, PeersHoldingPartsOfFramesStayWithinTheBoundsAndTheOthersAreServed)
{
	RaiseDescriptorLimit(4096);
	const int kFlood = 300;
	struct Case {
		const char* what;
		size_t part;
		// Of the flood, the peers the server keeps: the oldest, as many as the bound allows.
		int kept;
	};
	const size_t kLargePart = kFrameHeaderSize + (64 << 10);
	const Case cases[] = {
		{"bytes over their bound", kLargePart, (int)(PeerBudget::kMaxBuffered / kLargePart)},
		{"peers over their count", kFrameHeaderSize + 1, PeerBudget::kMaxPeers - 1},
	};
	for (const Case& c : cases) {
		ServerHandle server;
		ASSERT_EQ(server->Status(), B_OK) << c.what;
		// Connected before the flood, it must still be served after it.
		BMessenger messenger(kSignature);
		BMessage echo('ECHO'), reply;
		ASSERT_EQ(messenger.SendMessage(&echo, &reply, 2000000, 2000000), B_OK) << c.what;

		// A header that announces the largest frame, and only part of what it announces.
		std::vector<char> part(c.part, 'p');
		memcpy(part.data(), "TVRF", 4);
		uint32 size = kMaxFrameSize;
		memcpy(part.data() + 4, &size, 4);
		Descriptors flood;
		size_t most = 0;
		for (int i = 0; i < kFlood; i++) {
			int fd = Connect(SocketPath());
			ASSERT_GE(fd, 0) << c.what << ": peer " << i;
			flood.fds.push_back(fd);
			// A peer the server closed meanwhile makes this fail, as it should.
			send(fd, part.data(), part.size(), MSG_NOSIGNAL);
			most = std::max(most,
				server->Locked([](RosterServer& roster) { return roster.Buffered(); }));
		}
		// Until the server has read or refused every one of them.
		ASSERT_TRUE(WaitUntil([&] {
			for (int fd : flood.fds) {
				if (Unread(fd) != 0 && !ClosedByServer(fd))
					return false;
			}
			return true;
		})) << c.what;
		int kept = 0;
		for (int fd : flood.fds)
			kept += ClosedByServer(fd) ? 0 : 1;
		EXPECT_EQ(kept, c.kept) << c.what;
		EXPECT_LE(most, (size_t)PeerBudget::kMaxBuffered) << c.what;
		size_t buffered = server->Locked([](RosterServer& roster) { return roster.Buffered(); });
		EXPECT_LE(buffered, (size_t)PeerBudget::kMaxBuffered) << c.what;
		EXPECT_EQ(buffered, c.kept * c.part) << c.what;
		EXPECT_LE(server->Locked([](RosterServer& roster) { return roster.CountPeers(); }),
			(int32)PeerBudget::kMaxPeers)
			<< c.what;

		echo.AddInt32("n", 7);
		ASSERT_EQ(messenger.SendMessage(&echo, &reply, 2000000, 2000000), B_OK) << c.what;
		EXPECT_EQ(reply.GetInt32("n", -1), 7) << c.what;
	}
}

TEST_F(RosterBounds, ListenerOutOfDescriptorsRestsAndAcceptsOnceTheyAreFree)
{
#ifdef TOVARIS_SANITIZE_UNDEFINED
	GTEST_SKIP() << "the undefined-behaviour sanitizer needs free descriptors for its own checks";
#endif
	ServerHandle server;
	ASSERT_EQ(server->Status(), B_OK);
	// Made while there are descriptors; connecting needs none.
	Descriptors late;
	late.fds.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
	ASSERT_GE(late.fds[0], 0);

	rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
	rlimit low = saved;
	low.rlim_cur = 64;
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
	Descriptors fillers;
	for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
		fillers.fds.push_back(fd);
	EXPECT_EQ(errno, EMFILE);
	ASSERT_TRUE(ConnectTo(late.fds[0], SocketPath()));

	// The peer waits to be accepted, which cannot be done now: the server must not spin at it.
	double before = CpuSeconds();
	std::this_thread::sleep_for(std::chrono::seconds(1));
	double used = CpuSeconds() - before;
	EXPECT_EQ(server->Locked([](RosterServer& roster) { return roster.CountPeers(); }), 0)
		<< "the descriptors did not run out";
	EXPECT_LT(used, 0.3) << "CPU seconds used in one second while out of descriptors";

	for (int fd : fillers.fds)
		close(fd);
	fillers.fds.clear();
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
	EXPECT_TRUE(WaitUntil([&] {
		return server->Locked([](RosterServer& roster) { return roster.CountPeers(); }) == 1;
	}));
	std::vector<char> frame;
	BMessage message('LATE');
	ASSERT_EQ(append_frame(&frame, message, 0, 0), B_OK);
	ASSERT_EQ(send(late.fds[0], frame.data(), frame.size(), MSG_NOSIGNAL), (ssize_t)frame.size());
	EXPECT_TRUE(WaitUntil([&] { return server->CountOf('LATE') == 1; }));
}
