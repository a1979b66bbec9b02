// Programs reaching each other by signature: the private socket folder, registration, messages
// and replies across the socket, and the connection's defences.
#include "AppThread.h"
#include "RosterFolder.h"
#include "RosterFrames.h"
#include "RosterTestSupport.h"

#include <Messenger.h>
#include <Path.h>
#include <RosterFile.h>

#include <gtest/gtest.h>

#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tovaris_test;
using namespace BPrivate;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-RosterTest";
const uid_t kOtherUser = 65534;

// Keeps every message it gets and answers a sender that waits.
class RecordingApp : public BApplication {
public:
	RecordingApp() : BApplication(kSignature) {}

	void MessageReceived(BMessage* message) override
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			fMessages.push_back(*message);
			fRemote.push_back(message->IsSourceRemote());
		}
		if (message->what == 'ECHO') {
			BMessage reply(*message);
			reply.what = B_REPLY;
			message->SendReply(&reply);
		}
		// Kept unanswered until the program ends.
		if (message->what == 'HOLD')
			fHeld.emplace_back(DetachCurrentMessage());
	}

	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fMessages;
	}
	size_t Count()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fMessages.size();
	}
	bool AllRemote()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return std::find(fRemote.begin(), fRemote.end(), false) == fRemote.end();
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
	std::vector<bool> fRemote;
	std::vector<std::unique_ptr<BMessage>> fHeld;
};

// Owns a ReplyLooper and ends it with the test.
struct ReplyHandler {
	ReplyHandler() : looper(new ReplyLooper) {}
	~ReplyHandler()
	{
		looper->Lock();
		looper->Quit();
	}
	ReplyLooper* looper;
};

std::string SocketPath()
{
	std::string path;
	EXPECT_EQ(roster_socket_path(kSignature, &path), B_OK);
	return path;
}

sockaddr_un Address(const std::string& path)
{
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
	return address;
}

