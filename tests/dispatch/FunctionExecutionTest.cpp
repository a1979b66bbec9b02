// Function execution: the scripting message a record gives, and every kind carried out against
// the scripting target in a process of its own.
#include "RosterTestSupport.h"

#include <ConfigReader.h>
#include <FunctionExecution.h>
#include <FunctionReplies.h>
#include <KvStrings.h>
#include <RosterFolder.h>

#include <Autolock.h>
#include <Looper.h>
#include <Messenger.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

using namespace tovaris_test;
using nlohmann::json;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-TestTarget";

void AddField(FunctionNode* function, int16 type, const char* title, int32 value,
	const char* string = nullptr)
{
	AddNode* node = new AddNode;
	node->SetTitle(title);
	node->type = type;
	node->value = value;
	if (string != nullptr)
		node->SetString(string);
	function->dataFields.AddTail(node);
}

void AddSpecifierNode(FunctionNode* function, const char* title, bool hasIndex, int32 index,
	const char* string)
{
	SpecifierNode* node = new SpecifierNode;
	node->SetTitle(title);
	node->hasIndex = hasIndex;
	node->index = index;
	if (string != nullptr)
		node->SetString(string);
	function->specifiers.AddTail(node);
}

std::unique_ptr<FunctionNode> Function(int16 kind, uint32 what = 0,
	const char* signature = kSignature)
{
	auto function = std::make_unique<FunctionNode>();
	function->SetTitle("test");
	function->kind = kind;
	function->what = what;
	function->signature = KvStrDup(signature);
	return function;
}

std::unique_ptr<FunctionNode> Command(const std::string& command)
{
	auto function = Function(FunctionNode::kExecute, 0, nullptr);
	function->command = KvStrDup(command.c_str());
	return function;
}

} // namespace

// ---- the message a record gives ----

TEST(BuildScriptingMessage, DataFieldsKeepTheirOrderAndTakeTheLowBitsOfTheirValue)
{
	auto function = Function(FunctionNode::kSendMessage, 'BSET');
	AddField(function.get(), AddNode::kInt8, "int8", 300);
	AddField(function.get(), AddNode::kInt16, "int16", 40000);
	AddField(function.get(), 6, "skipped", 1);
	AddField(function.get(), AddNode::kBool, "bool", 256);
	AddField(function.get(), 0, "skipped too", 1);
	AddField(function.get(), AddNode::kBool, "true", 3);
	AddField(function.get(), AddNode::kString, "string", 0, "text");
	AddField(function.get(), AddNode::kInt32, "int32", -7);

	BMessage message;
	dispatch::BuildScriptingMessage(*function, &message);
	EXPECT_EQ(message.what, (uint32)'BSET');
	struct Expected {
		const char* name;
		type_code type;
	};
	const Expected expected[] = {{"int8", B_INT8_TYPE}, {"int16", B_INT16_TYPE},
		{"bool", B_BOOL_TYPE}, {"true", B_BOOL_TYPE}, {"string", B_STRING_TYPE},
		{"int32", B_INT32_TYPE}};
	char* name = nullptr;
	type_code type = 0;
	for (size_t i = 0; i < std::size(expected); i++) {
		ASSERT_EQ(message.GetInfo(B_ANY_TYPE, (int32)i, &name, &type), B_OK) << i;
		EXPECT_STREQ(name, expected[i].name);
		EXPECT_EQ(type, expected[i].type) << name;
	}
	EXPECT_NE(message.GetInfo(B_ANY_TYPE, (int32)std::size(expected), &name, &type), B_OK);
	int8 small = 0;
	int16 middle = 0;
	int32 large = 0;
	bool flag = true;
	EXPECT_EQ(message.FindInt8("int8", &small), B_OK);
	EXPECT_EQ(small, 44);
	EXPECT_EQ(message.FindInt16("int16", &middle), B_OK);
	EXPECT_EQ(middle, -25536);
	EXPECT_EQ(message.FindBool("bool", &flag), B_OK);
	EXPECT_FALSE(flag);
	EXPECT_TRUE(message.GetBool("true"));
	EXPECT_STREQ(message.GetString("string"), "text");
	EXPECT_EQ(message.FindInt32("int32", &large), B_OK);
	EXPECT_EQ(large, -7);
	EXPECT_FALSE(message.HasSpecifiers());
}

