// The volume and key bridges once installed: their hidden desktop entries, found through
// XDG_DATA_DIRS, are what auto-launch starts them by, also without the install's bin/ on PATH;
// their pages render.
#include "RosterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tovaris_test;
namespace fs = std::filesystem;

namespace {

struct Bridge {
	const char* command;
	const char* signature;
};
const Bridge kBridges[] = {
	{"tovaris-volume", "application/x-vnd.Tovaris-Volume"},
	{"tovaris-keys", "application/x-vnd.Tovaris-Keys"},
};

// Runs `argv` to its end, with `environment` added; its status, what it printed on either stream
// in `output`.
int RunCommand(const std::vector<std::string>& argv, std::string* output,
	const std::vector<std::string>& environment = {})
{
	ChildRun run = RunToEnd(argv, {.environment = environment});
	*output = run.out + run.err;
	return run.status;
}

} // namespace

TEST(BridgeInstall, EachBridgeIsStartedByAutoLaunchThroughItsInstalledEntry)
{
	RosterEnvironment environment;
	std::string prefix = environment.Dir().Path() + "/prefix";
	std::string output;
	ASSERT_EQ(
		RunCommand({TOVARIS_CMAKE, "--install", TOVARIS_BUILD_TREE, "--prefix", prefix}, &output),
		0)
		<< output;
	// Found as an installed desktop finds them: the prefix's share/ and bin/.
	ScopedEnv dataFolders("XDG_DATA_DIRS", (prefix + "/share").c_str());
	std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
	ScopedEnv withTools("PATH", (prefix + "/bin:" + path).c_str());

	for (const Bridge& bridge : kBridges) {
		SCOPED_TRACE(bridge.command);
		std::string entry = prefix + "/share/applications/" + bridge.command + ".desktop";
		std::string text = ReadFile(entry);
		EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos) << text;
		EXPECT_NE(text.find(std::string("\nMimeType=") + bridge.signature + ";\n"),
			std::string::npos)
			<< text;
		EXPECT_EQ(RunCommand({"desktop-file-validate", entry}, &output), 0) << output;
		EXPECT_EQ(output, "");
		EXPECT_TRUE(fs::is_symlink(prefix + "/bin/" + bridge.command));

		ASSERT_FALSE(be_roster->IsRunning(bridge.signature));
		EXPECT_EQ(be_roster->Launch(bridge.signature, nullptr, nullptr), B_OK);
		EXPECT_TRUE(WaitUntil([&] { return be_roster->IsRunning(bridge.signature); }));
		EXPECT_TRUE(StopProgram(bridge.signature));

		EXPECT_EQ(RunCommand({prefix + "/bin/" + bridge.command, "--help"}, &output), 0);
		EXPECT_NE(output.find(std::string("Usage: ") + bridge.command), std::string::npos);
		EXPECT_EQ(RunCommand({"man", "-l", prefix + "/share/man/man1/" + bridge.command + ".1.gz"},
					  &output, {"MANWIDTH=80", "LC_ALL=C"}),
			0);
		EXPECT_NE(output.find(std::string("NAME\n       ") + bridge.command + " "),
			std::string::npos)
			<< output;
	}

	// Before the next login the prefix's bin/ is not on PATH: an installed program still starts
	// a bridge, found beside itself.
	ScopedEnv beforeLogin("PATH", "/usr/bin:/bin");
	const Bridge& bridge = kBridges[0];
	std::string configuration = environment.Dir().Write("Volume.zepc",
		std::string("MessageReceiver = \"") + bridge.signature
			+ "\"\nTab Volume {\n\tLouder = SendMessage 'BSET'\n}\n");
	ASSERT_FALSE(be_roster->IsRunning(bridge.signature));
	RunCommand(
		{prefix + "/bin/tovaris-config", "run", configuration, "Volume", "Louder", "--auto-launch"},
		&output);
	EXPECT_TRUE(WaitUntil([&] { return be_roster->IsRunning(bridge.signature); })) << output;
	EXPECT_TRUE(StopProgram(bridge.signature));
}