int Connect(const std::string& path)
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un address = Address(path);
	if (connect(fd, (const sockaddr*)&address, sizeof(address)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

int Listen(const std::string& path)
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un address = Address(path);
	if (bind(fd, (const sockaddr*)&address, sizeof(address)) != 0 || listen(fd, 8) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// True when the other end closed `fd` in time.
bool ClosedByPeer(int fd)
{
	return WaitUntil([fd] {
		pollfd descriptor{fd, POLLIN, 0};
		char byte;
		return poll(&descriptor, 1, 0) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
	});
}

class Roster : public testing::Test {
protected:
	RosterEnvironment fEnvironment;
};

} // namespace

// ---- the folder and the names in it ----

TEST_F(Roster, SocketFolderIsCreatedPrivateToTheUser)
{
	std::string folder;
	ASSERT_EQ(roster_folder(&folder), B_OK);
	EXPECT_EQ(folder, fEnvironment.Run() + "/tovaris");
	struct stat info;
	ASSERT_EQ(lstat(folder.c_str(), &info), 0);
	EXPECT_TRUE(S_ISDIR(info.st_mode));
	EXPECT_EQ(info.st_mode & 0777, 0700u);
	EXPECT_EQ(info.st_uid, geteuid());
}

TEST_F(Roster, SocketFolderThatOthersCouldTamperWithIsRefused)
{
	std::string folder = fEnvironment.Run() + "/tovaris";
	std::string elsewhere = fEnvironment.Dir().File("elsewhere");
	mkdir(elsewhere.c_str(), 0700);
	struct Case {
		const char* what;
		std::function<bool()> prepare;
	};
	const Case cases[] = {
		{"open to others",
			[&] { return mkdir(folder.c_str(), 0755) == 0 && chmod(folder.c_str(), 0755) == 0; }},
		{"a link", [&] { return symlink(elsewhere.c_str(), folder.c_str()) == 0; }},
		{"owned by another user",
			[&] {
				return geteuid() == 0 && mkdir(folder.c_str(), 0700) == 0
					&& chown(folder.c_str(), kOtherUser, kOtherUser) == 0;
			}},
	};
	for (const Case& c : cases) {
		if (!c.prepare()) {
			EXPECT_TRUE(geteuid() != 0) << c.what << ": could not be prepared";
			continue;
		}
		std::string path;
		EXPECT_EQ(roster_folder(&path), B_PERMISSION_DENIED) << c.what;
		EXPECT_EQ(roster_socket_path(kSignature, &path), B_PERMISSION_DENIED) << c.what;
		EXPECT_EQ(roster_file_path(kSignature, ".lock", &path), B_PERMISSION_DENIED) << c.what;
		status_t result = B_OK;
		BMessenger messenger(kSignature, -1, &result);
		EXPECT_NE(result, B_OK) << c.what;
		{
			AppThread<RecordingApp> app([] { return new RecordingApp; });
			EXPECT_EQ(app->RegistrationStatus(), B_PERMISSION_DENIED) << c.what;
		}
		remove(folder.c_str());
	}
}

TEST_F(Roster, SocketNamesIgnoreCaseAndEscapeWhatIsNotPlain)
{
	std::string folder;
	ASSERT_EQ(roster_folder(&folder), B_OK);
	struct Case {
		std::string signature;
		status_t status;
		std::string leaf;
	};
	const Case cases[] = {
		{"application/x-vnd.Foo-Bar", B_OK, "application%2fx-vnd.foo-bar"},
		{"APPLICATION/X-VND.FOO-BAR", B_OK, "application%2fx-vnd.foo-bar"},
		{"a b/../c", B_OK, "a%20b%2f..%2fc"},
		{"", B_BAD_VALUE, ""},
		{std::string(200, 'x'), B_NAME_TOO_LONG, ""},
	};
	for (const Case& c : cases) {
		std::string path;
		EXPECT_EQ(roster_socket_path(c.signature.c_str(), &path), c.status) << c.signature;
		if (c.status == B_OK) {
			EXPECT_EQ(path, folder + "/" + c.leaf);
		}
		// A program's own files beside its socket follow the same names.
		std::string file;
		EXPECT_EQ(roster_file_path(c.signature.c_str(), ".lock", &file), c.status) << c.signature;
		if (c.status == B_OK) {
			EXPECT_EQ(file, folder + "/" + c.leaf + ".lock");
		}
	}
	std::string file;
	EXPECT_EQ(roster_file_path(kSignature, nullptr, &file), B_BAD_VALUE);
}

TEST_F(Roster, PeerOfAnotherUserIsRefused)
{
	// The check itself, on a listener others can reach: the real folder would keep them out.
	std::string open = fEnvironment.Dir().File("open");
	mkdir(open.c_str(), 0777);
	chmod(open.c_str(), 0777);
	std::string path = open + "/socket";
	int listener = Listen(path);
	ASSERT_GE(listener, 0);
	chmod(path.c_str(), 0777);

	int own = Connect(path);
	int accepted = accept(listener, nullptr, nullptr);
	EXPECT_TRUE(roster_peer_allowed(accepted));
	close(accepted);
	close(own);

	if (geteuid() != 0) {
		close(listener);
		GTEST_SKIP() << "running a peer as another user needs root";
	}
	// The other user must be able to reach the socket.
	chmod(fEnvironment.Dir().Path().c_str(), 0711);
	ChildProcess child(
		[&] {
			int fd = Connect(path);
			char byte;
			// Stays connected until the parent has looked.
			return fd >= 0 && read(fd, &byte, 1) >= 0 ? 0 : 3;
		},
		{.userId = (int)kOtherUser});
	pollfd waiting{listener, POLLIN, 0};
	ASSERT_EQ(poll(&waiting, 1, 10000), 1) << "the other user's peer did not connect";
	accepted = accept(listener, nullptr, nullptr);
	ASSERT_GE(accepted, 0);
	EXPECT_FALSE(roster_peer_allowed(accepted));
	close(accepted);
	EXPECT_EQ(child.WaitForExit(), 0);
	close(listener);
}

// ---- an application's registration ----

TEST_F(Roster, RegisteredApplicationIsReachableBySignatureUntilItQuits)
{
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	auto app = std::make_unique<AppThread<RecordingApp>>([] { return new RecordingApp; });
	ASSERT_EQ((*app)->RegistrationStatus(), B_OK);
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	EXPECT_TRUE(be_roster->IsRunning("Application/X-Vnd.Tovaris-RosterTest"));

	status_t result = B_ERROR;
	BMessenger messenger(kSignature, -1, &result);
	ASSERT_EQ(result, B_OK);
	EXPECT_TRUE(messenger.IsValid());
	EXPECT_FALSE(messenger.IsTargetLocal());
	EXPECT_EQ(messenger.Team(), getpid());
	EXPECT_EQ(messenger.Target(nullptr), nullptr);

	BMessage message('DATA');
	message.AddInt8("small", -3);
	message.AddString("text", "across");
	message.AddSpecifier("Volume");
	EXPECT_EQ(messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);
	BMessage echo('ECHO'), reply;
	echo.AddInt32("n", 7);
	EXPECT_EQ(messenger.SendMessage(&echo, &reply), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_REPLY);
	EXPECT_EQ(reply.GetInt32("n", 0), 7);
	BMessage dropped('DROP');
	EXPECT_EQ(messenger.SendMessage(&dropped, &reply), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_NO_REPLY);

	ASSERT_TRUE(WaitUntil([&] { return (*app)->Count() == 3; }));
	BMessage first = (*app)->Messages()[0];
	EXPECT_EQ(first.what, (uint32)'DATA');
	int8 small = 0;
	EXPECT_EQ(first.FindInt8("small", &small), B_OK);
	EXPECT_EQ(small, -3);
	EXPECT_STREQ(first.GetString("text"), "across");
	const char* property = nullptr;
	BMessage specifier;
	EXPECT_EQ(first.GetCurrentSpecifier(nullptr, &specifier, nullptr, &property), B_OK);
	EXPECT_STREQ(property, "Volume");
	EXPECT_TRUE((*app)->AllRemote());

	std::string path = SocketPath();
	app.reset();
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	EXPECT_NE(access(path.c_str(), F_OK), 0);
	EXPECT_TRUE(WaitUntil([&] { return !messenger.IsValid(); }));
	EXPECT_NE(messenger.SendMessage(&message, nullptr, 1000000), B_OK);
}

TEST_F(Roster, MessengerForAMissingProgramOrTheWrongTeamIsInvalid)
{
	status_t result = B_OK;
	BMessenger missing(kSignature, -1, &result);
	EXPECT_EQ(result, B_BAD_VALUE);
	EXPECT_FALSE(missing.IsValid());
	BMessage message('PLAY');
	EXPECT_NE(missing.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);

	AppThread<RecordingApp> app([] { return new RecordingApp; });
	BMessenger wrongTeam(kSignature, getpid() + 1, &result);
	EXPECT_EQ(result, B_MISMATCHED_VALUES);
	BMessenger rightTeam(kSignature, getpid(), &result);
	EXPECT_EQ(result, B_OK);
}

TEST_F(Roster, StaleSocketOfADeadProgramIsReplaced)
{
	std::string path = SocketPath();
	// Bound and closed without unlinking, as a program that was killed leaves it.
	int fd = Listen(path);
	ASSERT_GE(fd, 0);
	close(fd);
	EXPECT_FALSE(be_roster->IsRunning(kSignature));

	AppThread<RecordingApp> app([] { return new RecordingApp; });
	EXPECT_EQ(app->RegistrationStatus(), B_OK);
	BMessenger messenger(kSignature);
	BMessage message('PLAY');
	EXPECT_EQ(messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);
	EXPECT_TRUE(WaitUntil([&] { return app->Count() == 1; }));
}

TEST_F(Roster, LiveProgramKeepsItsSignature)
{
	std::string log = fEnvironment.Dir().File("target.log");
	auto target = StartScriptTarget(kSignature, log);
	ASSERT_NE(target, nullptr);
	{
		AppThread<RecordingApp> app([] { return new RecordingApp; });
		EXPECT_EQ(app->RegistrationStatus(), B_ALREADY_RUNNING);
	}
	// The newcomer's leaving did not take the target's socket with it.
	BMessenger messenger(kSignature);
	EXPECT_EQ(messenger.Team(), target->Pid());
	BMessage message('PLAY');
	EXPECT_EQ(messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);
	EXPECT_EQ(WaitForLines(log, 1).size(), 1u);
}

TEST_F(Roster, AppInfoNamesThisProgram)
{
	AppThread<RecordingApp> app([] { return new RecordingApp; });
	app_info info;
	// From another thread, as with any of a looper's state, with the looper locked.
	ASSERT_TRUE(app->Lock());
	status_t status = app->GetAppInfo(&info);
	EXPECT_EQ(info.thread, app->Thread());
	app->Unlock();
	ASSERT_EQ(status, B_OK);
	EXPECT_STREQ(info.signature, kSignature);
	EXPECT_EQ(info.team, getpid());
	char executable[B_PATH_NAME_LENGTH];
	ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
	ASSERT_GT(length, 0);
	executable[length] = '\0';
	BPath path(&info.ref);
	EXPECT_STREQ(path.Path(), executable);
}

// ---- the connection's defences ----

TEST_F(Roster, BadFramesAreDroppedAndTheirConnectionClosed)
{
	AppThread<RecordingApp> app([] { return new RecordingApp; });
	std::string path = SocketPath();

	BMessage message('PLAY');
	std::vector<char> good;
	ASSERT_EQ(append_frame(&good, message, 0, 0), B_OK);
	auto withHeader = [&](uint32 size, const char* magic, uint32 flags, std::string payload) {
		std::string frame(magic, 4);
		for (uint32 word : {size, flags, (uint32)0})
			frame.append((const char*)&word, 4);
		return frame + payload;
	};
	std::string goodPayload(good.begin() + kFrameHeaderSize, good.end());
	struct Case {
		const char* what;
		std::string bytes;
	};
	const Case cases[] = {
		{"oversized", withHeader(kMaxFrameSize + 1, "TVRF", 0, "")},
		{"bad magic", withHeader((uint32)goodPayload.size(), "XXXX", 0, goodPayload)},
		{"not a message", withHeader(8, "TVRF", 0, "garbage!")},
		{"a reply where none is due",
			withHeader((uint32)goodPayload.size(), "TVRF", kFrameIsReply, goodPayload)},
	};
	for (const Case& c : cases) {
		int fd = Connect(path);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), (ssize_t)c.bytes.size());
		EXPECT_TRUE(ClosedByPeer(fd)) << c.what;
		close(fd);
	}
	// Nothing of them arrived, and the application still serves others.
	int fd = Connect(path);
	ASSERT_EQ(send(fd, good.data(), good.size(), MSG_NOSIGNAL), (ssize_t)good.size());
	EXPECT_TRUE(WaitUntil([&] { return app->Count() == 1; }));
	EXPECT_EQ(app->Messages()[0].what, (uint32)'PLAY');
	close(fd);
}