TEST(BuildScriptingMessage, SpecifiersComeAfterTheFieldsLastOneCurrent)
{
	auto function = Function(FunctionNode::kSendMessage, 'GET ');
	AddSpecifierNode(function.get(), "Window", true, 2, "ignored");
	AddSpecifierNode(function.get(), "View", false, -1, "Main");
	AddSpecifierNode(function.get(), "Volume", false, -1, nullptr);
	AddField(function.get(), AddNode::kInt32, "data", 5);

	BMessage message;
	dispatch::BuildScriptingMessage(*function, &message);
	char* name = nullptr;
	type_code type = 0;
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 0, &name, &type), B_OK);
	EXPECT_STREQ(name, "data");
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 1, &name, &type), B_OK);
	EXPECT_STREQ(name, "specifiers");

	struct Expected {
		int32 what;
		const char* property;
		int32 index;
		const char* name;
	};
	// The order of resolution: the last added first.
	const Expected expected[] = {{B_DIRECT_SPECIFIER, "Volume", -1, nullptr},
		{B_NAME_SPECIFIER, "View", -1, "Main"}, {B_INDEX_SPECIFIER, "Window", 2, nullptr}};
	for (const Expected& entry : expected) {
		int32 index = -1, what = 0;
		const char* property = nullptr;
		BMessage specifier;
		ASSERT_EQ(message.GetCurrentSpecifier(&index, &specifier, &what, &property), B_OK);
		EXPECT_EQ(what, entry.what) << entry.property;
		EXPECT_STREQ(property, entry.property);
		EXPECT_EQ(specifier.GetInt32("index", -1), entry.index) << entry.property;
		EXPECT_STREQ(specifier.GetString("name"), entry.name) << entry.property;
		message.PopSpecifier();
	}
	EXPECT_FALSE(message.HasSpecifiers());
}

// ---- carried out against the scripting target ----

class FunctionExecution : public testing::Test {
protected:
	std::string Log() const { return fEnvironment.Dir().File("target.log"); }
	std::string Launches() const { return fEnvironment.Dir().File("launches"); }

	// A desktop entry whose program counts its launches before it becomes the target.
	void AddCountingEntry()
	{
		std::string script = fEnvironment.Dir().Write("launch.sh",
			"echo launched >> '" + Launches() + "'\nexec '" + BinaryPath("tovaris-script-target")
				+ "' \"$1\" --log \"$2\"\n");
		fEnvironment.AddEntry("target.desktop", kSignature,
			"/bin/sh " + script + " " + kSignature + " " + Log() + " %U");
	}

	// Once the target runs, whether started here or launched, this test stops it.
	void AdoptLaunchedTarget()
	{
		BMessenger messenger(kSignature);
		ASSERT_TRUE(messenger.IsValid());
		fLaunched = ChildProcess::Adopt(messenger.Team());
	}

	// Sends a marker and returns the target's log once the marker is in it, so that everything
	// sent before it has been logged too.
	std::vector<json> LogThroughMarker()
	{
		auto marker = Function(FunctionNode::kSendMessage, 'MARK');
		dispatch::ExecFunction(marker.get(), false);
		std::vector<json> entries;
		WaitUntil([&] {
			std::vector<std::string> lines = ReadLines(Log());
			return !lines.empty() && json::parse(lines.back())["what"] == (uint32)'MARK';
		});
		for (const std::string& line : ReadLines(Log()))
			entries.push_back(json::parse(line));
		EXPECT_FALSE(entries.empty());
		if (!entries.empty()) {
			EXPECT_EQ(entries.back()["what"], (uint32)'MARK');
			entries.pop_back();
		}
		return entries;
	}