TEST_F(Roster, TargetThatDoesNotReadCannotHoldASenderWithATimeOut)
{
	std::string path = SocketPath();
	// Listens but never accepts nor reads.
	int listener = Listen(path);
	ASSERT_GE(listener, 0);
	BMessenger messenger(kSignature);
	ASSERT_TRUE(messenger.IsValid());
	BMessage large('BIG ');
	std::vector<char> bytes(900000, 'x');
	large.AddData("bytes", B_RAW_TYPE, bytes.data(), bytes.size());

	status_t status = B_OK;
	for (int i = 0; i < 8 && status == B_OK; i++)
		status = messenger.SendMessage(&large, nullptr, 50000);
	EXPECT_EQ(status, B_TIMED_OUT);
	// Part of a frame went out: the connection cannot be used any more.
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage(&large, nullptr, 50000), B_BAD_PORT_ID);
	BMessage reply;
	BMessenger again(kSignature);
	// Waiting for a reply, the message that did not go out is told from a reply that is late.
	EXPECT_EQ(again.SendMessage(&large, &reply, 50000, 50000), B_WOULD_BLOCK);
	// So is one of which nothing could go out, the connection's buffer being full of small
	// messages; the connection stays whole then.
	BMessenger full(kSignature);
	BMessage small('SMAL');
	status = B_OK;
	for (int i = 0; i < 100000 && status == B_OK; i++)
		status = full.SendMessage(&small, nullptr, 0);
	ASSERT_EQ(status, B_TIMED_OUT);
	EXPECT_TRUE(full.IsValid());
	EXPECT_EQ(full.SendMessage(&small, &reply, 50000, 50000), B_WOULD_BLOCK);
	EXPECT_TRUE(full.IsValid());
	close(listener);
}

TEST_F(Roster, WaitingSenderTellsAReplyThatIsLateFromAMessageNotTaken)
{
	AppThread<RecordingApp> app([] { return new RecordingApp; });
	BMessenger messenger(kSignature);
	BMessage held('HOLD'), reply;
	EXPECT_EQ(messenger.SendMessage(&held, &reply, 1000000, 50000), B_TIMED_OUT);
	EXPECT_TRUE(WaitUntil([&] { return app->Count() == 1; }));
}

TEST_F(Roster, ManyMessagesArriveAllAndInOrderThoughTheQueueIsSmaller)
{
	AppThread<RecordingApp> app([] { return new RecordingApp; });
	BMessenger messenger(kSignature);
	const int32 count = 3 * B_LOOPER_PORT_DEFAULT_CAPACITY * 5;
	for (int32 i = 0; i < count; i++) {
		BMessage message('NUMB');
		message.AddInt32("n", i);
		ASSERT_EQ(messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);
	}
	ASSERT_TRUE(WaitUntil([&] { return app->Count() == (size_t)count; }));
	std::vector<BMessage> messages = app->Messages();
	for (int32 i = 0; i < count; i++)
		ASSERT_EQ(messages[i].GetInt32("n", -1), i);
}

// ---- replies to a handler ----