	RosterEnvironment fEnvironment;
	std::unique_ptr<ChildProcess> fLaunched;
};

TEST_F(FunctionExecution, SendMessageDeliversFieldsAndSpecifiersInResolutionOrder)
{
	auto target = StartScriptTarget(kSignature, Log());
	ASSERT_NE(target, nullptr);

	auto bare = Function(FunctionNode::kSendMessage, 'PLAY');
	auto full = Function(FunctionNode::kSendMessage, 'BSET');
	AddField(full.get(), AddNode::kInt8, "small", 300);
	AddField(full.get(), AddNode::kInt16, "middle", 40000);
	AddField(full.get(), 6, "skipped", 1);
	AddField(full.get(), AddNode::kBool, "on", 1);
	AddField(full.get(), AddNode::kString, "text", 0, "hello");
	AddField(full.get(), AddNode::kInt32, "large", 123456);
	AddSpecifierNode(full.get(), "Window", true, 2, "ignored");
	AddSpecifierNode(full.get(), "Track", false, -1, "Intro");
	AddSpecifierNode(full.get(), "Volume", false, -1, nullptr);
	dispatch::ExecFunction(bare.get(), false);
	dispatch::ExecFunction(full.get(), false);

	std::vector<json> entries = LogThroughMarker();
	ASSERT_EQ(entries.size(), 2u);
	EXPECT_EQ(entries[0], json::parse(R"({"what": 1347174745, "fields": [], "specifiers": []})"));
	EXPECT_EQ(entries[1]["what"], (uint32)'BSET');
	EXPECT_EQ(entries[1]["fields"], json::parse(R"([
		{"name": "small", "type": "int8", "value": 44},
		{"name": "middle", "type": "int16", "value": -25536},
		{"name": "on", "type": "bool", "value": true},
		{"name": "text", "type": "string", "value": "hello"},
		{"name": "large", "type": "int32", "value": 123456}])"));
	EXPECT_EQ(entries[1]["specifiers"], json::parse(R"([
		{"what": "direct", "property": "Volume"},
		{"what": "name", "property": "Track", "name": "Intro"},
		{"what": "index", "property": "Window", "index": 2}])"));
}

TEST_F(FunctionExecution, NullRecordsAndOtherKindsDoNothing)
{
	auto target = StartScriptTarget(kSignature, Log());
	ASSERT_NE(target, nullptr);
	dispatch::ExecFunction(nullptr, true);
	for (int16 kind : {0, 4, -1}) {
		auto function = Function(kind, 'NOPE');
		function->command = KvStrDup(("touch " + fEnvironment.Dir().File("ran")).c_str());
		dispatch::ExecFunction(function.get(), true);
	}
	EXPECT_TRUE(LogThroughMarker().empty());
	EXPECT_TRUE(ReadFile(fEnvironment.Dir().File("ran")).empty());
}

TEST_F(FunctionExecution, AutoLaunchStartsAMissingTargetThroughItsDesktopEntryThenSends)
{
	AddCountingEntry();
	auto function = Function(FunctionNode::kSendMessage, 'PLAY');
	dispatch::ExecFunction(function.get(), true);
	AdoptLaunchedTarget();

	std::vector<std::string> lines = WaitForLines(Log(), 1);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(json::parse(lines[0])["what"], (uint32)'PLAY');
	EXPECT_EQ(ReadLines(Launches()).size(), 1u);
}

TEST_F(FunctionExecution, RunningTargetIsNotLaunchedAgain)
{
	AddCountingEntry();
	auto launch = Function(FunctionNode::kLaunch);
	dispatch::ExecFunction(launch.get(), false);
	AdoptLaunchedTarget();
	ASSERT_EQ(ReadLines(Launches()).size(), 1u);

	auto send = Function(FunctionNode::kSendMessage, 'PLAY');
	dispatch::ExecFunction(send.get(), true);
	dispatch::ExecFunction(launch.get(), true);
	dispatch::ExecFunction(launch.get(), false);
	EXPECT_EQ(LogThroughMarker().size(), 1u);
	EXPECT_EQ(ReadLines(Launches()).size(), 1u);
}

TEST_F(FunctionExecution, WithoutAutoLaunchAMissingTargetGetsNothingAndNothingStarts)
{
	AddCountingEntry();
	auto send = Function(FunctionNode::kSendMessage, 'PLAY');
	dispatch::ExecFunction(send.get(), false);
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	EXPECT_TRUE(ReadLines(Launches()).empty());
}

TEST_F(FunctionExecution, ExecuteRunsTheCommandLineThroughTheShellWhateverTheLaunchFlag)
{
	for (bool autoLaunch : {false, true}) {
		std::string file = fEnvironment.Dir().File(autoLaunch ? "with" : "without");
		// Shell syntax on purpose: redirection and a variable.
		auto function = Command("X=ran; echo \"$X\" > '" + file + "'");
		dispatch::ExecFunction(function.get(), autoLaunch);
		// system() returns when the command has ended, so the file is there already.
		EXPECT_EQ(ReadFile(file), "ran\n") << autoLaunch;
	}
}

TEST_F(FunctionExecution, EachFailure_IsToldInWordsForTheUser_AndSuccessIsNot)
{
	const char* nobody = "application/x-vnd.Tovaris-Nobody";
	const char* broken = "application/x-vnd.Tovaris-Broken";
	const char* console = "application/x-vnd.Tovaris-Console";
	fEnvironment.AddEntry("broken.desktop", broken, "/nonexistent/program");
	std::ofstream(fEnvironment.Applications() + "/console.desktop")
		<< "[Desktop Entry]\nType=Application\nName=Console\nExec=/bin/true\nTerminal=true\n"
		<< "MimeType=" << console << ";\n";
	// No terminal anywhere.
	tovaris_test::ScopedEnv path("PATH", fEnvironment.Dir().Path().c_str());
	tovaris_test::ScopedEnv terminal("TERMINAL", nullptr);
	struct Case {
		std::unique_ptr<FunctionNode> function;
		bool autoLaunch;
		std::string expected;
	};
	Case cases[] = {
		{Command("true"), false, ""},
		{Command("exit 3"), false, "\"test\" failed (exit status 3)"},
		{Command("kill -9 $$"), false, "\"test\" failed (killed by signal 9)"},
		{Command("  tovaris-no-such-program --now"), false,
			"\"test\": command not found (tovaris-no-such-program)"},
		{Function(FunctionNode::kLaunch, 0, nobody), false,
			"No program for \"application/x-vnd.Tovaris-Nobody\""},
		{Function(FunctionNode::kSendMessage, 'PLAY', nobody), true,
			"No program for \"application/x-vnd.Tovaris-Nobody\""},
		{Function(FunctionNode::kSendMessage, 'PLAY', nobody), false,
			"\"application/x-vnd.Tovaris-Nobody\" is not running"},
		{Function(FunctionNode::kLaunch, 0, broken), false,
			"Could not start \"application/x-vnd.Tovaris-Broken\" (Launching application failed)"},
		{Function(FunctionNode::kLaunch, 0, console), false,
			"Could not start \"application/x-vnd.Tovaris-Console\" (no terminal found: install "
			"xdg-terminal-exec or x-terminal-emulator, or set TERMINAL)"},
	};
	for (Case& each : cases) {
		SCOPED_TRACE(each.expected);
		EXPECT_EQ(dispatch::ExecFunction(each.function.get(), each.autoLaunch), each.expected);
	}
	EXPECT_FALSE(be_roster->IsRunning(nobody));
	EXPECT_EQ(be_roster->Launch(nobody), B_LAUNCH_FAILED_NO_PREFERRED_APP);
}