TEST_F(Roster, ReplyReachesTheNamedHandlerAsAMessageInThisProgramAndAcross)
{
	auto app = std::make_unique<AppThread<RecordingApp>>([] { return new RecordingApp; });
	ASSERT_EQ((*app)->RegistrationStatus(), B_OK);
	struct Case {
		const char* name;
		BMessenger messenger;
	};
	const Case cases[] = {
		{"a looper of this program", BMessenger(app->Get())},
		{"another program's socket", BMessenger(kSignature)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(c.messenger.IsValid());
		ReplyHandler handler;
		BMessage echo('ECHO');
		echo.AddInt32("n", 7);
		BMessage dropped('DROP');
		BMessage held('HOLD');
		ASSERT_EQ(c.messenger.SendMessage(&echo, handler.looper), B_OK);
		ASSERT_EQ(c.messenger.SendMessage(&dropped, handler.looper), B_OK);
		// The send returns though this message is never answered while the program runs.
		ASSERT_EQ(c.messenger.SendMessage(&held, handler.looper), B_OK);
		std::vector<BMessage> replies = handler.looper->WaitFor(2);
		ASSERT_EQ(replies.size(), 2u);
		EXPECT_EQ(replies[0].what, (uint32)B_REPLY);
		EXPECT_EQ(replies[0].GetInt32("n", 0), 7);
		EXPECT_EQ(replies[1].what, (uint32)B_NO_REPLY);
		// A sender that waits meanwhile, on the same connection, gets its own reply only.
		BMessage reply;
		ASSERT_EQ(c.messenger.SendMessage(&echo, &reply, 1000000, 5000000), B_OK);
		EXPECT_EQ(reply.what, (uint32)B_REPLY);
		EXPECT_EQ(handler.looper->Replies().size(), 2u);
		// Replies come again after a pause in which none was due.
		for (int32 n = 1; n <= 3; n++) {
			BMessage again('ECHO');
			again.AddInt32("n", n);
			ASSERT_EQ(c.messenger.SendMessage(&again, handler.looper), B_OK);
			replies = handler.looper->WaitFor(2 + n);
			ASSERT_EQ(replies.size(), 2u + n);
			EXPECT_EQ(replies.back().GetInt32("n", 0), n);
		}
	}
	// The program's end answers what it held, for both.
	app.reset();
}

TEST_F(Roster, ProgramThatEndsWithoutAnsweringGivesTheHandlerNoReply)
{
	auto app = std::make_unique<AppThread<RecordingApp>>([] { return new RecordingApp; });
	ASSERT_EQ((*app)->RegistrationStatus(), B_OK);
	ReplyHandler handler;
	BMessenger messenger(kSignature);
	for (int i = 0; i < 3; i++) {
		BMessage held('HOLD');
		ASSERT_EQ(messenger.SendMessage(&held, handler.looper), B_OK);
	}
	ASSERT_TRUE(WaitUntil([&] { return (*app)->Count() == 3; }));
	EXPECT_TRUE(handler.looper->Replies().empty());
	app.reset();
	std::vector<BMessage> replies = handler.looper->WaitFor(3);
	ASSERT_EQ(replies.size(), 3u);
	for (const BMessage& reply : replies)
		EXPECT_EQ(reply.what, (uint32)B_NO_REPLY);
}

TEST_F(Roster, TargetThatNeverRepliesTakesMessagesWithAReplyHandler)
{
	// A bare peer that reads frames and answers none: what the one-way sends always met.
	std::string path = SocketPath();
	int listener = Listen(path);
	ASSERT_GE(listener, 0);
	ReplyHandler handler;
	BMessenger messenger(kSignature);
	BMessage message('PLAY');
	ASSERT_EQ(messenger.SendMessage(&message, handler.looper), B_OK);
	int peer = accept(listener, nullptr, nullptr);
	ASSERT_GE(peer, 0);
	std::vector<char> bytes(kFrameHeaderSize);
	ASSERT_EQ(recv(peer, bytes.data(), bytes.size(), MSG_WAITALL), (ssize_t)bytes.size());
	EXPECT_EQ(std::string(bytes.data(), 4), "TVRF");
	EXPECT_EQ(bytes[8] & kFrameWantsReply, kFrameWantsReply);
	// A peer that hangs up without a word answers B_NO_REPLY.
	close(peer);
	std::vector<BMessage> replies = handler.looper->WaitFor(1);
	ASSERT_EQ(replies.size(), 1u);
	EXPECT_EQ(replies[0].what, (uint32)B_NO_REPLY);
	EXPECT_FALSE(messenger.IsValid());
	close(listener);
}

TEST_F(Roster, ReplyHandlerOutsideALooperIsRefused)
{
	AppThread<RecordingApp> app([] { return new RecordingApp; });
	BMessenger messenger(kSignature);
	BHandler loose("loose");
	BMessage message('ECHO');
	EXPECT_EQ(messenger.SendMessage(&message, &loose), B_BAD_HANDLER);
}