// The programs a command line runs: the first word of each command between "||", "&&", ";" and
// "|", brackets aside.
std::set<std::string> ProgramsOf(const std::string& command)
{
	std::set<std::string> programs;
	std::string piece;
	auto take = [&] {
		size_t start = piece.find_first_not_of(" \t(");
		if (start != std::string::npos)
			programs.insert(piece.substr(start, piece.find_first_of(" \t)", start) - start));
		piece.clear();
	};
	for (char c : command) {
		if (c == '|' || c == '&' || c == ';')
			take();
		else
			piece += c;
	}
	take();
	return programs;
}

// Every Execute function of the shipped configurations runs its programs, found on PATH, and ends
// well; with none of them there, it says so rather than end well in the background.
TEST_F(FunctionExecution, ShippedCommands_RunTheirPrograms_AndSayWhenTheyAreMissing)
{
	std::vector<std::unique_ptr<ConfigurationNode>> configurations;
	std::vector<const FunctionNode*> functions;
	for (const auto& file : std::filesystem::directory_iterator(TOVARIS_SHIPPED_CONFIGURATIONS)) {
		configurations.emplace_back(GetConfiguration(file.path().c_str()));
		ASSERT_NE(configurations.back(), nullptr) << file.path();
		for (const TabNode* tab = configurations.back()->members.tabs.First(); tab != nullptr;
			 tab = tab->Next()) {
			for (const FunctionNode* function = tab->members.functions.First(); function != nullptr;
				 function = function->Next()) {
				if (function->kind == FunctionNode::kExecute)
					functions.push_back(function);
			}
		}
	}
	ASSERT_GE(functions.size(), 20u);
	const TempDir& dir = fEnvironment.Dir();
	std::string standIns = dir.Path() + "/stand-ins", empty = dir.Path() + "/empty";
	std::filesystem::create_directories(standIns);
	std::filesystem::create_directories(empty);
	std::string log = dir.File("called");
	for (const FunctionNode* function : functions) {
		for (const std::string& program : ProgramsOf(function->command)) {
			std::string path = standIns + "/" + program;
			std::ofstream(path) << "#!/bin/sh\necho \"${0##*/} $*\" >> '" << log << "'\n";
			chmod(path.c_str(), 0755);
		}
	}
	for (const FunctionNode* function : functions) {
		SCOPED_TRACE(std::string(function->title) + ": " + function->command);
		std::string first = *ProgramsOf(function->command).begin();
		{
			tovaris_test::ScopedEnv path("PATH", standIns.c_str());
			std::filesystem::remove(log);
			EXPECT_EQ(dispatch::ExecFunction(function, false), "");
			EXPECT_NE(ReadFile(log).find(first), std::string::npos) << ReadFile(log);
		}
		tovaris_test::ScopedEnv path("PATH", empty.c_str());
		std::string failure = dispatch::ExecFunction(function, false);
		EXPECT_NE(failure.find("command not found"), std::string::npos) << failure;
	}
}

TEST_F(FunctionExecution, TargetThatTakesNothing_IsNotWaitedForAfterASecond)
{
	// A program that listens and never reads: the message fills the socket and no more goes.
	std::string path;
	ASSERT_EQ(BPrivate::roster_socket_path(kSignature, &path), B_OK);
	int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(listener, 0);
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	ASSERT_LT(path.size(), sizeof(address.sun_path));
	memcpy(address.sun_path, path.c_str(), path.size() + 1);
	ASSERT_EQ(bind(listener, (const sockaddr*)&address, sizeof(address)), 0) << strerror(errno);
	ASSERT_EQ(listen(listener, 4), 0);

	auto send = Function(FunctionNode::kSendMessage, 'PLAY');
	AddField(send.get(), AddNode::kString, "filler", 0, std::string(900000, 'x').c_str());
	EXPECT_EQ(dispatch::ExecFunction(send.get(), false),
		"\"application/x-vnd.Tovaris-TestTarget\" is not answering");
	close(listener);
}

// ---- commands that run while their starter goes on ----

// How a runner learns of its commands' ends: its own choice, with or without pidfds in the kernel
// (taken away from the thread that starts commands), or a waiter thread per child.
struct WatchCase {
	const char* name;
	CommandRunner::Watch watch;
	bool withoutPidDescriptors;
	// The descriptors a start needs while it runs.
	int needs;
};

void PrintTo(const WatchCase& watch, std::ostream* stream)
{
	*stream << watch.name;
}

// Makes pidfd_open fail with ENOSYS on the calling thread (and what it starts) as on a kernel
// without it; the other threads keep it.
bool TakeAwayPidDescriptors()
{
	sock_filter filter[] = {
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	sock_fprog program = {(unsigned short)(sizeof(filter) / sizeof(filter[0])), filter};
	return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
		&& prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

class CommandRunnerTest : public testing::TestWithParam<WatchCase> {
protected:
	// Runs `work` as the thread that starts commands.
	void AsStarter(const std::function<void()>& work)
	{
		if (!GetParam().withoutPidDescriptors) {
			work();
			return;
		}
		std::thread([&] {
			if (TakeAwayPidDescriptors())
				work();
			else
				ADD_FAILURE() << "cannot take pidfd_open away: " << strerror(errno);
		}).join();
	}

	void SetUp() override
	{
		fLooper = new BLooper("commands");
		fLooper->Run();
		ASSERT_TRUE(fLooper->Lock());
		fRunner = std::make_unique<CommandRunner>(
			fLooper,
			[this](const CommandRunner::Ended& ended) {
				std::lock_guard<std::mutex> lock(fLock);
				fEnded.push_back(ended);
			},
			GetParam().watch);
		fLooper->Unlock();
	}

	void TearDown() override
	{
		ASSERT_TRUE(fLooper->Lock());
		fRunner.reset();
		fLooper->Quit();
	}

	status_t Start(const std::string& command, const void* owner)
	{
		status_t status = B_ERROR;
		AsStarter([&] {
			fLooper->Lock();
			status = fRunner->Start(command.c_str(), command.c_str(), owner);
			fLooper->Unlock();
		});
		return status;
	}

	bool Running(const void* owner)
	{
		fLooper->Lock();
		bool running = fRunner->IsRunning(owner);
		fLooper->Unlock();
		return running;
	}

	std::vector<CommandRunner::Ended> Ended()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fEnded;
	}

	TempDir fDir;
	BLooper* fLooper = nullptr;
	std::unique_ptr<CommandRunner> fRunner;
	std::mutex fLock;
	std::vector<CommandRunner::Ended> fEnded;
};

TEST_P(CommandRunnerTest, StartReturnsAtOnce_AndEachEndIsToldWithItsStatusOnTheLoopersThread)
{
	const int owner = 0;
	std::string gate = fDir.File("gate");
	// Runs until the test lets it end: Start cannot have waited for it.
	ASSERT_EQ(Start("while [ ! -e '" + gate + "' ]; do sleep 0.01; done; exit 4", &owner), B_OK);
	ASSERT_EQ(Start("kill -TERM $$", nullptr), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return Ended().size() == 1; }));
	EXPECT_TRUE(Running(&owner));
	EXPECT_TRUE(WIFSIGNALED(Ended()[0].waitStatus));
	EXPECT_EQ(WTERMSIG(Ended()[0].waitStatus), SIGTERM);

	std::ofstream(gate) << "";
	ASSERT_TRUE(WaitUntil([&] { return Ended().size() == 2; }));
	EXPECT_FALSE(Running(&owner));
	CommandRunner::Ended last = Ended()[1];
	EXPECT_TRUE(WIFEXITED(last.waitStatus));
	EXPECT_EQ(WEXITSTATUS(last.waitStatus), 4);
	EXPECT_EQ(last.title, last.command);
	// Reaped: no child of this process is left, zombie or not.
	EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
	EXPECT_EQ(errno, ECHILD);
}

TEST_P(CommandRunnerTest, CommandsGetTheEnvironmentAndWorkingFolderOfTheProgram)
{
	std::string out = fDir.File("out");
	{
		ScopedEnv word("TOVARIS_TEST_WORD", "word");
		for (int i = 0; i < 5; i++)
			ASSERT_EQ(Start("echo \"" + std::to_string(i) + " $TOVARIS_TEST_WORD $(pwd)\" >> '"
							  + out + "'; sleep 0.2",
						  nullptr),
				B_OK);
	}
	ASSERT_TRUE(WaitUntil([&] { return Ended().size() == 5; }));
	std::string folder = std::filesystem::current_path().string();
	std::vector<std::string> lines = ReadLines(out);
	// They run side by side, so they may write in any order.
	std::sort(lines.begin(), lines.end());
	ASSERT_EQ(lines.size(), 5u);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(lines[i], std::to_string(i) + " word " + folder);
}

// With the descriptor limit lowered and every descriptor taken (each test runs in a process of
// its own), a command is refused before it starts, and as many freed as its watch needs let the
// next run and end: one that starts is never one whose end goes untold.
TEST_P(CommandRunnerTest, NoDescriptorLeft_RefusesBeforeStarting_AndTheNextRunsOnceOneIsFree)
{
	const std::string marker = fDir.File("marker");
	auto touch = Command("touch '" + marker + "'");
	// Once with descriptors to spare, which also lets the sanitizers check (with a pipe of their
	// own) the types the runner makes, before there is none.
	ASSERT_EQ(Start("exit 0", nullptr), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return Ended().size() == 1; }));

	struct rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
	struct rlimit low = {256, saved.rlim_max};
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
	std::vector<int> filler;
	for (int fd; (fd = dup(STDIN_FILENO)) >= 0;)
		filler.push_back(fd);
	status_t refused = Start("touch '" + marker + "'", nullptr);
	std::string text;
	AsStarter([&] {
		fLooper->Lock();
		text = dispatch::ExecFunction(touch.get(), false, fRunner.get(), nullptr);
		fLooper->Unlock();
	});
	// Nothing was started: there is no child to reap, running or ended.
	pid_t child = waitpid(-1, nullptr, WNOHANG);
	int childError = errno;
	// One descriptor short of what the watch needs, then enough.
	std::vector<status_t> started;
	for (int free = 1; free < GetParam().needs; free++) {
		close(filler.back());
		filler.pop_back();
		started.push_back(Start("touch '" + marker + "'", nullptr));
	}
	close(filler.back());
	filler.pop_back();
	started.push_back(Start("exit 3", nullptr));
	for (int fd : filler)
		close(fd);
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

	EXPECT_EQ(refused, B_NO_MORE_FDS);
	EXPECT_EQ(text, "Could not start \"test\": too many open files");
	EXPECT_EQ(child, -1);
	EXPECT_EQ(childError, ECHILD);
	std::vector<status_t> expected(GetParam().needs - 1, B_NO_MORE_FDS);
	expected.push_back(B_OK);
	ASSERT_EQ(started, expected);
	ASSERT_TRUE(WaitUntil([&] { return Ended().size() == 2; }));
	EXPECT_TRUE(WIFEXITED(Ended()[1].waitStatus));
	EXPECT_EQ(WEXITSTATUS(Ended()[1].waitStatus), 3);
	EXPECT_FALSE(std::filesystem::exists(marker));
}

INSTANTIATE_TEST_SUITE_P(Watches, CommandRunnerTest,
	testing::Values(WatchCase{"PidDescriptor", CommandRunner::Watch::kBest, false, 1},
		WatchCase{"KernelWithoutPidDescriptors", CommandRunner::Watch::kBest, true, 2},
		WatchCase{"WaiterThread", CommandRunner::Watch::kWaiterThread, false, 2}),
	[](const testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

// ---- the answers of targets ----

TEST(ReplyFailureText, OnlyARefusalIsAFailure_NamedByItsFunctionAndItsReason)
{
	struct Case {
		uint32 what;
		const char* error;
		const char* expected;
	};
	const Case cases[] = {
		{B_REPLY, nullptr, ""},
		{B_NO_REPLY, nullptr, ""},
		{B_REPLY, "ignored", ""},
		{(uint32)B_ERROR, "no media player is running", "\"Play\": no media player is running"},
		{B_MESSAGE_NOT_UNDERSTOOD, "'SEEK' needs an Int32 \"seconds\"",
			"\"Play\": 'SEEK' needs an Int32 \"seconds\""},
		{(uint32)B_ERROR, nullptr, "\"Play\": refused by its program"},
		{B_MESSAGE_NOT_UNDERSTOOD, "", "\"Play\": its program did not understand the message"},
	};
	for (const Case& each : cases) {
		BMessage reply(each.what);
		if (each.error != nullptr)
			reply.AddString("error", each.error);
		EXPECT_EQ(dispatch::ReplyFailureText("Play", reply), each.expected) << each.expected;
	}
}

namespace {

// Answers 'FAIL' with a refusal, 'GOOD' with B_REPLY, and drops the rest.
class AnsweringLooper : public BLooper {
public:
	AnsweringLooper() : BLooper("answering") { Run(); }
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'FAIL') {
			BMessage reply(B_ERROR);
			reply.AddString("error", "not now");
			message->SendReply(&reply);
		} else if (message->what == 'GOOD')
			message->SendReply(B_REPLY);
	}
};

} // namespace

TEST(FunctionReplies, EachRefusalNamesItsFunction_AndEveryHandlerGoesWithItsAnswer)
{
	AnsweringLooper* target = new AnsweringLooper;
	BLooper* window = new BLooper("window");
	window->Run();
	std::mutex lock;
	std::vector<std::pair<std::string, std::string>> failed;
	ASSERT_TRUE(window->Lock());
	auto replies = std::make_unique<dispatch::FunctionReplies>(window,
		[&](const std::string& title, const std::string& text) {
			std::lock_guard<std::mutex> guard(lock);
			failed.emplace_back(title, text);
		});
	BMessenger messenger(target);
	for (auto [what, title] :
		{std::pair<uint32, const char*>{'GOOD', "Good"}, {'FAIL', "Bad"}, {'DROP', "Dropped"}}) {
		BMessage message(what);
		ASSERT_EQ(messenger.SendMessage(&message, replies->HandlerFor(title)), B_OK);
	}
	EXPECT_EQ(replies->CountWaiting(), 3);
	window->Unlock();
	EXPECT_TRUE(WaitUntil([&] {
		BAutolock guard(window);
		return replies->CountWaiting() == 0;
	}));
	{
		std::lock_guard<std::mutex> guard(lock);
		ASSERT_EQ(failed.size(), 1u);
		EXPECT_EQ(failed[0].first, "Bad");
		EXPECT_EQ(failed[0].second, "\"Bad\": not now");
	}
	// A target that keeps its messages cannot make the window hold more than the bound.
	window->Lock();
	for (int32 i = 0; i < dispatch::FunctionReplies::kMaxWaiting + 10; i++)
		replies->HandlerFor("Kept");
	EXPECT_EQ(replies->CountWaiting(), dispatch::FunctionReplies::kMaxWaiting);
	EXPECT_EQ(window->CountHandlers(), dispatch::FunctionReplies::kMaxWaiting + 1);
	replies.reset();
	EXPECT_EQ(window->CountHandlers(), 1);
	window->Quit();
	target->Lock();
	target->Quit();
}
